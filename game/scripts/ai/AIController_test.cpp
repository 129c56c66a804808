// The AI controller in the shared level with the real player and enemies (fixed clock): its
// steering behaviours one call at a time, the flocking forces over real enemies and circle
// queries, the state choice over real targets, its time sources over real frames, and the horde.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/scripts/actors/ActorTestSupport.h"
#include "game/scripts/ai/AITestSupport.h"
#include "game/scripts/foundation/enums.h"

struct kfl_globals_AIController;
struct kfl_globals_scr_ai_init;
struct kfl_methods_AIController;
struct kfl_methods_AIHordeController;

namespace AIController_test {

// What the line-of-sight check a test installs answers.
bool& LosAnswer() {
  static bool answer = true;
  return answer;
}

}  // namespace AIController_test

// A line-of-sight check: as the test says
KFL_FN(kfl_Script_t_ai_los) {
  kfl::Frame f(code, self, other, result);
  return f.ret(AIController_test::LosAnswer());
}

namespace AIController_test {

using ai_testing::S;
using ai_testing::kSand;
using ai_testing::kStripHeight;
using kfl::Value;
namespace asset = kfl::asset;

constexpr double kInf = std::numeric_limits<double>::infinity();
using namespace kfl::enums::AIState;

class AIController : public ai_testing::AILevel {
 protected:
  void SetUp() override {
    AILevel::SetUp();
    LosAnswer() = true;
  }
  Value Controller(std::vector<Value> args = {}) { return Made("AIController", std::move(args)); }
  Value U() { return kfl::undefined(); }
  // An enemy of the game that has no instance in the level.
  double Absent() {
    EXPECT_EQ(Count(asset::obj_demon), 0);
    return asset::obj_demon;
  }
};

TEST(AIControllerFile, BindsItsConstructorsAndMethodsInOrder) {
  EXPECT_EQ(actor_testing::GlobalNames(kfl::global_list<kfl_globals_AIController>),
            (std::vector<std::string>{"AIController", "Targeting", "AbstractTarget", "TargetInstance", "TargetObject",
                                      "TargetPosition", "PathHandler", "AIHordeController"}));
  EXPECT_EQ(actor_testing::MethodNames(kfl::method_list<kfl_methods_AIController>),
            "set_attack_function add_priority_target get_debug_text draw_debug increase_sight_radius reset_sight_radius "
            "get_look_direction set_target steer determine_state sb_evade sb_evade_ext set_sb_config_evade "
            "sb_cohesion_alt sb_cohesion set_sb_config_cohesion sb_alignment set_sb_config_alignment "
            "sb_avoid_collision sb_path sb_path_follow set_sb_config_path sb_pursuit sb_seek_arrive sb_follow "
            "sb_follow_arrive sb_follow_ext set_sb_config_follow sb_separation set_sb_config_separation sb_wander "
            "set_sb_config_wander cleanup");
  EXPECT_EQ(actor_testing::MethodNames(kfl::method_list<kfl_methods_AIHordeController>), "add_enemy_to_horde");
  EXPECT_EQ(actor_testing::GlobalNames(kfl::global_list<kfl_globals_scr_ai_init>),
            (std::vector<std::string>{"scr_ai_init", "scr_ai_cleanup"}));
}

// ---------------------------------------------------------------- target behaviours

TEST_F(AIController, TheTargetBehaviours) {
  const Value ai = Controller({100.0, false});
  const Value u = kfl::undefined();
  struct Case {
    const char* method;
    std::vector<Value> args;
    const char* out;
  };
  const std::vector<Case> cases = {
      // seek: nothing within a pixel, slower inside the radius, full length from it on
      {"sb_seek_arrive", {0.0, 0.0, 0.5, 0.0}, "(0, 0)"},
      {"sb_seek_arrive", {0.0, 0.0, 1.0, 0.0}, "(0, 0)"},
      {"sb_seek_arrive", {0.0, 0.0, 32.0, 0.0, 64.0, 1.0}, "(0.5, 0)"},
      {"sb_seek_arrive", {0.0, 0.0, 0.0, 32.0}, "(0, 0.5)"},
      {"sb_seek_arrive", {0.0, 0.0, 64.0, 0.0}, "(1, 0)"},
      {"sb_seek_arrive", {0.0, 0.0, 10.0, 0.0, 0.0}, "(1, 0)"},
      {"sb_seek_arrive", {10.0, 10.0, 42.0, 10.0, 64.0, 2.0}, "(1, 0)"},
      {"sb_pursuit", {0.0, 0.0, 3.0, 4.0}, "(0.6, 0.8)"},
      {"sb_pursuit", {0.0, 0.0, 0.3, 0.4}, "(0.3, 0.4)"},
      // follow: nothing at dist; follow-arrive full length at dist, nothing inside, 48 for undefined
      {"sb_follow", {0.0, 0.0, 48.0, 0.0, 48.0, 1.0}, "(0, 0)"},
      {"sb_follow", {0.0, 0.0, 0.0, -49.0}, "(0, -1)"},
      {"sb_follow_arrive", {0.0, 0.0, 48.0, 0.0, 48.0, 1.0}, "(1, 0)"},
      {"sb_follow_arrive", {0.0, 0.0, 47.9, 0.0, 48.0, 1.0}, "(0, 0)"},
      {"sb_follow_arrive", {0.0, 0.0, 47.9, 0.0, u, 1.0}, "(0, 0)"},
      {"sb_follow_arrive", {0.0, 0.0, 48.0, 0.0, u, 1.0}, "(1, 0)"},
      {"sb_follow_arrive", {0.0, 0.0, 0.0, 20.0, 10.0, 0.5}, "(0, 0.25)"},
      // a standing target: seek with slow radius 2 x dist
      {"sb_follow_ext", {0.0, 0.0, 100.0, 0.0, 0.0, 0.0, 48.0, 1.0}, "(1, 0)"},
      {"sb_follow_ext", {0.0, 0.0, 60.0, 0.0, 0.0, 0.0}, "(0.625, 0)"},
      {"sb_follow_ext", {0.0, 0.0, 40.0, 0.0, 0.0, 0.0}, "(0, 0)"},
      // a target coming at the owner: away from where it will be (past the owner), at half weight
      {"sb_follow_ext", {0.0, 0.0, 60.0, 0.0, -1.0, 0.0, 48.0, 1.0}, "(0.5, 0)"},
      // evade: still at dist, 0.5 at 0.5 px, nothing beyond or on the target
      {"sb_evade", {0.0, 0.0, 0.5, 0.0, 64.0, 1.0}, "(-0.5, 0)"},
      {"sb_evade", {0.0, 0.0, 64.0, 0.0}, "(-1, 0)"},
      {"sb_evade", {0.0, 0.0, 0.0, 64.1}, "(0, 0)"},
      {"sb_evade", {5.0, 5.0, 5.0, 5.0}, "(0, 0)"},
      {"sb_evade_ext", {0.0, 0.0, 10.0, 0.0, 0.0, 0.0, 64.0, 1.0}, "(-1, 0)"},
      {"sb_evade_ext", {0.0, 0.0, 0.0, 30.0, 0.0, 0.0, 20.0}, "(0, 0)"},
      {"sb_evade_ext", {0.0, 0.0, 10.0, 0.0, 0.0, 1.0, 20.0}, "(-0.447214, -0.894427)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Comps(s.Call(ai, c.method, c.args)), c.out) << c.method << " " << Show(s.Builtin("string", {c.args[2]}));
    // weight 0 gives nothing, whatever the geometry
    std::vector<Value> zero = c.args;
    const size_t weight = std::string(c.method) == "sb_pursuit" ? 4 : (std::string(c.method).find("_ext") != std::string::npos ? 7 : 5);
    zero.resize(weight + 1);
    zero[weight] = 0.0;
    EXPECT_EQ(Comps(s.Call(ai, c.method, zero)), "(0, 0)") << c.method << " with weight 0";
  }
}

TEST_F(AIController, WanderFollowsItsDriftingAngle) {
  const Value ai = Controller({100.0, false});
  struct Case {
    double x, y, angle, range;
    const char* out;
  };
  const std::vector<Case> cases = {
      {0, 0, 90, 15, "(0, -1)"},
      {0, 0, 180, 15, "(-1, 0)"},
      {0, 0, 0, 0, "(1, 0)"},
      // the circle's centre bends the direction toward the owner's bearing from the origin
      {100, 0, 90, 15, "(0.316228, -0.948683)"},
  };
  for (const Case& c : cases) {
    s.Call(ai, "set_sb_config_wander", {U(), U(), c.angle});
    EXPECT_EQ(Comps(s.Call(ai, "sb_wander", {c.x, c.y, 10.0, 30.0, c.range})), c.out) << c.angle;
    const double after = Num(ai, "sb_wander_angle");
    if (c.range == 0)
      EXPECT_EQ(after, c.angle);
    else
      EXPECT_LE(std::abs(after - c.angle), c.range / 2 + 1e-9);
  }
  // with the defaults, 200 calls never move the angle by more than 7.5 degrees at a time
  bool moved = false;
  for (int i = 0; i < 200; ++i) {
    const double before = Num(ai, "sb_wander_angle");
    s.Call(ai, "sb_wander", {0.0, 0.0});
    const double step = std::abs(Num(ai, "sb_wander_angle") - before);
    ASSERT_LE(step, 7.5);
    moved = moved || step > 0;
  }
  EXPECT_TRUE(moved);
  // a new controller's angle lies in [0, 359)
  for (int i = 0; i < 20; ++i) {
    const double a = Num(Controller({100.0, false}), "sb_wander_angle");
    EXPECT_GE(a, 0);
    EXPECT_LT(a, 359);
  }
}

TEST_F(AIController, TheSettersChangeWhatTheyAreGiven) {
  const Value ai = Controller({100.0, false});
  EXPECT_EQ(Num(ai, "sb_evade_dist"), 100);
  s.Call(ai, "set_sb_config_evade", {U(), 2.0});
  EXPECT_EQ(Num(ai, "sb_evade_dist"), 100);
  EXPECT_EQ(Num(ai, "sb_evade_weight"), 2);
  s.Call(ai, "set_sb_config_evade", {30.0});
  EXPECT_EQ(Num(ai, "sb_evade_dist"), 30);
  EXPECT_EQ(Num(ai, "sb_evade_weight"), 2);

  struct Flock {
    const char* setter;
    const char* prefix;
  };
  for (const Flock& c : {Flock{"set_sb_config_cohesion", "sb_cohesion_"}, Flock{"set_sb_config_alignment", "sb_alignment_"},
                         Flock{"set_sb_config_separation", "sb_separation_"}}) {
    auto field = [&](const char* name) { return Show(s.Member(ai, (std::string(c.prefix) + name).c_str())); };
    EXPECT_EQ(field("is_enabled") + field("obj") + field("radius") + field("weight"), "false-401") << c.setter;
    s.Call(ai, c.setter);
    EXPECT_EQ(field("is_enabled") + field("obj") + field("radius") + field("weight"), "true-401") << c.setter;
    s.Call(ai, c.setter, {false, 3.0, 40.0, 2.0});
    EXPECT_EQ(field("is_enabled") + field("obj") + field("radius") + field("weight"), "false3402") << c.setter;
  }
  EXPECT_FALSE(kfl::truthy(s.Builtin("struct_exists", {ai, S("sb_follow_is_enabled")})));
  s.Call(ai, "set_sb_config_follow", {false});
  EXPECT_EQ(Show(s.Member(ai, "sb_follow_is_enabled")), "false");
  EXPECT_EQ(Show(s.Member(ai, "sb_follow_distance")), "undefined");
  s.Call(ai, "set_sb_config_follow", {U(), 20.0, 3.0});
  EXPECT_EQ(Show(s.Member(ai, "sb_follow_is_enabled")) + Show(s.Member(ai, "sb_follow_distance")) +
                Show(s.Member(ai, "sb_follow_weight")),
            "true203");
  s.Call(ai, "set_sb_config_path", {U(), 20.0});
  EXPECT_EQ(Show(s.Member(ai, "sb_path_is_enabled")) + Show(s.Member(ai, "sb_path_min_dist")) +
                Show(s.Member(ai, "sb_path_weight")),
            "true201");
  s.Call(ai, "set_sb_config_wander", {5.0, U(), U(), 4.0});
  EXPECT_EQ(Show(s.Member(ai, "sb_wander_circle_distance")) + Show(s.Member(ai, "sb_wander_circle_radius")) +
                Show(s.Member(ai, "sb_wander_weight")),
            "5304");
}

// ---------------------------------------------------------------- flocking and avoidance

// The neighbours are real skeletons; their boxes reach `reach` left of their x.
TEST_F(AIController, SeparationKeepsAwayFromTheNeighboursBoxes) {
  const double owner = Enemy(asset::obj_skeleton, 100, 100);
  const double neighbour = Enemy(asset::obj_skeleton, 300, 300);
  const Value ai = Controller({100.0, false});
  Frames(1);
  const double parent = asset::obj_enemy_parent;
  Set(neighbour, "x", 300.0);
  Set(neighbour, "y", 300.0);
  const double reach = LeftReach(neighbour);
  ASSERT_GT(reach, 1);
  ASSERT_LT(reach, 40);
  struct Case {
    double nx, ny, radius, weight;
    const char* out;
  };
  const std::vector<Case> cases = {
      {300, 300, 48, 1, "(0, 0)"},   // nobody near: the owner itself never counts
      {110, 100, 48, 1, "(-1, 0)"},  // one neighbour 10 px to the right
      {110, 100, 48, 2, "(-2, 0)"},
      {100, 130, 48, 1, "(0, -1)"},
      {100, 100, 48, 1, "(0, 0)"},   // on the owner's position
      {100.5, 100, 48, 1, "(-0.5, 0)"},
      {147 + reach, 100, 48, 1, "(-1, 0)"},  // its origin is beyond the radius, its box is not
      {153 + reach, 100, 48, 1, "(0, 0)"},
  };
  for (const Case& c : cases) {
    Set(neighbour, "x", c.nx);
    Set(neighbour, "y", c.ny);
    EXPECT_EQ(Comps(From(owner, ai, "sb_separation", {100.0, 100.0, parent, c.radius, c.weight})), c.out) << c.nx;
  }
  // the defaults find nobody
  Set(neighbour, "x", 110.0);
  EXPECT_EQ(Comps(From(owner, ai, "sb_separation", {100.0, 100.0, -4.0, 0.0})), "(0, 0)");
  // two neighbours: from their centroid
  const double third = Enemy(asset::obj_skeleton, 100, 110);
  Frames(1);
  Set(owner, "x", 100.0);
  Set(owner, "y", 100.0);
  Set(neighbour, "x", 110.0);
  Set(neighbour, "y", 100.0);
  Set(third, "x", 100.0);
  Set(third, "y", 110.0);
  EXPECT_EQ(Comps(From(owner, ai, "sb_separation", {100.0, 100.0, parent, 48.0})), "(-0.707107, -0.707107)");
}

// On real skeletons: their own movers' headings, set where the test needs them.
TEST_F(AIController, CohesionAndAlignmentGatherTheGroup) {
  const double owner = Enemy(asset::obj_skeleton, 100, 100);
  const double other = Enemy(asset::obj_skeleton, 110, 100);
  const Value ai = Controller({100.0, false});
  Frames(1);
  const double parent = asset::obj_enemy_parent;
  for (double id : {owner, other}) Set(id, "y", 100.0);
  Set(owner, "x", 100.0);
  // cohesion counts positions within the radius, the owner among them; its other form boxes
  Set(other, "x", 149.0);
  ASSERT_LE(Num(other, "bbox_left"), 147);
  Set(other, "x", 200.0);
  ASSERT_GT(Num(other, "bbox_left"), 149);
  struct Case {
    double ox;
    const char* cohesion;
    const char* alt;
  };
  for (const Case& c : {Case{110, "(1, 0)", "(5, 0)"}, Case{148, "(1, 0)", "(24, 0)"}, Case{149, "(0, 0)", "(24.5, 0)"},
                        Case{200, "(0, 0)", "(0, 0)"}}) {
    Set(other, "x", c.ox);
    EXPECT_EQ(Comps(From(owner, ai, "sb_cohesion", {100.0, 100.0, parent, 48.0})), c.cohesion) << c.ox;
    EXPECT_EQ(Comps(From(owner, ai, "sb_cohesion_alt", {100.0, 100.0, parent, 48.0})), c.alt) << c.ox;
  }
  EXPECT_EQ(Comps(From(owner, ai, "sb_cohesion", {100.0, 100.0, -4.0, 0.0})), "(0, 0)");
  Set(other, "x", 110.0);
  EXPECT_EQ(Comps(From(owner, ai, "sb_cohesion", {100.0, 100.0, parent, 48.0, 3.0})), "(3, 0)");

  // alignment: the mean of the movers' headings, the owner's own among them
  auto heading = [&](double id, double vx, double vy) {
    s.Call(Of(id, "mover", "velocity_2d_norm"), "set_components", {vx, vy});
  };
  heading(owner, 1, 0);
  heading(other, 0, 1);
  EXPECT_EQ(Comps(From(owner, ai, "sb_alignment", {100.0, 100.0, parent, 48.0})), "(0.5, 0.5)");
  EXPECT_EQ(Comps(From(owner, ai, "sb_alignment", {100.0, 100.0, parent, 48.0, 2.0})), "(1, 1)");
  Set(other, "x", 300.0);
  EXPECT_EQ(Comps(From(owner, ai, "sb_alignment", {100.0, 100.0, parent, 48.0})), "(0, 0)");
}

TEST_F(AIController, TheQueriesLeaveNoListBehind) {
  const double owner = Enemy(asset::obj_skeleton, 100, 100);
  const double other = Enemy(asset::obj_skeleton, 110, 100);
  const Value ai = Controller({100.0, false});
  Frames(1);
  Set(owner, "x", 100.0);
  Set(other, "x", 110.0);
  for (double id : {owner, other}) {
    Set(id, "y", 100.0);
    s.Call(Of(id, "mover", "velocity_2d_norm"), "set_components", {1.0, 0.0});
  }
  // the level's own lists stay; the next list made takes the lowest free index
  const Value first = s.Builtin("ds_list_create");
  s.Builtin("ds_list_destroy", {first});
  const int top = kfl::to_int(first) + 64;
  auto lists = [&] {
    int n = 0;
    for (int i = 0; i < top; ++i) n += kfl::truthy(s.Builtin("ds_exists", {double(i), 2.0}));
    return n;
  };
  const int before = lists();
  const double parent = asset::obj_enemy_parent;
  for (int i = 0; i < 1000; ++i) {
    From(owner, ai, i % 3 == 0 ? "sb_separation" : i % 3 == 1 ? "sb_alignment" : "sb_cohesion_alt",
         {100.0, 100.0, parent, 48.0});
  }
  EXPECT_EQ(lists(), before);
  const Value probe = s.Builtin("ds_list_create");
  EXPECT_EQ(kfl::real(probe), kfl::real(first));
  s.Builtin("ds_list_destroy", {probe});
}

// The obstacle a real giant crab, its box about its origin, left of it by less than the
// look-ahead's shortest.
TEST_F(AIController, AvoidanceLooksAheadOnlyWhenMoving) {
  const double owner = Enemy(asset::obj_skeleton, 100, 100);
  const double obstacle = Enemy(asset::obj_crab_large, 200, 100);
  const Value ai = Controller({100.0, false});
  Frames(1);
  Set(owner, "x", 100.0);
  Set(owner, "y", 100.0);
  Set(obstacle, "x", 200.0);
  Set(obstacle, "y", 100.0);
  ASSERT_GT(Num(obstacle, "bbox_left"), 125);
  ASSERT_LT(Num(obstacle, "bbox_top"), 100);
  ASSERT_GT(Num(obstacle, "bbox_bottom"), 100);
  const double crab = asset::obj_crab_large, nobody = Absent();
  struct Case {
    double vx, look, obj;
    const char* out;
  };
  const std::vector<Case> cases = {
      {0.04, 3750, crab, "(0, 0)"},  // too slow to ask: the probe line would meet the box
      {0.05, 3000, crab, "(1, 0)"},  // the look-ahead point (250, 100) pushed off the box's origin
      {0.05, 2000, crab, "(0, 0)"},  // the look-ahead point on the obstacle's origin
      {0.05, 500, crab, "(0, 0)"},   // short of the box
      {0.05, 3000, nobody, "(0, 0)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Comps(From(owner, ai, "sb_avoid_collision", {100.0, 100.0, c.vx, 0.0, c.obj, c.look})), c.out) << c.vx << " " << c.look;
}

// ---------------------------------------------------------------- path steering

TEST_F(AIController, PathSteeringWalksTheRouteShortOfItsEnd) {
  const Value ai = Controller({100.0, false});
  const Value grid = Made("MPController", {16.0, 640.0, 480.0});
  s.Call(grid, "add_layer_if_not_exists", {0.0});
  const Value cells = s.Builtin("array_get", {s.Member(grid, "mp_grid_layers"), 0.0});
  const Value handler = Made("PathHandler", {false});
  auto route = [&](double x2) {
    ASSERT_EQ(Show(s.Call(handler, "find_path", {cells, 8.0, 8.0, x2, 8.0})), "true");
  };
  const Value u = kfl::undefined();
  // no route: nothing, and the handler is left as it was
  EXPECT_EQ(Comps(s.Call(ai, "sb_path", {8.0, 8.0, handler})), "(0, 0)");
  EXPECT_EQ(Comps(s.Call(ai, "sb_path_follow", {8.0, 8.0, handler})), "(0, 0)");
  EXPECT_EQ(Num(handler, "point"), -1);

  route(88);
  const double n = Num(handler, "points_num");
  ASSERT_GE(n, 3);
  struct Case {
    const char* method;
    double x, y;
    Value min_dist;
    double point_before, point_after;
    const char* out;
  };
  const std::vector<Case> cases = {
      {"sb_path", 8, 8, 16.0, 1, 1, "(1, 0)"},   // exactly min_dist from point 1: no advance
      {"sb_path", 8, 8, u, 1, 1, "(1, 0)"},      // undefined is 16
      {"sb_path", 9, 8, 16.0, 1, 2, "(1, 0)"},   // inside: the next point counts from the next call
      {"sb_path", 23.5, 8, 4.0, 1, 2, "(0.5, 0)"},
      {"sb_path", 24, 8, 4.0, 1, 2, "(0, 0)"},   // on the target
      {"sb_path", 24, 30, 4.0, 1, 1, "(0, -1)"},
      {"sb_path_follow", 8, 8, 16.0, 1, 1, "(1, 0)"},
      {"sb_path_follow", 9, 8, u, 1, 2, "(1, 0)"},
  };
  for (const Case& c : cases) {
    s.SetMember(handler, "point", c.point_before);
    s.Call(s.Member(handler, "point_position"), "set_components",
           {s.Builtin("path_get_point_x", {s.Member(handler, "path_ind"), c.point_before}),
            s.Builtin("path_get_point_y", {s.Member(handler, "path_ind"), c.point_before})});
    const Value v = c.method == std::string("sb_path") ? s.Call(ai, c.method, {c.x, c.y, handler, c.min_dist})
                                                        : s.Call(ai, c.method, {c.x, c.y, handler, c.min_dist, u});
    EXPECT_EQ(Comps(v), c.out) << c.method << " at " << c.x << ", " << c.y;
    EXPECT_EQ(Num(handler, "point"), c.point_after) << c.method << " at " << c.x << ", " << c.y;
  }
  // within dist (48 for undefined) of the end the follower stops, whatever point is current
  s.SetMember(handler, "point", 1.0);
  EXPECT_EQ(Comps(s.Call(ai, "sb_path_follow", {40.0, 8.0, handler})), "(0, 0)");
  EXPECT_EQ(Comps(s.Call(ai, "sb_path_follow", {39.0, 8.0, handler, 16.0, 48.0, 2.0})), "(2, 0)");
  // a complete route: nothing from either
  s.SetMember(handler, "point", n - 1);
  EXPECT_EQ(Comps(s.Call(ai, "sb_path", {8.0, 8.0, handler})), "(0, 0)");
  EXPECT_EQ(Comps(s.Call(ai, "sb_path_follow", {8.0, 8.0, handler})), "(0, 0)");
  EXPECT_EQ(Num(handler, "point"), n - 1);
  // a route of two points is complete as soon as it is found
  route(10);
  ASSERT_EQ(Num(handler, "points_num"), 2);
  EXPECT_EQ(Comps(s.Call(ai, "sb_path", {8.0, 8.0, handler})), "(0, 0)");
  EXPECT_EQ(Comps(s.Call(ai, "sb_path_follow", {8.0, 8.0, handler})), "(0, 0)");
  s.Call(handler, "cleanup");
}

// ---------------------------------------------------------------- the controller

// A real skeleton's controller, no player in the level for it to target.
TEST_F(AIController, ANewControllerStandsAndStartsItsWanderTimer) {
  const double enemy = Enemy(asset::obj_skeleton, 100, 100);
  const Value ai = Get(enemy, "ai");
  EXPECT_EQ(Num(ai, "state"), IDLE);
  EXPECT_EQ(Show(s.Member(ai, "state_prev")), "undefined");
  const Value wander = s.Member(ai, "ts_wander_idle");
  const Value initial = s.Builtin("time_source_get_state", {wander});
  // what steer handed the skeleton's mover in each frame (steer's result is the controller's own
  // steering vector)
  double longest = 0;
  auto frame = [&] {
    Frames(1);
    longest = std::max(longest, Length(s.Member(ai, "steering_velocity")));
  };
  frame();
  EXPECT_EQ(Num(ai, "state_prev"), IDLE);
  EXPECT_NE(Show(s.Builtin("time_source_get_state", {wander})), Show(initial));
  const double left = kfl::real(s.Builtin("time_source_get_time_remaining", {wander}));
  frame();
  EXPECT_LT(kfl::real(s.Builtin("time_source_get_time_remaining", {wander})), left);
  EXPECT_EQ(longest, 0);
  // the fields a path-finding controller owns, and their absence without path finding
  for (const char* name : {"path", "last_known_pos", "ts_path"}) {
    EXPECT_TRUE(kfl::truthy(s.Builtin("struct_exists", {ai, S(name)}))) << name;
    EXPECT_FALSE(kfl::truthy(s.Builtin("struct_exists", {Controller({100.0, false}), S(name)}))) << name;
  }
  // the sight a controller is given without one
  const double sight = kfl::real(s.Call(s.Member(Controller(), "sight_radius"), "get"));
  EXPECT_GE(sight, 250);
  EXPECT_LE(sight, 350);
  EXPECT_EQ(sight, std::floor(sight));
}

// The owner and its neighbour real skeletons, the target the real player.
TEST_F(AIController, NoSteeringResultIsLongerThanOne) {
  const double owner = Enemy(asset::obj_skeleton, 100, 100);
  const double neighbour = Enemy(asset::obj_skeleton, 100, 104);
  const double target = Make(asset::obj_player, 400, 100, kStripHeight[kSand]);
  const Value ai = Controller({1000.0, false});
  Frames(1);
  Set(owner, "x", 100.0);
  Set(owner, "y", 100.0);
  Set(neighbour, "x", 100.0);
  Set(neighbour, "y", 104.0);
  s.Call(ai, "set_target", {s.New("TargetInstance", {target})});
  s.Call(ai, "determine_state", {100.0, 100.0, 0.0, true, 32.0, 0.0});
  EXPECT_EQ(Num(ai, "state"), MOVE_TO);
  // separation alone, without a neighbour near: nothing
  s.Call(ai, "set_sb_config_separation", {true, Absent(), 48.0, 5.0});
  s.SetMember(ai, "state", IDLE);
  EXPECT_EQ(Comps(From(owner, ai, "steer", {100.0, 100.0, 0.0})), "(0, 0)");
  for (const double state : {MOVE_TO, EVADE, FOLLOW, WANDER, IDLE}) {
    s.SetMember(ai, "state", state);
    for (const double weight : {1.0, 5.0, 50.0}) {
      s.Call(ai, "set_sb_config_separation", {true, double(asset::obj_enemy_parent), 48.0, weight});
      const Value v = From(owner, ai, "steer", {100.0, 100.0, 0.0});
      EXPECT_LE(Length(v), 1 + 1e-9) << state << " " << weight;
      // the controller's own vector
      EXPECT_EQ(v.raw()->m_pObj, s.Member(ai, "steering_velocity").raw()->m_pObj);
    }
  }
}


// The targets a real skeleton 50 px from the controller and the real player beyond its sight.
TEST_F(AIController, TheStateFollowsTheIntention) {
  const double x = 100, y = 100;
  const double probe = Enemy(asset::obj_skeleton, x + 50, y);
  const double far = Make(asset::obj_player, x + 280, y + 600, kStripHeight[kSand]);
  Frames(1);
  Set(probe, "x", x + 50);
  Set(probe, "y", y);
  struct Case {
    double intention;
    bool los, pathfind;
    double start, state;
  };
  const double NONE = 5, INTERACT = 4;
  const std::vector<Case> cases = {
      {0, true, true, IDLE, ATTACK},         {0, false, true, WANDER, ATTACK},    {0, false, false, IDLE, ATTACK},
      {1, true, true, IDLE, EVADE},          {1, false, true, ATTACK, EVADE},     {1, false, false, IDLE, EVADE},
      {2, true, true, IDLE, MOVE_TO},        {2, false, true, IDLE, MOVE_TO_PATH}, {2, false, false, IDLE, MOVE_TO},
      {2, true, false, MOVE_TO_PATH, MOVE_TO},
      {3, true, true, IDLE, FOLLOW},         {3, false, true, IDLE, FOLLOW_PATH}, {3, false, false, IDLE, FOLLOW},
      {3, true, false, WANDER, FOLLOW},
      {INTERACT, true, true, MOVE_TO, MOVE_TO}, {INTERACT, false, true, WANDER, WANDER},
      {INTERACT, false, false, ATTACK, ATTACK},
      {NONE, true, true, WANDER, WANDER},    {NONE, true, true, WANDER_PATH, WANDER_PATH},
      {NONE, true, false, WANDER, WANDER},   {NONE, true, true, IDLE, IDLE},
      {NONE, true, true, FOLLOW, IDLE},      {NONE, true, true, EVADE, IDLE},     {NONE, true, true, MOVE_TO, IDLE},
      {NONE, true, true, ATTACK, IDLE},      {NONE, false, true, MOVE_TO_PATH, IDLE},
      {NONE, true, true, FOLLOW_PATH, IDLE},
  };
  for (const Case& c : cases) {
    const Value ai = Controller({300.0, c.pathfind});
    // no intention of its own: a target out of sight, which the controller cannot see
    const Value target = c.intention == NONE ? s.New("TargetInstance", {far, false, true, false})
                                             : s.New("TargetInstance", {probe, false, true, true, c.intention});
    s.Call(ai, "set_target", {target});
    s.Call(s.Member(ai, "targeting"), "set_los_check", {MethodOf(kfl_Script_t_ai_los)});
    LosAnswer() = c.los;
    s.SetMember(ai, "state", c.start);
    s.SetMember(ai, "state_prev", c.start);
    const Value changed = s.Call(ai, "determine_state", {x, y, 0.0});
    const std::string row = std::to_string(c.intention) + " los " + std::to_string(c.los) + " pathfind " +
                            std::to_string(c.pathfind) + " from " + std::to_string(c.start);
    EXPECT_EQ(Num(ai, "state"), c.state) << row;
    EXPECT_EQ(Show(changed), c.state != c.start ? "true" : "false") << row;
    s.Call(ai, "cleanup");
  }
}

TEST_F(AIController, TheDebugText) {
  const Value parrot = Controller({kInf, false});
  std::string text = Show(s.Call(parrot, "get_debug_text"));
  EXPECT_EQ(text.rfind("\nSight dist: infinity\nCan pathfind: FALSE\nNum available targets: 0", 0), 0u) << text;
  EXPECT_EQ(text.find("Num points path"), std::string::npos) << text;
  const std::string tail = "\nWander/idle time left:5\nAI state: idle\nAI prev. state: ";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;

  const Value crab = Controller({123.4, true});
  s.SetMember(crab, "state", FOLLOW_PATH);
  s.SetMember(crab, "state_prev", MOVE_TO_PATH);
  text = Show(s.Call(crab, "get_debug_text"));
  EXPECT_EQ(text.rfind("\nSight dist: 123\nCan pathfind: TRUE\nNum points path: 0\nCurr point: -1\nNum available", 0), 0u)
      << text;
  EXPECT_NE(text.find("\nAI state: \nAI prev. state: move to path"), std::string::npos) << text;
  struct Case {
    double state;
    const char* name;
  };
  for (const Case& c : {Case{0, "idle"}, Case{1, "wander"}, Case{2, "wander path"}, Case{3, "evade"}, Case{4, "follow"},
                        Case{5, ""}, Case{6, "move to"}, Case{7, "move to path"}, Case{8, "attack"}, Case{9, ""}}) {
    s.SetMember(crab, "state_prev", c.state);
    text = Show(s.Call(crab, "get_debug_text"));
    EXPECT_EQ(text.substr(text.rfind("prev. state: ")), std::string("prev. state: ") + c.name) << c.state;
  }
  // the wander timer's seconds left, to one decimal
  s.Builtin("time_source_start", {s.Member(crab, "ts_wander_idle")});
  Frames(12);
  text = Show(s.Call(crab, "get_debug_text"));
  EXPECT_NE(text.find("\nWander/idle time left:4.80\n"), std::string::npos) << text;
}

TEST_F(AIController, TheSightRadiusBuffIsUndone) {
  const Value ai = Controller({100.0, false});
  const Value sight = s.Member(ai, "sight_radius");
  EXPECT_EQ(Show(s.Call(ai, "increase_sight_radius", {1.5, 2.0})), "true");
  EXPECT_EQ(s.Real(sight, "get"), 250);
  // a second buff while buffed is refused
  EXPECT_EQ(Show(s.Call(ai, "increase_sight_radius", {1.5, 2.0})), "false");
  s.Call(ai, "reset_sight_radius");
  EXPECT_EQ(s.Real(sight, "get"), 100);
  EXPECT_EQ(Num(ai, "sb_evade_dist"), 100);
}

// A real parrot, whose sight has no end, following the real player it has lost from sight:
// its route timer runs and never asks for a route.
TEST_F(AIController, InfiniteSightAsksForNoRoute) {
  Make(asset::obj_player, 100, 400, kStripHeight[kSand]);
  const double parrot = Enemy(asset::obj_parrot, 200, 400);
  const Value ai = Get(parrot, "ai");
  ASSERT_TRUE(kfl::truthy(s.Builtin("is_infinity", {s.Call(s.Member(ai, "sight_radius"), "get")})));
  LosAnswer() = false;
  s.Call(s.Member(ai, "targeting"), "set_los_check", {MethodOf(kfl_Script_t_ai_los)});
  // as its decisions choose it from now on
  s.SetMember(ai, "state", FOLLOW_PATH);
  Frames(300);
  EXPECT_EQ(Num(ai, "state"), FOLLOW_PATH);
  EXPECT_EQ(Num(ai, "state_prev"), FOLLOW_PATH);
  EXPECT_TRUE(LinesFrom("INFO AIController").empty());
  EXPECT_TRUE(LinesFrom("WARN AIController").empty());
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// ---------------------------------------------------------------- the horde

TEST_F(AIController, AHordeHoldsAtMostItsSize) {
  std::vector<double> ids;
  for (int i = 0; i < 7; ++i) ids.push_back(Enemy(asset::obj_skeleton, 40.0 + 40 * i, 600));
  const double gone = Enemy(asset::obj_skeleton, 40, 700);
  s.Builtin("instance_destroy", {gone, false});
  const Value horde = Made("AIHordeController");
  EXPECT_EQ(Show(s.Member(horde, "max_attackers_at_once")) + Show(s.Member(horde, "leader")), "2-4");
  std::string answers;
  for (double id : ids) answers += Show(s.Call(horde, "add_enemy_to_horde", {id})) + " ";
  EXPECT_EQ(answers, "true true true true true true false ");
  EXPECT_EQ(Show(s.Member(horde, "horde_instances")),
            Show(s.Builtin("json_parse", {S(("[" + Show(Value(ids[0])) + "," + Show(Value(ids[1])) + "," + Show(Value(ids[2])) +
                                             "," + Show(Value(ids[3])) + "," + Show(Value(ids[4])) + "," + Show(Value(ids[5])) + "]")
                                                .c_str())})));

  const Value small = Made("AIHordeController", {2.0});
  EXPECT_EQ(Show(s.Call(small, "add_enemy_to_horde", {gone})), "false");
  EXPECT_EQ(kfl::real(s.Builtin("array_length", {s.Member(small, "horde_instances")})), 0);
  EXPECT_EQ(Show(s.Call(small, "add_enemy_to_horde", {ids[0]})), "true");
  EXPECT_EQ(Show(s.Call(small, "add_enemy_to_horde", {ids[0]})), "true");
  EXPECT_EQ(Show(s.Call(small, "add_enemy_to_horde", {ids[1]})), "false");

  const Value none = Made("AIHordeController", {0.0});
  EXPECT_EQ(Show(s.Call(none, "add_enemy_to_horde", {ids[0]})), "false");
  // its timer is never started
  for (double id : ids) s.Builtin("instance_destroy", {id, false});
  Frames(200);
  EXPECT_TRUE(kfl::truthy(s.Builtin("time_source_exists", {s.Member(none, "ts_pick_enemy_to_pathfind")})));
}

}  // namespace AIController_test
