// The enemy AI set-up over real frames on the fixed clock: on the tests' own enemy the facing
// time source and routes around grid obstacles; in the level, on a real giant crab and skeleton,
// the tear-down, the decisions' timing and the attack through the enemy's own state machine.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/objects/enemies/EnemyRoom.h"
#include "game/scripts/ai/AIHarness.h"
#include "game/scripts/foundation/enums.h"


namespace scr_ai_init_test {

using ai_testing::Recorded;
using ai_testing::S;
using kfl::Value;

using kfl::enums::AIState::IDLE, kfl::enums::AIState::MOVE_TO_PATH, kfl::enums::AIState::ATTACK,
    kfl::enums::AIState::EVADE;

class AISetUp : public ai_testing::AI {
 protected:
  std::string Joined(const std::vector<int>& v) {
    std::string out;
    for (int i : v) out += (out.empty() ? "" : " ") + std::to_string(i);
    return out;
  }
};

TEST_F(AISetUp, WithoutAttackTheFacingFollowsTheMoveEvery12Frames) {
  const double target = Make(ai_testing::kProbe, 130, 100);
  ai_testing::Enemy e;
  e.target = target;
  e.can_attack = false;
  e.move = false;
  const double enemy = MakeEnemy(100, 100, e);
  const Value ai = Get(enemy, "ai");
  EXPECT_EQ(Show(s.Member(ai, "func_attack")) + Show(s.Member(ai, "ts_attack")), "undefinedundefined");
  const Value mover = Get(enemy, "mover");
  s.SetMember(mover, "is_moving", true);
  std::vector<int> turns;
  for (int i = 0; i < 50; ++i) {
    const int frame = Recorded().frame + 1;
    s.SetMember(mover, "move_direction", double(frame));
    Frames(1);
    if (kfl::real(Get(enemy, "direction")) == frame) turns.push_back(frame);
  }
  EXPECT_EQ(Joined(turns), "12 24 36 48");
  // standing still, it keeps its facing even with a look direction
  s.SetMember(mover, "is_moving", false);
  Set(enemy, "direction", 7.0);
  Frames(200);
  EXPECT_EQ(kfl::real(Get(enemy, "direction")), 7);
  EXPECT_TRUE(Recorded().set_states.empty());
}

TEST_F(AISetUp, AnAttackerFacesItsTargetWhenStandingOrAttacking) {
  const double target = Make(ai_testing::kProbe, 100, 50);  // straight up: 90 degrees
  ai_testing::Enemy e;
  e.target = target;
  e.move = false;
  e.weapon = Json("{\"attack_range_max\": 64, \"attack_range_min\": 0}");
  const double enemy = MakeEnemy(100, 100, e);
  const Value mover = Get(enemy, "mover");
  Set(enemy, "direction", 7.0);
  Frames(130);
  EXPECT_EQ(kfl::real(Get(enemy, "direction")), 7) << "no look direction before the first decision";
  Frames(2);
  EXPECT_EQ(kfl::real(Get(enemy, "direction")), 90);
  // moving: the move's direction, unless the machine is in "attack"
  s.SetMember(mover, "is_moving", true);
  s.SetMember(mover, "move_direction", 200.0);
  Frames(12);
  EXPECT_EQ(kfl::real(Get(enemy, "direction")), 200);
  s.SetMember(Get(enemy, "states"), "state_name", S("attack"));
  Frames(12);
  EXPECT_EQ(kfl::real(Get(enemy, "direction")), 90);
}

// ---------------------------------------------------------------- routes

class AIRoutes : public AISetUp {
 protected:
  // The level's grid over the room, a column of obstacle cells (x 320..335) from row `top` to
  // row `bottom`, a room mesh of two walls across the room that no line from the enemy's start
  // passes, neither to its target beyond the wall at x 328 nor to the room's origin beyond the
  // wall at x 150 (its last known position before it has read one), and an enemy at (200, 240)
  // after a target at (460, 240).
  void SetUp() override {
    AISetUp::SetUp();
    Value grid = s.New("MPController", {16.0, 640.0, 480.0});
    s.SetGlobal("mp_controller", grid);
    Value mesh = s.New("Colmesh");
    for (const double x : {150.0, 328.0})
      for (const std::vector<double>& t : {std::vector<double>{x, -100, -1000, x, 600, -1000, x, 600, 1000},
                                           std::vector<double>{x, -100, -1000, x, 600, 1000, x, -100, 1000}}) {
        Value corners = s.Builtin("array_create", {9.0});
        for (size_t i = 0; i < t.size(); ++i) s.Builtin("array_set", {corners, double(i), t[i]});
        s.Call(mesh, "add_triangle", {corners});
      }
    s.SetGlobal("room_colmesh", mesh);
  }
  void Wall(int column, int top, int bottom) {
    const Value grid = s.Global("mp_controller");
    for (int r = top; r <= bottom; ++r) s.Call(grid, "add_obstacle_at_cell", {double(column), double(r), 0.0});
  }
  double Chaser(double target) {
    ai_testing::Enemy e;
    e.target = target;
    e.sight = 400.0;
    e.use_los = true;
    e.weapon = Json("{\"attack_range_max\": 32, \"attack_range_min\": 0}");
    return MakeEnemy(200, 240, e);
  }
  int FirstLine(const std::string& prefix, int frames) {
    for (int i = 0; i < frames; ++i) {
      Frames(1);
      if (!LinesFrom(prefix).empty()) return Recorded().frame;
    }
    return -1;
  }
};

TEST_F(AIRoutes, AnEnemyBehindAWallWalksAroundIt) {
  Wall(20, 5, 25);
  const double target = Make(ai_testing::kProbe, 460, 240);
  const double enemy = Chaser(target);
  const Value ai = Get(enemy, "ai");
  Frames(128);
  ASSERT_EQ(Num(ai, "state"), MOVE_TO_PATH);
  EXPECT_EQ(Num(ai, "state_prev"), MOVE_TO_PATH);
  // the route comes when the path timer first fires: 240 to 260 frames after entering the state
  const int made = FirstLine("INFO AIController: Generated a path", 261);
  ASSERT_NE(made, -1) << "no route within 260 frames";
  EXPECT_GE(made, 128 + 240);
  EXPECT_TRUE(LinesFrom("WARN AIController").empty());
  Frames(400);
  const auto& trail = Recorded().trails[enemy];
  ASSERT_FALSE(trail.empty());
  bool through = false;
  for (const auto& p : trail) through = through || (p.first >= 320 && p.first < 336 && p.second >= 80 && p.second < 416);
  EXPECT_FALSE(through) << "walked through the wall";
  const double x = kfl::real(Get(enemy, "x")), y = kfl::real(Get(enemy, "y"));
  EXPECT_GT(x, 336) << y;
  EXPECT_LT(std::hypot(x - 460, y - 240), 64) << x << ", " << y;
  EXPECT_LE(Recorded().longest, 1 + 1e-9);
  EXPECT_TRUE(LinesFrom("ERROR").empty());
}

TEST_F(AIRoutes, AWalledInGoalGivesTheWarning) {
  // a ring of obstacles three cells around the target's cell (28, 15)
  const Value grid = s.Global("mp_controller");
  for (int c = 25; c <= 31; ++c)
    for (int r = 12; r <= 18; ++r)
      if (c == 25 || c == 31 || r == 12 || r == 18) s.Call(grid, "add_obstacle_at_cell", {double(c), double(r), 0.0});
  const double target = Make(ai_testing::kProbe, 456, 248);
  const double enemy = Chaser(target);
  Frames(128);
  ASSERT_EQ(Num(Get(enemy, "ai"), "state"), MOVE_TO_PATH);
  ASSERT_NE(FirstLine("WARN AIController: Failed to make a path to room position", 261), -1);
  EXPECT_TRUE(LinesFrom("INFO AIController").empty());
  EXPECT_TRUE(LinesFrom("ERROR").empty());
}

// ---------------------------------------------------------------- in the level

namespace ai_in_level {

namespace asset = kfl::asset;
using entity_room::kSand;
using entity_room::kStripHeight;
using entity_room::Show;

// The AI set-up as the game's own enemies make it, in the shared level with the real player.
class AIInLevel : public enemy_room::EnemyRoom {
 protected:
  void SetUp() override {
    EnemyRoom::SetUp();
    s.Call(g.Of("stats", "hp"), "set_invincible");  // the crab's claws find the player
  }
  // Frames run with the enemy held at (ex, ey) and the player moved a little before each (it
  // drifts a little more on its own); the frames (counted on `frame` from the enemy's creation)
  // in which its targeting read the player anew.
  std::string Decisions(double enemy, double player, double ex, double ey, double px, double py, int frames, int& frame) {
    const Value last = s.Member(s.Member(Get(enemy, "ai"), "targeting"), "last_known_position");
    std::string out;
    for (int i = 0; i < frames; ++i) {
      ++frame;
      Set(enemy, "x", ex);
      Set(enemy, "y", ey);
      Set(player, "x", px + frame * 0.01);
      Set(player, "y", py);
      const double before = kfl::real(s.Member(last, "x"));
      EXPECT_TRUE(g.Game().Step(1));
      if (kfl::real(s.Member(last, "x")) != before) out += (out.empty() ? "" : " ") + std::to_string(frame);
    }
    return out;
  }
};

// A giant crab within its claws' reach of the player attacks from its first decision; its Clean
// Up (the enemies' own, through scr_ai_cleanup) leaves nothing of its AI running.
TEST_F(AIInLevel, AGiantCrabsCleanUpLeavesNothingRunning) {
  const double z = kStripHeight[kSand];
  const double player = Make(asset::obj_player, 200, 400, z);
  const double crab = Make(asset::obj_crab_large, 200, 400, z);
  const Value ai = Get(crab, "ai");
  const Value weapon = Get(crab, "weapon");
  // within reach, halfway between the claws' nearest and farthest
  const double reach = (kfl::real(s.Member(weapon, "attack_range_min")) + kfl::real(s.Member(weapon, "attack_range_max"))) / 2;
  Set(crab, "x", 200 + reach);
  ASSERT_TRUE(g.Game().Step(140));
  ASSERT_EQ(kfl::real(s.Member(ai, "state")), ATTACK);
  const Value targeting = s.Member(ai, "targeting");
  std::vector<Value> sources = {Get(crab, "ts_ai_state"), Get(crab, "ts_ai_step"), s.Member(ai, "ts_wander_idle"),
                                s.Member(ai, "ts_path"), s.Member(ai, "ts_attack")};
  for (const Value& ts : sources) ASSERT_TRUE(kfl::truthy(s.Builtin("time_source_exists", {ts}))) << Show(ts);
  const Value queue = s.Member(targeting, "targets");
  const Value path = s.Member(s.Member(ai, "path"), "path_ind");
  s.SetGlobal("t_kept_ai", ai);
  s.Builtin("instance_destroy", {crab, false});  // its Clean Up, nothing dropped
  ASSERT_TRUE(g.Game().Step(1));
  for (const Value& ts : sources) EXPECT_FALSE(kfl::truthy(s.Builtin("time_source_exists", {ts}))) << Show(ts);
  EXPECT_FALSE(kfl::truthy(s.Builtin("ds_exists", {queue, 6.0})));
  EXPECT_FALSE(kfl::truthy(s.Builtin("path_exists", {path})));
  // no callback of the crab runs afterwards: no decision reads the player anew
  const Value last = s.Member(targeting, "last_known_position");
  const double seen = kfl::real(s.Member(last, "x"));
  Set(player, "x", 240.0);
  ASSERT_TRUE(g.Game().Step(300));
  EXPECT_EQ(kfl::real(s.Member(last, "x")), seen);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  s.SetGlobal("t_kept_ai", Value());
}

// A skeleton with the player within its gun's range, held where it stands: its first decision
// at 128 chooses attack, the next come every 24 frames; 30 frames into the attack its machine
// attacks and the controller falls back to idle; out of its sight the change into idle waits
// 128 and the attack due is abandoned.
TEST_F(AIInLevel, ASkeletonDecidesEvery128FramesOr24WhileAttacking) {
  const double z = kStripHeight[kSand];
  const double player = Make(asset::obj_player, 40, 40, z);
  const double skeleton = Make(asset::obj_skeleton, 40, 40, z);
  const Value ai = Get(skeleton, "ai");
  const Value weapon = Get(skeleton, "weapon");
  const double reach = (kfl::real(s.Member(weapon, "attack_range_min")) + kfl::real(s.Member(weapon, "attack_range_max"))) / 2;
  const double sight = kfl::real(s.Call(s.Member(ai, "sight_radius"), "get"));
  const double sx = 40, sy = 40 + reach;
  // the set-up's separation from the other enemies, its attack every 30 frames, no sight lines
  EXPECT_EQ(Show(s.Member(ai, "sb_separation_is_enabled")) + Show(s.Member(ai, "sb_separation_radius")) +
                Show(s.Member(ai, "sb_separation_weight")),
            "true481");
  EXPECT_EQ(kfl::real(s.Member(ai, "sb_separation_obj")), asset::obj_enemy_parent);
  EXPECT_EQ(kfl::real(s.Builtin("time_source_get_period", {s.Member(ai, "ts_attack")})), 30);
  EXPECT_EQ(Show(s.Member(s.Member(ai, "targeting"), "is_los_checks_enabled")), "false");
  int frame = 0;
  auto decisions = [&](double px, double py, int frames) { return Decisions(skeleton, player, sx, sy, px, py, frames, frame); };
  const Value states = Get(skeleton, "states");
  EXPECT_EQ(decisions(40, 40, 157), "128 152");
  EXPECT_EQ(kfl::real(s.Member(ai, "state")), ATTACK);
  EXPECT_NE(Show(s.Member(states, "state_prev_name")), "attack");
  // its "attack" entered at 158 and left in the same step (the gun not ready yet: no shot)
  EXPECT_EQ(decisions(40, 40, 1), "");
  EXPECT_EQ(Show(s.Member(states, "state_prev_name")) + " " + Show(s.Member(states, "state_name")), "attack default");
  EXPECT_EQ(kfl::real(s.Member(ai, "state")), IDLE);
  EXPECT_EQ(kfl::real(s.Member(ai, "state_prev")), IDLE);
  EXPECT_EQ(decisions(40, 40, 18), "176");
  EXPECT_EQ(kfl::real(s.Member(ai, "state")), ATTACK);
  // out of sight, across the strip
  ASSERT_GT(std::hypot(360 - sx, 760 - sy), sight);
  EXPECT_EQ(decisions(360, 760, 300), "200 328 456");
  EXPECT_EQ(kfl::real(s.Member(ai, "state")), IDLE);
  EXPECT_NE(kfl::real(s.Builtin("time_source_get_state", {s.Member(ai, "ts_attack")})), 1.0) << "the attack abandoned";
  for (double id : All(asset::obj_cannonball_bullet)) s.Builtin("instance_destroy", {id, false});
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// A skeleton with the player closer than its gun's least range evades it, deciding from its
// first decision at 128 every 24 frames.
TEST_F(AIInLevel, ASkeletonTooCloseEvadesDecidingEvery24Frames) {
  const double z = kStripHeight[kSand];
  const double player = Make(asset::obj_player, 40, 40, z);
  const double skeleton = Make(asset::obj_skeleton, 40, 40, z);
  const double least = kfl::real(s.Member(Get(skeleton, "weapon"), "attack_range_min"));
  ASSERT_GE(least, 20);
  int frame = 0;
  EXPECT_EQ(Decisions(skeleton, player, 40, 40 + least / 2, 40, 40, 180, frame), "128 152 176");
  EXPECT_EQ(kfl::real(s.Member(Get(skeleton, "ai"), "state")), EVADE);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

}  // namespace ai_in_level

}  // namespace scr_ai_init_test
