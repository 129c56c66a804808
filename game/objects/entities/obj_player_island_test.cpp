// The awake player on the game's own data in the island room meeting the real things it uses:
// a shop item bought, the pot's meal cooked, an X dug up into its crate (the dig-up's choice
// forced) and the crate broken into cannonballs, a chest opened, an X's prompt shown through a
// crowd of coins nearer than it; and a grave and eggs releasing a real skeleton and giant crab.
// The input flags are held as a test sets them (the input manager's own step held back). One
// level start for all of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "script/FunctionTable.h"

namespace obj_player_island_test {

using entity_room::EntityRoom;
using entity_room::kSand;
using entity_room::kStripHeight;
using entity_room::Method;
using entity_room::S;
using entity_room::Show;
using kfl::Value;
namespace asset = kfl::asset;

class PlayerInIsland : public EntityRoom {
 protected:
  void SetUp() override {
    EntityRoom::SetUp();
    input = g.Global("input");
    real_input_step = s.Member(input, "step");
    s.SetMember(input, "step", Method(kfl_Script_t_entity_hold_predraw));
    Hold(false, false);
    s.Builtin("random_set_seed", {11.0});
    // The path-finding grid: a grave's or an X's Destroy clears its cell, which the level had
    // blocked, and a later suite's wander would route through it.
    grid.Keep(g);
  }
  void TearDown() override {
    Hold(false, false);
    s.SetMember(input, "step", real_input_step);
    s.Call(g.Of("stats", "hp"), "set_vincible");
    for (int object : {asset::obj_enemy_parent, asset::obj_spawner_parent, asset::obj_crate, asset::obj_chest,
                       asset::obj_jar, asset::obj_barrel_exp, asset::obj_coin, asset::obj_speech_bubble})
      s.Builtin("instance_destroy", {kfl::ObjectRef(object)});
    EntityRoom::TearDown();
    grid.Restore(g);
  }
  // The interact flags as the input manager would leave them.
  void Hold(bool pressed, bool held) {
    s.SetMember(input, "interact", Value(pressed));
    s.SetMember(input, "interact_held", Value(held));
  }
  void Frames(int n) { ASSERT_TRUE(g.Game().Step(n)); }
  // The awake player on the sand, its bedroll taken away; `y` apart from the others where what it
  // meets leaves something behind (the pot's block stays in the collision world).
  double Awake(double y = kY) {
    py = y;
    player = Make(asset::obj_player, kX, py, kStripHeight[kSand]);
    s.Builtin("instance_destroy", {asset::obj_bedroll});
    s.Call(Get(player, "states"), "set_state", {S("default")});
    return player;
  }
  // An instance on "instances" `dx` to the player's right, its settings given before its Create.
  double Beside(int object, double dx, Value settings = Value()) {
    if (kfl::is_undefined(settings)) settings = s.Builtin("json_parse", {S("{}")});
    s.SetMember(settings, "z", kStripHeight[kSand]);
    const double id = kfl::real(s.Builtin("instance_create_layer", {kX + dx, py, S("instances"), double(object), settings}));
    made.push_back(id);
    return id;
  }
  Value Instance(double id) { return s.Builtin("@@GetInstance@@", {id}); }
  bool Exists(double id) { return kfl::truthy(s.Builtin("instance_exists", {id})); }
  std::string StateName(double id) { return Show(Of(id, "states", "state_name")); }
  double Gold() { return s.Real(s.Member(s.Global("stats"), "gold"), "get"); }
  void SetGold(double gold) { s.Call(s.Member(s.Global("stats"), "gold"), "set", {gold}); }
  double Hp() { return kfl::real(s.Call(g.Of("stats", "hp"), "get")); }
  // The prompt over an instance: its bubble's content, or "none".
  std::string Prompt(double owner) {
    if (!kfl::truthy(s.Builtin("variable_instance_exists", {owner, S("speech_bubble")}))) return "none";
    const double bubble = Num(owner, "speech_bubble");
    return Exists(bubble) ? Show(Get(bubble, "content")) : "none";
  }
  // A press, then the interact input held for `frames` frames in all, until `done` (at most).
  template <class Done>
  int HoldUntil(Done done, int frames) {
    Hold(true, true);
    int n = 0;
    while (n < frames && !done()) {
      Frames(1);
      Hold(false, true);
      ++n;
    }
    Hold(false, false);
    return n;
  }

  static constexpr double kX = 200, kY = 300;  // on the sand strip
  Value input, real_input_step;
  entity_room::KeptGrid grid;
  double player = -4, py = kY;
};

TEST_F(PlayerInIsland, BuysAShopItemWithItsPrice) {
  Awake();
  const Value type = s.Call(s.Global("item_manager"), "get_item", {S("dice")});
  const std::string name = Show(s.Member(type, "name"));
  const double price = kfl::real(s.Member(type, "price"));
  const Value settings = s.Builtin("json_parse", {S("{}")});
  s.SetMember(settings, "item_id", type);
  const double item = Beside(asset::obj_item, 16, settings);
  SetGold(price + 2);
  const double held = kfl::real(s.Call(s.Global("item_manager"), "get_inventory", {S(name.c_str())}));
  Frames(2);
  EXPECT_NE(Prompt(item), "none");
  HoldUntil([&] { return !Exists(item); }, 3);
  EXPECT_FALSE(Exists(item));
  EXPECT_EQ(Gold(), 2);
  EXPECT_EQ(kfl::real(s.Call(s.Global("item_manager"), "get_inventory", {S(name.c_str())})), held + 1);
}

TEST_F(PlayerInIsland, CooksAtThePotAndIsHealedForItsPrice) {
  Awake(kY + 300);
  const double pot = Beside(asset::obj_pot, 16);
  s.Call(g.Of("stats", "hp"), "take_damage", {1.0});
  s.Call(g.Of("stats", "hp"), "set_vincible");
  const double hurt = Hp();
  SetGold(50);
  Frames(2);
  const int frames = HoldUntil([&] { return StateName(pot) != "cooking" && Gold() < 50; }, 1200);
  EXPECT_LT(frames, 1200);
  EXPECT_EQ(StateName(pot), "default");
  EXPECT_LT(Gold(), 50);
  EXPECT_GT(Hp(), hurt);
}

// The dig-up's choice of treasure answers the crate; every other choice is the real one. The
// treasures offered are kept.
TRoutine& RealChoose() {
  static TRoutine real = nullptr;
  return real;
}
std::vector<std::string>& Offered() {
  static std::vector<std::string> offered;
  return offered;
}
void ChooseTheCrate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const Value crate = asset::obj_crate;
  bool dig = false;
  for (int i = 0; i < argc; ++i) dig = dig || kfl::eq(Value(kfl::Ref(&args[i])), crate);
  if (!dig) return RealChoose()(result, self, other, argc, args);
  for (int i = 0; i < argc; ++i) Offered().push_back(Show(Value(kfl::Ref(&args[i]))));
  RValue_Assign(&result, crate.raw());
}

TEST_F(PlayerInIsland, DigsAnXAndItsCrateComesUpWhereItLayAndBreaksIntoCannonballs) {
  Awake();
  const double x = Beside(asset::obj_x, 8);
  const double at = Num(x, "x");
  Frames(2);
  EXPECT_EQ(Prompt(x).rfind("? [", 0), 0u) << Prompt(x);
  const int kinds[] = {asset::obj_chest, asset::obj_crate, asset::obj_jar, asset::obj_barrel_exp};
  auto treasures = [&] {
    int n = 0;
    for (int object : kinds) n += kfl::to_int(s.Builtin("instance_number", {double(object)}));
    return n;
  };
  const int before = treasures(), crates = kfl::to_int(s.Builtin("instance_number", {double(asset::obj_crate)}));
  const Value hold = s.Member(Get(x, "interaction_handler"), "active_interaction");
  int frames = 0;
  {
    const builtin_recorder::BuiltinRecorder choosing("choose", nullptr, ChooseTheCrate);
    RealChoose() = choosing.Real();
    Offered().clear();
    frames = HoldUntil([&] { return !Exists(x); }, 400);
  }
  EXPECT_EQ(frames, 5 * 60 + 1) << "hold state " << Show(s.Member(hold, "state")) << ", timer at "
                                << Show(s.Member(s.Member(hold, "timer"), "elapsed_time"));
  // One choice among a chest, three crates, three jars and a barrel, which gave the crate.
  std::vector<std::string> offered;
  for (int object : {asset::obj_chest, asset::obj_crate, asset::obj_crate, asset::obj_crate, asset::obj_jar,
                     asset::obj_jar, asset::obj_jar, asset::obj_barrel_exp})
    offered.push_back(Show(kfl::ObjectRef(object)));
  EXPECT_EQ(Offered(), offered);
  ASSERT_EQ(treasures(), before + 1);
  ASSERT_EQ(kfl::to_int(s.Builtin("instance_number", {double(asset::obj_crate)})), crates + 1);
  const double crate = kfl::real(s.Builtin("instance_nearest", {at, kY, double(asset::obj_crate)}));
  EXPECT_NEAR(Num(crate, "x"), at, 8);  // a buried object snaps to its grid cell
  EXPECT_EQ(Show(s.Builtin("layer_get_name", {Get(crate, "layer")})), "instances");
  // It comes up wearing one of its two sprites, holding bombs or beach balls.
  EXPECT_EQ(StateName(crate), "appearing");
  const double sprite = Num(crate, "sprite_index");
  EXPECT_TRUE(sprite == asset::spr_crate_a || sprite == asset::spr_crate_b) << sprite;
  const int kind = kfl::to_int(Get(crate, "cannonball_type"));
  EXPECT_TRUE(kind == asset::obj_cannonball_bomb || kind == asset::obj_cannonball_beachball) << kind;
  for (int n = 0; StateName(crate) != "undefined" && n < 300; ++n) Frames(1);
  ASSERT_EQ(StateName(crate), "undefined");
  // Broken, it gives the player 1 to 5 of them (never none at a luck of 16).
  const Value luck = s.Member(g.Of("item_manager", "modifiers"), "luck");
  const Value luck_was = s.Call(luck, "get"), luck_max = s.Call(luck, "get_max");
  s.Call(luck, "set_max", {16.0});
  s.Call(luck, "set", {16.0});
  const Value weapon = Get(player, "weapon");
  const double ammo = kfl::real(s.Call(weapon, "get_ammo_amount", {kfl::ObjectRef(kind)}));
  EXPECT_TRUE(kfl::truthy(s.Call(Instance(crate), "actor_take_damage_type", {0.0, 0.0})));
  s.Call(luck, "set_max", {luck_max});
  s.Call(luck, "set", {luck_was});
  EXPECT_FALSE(Exists(crate));
  const double gained = kfl::real(s.Call(weapon, "get_ammo_amount", {kfl::ObjectRef(kind)})) - ammo;
  EXPECT_GE(gained, 1);
  EXPECT_LE(gained, 5);
}

TEST_F(PlayerInIsland, OpensAChestAndItsCoinsComeToTheGold) {
  Awake();
  const double chest = Beside(asset::obj_chest, 16);
  for (int n = 0; StateName(chest) != "undefined" && n < 300; ++n) Frames(1);  // it rises first
  ASSERT_EQ(StateName(chest), "undefined");
  SetGold(0);
  Frames(2);
  EXPECT_NE(Prompt(chest), "none");
  HoldUntil([&] { return StateName(chest) == "opening"; }, 3);
  EXPECT_EQ(StateName(chest), "opening");
  Frames(13);  // the first coins come after 12 frames
  EXPECT_GT(Gold(), 0);
}

// Four coins nearer than an X, which have nothing to show, do not hide its prompt.
TEST_F(PlayerInIsland, FourCoinsNearerThanAnXDoNotHideItsPrompt) {
  Awake();
  const double x = Beside(asset::obj_x, 14);
  for (double dx : {2.0, 4.0, 6.0, 8.0}) Beside(asset::obj_coin, dx);
  Frames(2);  // the coins are not drawn in before their cooldown
  ASSERT_EQ(kfl::to_int(s.Builtin("instance_number", {double(asset::obj_coin)})), 4);
  EXPECT_EQ(Prompt(x).rfind("? [", 0), 0u) << Prompt(x);
}

// A grave releases a real skeleton and eggs a real giant crab.
TEST_F(PlayerInIsland, AGraveAndEggsReleaseASkeletonAndAGiantCrab) {
  Awake();
  struct Case {
    int spawner, enemy;
  };
  for (const Case& c : {Case{asset::obj_spawner_grave, asset::obj_skeleton}, Case{asset::obj_spawner_eggs, asset::obj_crab_large}}) {
    SCOPED_TRACE(c.spawner);
    const double spawner = Beside(c.spawner, 120);
    Frames(1);
    const int before = kfl::to_int(s.Builtin("instance_number", {double(c.enemy)}));
    EXPECT_EQ(kfl::real(s.Call(Instance(spawner), "try_spawn_enemies", {1.0})), 1);
    for (int n = 0; n < 120 && kfl::to_int(s.Builtin("instance_number", {double(c.enemy)})) == before; ++n) Frames(1);
    EXPECT_EQ(kfl::to_int(s.Builtin("instance_number", {double(c.enemy)})), before + 1);
    s.Builtin("instance_destroy", {kfl::ObjectRef(c.enemy)});
    s.Builtin("instance_destroy", {spawner});
    Frames(1);
  }
}

}  // namespace obj_player_island_test
