#pragma once
// The game of the actor components' tests: stand-ins of the prop actor classes at their indices in
// the game (those of obj_prop_actor, its movable and static children), named as the test's own so
// that their events stay apart from the game's, with events that give each actor a
// health, a recording actor_take_damage_type and (for a child of the movable class) a Mover; a
// shot of that kind; a stand-in speech bubble at its index; a plain probe. Every instance wears an
// 8 x 8 box mask centred on its position; the room's layer is "instances"; one short sound, or as
// many as a test asks for (the game's own sound indices). Run on the fixed clock with the WAV output. The stand-ins' events are in ActorStandIns_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "game/generated/asset_ids.h"
#include "game/scripts/time/GameStructs.h"
#include "game/testing/GameFile.h"
#include "runner/GameRunTestSupport.h"
#include "script/Console.h"
#include "script/Variables.h"

namespace actor_testing {

using containers_testing::S;
using kfl::Value;

// The classes by index; the movable actor and the shot are strict children of the movable class.
enum Object : int {
  kProbe = 0,
  kMovableParent = kfl::asset::obj_prop_actor_movable,
  kActor = kfl::asset::obj_prop_actor,
  kMovable = kfl::asset::obj_prop_actor + 1,
  kShot = kfl::asset::obj_prop_actor + 2,
  kStatic = kfl::asset::obj_prop_actor_static,
  kBubble = kfl::asset::obj_speech_bubble,
};
static_assert(kMovable != kStatic && kShot != kStatic && kMovableParent < kActor);

inline std::string WriteGame(int sounds = 1) {
  using namespace DataFile;
  GameData g = gametest::OneProbeGame("actors", {});
  TexturePageDef page;
  page.width = page.height = 8;
  g.texturePages = {page};
  PageEntryDef entry;
  entry.width = entry.height = entry.cropWidth = entry.cropHeight = entry.frameWidth = entry.frameHeight = 8;
  g.pageEntries = {entry};
  SpriteDef box;
  box.name = "spr_t_box";
  box.width = box.height = 8;
  box.bboxRight = box.bboxBottom = 7;
  box.xOrigin = box.yOrigin = 4;
  box.collisionKind = 0;
  box.frames = {0};
  g.sprites = {box};
  SoundDef claw;
  claw.name = "snd_t_claw.wav";
  claw.data = DataFile_MakeTone(440, 0.25, 48000, 0.25);
  g.sounds = {claw};
  for (int i = 1; i < sounds; ++i) {
    SoundDef tick;
    tick.name = "snd_t_" + std::to_string(i) + ".wav";
    tick.data = DataFile_MakeTone(880, 0.02, 48000, 0.25);
    g.sounds.push_back(tick);
  }
  g.audioGroups = {"audiogroup_default"};

  g.objects.assign(kBubble + 1, ObjectDef{});
  for (ObjectDef& o : g.objects) o.present = false;
  // `events` names the compiled events when a stand-in takes a game object's place.
  auto define = [&](int index, const char* name, int parent, bool create, bool step = false, bool destroy = false,
                    const char* events = nullptr) {
    ObjectDef& o = g.objects[index];
    o.present = true;
    o.name = name;
    o.parent = parent;
    o.mask = 0;  // the box collides; nothing is drawn
    const std::string code = std::string("kfl_Object_") + (events ? events : name) + "_";
    o.events = {{Objt::kEventPreCreate, 0, code + "PreCreate_0"}};
    if (create) o.events.push_back({Objt::kEventCreate, 0, code + "Create_0"});
    if (step) o.events.push_back({Objt::kEventStep, 0, code + "Step_0"});
    if (destroy) o.events.push_back({Objt::kEventDestroy, 0, code + "Destroy_0"});
  };
  define(kProbe, "obj_t_probe", -1, false);
  define(kActor, "obj_t_actor", -1, true);
  define(kMovableParent, "obj_t_actor_movable", kActor, true);
  define(kMovable, "obj_t_movable", kMovableParent, true);
  define(kShot, "obj_t_shot", kMovableParent, true);
  define(kStatic, "obj_t_actor_static", kActor, true);
  define(kBubble, "obj_speech_bubble", -1, true, true, true, "obj_t_actor_bubble");

  RoomDef& room = g.rooms[0];
  room.instances.clear();
  room.layers[0].name = "instances";
  room.layers[0].instances.clear();
  game_file::AddScripts(g);
  g.globalScripts = {"kfl_GlobalScript_ArrayList", "kfl_GlobalScript_Vectors", "kfl_GlobalScript_Timer",
                     "kfl_GlobalScript_Stat", "kfl_GlobalScript_scr_bool_to_string", "kfl_GlobalScript_HealthConfig",
                     "kfl_GlobalScript_scr_sound", "kfl_GlobalScript_scr_create_prop",
                     "kfl_GlobalScript_scr_force_prop", "kfl_GlobalScript_scr_create_projectile",
                     "kfl_GlobalScript_Mover", "kfl_GlobalScript_Attack", "kfl_GlobalScript_scr_create_speech_bubble",
                     "kfl_GlobalScript_BuriedObjectsController", "kfl_GlobalScript_InteractionHandler",
                     "kfl_GlobalScript_scr_handle_interactions"};
  return gametest::WriteGameFile(g, gametest::TempGamePath("actors"));
}

// What a script file's body binds, in order: its globals, a constructor's methods.
inline std::vector<std::string> GlobalNames(const kfl::GlobalList& list) {
  std::vector<std::string> out;
  for (const kfl::GlobalEntry* e = list.first; e; e = e->next) out.push_back(e->name.name());
  return out;
}
inline std::string MethodNames(const kfl::MethodList& list) {
  std::string out;
  for (const kfl::MethodEntry* e = list.first; e; e = e->next) out += std::string(out.empty() ? "" : " ") + e->name.name();
  return out;
}

// Every log line while a test runs.
inline std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}

class Actors : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { path() = WriteGame(); }
  static void TearDownTestSuite() {
    std::filesystem::remove(path());
    std::filesystem::remove(wav());
  }
  static std::string& path() {
    static std::string p;
    return p;
  }
  static std::string wav() {
    return (std::filesystem::temp_directory_path() / ("kf_actors_" + std::to_string(getpid()) + ".wav")).string();
  }
  void SetUp() override {
    ASSERT_TRUE(game.Loaded());
    Lines().clear();
    Console_SetLogHook([](const char* text) {
      std::string line = text;
      while (!line.empty() && line.back() == '\n') line.pop_back();
      Lines().push_back(line);
    });
    // the sound helpers read the effects switch of the sound controller
    s.SetGlobal("sound_controller", s.Builtin("json_parse", {S("{\"is_sfx_disabled\": false}")}));
  }
  void TearDown() override { Console_SetLogHook(nullptr); }

  static Value GlobalObject() { return time_testing::GameStructs::GlobalObject(); }
  // A global script, with the global object as self.
  Value Script(const char* name, std::vector<Value> args = {}) { return s.Call(GlobalObject(), name, std::move(args)); }
  // A new struct kept in a global, so that it lives while frames run; made from the code of
  // `caller` when given (a mover takes its creator's position).
  Value Made(const char* constructor, std::vector<Value> args = {}, double caller = -4) {
    Value v = s.New(constructor, std::move(args), caller == -4 ? nullptr : Instance(caller));
    s.SetGlobal(("t_made_" + std::to_string(++made)).c_str(), v);
    return v;
  }
  double Make(Object object, double x, double y) {
    return kfl::real(s.Builtin("instance_create_layer", {x, y, S("instances"), double(object)}));
  }
  ZQObjectBase* Instance(double id) { return s.Builtin("@@GetInstance@@", {id}).raw()->m_pObj; }
  Value Get(double id, const char* name) { return s.Builtin("variable_instance_get", {id, S(name)}); }
  void Set(double id, const char* name, const Value& v) { s.Builtin("variable_instance_set", {id, S(name), v}); }
  double Num(const Value& object, const char* name) { return kfl::real(s.Member(object, name)); }
  std::string Show(const Value& v) { return s.Show(v); }
  // The text `string` gives of a value (structs member by member).
  std::string Text(const Value& v) { return s.Show(s.Builtin("string", {v})); }
  // A Vector3 of these components as `string` writes it, in its member table's order (which
  // follows the names' ids, not the order of writing).
  std::string VecText(double x, double y, double z) { return Text(s.New("Vector3", {x, y, z})); }
  // A voice started now: voice ids count up, so two probes tell how many sounds played between.
  double ProbeVoice() {
    const double voice = kfl::real(s.Builtin("audio_play_sound", {kfl::SoundRef(0), 1.0, false}));
    s.Builtin("audio_stop_sound", {voice});
    return voice;
  }

  time_testing::StructGame run{path(), {"-fixedclock", "-wavaudio", wav()}};
  CGameRun& game = run.game;
  time_testing::GameStructs& s = run.s;
  int made = 0;
};

}  // namespace actor_testing
