// Whole runs of the shop and the pot on the fixed clock in the shop's room, the interact key
// played back from a recording through the game's input manager (stepped after every frame, as
// the game controller steps it, so the player's step reads it the frame after) to a stand-in
// player, an actor prop whose Step is the player's interaction step: one shop day from hour 11
// to the night with one purchase, the day clock stepped every frame as the level steps it; and a
// meal at the pot held to its end, then one let go half-way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "game/objects/shop/ShopRoom.h"
#include "kfrec/Script.h"

KFL_DECLARE(kfl_Script_scr_handle_interactions);

// The stand-in player's Step: the player's interaction step (the day runs into the night, whose
// wave the level would send at its real player).
KFL_EVENT(kfl_Object_obj_t_shop_player_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.script(kfl_Script_scr_handle_interactions);
}

namespace shop_runs_test {

namespace fs = std::filesystem;
using kfl::Value;
using prop_room::S;
namespace asset = kfl::asset;
using shop_room::kStep;

// A recording written from kfrec's text form, in the temporary folder.
std::string Recording(const std::string& stem, const std::string& text) {
  std::string error;
  const std::vector<uint8_t> bytes = kfrec::BuildRecording(text, &error);
  EXPECT_TRUE(error.empty()) << error;
  const fs::path file = fs::temp_directory_path() / ("kf_" + stem + "_" + std::to_string(::getpid()) + ".rec");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return file.string();
}

class ShopRun : public shop_room::ShopRoom {
 protected:
  explicit ShopRun(const std::string& recording)
      : ShopRoom({"-fixedclock", "-nullaudio", "-playback", recording}), file(recording) {}
  ~ShopRun() override { fs::remove(file); }
  static void SetUpTestSuite() { path() = Write("shop_run", {{"obj_t_shop_player", "obj_prop_actor", asset::obj_player}}); }
  void SetUp() override {
    ShopRoom::SetUp();
    input = s.New("InputManager");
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
  // One frame, then the input manager reads it.
  bool Play() {
    if (!game.Step()) return false;
    s.Call(input, "step");
    return true;
  }
  std::string file;
  Value input;
};

constexpr const char* kDay = R"(frames 8000
frame 1500 key 69 down   # E, the interact key: one press at the counter
frame 1504 key 69 up
)";

class ShopDay : public ShopRun {
 protected:
  ShopDay() : ShopRun(Recording("shop_day", kDay)) {}
};

TEST_F(ShopDay, FromHourElevenToTheNightWithOnePurchase) {
  SetHour(11);
  SetGold(99);
  const double keeper = Make(asset::obj_shopkeeper, 64, 20, "instances_0");
  const double w = kfl::real(s.Builtin("sprite_get_width", {double(asset::spr_item_anchor)}));
  const double player = Player(64 + 0.25 * w, 121);  // at the middle place of the counter
  const Value clock = s.Global("clock");
  std::map<std::string, std::vector<int>> entered;  // state -> frames
  std::map<int, double> hour_at;                     // the hour each frame's clock check read
  std::vector<double> stock;
  std::string state = StateName(keeper);
  double gold = Gold();
  int bought_at = -1;
  for (int frame = 1; frame <= 8000; ++frame) {
    hour_at[frame] = kfl::real(s.Call(clock, "get_time"));
    ASSERT_TRUE(Play());
    s.Call(clock, "step");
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
  EXPECT_EQ(bought_at, 1501);  // read by the frame after the key went down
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

constexpr const char* kMeals = R"(frames 600
frame 10 key 69 down    # held to the end of the meal (a key still down after the handler's
frame 163 key 69 up     # cooldown would start the next)
frame 300 key 69 down   # let go half-way
frame 375 key 69 up
)";

class PotMeals : public ShopRun {
 protected:
  PotMeals() : ShopRun(Recording("pot_meals", kMeals)) {}
};

TEST_F(PotMeals, OneMealHeldToItsEndAndOneLetGoHalfWay) {
  const double pot = Make(asset::obj_pot, 64, 48, "instances_0");
  const double player = Player(64 + 22, 48, 3, 5);  // beside it, within its reach
  SetGold(12);
  std::vector<std::string> states;
  std::vector<int> at;
  std::string state = StateName(pot);
  for (int frame = 1; frame <= 600; ++frame) {
    ASSERT_TRUE(Play());
    if (StateName(pot) != state) {
      state = StateName(pot);
      states.push_back(state);
      at.push_back(frame);
    }
    if (frame == 250) {  // after the first meal
      EXPECT_EQ(Gold(), 7);
      EXPECT_EQ(Hp(player), 4);
      EXPECT_EQ(s.Real(Get(pot, "food_price"), "get"), 6);
    }
  }
  EXPECT_EQ(states, (std::vector<std::string>{"cooking", "default", "cooking", "default"}));
  ASSERT_EQ(at.size(), 4u);
  EXPECT_EQ(at[0], 11);                              // read the frame after the key went down
  EXPECT_EQ(at[1] - at[0], int(shop_room::kCookSeconds * kStep));  // the sound's length
  EXPECT_EQ(at[2], 301);
  EXPECT_EQ(at[3], 376);  // let go: nothing paid
  EXPECT_EQ(Gold(), 7);
  EXPECT_EQ(Hp(player), 4);
  EXPECT_EQ(s.Real(Get(pot, "food_price"), "get"), 6);
  EXPECT_FALSE(Playing(asset::snd_cooking));
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

}  // namespace shop_runs_test
