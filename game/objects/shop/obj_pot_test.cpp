// The cooking pot in the level: where it stands, its price, its block in the collision world,
// and, used by the real player through the interact key, its prompt, the hold that cooks a meal
// as long as the game's cooking sound and the ways a hold is cut short; and the picture its empty
// Draw leaves, as the shopkeeper's does.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/objects/props/RecordedBuiltinsTestSupport.h"
#include "game/objects/shop/ShopLevelTestSupport.h"

namespace obj_pot_test {

using kfl::Value;
using entity_room::S;
namespace asset = kfl::asset;
using shop_level::kStep;

// What the pot's tests read in either room.
template <class Room>
class Pots : public Room {
 protected:
  using Room::Room;
  double MakePot(double x = 64, double y = 48, const char* layer = "instances_0") {
    return this->Placed(kfl::real(this->s.Builtin("instance_create_layer", {x, y, S(layer), double(asset::obj_pot)})));
  }
  double Distance(double from, double to) {
    return kfl::real(this->s.Builtin("distance_to_object", {to}, this->Instance(from).raw()->m_pObj));
  }
  // The player placed level with the pot, to its right, at the distance its interaction step
  // measures (within the step's scan radius for distances up to 40).
  void MoveTo(double player, double pot, double distance) {
    this->Set(player, "x", this->Num(pot, "x") + 40);
    this->Set(player, "y", this->Get(pot, "y"));
    for (int i = 0; i < 3; ++i) this->Set(player, "x", this->Num(player, "x") + distance - Distance(player, pot));
    EXPECT_NEAR(Distance(player, pot), distance, 1e-4);
  }
  Value Cooking(double pot) { return kfl::at(this->s.Member(this->Get(pot, "interaction_handler"), "interactions"), 0); }
  double Price(double pot) { return this->s.Real(this->Get(pot, "food_price"), "get"); }
  std::string Text(double pot) { return this->Show(this->s.Call(Cooking(pot), "get_text")); }
  std::vector<std::string> Sounds(const std::string& call) {
    std::vector<std::string> out;
    for (const std::string& c : recorded_builtins::Calls())
      if (c.rfind(call, 0) == 0) out.push_back(c);
    return out;
  }
  // The pot idle: its sprite still and the cooking sound silent.
  void ExpectIdle(double pot) {
    EXPECT_EQ(this->StateName(pot), "default");
    EXPECT_EQ(this->Num(pot, "sprite_index"), asset::spr_pot_idle);
    EXPECT_EQ(this->Num(pot, "image_speed"), 0);
    EXPECT_FALSE(this->Playing(asset::snd_cooking));
  }
};

// The pot used by the level's player, with the game's own cooking sound.
class PotInLevel : public Pots<shop_level::ShopLevel> {
 protected:
  std::vector<double> Box(const Value& block) { return buried_room::Box(s, block); }
  // The player level with the pot, to its right, at the distance its interaction step measures.
  double PlayerAt(double pot, double distance, double now = 3) {
    const double id = PlayerBeside(pot, distance, 1, 0);
    s.Call(hp, "set", {now});
    return id;
  }
};

TEST_F(PotInLevel, ItStandsOnTheGridWithItsPriceAndItsHeldCooking) {
  GridLayerOf16();
  const double pot = MakePot(37, 21, "instances_1");
  EXPECT_EQ(Num(pot, "x"), 32);
  EXPECT_EQ(Num(pot, "y"), 16);
  EXPECT_EQ(Num(pot, "z"), 16);
  EXPECT_EQ(Price(pot), 5);
  EXPECT_EQ(kfl::real(s.Call(Get(pot, "food_price"), "get_max")), 99);
  EXPECT_EQ(kfl::real(s.Member(Get(pot, "interaction_handler"), "interaction_range")), 32);
  EXPECT_EQ(kfl::real(s.Builtin("array_length", {s.Member(Get(pot, "interaction_handler"), "interactions")})), 1);
  const Value cooking = Cooking(pot);
  EXPECT_EQ(Show(s.Builtin("instanceof", {cooking})), "InteractionHold");
  EXPECT_EQ(Show(s.Member(cooking, "name")), "start_cooking");
  EXPECT_FALSE(kfl::truthy(s.Member(cooking, "is_single_use")));
  EXPECT_EQ(Text(pot), "COOK\n$5");
  EXPECT_EQ(kfl::real(s.Member(s.Member(cooking, "timer"), "duration")), shop_level::kCookSeconds * 1e6);  // microseconds
  ExpectIdle(pot);
  ASSERT_TRUE(Steps(2));
  EXPECT_EQ(kfl::real(s.Member(Get(pot, "zmodel"), "sprite")), asset::spr_pot_idle);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(PotInLevel, ThePriceClimbsAMealAtATimeAndStopsAt99) {
  const double pot = MakePot();
  std::vector<double> prices;
  for (int meal = 0; meal < 97; ++meal) {
    prices.push_back(Price(pot));
    const Value cooking = Cooking(pot);
    s.Call(cooking, "func_on_success", {-4.0, cooking});
  }
  prices.push_back(Price(pot));
  EXPECT_EQ(prices[0], 5);
  EXPECT_EQ(prices[1], 6);
  EXPECT_EQ(prices[2], 7);
  EXPECT_EQ(prices[94], 99);
  EXPECT_EQ(prices[97], 99);
  EXPECT_EQ(Text(pot), "COOK\n$99");
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

// The pot's customer: the level's player, healable while hurt, movable while it does nothing.
TEST_F(PotInLevel, ThePlayerIsAHealableActorThatStaysMovable) {
  const double player = Player(64, 64, 4, 5);
  ASSERT_TRUE(Frames(1, false));
  EXPECT_EQ(Substate(player), "movable");
  EXPECT_TRUE(kfl::truthy(Call(player, "can_actor_be_healed")));
  Call(player, "heal", {1.0});
  EXPECT_EQ(Hp(player), 5);
  EXPECT_FALSE(kfl::truthy(Call(player, "can_actor_be_healed")));
  ASSERT_TRUE(Frames(2, false));
  EXPECT_EQ(Substate(player), "movable");
  s.Builtin("instance_destroy", {player});
  ASSERT_TRUE(Steps(1));
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(PotInLevel, ThePlayerIsOfferedTheMealUnlessAtFullHealth) {
  struct Case {
    double hp, gold;
    std::string prompt;
  };
  const Case cases[] = {{3, 5, "COOK\n$5 [E] in 14807285"}, {3, 4, "COOK\n$5 [E] in 3817408"}, {5, 50, "none"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hp * 100 + c.gold);
    const double pot = MakePot();
    const double player = PlayerAt(pot, 10, c.hp);
    SetGold(c.gold);
    ASSERT_TRUE(Frames(2, false));
    EXPECT_EQ(Prompt(pot), c.prompt);
    ASSERT_TRUE(Frames(2, true));  // at full health or short of gold no hold starts
    EXPECT_EQ(StateName(pot), c.prompt.find("14807285") != std::string::npos ? "cooking" : "default");
    s.Builtin("instance_destroy", {player});
    s.Builtin("instance_destroy", {pot});
    ClearPrompts();
    ASSERT_TRUE(Steps(1));
  }
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(PotInLevel, AHeldMealLastsTheCookingSoundThenIsPaidAndHeals) {
  const double pot = MakePot();
  const double player = PlayerAt(pot, 10, 3);
  SetGold(5);
  ASSERT_TRUE(Frames(2, false));
  ASSERT_TRUE(Frame(true));  // the key goes down; the player reads it the frame after
  int frames = 0;
  {
    const recorded_builtins::Recording sounds(s, {"audio_play_sound_at", "audio_sound_pitch", "audio_stop_sound"});
    ASSERT_TRUE(Frame(true));
    ++frames;
    EXPECT_EQ(StateName(pot), "cooking");
    EXPECT_EQ(Num(pot, "sprite_index"), asset::spr_pot_cooking);
    EXPECT_EQ(Num(pot, "image_speed"), 1);
    EXPECT_TRUE(Playing(asset::snd_cooking));
    const std::string at = " " + Show(Get(pot, "x")) + " " + Show(Get(pot, "y")) + " " + Show(Get(pot, "z")) + " 150 500 1 false 1";
    EXPECT_EQ(Sounds("audio_play_sound_at"), std::vector<std::string>{"audio_play_sound_at " + Show(asset::snd_cooking) + at});
    EXPECT_EQ(Sounds("audio_sound_pitch"), std::vector<std::string>{});
    EXPECT_EQ(Substate(player), "interacting");
    ASSERT_TRUE(Frames(30, true));
    frames += 30;
    EXPECT_NE(Num(pot, "image_index"), 0);  // the cooking sprite animates, in the model too
    EXPECT_EQ(kfl::real(s.Member(Get(pot, "zmodel"), "sprite")), asset::spr_pot_cooking);
    EXPECT_EQ(kfl::real(s.Member(Get(pot, "zmodel"), "subimg")), Num(pot, "image_index"));
    while (StateName(pot) == "cooking" && frames < 400) {
      ASSERT_TRUE(Frame(true));
      ++frames;
    }
    EXPECT_EQ(Sounds("audio_stop_sound"), std::vector<std::string>{"audio_stop_sound " + Show(asset::snd_cooking)});
  }
  EXPECT_EQ(frames, CookFrames(pot) + 1);  // the press frame starts it
  ExpectIdle(pot);
  EXPECT_EQ(Gold(), 0);
  EXPECT_EQ(Price(pot), 6);
  EXPECT_EQ(Text(pot), "COOK\n$6");
  EXPECT_EQ(Hp(player), 4);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

// However a hold is cut short, nothing is paid, the price stays, the pot is idle again and every
// voice of the cooking sound stops, one that another pot started too.
TEST_F(PotInLevel, ACutShortHoldCostsNothing) {
  enum How { kRelease, kLeave, kGoldGone, kHealed };
  const How cases[] = {kRelease, kLeave, kGoldGone, kHealed};
  for (How how : cases) {
    SCOPED_TRACE(how);
    const double pot = MakePot();
    const double player = PlayerAt(pot, 10, 3);
    SetGold(7);
    ASSERT_TRUE(Frames(2, false));
    ASSERT_TRUE(Frames(CookFrames(pot) / 2, true));  // half-way
    ASSERT_EQ(StateName(pot), "cooking");
    s.Builtin("audio_play_sound", {asset::snd_cooking, 1.0, true});
    const double gold = how == kGoldGone ? 4 : 7, hp = how == kHealed ? 5 : 3;
    if (how == kLeave) MoveTo(player, pot, 40);
    if (how == kGoldGone) SetGold(gold);
    if (how == kHealed) s.Call(Get(player, "hp"), "set", {hp});
    ASSERT_TRUE(Frames(how == kRelease ? 2 : 1, how != kRelease));  // a release reaches the player the frame after
    ExpectIdle(pot);
    EXPECT_EQ(Gold(), gold);
    EXPECT_EQ(Price(pot), 5);
    EXPECT_EQ(Hp(player), hp);
    EXPECT_EQ(Text(pot), "COOK\n$5");
    EXPECT_EQ(Substate(player), "movable");
    ASSERT_TRUE(Frames(100, how != kRelease));  // still held where it was
    EXPECT_EQ(Gold(), gold);
    EXPECT_EQ(Price(pot), 5);
    s.Builtin("instance_destroy", {player});
    s.Builtin("instance_destroy", {pot});
    ClearPrompts();
    ASSERT_TRUE(Frame(false));
  }
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(PotInLevel, ItsBlockStandsInTheCollisionWorldOnlyWithoutTheCache) {
  GridLayerOf16();
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached);
    s.SetGlobal("colmesh_cache_loaded", Value(cached));
    const Value list = s.Member(s.Global("room_colmesh"), "shape_list");
    const double before = kfl::real(s.Builtin("ds_list_size", {list}));
    const double pot = MakePot(64, 48, "instances_1");
    const double after = kfl::real(s.Builtin("ds_list_size", {list}));
    ASSERT_EQ(after - before, cached ? 0 : 1);
    if (cached) continue;
    const Value block = s.Builtin("ds_list_find_value", {list, after - 1});
    const double half = std::ceil(Num(pot, "sprite_width") / 2);
    EXPECT_EQ(half, 12);
    const std::vector<double> box = {64, 48, 16 - 4, half, 20, 64};
    const std::vector<double> got = Box(block);
    ASSERT_EQ(got.size(), box.size());
    for (size_t i = 0; i < box.size(); ++i) EXPECT_NEAR(got[i], box[i], 1e-9) << i;
  }
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

class PotPicture : public PotInLevel {
 protected:
  static void SetUpTestSuite() { StartGame({"-realgraphics"}); }
};

// The pot draws nothing of its own (its model is the render queue's), nor does the shopkeeper
// beside it: a static actor's only look is its model.
TEST_F(PotPicture, ThePotsDrawAndTheShopkeepersLeaveTheSandBare) {
  struct Case {
    int object;
    bool shows;
  };
  const Case cases[] = {{asset::obj_pot, false}, {asset::obj_shopkeeper, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    const double id = MakeOn(c.object, 64, 80, "instances_0");
    ASSERT_TRUE(Steps(3));
    const int drawn = DrawnOnSand(id);
    EXPECT_EQ(drawn > 0, c.shows) << drawn;
    s.Builtin("instance_destroy", {id});
  }
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

}  // namespace obj_pot_test
