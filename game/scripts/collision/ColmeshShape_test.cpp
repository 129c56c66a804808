// The shape base, the empty shape and the mesh shape: members, the group bits, the base
// answers and their shared arrays, meshes from buffers, arrays of buffers and file names,
// their boxes and texts, and the construction errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "game/scripts/collision/CollisionTestSupport.h"

namespace ColmeshShape_test {

using containers_testing::PredicateCalls;
using containers_testing::Recorded;
using containers_testing::S;
using kfl::Value;

// t_colmesh_ref(...): counts its calls, answers (0, 0, 0)
KFL_FN(kfl_Script_t_colmesh_ref) {
  kfl::Frame f(code, self, other, result);
  ++PredicateCalls();
  return f.ret(f.array(0.0, 0.0, 0.0));
}

// t_colmesh_far(...): the sphere does not reach
KFL_FN(kfl_Script_t_colmesh_far) {
  kfl::Frame f(code, self, other, result);
  return f.ret(-1.0);
}

// t_colmesh_zeros(...): six zeros, new each time
KFL_FN(kfl_Script_t_colmesh_zeros) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("array_create"_b, 6.0, 0.0));
}

// t_colmesh_counting_regions(...): six copies of the number of calls so far
KFL_FN(kfl_Script_t_colmesh_counting_regions) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("array_create"_b, 6.0, static_cast<double>(++PredicateCalls())));
}

// A recorded argument: reals as %g, bools, structs as {struct}, arrays of them.
std::string Text(const RValue* v) {
  switch (v->m_kind & kKindMask) {
    case VALUE_REAL: {
      char b[32];
      std::snprintf(b, sizeof b, "%g", v->m_real);
      return b;
    }
    case VALUE_BOOL:
      return v->m_real > 0.5 ? "true" : "false";
    case VALUE_OBJECT:
      return "{struct}";
    case VALUE_ARRAY: {
      std::string out = "[";
      for (int i = 0; i < v->m_pArray->Length(); ++i) out += (i ? "," : "") + Text(v->m_pArray->At(i));
      return out + "]";
    }
    default:
      return "?";
  }
}

// t_colmesh_record(...): its arguments, "(a,b) "
KFL_FN(kfl_Script_t_colmesh_record) {
  kfl::Frame f(code, self, other, result);
  std::string text = "(";
  for (int i = 0; i < argc; ++i) text += (i ? "," : "") + Text(argv[i]);
  Recorded() += text + ") ";
  return f.ret();
}

class Shapes : public collision_testing::Collision {
 protected:
  // The triangles of a mesh as text: "[0,0,0,1,0,0,0,1,0]".
  std::string Triangles(const Value& mesh) { return Show(Member(mesh, "triangles")); }
  static bool Same(const Value& a, const Value& b) { return a.raw()->m_pArray == b.raw()->m_pArray; }
};

TEST_F(Shapes, BaseMembersAndGroupBits) {
  struct Make {
    std::vector<Value> args;
    const char* group;
  };
  Value null;
  null.raw()->m_ptr = nullptr;
  null.raw()->m_kind = VALUE_PTR;
  for (const Make& m : std::vector<Make>{{{}, "1"}, {{Value()}, "1"}, {{null}, "1"}, {{0.0}, "0"}, {{5.0}, "5"}}) {
    Value s = New("ColmeshShape", m.args);
    EXPECT_EQ(Show(Member(s, "group")), m.group);
    EXPECT_EQ(Member(s, "type").kind(), VALUE_INT64);
    EXPECT_EQ(Show(Member(s, "type")), "8");
    EXPECT_TRUE(kfl::is_undefined(Member(s, "col_func")));
  }

  // Each call on a shape of the starting group: the group after it, still a real.
  struct Case {
    double group;
    const char* method;
    std::vector<Value> args;
    const char* after;
  };
  const std::vector<Case> cases = {
      {7, "set_solid", {false}, "6"}, {6, "set_solid", {true}, "7"},   {0, "set_solid", {1.0}, "1"},
      {1, "set_trigger", {}, "3"},     {1, "set_ray_trigger", {}, "5"}, {7, "remove_triggers", {}, "1"},
  };
  for (const Case& c : cases) {
    Value s = New("ColmeshShape", {c.group});
    Call(s, c.method, c.args);
    EXPECT_EQ(Show(Member(s, "group")), c.after) << c.method << " on " << c.group;
    EXPECT_EQ(Member(s, "group").kind(), VALUE_REAL) << c.method;
  }

  // set_trigger without a function keeps the one set before; remove_triggers drops both.
  Value s = New("ColmeshShape");
  Value callback = Predicate("colmesh_far");
  Call(s, "set_trigger", {callback});
  Call(s, "set_ray_trigger", {callback});
  Call(s, "set_trigger");
  EXPECT_EQ(Member(s, "col_func").raw()->m_pObj, callback.raw()->m_pObj);
  Call(s, "remove_triggers");
  EXPECT_TRUE(kfl::is_undefined(Member(s, "col_func")));
  EXPECT_TRUE(kfl::is_undefined(Member(s, "ray_func")));
  EXPECT_EQ(Call(s, "to_string").raw()->m_kind, VALUE_STRING);
  EXPECT_EQ(Show(Call(s, "to_string")), "ColMesh shape: None. Group: 1");
}

TEST_F(Shapes, BaseAnswersAndTheirSharedArrays) {
  Value a = New("ColmeshShape"), b = New("ColmeshShape");
  EXPECT_EQ(Show(Call(a, "get_min_max")), "[0,0,0,0,0,0]");
  EXPECT_TRUE(Same(Call(a, "get_min_max"), Call(b, "get_min_max")));
  EXPECT_TRUE(Same(Call(a, "capsule_get_ref"), Call(b, "capsule_get_ref")));
  EXPECT_TRUE(Same(Call(a, "get_closest_point"), Call(b, "get_closest_point")));
  EXPECT_FALSE(Same(Call(a, "capsule_get_ref"), Call(a, "get_closest_point")));
  EXPECT_EQ(Show(Call(a, "get_closest_point")), "[0,0,0]");
  EXPECT_EQ(Show(Call(a, "check_aabb", {0.0, 0.0, 0.0, 1.0, 1.0, 1.0})), "false");
  EXPECT_EQ(Show(Call(a, "get_priority", {0.0, 0.0, 0.0, 1.0})), "1");
  EXPECT_EQ(Show(Call(a, "intersects_cube", {1.0, 0.0, 0.0, 0.0})), "false");
  EXPECT_EQ(Show(Call(a, "displace_sphere", {Value(), 0.0, 0.0, 0.0, 1.0})), "false");

  // A new hit each time, the shape itself at 6.
  Value hit = Call(a, "cast_ray", {Reals({0, 0, 0, 1, 1, 1}), 1.0});
  EXPECT_FALSE(Same(hit, Call(a, "cast_ray", {Reals({0, 0, 0, 1, 1, 1}), 1.0})));
  EXPECT_EQ(Show(hit), "[0,0,0,0,0,1,{struct},1]");
  EXPECT_EQ(hit.raw()->m_pArray->At(6)->m_pObj, a.raw()->m_pObj);

  // capsule_collision: the shape's own reference point and priority decide; height 0 asks for
  // no reference point.
  SetMember(a, "capsule_get_ref", Predicate("colmesh_ref"));
  PredicateCalls() = 0;
  EXPECT_EQ(Show(Call(a, "capsule_collision", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0})), "true");
  EXPECT_EQ(PredicateCalls(), 0);
  EXPECT_EQ(Show(Call(a, "capsule_collision", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 2.0})), "true");
  EXPECT_EQ(PredicateCalls(), 1);
  SetMember(a, "get_priority", Predicate("colmesh_far"));
  EXPECT_EQ(Show(Call(a, "capsule_collision", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 2.0})), "false");
}

TEST_F(Shapes, BaseMoveRefilesOnlyWhenTheRegionBoundsChange) {
  // A stand-in world: region bounds from its own get_regions, a record of the refiling calls.
  Value world = New("ColmeshShape");
  SetMember(world, "remove_shape_from_subdiv", Predicate("colmesh_record"));
  SetMember(world, "add_shape_to_subdiv", Predicate("colmesh_record"));
  Value s = New("ColmeshShape");
  SetMember(world, "get_regions", Predicate("colmesh_zeros"));
  Recorded().clear();
  Call(s, "move", {world, 1.0, 2.0, 3.0});
  EXPECT_EQ(Show(Member(s, "x")) + Show(Member(s, "y")) + Show(Member(s, "z")), "123");
  EXPECT_EQ(Recorded(), "");

  SetMember(world, "get_regions", Predicate("colmesh_counting_regions"));
  PredicateCalls() = 0;
  Call(s, "move", {world, 4.0, 5.0, 6.0});
  EXPECT_EQ(Recorded(), "({struct},[1,1,1,1,1,1]) ({struct},[2,2,2,2,2,2],false) ");

  // A block writes the translation of its matrix and makes no x, y, z.
  Value block = New("ColmeshShape");
  SetMember(block, "type", kfl::int64(6));
  SetMember(block, "M", Builtin("matrix_build_identity"));
  SetMember(world, "get_regions", Predicate("colmesh_zeros"));
  Call(block, "move", {world, 4.0, 5.0, 6.0});
  EXPECT_EQ(Show(Member(block, "M")), "[1,0,0,0,0,1,0,0,0,0,1,0,4,5,6,1]");
  EXPECT_TRUE(Missing(Member(block, "x")));
}

TEST_F(Shapes, EmptyShape) {
  Value a = New("ColmeshNone"), b = New("ColmeshNone"), five = New("ColmeshNone", {5.0});
  EXPECT_EQ(Show(Member(a, "type")) + "/" + Show(Member(a, "group")) + "/" + Show(Member(five, "group")), "8/0/5");
  EXPECT_EQ(Member(a, "type").kind(), VALUE_INT64);
  EXPECT_FALSE(Same(Call(a, "get_min_max"), Call(a, "get_min_max")));
  EXPECT_EQ(Show(Call(a, "get_min_max")), "[0,0,0,0,0,0]");
  EXPECT_TRUE(Same(Call(a, "capsule_get_ref"), Call(b, "capsule_get_ref")));
  EXPECT_TRUE(Same(Call(a, "get_closest_point"), Call(b, "get_closest_point")));
  EXPECT_FALSE(Same(Call(a, "capsule_get_ref"), Call(a, "get_closest_point")));
  const std::vector<std::pair<const char*, const char*>> answers = {
      {"capsule_collision", "false"}, {"_displace", "undefined"}, {"add_shape_to_subdiv", "0"}, {"cast_ray", "false"},
      {"displace_sphere", "false"},   {"get_priority", "-1"},      {"intersects_cube", "false"}};
  for (const auto& [method, answer] : answers) EXPECT_EQ(Show(Call(a, method, {1.0, 2.0, 3.0})), answer) << method;
  // Not built on the base: none of its other operations.
  for (const char* missing : {"set_solid", "set_trigger", "remove_triggers", "move", "check_aabb", "debug_draw", "to_string"})
    EXPECT_TRUE(Missing(Member(a, missing))) << missing;
  EXPECT_TRUE(Missing(Member(a, "col_func")));
}

TEST_F(Shapes, MeshFromNothingBuffersArraysAndFiles) {
  const int buffers = LiveBuffers();
  Value map = Global("ColMeshMeshMap");
  const double before = Builtin("ds_map_size", {map}).raw()->m_real;
  Value empty = New("ColmeshMesh");
  EXPECT_EQ(Show(Member(empty, "name")), "mesh" + Show(Value(before)));
  EXPECT_EQ(Show(Member(empty, "group")) + Show(Member(empty, "type")) + Show(Member(empty, "submeshes")), "100");
  EXPECT_EQ(Member(empty, "type").kind(), VALUE_INT64);
  EXPECT_EQ(Show(Member(empty, "triangles")) + Show(Member(empty, "matrix")) + Show(Member(empty, "triangle")), "[]-1-1");
  EXPECT_TRUE(Exists(Member(empty, "shape_list"), 2));
  EXPECT_EQ(Builtin("ds_map_find_value", {map, Member(empty, "name")}).raw()->m_pObj, empty.raw()->m_pObj);

  // 250 bytes: two triangles, the last 34 bytes ignored; the given buffer stays.
  const int32_t b250 = ModelBuffer({0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0, 3, 0, 0, 2, 1, 0}, 34);
  Value two = New("ColmeshMesh", {S("two"), static_cast<double>(b250)});
  EXPECT_EQ(Triangles(two), "[[0,0,0,1,0,0,0,1,0],[2,0,0,3,0,0,2,1,0]]");
  EXPECT_TRUE(Buffer_Get(b250));

  // An array of 108 and 216 bytes: three triangles in order; both buffers stay, the joined one
  // does not.
  const int32_t b1 = ModelBuffer({0, 0, 0, 1, 0, 0, 0, 1, 0});
  const int32_t b2 = ModelBuffer({1, 1, 1, 2, 1, 1, 1, 2, 1, 5, 5, 5, 6, 5, 5, 5, 6, 5});
  Value three = New("ColmeshMesh", {S("three"), Array({static_cast<double>(b1), static_cast<double>(b2)})});
  EXPECT_EQ(Triangles(three), "[[0,0,0,1,0,0,0,1,0],[1,1,1,2,1,1,1,2,1],[5,5,5,6,5,5,5,6,5]]");
  EXPECT_TRUE(Buffer_Get(b1) && Buffer_Get(b2));
  EXPECT_EQ(LiveBuffers(), buffers + 3);
  EXPECT_EQ(Triangles(New("ColmeshMesh", {S("none"), Array()})), "[]");

  // A matrix moves every vertex once, in single precision; an identity changes nothing.
  Value moved = New("ColmeshMesh", {S("moved"), static_cast<double>(b1), Builtin("matrix_build", {1.0, 2.0, 3.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0})});
  EXPECT_EQ(Triangles(moved), "[[1,2,3,2,2,3,1,3,3]]");
  EXPECT_EQ(Show(Member(moved, "matrix")), "-1");
  EXPECT_EQ(Triangles(New("ColmeshMesh", {S("same"), static_cast<double>(b1), Builtin("matrix_build_identity")})),
            "[[0,0,0,1,0,0,0,1,0]]");

  // A file name goes through the OBJ reader, and its buffer goes with the construction.
  EXPECT_EQ(Triangles(New("ColmeshMesh", {S("file"), S("wedge.obj")})), "[[0,0,0,1,0,0,0,1,0]]");
  EXPECT_EQ(LiveBuffers(), buffers + 3);

  // A second mesh of a name takes its place in the map; the first keeps working.
  Value again = New("ColmeshMesh", {S("two"), static_cast<double>(b1)});
  EXPECT_EQ(Builtin("ds_map_find_value", {map, S("two")}).raw()->m_pObj, again.raw()->m_pObj);
  EXPECT_EQ(Show(Call(two, "to_string")), "ColMesh shape: Mesh. Group: 1. Triangles: 2. SubMeshes: 0");
  for (int32_t b : {b250, b1, b2}) Buffer_Free(b);
}

TEST_F(Shapes, MeshConstructionErrorsLeaveTheMeshInTheMap) {
  const int buffers = LiveBuffers();
  Value map = Global("ColMeshMeshMap");
  struct Case {
    const char* name;
    Value mesh;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"bad0", -1.0, "Error in function colmesh_mesh: Could not add given mesh '-1' to colmesh!"},
      {"bad1", std::nan(""), "Error in function colmesh_mesh: Could not add given mesh 'NaN' to colmesh!"},
      {"bad2", S("missing.obj"), "ERROR in buffer_create_obj: File with name does not exist: missing.obj"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NewError("ColmeshMesh", {S(c.name), c.mesh}), c.message) << c.name;
    Value mesh = Builtin("ds_map_find_value", {map, S(c.name)});
    ASSERT_EQ(mesh.kind(), VALUE_OBJECT) << c.name;
    EXPECT_EQ(Show(Member(mesh, "triangles")), "[]") << c.name;
  }
  EXPECT_EQ(LiveBuffers(), buffers);
}

TEST_F(Shapes, MeshBoxesTextAndFreeze) {
  Value mesh = New("ColmeshMesh", {S("box")});
  Value other = New("ColmeshMesh", {S("other")});
  SetMember(mesh, "triangle", Entry({0, 0, 0, 1, 0, 0, 0, 2, -1}, mesh));
  SetMember(other, "triangle", Entry({5, 5, 5, 6, 5, 5, 5, 6, 5}, other));
  Value box = Call(mesh, "get_min_max");
  EXPECT_EQ(Show(box), "[0,0,-1,1,2,0]");
  EXPECT_TRUE(Same(box, Call(other, "get_min_max")));
  EXPECT_EQ(Show(box), "[5,5,5,6,6,5]");

  // Strict on every axis: a box that only touches the triangle's bounds misses it.
  struct Case {
    std::vector<double> box;
    const char* answer;
  };
  const std::vector<Case> cases = {
      {{1, 0, 0, 2, 1, 1}, "false"},          {{0.5, 0.5, -0.5, 2, 1, 1}, "true"},
      {{-1, -1, -2, 0.000001, 3, 1}, "false"}, {{-1, -1, -2, 0.001, 3, 1}, "true"},
      {{-1, 2, -2, 3, 3, 1}, "false"},         {{-1, -1, 0, 3, 3, 1}, "false"},
      {{-1, -1, -3, 3, 3, -1}, "false"},       {{-5, -5, -5, 5, 5, 5}, "true"},
  };
  for (const Case& c : cases) {
    std::vector<Value> args(c.box.begin(), c.box.end());
    EXPECT_EQ(Show(Call(mesh, "check_aabb", args)), c.answer) << Show(Reals(c.box));
  }

  // The text of a mesh of twelve triangles a world has added once; freeze lets them go.
  std::vector<float> twelve;
  for (int i = 0; i < 12; ++i) twelve.insert(twelve.end(), {0, 0, float(i), 1, 0, float(i), 0, 1, float(i)});
  const int32_t b = ModelBuffer(twelve);
  Value cube = New("ColmeshMesh", {S("cube"), static_cast<double>(b)});
  SetMember(cube, "submeshes", 1.0);
  EXPECT_EQ(Show(Call(cube, "to_string")), "ColMesh shape: Mesh. Group: 1. Triangles: 12. SubMeshes: 1");
  Value list = Member(cube, "shape_list");
  Call(cube, "freeze");
  EXPECT_EQ(Show(Call(cube, "to_string")), "ColMesh shape: Mesh. Group: 1. Triangles: 0. SubMeshes: 1");
  EXPECT_FALSE(Exists(list, 2));
  EXPECT_EQ(Show(Member(cube, "shape_list")), Show(list));
  Buffer_Free(b);
}

}  // namespace ColmeshShape_test

namespace ColmeshShape_test {

// The mesh's per-triangle queries, each asked of a triangle a world made (so with its real
// normal) through the world's get_shape.
class MeshQueries : public Shapes {
 protected:
  void SetUp() override {
    Shapes::SetUp();
    world = New("Colmesh");
  }
  Value Triangle(const std::vector<double>& corners) {
    Value entry = Call(world, "add_triangle", {Reals(corners)});
    EXPECT_EQ(entry.kind(), VALUE_ARRAY);
    return Call(world, "get_shape", {entry});
  }
  std::string Ask(const Value& shape, const char* method, const std::vector<double>& args) {
    return Show(Call(shape, method, std::vector<Value>(args.begin(), args.end())));
  }
  Value world;
};

TEST_F(MeshQueries, CubeIntersectionEdgeCases) {
  struct Case {
    const char* what;
    std::vector<double> corners, cube;  // hsize, x, y, z
    bool meets;
  };
  const std::vector<Case> cases = {
      {"inside", {-0.5, -0.5, 0, 0.5, -0.5, 0, 0, 0.5, 0.2}, {1, 0, 0, 0}, true},
      {"beyond +x", {1.1, 0, 0, 2, 0, 0, 1.5, 1, 0}, {1, 0, 0, 0}, false},
      {"touching the -x face", {-3, 0, -0.5, -1, 0, -0.5, -3, 0.5, 0.5}, {1, 0, 0, 0}, true},
      {"covering the cube in its plane", {-10, -10, 0, 10, -10, 0, 0, 10, 0}, {1, 0, 0, 0}, true},
      {"plane beyond the far corner", {10, 0, 0, 0, 10, 0, 0, 0, 10}, {1, 0, 0, 0}, false},
      {"beside an edge", {1.5, 0.8, 0, 0.8, 1.5, 0, 3, 3, 0}, {1, 0, 0, 0}, false},
      {"point cube on the triangle", {-1, -1, 0, 1, -1, 0, 0, 1, 0}, {0, 0, 0, 0}, true},
      {"point cube beside it", {-1, -1, 0, 1, -1, 0, 0, 1, 0}, {0, 0, 2, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(Triangle(c.corners), "intersects_cube", c.cube), c.meets ? "true" : "false") << c.what;
}

TEST_F(MeshQueries, RayCastsFromBothSides) {
  Value shape = Triangle({0, 0, 0, 4, 0, 0, 0, 4, 0});  // normal (0, 0, 1)
  Value entry = Member(shape, "triangle");
  struct Case {
    std::vector<double> ray;
    const char* hit;
  };
  const std::vector<Case> cases = {
      {{1, 1, 5, 1, 1, -5}, "[1,1,0,0,0,1,{entry},0.5]"},     // from the front
      {{1, 1, -5, 1, 1, 5}, "[1,1,0,-0,-0,-1,{entry},0.5]"},  // through the back face
      {{1, 1, 2, 1, 1, 0}, "[1,1,0,0,0,1,{entry},1]"},        // ending on the plane
      {{1, 1, 2, 1, 1, 0.001}, "false"},                      // short of it
      {{1, 1, 0, 3, 1, 0}, "false"},                          // in the plane
      {{1, 1, 1, 1, 1, 1}, "false"},                          // no length
      {{2, 0, 1, 2, 0, -1}, "[2,0,0,0,0,1,{entry},0.5]"},     // on an edge, inside it
      {{5, 0, 1, 5, 0, -1}, "false"},                         // on the edge's line, past its end
      {{3, 3, 1, 3, 3, -1}, "false"},                         // outside
  };
  for (const Case& c : cases) {
    Value hit = Call(shape, "cast_ray", {Reals(c.ray)});
    std::string text = Show(hit);
    if (hit.kind() == VALUE_ARRAY) {
      EXPECT_EQ(Builtin("array_get", {hit, 6.0}).raw()->m_pArray, entry.raw()->m_pArray);
      const size_t at = text.find("[0,0,0,4,0,0,0,4,0,0,0,1,{struct}]");
      if (at != std::string::npos) text.replace(at, 34, "{entry}");
    }
    EXPECT_EQ(text, c.hit) << Show(Reals(c.ray));
    EXPECT_EQ(Show(Call(shape, "cast_ray", {Reals(c.ray), 4.0})), Show(hit));  // any mask
  }
}

TEST_F(MeshQueries, PrioritiesClosestPointsAndReferencePoints) {
  Value shape = Triangle({0, 0, 0, 4, 0, 0, 0, 4, 0});
  struct Case {
    const char* method;
    std::vector<double> args;
    const char* answer;
  };
  const std::vector<Case> cases = {
      {"get_priority", {1, 1, 0.5, 1}, "0.25"},  // over the inside
      {"get_priority", {1, 1, 0, 1}, "0"},
      {"get_priority", {1, 1, 1, 1}, "1"},  // |q| equal to the radius
      {"get_priority", {1, 1, 1.5, 1}, "-1"},
      {"get_priority", {2, -3, 0, 1}, "9"},   // 3 out in the plane
      {"get_priority", {5, -1, 0, 2}, "2"},   // beyond A->B first, clamped to B
      {"get_priority", {2, 0, 0.5, 1}, "0.25"},  // straight above an edge: not outside it
      {"get_closest_point", {1, 1, 7}, "[1,1,0]"},
      {"get_closest_point", {2, -3, 1}, "[2,0,0]"},
      {"get_closest_point", {-1, -3, 0}, "[0,0,0]"},
      {"get_closest_point", {6, -1, 0}, "[4,0,0]"},  // past B: answered from A->B
      {"capsule_get_ref", {1, 1, -2, 0, 0, 1, 5}, "[1,1,0]"},   // crossing inside
      {"capsule_get_ref", {6, 6, -2, 0, 0, 1, 5}, "[6,6,0]"},   // crossing outside: the nearest point's height
      {"capsule_get_ref", {6, 6, 1, 0, 0, 1, 5}, "[6,6,1]"},    // ... clamped to the base
      {"capsule_get_ref", {1, 1, 3, 1, 0, 0, 5}, "[1,1,3]"},    // parallel, A below the base
      {"capsule_get_ref", {-9, 1, 3, 1, 0, 0, 5}, "[-4,1,3]"},  // parallel, A beyond the top
      {"capsule_get_ref", {1, 1, -2, 0, 0, 1, 0}, "[1,1,-2]"},  // height 0
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(shape, c.method, c.args), c.answer) << c.method << " " << Show(Reals(c.args));
  // The shared answers.
  Value first = Call(shape, "get_closest_point", {1.0, 1.0, 1.0});
  Value second = Call(Triangle({0, 0, 5, 1, 0, 5, 0, 1, 5}), "get_closest_point", {0.2, 0.2, 0.0});
  EXPECT_EQ(first.raw()->m_pArray, second.raw()->m_pArray);
  EXPECT_EQ(Show(first), "[0.2,0.2,5]");
  EXPECT_NE(Call(shape, "capsule_get_ref", {1.0, 1.0, 0.0, 0.0, 0.0, 1.0, 1.0}).raw()->m_pArray, first.raw()->m_pArray);
}

TEST_F(MeshQueries, SphereDisplacementThroughARecordingCollider) {
  Value shape = Triangle({0, 0, 0, 4, 0, 0, 0, 4, 0});
  Value collider = New("ColmeshShape");
  SetMember(collider, "displace", Predicate("colmesh_record"));
  struct Case {
    std::vector<double> sphere;  // x, y, z, radius
    const char* pushed;          // the collider's calls; "" for none
    const char* answer;
  };
  const std::vector<Case> cases = {
      {{1, 1, 2.5, 2}, "", "false"},                  // wholly above
      {{1, 1, 0.5, 2}, "(0,0,1.5) ", "undefined"},    // above the inside: n (R - h)
      {{1, 1, -0.5, 2}, "(-0,-0,-1.5) ", "undefined"},  // below it: n (h - R)
      {{1, 1, 0, 2}, "(0,0,0) ", "undefined"},        // in the plane: sign 0
      {{2, -1.5, 0, 2}, "(0,-0.5,0) ", "undefined"},  // beyond A->B, pushed from the edge
      {{2, -2, 0, 2}, "", "false"},                   // exactly R from the edge
      {{4.4, -0.3, 0, 1}, "(0.4,-0.3,0) ", "undefined"},  // past B off the end of A->B: from B
  };
  for (const Case& c : cases) {
    Recorded().clear();
    std::vector<Value> args = {collider};
    for (double v : c.sphere) args.push_back(v);
    EXPECT_EQ(Show(Call(shape, "displace_sphere", args)), c.answer) << Show(Reals(c.sphere));
    EXPECT_EQ(Recorded(), c.pushed) << Show(Reals(c.sphere));
  }
}

}  // namespace ColmeshShape_test
