// Whole runs of the shop and the pot in the level on the fixed clock, the real player pressing
// the interact key as the host's key events on the frames a run lists (the game's input manager
// reads them in the game controller's step, so the player acts the frame after): one shop day
// from hour 11 to the night with one purchase, the level stepping its own day clock; and a meal
// at the pot held to its end, then one let go half-way.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/objects/shop/ShopLevelTestSupport.h"

namespace shop_runs_test {

using kfl::Value;
namespace asset = kfl::asset;

// The frames the interact key goes down and up.
using Presses = std::vector<std::pair<int, int>>;

class ShopRun : public shop_level::ShopLevel {
 protected:
  // Frame `frame` of a run (from 1) with the key as the presses have it on that frame.
  bool Play(const Presses& presses, int frame) {
    bool held = false;
    for (const auto& [down, up] : presses) held = held || (frame >= down && frame < up);
    return Frame(held);
  }
};

class ShopDay : public ShopRun {};

TEST_F(ShopDay, FromHourElevenToTheNightWithOnePurchase) {
  const Presses presses = {{1500, 1504}};  // one press at the counter
  SetHour(11);
  SetGold(99);
  const double keeper = MakeOn(asset::obj_shopkeeper, 64, 20, "instances_0");
  const double w = kfl::real(s.Builtin("sprite_get_width", {double(asset::spr_item_anchor)}));
  const double player = Player(64 + 0.25 * w, 121);  // at the middle place of the counter
  const Value clock = s.Global("clock");
  std::map<std::string, std::vector<int>> entered;  // state -> frames
  std::map<int, double> hour_at;                     // the hour each frame's clock check read
  std::vector<double> stock;
  std::string state = StateName(keeper);
  double gold = Gold();
  int bought_at = -1;
  // to the keeper's rest at night, before the night's wave reaches the player
  for (int frame = 1; frame <= 8000 && entered["closed"].empty(); ++frame) {
    hour_at[frame] = kfl::real(s.Call(clock, "get_time"));
    ASSERT_TRUE(Play(presses, frame));
    if (StateName(keeper) != state) {
      state = StateName(keeper);
      entered[state].push_back(frame);
      if (state == "opened") {
        const Value items = Get(keeper, "items_array");
        for (int i = 0; i < kfl::to_int(s.Builtin("array_length", {items})); ++i) stock.push_back(kfl::real(kfl::at(items, i)));
      }
    }
    if (Gold() != gold) {
      EXPECT_EQ(bought_at, -1) << "one purchase";
      bought_at = frame;
      gold = Gold();
    }
  }
  // opened at the first check of hour 12, seated 54 steps on
  ASSERT_EQ(entered["opening"].size(), 1u);
  const int opening = entered["opening"][0];
  EXPECT_EQ(opening % 120, 0);
  EXPECT_EQ(hour_at[opening], 12);
  EXPECT_EQ(hour_at[opening - 120], 11);
  ASSERT_EQ(entered["opened"].size(), 1u);
  EXPECT_EQ(entered["opened"][0], opening + 53);
  ASSERT_EQ(stock.size(), 3u);
  // the press bought the middle item, the nearest
  EXPECT_EQ(bought_at, presses[0].first + 1);  // read by the frame after the key went down
  EXPECT_FALSE(Exists(stock[1]));
  // closed at the first check of the night
  ASSERT_EQ(entered["closing"].size(), 1u);
  const int closing = entered["closing"][0];
  EXPECT_EQ(closing % 120, 0);
  EXPECT_EQ(hour_at[closing], 0);
  EXPECT_EQ(hour_at[closing - 120], 23);
  ASSERT_EQ(entered["closed"].size(), 1u);
  EXPECT_EQ(entered["closed"][0], closing + 53);
  for (double item : stock) EXPECT_FALSE(Exists(item));
  EXPECT_EQ(Count(asset::obj_item), 0);
  EXPECT_EQ(Num(keeper, "y"), 20);
  EXPECT_FALSE(kfl::truthy(Get(keeper, "visible")));
  EXPECT_TRUE(Exists(player));
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

class PotMeals : public ShopRun {};

TEST_F(PotMeals, OneMealHeldToItsEndAndOneLetGoHalfWay) {
  const double pot = MakeOn(asset::obj_pot, 64, 48, "instances_0");
  const double player = PlayerBeside(pot, 10, 1, 0);  // within its reach
  s.Call(hp, "set", {3.0});
  SetGold(12);
  const int cook = CookFrames(pot);  // the game's cooking sound
  // held to the end of the meal (a key still down after the handler's cooldown would start the
  // next), then let go half-way
  const int second = 10 + cook + 140;
  const Presses presses = {{10, 10 + cook + 3}, {second, second + cook / 2}};
  const int frames = second + cook + 100;
  std::vector<std::string> states;
  std::vector<int> at;
  std::string state = StateName(pot);
  for (int frame = 1; frame <= frames; ++frame) {
    ASSERT_TRUE(Play(presses, frame));
    if (StateName(pot) != state) {
      state = StateName(pot);
      states.push_back(state);
      at.push_back(frame);
    }
    if (frame == second - 50) {  // after the first meal
      EXPECT_EQ(Gold(), 7);
      EXPECT_EQ(Hp(player), 4);
      EXPECT_EQ(s.Real(Get(pot, "food_price"), "get"), 6);
    }
  }
  EXPECT_EQ(states, (std::vector<std::string>{"cooking", "default", "cooking", "default"}));
  ASSERT_EQ(at.size(), 4u);
  EXPECT_EQ(at[0], 11);                // read the frame after the key went down
  EXPECT_EQ(at[1] - at[0], cook);      // the sound's length
  EXPECT_EQ(at[2], second + 1);
  EXPECT_EQ(at[3], second + cook / 2 + 1);  // let go: nothing paid
  EXPECT_EQ(Gold(), 7);
  EXPECT_EQ(Hp(player), 4);
  EXPECT_EQ(s.Real(Get(pot, "food_price"), "get"), 6);
  EXPECT_FALSE(Playing(asset::snd_cooking));
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

}  // namespace shop_runs_test
