// A shop item in the level, bought by the real player through the interact key: its prompt and
// colours, how it stays put with no lifetime, its bob over its shadow, the purchase with exactly
// enough gold, too little and then enough, two quick presses, and a type the inventory holds at
// its most.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/objects/props/RecordedBuiltinsTestSupport.h"
#include "game/objects/shop/ShopLevelTestSupport.h"

namespace obj_item_test {

using kfl::Value;
using entity_room::S;
namespace asset = kfl::asset;

class ShopItem : public shop_level::ShopLevel {
 protected:
  // An item type of the test's own in the catalogue, with the dice's effect (luck + 8).
  Value Type(const char* name, const char* description, double price) {
    const Value manager = s.Global("item_manager");
    const Value dice = s.Call(manager, "get_item", {S("dice")});
    const Value type = s.New("Item", {S(name), S(description), double(asset::spr_item_map), price, s.Member(dice, "func")});
    s.Call(manager, "add_item_type", {type});
    return type;
  }
  double Luck() { return s.Real(s.Member(s.Member(s.Global("item_manager"), "modifiers"), "luck"), "get"); }
  double Items() { return Count(asset::obj_item); }
};

TEST_F(ShopItem, ThePromptNamesItDescribesItAndPricesItInTheColourOfTheGold) {
  struct Case {
    double price, gold;
    std::string prompt;
  };
  const Case cases[] = {{5, 5, "Name\nDesc\n$5 [E] in 14807285"},
                        {5, 4, "Name\nDesc\n$5 [E] in 3817408"},
                        {12.5, 20, "Name\nDesc\n$12.50 [E] in 14807285"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    const double item = MakeItem(Type("Name", "Desc", c.price));
    const double player = Player(64, 64);
    SetGold(c.gold);
    ASSERT_TRUE(Frames(2, false));
    EXPECT_EQ(Prompt(item), c.prompt);
    EXPECT_EQ(Show(s.Call(Get(item, "interaction_handler"), "get_interaction_text")) + " [E]",
              c.prompt.substr(0, c.prompt.find(" in ")));
    s.Builtin("instance_destroy", {player});
    s.Builtin("instance_destroy", {item});
    s.Builtin("variable_struct_remove", {s.Member(s.Global("item_manager"), "item_types"), S("Name")});
    ASSERT_TRUE(Steps(1));
  }
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(ShopItem, ItStaysWhereItWasMadeBobbingOverItsShadowAndNeverExpires) {
  const double item = MakeItem(Type("Name", "Desc", 5), 64, 64, 10);  // nothing under it
  EXPECT_TRUE(std::isinf(Num(item, "destroy_time")));
  EXPECT_EQ(kfl::real(s.Builtin("alarm_get", {0.0}, Instance(item).raw()->m_pObj)), -1);
  EXPECT_EQ(Num(item, "sprite_index"), asset::spr_item_map);
  const Value shadow = Get(item, "shadow");
  const auto column = [&](int c) {  // a column's length: the scale along it
    double sum = 0;
    for (int r = 0; r < 3; ++r) sum += std::pow(kfl::real(kfl::at(s.Member(shadow, "matrix"), 4 * c + r)), 2);
    return std::sqrt(sum);
  };
  EXPECT_NEAR(column(0), 6, 1e-9);  // the radius
  EXPECT_NEAR(column(1), 6, 1e-9);
  EXPECT_EQ(kfl::real(s.Member(Get(item, "interaction_handler"), "interaction_range")), 14);
  Player(64, 64);  // right over it, with no gold
  double low = 1e9, high = -1e9;
  for (int frame = 0; frame < 3 * shop_level::kStep; ++frame) {
    ASSERT_TRUE(Steps(1));
    const double model_z = kfl::real(kfl::at(s.Member(Get(item, "zmodel"), "matrix"), 14));
    EXPECT_NEAR(model_z, 10 + Num(item, "z_float"), 1e-9);
    low = std::min(low, Num(item, "z_float")), high = std::max(high, Num(item, "z_float"));
    EXPECT_NEAR(kfl::real(kfl::at(s.Member(shadow, "matrix"), 14)), 10 + kfl::real(s.Member(shadow, "zfight")), 1e-9);
  }
  EXPECT_GE(low, 0);
  EXPECT_LT(low, 0.05);
  EXPECT_LE(high, 4);
  EXPECT_GT(high, 3.95);
  ASSERT_TRUE(Exists(item));
  EXPECT_EQ(Num(item, "x"), 64);
  EXPECT_EQ(Num(item, "y"), 64);
  EXPECT_EQ(Num(item, "z"), 10);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(ShopItem, ExactlyThePriceBuysItAndItsEffect) {
  const double item = MakeItem(Type("Name", "Desc", 5));
  Player(64, 64);
  SetGold(5);
  ASSERT_TRUE(Frames(2, false));
  const double luck = Luck();
  const recorded_builtins::Recording sounds(s, {"audio_play_sound_at"});
  ASSERT_TRUE(Frames(2, true));  // the key goes down; the player reads it the frame after
  EXPECT_FALSE(Exists(item));
  EXPECT_EQ(Gold(), 0);
  EXPECT_EQ(Inventory("Name"), 1);
  EXPECT_EQ(Luck(), luck + 8);
  ASSERT_EQ(recorded_builtins::Calls().size(), 1u);  // the success sound at the item
  EXPECT_EQ(recorded_builtins::Calls()[0].rfind("audio_play_sound_at " + Show(asset::snd_interact) + " 64 64 0 ", 0), 0u)
      << recorded_builtins::Calls()[0];
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(ShopItem, TooLittleGoldChangesNothingAndALaterPressWithEnoughBuys) {
  const double item = MakeItem(Type("Name", "Desc", 5));
  Player(64, 64);
  SetGold(4);
  ASSERT_TRUE(Frames(2, false));
  EXPECT_EQ(Prompt(item), "Name\nDesc\n$5 [E] in 3817408");
  ASSERT_TRUE(Frame(true));
  ASSERT_TRUE(Frames(30, false));
  EXPECT_TRUE(Exists(item));
  EXPECT_EQ(Gold(), 4);
  EXPECT_EQ(Inventory("Name"), 0);
  SetGold(9);
  ClearPrompts();
  ASSERT_TRUE(Frame(false));
  EXPECT_EQ(Prompt(item), "Name\nDesc\n$5 [E] in 14807285");
  ASSERT_TRUE(Frames(2, true));
  EXPECT_FALSE(Exists(item));
  EXPECT_EQ(Gold(), 4);
  EXPECT_EQ(Inventory("Name"), 1);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(ShopItem, TwoQuickPressesBuyItOnce) {
  const double item = MakeItem(Type("Name", "Desc", 5));
  Player(64, 64);
  SetGold(20);
  ASSERT_TRUE(Frames(2, false));
  ASSERT_TRUE(Frame(true));
  ASSERT_TRUE(Frame(false));
  ASSERT_TRUE(Frame(true));
  ASSERT_TRUE(Frames(10, false));
  EXPECT_FALSE(Exists(item));
  EXPECT_EQ(Gold(), 15);
  EXPECT_EQ(Inventory("Name"), 1);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

// At the most the inventory holds of its type the purchase is refused: no gold goes, the item
// stays and the refusal sound plays; the item manager is never asked, so it warns of nothing.
TEST_F(ShopItem, ATypeAtItsMostIsRefused) {
  const Value type = Type("Name", "Desc", 5);
  const double max = kfl::real(s.Member(s.Global("item_manager"), "inventory_item_max"));
  s.Call(s.Global("item_manager"), "add_inventory", {S("Name"), max, false});
  ASSERT_EQ(Inventory("Name"), max);
  const double item = MakeItem(type);
  Player(64, 64);
  SetGold(50);
  ASSERT_TRUE(Frames(2, false));
  EXPECT_EQ(Prompt(item), "Name\nDesc\n$5 [E] in 3817408");
  controller_testing::Lines().clear();
  const recorded_builtins::Recording sounds(s, {"audio_play_sound_at"});
  ASSERT_TRUE(Frame(true));
  ASSERT_TRUE(Frames(10, false));
  EXPECT_TRUE(Exists(item));
  EXPECT_EQ(Gold(), 50);
  EXPECT_EQ(Inventory("Name"), max);
  ASSERT_EQ(recorded_builtins::Calls().size(), 1u);
  EXPECT_EQ(recorded_builtins::Calls()[0].rfind("audio_play_sound_at " + Show(asset::snd_refuse) + " 64 64 0 ", 0), 0u)
      << recorded_builtins::Calls()[0];
  EXPECT_EQ(LinesWith("WARN ItemManager.add_inventory"), std::vector<std::string>{});
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

}  // namespace obj_item_test
