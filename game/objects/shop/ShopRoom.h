#pragma once
// The shop's room: the buried room (BuriedRoom.h: the item manager, the run's gold up to 99, the
// sound switch, the grid's ground layer) with the day clock, the cooking sound at its own 2.5
// seconds, a stand-in, "obj_t_shop_player", in the player's place, an actor prop with real hit
// points whose Step is the player's interaction step (ShopStandIns_test.cpp) and whose states
// are a machine of the player's kind, and the chest's sand under pictures. The interact input is
// a struct the test sets frame by frame, or the game's input manager over a recording.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "game/objects/buried/TreasureRoom.h"

namespace shop_room {

using kfl::Value;
using prop_room::S;
using treasure_room::Function;
namespace asset = kfl::asset;

constexpr int kStep = 60;             // frames a second on the fixed clock
constexpr double kCookSeconds = 2.5;  // the cooking sound

class ShopRoom : public buried_room::BuriedRoom {
 protected:
  ShopRoom() = default;
  explicit ShopRoom(const std::vector<std::string>& options) : BuriedRoom(options) {}
  static std::string Write(const std::string& stem) {
    return prop_room::WriteGame(
        stem,
        {{"obj_t_shop_player", "obj_prop_actor", asset::obj_player}, {"obj_t_sand", ""}},
        "", {}, nullptr, [](DataFile::GameData& g) {
          g.sounds[size_t(asset::snd_cooking)].data = DataFile::DataFile_MakeTone(440, kCookSeconds, 48000, 0.25);
        });
  }
  static void SetUpTestSuite() { path() = Write("shop_room"); }
  void SetUp() override {
    BuriedRoom::SetUp();
    s.SetGlobal("clock", s.New("Clock", {double(asset::spr_clock_dial), double(asset::spr_clock_hand)}));
    input = s.Builtin("json_parse", {S(R"({"interact": false, "interact_held": false})")});
    s.SetMember(input, "get_action_input_name", Function(kfl_Script_t_treasure_input_name));
    s.SetGlobal("input", input);
  }

  // The stand-in player at (x, y) on the ground, with `hp` of `max_hp` hit points and the
  // player's machine: "default" with the substates "movable" and "interacting".
  double Player(double x, double y, double hp = 3, double max_hp = 5) {
    const double id = Make(asset::obj_player, x, y);
    Set(id, "hp", s.New("HealthConfig", {hp, max_hp}));
    s.Call(Get(id, "states"), "cleanup");
    const Value states = s.New("FiniteStateMachineParent");
    s.Call(states, "add_state", {S("default")});
    s.Call(states, "add_substate", {S("movable")});
    s.Call(states, "add_substate", {S("interacting")});
    s.Call(states, "set_state_ext", {S("default"), S("movable")});
    Set(id, "states", states);
    return id;
  }
  double Hp(double player) { return s.Real(Get(player, "hp"), "get"); }
  std::string Substate(double player) { return Show(s.Member(Get(player, "states"), "substate_name")); }
  // One frame of input set by hand: the interact input held or not (pressed on its first frame).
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

  // An item made as the shop makes it: on "instances", its height and type given before its Create.
  double MakeItem(const Value& type, double x = 64, double y = 64, double z = 0) {
    const Value settings = s.Builtin("json_parse", {S("{}")});
    s.SetMember(settings, "z", z);
    s.SetMember(settings, "item_id", type);
    return kfl::real(s.Builtin("instance_create_layer", {x, y, S("instances"), double(asset::obj_item), settings}));
  }
  void SetGold(double gold) { s.Call(s.Member(s.Global("stats"), "gold"), "set", {gold}); }
  // The day clock at the start of an hour.
  void SetHour(double hour) { s.SetMember(s.Global("clock"), "elapsed_time", hour * 10); }
  double Inventory(const std::string& name) {
    return kfl::real(s.Call(s.Global("item_manager"), "get_inventory", {S(name.c_str())}));
  }
  // The prompt over an instance: its bubble's content and colour, or "none".
  std::string Prompt(double owner) {
    if (!kfl::truthy(s.Builtin("variable_instance_exists", {owner, S("speech_bubble")})) ||
        !Exists(kfl::real(Get(owner, "speech_bubble"))))
      return "none";
    const double bubble = kfl::real(Get(owner, "speech_bubble"));
    return Show(Get(bubble, "content")) + " in " + Show(Get(bubble, "content_colour"));
  }
  void ClearPrompts() {
    for (double bubble : All(asset::obj_speech_bubble)) s.Builtin("instance_destroy", {bubble});
  }
  bool Playing(int sound) { return kfl::truthy(s.Builtin("audio_is_playing", {kfl::SoundRef(sound)})); }

  Value input;
};

}  // namespace shop_room
