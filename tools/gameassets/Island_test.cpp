#include "gameassets/Island.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>

#include "gameassets/Models.h"

namespace Island_test {
namespace {

Art::IslandParams Small() {
  Art::IslandParams p;
  p.size = 512;
  p.cell = 32;
  p.centreX = p.centreY = 256;
  p.radiusX = p.radiusY = 200;
  p.plateaus = {{{6, 6, 10, 10}, {}}};
  return p;
}

TEST(Island, LandTypesFollowTheHeights) {
  struct Case {
    float z;
    Art::Land land;
  } cases[] = {{20, Art::Land::Grass}, {14.6f, Art::Land::Grass}, {14.5f, Art::Land::Sand}, {-0.5f, Art::Land::Sand},
               {-0.6f, Art::Land::Shallows}, {-26.5f, Art::Land::Shallows}, {-26.6f, Art::Land::Sea}};
  for (const Case& c : cases) EXPECT_EQ(Art::Land_OfHeight(c.z), c.land) << c.z;
  const Art::CIsland island(Small());
  EXPECT_EQ(island.LandAt(256, 256), Art::Land::Grass);
  EXPECT_EQ(island.LandAt(0, 0), Art::Land::Sea);
  EXPECT_FLOAT_EQ(island.Height(0, 0), -28);
}

// The model, the texture and the props read the same heights.
TEST(Island, ModelTextureAndPropsAgree) {
  const Art::CIsland island(Small());
  std::istringstream obj(island.Obj());
  int vertices = 0, faces = 0;
  bool centreChecked = false;
  for (std::string line; std::getline(obj, line);) {
    ASSERT_TRUE(line.empty() || line.back() != ' ') << "trailing blank: " << line;
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "v") {
      float x, y, z;
      words >> x >> y >> z;
      ++vertices;
      EXPECT_NEAR(28 * y - 28, island.Height(x, z), 0.01) << line;
      if (x == 256 && z == 256) centreChecked = true;
    } else if (key == "f") {
      ++faces;
    }
  }
  EXPECT_EQ(vertices, 17 * 17);
  EXPECT_EQ(faces, 16 * 16 * 2);
  EXPECT_TRUE(centreChecked);
  const Art::CImage texture = island.Texture(64);
  EXPECT_GT(texture.Get(32, 32).g, texture.Get(32, 32).b);  // green on the grass
  EXPECT_GT(texture.Get(0, 0).b, texture.Get(0, 0).r);       // blue on the sea
  const std::vector<Art::Prop> props =
      island.Place({}, {{"obj_tree", Art::Land::Grass, 10, 20}, {"obj_rock", Art::Land::Sand, 3, 20}}, {});
  ASSERT_GE(props.size(), 10u);
  for (const Art::Prop& p : props) {
    EXPECT_EQ(island.LandAt(p.x, p.y), p.object == "obj_tree" ? Art::Land::Grass : Art::Land::Sand) << p.x << "," << p.y;
    for (const Art::Prop& q : props) {
      if (&p == &q) continue;
      EXPECT_GE(std::hypot(p.x - q.x, p.y - q.y), 19.0f);
    }
  }
  EXPECT_EQ(props.size(), island.Place({}, {{"obj_tree", Art::Land::Grass, 10, 20}, {"obj_rock", Art::Land::Sand, 3, 20}}, {}).size());
}

double Light(const Art::Colour& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

// One texel a unit: dry sand, then wet sand where the tide runs, then a sea bed that darkens
// as it falls; grass on the plateau, rock on its cliff, a path darker than the sand by it.
TEST(Island, TheTextureFollowsTheGround) {
  Art::IslandParams p = Small();
  p.wobble = 0;
  p.paths = {{{{100, 256}, {150, 256}}, "obj_path", 32}};
  const Art::CIsland island(p);
  const Art::CImage texture = island.Texture(512);
  // Out from the centre along +x: the heights fall past the coast at 456.
  double last = 1e9;
  int wet = 0, bed = 0;
  for (int x = 456; x < 512; x += 2) {
    const float z = island.Height(float(x) + 0.5f, 256.5f);
    const double light = Light(texture.Get(x, 256));
    if (z < -0.5f && z > -8) {
      ++wet;
      EXPECT_LT(light, Light(texture.Get(420, 256))) << x;
    }
    if (z <= -8) {
      ++bed;
      EXPECT_LE(light, last + 4) << "the sea bed brightens at " << x;
      last = light;
    }
  }
  EXPECT_GT(wet, 0);
  EXPECT_GT(bed, 3);
  EXPECT_LT(last, 100);  // the deep is dark
  const Art::Colour grass = texture.Get(256, 256), cliff = texture.Get(184, 256), path = texture.Get(120, 256);
  EXPECT_GT(grass.g, grass.r);
  EXPECT_NE(cliff, texture.Get(170, 300));
  EXPECT_LT(Light(path), Light(texture.Get(120, 300)) - 10);
  for (const Art::Colour& c : {grass, cliff, path}) EXPECT_EQ(c.a, 255);
}

// The noise repeats every period along both axes, for every octave.
TEST(Island, TilingNoiseRepeats) {
  struct Case {
    float x, y;
    int period, octaves;
  } cases[] = {{0.3f, 0.7f, 4, 1}, {2.5f, 3.25f, 4, 3}, {0.01f, 15.9f, 16, 4}, {7.7f, 0.2f, 16, 2}};
  for (const Case& c : cases) {
    const float at = Art::TilingNoise(9, c.x, c.y, c.period, c.octaves);
    EXPECT_FLOAT_EQ(Art::TilingNoise(9, c.x + float(c.period), c.y, c.period, c.octaves), at) << c.x;
    EXPECT_FLOAT_EQ(Art::TilingNoise(9, c.x, c.y - float(c.period), c.period, c.octaves), at) << c.y;
    EXPECT_GE(at, 0);
    EXPECT_LE(at, 1);
  }
  EXPECT_NE(Art::TilingNoise(9, 0.5f, 0.5f, 4, 1), Art::TilingNoise(9, 1.5f, 0.5f, 4, 1));
}

// Each footprint frame covers the print's own point, leaves its corners clear, and no two
// frames are alike.
TEST(Island, FootprintFrames) {
  std::vector<Art::CImage> frames;
  for (int k = 0; k < 4; ++k) frames.push_back(Art::Footprint(8, 8, k));
  for (size_t k = 0; k < frames.size(); ++k) {
    EXPECT_EQ(frames[k].Get(4, 4), (Art::Colour{255, 255, 255, 255})) << k;
    EXPECT_EQ(frames[k].Get(0, 0).a, 0) << k;
    for (size_t j = 0; j < k; ++j) EXPECT_NE(frames[k].Pixels(), frames[j].Pixels()) << k << " and " << j;
  }
}

// Faces wind counter-clockwise seen from outside in OBJ's y-up frame, and no line ends in a blank.
TEST(Models, SolidsFaceOutwards) {
  for (const std::string& text : {Art::Model_Wedge(), Art::Model_WedgeFlat()}) {
    std::istringstream in(text);
    std::vector<std::array<float, 3>> v;
    std::vector<std::array<int, 3>> faces;
    std::array<float, 3> centre{};
    for (std::string line; std::getline(in, line);) {
      ASSERT_TRUE(line.empty() || line.back() != ' ');
      std::istringstream w(line);
      std::string key;
      w >> key;
      if (key == "v") {
        std::array<float, 3> p;
        w >> p[0] >> p[1] >> p[2];
        v.push_back(p);
      } else if (key == "f") {
        std::array<int, 3> face;
        for (int& k : face) {
          std::string corner;
          w >> corner;
          k = std::stoi(corner.substr(0, corner.find('/'))) - 1;
        }
        faces.push_back(face);
      }
    }
    ASSERT_EQ(faces.size(), 8u);
    for (const auto& p : v)
      for (int k = 0; k < 3; ++k) centre[size_t(k)] += p[size_t(k)] / float(v.size());
    for (const auto& face : faces) {
      const auto &a = v[size_t(face[0])], &b = v[size_t(face[1])], &c = v[size_t(face[2])];
      const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
      const float wx = c[0] - a[0], wy = c[1] - a[1], wz = c[2] - a[2];
      const float nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
      const float mx = (a[0] + b[0] + c[0]) / 3 - centre[0], my = (a[1] + b[1] + c[1]) / 3 - centre[1],
                  mz = (a[2] + b[2] + c[2]) / 3 - centre[2];
      EXPECT_GT(nx * mx + ny * my + nz * mz, 0) << text;
    }
  }
  // The ripple and the plane face up.
  for (const std::string& text : {Art::Model_WaterRipple(), Art::Model_Plane()}) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("vn ", 0) != 0) continue;
      EXPECT_EQ(line, "vn 0 1 0");
    }
  }
}

}  // namespace
}  // namespace Island_test
