/*
 * Turns whole textures, page entries and parts of them into coloured, textured vertices in the
 * vertex batch. A draw looks up its texture table entry, works out four corner points, a UV
 * rectangle and colour words, and writes them into space obtained from the batch. Depth, and in
 * several draws the alpha or corner colours, come from the current drawing state, so that state
 * must be set before the call. Single rectangles end in one shared six-vertex emitter, while the
 * tiled draws allocate and fill their vertices themselves. The last functions resolve textures for
 * the primitive drawing code through the same table.
 */
#include "graphics/texture/TextureDraw.h"

#include "graphics/Graphics.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/vertex/VertexBatch.h"

#include <algorithm>
#include <cmath>

namespace {
// Null until a query is set, and null counts as a 2D view in TPE_DrawTiled.
TextureDraw3DQuery g_is3DView = nullptr;

// Clockwise numbering shared by corner points, colour words and vertex orders. Corner i has its x
// at index 2i and its y at 2i + 1 of a corners array, so renumbering would break every table that
// relies on it.
enum Corner { kTL = 0, kTR = 1, kBR = 2, kBL = 3 };
// This order splits the rectangle along the top-left to bottom-right diagonal, kPartOrder along
// the other one. The choice shows when the corner colours differ, because colours are interpolated
// within each triangle.
constexpr int kQuadOrder[6] = {kTL, kTR, kBR, kBR, kBL, kTL};
constexpr int kPartOrder[6] = {kTL, kTR, kBL, kTR, kBR, kBL};

struct UV {
  float left, top, right, bottom;
};

// Drops the fraction, so 0.5 gives 127 where AlphaByteRounded gives 128. The two are not
// interchangeable if a draw's output must stay the same to the bit.
uint32_t AlphaByteTruncated(float alpha) {
  const int a = static_cast<int>(alpha * 255.0f);
  return static_cast<uint32_t>(std::clamp(a, 0, 255));
}

uint32_t AlphaByteRounded(float alpha) {
  return static_cast<uint32_t>(std::lround(std::clamp(alpha * 255.0f, 0.0f, 255.0f)));
}

void Fill4(uint32_t out[4], uint32_t word) { out[0] = out[1] = out[2] = out[3] = word; }

void CopyCorners(uint32_t out[4], const uint32_t* in) { std::copy(in, in + 4, out); }

// Corner points of the local rectangle (l, t)-(r, b) about (x, y); rotated unless the angle is
// below the threshold (a negative threshold never rotates).
void Corners(float x, float y, float l, float t, float r, float b, float angle, float threshold, float out[8]) {
  const float dx[4] = {l, r, r, l}, dy[4] = {t, t, b, b};
  const bool rotate = threshold >= 0.0f && std::fabs(angle) >= threshold;
  // With y growing downwards a positive angle turns counter-clockwise: at a quarter turn the local
  // point (10, 0) lands at (x, y - 10). Local (0, 0) always maps to (x, y), which makes that point
  // the pivot.
  const float s = rotate ? std::sin(angle) : 0.0f, c = rotate ? std::cos(angle) : 1.0f;
  for (int i = 0; i < 4; ++i) {
    out[i * 2] = rotate ? x + c * dx[i] + s * dy[i] : x + dx[i];
    out[i * 2 + 1] = rotate ? y - s * dx[i] + c * dy[i] : y + dy[i];
  }
}

void CornerUV(const UV& uv, int corner, float* u, float* v) {
  *u = corner == kTL || corner == kBL ? uv.left : uv.right;
  *v = corner == kTL || corner == kTR ? uv.top : uv.bottom;
}

void WriteVertex(VertexTextured& v, const float corners[8], const UV& uv, int corner, uint32_t colour, float z) {
  CornerUV(uv, corner, &v.u, &v.v);
  v.colour = colour;
  v.x = corners[corner * 2];
  v.y = corners[corner * 2 + 1];
  v.z = z;
}

// Colours are looked up by corner and not by vertex position, so a caller can change the order
// without rearranging its colours. False means the batch gave no room and nothing was written.
bool Emit(DeviceTexture* t, const float corners[8], const UV& uv, const uint32_t colours[4], const int order[6]) {
  auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, t, kVertexTextured, 6));
  if (!v) return false;
  const float z = Draw_GetDepth();
  for (int i = 0; i < 6; ++i) WriteVertex(v[i], corners, uv, order[i], colours[order[i]], z);
  return true;
}

// The entry a Texture_ member draws from.
TextureEntry* TextureEntryFor(int texture) {
  // Loading comes first, and a failure there ends the draw before the entry is fetched. The page
  // entry variant below goes straight to the fetch.
  if (!Texture_EnsureLoaded(texture, false, false, false, true)) return nullptr;
  return Texture_Get(texture, false, false, false, true);
}

TextureEntry* TPEEntryFor(const TPE* tpe) { return tpe ? Texture_Get(tpe->texture, false, false, false, true) : nullptr; }

// Writes into the page entry itself, so the change outlasts the draw. A zero crop side becomes 1
// to keep the rectangle from collapsing to a line.
void FixCropSize(TPE* tpe) {
  if (tpe->cropWidth == 0) tpe->cropWidth = 1;
  if (tpe->cropHeight == 0) tpe->cropHeight = 1;
}

// Spans the stored size, while callers size their corners by the crop size. When the two differ
// the image is stretched: 32 stored texels with a crop width of 64 cover two units each.
UV StoredRect(const TPE* tpe, const TextureEntry* e) {
  return {tpe->x * e->texelWidth, tpe->y * e->texelHeight, (tpe->x + tpe->width) * e->texelWidth,
          (tpe->y + tpe->height) * e->texelHeight};
}

// The far edge is below 1 when the entry is smaller than its texel size implies: width 100 with a
// texel width of 1/128 gives 0.78125, leaving the rest of the texture unsampled.
UV WholeTexture(const TextureEntry* e) { return {0.0f, 0.0f, e->width * e->texelWidth, e->height * e->texelHeight}; }

// Clips a frame-relative part to the crop rectangle (TPE_DrawPart and TPE_DrawGeneral).
void ClipLeftTop(const TPE* tpe, float s, float c, float xscale, float yscale, float& left, float& top, float& width,
                 float& height, float& x, float& y) {
  // On return left and top are relative to the crop rectangle. A part starting before it loses the
  // empty strip, and the draw position moves on by the same amount. With cropX 3, left 1, width
  // 10, scale 2 and no rotation, d is 2, so left becomes 0, width 8 and x grows by 4.
  if (tpe->cropX > left) {
    const float d = tpe->cropX - left;
    left = 0.0f;
    width -= d;
    x += d * c * xscale;
    y -= d * s * yscale;
  } else {
    left -= tpe->cropX;
  }
  if (tpe->cropY > top) {
    const float d = tpe->cropY - top;
    top = 0.0f;
    height -= d;
    x += d * s * xscale;
    y += d * c * yscale;
  } else {
    top -= tpe->cropY;
  }
}
}  // namespace

void TextureDraw_Set3DViewQuery(TextureDraw3DQuery query) { g_is3DView = query; }

void Draw_EmitQuadUV(DeviceTexture* texture, const float corners[8], float uLeft, float vTop, float uRight,
                     float vBottom, const uint32_t colours[4]) {
  Emit(texture, corners, {uLeft, vTop, uRight, vBottom}, colours, kQuadOrder);
}

bool Texture_DrawSimple(int texture, float x, float y) {
  TextureEntry* e = TextureEntryFor(texture);
  if (!e) return false;
  float corners[8];
  // The negative threshold selects the unrotated path, so the corners are plain sums.
  Corners(x, y, 0.0f, 0.0f, e->width, e->height, 0.0f, -1.0f, corners);
  uint32_t col[4];
  CopyCorners(col, Draw_QuadColours(0xFFFFFFu, Draw_GetAlpha()));
  return Emit(e->texture, corners, WholeTexture(e), col, kQuadOrder);
}

bool TPE_DrawSimple(TPE* tpe, float x, float y) {
  TextureEntry* e = TPEEntryFor(tpe);
  if (!e) return false;
  FixCropSize(tpe);
  float corners[8];
  Corners(x, y, tpe->cropX, tpe->cropY, tpe->cropX + tpe->cropWidth, tpe->cropY + tpe->cropHeight, 0.0f, -1.0f,
          corners);
  uint32_t col[4];
  CopyCorners(col, Draw_QuadColours(0xFFFFFFu, Draw_GetAlpha()));
  return Emit(e->texture, corners, StoredRect(tpe, e), col, kQuadOrder);
}

bool Texture_DrawStretchedExt(int texture, float originX, float originY, float x, float y, float xscale,
                              float yscale, float angle, uint32_t colour, float alpha) {
  TextureEntry* e = TextureEntryFor(texture);
  if (!e) return false;
  // An entry without a size is given one of 8 x 8 in the table itself, so later draws see it too.
  // The texel size of 0.125 matches, making the UVs run from 0 to 1.
  if (e->width == 0 || e->height == 0) {
    e->width = e->height = e->deviceWidth = e->deviceHeight = 8;
    e->texelWidth = e->texelHeight = 0.125f;
  }
  // Places the origin on (x, y), which is also the rotation pivot. Origin 16, scale 2 and width 32
  // give a left edge of -32 and a right edge of 32 around x.
  const float l = -originX * xscale, t = -originY * yscale;
  float corners[8];
  Corners(x, y, l, t, l + e->width * xscale, t + e->height * yscale, angle, 0.001f, corners);
  uint32_t col[4];
  // The top byte of the given colour is masked off, as alpha comes from its own argument.
  Fill4(col, (AlphaByteTruncated(alpha) << 24) | (colour & 0xFFFFFFu));
  return Emit(e->texture, corners, WholeTexture(e), col, kQuadOrder);
}

bool TPE_DrawExt(TPE* tpe, float originX, float originY, float x, float y, float xscale, float yscale, float angle,
                 uint32_t colour, float alpha) {
  TextureEntry* e = TPEEntryFor(tpe);
  if (!e) return false;
  FixCropSize(tpe);
  // The crop offset is taken in before scaling, so the origin is measured from the frame's corner
  // and not from the cropped image's.
  const float l = (tpe->cropX - originX) * xscale, t = (tpe->cropY - originY) * yscale;
  float corners[8];
  Corners(x, y, l, t, l + tpe->cropWidth * xscale, t + tpe->cropHeight * yscale, angle, 0.001f, corners);
  uint32_t col[4];
  CopyCorners(col, Draw_QuadColours(colour, alpha));
  return Emit(e->texture, corners, StoredRect(tpe, e), col, kQuadOrder);
}

bool Texture_DrawPart(int texture, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, float angle, uint32_t colour, float alpha) {
  TextureEntry* e = TextureEntryFor(texture);
  if (!e) return false;
  float corners[8];
  // The part's own top-left corner sits at (x, y) and is the pivot; there is no origin here. The
  // part is used as given, without being cut to the entry's size.
  Corners(x, y, 0.0f, 0.0f, width * xscale, height * yscale, angle, 0.001f, corners);
  uint32_t col[4];
  Fill4(col, (AlphaByteTruncated(alpha) << 24) | (colour & 0xFFFFFFu));
  const UV uv{left * e->texelWidth, top * e->texelHeight, (left + width) * e->texelWidth,
              (top + height) * e->texelHeight};
  return Emit(e->texture, corners, uv, col, kQuadOrder);
}

bool TPE_DrawPart(TPE* tpe, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, float angle, uint32_t colour, float alpha) {
  TextureEntry* e = TPEEntryFor(tpe);
  if (!e) return false;
  const float s = std::sin(angle), c = std::cos(angle);
  ClipLeftTop(tpe, s, c, xscale, yscale, left, top, width, height, x, y);
  // Cuts the far edges, now that left and top count from the crop rectangle: left 50 and width 30
  // in a crop width of 64 leave a width of 14.
  if (left + width > tpe->cropWidth) width = tpe->cropWidth - left;
  if (top + height > tpe->cropHeight) height = tpe->cropHeight - top;
  // A part wholly outside the crop rectangle is a successful draw of nothing, not a failure.
  if (width <= 0.0f || height <= 0.0f) return true;
  // Converts crop units to stored texels. With 32 stored texels for a crop width of 64 the factor
  // is 0.5, so left 10 samples from 5 texels into the entry.
  const float fx = tpe->cropWidth ? static_cast<float>(tpe->width) / tpe->cropWidth : 1.0f;
  const float fy = tpe->cropHeight ? static_cast<float>(tpe->height) / tpe->cropHeight : 1.0f;
  UV uv;
  uv.left = (tpe->x + left * fx) * e->texelWidth;
  uv.top = (tpe->y + top * fy) * e->texelHeight;
  uv.right = uv.left + width * fx * e->texelWidth;
  uv.bottom = uv.top + height * fy * e->texelHeight;
  float corners[8];
  Corners(x, y, 0.0f, 0.0f, width * xscale, height * yscale, angle, 0.001f, corners);
  uint32_t col[4];
  CopyCorners(col, Draw_QuadColours(colour, alpha));
  return Emit(e->texture, corners, uv, col, kPartOrder);
}

bool Texture_DrawGeneral(int texture, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha) {
  TextureEntry* e = TextureEntryFor(texture);
  if (!e) return false;
  float corners[8];
  // Rotation starts at a tenth of the angle that the stretched and part draws need.
  Corners(x, y, 0.0f, 0.0f, width * xscale, height * yscale, angle, 0.0001f, corners);
  const uint32_t a = AlphaByteTruncated(alpha) << 24;
  // c1 to c4 follow the corner numbering: top-left, top-right, bottom-right, bottom-left. They
  // share one alpha.
  const uint32_t col[4] = {a | (c1 & 0xFFFFFFu), a | (c2 & 0xFFFFFFu), a | (c3 & 0xFFFFFFu), a | (c4 & 0xFFFFFFu)};
  const UV uv{left * e->texelWidth, top * e->texelHeight, (left + width) * e->texelWidth,
              (top + height) * e->texelHeight};
  return Emit(e->texture, corners, uv, col, kQuadOrder);
}

bool TPE_DrawGeneral(TPE* tpe, float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  TextureEntry* e = TPEEntryFor(tpe);
  if (!e) return false;
  const float s = std::sin(angle), c = std::cos(angle);
  ClipLeftTop(tpe, s, c, xscale, yscale, left, top, width, height, x, y);
  width = std::min(width, static_cast<float>(tpe->cropWidth));
  height = std::min(height, static_cast<float>(tpe->cropHeight));
  const UV uv{(tpe->x + left) * e->texelWidth, (tpe->y + top) * e->texelHeight, (tpe->x + left + width) * e->texelWidth,
              (tpe->y + top + height) * e->texelHeight};
  const uint32_t a = AlphaByteRounded(alpha) << 24;
  uint32_t col[4] = {a | (c1 & 0xFFFFFFu), a | (c2 & 0xFFFFFFu), a | (c3 & 0xFFFFFFu), a | (c4 & 0xFFFFFFu)};
  if (Draw_GetCornerIds()) {
    // Each corner's number goes into bits 0 and 16 of its colour word, replacing the lowest bit of
    // two colour channels. Opaque white becomes 0xFFFEFFFE at the top-left, so a channel changes
    // by one step at most.
    const uint32_t ids[4] = {0u, 1u, 0x10000u, 0x10001u};
    for (int i = 0; i < 4; ++i) col[i] = (col[i] & ~0x10001u) | ids[i];
  }
  float corners[8];
  Corners(x, y, 0.0f, 0.0f, width * xscale, height * yscale, angle, 0.0001f, corners);
  Draw_EmitQuadUV(e->texture, corners, uv.left, uv.top, uv.right, uv.bottom, col);
  return true;
}

bool TPE_DrawPos(TPE* tpe, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha) {
  TextureEntry* e = TPEEntryFor(tpe);
  if (!e) return false;
  // The caller's points are used as they are, with no crop offset, so they must come in corner
  // order, clockwise from the top-left, to avoid a crossed quad.
  const float corners[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
  uint32_t col[4];
  CopyCorners(col, Draw_QuadColours(colour, alpha));
  return Emit(e->texture, corners, StoredRect(tpe, e), col, kQuadOrder);
}

bool Texture_DrawTiled(int texture, float originX, float originY, float x, float y, float xscale, float yscale,
                       bool tileH, bool tileV, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                       uint32_t colour, float alpha) {
  TextureEntry* e = TextureEntryFor(texture);
  if (!e) return false;
  // Tiles step by whole units while each quad keeps its exact size: width 10 at scale 1.25 steps
  // by 12 and draws 12.5 wide. A scale that leaves less than one unit, or a negative one, is
  // refused, which also keeps the modulo and the loops below from stalling on a step of zero.
  const int tw = static_cast<int>(e->width * xscale), th = static_cast<int>(e->height * yscale);
  if (tw <= 0 || th <= 0) return false;
  const uint32_t word = (AlphaByteRounded(alpha) << 24) | (colour & 0xFFFFFFu);
  const UV uv = WholeTexture(e);
  // One tile more than fits, for the partial one at the start: an area of 100 with tiles of 32
  // counts 5.
  const double columns = tileH ? std::ceil(double(areaWidth) / tw) + 1 : 1;
  const double rows = tileV ? std::ceil(double(areaHeight) / th) + 1 : 1;
  // Positions past any real room, or not numbers, cannot be rounded to tiles: nothing is drawn.
  auto usable = [](float v) { return std::fabs(v) < 1e15f; };
  // The count test is negated so that a NaN product also ends the draw.
  if (!(columns * rows <= kMaxTiledCopies) || !usable(x) || !usable(y) || !usable(areaLeft) || !usable(areaTop))
    return true;
  // Finds the first tile that reaches into the area. Position 10, size 32 and area start 100: 10
  // is pulled back to -22, whose tile ends at 10; ceil(90 / 32) = 3 tiles are skipped, giving 74,
  // whose tile covers 74 to 106. An untiled axis just rounds its position.
  auto first = [](float pos, int size, bool tile, float areaStart) {
    long p = std::lround(pos);
    if (tile) {
      p %= size;
      if (p >= 1) p -= size;
      // Whole tiles before the area are skipped at once.
      if (p + size < areaStart) p += static_cast<long>(std::ceil((double(areaStart) - double(p + size)) / size)) * size;
    }
    return p;
  };
  const float z = Draw_GetDepth();
  // An untiled axis runs once through the break at the loop's end, but still draws nothing if its
  // position is at or past the area's far edge.
  for (long ix = first(x, tw, tileH, areaLeft); ix < areaLeft + areaWidth;) {
    for (long iy = first(y, th, tileV, areaTop); iy < areaTop + areaHeight;) {
      auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleFan, e->texture, kVertexTextured, 4));
      if (!v) return false;
      const float l = static_cast<float>(ix) - xscale * originX, t = static_cast<float>(iy) - yscale * originY;
      float corners[8];
      Corners(l, t, 0.0f, 0.0f, e->width * xscale, e->height * yscale, 0.0f, -1.0f, corners);
      // Corner numbers run round the perimeter, so writing them in sequence forms a valid fan.
      for (int i = 0; i < 4; ++i) WriteVertex(v[i], corners, uv, i, word, z);
      if (!tileV) break;
      iy += th;
    }
    if (!tileH) break;
    ix += tw;
  }
  return true;
}

bool TPE_DrawTiled(TPE* tpe, float originX, float originY, float x, float y, float xscale, float yscale, bool tileH,
                   bool tileV, uint32_t colour, float alpha) {
  if (!tpe || std::fabs(xscale) < 0.0001f || std::fabs(yscale) < 0.0001f) return false;
  TextureEntry* e = TPEEntryFor(tpe);
  if (!e) return false;
  // Repeating to fill the view only makes sense in 2D with at least one tiled axis; otherwise a
  // single copy is drawn.
  if ((g_is3DView && g_is3DView()) || (!tileH && !tileV)) {
    TPE_DrawExt(tpe, originX, originY, x, y, xscale, yscale, 0.0f, colour, alpha);
    return true;
  }
  const ViewBounds vb = Graphics_GetViewBounds();
  const float px = tpe->frameWidth * std::fabs(xscale), py = tpe->frameHeight * std::fabs(yscale);
  if (px <= 0.0f || py <= 0.0f) return true;
  float spanX = px, startX = x, spanY = py, startY = y;
  if (tileH) {
    // Two tiles beyond the view's size make up for a start that can lie almost two tiles before
    // its edge. For a view 320 wide from 0, tiles of 100 and x of 250, that is 6 columns starting
    // at -50 and ending at 550.
    spanX = (std::floor(((vb.right - vb.left) + (px - 1.0f)) / px) + 2.0f) * px;
    startX = std::fmod(x - vb.left, px) + vb.left - px;
  }
  if (tileV) {
    spanY = (std::floor(((vb.bottom - vb.top) + (py - 1.0f)) / py) + 2.0f) * py;
    startY = std::fmod(y - vb.top, py) + vb.top - py;
  }
  const float columnSpan = spanX / px, rowSpan = spanY / py;
  // Checked as floating point before the casts below, so a huge span is never converted to int.
  // NaN fails the comparison and draws nothing.
  if (!(double(columnSpan) * double(rowSpan) <= kMaxTiledCopies)) return true;
  const int columns = static_cast<int>(columnSpan), rows = static_cast<int>(rowSpan);
  const UV uv = StoredRect(tpe, e);
  uint32_t quad[4];
  CopyCorners(quad, Draw_QuadColours(colour, alpha));
  // Colours 0..3 go to bottom-left, top-left, top-right and bottom-right.
  uint32_t col[4];
  col[kBL] = quad[0], col[kTL] = quad[1], col[kTR] = quad[2], col[kBR] = quad[3];
  constexpr int kTileOrder[6] = {kBL, kTL, kTR, kTR, kBR, kBL};
  const float z = Draw_GetDepth();
  long remaining = static_cast<long>(rows) * columns * 6;
  int tile = 0;
  while (remaining > 0) {
    // Vertices are requested in bounded runs, trimmed to whole tiles: 16384 becomes 16380, or 2730
    // tiles. A run that split a tile would make the inner loop write past its allocation.
    long run = std::min(remaining, 16384L);
    if (run > 6) run -= run % 6;
    auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, e->texture, kVertexTextured,
                                                               static_cast<int>(run)));
    if (!v) return false;
    for (long i = 0; i < run; i += 6, ++tile) {
      // The tile number carries on across runs, so each run resumes where the last one stopped.
      // Tiles go row by row: with 6 columns, tile 7 is row 1, column 1.
      const int j = tile / columns, k = tile % columns;
      const float l = startX + tpe->cropX * std::fabs(xscale) + k * px;
      const float t = startY + tpe->cropY * std::fabs(yscale) + j * py;
      float corners[8];
      Corners(l, t, 0.0f, 0.0f, tpe->cropWidth * xscale, tpe->cropHeight * yscale, 0.0f, -1.0f, corners);
      for (int n = 0; n < 6; ++n) WriteVertex(v[i + n], corners, uv, kTileOrder[n], col[kTileOrder[n]], z);
    }
    remaining -= run;
  }
  return true;
}

namespace {
bool PrimitiveIndex(int64_t value, DeviceTexture** texture) {
  // The range is checked at 64 bits before narrowing; otherwise 0x100000001 could pass as index 1.
  if (value < 0 || value >= Texture_Count()) return false;
  TextureEntry* e = Texture_Get(static_cast<int>(value), false, false, false, true);
  if (!e || !e->texture) return false;
  *texture = e->texture;
  return true;
}

bool PrimitiveEntry(int64_t value, PrimitiveTextureEntry* out) {
  const TPE* tpe = nullptr;
  const int index = Texture_HandleToIndex(value, &tpe);
  // The page entry pointer stays null unless the handle lookup fills it in, so it serves as the
  // test for a usable handle. The output is written only once every check has passed.
  if (!tpe) return false;
  TextureEntry* e = Texture_Get(index, false, false, false, true);
  if (!e || !e->texture) return false;
  out->page = e->texture;
  out->x = tpe->x;
  out->y = tpe->y;
  out->cropWidth = tpe->cropWidth;
  out->cropHeight = tpe->cropHeight;
  // The page size reported is the device texture's, not the entry's width and height.
  out->pageWidth = e->deviceWidth;
  out->pageHeight = e->deviceHeight;
  return true;
}
}  // namespace

void Texture_InstallPrimitiveLookup() { Draw_SetPrimitiveTextureLookup(PrimitiveIndex, PrimitiveEntry); }
