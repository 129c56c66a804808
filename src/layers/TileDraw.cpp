#include "layers/TileDraw.h"

#include <algorithm>
#include <cmath>

#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/vertex/VertexBatch.h"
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

// An entry drawn whole from its page: no crop offset and its crop size is the uncropped size.
bool Untrimmed(const TPE& t) {
  return t.cropX == 0 && t.cropY == 0 && t.cropWidth == t.frameWidth && t.cropHeight == t.frameHeight;
}

// The culled cells written straight into the vertex batch, six vertices a tile, in runs as
// long as the batch holds. An entry whose page is not loaded draws nothing.
void DrawTilemapBatched(const CBackground& b, const LayerTilemapElement& map, uint32_t mask, float x, float y,
                        float depth, int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
  const TPE& t = *b.tpe;
  const TextureEntry* e = Texture_Get(t.texture, false, false, false, true);
  if (!e || !e->texture || e->placeholder || t.frameWidth <= 0 || t.frameHeight <= 0) return;
  const float tw = float(b.tileWidth), th = float(b.tileHeight);
  const float fx = float(t.width) / float(t.frameWidth), fy = float(t.height) / float(t.frameHeight);
  const float hs = float(b.tileHSep), vs = float(b.tileVSep);
  const int32_t frame = int32_t(map.m_frame);
  constexpr int32_t kRunTiles = VertexBuilder_GetMaxBatchBytes() / int32_t(sizeof(VertexTextured)) / 6;
  int64_t cellsLeft = int64_t(c1 - c0) * int64_t(r1 - r0);
  VertexTextured* v = nullptr;
  int32_t room = 0;  // tiles left in the current run
  for (int32_t row = r0; row < r1; ++row)
    for (int32_t col = c0; col < c1; ++col, --cellsLeft) {
      const uint32_t word = map.m_pCells[size_t(row) * size_t(map.m_width) + size_t(col)] & mask;
      const uint32_t index = word & kIndexBits;
      if (index == 0) continue;
      const uint32_t cell = b.ImageCell(index, frame);
      if (cell == 0) continue;
      if (room == 0) {
        room = int32_t(std::min<int64_t>(cellsLeft, kRunTiles));
        v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, e->texture, kVertexTextured, room * 6));
        if (!v) return;
      }
      const float cx = float(cell % uint32_t(b.tileColumns)) * (tw + 2 * hs) + hs;
      const float cy = float(cell / uint32_t(b.tileColumns)) * (th + 2 * vs) + vs;
      float L = (float(t.x) + cx * fx) * e->texelWidth, R = (float(t.x) + (cx + tw) * fx) * e->texelWidth;
      float T = (float(t.y) + cy * fy) * e->texelHeight, B = (float(t.y) + (cy + th) * fy) * e->texelHeight;
      if (word & kMirror) std::swap(L, R);
      if (word & kFlip) std::swap(T, B);
      // Texture corners top-left, top-right, bottom-left, bottom-right; a quarter turn clockwise.
      const float rotated[4][2] = {{L, B}, {L, T}, {R, B}, {R, T}}, plain[4][2] = {{L, T}, {R, T}, {L, B}, {R, B}};
      const float(*uv)[2] = (word & kRotate) ? rotated : plain;
      const float x0 = x + float(col) * tw, y0 = y + float(row) * th, x1 = x0 + tw, y1 = y0 + th;
      const float pos[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
      for (int corner : {0, 1, 2, 2, 1, 3})
        *v++ = {uv[corner][0], uv[corner][1], 0xFFFFFFFFu, pos[corner][0], pos[corner][1], depth};
      --room;
    }
  if (room > 0) VertexBuilder_DiscountBatches(room * 6);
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
  if (b->tpe && b->tileColumns > 0 && Untrimmed(*b->tpe)) {
    DrawTilemapBatched(*b, map, mask, x, y, depth, c0, c1, r0, r1);
    return;
  }
  // A trimmed entry: tile by tile, every cell.
  c0 = r0 = 0;
  c1 = map.m_width;
  r1 = map.m_height;
  const int32_t frame = int32_t(map.m_frame);
  DepthScope scope(depth);
  for (int32_t row = r0; row < r1; ++row)
    for (int32_t col = c0; col < c1; ++col)
      DrawCell(*b, map.m_pCells[size_t(row) * size_t(map.m_width) + size_t(col)] & mask, frame, x + float(col) * tw,
               y + float(row) * th, kWhite, 1);
}
