#include "layers/TileDraw.h"

#include <algorithm>
#include <cmath>

#include "graphics/Primitives2D.h"
#include "graphics/TextureTable.h"
#include "layers/Background.h"
#include "layers/LayerBuiltins.h"
#include "layers/Layers.h"

namespace {

constexpr uint32_t kIndexBits = 0x7FFFF, kMirror = 1u << 28, kFlip = 1u << 29, kRotate = 1u << 30;
constexpr uint32_t kWhite = 0xFFFFFF;

// Puts the previous z back even when drawing throws.
struct DepthScope {
  explicit DepthScope(float depth) : saved(Draw_GetDepth()) { Draw_SetDepth(depth); }
  ~DepthScope() { Draw_SetDepth(saved); }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;
  float saved;
};

// One cell through the tile set's part drawing: mirror, flip and a quarter turn clockwise come
// from negative scales and the angle, the offsets keep the cell in its place.
void DrawCell(const CBackground& b, uint32_t word, int32_t frame, float x, float y, uint32_t colour, float alpha) {
  const uint32_t index = word & kIndexBits;
  if (index == 0) return;
  const uint32_t cell = b.ImageCell(index, frame);
  if (cell == 0 || b.tileColumns <= 0 || !b.tpe) return;
  const float tw = float(b.tileWidth), th = float(b.tileHeight);
  const float sx = b.tpe->frameWidth > 0 ? float(b.tpe->cropWidth) / float(b.tpe->frameWidth) : 1;
  const float sy = b.tpe->frameHeight > 0 ? float(b.tpe->cropHeight) / float(b.tpe->frameHeight) : 1;
  const float hs = float(b.tileHSep), vs = float(b.tileVSep);
  const float col = float(cell % uint32_t(b.tileColumns)), row = float(cell / uint32_t(b.tileColumns));
  const bool mirror = word & kMirror, flip = word & kFlip, rotate = word & kRotate;
  float ox, oy;
  if (!rotate) {
    ox = mirror ? tw : 0;
    oy = flip ? th : 0;
  } else {
    ox = flip ? 0 : th;
    oy = mirror ? tw : 0;
  }
  b.DrawPart(col * (tw + 2 * hs) * sx + hs * sx, row * (th + 2 * vs) * sy + vs * sy, tw * sx, th * sy, x + ox, y + oy,
             (mirror ? -1.0f : 1.0f) / sx, (flip ? -1.0f : 1.0f) / sy, rotate ? -90.0f : 0.0f, colour, alpha);
}

// First and one-past-last cell of a side of `count` cells of `size` pixels that [lo, hi] touches,
// clamped as floats so that far-off or NaN positions never reach the casts.
void Span(float lo, float hi, float origin, float size, int32_t count, int32_t* first, int32_t* end) {
  const auto clamp = [count](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, float(count)); };
  *first = int32_t(clamp(std::floor((lo - origin) / size)));
  *end = int32_t(clamp(std::floor((hi - origin) / size) + 1));
}

}  // namespace

void Layer_DrawTile(const CBackground& set, uint32_t word, int32_t frame, float x, float y, float depth) {
  DepthScope scope(depth);
  DrawCell(set, word & Layer_GlobalTileMask(), frame, x, y, Draw_GetColour() & kWhite, Draw_GetAlpha());
}

void Layer_DrawTilemap(const LayerTilemapElement& map, float x, float y, float depth, const TileClip* clip) {
  const CBackground* b = Background_Get(map.m_tileset);
  if (!b || !map.m_pCells || map.m_width <= 0 || map.m_height <= 0 || b->tileWidth <= 0 || b->tileHeight <= 0)
    return;
  const uint32_t mask = uint32_t(map.m_mask) & Layer_GlobalTileMask();
  const float tw = float(b->tileWidth), th = float(b->tileHeight);
  int32_t c0 = 0, c1 = map.m_width, r0 = 0, r1 = map.m_height;
  if (clip) {  // culled from the origin truncated to whole pixels
    Span(clip->left, clip->right, std::trunc(x), tw, map.m_width, &c0, &c1);
    Span(clip->top, clip->bottom, std::trunc(y), th, map.m_height, &r0, &r1);
  }
  const int32_t frame = int32_t(map.m_frame);
  DepthScope scope(depth);
  for (int32_t row = r0; row < r1; ++row)
    for (int32_t col = c0; col < c1; ++col)
      DrawCell(*b, map.m_pCells[size_t(row) * size_t(map.m_width) + size_t(col)] & mask, frame, x + float(col) * tw,
               y + float(row) * th, kWhite, 1);
}
