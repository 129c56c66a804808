// The block manager: its grid over the running game's room, what each block type hands a
// recording world (model, matrix, shape and its members), the snapping of positions and of
// the plane's sizes, types that add nothing, and the game's wedge and a cube and a box added
// to a real world, the wedge's triangles through its matrix exactly once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/collision/CollisionTestSupport.h"
#include "game/scripts/time/GameStructsTestSupport.h"
#include "runner/builtins/BuiltinVariables.h"
#include "script/Variables.h"
#include "tools/gameassets/Models.h"

namespace ColmeshBlockManager_test {

using collision_testing::Num;
using containers_testing::Recorded;
using kfl::Value;

// t_bm_add_mesh(name, matrix) / t_bm_add_shape(shape): a world's adders, recorded
KFL_FN(kfl_Script_t_bm_add_mesh) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Recorded() += "mesh(" + std::string(kfl::text(a[0])) + "," + Num(a[1].raw()) + ") ";
  return f.ret();
}
KFL_FN(kfl_Script_t_bm_add_shape) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  std::string text = "shape(" + Num(kfl::Value(kfl::real(f.get(a[0], "type"_v)))) + "," + Num(f.get(a[0], "group"_v).raw());
  if (kfl::eq(f.get(a[0], "type"_v), 5.0)) {
    for (const kfl::Var* m : {&"x"_v, &"y"_v, &"z"_v, &"halfX"_v, &"halfY"_v, &"halfZ"_v}) text += "," + Num(f.get(a[0], *m).raw());
  } else {
    text += "," + Num(f.get(a[0], "M"_v).raw());
  }
  Recorded() += text + ") ";
  return f.ret();
}

class Blocks : public collision_testing::Collision {
 protected:
  void SetUp() override {
    if (FindBuiltinVariable("room_width") < 0) RegisterBuiltinVariables();  // no room: -1 wide
    h.AddGlobalScriptEntry("kfl_GlobalScript_ColmeshBlockManager");
    h.AddGlobalScriptEntry("kfl_GlobalScript_matrices");
    h.AddGlobalScriptEntry("kfl_GlobalScript_buffers");  // buffer_create_obj, to read the model
    Collision::SetUp();
    manager = New("ColmeshBlockManager");
    recorder = New("ColmeshShape");
    SetMember(recorder, "add_mesh", Predicate("bm_add_mesh"));
    SetMember(recorder, "add_shape", Predicate("bm_add_shape"));
  }
  // What one call of the manager hands the recording world.
  std::string Added(const char* method, std::vector<Value> args) {
    args.insert(args.begin(), recorder);
    Recorded().clear();
    EXPECT_EQ(Show(Call(manager, method, args)), "undefined") << method;
    return Recorded();
  }
  void ExpectNear(const Value& array, const std::vector<double>& want) {
    for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(kfl::real(kfl::at(array, int32_t(k))), want[k], 1e-4) << k;
  }
  std::string Built(std::vector<double> m) { return Num(Builtin("matrix_build", std::vector<Value>(m.begin(), m.end()))); }
  Value manager, recorder;
};

TEST_F(Blocks, EachTypeHandsTheWorldItsShape) {
  EXPECT_EQ(Show(Member(manager, "grid_size")) + " " + Show(Member(manager, "h_grid_size")), "16 8");
  struct Case {
    Value type;
    std::vector<double> at;
    std::string added;
  };
  const std::vector<Case> cases = {
      {35.0, {17, 30, 5}, "mesh(wedge.obj," + Built({20, 20, 8, 0, 0, 0, 16, 16, 16}) + ") "},
      {22.0, {17, 30, 5}, "mesh(wedge.obj," + Built({24, 24, 8, 180, 90, -90, 8, 8, 16}) + ") "},
      {1.0, {0, 0, 0}, "mesh(wedge.obj," + Built({4, 4, 8, 180, 90, -90, 16, 16, 16}) + ") "},
      {3.0, {0, 0, 0}, "mesh(wedge-flat.obj," + Built({4, 4, 8, 180, 90, -90, 16, 16, 16}) + ") "},
      {14.0, {0, 0, 0}, "mesh(wedge-flat.obj," + Built({4, 4, 8, 180, -90, -90, 16, 16, 16}) + ") "},
      {32.0, {0, 0, 0}, "mesh(wedge.obj," + Built({0, 0, 8, 180, 90, 90, 8, 8, 16}) + ") "},
      {21.0, {0, 0, 0}, "mesh(wedge.obj," + Built({0, 4, 8, 0, 90, -90, 8, 16, 16}) + ") "},
      {34.0, {0, 0, 0}, "shape(6,1," + Built({0, 4, 8, 0, 0, 0, 4, 8, 8}) + ") "},
      {24.0, {0, 0, 0}, "shape(6,1," + Built({4, 8, 8, 0, 0, 0, 8, 4, 8}) + ") "},
      {7.0, {40, 40, 40}, "shape(6,1," + Built({36, 36, 40, 0, 0, 0, 4, 8, 8}) + ") "},
      {9.0, {0, 0, 0}, "shape(5,1,4,4,8,8,8,8) "},  // a quarter cell past the cell's lower x and y edges
      {9.0, {-1, 15.99, 16}, "shape(5,1,-12,4,24,8,8,8) "},  // x -1 is in the cell from -16
      {0.0, {0, 0, 0}, ""},
      {36.0, {0, 0, 0}, ""},
      {containers_testing::S("wedge"), {0, 0, 0}, ""},
      {containers_testing::S("9"), {0, 0, 0}, "shape(5,1,4,4,8,8,8,8) "},  // the scripts' equality reads the number
      {Value(), {0, 0, 0}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Added("add_colmesh_block", {c.type, c.at[0], c.at[1], c.at[2]}), c.added) << Show(c.type) << " " << c.at[0];

  // The plane: position and sizes snapped, or taken as given.
  EXPECT_EQ(Added("add_colmesh_plane", {17.0, 30.0, 5.0, 20.0, 40.0}),
            "mesh(plane.obj," + Num(Script("scr_matrix_build", {16.0, 16.0, 0.0, 0.0, 0.0, 0.0, 16.0, 32.0, 1.0})) + ") ");
  EXPECT_EQ(Added("add_colmesh_plane", {17.0, 30.0, 5.0, 20.0, 40.0, false}),
            "mesh(plane.obj," + Num(Script("scr_matrix_build", {17.0, 30.0, 5.0, 0.0, 0.0, 0.0, 20.0, 40.0, 1.0})) + ") ");

  // Another grid: the sizes and the shifts follow it.
  manager = New("ColmeshBlockManager", {32.0});
  EXPECT_EQ(Added("add_colmesh_block", {33.0, 40.0, 40.0, 40.0}), "shape(6,1," + Built({48, 40, 48, 0, 0, 0, 8, 16, 16}) + ") ");
}

// The game's own wedge model and shapes in a real world: each wedge triangle is the file's
// corners through the block's matrix once.
TEST_F(Blocks, TheGamesWedgeACubeAndABoxInAWorld) {
  filetest::GameFolders::Write(folders_.game + "/wedge.obj", Art::Model_Wedge());
  Value world = New("Colmesh");
  Call(manager, "add_colmesh_block", {world, 22.0, 17.0, 30.0, 5.0});
  Value model = Script("buffer_create_obj", {containers_testing::S("wedge.obj"), false});
  const int corners = static_cast<int>(kfl::real(Builtin("buffer_get_size", {model})) / 36);
  ASSERT_EQ(corners, 24);
  Value matrix = Builtin("matrix_build", {24.0, 24.0, 8.0, 180.0, 90.0, -90.0, 8.0, 8.0, 16.0});
  Value shapes = Member(world, "shape_list");
  ASSERT_EQ(Show(Builtin("ds_list_size", {shapes})), "8");
  for (int t = 0; t < 8; ++t) {
    Value entry = Builtin("ds_list_find_value", {shapes, double(t)});
    for (int c = 0; c < 3; ++c) {
      double p[3];
      for (int k = 0; k < 3; ++k) p[k] = kfl::real(Builtin("buffer_peek", {model, double(36 * (3 * t + c) + 4 * k), 8.0}));  // f32
      Value want = Builtin("matrix_transform_vertex", {matrix, p[0], p[1], p[2]});
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(kfl::real(kfl::at(entry, 3 * c + k)), kfl::real(kfl::at(want, k)), 1e-4) << "triangle " << t << " corner " << c;
    }
  }
  Builtin("buffer_delete", {model});
  ExpectNear(Call(world, "get_min_max"), {20, 20, 0, 28, 28, 16});  // the wedge's corners in single precision

  // A dock cube and a box stand in the world as solid shapes.
  Call(manager, "add_colmesh_block", {world, 9.0, 40.0, 0.0, 0.0});
  Call(manager, "add_colmesh_block", {world, 16.0, 80.0, 0.0, 0.0});
  ASSERT_EQ(Show(Builtin("ds_list_size", {shapes})), "10");
  Value cube = Builtin("ds_list_find_value", {shapes, 8.0}), box = Builtin("ds_list_find_value", {shapes, 9.0});
  EXPECT_EQ(Show(Member(cube, "type")) + " " + Show(Member(cube, "group")), "5 1");
  EXPECT_EQ(Num(Call(cube, "get_min_max")), "[28,-4,0,44,12,16]");
  EXPECT_EQ(Show(Member(box, "type")) + " " + Show(Member(box, "group")), "6 1");
  EXPECT_EQ(Num(Call(box, "get_min_max")), "[76,0,0,92,8,16]");
  ExpectNear(Call(world, "get_min_max"), {20, -4, 0, 92, 28, 16});
}

// The grid over the current room of the running game.
TEST(BlockManagerRoom, WholeCellsOfTheRoom) {
  time_testing::StructGame g(KF_GAME_DATA);
  ASSERT_TRUE(g.game.Loaded());
  for (auto [name, value] : {std::pair{"room_width", 1000.0}, std::pair{"room_height", 600.0}}) {
    RValue v;
    RValue_SetReal(&v, value);
    ASSERT_TRUE(SetBuiltinVariable(nullptr, FindBuiltinVariable(name), 0, &v)) << name;
  }
  Value m = g.s.New("ColmeshBlockManager");
  EXPECT_EQ(g.s.Show(g.s.Member(m, "room_grid_w")) + " " + g.s.Show(g.s.Member(m, "room_grid_h")), "62 37");
  m = g.s.New("ColmeshBlockManager", {100.0});
  EXPECT_EQ(g.s.Show(g.s.Member(m, "room_grid_w")) + " " + g.s.Show(g.s.Member(m, "room_grid_h")), "10 6");
}

}  // namespace ColmeshBlockManager_test
