#pragma once
// The in-memory records of a vector sprite: pre-tessellated shapes with their fill and line
// styles, bitmaps, and the timeline whose frames place shapes by depth with a transform, a
// colour transform and optional clipping. Built by CSprite::LoadVectorData from the stored
// block, drawn by CSprite::DrawVectorFrame. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/matrix/Matrix.h"

struct VectorGradientStop {
  uint8_t ratio;
  uint32_t colour;  // four channel bytes, channel 0 low
};

// A fill style; type 0 is the null style.
struct VectorFillStyle {
  int32_t type = 0;  // 1 solid, 2 gradient, 3 bitmap
  uint32_t colour = 0;
  // Gradients.
  int32_t gradientKind = 0;  // 0 linear, 1 radial, other: no ramp
  int32_t frameIndex = -1;
  std::vector<VectorGradientStop> stops;
  int32_t rampTexture = -1;
  // Bitmaps.
  int32_t fillKind = 0;
  int32_t bitmapId = 0;
  int32_t bitmapIndex = -1;  // the item holding that id, -1 when none
  Matrix matrix{};           // the stored 2x3 affine part, row-vector convention
};

struct VectorPoint {
  float x, y;
};

struct VectorMesh {
  int32_t kept = 0;
  int32_t fillStyle = -1, lineStyle = -1;
  std::vector<VectorPoint> vertices;
  std::vector<uint16_t> pairs;      // two values per pair, kept, not drawn
  std::vector<uint16_t> triangles;  // three indices per triangle
  std::vector<VectorPoint> lineVertices;
  std::vector<uint16_t> lineTriangles;
  std::vector<uint16_t> aaEdges;  // two indices per edge
  std::vector<VectorPoint> aaOffsets;
  std::vector<uint16_t> lineAAEdges;
  std::vector<VectorPoint> lineAAOffsets;
  // Every index of the part names an element of its tables.
  bool fillOk = true, fillAAOk = true, lineOk = true, lineAAOk = true;
};

struct VectorSubshape {
  std::vector<VectorMesh> meshes;
  std::vector<VectorFillStyle> fillStyles;
  std::vector<uint32_t> lineColours;
};

// One item of the list: a shape (type 1), a bitmap (type 2) or an empty record never drawn.
struct VectorItem {
  int32_t type = 0;
  int32_t id = 0;
  float bounds[4] = {};
  std::vector<VectorSubshape> subshapes;
  // Bitmaps.
  int32_t bitmapKind = 0;
  int32_t texture = -1;
  int32_t frameIndex = -1;
  int32_t width = 0, height = 0;
};

struct VectorDisplayItem {
  int32_t drawn = 0;
  int32_t item = 0;
  int32_t depth = 0;
  int32_t clipDepth = 0;
  int32_t mul[4] = {256, 256, 256, 256};  // by channel, 1/256 units
  int32_t add[4] = {};
  int32_t fringeAdd[4] = {};
  float bounds[4] = {};
  Matrix matrix{};
};

struct VectorFrame {
  std::vector<VectorDisplayItem> items;
  float bounds[4] = {};
};

struct VectorSpriteData {
  uint32_t version = 0;
  std::vector<VectorItem> items;
  int32_t kept = 0;
  float bounds[4] = {};  // x min, x max, y min, y max, pixels
  std::vector<VectorFrame> frames;
  ~VectorSpriteData();  // frees the textures of ramps and bitmaps
};

// The ramp colour of a gradient at a position 0-255.
uint32_t VectorGradient_ColourAt(const VectorFillStyle& gradient, int32_t position);

// The reason the last vector block was refused ("" when it was read).
const std::string& VectorSprite_LastError();
