#pragma once
// The shop's rooms. ShopRoom: the buried room (BuriedRoom.h: the item manager, the run's gold up
// to 99, the sound switch, the grid's ground layer) with the day clock, the cooking sound at its
// own 2.5 seconds and the chest's sand under pictures, for what no player takes part in.
// ShopLevel: the treasure level (BuriedLevel.h: the level's real player, the interact key, an
// item manager of the test's own), the shop's things gone after each test.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "game/objects/buried/BuriedRoom.h"
#include "game/objects/buried/BuriedLevel.h"

namespace shop_room {

using kfl::Value;
using prop_room::S;
namespace asset = kfl::asset;

constexpr int kStep = 60;             // frames a second on the fixed clock
constexpr double kCookSeconds = 2.5;  // the cooking sound in the shop's room

// What the shop's tests read in either room (`Room` names an instance it makes to its clean-up
// with Placed).
template <class Room>
class Shop : public Room {
 protected:
  using Room::Room;
  // An item made as the shop makes it: on "instances", its height and type given before its Create.
  double MakeItem(const Value& type, double x = 64, double y = 64, double z = 0) {
    const Value settings = this->s.Builtin("json_parse", {S("{}")});
    this->s.SetMember(settings, "z", z);
    this->s.SetMember(settings, "item_id", type);
    return this->Placed(kfl::real(this->s.Builtin("instance_create_layer", {x, y, S("instances"), double(asset::obj_item), settings})));
  }
  void SetGold(double gold) { this->s.Call(this->s.Member(this->s.Global("stats"), "gold"), "set", {gold}); }
  double Gold() { return this->s.Real(this->s.Member(this->s.Global("stats"), "gold"), "get"); }
  // The day clock at the start of an hour.
  void SetHour(double hour) { this->s.SetMember(this->s.Global("clock"), "elapsed_time", hour * 10); }
  double Inventory(const std::string& name) {
    return kfl::real(this->s.Call(this->s.Global("item_manager"), "get_inventory", {S(name.c_str())}));
  }
  // The prompt over an instance: its bubble's content and colour, or "none".
  std::string Prompt(double owner) {
    if (!kfl::truthy(this->s.Builtin("variable_instance_exists", {owner, S("speech_bubble")})) ||
        !this->Exists(kfl::real(this->Get(owner, "speech_bubble"))))
      return "none";
    const double bubble = kfl::real(this->Get(owner, "speech_bubble"));
    return this->Show(this->Get(bubble, "content")) + " in " + this->Show(this->Get(bubble, "content_colour"));
  }
  void ClearPrompts() {
    for (double bubble : this->All(asset::obj_speech_bubble)) this->s.Builtin("instance_destroy", {bubble});
  }
  bool Playing(int sound) { return kfl::truthy(this->s.Builtin("audio_is_playing", {kfl::SoundRef(sound)})); }
};

class PropShop : public buried_room::BuriedRoom {
 protected:
  PropShop() = default;
  explicit PropShop(const std::vector<std::string>& options) : BuriedRoom(options) {}
  static double Placed(double id) { return id; }
};

class ShopRoom : public Shop<PropShop> {
 protected:
  ShopRoom() = default;
  explicit ShopRoom(const std::vector<std::string>& options) : Shop(options) {}
  // The game of the shop's room, with the test's own objects beside the sand.
  static std::string Write(const std::string& stem, std::vector<game_file::TestObject> own = {}) {
    own.emplace_back("obj_t_sand", "");
    return prop_room::WriteGame(stem, own, "", {}, nullptr, [](DataFile::GameData& g) {
      g.sounds[size_t(asset::snd_cooking)].data = DataFile::DataFile_MakeTone(440, kCookSeconds, 48000, 0.25);
    });
  }
  static void SetUpTestSuite() { path() = Write("shop_room"); }
  void SetUp() override {
    BuriedRoom::SetUp();
    s.SetGlobal("clock", s.New("Clock", {double(asset::spr_clock_dial), double(asset::spr_clock_hand)}));
  }
};

class ShopLevel : public Shop<treasure_room::TreasureLevel> {
 protected:
  void TearDown() override {
    for (int object : {asset::obj_item, asset::obj_pot, asset::obj_shopkeeper}) s.Builtin("instance_destroy", {kfl::ObjectRef(object)});
    TreasureLevel::TearDown();
  }
  // The frames a hold of the pot's cooking, as long as the game's cooking sound, lasts.
  int CookFrames(double pot) {
    const Value cooking = kfl::at(s.Member(Get(pot, "interaction_handler"), "interactions"), 0);
    return int(std::ceil(kfl::real(s.Member(s.Member(cooking, "timer"), "duration")) / 1e6 * kStep));
  }
};

}  // namespace shop_room
