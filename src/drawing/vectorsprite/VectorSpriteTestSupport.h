#pragma once
// Small vector sprites for the tests, described in pixels and written by kfdata's encoder in
// stored units (twentieths of a pixel).
#include <cstdint>
#include <vector>

#include "datafile/GameData.h"

namespace vectortest {

using namespace DataFile;

constexpr float kStored = 20.0f;

// A rectangle of two triangles over (x1, y1)-(x2, y2) pixels; with `aa`, four fringe edges with
// outward offsets. As a line part when `line`.
inline VectorMeshDef Rect(float x1, float y1, float x2, float y2, int32_t style, bool line = false, bool aa = false) {
  VectorMeshDef m;
  const std::vector<float> v = {x1 * kStored, y1 * kStored, x2 * kStored, y1 * kStored,
                                x2 * kStored, y2 * kStored, x1 * kStored, y2 * kStored};
  const std::vector<uint16_t> t = {0, 1, 2, 0, 2, 3};
  if (line) {
    m.lineStyle = style, m.lineVertices = v, m.lineTriangles = t;
  } else {
    m.fillStyle = style, m.vertices = v, m.triangles = t;
    if (aa) m.aaEdges = {0, 1, 1, 2, 2, 3, 3, 0}, m.aaOffsets = {-1, -1, 1, -1, 1, 1, -1, 1};
  }
  return m;
}

inline VectorFillDef Solid(uint32_t colour) {
  VectorFillDef f;
  f.type = 1, f.colour = colour;
  return f;
}

// A gradient whose square spans the pixel rectangle (x, y, w, h).
inline VectorFillDef Gradient(int32_t kind, float x, float y, float w, float h,
                              std::vector<std::pair<uint8_t, uint32_t>> stops) {
  VectorFillDef f;
  f.type = 2, f.gradientKind = kind, f.stops = std::move(stops);
  f.matrix = {32768.0f / (w * kStored), 0, -16384.0f - x * kStored * 32768.0f / (w * kStored),
              0, 32768.0f / (h * kStored), -16384.0f - y * kStored * 32768.0f / (h * kStored),
              0, 0, 1};
  return f;
}

// A bitmap fill mapping `pixelsPerTexel` screen pixels to one bitmap pixel from the origin.
inline VectorFillDef BitmapFill(int32_t bitmapId, int32_t fillKind, float pixelsPerTexel) {
  VectorFillDef f;
  f.type = 3, f.bitmapId = bitmapId, f.fillKind = fillKind;
  f.matrix = {1.0f / (pixelsPerTexel * kStored), 0, 0, 0, 1.0f / (pixelsPerTexel * kStored), 0, 0, 0, 1};
  return f;
}

inline VectorItemDef Shape(int32_t id, std::vector<VectorFillDef> fills, std::vector<VectorMeshDef> meshes,
                           std::vector<uint32_t> lines = {}) {
  VectorItemDef item;
  item.type = 1, item.id = id;
  VectorSubshapeDef s;
  s.fills = std::move(fills), s.meshes = std::move(meshes), s.lineColours = std::move(lines);
  item.subshapes.push_back(std::move(s));
  return item;
}

inline VectorDisplayDef Place(int32_t item, int32_t depth, int32_t clipDepth = 0) {
  VectorDisplayDef d;
  d.item = item, d.depth = depth, d.clipDepth = clipDepth;
  return d;
}

// One frame placing `display`, bounds (0, 0)-(w, h) pixels.
inline VectorSpriteDef OneFrame(uint32_t version, std::vector<VectorItemDef> items,
                                std::vector<VectorDisplayDef> display, float w = 64, float h = 48) {
  VectorSpriteDef v;
  v.version = version;
  v.items = std::move(items);
  v.bounds = {0, w * kStored, 0, h * kStored};
  VectorFrameDef f;
  f.bounds = v.bounds;
  f.items = std::move(display);
  v.frames.push_back(std::move(f));
  return v;
}

// A block using every part of the layout: tables, all mesh arrays, every fill kind, a raw
// bitmap, two frames and two masks.
inline VectorSpriteDef RichSprite(uint32_t version) {
  VectorMeshDef mesh = Rect(0, 0, 4, 4, 0, false, true);
  mesh.pairs = {1, 2};
  mesh.lineVertices = mesh.vertices, mesh.lineTriangles = mesh.triangles, mesh.lineStyle = 0;
  mesh.lineAAEdges = mesh.aaEdges, mesh.lineAAOffsets = mesh.aaOffsets;
  VectorItemDef bitmap;
  bitmap.type = 2, bitmap.id = 3, bitmap.bitmapKind = 6, bitmap.width = 1, bitmap.height = 1, bitmap.frameIndex = 0;
  bitmap.blocks[0] = {1, 2, 3, 4};
  bitmap.blocks[2] = {9};
  VectorItemDef shape = Shape(4, {Solid(1), Gradient(0, 0, 0, 4, 4, {{0, 1}, {255, 2}}), BitmapFill(3, 2, 1)},
                              {mesh, mesh}, {0xFF00FF00u});
  VectorSpriteDef v = OneFrame(version, {bitmap, shape}, {Place(1, 1, 3), Place(1, 2)}, 5, 5);
  v.jpegTables = {0xFF, 0xD8, 0xFF};
  v.frames.push_back(v.frames[0]);
  v.maskWidth = v.maskHeight = 5;
  v.masks = {{0x85}, {0x01, 0x82, 0x7F}};
  return v;
}

}  // namespace vectortest
