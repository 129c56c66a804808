// Kills in the shared level: counted into the statistics and every wave spawner while the level
// runs, and nowhere in any other state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/combat/WeaponTestSupport.h"

namespace scr_add_to_kill_count_test {

using entity_room::S;
using kfl::Value;
using weapon_testing::kSpawner;

class Kills : public weapon_testing::Weapons {
 protected:
  // The level's own machine of its states and statistics. Its state is named without entering
  // it (the script reads the name alone; entering would pause or end the shared level), and
  // the level's clock is at hour 10, an hour before sunrise, when the spawners start no waves;
  // both are put back at the test's end.
  void SetUp() override {
    Weapons::SetUp();
    const Value kept = s.Builtin("array_create", {0.0});
    s.Builtin("array_push", {kept, s.Member(s.Global("level_states"), "state_name")});
    s.Builtin("array_push", {kept, s.Member(s.Global("clock"), "elapsed_time")});
    s.SetGlobal("t_kills_kept", kept);
    Name("running");
    s.SetMember(s.Global("clock"), "elapsed_time", 100.0);
  }
  void TearDown() override {
    const Value kept = s.Global("t_kills_kept");
    s.SetMember(s.Global("level_states"), "state_name", Value(kfl::at(kept, 0)));
    s.SetMember(s.Global("clock"), "elapsed_time", Value(kfl::at(kept, 1)));
    s.SetGlobal("t_kills_kept", Value());
    Weapons::TearDown();
  }
  void Name(const char* state) { s.SetMember(s.Global("level_states"), "state_name", S(state)); }
  void Add(std::vector<Value> args) {
    Value out = Value::Adopt(*g.Game().Call("kfl_Script_scr_add_to_kill_count", Raw(args)).Get());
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
  ASSERT_EQ(Count(kSpawner), 0) << "the level's own";
  const std::vector<double> spawners = {Make(kSpawner, 0, 0, 0), Make(kSpawner, 10, 0, 0)};
  ASSERT_TRUE(Step());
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
    Name(c.state);
    ASSERT_EQ(Show(s.Member(s.Global("level_states"), "state_name")), c.state);
    std::vector<Value> args = c.args;
    Add(args);
    EXPECT_EQ(Kills_(), c.kills);
    EXPECT_EQ(Waves(spawners), c.waves);
  }
}

TEST_F(Kills, WithoutASpawnerTheStatisticsStillCount) {
  ASSERT_EQ(Count(kSpawner), 0);
  Add({2.0});
  EXPECT_EQ(Kills_(), "2");
}

}  // namespace scr_add_to_kill_count_test
