// Cliff and dock blocks in the level: the 24 children's types, obstacles and the shapes the
// block manager hands the room's world for them (recorded, since the wedges' model file is not
// beside the tests' game), and in the real world: the layer's height, one position per
// cell, a turned block, an unknown type, the collision cache and the room's pre-create settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/scenery/SolidSceneryTestSupport.h"

namespace blocks_test {

using kfl::Value;
using solid_scenery::S;
using solid_scenery::SolidScenery;
namespace asset = kfl::asset;

// What the recording world was handed: the method's name and its arguments.
struct Handed {
  std::string method;
  std::vector<Value> args;
};
std::vector<Handed>& HandedList() {
  static std::vector<Handed> list;
  return list;
}
// Serves: the recording world's add_mesh and add_shape (test only).
void Blocks_Hand(const char* method, int argc, RValue** argv) {
  Handed h{method, {}};
  for (int i = 0; i < argc; ++i) h.args.push_back(Value(kfl::Ref(argv[i])));
  HandedList().push_back(h);
}
KFL_FN(kfl_Script_t_blocks_add_mesh) {
  kfl::Frame f(code, self, other, result);
  Blocks_Hand("add_mesh", argc, argv);
  return f.ret();
}
KFL_FN(kfl_Script_t_blocks_add_shape) {
  kfl::Frame f(code, self, other, result);
  Blocks_Hand("add_shape", argc, argv);
  return f.ret();
}

class BlockObjects : public SolidScenery {
 protected:
  void TearDown() override {
    HandedList().clear();
    SolidScenery::TearDown();
  }
  // A world in place of the room's that records what it is handed.
  void RecordTheWorld() {
    Value world = s.Builtin("json_parse", {S("{}")});
    Value mesh, shape;
    MakeMethodValue(mesh.raw(), kfl_Script_t_blocks_add_mesh, nullptr);
    MakeMethodValue(shape.raw(), kfl_Script_t_blocks_add_shape, nullptr);
    s.SetMember(world, "add_mesh", mesh);
    s.SetMember(world, "add_shape", shape);
    s.SetGlobal("room_colmesh", world);
  }
  // The shape handed for the block at (x, y, z): "wedge" with its matrix, "cube" with centre and
  // half sizes, or "none".
  std::string Shape(std::vector<double>& numbers) {
    numbers.clear();
    if (HandedList().empty()) return "none";
    const Handed h = HandedList().back();
    HandedList().clear();
    if (h.method == "add_mesh") {
      numbers = Reals(h.args.at(1));
      return Show(h.args.at(0));
    }
    if (Real(h.args.at(0), "type") != 5) return "shape of type " + Show(s.Member(h.args.at(0), "type"));
    for (const char* m : {"x", "y", "z", "halfX", "halfY", "halfZ"}) numbers.push_back(Real(h.args.at(0), m));
    return "cube";
  }
  // The cube's centre and half sizes in the real world.
  std::vector<double> Cube(const Value& cube) {
    std::vector<double> out;
    for (const char* m : {"x", "y", "z", "halfX", "halfY", "halfZ"}) out.push_back(Real(cube, m));
    return out;
  }
};

TEST_F(BlockObjects, EachChildHasItsTypeObstacleAndShape) {
  struct Case {
    int object;
    int sprite;
    double type;
    bool obstacle;
    std::vector<double> rotation;  // the wedge's, none for the cube
  };
  const std::vector<double> cube;
  const Case cases[] = {
      {asset::obj_block_parent, asset::spr_block_cliff, 9, true, cube},
      {asset::obj_cliff_0x3, asset::spr_cliff_0x3, 9, false, cube},
      {asset::obj_cliff_1x3, asset::spr_cliff_1x3, 9, false, cube},
      {asset::obj_cliff_1x4, asset::spr_cliff_1x4, 9, false, cube},
      {asset::obj_cliff_4x0, asset::spr_cliff_4x0, 1, true, {180, 90, -90}},
      {asset::obj_cliff_4x1, asset::spr_cliff_4x1, 10, true, {180, -90, -90}},
      {asset::obj_cliff_4x2, asset::spr_cliff_4x2, 10, true, {180, -90, -90}},
      {asset::obj_cliff_4x3, asset::spr_cliff_4x3, 10, true, {180, -90, -90}},
      {asset::obj_cliff_5x0, asset::spr_cliff_5x0, 2, true, {0, 90, -90}},
      {asset::obj_cliff_5x1, asset::spr_cliff_5x1, 11, true, {180, 90, 90}},
      {asset::obj_cliff_5x2, asset::spr_cliff_5x2, 11, true, {180, 90, 90}},
      {asset::obj_cliff_5x3, asset::spr_cliff_5x3, 11, true, {180, 90, 90}},
      {asset::obj_dock_0x0_stairs_l, asset::spr_dock_0x0_stairs_l, 9, false, cube},
      {asset::obj_dock_0x1_stairs_t, asset::spr_dock_0x1_stairs_t, 8, false, {180, 180, 0}},
      {asset::obj_dock_1x0_stairs_r, asset::spr_dock_1x0_stairs_r, 17, false, {0, 0, 90}},
      {asset::obj_dock_1x1_stairs_b, asset::spr_dock_1x1_stairs_b, 35, false, {0, 0, 0}},
      {asset::obj_dock_3x1_centerplanks_vert, asset::spr_dock_3x1_centerplanks_vert, 9, false, cube},
      {asset::obj_dock_9x0_floatingstairs_tl, asset::spr_dock_9x0_floatingstairs_tl, 8, true, {180, 180, 0}},
      {asset::obj_dock_9x1_floatingstairs_closed_t, asset::spr_dock_9x1_floatingstairs_closed_t, 8, true, {180, 180, 0}},
      {asset::obj_dock_10x0_floatingstairs_tr, asset::spr_dock_10x0_floatingstairs_tr, 8, true, {180, 180, 0}},
      {asset::obj_dock_10x1_floatingstairs_open_t, asset::spr_dock_10x1_floatingstairs_open_t, 8, true, {180, 180, 0}},
      {asset::obj_dock_11x0_floatingstairs_r, asset::spr_dock_11x0_floatingstairs_r, 17, true, {0, 0, 90}},
      {asset::obj_dock_11x1_floatingstairs_r, asset::spr_dock_11x1_floatingstairs_r, 17, true, {0, 0, 90}},
      {asset::obj_dock_12x0_floatingstairs_closed_r, asset::spr_dock_12x0_floatingstairs_closed_r, 17, true, {0, 0, 90}},
      {asset::obj_dock_12x1_floatingstairs_open_r, asset::spr_dock_12x1_floatingstairs_open_r, 17, true, {0, 0, 90}},
  };
  RecordTheWorld();
  int n = 0;
  for (const Case& c : cases) {
    // each in a cell of its own, off the cell's corner
    const double x = 16 * (n % 8) + 5, y = 16 * (n / 8) + 3;
    ++n;
    const double id = Place(c.object, x, y, "instances_0");
    const std::string what = Show(s.Builtin("object_get_name", {double(c.object)}));
    EXPECT_EQ(Show(Get(id, "block_type")), Show(Value(c.type))) << what;
    EXPECT_TRUE(kfl::truthy(s.Builtin("is_int64", {Get(id, "block_type")}))) << what;
    EXPECT_EQ(kfl::truthy(Get(id, "is_obstacle")), c.obstacle) << what;
    EXPECT_EQ(Blocked(x, y, 0), c.obstacle) << what;
    // the model: the stack of the child's own sprite, lying flat
    EXPECT_EQ(Show(s.Builtin("instanceof", {Get(id, "zmodel")})), "ZModelSpriteStack") << what;
    EXPECT_EQ(Real(Get(id, "zmodel"), "sprite"), c.sprite) << what;
    EXPECT_EQ(Num(id, "xrotation"), 0) << what;
    EXPECT_EQ(Num(id, "image_zscale"), 1) << what;
    // the shape a quarter cell past the cell's lower x and y edges, half a cell up
    const double bx = x - 5 + 4, by = y - 3 + 4, bz = 8;
    std::vector<double> numbers;
    const std::string shape = Shape(numbers);
    if (c.rotation.empty()) {
      EXPECT_EQ(shape, "cube") << what;
      EXPECT_EQ(numbers, (std::vector<double>{bx, by, bz, 8, 8, 8})) << what;
    } else {
      EXPECT_EQ(shape, "wedge.obj") << what;
      const Value want = s.Builtin("matrix_build", {bx, by, bz, c.rotation[0], c.rotation[1], c.rotation[2], 16.0,
                                                    16.0, 16.0});
      EXPECT_EQ(numbers, Reals(want)) << what;
    }
  }
  // A wedge turned in the room keeps its type's turn.
  const double turned = Place(asset::obj_dock_1x0_stairs_r, 21, 99, "instances_0", R"({"image_angle": 90})");
  std::vector<double> numbers;
  ASSERT_EQ(Shape(numbers), "wedge.obj");
  EXPECT_EQ(numbers, Reals(s.Builtin("matrix_build", {20.0, 100.0, 8.0, 0.0, 0.0, 90.0, 16.0, 16.0, 16.0})));
  EXPECT_NEAR(ModelMatrix(turned)[1], -1, 1e-6);
}

TEST_F(BlockObjects, ABlockOnInstances1FillsTheCellFrom16To32AndBlocksGridLayer1) {
  const double id = Place(asset::obj_block_parent, 37, 21, "instances_1");
  EXPECT_GE(Num(id, "z"), 16.001);
  EXPECT_LE(Num(id, "z"), 16.01);
  EXPECT_EQ(ModelMatrix(id)[14], Num(id, "z"));
  const std::vector<Value> shapes = Shapes();
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(Cube(shapes[0]), (std::vector<double>{36, 20, 24, 8, 8, 8}));
  EXPECT_TRUE(Blocked(37, 21, 1));
  EXPECT_FALSE(Blocked(37, 21, 0));
  // the eight cells around it are soft obstacles only
  EXPECT_TRUE(Blocked(53, 21, 1, true));
  EXPECT_FALSE(Blocked(53, 21, 1));
}

TEST_F(BlockObjects, TheShapeFollowsTypeAndCellOnly) {
  struct Case {
    const char* what;
    int object;
    const char* settings;
    double x, y;
    size_t shapes;             // the world's count afterwards
    std::vector<double> cube;  // the new cube, when one is added
    bool obstacle;
  };
  const Case cases[] = {
      {"a block", asset::obj_block_parent, "{}", 33, 35, 1, {36, 36, 8, 8, 8, 8}, true},
      {"another in the same cell (the first blocks it)", asset::obj_cliff_1x4, "{}", 46, 40, 2, {36, 36, 8, 8, 8, 8}, true},
      {"turned and scaled", asset::obj_block_parent, R"({"image_angle": 90, "image_xscale": 2, "image_zscale": 3})",
       70, 70, 3, {68, 68, 8, 8, 8, 8}, true},
      {"an unknown type", asset::obj_block_parent, R"({"block_type": 36})", 100, 100, 3, {}, true},
      {"a wedge's type and obstacle set before Create", asset::obj_cliff_4x0, R"({"block_type": 9, "is_obstacle": false})",
       100, 20, 4, {100, 20, 8, 8, 8, 8}, false},
  };
  std::vector<double> ids;
  for (const Case& c : cases) {
    const double id = Place(c.object, c.x, c.y, "instances_0", c.settings);
    ids.push_back(id);
    const std::vector<Value> shapes = Shapes();
    ASSERT_EQ(shapes.size(), c.shapes) << c.what;
    if (!c.cube.empty()) {
      EXPECT_EQ(Cube(shapes.back()), c.cube) << c.what;
    }
    EXPECT_EQ(Blocked(c.x, c.y, 0), c.obstacle) << c.what;
    EXPECT_EQ(Show(s.Builtin("instanceof", {Get(id, "zmodel")})), "ZModelSpriteStack") << c.what;
  }
  EXPECT_EQ(Show(Get(ids[4], "block_type")), "9");
  // The turned block's model is turned and scaled all the same: +x to -y, twice as long.
  const std::vector<double> turned = ModelMatrix(ids[2]);
  EXPECT_NEAR(turned[1], -2, 1e-6);
  EXPECT_NEAR(turned[10], 3, 1e-6);
}

TEST_F(BlockObjects, WithTheCacheLoadedABlockIsStillDrawnAndStillBlocks) {
  s.SetGlobal("colmesh_cache_loaded", true);
  for (int object : {asset::obj_block_parent, asset::obj_cliff_4x0, asset::obj_dock_1x1_stairs_b}) {
    const double id = Place(object, 37, 21, "instances_0");
    EXPECT_EQ(Show(s.Builtin("instanceof", {Get(id, "zmodel")})), "ZModelSpriteStack") << object;
  }
  EXPECT_TRUE(Shapes().empty());
  EXPECT_TRUE(Blocked(37, 21, 0));
}

}  // namespace blocks_test
