// The colliders: the generic collider's slope, delta matrix and trigger callbacks; the capsule's
// construction, trigger capsule, ground poll by real time-source frames and clean-up; its
// push with the slope rule (and the steep collider that slides off walls), its transform and
// overlap test; the avoidance through spy shapes that record what they are asked; and
// colliders walked through real worlds frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "animation/AnimationBuiltins.h"
#include "animation/TimeSource.h"
#include "game/scripts/collision/CollisionTestSupport.h"
#include "game/scripts/collision/DebugDrawTestSupport.h"

namespace ColmeshCollider_test {

using collision_testing::Num;
using containers_testing::Recorded;
using debug_draws::Drawn;
using debug_draws::Drawer;
using kfl::Value;

// t_coll_note_a / _b / _own(object): trigger callbacks, recorded with their argument
KFL_FN(kfl_Script_t_coll_note_a) {
  kfl::Frame f(code, self, other, result);
  Recorded() += "a(" + Num(argv[0]) + ") ";
  return f.ret();
}
KFL_FN(kfl_Script_t_coll_note_b) {
  kfl::Frame f(code, self, other, result);
  Recorded() += "b(" + Num(argv[0]) + ") ";
  return f.ret();
}
KFL_FN(kfl_Script_t_coll_note_own) {
  kfl::Frame f(code, self, other, result);
  Recorded() += "own(" + Num(argv[0]) + ") ";
  return f.ret();
}

// The spy shape's operations: each records "<op> <name>(sphere) " and answers from the spy's
// members. displace_sphere(col, x, y, z, r) pushes the collider by the spy's `push` along x.
KFL_FN(kfl_Script_t_coll_spy_push) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Recorded() += std::string("push ") + kfl::text(f["name"_v]) + "(" + Num(a[1].raw()) + ") ";
  return f.ret(f.call_on(a[0], "displace"_v, f["push"_v], 0.0, 0.0));
}
KFL_FN(kfl_Script_t_coll_spy_priority) {
  kfl::Frame f(code, self, other, result);
  Recorded() += std::string("priority ") + kfl::text(f["name"_v]) + " ";
  return f.ret(f["pr"_v]);
}
KFL_FN(kfl_Script_t_coll_spy_touch) {
  kfl::Frame f(code, self, other, result);
  Recorded() += std::string("touch ") + kfl::text(f["name"_v]) + " ";
  return f.ret(f["touching"_v]);
}
KFL_FN(kfl_Script_t_coll_spy_ref) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.array(a[0], a[1], a[2]));
}

class Colliders : public collision_testing::Collision {
 protected:
  void SetUp() override {
    Builtins_Register_TimeSources();
    h.AddGlobalScriptEntry("kfl_GlobalScript_scr_bool_to_string");
    Collision::SetUp();
    TimeSource_Init();
    Recorded().clear();
    world = New("Colmesh");
    SetGlobal("room_colmesh", world);
  }
  void TearDown() override {
    TimeSource_Shutdown();
    Collision::TearDown();
  }

  // One frame of the runner's time-source stage.
  static void Frame() { TimeSource_UpdateGlobal(16667); }
  Value Capsule(std::vector<Value> args) { return New("ColmeshColliderCapsule", args); }
  double R(const Value& v, const char* member) { return kfl::real(Member(v, member)); }
  std::string Take() {
    std::string out = Recorded();
    Recorded().clear();
    return out;
  }
  // A spy shape: a sphere whose operations record and answer from its members.
  Value Spy(const char* name, double pr, double push, double group = 1) {
    Value s = New("ColmeshSphere", {0.0, 0.0, 0.0, 1000.0, group});
    SetMember(s, "name", containers_testing::S(name));
    SetMember(s, "pr", pr);
    SetMember(s, "push", push);
    SetMember(s, "touching", true);
    SetMember(s, "displace_sphere", Predicate("coll_spy_push"));
    SetMember(s, "get_priority", Predicate("coll_spy_priority"));
    SetMember(s, "capsule_collision", Predicate("coll_spy_touch"));
    SetMember(s, "capsule_get_ref", Predicate("coll_spy_ref"));
    return s;
  }
  Value List(const std::vector<Value>& entries) {
    Value l = Builtin("ds_list_create");
    for (const Value& e : entries) Builtin("ds_list_add", {l, e});
    return l;
  }
  // A flat square of two triangles at height z, of half size s around (cx, cy).
  void Floor(const Value& w, double z, double s = 200, double cx = 0, double cy = 0) {
    Call(w, "add_triangle", {Reals({cx - s, cy - s, z, cx + s, cy - s, z, cx + s, cy + s, z})});
    Call(w, "add_triangle", {Reals({cx - s, cy - s, z, cx + s, cy + s, z, cx - s, cy + s, z})});
  }
  // Whether every real member of the collider is finite.
  bool Finite(const Value& col) {
    for (const char* m : {"x", "y", "z", "xup", "yup", "zup", "nx", "ny", "nz", "maxdp", "slope", "radius", "height", "prevx",
                          "prevy", "prevz"})
      if (!std::isfinite(R(col, m))) return false;
    return true;
  }

  Value world;
};

TEST_F(Colliders, GenericColliderSlopeStateAndDeltaMatrix) {
  struct {
    double angle, slope;
  } slopes[] = {{0, 1}, {-30, 1}, {46, 0.694658370458997}, {90, 0}};
  for (const auto& c : slopes) {
    Value col = New("ColmeshCollider", {1.0, 2.0, 3.0, Value(), Value(), Value(), c.angle});
    EXPECT_NEAR(R(col, "slope"), c.slope, 1e-12) << c.angle;
    Call(col, "reset");
    EXPECT_NEAR(R(col, "slope"), c.slope, 1e-12) << c.angle;
  }
  Value col = New("ColmeshCollider", {1.0, 2.0, 3.0});
  std::string fresh;
  for (const char* m : {"x", "y", "z", "xup", "yup", "zup", "precision", "mask", "nx", "ny", "nz", "slope_angle", "collision",
                        "maxdp", "transform_queue", "collisions"})
    fresh += Show(Member(col, m)) + " ";
  EXPECT_EQ(fresh, "1 2 3 0 0 1 0 1 0 0 1 46 false -1 [] [] ");
  EXPECT_EQ(Show(Call(col, "get_debug_text")), "");

  // The queue's pairs, first pair first: a point through the combined matrix.
  Value q[4] = {Builtin("matrix_build", {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0}),
                Builtin("matrix_build", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0, 2.0, 2.0}),
                Builtin("matrix_build", {0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0}),
                Builtin("matrix_build", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 3.0, 3.0, 3.0})};
  const char* want[] = {"false", "false", "[3,2,2]", "[3,2,2]", "[7,11,6]"};
  for (int n = 0; n <= 4; ++n) {
    Value queue = Array(std::vector<Value>(q, q + n));
    SetMember(col, "transform_queue", queue);
    Value D = Call(col, "get_delta_matrix");
    EXPECT_EQ(Num(D.kind() == VALUE_ARRAY ? Builtin("matrix_transform_vertex", {D, 1.0, 1.0, 1.0}) : D), want[n]) << n;
    EXPECT_EQ(Builtin("array_length", {queue}).raw()->m_real, n);  // the queue stays
  }
}

TEST_F(Colliders, TriggerCallbacksRunOnceEachLastTouchedFirst) {
  Value a = New("ColmeshSphere", {0.0, 0.0, 0.0, 1.0});
  Value b = New("ColmeshSphere", {0.0, 0.0, 0.0, 1.0});
  Value solid = New("ColmeshSphere", {0.0, 0.0, 0.0, 1.0});
  Call(a, "set_trigger", {Predicate("coll_note_a")});
  Call(b, "set_trigger", {Predicate("coll_note_b")});
  SetMember(solid, "col_func", Predicate("coll_note_a"));  // not a trigger: never run
  Value quiet = New("ColmeshSphere", {0.0, 0.0, 0.0, 1.0});
  Call(quiet, "set_trigger");  // a trigger without a callback counts and calls nothing

  Value col = Capsule({0.0, 0.0, 0.0, Value(), Value(), Value(), 8.0, 16.0, 46.0, 1.0, 3.0, Predicate("coll_note_own")});
  Value own = Member(col, "trigger_shape");
  SetMember(col, "collisions", Array({a, b, a, solid, quiet, own, b}));
  SetGlobal("ColMeshCallingObject", -1.0);
  Call(col, "execute_col_func", {7.0});
  EXPECT_EQ(Take(), "b(7) a(7) ");
  EXPECT_EQ(Show(Global("ColMeshCallingObject")), "7");

  // Nested inside a query the caller stays; a bare collider has no trigger of its own.
  Value bare = New("ColmeshCollider", {0.0, 0.0, 0.0, Value(), Value(), Value(), Value(), Value(), 3.0});
  SetMember(bare, "collisions", Array({b, a}));
  SetGlobal("ColMeshRecursionCounter", 1.0);
  Call(bare, "execute_col_func", {9.0});
  SetGlobal("ColMeshRecursionCounter", 0.0);
  EXPECT_EQ(Take(), "a(9) b(9) ");
  EXPECT_EQ(Show(Global("ColMeshCallingObject")), "7");

  // Without the trigger bit nothing runs and the caller stays; with it an empty list still sets it.
  Value plain = New("ColmeshCollider", {0.0, 0.0, 0.0});
  SetMember(plain, "collisions", Array({a, b}));
  Call(plain, "execute_col_func", {5.0});
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(Show(Global("ColMeshCallingObject")), "7");
  SetMember(bare, "collisions", Array());
  Call(bare, "execute_col_func", {4.0});
  EXPECT_EQ(Show(Global("ColMeshCallingObject")), "4");
}

TEST_F(Colliders, CapsuleConstructionTriggerCapsuleAndCleanup) {
  Value col = Capsule({10.0, 20.0, 30.0});
  EXPECT_NEAR(R(col, "prec_radius"), 9.6, 1e-12);
  EXPECT_EQ(Num(Member(col, "char_mat")), "[1,0,0,0,0,1,0,0,0,0,16,0,10,20,30,1]");
  std::string fresh;
  for (const char* m : {"radius", "height", "precision", "mask", "prevx", "prevy", "prevz", "ts_find_ground", "is_on_ground",
                        "z_ground", "trigger_shape", "trigger_mat", "slope_angle"})
    fresh += Show(Member(col, m)) + " ";
  EXPECT_EQ(fresh, "8 16 1 3 10 20 30 -4 false 0 undefined undefined 46 ");
  EXPECT_EQ(Show(Call(col, "get_debug_text")), "\nIs on ground: FALSE\nZ ground: 0");
  EXPECT_EQ(R(Capsule({0.0, 0.0, 0.0, Value(), Value(), Value(), 5.0, 16.0, 46.0, 0.0}), "prec_radius"), 5);
  EXPECT_EQ(R(world, "shape_num"), 0);  // no trigger function, nothing added

  struct {
    double radius, height, R, H;
  } triggers[] = {{8, 16, 9, 20}, {30, 60, 33, 72}, {0.5, 1, 2, 3}};
  for (const auto& t : triggers) {
    const double before = R(world, "shape_num");
    Value c = Capsule({1.0, 2.0, 3.0, Value(), Value(), Value(), t.radius, t.height, Value(), Value(), Value(), Predicate("coll_note_own")});
    Value wrapper = Member(c, "trigger_shape");
    EXPECT_EQ(Show(Member(wrapper, "type")), "7") << t.radius;
    EXPECT_EQ(Show(Member(wrapper, "group")), "2") << t.radius;  // a trigger, not solid
    EXPECT_EQ(Show(Member(Member(wrapper, "shape"), "R")) + " " + Show(Member(Member(wrapper, "shape"), "H")),
              Show(Value(t.R)) + " " + Show(Value(t.H)));
    EXPECT_EQ(Num(Member(c, "trigger_mat")), "[1,0,0,0,0,1,0,0,0,0,1,0,1,2,3,1]");
    EXPECT_EQ(R(world, "shape_num"), before + 1);
    Call(c, "cleanup");
    EXPECT_EQ(R(world, "shape_num"), before) << t.radius;
  }
  Call(col, "cleanup");  // no trigger, never polled
}

TEST_F(Colliders, DebugDrawingThroughTheDrawers) {
  // The generic collider keeps its first colour.
  Value col = New("ColmeshCollider", {1.0, 2.0, 3.0});
  const std::string sphere = Drawer("colmesh_debug_draw_sphere", {1.0, 2.0, 3.0, 4.0, 255.0});
  EXPECT_EQ(Drawn([&] {
              Call(col, "draw_debug");
              Call(col, "draw_debug", {65280.0});
            }),
            sphere + sphere);
  // The capsule half seen through; with a trigger, that capsule too, faint purple.
  Value plain = Capsule({1.0, 2.0, 3.0});
  EXPECT_EQ(Drawn([&] { Call(plain, "draw_debug"); }),
            Drawer("colmesh_debug_draw_capsule", {1.0, 2.0, 3.0, 0.0, 0.0, 1.0, 8.0, 16.0, 255.0, 0.5}));
  Value trig = Capsule({1.0, 2.0, 3.0, Value(), Value(), Value(), 8.0, 16.0, Value(), Value(), Value(), Predicate("coll_note_own")});
  EXPECT_EQ(Drawn([&] { Call(trig, "draw_debug", {65280.0}); }),
            Drawer("colmesh_debug_draw_capsule", {1.0, 2.0, 3.0, 0.0, 0.0, 1.0, 8.0, 16.0, 65280.0, 0.5}) +
                Drawer("colmesh_debug_draw_capsule", {1.0, 2.0, 3.0, 0.0, 0.0, 1.0, 9.0, 20.0, 8388736.0, 0.1}));
  Call(trig, "cleanup");
}

TEST_F(Colliders, GroundPollByTimeSourceFrames) {
  Floor(world, 3.4);
  Call(world, "subdivide", {64.0});
  Value col = Capsule({0.0, 0.0, 50.0});
  Call(col, "start_polling_for_z_ground", {world});
  Value ts = Member(col, "ts_find_ground");
  EXPECT_TRUE(kfl::truthy(Builtin("time_source_exists", {ts})));
  for (int i = 0; i < 29; ++i) Frame();
  EXPECT_EQ(R(col, "z_ground"), 0);
  Frame();
  EXPECT_EQ(R(col, "z_ground"), 3);  // the hit at 3.4, rounded

  SetMember(col, "x", 5000.0);  // nothing below: kept
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(R(col, "z_ground"), 3);
  SetMember(col, "x", 0.0);
  SetMember(col, "is_on_ground", true);  // standing: the feet, no ray
  SetMember(col, "z", 21.5);
  SetMember(world, "cast_ray_ext", Value());
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(R(col, "z_ground"), 13.5);

  // A second start replaces the first; a stop ends it, a second stop does nothing.
  Call(col, "start_polling_for_z_ground", {world, 10.0});
  Value second = Member(col, "ts_find_ground");
  EXPECT_FALSE(kfl::truthy(Builtin("time_source_exists", {ts})));
  EXPECT_TRUE(kfl::truthy(Builtin("time_source_exists", {second})));
  Call(col, "stop_polling_for_z_ground");
  EXPECT_EQ(R(col, "ts_find_ground"), -4);
  EXPECT_FALSE(kfl::truthy(Builtin("time_source_exists", {second})));
  Call(col, "stop_polling_for_z_ground");
  EXPECT_EQ(R(col, "ts_find_ground"), -4);
  Call(col, "cleanup");

  // cleanup ends a running poll and keeps the member.
  Call(col, "start_polling_for_z_ground", {world});
  Value third = Member(col, "ts_find_ground");
  Call(col, "cleanup");
  EXPECT_FALSE(kfl::truthy(Builtin("time_source_exists", {third})));
  EXPECT_EQ(Show(Member(col, "ts_find_ground")), Show(third));
}

TEST_F(Colliders, DisplacementFollowsTheSlopeRule) {
  struct Case {
    double angle;
    std::vector<std::vector<double>> pushes;
    std::string want;  // answer of the last push; x z; maxdp; n; ground; slope; collision
  } cases[] = {
      {46, {{0, 0, 0}}, "false 0 0 -1 0,0,1 false 0.694658 false"},
      {46, {{0, 0, 2}}, "true 0 2 1 0,0,1 true 1 true"},
      {46, {{3, 0, 4}}, "true 0 6.25 0.8 0.6,0,0.8 true 1 true"},
      {46, {{4, 0, 3}}, "true 4 3 0.6 0.8,0,0.6 false 0.694658 true"},
      {46, {{0, 0, -1}}, "true 0 -1 -1 0,0,1 false 0.694658 true"},
      {46, {{0, 0, 2}, {3, 0, 4}}, "true 3 6 1 0,0,1 true 1 true"},
      // A slope of about 0 takes a wall push sideways, not as ground divided by zero.
      {90, {{1, 0, 0}}, "true 1 0 0 1,0,0 false 0 true"},
      {90, {{0, 0, 2}}, "true 0 2 1 0,0,1 true 1 true"},
  };
  for (const Case& c : cases) {
    Value col = Capsule({0.0, 0.0, 0.0, Value(), Value(), Value(), 8.0, 16.0, c.angle});
    Value answer;
    for (const auto& p : c.pushes) answer = Call(col, "displace", {p[0], p[1], p[2]});
    const std::string got = Num(answer) + " " + Num(Member(col, "x")) + " " + Num(Member(col, "z")) + " " + Num(Member(col, "maxdp")) +
                            " " + Num(Member(col, "nx")) + "," + Num(Member(col, "ny")) + "," + Num(Member(col, "nz")) + " " +
                            Num(Member(col, "is_on_ground")) + " " + Num(Member(col, "slope")) + " " + Num(Member(col, "collision"));
    EXPECT_EQ(got, c.want) << c.angle << " " << c.pushes.size();
  }
}

TEST_F(Colliders, TransformAndOverlapTest) {
  struct {
    std::vector<double> build;  // matrix_build's arguments
    double k;
    std::string want;  // x y z; up; radius height
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 1, 1, 1}, 1, "1 2 3 0,0,1 8 16"},
      {{5, 0, 0, 0, 0, 0, 1, 1, 1}, 1, "6 2 3 0,0,1 8 16"},
      {{0, 0, 0, 0, 0, 0, 2, 2, 2}, 0.5, "2 4 6 0,0,1 16 32"},
  };
  for (const auto& c : cases) {
    Value col = Capsule({1.0, 2.0, 3.0});
    Call(col, "transform", {Builtin("matrix_build", std::vector<Value>(c.build.begin(), c.build.end())), c.k});
    std::string got = Num(Member(col, "x")) + " " + Num(Member(col, "y")) + " " + Num(Member(col, "z")) + " " + Num(Member(col, "xup")) +
                      "," + Num(Member(col, "yup")) + "," + Num(Member(col, "zup")) + " " + Num(Member(col, "radius")) + " " +
                      Num(Member(col, "height"));
    EXPECT_EQ(got, c.want) << c.k;
  }

  // The collider's own trigger capsule counts in the overlap test; far away nothing does.
  Floor(world, -100);
  Value col = Capsule({0.0, 0.0, 0.0, Value(), Value(), Value(), 8.0, 16.0, Value(), Value(), Value(), Predicate("coll_note_own")});
  EXPECT_TRUE(kfl::truthy(Call(col, "check_for_collision", {world})));
  Call(col, "cleanup");
  EXPECT_FALSE(kfl::truthy(Call(col, "check_for_collision", {world})));
  EXPECT_FALSE(kfl::truthy(Call(col, "_check_for_collision_region", {world, Value()})));
  SetMember(col, "z", -95.0);
  EXPECT_TRUE(kfl::truthy(Call(col, "check_for_collision", {world})));
}

TEST_F(Colliders, AvoidanceAsksShapesInOrder) {
  struct Case {
    const char* what;
    double precision, height;
    std::vector<std::vector<double>> spies;  // priority, push, group
    std::string want;
    std::string listed;
  } cases[] = {
      // Region order, last entry first, each pusher listed.
      {"one pass", 0, 16, {{3, 1, 1}, {1, 1, 1}}, "push b(0) push a(1) ", "b a"},
      // Ascending priority over three passes; a negative priority is never asked to push.
      {"sorted", 3, 16, {{3, 1, 1}, {1, 1, 1}, {2, 1, 1}, {-1, 1, 1}},
       "priority d priority c priority b priority a push b(0) push c(1) push a(2) push b(3) push c(4) push a(5) push b(6) "
       "push c(7) push a(8) ",
       "b c a"},
      // A pass with one push ends the passes.
      {"one push", 2, 16, {{3, 0, 1}, {1, 1, 1}, {2, 0, 1}}, "priority c priority b priority a push b(0) push c(1) push a(1) ", "b"},
      // Height 0: the sphere where the call began, also after pushes.
      {"height 0", 0, 0, {{1, 1, 1}, {1, 1, 1}}, "push b(0) push a(0) ", "b a"},
      // A trigger-only shape is listed when touched and never pushes.
      {"trigger", 1, 16, {{1, 1, 2}, {1, 1, 1}}, "priority b touch a push b(0) ", "a b"},
  };
  for (const Case& c : cases) {
    Value col = Capsule({0.0, 0.0, 0.0, Value(), Value(), Value(), 8.0, c.height, 46.0, c.precision});
    std::vector<Value> spies;
    const char* names[] = {"a", "b", "c", "d"};
    for (size_t i = 0; i < c.spies.size(); ++i) spies.push_back(Spy(names[i], c.spies[i][0], c.spies[i][1], c.spies[i][2]));
    Take();
    Value answer = Call(col, "avoid_region", {world, List(spies)});
    EXPECT_EQ(Take(), c.want) << c.what;
    std::string listed;
    Value collisions = Member(col, "collisions");
    for (int i = 0; i < kfl::to_int(Builtin("array_length", {collisions})); ++i)
      listed += (i ? " " : "") + Show(Member(kfl::Value(kfl::at(collisions, i)), "name"));
    EXPECT_EQ(listed, c.listed) << c.what;
    EXPECT_TRUE(kfl::truthy(answer)) << c.what;
  }

  // With mask 1 a trigger-only shape is not looked at; the own trigger is never asked.
  Value col = Capsule({0.0, 0.0, 0.0, Value(), Value(), Value(), 8.0, 16.0, 46.0, 1.0, 3.0});
  Value own = Spy("own", 1, 1, 3);
  SetMember(col, "trigger_shape", own);
  Take();
  EXPECT_FALSE(kfl::truthy(Call(col, "avoid_region", {world, List({Spy("t", 1, 1, 2), own}), 1.0})));
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(Show(Member(col, "collisions")), "[]");
  EXPECT_FALSE(kfl::truthy(Call(col, "avoid_region", {world, List({own})})));
  EXPECT_EQ(Take(), "");

  // No region: reset, then false; at depth 8: false with the state kept.
  SetMember(col, "collision", true);
  SetMember(col, "collisions", Array({own}));
  SetGlobal("ColMeshRecursionCounter", 8.0);
  EXPECT_FALSE(kfl::truthy(Call(col, "avoid_region", {world, List({Spy("e", 1, 1)})})));
  SetGlobal("ColMeshRecursionCounter", 0.0);
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(Show(Member(col, "collision")) + " " + Show(Builtin("array_length", {Member(col, "collisions")})), "true 1");
  EXPECT_FALSE(kfl::truthy(Call(col, "avoid_region", {world, Value()})));
  EXPECT_EQ(Show(Member(col, "collision")) + " " + Show(Member(col, "collisions")), "false []");
  // The sorted mode keeps one queue per depth in the world, empty after use.
  Value queue = kfl::Value(kfl::at(Member(world, "priority"), 0));
  EXPECT_GE(kfl::real(queue), 0);
  EXPECT_EQ(Show(Builtin("ds_priority_size", {queue})), "0");
}

TEST_F(Colliders, PositionsFarFromShapesAndTheRayOfTheLastMove) {
  Floor(world, 0);
  Value col = Capsule({0.0, 0.0, 50.0});
  Value v = Call(col, "get_avoid_position", {world, 10.1, 20.2, 30.3});
  EXPECT_EQ(Comps(v), "(10.1, 20.2, " + Show(Value((30.3 + 8) - 8)) + ")");
  EXPECT_EQ(Show(Member(col, "z")), Show(Value(30.3 + 8)));
  EXPECT_EQ(Show(Member(col, "collision")), "false");
  // Outside the world's box: the wanted position.
  v = Call(col, "get_avoid_position", {world, 5000.0, 0.0, 1.0, true});
  EXPECT_EQ(Comps(v), "(5000, 0, 1)");

  // The ray from the previous position to the current one meets the floor: z_ground from it.
  SetMember(col, "x", 0.0);
  SetMember(col, "y", 0.0);
  SetMember(col, "z", -5.0);
  SetMember(col, "prevx", 0.0);
  SetMember(col, "prevy", 0.0);
  SetMember(col, "prevz", 20.0);
  SetMember(col, "z_ground", 99.0);
  v = Call(col, "get_avoid_position_ext", {world, 0.0, 0.0, -13.0});
  EXPECT_NEAR(R(col, "z_ground"), 0, 1e-9);
  EXPECT_EQ(Show(Member(col, "prevz")), "-5");
  // Pulled back before the hit (the lower sphere at 2.5), then pushed up out of the floor.
  EXPECT_NEAR(R(col, "z"), 8, 1e-4);
  EXPECT_NEAR(R(v, "z"), 0, 1e-4);
  // A miss keeps z_ground; the position before the call becomes the previous one.
  SetMember(col, "z_ground", 99.0);
  v = Call(col, "get_avoid_position_ext", {world, 0.0, 0.0, 40.0});
  EXPECT_EQ(R(col, "z_ground"), 99);
  EXPECT_EQ(Comps(v), "(0, 0, 40)");
}

TEST_F(Colliders, FollowModeRidesAMovingPlatform) {
  Value disk = New("ColmeshCylinder", {0.0, 0.0, -10.0, 0.0, 0.0, 1.0, 60.0, 10.0});
  Value platform = Call(world, "add_shape", {disk, true, true, false, false, Builtin("matrix_build", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0})});
  Value col = Capsule({0.0, 0.0, 8.0});
  Value v = Call(col, "get_avoid_position", {world, 0.0, 0.0, -1.0, true});
  EXPECT_NEAR(R(v, "z"), 0, 1e-6);
  for (int t = 1; t <= 5; ++t) {
    Call(platform, "set_matrix", {Builtin("matrix_build", {2.0 * t, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0}), true});
    const double wantX = R(v, "x"), prev = R(col, "prevx");
    v = Call(col, "get_avoid_position", {world, wantX, 0.0, R(v, "z") - 0.5, true});
    EXPECT_NEAR(R(v, "x"), wantX + 2, 1e-4) << t;  // carried by the platform's delta
    EXPECT_NEAR(R(v, "z"), 0, 1e-4) << t;
    EXPECT_NEAR(R(col, "x"), wantX, 1e-4) << t;  // the collider itself stays where it was avoided
    EXPECT_NEAR(R(col, "prevx"), prev + 2, 1e-4) << t;
    EXPECT_TRUE(kfl::truthy(Member(col, "is_on_ground"))) << t;
  }
}

// A collider of slope angle 90 walked into a cliff slides along it and stays finite.
TEST_F(Colliders, SteepColliderAgainstACliffStaysFinite) {
  Floor(world, 0, 400);
  // A cliff face at x = 100 facing -x, and a slanted one beside it.
  Call(world, "add_triangle", {Reals({100, -400, -50, 100, 400, -50, 100, 400, 300})});
  Call(world, "add_triangle", {Reals({100, -400, -50, 100, 400, 300, 100, -400, 300})});
  Call(world, "add_triangle", {Reals({60, 100, -50, 100, 100, 300, 60, 400, -50})});
  Call(world, "subdivide", {64.0});
  Value crab = Capsule({0.0, 0.0, 24.0, Value(), Value(), Value(), 24.0, 32.0, 90.0});
  Value v = Builtin("array_create", {0.0});
  double x = 0, y = 0, z = 0;
  bool finite = true;
  for (int frame = 0; frame < 300 && finite; ++frame) {
    v = Call(crab, "get_avoid_position", {world, x + 2, y + 0.5, z - 1});
    x = R(v, "x"), y = R(v, "y"), z = R(v, "z");
    finite = Finite(crab) && std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
    EXPECT_TRUE(finite) << frame;
  }
  EXPECT_LE(x, 100 - 24 + 0.5);
  EXPECT_GT(y, 50);  // slid along the face into the corner
  EXPECT_NEAR(z, 0, 0.5);
}

// A collider dropped on a floor and pushed into a tree ends standing beside the trunk.
TEST_F(Colliders, InPlayDroppedOntoAFloorAndPushedIntoATree) {
  Floor(world, 0, 300);
  Call(world, "add_shape", {New("ColmeshCylinder", {100.0, 0.0, 0.0, 0.0, 0.0, 1.0, 10.0, 200.0})});
  Call(world, "subdivide", {64.0});
  Value col = Capsule({0.0, 0.0, 48.0});
  double x = 0, y = 0, z = 40;
  Value v;
  for (int frame = 0; frame < 120; ++frame) {
    v = Call(col, "get_avoid_position", {world, x + 1.5, y, z - 2});
    x = R(v, "x"), y = R(v, "y"), z = R(v, "z");
    Call(col, "execute_col_func", {1.0});
  }
  EXPECT_NEAR(z, 0, 1e-3);
  EXPECT_TRUE(kfl::truthy(Member(col, "is_on_ground")));
  EXPECT_NEAR(std::hypot(x - 100, y), 10 + 8, 1e-3);
}

// A scripted walk over a floor, up a ramp and against a tree: its trace, every 20th frame.
TEST_F(Colliders, ScriptedWalkMatchesItsTrace) {
  Floor(world, 0, 300);
  Call(world, "add_triangle", {Reals({40, -50, 0, 120, -50, 30, 120, 50, 30})});
  Call(world, "add_triangle", {Reals({40, -50, 0, 120, 50, 30, 40, 50, 0})});
  Call(world, "add_shape", {New("ColmeshCylinder", {150.0, 30.0, 0.0, 0.0, 0.0, 1.0, 12.0, 200.0})});
  Call(world, "subdivide", {64.0});
  Value col = Capsule({0.0, 0.0, 20.0});
  double x = 0, y = 0, z = 12;
  std::string trace;
  for (int frame = 0; frame < 300; ++frame) {
    const double dx = frame < 200 ? 1.0 : -0.5, dy = frame < 100 ? 0.0 : (frame < 200 ? 0.3 : -0.3);
    Value v = Call(col, "get_avoid_position", {world, x + dx, y + dy, z - 1});
    x = R(v, "x"), y = R(v, "y"), z = R(v, "z");
    if (frame % 20 == 19) {
      char line[96];
      auto r = [](double n) { return std::fabs(n) < 5e-4 ? 0.0 : n; };
      std::snprintf(line, sizeof line, "%d %.3f %.3f %.3f %d\n", frame, r(x), r(y), r(z), kfl::truthy(Member(col, "is_on_ground")) ? 1 : 0);
      trace += line;
    }
  }
  // Up the ramp the feet stay 8 / cos - 8 above it; off its top edge the capsule falls, then
  // slides round the trunk (20 from its axis) and walks back.
  EXPECT_EQ(trace,
            "19 20.000 0.000 0.000 1\n39 40.000 0.000 0.544 1\n59 60.000 0.000 8.044 1\n79 80.000 0.000 15.544 1\n"
            "99 100.000 0.000 23.044 1\n119 120.000 6.000 30.000 1\n139 140.021 12.000 13.267 0\n"
            "159 158.684 11.725 0.000 1\n179 178.684 17.725 0.000 1\n199 198.684 23.725 0.000 1\n"
            "219 188.684 17.725 0.000 1\n239 178.684 11.725 0.000 1\n259 168.684 5.725 0.000 1\n"
            "279 158.684 -0.275 0.000 1\n299 148.684 -6.275 0.000 1\n");
}

}  // namespace ColmeshCollider_test
