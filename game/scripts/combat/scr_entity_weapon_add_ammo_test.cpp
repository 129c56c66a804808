// Ammunition rewards in a running game: the first armed instance the entity names takes it, with
// the pickup sound where it stands; nothing positive, nothing given and no sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/combat/WeaponHarness.h"

namespace scr_entity_weapon_add_ammo_test {

using containers_testing::S;
using kfl::Value;
using weapon_testing::SoundCalls;

class Rewards : public weapon_testing::Weapons {
 protected:
  std::string Reward(std::vector<Value> args) {
    std::vector<RValue> raw;
    for (Value& v : args) {
      raw.push_back(*v.raw());
      RValue_SetUndefined(v.raw());
    }
    return Show(Value::Adopt(*game.Call("kfl_Script_scr_entity_weapon_add_ammo", std::move(raw)).Get()));
  }
  // A weapon with one kind registered, empty.
  Value Armed() {
    Value gun = Made("WeaponRanged", {kfl::undefined()});
    s.Call(gun, "add_ammo_type", {B(), 0.0, 99.0});
    return gun;
  }
  Value Entry(const Value& gun) { return s.Builtin("struct_get", {s.Member(gun, "ammo"), B()}); }
  std::string Bombs(const Value& gun) { return Show(s.Call(gun, "get_ammo_amount", {B()})); }
};

TEST_F(Rewards, NothingPositiveGivesNothing) {
  const double one = Make(holder, 30, 40);
  Value gun = Armed();
  Set(one, "weapon", gun);
  ASSERT_TRUE(game.Step());
  for (const Value& amount : {Value(0.0), Value(-2.0), Value(-0.0), Value(0.000001)}) {
    SCOPED_TRACE(Show(amount));
    EXPECT_EQ(Reward({one, B(), amount}), "false");
    EXPECT_EQ(Bombs(gun), "0");
    EXPECT_EQ(Show(s.Member(Entry(gun), "is_unlocked")), "false");
  }
  EXPECT_TRUE(SoundCalls().empty());
}

TEST_F(Rewards, TheFirstArmedInstanceOfAnObjectTakesItOnce) {
  std::vector<double> made = {Make(holder, 1, 2), Make(holder, 3, 4), Make(holder, 5, 6)};
  ASSERT_TRUE(game.Step());
  // in the order `with` visits them: the first unarmed, the other two armed
  std::vector<RValue> target(1);
  RValue_SetReal(&target[0], holder);
  const Value visited = Value::Adopt(*game.Call("kfl_Script_t_with_order", std::move(target)).Get());
  ASSERT_EQ(kfl::to_int(s.Builtin("array_length", {visited})), 3);
  std::vector<double> order;
  for (int i = 0; i < 3; ++i) order.push_back(kfl::real(kfl::at(visited, i)));
  Value first = Armed(), second = Armed();
  Set(order[1], "weapon", first);
  Set(order[2], "weapon", second);
  Set(order[1], "z", 7.0);
  EXPECT_EQ(Reward({double(holder), B(), 4.0}), "true");
  EXPECT_EQ(Bombs(first), "4");
  EXPECT_EQ(Bombs(second), "0");
  EXPECT_TRUE(kfl::eq(s.Call(first, "get_ammo_equipped"), B()));  // the first unlock equips
  ASSERT_EQ(SoundCalls().size(), 1u);
  EXPECT_EQ(SoundCalls()[0], (weapon_testing::Call{double(kfl::asset::snd_pickup), kfl::real(Get(order[1], "x")),
                                                   kfl::real(Get(order[1], "y")), 7}));
  // no amount: one
  EXPECT_EQ(Reward({order[2], B()}), "true");
  EXPECT_EQ(Bombs(second), "1");
  // nobody armed
  EXPECT_EQ(Reward({order[0], B(), 2.0}), "false");
  EXPECT_EQ(SoundCalls().size(), 2u);
}

TEST_F(Rewards, AStructWithAWeaponTakesItToo) {
  Value owner = s.Builtin("json_parse", {S("{\"x\": 8, \"y\": 9, \"z\": 10}")});
  Value gun = Armed();
  s.SetMember(owner, "weapon", gun);
  s.SetGlobal("t_owner", owner);
  EXPECT_EQ(Reward({owner, B(), 2.0}), "true");
  EXPECT_EQ(Bombs(gun), "2");
  ASSERT_EQ(SoundCalls().size(), 1u);
  EXPECT_EQ(SoundCalls()[0], (weapon_testing::Call{double(kfl::asset::snd_pickup), 8, 9, 10}));
}

}  // namespace scr_entity_weapon_add_ammo_test
