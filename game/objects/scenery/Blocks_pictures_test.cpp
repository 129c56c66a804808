// The eight block types the children use, as their sprite stacks draw them and as the room's
// collision world holds them: a top-down height map of each, the stack's over the shape's, in a
// picture written beside the data file. The two agree pixel for pixel: the stack's layers and
// the block manager's shape both lie a quarter cell past the instance's cell corner.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/objects/scenery/SolidSceneryTestSupport.h"
#include "gameassets/Raster.h"
#include "gameassets/SceneryArt.h"

namespace blocks_pictures_test {

using kfl::Value;
using solid_scenery::S;
using solid_scenery::SolidScenery;
namespace asset = kfl::asset;

// A child of each used type and the drawing its sprite is made from (sprites.json).
struct Case {
  int object;
  const char* art;
  int type;
};
const Case kCases[] = {
    {asset::obj_cliff_0x3, "stack_cliff_9", 9},          {asset::obj_cliff_4x0, "stack_cliff_1", 1},
    {asset::obj_cliff_5x0, "stack_cliff_2", 2},          {asset::obj_dock_0x1_stairs_t, "stack_stairs_8", 8},
    {asset::obj_cliff_4x1, "stack_cliff_10", 10},        {asset::obj_cliff_5x1, "stack_cliff_11", 11},
    {asset::obj_dock_1x0_stairs_r, "stack_stairs_17", 17}, {asset::obj_dock_1x1_stairs_b, "stack_stairs_35", 35},
};
constexpr int kCell = 16, kMargin = 2, kSpan = kCell + 2 * kMargin, kZoom = 4;

class BlockPictures : public SolidScenery {
 protected:
  // The stack's height over each point of the square from (x0, y0): its highest layer that
  // shows there, a layer a unit; 0 where none does.
  std::vector<double> StackHeights(double id, const char* art, double x0, double y0) {
    const double x = Num(id, "x"), y = Num(id, "y"), z = Num(id, "z");
    const Value buffer = s.Builtin("buffer_create", {1.0, 1.0, 1.0});  // grow
    s.Call(Get(id, "zmodel"), "write_to_buffer",
           {buffer, s.Builtin("matrix_build", {x, y, z, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0})});
    const int vertices = kfl::to_int(s.Builtin("buffer_tell", {buffer})) / 36;
    EXPECT_EQ(vertices, 6 * kCell) << art << ": a quad a layer";
    auto at = [&](int v, int k) { return kfl::real(s.Builtin("buffer_peek", {buffer, double(36 * v + 4 * k), 8.0})); };
    std::vector<double> heights(kSpan * kSpan, 0);
    for (int q = 0; q < vertices / 6; ++q) {
      double x1 = 1e9, y1 = 1e9, x2 = -1e9, y2 = -1e9;
      for (int v = 6 * q; v < 6 * q + 6; ++v) {
        x1 = std::min(x1, at(v, 0)), x2 = std::max(x2, at(v, 0));
        y1 = std::min(y1, at(v, 1)), y2 = std::max(y2, at(v, 1));
      }
      EXPECT_NEAR(x2 - x1, kCell, 1e-4) << art;
      EXPECT_NEAR(y2 - y1, kCell, 1e-4) << art;
      const int layer = int(std::floor(at(6 * q, 2) - z + 1e-4));  // lifted a little off its slice
      Art::CImage frame;
      EXPECT_TRUE(Art::Stack_Draw(art, kCell, kCell, kCell - 1 - layer, kCell, 1, frame)) << art;
      for (int py = 0; py < kCell; ++py)
        for (int px = 0; px < kCell; ++px) {
          const int i = int(std::lround(x1 - x0)) + px, j = int(std::lround(y1 - y0)) + py;
          if (frame.Get(px, py).a && i >= 0 && j >= 0 && i < kSpan && j < kSpan)
            heights[size_t(j * kSpan + i)] = std::max(heights[size_t(j * kSpan + i)], double(layer + 1));
        }
    }
    s.Builtin("buffer_delete", {buffer});
    return heights;
  }
  // The collision world's height over the same points: where a ray down first meets it.
  std::vector<double> ShapeHeights(double x0, double y0, double base) {
    std::vector<double> heights;
    for (int j = 0; j < kSpan; ++j)
      for (int i = 0; i < kSpan; ++i) {
        const double x = x0 + i + 0.5, y = y0 + j + 0.5;
        const Value hit = s.Call(s.Global("room_colmesh"), "cast_ray_ext", {x, y, base + 40, x, y, base - 10});
        heights.push_back(kfl::truthy(s.Member(hit, "is_hit")) ? kfl::real(s.Member(hit, "z")) - base : 0);
      }
    return heights;
  }
};

TEST_F(BlockPictures, EachUsedTypeStandsOverItsSprite) {
  Art::CImage picture(int(std::size(kCases)) * (kSpan + 1) * kZoom, 2 * (kSpan + 1) * kZoom);
  int n = 0;
  for (const Case& c : kCases) {
    // each on a cell corner of its own, two cells apart
    const double x = kCell * (1 + 2 * (n % 4)), y = kCell * (1 + 2 * (n / 4));
    const double id = Place(c.object, x, y, "instances_0");
    ASSERT_EQ(Num(id, "block_type"), c.type);
    const double x0 = x - kCell / 4 - kMargin, y0 = y - kCell / 4 - kMargin;
    const std::vector<double> stack = StackHeights(id, c.art, x0, y0);
    const std::vector<double> shape = ShapeHeights(x0, y0, 0);
    int footprint = 0, apart = 0;
    for (size_t k = 0; k < stack.size(); ++k) {
      EXPECT_EQ(stack[k] > 0, shape[k] > 0) << c.art << " at " << k % kSpan << ", " << k / kSpan;
      footprint += stack[k] > 0;
      apart += std::fabs(stack[k] - shape[k]) > 1.01;
      // the stack in the upper row, the shape below it, brighter the higher
      for (int row = 0; row < 2; ++row) {
        const double h = row ? shape[k] : stack[k];
        const uint8_t grey = h > 0 ? uint8_t(64 + 191 * std::min(h, 16.0) / 16) : 0;
        for (int dy = 0; dy < kZoom; ++dy)
          for (int dx = 0; dx < kZoom; ++dx)
            picture.Set((n * (kSpan + 1) + int(k) % kSpan) * kZoom + dx,
                        (row * (kSpan + 1) + int(k) / kSpan) * kZoom + dy, {grey, grey, grey, 255});
      }
    }
    EXPECT_EQ(footprint, kCell * kCell) << c.art << ": the cell's square, the margin empty";
    EXPECT_LE(apart, kCell) << c.art << ": heights more than a layer apart";
    ++n;
  }
  const std::string path =
      (std::filesystem::path(KF_CONTACT_SHEET).parent_path() / "blocks_over_sprites.png").string();
  const std::vector<uint8_t> png = Art::Png_Encode(picture, true);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(out) << path;
  EXPECT_EQ(std::fwrite(png.data(), 1, png.size(), out), png.size());
  std::fclose(out);
}

}  // namespace blocks_pictures_test
