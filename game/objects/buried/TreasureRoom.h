#pragma once
// The buried room with a stand-in player at the player's index (named as the test's own, its
// events in obj_x_test.cpp): its Step is the player's interaction step, its states note the
// substate, and the interact input is a struct the test sets frame by frame. What a barrel's
// blast needs (the lighting and its particle types) is there, for the barrels that come up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/buried/BuriedRoom.h"

KFL_DECLARE(kfl_Script_t_treasure_set_state_ext);
KFL_DECLARE(kfl_Script_t_treasure_input_name);

namespace treasure_room {

using kfl::Value;
using prop_room::S;
namespace asset = kfl::asset;

inline Value Function(ScriptFunction fn) {
  Value out;
  MakeMethodValue(out.raw(), fn, nullptr);
  return out;
}

class TreasureRoom : public buried_room::BuriedRoom {
 protected:
  TreasureRoom() = default;
  explicit TreasureRoom(const std::vector<std::string>& options) : BuriedRoom(options) {}
  static std::string Write(const std::string& stem) {
    return prop_room::WriteGame(stem, {{"obj_t_player", "", asset::obj_player}, {"obj_t_sand", ""}});
  }
  void SetUp() override {
    BuriedRoom::SetUp();
    input = s.Builtin("json_parse", {S(R"({"interact": false, "interact_held": false})")});
    s.SetMember(input, "get_action_input_name", Function(kfl_Script_t_treasure_input_name));
    s.SetGlobal("input", input);
    for (const char* type : {"collectible_bomb", "collectible_beachball"}) s.New("SpartType", {S(type)});
    s.SetGlobal("lighting", s.New("LightingController"));
    for (const char* type : {"smoke_fire_grow", "scorch_marks", "smoke_explosion_grow", "debris"}) s.New("SpartType", {S(type)});
  }

  // The stand-in player at (x, y), on the ground, with a weapon for both special kinds or none.
  double Player(double x, double y, bool armed = true) {
    const double id = Make(asset::obj_player, x, y);
    Set(id, "z", 0.0);
    const Value states = s.Builtin("json_parse", {S(R"({"state": "default", "substate": "movable"})")});
    s.SetMember(states, "set_state_ext", Function(kfl_Script_t_treasure_set_state_ext));
    Set(id, "states", states);
    if (armed) {
      const Value gun = s.New("WeaponRanged", {kfl::undefined()});
      for (int kind : {asset::obj_cannonball_bomb, asset::obj_cannonball_beachball})
        s.Call(gun, "add_ammo_type", {kfl::ObjectRef(kind), 0.0, 99.0});
      Set(id, "weapon", gun);
    } else {
      Set(id, "weapon", kfl::undefined());
    }
    return id;
  }
  double Ammo(double player, int kind) {
    return kfl::real(s.Call(Get(player, "weapon"), "get_ammo_amount", {kfl::ObjectRef(kind)}));
  }
  // One frame of recorded input: the interact input held or not (pressed on its first frame).
  bool Frame(bool held) {
    s.SetMember(input, "interact", Value(held && !kfl::truthy(s.Member(input, "interact_held"))));
    s.SetMember(input, "interact_held", Value(held));
    return game.Step();
  }
  bool Frames(int n, bool held) {
    for (int i = 0; i < n; ++i)
      if (!Frame(held)) return false;
    return true;
  }
  bool Playing(int sound) { return kfl::truthy(s.Builtin("audio_is_playing", {kfl::SoundRef(sound)})); }

  Value input;
};

}  // namespace treasure_room
