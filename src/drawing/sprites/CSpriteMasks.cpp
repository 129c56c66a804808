// Sprites that hold their pixels: their textures and page entries, and the collision masks and
// boxes built from the bitmaps' alpha or from a shape.
#include <algorithm>
#include <cmath>

#include "drawing/sprites/CSprite.h"
#include "graphics/image/Bitmap32.h"
#include "graphics/texture/TextureTable.h"

namespace {

// The alpha bits stay at their place in the pixel, unshifted, which is enough for telling zero
// from non-zero.
uint32_t AlphaOf(uint32_t pixel) { return pixel & CBitmap32::kAlphaMask; }

// Pixel (x, y) of a bitmap of at least that size.
uint32_t PixelAt(const CBitmap32& b, int32_t x, int32_t y) {
  // Rows follow each other without padding. Nothing is checked here, so callers keep x and y
  // inside the bitmap.
  return b.GetBits(nullptr)[size_t(y) * size_t(b.GetWidth()) + size_t(x)];
}

// The leftmost pixel is the highest bit of its byte. With a stride of 2, pixel (10, 3) is byte 3 *
// 2 + 1 = 7, bit 0x20. Positions past the end of the mask are dropped.
void SetBit(std::vector<uint8_t>& mask, int32_t stride, int32_t x, int32_t y) {
  const size_t at = size_t(y) * size_t(stride) + size_t(x >> 3);
  if (at < mask.size()) mask[at] |= uint8_t(0x80 >> (x & 7));
}

// Bits of the pixels whose alpha is not 0; bits beyond the bitmap stay clear.
void AlphaBits(const CSprite& s, const CBitmap32* b, std::vector<uint8_t>& mask) {
  if (!b || !b->IsValid()) return;
  // The smaller of both sizes keeps reads inside the bitmap and writes inside the mask's rows.
  const int32_t w = std::min(s.m_width, b->GetWidth()), h = std::min(s.m_height, b->GetHeight());
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (AlphaOf(PixelAt(*b, x, y))) SetBit(mask, s.MaskStride(), x, y);
}

}  // namespace

SpriteRect CSprite::GetFrameBBox(int32_t frame) const {
  if (frame < 0 || frame >= m_frameCount || m_kind == SPRITE_VECTOR) return {0, 0, 0, 0};
  // Without page entries the box is computed from the frame's pixels; otherwise the entry's crop
  // is used. Its right and bottom lie one past the last pixel: cropX 3 with cropWidth 10 gives 13.
  if (m_frames.empty()) {
    if (size_t(frame) >= m_bitmaps.size() || !m_bitmaps[size_t(frame)]) return {0, 0, 0, 0};
    const CBitmap32::Rect r = m_bitmaps[size_t(frame)]->ComputeOpaqueBBox();
    return {r.left, r.top, r.right, r.bottom};
  }
  const TPE* t = size_t(frame) < m_frames.size() ? m_frames[size_t(frame)] : nullptr;
  if (!t) return {0, 0, 0, 0};
  return {float(t->cropX), float(t->cropY), float(t->cropX + t->cropWidth), float(t->cropY + t->cropHeight)};
}

TBitmap* CSprite::GetFrameBitmap(int32_t frame) const {
  // The bitmap list is checked on its own because it may be shorter than the frame count or hold
  // empty slots.
  if (m_kind != SPRITE_BITMAP || frame < 0 || frame >= m_frameCount || size_t(frame) >= m_bitmaps.size() ||
      !m_bitmaps[size_t(frame)])
    return nullptr;
  return m_bitmaps[size_t(frame)]->ToTBitmap();
}

void CSprite::FreeTextures() {
  // Resetting each id to -1 lets this run again without freeing a texture twice.
  for (int32_t& t : m_textures)
    if (t >= 0) Texture_Free(t), t = -1;
}

void CSprite::CreateTextures() {
  FreeTextures();
  // Page entries the sprite does not own already supply its image, so no textures are made. The
  // old ones have been freed by then.
  if (!m_frames.empty() && !m_ownsTPEs) return;
  // Stays parallel to m_bitmaps, with -1 marking a frame that has no bitmap.
  m_textures.assign(m_bitmaps.size(), -1);
  for (size_t i = 0; i < m_bitmaps.size(); ++i) {
    if (!m_bitmaps[i]) continue;
    m_textures[i] = Texture_AddFromBitmap(m_bitmaps[i].get());
    if (m_preload && m_textures[i] >= 0) Texture_Touch(m_textures[i]);
  }
}

void CSprite::MakeFrameTPEs() {
  if (!m_frames.empty() && !m_ownsTPEs) return;
  // Unregistering must come before the clear, which destroys the entries and would leave
  // registered pointers dangling.
  for (const auto& t : m_ownedTPEs) TPE_Unregister(t.get());
  m_ownedTPEs.clear();
  m_frames.clear();
  // A missing bitmap still gets an entry, sized 0 x 0, so that frame numbers and entries stay in
  // step.
  for (size_t i = 0; i < m_bitmaps.size(); ++i) {
    const CBitmap32* b = m_bitmaps[i].get();
    const int16_t w = int16_t(b ? b->GetWidth() : 0), h = int16_t(b ? b->GetHeight() : 0);
    const int16_t texture = int16_t(i < m_textures.size() ? m_textures[i] : -1);
    m_ownedTPEs.push_back(std::make_unique<TPE>(TPE{0, 0, w, h, 0, 0, w, h, w, h, texture}));
    // m_frames holds plain pointers into m_ownedTPEs. They survive the vector's growth because
    // each entry is allocated separately.
    m_frames.push_back(m_ownedTPEs.back().get());
    TPE_Register(m_ownedTPEs.back().get());
  }
  m_ownsTPEs = true;
}

void CSprite::BuildAlphaMasks() {
  m_masks.clear(), m_maskCount = 0;
  // The masks were cleared first, so a sprite failing any of these conditions ends up with none.
  if (m_collisionKind != SPRITE_COLLIDE_PRECISE || !m_transparent || m_frameCount == 0 || m_kind != SPRITE_BITMAP ||
      m_bitmaps.empty() || (!m_frames.empty() && !m_ownsTPEs))
    return;
  m_masks.assign(size_t(m_frameCount), std::vector<uint8_t>(MaskSize(), 0));
  for (size_t i = 0; i < m_masks.size(); ++i) AlphaBits(*this, i < m_bitmaps.size() ? m_bitmaps[i].get() : nullptr, m_masks[i]);
  m_maskCount = m_frameCount;
}

void CSprite::BuildMask(const std::vector<uint8_t>* previous, std::vector<uint8_t>& mask, const CBitmap32* bitmap,
                        int32_t shape) const {
  // Shape 0 takes the bitmap's alpha, 2 an ellipse and 3 a diamond inside the bounding box. Any
  // other value adds nothing of its own.
  std::fill(mask.begin(), mask.end(), 0);
  if (shape == 0) {
    AlphaBits(*this, bitmap, mask);
  } else if (shape == 2 || shape == 3) {
    const float cx = (m_bboxLeft + m_bboxRight) * 0.5f, cy = (m_bboxTop + m_bboxBottom) * 0.5f;
    // The box edges are inclusive pixels, so half a pixel is added to reach their outer side. A
    // box from 0 to 7 has its centre at 3.5 and a radius of 4.
    const float rx = float(double(cx - m_bboxLeft) + 0.5), ry = float(double(cy - m_bboxTop) + 0.5);
    if (rx > 0 && ry > 0)
      for (int32_t y = int32_t(m_bboxTop); y <= int32_t(m_bboxBottom); ++y)
        for (int32_t x = int32_t(m_bboxLeft); x <= int32_t(m_bboxRight); ++x) {
          // A column outside the sprite would set a bit belonging to another row or to padding.
          // Rows past the bottom are left to SetBit's own check.
          if (x < 0 || y < 0 || x >= m_width) continue;
          const float dx = (float(x) - cx) / rx, dy = (float(y) - cy) / ry;
          // In that 0 to 7 box, pixel (1, 1) is at -0.625 on both axes: the ellipse sum is 0.78,
          // inside, and the diamond sum 1.25, outside.
          if (shape == 2 ? dx * dx + dy * dy < 1 : std::fabs(dx) + std::fabs(dy) < 1) SetBit(mask, MaskStride(), x, y);
        }
  }
  if (previous)
    for (size_t i = 0; i < mask.size() && i < previous->size(); ++i) mask[i] |= (*previous)[i];
}

void CSprite::SetCollisionMask(bool separate, int32_t bboxMode, float left, float top, float right, float bottom,
                               int32_t shape, uint32_t tolerance) {
  if (m_kind != SPRITE_BITMAP) return;
  m_masks.clear(), m_maskCount = 0;
  if (!m_frames.empty() && !m_ownsTPEs) return;  // frames of the game data are not the sprite's own
  m_bboxMode = bboxMode;
  if (bboxMode == SPRITE_BBOX_FULL) {
    // Edges are inclusive, so a width of 16 gives a right edge of 15.
    m_bboxLeft = 0, m_bboxTop = 0, m_bboxRight = float(m_width - 1), m_bboxBottom = float(m_height - 1);
  } else if (bboxMode == SPRITE_BBOX_MANUAL) {
    // The inner max keeps the upper limit from going below 0, as std::clamp requires ordered
    // limits.
    m_bboxLeft = std::clamp(left, 0.0f, float(std::max(m_width - 1, 0)));
    m_bboxRight = std::clamp(right, 0.0f, float(std::max(m_width - 1, 0)));
    m_bboxTop = std::clamp(top, 0.0f, float(std::max(m_height - 1, 0)));
    m_bboxBottom = std::clamp(bottom, 0.0f, float(std::max(m_height - 1, 0)));
  } else if (bboxMode == SPRITE_BBOX_AUTO) {
    // Starts inverted, so l > r afterwards means that no pixel counted and the box becomes all
    // zeros.
    float l = 3.4028235e38f, t = 3.4028235e38f, r = -3.4028235e38f, b = -3.4028235e38f;
    for (int32_t f = 0; f < m_frameCount && size_t(f) < m_bitmaps.size(); ++f) {
      const CBitmap32* bm = m_bitmaps[size_t(f)].get();
      if (!bm || !bm->IsValid()) continue;
      const int32_t w = std::min(m_width, bm->GetWidth()), h = std::min(m_height, bm->GetHeight());
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          if (AlphaOf(PixelAt(*bm, x, y)) > tolerance)
            l = std::min(l, float(x)), t = std::min(t, float(y)), r = std::max(r, float(x)), b = std::max(b, float(y));
    }
    if (m_frameCount <= 0 || l > r) l = t = r = b = 0;
    m_bboxLeft = l, m_bboxTop = t, m_bboxRight = r, m_bboxBottom = b;
    // Owned page entries are cropped to each frame's visible pixels.
    for (size_t f = 0; m_ownsTPEs && f < m_frames.size() && f < m_bitmaps.size(); ++f) {
      TPE* tpe = m_frames[f];
      const CBitmap32* bm = m_bitmaps[f].get();
      if (!tpe || !bm) continue;
      int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
      // The crop keeps each pixel with any alpha and ignores the tolerance, so faint edges are
      // still drawn.
      for (int32_t y = 0; y < bm->GetHeight(); ++y)
        for (int32_t x = 0; x < bm->GetWidth(); ++x)
          if (AlphaOf(PixelAt(*bm, x, y)))
            minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
      if (maxX < 0) {
        // A fully transparent frame gets a 1 x 1 crop, never an empty one.
        tpe->cropX = tpe->cropY = 0, tpe->cropWidth = tpe->cropHeight = 1;
        continue;
      }
      tpe->x = int16_t(tpe->x + minX), tpe->y = int16_t(tpe->y + minY);
      tpe->cropX = int16_t(minX), tpe->cropY = int16_t(minY);
      // maxX is itself a visible column, hence the + 1: columns 3 to 10 make a width of 8.
      tpe->width = tpe->cropWidth = int16_t(maxX - minX + 1);
      tpe->height = tpe->cropHeight = int16_t(maxY - minY + 1);
    }
  }
  // Shape 1 leaves the sprite with a bounding box and no masks.
  if (shape == 1 || m_frameCount <= 0) return;
  // Without separate masks every frame's mask also takes in frame 0's, so frames share a shape.
  m_masks.assign(size_t(m_frameCount), std::vector<uint8_t>(MaskSize(), 0));
  // Frame 0 must be built first, as the later masks merge its finished bits. They do not take in
  // each other's.
  for (size_t i = 0; i < m_masks.size(); ++i)
    BuildMask(!separate && i > 0 ? &m_masks[0] : nullptr, m_masks[i], i < m_bitmaps.size() ? m_bitmaps[i].get() : nullptr,
              shape);
  m_maskCount = m_frameCount;
}

void Sprite_InitTextures() {
  for (int32_t i = 0; i < Sprite_Count(); ++i)
    if (CSprite* s = Sprite_Get(i)) {
      // Textures come first because MakeFrameTPEs copies their ids into the page entries.
      s->CreateTextures();
      s->MakeFrameTPEs();
    }
}
