// Nine-slice drawing: the frame cut into a 3 x 3 grid whose corners keep their pixel size
// while the edges and the centre are stretched, repeated, mirrored or left out.
#include <algorithm>
#include <cmath>

#include "drawing/nineslice/CNineSliceData.h"
#include "drawing/sprites/CSprite.h"
#include "graphics/texture/TextureDraw.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/Primitives2D.h"

namespace {

constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
enum { kStretch = 0, kRepeat = 1, kMirror = 2, kOnce = 3, kHide = 4 };

// One band of an axis: a source span of the frame and the target span it fills.
struct Band {
  float src0, src1, dst0, dst1;
  bool used;
};

// Slicing of one axis of source size `size` with slices `a` and `b` for a target of `t`.
void SliceAxis(float size, float a, float b, float t, Band out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = {0, 0, 0, 0, false};
  if (t < a) {
    out[0] = {0, t, 0, t, true};
  } else if (t < a + b) {
    out[0] = {0, a, 0, a, true};
    out[2] = {size - b, size - b + (t - a), a, t, true};
  } else {
    out[0] = {0, a, 0, a, true};
    out[1] = {a, size - b, a, t - b, true};
    out[2] = {size - b, size, t - b, t, true};
  }
}

// Where a frame's pixels lie on its texture.
struct FrameMap {
  float cropX, cropY, cropW, cropH;  // the part of the frame holding pixels
  float pageX, pageY, pageW, pageH;  // that part on the texture
  float texelW, texelH;
};

// Appends src rectangle -> dst rectangle, clamped to the cropped image (the target edge moved
// in proportion, so the drawn part stays inside the region). Flipped spans have src0 > src1.
void AddQuad(std::vector<NineSliceQuad>& quads, const FrameMap& m, float sx0, float sx1, float sy0, float sy1,
             float dx0, float dx1, float dy0, float dy1) {
  const auto clampSpan = [](float& s0, float& s1, float& d0, float& d1, float lo, float hi) {
    const float s0o = s0, s1o = s1, d0o = d0, d1o = d1;
    if (s1o == s0o) return false;
    const float c0 = std::clamp(s0o, lo, hi), c1 = std::clamp(s1o, lo, hi);
    if (c0 == c1) return false;
    const float k = (d1o - d0o) / (s1o - s0o);
    s0 = c0, s1 = c1;
    d0 = d0o + (c0 - s0o) * k, d1 = d0o + (c1 - s0o) * k;
    return true;
  };
  if (!clampSpan(sx0, sx1, dx0, dx1, m.cropX, m.cropX + m.cropW)) return;
  if (!clampSpan(sy0, sy1, dy0, dy1, m.cropY, m.cropY + m.cropH)) return;
  const auto u = [&](float sx) { return (m.pageX + (sx - m.cropX) * m.pageW / m.cropW) * m.texelW; };
  const auto v = [&](float sy) { return (m.pageY + (sy - m.cropY) * m.pageH / m.cropH) * m.texelH; };
  quads.push_back({dx0, dy0, dx1, dy1, u(sx0), v(sy0), u(sx1), v(sy1)});
}

// Copies of the slice at its source size from the region's top-left, cut at its edges.
void AddTiles(std::vector<NineSliceQuad>& quads, const FrameMap& m, const Band& col, const Band& row, int mode) {
  const float sw = col.src1 - col.src0, sh = row.src1 - row.src0;
  if (sw <= 0 || sh <= 0) return;
  int j = 0;
  for (float ty = row.dst0; ty < row.dst1; ty += sh, ++j) {
    const float h = std::min(sh, row.dst1 - ty);
    const bool flipY = mode == kMirror && (j & 1);
    int i = 0;
    for (float tx = col.dst0; tx < col.dst1; tx += sw, ++i) {
      const float w = std::min(sw, col.dst1 - tx);
      const bool flipX = mode == kMirror && (i & 1);
      const float sx0 = flipX ? col.src1 : col.src0, sx1 = flipX ? col.src1 - w : col.src0 + w;
      const float sy0 = flipY ? row.src1 : row.src0, sy1 = flipY ? row.src1 - h : row.src0 + h;
      AddQuad(quads, m, sx0, sx1, sy0, sy1, tx, tx + w, ty, ty + h);
      if (mode == kOnce) break;
    }
    if (mode == kOnce) break;
  }
}

// Every quad of the nine regions in row order, positions relative to the top-left corner.
void Build(std::vector<NineSliceQuad>& quads, const CNineSliceData& ns, const FrameMap& m, float W, float H,
           float tw, float th, bool tiled) {
  Band cols[3], rows[3];
  SliceAxis(W, float(ns.left), float(ns.right), tw, cols);
  SliceAxis(H, float(ns.top), float(ns.bottom), th, rows);
  // Region (column, row) -> tile mode index; corners always stretch.
  static const int kModeOf[3][3] = {{-1, 1, -1}, {0, 4, 2}, {-1, 3, -1}};
  quads.clear();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const Band& col = cols[c];
      const Band& row = rows[r];
      if (!col.used || !row.used || col.dst1 <= col.dst0 || row.dst1 <= row.dst0) continue;
      const int slot = kModeOf[r][c];
      const int mode = tiled && slot >= 0 ? ns.tileModes[slot] : kStretch;
      if (mode == kHide) continue;
      if (mode == kRepeat || mode == kMirror || mode == kOnce)
        AddTiles(quads, m, col, row, mode);
      else
        AddQuad(quads, m, col.src0, col.src1, row.src0, row.src1, col.dst0, col.dst1, row.dst0, row.dst1);
    }
}

}  // namespace

void CNineSliceData::Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
                          int32_t frame, const CSprite* sprite, bool ignoreOrigin) {
  if (!sprite || sprite->m_kind != SPRITE_BITMAP || sprite->m_frameCount <= 0) return;
  frame %= sprite->m_frameCount;
  if (frame < 0) frame += sprite->m_frameCount;
  const float W = float(sprite->m_width), H = float(sprite->m_height);
  if (W <= 0 || H <= 0) return;
  FrameMap map{};
  const TPE* tpe = sprite->GetTPE(frame);
  const int texture = tpe ? tpe->texture : sprite->FrameTexture(frame);
  TextureEntry* entry = Texture_Get(texture, false, false, false, true);
  if (!entry || !entry->texture) return;
  if (tpe) {
    map = {float(tpe->cropX), float(tpe->cropY), float(std::max<int16_t>(tpe->cropWidth, 1)),
           float(std::max<int16_t>(tpe->cropHeight, 1)), float(tpe->x), float(tpe->y), float(tpe->width),
           float(tpe->height), entry->texelWidth, entry->texelHeight};
  } else {
    map = {0, 0, float(entry->width), float(entry->height), 0, 0, float(entry->width), float(entry->height),
           entry->texelWidth, entry->texelHeight};
  }
  const float tw = std::fabs(width), th = std::fabs(height);
  const float mx = width < 0 ? -1.0f : 1.0f, my = height < 0 ? -1.0f : 1.0f;

  bool tiled = false;
  for (int32_t mode : tileModes) tiled = tiled || mode != kStretch;
  std::vector<NineSliceQuad> direct;
  const std::vector<NineSliceQuad>* quads = &direct;
  if (!tiled) {
    Build(direct, *this, map, W, H, tw, th, false);
  } else {
    if (changed || cache.width != tw || cache.height != th || cache.frame != frame ||
        cache.sprite != sprite->m_index) {
      cache.width = tw, cache.height = th, cache.frame = frame, cache.sprite = sprite->m_index;
      changed = false;
      ++cache.builds;
      Build(cache.quads, *this, map, W, H, tw, th, true);
    }
    quads = &cache.quads;
  }

  const float shiftX = ignoreOrigin ? 0 : float(sprite->m_xOrigin) * tw / W * mx;
  const float shiftY = ignoreOrigin ? 0 : float(sprite->m_yOrigin) * th / H * my;
  const float a = angle * kDegreesToRadians, ca = std::cos(a), sa = std::sin(a);
  const float alphaByte = std::clamp(std::trunc(alpha * 255.0f), 0.0f, 255.0f);
  const uint32_t c = (uint32_t(alphaByte) << 24) | (colour & 0xFFFFFFu);
  const uint32_t colours[4] = {c, c, c, c};
  const auto place = [&](float px, float py, float* out) {
    const float lx = px * mx - shiftX, ly = py * my - shiftY;
    if (angle != 0) {
      out[0] = x + lx * ca + ly * sa;
      out[1] = y - lx * sa + ly * ca;
    } else {
      out[0] = x + lx;
      out[1] = y + ly;
    }
  };
  for (const NineSliceQuad& q : *quads) {
    float corners[8];
    place(q.x0, q.y0, corners + 0);
    place(q.x1, q.y0, corners + 2);
    place(q.x1, q.y1, corners + 4);
    place(q.x0, q.y1, corners + 6);
    Draw_EmitQuadUV(entry->texture, corners, q.u0, q.v0, q.u1, q.v1, colours);
  }
}
