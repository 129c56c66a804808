// Hit points in the running game on the fixed clock: hits by damage type against the table, the
// invincibility window counted in real frames by the reset time source, heals, the null health,
// and scr_player_heal over children of obj_player (over the real players: obj_player_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/support/ScriptMethodTestSupport.h"
#include "game/testing/GameFile.h"
#include "runner/gametests/GameRunTestSupport.h"

KFL_DECLARE(kfl_Script_HealthConfig);
struct kfl_globals_HealthConfig;
struct kfl_methods_HealthConfig;
struct kfl_methods_HealthConfigDefault;

namespace HealthConfig_test {

using containers_testing::S;
using kfl::Value;

// A damage callback: counts its calls.
int& Hits() {
  static int hits = 0;
  return hits;
}
KFL_FN(kfl_Script_t_count_hit) {
  kfl::Frame f(code, self, other, result);
  ++Hits();
  return f.ret();
}

// A player of the test's own under the game's obj_player (the real one needs the level): its
// Create gives it 2 of 5 hit points and a heal that is its health's, its answer kept; every other
// event obj_player and its parents have does nothing on it.
KFL_FN(kfl_Script_t_player_child_heal) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.call_on(f["hp"_v], "heal"_v, a[0]));
}
KFL_EVENT(kfl_Object_obj_t_player_child_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.set(self, "hp"_v, f.make(kfl_Script_HealthConfig_code, 2.0, 5.0));
  f.set(self, "heal"_v, f.local_function(kfl_Script_t_player_child_heal));
}
KFL_EVENT(kfl_t_player_child_nothing) {}

// The game in a room of its own, with the player's child among its objects.
std::string WriteGame() {
  game_file::ScriptRoomGame spec;
  spec.own = {{"obj_t_player_child", "obj_player"}};
  spec.finish = [](DataFile::GameData& g) {
    DataFile::ObjectDef& child = g.objects[size_t(game_file::ObjectIndex(g, "obj_t_player_child"))];
    for (int32_t up = child.parent; up >= 0; up = g.objects[size_t(up)].parent)
      for (const DataFile::Event& e : g.objects[size_t(up)].events)
        if (std::none_of(child.events.begin(), child.events.end(),
                         [&](const DataFile::Event& own) { return own.type == e.type && own.subtype == e.subtype; }))
          child.events.push_back({e.type, e.subtype, "kfl_t_player_child_nothing"});
  };
  return game_file::Write(game_file::ScriptRoom(spec), "health");
}

class Health : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { path() = WriteGame(); }
  static void TearDownTestSuite() { std::filesystem::remove(path()); }
  static std::string& path() {
    static std::string p;
    return p;
  }
  void SetUp() override {
    ASSERT_TRUE(game.Loaded());
    Hits() = 0;
  }
  // A new health, kept in a global so that it lives while frames run.
  Value Made(std::vector<Value> args, const char* constructor = "HealthConfig") {
    Value hp = s.New(constructor, std::move(args));
    s.SetGlobal(("t_hp_" + std::to_string(++made)).c_str(), hp);
    return hp;
  }
  std::string Text(const Value& object, const char* method, std::vector<Value> args = {}) {
    return s.Show(s.Call(object, method, std::move(args)));
  }
  Value Fn(const char* name) {
    return script_method::Of(std::string("kfl_Script_t_") + name);
  }

  time_testing::StructGame run{path(), {"-fixedclock"}};
  CGameRun& game = run.game;
  time_testing::GameStructs& s = run.s;
  int made = 0;
};

TEST_F(Health, AHitStartsAWindowOfThirtyFrames) {
  Value hp = Made({5.0, 5.0});
  s.Call(hp, "set_damage_func", {Fn("count_hit")});
  EXPECT_EQ(Text(hp, "take_damage_type", {0.0}), "1");
  EXPECT_EQ(s.Show(s.Member(hp, "value")), "4");
  EXPECT_EQ(Text(hp, "get_invincibility_type"), "2");
  EXPECT_EQ(Text(hp, "get_debug_text"), "\nHP: 4/5\nIs invincible: TRUE\nInvincibility type: damaged");
  EXPECT_EQ(Text(hp, "take_damage_type", {0.0}), "0");
  EXPECT_EQ(Hits(), 1);  // a refused hit calls nothing
  ASSERT_TRUE(game.Step(29));
  EXPECT_EQ(Text(hp, "take_damage"), "0");
  ASSERT_TRUE(game.Step(1));
  EXPECT_EQ(Text(hp, "get_invincibility_type"), "0");
  EXPECT_EQ(Text(hp, "take_damage_type", {3.0, 1.0}), "1");
  EXPECT_EQ(s.Show(s.Member(hp, "value")), "2");
  EXPECT_EQ(Hits(), 2);
  s.Call(hp, "cleanup");
}

TEST_F(Health, TheTableAndTheBounds) {
  Value hp = Made({5.0, 5.0});
  for (double type = 0; type <= 5; ++type) {
    EXPECT_EQ(Text(hp, "get_damage_for_type", {type}), "1") << type;
    EXPECT_EQ(Text(hp, "can_take_damage_type", {type}), "true") << type;
  }
  EXPECT_EQ(Text(hp, "get_damage_for_type", {S("3")}), "1");  // a key and its text name one entry
  EXPECT_EQ(Text(hp, "get_damage_for_type", {7.0}), "undefined");
  s.Call(hp, "set_damage_for_type", {2.0, 0.0});
  EXPECT_EQ(Text(hp, "can_take_damage_type", {2.0}), "false");
  EXPECT_EQ(Text(hp, "take_damage_type", {2.0, 100.0}), "0");
  EXPECT_EQ(Text(hp, "take_damage_type", {1.0, -1.0}), "0");  // the bonus cancels the entry
  EXPECT_EQ(Text(hp, "get_invincibility_type"), "0");
  EXPECT_EQ(s.Show(s.Member(hp, "value")), "5");

  // a type with no entry: the addition's error, and nothing changes
  EXPECT_EQ(s.Error(hp, "take_damage_type", {7.0}), "invalid type for += lhs=undefined (type=5), rhs=0 (type=0)");
  EXPECT_EQ(s.Show(s.Member(hp, "value")), "5");
  EXPECT_EQ(Text(hp, "get_invincibility_type"), "0");

  EXPECT_EQ(Text(hp, "is_fatal_damage", {5.0}), "true");
  EXPECT_EQ(Text(hp, "is_fatal_damage", {4.5}), "false");
  EXPECT_EQ(Text(hp, "is_damaged"), "false");

  // overkill: fatal at 0, then dead for good
  EXPECT_EQ(Text(hp, "take_damage", {7.0}), "2");
  EXPECT_EQ(s.Show(s.Member(hp, "value")), "0");
  EXPECT_EQ(Text(hp, "is_damaged"), "true");
  EXPECT_EQ(Text(hp, "heal"), "false");
  ASSERT_TRUE(game.Step(30));
  EXPECT_EQ(Text(hp, "take_damage"), "0");
  EXPECT_EQ(Text(hp, "heal"), "false");

  Value endless = Made({5.0});  // no maximum: infinite, clamped to nothing, never hurt
  EXPECT_EQ(Text(endless, "get_max"), "inf");
  s.Call(endless, "set", {std::numeric_limits<double>::infinity()});
  EXPECT_EQ(Text(endless, "take_damage"), "0");
  EXPECT_EQ(Text(endless, "is_damaged"), "false");
}

TEST_F(Health, HealsAndTheirWindows) {
  Value hp = Made({2.0, 5.0});
  EXPECT_EQ(Text(hp, "heal", {0.0}), "false");
  EXPECT_EQ(Text(hp, "heal", {-1.0}), "false");
  EXPECT_EQ(Text(hp, "get_invincibility_type"), "0");
  EXPECT_EQ(Text(hp, "heal", {1.0}), "true");
  EXPECT_EQ(s.Show(s.Member(hp, "value")), "3");
  EXPECT_EQ(Text(hp, "get_invincibility_type"), "1");
  EXPECT_EQ(Text(hp, "heal"), "true");  // a heal during the window: healed, the same window
  EXPECT_EQ(s.Show(s.Member(hp, "value")), "5");
  EXPECT_EQ(Text(hp, "heal"), "false");  // full
  ASSERT_TRUE(game.Step(30));
  EXPECT_EQ(Text(hp, "get_invincibility_type"), "0");

  // a heal inside a hit's window ends with that window
  EXPECT_EQ(Text(hp, "take_damage", {2.0}), "1");
  ASSERT_TRUE(game.Step(10));
  EXPECT_EQ(Text(hp, "heal", {10.0}), "true");
  EXPECT_EQ(s.Show(s.Member(hp, "value")), "5");
  EXPECT_EQ(Text(hp, "get_debug_text"), "\nHP: 5/5\nIs invincible: TRUE\nInvincibility type: healed");
  ASSERT_TRUE(game.Step(20));
  EXPECT_EQ(Text(hp, "get_invincibility_type"), "0");

  // manual invincibility lasts until set_vincible
  s.Call(hp, "set_invincible");
  EXPECT_EQ(Text(hp, "get_debug_text"), "\nHP: 5/5\nIs invincible: TRUE\nInvincibility type: manual");
  ASSERT_TRUE(game.Step(100));
  EXPECT_EQ(Text(hp, "take_damage"), "0");
  s.Call(hp, "set_vincible");
  EXPECT_EQ(Text(hp, "take_damage"), "1");
}

TEST_F(Health, WindowsOfAFrameTheTextAndTheCleanup) {
  Value hp = Made({5.0, 5.0});
  EXPECT_EQ(Text(hp, "get_debug_text"), "\nHP: 5/5\nIs invincible: FALSE\nInvincibility type: vincible");
  for (double frames : {0.0, -3.0}) {
    SCOPED_TRACE(frames);
    Value quick = Made({5.0, 5.0, frames});
    EXPECT_EQ(Text(quick, "take_damage"), "1");
    EXPECT_EQ(Text(quick, "is_invincible"), "true");
    ASSERT_TRUE(game.Step(1));
    EXPECT_EQ(Text(quick, "is_invincible"), "false");
    s.Call(quick, "cleanup");
  }
  const Value ts = s.Member(hp, "ts_reset_invincibility");
  EXPECT_EQ(s.Show(s.Builtin("time_source_exists", {ts})), "true");
  s.Call(hp, "cleanup");
  EXPECT_EQ(s.Show(s.Builtin("time_source_exists", {ts})), "false");
  EXPECT_EQ(Text(hp, "cleanup"), "undefined");  // twice: nothing
  ASSERT_TRUE(game.Step(1));
}

TEST(HealthFile, BindsTheNullHealthFirstAndTheMethodsInOrder) {
  std::vector<std::string> globals;
  for (const kfl::GlobalEntry* e = kfl::global_list<kfl_globals_HealthConfig>.first; e; e = e->next) globals.push_back(e->name.name());
  EXPECT_EQ(globals, (std::vector<std::string>{"HealthConfigDefault", "HealthConfig"}));
  auto names = [](const kfl::MethodList& list) {
    std::string out;
    for (const kfl::MethodEntry* e = list.first; e; e = e->next) out += std::string(out.empty() ? "" : " ") + e->name.name();
    return out;
  };
  EXPECT_EQ(names(kfl::method_list<kfl_methods_HealthConfigDefault>),
            "get get_debug_text is_invincible get_invincibility_type can_take_damage can_take_damage_type is_damaged "
            "is_fatal_damage get_damage_for_type can_be_healed take_damage take_damage_type");
  EXPECT_EQ(names(kfl::method_list<kfl_methods_HealthConfig>),
            "is_invincible set_invincible set_vincible get_invincibility_type can_be_healed heal set_damage_func "
            "is_fatal_damage is_damaged can_take_damage can_take_damage_type set_damage_for_type get_damage_for_type "
            "take_damage_type take_damage get_debug_text cleanup");
}

TEST_F(Health, TheNullHealth) {
  Value none = Made({}, "HealthConfigDefault");
  EXPECT_EQ(Text(none, "get"), "inf");
  EXPECT_EQ(Text(none, "get_debug_text"), "");
  EXPECT_EQ(Text(none, "take_damage", {100.0}), "0");
  for (double type = 0; type <= 7; ++type) EXPECT_EQ(Text(none, "take_damage_type", {type, 5.0}), "0") << type;
  EXPECT_EQ(Text(none, "is_invincible"), "false");
  EXPECT_EQ(Text(none, "get_invincibility_type"), "0");
  EXPECT_EQ(Text(none, "can_take_damage"), "false");
  EXPECT_EQ(Text(none, "can_take_damage_type", {0.0}), "false");
  EXPECT_EQ(Text(none, "is_damaged"), "false");
  EXPECT_EQ(Text(none, "is_fatal_damage", {10.0}), "false");
  EXPECT_EQ(Text(none, "get_damage_for_type", {0.0}), "0");
  EXPECT_EQ(Text(none, "can_be_healed", {1.0}), "false");
  EXPECT_EQ(Text(none, "add", {3.0}), "undefined");  // the interface's, which does nothing
  EXPECT_EQ(s.Show(s.Builtin("is_instanceof", {none, s.Global("StatInterface")})), "true");
}

// scr_player_heal's `with` reaches the children of obj_player: two of them, both at 2 of 5, fill
// through their own heals, and their heal windows close after 30 frames.
TEST_F(Health, ScrPlayerHealFillsEveryPlayerItsChildrenToo) {
  const Value child = s.Builtin("asset_get_index", {S("obj_t_player_child")});
  ASSERT_TRUE(kfl::truthy(s.Builtin("object_is_ancestor", {child, double(kfl::asset::obj_player)})));
  std::vector<Value> players, hps;
  for (double x : {10.0, 20.0}) {
    players.push_back(s.Builtin("instance_create_depth", {x, 10.0, 0.0, child}));
    hps.push_back(s.Builtin("variable_instance_get", {players.back(), S("hp")}));
    EXPECT_EQ(s.Show(s.Member(hps.back(), "value")), "2");
  }
  game.Call("kfl_Script_scr_player_heal");
  for (const Value& hp : hps) {
    EXPECT_EQ(s.Show(s.Member(hp, "value")), "5");
    EXPECT_EQ(Text(hp, "get_invincibility_type"), "1");
  }
  ASSERT_TRUE(game.Step(30));
  for (const Value& hp : hps) EXPECT_EQ(Text(hp, "get_invincibility_type"), "0");
  for (const Value& player : players) s.Builtin("instance_destroy", {player});
}

}  // namespace HealthConfig_test
