// The enemy AI set-up over real frames on the fixed clock, in the shared level with the real
// player: the facing on a real skeleton, the routes of a real giant crab around obstacles of the
// level's grid, and on a real giant crab and skeleton the tear-down, the decisions' timing and
// the attack through the enemy's own state machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/ai/AITestSupport.h"
#include "game/scripts/foundation/enums.h"

KFL_DECLARE(kfl_Script_scr_ai_cleanup);

namespace scr_ai_init_test {

// The calls of a destroyed enemy's state machine that reached it.
int& MachineCalls() {
  static int calls = 0;
  return calls;
}

}  // namespace scr_ai_init_test

// Any method of a destroyed enemy's state machine: noted
KFL_FN(kfl_Script_t_ai_machine_call) {
  kfl::Frame f(code, self, other, result);
  ++scr_ai_init_test::MachineCalls();
  return f.ret();
}

namespace scr_ai_init_test {

using ai_testing::S;
using ai_testing::kSand;
using ai_testing::kStripHeight;
using kfl::Value;
namespace asset = kfl::asset;

using kfl::enums::AIState::IDLE, kfl::enums::AIState::FOLLOW_PATH, kfl::enums::AIState::ATTACK,
    kfl::enums::AIState::EVADE;

// The set-up's checks on the level's real enemies, the player unhurtable; the bullets the
// skeletons fire go at each test's end.
class AISetUp : public ai_testing::AILevel {
 protected:
  void SetUp() override {
    AILevel::SetUp();
    s.Call(g.Of("stats", "hp"), "set_invincible");
  }
  void TearDown() override {
    for (double id : All(asset::obj_cannonball_bullet)) s.Builtin("instance_destroy", {id, false});
    AILevel::TearDown();
  }
  std::string Joined(const std::vector<int>& v) {
    std::string out;
    for (int i : v) out += (out.empty() ? "" : " ") + std::to_string(i);
    return out;
  }
  // A script run by the enemy, as its own events run it.
  void RunAs(double enemy, ScriptFunction script, std::vector<Value> args = {}) {
    std::vector<RValue*> raw;
    for (Value& v : args) raw.push_back(v.raw());
    Value out;
    auto* self = reinterpret_cast<CInstance*>(Pointer(enemy));
    script(self, self, out.raw(), int(raw.size()), raw.data());
  }
  // The enemy's AI set up anew with scr_ai_init(can_attack, use_los), which no enemy of the
  // game asks for: its own tear-down, then a controller made and aimed at the player as its
  // Create makes it (its sight, path finding and wandering given), then the set-up; the frames
  // count from here.
  void SetUpAgain(double enemy, double player, double sight, bool wander, bool can_attack, bool use_los) {
    RunAs(enemy, kfl_Script_scr_ai_cleanup);
    const Value ai = s.New("AIController", {sight, true, wander});
    Set(enemy, "ai", ai);
    s.Call(ai, "set_target", {s.New("TargetInstance", {player, false, true, false})});
    RunAs(enemy, kfl_Script_scr_ai_init, {can_attack, use_los});
    frame = 0;
  }
  // The enemy and the player put back where the test holds them, before a frame.
  void Hold(double enemy, double ex, double ey, double player, double px, double py) {
    Set(enemy, "x", ex);
    Set(enemy, "y", ey);
    Set(player, "x", px);
    Set(player, "y", py);
  }
};

// A skeleton set up without its attack faces where it moves, every 12 frames, and standing still
// keeps its facing even with a look direction.
TEST_F(AISetUp, WithoutAttackTheFacingFollowsTheMoveEvery12Frames) {
  const double z = kStripHeight[kSand];
  const double player = Make(asset::obj_player, 100, 700, z);
  const double enemy = Enemy(asset::obj_skeleton, 100, 100);
  SetUpAgain(enemy, player, 250, true, false, false);
  const Value ai = Get(enemy, "ai");
  EXPECT_EQ(Show(s.Member(ai, "func_attack")) + Show(s.Member(ai, "ts_attack")), "undefinedundefined");
  const Value mover = Get(enemy, "mover");
  std::vector<int> turns;
  for (int i = 0; i < 50; ++i) {
    const int next = frame + 1;
    s.SetMember(mover, "is_moving", true);
    s.SetMember(mover, "move_direction", double(next));
    Frames(1);
    if (Num(enemy, "direction") == next) turns.push_back(next);
  }
  EXPECT_EQ(Joined(turns), "12 24 36 48");
  // standing still, it keeps its facing even with a look direction
  Set(enemy, "direction", 7.0);
  for (int i = 0; i < 200; ++i) {
    s.SetMember(mover, "is_moving", false);
    Hold(enemy, 100, 100, player, 100, 700);
    Frames(1);
  }
  EXPECT_NE(kfl::real(s.Call(ai, "get_look_direction")), -1);
  EXPECT_EQ(Num(enemy, "direction"), 7);
  EXPECT_NE(Show(s.Member(Get(enemy, "states"), "state_prev_name")), "attack");
  EXPECT_EQ(Count(asset::obj_cannonball_bullet), 0);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// A skeleton with the player straight up within its gun's range faces the player standing or in
// its attack, and where it moves otherwise.
TEST_F(AISetUp, AnAttackerFacesItsTargetWhenStandingOrAttacking) {
  const double z = kStripHeight[kSand];
  const double player = Make(asset::obj_player, 40, 40, z);
  const double enemy = Enemy(asset::obj_skeleton, 40, 40);
  const Value weapon = Get(enemy, "weapon");
  const double reach = (Num(weapon, "attack_range_min") + Num(weapon, "attack_range_max")) / 2;
  const Value mover = Get(enemy, "mover");
  const Value states = Get(enemy, "states");
  auto frames = [&](int n, bool moving, const char* state) {
    for (int i = 0; i < n; ++i) {
      Hold(enemy, 40, 40 + reach, player, 40, 40);
      if (moving) {
        s.SetMember(mover, "is_moving", true);
        s.SetMember(mover, "move_direction", 200.0);
      }
      if (state) s.SetMember(states, "state_name", S(state));
      Frames(1);
    }
  };
  Set(enemy, "direction", 7.0);
  frames(130, false, nullptr);
  EXPECT_EQ(Num(enemy, "direction"), 7) << "no look direction before the first decision";
  frames(2, false, nullptr);
  EXPECT_EQ(Num(enemy, "direction"), 90);
  ASSERT_EQ(Num(Get(enemy, "ai"), "state"), ATTACK);
  // moving: the move's direction, unless the machine is in "attack"
  frames(12, true, nullptr);
  EXPECT_EQ(Num(enemy, "direction"), 200);
  frames(12, true, "attack");
  EXPECT_EQ(Num(enemy, "direction"), 90);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// ---------------------------------------------------------------- routes

// A giant crab set up with sight lines (which no enemy of the game asks for) at (200, 160) on the
// sand, the player held at (200, 600) beyond it; obstacles go into the level's own grid (its
// layer 0, the sand's) and a wall into the room's collision world, both put back at the end.
class AIRoutes : public AISetUp {
 protected:
  static constexpr double kCell = 16;
  void TearDown() override {
    const Value grid = g.Global("mp_controller");
    // the first state kept of a cell is the one it had
    for (auto k = kept.rbegin(); k != kept.rend(); ++k)
      s.Builtin(k->blocked ? "mp_grid_add_cell" : "mp_grid_clear_cell",
                {kfl::at(s.Member(grid, k->soft ? "mp_grid_layers_soft" : "mp_grid_layers"), 0), k->c, k->r});
    entity_room::LayStrips(s);
    AISetUp::TearDown();
  }
  // The cells (c0..c1, r0..r1) obstacles of the level's grid, their margins in its soft grid.
  void Block(int c0, int c1, int r0, int r1) {
    const Value grid = g.Global("mp_controller");
    ASSERT_EQ(kCell, Num(grid, "cell_size"));
    for (const bool soft : {false, true})
      for (int c = c0 - 1; c <= c1 + 1; ++c)
        for (int r = r0 - 1; r <= r1 + 1; ++r) {
          const Value cells = kfl::at(s.Member(grid, soft ? "mp_grid_layers_soft" : "mp_grid_layers"), 0);
          kept.push_back({soft, double(c), double(r), kfl::real(s.Builtin("mp_grid_get_cell", {cells, double(c), double(r)})) == -1});
        }
    for (int c = c0; c <= c1; ++c)
      for (int r = r0; r <= r1; ++r) s.Call(grid, "add_obstacle_at_cell", {double(c), double(r), 0.0});
  }
  // A wall across y = 392 from x0 to x1 in the room's collision world, far higher than anyone.
  void Wall(double x0, double x1) {
    const Value world = s.Global("room_colmesh");
    const double y = 392;
    s.Call(world, "add_triangle", {entity_room::Reals(s, {x0, y, -100, x1, y, -100, x1, y, 400})});
    s.Call(world, "add_triangle", {entity_room::Reals(s, {x0, y, -100, x1, y, 400, x0, y, 400})});
  }
  double Chaser(double player) {
    const double crab = Enemy(asset::obj_crab_large, 200, 160);
    SetUpAgain(crab, player, kfl::real(s.Call(s.Member(Get(crab, "ai"), "sight_radius"), "get")), false, true, true);
    return crab;
  }
  // Frames with the player held, until a log line begins with `prefix`; that frame, or -1.
  int FirstLine(double player, const std::string& prefix, int frames) {
    for (int i = 0; i < frames; ++i) {
      Set(player, "x", 200.0);
      Set(player, "y", 600.0);
      Frames(1);
      if (!LinesFrom(prefix).empty()) return frame;
    }
    return -1;
  }

 private:
  struct Kept {
    bool soft;
    double c, r;
    bool blocked;
  };
  std::vector<Kept> kept;
};

TEST_F(AIRoutes, AnEnemyBehindAWallWalksAroundIt) {
  // the wall's cells x 96..304, y 384..400
  Block(6, 18, 24, 24);
  Wall(96, 304);
  const double player = Make(asset::obj_player, 200, 600, kStripHeight[kSand]);
  const double crab = Chaser(player);
  const Value ai = Get(crab, "ai");
  double longest = 0;
  std::vector<std::pair<double, double>> trail;
  auto arrived = [&] { return Num(crab, "y") > 400 && std::hypot(Num(crab, "x") - 200, Num(crab, "y") - 600) < 64; };
  auto walk = [&](int frames, bool until_arrived) {
    for (int i = 0; i < frames && !(until_arrived && arrived()); ++i) {
      Set(player, "x", 200.0);
      Set(player, "y", 600.0);
      Frames(1);
      longest = std::max(longest, Length(s.Member(ai, "steering_velocity")));
      trail.emplace_back(Num(crab, "x"), Num(crab, "y"));
    }
  };
  walk(128, false);
  ASSERT_EQ(Num(ai, "state"), FOLLOW_PATH);
  EXPECT_EQ(Num(ai, "state_prev"), FOLLOW_PATH);
  // the route comes when the path timer first fires: 240 to 260 frames after entering the state
  const int made = FirstLine(player, "INFO AIController: Generated a path", 261);
  ASSERT_NE(made, -1) << "no route within 260 frames";
  EXPECT_GE(made, 128 + 240);
  EXPECT_TRUE(LinesFrom("WARN AIController").empty());
  walk(600, true);
  bool through = false;
  for (const auto& p : trail) through = through || (p.first >= 96 && p.first < 304 && p.second >= 384 && p.second < 400);
  EXPECT_FALSE(through) << "walked through the wall";
  const double x = Num(crab, "x"), y = Num(crab, "y");
  EXPECT_GT(y, 400) << x;
  EXPECT_LT(std::hypot(x - 200, y - 600), 64) << x << ", " << y;
  EXPECT_LE(longest, 1 + 1e-9);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(AIRoutes, AWalledInGoalGivesTheWarning) {
  // a ring of obstacles three cells around the player's cell (12, 37), the wall in the way
  for (const auto& [c0, c1, r0, r1] : std::vector<std::array<int, 4>>{{9, 15, 34, 34}, {9, 15, 40, 40}, {9, 9, 35, 39}, {15, 15, 35, 39}})
    Block(c0, c1, r0, r1);
  Wall(96, 304);
  const double player = Make(asset::obj_player, 200, 600, kStripHeight[kSand]);
  const double crab = Chaser(player);
  FirstLine(player, "no line", 128);
  ASSERT_EQ(Num(Get(crab, "ai"), "state"), FOLLOW_PATH);
  ASSERT_NE(FirstLine(player, "WARN AIController: Failed to make a path to room position", 261), -1);
  EXPECT_TRUE(LinesFrom("INFO AIController").empty());
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// ---------------------------------------------------------------- in the level

namespace ai_in_level {

namespace asset = kfl::asset;
using entity_room::kSand;
using entity_room::kStripHeight;
using entity_room::Show;

// The AI set-up as the game's own enemies make it, in the shared level with the real player.
class AIInLevel : public ai_testing::AILevel {
 protected:
  void SetUp() override {
    AILevel::SetUp();
    s.Call(g.Of("stats", "hp"), "set_invincible");  // the crab's claws find the player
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
  const Value machine = Get(crab, "states");
  s.SetGlobal("t_kept_ai", ai);
  s.SetGlobal("t_kept_machine", machine);
  s.Builtin("instance_destroy", {crab, false});  // its Clean Up, nothing dropped
  // every method of the crab's state machine (its constructors' statics) notes a call from now
  // on, an own member of the machine overriding each
  MachineCalls() = 0;
  int methods = 0;
  for (Value statics = s.Builtin("static_get", {machine}); kfl::truthy(s.Builtin("is_struct", {statics}));
       statics = s.Builtin("static_get", {statics})) {
    const Value names = s.Builtin("struct_get_names", {statics});
    for (int i = 0; i < kfl::to_int(s.Builtin("array_length", {names})); ++i) {
      const Value name = s.Builtin("array_get", {names, double(i)});
      if (!kfl::truthy(s.Builtin("is_method", {s.Builtin("struct_get", {statics, name})}))) continue;
      s.Builtin("struct_set", {machine, name, MethodOf(kfl_Script_t_ai_machine_call)});
      ++methods;
    }
  }
  ASSERT_GT(methods, 0);
  ASSERT_TRUE(g.Game().Step(1));
  for (const Value& ts : sources) EXPECT_FALSE(kfl::truthy(s.Builtin("time_source_exists", {ts}))) << Show(ts);
  EXPECT_FALSE(kfl::truthy(s.Builtin("ds_exists", {queue, 6.0})));
  EXPECT_FALSE(kfl::truthy(s.Builtin("path_exists", {path})));
  // no callback of the crab runs afterwards: not the attack due at 158 (the state machine's
  // "attack"), no decision reading the player anew
  const Value last = s.Member(targeting, "last_known_position");
  const double seen = kfl::real(s.Member(last, "x"));
  Set(player, "x", 240.0);
  ASSERT_TRUE(g.Game().Step(300));
  EXPECT_EQ(MachineCalls(), 0);
  EXPECT_EQ(kfl::real(s.Member(last, "x")), seen);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  s.SetGlobal("t_kept_ai", Value());
  s.SetGlobal("t_kept_machine", Value());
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
  auto decisions = [&](double px, double py, int frames) { return Decisions(skeleton, player, sx, sy, px, py, frames); };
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
  EXPECT_EQ(Decisions(skeleton, player, 40, 40 + least / 2, 40, 40, 180), "128 152 176");
  EXPECT_EQ(kfl::real(s.Member(Get(skeleton, "ai"), "state")), EVADE);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

}  // namespace ai_in_level

}  // namespace scr_ai_init_test
