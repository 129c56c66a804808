#pragma once
// The island from one height map: its model (OBJ, y up), its ground texture coloured by land
// type and the props placed on it, all read from the same heights so that they agree. Heights
// are world z of the collision surface; the model stores y = (z + 28) / 28, which the game
// loads as z = 28 y - 28 (and draws 0.1 lower).
#include <cstdint>
#include <string>
#include <vector>

#include "gameassets/Raster.h"

namespace Art {

// The island scripts' land types by height: grass above 14.5, sand from -0.5, sea below
// -26.5, shallows between.
enum class Land { Sea, Shallows, Sand, Grass };
Land Land_OfHeight(float z);
// "sea", "shallows", "sand", "grass"; false for another name.
bool Land_Parse(const std::string& name, Land& out);

struct IslandParams {
  int size = 2048;      // world units square, the island sprite's size
  int cells = 64;       // height-map cells along each side
  float centreX = 1216, centreY = 960, radius = 760;
  uint32_t seed = 7;
};

struct PropRule {
  std::string object;
  Land land = Land::Grass;
  int count = 0;
  float spacing = 48;  // at least this far from every other prop
};
struct Prop {
  std::string object;
  float x = 0, y = 0;
};

class CIsland {
 public:
  explicit CIsland(const IslandParams& params);
  const IslandParams& Params() const { return m_p; }
  // World z at a world point, bilinear between the map's corners.
  float Height(float x, float y) const;
  Land LandAt(float x, float y) const { return Land_OfHeight(Height(x, y)); }
  std::string Obj() const;
  // The ground texture at `pixels` square, covering the whole island.
  CImage Texture(int pixels) const;
  // Props on their land, `spacing` apart, in a fixed order; fewer where the land runs out.
  std::vector<Prop> Place(const std::vector<PropRule>& rules) const;

 private:
  float Corner(int i, int j) const { return m_heights[size_t(j) * size_t(m_p.cells + 1) + size_t(i)]; }
  IslandParams m_p;
  std::vector<float> m_heights;  // (cells + 1)^2 corners, rows along x
};

}  // namespace Art
