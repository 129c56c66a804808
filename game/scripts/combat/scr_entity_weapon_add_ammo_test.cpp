// Ammunition rewards in the shared level: the first armed instance the entity names takes it, with
// the pickup sound where it stands (the player with its cannon, bare actors armed by the test);
// nothing positive, nothing given and no sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/scripts/combat/WeaponTestSupport.h"

// t_with_order(target): the ids `with` visits, in its order
KFL_FN(kfl_Script_t_with_order) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value ids = f.builtin("array_create"_b, 0.0);
  for (kfl::With w(f, a[0]); w.next();) f.builtin("array_push"_b, ids, f["id"_v]);
  return f.ret(ids);
}

namespace scr_entity_weapon_add_ammo_test {

using entity_room::S;
using kfl::Value;
using weapon_testing::SoundCalls;
namespace asset = kfl::asset;

class Rewards : public weapon_testing::Weapons {
 protected:
  std::string Reward(std::vector<Value> args) {
    std::vector<RValue> raw;
    for (Value& v : args) {
      raw.push_back(*v.raw());
      RValue_SetUndefined(v.raw());
    }
    return Show(Value::Adopt(*g.Game().Call("kfl_Script_scr_entity_weapon_add_ammo", std::move(raw)).Get()));
  }
  // A weapon with one kind registered, empty.
  Value Armed() {
    Value gun = Made("WeaponRanged", {kfl::undefined()});
    s.Call(gun, "add_ammo_type", {B(), 0.0, 99.0});
    return gun;
  }
  Value Entry(const Value& gun) { return s.Builtin("struct_get", {s.Member(gun, "ammo"), B()}); }
  std::string Bombs(const Value& gun) { return Show(s.Call(gun, "get_ammo_amount", {B()})); }
  // The ids a `with` over the target visits, in its order (a script of the test's own, called
  // by its compiled function: the built game has no such script).
  std::vector<double> Visited(double target) {
    Value arg = target, visited;
    RValue* p[] = {arg.raw()};
    auto* global = reinterpret_cast<CInstance*>(g_pGlobal);
    kfl_Script_t_with_order(global, global, visited.raw(), 1, p);
    std::vector<double> out;
    for (int i = 0; i < kfl::to_int(s.Builtin("array_length", {visited})); ++i) out.push_back(kfl::real(kfl::at(visited, i)));
    return out;
  }
  // The player, a frame after its Create, its own sounds of that frame left out.
  double Player() {
    const double player = Make(asset::obj_player, 200, 300, 4);
    EXPECT_TRUE(Step());
    entity_room::Sounds().clear();
    return player;
  }
};

TEST_F(Rewards, NothingPositiveGivesNothing) {
  const double player = Player();
  const Value gun = Get(player, "weapon");
  const std::string bombs = Bombs(gun), unlocked = Show(s.Member(Entry(gun), "is_unlocked"));
  for (const Value& amount : {Value(0.0), Value(-2.0), Value(-0.0), Value(0.000001)}) {
    SCOPED_TRACE(Show(amount));
    EXPECT_EQ(Reward({player, B(), amount}), "false");
    EXPECT_EQ(Reward({double(asset::obj_player), B(), amount}), "false");
    EXPECT_EQ(Bombs(gun), bombs);
    EXPECT_EQ(Show(s.Member(Entry(gun), "is_unlocked")), unlocked);
  }
  EXPECT_TRUE(SoundCalls().empty());
}

TEST_F(Rewards, ThePlayersCannonTakesItWithThePickupSoundWhereItStands) {
  const double player = Player();
  const Value gun = Get(player, "weapon");
  const double before = kfl::real(s.Call(gun, "get_ammo_amount", {B()}));
  EXPECT_EQ(Reward({double(asset::obj_player), B(), 4.0}), "true");
  EXPECT_EQ(kfl::real(s.Call(gun, "get_ammo_amount", {B()})), before + 4);
  ASSERT_EQ(SoundCalls().size(), 1u);
  EXPECT_EQ(SoundCalls()[0], (weapon_testing::Call{double(asset::snd_pickup), Num(player, "x"), Num(player, "y"),
                                                   Num(player, "z")}));
}

TEST_F(Rewards, TheFirstArmedInstanceOfAnObjectTakesItOnce) {
  const std::vector<double> made = {Walker(10, 20, entity_room::kSand), Walker(30, 40, entity_room::kSand),
                                    Walker(50, 60, entity_room::kSand)};
  ASSERT_TRUE(Step());
  // in the order `with` visits the actors: ours, the first unarmed, the other two armed, and
  // none armed visited before the first armed of ours
  const std::vector<double> visited = Visited(asset::obj_entity);
  std::vector<double> order;
  for (double id : visited)
    if (std::find(made.begin(), made.end(), id) != made.end()) order.push_back(id);
  ASSERT_EQ(order.size(), 3u);
  for (double id : visited) {
    if (id == order[1]) break;
    ASSERT_EQ(Show(Get(id, "weapon")), "undefined") << id;
  }
  Value first = Armed(), second = Armed();
  Set(order[1], "weapon", first);
  Set(order[2], "weapon", second);
  Set(order[1], "z", 7.0);
  EXPECT_EQ(Reward({double(asset::obj_entity), B(), 4.0}), "true");
  EXPECT_EQ(Bombs(first), "4");
  EXPECT_EQ(Bombs(second), "0");
  EXPECT_TRUE(kfl::eq(s.Call(first, "get_ammo_equipped"), B()));  // the first unlock equips
  ASSERT_EQ(SoundCalls().size(), 1u);
  EXPECT_EQ(SoundCalls()[0], (weapon_testing::Call{double(asset::snd_pickup), Num(order[1], "x"), Num(order[1], "y"), 7}));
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
  EXPECT_EQ(SoundCalls()[0], (weapon_testing::Call{double(asset::snd_pickup), 8, 9, 10}));
  s.SetGlobal("t_owner", Value());
}

}  // namespace scr_entity_weapon_add_ammo_test
