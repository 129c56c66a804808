// Kills in a running game: counted into the statistics and every wave spawner while the level
// runs, and nowhere in any other state.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "game/scripts/combat/WeaponHarness.h"

namespace scr_add_to_kill_count_test {

using containers_testing::S;
using kfl::Value;
using weapon_testing::kSpawner;

class Kills : public weapon_testing::Weapons {
 protected:
  void SetUp() override {
    Weapons::SetUp();
    // the level's machine of the level's states, bare (their enter, step and leave are the level
    // controller's), and the game's kill statistic
    Value states = s.New("FiniteStateMachineParent");
    for (const char* state : {"running", "cutscene", "paused", "gameover"}) s.Call(states, "add_state", {S(state)});
    s.Call(states, "set_state", {S("running")});
    s.SetGlobal("level_states", states);
    Value stats = s.Builtin("json_parse", {S("{}")});
    s.SetMember(stats, "kills", s.New("Stat", {0.0, std::numeric_limits<double>::infinity()}));
    s.SetGlobal("stats", stats);
    // the level's clock at hour 10, an hour before sunrise, when the spawners start no waves
    Value clock = s.New("Clock", {double(kfl::asset::spr_clock_dial), double(kfl::asset::spr_clock_dial)});
    s.SetMember(clock, "elapsed_time", 100.0);
    s.SetGlobal("clock", clock);
  }
  void Count(std::vector<Value> args) {
    Value out = Value::Adopt(*game.Call("kfl_Script_scr_add_to_kill_count", Raw(args)).Get());
    EXPECT_EQ(Show(out), "undefined");
  }
  static std::vector<RValue> Raw(std::vector<Value>& args) {
    std::vector<RValue> raw;
    for (Value& v : args) {
      raw.push_back(*v.raw());
      RValue_SetUndefined(v.raw());
    }
    return raw;
  }
  std::string Kills_() { return Show(s.Call(s.Member(s.Global("stats"), "kills"), "get")); }
  std::string Waves(const std::vector<double>& spawners) {
    std::string out;
    for (double id : spawners) out += (out.empty() ? "" : " ") + Show(Get(id, "wave_enemies_killed"));
    return out;
  }
};

TEST_F(Kills, OnlyARunningLevelCounts) {
  const std::vector<double> spawners = {Make(kSpawner, 0, 0), Make(kSpawner, 10, 0)};
  ASSERT_TRUE(game.Step());
  struct Case {
    const char* state;
    std::vector<Value> args;
    const char* kills;  // afterwards, in the statistics and in each spawner
    const char* waves;
  };
  const Case cases[] = {
      {"paused", {3.0}, "0", "0 0"},
      {"gameover", {3.0}, "0", "0 0"},
      {"cutscene", {}, "0", "0 0"},
      {"running", {3.0}, "3", "3 3"},
      {"running", {}, "4", "4 4"},
      {"running", {kfl::undefined()}, "5", "5 5"},
      {"paused", {}, "5", "5 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " " + std::to_string(c.args.size()));
    s.Call(s.Global("level_states"), "set_state", {S(c.state)});
    ASSERT_EQ(Show(s.Member(s.Global("level_states"), "state_name")), c.state);
    std::vector<Value> args = c.args;
    Count(args);
    EXPECT_EQ(Kills_(), c.kills);
    EXPECT_EQ(Waves(spawners), c.waves);
  }
}

TEST_F(Kills, WithoutASpawnerTheStatisticsStillCount) {
  Count({2.0});
  EXPECT_EQ(Kills_(), "2");
}

}  // namespace scr_add_to_kill_count_test
