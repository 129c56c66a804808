// The dynamic shape: its matrix rules, moving it in a hashed world, its world box, box and
// capsule tests, priorities and debug drawing, and the queries it takes into local space,
// each asked of a spy shape (members that record what they are asked and answer what the
// test set), of a real world, or through a recording collider.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/scripts/collision/CollisionTestSupport.h"

namespace ColmeshDynamic_test {

using containers_testing::Recorded;
using containers_testing::S;
using kfl::Value;

// A recorded value: reals to four places (a single-precision -0.0000001 is 0), bools, structs
// as {struct}, arrays of them.
std::string Text(const RValue* v) {
  switch (v->m_kind & kKindMask) {
    case VALUE_REAL: {
      char b[32];
      std::snprintf(b, sizeof b, "%.4g", std::fabs(v->m_real) < 5e-5 ? 0.0 : v->m_real);
      return b;
    }
    case VALUE_BOOL:
      return v->m_real > 0.5 ? "true" : "false";
    case VALUE_UNDEFINED:
      return "undefined";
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
std::string Text(const Value& v) { return Text(v.raw()); }

// The spy's records: "method(a,b) ".
void Note(const char* method, int argc, RValue** argv) {
  std::string text = std::string(method) + "(";
  for (int i = 0; i < argc; ++i) text += (i ? "," : "") + Text(argv[i]);
  Recorded() += text + ") ";
}

// t_dyn_box(): the spy's member `box`
KFL_FN(kfl_Script_t_dyn_box) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["box"_v]);
}

// t_dyn_capsule(...): recorded; answers the spy's member `answer`
KFL_FN(kfl_Script_t_dyn_capsule) {
  kfl::Frame f(code, self, other, result);
  Note("capsule", argc, argv);
  return f.ret(f["answer"_v]);
}

// t_dyn_ray(ray, mask): recorded; answers `answer`
KFL_FN(kfl_Script_t_dyn_ray) {
  kfl::Frame f(code, self, other, result);
  Note("ray", argc, argv);
  return f.ret(f["answer"_v]);
}

// t_dyn_priority(x, y, z, radius): recorded; answers `answer`
KFL_FN(kfl_Script_t_dyn_priority) {
  kfl::Frame f(code, self, other, result);
  Note("priority", argc, argv);
  return f.ret(f["answer"_v]);
}

// t_dyn_point(...): recorded; answers `answer` (the closest and reference points)
KFL_FN(kfl_Script_t_dyn_point) {
  kfl::Frame f(code, self, other, result);
  Note("point", argc, argv);
  return f.ret(f["answer"_v]);
}

// t_dyn_cube(...): recorded; answers true
KFL_FN(kfl_Script_t_dyn_cube) {
  kfl::Frame f(code, self, other, result);
  Note("cube", argc, argv);
  return f.ret(true);
}

// t_dyn_push(col, x, y, z, radius): the collider's radius and height as it is pushed, then the
// arguments; answers `answer`
KFL_FN(kfl_Script_t_dyn_push) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Recorded() += "col " + Text(f.get(a[0], "radius"_v)) + "/" + Text(f.get(a[0], "height"_v)) + " ";
  Note("push", argc, argv);
  return f.ret(f["answer"_v]);
}

// t_dyn_draw(...): recorded with the world matrix it draws under
KFL_FN(kfl_Script_t_dyn_draw) {
  kfl::Frame f(code, self, other, result);
  Note("draw", argc, argv);
  Recorded() += "under " + Text(f.builtin("matrix_get"_b, 2.0)) + " ";
  return f.ret();
}

// t_dyn_throw(...): throws
KFL_FN(kfl_Script_t_dyn_throw) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value("spy failed"_s);
}

// t_dyn_cast_ext(...): recorded; a world's cast that must not run
KFL_FN(kfl_Script_t_dyn_cast_ext) {
  kfl::Frame f(code, self, other, result);
  Note("cast_ray_ext", argc, argv);
  return f.ret();
}

// t_dyn_transform(M, s): the stand-in collider's transform, its lengths divided by s
KFL_FN(kfl_Script_t_dyn_transform) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Recorded() += "transform(" + Text(a[1].raw()) + ") ";
  f["radius"_v] /= a[1];
  f["height"_v] /= a[1];
  return f.ret();
}

// t_dyn_avoid(world): recorded with the nesting depth; answers `answer`
KFL_FN(kfl_Script_t_dyn_avoid) {
  kfl::Frame f(code, self, other, result);
  Note("avoid", argc, argv);
  Recorded() += "depth " + Text(f.global("ColMeshRecursionCounter"_v)) + " ";
  return f.ret(f["answer"_v]);
}

class Dynamic : public collision_testing::Collision {
 protected:
  // A shape whose every query the dynamic shape asks is recorded; its box is `box`.
  Value Spy(const std::vector<double>& box = {-1, -1, -1, 1, 1, 1}) {
    Value s = New("ColmeshShape");
    SetMember(s, "box", Reals(box));
    SetMember(s, "answer", true);
    const std::pair<const char*, const char*> methods[] = {
        {"get_min_max", "dyn_box"},      {"capsule_collision", "dyn_capsule"}, {"cast_ray", "dyn_ray"},
        {"get_priority", "dyn_priority"}, {"get_closest_point", "dyn_point"},   {"capsule_get_ref", "dyn_point"},
        {"intersects_cube", "dyn_cube"},  {"displace_sphere", "dyn_push"},      {"debug_draw", "dyn_draw"}};
    for (const auto& [method, spy] : methods) SetMember(s, method, Predicate(spy));
    return s;
  }
  // A matrix of three axes and a translation.
  Value Matrix(std::vector<double> x, std::vector<double> y, std::vector<double> z, std::vector<double> t = {0, 0, 0}) {
    return Reals({x[0], x[1], x[2], 0, y[0], y[1], y[2], 0, z[0], z[1], z[2], 0, t[0], t[1], t[2], 1});
  }
  Value Scaled(double s, std::vector<double> t = {0, 0, 0}) { return Matrix({s, 0, 0}, {0, s, 0}, {0, 0, s}, t); }
  Value Dyn(const Value& shape, const Value& matrix) { return New("ColmeshDynamic", {shape, matrix}); }
  std::string Ask(const Value& shape, const char* method, std::vector<Value> args = {}) {
    Recorded().clear();
    return Text(Call(shape, method, std::move(args)));
  }
  static bool Same(const Value& a, const Value& b) { return a.raw()->m_pArray == b.raw()->m_pArray; }
  double Depth() { return Global("ColMeshRecursionCounter").raw()->m_real; }

  // A world hashed in regions of 100 with a floor, and every region's key and size, in order.
  Value HashedWorld() {
    Value world = New("Colmesh");
    Call(world, "add_triangle", {Reals({-300, -300, 0, 300, -300, 0, 0, 300, 0})});
    Call(world, "subdivide", {100.0});
    return world;
  }
  std::string Regions(const Value& world, const Value& shape) {
    Value hash = Member(world, "sp_hash");
    std::vector<std::string> cells;
    for (Value key = Builtin("ds_map_find_first", {hash}); !kfl::is_undefined(key); key = Builtin("ds_map_find_next", {hash, key})) {
      Value list = Builtin("ds_map_find_value", {hash, key});
      if (Builtin("ds_list_find_index", {list, shape}).raw()->m_real >= 0) cells.push_back(kfl::text(key));
    }
    std::sort(cells.begin(), cells.end());
    std::string out;
    for (const std::string& c : cells) out += c + " ";
    return out;
  }
};

TEST_F(Dynamic, ConstructionAndMembers) {
  Value spy = Spy({0, 0, 0, 2, 4, 6});
  Value identity = Builtin("matrix_build_identity");
  Value d = Dyn(spy, identity);
  EXPECT_EQ(Member(d, "type").kind(), VALUE_INT64);
  EXPECT_EQ(Show(Member(d, "type")) + "/" + Show(Member(d, "group")) + "/" + Show(Member(d, "colmesh")), "7/1/-1");
  EXPECT_EQ(Member(d, "shape").raw()->m_pObj, spy.raw()->m_pObj);
  for (const char* m : {"M", "I", "pI"}) {
    EXPECT_EQ(Text(Member(d, m)), "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]") << m;  // I's translation is -0
    EXPECT_FALSE(Same(Member(d, m), identity)) << m;
  }
  EXPECT_FALSE(Same(Member(d, "M"), Member(d, "I")) || Same(Member(d, "I"), Member(d, "pI")));
  EXPECT_EQ(Show(Member(d, "scale")) + "/" + Show(Member(d, "moving")), "1/false");
  EXPECT_EQ(Show(Member(d, "minMax")), "[0,0,0,2,4,6]");
  EXPECT_EQ(Show(Member(New("ColmeshDynamic", {spy, identity, 5.0}), "group")), "5");
  // The base's own methods stay; set_matrix is the dynamic shape's.
  EXPECT_EQ(Show(Call(d, "to_string")), "ColMesh shape: None. Group: 1");
  Call(d, "set_solid", {false});
  EXPECT_EQ(Show(Member(d, "group")), "0");
}

TEST_F(Dynamic, SetMatrixRebuildsAUniformScaleTimesATurn) {
  struct Case {
    const char* what;
    std::vector<double> x, y, z;
    const char* M;  // the axes and translation after the call
    const char* scale;
  };
  const std::vector<Case> cases = {
      {"axes 2, 3, 4", {2, 0, 0}, {0, 3, 0}, {0, 0, 4}, "[2,0,0,0,0,2,0,0,0,0,2,0,1,2,3,1]", "2"},
      {"sheared", {2, 0, 0}, {1, 2, 0}, {0, 0, 1}, "[2,0,0,0,0,2,0,0,0,0,2,0,1,2,3,1]", "2"},
      {"sheared and turned", {0, 3, 0}, {-1, 1, 0}, {0, 0, 7}, "[0,3,0,0,-3,0,0,0,0,0,3,0,1,2,3,1]", "3"},
      {"mirrored", {1, 0, 0}, {0, 1, 0}, {0, 0, -5}, "[1,0,0,0,0,1,0,0,0,0,-1,0,1,2,3,1]", "1"},
      {"third axis ignored but its side", {1, 0, 0}, {0, 1, 0}, {4, 4, 0.5}, "[1,0,0,0,0,1,0,0,0,0,1,0,1,2,3,1]", "1"},
  };
  for (const Case& c : cases) {
    Value d = Dyn(Spy(), Builtin("matrix_build_identity"));
    Value given = Matrix(c.x, c.y, c.z, {1, 2, 3});
    for (int k : {3, 7, 11}) Builtin("array_set", {given, double(k), 9.0});  // not kept
    EXPECT_EQ(Ask(d, "set_matrix", {given}), "undefined") << c.what;
    EXPECT_EQ(Text(Member(d, "M")), c.M) << c.what;
    EXPECT_EQ(Show(Member(d, "scale")), c.scale) << c.what;
    EXPECT_FALSE(Same(Member(d, "M"), given)) << c.what;
    // I is M's inverse: M then I gives the point back.
    Value p = Builtin("matrix_transform_vertex", {Member(d, "M"), 0.5, -2.0, 7.0});
    Value q = Builtin("matrix_transform_vertex", {Member(d, "I"), kfl::at(p, 0), kfl::at(p, 1), kfl::at(p, 2)});
    EXPECT_EQ(Text(q), "[0.5,-2,7]") << c.what;
    EXPECT_EQ(Show(Member(d, "moving")), "true") << c.what;
  }
}

TEST_F(Dynamic, RejectedAndRefusedMatricesKeepTheOldInverse) {
  struct Case {
    const char* what;
    std::vector<double> x, y, z;
    const char* answer;
    const char* M;  // as the call leaves it
    bool logs;
  };
  const std::vector<Case> cases = {
      {"second axis parallel", {1, 0, 0}, {3, 0, 0}, {0, 0, 1}, "false", "[1,0,0,0,0,0,0,0,0,0,1,0,4,0,0,1]", false},
      {"second axis zero", {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, "false", "[1,0,0,0,0,0,0,0,0,0,1,0,4,0,0,1]", false},
      {"first axis zero", {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, "false", "[0,0,0,0,0,1,0,0,0,0,1,0,4,0,0,1]", false},
      {"third axis zero", {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, "undefined", "[1,0,0,0,0,1,0,0,0,0,0,0,4,0,0,1]", true},
  };
  for (const Case& c : cases) {
    for (bool moving : {false, true}) {
      Value world = HashedWorld();
      Value d = Call(world, "add_dynamic", {Spy(), Scaled(2, {20, 20, 20})});
      const std::string regions = Regions(world, d), I = Text(Member(d, "I")), pI = Text(Member(d, "pI"));
      ASSERT_NE(regions, "");
      testing::internal::CaptureStdout();
      EXPECT_EQ(Ask(d, "set_matrix", {Matrix(c.x, c.y, c.z, {4, 0, 0}), moving}), c.answer) << c.what;
      EXPECT_EQ(testing::internal::GetCapturedStdout(),
                c.logs ? "Error in function colmesh_matrix_invert_fast: The determinant is zero.\n" : "")
          << c.what;
      EXPECT_EQ(Text(Member(d, "M")), c.M) << c.what;
      EXPECT_EQ(Show(Member(d, "moving")), moving ? "true" : "false") << c.what;
      EXPECT_EQ(Text(Member(d, "I")), I) << c.what;
      if (c.logs) continue;  // a refused inverse still re-files the shape
      EXPECT_EQ(Show(Member(d, "scale")), "2") << c.what;
      EXPECT_EQ(Text(Member(d, "pI")), pI) << c.what;
      EXPECT_EQ(Regions(world, d), regions) << c.what;
    }
  }
}

TEST_F(Dynamic, MoveAndRegionBookkeeping) {
  // Turned 90 degrees about z, scale 2, at (5, 5, 5); no world.
  Value d = Dyn(Spy(), Matrix({0, 2, 0}, {-2, 0, 0}, {0, 0, 2}, {5, 5, 5}));
  const std::string before = Text(Member(d, "I"));
  EXPECT_EQ(Ask(d, "move", {-1.0, 1.0, 2.0, 3.0}), "undefined");
  EXPECT_EQ(Text(Member(d, "M")), "[0,2,0,0,-2,0,0,0,0,0,2,0,1,2,3,1]");
  EXPECT_EQ(Show(Member(d, "scale")) + "/" + Show(Member(d, "moving")), "2/true");
  EXPECT_EQ(Text(Member(d, "pI")), before);
  EXPECT_EQ(Text(Builtin("matrix_transform_vertex", {Member(d, "I"), 1.0, 2.0, 3.0})), "[0,0,0]");

  // In a hashed world: a matrix whose box keeps its region bounds leaves the lists as they were
  // (moving or not), while the world's bounds still widen.
  Value world = HashedWorld();
  Value spy = Spy();
  Value s = Call(world, "add_dynamic", {spy, Scaled(1, {150, 150, 50})});
  EXPECT_EQ(Member(s, "colmesh").raw()->m_pObj, world.raw()->m_pObj);
  const std::string regions = Regions(world, s);
  EXPECT_EQ(regions, "1,1,0 ");
  EXPECT_EQ(Show(Member(world, "maximum")), "[300,300,51]");
  for (bool moving : {true, false}) {
    Call(s, "set_matrix", {Scaled(1, {150, 150, 70}), moving});
    EXPECT_EQ(Regions(world, s), regions) << moving;
  }
  EXPECT_EQ(Show(Member(world, "maximum")), "[300,300,71]");
  EXPECT_EQ(Show(Member(s, "minMax")), "[149,149,69,151,151,71]");

  // Across a boundary: a moving shape goes into every cell of its bounds untested, a placed one
  // only where its cube test passes.
  Call(s, "move", {world, 250.0, 250.0, 50.0});
  EXPECT_EQ(Regions(world, s), "2,2,0 2,2,1 2,3,0 2,3,1 3,2,0 3,2,1 3,3,0 3,3,1 ");
  Call(s, "set_matrix", {Scaled(1, {150, 150, 50}), false});
  EXPECT_EQ(Regions(world, s), "1,1,0 ");
}

TEST_F(Dynamic, WorldBoxesAndTheBoxTest) {
  const double r2 = std::sqrt(2.0);
  struct Case {
    const char* what;
    std::vector<double> local;
    Value matrix;
    std::vector<double> box;
  };
  const std::vector<Case> cases = {
      {"unit cube turned 45 degrees", {-1, -1, -1, 1, 1, 1}, Builtin("matrix_build", {10.0, 0.0, 0.0, 0.0, 0.0, 45.0, 1.0, 1.0, 1.0}),
       {10 - r2, -r2, -1, 10 + r2, r2, 1}},
      {"off the local origin", {0, 0, 0, 2, 2, 2}, Scaled(1, {5, 5, 5}), {5, 5, 5, 7, 7, 7}},
      {"scale 2", {0, 0, 0, 2, 2, 2}, Scaled(2), {0, 0, 0, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    Value d = Dyn(Spy(c.local), c.matrix);
    Value box = Call(d, "get_min_max");
    EXPECT_TRUE(Same(box, Member(d, "minMax"))) << c.what;
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(kfl::at(box, k).raw()->m_real, c.box[k], 1e-5) << c.what << " " << k;
  }

  // Strict on every side: a box that only touches a face does not overlap.
  Value d = Dyn(Spy(), Scaled(1, {10, 0, 0}));  // [9,-1,-1,11,1,1]
  struct Box {
    std::vector<double> box;
    const char* answer;
  };
  for (const Box& b : std::vector<Box>{{{11, -1, -1, 12, 1, 1}, "false"},
                                       {{10.5, 0, 0, 12, 1, 1}, "true"},
                                       {{0, 0, 0, 9, 1, 1}, "false"},
                                       {{0, 0, 0, 9.1, 1, 1}, "true"},
                                       {{9, -1, 1, 11, 1, 3}, "false"}})
    EXPECT_EQ(Ask(d, "check_aabb", std::vector<Value>(b.box.begin(), b.box.end())), b.answer) << Text(Reals(b.box));

  // Unforced, the box stays while the local box equals the last one any dynamic shape computed
  // from, even after M changed; another shape's computation in between makes it recompute.
  Call(d, "get_min_max");
  Builtin("array_set", {Member(d, "M"), 12.0, 50.0});
  EXPECT_EQ(Show(Call(d, "get_min_max", {false})), "[9,-1,-1,11,1,1]");
  Call(Dyn(Spy({0, 0, 0, 1, 1, 1}), Scaled(1)), "get_min_max");
  EXPECT_EQ(Show(Call(d, "get_min_max", {false})), "[49,-1,-1,51,1,1]");
}

// The box test reads the box the matrix keeps, and answers as the box computed afresh did: the
// game's trigger capsule placed and moved about a hashed world (turned, scaled, moving or not),
// each box of a table asked first, the fresh box computed after; a wrapped world's box still
// follows the world as it grows.
TEST_F(Dynamic, TheBoxTestAnswersAsTheBoxComputedAfresh) {
  Value world = HashedWorld();
  Value capsule = New("ColmeshCapsule", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 3.0, 8.0});
  Value s = Call(world, "add_dynamic", {capsule, Builtin("matrix_build", {40.0, 40.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0})});
  struct Place {
    const char* how;
    std::vector<double> at;  // x, y, z, turn about z, scale
  };
  const Place places[] = {{"move", {60, 45, 2, 0, 1}},       {"set_matrix", {150, 150, 10, 30, 1}},
                          {"set_matrix", {95, 99, 0, 45, 2}}, {"move", {250, 250, -5, 0, 1}},
                          {"placed", {-120, 10, 4, 90, 1}},  {"set_matrix", {0.5, 0.25, 0, 12.5, 0.5}}};
  // Boxes about the shape's place: apart, touching a face, within and just past the epsilon.
  const double offsets[][6] = {{-1, -1, -1, 1, 1, 1},      {3, -1, -1, 9, 1, 1},          {5.99999, -1, 0, 9, 1, 1},
                               {-9, -9, 11, 9, 9, 12},     {-9, -9, 10.99999, 9, 9, 12}, {-9, -9, 10.9999, 9, 9, 12},
                               {-3.00002, 0, 0, -3, 1, 1}, {-20, -20, -20, -6.1, 20, 20}, {-2, -2, -4, 2, 2, -2.9999}};
  int asked = 0, accepted = 0;
  for (const Place& p : places) {
    const Value m = Builtin("matrix_build", {p.at[0], p.at[1], p.at[2], 0.0, 0.0, p.at[3], p.at[4], p.at[4], p.at[4]});
    if (std::string(p.how) == "move")
      Call(s, "move", {world, p.at[0], p.at[1], p.at[2]});
    else
      Call(s, "set_matrix", {m, std::string(p.how) == "set_matrix"});
    std::vector<std::string> answers;
    for (const auto& o : offsets) {
      std::vector<Value> box;
      for (int k = 0; k < 6; ++k) box.push_back(p.at[k % 3] + o[k]);
      answers.push_back(Ask(s, "check_aabb", box));
    }
    const Value fresh = Call(s, "get_min_max");
    double b[6];
    for (int k = 0; k < 6; ++k) b[k] = kfl::at(fresh, k).raw()->m_real;
    for (size_t i = 0; i < answers.size(); ++i) {
      bool overlap = true;
      for (int k = 0; k < 3; ++k)
        overlap = overlap && p.at[k] + offsets[i][3 + k] - b[k] > 1e-5 && b[3 + k] - (p.at[k] + offsets[i][k]) > 1e-5;
      EXPECT_EQ(answers[i], overlap ? "true" : "false") << p.how << " " << Text(fresh) << " box " << i;
      ++asked;
      accepted += overlap;
    }
  }
  EXPECT_GT(accepted, 0);
  EXPECT_LT(accepted, asked);

  // A wrapped world's box is its bounds as they are now.
  Value inner = New("Colmesh");
  Call(inner, "add_triangle", {Reals({0, 0, 0, 1, 0, 0, 0, 1, 0})});
  Value d = Dyn(inner, Scaled(1, {100, 0, 0}));
  const std::vector<Value> beyond = {104.0, 0.0, -1.0, 106.0, 1.0, 1.0};
  EXPECT_EQ(Ask(d, "check_aabb", beyond), "false");
  Call(inner, "add_triangle", {Reals({0, 0, 0, 5, 0, 0, 0, 1, 0})});
  EXPECT_EQ(Ask(d, "check_aabb", beyond), "true");
}

TEST_F(Dynamic, CapsulesPrioritiesAndDrawing) {
  Value spy = Spy();
  Value d = Dyn(spy, Scaled(2, {10, 0, 0}));
  const std::vector<Value> capsule = {10.0, 0.0, 0.0, 0.0, 0.0, 1.0, 8.0, 16.0};
  EXPECT_EQ(Ask(d, "capsule_collision", capsule), "true");
  EXPECT_EQ(Recorded(), "capsule(0,0,0,0,0,1,4,8) ");
  EXPECT_EQ(Depth(), 0);
  SetGlobal("ColMeshRecursionCounter", 8.0);
  EXPECT_EQ(Ask(d, "capsule_collision", capsule), "false");
  EXPECT_EQ(Recorded(), "");
  SetGlobal("ColMeshRecursionCounter", 0.0);
  // A wrapped shape that throws leaves the depth where it was once the error is caught.
  SetMember(spy, "capsule_collision", Predicate("dyn_throw"));
  EXPECT_EQ(Error(d, "capsule_collision", capsule), "spy failed");
  EXPECT_EQ(Depth(), 0);

  // Priorities: squared distances scale by scale squared, a miss stays negative; a wrapped world
  // always comes first.
  Value three = Dyn(spy, Scaled(3, {0, 0, 3}));
  for (const auto& [answer, scaled] : std::vector<std::pair<double, const char*>>{{4, "36"}, {-1, "-9"}}) {
    SetMember(spy, "answer", answer);
    EXPECT_EQ(Ask(three, "get_priority", {3.0, 6.0, 3.0, 6.0}), scaled);
    EXPECT_EQ(Recorded(), "priority(1,2,0,2) ");
  }
  Value world = New("Colmesh");
  EXPECT_EQ(Ask(Dyn(world, Scaled(3)), "get_priority", {100.0, 0.0, 0.0, 1.0}), "0");

  // Drawing: the wrapped shape under M times the world matrix, which is put back; a wrapped
  // world is drawn whole, and not at all from depth 8 on.
  Value W = Builtin("matrix_build", {0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0});
  Builtin("matrix_set", {2.0, W});
  EXPECT_EQ(Ask(d, "debug_draw", {-1.0}), "undefined");
  EXPECT_EQ(Recorded(), "draw(-1) under [2,0,0,0,0,2,0,0,0,0,2,0,10,0,5,1] ");
  EXPECT_EQ(Text(Builtin("matrix_get", {2.0})), Text(W));
  SetMember(world, "debug_draw", Predicate("dyn_draw"));
  Value wrapped = Dyn(world, Scaled(1));
  EXPECT_EQ(Ask(wrapped, "debug_draw", {7.0}), "undefined");
  EXPECT_EQ(Recorded(), "draw(-1,7) under " + Text(W) + " ");
  SetGlobal("ColMeshRecursionCounter", 8.0);
  EXPECT_EQ(Ask(wrapped, "debug_draw", {7.0}), "undefined");
  EXPECT_EQ(Recorded(), "");
  EXPECT_EQ(Text(Builtin("matrix_get", {2.0})), Text(W));
  SetGlobal("ColMeshRecursionCounter", 0.0);
  Builtin("matrix_set", {2.0, Builtin("matrix_build_identity")});
}

TEST_F(Dynamic, RaysInLocalSpace) {
  Value spy = Spy();
  Value d = Dyn(spy, Scaled(2, {10, 0, 0}));
  Value other = New("ColmeshShape");
  SetMember(spy, "answer", Array({-1.0, 0.0, 0.0, -1.0, 0.0, 0.0, other, 0.4}));
  Value hit = Call(d, "cast_ray", {Reals({0, 0, 0, 20, 0, 0})});
  EXPECT_EQ(Recorded(), "ray([-5,0,0,5,0,0],1) ");
  EXPECT_EQ(Text(hit), "[8,0,0,-1,0,0,{struct},0.4]");
  EXPECT_EQ(kfl::at(hit, 6).raw()->m_pObj, spy.raw()->m_pObj);  // the wrapped shape, not its answer
  EXPECT_EQ(Ask(d, "cast_ray", {Reals({0, 0, 0, 20, 0, 0}), 5.0}), "[8,0,0,-1,0,0,{struct},0.4]");
  EXPECT_EQ(Recorded(), "ray([-5,0,0,5,0,0],5) ");
  for (const Value& miss : {Value(false), Value(), Value(-1.0)}) {
    SetMember(spy, "answer", miss);
    EXPECT_EQ(Ask(d, "cast_ray", {Reals({0, 0, 0, 20, 0, 0})}), "false") << Text(miss);
  }

  // A wrapped world at scale 3: its hit comes back with a unit normal, the triangle it hit and
  // the fraction of the given ray.
  Value world = New("Colmesh");
  Value floor = Call(world, "add_triangle", {Reals({-10, -10, 0, 10, -10, 0, 0, 10, 0})});
  Value wrapped = Dyn(world, Scaled(3, {0, 0, 3}));
  hit = Call(wrapped, "cast_ray", {Reals({0, 0, 9, 0, 0, -3})});
  EXPECT_EQ(Text(hit), "[0,0,3,0,0,1,[-10,-10,0,10,-10,0,0,10,0,0,0,1,{struct}],0.5]");
  EXPECT_EQ(kfl::at(hit, 6).raw()->m_pArray, floor.raw()->m_pArray);
  EXPECT_EQ(Depth(), 0);
  EXPECT_EQ(Ask(wrapped, "cast_ray", {Reals({50, 0, 9, 50, 0, -3})}), "true");  // beside the floor
  SetMember(world, "cast_ray_ext", Predicate("dyn_cast_ext"));
  SetGlobal("ColMeshRecursionCounter", 8.0);
  EXPECT_EQ(Ask(wrapped, "cast_ray", {Reals({0, 0, 9, 0, 0, -3})}), "true");
  EXPECT_EQ(Recorded(), "");
  SetGlobal("ColMeshRecursionCounter", 0.0);
}

TEST_F(Dynamic, PointsAndCubesInLocalSpace) {
  Value spy = Spy();
  Value d = Dyn(spy, Scaled(2, {10, 0, 0}));
  SetMember(spy, "answer", Reals({0, 0, 3}));
  EXPECT_EQ(Ask(d, "capsule_get_ref", {10.0, 0.0, 0.0, 0.0, 0.0, 1.0, 8.0}), "[10,0,6]");
  EXPECT_EQ(Recorded(), "point(0,0,0,0,0,1,4) ");
  SetMember(spy, "answer", Reals({1, 0, 0}));
  EXPECT_EQ(Ask(d, "get_closest_point", {30.0, 4.0, 0.0}), "[12,0,0]");
  EXPECT_EQ(Recorded(), "point(10,2,0) ");

  // A wrapped world: its base point, in one array every call rewrites.
  Value wrapped = Dyn(New("Colmesh"), Builtin("matrix_build_identity"));
  Value first = Call(wrapped, "capsule_get_ref", {1.0, 2.0, 3.0, 0.0, 0.0, 1.0, 5.0});
  EXPECT_EQ(Show(first), "[1,2,3]");
  Value second = Call(wrapped, "capsule_get_ref", {4.0, 5.0, 6.0, 0.0, 0.0, 1.0, 5.0});
  EXPECT_TRUE(Same(first, second));
  EXPECT_EQ(Show(first), "[4,5,6]");

  // A wrapped world's closest point is the block M spans, the world not asked.
  struct Point {
    std::vector<double> p;
    const char* closest;
  };
  for (const Point& c : std::vector<Point>{{{3, 0.5, 0}, "[1,0.5,0]"},
                                          {{0.2, 0.5, -0.1}, "[0.2,1,-0.1]"},
                                          {{0.5, 0.5, 0}, "[1,0.5,0]"},
                                          {{-0.3, 0.1, -0.9}, "[-0.3,0.1,-1]"},
                                          {{0, 0, 0}, "[0,0,0]"}})
    EXPECT_EQ(Ask(wrapped, "get_closest_point", std::vector<Value>(c.p.begin(), c.p.end())), c.closest) << Text(Reals(c.p));

  // The cube test reads the stored box alone, strictly.
  SetMember(d, "minMax", Reals({0, 0, 0, 10, 10, 10}));
  struct Cube {
    std::vector<double> cube;
    const char* answer;
  };
  for (const Cube& c : std::vector<Cube>{{{1, 10.5, 5, 5}, "true"}, {{1, 11, 5, 5}, "false"}, {{1, 5, 5, -1.5}, "false"}, {{1, -0.5, 5, 5}, "true"}})
    EXPECT_EQ(Ask(d, "intersects_cube", std::vector<Value>(c.cube.begin(), c.cube.end())), c.answer) << Text(Reals(c.cube));
  EXPECT_EQ(Recorded().find("cube"), std::string::npos);
}

TEST_F(Dynamic, SpheresThroughARecordingCollider) {
  auto collider = [&](double slope, int queued) {
    Value col = New("ColmeshShape");
    SetMember(col, "radius", 8.0);
    SetMember(col, "height", 16.0);
    SetMember(col, "slope", slope);
    Value queue = Array();
    for (int i = 0; i < queued; ++i) Builtin("array_push", {queue, S("earlier")});
    SetMember(col, "transform_queue", queue);
    SetMember(col, "transform", Predicate("dyn_transform"));
    SetMember(col, "avoid", Predicate("dyn_avoid"));
    return col;
  };
  Value spy = Spy();
  Value d = Dyn(spy, Scaled(2, {10, 0, 0}));
  Value col = collider(0.7, 0);
  EXPECT_EQ(Ask(d, "displace_sphere", {col, 10.0, 0.0, 4.0, 99.0}), "true");
  EXPECT_EQ(Recorded(), "transform(2) col 4/8 push({struct},0,0,2,4) transform(0.5) ");
  EXPECT_EQ(Show(Member(col, "radius")) + "/" + Show(Member(col, "height")), "8/16");

  // The queue: what a pushed collider takes from a moving or a placed shape.
  struct Case {
    const char* what;
    bool moving;
    int queued;
    double slope;
    bool pushed;
    const char* added;  // after the earlier entries
  };
  const std::vector<Case> cases = {
      {"moving", true, 0, 0.7, true, "M pI"},         {"placed, queue empty", false, 0, 0.7, true, ""},
      {"placed after another", false, 1, 0.7, true, "M I"}, {"moving, too steep", true, 0, 1, true, ""},
      {"moving, no push", true, 0, 0.7, false, ""},     {"moving after another", true, 1, 0.5, true, "M pI"},
  };
  for (const Case& c : cases) {
    SetMember(d, "moving", c.moving);
    SetMember(spy, "answer", c.pushed);
    Value col2 = collider(c.slope, c.queued);
    Call(d, "displace_sphere", {col2, 10.0, 0.0, 4.0});
    Value queue = Member(col2, "transform_queue");
    std::string added;
    for (int i = c.queued; i < queue.raw()->m_pArray->Length(); ++i) {
      Value e = kfl::at(queue, i);
      const char* name = Same(e, Member(d, "M")) ? "M" : Same(e, Member(d, "I")) ? "I" : Same(e, Member(d, "pI")) ? "pI" : "?";
      added += (added.empty() ? "" : " ") + std::string(name);
    }
    EXPECT_EQ(added, c.added) << c.what;
  }

  // A wrapped world is avoided in local space below depth 8; at 8 the collider only goes there
  // and back.
  Value world = New("Colmesh");
  Value wrapped = Dyn(world, Scaled(2));
  Value col3 = collider(0.7, 0);
  SetMember(col3, "answer", true);
  EXPECT_EQ(Ask(wrapped, "displace_sphere", {col3, 0.0, 0.0, 0.0}), "true");
  EXPECT_EQ(Recorded(), "transform(2) avoid({struct}) depth 1 transform(0.5) ");
  SetGlobal("ColMeshRecursionCounter", 8.0);
  EXPECT_EQ(Ask(wrapped, "displace_sphere", {col3, 0.0, 0.0, 0.0}), "false");
  EXPECT_EQ(Recorded(), "transform(2) transform(0.5) ");
  EXPECT_EQ(Show(Member(col3, "radius")) + "/" + Show(Member(col3, "height")), "8/16");
  SetGlobal("ColMeshRecursionCounter", 0.0);
}

}  // namespace ColmeshDynamic_test
