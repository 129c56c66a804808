#pragma once
// The carried weapons' fixture: the shared level (PlacingRoom) with the game's own cannonballs,
// sounds, models, fire system and wave spawner. Every vertex_submit is counted on its way to the
// real built-in; the positional sounds are the level fixture's recording.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"

namespace weapon_testing {

using entity_room::S;
using kfl::Value;

enum Object : int {
  kBeachball = kfl::asset::obj_cannonball_beachball,
  kBomb = kfl::asset::obj_cannonball_bomb,
  kRegular = kfl::asset::obj_cannonball_regular,
  kSpawner = kfl::asset::obj_spawn_controller,
};

// One positional sound: the sound, x, y and z.
using Call = std::vector<double>;
inline std::vector<Call> SoundCalls() {
  std::vector<Call> calls;
  for (const entity_room::Sound& s : entity_room::Sounds()) calls.push_back({double(s.sound), s.x, s.y, s.z});
  return calls;
}
inline int& Submits() {
  static int n = 0;
  return n;
}

class Weapons : public entity_room::PlacingRoom {
 protected:
  void SetUp() override {
    PlacingRoom::SetUp();
    Submits() = 0;
    submits_.emplace("vertex_submit", [](int, RValue*) { ++Submits(); });
  }
  void TearDown() override {
    submits_.reset();
    PlacingRoom::TearDown();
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
  static std::string Show(const Value& v) { return entity_room::Show(v); }
  bool Step(int frames = 1) { return g.Game().Step(frames); }
  using PlacingRoom::Num;
  double Num(const Value& object, const char* name) { return kfl::real(s.Member(object, name)); }

 private:
  std::optional<builtin_recorder::BuiltinRecorder> submits_;
};

}  // namespace weapon_testing
