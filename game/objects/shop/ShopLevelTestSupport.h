#pragma once
// The shop in the level: the treasure level (BuriedLevelTestSupport.h: the level's real player, the interact
// key, an item manager of the test's own) with what the shop's tests read, the shop's things gone
// after each test.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/objects/buried/BuriedLevelTestSupport.h"

namespace shop_level {

using kfl::Value;
using entity_room::S;
namespace asset = kfl::asset;

constexpr int kStep = 60;             // frames a second on the fixed clock
constexpr double kCookSeconds = 2.5;  // the game's cooking sound

class ShopLevel : public treasure_room::TreasureLevel {
 protected:
  void TearDown() override {
    for (int object : {asset::obj_item, asset::obj_pot, asset::obj_shopkeeper}) s.Builtin("instance_destroy", {kfl::ObjectRef(object)});
    TreasureLevel::TearDown();
  }
  // An item made as the shop makes it: on "instances", its height and type given before its Create.
  double MakeItem(const Value& type, double x = 64, double y = 64, double z = 0) {
    const Value settings = s.Builtin("json_parse", {S("{}")});
    s.SetMember(settings, "z", z);
    s.SetMember(settings, "item_id", type);
    return Placed(kfl::real(s.Builtin("instance_create_layer", {x, y, S("instances"), double(asset::obj_item), settings})));
  }
  void SetGold(double gold) { s.Call(s.Member(s.Global("stats"), "gold"), "set", {gold}); }
  // The level's day clock at the start of an hour.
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
  // The frames a hold of the pot's cooking, as long as the game's cooking sound, lasts.
  int CookFrames(double pot) {
    const Value cooking = kfl::at(s.Member(Get(pot, "interaction_handler"), "interactions"), 0);
    return int(std::ceil(kfl::real(s.Member(s.Member(cooking, "timer"), "duration")) / 1e6 * kStep));
  }
};

}  // namespace shop_level
