// The collision world's skeleton: the library's globals after start-up, a new world's members,
// entries turned back into shapes, the bounds, the debug text, and clear and destroy freeing
// every structure the world made.
#include <gtest/gtest.h>

#include "game/scripts/collision/CollisionHarness.h"
#include "testing/GameRun.h"

namespace Colmesh_test {

using containers_testing::S;
using kfl::Value;

class World : public collision_testing::Collision {
 protected:
  static bool Same(const Value& a, const Value& b) { return a.raw()->m_pArray == b.raw()->m_pArray; }
  static bool SameObject(const Value& a, const Value& b) { return a.raw()->m_pObj == b.raw()->m_pObj; }
};

TEST_F(World, LibraryGlobalsAfterStartUp) {
  Value map = Global("ColMeshMeshMap");
  EXPECT_TRUE(Exists(map, 1));
  EXPECT_EQ(Show(Builtin("ds_map_size", {map})), "1");
  Value parent = Global("ColMeshDefaultParent");
  EXPECT_TRUE(SameObject(Builtin("ds_map_find_value", {map, S("mesh0")}), parent));
  EXPECT_EQ(Show(Member(parent, "name")), "mesh0");
  EXPECT_EQ(Show(Global("ColMeshCallingObject")) + "/" + Show(Global("ColMeshRecursionCounter")), "-1/0");
  EXPECT_EQ(Show(Global("colmesh_debug_shapes")), "[-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1]");
  for (const char* name : {"ColmeshShape", "ColmeshMesh", "ColmeshNone", "Colmesh", "colmesh_get_key", "colmesh_add_unique",
                           "colmesh_capsule_get_aabb", "colmesh_sphere_intersects_cube", "colmesh_debug_message",
                           "colmesh_convert_smf", "colmesh_region_capsule_collision", "colmesh_matrix_transpose",
                           "colmesh_vector_square", "colmesh_cast_ray_sphere"})
    EXPECT_EQ(Global(name).kind(), VALUE_OBJECT) << name;
  EXPECT_EQ(Show(Script("colmesh_debug_message", {S("DEBUG: Writing mesh index 3")})), "undefined");
  EXPECT_EQ(Show(Script("colmesh_debug_message")), "undefined");
}

TEST_F(World, NewWorldMembers) {
  Value world = New("Colmesh");
  EXPECT_EQ(Show(Member(world, "name")), "mesh1");
  EXPECT_TRUE(SameObject(Builtin("ds_map_find_value", {Global("ColMeshMeshMap"), S("mesh1")}), world));
  EXPECT_EQ(Member(world, "type").kind(), VALUE_INT64);
  const std::vector<std::pair<const char*, const char*>> members = {
      {"type", "13"},       {"group", "1"},       {"col_func", "undefined"}, {"ray_func", "undefined"}, {"triangle", "-1"},
      {"triangles", "[]"},  {"matrix", "-1"},     {"submeshes", "0"},        {"sp_hash", "-1"},         {"origin_x", "0"},
      {"origin_y", "0"},    {"origin_z", "0"},    {"region_size", "0"},      {"shape_num", "0"},        {"minimum", "[0,0,0]"},
      {"maximum", "[0,0,0]"}, {"priority", "[-1,-1,-1,-1,-1,-1,-1,-1]"},     {"ray_map", "[-1,-1,-1,-1,-1,-1,-1,-1]"},
  };
  for (const auto& [name, value] : members) EXPECT_EQ(Show(Member(world, name)), value) << name;
  EXPECT_TRUE(Exists(Member(world, "shape_list"), 2));
  EXPECT_TRUE(Exists(Member(world, "temp_list"), 2));
  // A world is a mesh and so a shape: it answers their operations.
  EXPECT_EQ(Show(Call(world, "to_string")), "ColMesh shape: Mesh. Group: 1. Triangles: 0. SubMeshes: 0");
  Call(world, "set_solid", {false});
  EXPECT_EQ(Show(Member(world, "group")), "0");
  EXPECT_EQ(Show(Member(New("Colmesh"), "name")), "mesh2");
}

TEST_F(World, EntriesTurnBackIntoShapes) {
  Value world = New("Colmesh");
  Value mesh = New("ColmeshMesh", {S("m")});
  Value entry = Entry({0, 0, 0, 1, 0, 0, 0, 1, 0}, mesh);
  Value shape = Call(world, "get_shape", {entry});
  EXPECT_TRUE(SameObject(shape, mesh));
  EXPECT_TRUE(Same(Member(mesh, "triangle"), entry));
  Value sphere = New("ColmeshShape");
  EXPECT_TRUE(SameObject(Call(world, "get_shape", {sphere}), sphere));
  EXPECT_EQ(Show(Call(world, "get_shape", {4.0})), "4");
  EXPECT_EQ(Show(Call(world, "get_shape")), "undefined");
  // An entry that is too short is the runtime's error.
  EXPECT_NE(Error(world, "get_shape", {Reals({1, 2, 3})}), "(no error)");
}

TEST_F(World, BoundsTakenFromTheFirstEntryThenWidened) {
  Value world = New("Colmesh"), other = New("Colmesh");
  struct Step {
    double shapes;
    std::vector<double> box;
    const char* bounds;
  };
  const std::vector<Step> steps = {
      {0, {100, 200, 300, 101, 201, 301}, "[100,200,300,101,201,301]"},  // far from the origin: replaced
      {1, {100.5, 200.5, 300.5, 100.6, 200.6, 300.6}, "[100,200,300,101,201,301]"},  // inside: unchanged
      {1, {-5, 250, 300, 100, 260, 400}, "[-5,200,300,101,260,400]"},
      {0, {1, 1, 1, 2, 2, 2}, "[1,1,1,2,2,2]"},  // every entry removed: the next one sets the bounds again
  };
  for (const Step& s : steps) {
    SetMember(world, "shape_num", s.shapes);
    Call(world, "expand_boundaries", {Reals(s.box)});
    EXPECT_EQ(Show(Call(world, "get_min_max")), s.bounds);
  }
  // One array for every world.
  Value first = Call(world, "get_min_max");
  Value second = Call(other, "get_min_max");
  EXPECT_TRUE(Same(first, second));
  EXPECT_EQ(Show(first), "[0,0,0,0,0,0]");
}

TEST_F(World, DebugText) {
  Value world = New("Colmesh");
  SetMember(world, "region_size", 128.0);
  SetMember(world, "shape_num", 5.0);
  EXPECT_EQ(Show(Call(world, "get_debug_text")), "\nRegion size: 128\nNum triangles: 0\nNum shapes: 5");
}

TEST_F(World, ClearAndDestroyFreeEverythingTheWorldMade) {
  const int structures = LiveStructures();
  Value world = New("Colmesh");
  EXPECT_EQ(LiveStructures(), structures + 2);
  Value shapes = Member(world, "shape_list"), temp = Member(world, "temp_list");
  Builtin("ds_list_add", {shapes, 1.0});
  Builtin("ds_list_add", {temp, 2.0});

  // A hash of two regions, ray maps at depths 0 and 3, a priority queue at depth 5.
  Value hash = Builtin("ds_map_create");
  for (const char* key : {"0,0,0", "1,0,0"}) {
    Value region = Builtin("ds_list_create");
    Builtin("ds_list_add", {region, 1.0});
    Builtin("ds_map_set", {hash, S(key), region});
  }
  SetMember(world, "sp_hash", hash);
  SetMember(world, "region_size", 100.0);
  SetMember(world, "origin_x", 5.0);
  SetMember(world, "shape_num", 1.0);
  Value minimum = Member(world, "minimum");
  Builtin("array_set", {minimum, 0.0, -4.0});
  kfl::Value rayMap = Member(world, "ray_map"), priority = Member(world, "priority");
  Builtin("array_set", {rayMap, 0.0, Builtin("ds_map_create")});
  Builtin("array_set", {rayMap, 3.0, Builtin("ds_map_create")});
  Builtin("array_set", {priority, 5.0, Builtin("ds_priority_create")});
  EXPECT_EQ(LiveStructures(), structures + 2 + 3 + 3);

  Call(world, "clear");
  EXPECT_EQ(LiveStructures(), structures + 2);
  EXPECT_FALSE(Exists(hash, 1));
  EXPECT_EQ(Show(Member(world, "sp_hash")), "-1");
  EXPECT_EQ(Show(Member(world, "ray_map")) + Show(Member(world, "priority")), "[-1,-1,-1,-1,-1,-1,-1,-1][-1,-1,-1,-1,-1,-1,-1,-1]");
  EXPECT_EQ(Show(Member(world, "shape_list")), Show(shapes));
  EXPECT_EQ(Show(Builtin("ds_list_size", {shapes})) + Show(Builtin("ds_list_size", {temp})), "00");
  EXPECT_EQ(Show(Member(world, "minimum")) + Show(Member(world, "maximum")), "[0,0,0][0,0,0]");
  EXPECT_FALSE(Same(Member(world, "minimum"), minimum));
  for (const char* name : {"origin_x", "origin_y", "origin_z", "region_size", "shape_num"})
    EXPECT_EQ(Show(Member(world, name)), "0") << name;
  Call(world, "clear");  // nothing left to free

  Call(world, "destroy");
  EXPECT_EQ(LiveStructures(), structures);
  EXPECT_TRUE(SameObject(Builtin("ds_map_find_value", {Global("ColMeshMeshMap"), Member(world, "name")}), world));
}

// The game's own data file runs the library's bodies at start-up, in their order.
TEST(CollisionInTheGame, LibraryGlobalsAfterStartUp) {
  CGameRun game(KF_GAME_DATA);
  ASSERT_TRUE(game.Loaded());
  ASSERT_TRUE(game.Step(1));
  const RValue* map = game.Global("ColMeshMeshMap");
  ASSERT_NE(map, nullptr);
  RValue key;
  RValue_ConstructString(&key, "mesh0");
  CHeldValue parent = game.Builtin("ds_map_find_value", {*map, key});
  ASSERT_EQ(RValue_GetKind(parent.Get()), VALUE_OBJECT);
  EXPECT_EQ(parent->m_pObj, game.Global("ColMeshDefaultParent")->m_pObj);
  EXPECT_EQ(game.Global("ColMeshRecursionCounter")->m_real, 0.0);
  for (const char* name : {"Colmesh", "ColmeshMesh", "colmesh_region_capsule_collision", "colmesh_cast_ray_sphere"})
    EXPECT_EQ(RValue_GetKind(game.Global(name)), VALUE_OBJECT) << name;
}

}  // namespace Colmesh_test
