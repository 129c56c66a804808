/*
 * Keeps the table of sprites and tests, pixel by pixel, whether sprites, shapes and tiles touch.
 * The area and line tests walk room points where the two sides can overlap and stop at the first
 * hit; Map or OnTile carries a room point back into the frame or the tile set image, where a
 * one-bit mask is read. GetMaskBits chooses a sprite's mask, and a null mask counts as solid
 * everywhere. The table owns its sprites by index beside a separate name map, so an old name is
 * dropped before its slot is replaced or deleted. Clear, which the destructor also runs, gives
 * back textures, page entries and the nine-slice hold.
 */
#include "drawing/sprites/CSprite.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "drawing/nineslice/CNineSliceData.h"
#include "drawing/sprites/SpriteProfile.h"
#include "drawing/vectorsprite/VectorSprite.h"
#include "graphics/image/Bitmap32.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "runtime/values/Compare.h"
#include "runtime/memory/GarbageCollector.h"

namespace {

constexpr float kPi = 3.1415927f;

// The position in this vector is the sprite index, so a deleted sprite leaves a null slot and the
// others keep their indices.
std::vector<std::unique_ptr<CSprite>> g_sprites;
// Names compared as text: two names whose hashes agree are still two sprites.
std::unordered_map<std::string, int32_t> g_names;

// Remainder made non-negative.
int32_t Wrap(int32_t v, int32_t n) {
  // The remainder takes the sign of v: -1 % 4 is -1, which becomes 3. n must not be zero, so
  // callers check their counts first.
  const int32_t r = v % n;
  return r < 0 ? r + n : r;
}

// A room point in a sprite frame, unfloored.
struct FramePoint {
  float x, y;
};
// Undoes the instance transform: (dx, dy) is the offset from the instance position, turned back by
// the angle, divided by the scales and moved by the origin. At 90 degrees, scale 1 and origin 0,
// the offset (0, -5) gives frame point (5, 0), so angles run counter-clockwise with y pointing
// down. The two-sprite and sprite-tile tests return early on a zero scale because of the
// divisions.
FramePoint Map(const CSprite& s, const SpriteTransform& t, float dx, float dy, bool rotate) {
  if (!rotate) return {dx / t.xscale + float(s.m_xOrigin), dy / t.yscale + float(s.m_yOrigin)};
  const float th = -t.angle * kPi / 180.0f;
  const float sn = std::sin(th), cs = std::cos(th);
  return {(dy * sn + dx * cs) / t.xscale + float(s.m_xOrigin), (dy * cs - dx * sn) / t.yscale + float(s.m_yOrigin)};
}

bool NearOne(float v, float e) { return v >= 1 - e && v <= 1 + e; }

// floor and ceil by offsetting, as the centre sampling wants it.
float FloorOff(float v) { return float(int32_t(v + 32768.0f)) - 32768.0f; }
// The offset keeps the converted number positive, where truncation equals floor: CeilOff(2.25)
// truncates 32765.75 to 32765 and gives 3. In single precision, numbers just above 32768 step by
// 1/256, so FloorOff(2.999) gives 3, not 2.
float CeilOff(float v) { return 32768.0f - float(int32_t(32768.0f - v)); }

struct Area {
  float left, top, right, bottom;
};
// The allowed frame area of a centre-sampled sprite.
Area AllowedArea(const CSprite& s, const SpriteTransform&) {
  // The box stores its last pixel, so 1 is added to make right and bottom exclusive: a box of 0 to
  // 15 becomes [0, 16).
  Area a{s.m_bboxLeft, s.m_bboxTop, s.m_bboxRight + 1, s.m_bboxBottom + 1};
  // Precise sprites are held to the frame, since mask bits exist only there. The other kinds keep
  // a box that may reach past the frame.
  if (s.m_collisionKind == SPRITE_COLLIDE_PRECISE) {
    a.left = std::clamp(a.left, 0.0f, float(s.m_width));
    a.right = std::clamp(a.right, 0.0f, float(s.m_width));
    a.top = std::clamp(a.top, 0.0f, float(s.m_height));
    a.bottom = std::clamp(a.bottom, 0.0f, float(s.m_height));
  }
  return a;
}

}  // namespace

CSprite::CSprite() = default;
CSprite::~CSprite() { Clear(); }

void CSprite::Clear() {
  // Runs first, while the texture list, the frames and the page entries are still filled.
  FreeTextures();
  m_textures.clear();
  m_frames.clear();
  // Entries are unregistered while they still exist; the clear below destroys them. m_frames may
  // point at them and has been emptied already.
  for (const auto& t : m_ownedTPEs) TPE_Unregister(t.get());
  m_ownedTPEs.clear();
  m_bitmaps.clear();
  m_ownsTPEs = false;
  // Goes through the setter so that the holder count drops and the garbage collector root is
  // removed with the last holder.
  Sprite_SetNineSlice(this, nullptr);
  m_sequenceData = nullptr, m_sequenceSize = 0;
  m_vectorVersion = 0, m_vectorData = nullptr, m_vectorSize = 0;
  FreeVectorData();
  m_skeleton.reset();
  m_frameCount = 0;
  m_bboxLeft = m_bboxTop = m_bboxRight = m_bboxBottom = 0;
  m_width = m_height = 1;
  m_xOrigin = m_yOrigin = 0;
  m_transparent = true, m_smooth = false, m_preload = true;
  m_bboxMode = SPRITE_BBOX_AUTO, m_collisionKind = SPRITE_COLLIDE_PRECISE;
  m_masks.clear(), m_maskCount = 0;
  m_dataMasks = nullptr, m_dataMaskCount = 0;
  m_name.clear();
  m_index = 0, m_kind = SPRITE_BITMAP;
}
// m_maskCount must match m_masks, because GetMaskBits uses it both to prefer these masks over the
// game data's and to wrap the frame.
void CSprite::SetMasks(std::vector<std::vector<uint8_t>> masks) {
  m_masks = std::move(masks);
  m_maskCount = int32_t(m_masks.size());
}

const uint8_t* CSprite::GetMaskBits(int32_t frame) const {
  if (m_maskCount > 0) {
    // The frame wraps by the number of masks, not of frames: with 4 masks, frame 5 reads mask 1.
    // Without separate masks, entry 0 serves every frame.
    const auto& m = m_masks[size_t(m_separateMasks ? Wrap(frame, m_maskCount) : 0)];
    // Solid reads without a bounds check, so a mask too short for the current size is not handed
    // out. A sprite 10 wide and 4 high needs 2 bytes a row, 8 in all.
    return m.size() >= MaskSize() ? m.data() : nullptr;
  }
  if (m_dataMasks && m_dataMaskCount > 0)
    return m_dataMasks + (m_separateMasks ? size_t(Wrap(frame, m_dataMaskCount)) * MaskSize() : 0);
  return nullptr;
}

TPE* CSprite::GetTPE(int32_t frame) const {
  if (m_kind == SPRITE_VECTOR || m_frameCount <= 0 || m_frames.empty()) return nullptr;
  const size_t i = size_t(Wrap(frame, m_frameCount));
  // m_frames can be shorter than m_frameCount, and a slot in it can be null, so callers must
  // expect null even for a wrapped frame.
  return i < m_frames.size() ? m_frames[i] : nullptr;
}

int32_t CSprite::FrameTexture(int32_t frame) const {
  if (m_kind == SPRITE_VECTOR || m_frameCount <= 0) return -1;
  const size_t i = size_t(Wrap(frame, m_frameCount));
  return i < m_textures.size() ? m_textures[i] : -1;
}

// The radius is the distance from the origin to the farthest frame corner, rounded up. A 32 x 32
// sprite with origin (16, 16) has corners at 22.63, so its radius is 23.
void CSprite::ComputeRadius() {
  const float ox = float(m_xOrigin), oy = float(m_yOrigin), w = float(m_width), h = float(m_height);
  auto d = [](float a, float b) { return int32_t(std::ceil(std::sqrt(a * a + b * b))); };
  m_boundingRadius = std::max({d(ox, oy), d(w - ox, oy), d(ox, h - oy), d(w - ox, h - oy)});
}

void CSprite::ComputeBBox() {
  // Done before the mode is looked at, since the radius depends on size and origin and manual
  // boxes need it too.
  ComputeRadius();
  if (m_bboxMode == SPRITE_BBOX_MANUAL) return;
  // In auto mode this full box stands only if there turn out to be no bitmaps to measure further
  // down.
  if (!m_transparent || m_bboxMode == SPRITE_BBOX_FULL)
    m_bboxLeft = 0, m_bboxTop = 0, m_bboxRight = float(m_width - 1), m_bboxBottom = float(m_height - 1);
  if (m_frameCount == 0) m_bboxLeft = m_bboxTop = m_bboxRight = m_bboxBottom = 0;
  if (m_kind == SPRITE_VECTOR) {
    // The bounds are stored as left, right, top, bottom, which is why indices 2 and 1 are crossed
    // here.
    if (const VectorSpriteData* v = m_vector.get())
      m_bboxLeft = v->bounds[0], m_bboxTop = v->bounds[2], m_bboxRight = v->bounds[1], m_bboxBottom = v->bounds[3];
    return;
  }
  if (m_bboxMode != SPRITE_BBOX_AUTO) return;
  // A sprite without pixels of its own (one from the game data) reads them back from its
  // texture pages for this measure only.
  const bool borrowed = m_kind == SPRITE_BITMAP && m_bitmaps.empty();
  if (borrowed) GenerateBitmapData();
  if (!m_bitmaps.empty()) {
    // Starts with the box inside out so that the first measured frame sets all four edges. In a 16
    // wide sprite, left starts at 15 and right at 0; frames opaque over 2..9 and 4..12 then give
    // 2..12.
    m_bboxLeft = float(m_width - 1), m_bboxTop = float(m_height - 1), m_bboxRight = 0, m_bboxBottom = 0;
    for (const auto& b : m_bitmaps) {
      if (!b) continue;
      const CBitmap32::Rect r = b->ComputeOpaqueBBox();
      m_bboxLeft = std::min(m_bboxLeft, r.left), m_bboxTop = std::min(m_bboxTop, r.top);
      m_bboxRight = std::max(m_bboxRight, r.right), m_bboxBottom = std::max(m_bboxBottom, r.bottom);
    }
  }
  // The pixels read back are dropped again, because a filled m_bitmaps marks a sprite that holds
  // its own pixels.
  if (borrowed) m_bitmaps.clear();
}

void CSprite::SetBBox(float left, float top, float right, float bottom) {
  // Only manual mode accepts an explicit box, so SetBBoxMode has to come first.
  if (m_bboxMode != SPRITE_BBOX_MANUAL) return;
  m_bboxLeft = left, m_bboxTop = top, m_bboxRight = right, m_bboxBottom = bottom;
}

void CSprite::SetBBoxMode(int32_t mode) {
  // The unsigned cast turns negative modes into huge numbers, so one comparison rejects both ends.
  if (uint32_t(mode) > 2u || mode == m_bboxMode) return;
  m_bboxMode = mode;
  // On a change to manual mode ComputeBBox refreshes the radius only, and the box last computed
  // stays as the starting value.
  ComputeBBox();
}

namespace {
// An edge through the nine-slice stretch: fixed ends, the middle stretched.
float SliceMap(float v, float first, float last, float size, float scaled) {
  // With size 32, ends of 8 and a scaled size of 64, fixed is 8 and stretched is 48. An edge at 4
  // stays at 4, one at 16 goes to 8 / 16 * 48 + 8 = 32, and one at 28 keeps its distance from the
  // far end and lands on 60.
  float fixed, stretched;
  if (first > scaled) {
    fixed = scaled, stretched = 0;
  } else {
    fixed = first;
    // When both ends no longer fit, the middle shrinks to nothing instead of going negative.
    stretched = scaled < last + first ? 0 : scaled - (last + first);
  }
  if (v <= first) return v;
  if (v >= size - last) return v - (size - last) + stretched + fixed;
  const float middle = size - last - first;
  return middle != 0 ? (v - first) / middle * stretched + fixed : fixed;
}
}  // namespace

void CSprite::GetScaledBBox(SpriteRect* out, float xs, float ys, bool inclusive) const {
  const float e = inclusive ? 1.0f : 0.0f, sx = std::fabs(xs), sy = std::fabs(ys);
  // Right and bottom are made exclusive for the scaling, so that a box of one pixel has width 1
  // and not 0. The inclusive option takes the 1 off again at the end.
  const float L = m_bboxLeft, T = m_bboxTop, R = m_bboxRight + 1, B = m_bboxBottom + 1;
  const float ox = float(m_xOrigin), oy = float(m_yOrigin);
  SpriteRect r;
  if (NineSliceOn()) {
    const float sw = float(m_width) * sx, sh = float(m_height) * sy;
    if (L == 0 && T == 0 && int32_t(R) == int32_t(float(m_width) - 1 + e) &&
        int32_t(B) == int32_t(float(m_height) - 1 + e)) {
      r = {0, 0, R * sx, B * sy};
    } else {
      const CNineSliceData& n = *m_nineSlice;
      const float l = float(n.left), rr = float(n.right), t = float(n.top), b = float(n.bottom);
      // Unscaled ends can reach past a small sprite, hence the limit. With size 32, ends of 8 and
      // a scaled size of 10, the edge 32 maps to 16 and is cut to 10.
      r.left = std::min(SliceMap(L, l, rr, float(m_width), sw), sw);
      r.right = std::min(SliceMap(R, l, rr, float(m_width), sw), sw);
      r.top = std::min(SliceMap(T, t, b, float(m_height), sh), sh);
      r.bottom = std::min(SliceMap(B, t, b, float(m_height), sh), sh);
    }
    // The origin scales evenly even when the box edges went through the nine-slice stretch.
    r.left -= ox * sx, r.right -= ox * sx, r.top -= oy * sy, r.bottom -= oy * sy;
  } else {
    r = {(L - ox) * sx, (T - oy) * sy, (R - ox) * sx, (B - oy) * sy};
  }
  // The sizes above used absolute scales; a negative scale mirrors the box about the instance
  // position. [0, 16) becomes 0 to -16, and the swap below restores the order.
  if (xs < 0) r.left = -r.left, r.right = -r.right;
  if (ys < 0) r.top = -r.top, r.bottom = -r.bottom;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  // Comes after the swap, so that the edge that is now right or bottom gives up the pixel, also on
  // a mirrored sprite.
  r.right -= e, r.bottom -= e;
  *out = r;
}

float WrapFloat(float a, float b) {
  if (b <= 0 || (a >= 0 && a < b)) return a;
  // The inner fmod can be negative, so b is added; the outer one brings a sum equal to b back to
  // 0. With b = 10, -3 gives 7 and -20 gives 0.
  return std::fmod(std::fmod(a, b) + b, b);
}

bool CSprite::Solid(const uint8_t* mask, int32_t mx, int32_t my) const {
  if (!mask) return true;
  // No bounds are checked here, so callers must have placed (mx, my) inside the frame. Column 10
  // is in byte 1 of its row at bit 5, as the leftmost pixel is bit 7.
  return (mask[size_t(my) * size_t(MaskStride()) + size_t(mx >> 3)] >> (7 - (mx & 7))) & 1;
}

bool CSprite::CollideSprite(const SpriteTransform& a, const CSprite* spriteB, const SpriteTransform& b) const {
  const CSpriteProfileSection profile(kProfilePreciseCollision);
  if (!spriteB || m_frameCount <= 0 || spriteB->m_frameCount <= 0) return false;
  if (a.xscale == 0 || a.yscale == 0 || b.xscale == 0 || b.yscale == 0) return false;
  const CSprite& sb = *spriteB;
  const uint8_t* ma = GetMaskBits(a.frame);
  const uint8_t* mb = sb.GetMaskBits(b.frame);
  // The ends are truncated toward zero and the loops include both, so boxes that share only an
  // edge still have pixels to test.
  const int32_t l = int32_t(std::max(a.left, b.left)), r = int32_t(std::min(a.right, b.right));
  const int32_t t = int32_t(std::max(a.top, b.top)), bt = int32_t(std::min(a.bottom, b.bottom));
  const float e = float(g_CompareEpsilon);
  auto inside = [](const CSprite& s, int32_t x, int32_t y) { return x >= 0 && x < s.m_width && y >= 0 && y < s.m_height; };
  // Unscaled, unrotated pairs need no mapping: room pixels and mask pixels differ by whole
  // offsets. A scale of -1 is not near one and takes the general path.
  if (NearOne(a.xscale, e) && NearOne(a.yscale, e) && NearOne(b.xscale, e) && NearOne(b.yscale, e) &&
      std::fabs(a.angle) <= e && std::fabs(b.angle) <= e) {
    // nearbyint follows the current rounding mode, by default halves to even: 2.5 gives 2 and 3.5
    // gives 4. Subtracting the origin gives the room pixel of the frame's top-left corner.
    const int32_t ax = int32_t(std::nearbyint(a.x)) - m_xOrigin, ay = int32_t(std::nearbyint(a.y)) - m_yOrigin;
    const int32_t bx = int32_t(std::nearbyint(b.x)) - sb.m_xOrigin, by = int32_t(std::nearbyint(b.y)) - sb.m_yOrigin;
    for (int32_t y = t; y <= bt; ++y)
      for (int32_t x = l; x <= r; ++x) {
        // The boxes can reach outside a frame, and Solid must not be asked there.
        if (!inside(*this, x - ax, y - ay) || !inside(sb, x - bx, y - by)) continue;
        if (Solid(ma, x - ax, y - ay) && sb.Solid(mb, x - bx, y - by)) return true;
      }
    return false;
  }
  const bool rotate = std::fabs(a.angle) > e || std::fabs(b.angle) > e;
  // A mirrored sprite covers the pixels before its position. At x = 100, xscale -1 and origin 0,
  // room pixel 99 must be column 0: (99 - 99) / -1 = 0. Without the shift, pixel 100 would be
  // column 0 and the whole image would sit one pixel off.
  const float ax = a.xscale < 0 ? a.x - 1 : a.x, ay = a.yscale < 0 ? a.y - 1 : a.y;
  const float bx = b.xscale < 0 ? b.x - 1 : b.x, by = b.yscale < 0 ? b.y - 1 : b.y;
  for (int32_t y = t; y <= bt; ++y)
    for (int32_t x = l; x <= r; ++x) {
      const FramePoint pa = Map(*this, a, float(x) - ax, float(y) - ay, rotate);
      const int32_t pax = int32_t(pa.x), pay = int32_t(pa.y);
      // Truncation would turn -0.4 into column 0, so the sign is tested on the unrounded point.
      if (pa.x < 0 || pa.y < 0 || !inside(*this, pax, pay) || !Solid(ma, pax, pay)) continue;
      const FramePoint pb = Map(sb, b, float(x) - bx, float(y) - by, rotate);
      const int32_t pbx = int32_t(pb.x), pby = int32_t(pb.y);
      if (pb.x < 0 || pb.y < 0 || !inside(sb, pbx, pby)) continue;
      if (sb.Solid(mb, pbx, pby)) return true;
    }
  return false;
}

bool CSprite::CollideSpriteCentres(const SpriteTransform& a, const CSprite* spriteB, const SpriteTransform& b) const {
  const CSpriteProfileSection profile(kProfilePreciseCollision);
  if (!spriteB || a.xscale == 0 || a.yscale == 0 || b.xscale == 0 || b.yscale == 0) return false;
  if (m_frameCount <= 0 || spriteB->m_frameCount <= 0) return false;
  const CSprite& sb = *spriteB;
  const uint8_t* ma = GetMaskBits(a.frame);
  const uint8_t* mb = sb.GetMaskBits(b.frame);
  const Area aa = AllowedArea(*this, a), ab = AllowedArea(sb, b);
  const float e = float(g_CompareEpsilon);
  // Each sprite is mapped by its own flag here, so an unrotated one skips the trigonometry even
  // when the other is turned.
  const bool rotA = std::fabs(a.angle) > e, rotB = std::fabs(b.angle) > e;
  auto counts = [](const CSprite& s, const Area& area, const uint8_t* m, FramePoint p) {
    if (p.x < area.left || p.x >= area.right || p.y < area.top || p.y >= area.bottom) return false;
    const int32_t mx = int32_t(std::floor(p.x)), my = int32_t(std::floor(p.y));
    // A box may reach past the frame; out there a sprite without a mask is solid and one with a
    // mask has no pixel.
    if (mx < 0 || my < 0 || mx >= s.m_width || my >= s.m_height) return !m;
    return s.Solid(m, mx, my);
  };
  // The loops visit the centres of all pixels the overlap touches: 10.2 to 12 gives 10.5 and 11.5.
  // Boxes that merely touch at 16 start at 16.5 with an end of 16, so nothing is sampled. Centres
  // just outside a box are sorted out by the area test in counts.
  const float xEnd = CeilOff(std::min(a.right, b.right)), yEnd = CeilOff(std::min(a.bottom, b.bottom));
  for (float y = FloorOff(std::max(a.top, b.top)) + 0.5f; y < yEnd; y += 1)
    for (float x = FloorOff(std::max(a.left, b.left)) + 0.5f; x < xEnd; x += 1) {
      if (!counts(*this, aa, ma, Map(*this, a, x - a.x, y - a.y, rotA))) continue;
      if (counts(sb, ab, mb, Map(sb, b, x - b.x, y - b.y, rotB))) return true;
    }
  return false;
}

bool CSprite::CollidePoint(const SpriteTransform& t, float px, float py) const {
  if (m_frameCount <= 0) return false;
  // Moving the position back by half a pixel makes a whole room coordinate mean a pixel centre:
  // with the sprite and the point both at 100, the offset is 0.5, inside the first column.
  const FramePoint p = Map(*this, t, px - (t.x - 0.5f), py - (t.y - 0.5f), std::fabs(t.angle) >= 0.0001f);
  const float fx = std::floor(p.x), fy = std::floor(p.y);
  // The range is checked on the floats, so values too large for an integer are refused before the
  // conversion.
  if (fx < 0 || fy < 0 || fx >= float(m_width) || fy >= float(m_height)) return false;
  return Solid(GetMaskBits(t.frame), int32_t(fx), int32_t(fy));
}

namespace {

// Visits the region of the box and a rectangle, stopping at the first pixel `hit` accepts.
template <class Hit>
bool AnyPixel(const SpriteTransform& t, float x1, float y1, float x2, float y2, Hit&& hit) {
  // Ends are truncated and both are included; when the box and the rectangle lie apart, the loops
  // do not run.
  const int32_t l = int32_t(std::max(t.left, x1)), r = int32_t(std::min(t.right, x2));
  const int32_t top = int32_t(std::max(t.top, y1)), b = int32_t(std::min(t.bottom, y2));
  for (int32_t y = top; y <= b; ++y)
    for (int32_t x = l; x <= r; ++x)
      if (hit(x, y)) return true;
  return false;
}

}  // namespace

bool CSprite::SolidAtPixel(const SpriteTransform& t, const uint8_t* m, bool plain, float shift, int32_t x,
                           int32_t y) const {
  int32_t mx, my;
  if (plain) {
    // The plain path truncates instead of flooring. At position 100 with shift 0.5 and origin 0,
    // room x 103 gives 3.5 and so column 3.
    mx = int32_t(float(x) - (t.x - shift) + float(m_xOrigin));
    my = int32_t(float(y) - (t.y - shift) + float(m_yOrigin));
  } else {
    const FramePoint p = Map(*this, t, float(x) - (t.x - 0.5f), float(y) - (t.y - 0.5f), true);
    mx = int32_t(std::floor(p.x)), my = int32_t(std::floor(p.y));
  }
  return mx >= 0 && my >= 0 && mx < m_width && my < m_height && Solid(m, mx, my);
}

bool CSprite::CollideRectangle(const SpriteTransform& t, float x1, float y1, float x2, float y2) const {
  const uint8_t* m = GetMaskBits(t.frame);
  // Without a mask the answer is yes without comparing box and shape, so it means something only
  // once the caller knows that they overlap.
  if (!m) return true;
  if (m_frameCount <= 0) return false;
  const bool plain = t.xscale == 1 && t.yscale == 1 && std::fabs(t.angle) < 0.0001f;
  return AnyPixel(t, x1, y1, x2, y2, [&](int32_t x, int32_t y) { return SolidAtPixel(t, m, plain, 0.5f, x, y); });
}

bool CSprite::CollideEllipse(const SpriteTransform& t, float x1, float y1, float x2, float y2) const {
  const uint8_t* m = GetMaskBits(t.frame);
  if (!m) return true;
  if (m_frameCount <= 0) return false;
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  const bool plain = t.xscale == 1 && t.yscale == 1 && std::fabs(t.angle) < 0.0001f;
  return AnyPixel(t, x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    // A zero radius gives infinity or not-a-number, which fails the comparison below, so an
    // ellipse without width or height hits nothing.
    const float ex = (float(x) - cx) / rx, ey = (float(y) - cy) / ry;
    // The shift is 0 here, against 0.5 for rectangles; it matters only for plain sprites, since
    // mapped ones use the half pixel anyway.
    return ex * ex + ey * ey <= 1 && SolidAtPixel(t, m, plain, 0, x, y);
  });
}

bool CSprite::CollideLine(const SpriteTransform& t, float x1, float y1, float x2, float y2) const {
  const uint8_t* m = GetMaskBits(t.frame);
  if (!m) return true;
  if (m_frameCount <= 0) return false;
  // A level or upright line is a rectangle one pixel thick. Taking it out here also keeps both
  // slope divisions below away from zero.
  if (x1 == x2 || y1 == y2) return CollideRectangle(t, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
  auto test = [&](float x, float y) {
    const FramePoint p = Map(*this, t, x - (t.x - 0.5f), y - (t.y - 0.5f), true);
    const float fx = std::floor(p.x), fy = std::floor(p.y);
    return fx >= 0 && fy >= 0 && fx < float(m_width) && fy < float(m_height) && Solid(m, int32_t(fx), int32_t(fy));
  };
  // Steps along the longer axis, so that neighbouring samples are at most one pixel apart on the
  // other. From (0, 0) to (4, 10), k is 0.4 and row 5 tests x = 2.
  if (std::fabs(x2 - x1) < std::fabs(y2 - y1)) {
    const bool firstLow = y1 <= y2;
    const float sx = firstLow ? x1 : x2, sy = firstLow ? y1 : y2, k = (x2 - x1) / (y2 - y1);
    // Only the stepped axis is clipped to the instance box; on the other axis, test rejects points
    // outside the frame.
    const int32_t from = int32_t(std::max(t.top, std::min(y1, y2))), to = int32_t(std::min(t.bottom, std::max(y1, y2)));
    for (int32_t y = from; y <= to; ++y)
      if (test(sx + (float(y) - sy) * k, float(y))) return true;
  } else {
    const bool firstLow = x1 <= x2;
    const float sx = firstLow ? x1 : x2, sy = firstLow ? y1 : y2, k = (y2 - y1) / (x2 - x1);
    const int32_t from = int32_t(std::max(t.left, std::min(x1, x2))), to = int32_t(std::min(t.right, std::max(x1, x2)));
    for (int32_t x = from; x <= to; ++x)
      if (test(float(x), sy + (float(x) - sx) * k)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- the table

namespace {
void Forget(int32_t index) {
  CSprite* s = Sprite_Get(index);
  if (!s) return;
  auto it = g_names.find(s->m_name);
  // A later sprite may have taken over the same name, and its entry must survive when this one
  // goes.
  if (it != g_names.end() && it->second == index) g_names.erase(it);
}
}  // namespace

// The table keeps ownership; the pointer is good only until the slot is replaced, deleted or
// reset.
CSprite* Sprite_Get(int32_t index) {
  return index >= 0 && size_t(index) < g_sprites.size() ? g_sprites[size_t(index)].get() : nullptr;
}
bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }
// Counts the empty slots too, so it is the upper limit for a walk over indices, while
// Sprite_CountUsed counts sprites.
int32_t Sprite_Count() { return int32_t(g_sprites.size()); }
int32_t Sprite_CountUsed() {
  return int32_t(std::count_if(g_sprites.begin(), g_sprites.end(), [](const auto& s) { return s != nullptr; }));
}

int32_t Sprite_FindByName(const char* name) {
  // The lookup builds a std::string from the name, which must not be done from a null pointer.
  if (!name) return -1;
  auto it = g_names.find(name);
  return it == g_names.end() ? -1 : it->second;
}

const char* Sprite_GetName(int32_t index) {
  const CSprite* s = Sprite_Get(index);
  return s ? s->m_name.c_str() : "<undefined>";
}

// Slots cut off at the end delete their sprites, and added slots are null. A negative count acts
// as zero.
void Sprite_Resize(int32_t count) { g_sprites.resize(size_t(std::max(count, 0))); }

// Takes ownership whatever the index, deleting the sprite when the index is negative. The sprite
// must therefore not already belong to a slot.
void Sprite_Set(int32_t index, CSprite* sprite, bool enterName) {
  if (index < 0) {
    delete sprite;
    return;
  }
  if (size_t(index) >= g_sprites.size()) g_sprites.resize(size_t(index) + 1);
  // Has to run before the slot is overwritten, because it reads the old sprite's name to find the
  // entry.
  Forget(index);
  g_sprites[size_t(index)].reset(sprite);
  if (!sprite) return;
  sprite->m_index = index;
  if (enterName) Sprite_EnterName(index);
}

void Sprite_EnterName(int32_t index) {
  const CSprite* s = Sprite_Get(index);
  // Assignment replaces an existing entry, so among sprites of one name the last entered is the
  // one found. Sprites without a name are left out.
  if (s && !s->m_name.empty()) g_names[s->m_name] = index;
}

int32_t Sprite_Add(CSprite* sprite) {
  // The index is the current size, so a new sprite is appended and slots freed by deletion are not
  // reused.
  const int32_t index = int32_t(g_sprites.size());
  Sprite_Set(index, sprite);
  return index;
}

int32_t Sprite_New(bool enterName) {
  auto* s = new CSprite();
  const auto index = int32_t(g_sprites.size());
  // The name carries the index the sprite is about to get, so the table must not grow between
  // reading its size and the Sprite_Set below.
  s->m_name = "__newsprite" + std::to_string(index);
  Sprite_Set(index, s, enterName);
  return index;
}

bool Sprite_Delete(int32_t index) {
  if (!Sprite_Exists(index)) return false;
  TextureLoadManager::AbandonImageRequest(index);  // its event then says the sprite went
  Forget(index);
  // The slot is emptied but not removed, which keeps later indices valid.
  g_sprites[size_t(index)].reset();
  return true;
}

void Sprite_Reset() {
  g_sprites.clear();
  g_names.clear();
}

void Sprite_SetNineSlice(CSprite* sprite, CNineSliceData* nineSlice) {
  // Setting the same object again must not count it twice.
  if (!sprite || sprite->m_nineSlice == nineSlice) return;
  // The holder count and the root go together: the first holder adds the root and further sprites
  // only raise the count. Two sprites sharing one object make a count of 2 and one root.
  if (nineSlice && nineSlice->m_spriteHolders++ == 0) GC_AddRoot(nineSlice);
  CNineSliceData* old = sprite->m_nineSlice;
  sprite->m_nineSlice = nineSlice;
  // Once no sprite holds it, the object lives on only as long as scripts reach it.
  if (old && --old->m_spriteHolders == 0) GC_RemoveRoot(old);
}

// Settings that are attached but switched off count as none.
bool CSprite::NineSliceOn() const { return m_nineSlice && m_nineSlice->enabled; }

// ---------------------------------------------------------------- tiles

namespace {

struct TilePoint {
  bool on;
  int32_t p, q;
};

// A room point in the tile set image, and whether it lies on the tile.
TilePoint OnTile(const TileQuad& t, float X, float Y) {
  // The tile is placed by its top-left corner and the edges leading from it to the top-right and
  // bottom-left. Because image corners carry the mirror, flip and rotation, the same sum serves
  // all of them: for a 16 wide tile mirrored over image columns 48 down to 32, a point 4.5 in
  // gives 43.5, column 43.
  const float* r = t.room;
  const float* i = t.image;
  const float w = r[2] - r[0], h = r[7] - r[1];
  if (w == 0 || h == 0) return {false, 0, 0};
  const float p = i[0] + (X - r[0]) * (i[2] - i[0]) / w + (Y - r[1]) * (i[6] - i[0]) / h;
  const float q = i[1] + (X - r[0]) * (i[3] - i[1]) / w + (Y - r[1]) * (i[7] - i[1]) / h;
  // Three corners suffice, as the first and third are diagonal opposites. The far edges are
  // excluded, so a point on a shared border is not on both image cells.
  const bool on = p >= std::min({i[0], i[2], i[4]}) && p < std::max({i[0], i[2], i[4]}) &&
                  q >= std::min({i[1], i[3], i[5]}) && q < std::max({i[1], i[3], i[5]});
  return {on, on ? int32_t(p) : 0, on ? int32_t(q) : 0};
}

// On the tile, and solid in the tile set mask (when there is one).
bool TileSolid(const TileQuad& t, const TileMask& m, float X, float Y) {
  const TilePoint tp = OnTile(t, X, Y);
  if (!tp.on) return false;
  // A tile set without a mask makes the whole tile solid.
  if (!m.bits) return true;
  if (tp.p < 0 || tp.q < 0 || m.width <= 0) return false;
  // Rows are padded to whole bytes: at width 20 a row has 3 bytes, so p = 10, q = 2 is byte 7, bit
  // 5. The comparison with the size refuses rows beyond the end of the mask.
  const size_t at = size_t(tp.q) * size_t((m.width + 7) / 8) + size_t(tp.p >> 3);
  return tp.p < m.width && at < m.size && ((m.bits[at] >> (7 - (tp.p & 7))) & 1);
}

// Pixel centres over [left, right) x [top, bottom), floor and ceil by offsetting.
template <class Hit>
bool AnyCentre(float left, float top, float right, float bottom, Hit&& hit) {
  const float xEnd = CeilOff(right), yEnd = CeilOff(bottom);
  for (float y = FloorOff(top) + 0.5f; y < yEnd; y += 1)
    for (float x = FloorOff(left) + 0.5f; x < xEnd; x += 1)
      if (hit(x, y)) return true;
  return false;
}

// Integer points of [left, right] x [top, bottom], floored and ceiled ends.
template <class Hit>
bool AnyPoint(float left, float top, float right, float bottom, Hit&& hit) {
  // Rounds outward and includes both ends: 2.5 to 4.2 visits 2, 3, 4 and 5. Points can thus fall
  // outside the given area, and the hit test has to decide about them.
  for (float y = std::floor(top); y <= std::ceil(bottom); y += 1)
    for (float x = std::floor(left); x <= std::ceil(right); x += 1)
      if (hit(x, y)) return true;
  return false;
}

bool InEllipse(float x1, float y1, float x2, float y2, float X, float Y) {
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  const float ex = (X - cx) / rx, ey = (Y - cy) / ry;
  return ex * ex + ey * ey <= 1;
}

// Walks a line over the tile's columns or rows, as both line tests do.
template <class Hit>
bool WalkLine(const TileQuad& t, float x1, float y1, float x2, float y2, Hit&& hit) {
  const float* r = t.room;
  const float dx = x2 - x1, dy = y2 - y1;
  // A line without length is one point, which also keeps the slope divisions away from zero.
  if (dx == 0 && dy == 0) return hit(x1, y1);
  // Equal lengths go by columns, so dx is not zero in this branch and dy is not zero in the one
  // below.
  if (std::fabs(dx) >= std::fabs(dy)) {
    for (int32_t X = int32_t(std::max(r[0], x1)); X <= int32_t(std::min(r[2], x2)); ++X)
      if (hit(float(X), y1 + (float(X) - x1) * dy / dx)) return true;
    return false;
  }
  // Rows are walked downwards, so the ends are put in order first.
  if (y1 > y2) {
    std::swap(x1, x2), std::swap(y1, y2);
    x1 = std::trunc(x1), y1 = std::trunc(y1);
  }
  const float k = (x2 - x1) / (y2 - y1);
  for (int32_t Y = int32_t(std::max(r[1], y1)); Y <= int32_t(std::min(r[5], y2)); ++Y)
    if (hit(x1 + (float(Y) - y1) * k, float(Y))) return true;
  return false;
}

}  // namespace

bool CSprite::MaskBitAt(int32_t x, int32_t y, const uint8_t* mask) const {
  // Comes before the range check: without a mask, positions outside the frame count as solid too,
  // which boxes larger than the frame rely on.
  if (!mask) return true;
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return false;
  return Solid(mask, x, y);
}

bool CSprite::CollideTile(const SpriteTransform& t, const TileQuad& tile, const TileMask& mask) const {
  const CSpriteProfileSection profile(kProfilePreciseCollision);
  if (m_frameCount <= 0 || t.xscale == 0 || t.yscale == 0) return false;
  const uint8_t* m = GetMaskBits(t.frame);
  const Area area = AllowedArea(*this, t);
  const bool rotate = std::fabs(t.angle) > float(g_CompareEpsilon);
  // Corners 0 and 2 of the tile, top-left and bottom-right, cut the instance box down to the
  // overlap.
  return AnyCentre(std::max(t.left, tile.room[0]), std::max(t.top, tile.room[1]), std::min(t.right, tile.room[4]),
                   std::min(t.bottom, tile.room[5]), [&](float x, float y) {
                     const FramePoint p = Map(*this, t, x - t.x, y - t.y, rotate);
                     if (p.x < area.left || p.x >= area.right || p.y < area.top || p.y >= area.bottom) return false;
                     // A sample counts only if it is solid in the sprite and on the tile.
                     if (!MaskBitAt(int32_t(std::floor(p.x)), int32_t(std::floor(p.y)), m)) return false;
                     return TileSolid(tile, mask, x, y);
                   });
}

bool Tile_CollideRectMask(const TileMask& mask, const TileQuad& t, float x1, float y1, float x2, float y2) {
  const CSpriteProfileSection profile(kProfilePreciseCollision);
  // The region is already cut to the tile, so without a mask the first pixel centre in it is a
  // hit.
  return AnyCentre(std::max(x1, t.room[0]), std::max(y1, t.room[1]), std::min(x2, t.room[4]), std::min(y2, t.room[5]),
                   [&](float x, float y) { return !mask.bits || TileSolid(t, mask, x, y); });
}

bool Tile_CollideEllipseMask(const TileMask& mask, const TileQuad& t, float x1, float y1, float x2, float y2) {
  const CSpriteProfileSection profile(kProfilePreciseCollision);
  // The ellipse is measured from its full, uncut box; only the visited points are limited to the
  // tile.
  return AnyPoint(std::max(x1, t.room[0]), std::max(y1, t.room[1]), std::min(x2, t.room[4]), std::min(y2, t.room[5]),
                  [&](float x, float y) { return InEllipse(x1, y1, x2, y2, x, y) && TileSolid(t, mask, x, y); });
}

bool Tile_CollideLineMask(const TileMask& mask, const TileQuad& t, float x1, float y1, float x2, float y2) {
  return WalkLine(t, x1, y1, x2, y2, [&](float x, float y) { return TileSolid(t, mask, x, y); });
}

bool Tile_CollideEllipse(const TileQuad& t, float x1, float y1, float x2, float y2) {
  const CSpriteProfileSection profile(kProfilePreciseCollision);
  return AnyPoint(std::max(x1, t.room[0]), std::max(y1, t.room[1]), std::min(x2, t.room[4]), std::min(y2, t.room[5]),
                  [&](float x, float y) { return InEllipse(x1, y1, x2, y2, x, y); });
}

bool Tile_CollideLine(const TileQuad& t, float x1, float y1, float x2, float y2) {
  const float* r = t.room;
  // Right and bottom are excluded, so of two tiles meeting at x = 16 only the second is hit there,
  // although WalkLine visits the end column for both.
  return WalkLine(t, x1, y1, x2, y2,
                  [&](float x, float y) { return x >= r[0] && x < r[2] && y >= r[1] && y < r[5]; });
}
