// The level's states in the game as built: the intro cutscene from the opening's end to
// "running", the sunset's wave. The level room holds its controller
// alone; the player is a stand-in instance whose `states` notes what it is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/objects/controllers/ControllerRunTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/instances/CInstance.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"
#include "testing/TestPhases.h"

namespace obj_level_controller_states_test {

using controller_testing::BootedGame;
using controller_testing::Count;
using controller_testing::Lines;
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

// The sounds audio_play_sound is asked for while a Played lives.
struct Played {
  std::vector<int> Sounds() const {
    std::vector<int> sounds;
    for (const builtin_recorder::BuiltinRecorder::Arguments& a : m_sounds.Calls()) sounds.push_back(kfl::to_int(a[0]));
    return sounds;
  }
  int Times(int sound) const {
    const std::vector<int> sounds = Sounds();
    return int(std::count(sounds.begin(), sounds.end(), sound));
  }

 private:
  builtin_recorder::BuiltinRecorder m_sounds{"audio_play_sound"};
};

// The X marks' helpers in a test: the register's answer and how often it is asked, the
// position finder's answer (the global "t_candidate") and its calls, the land type and the
// points it is asked about.
struct MarkStandIns {
  bool full = false;
  double land = 1;
  int full_tests = 0, finds = 0;
  std::vector<std::string> asked;
};
MarkStandIns& Marks() {
  static MarkStandIns marks;
  return marks;
}
KFL_FN(kfl_Script_t_is_full) {
  kfl::Frame f(code, self, other, result);
  ++Marks().full_tests;
  return f.ret(Marks().full);
}
KFL_FN(kfl_Script_t_find_free_room_position) {
  kfl::Frame f(code, self, other, result);
  ++Marks().finds;
  return f.ret(f.global("t_candidate"_v));
}
KFL_FN(kfl_Script_t_get_land_type) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Marks().asked.push_back(Show(Value(a[0])) + " " + Show(Value(a[1])) + " " + Show(Value(a[2])));
  return f.ret(Marks().land);
}

Value Method(ScriptFunction function) {
  Value out;
  MakeMethodValue(out.raw(), function, nullptr);
  return out;
}

class LevelStates : public ::testing::Test {
 protected:
  static TRoutine& RealStart() {
    static TRoutine real = nullptr;
    return real;
  }
  // time_source_start, but not from an enemy's own code.
  static void StartUnlessEnemy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    const auto* base = reinterpret_cast<const ZQObjectBase*>(self);
    if (base && base->m_kind == OBJECT_KIND_INSTANCE && self->m_objectIndex >= 0 &&
        kfl::truthy(game->S().Builtin("object_is_ancestor", {double(self->m_objectIndex), double(asset::obj_enemy_parent)}))) {
      game->S().Builtin("instance_deactivate_object", {double(self->m_id)});
      return;
    }
    RealStart()(result, self, other, argc, args);
  }
  static TRoutine& RealActivateAll() {
    static TRoutine real = nullptr;
    return real;
  }
  // instance_activate_all (the pause's end), leaving the enemies asleep.
  static void ActivateAllButEnemies(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RealActivateAll()(result, self, other, argc, args);
    game->S().Builtin("instance_deactivate_object", {asset::obj_enemy_parent});
  }
  // The enemies go, deactivated or not, with stand-ins of the parts their Clean Up releases.
  static void Retire() {
    time_testing::GameStructs& s = game->S();
    s.Builtin("instance_activate_object", {asset::obj_enemy_parent});
    const int n = int(kfl::real(s.Builtin("instance_number", {asset::obj_enemy_parent})));
    for (int i = 0; i < n; ++i) {
      const Value enemy = s.Builtin("instance_find", {asset::obj_enemy_parent, double(i)});
      Value part = s.Builtin("json_parse", {S("{}")});
      s.SetMember(part, "cleanup", Method(kfl_Script_t_states_step));
      for (const char* name : {"collider", "states", "land_states", "mover", "ai"})
        s.Builtin("variable_instance_set", {enemy, S(name), part});
      for (const char* name : {"ts_ai_state", "ts_ai_step"}) s.Builtin("variable_instance_set", {enemy, S(name), -1.0});
    }
    // without their Destroy: no kill, reward or chunks of a sprite they do not have yet
    s.Builtin("instance_destroy", {asset::obj_enemy_parent, false});
  }
  static void SetUpTestSuite() {
    area = new SaveArea;
    cached = area->AddLevelCache();
    log = new LogFromStart;
    game = new BootedGame(*area);
    ASSERT_TRUE(game->Game().Loaded());
    game->S().Builtin("room_instance_clear", {double(asset::rm_island)});
    game->S().Builtin("room_instance_add", {double(asset::rm_island), 0.0, 0.0, asset::obj_level_controller});
    // Enemies walk through the mover and collider their own Create gives them: here their
    // ground poll never starts and their Create leaves them deactivated, out of every frame
    const char* name = nullptr;
    int32_t count = 0;
    Function_GetInfo(Function_FindBuiltin("time_source_start"), &name, &RealStart(), &count);
    Function_Replace("time_source_start", StartUnlessEnemy);
    Function_GetInfo(Function_FindBuiltin("instance_activate_all"), &name, &RealActivateAll(), &count);
    Function_Replace("instance_activate_all", ActivateAllButEnemies);
    game->S().Builtin("room_goto", {double(asset::rm_island)});
    ASSERT_TRUE(game->Game().Step(1));
  }
  void SetUp() override { kf_testing::RequireTheStepBefore(); }
  static void TearDownTestSuite() {
    Retire();
    Function_Replace("time_source_start", RealStart());
    Function_Replace("instance_activate_all", RealActivateAll());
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
  int Number(int object) { return int(kfl::real(g.S().Builtin("instance_number", {kfl::ObjectRef(object)}))); }
  int AllActive() { return int(kfl::real(g.S().Builtin("instance_number", {-3.0}))); }
  void Clock(double seconds) { g.S().SetMember(g.Global("clock"), "elapsed_time", seconds); }
  double Seconds() { return kfl::real(g.Of("clock", "elapsed_time")); }
  // The HUD's notices, oldest first: "text time delay" (seconds; no delay for a plain notice).
  std::vector<std::string> Notices() {
    const Value e = g.Call("gui", "get_scene_element", {S("scene_hud"), S("notifications")});
    if (!kfl::truthy(g.S().Builtin("is_struct", {e}))) return {"(no notifications)"};
    const Value queue = g.S().Member(e, "queue");
    std::vector<std::string> out;
    const int n = int(g.S().Real(queue, "size"));
    for (int i = 0; i < n; ++i) {
      const Value note = g.S().Call(queue, "get", {double(i)});
      std::string text = Show(g.S().Member(note, "text"));
      text += " " + Show(Value(kfl::real(g.S().Member(g.S().Member(note, "timer"), "duration")) / 1e6));
      const Value delay = g.S().Member(note, "delay_timer");
      if (kfl::truthy(g.S().Builtin("is_struct", {delay}))) {
        text += " " + Show(Value(kfl::real(g.S().Member(delay, "duration")) / 1e6));
      }
      out.push_back(text);
    }
    return out;
  }
  // The notices shown so far go, as the HUD's cleanup takes them.
  void ClearNotices() {
    g.S().Call(g.Call("gui", "get_scene_element", {S("scene_hud"), S("notifications")}), "cleanup");
  }
  // Enemies and spawners go before a frame.
  void NoEnemies() {
    Retire();
    g.S().Builtin("instance_destroy", {asset::obj_spawner_parent});
  }
  // One frame with the clock at `seconds`.
  void StepAt(double seconds) {
    NoEnemies();
    Clock(seconds);
    ASSERT_TRUE(g.Game().Step(1));
  }
  // The pause pressed in a running step (the game controller's input step reads the devices
  // into the flag, so the flag is set for the level's own step alone).
  void Pause() {
    g.S().SetMember(g.Global("input"), "pause", true);
    g.Game().Call("kfl_Script_running_step_kfl_Object_obj_level_controller_Create_0", {}, Controller());
    ASSERT_EQ(State(), "paused");
  }
  // The pause scene's resume, then a frame with the clock at `seconds`.
  void Resume(double seconds) {
    g.Call("level_states", "set_state", {S("running")});
    StepAt(seconds);
  }
  // The log lines written since `from`, those containing `part`.
  static std::vector<std::string> LinesSince(size_t from, const char* part) {
    std::vector<std::string> out;
    for (size_t i = from; i < Lines().size(); ++i)
      if (Lines()[i].find(part) != std::string::npos) out.push_back(Lines()[i]);
    return out;
  }
  // The GUI transition's state: 2 waiting, 5 closing to hold.
  std::string Transition() { return Show(g.S().Member(g.Of("gui", "transition"), "transition_state")); }
  int SourceState(const Value& ts) { return int(kfl::real(g.S().Builtin("time_source_get_state", {ts}))); }
  bool Paused(const Value& voice) { return kfl::truthy(g.S().Builtin("audio_is_paused", {voice})); }
  Value Music() { return g.InstanceMember("obj_sound_controller", "current_music"); }
  double Stat(const char* name) { return kfl::real(g.CallOf("stats", name, "get")); }
  void SetStat(const char* name, double value) { g.CallOf("stats", name, "set", {value}); }
  std::string Scene() { return Show(g.Call("gui", "get_active_scene_name")); }
  bool Playing(int sound) { return kfl::truthy(g.S().Builtin("audio_is_playing", {kfl::SoundRef(sound)})); }

  static SaveArea* area;
  static bool cached;
  static LogFromStart* log;
  static BootedGame* game;
  BootedGame& g = *game;
};
SaveArea* LevelStates::area = nullptr;
bool LevelStates::cached = false;
LogFromStart* LevelStates::log = nullptr;
BootedGame* LevelStates::game = nullptr;

// First, while the level is new.
TEST_F(LevelStates, ANewLevelsDebugTextEndsWithTheCacheAndTheWave) {
  const std::string text = Show(g.S().Call(Self(), "get_debug_text"));
  // The level read the shared cache when its save area held it (ctest's setup entry makes it)
  const std::string tail = std::string("\nColmesh cache loaded: ") + (cached ? "TRUE" : "FALSE") + "\nWave num: 1";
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
  // A player where the room places it, its states a stand-in: what they are told
  Value player =
      g.S().Builtin("instance_create_layer", {1216.0, 1008.0, S("instances"), asset::obj_player});
  Value states = g.S().Builtin("json_parse", {S("{}")});
  g.S().SetMember(states, "set_state", Method(kfl_Script_t_states_set_state));
  g.S().Builtin("variable_instance_set", {player, S("states"), states});
  g.S().SetMember(states, "step", Method(kfl_Script_t_states_step));
  g.S().SetMember(states, "cleanup", Method(kfl_Script_t_states_step));
  int frames = 0;
  while (State() == "cutscene" && frames < 400) {
    EXPECT_TRUE(kfl::truthy(g.Of("input", "is_input_disabled"))) << frames;
    ASSERT_EQ(Number(asset::obj_player), 1) << frames;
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
  g.S().Builtin("instance_activate_object", {asset::obj_skeleton});
  ASSERT_EQ(Number(asset::obj_skeleton), 1);
  const Value skeleton = g.S().Builtin("instance_find", {asset::obj_skeleton, 0.0});
  EXPECT_EQ(Show(g.S().Builtin("variable_instance_get", {skeleton, S("x")})), "1404");
  EXPECT_EQ(Show(g.S().Builtin("variable_instance_get", {skeleton, S("y")})), "836");
  EXPECT_EQ(Show(g.S().Builtin("variable_instance_get", {skeleton, S("z")})), "0");
  NoEnemies();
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
  g.S().Call(Self(), "t_timeline", {asset::tl_cutscene_intro, Method(kfl_Script_t_states_set_state)});
  for (int frame = 0; frame < 100; ++frame) {
    ASSERT_TRUE(g.Game().Step(1));
  }
  // The second starts 100 steps later and would end 100 steps after the first
  g.S().Call(Self(), "t_timeline", {asset::tl_cutscene_intro, Method(kfl_Script_t_states_set_state)});
  EXPECT_EQ(Number(asset::obj_timeline_controller), 2);
  for (int frame = 0; frame < 300; ++frame) {
    ASSERT_TRUE(g.Game().Step(1));
  }
  EXPECT_EQ(Number(asset::obj_timeline_controller), 0);
  EXPECT_EQ(Told(), (std::vector<std::string>{"undefined"}));
  NoEnemies();
}

TEST_F(LevelStates, SunsetEnteredDirectlyFadesTheMusicAndStartsTheWave) {
  NoEnemies();
  g.S().Builtin("instance_destroy", {asset::obj_spawn_controller});
  g.Call("level_states", "set_state_ext", {S("running"), S("sunset")});
  EXPECT_EQ(Substate(), "sunset");
  EXPECT_EQ(Number(asset::obj_spawn_controller), 1);
  // A second start finds the wave running
  EXPECT_FALSE(kfl::truthy(g.S().Call(Self(), "try_start_wave")));
  EXPECT_EQ(Number(asset::obj_spawn_controller), 1);
}

// From a fresh "running" the phases follow the clock: one wave a night, announced, closed at
// sunrise; the second night is announced with its number and the wave-start sound.
TEST_F(LevelStates, ThePhasesFollowADrivenClockWithOneWaveANightAndItsNotices) {
  NoEnemies();
  g.S().Builtin("instance_destroy", {asset::obj_spawn_controller});
  g.SetInstanceMember("obj_level_controller", "wave_number", 1.0);
  g.Call("level_states", "set_state", {S("cutscene")});
  g.Call("level_states", "set_state", {S("running")});
  ASSERT_EQ(Substate(), "undefined");
  ASSERT_FALSE(kfl::truthy(g.InstanceMember("obj_sound_controller", "is_sfx_disabled")));
  ClearNotices();
  struct Case {
    double seconds;
    const char* phase;
    int spawn_controllers;
    std::vector<std::string> notices;
    int wave_start_sounds;
    double wave_number;
  } cases[] = {
      {0, "night", 1, {"darkness falls. pirates rise. survive till dawn. 6 1.5"}, 0, 1},
      {60, "night", 1, {}, 0, 1},
      {119.5, "night", 1, {}, 0, 1},
      {120, "sunrise", 0, {"wave 1 complete 5"}, 0, 2},
      {130, "day", 0, {}, 0, 2},
      {240, "night", 1, {"wave 2 start 5"}, 1, 2},
      {250, "night", 1, {}, 0, 2},
  };
  for (const Case& c : cases) {
    Played played;
    StepAt(c.seconds);
    EXPECT_EQ(Substate(), c.phase) << c.seconds;
    EXPECT_EQ(Number(asset::obj_spawn_controller), c.spawn_controllers) << c.seconds;
    EXPECT_EQ(Notices(), c.notices) << c.seconds;
    EXPECT_EQ(played.Times(asset::snd_wave_start), c.wave_start_sounds) << c.seconds;
    EXPECT_EQ(kfl::real(Member("wave_number")), c.wave_number) << c.seconds;
    ClearNotices();
  }
}

// The pause press ends the frame: cursor, zoom and phase stay, both flags are down, and the
// level stands still with the two controllers awake until the resume, which enters the night
// again without a second wave or a new track.
TEST_F(LevelStates, APauseFreezesAllButTheControllersAndResumesIntoTheNight) {
  StepAt(250);
  ASSERT_EQ(Substate(), "night");
  ASSERT_EQ(Number(asset::obj_spawn_controller), 1);
  const Value music = Music();
  ASSERT_TRUE(kfl::truthy(g.S().Builtin("audio_is_playing", {music})));
  // Two timers under the game time source, one of them paused already
  const Value running = g.S().Builtin("time_source_create", {1.0, 100.0, 1.0, Method(kfl_Script_t_states_step)});
  const Value held = g.S().Builtin("time_source_create", {1.0, 100.0, 1.0, Method(kfl_Script_t_states_step)});
  g.S().Builtin("time_source_start", {running});
  g.S().Builtin("time_source_start", {held});
  g.S().Builtin("time_source_pause", {held});
  // What a running step would move: the zoom by the scroll, the cursor, the phase (sunrise)
  const Value camera = g.Global("camera");
  g.S().SetMember(camera, "zoom", g.S().Member(camera, "zoom_min"));
  ASSERT_LT(kfl::real(g.S().Member(camera, "zoom_min")), kfl::real(g.S().Member(camera, "zoom_max")));
  g.S().SetMember(g.Global("input"), "mouse_scroll", 1.0);
  g.S().SetMember(g.Global("input"), "nope", true);
  g.S().Call(g.Of("cursor", "world_position"), "set_components", {-1.0, -2.0, -3.0});
  Clock(125);
  const std::string zoom = Show(g.S().Member(camera, "zoom"));
  const double wave = kfl::real(Member("wave_number"));
  Pause();
  // still the night: the sunrise would have closed the wave
  EXPECT_EQ(Show(Member("paused_phase")), "night");
  EXPECT_EQ(kfl::real(Member("wave_number")), wave);
  EXPECT_EQ(Notices(), std::vector<std::string>{});
  EXPECT_EQ(Show(g.S().Member(camera, "zoom")), zoom);
  const Value at = g.Of("cursor", "world_position");
  EXPECT_EQ(Show(g.S().Member(at, "x")) + " " + Show(g.S().Member(at, "y")) + " " + Show(g.S().Member(at, "z")),
            "-1 -2 -3");
  EXPECT_FALSE(kfl::truthy(g.Of("input", "pause")));
  EXPECT_FALSE(kfl::truthy(g.Of("input", "nope")));
  EXPECT_EQ(Scene(), "scene_paused");
  g.S().SetMember(g.Global("input"), "mouse_scroll", 0.0);
  // Paused: frames go by and nothing but the controllers moves (the sound controller is one)
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(g.Game().Step(1));
    EXPECT_EQ(AllActive(), 3) << frame;
    EXPECT_EQ(Number(asset::obj_level_controller), 1) << frame;
    EXPECT_EQ(Number(asset::obj_game_controller), 1) << frame;
    EXPECT_EQ(Number(asset::obj_sound_controller), 1) << frame;
    EXPECT_TRUE(Paused(music)) << frame;
    EXPECT_EQ(SourceState(running), 2) << frame;
    EXPECT_EQ(SourceState(held), 2) << frame;
    EXPECT_EQ(Seconds(), 125) << frame;
    EXPECT_EQ(State(), "paused") << frame;
  }
  // Resumed by night: the same track plays on, the wave is the one there was
  Played played;
  Resume(250);
  EXPECT_EQ(State(), "running");
  EXPECT_EQ(Substate(), "night");
  EXPECT_EQ(Scene(), "scene_hud");
  EXPECT_EQ(Number(asset::obj_spawn_controller), 1);
  EXPECT_EQ(Notices(), std::vector<std::string>{});
  EXPECT_EQ(played.Sounds(), std::vector<int>{});
  EXPECT_EQ(Show(Music()), Show(music));
  EXPECT_FALSE(Paused(music));
  EXPECT_EQ(SourceState(running), 1);
  EXPECT_EQ(SourceState(held), 1);
  EXPECT_GT(AllActive(), 3);
  // the HUD is back, so the clock goes on from the next frame
  StepAt(250);
  EXPECT_GT(Seconds(), 250);
  g.S().Builtin("time_source_destroy", {running});
  g.S().Builtin("time_source_destroy", {held});
}

// A pause at sunrise closes the wave once: one notice, one step of the wave number.
TEST_F(LevelStates, APauseAtSunriseCountsTheWaveOnce) {
  ClearNotices();
  StepAt(360);
  ASSERT_EQ(Substate(), "sunrise");
  EXPECT_EQ(Number(asset::obj_spawn_controller), 0);
  EXPECT_EQ(kfl::real(Member("wave_number")), 3);
  Pause();
  ASSERT_TRUE(g.Game().Step(2));
  Resume(361);
  EXPECT_EQ(Substate(), "sunrise");
  EXPECT_EQ(kfl::real(Member("wave_number")), 3);
  EXPECT_EQ(Notices(), std::vector<std::string>{"wave 2 complete 5"});
}

// A pause by day: every mark goes, none is laid again on the resume, and the X-mark timer goes
// on laying one at a time.
TEST_F(LevelStates, APauseByDayLeavesNoOldMarkAndRestartsOnlyTheTimer) {
  const size_t from = Lines().size();
  StepAt(371);
  ASSERT_EQ(Substate(), "day");
  ASSERT_EQ(LinesSince(from, "try_spawn_x").size(), 1u);
  EXPECT_NE(LinesSince(from, "try_spawn_x")[0].find("/6"), std::string::npos);
  const Value mark =
      g.S().Builtin("instance_create_layer", {1200.0, 1000.0, S("instances"), asset::obj_x});
  ASSERT_GE(Number(asset::obj_x), 1);
  Pause();
  ASSERT_TRUE(g.Game().Step(2));
  Resume(372);
  EXPECT_EQ(Substate(), "day");
  EXPECT_EQ(Number(asset::obj_x), 0);
  EXPECT_FALSE(kfl::truthy(g.S().Builtin("instance_exists", {mark})));
  EXPECT_EQ(LinesSince(from, "try_spawn_x").size(), 1u);
  EXPECT_EQ(SourceState(Member("ts_create_x")), 1);
  // One attempt a period of the timer
  for (int frame = 0; frame < 240; ++frame) StepAt(372);
  const std::vector<std::string> tries = LinesSince(from, "try_spawn_x");
  ASSERT_EQ(tries.size(), 2u);
  EXPECT_NE(tries[1].find("/1"), std::string::npos) << tries[1];
  EXPECT_EQ(Substate(), "day");
}

// try_spawn_x asks the register once, then per attempt the finder and the land 8 along x and y
// from the candidate, and lays a mark on the candidate itself where that is sand.
TEST_F(LevelStates, TheMarksTestTheRegisterOnceAndTheSandBesideTheCandidate) {
  const Value buried = g.Global("buried_controller"), mp = g.Global("mp_controller"), island = g.Global("island");
  const Value real_full = g.S().Member(buried, "is_full"), real_find = g.S().Member(mp, "find_free_room_position"),
              real_land = g.S().Member(island, "get_land_type");
  g.S().SetMember(buried, "is_full", Method(kfl_Script_t_is_full));
  g.S().SetMember(mp, "find_free_room_position", Method(kfl_Script_t_find_free_room_position));
  g.S().SetMember(island, "get_land_type", Method(kfl_Script_t_get_land_type));
  const Value candidate = g.S().New("Vector3", {400.0, 500.0, 2.0});
  struct Case {
    const char* name;
    bool full;
    bool found;
    double land;
    double count;
    int placed;
    int finds;
    int asked;
  } cases[] = {
      {"full register", true, true, 1, 6, 0, 0, 0},
      {"no sand", false, true, 0, 6, 0, 6, 6},
      {"no free position", false, false, 1, 6, 0, 6, 0},
      {"sand", false, true, 1, 2, 2, 2, 2},
      {"no attempt", false, true, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    g.S().Builtin("instance_destroy", {asset::obj_x});
    Marks() = MarkStandIns{c.full, c.land, 0, 0, {}};
    g.S().SetGlobal("t_candidate", c.found ? candidate : Value());
    const size_t from = Lines().size();
    EXPECT_EQ(kfl::real(g.S().Call(Self(), "try_spawn_x", {c.count})), c.placed) << c.name;
    EXPECT_EQ(Marks().full_tests, 1) << c.name;
    EXPECT_EQ(Marks().finds, c.finds) << c.name;
    EXPECT_EQ(Marks().asked, std::vector<std::string>(size_t(c.asked), "408 508 2")) << c.name;
    EXPECT_EQ(LinesSince(from, "try_spawn_x"),
              std::vector<std::string>{"INFO obj_level_controller.try_spawn_x: Successfully spawned " +
                                       std::to_string(c.placed) + "/" + Show(Value(c.count))})
        << c.name;
    ASSERT_EQ(Number(asset::obj_x), c.placed) << c.name;
    for (int i = 0; i < c.placed; ++i) {
      const Value x = g.S().Builtin("instance_find", {asset::obj_x, double(i)});
      EXPECT_EQ(Show(g.S().Builtin("variable_instance_get", {x, S("x")})) + " " +
                    Show(g.S().Builtin("variable_instance_get", {x, S("y")})),
                "400 500")
          << c.name;
      // a mark lies a hair above the ground it is given
      EXPECT_NEAR(kfl::real(g.S().Builtin("variable_instance_get", {x, S("z")})), 2.0055, 0.0046) << c.name;
    }
  }
  g.S().Builtin("instance_destroy", {asset::obj_x});
  g.S().SetMember(buried, "is_full", real_full);
  g.S().SetMember(mp, "find_free_room_position", real_find);
  g.S().SetMember(island, "get_land_type", real_land);
}

// A game over forced during the intro stays: the intro's end does not hand the level back.
// The score floors the whole sum; 30 frames on the closing transition plays, and at its end the
// game-over scene shows over a level that stands still. Every game over counts a game.
TEST_F(LevelStates, AGameOverInTheIntroStaysScoresAndFreezesTheLevel) {
  NoEnemies();
  g.Call("level_states", "set_state", {S("running")});
  NoEnemies();
  const Value music = Music();
  g.SetInstanceMember("obj_level_controller", "t_play", g.Global("scr_cutscene_play"));
  g.S().Call(Self(), "t_play", {0.0});
  ASSERT_EQ(State(), "cutscene");
  for (int frame = 0; frame < 225; ++frame) StepAt(10);
  ASSERT_EQ(Number(asset::obj_timeline_controller), 1);
  // 3 kills, 100.6 s, 7 gold, 2 items
  SetStat("kills", 3);
  SetStat("gold", 7);
  SetStat("high_score", 138);
  SetStat("latest_score", 0);
  const double games = Stat("games_played");
  g.S().SetMember(g.Global("item_manager"), "inventory", g.S().Builtin("json_parse", {S("{\"map\":1,\"parrot\":1}")}));
  Clock(100.6);
  g.Call("level_states", "set_state", {S("gameover")});
  EXPECT_EQ(Stat("high_score"), 139);
  EXPECT_EQ(Stat("latest_score"), 139);
  EXPECT_EQ(Stat("games_played"), games + 1);
  // The intro ends meanwhile
  for (int frame = 0; frame < 29; ++frame) {
    ASSERT_TRUE(g.Game().Step(1));
    EXPECT_EQ(Transition(), "2") << frame;
  }
  EXPECT_EQ(Number(asset::obj_timeline_controller), 0);
  EXPECT_EQ(State(), "gameover");
  ASSERT_TRUE(g.Game().Step(1));
  EXPECT_EQ(Transition(), "5");
  for (int frame = 0; frame < 400 && Scene() != "scene_gameover"; ++frame) ASSERT_TRUE(g.Game().Step(1));
  EXPECT_EQ(Scene(), "scene_gameover");
  const double seconds = Seconds();
  ASSERT_TRUE(g.Game().Step(3));
  EXPECT_EQ(AllActive(), 3);
  EXPECT_EQ(Number(asset::obj_game_controller), 1);
  EXPECT_EQ(Number(asset::obj_level_controller), 1);
  EXPECT_EQ(Number(asset::obj_sound_controller), 1);
  EXPECT_EQ(Seconds(), seconds);
  EXPECT_TRUE(Paused(music));
  EXPECT_EQ(State(), "gameover");
  // Again: a tie and a higher high score stay, every game counts
  struct Case {
    double high_before, high_after;
  } cases[] = {{139, 139}, {500, 500}, {0, 139}};
  for (const Case& c : cases) {
    SetStat("high_score", c.high_before);
    SetStat("latest_score", 0);
    const double before = Stat("games_played");
    g.Game().Call("kfl_Script_gameover_enter_kfl_Object_obj_level_controller_Create_0", {}, Controller());
    EXPECT_EQ(Stat("high_score"), c.high_after) << c.high_before;
    EXPECT_EQ(Stat("latest_score"), 139) << c.high_before;
    EXPECT_EQ(Stat("games_played"), before + 1) << c.high_before;
  }
}

// The level's collision cache the game's tests share (SaveArea::AddLevelCache), made by ctest's
// setup entry before any of them: the cache a level start writes in a room that holds the level
// controller alone, written beside the shared file and renamed into place. A build tree keeps it
// until the game's data is built again.
TEST(LevelCache, TheSharedCacheIsInPlace) {
  namespace fs = std::filesystem;
  const std::string tag("ColMesh v4\0", 11);
  const fs::path digest = KF_LEVEL_CACHE ".digest";
  if (controller_testing::ReadFile(KF_LEVEL_CACHE).rfind(tag, 0) != 0 || !fs::exists(digest)) {
    SaveArea area;
    {
      BootedGame game(area);
      ASSERT_TRUE(game.Game().Loaded());
      game.S().Builtin("room_instance_clear", {double(asset::rm_island)});
      game.S().Builtin("room_instance_add",
                       {double(asset::rm_island), 0.0, 0.0, asset::obj_level_controller});
      game.S().Builtin("room_goto", {double(asset::rm_island)});
      ASSERT_TRUE(game.Game().Step(1));
    }
    ASSERT_EQ(area.Read(SaveArea::kLevelCache).rfind(tag, 0), 0u) << "the level start wrote its cache";
    // The digest first: a cache in place always has its own beside it.
    for (const auto& [from, to] : {std::pair<fs::path, fs::path>{area.File(SaveArea::kLevelCacheDigest), digest},
                                   {area.File(SaveArea::kLevelCache), KF_LEVEL_CACHE}}) {
      const fs::path part = to.string() + "." + std::to_string(::getpid());
      fs::copy_file(from, part, fs::copy_options::overwrite_existing);
      fs::rename(part, to);
    }
  }
  EXPECT_EQ(controller_testing::ReadFile(KF_LEVEL_CACHE).rfind(tag, 0), 0u);
  EXPECT_EQ(controller_testing::ReadFile(digest).size(), 32u) << "the cache's digest";
}

}  // namespace obj_level_controller_states_test
