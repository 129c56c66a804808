#pragma once
// The carried weapons' game: the prop room's game (PropRoom.h) with the game's own cannonballs,
// sounds, models and wave spawner, and a plain holder of the test's own for weapons
// (WeaponStandIns_test.cpp). Run on the fixed clock. Every audio_play_sound_at and vertex_submit is recorded on its way to the real
// built-in. The game file lies beside the built game's, whose folder has the model files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "game/objects/props/PropRoom.h"
#include "runner/GameRunTestSupport.h"
#include "script/FunctionTable.h"

namespace weapon_testing {

using containers_testing::S;
using kfl::Value;

enum Object : int {
  kBeachball = kfl::asset::obj_cannonball_beachball,
  kBomb = kfl::asset::obj_cannonball_bomb,
  kRegular = kfl::asset::obj_cannonball_regular,
  kSpawner = kfl::asset::obj_spawn_controller,
};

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

class Weapons : public prop_room::PropRoom {
 protected:
  // Beside the built game's data file, whose folder holds the model files the game reads.
  static void SetUpTestSuite() {
    path() = (std::filesystem::path(KF_GAME_DATA).parent_path() / ("kf_weapons_" + std::to_string(getpid()) + ".win"))
                 .string();
    gametest::WriteGameFile(
        game_file::Room({{{"obj_t_holder", ""}}, "", {}, nullptr, nullptr, prop_room::kSize}),
        path());
  }
  void SetUp() override {
    PropRoom::SetUp();
    holder = kfl::to_int(s.Builtin("asset_get_index", {S("obj_t_holder")}));
    // the sound helpers read the effects switch of the sound controller; the bomb's fuse burns
    // in the fire system
    s.SetGlobal("sound_controller", s.Builtin("json_parse", {S("{\"is_sfx_disabled\": false}")}));
    s.SetGlobal("t_fire", s.New("SpartSystem", {s.Builtin("json_parse", {S("[16, 64, 256, 512]")}), S("fire")}));
    s.SetGlobal("t_flames", s.New("SpartType", {S("flames_small")}));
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
    PropRoom::TearDown();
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
  using PropRoom::Num;
  double Num(const Value& object, const char* name) { return kfl::real(s.Member(object, name)); }

  int holder = -1;  // the holder's object
  int made = 0;
};

}  // namespace weapon_testing
