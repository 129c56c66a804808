// The level's states in the game as built: the intro cutscene from the opening's end to
// "running", the sunset's wave. The level room holds its controller
// alone; the player is a stand-in instance whose `states` notes what it is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/objects/controllers/ControllerRun.h"
#include "runner/GameRunTestSupport.h"
#include "script/ScriptCall.h"

namespace obj_level_controller_states_test {

using controller_testing::BootedGame;
using controller_testing::Count;
using controller_testing::LogFromStart;
using controller_testing::SaveArea;
using kfl::Value;
namespace asset = kfl::asset;

std::string Show(const Value& v) { return BootedGame::Show(v); }
Value S(const char* text) { return containers_testing::S(text); }

// What the stand-in player's states were told.
std::vector<std::string>& Told() {
  static std::vector<std::string> told;
  return told;
}
// The stand-in player's states: set_state(name), noted.
KFL_FN(kfl_Script_t_states_set_state) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Told().push_back(Show(Value(a[0])));
  return f.ret();
}

// Its step() and cleanup(): nothing.
KFL_FN(kfl_Script_t_states_step) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

Value Method(ScriptFunction function) {
  Value out;
  MakeMethodValue(out.raw(), function, nullptr);
  return out;
}

class LevelStates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    area = new SaveArea;
    log = new LogFromStart;
    game = new BootedGame(*area);
    ASSERT_TRUE(game->Game().Loaded());
    game->S().Builtin("room_instance_clear", {double(asset::rm_island)});
    game->S().Builtin("room_instance_add", {double(asset::rm_island), 0.0, 0.0, kfl::asset_ref(0, asset::obj_level_controller)});
    game->S().Builtin("room_goto", {double(asset::rm_island)});
    ASSERT_TRUE(game->Game().Step(1));
    game->S().Builtin("instance_destroy", {kfl::asset_ref(0, asset::obj_player)});
  }
  static void TearDownTestSuite() {
    delete game;
    delete log;
    delete area;
    game = nullptr;
  }
  ZQObjectBase* Controller() {
    const std::vector<ZQObjectBase*> list = g.Game().Instances("obj_level_controller");
    return list.size() == 1 ? list[0] : nullptr;
  }
  Value Self() { return BootedGame::Instance(Controller()); }
  Value Member(const char* name) { return g.InstanceMember("obj_level_controller", name); }
  std::string State() { return Show(g.Of("level_states", "state_name")); }
  std::string Substate() { return Show(g.Of("level_states", "substate_name")); }
  int Number(int object) { return int(kfl::real(g.S().Builtin("instance_number", {kfl::asset_ref(0, object)}))); }
  int AllActive() { return int(kfl::real(g.S().Builtin("instance_number", {-3.0}))); }
  void Clock(double seconds) { g.S().SetMember(g.Global("clock"), "elapsed_time", seconds); }
  double Seconds() { return kfl::real(g.Of("clock", "elapsed_time")); }
  // The HUD's notices, oldest first: "text time delay" (seconds).
  std::vector<std::string> Notices() {
    const Value e = g.Call("gui", "get_scene_element", {S("scene_hud"), S("notifications")});
    const Value queue = g.S().Member(e, "queue");
    std::vector<std::string> out;
    const int n = int(g.S().Real(queue, "size"));
    for (int i = 0; i < n; ++i) {
      const Value note = g.S().Call(queue, "get", {double(i)});
      const Value delay = g.S().Member(note, "delay_timer");
      std::string text = Show(g.S().Member(note, "text"));
      const Value timer = g.S().Member(note, "timer");
      if (!kfl::is_undefined(timer)) text += " " + Show(Value(kfl::real(g.S().Member(timer, "duration")) / 1e6));
      if (!kfl::is_undefined(delay)) text += " " + Show(Value(kfl::real(g.S().Member(delay, "duration")) / 1e6));
      out.push_back(text);
    }
    return out;
  }
  // The notices added since the last call.
  std::vector<std::string> NewNotices() {
    std::vector<std::string> all = Notices();
    std::vector<std::string> out(all.begin() + std::min(seen, all.size()), all.end());
    seen = all.size();
    return out;
  }
  void ClearNotices() { seen = Notices().size(); }
  size_t seen = 0;
  // One running step with the clock at `seconds`.
  void StepAt(double seconds) {
    Clock(seconds);
    ASSERT_TRUE(g.Game().Step(1));
  }
  void Pause() {
    g.S().SetMember(g.Global("input"), "pause", true);
    g.Game().Call("kfl_Script_running_step_kfl_Object_obj_level_controller_Create_0", {}, Controller());
    ASSERT_EQ(State(), "paused");
  }
  void Resume() {
    g.Call("level_states", "set_state", {S("running")});
    ASSERT_TRUE(g.Game().Step(1));
  }
  std::string Scene() { return Show(g.S().Member(g.Of("gui", "active_scene"), "scene_name")); }
  bool Playing(int sound) { return kfl::truthy(g.S().Builtin("audio_is_playing", {kfl::asset_ref(2, sound)})); }

  static SaveArea* area;
  static LogFromStart* log;
  static BootedGame* game;
  BootedGame& g = *game;
};
SaveArea* LevelStates::area = nullptr;
LogFromStart* LevelStates::log = nullptr;
BootedGame* LevelStates::game = nullptr;

// First, while the level is new.
TEST_F(LevelStates, ANewLevelsDebugTextEndsWithTheCacheAndTheWave) {
  const std::string text = Show(g.S().Call(Self(), "get_debug_text"));
  const std::string tail = "\nColmesh cache loaded: FALSE\nWave num: 1";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(text.substr(0, text.size() - tail.size()), Show(g.Call("level_states", "get_debug_text")));
}

TEST_F(LevelStates, TheIntroKeepsTheCutsceneUntilItsLastMomentThenRuns) {
  // The opening transition's end plays the intro
  for (int i = 0; i < 60 && State() != "cutscene"; ++i) ASSERT_TRUE(g.Game().Step(1));
  ASSERT_EQ(State(), "cutscene");
  EXPECT_TRUE(kfl::truthy(g.Of("input", "is_input_disabled")));
  EXPECT_EQ(Show(g.Of("gui", "state")), "1");
  EXPECT_EQ(Number(asset::obj_timeline_controller), 1);
  // A stand-in player, away from the lights: what its states are told
  Value player = g.S().Builtin("instance_create_depth", {0.0, 0.0, 0.0, kfl::asset_ref(0, asset::obj_player)});
  Value states = g.S().Builtin("json_parse", {S("{}")});
  g.S().SetMember(states, "set_state", Method(kfl_Script_t_states_set_state));
  g.S().Builtin("variable_instance_set", {player, S("states"), states});
  g.S().SetMember(states, "step", Method(kfl_Script_t_states_step));
  g.S().SetMember(states, "cleanup", Method(kfl_Script_t_states_step));
  int frames = 0;
  while (State() == "cutscene" && frames < 400) {
    EXPECT_TRUE(kfl::truthy(g.Of("input", "is_input_disabled"))) << frames;
    if (Told().size() < 3) {
      EXPECT_EQ(Number(asset::obj_timeline_controller), 1) << frames;
    }
    ASSERT_TRUE(g.Game().Step(1));
    ++frames;
  }
  g.S().Builtin("instance_destroy", {player});
  EXPECT_EQ(State(), "running");
  EXPECT_EQ(Told(), (std::vector<std::string>{"sleep", "surprised", "default"}));
  EXPECT_EQ(Number(asset::obj_timeline_controller), 0);
  EXPECT_FALSE(kfl::truthy(g.Of("input", "is_input_disabled")));
  // The skeleton of the intro stays where it rose
  ASSERT_EQ(Number(asset::obj_skeleton), 1);
  const Value skeleton = g.S().Builtin("instance_find", {kfl::asset_ref(0, asset::obj_skeleton), 0.0});
  EXPECT_EQ(Show(g.S().Builtin("variable_instance_get", {skeleton, S("x")})), "1404");
  EXPECT_EQ(Show(g.S().Builtin("variable_instance_get", {skeleton, S("y")})), "836");
  EXPECT_EQ(Show(g.S().Builtin("variable_instance_get", {skeleton, S("z")})), "0");
  g.S().Builtin("instance_destroy", {skeleton});
}

TEST_F(LevelStates, AnUnknownCutsceneRaisesAndLeavesTheLevelInTheCutscene) {
  g.SetInstanceMember("obj_level_controller", "t_play", g.Global("scr_cutscene_play"));
  EXPECT_EQ(g.S().Error(Self(), "t_play", {1.0}), "ERROR scr_cutscene_play: Invalid cutscene enum index provided: 1");
  EXPECT_EQ(State(), "cutscene");
  EXPECT_EQ(Number(asset::obj_timeline_controller), 0);
  g.Call("level_states", "set_state", {S("running")});
}

TEST_F(LevelStates, TheFirstToFinishOfTwoControllersEndsBothAndOnlyItsCallbackRuns) {
  Value play = g.Global("scr_timeline_play");
  g.SetInstanceMember("obj_level_controller", "t_timeline", play);
  Told().clear();
  g.S().Call(Self(), "t_timeline", {kfl::asset_ref(8, asset::tl_cutscene_intro), Method(kfl_Script_t_states_set_state)});
  ASSERT_TRUE(g.Game().Step(100));
  // The second starts 100 steps later and would end 100 steps after the first
  g.S().Call(Self(), "t_timeline", {kfl::asset_ref(8, asset::tl_cutscene_intro), Method(kfl_Script_t_states_set_state)});
  EXPECT_EQ(Number(asset::obj_timeline_controller), 2);
  ASSERT_TRUE(g.Game().Step(300));
  EXPECT_EQ(Number(asset::obj_timeline_controller), 0);
  EXPECT_EQ(Told(), (std::vector<std::string>{"undefined"}));
  g.S().Builtin("instance_destroy", {kfl::asset_ref(0, asset::obj_skeleton)});
}

TEST_F(LevelStates, SunsetEnteredDirectlyFadesTheMusicAndStartsTheWave) {
  g.S().Builtin("instance_destroy", {kfl::asset_ref(0, asset::obj_spawn_controller)});
  g.Call("level_states", "set_state_ext", {S("running"), S("sunset")});
  EXPECT_EQ(Substate(), "sunset");
  EXPECT_EQ(Number(asset::obj_spawn_controller), 1);
  // A second start finds the wave running
  EXPECT_FALSE(kfl::truthy(g.S().Call(Self(), "try_start_wave")));
  EXPECT_EQ(Number(asset::obj_spawn_controller), 1);
}

}  // namespace obj_level_controller_states_test
