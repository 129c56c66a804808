// Tilemap hit tests: which cells a shape covers and whether a shown tile stands in one of them.
#include <algorithm>
#include <cmath>

#include "layers/LayerArgs.h"
#include "layers/LayerBuiltins.h"
#include "layers/Layers.h"
#include "script/RuntimeError.h"

namespace {

// What every routine starts from: the tilemap, its tile set and where its grid lies.
struct Grid {
  // Set by Open and used by the other methods without a null test, so they may run only after Open
  // has returned true.
  const LayerTilemapElement* map = nullptr;
  LayerTilesetInfo set;
  float ox = 0, oy = 0;

  // On false the caller answers no hit. Only a missing tile set is reported; a wrong handle, an
  // empty cell array or a set without an image fails quietly.
  bool Open(int32_t handle, const char* name) {
    LayerElement* e = LayerManager_GetElement(Layer_GetTargetRoom(), handle);
    if (!e || e->m_type != kLayerElementTilemap) return false;
    map = static_cast<const LayerTilemapElement*>(e);
    if (!map->m_pCells) return false;
    if (!Layer_GetTileset(map->m_tileset, &set)) {
      ReportRuntimeError("%s() - could not find tileset for this map", name);
      return false;
    }
    // Positive tile sizes are required here because Walk and Tilemap_PointPlace divide by them.
    if (!set.hasImage || set.tileWidth <= 0 || set.tileHeight <= 0) return false;
    // The grid origin is the map's own position plus its layer's offset, or the map's position
    // alone when it has no layer.
    ox = map->m_x + (map->m_pLayer ? map->m_pLayer->m_x : 0.0f);
    oy = map->m_y + (map->m_pLayer ? map->m_pLayer->m_y : 0.0f);
    return true;
  }
  // Does no range check: the caller must pass a cell inside the map. Cells are stored row by row,
  // so in a map 10 wide cell (3, 2) is word 23.
  bool Shown(int32_t cx, int32_t cy) const {
    const uint32_t word = map->m_pCells[size_t(cx) + size_t(cy) * size_t(map->m_width)];
    // Keeps the low 19 bits that both masks let through, so mirror, flip and rotate never affect a
    // hit. Index 0 is an empty cell.
    const uint32_t index = word & uint32_t(map->m_mask) & Layer_GlobalTileMask() & 0x7FFFFu;
    if (index == 0) return false;
    if (!set.frameTable) return true;
    if (int64_t(index) >= set.tileCount || set.framesPerTile <= 0) return false;
    // A frame past either end is held at the nearest one. With 4 frames per tile, tile 3 at frame
    // 2 reads entry 14, and a zero there means nothing is shown.
    const int32_t frame = std::clamp(int32_t(map->m_frame), 0, set.framesPerTile - 1);
    return set.frameTable[size_t(index) * size_t(set.framesPerTile) + size_t(frame)] != 0;
  }
  float Left(int32_t cx) const { return ox + float(cx) * float(set.tileWidth); }
  float Top(int32_t cy) const { return oy + float(cy) * float(set.tileHeight); }
  // Visits the cells under [minX, maxX] x [minY, maxY], column by column, until `hit` says so.
  template <class Hit>
  bool Walk(float minX, float minY, float maxX, float maxY, Hit&& hit) const {
    // Clamped as floats (so huge or NaN coordinates never reach the casts), then truncated.
    const auto cell = [](float v, float last) { return int32_t(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, last)); };
    const float lastC = float(map->m_width - 1), lastR = float(map->m_height - 1);
    const float fc0 = (minX - ox) / float(set.tileWidth), fc1 = (maxX - ox) / float(set.tileWidth);
    const float fr0 = (minY - oy) / float(set.tileHeight), fr1 = (maxY - oy) / float(set.tileHeight);
    // Written as a negated "all true" so that a NaN, which fails every comparison, also ends in no
    // hit.
    if (!(fc1 >= 0 && fr1 >= 0 && fc0 < lastC + 1 && fr0 < lastR + 1)) return false;
    // Both ends are inclusive: with 16 wide tiles and the origin at 0, a span from 0 to 16 visits
    // columns 0 and 1.
    const int32_t c0 = cell(fc0, lastC), c1 = cell(fc1, lastC), r0 = cell(fr0, lastR), r1 = cell(fr1, lastR);
    if (c0 > c1 || r0 > r1) return false;
    for (int32_t cx = c0; cx <= c1; ++cx)
      for (int32_t cy = r0; cy <= r1; ++cy)
        if (Shown(cx, cy) && hit(cx, cy)) return true;
    return false;
  }
};

// Touching an edge counts as a hit. For (0, 8) to (32, 8) against the box 16, 0, 32, 16, the left
// edge raises u0 to 0.5, the right edge leaves u1 at 1, and 0.5 <= 1 is a hit.
bool SegmentHitsBox(float x1, float y1, float x2, float y2, float l, float t, float r, float b) {
  // Liang-Barsky clip of the segment against the box.
  float u0 = 0, u1 = 1;
  const float dx = x2 - x1, dy = y2 - y1;
  const float p[4] = {-dx, dx, -dy, dy}, q[4] = {x1 - l, r - x1, y1 - t, b - y1};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this edge, so it is either outside for its whole length or not
    // limited by it. This also avoids dividing by zero, and lets a zero-length segment work as a
    // point test.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const float u = q[i] / p[i];
    if (p[i] < 0) u0 = std::max(u0, u);
    else u1 = std::min(u1, u);
    if (u0 > u1) return false;
  }
  return true;
}

}  // namespace

bool Tilemap_PointPlace(float x, float y, int32_t handle) {
  Grid g;
  if (!g.Open(handle, "Tilemap_PointPlace")) return false;
  const float c = (x - g.ox) / float(g.set.tileWidth), r = (y - g.oy) / float(g.set.tileHeight);
  // Tested before the casts, because truncation would turn -0.5 into cell 0.
  if (!(c >= 0 && c < float(g.map->m_width) && r >= 0 && r < float(g.map->m_height))) return false;
  return g.Shown(int32_t(c), int32_t(r));
}

bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, int32_t handle) {
  Grid g;
  if (!g.Open(handle, "Tilemap_CollisionRect")) return false;
  // Corners may come in any order. Walk has already limited the cells to the rectangle, so the
  // first shown tile is a hit.
  return g.Walk(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2),
                [](int32_t, int32_t) { return true; });
}

bool Tilemap_CollisionEllipse(float x1, float y1, float x2, float y2, int32_t handle) {
  Grid g;
  if (!g.Open(handle, "Tilemap_CollisionEllipse")) return false;
  const float l = std::min(x1, x2), t = std::min(y1, y2), r = std::max(x1, x2), b = std::max(y1, y2);
  // Half-axes are at least 0.5, so a flat or empty ellipse never divides by zero.
  const float cx = (l + r) / 2, cy = (t + b) / 2, rx = std::max((r - l) / 2, 0.5f), ry = std::max((b - t) / 2, 0.5f);
  return g.Walk(l, t, r, b, [&](int32_t col, int32_t row) {
    // The point of the cell rectangle nearest the centre decides.
    const float px = std::clamp(cx, std::max(l, g.Left(col)), std::min(r, g.Left(col + 1)));
    const float py = std::clamp(cy, std::max(t, g.Top(row)), std::min(b, g.Top(row + 1)));
    // For an ellipse of radius 16 centred on (16, 16), an 8 pixel cell at the corner has nearest
    // point (8, 8): 0.25 + 0.25 is a hit. A 4 pixel cell gives 0.5625 twice, 1.125, a miss.
    const float nx = (px - cx) / rx, ny = (py - cy) / ry;
    return nx * nx + ny * ny <= 1.0f;
  });
}

bool Tilemap_CollisionLine(float x1, float y1, float x2, float y2, int32_t handle) {
  Grid g;
  if (!g.Open(handle, "Tilemap_CollisionLine")) return false;
  // The ends are swapped as whole points, which keeps the slope while giving Walk its x range in
  // order.
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  return g.Walk(x1, std::min(y1, y2), x2, std::max(y1, y2), [&](int32_t col, int32_t row) {
    return SegmentHitsBox(x1, y1, x2, y2, g.Left(col), g.Top(row), g.Left(col + 1), g.Top(row + 1));
  });
}

bool Tilemap_InstancePlace(float left, float top, float right, float bottom, int32_t handle) {
  Grid g;
  if (!g.Open(handle, "Tilemap_InstancePlace")) return false;
  return g.Walk(left, top, right, bottom, [&](int32_t col, int32_t row) {
    const float cl = g.Left(col), ct = g.Top(row), cr = g.Left(col + 1), cb = g.Top(row + 1);
    // Both edges of the overlap are rounded to whole pixels, and an overlap of no width or height
    // is no hit. Against a cell ending at 16, a left edge of 15.7 gives 16 and 16, a miss; 15.3
    // gives 15 and 16, a hit.
    return std::floor(std::max(left, cl) + 0.49999f) != std::floor(std::min(right, cr) + 0.5f) &&
           std::floor(std::max(top, ct) + 0.49999f) != std::floor(std::min(bottom, cb) + 0.5f);
  });
}
