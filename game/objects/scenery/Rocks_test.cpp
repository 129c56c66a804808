// Rocks in the level: the decorative rocks' look and offsets, the rock prop's snap, wall and
// strip of grid cells with its model left where the room put it, and the barrier's random
// sprite and column.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/objects/scenery/SolidSceneryTestSupport.h"

namespace rocks_test {

using kfl::Value;
using solid_scenery::kUpright;
using solid_scenery::S;
using solid_scenery::SolidScenery;
namespace asset = kfl::asset;

using Rocks = SolidScenery;

TEST_F(Rocks, DecorativeRocksStandTallerAndAddNothing) {
  const std::string grid = Cells(s.Global("mp_controller"), 0);
  for (int object : {asset::obj_rock_1, asset::obj_rock_2, asset::obj_rock_3}) {
    const double id = Place(object, 40, 24, "instances_0", R"({"image_yscale": 1})");
    EXPECT_EQ(Num(id, "image_yscale"), kUpright) << object;
    EXPECT_EQ(Num(id, "sprite_index"), asset::spr_rock) << object;
    EXPECT_EQ(Show(s.Builtin("instanceof", {Get(id, "zmodel")})), "ZModelBufferSprite") << object;
    EXPECT_NEAR(ModelMatrix(id)[10], 0, 1e-6) << object << ": upright";
    EXPECT_NEAR(ModelMatrix(id)[6], -kUpright, 1e-6) << object << ": 1.34 times as tall";
    EXPECT_TRUE(kfl::truthy(Get(id, "is_small"))) << object;
    EXPECT_FALSE(kfl::truthy(Get(id, "is_on_water"))) << object;
  }
  EXPECT_TRUE(Shapes().empty());
  EXPECT_EQ(Cells(s.Global("mp_controller"), 0), grid);
}

TEST_F(Rocks, TwoRocksAtOneSpotDifferInYAndZ) {
  for (double seed = 1; seed <= 6; ++seed) {
    s.Builtin("random_set_seed", {seed});
    const double lift = kfl::real(s.Builtin("random_range", {0.001, 0.01}));  // the static prop's
    const double dy = kfl::real(s.Builtin("random_range", {0.001, 0.01}));
    const double dz = kfl::real(s.Builtin("random_range", {0.001, 0.01}));
    s.Builtin("random_set_seed", {seed});
    const double a = Place(asset::obj_rock_1, 40, 24, "instances_0");
    const double b = Place(asset::obj_rock_1, 40, 24, "instances_0");
    EXPECT_NEAR(Num(a, "y"), 24 + dy, 1e-5) << seed;
    EXPECT_EQ(Num(a, "z"), lift + dz) << seed;
    EXPECT_NEAR(ModelMatrix(a)[13], 24 + dy, 1e-5) << seed;
    EXPECT_EQ(ModelMatrix(a)[14], lift + dz) << seed;
    EXPECT_NE(Num(a, "y"), Num(b, "y")) << seed;
    EXPECT_NE(Num(a, "z"), Num(b, "z")) << seed;
    EXPECT_GT(Num(b, "z"), 0.002) << seed;
    EXPECT_LT(Num(b, "z"), 0.02) << seed;
  }
}

TEST_F(Rocks, ARockPropSnapsItsWallAndStripButNotItsModel) {
  // The strip a grid of its own gets for the cell corner (32, 16) and the prop's width.
  const Value want = s.New("MPController", {16.0});
  s.Call(want, "add_layer_if_not_exists", {0.0});
  const double width = 24;  // the rock sprite's
  s.Call(want, "add_rectangle", {32.0, 16.0, 0.0, width, 4.0});
  for (const bool cached : {false, true}) {
    s.SetGlobal("colmesh_cache_loaded", cached);
    if (cached) {  // a grid of its own, so the second strip shows
      s.SetGlobal("mp_controller", s.New("MPController", {16.0}));
      s.Call(s.Global("mp_controller"), "add_layer_if_not_exists", {0.0});
    }
    const double id = Place(asset::obj_rock_prop, 37, 21, "instances_0");
    EXPECT_EQ(Num(id, "sprite_width"), width);
    EXPECT_EQ(Num(id, "x"), 32) << cached;
    EXPECT_GT(Num(id, "y"), 16.001) << cached;
    EXPECT_LT(Num(id, "y"), 16.01) << cached;
    EXPECT_GT(Num(id, "z"), 0.001) << cached;
    EXPECT_LT(Num(id, "z"), 0.01) << cached;
    // the model where the room put it, with the rock's own offsets
    const std::vector<double> m = ModelMatrix(id);
    EXPECT_EQ(m[12], 37) << cached;
    EXPECT_GT(m[13], 21.001) << cached;
    EXPECT_LT(m[13], 21.01) << cached;
    EXPECT_EQ(Cells(s.Global("mp_controller"), 0), Cells(want, 0)) << cached;
    const std::vector<Value> shapes = Shapes();
    if (cached) {
      EXPECT_EQ(shapes.size(), 1u) << "no second wall";
      continue;
    }
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(Real(shapes[0], "type"), 6);
    const std::vector<double> box = BlockBox(shapes[0]);
    EXPECT_EQ(box[0], 32);
    EXPECT_NEAR(box[1], Num(id, "y"), 1e-5);
    EXPECT_NEAR(box[2], Num(id, "z") - 10, 1e-5);
    EXPECT_NEAR(box[3], width / 2, 1e-9);
    EXPECT_NEAR(box[4], 4, 1e-9);
    EXPECT_NEAR(box[5], 300, 1e-9);
  }
}

TEST_F(Rocks, ABarrierShowsOneOfItsSpritesAndStandsAsAColumn) {
  // 33 wide: the half size is rounded up.
  const double id = Place(asset::obj_rock_barrier, 40, 24, "instances_0", R"({"image_xscale": 1.03125})");
  EXPECT_EQ(Num(id, "sprite_width"), 33);
  std::vector<Value> shapes = Shapes();
  ASSERT_EQ(shapes.size(), 1u);
  const std::vector<double> box = BlockBox(shapes[0]);
  EXPECT_EQ(box[0], 40);
  EXPECT_NEAR(box[1], Num(id, "y"), 1e-5);
  EXPECT_NEAR(box[2], Num(id, "z") - 10, 1e-5);
  EXPECT_NEAR(box[3], 17, 1e-9);
  EXPECT_NEAR(box[4], 17, 1e-9);
  EXPECT_NEAR(box[5], 300, 1e-9);
  EXPECT_EQ(Real(Get(id, "zmodel"), "sprite"), Num(id, "sprite_index"));
  EXPECT_FALSE(Blocked(40, 24, 0, true)) << "path-finding does not see it";

  // Over seeds every one of the 14 sprites shows, whatever the room gave.
  const std::set<double> barriers = {142, 72, 44, 278, 100, 96, 76, 93, 203, 184, 30, 214, 190, 33};
  std::set<double> seen;
  s.Builtin("random_set_seed", {7.0});
  for (int i = 0; i < 120; ++i) seen.insert(Num(Place(asset::obj_rock_barrier, 0, 0, "instances_0", R"({"sprite_index": 77})"), "sprite_index"));
  EXPECT_EQ(seen, barriers);
  s.SetGlobal("colmesh_cache_loaded", true);
  Place(asset::obj_rock_barrier, 0, 0, "instances_0");
  EXPECT_EQ(Shapes().size(), 121u) << "no column from the cache";
}

}  // namespace rocks_test
