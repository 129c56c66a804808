#pragma once
// Drawing tiles of a tile set: single tile words and whole tilemaps. The depth becomes the z
// of the quads for the call and is put back afterwards. Main thread only.
#include <cstdint>

struct CBackground;
struct CLayer;
struct LayerBackgroundElement;
struct LayerTilemapElement;

// The part of the room worth drawing; cells wholly outside are skipped.
struct TileClip {
  float left, top, right, bottom;
};

// One tile word (index, mirror, flip, rotate) at animation frame `frame` with its top-left at (x, y),
// masked by the global tile mask, in the draw colour and alpha.
void Layer_DrawTile(const CBackground& set, uint32_t word, int32_t frame, float x, float y, float depth);
// The tilemap's cells with cell (0, 0) at (x, y), masked by its mask and the global tile mask.
// Without a clip every cell is drawn.
void Layer_DrawTilemap(const LayerTilemapElement& map, float x, float y, float depth, const TileClip* clip);

// A background element at the layer's offset: its sprite tiled over the clip (stretched to
// `roomSize`, width and height, when asked; null without a room), or without a sprite its
// blend colour over the whole target.
void Layer_DrawBackground(const TileClip& clip, const CLayer& layer, const LayerBackgroundElement& element,
                          const int32_t* roomSize);
