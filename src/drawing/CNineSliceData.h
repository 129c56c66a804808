#pragma once
// Nine-slice settings: a managed object scripts read and write as a "NineSlice" struct. The
// collector owns it; a sprite that holds it keeps it alive as a root (Sprite_SetNineSlice),
// so several sprites may share one.
#include <cstdint>
#include <vector>

#include "runtime/ZQObject.h"

class CSprite;

constexpr int32_t kObjectKindNineSlice = 20;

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
  int32_t tileModes[5] = {};  // left, top, right, bottom edges, centre
  bool changed = true;
  // The geometry of the tiled regions built for one size, frame and sprite.
  struct Cache {
    float width = 0, height = 0;
    int32_t frame = -1, sprite = -1;
    std::vector<NineSliceQuad> quads;
    int32_t builds = 0;  // how often the geometry was rebuilt
  } cache;
  int32_t m_spriteHolders = 0;  // sprites holding this object; a collector root while > 0

  // A whole-array write of the tile modes: reports a bad array, cleans modes above 4 (with a
  // console line) to stretch; a value that is not an array changes nothing.
  void SetTileModes(const RValue* value);
  // Draws `frame` of `sprite` into (x, y) at the target size (negative sizes mirror).
  void Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha, int32_t frame,
            const CSprite* sprite, bool ignoreOrigin);
};

// sprite_nineslice_create, sprite_get_nineslice, sprite_set_nineslice.
void Builtins_Register_NineSlice();
