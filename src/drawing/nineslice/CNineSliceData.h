#pragma once
// Nine-slice settings: a managed object scripts read and write as a "NineSlice" struct. The
// collector owns it; a sprite that holds it keeps it alive as a root (Sprite_SetNineSlice),
// so several sprites may share one.
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/objects/ZQObject.h"

class CSprite;

constexpr int32_t kObjectKindNineSlice = 20;
constexpr int32_t kNineSliceModes = 5;  // tile modes: four edges and the centre

// One textured quad of a nine-slice drawing: target corners relative to the target's top-left
// (mirroring applied) and the texture coordinates at those corners.
struct NineSliceQuad {
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
};

class CNineSliceData : public ZQObjectBase {
 public:
  CNineSliceData();
  ~CNineSliceData() override;

  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool enabled = false;
  int32_t tileModes[kNineSliceModes] = {};  // left, top, right, bottom edges, centre
  bool changed = true;
  // The geometry of the tiled regions built for one size, frame and sprite.
  struct Cache {
    float width = 0, height = 0;
    int32_t frame = -1, sprite = -1;
    std::vector<NineSliceQuad> quads;
    int32_t builds = 0;  // how often the geometry was rebuilt
  } cache;
  int32_t m_spriteHolders = 0;  // sprites holding this object; a collector root while > 0

  // A write that changes the geometry marks the cached one stale.
  void SetEdge(int32_t CNineSliceData::*edge, int32_t value) {
    this->*edge = value;
    changed = true;
  }
  // The drawing reads `enabled` on every draw; the cached geometry does not depend on it.
  void SetEnabled(bool on) { enabled = on; }
  // One mode (index below kNineSliceModes) is stored as given; only whole-array writes are cleaned.
  void SetTileMode(int32_t index, int32_t mode) {
    tileModes[index] = mode;
    changed = true;
  }
  // A whole-array write of the tile modes: reports a bad array, cleans modes above 4 (with a
  // console line) to stretch; a value that is not an array changes nothing.
  void SetTileModes(const RValue* value);
  // Draws `frame` of `sprite` into (x, y) at the target size (negative sizes mirror).
  void Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha, int32_t frame,
            const CSprite* sprite, bool ignoreOrigin);
};

// The struct's properties, read and written by scripts (builtins_nineslice_properties.cpp).
std::span<const NativeClassMethod> NineSlice_Properties();
// sprite_nineslice_create, sprite_get_nineslice, sprite_set_nineslice.
void Builtins_Register_NineSlice();
