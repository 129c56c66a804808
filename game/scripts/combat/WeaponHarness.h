#pragma once
// The carried weapons' game: the cannon's three projectile kinds at their indices in the game,
// each with its own damage and push and a real Mover (their stand-in events are in
// WeaponStandIns_test.cpp); the wave spawner at its index with its kill count; a plain holder for
// weapons; 34 short sounds, so the cannon shot and the pickup sit at their indices. The room's layer
// is "instances". Run on the fixed clock. Every audio_play_sound_at and vertex_submit is recorded
// on its way to the real built-in. The game file lies beside the built game's, whose folder has
// the model files.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "game/generated/asset_ids.h"
#include "game/scripts/time/GameStructs.h"
#include "game/testing/GameFile.h"
#include "runner/GameRunTestSupport.h"
#include "script/FunctionTable.h"
#include "script/Variables.h"

namespace weapon_testing {

using containers_testing::S;
using kfl::Value;

enum Object : int {
  kHolder = 0,
  kBeachball = kfl::asset::obj_cannonball_beachball,
  kBomb = kfl::asset::obj_cannonball_bomb,
  kRegular = kfl::asset::obj_cannonball_regular,
  kSpawner = kfl::asset::obj_spawn_controller,
};
static_assert(kHolder != kBeachball && kHolder != kBomb && kHolder != kRegular && kHolder != kSpawner);

inline std::string WriteGame(const std::filesystem::path& file) {
  using namespace DataFile;
  GameData g = gametest::OneProbeGame("weapons", {});
  SoundDef tone;
  tone.data = DataFile_MakeTone(440, 0.05, 48000, 0.25);
  for (int i = 0; i <= kfl::asset::snd_pickup; ++i) {
    tone.name = i == kfl::asset::snd_cannon_shot ? "snd_cannon_shot.wav"
                : i == kfl::asset::snd_pickup    ? "snd_pickup.wav"
                                                 : "snd_t_" + std::to_string(i) + ".wav";
    g.sounds.push_back(tone);
  }
  g.audioGroups = {"audiogroup_default"};

  g.objects.assign(kSpawner + 1, ObjectDef{});
  for (ObjectDef& o : g.objects) o.present = false;
  // `stem` names the stand-in events where the game's object has events of its own
  auto define = [&](int index, const char* name, bool create, const char* stem = nullptr) {
    ObjectDef& o = g.objects[index];
    o.present = true;
    o.name = name;
    const std::string code = std::string("kfl_Object_") + (stem ? stem : name) + "_";
    o.events = {{Objt::kEventPreCreate, 0, code + "PreCreate_0"}};
    if (create) o.events.push_back({Objt::kEventCreate, 0, code + "Create_0"});
  };
  define(kHolder, "obj_t_holder", false);
  define(kBeachball, "obj_cannonball_beachball", true, "obj_t_cannonball_beachball");
  define(kBomb, "obj_cannonball_bomb", true, "obj_t_cannonball_bomb");
  define(kRegular, "obj_cannonball_regular", true, "obj_t_cannonball_regular");
  define(kSpawner, "obj_spawn_controller", false);

  RoomDef& room = g.rooms[0];
  room.instances.clear();
  room.layers[0].name = "instances";
  room.layers[0].instances.clear();
  game_file::AddScripts(g);
  g.globalScripts = {"kfl_GlobalScript_ArrayList", "kfl_GlobalScript_Vectors", "kfl_GlobalScript_matrices",
                     "kfl_GlobalScript_Timer", "kfl_GlobalScript_Colour", "kfl_GlobalScript_Stat",
                     "kfl_GlobalScript_scr_bool_to_string", "kfl_GlobalScript_vertex_buffers",
                     "kfl_GlobalScript_colmesh_debug_drawing", "kfl_GlobalScript_scr_sound",
                     "kfl_GlobalScript_scr_create_prop", "kfl_GlobalScript_scr_create_projectile",
                     "kfl_GlobalScript_Mover", "kfl_GlobalScript_Attack", "kfl_GlobalScript_ZModels",
                     "kfl_GlobalScript_Weapon", "kfl_GlobalScript_scr_add_to_kill_count",
                     "kfl_GlobalScript_scr_entity_weapon_add_ammo"};
  return gametest::WriteGameFile(g, file);
}

// One call of a recorded built-in: its arguments as numbers (asset references by index).
using Call = std::vector<double>;
inline std::vector<Call>& SoundCalls() {
  static std::vector<Call> calls;
  return calls;
}
inline int& Submits() {
  static int n = 0;
  return n;
}
inline TRoutine& RealSound() {
  static TRoutine real = nullptr;
  return real;
}
inline TRoutine& RealSubmit() {
  static TRoutine real = nullptr;
  return real;
}
inline void SoundRecorder(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  Call call;
  for (int i = 0; i < argc && i < 4; ++i) call.push_back(kfl::real(kfl::Ref(&args[i])));
  SoundCalls().push_back(call);
  RealSound()(result, self, other, argc, args);
}
inline void SubmitRecorder(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  ++Submits();
  RealSubmit()(result, self, other, argc, args);
}
inline TRoutine Routine(const char* name) {
  const char* found = nullptr;
  TRoutine routine = nullptr;
  int32_t count = 0;
  Function_GetInfo(Function_FindBuiltin(name), &found, &routine, &count);
  return routine;
}

class Weapons : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { WriteGame(path()); }
  static void TearDownTestSuite() { std::filesystem::remove(path()); }
  // Beside the built game's data file, whose folder holds the model files the game reads.
  static std::filesystem::path path() {
    return std::filesystem::path(KF_GAME_DATA).parent_path() / ("kf_weapons_" + std::to_string(getpid()) + ".win");
  }
  void SetUp() override {
    ASSERT_TRUE(game.Loaded());
    // the sound helpers read the effects switch of the sound controller
    s.SetGlobal("sound_controller", s.Builtin("json_parse", {S("{\"is_sfx_disabled\": false}")}));
    SoundCalls().clear();
    Submits() = 0;
    RealSound() = Routine("audio_play_sound_at");
    RealSubmit() = Routine("vertex_submit");
    Function_Replace("audio_play_sound_at", SoundRecorder);
    Function_Replace("vertex_submit", SubmitRecorder);
  }
  void TearDown() override {
    Function_Replace("audio_play_sound_at", RealSound());
    Function_Replace("vertex_submit", RealSubmit());
  }

  // A new struct kept in a global, so that it lives while frames run.
  Value Made(const char* constructor, std::vector<Value> args = {}) {
    Value v = s.New(constructor, std::move(args));
    s.SetGlobal(("t_made_" + std::to_string(++made)).c_str(), v);
    return v;
  }
  // The cannon's model: the game's own file, its vertex buffer made.
  Value CannonModel() {
    Value model = Made("ZModelObj", {S("weapons/cannon.obj")});
    s.Call(model, "create_vertex_buffer");
    return model;
  }
  // The player's cannon: WeaponRanged(model, -4, 3, cooldown, damage left out, 0, the shot sound)
  // with R (unlimited), then B and C (none of 99).
  Value Cannon(double cooldown = 1) {
    Value cannon = Made("WeaponRanged", {CannonModel(), -4.0, 3.0, cooldown, kfl::undefined(), 0.0,
                                         kfl::asset::snd_cannon_shot});
    const double inf = std::numeric_limits<double>::infinity();
    s.Call(cannon, "add_ammo_type", {R(), inf, inf});
    s.Call(cannon, "add_ammo_type", {B(), 0.0, 99.0});
    s.Call(cannon, "add_ammo_type", {C(), 0.0, 99.0});
    return cannon;
  }
  static Value R() { return kfl::ObjectRef(kRegular); }
  static Value B() { return kfl::ObjectRef(kBomb); }
  static Value C() { return kfl::ObjectRef(kBeachball); }
  double Make(Object object, double x, double y) {
    return kfl::real(s.Builtin("instance_create_layer", {x, y, S("instances"), double(object)}));
  }
  Value Get(double id, const char* name) { return s.Builtin("variable_instance_get", {id, S(name)}); }
  void Set(double id, const char* name, const Value& v) { s.Builtin("variable_instance_set", {id, S(name), v}); }
  double Num(const Value& object, const char* name) { return kfl::real(s.Member(object, name)); }
  std::string Show(const Value& v) { return s.Show(v); }

  time_testing::StructGame run{path().string(), {"-fixedclock", "-nullaudio"}};
  CGameRun& game = run.game;
  time_testing::GameStructs& s = run.s;
  int made = 0;
};

}  // namespace weapon_testing
