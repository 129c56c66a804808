#pragma once
// The island from one height map: its model (OBJ, y up), its ground texture, the footprint
// frames, the tiling noise and every prop placed on it, all read from the same heights so that
// they agree. Heights are world z of the collision surface on a grid of square cells (the
// path-finding grid's); the model stores y = (z + 28) / 28, which the game loads as
// z = 28 y - 28 (and draws 0.1 lower). The land is flat at 0, raised plateaus flat at
// `plateauHeight` with a one-cell cliff round them, and beyond the coast a shelf of shallows
// falls to the sea floor at -28.
#include <cstdint>
#include <string>
#include <vector>

#include "gameassets/Raster.h"

namespace Art {

// The island scripts' land types by the rounded height: grass from 15, sand from 0, sea at -27
// and below, shallows between.
enum class Land { Sea, Shallows, Sand, Grass };
Land Land_OfHeight(float z);
// "sea", "shallows", "sand", "grass"; false for another name.
bool Land_Parse(const std::string& name, Land& out);

// Cells [i0, i1) x [j0, j1).
struct CellRect {
  int i0 = 0, j0 = 0, i1 = 0, j1 = 0;
};

// A way up a plateau's cliff: the cliff cell at `at` cells along the side from its first cell.
enum class Side { North, South, West, East };
bool Side_Parse(const std::string& name, Side& out);
struct Stair {
  Side side = Side::South;
  int at = 0;
  std::string object;
  int override = -1;
};
struct Plateau {
  CellRect cells;
  std::vector<Stair> stairs;
};
// The cliff blocks by the side they face, and the corner block.
struct Cliffs {
  std::string north, south, west, east, corner;
};
// A pier: from a point on the sand towards `side`, a stair piece on the last cell of land, then
// `length` cells over the water, planks and `end` last.
struct Dock {
  float x = 0, y = 0;
  Side side = Side::South;
  int length = 0;
  std::string planks, stairs, end;
};
// A trodden path: pieces every `every` units along the points, drawn into the texture.
struct GroundPath {
  std::vector<std::pair<float, float>> points;
  std::string object;
  float every = 32;
};

struct IslandParams {
  int size = 2048;  // world units square, the island sprite's size
  int cell = 16;    // the height map's cell
  float centreX = 1024, centreY = 1024, radiusX = 700, radiusY = 700;
  float wobble = 0.1f;  // the coast's wander, in radii
  float shelf = 120;    // from the coast down to the sea floor
  float plateauHeight = 16;
  uint32_t seed = 7;
  std::vector<Plateau> plateaus;
  Cliffs cliffs;
  std::vector<Dock> docks;
  std::vector<GroundPath> paths;
};

// Random props: `count` on `land` (on flat ground), `spacing` apart, off the docks, paths and
// the kept-clear discs; `shore` puts them within two cells of the water. The first ones carry
// `overrides`, in order.
struct PropRule {
  std::string object;
  Land land = Land::Sand;
  int count = 0;
  float spacing = 48;
  bool shore = false;
  std::vector<int> overrides;
};
// A prop placed by hand: it must stand on flat ground of `land`.
struct FixedProp {
  std::string object;
  float x = 0, y = 0;
  Land land = Land::Sand;
  int override = -1;
};
struct Clear {
  float x = 0, y = 0, radius = 0;
};
struct Prop {
  std::string object;
  float x = 0, y = 0;
  int level = 0;  // the room layer: the ground's height over the plateau height
  int override = -1;
  // Where it comes from: 'c' a cliff, 's' a stair, 'd' a dock, 'g' a path, 'f' fixed, 'p' a rule
  // (random props keep less room from blocks than from other props).
  char kind = 'p';
};

class CIsland {
 public:
  explicit CIsland(const IslandParams& params);
  const IslandParams& Params() const { return m_p; }
  // World z of the model's surface at a world point (its two triangles per cell).
  float Height(float x, float y) const;
  Land LandAt(float x, float y) const { return Land_OfHeight(Height(x, y)); }
  // The cell's four corners are at one height.
  bool Flat(int i, int j) const;
  std::string Obj() const;
  // The ground texture at `pixels` square, covering the whole island: sand, wet sand where the
  // tide runs, grass on the plateaus, rock on the cliffs, paths, a sea bed darkening with depth.
  CImage Texture(int pixels) const;
  // The blocks the map asks for (cliffs, stairs, docks, paths), the fixed props checked against
  // their land, then the random ones, in a fixed order; fewer random ones where the land runs
  // out. Throws std::runtime_error naming a fixed prop that stands on the wrong ground.
  std::vector<Prop> Place(const std::vector<FixedProp>& fixed, const std::vector<PropRule>& rules,
                          const std::vector<Clear>& clear) const;
  // The level's ground probes through each cell's centre (the model has one surface over each
  // point): 0 free, 1 a soft obstacle, 2 blocked (rows along x).
  std::vector<char> Probe() const;
  // The review picture at `pixels` square: the texture, blocked cells tinted, each prop a mark
  // of its kind's colour (override carriers ringed), `points` crossed.
  CImage Map(int pixels, const std::vector<Prop>& props, const std::vector<std::pair<float, float>>& points) const;

 private:
  float Corner(int i, int j) const { return m_heights[size_t(j) * size_t(m_n + 1) + size_t(i)]; }
  bool OnPath(float x, float y, float width) const;
  IslandParams m_p;
  int m_n = 0;                   // cells along each side
  std::vector<float> m_heights;  // (cells + 1)^2 corners, rows along x
};

// Value noise that repeats every `period` lattice units in x and y, in 0..1, `octaves` doubling.
float TilingNoise(uint32_t seed, float x, float y, int period, int octaves);
// Footprint frame `k`: a small sole, white on clear, over the frame's centre; left and right
// feet by turns, every other pair's heel shorter.
CImage Footprint(int w, int h, int k);

}  // namespace Art
