// The collision world's skeleton: the library's globals after start-up, a new world's members,
// entries turned back into shapes, the bounds, the debug text, and clear and destroy freeing
// every structure the world made.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/scripts/collision/CollisionTestSupport.h"
#include "game/scripts/collision/ColmeshAccess.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RefArray.h"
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

  // the world leaves the mesh map too: every level's world stayed there, the map and the next
  // world's name growing with each level
  const Value map = Global("ColMeshMeshMap");
  const int meshes = kfl::to_int(Builtin("ds_map_size", {map}));
  Call(world, "destroy");
  EXPECT_EQ(LiveStructures(), structures);
  EXPECT_TRUE(kfl::is_undefined(Builtin("ds_map_find_value", {map, Member(world, "name")})));
  EXPECT_EQ(kfl::to_int(Builtin("ds_map_size", {map})), meshes - 1);
  EXPECT_EQ(Show(Member(New("Colmesh"), "name")), Show(Member(world, "name"))) << "the next world takes its name";

  // A plain mesh registered again under its name (as each cache read registers its meshes) gives
  // its list back; a world so replaced keeps its own
  Value mesh = New("ColmeshMesh", {S("again"), Value(), Value(), 1.0});
  const Value list = Member(mesh, "shape_list");
  const int with_one = LiveStructures();
  Value again = New("ColmeshMesh", {S("again"), Value(), Value(), 1.0});
  EXPECT_EQ(LiveStructures(), with_one);
  EXPECT_FALSE(Exists(list, 2));
  EXPECT_EQ(Show(Member(mesh, "shape_list")), "-1");
  EXPECT_TRUE(SameObject(Builtin("ds_map_find_value", {map, S("again")}), again));
  Value named = New("Colmesh");
  const Value kept = Member(named, "shape_list");
  New("ColmeshMesh", {Member(named, "name"), Value(), Value(), 1.0});
  EXPECT_TRUE(Exists(kept, 2)) << "the world's list stays";
  Call(named, "destroy");
  EXPECT_FALSE(Exists(kept, 2));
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

namespace Colmesh_test {

using containers_testing::PredicateCalls;

// The spy shape's operations: a box, yes, a counted cast with a fixed hit, a counted capsule test.
KFL_FN(kfl_Script_t_world_spy_box) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.array(-150.0, -10.0, -10.0, 150.0, 10.0, 10.0));
}
KFL_FN(kfl_Script_t_world_true) {
  kfl::Frame f(code, self, other, result);
  return f.ret(true);
}
KFL_FN(kfl_Script_t_world_spy_cast) {
  kfl::Frame f(code, self, other, result);
  ++PredicateCalls();
  return f.ret(f.array(112.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.9));
}
KFL_FN(kfl_Script_t_world_spy_capsule) {
  kfl::Frame f(code, self, other, result);
  ++PredicateCalls();
  return f.ret(false);
}

// A world's get_shape written out, so that a world using it is walked through its calls.
KFL_FN(kfl_Script_t_world_get_shape) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (a[0].kind() != VALUE_ARRAY) return f.ret(kfl::Value(a[0]));
  const kfl::Value mesh = f.builtin("array_get"_b, a[0], 12.0);
  f.set(mesh, "triangle"_v, a[0]);
  return f.ret(mesh);
}

// A ray callback: counts its calls and records its number of arguments.
KFL_FN(kfl_Script_t_colmesh_calls) {
  kfl::Frame f(code, self, other, result);
  ++PredicateCalls();
  containers_testing::Recorded() += std::to_string(argc) + " ";
  return f.ret();
}

// The region cells' lookup of the cell (i, j, 0) in a hash, its key given; each key made is counted.
KFL_FN(kfl_Script_t_world_cell) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(colmesh::RegionCells::find(f, a[0], kfl::real(a[1]), kfl::real(a[2]), 0.0, [&] {
    ++PredicateCalls();
    return kfl::Value(a[3]);
  }));
}

class Filled : public World {
 protected:
  Value Spy(double group = 1) {
    Value spy = New("ColmeshShape", {group});
    for (auto [method, fn] : std::vector<std::pair<const char*, const char*>>{{"get_min_max", "world_spy_box"},
                                                                            {"intersects_cube", "world_true"},
                                                                            {"check_aabb", "world_true"},
                                                                            {"cast_ray", "world_spy_cast"},
                                                                            {"capsule_collision", "world_spy_capsule"}})
      SetMember(spy, method, Predicate(fn));
    PredicateCalls() = 0;
    return spy;
  }
  // A square of two triangles at height z, facing up, from (x0, y0) to (x1, y1).
  void Square(const Value& world, double x0, double y0, double x1, double y1, double z, const Value& parent = Value()) {
    Call(world, "add_triangle", {Reals({x0, y0, z, x1, y0, z, x1, y1, z}), parent});
    Call(world, "add_triangle", {Reals({x0, y0, z, x1, y1, z, x0, y1, z}), parent});
  }
  // The brute-force separating-axis test of a triangle against a cube: the 13 axes.
  static bool Crosses(const double* t, const double* centre, double h) {
    using V = std::array<double, 3>;
    V p[3];
    for (int v = 0; v < 3; ++v)
      for (int k = 0; k < 3; ++k) p[v][k] = t[3 * v + k] - centre[k];
    auto sub = [](V a, V b) { return V{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    auto cross = [](V a, V b) { return V{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; };
    std::vector<V> axes = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, cross(sub(p[1], p[0]), sub(p[2], p[0]))};
    for (int e = 0; e < 3; ++e)
      for (int k = 0; k < 3; ++k) axes.push_back(cross(sub(p[(e + 1) % 3], p[e]), axes[k]));
    for (const V& a : axes) {
      double lo = 1e300, hi = -1e300;
      for (const V& v : p) {
        const double d = v[0] * a[0] + v[1] * a[1] + v[2] * a[2];
        lo = std::min(lo, d);
        hi = std::max(hi, d);
      }
      const double r = h * (std::fabs(a[0]) + std::fabs(a[1]) + std::fabs(a[2]));
      if (lo > r || hi < -r) return false;
    }
    return true;
  }
};

TEST_F(Filled, RegionRangesKeysAndTheDefaultSize) {
  Value world = New("Colmesh");
  SetMember(world, "region_size", 100.0);
  struct Case {
    double lo, hi;
    const char* range;
  };
  for (const Case& c : std::vector<Case>{{10, 90, "[-1,-1,-1,1,1,1]"}, {0, 100, "[-1,-1,-1,1,1,1]"}, {-50, 50, "[-2,-2,-2,1,1,1]"}})
    EXPECT_EQ(Show(Call(world, "get_regions", {Reals({c.lo, c.lo, c.lo, c.hi, c.hi, c.hi})})), c.range) << c.lo;
  Call(world, "subdivide");
  EXPECT_EQ(Show(Member(world, "region_size")), "128");
  EXPECT_EQ(Show(Builtin("ds_map_size", {Member(world, "sp_hash")})), "0");
  EXPECT_EQ(Show(Member(world, "origin_x")) + Show(Member(world, "origin_y")) + Show(Member(world, "origin_z")), "000");
}

TEST_F(Filled, EachTriangleIsListedOnlyInTheCellsItsEnlargedCubeCrosses) {
  Value world = New("Colmesh");
  // A small terrain: a 7 x 7 grid of quads, 70 apart, with heights that are not round.
  auto height = [](int i, int j) { return 37.0 * std::sin(i * 1.3 + j * 0.7) + 11.0 * j; };
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) {
      const double x0 = 3 + 70.0 * i, y0 = 5 + 70.0 * j, x1 = x0 + 70, y1 = y0 + 70;
      Call(world, "add_triangle", {Reals({x0, y0, height(i, j), x1, y0, height(i + 1, j), x1, y1, height(i + 1, j + 1)})});
      Call(world, "add_triangle", {Reals({x0, y0, height(i, j), x1, y1, height(i + 1, j + 1), x0, y1, height(i, j + 1)})});
    }
  Call(world, "subdivide", {100.0});
  const double origin[3] = {Member(world, "origin_x").raw()->m_real, Member(world, "origin_y").raw()->m_real,
                            Member(world, "origin_z").raw()->m_real};
  Value shapes = Member(world, "shape_list"), hash = Member(world, "sp_hash");
  ASSERT_EQ(Show(Builtin("ds_list_size", {shapes})), "98");
  std::vector<std::array<double, 9>> corners(98);
  std::vector<const void*> arrays(98);
  for (int n = 0; n < 98; ++n) {
    Value entry = Builtin("ds_list_find_value", {shapes, static_cast<double>(n)});
    arrays[n] = entry.raw()->m_pArray;
    for (int k = 0; k < 9; ++k) corners[n][k] = Builtin("array_get", {entry, static_cast<double>(k)}).raw()->m_real;
  }
  int listed = 0;
  for (int i = -5; i <= 5; ++i)
    for (int j = -5; j <= 5; ++j)
      for (int k = -3; k <= 3; ++k) {
        std::set<const void*> in;
        Value list = Builtin("ds_map_find_value", {hash, Call(GlobalValue(), "colmesh_get_key", {double(i), double(j), double(k)})});
        const int size = list.kind() == VALUE_UNDEFINED ? 0 : static_cast<int>(Builtin("ds_list_size", {list}).raw()->m_real);
        for (int p = 0; p < size; ++p) in.insert(Builtin("ds_list_find_value", {list, static_cast<double>(p)}).raw()->m_pArray);
        EXPECT_EQ(in.size(), static_cast<size_t>(size)) << "listed twice";
        const double centre[3] = {(i + 0.5) * 100 + origin[0], (j + 0.5) * 100 + origin[1], (k + 0.5) * 100 + origin[2]};
        for (int n = 0; n < 98; ++n)
          EXPECT_EQ(in.count(arrays[n]) == 1, Crosses(corners[n].data(), centre, 50.05)) << "triangle " << n << " cell " << i << "," << j << "," << k;
        listed += size;
      }
  EXPECT_GT(listed, 98);
  // Removing an entry takes it out of every list; a list left empty goes with its key.
  Value lone = Call(world, "add_triangle", {Reals({2000, 2000, 0, 2010, 2000, 0, 2000, 2010, 0})});
  const double keys = Builtin("ds_map_size", {hash}).raw()->m_real;
  EXPECT_EQ(Show(Call(world, "remove_shape", {lone})), "true");
  EXPECT_LT(Builtin("ds_map_size", {hash}).raw()->m_real, keys);
  EXPECT_EQ(Show(Call(world, "remove_shape", {lone})), "false");
  EXPECT_EQ(Show(Member(world, "shape_num")), "98");
}

TEST_F(Filled, MeshesTrianglesAndBadInput) {
  Value world = New("Colmesh");
  Value mesh = New("ColmeshMesh", {S("two"), Value(static_cast<double>(ModelBuffer({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0})))});
  EXPECT_TRUE(SameObject(Call(world, "add_mesh", {mesh}), mesh));
  EXPECT_EQ(Show(Member(world, "shape_num")) + "/" + Show(Member(mesh, "submeshes")), "2/1");
  EXPECT_EQ(Show(Call(world, "remove_shape", {mesh})), "false");
  Call(world, "add_mesh", {mesh, Reals({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1})});
  Value shapes = Member(world, "shape_list");
  EXPECT_EQ(Show(Builtin("ds_list_find_value", {shapes, 0.0})), "[0,0,0,1,0,0,0,1,0,0,0,1,{struct}]");
  EXPECT_EQ(Show(Builtin("ds_list_find_value", {shapes, 2.0})), "[10,0,0,11,0,0,10,1,0,0,0,1,{struct}]");
  EXPECT_EQ(Show(Call(world, "get_min_max")), "[0,0,0,11,1,0]");
  EXPECT_EQ(Show(Call(world, "add_triangle", {Reals({0, 0, 0, 0, 1, 0, 1, 0, 0})})), "[0,0,0,0,1,0,1,0,0,0,0,-1,{struct}]");
  EXPECT_EQ(Show(Call(world, "add_triangle", {Reals({0, 0, 0, 50, 0, 0, 100, 0, 0})})), "false");
  EXPECT_EQ(Show(Member(world, "shape_num")) + Show(Call(world, "get_min_max")), "5[0,0,0,11,1,0]");
  // A dynamic shape needs its matrix: nothing is added without one.
  EXPECT_EQ(Error(world, "add_shape", {New("ColmeshShape"), true, true}), "Dynamic shapes require a transformation matrix!");
  EXPECT_EQ(Show(Member(world, "shape_num")), "5");
  EXPECT_EQ(Show(Call(world, "remove_shape_from_subdiv", {New("ColmeshShape")})), "false");
  EXPECT_EQ(Error(world, "add_mesh", {S("missing.obj")}), "ERROR in buffer_create_obj: File with name does not exist: missing.obj");
  EXPECT_EQ(Show(Member(world, "shape_num")) + Show(Call(world, "get_min_max")), "5[0,0,0,11,1,0]");
  // A trigger with its callback, not solid.
  Value trigger = New("ColmeshShape");
  Call(world, "add_shape", {trigger, false, false, true, false, Value(), 5.0});
  EXPECT_EQ(Show(Member(trigger, "group")) + "/" + Show(Member(trigger, "col_func")) + "/" + Show(Member(world, "shape_num")), "2/5/6");
}

TEST_F(Filled, CapsuleAndNearestPointQueries) {
  Value world = New("Colmesh");
  Square(world, -50, -50, 50, 50, 0);
  Call(world, "add_triangle", {Reals({40, 40, 10, 45, 40, 10, 40, 45, 10})});  // a tall box
  for (bool hashed : {false, true}) {
    if (hashed) Call(world, "subdivide", {100.0});
    auto capsule = [&](double z) {
      return Show(Call(world, "capsule_collision", {0.0, 0.0, z, 0.0, 0.0, 1.0, 1.0, 2.0}));
    };
    EXPECT_EQ(capsule(0.9), "true") << hashed;
    EXPECT_EQ(capsule(1.1), "false") << hashed;
    EXPECT_EQ(Show(Call(world, "get_nearest_point", {3.0, 4.0, 5.0})), "false") << hashed;  // flat triangles never take the point box
    Value region = Member(world, "shape_list");
    EXPECT_EQ(Show(Call(world, "region_get_nearest_point", {region, 3.0, 4.0, 5.0})), "[3,4,0]") << hashed;
    EXPECT_EQ(Show(Call(world, "region_get_nearest_point", {region, 5000.0, 0.0, 0.0})), "[5000,0,0]") << hashed;
  }
  // Outside the world's box no shape is asked; inside, a trigger-only shape counts.
  Value spy = Spy(2);
  Call(world, "add_shape", {spy, false, false, true});
  EXPECT_EQ(Show(Call(world, "capsule_collision", {1000.0, 1000.0, 1000.0, 0.0, 0.0, 1.0, 1.0, 2.0})), "false");
  EXPECT_EQ(PredicateCalls(), 0);
  SetMember(spy, "capsule_collision", Predicate("world_true"));
  EXPECT_EQ(Show(Call(world, "capsule_collision", {0.0, 0.0, 5.0, 0.0, 0.0, 1.0, 1.0, 0.0})), "true");
  EXPECT_EQ(Show(Call(world, "move", {1.0, 2.0})), "false");
}

TEST_F(Filled, ClippingRaysToTheWorldBox) {
  Value world = New("Colmesh");
  SetMember(world, "minimum", Reals({0, 0, 0}));
  SetMember(world, "maximum", Reals({10, 10, 10}));
  struct Case {
    std::vector<double> ray;
    const char* answer;
    const char* after;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3, 4, 5, 6}, "true", "[1,2,3,4,5,6]"},
      {{-5, 1, 1, -1, 9, 9}, "false", "[-5,1,1,-1,9,9]"},
      {{-5, 5, 5, 5, 5, 5}, "true", "[0,5,5,5,5,5]"},
      {{5, 5, 5, 5, 5, 20}, "true", "[5,5,5,5,5,10]"},
      {{-5, 5, 5, 15, 5, 5}, "true", "[0,5,5,10,5,5]"},
      {{-5, 2, 5, 2, -5, 5}, "true", "[-5,2,5,2,-5,5]"},  // beside a corner
  };
  for (const Case& c : cases) {
    Value ray = Reals(c.ray);
    EXPECT_EQ(Show(Call(world, "constrain_ray", {ray})), c.answer) << c.after;
    EXPECT_EQ(Show(ray), c.after);
  }
  // A box of no height: that axis is never clipped, the others are.
  SetMember(world, "maximum", Reals({10, 10, 0}));
  Value ray = Reals({-5, 5, 5, 5, 5, -5});
  EXPECT_EQ(Show(Call(world, "constrain_ray", {ray})), "true");
  EXPECT_EQ(Show(ray), "[0,5,0,5,5,-5]");
  EXPECT_EQ(Show(Call(world, "constrain_ray", {Reals({1, 1, 1, 2, 2, 2})})), "false");
}

TEST_F(Filled, RayCastsThroughTheRegions) {
  Value world = New("Colmesh");
  Square(world, -50, -50, 50, 50, 20);                              // the floor
  Call(world, "add_triangle", {Reals({40, 40, 0, 45, 40, 0, 40, 45, 0})});  // the box's bottom, far off
  Call(world, "add_triangle", {Reals({40, 40, 200, 45, 40, 200, 40, 45, 200})});
  Call(world, "subdivide", {100.0});
  ASSERT_EQ(Show(Member(world, "origin_z")), "100");
  // A ray that starts on a region boundary going down finds the floor in the region below it.
  Value out = Call(world, "cast_ray_ext", {1.0, 2.0, 100.0, 1.0, 2.0, -50.0});
  EXPECT_EQ(Show(Member(out, "is_hit")) + Show(Member(out, "z")) + Show(Member(out, "nz")), "true201");
  EXPECT_EQ(Member(out, "struct").kind(), VALUE_ARRAY);
  EXPECT_EQ(Show(Call(world, "is_ray_intersection", {1.0, 2.0, 150.0, 1.0, 2.0, 30.0})), "false");
  // The nearest solid hit wins; a ray trigger is listed only when the mask asks, its t made 1.
  Value ceiling = New("ColmeshMesh", {S("ceiling")});
  Square(world, -50, -50, 50, 50, 50, ceiling);
  Value rays = New("ColmeshMesh", {S("rays"), Value(), Value(), 4.0});
  Square(world, -50, -50, 50, 50, 70, rays);
  out = Call(world, "cast_ray_ext", {1.0, 2.0, 90.0, 1.0, 2.0, -50.0});
  EXPECT_EQ(Show(Member(out, "z")) + "/" + Show(Builtin("array_length", {Member(out, "intersections")})), "50/1");
  out = Call(world, "cast_ray_ext", {1.0, 2.0, 90.0, 1.0, 2.0, -50.0, 5.0});
  Value listed = Member(out, "intersections");
  ASSERT_EQ(Show(Builtin("array_length", {listed})), "2");
  EXPECT_EQ(Show(Builtin("array_get", {Builtin("array_get", {listed, 0.0}), 7.0})), "1");
  EXPECT_EQ(Show(Builtin("array_get", {Builtin("array_get", {listed, 0.0}), 2.0})), "70");
  EXPECT_EQ(Show(Member(out, "z")), "50");
  // Outside the box: the Part's miss, nothing cast.
  Value spy = Spy();
  Call(world, "add_shape", {spy});
  out = Call(world, "cast_ray_ext", {500.0, 500.0, 500.0, 600.0, 600.0, 600.0});
  EXPECT_EQ(Show(Member(out, "x")) + Show(Member(out, "y")) + Show(Member(out, "z")) + Show(Member(out, "nx")) + Show(Member(out, "ny")) +
                Show(Member(out, "nz")) + Show(Member(out, "is_hit")) + Show(Member(out, "struct")) + Show(Member(out, "intersections")),
            "60060060000" "1false-1[]");
  EXPECT_EQ(PredicateCalls(), 0);
  // The spy lies in many regions and is hit in a later one: cast once, accepted there.
  out = Call(world, "cast_ray_ext", {-140.0, 0.0, 1.0, 140.0, 0.0, 1.0});
  EXPECT_EQ(PredicateCalls(), 1);
  EXPECT_EQ(Show(Member(out, "x")) + Show(Member(out, "is_hit")), "112true");
  EXPECT_TRUE(SameObject(Member(out, "struct"), spy));
}

TEST_F(Filled, AMeshThatReplacesItsTestsIsAskedThroughThem) {
  Value world = New("Colmesh");
  Value mesh = New("ColmeshMesh", {S("own")});
  Square(world, -50, -50, 50, 50, 0, mesh);
  Call(world, "subdivide", {100.0});
  SetMember(mesh, "check_aabb", Predicate("world_true"));
  // A box that only touches the triangles' boxes: the mesh's own test would keep neither.
  Value region = Call(world, "get_region", {Reals({50, 0, -1, 51, 1, 1})});
  EXPECT_EQ(Show(Builtin("ds_list_size", {region})), "2");
  SetMember(mesh, "cast_ray", Predicate("world_spy_cast"));
  PredicateCalls() = 0;
  Value out = Call(world, "cast_ray_ext", {1.0, 2.0, 90.0, 1.0, 2.0, -1.0});  // the spy's t lies in the first region
  EXPECT_EQ(PredicateCalls(), 2);
  EXPECT_EQ(Show(Member(out, "x")), "112") << Show(Member(out, "intersections"));
}

TEST_F(Filled, ARegionLeavesEachMeshOnItsLastTriangleAsked) {
  // The world's get_shape points a triangle's mesh at the triangle it was asked for; after a
  // region lookup each mesh holds the last one asked, kept or not, and a repeat is not asked.
  Value world = New("Colmesh");
  Value low = New("ColmeshMesh", {S("low")}), high = New("ColmeshMesh", {S("high")});
  Square(world, -50, -50, 50, 50, 0, low);
  Square(world, -50, -50, 50, 50, 10, high);
  Square(world, 150, -50, 250, 50, 0, low);  // another region
  auto triangle = [&](const Value& mesh) {
    const std::string shown = Show(Member(mesh, "triangle"));
    size_t at = 0;
    for (int commas = 0; commas < 9 && at != std::string::npos; ++commas) at = shown.find(',', at + 1);
    return shown.substr(0, at);  // the corners
  };
  for (double size : {-1.0, 100.0}) {
    if (size > 0) Call(world, "subdivide", {size});
    SetMember(low, "triangle", Value());
    SetMember(high, "triangle", Value());
    // A box round z 0 in the first region: both low triangles kept, the high ones asked too.
    Value region = Call(world, "get_region", {Reals({-40, -40, -1, 40, 40, 1})});
    EXPECT_EQ(Show(Builtin("ds_list_size", {region})), "2") << size;
    EXPECT_EQ(triangle(low), size < 0 ? "[-50,-50,0,50,-50,0,50,50,0" : "[150,-50,0,250,-50,0,250,50,0") << size;
    EXPECT_EQ(triangle(high), "[-50,-50,10,50,-50,10,50,50,10") << size;
  }
  // Over both regions' cells: a triangle met twice is asked once.
  Value region = Call(world, "get_region", {Reals({-40, -40, -1, 240, 40, 1})});
  EXPECT_EQ(Show(Builtin("ds_list_size", {region})), "4");
  EXPECT_EQ(triangle(low), "[150,-50,0,250,-50,0,250,50,0");
}

TEST_F(Filled, ARegionWalkedInPlaceAnswersAsOneWalkedThroughItsCalls) {
  // Small regions under large tilted triangles of two meshes, so that most triangles are met
  // in several cells, kept or refused; with and without a shape of its own among them (whose
  // test is called out in every cell). The world's own walk and one through a get_shape of
  // the script's give the same list in the same order and leave each mesh on the same triangle.
  struct Box {
    double b[6];
  };
  const Box boxes[] = {{{1, 1, -3, 4, 3, 3}},        {{8, 2, -1, 27, 21, 2}},    {{-5, -5, -9, 70, 40, 9}},
                       {{31, 11, 0.5, 32, 12, 0.6}}, {{14, 0, -2, 15, 30, 2}},   {{44, 25, -4, 58, 29, -1}}};
  // Large regions too: all the triangles in a few long lists, walked in runs of refusals.
  for (const auto& [spy, size] : std::vector<std::pair<bool, double>>{{false, 10.0}, {true, 10.0}, {false, 100.0}, {true, 100.0}}) {
    Value worlds[2], meshes[2][2];
    for (int w = 0; w < 2; ++w) {
      worlds[w] = TriangleWorld(meshes[w], w == 1);
      if (spy) Call(worlds[w], "add_shape", {Spy()});
      Call(worlds[w], "subdivide", {size});
    }
    for (const Box& box : boxes) {
      std::string shown[2];
      for (int w = 0; w < 2; ++w) {
        for (const Value& mesh : meshes[w]) SetMember(mesh, "triangle", Value());
        Value list = Call(worlds[w], "get_region", {Reals({box.b[0], box.b[1], box.b[2], box.b[3], box.b[4], box.b[5]})});
        const int n = static_cast<int>(Builtin("ds_list_size", {list}).raw()->m_real);
        shown[w] = std::to_string(n) + ":";
        for (int p = 0; p < n; ++p) shown[w] += " " + Show(Builtin("ds_list_find_value", {list, static_cast<double>(p)}));
        for (const Value& mesh : meshes[w]) shown[w] += " | " + Show(Member(mesh, "triangle"));
      }
      EXPECT_EQ(shown[0], shown[1]) << "spy " << spy << " size " << size << " box " << box.b[0] << "," << box.b[1];
      EXPECT_NE(shown[0].rfind("0:", 0), 0u) << "size " << size << " box " << box.b[0] << "," << box.b[1];
    }
  }
}

TEST_F(Filled, ARegionLookupAnswersAsOneThroughItsCallsWhileItsListsChange) {
  // The region lists are changed between lookups in each way a list changes (the changes
  // pile up, step after step); the world's own walk and one through a get_shape of the
  // script's keep giving the same list in the same order and leaving each mesh on the same
  // triangle. With the fast paths, each list's triangles also have their own boxes beside them
  // at their places after each change (read as the walk left them: this file is built once for
  // both settings of the fast paths' switch, so it never makes them itself).
  struct Box {
    double b[6];
  };
  const Box boxes[] = {{{1, 1, -3, 4, 3, 3}}, {{8, 2, -1, 27, 21, 2}}, {{-5, -5, -9, 70, 40, 9}}, {{14, 0, -2, 15, 30, 2}}};
  // A step changes list `n` (in the first world's key order) of world w.
  using Change = std::function<void(int w, int n, const Value& list)>;
  Value meshes[2][2];
  auto size = [&](const Value& list) { return static_cast<int>(Builtin("ds_list_size", {list}).raw()->m_real); };
  auto triangle = [&](int w, int n, double c) {
    return Entry({10 + c + n, 5 + c, -1, 30 + c, 8, 1, 12, 25 - c, 0}, meshes[w][n % 2]);
  };
  const std::vector<std::pair<const char*, Change>> steps = {
      {"an item replaced", [&](int w, int n, const Value& l) { Builtin("ds_list_replace", {l, double(size(l) / 2), triangle(w, n, 1)}); }},
      {"an item deleted in the middle", [&](int, int, const Value& l) { Builtin("ds_list_delete", {l, double(size(l) / 3)}); }},
      {"an item added", [&](int w, int n, const Value& l) { Builtin("ds_list_add", {l, triangle(w, n, 2)}); }},
      {"an item inserted first", [&](int w, int n, const Value& l) { Builtin("ds_list_insert", {l, 0.0, triangle(w, n, 3)}); }},
      {"an item taken out and added again at the end",
       [&](int, int, const Value& l) {
         const Value item = Builtin("ds_list_find_value", {l, 1.0});
         Builtin("ds_list_delete", {l, 1.0});
         Builtin("ds_list_add", {l, item});
       }},
      {"the first and last items swapped",
       [&](int, int, const Value& l) {
         const double last = size(l) - 1;
         const Value first = Builtin("ds_list_find_value", {l, 0.0});
         Builtin("ds_list_replace", {l, 0.0, Builtin("ds_list_find_value", {l, last})});
         Builtin("ds_list_replace", {l, last, first});
       }},
      {"a shape added, a triangle after it",
       [&](int w, int n, const Value& l) {
         Builtin("ds_list_add", {l, New("ColmeshSphere", {12.0 + n, 10.0, 0.0, 2.0})});
         Builtin("ds_list_add", {l, triangle(w, n, 4)});
       }},
      {"a triangle's corner written", [&](int, int, const Value& l) { Builtin("array_set", {Builtin("ds_list_find_value", {l, 0.0}), 0.0, 2.0}); }},
      {"the shape taken out", [&](int, int, const Value& l) { Builtin("ds_list_delete", {l, double(size(l) - 2)}); }},
      {"the first list cleared", [&](int, int n, const Value& l) { if (n == 0) Builtin("ds_list_clear", {l}); }},
      {"triangles added to the cleared list",
       [&](int w, int n, const Value& l) {
         if (n == 0)
           for (double c : {5.0, 6.0, 7.0}) Builtin("ds_list_add", {l, triangle(w, n, c)});
       }},
      {"all but the last item taken out",
       [&](int, int, const Value& l) {
         while (size(l) > 1) Builtin("ds_list_delete", {l, 0.0});
       }},
  };
  for (double regionSize : {100.0, 30.0}) {
    Value worlds[2];
    for (int w = 0; w < 2; ++w) {
      worlds[w] = TriangleWorld(meshes[w], w == 1);
      Call(worlds[w], "subdivide", {regionSize});
    }
    std::vector<Value> keys, lists[2];
    const Value hash = Member(worlds[0], "sp_hash");
    for (Value key = Builtin("ds_map_find_first", {hash}); !Missing(key); key = Builtin("ds_map_find_next", {hash, key})) keys.push_back(key);
    for (int w = 0; w < 2; ++w)
      for (const Value& key : keys) lists[w].push_back(Builtin("ds_map_find_value", {Member(worlds[w], "sp_hash"), key}));
    for (const auto& [step, change] : steps) {
      for (int w = 0; w < 2; ++w)
        for (size_t n = 0; n < keys.size(); ++n) change(w, static_cast<int>(n), lists[w][n]);
      for (const Box& box : boxes) {
        std::string shown[2];
        for (int w = 0; w < 2; ++w) {
          for (const Value& mesh : meshes[w]) SetMember(mesh, "triangle", Value());
          Value list = Call(worlds[w], "get_region", {Reals({box.b[0], box.b[1], box.b[2], box.b[3], box.b[4], box.b[5]})});
          const int n = size(list);
          shown[w] = std::to_string(n) + ":";
          for (int p = 0; p < n; ++p) shown[w] += " " + Show(Builtin("ds_list_find_value", {list, static_cast<double>(p)}));
          for (const Value& mesh : meshes[w]) shown[w] += " | " + Show(Member(mesh, "triangle"));
        }
        EXPECT_EQ(shown[0], shown[1]) << step << ", size " << regionSize << ", box " << box.b[0] << "," << box.b[1];
      }
      // One more lookup over everything packs every list again that a lookup found changed;
      // a list has no boxes beside it when the fast paths are off.
      Call(worlds[0], "get_region", {Reals({-100, -100, -100, 200, 200, 100})});
      for (const Value& list : lists[0]) {
        const RValue* named = list.raw();
        CDS_List* l = DsList_Get((named->m_kind & kKindMask) == VALUE_REF ? static_cast<int32_t>(named->m_bits) : static_cast<int32_t>(named->m_real));
        ASSERT_NE(l, nullptr) << step;
        auto* packed = dynamic_cast<colmesh::RegionBoxes*>(l->m_pAside.get());
        if (!packed) continue;
        for (int p = 0; p < l->Size(); ++p) {
          const RValue* item = l->GetItem(p);
          if ((item->m_kind & kKindMask) != VALUE_ARRAY) continue;
          const colmesh::RegionBoxes::Entry* e = packed->at(item, p);
          ASSERT_NE(e, nullptr) << step << ", size " << regionSize << ", item " << p;
          double t[9], expected[6];
          colmesh::reals(kfl::Ref(item), t, 9);
          colmesh::mesh_box(t, expected);
          EXPECT_EQ(std::vector<double>(e->box, e->box + 6), std::vector<double>(expected, expected + 6)) << step << ", item " << p;
          EXPECT_EQ(e->mesh, item->m_pArray->m_pElements[12].m_pObj) << step << ", item " << p;
        }
      }
    }
  }
}

TEST_F(Filled, ARegionTestsEachKindOfShapeAsItsOwnBoxTestAnswers) {
  // The shapes a region holds beside the triangles, each tested by its own check_aabb: the
  // families whose test the world's own walk works out from their numbers, and shapes it must
  // call (a test of the struct's own, a method bound to a far shape, members that are no reals,
  // a dynamic shape asked to compute its box afresh). The world's own walk and one through a
  // get_shape of the script's take the same shapes in the same order and leave each mesh on the
  // same triangle.
  using Make = std::function<Value()>;
  auto at = [&](double x, double y, double z, double s = 1.0) {
    return Builtin("matrix_build", {x, y, z, 0.0, 0.0, 30.0, s, s, s});
  };
  auto withMember = [&](Value shape, const char* name, Value v) {
    SetMember(shape, name, v);
    return shape;
  };
  const std::vector<std::pair<const char*, Make>> shapes = {
      {"block", [&] { return New("ColmeshBlock", {Builtin("matrix_build", {20.0, 10.0, 0.0, 0.0, 20.0, 35.0, 3.0, 2.0, 4.0})}); }},
      {"sphere", [&] { return New("ColmeshSphere", {30.0, 12.0, 0.5, 1.5}); }},
      {"capsule", [&] { return New("ColmeshCapsule", {33.0, 12.0, 0.0, -0.6, 0.0, 0.8, 0.5, 4.0}); }},
      {"cylinder", [&] { return New("ColmeshCylinder", {24.0, 18.0, -1.0, 0.0, -0.6, 0.8, 1.5, 3.0}); }},
      {"cube", [&] { return New("ColmeshCube", {46.0, 26.0, -2.0, 3.0, 1.0, 2.0}); }},
      {"block testing itself", [&] { return withMember(New("ColmeshBlock", {at(5.0, 35.0, 0.0, 2.0)}), "check_aabb", Predicate("world_true")); }},
      {"sphere bound to a far one",
       [&] {
         const Value sphere = New("ColmeshSphere", {15.0, 2.0, 0.0, 1.0});
         return withMember(sphere, "check_aabb", Builtin("method", {New("ColmeshSphere", {500.0, 500.0, 0.0, 1.0}), Member(sphere, "check_aabb")}));
       }},
      {"capsule of a whole-number radius", [&] { return withMember(New("ColmeshCapsule", {52.0, 27.0, 0.0, 0.0, 0.0, 1.0, 1.0, 2.0}), "R", Builtin("int64", {2.0})); }},
      {"sphere at no number (once filed)", [&] { return New("ColmeshSphere", {3.0, 2.0, 0.0, 1.0}); }},
  };
  struct Box {
    double b[6];
  };
  const Box boxes[] = {{{1, 1, -3, 4, 3, 3}},        {{8, 2, -1, 27, 21, 2}},    {{-5, -5, -9, 70, 40, 9}},
                       {{31, 11, 0.5, 32, 12, 0.6}}, {{14, 0, -2, 15, 30, 2}},   {{44, 25, -4, 58, 29, -1}},
                       {{29, 11, -3, 35, 13, 3}},    {{22, 16, -2, 25, 19, 1}},  {{4, 34, -1, 6, 36, 1}},
                       {{8.5, 36, -1, 9.5, 37, 1}},  {{2, 1, -1, 4, 3, 1}}};
  Value worlds[2], meshes[2][2];
  std::vector<Value> made[2];
  for (int w = 0; w < 2; ++w) {
    worlds[w] = TriangleWorld(meshes[w], w == 1);
    for (const auto& [name, make] : shapes) made[w].push_back(Call(worlds[w], "add_shape", {make()}));
    made[w].push_back(Call(worlds[w], "add_dynamic", {New("ColmeshSphere", {0.0, 0.0, 0.0, 2.0}), at(40.0, 20.0, 0.0)}));
    Call(worlds[w], "subdivide", {10.0});
    SetMember(made[w][8], "x", Value(std::nan("")));
    const Value moved = Call(worlds[w], "add_dynamic", {New("ColmeshCapsule", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 3.0}), at(30.0, 30.0, 5.0)});
    Call(moved, "set_matrix", {at(12.0, 20.0, -2.0)});
    made[w].push_back(moved);
    const Value afresh = Call(worlds[w], "add_dynamic", {New("ColmeshSphere", {0.0, 0.0, 0.0, 1.0}), at(25.0, 12.0, 1.0)});
    SetMember(Member(afresh, "shape"), "type", Value(0.0));
    made[w].push_back(afresh);
  }
  std::set<size_t> taken;
  for (const Box& box : boxes) {
    std::string shown[2];
    for (int w = 0; w < 2; ++w) {
      for (const Value& mesh : meshes[w]) SetMember(mesh, "triangle", Value());
      Value list = Call(worlds[w], "get_region", {Reals({box.b[0], box.b[1], box.b[2], box.b[3], box.b[4], box.b[5]})});
      const int n = static_cast<int>(Builtin("ds_list_size", {list}).raw()->m_real);
      for (const Value& mesh : meshes[w]) shown[w] += Show(Member(mesh, "triangle")) + " |";
      for (int p = 0; p < n; ++p) {
        const Value entry = Builtin("ds_list_find_value", {list, static_cast<double>(p)});
        if (entry.kind() == VALUE_ARRAY) {
          shown[w] += " " + Show(entry);
          continue;
        }
        const auto it = std::find_if(made[w].begin(), made[w].end(), [&](const Value& s) { return SameObject(s, entry); });
        shown[w] += " shape" + std::to_string(it - made[w].begin());
        if (w == 0) taken.insert(static_cast<size_t>(it - made[w].begin()));
      }
    }
    EXPECT_EQ(shown[0], shown[1]) << "box " << box.b[0] << "," << box.b[1];
  }
  // Every shape is taken by some box, but the far-bound sphere and the one at no number.
  for (size_t i = 0; i < made[0].size(); ++i)
    EXPECT_EQ(taken.count(i), i == 6 || i == 8 ? 0u : 1u) << (i < shapes.size() ? shapes[i].first : "dynamic") << " " << i;
}

TEST_F(Filled, ARegionLookupFollowsATriangleChangedThroughEveryWritePath) {
  // A triangle found in a region is changed in place; the next lookup answers from the changed
  // triangle, whichever path wrote it. The box asked misses the triangle as made, and meets it
  // once its first corner is moved to x 50 (or its mesh tests otherwise).
  const std::vector<double> near = {30, 0.1, -1, 40, 1, 1};
  const std::vector<double> moved = {50, 0, 0, 10, 0, 0, 0, 10, 0};
  Value other = New("ColmeshMesh", {S("other")});
  SetMember(other, "check_aabb", Predicate("world_true"));
  struct Case {
    const char* path;
    std::function<void(Value& triangle, const Value& regions)> write;
  };
  const std::vector<Case> cases = {
      {"array_set", [&](Value& t, const Value&) { Builtin("array_set", {t, 0.0, 50.0}); }},
      {"the compiled element write", [&](Value& t, const Value&) { kfl::set_at(t, 0, Value(50.0)); }},
      {"the compiled direct write", [&](Value& t, const Value&) { kfl::set_direct(t, 0, Value(50.0)); }},
      {"array_copy into it", [&](Value& t, const Value&) { Builtin("array_copy", {t, 0.0, Reals({50}), 0.0, 1.0}); }},
      {"its slot handed out for writing",
       [&](Value& t, const Value&) {
         RValue slot;
         RValue_SetUndefined(&slot);
         ASSERT_TRUE(GetPropertyValue(&slot, t.raw(), nullptr, 0, true, false));
         g_pSlotHolder = nullptr;
         RValue_SetReal(static_cast<RValue*>(slot.m_ptr), 50.0);
       }},
      {"its length set and its storage refilled (as the rollback reader does)",
       [&](Value& t, const Value&) {
         RefArray* a = t.raw()->m_pArray;
         std::vector<RValue> kept(a->m_pElements, a->m_pElements + 13);  // plain copies: the references stay held
         kept[0].m_real = 50.0;
         a->m_length = 0;  // released by hand above: the storage is dropped without releasing
         ASSERT_TRUE(RefArray_SetLength(a, 13));
         std::copy(kept.begin(), kept.end(), a->m_pElements);
       }},
      {"another mesh put in it", [&](Value& t, const Value&) { Builtin("array_set", {t, 12.0, other}); }},
      {"the regions' item replaced",
       [&](Value& t, const Value& hash) {
         Value copy = Builtin("array_create", {13.0});
         Builtin("array_copy", {copy, 0.0, t, 0.0, 13.0});
         Builtin("array_copy", {copy, 0.0, Reals(moved), 0.0, 9.0});
         for (Value key = Builtin("ds_map_find_first", {hash}); !Missing(key); key = Builtin("ds_map_find_next", {hash, key})) {
           const Value list = Builtin("ds_map_find_value", {hash, key});
           const Value at = Builtin("ds_list_find_index", {list, t});
           if (at.raw()->m_real >= 0) Builtin("ds_list_replace", {list, at, copy});
         }
       }},
  };
  for (const Case& c : cases) {
    Value world = New("Colmesh");
    Value mesh = New("ColmeshMesh", {S("m")});
    Call(world, "add_triangle", {Reals({0, 0, 0, 10, 0, 0, 0, 10, 0}), mesh});
    Call(world, "add_triangle", {Reals({60, 60, 0, 70, 60, 0, 60, 70, 0}), mesh});  // the world's box wider
    Call(world, "subdivide", {100.0});
    const Value hash = Member(world, "sp_hash");
    Value triangle = Builtin("ds_list_find_value", {Call(world, "get_region", {Reals({1, 1, -1, 2, 2, 1})}), 0.0});
    ASSERT_EQ(Show(Builtin("array_length", {triangle})), "13") << c.path;
    EXPECT_EQ(Show(Builtin("ds_list_size", {Call(world, "get_region", {Reals(near)})})), "0") << c.path;
    c.write(triangle, hash);
    EXPECT_EQ(Show(Builtin("ds_list_size", {Call(world, "get_region", {Reals(near)})})), "1") << c.path;
  }
}

TEST_F(Filled, ARegionLookupFollowsItsHashChangedThroughEachBuiltin) {
  // The lists are found by cell in the world's hash; once the hash is changed, the next lookup
  // and the next ray cast answer from the changed hash, whichever built-in changed it.
  using Write = std::function<void(const Value& hash, const Value& key, const Value& list)>;
  struct Case {
    const char* path;
    Write write;
    const char* size;
  };
  const std::vector<Case> cases = {
      {"ds_map_replace with an empty list", [&](const Value& h, const Value& k, const Value&) { Builtin("ds_map_replace", {h, k, Builtin("ds_list_create")}); }, "0"},
      {"ds_map_set with an empty list", [&](const Value& h, const Value& k, const Value&) { Builtin("ds_map_set", {h, k, Builtin("ds_list_create")}); }, "0"},
      {"ds_map_delete", [&](const Value& h, const Value& k, const Value&) { Builtin("ds_map_delete", {h, k}); }, "0"},
      {"ds_map_clear", [&](const Value& h, const Value&, const Value&) { Builtin("ds_map_clear", {h}); }, "0"},
      {"ds_map_copy of an empty map", [&](const Value& h, const Value&, const Value&) { Builtin("ds_map_copy", {h, Builtin("ds_map_create")}); }, "0"},
      {"deleted, then ds_map_add_list", [&](const Value& h, const Value& k, const Value& l) {
         Builtin("ds_map_delete", {h, k});
         Builtin("ds_map_add_list", {h, k, l});
       }, "1"},
      {"deleted, then ds_map_set again", [&](const Value& h, const Value& k, const Value& l) {
         Builtin("ds_map_delete", {h, k});
         Builtin("ds_map_set", {h, k, l});
       }, "1"},
      {"its list cleared", [&](const Value&, const Value&, const Value& l) { Builtin("ds_list_clear", {l}); }, "0"},
  };
  for (const Case& c : cases) {
    Value world = New("Colmesh");
    Value mesh = New("ColmeshMesh", {S("m")});
    Call(world, "add_triangle", {Reals({0, 0, 0, 10, 0, 0, 0, 10, 0}), mesh});
    Call(world, "add_triangle", {Reals({60, 60, 0, 70, 60, 0, 60, 70, 0}), mesh});
    Call(world, "subdivide", {100.0});
    const Value hash = Member(world, "sp_hash");
    const std::vector<double> box = {1, 1, -1, 2, 2, 1};
    ASSERT_EQ(Show(Builtin("ds_list_size", {Call(world, "get_region", {Reals(box)})})), "1") << c.path;
    ASSERT_EQ(Show(Call(world, "is_ray_intersection", {1.0, 1.0, 1.0, 1.0, 1.0, -1.0})), "true") << c.path;
    std::vector<std::pair<Value, Value>> cells;
    for (Value key = Builtin("ds_map_find_first", {hash}); !Missing(key); key = Builtin("ds_map_find_next", {hash, key}))
      cells.emplace_back(key, Builtin("ds_map_find_value", {hash, key}));
    for (const auto& [key, list] : cells) c.write(hash, key, list);
    EXPECT_EQ(Show(Builtin("ds_list_size", {Call(world, "get_region", {Reals(box)})})), c.size) << c.path;
    EXPECT_EQ(Show(Call(world, "is_ray_intersection", {1.0, 1.0, 1.0, 1.0, 1.0, -1.0})), std::string(c.size) == "1" ? "true" : "false")
        << c.path;
  }
}

TEST_F(Filled, RegionCellsAnswerAsTheBuiltinAcrossEachWayTheirMapChanges) {
  // A 6 by 6 grid of cells, a list, a real or nothing in each and text in one, asked through the
  // region cells and through ds_map_find_value after each change: the answers must agree, and
  // only the cells whose keys changed are looked up again, unless the whole map changed.
  SetMember(GlobalValue(), "world_cell", Predicate("world_cell"));
  constexpr int kSide = 6, kCells = kSide * kSide;
  const auto key = [](int i, int j) { return S((std::to_string(i) + "," + std::to_string(j) + ",0").c_str()); };
  const auto answer = [](const Value& v) {
    return Show(v) + (v.kind() == VALUE_REF ? " " + std::to_string(v.raw()->m_i64) : "");
  };
  // Every cell through both; the number of keys the region cells made.
  const auto agree = [&](const Value& hash, const char* what) {
    PredicateCalls() = 0;
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j) {
        const Value cell = Call(GlobalValue(), "world_cell", {hash, double(i), double(j), key(i, j)});
        EXPECT_EQ(answer(cell), answer(Builtin("ds_map_find_value", {hash, key(i, j)}))) << what << " at " << i << "," << j;
      }
    return PredicateCalls();
  };
  const auto fill = [&](const Value& map, double base) {
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j)
        if ((i + j) % 3 == 0)
          Builtin("ds_map_add", {map, key(i, j), Builtin("ds_list_create")});
        else if ((i + j) % 3 == 1)
          Builtin("ds_map_add", {map, key(i, j), base + i * 10 + j});
    Builtin("ds_map_set", {map, key(5, 5), S("text")});  // never kept: its key is made each time
  };
  // Others than the cells' keys, changed in turn.
  const auto others = [&](const Value& h, int n) {
    for (int c = 0; c < n; ++c) Builtin("ds_map_set", {h, S(("mover" + std::to_string(c % 3)).c_str()), double(c)});
  };
  const int kept = int(CDS_Map::kKeptChanges);
  // With the fast paths off every look makes its key.
  const auto made = [&](int n) { return kfl::fast::kOn ? n : kCells; };
  struct Case {
    const char* what;
    std::function<void(Value& hash)> change;
    int made;  // keys made on the first look after it, the text cell's among them
  };
  const std::vector<Case> cases = {
      {"nothing", [&](Value&) {}, 1},
      {"ds_map_add of an empty cell", [&](Value& h) { Builtin("ds_map_add", {h, key(0, 2), Builtin("ds_list_create")}); }, 2},
      {"ds_map_add of a cell it has", [&](Value& h) { Builtin("ds_map_add", {h, key(0, 0), 7.0}); }, 1},
      {"ds_map_delete", [&](Value& h) { Builtin("ds_map_delete", {h, key(0, 0)}); }, 2},
      {"ds_map_replace with another list", [&](Value& h) { Builtin("ds_map_replace", {h, key(0, 3), Builtin("ds_list_create")}); }, 2},
      {"ds_map_replace of an empty cell", [&](Value& h) { Builtin("ds_map_replace", {h, key(1, 1), 4.0}); }, 2},
      {"ds_map_set of a real", [&](Value& h) { Builtin("ds_map_set", {h, key(1, 0), -1.0}); }, 2},
      {"ds_map_set of text", [&](Value& h) { Builtin("ds_map_set", {h, key(1, 0), S("now text")}); }, 2},
      {"ds_map_set over the text", [&](Value& h) { Builtin("ds_map_set", {h, key(5, 5), 3.0}); }, 1},
      {"ds_map_add_list", [&](Value& h) { Builtin("ds_map_add_list", {h, key(0, 2), Builtin("ds_list_create")}); }, 2},
      {"a key of no cell", [&](Value& h) { others(h, 3); }, 1},
      {"two cells, each twice", [&](Value& h) {
         Builtin("ds_map_delete", {h, key(0, 0)});
         Builtin("ds_map_add", {h, key(0, 0), 9.0});
         Builtin("ds_map_set", {h, key(2, 1), 8.0});
         Builtin("ds_map_delete", {h, key(2, 1)});
       }, 3},
      {"a cell, then as many changes as are kept", [&](Value& h) {
         Builtin("ds_map_delete", {h, key(0, 0)});
         others(h, kept - 1);
       }, 2},
      {"a cell, then more changes than are kept", [&](Value& h) {
         Builtin("ds_map_delete", {h, key(0, 0)});
         others(h, kept);
       }, kCells},
      {"ds_map_clear", [&](Value& h) { Builtin("ds_map_clear", {h}); }, kCells},
      {"ds_map_copy", [&](Value& h) {
         const Value from = Builtin("ds_map_create");
         fill(from, 100);
         Builtin("ds_map_copy", {h, from});
       }, kCells},
      {"ds_map_read", [&](Value& h) {
         const Value from = Builtin("ds_map_create");
         Builtin("ds_map_add", {from, key(3, 3), 5.0});
         Builtin("ds_map_read", {h, Builtin("ds_map_write", {from})});
       }, kCells},
      {"a value written in place, noted", [&](Value& h) {
         CDS_Map* map = kfl::fast::map_of(h);
         RValue_SetReal(&map->Find(key(1, 0).raw())->m_value, 77.0);
         map->NoteChange();
       }, kCells},
      {"the map destroyed and another made", [&](Value& h) {
         Builtin("ds_map_destroy", {h});
         h = Builtin("ds_map_create");
         fill(h, 200);
       }, kCells},
  };
  for (const Case& c : cases) {
    Value hash = Builtin("ds_map_create");
    fill(hash, 0);
    agree(hash, c.what);
    ASSERT_EQ(agree(hash, c.what), made(1)) << c.what << ": the cells were not kept";
    c.change(hash);
    EXPECT_EQ(agree(hash, c.what), made(c.made)) << c.what;
    // Then only those whose answer is not kept: text, a marked list.
    int unkept = 0;
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j)
        if (const DsMapEntry* e = kfl::fast::map_of(hash)->Find(key(i, j).raw()))
          unkept += e->m_value.m_kind != VALUE_REAL && e->m_value.m_kind != VALUE_REF;
    EXPECT_EQ(agree(hash, c.what), made(unkept)) << c.what << ": the cells were not kept again";
    Builtin("ds_map_destroy", {hash});
  }
}

TEST_F(Filled, RegionLookupsOfManyWorldsInTurnEachAnswerFromTheirOwnHash) {
  // More worlds than a lookup keeps hashes for, asked in turn, twice over: each answers with its
  // own triangle, the one at its own height.
  std::vector<Value> worlds;
  for (int w = 0; w < 7; ++w) {
    Value world = New("Colmesh");
    Call(world, "add_triangle", {Reals({0, 0, double(w), 10, 0, double(w), 0, 10, double(w)}), New("ColmeshMesh", {S("m")})});
    Call(world, "add_triangle", {Reals({60, 60, 0, 70, 60, 0, 60, 70, 8}), New("ColmeshMesh", {S("far")})});
    Call(world, "subdivide", {100.0});
    worlds.push_back(world);
  }
  for (int round = 0; round < 2; ++round)
    for (size_t w = 0; w < worlds.size(); ++w) {
      const Value region = Call(worlds[w], "get_region", {Reals({1, 1, double(w) - 0.5, 2, 2, double(w) + 0.5})});
      ASSERT_EQ(Show(Builtin("ds_list_size", {region})), "1") << w;
      EXPECT_EQ(Show(Builtin("array_get", {Builtin("ds_list_find_value", {region, 0.0}), 2.0})), std::to_string(w)) << w;
    }
}

TEST_F(Filled, ARegionSizeOfZeroEndsEveryWalk) {
  Value world = New("Colmesh");
  Square(world, -50, -50, 50, 50, 0);
  Call(world, "subdivide", {0.0});
  EXPECT_EQ(Show(Builtin("ds_map_size", {Member(world, "sp_hash")})), "0");
  Value out = Call(world, "cast_ray_ext", {1.0, 2.0, 30.0, 1.0, 2.0, -30.0});
  EXPECT_EQ(Show(Member(out, "is_hit")), "false");
  EXPECT_EQ(Show(Call(world, "capsule_collision", {0.0, 0.0, 0.5, 0.0, 0.0, 1.0, 1.0, 0.0})), "false");
}

TEST_F(Filled, UnhashedCastsAndTheRayCallbacks) {
  Value world = New("Colmesh");
  Square(world, -50, -50, 50, 50, 0);
  Square(world, -50, -50, 50, 50, 10);
  Value out = Call(world, "cast_ray_ext", {1.0, 2.0, 30.0, 1.0, 2.0, -30.0});
  EXPECT_EQ(Show(Member(out, "z")) + Show(Member(out, "is_hit")), "10true");
  Value ray = Reals({1, 2, 30, 1, 2, -30});
  Call(world, "region_cast_ray", {Member(world, "shape_list"), ray});
  EXPECT_EQ(Show(ray), "[1,2,30,1,2,10]");
  // execute_ray_func: the ray triggers no farther from the stop than the stop from the start.
  Value result = New("ColmeshRaycastResult", {4.0, 0.0, 0.0});
  EXPECT_EQ(Show(Member(result, "t")) + Show(Member(result, "intersections")) + Show(Member(result, "nx")), "1[]undefined");
  SetMember(result, "ray", Reals({0, 0, 0, 10, 0, 0}));
  Value near = New("ColmeshShape", {4.0}), far = New("ColmeshShape", {4.0}), solid = New("ColmeshShape");
  for (const Value& s : {near, far, solid}) SetMember(s, "ray_func", Predicate("colmesh_calls"));
  Value hits = Member(result, "intersections");
  Builtin("array_push", {hits, Array({1.0, 0.0, 0.0, 0.0, 0.0, 1.0, near, 0.1})});
  Builtin("array_push", {hits, Array({9.0, 0.0, 0.0, 0.0, 0.0, 1.0, far, 0.9})});
  Builtin("array_push", {hits, Array({4.0, 0.0, 0.0, 0.0, 0.0, 1.0, solid, 0.4})});
  Builtin("array_push", {hits, Array({4.0, 0.0, 0.0, 0.0, 0.0, 1.0, New("ColmeshShape", {4.0}), 0.4})});  // no callback
  PredicateCalls() = 0;
  containers_testing::Recorded().clear();
  Call(result, "execute_ray_func", {1.0, 2.0});
  EXPECT_EQ(containers_testing::Recorded(), "8 ");
  EXPECT_EQ(PredicateCalls(), 1);
}

TEST_F(Filled, ARecordWithoutAPositionReadsItOnlyForADistance) {
  // Made with no arguments, x, y and z are undefined: with nothing hit and no ray nothing reads
  // them; a hit to test does, and the distance's built-in reports them.
  Value result = New("ColmeshRaycastResult");
  PredicateCalls() = 0;
  Call(result, "execute_ray_func", {1.0, 2.0});
  EXPECT_EQ(PredicateCalls(), 0);
  Value shape = New("ColmeshShape", {4.0});
  SetMember(shape, "ray_func", Predicate("colmesh_calls"));
  Builtin("array_push", {Member(result, "intersections"), Array({1.0, 0.0, 0.0, 0.0, 0.0, 1.0, shape, 0.1})});
  EXPECT_EQ(Error(result, "execute_ray_func", {1.0, 2.0}),
            "point_distance_3d argument 4 incorrect type (undefined) expecting a Number (ZQGF)");
  EXPECT_EQ(PredicateCalls(), 0);
}

}  // namespace Colmesh_test
