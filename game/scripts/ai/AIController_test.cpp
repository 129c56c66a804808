// The AI controller in the running game (fixed clock): its steering behaviours one call at a
// time, the flocking forces over real instances and circle queries, the state choice over real
// targets, its time sources and routes over real frames, and the horde.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/scripts/ai/AIHarness.h"

namespace AIController_test {

using ai_testing::S;
using kfl::Value;

constexpr double kInf = std::numeric_limits<double>::infinity();
// AIState
constexpr double IDLE = 0, WANDER = 1, WANDER_PATH = 2, EVADE = 3, FOLLOW = 4, FOLLOW_PATH = 5, MOVE_TO = 6,
                 MOVE_TO_PATH = 7, ATTACK = 8;

class AIController : public ai_testing::AI {
 protected:
  Value Controller(std::vector<Value> args = {}) { return Made("AIController", std::move(args)); }
  Value U() { return kfl::undefined(); }
};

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

}  // namespace AIController_test
