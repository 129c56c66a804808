#pragma once
// The walking actors' game: the game as built, booted on the fixed clock and taken to the island
// room with its level controller alone (one run for the suites of a process that ask for the
// same options, SharedRoom), so the statistics, the island, the particle controller and its types are the real
// ones. The room's collision world is four flat strips, 400 wide and 800 deep, at heights the
// island reads as sand, shallows, sea and grass; the island keeps its footprints queued (its
// pre-draw is held back) where a test reads them; every positional sound is recorded on its way
// to the real built-in. Actors made by a test go at its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "animation/MotionGrid.h"
#include "game/generated/asset_ids.h"
#include "game/objects/controllers/ControllerRunTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "game/support/kfl.h"
#include "game/testing/GameFile.h"
#include "os/Timing.h"
#include "runner/loop/GameStep.h"
#include "runner/rooms/CRoom.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"
#include "testing/TestPhases.h"

// The island's pre-draw held back: the footprints stay queued (obj_entity_test.cpp).
KFL_DECLARE(kfl_Script_t_entity_hold_predraw);

namespace entity_room {

using controller_testing::BootedGame;
using kfl::Value;
namespace asset = kfl::asset;

inline Value S(const char* text) { return containers_testing::S(text); }
inline std::string Show(const Value& v) { return BootedGame::Show(v); }

// The strips by the land type their height gives.
enum Strip : int { kSand = 0, kShallows = 1, kSea = 2, kGrass = 3 };
constexpr double kStripHeight[] = {4, -10, -28, 20};
constexpr double kStripWidth = 400, kStripDepth = 800;
inline double StripX(Strip s) { return double(s) * kStripWidth; }

// One positional sound: the sound and where it was played.
struct Sound {
  int sound;
  double x, y, z;
};
inline std::vector<Sound>& Sounds() {
  static std::vector<Sound> sounds;
  return sounds;
}
inline void KeepSound(int argc, RValue* args) {
  if (argc >= 4)
    Sounds().push_back({kfl::to_int(kfl::Ref(&args[0])), kfl::real(kfl::Ref(&args[1])), kfl::real(kfl::Ref(&args[2])),
                        kfl::real(kfl::Ref(&args[3]))});
}
inline Value Method(ScriptFunction function) {
  Value out;
  MakeMethodValue(out.raw(), function, nullptr);
  return out;
}

inline Value Reals(time_testing::GameStructs& s, std::initializer_list<double> values) {
  Value out = s.Builtin("array_create", {double(values.size())});
  int i = 0;
  for (double v : values) s.Builtin("array_set", {out, double(i++), v});
  return out;
}

// The four strips as the room's collision world.
inline void LayStrips(time_testing::GameStructs& s) {
  const Value world = s.New("Colmesh");
  for (Strip strip : {kSand, kShallows, kSea, kGrass}) {
    const double x0 = StripX(strip), x1 = x0 + kStripWidth, z = kStripHeight[strip];
    s.Call(world, "add_triangle", {Reals(s, {x0, 0, z, x1, 0, z, x1, kStripDepth, z})});
    s.Call(world, "add_triangle", {Reals(s, {x0, 0, z, x1, kStripDepth, z, x0, kStripDepth, z})});
  }
  s.Call(world, "subdivide", {100.0});
  s.SetGlobal("room_colmesh", world);
}

// A booted game taken to the island room with its level controller alone, on the four strips.
inline void TakeToIsland(BootedGame& game) {
  ASSERT_TRUE(game.Game().Loaded());
  time_testing::GameStructs& s = game.S();
  s.Builtin("room_instance_clear", {double(asset::rm_island)});
  s.Builtin("room_instance_add", {double(asset::rm_island), 0.0, 0.0, asset::obj_level_controller});
  s.Builtin("room_goto", {double(asset::rm_island)});
  ASSERT_TRUE(game.Game().Step(1));
  // The opening's end would play the intro, whose skeleton is an enemy these actors do not meet
  s.SetMember(s.Member(game.Global("gui"), "transition"), "func_transition_after", Value());
  LayStrips(s);
  s.SetMember(game.Global("island"), "predraw", Method(kfl_Script_t_entity_hold_predraw));
}

// The suites that may take over the room another suite leaves (EntityRoom and those derived from
// it); any other suite finds no game of theirs running. A suite missing here starts its own.
inline bool SharesTheRoom(const std::string& suite) {
  static const char* const names[] = {
      "Entity",  "Player",     "PlayerFrame",   "PlayerInIsland", "PlayerMove", "Cannon",      "PlayerPictures", "Enemies",
      "Skeletons", "SkeletonPictures", "KrakenRoom", "KrakenPicture", "CrabRoom", "CrabPicture",  "Crabs",
      "Parrots", "DemonRoom",  "DemonPicture",  "DebugLevel", "Coins", "Ammunition", "PickupBaseInLevel",
      "CreatedItem", "DroppedWeapons", "ShotsAtEnemies", "SpawnersInLevel", "SpawnController", "AIInLevel",
      "AIController", "AISetUp", "AIRoutes", "Targeting",
      "ShopItem", "PotInLevel", "XMarkInLevel", "CrateInLevel", "ShopDay", "PotMeals", "Shopkeeper",
      "PropBase", "ActorProps", "Debris", "Bubble", "Bombs", "ShotsInLevel",
      "LongFuse", "Spawners", "PickupBase",
      "SceneryInLevel", "LightsInLevel", "BuryingInLevel", "BarrelInLevel", "ChestInLevel", "BuriedInLevel", "Buried",
      "ActorFilesInLevel", "BlastsInLevel", "GrassInLevel",
      "FlagInLevel", "FlagPictures", "SceneryPictures", "ShotPictures", "BallPictures", "BlockObjects", "BlockPictures", "Rocks", "Shack", "Trees",
      "Ranged", "Kills", "Rewards", "PropsInLevel", "Circle", "OwnShotInLevel", "Chunks", "Shots", "ActorFrame",
      "RegisterInLevel", "InteractionStep", "AttacksInLevel", "BubblesInLevel", "MoversInLevel", "InteractionsInLevel",
      "XMarkPicture", "ChestPicture", "PotPicture", "BubblePicture", "MapGenerator", "MapControllerInLevel", "MapPicture", "ChunkPicture",
      "ActorPicture",
      "LevelData",  // (no room of its own: the level's data file, in the level's process)
      "LevelEnd", "Blasts", "Props"};
  for (const char* n : names)
    if (suite == n) return true;
  return false;
}

// The suites among them that play with objects of the tests' own (game_file::InLevel).
inline bool PlaysWithOwnObjects(const std::string& suite) {
  static const char* const names[] = {"OwnShotInLevel", "Chunks", "Shots", "ActorFrame", "MapGenerator",
                                      "MapControllerInLevel", "Buried", "LevelEnd"};
  for (const char* n : names)
    if (suite == n) return true;
  return false;
}

// The room one process's suites share while they ask for the same runner options: the level
// start, not the boot, is most of a suite's start under the sanitizers. The game is the one
// built, or when a suite to run in the process plays with objects of the tests' own, that game
// with them after its own (game_file::LevelData), for every suite of the process alike. Before
// the next suite the room is put back as the start left it: the instances made since go (without their
// Destroy, which a new game would never have run), the globals and the members of the level's
// services that suites change take their values of then, the strips are laid anew, sounds stop,
// and the generator and the log are as they were.
class SharedRoom {
 public:
  static SharedRoom& Get() {
    static SharedRoom room;
    return room;
  }
  BootedGame& Start(const std::vector<std::string>& options) {
    if (m_game && !m_spoilt && m_options == options && Reset()) return *m_game;
    End();
    if (!m_listening) {
      ::testing::UnitTest::GetInstance()->listeners().Append(new Ender);
      m_listening = true;
    }
    m_options = options;
    m_area = new controller_testing::SaveArea;
    m_area->AddLevelCache();
    m_log = new controller_testing::LogFromStart;
    const bool own = AnyToRun(PlaysWithOwnObjects);
    m_game = new BootedGame(*m_area, options, own ? game_file::LevelData() : KF_GAME_BOOT_DATA);
    TakeToIsland(*m_game);
    // The level's opening played out first (its transition, then the frame whose update ends it):
    // the HUD's elements are not stepped while it runs, so a suite's first test would otherwise
    // find the breath's count held for its first frames.
    const Value transition = m_game->S().Member(m_game->Global("gui"), "transition");
    for (int i = 0; i < 200 && kfl::real(m_game->S().Member(transition, "transition_state")) != 0; ++i)
      if (!m_game->Game().Step(1)) break;
    if (kfl::real(m_game->S().Member(transition, "transition_state")) != 0 || !m_game->Game().Step(1))
      ADD_FAILURE() << "the level's opening did not end";
    Keep();
    return *m_game;
  }
  // The game as the suites before left it, wherever its room is (a level's end leaves it in the
  // title), for a suite that plays after the level; a level is started if none is running.
  BootedGame& AsLeft(const std::vector<std::string>& options) {
    if (m_game && !m_spoilt && m_options == options) return *m_game;
    return Start(options);
  }
  // At a suite's end: the room stays while a suite that may share it is still to run (any
  // other suite ends it as it starts, and the run's end does).
  void Leave() {
    if (!AnyToRun(SharesTheRoom, true)) End();
  }
  // After each test: a level that the test ended (the player died; the game over stands still
  // for good) is put back, so the suite's later tests find it running as a new game would.
  void Settle() {
    if (m_game && !m_spoilt && LevelState() == "gameover" && LevelState() != m_fresh.level_state && !Reset())
      m_spoilt = true;
  }
  void End() {
    m_fresh = {};
    m_spoilt = false;
    delete m_game;
    delete m_log;
    delete m_area;
    m_game = nullptr;
    m_log = nullptr;
    m_area = nullptr;
  }

 private:
  // Whether a suite to run in the process (with `later`, one still to start) is one of `these`:
  // those of the filter running and those of the filters to come after it.
  static bool AnyToRun(bool (*these)(const std::string&), bool later = false) {
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
      const ::testing::TestSuite* suite = unit.GetTestSuite(i);
      // (a test not run yet counts as passed: a suite that ran has its start time)
      if (suite->should_run() && (!later || suite->start_timestamp() == 0) && these(suite->name())) return true;
      if (these(suite->name()) && kf_testing::ComesLater(suite->name())) return true;
    }
    return false;
  }
  struct Ender : ::testing::EmptyTestEventListener {
    void OnTestSuiteStart(const ::testing::TestSuite& suite) override {
      if (!SharesTheRoom(suite.name())) Get().End();
    }
    void OnTestIterationEnd(const ::testing::UnitTest&, int) override {
      if (!kf_testing::MoreToCome()) Get().End();
    }
  };

  // Globals the suites set (the strips are laid anew), and the services whose members they change.
  static constexpr const char* kGlobals[] = {"debug"};
  static constexpr const char* kServices[] = {"island", "clock", "level_states", "input", "camera", "cursor"};

  // What the start left that Reset puts back; its values live in a global of the game's own
  // (t_shared_room_start: services, then member name and value in turns), a value held only in
  // C++ being no root of the collector.
  struct Fresh {
    std::vector<double> instances;
    std::vector<std::pair<double, int>> time_sources;  // the game's own, with their states
    std::string level_state, scene;
    std::vector<std::string> lines;
    RandomState random;
  };

  std::vector<double> Instances() {
    time_testing::GameStructs& s = m_game->S();
    std::vector<double> out;
    const int n = kfl::to_int(s.Builtin("instance_number", {-3.0}));
    for (int i = 0; i < n; ++i) out.push_back(kfl::real(s.Builtin("instance_find", {-3.0, double(i)})));
    std::sort(out.begin(), out.end());
    return out;
  }
  void Keep() {
    time_testing::GameStructs& s = m_game->S();
    m_fresh.instances = Instances();
    m_fresh.time_sources = TimeSources();
    m_fresh.level_state = LevelState();
    m_fresh.scene = Scene();
    const Value kept = s.Builtin("array_create", {0.0});
    s.SetGlobal("t_shared_room_start", kept);
    for (const char* name : kGlobals) s.Builtin("array_push", {kept, m_game->Global(name)});
    s.Builtin("array_push",
              {kept, s.Builtin("variable_instance_get", {m_game->Global("sound_controller"), S("is_sfx_disabled")})});
    for (const char* name : kServices) {
      const Value service = m_game->Global(name);
      if (!kfl::truthy(s.Builtin("is_struct", {service}))) continue;
      const Value names = s.Builtin("variable_struct_get_names", {service});
      const int n = kfl::to_int(s.Builtin("array_length", {names}));
      for (int i = 0; i < n; ++i) {
        const Value member = kfl::at(names, i);
        for (const Value& v : {service, member, s.Builtin("variable_struct_get", {service, member})})
          s.Builtin("array_push", {kept, v});
      }
    }
    m_fresh.lines = controller_testing::Lines();
    Random_SaveState(&m_fresh.random);
  }
  // False when the room cannot be put back (an instance of the start's gone, a time source of
  // the start's gone): the next suite then starts a game of its own. The time sources made since
  // go (their owners went with the instances, or the game over made them); the start's running
  // ones run again (a game over pauses them), one it had not started stays as the suites left it.
  bool Reset() {
    time_testing::GameStructs& s = m_game->S();
    s.Builtin("audio_stop_all");
    s.Builtin("instance_activate_all");
    // the woken (a game over put all but the controllers to sleep) join the active list now, as
    // the next frame would take them: only that list is what the instances of all are
    UpdateActiveLists();
    for (int round = 0; round < 3; ++round)
      for (double id : Instances())
        if (!std::binary_search(m_fresh.instances.begin(), m_fresh.instances.end(), id))
          s.Builtin("instance_destroy", {id, false});
    for (const auto& [id, state] : TimeSources()) {
      const auto then = std::find_if(m_fresh.time_sources.begin(), m_fresh.time_sources.end(),
                                     [id = id](const std::pair<double, int>& t) { return t.first == id; });
      if (then == m_fresh.time_sources.end())
        s.Builtin("time_source_destroy", {id});
      else if (then->second == kRunning && state == kPaused)
        s.Builtin("time_source_resume", {id});
      else if (then->second == kPaused && state == kRunning)
        s.Builtin("time_source_pause", {id});
    }
    const std::vector<double> now = Instances();
    auto ids = [](const std::vector<std::pair<double, int>>& sources) {
      std::vector<double> out;
      for (const auto& source : sources) out.push_back(source.first);
      return out;
    };
    if (now != m_fresh.instances || ids(TimeSources()) != ids(m_fresh.time_sources)) {
      auto states = [](const std::vector<std::pair<double, int>>& sources) {
        std::string out;
        for (const auto& [id, state] : sources) out += " " + std::to_string(int(id)) + ":" + std::to_string(state);
        return out;
      };
      std::fprintf(stderr,
                   "The shared room starts anew: %zu instances (%zu at its start), time sources (id:state)%s (%s)\n",
                   now.size(), m_fresh.instances.size(), states(TimeSources()).c_str(),
                   states(m_fresh.time_sources).c_str());
      return false;
    }
    // No transition left playing (a game over's would end in its callback, the GUI's scene held
    // still meanwhile), and the scene the start showed, through its own events.
    const Value gui = m_game->Global("gui"), transition = s.Member(gui, "transition");
    if (kfl::real(s.Member(transition, "transition_state")) != 0) {
      s.SetMember(transition, "transition_state", 0.0);
      s.SetMember(transition, "func_transition_after", Value());
      if (kfl::real(s.Member(gui, "state")) == 4)  // as the GUI's step leaves a transition done
        s.SetMember(gui, "state", kfl::truthy(s.Builtin("is_struct", {s.Member(gui, "active_scene")})) ? 3.0 : 0.0);
    }
    if (Scene() != m_fresh.scene) m_game->Call("gui", "set_scene_active", {S(m_fresh.scene.c_str())});
    const Value kept = m_game->Global("t_shared_room_start");
    const int n = kfl::to_int(s.Builtin("array_length", {kept}));
    int at = 0;
    for (const char* name : kGlobals) s.SetGlobal(name, Value(kfl::at(kept, at++)));
    const Value sounds = m_game->Global("sound_controller");
    s.Builtin("variable_instance_set", {sounds, S("is_sfx_disabled"), Value(kfl::at(kept, at++))});
    for (; at + 2 < n; at += 3) {
      const Value service(kfl::at(kept, at)), member(kfl::at(kept, at + 1)), value(kfl::at(kept, at + 2));
      s.Builtin("variable_struct_set", {service, member, value});
    }
    LayStrips(s);
    controller_testing::Lines() = m_fresh.lines;
    Random_RestoreState(&m_fresh.random);
    return true;
  }
  static constexpr int kRunning = 1, kPaused = 2;
  std::vector<std::pair<double, int>> TimeSources() {
    time_testing::GameStructs& s = m_game->S();
    const Value children = s.Builtin("time_source_get_children", {1.0});
    std::vector<std::pair<double, int>> out;
    const int n = kfl::to_int(s.Builtin("array_length", {children}));
    for (int i = 0; i < n; ++i) {
      const double id = kfl::real(kfl::at(children, i));
      out.emplace_back(id, kfl::to_int(s.Builtin("time_source_get_state", {id})));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string LevelState() { return Show(m_game->S().Member(m_game->Global("level_states"), "state_name")); }
  std::string Scene() {
    time_testing::GameStructs& s = m_game->S();
    const Value scene = s.Member(m_game->Global("gui"), "active_scene");
    return kfl::truthy(s.Builtin("is_struct", {scene})) ? Show(s.Member(scene, "scene_name")) : std::string();
  }

  std::vector<std::string> m_options;
  controller_testing::SaveArea* m_area = nullptr;
  controller_testing::LogFromStart* m_log = nullptr;
  BootedGame* m_game = nullptr;
  Fresh m_fresh;
  bool m_spoilt = false;  // a test's game over could not be undone
  bool m_listening = false;
};

class EntityRoom : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartGame({}); }
  // The suite's game with runner options of its own (-realgraphics for pictures).
  static void StartGame(const std::vector<std::string>& options) { game = &SharedRoom::Get().Start(options); }
  static void TearDownTestSuite() {
    game = nullptr;
    SharedRoom::Get().Leave();
  }
  void SetUp() override {
    Sounds().clear();
    m_sounds.emplace("audio_play_sound_at", KeepSound);
    s.SetMember(g.Global("island"), "footprints", s.Builtin("array_create", {0.0}));
    g.Call("stats", "reset");
  }
  void TearDown() override {
    m_sounds.reset();
    for (int i = 1; i <= kept; ++i) s.SetGlobal(KeptName(i).c_str(), Value());
    for (double id : made)
      if (kfl::truthy(s.Builtin("instance_exists", {id}))) s.Builtin("instance_destroy", {id});
    s.Builtin("instance_destroy", {asset::obj_bedroll});
    // A player taken away in the sea never left the water: the HUD's breath would run out and
    // hurt every later player on land (a new level's HUD has it hidden, the breath full).
    g.Call("gui", "disable_scene_element", {S("scene_hud"), S("bubbles")});
    SharedRoom::Get().Settle();
  }

  // The fixed clock back at 0 (current_time 0 until the next frame) and the frame's start with
  // it, as a run's start takes them: the next frame lasts one frame, not minus all the frames
  // the clock had counted, which would take the level's clock back before its start.
  static void ClockFromZero() {
    GameClock_SetFixed(true);
    Game_SetLastStepStart(GameClock_Now());
  }
  static Value Reals(std::initializer_list<double> values) { return entity_room::Reals(game->S(), values); }
  // An instance made as the game makes props: on a layer, with creation variables (a JSON
  // text) set before its Create; it goes at the test's end.
  double Place(int object, double x, double y, const char* layer = "instances", const char* settings = nullptr) {
    std::vector<Value> args = {x, y, S(layer), double(object)};
    if (settings) args.push_back(s.Builtin("json_parse", {S(settings)}));
    const double id = kfl::real(s.Builtin("instance_create_layer", std::move(args)));
    made.push_back(id);
    return id;
  }
  // An instance of `object` at (x, y) on "instances" with its z set before its Create.
  double Make(int object, double x, double y, double z) {
    return Place(object, x, y, "instances", ("{\"z\": " + std::to_string(z) + "}").c_str());
  }
  // A bare actor on a strip's ground (or `lift` above it): the mover it is made with and a
  // capsule at its feet, as a child gives them.
  double Walker(double x, double y, Strip strip, double lift = 0) {
    const double z = kStripHeight[strip] + lift;
    const double id = Make(asset::obj_entity, x, y, z);
    Set(id, "mover", s.New("Mover", {}, Pointer(id)));
    Set(id, "collider", s.New("ColmeshColliderCapsule", {x, y, z}));
    return id;
  }
  ZQObjectBase* Pointer(double id) { return s.Builtin("@@GetInstance@@", {id}).raw()->m_pObj; }
  // A new struct kept in a global, so that it lives while frames run (let go at the test's end);
  // made from the code of `caller` when given (a mover takes its creator's position).
  Value Made(const char* constructor, std::vector<Value> args = {}, double caller = -4) {
    Value v = s.New(constructor, std::move(args), caller == -4 ? nullptr : Pointer(caller));
    Keep(v);
    return v;
  }
  void Keep(const Value& v) { s.SetGlobal(KeptName(++kept).c_str(), v); }
  Value Get(double id, const char* name) { return s.Builtin("variable_instance_get", {id, S(name)}); }
  double Num(double id, const char* name) { return kfl::real(Get(id, name)); }
  void Set(double id, const char* name, const Value& v) { s.Builtin("variable_instance_set", {id, S(name), v}); }
  Value Of(double id, const char* member, const char* name) { return s.Member(Get(id, member), name); }
  int Count(int object) { return kfl::to_int(s.Builtin("instance_number", {double(object)})); }
  int TimeSources() { return kfl::to_int(s.Builtin("array_length", {s.Builtin("time_source_get_children", {1.0})})); }
  // The footprints queued on the island: x, y, angle each.
  std::vector<std::vector<double>> Footprints() {
    const Value list = s.Member(g.Global("island"), "footprints");
    std::vector<std::vector<double>> out;
    const int n = kfl::to_int(s.Builtin("array_length", {list}));
    for (int i = 0; i + 2 < n; i += 3)
      out.push_back({kfl::real(kfl::at(list, i)), kfl::real(kfl::at(list, i + 1)), kfl::real(kfl::at(list, i + 2))});
    return out;
  }

  static BootedGame* game;
  BootedGame& g = *game;
  time_testing::GameStructs& s = game->S();
  std::vector<double> made;

 private:
  static std::string KeptName(int i) { return "t_made_" + std::to_string(i); }
  int kept = 0;  // the globals Made keeps its structs in
  std::optional<builtin_recorder::BuiltinRecorder> m_sounds;
};
inline BootedGame* EntityRoom::game = nullptr;

// One of the level's particle systems by name ("fire", "explosion", "general").
inline Value ParticleSystem(BootedGame& g, const char* name) {
  return g.S().Call(g.Global("spart_controller"), "get_system", {S(name)});
}

// The emitters listed in the level's particle systems when Keep ran; Restore destroys each one
// listed since. A stopped emitter stays listed, and every listed one is drawn on every frame
// after. The emitters of then live in a global (`global`, one for each KeptEmitters alive at
// once): a value held only here is no root of the collector.
class KeptEmitters {
 public:
  explicit KeptEmitters(std::string global = "t_kept_emitters") : m_global(std::move(global)) {}
  const std::string& Global() const { return m_global; }
  void Keep(BootedGame& g) {
    time_testing::GameStructs& s = g.S();
    const Value then = s.Builtin("array_create", {0.0});
    s.SetGlobal(m_global.c_str(), then);
    for (const char* system : kSystems) {
      const Value kept = s.Builtin("array_create", {0.0});
      s.Builtin("array_push", {then, kept});
      const Value list = Listed(g, system);
      for (int j = 1; j < kfl::to_int(s.Builtin("array_length", {list})); j += 2)
        s.Builtin("array_push", {kept, kfl::at(list, j)});
    }
  }
  void Restore(BootedGame& g) {
    time_testing::GameStructs& s = g.S();
    const Value then = g.Global(m_global.c_str());
    int i = 0;
    for (const char* system : kSystems) {
      const Value list = Listed(g, system), kept(kfl::at(then, i++));
      std::vector<Value> since;
      for (int j = 1; j < kfl::to_int(s.Builtin("array_length", {list})); j += 2) {
        const Value emitter(kfl::at(list, j));
        if (kfl::real(s.Builtin("array_get_index", {kept, emitter})) == -1) since.push_back(emitter);
      }
      for (const Value& emitter : since) s.Call(emitter, "destroy");
    }
    s.SetGlobal(m_global.c_str(), Value());
  }

 private:
  static constexpr const char* kSystems[] = {"fire", "explosion", "general"};
  static Value Listed(BootedGame& g, const char* system) {
    return g.S().Member(ParticleSystem(g, system), "active_emitter_list");
  }
  std::string m_global;
};

// The path-finding grid's layers and all their hard and soft cells as Keep found them; Restore
// destroys each layer added since and puts the cells back. The level's start blocks the strips'
// cells (the island's sea is under them), and an obstacle's Destroy clears its cell whatever
// blocked it before: a later test's route would otherwise pass where none did, or end on a lone
// freed cell in the blocked sea that no route reaches. The cells are copied whole (a look-up
// each through the built-ins would cost a test more than its own frames under the sanitizers).
class KeptGrid {
 public:
  void Keep(BootedGame& g) {
    time_testing::GameStructs& s = g.S();
    const Value mp = g.Global("mp_controller");
    m_layers = Layers(s, mp);
    m_cells.clear();
    for (const char* grids : kGrids)
      for (int i = 0; i < m_layers; ++i) {
        const CGrid* grid = Grid(s.Member(mp, grids), i);
        m_cells.push_back(grid ? grid->m_cells : std::vector<int32_t>{});
      }
  }
  void Restore(BootedGame& g) {
    time_testing::GameStructs& s = g.S();
    const Value mp = g.Global("mp_controller");
    const int now = Layers(s, mp);
    size_t at = 0;
    for (const char* grids : kGrids) {
      const Value list = s.Member(mp, grids);
      for (int i = m_layers; i < now; ++i) s.Builtin("mp_grid_destroy", {kfl::at(list, i)});
      s.Builtin("array_resize", {list, double(m_layers)});
      for (int i = 0; i < m_layers; ++i, ++at) {
        CGrid* grid = Grid(list, i);
        if (grid && grid->m_cells.size() == m_cells[at].size()) grid->m_cells = m_cells[at];
        else ADD_FAILURE() << grids << " " << i << " is not the grid Keep found";
      }
    }
    s.SetMember(s.Member(mp, "grid_size"), "z", double(m_layers));
  }

 private:
  static constexpr const char* kGrids[] = {"mp_grid_layers", "mp_grid_layers_soft"};
  static int Layers(time_testing::GameStructs& s, const Value& mp) {
    return kfl::to_int(s.Builtin("array_length", {s.Member(mp, "mp_grid_layers")}));
  }
  static CGrid* Grid(const Value& list, int i) { return MPGrid_Get(kfl::to_int(kfl::at(list, i))); }
  int m_layers = 0;  // the grid's layers at Keep
  std::vector<std::vector<int32_t>> m_cells;  // each layer's hard cells, then each one's soft
};

// What props leave in the level's services outliving them, as Keep found it and Restore puts it
// back: the path-finding grid's layers (one a test added goes) and their cells, the lighting's
// static and timed lights, the emitters of the particle systems (one left listed expires in a
// later test's frames, the making of its dead copy drawing the generator), the renderer's queue
// (a model left queued stays drawn every frame after), and whether a cached collision world was
// loaded (a test may say none was). A level that ended since (its room left, or its services
// made anew) took its services with it: nothing is put back. Its values live in globals named
// from `name` (one for each KeptServices alive at once).
class KeptServices {
 public:
  explicit KeptServices(const std::string& name = "t_kept")
      : emitters(name + "_emitters"), queued(name + "_queued"), level(name + "_level") {}
  void Keep(BootedGame& g) {
    time_testing::GameStructs& s = g.S();
    s.SetGlobal(level.c_str(), g.Global("mp_controller"));
    room = Room_CurrentIndex();
    cached = s.Global("colmesh_cache_loaded");
    grid.Keep(g);
    const Value lighting = g.Global("lighting");
    for (int i = 0; i < 2; ++i) lights[i] = kfl::to_int(s.Builtin("array_length", {s.Member(lighting, kLights[i])}));
    emitters.Keep(g);
    // the queue's names then, in a global: a value held only here is no root of the collector
    s.SetGlobal(queued.c_str(), s.Builtin("variable_struct_get_names", {Queue(g)}));
  }
  void Restore(BootedGame& g) {
    time_testing::GameStructs& s = g.S();
    const Value kept = g.Global(level.c_str()), now = g.Global("mp_controller");
    s.SetGlobal(level.c_str(), Value());
    if (Room_CurrentIndex() != room || !kfl::truthy(s.Builtin("is_struct", {now})) || kept.raw()->m_pObj != now.raw()->m_pObj) {
      for (const std::string& name : {emitters.Global(), queued}) s.SetGlobal(name.c_str(), Value());
      return;
    }
    grid.Restore(g);
    const Value lighting = g.Global("lighting");
    for (int i = 0; i < 2; ++i) {
      const Value list = s.Member(lighting, kLights[i]);
      if (kfl::to_int(s.Builtin("array_length", {list})) <= lights[i]) continue;
      s.Builtin("array_resize", {list, double(lights[i])});
      s.SetMember(lighting, kLightCounts[i], double(lights[i]));
    }
    emitters.Restore(g);
    const Value then = g.Global(queued.c_str()), names = s.Builtin("variable_struct_get_names", {Queue(g)});
    for (int i = 0; i < kfl::to_int(s.Builtin("array_length", {names})); ++i)
      if (kfl::real(s.Builtin("array_get_index", {then, kfl::at(names, i)})) == -1)
        s.Call(g.Global("renderer"), "model_remove", {s.Builtin("variable_struct_get", {Queue(g), kfl::at(names, i)})});
    s.SetGlobal(queued.c_str(), Value());
    s.SetGlobal("colmesh_cache_loaded", cached);
  }

 private:
  static constexpr const char* kLights[] = {"lights_static", "lights_timed"};
  static constexpr const char* kLightCounts[] = {"lights_static_num", "lights_timed_num"};
  static Value Queue(BootedGame& g) { return g.S().Member(g.Global("renderer"), "render_queue"); }
  KeptEmitters emitters;
  std::string queued;  // the global of the queue's names
  std::string level;   // the global of the level's grid service at Keep
  int32_t room = -1;   // the room at Keep
  KeptGrid grid;
  Value cached;  // the level's colmesh_cache_loaded (a plain value)
  int lights[2] = {0, 0};
};

// The level with what a suite places where the game places its props and scenery: on a layer of
// the island's ("instances_0" to "instances_3" give static props their height), with creation
// variables (a JSON text) set before its Create. Every instance placed goes at the test's end,
// then every other instance made since the test began (what those left at their Destroy: debris,
// chunks, effects), and what such props leave in the level's services is put back as the test
// found it (KeptServices).
class PlacingRoom : public EntityRoom {
 protected:
  void SetUp() override {
    EntityRoom::SetUp();
    first = FreshId();
    services.Keep(g);
  }
  void TearDown() override {
    EntityRoom::TearDown();
    for (int round = 0; round < 3; ++round)
      for (double id = first + 1, last = FreshId(); id < last; ++id)
        if (Exists(id)) s.Builtin("instance_destroy", {id});
    services.Restore(g);
  }

  bool Exists(double id) { return kfl::truthy(s.Builtin("instance_exists", {id})); }
  // The corner's cells of the grid's ground layer free (the level's start blocks them: the
  // island's sea is there, under the strips), so that the test's obstacles are the only ones;
  // the ground layer made first as the level's first obstacle makes it.
  void FreeCorner(double cells_across) {
    const Value mp = g.Global("mp_controller");
    s.Call(mp, "add_layer_if_not_exists", {0.0});
    for (double c = 0; c < cells_across; ++c)
      for (double r = 0; r < cells_across; ++r) s.Call(mp, "remove_obstacle_at_cell", {c, r, 0.0});
  }
  Value Queue() { return s.Member(g.Global("renderer"), "render_queue"); }
  Value System(const char* name) { return ParticleSystem(g, name); }
  // A fresh id (a map node's, a plain object of the game's without events): everything made
  // after it has a larger one.
  double FreshId() {
    const double id = kfl::real(s.Builtin("instance_create_depth", {0.0, 0.0, 0.0, double(asset::obj_map_node)}));
    s.Builtin("instance_destroy", {id});
    return id;
  }

 private:
  KeptServices services;
  double first = 0;  // the fresh id at the test's start
};

}  // namespace entity_room
