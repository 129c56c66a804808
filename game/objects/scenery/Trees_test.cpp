// Trees and skull poles in the level: the snap to the grid cell's corner, the cylinder and
// the blocked cell, the tree's kinds and the order of its random draws, a skull pole on a higher
// layer, and a kind past the table's end.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/objects/scenery/SolidSceneryTestSupport.h"

namespace trees_test {

using kfl::Value;
using solid_scenery::kUpright;
using solid_scenery::S;
using solid_scenery::SolidScenery;
namespace asset = kfl::asset;

class Trees : public SolidScenery {
 protected:
  // A cylinder's foot, axis, radius and height.
  std::vector<double> Cylinder(const Value& c) {
    std::vector<double> out;
    for (const char* m : {"x", "y", "z", "xup", "yup", "zup", "R", "H"}) out.push_back(Real(c, m));
    return out;
  }
  bool Hits(double x1, double y1, double z1, double x2, double y2, double z2) {
    return kfl::truthy(s.Call(s.Global("room_colmesh"), "is_ray_intersection", {x1, y1, z1, x2, y2, z2}));
  }
};

TEST_F(Trees, ATreeStandsAtItsCellsCornerAsATallThinCylinder) {
  const double id = Place(asset::obj_tree, 37, 21, "instances_0", R"({"image_yscale": 1})");
  EXPECT_EQ(Num(id, "x"), 32);
  EXPECT_EQ(Num(id, "y"), 16);
  EXPECT_GE(Num(id, "z"), 0.001) << "the static prop's lift after the snap";
  EXPECT_LE(Num(id, "z"), 0.01);
  EXPECT_EQ(Num(id, "image_yscale"), kUpright);
  const std::vector<Value> shapes = Shapes();
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(Cylinder(shapes[0]), (std::vector<double>{32, 16, 0, 0, 0, 1, 8, 300}));
  EXPECT_TRUE(Blocked(32, 16, 0));
  EXPECT_TRUE(Blocked(48, 16, 0, true)) << "its neighbours softly";
  EXPECT_FALSE(Blocked(48, 16, 0));
  // the model at the snapped place, on the lifted height
  const std::vector<double> m = ModelMatrix(id);
  EXPECT_EQ(m[12], 32);
  EXPECT_EQ(m[13], 16);
  EXPECT_EQ(m[14], Num(id, "z"));
  EXPECT_EQ(Show(s.Builtin("instanceof", {Get(id, "zmodel")})), "ZModelBufferSprite");
  // solid up to 300 above its foot, 8 around its axis
  EXPECT_TRUE(Hits(20, 16, 299, 44, 16, 299));
  EXPECT_FALSE(Hits(20, 16, 301, 44, 16, 301));
  EXPECT_FALSE(Hits(20, 25, 100, 44, 25, 100));

  // Freed by the room: the cylinder stays, the cell is free.
  const double free = Place(asset::obj_tree, 90, 90, "instances_0", R"({"is_obstacle": false})");
  EXPECT_EQ(Shapes().size(), 2u);
  EXPECT_EQ(Cylinder(Shapes()[1]), (std::vector<double>{80, 80, 0, 0, 0, 1, 8, 300}));
  EXPECT_FALSE(Blocked(80, 80, 0, true));
  // From the cache: no cylinder, the cell and the model all the same.
  s.SetGlobal("colmesh_cache_loaded", true);
  const double cached = Place(asset::obj_tree, 90, 20, "instances_0");
  EXPECT_EQ(Shapes().size(), 2u);
  EXPECT_TRUE(Blocked(80, 16, 0));
  EXPECT_EQ(Show(s.Builtin("instanceof", {Get(cached, "zmodel")})), "ZModelBufferSprite");
  EXPECT_TRUE(Exists(free));
}

TEST_F(Trees, EachKindShowsItsSprites) {
  const std::map<double, std::set<double>> kinds = {
      {0, {280, 281, 36, 113, 253}}, {1, {274, 276, 277}}, {2, {229, 230}}, {3, {121, 122}}, {4, {8}}};
  s.Builtin("random_set_seed", {3.0});
  for (const auto& [kind, sprites] : kinds) {
    const std::string settings = "{\"type\": " + std::to_string(int(kind)) + "}";
    std::set<double> seen;
    for (int i = 0; i < 30; ++i) {
      const double id = Place(asset::obj_tree, 8, 8, "instances_0", settings.c_str());
      seen.insert(Num(id, "sprite_index"));
      EXPECT_EQ(Num(id, "type"), kind);
      EXPECT_EQ(Real(Get(id, "zmodel"), "sprite"), Num(id, "sprite_index"));
    }
    EXPECT_EQ(seen, sprites) << kind;
  }
  // Left to Create (the default), each kind comes about a fifth of the time.
  std::map<double, int> counts;
  for (int i = 0; i < 400; ++i) {
    const double id = Place(asset::obj_tree, 8, 8, "instances_0");
    ++counts[Num(id, "type")];
    EXPECT_EQ(kinds.at(Num(id, "type")).count(Num(id, "sprite_index")), 1u);
  }
  ASSERT_EQ(counts.size(), 5u);
  for (const auto& [kind, n] : counts) {
    EXPECT_GT(n, 50) << kind;
    EXPECT_LT(n, 110) << kind;
  }
}

TEST_F(Trees, ASeededTreeDrawsInItsOrder) {
  // The tree sprites have one frame each: their frame draws still come in their places.
  for (double seed = 1; seed <= 12; ++seed) {
    s.Builtin("random_set_seed", {seed});
    const double kind = kfl::real(s.Builtin("irandom", {4.0}));
    std::vector<double> rows = {kfl::real(s.Builtin("choose", {280.0, 281.0, 36.0, 113.0, 253.0})),
                                kfl::real(s.Builtin("choose", {274.0, 276.0, 277.0}))};
    rows.push_back(kfl::real(s.Builtin("choose", {229.0, 230.0})));
    rows.push_back(kfl::real(s.Builtin("choose", {121.0, 122.0})));
    rows.push_back(8);
    const double sprite = rows[size_t(kind)];
    const double frames = kfl::real(s.Builtin("sprite_get_number", {sprite}));
    const double frame = kfl::real(s.Builtin("irandom_range", {0.0, frames - 1}));
    const double lift = kfl::real(s.Builtin("random_range", {0.001, 0.01}));
    const double model_frame = kfl::real(s.Builtin("irandom_range", {0.0, frames - 1}));
    const double after = kfl::real(s.Builtin("random", {1.0}));
    s.Builtin("random_set_seed", {seed});
    const double id = Place(asset::obj_tree, 8, 8, "instances_0");
    EXPECT_EQ(Num(id, "type"), kind) << seed;
    EXPECT_EQ(Num(id, "sprite_index"), sprite) << seed;
    EXPECT_EQ(Num(id, "image_index"), frame) << seed;
    EXPECT_EQ(Num(id, "z"), lift) << seed;
    EXPECT_EQ(Real(Get(id, "zmodel"), "subimg"), model_frame) << seed;
    EXPECT_EQ(kfl::real(s.Builtin("random", {1.0})), after) << seed << ": no other draw";
  }
}

TEST_F(Trees, ASkullPoleCollidesOnlyUpTo32) {
  const double id = Place(asset::obj_skullpole, 37, 21, "instances_0");
  EXPECT_EQ(Num(id, "sprite_index"), asset::spr_skullpole);
  EXPECT_EQ(Num(id, "image_yscale"), kUpright);
  EXPECT_EQ(Num(id, "z"), 0) << "snapped after the lift";
  ASSERT_EQ(Shapes().size(), 1u);
  EXPECT_EQ(Cylinder(Shapes()[0]), (std::vector<double>{32, 16, 0, 0, 0, 1, 2, 32}));
  EXPECT_TRUE(Hits(20, 16, 31, 44, 16, 31));
  EXPECT_FALSE(Hits(20, 16, 33, 44, 16, 33));
  EXPECT_TRUE(Blocked(32, 16, 0));
  const double free = Place(asset::obj_skullpole, 90, 90, "instances_0", R"({"is_obstacle": false})");
  EXPECT_EQ(Shapes().size(), 2u);
  EXPECT_FALSE(Blocked(80, 80, 0, true));
  EXPECT_EQ(Show(s.Builtin("instanceof", {Get(free, "zmodel")})), "ZModelBufferSprite");
}

TEST_F(Trees, ASkullPoleOnInstances2StandsAt32) {
  s.Call(s.Global("mp_controller"), "add_layer_if_not_exists", {2.0});  // three layers
  const double id = Place(asset::obj_skullpole, 37, 21, "instances_2");
  EXPECT_EQ(Num(id, "z"), 32);
  EXPECT_EQ(ModelMatrix(id)[14], 32);
  ASSERT_EQ(Shapes().size(), 1u);
  EXPECT_EQ(Real(Shapes()[0], "z"), 32);
  EXPECT_TRUE(Blocked(32, 16, 2));
  EXPECT_FALSE(Blocked(32, 16, 1, true));
  EXPECT_FALSE(Blocked(32, 16, 0, true));
}

TEST_F(Trees, AKindPastTheTableStops) {
  EXPECT_EQ(CreationError(asset::obj_tree, 8, 8, R"({"type": 7})"), "index out of bounds request 7 maximum size is 5");
  // The half-made tree never reached the prop base's Create: its model slot is given the
  // value that Create would have, so the room's end can clean it up.
  const double broken = kfl::real(s.Builtin("instance_find", {double(asset::obj_tree), 0.0}));
  ASSERT_TRUE(Exists(broken));
  EXPECT_EQ(Num(broken, "type"), 7);
  Set(broken, "zmodel", Value());
}

}  // namespace trees_test
