#pragma once
// Sprite records as collisions see them: size, origin, bounding box, collision kind and the
// one-bit masks of their frames, with the per-pixel tests. The sprite table owns its sprites.
// Main thread only.
#include <cstdint>
#include <vector>

// The instance transform a precise test is given: frame (image index truncated), the
// instance's box in room coordinates, position, scales and angle in degrees.
struct SpriteTransform {
  int32_t frame;
  float left, top, right, bottom;
  float x, y, xscale, yscale, angle;
};

enum SpriteCollisionKind : int32_t { SPRITE_COLLIDE_BBOX = 0, SPRITE_COLLIDE_PRECISE = 1, SPRITE_COLLIDE_ROTATED = 2 };
enum SpriteKind : int32_t { SPRITE_BITMAP = 0, SPRITE_VECTOR = 1, SPRITE_SKELETAL = 2 };

class CSprite {
 public:
  CSprite() = default;
  virtual ~CSprite() = default;

  // Replaces the masks: one entry per frame (or a single one shared by all frames when
  // separate masks is off), each (width + 7) / 8 bytes per row, most significant bit leftmost.
  void SetMasks(std::vector<std::vector<uint8_t>> masks);
  // The mask rows of a frame, or null when the sprite has no mask.
  const uint8_t* GetMaskBits(int32_t frame) const;
  int32_t MaskStride() const { return (m_width + 7) / 8; }

  // Instance against instance: inclusive boxes (collision compatibility) and pixel centres.
  bool CollideSprite(const SpriteTransform& a, const CSprite* spriteB, const SpriteTransform& b) const;
  bool CollideSpriteCentres(const SpriteTransform& a, const CSprite* spriteB, const SpriteTransform& b) const;
  // Shapes; x and y of the transform and the shape come rounded.
  bool CollidePoint(const SpriteTransform& t, float px, float py) const;
  bool CollideRectangle(const SpriteTransform& t, float x1, float y1, float x2, float y2) const;
  bool CollideEllipse(const SpriteTransform& t, float x1, float y1, float x2, float y2) const;
  bool CollideLine(const SpriteTransform& t, float x1, float y1, float x2, float y2) const;

  int32_t m_maskCount = 0;
  std::vector<std::vector<uint8_t>> m_masks;
  int32_t m_bboxMode = 0;
  float m_bboxLeft = 0, m_bboxTop = 0, m_bboxRight = 0, m_bboxBottom = 0;
  int32_t m_frameCount = 0;
  int32_t m_width = 1, m_height = 1;
  int32_t m_xOrigin = 0, m_yOrigin = 0;
  int32_t m_index = 0;
  float m_playbackSpeed = 30;
  int32_t m_playbackSpeedType = 0;
  int32_t m_kind = SPRITE_BITMAP;
  int32_t m_collisionKind = SPRITE_COLLIDE_PRECISE;
  bool m_separateMasks = true;

 private:
  bool Solid(const uint8_t* mask, int32_t mx, int32_t my) const;
  // Room pixel (x, y) in the frame; unscaled and unrotated, the position shifted by `shift`
  // and truncated, else the pixel mapped and floored.
  bool SolidAtPixel(const SpriteTransform& t, const uint8_t* mask, bool plain, float shift, int32_t x, int32_t y) const;
};

// ---- The sprite table.
CSprite* Sprite_Get(int32_t index);  // null when out of range or empty
bool Sprite_Exists(int32_t index);
int32_t Sprite_Count();
// Appends a sprite the table then owns; returns its index.
int32_t Sprite_Add(CSprite* sprite);
// Deletes every sprite and empties the table.
void Sprite_Reset();
