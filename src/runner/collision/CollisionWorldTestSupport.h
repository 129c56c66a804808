#pragma once
// The object test world with sprites, the collision module installed and its state reset
// afterwards.
#include <functional>

#include "drawing/sprites/CSprite.h"
#include "runner/collision/Collision.h"
#include "runner/instances/ObjectsWorldTestSupport.h"

namespace coltest {

// A sprite of w x h with its box, origin and collision kind; `solid(x, y)` gives the mask
// (none: no mask at all).
inline int32_t AddSprite(int32_t w, int32_t h, int32_t kind = SPRITE_COLLIDE_BBOX, int32_t ox = 0, int32_t oy = 0,
                         std::function<bool(int32_t, int32_t)> solid = nullptr, int32_t frames = 1) {
  auto* s = new CSprite();
  s->m_width = w, s->m_height = h, s->m_xOrigin = ox, s->m_yOrigin = oy;
  s->m_bboxLeft = 0, s->m_bboxTop = 0, s->m_bboxRight = float(w - 1), s->m_bboxBottom = float(h - 1);
  s->m_collisionKind = kind;
  s->m_frameCount = frames;
  if (solid) {
    std::vector<uint8_t> mask(size_t((w + 7) / 8) * size_t(h), 0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (solid(x, y)) mask[size_t(y) * size_t((w + 7) / 8) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    s->SetMasks({mask});
  }
  return Sprite_Add(s);
}

class World : public objtest::World {
 public:
  World() {
    Collision_Install();
    RTree_Reset();
  }
  ~World() {
    Reset();
    RTree_Reset();
    RTree_SetAllInTree(false);
    Sprite_Reset();
    Collision_SetCompatibility(false);
  }
  // An object with a sprite; solid when asked.
  ObjectRecord& Obj(int32_t index, const char* name, int32_t sprite, bool solid = false, int32_t parent = -1) {
    ObjectRecord& o = Object(index, name, parent);
    o.sprite = sprite;
    o.solid = solid;
    return o;
  }
};

}  // namespace coltest
