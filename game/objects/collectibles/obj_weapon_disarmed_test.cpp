// Dropped weapons in the level: knocked from a skeleton by its disarm, lying flat with the
// weapon's disarm sprite, a shadow only in the air, pulled and collected by enemies alone, and
// taken back only by an unarmed, vulnerable one, the very weapon with its cooldown restarted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/collectibles/PickupRoomTestSupport.h"
#include "game/objects/props/RecordedBuiltinsTestSupport.h"

namespace obj_weapon_disarmed_test {

// The shadow shader's settings while the dropped weapon's own shadow drew (the level draws
// shadows of its own, more or fewer from frame to frame), and that setting as recorded.
int& WeaponShadows() {
  static int n = 0;
  return n;
}
std::string& ShadowShaderSet() {
  static std::string call;
  return call;
}

}  // namespace obj_weapon_disarmed_test

// The weapon's shadow drawn by its own draw, the shadow shader's settings meanwhile counted
KFL_FN(kfl_Script_t_dropped_shadow_draw) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const std::vector<std::string>& calls = recorded_builtins::Calls();
  const size_t before = calls.size();
  f.call(f.builtin("method"_b, f.self_value(), f.builtin("variable_global_get"_b, "t_real_shadow_draw"_s)), a[0], a[1], a[2]);
  for (size_t i = before; i < calls.size(); ++i)
    obj_weapon_disarmed_test::WeaponShadows() += calls[i] == obj_weapon_disarmed_test::ShadowShaderSet();
  return f.ret();
}

namespace obj_weapon_disarmed_test {

using kfl::Value;
using pickup_room::PickupLevel;
using pickup_room::S;
using pickup_room::SoundsAt;
namespace asset = kfl::asset;

class DroppedWeapons : public PickupLevel {
 protected:
  void TearDown() override {
    s.Builtin("instance_destroy", {double(asset::obj_weapon_disarmed)});
    PickupLevel::TearDown();
  }
  // A skeleton holding its blunderbuss.
  double ArmedEnemy(double x, double y, double z = 0) {
    const double id = Skeleton(x, y);
    Set(id, "z", z);
    return id;
  }
  // The enemy's disarm, tried until its roll succeeds (its own chance, 50 %): the dropped weapon.
  double Disarm(double enemy) {
    double dropped = -4;
    for (int i = 0; i < 20 && dropped < 0; ++i) dropped = kfl::real(Call(enemy, "disarm"));
    EXPECT_GE(dropped, 0) << "never disarmed";
    return dropped;
  }
  // An enemy gone without its Destroy, which would pay a reward and leave chunks; and, unarmed,
  // it would go after the dropped weapon.
  void Remove(double enemy) { s.Builtin("instance_destroy", {enemy, false}); }
  // A skeleton's gun lying still on the floor, as its disarm leaves it once landed; `gun` the
  // weapon.
  double LyingGun(double x, double y, Value& gun) {
    const double owner = Skeleton(x, y);
    gun = Get(owner, "weapon");
    Set(owner, "weapon", Value());
    Remove(owner);
    const Value settings = s.Builtin("json_parse", {S(R"({"z": 0})")});
    s.SetMember(settings, "weapon", gun);
    return MakeWith(asset::obj_weapon_disarmed, x, y, settings);
  }
  double Velocity(double id, const char* axis) {
    return kfl::real(s.Member(s.Member(Get(id, "mover"), "move_velocity"), axis));
  }
};

TEST_F(DroppedWeapons, ItLiesFlatWithTheDisarmSpriteOnTheSharedBufferOfItsFrame) {
  const double enemy = ArmedEnemy(40, 40, 12);
  const Value weapon = Get(enemy, "weapon");
  const double dropped = Disarm(enemy);
  EXPECT_EQ(Show(Get(enemy, "weapon")), "undefined");
  EXPECT_EQ(Num(dropped, "z"), 12);
  EXPECT_EQ(Get(dropped, "weapon").raw()->m_pObj, weapon.raw()->m_pObj);
  EXPECT_EQ(Num(dropped, "xrotation"), 0);
  EXPECT_EQ(Num(dropped, "sprite_index"), asset::spr_blunderbuss_dropped);
  EXPECT_EQ(Num(dropped, "image_index"), 0);
  EXPECT_EQ(Num(dropped, "image_yscale"), 1);
  EXPECT_EQ(Num(dropped, "target"), asset::obj_enemy_parent);
  EXPECT_EQ(Num(dropped, "move_distance"), 40);
  EXPECT_EQ(Num(dropped, "pick_up_distance"), 33);
  EXPECT_EQ(Num(dropped, "sound_pickup"), asset::snd_pickup);
  // the capsule fits the 28 by 9 disarm sprite
  EXPECT_EQ(kfl::real(s.Member(Get(dropped, "collider"), "radius")), 15);
  EXPECT_EQ(kfl::real(s.Member(Get(dropped, "collider"), "height")), 9);
  const Value model = Get(dropped, "zmodel");
  EXPECT_EQ(Show(s.Builtin("instanceof", {model})), "ZModelBufferShell");
  EXPECT_TRUE(kfl::truthy(s.Member(model, "is_in_render_queue")));
  // a second of the same sprite shares the buffer the first one's offset built
  const double owner = ArmedEnemy(100, 100);
  const double second = Disarm(owner);
  Remove(owner);
  EXPECT_EQ(kfl::real(s.Member(Get(second, "zmodel"), "vertex_buffer")), kfl::real(s.Member(model, "vertex_buffer")));
  EXPECT_TRUE(kfl::truthy(s.Member(model, "is_vbuff_shared")));
  // the model follows the weapon at its height, without the bob, through its flight (about a
  // second and a half) and after
  Remove(enemy);
  for (int frame = 0; frame < 120; ++frame) {
    ASSERT_TRUE(g.Game().Step());
    const Value m = s.Member(model, "matrix");
    ASSERT_EQ((std::vector<double>{kfl::real(kfl::at(m, 12)), kfl::real(kfl::at(m, 13)), kfl::real(kfl::at(m, 14))}),
              (std::vector<double>{Num(dropped, "x"), Num(dropped, "y"), Num(dropped, "z")}))
        << frame;
  }
  EXPECT_GT(Num(dropped, "z_float"), 0) << "the bob runs, unused";
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(DroppedWeapons, TheShadowShowsOnlyWhileItIsInTheAir) {
  const double enemy = ArmedEnemy(40, 40, 20);
  const double dropped = Disarm(enemy);
  Remove(enemy);
  const Value shadow = Get(dropped, "shadow");
  s.SetGlobal("t_real_shadow_draw", s.Member(shadow, "draw"));
  s.SetMember(shadow, "draw", s.Builtin("method", {shadow, entity_room::Method(kfl_Script_t_dropped_shadow_draw)}));
  ShadowShaderSet() = "shader_set " + Show(asset::sh_shadow);
  int airborne = 0, landed = 0;
  // knocked high and far by the disarm, it lands about a second later
  for (int frame = 0; frame < 120; ++frame) {
    recorded_builtins::Recording r(s, {"shader_set"});
    WeaponShadows() = 0;
    ASSERT_TRUE(g.Game().Step());
    const bool on_ground = kfl::truthy(s.Member(Get(dropped, "collider"), "is_on_ground"));
    ASSERT_EQ(WeaponShadows(), on_ground ? 0 : 1) << frame;
    (on_ground ? landed : airborne) += 1;
  }
  EXPECT_GT(airborne, 20);
  EXPECT_GT(landed, 20);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(DroppedWeapons, OnlyEnemiesPullAndCollectItAndOnlyAnUnarmedVulnerableOneTakesItBack) {
  struct Case {
    const char* what;
    bool enemy;  // else a prop actor that is no enemy
    double d;
    bool armed, invincible;
    bool collected, pulled, taken;
  };
  const Case cases[] = {
      {"an unarmed enemy at 33", true, 33, false, false, true, false, true},
      {"an unarmed enemy at 20", true, 20, false, false, true, false, true},
      {"an unarmed enemy at 40", true, 40, false, false, false, true, false},
      {"an unarmed enemy at 41", true, 41, false, false, false, false, false},
      {"an armed enemy", true, 10, true, false, true, false, false},
      {"an invincible enemy", true, 10, false, true, true, false, false},
      {"a prop actor on it", false, 0, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Value weapon;
    const double dropped = LyingGun(40, 40, weapon);
    ASSERT_TRUE(g.Game().Step(21));  // cooled down
    s.Call(s.Member(weapon, "cooldown"), "force_done");
    const double x = Num(dropped, "x"), y = Num(dropped, "y");
    const double collector = c.enemy ? Skeleton(x + c.d, y) : Make(asset::obj_prop_actor_movable, x + c.d, y);
    // armed with its own gun, or unarmed
    const Value own = c.armed ? Get(collector, "weapon") : Value();
    if (c.enemy && !c.armed) Set(collector, "weapon", Value());
    if (c.invincible) s.Call(Get(collector, "hp"), "set_invincible");
    SoundsAt().clear();
    ASSERT_TRUE(g.Game().Step());
    EXPECT_EQ(!Exists(dropped), c.collected);
    EXPECT_EQ(SoundsAt().size(), c.collected ? 1u : 0u);
    const Value held = Get(collector, "weapon");
    if (c.taken) {
      EXPECT_EQ(held.raw()->m_pObj, weapon.raw()->m_pObj) << "the very struct";
      EXPECT_FALSE(kfl::truthy(s.Call(s.Member(weapon, "cooldown"), "is_done"))) << "its cooldown restarted";
    } else if (c.armed) {
      EXPECT_EQ(held.raw()->m_pObj, own.raw()->m_pObj);
    } else {
      EXPECT_EQ(Show(held), "undefined");
    }
    if (Exists(dropped)) {
      EXPECT_NEAR(Velocity(dropped, "x"), c.pulled ? 2 : 0, 1e-5);
      s.Builtin("instance_destroy", {dropped});
    }
    s.Builtin("instance_destroy", {collector, false});
  }
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

}  // namespace obj_weapon_disarmed_test
