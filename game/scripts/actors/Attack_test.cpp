// Attacks in the level on the fixed clock: a giant crab's claw amid prop actors of every kind
// (what is hit, hurt and pushed, and what is not), its sound, its cooldown, a crab killed by
// another; the ring of eight fireballs; the debug text and the disarm chance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/actors/ActorTestSupport.h"

struct kfl_globals_Attack;
struct kfl_methods_Attack;
struct kfl_methods_AttackProjectileCircle;

namespace Attack_test {

using kfl::Value;
namespace asset = kfl::asset;
using entity_room::kSand;

class AttacksInLevel : public actor_testing::ActorsInLevel {
 protected:
  Value Sound() { return asset::snd_player_hurt_low; }
  // Attack(5, 2, 1, sound, 48, 5): the giant crab's claw
  Value Claw() { return Made("Attack", {5.0, 2.0, 1.0, Sound(), 48.0, 5.0}); }
  // A giant crab on the sand, its claw its weapon.
  double Crab(double x, double y) { return Make(asset::obj_crab_large, x, y, entity_room::kStripHeight[kSand]); }
  // A prop actor of five hit points on the sand: a static one with a model, or a walking one.
  double Mortal(bool movable, double x, double y) {
    const double id = movable ? Walker(x, y, kSand) : Make(asset::obj_prop_actor_static, x, y, entity_room::kStripHeight[kSand]);
    if (!movable) Set(id, "zmodel", s.New("ZModelBufferSprite", {asset::spr_bush, 0.0}));
    Set(id, "hp", s.New("HealthConfig", {5.0, 5.0}));
    return id;
  }
  // The actor's squash, which it starts when its health answers that the hit damaged it.
  bool Squashed(double id) { return Num(Get(id, "scaler"), "yscalespd") == -0.15; }
  double Hp(double id) { return Num(Get(id, "hp"), "value"); }
  Value Force(double id) { return s.Member(Get(id, "mover"), "force_velocity"); }
  bool CanAttack(const Value& attack) { return kfl::truthy(s.Call(attack, "can_attack")); }
  // The claw at the attacker's position, facing `direction`; the number of sounds it played.
  double Strike(const Value& attack, double attacker, double direction, double x = 100, double y = 100) {
    const double before = Played();
    s.Call(attack, "attack_melee", {x, y, 0.0, attacker, direction});
    return Played() - before;
  }
};

TEST_F(AttacksInLevel, AClawHurtsEveryPropActorInReachAndPushesOnlyTheMovable) {
  const double attacker = Crab(100, 100);
  const double attacker_hp = Hp(attacker);
  struct Target {
    const char* what;
    bool movable;
    double x, y;
    bool invincible;
    bool hurt;  // the health took the hit
    double hp;  // after the strike, of 5: melee's 2 and the claw's 1
    bool pushed;
  };
  const Target targets[] = {
      {"static", false, 130, 100, false, true, 2, false},
      {"movable", true, 100, 130, false, true, 2, true},
      {"invincible movable", true, 70, 100, true, false, 5, false},
      {"out of reach", true, 160, 100, false, false, 5, false},
  };
  std::vector<double> ids;
  for (const Target& t : targets) {
    ids.push_back(Mortal(t.movable, t.x, t.y));
    s.Call(Get(ids.back(), "hp"), "set_damage_for_type", {3.0, 2.0});  // melee's, apart from the other kinds' 1
    if (t.invincible) s.Call(Get(ids.back(), "hp"), "set_invincible");
  }
  ASSERT_TRUE(Steps());
  EXPECT_EQ(Strike(Get(attacker, "weapon"), attacker, 90), 1);
  for (size_t i = 0; i < ids.size(); ++i) {
    const Target& t = targets[i];
    SCOPED_TRACE(t.what);
    EXPECT_EQ(Squashed(ids[i]), t.hurt);
    EXPECT_EQ(Hp(ids[i]), t.hp);
    if (!t.movable) continue;
    const Value force = Force(ids[i]);
    if (!t.pushed) {
      EXPECT_EQ(Text(force), VecText(0, 0, 0));
      continue;
    }
    // along the attack's direction, not away from the attacker: 5 x the move cap 3 up the screen
    EXPECT_NEAR(Num(force, "x"), 0, 1e-9);
    EXPECT_NEAR(Num(force, "y"), -15, 1e-9);
    EXPECT_GE(Num(force, "z"), 0.45 * 7 - 1e-9);
    EXPECT_LE(Num(force, "z"), 0.9 * 7 + 1e-9);
    EXPECT_EQ(Num(ids[i], "direction"), 90);
  }
  EXPECT_FALSE(Squashed(attacker));  // inside its own circle, never its own target
  EXPECT_EQ(Hp(attacker), attacker_hp);
}

TEST_F(AttacksInLevel, TheCooldownRunsTwoSecondsFromConstructionAndFromEachStrike) {
  const double attacker = Walker(300, 500, kSand);
  Value claw = Claw();
  EXPECT_FALSE(CanAttack(claw));
  ASSERT_TRUE(Steps(119));
  EXPECT_FALSE(CanAttack(claw));
  EXPECT_EQ(Show(s.Call(claw, "get_debug_text")), "\nIs cool: FALSE\nAttack range: 5 - 48");
  ASSERT_TRUE(Steps(2));
  EXPECT_TRUE(CanAttack(claw));
  EXPECT_EQ(Show(s.Call(claw, "get_debug_text")), "\nIs cool: TRUE\nAttack range: 5 - 48");
  // nothing in reach: the sound still plays, the cooldown still restarts
  EXPECT_EQ(Strike(claw, attacker, 0, 300, 500), 1);
  EXPECT_FALSE(CanAttack(claw));
  ASSERT_TRUE(Steps(119));
  EXPECT_FALSE(CanAttack(claw));
  ASSERT_TRUE(Steps(2));
  EXPECT_TRUE(CanAttack(claw));
  s.Call(claw, "set_cooldown");
  EXPECT_FALSE(CanAttack(claw));
}

// A fatal hit enters "dead", which takes an enemy away at once: its health, states and mover are
// kept to be read after.
TEST_F(AttacksInLevel, AClawKillsANeighbourOfItsOwnKind) {
  const double attacker = Crab(100, 100);
  const double neighbour = Crab(110, 100);
  const Value hp = Get(neighbour, "hp"), states = Get(neighbour, "states"), mover = Get(neighbour, "mover");
  for (const Value& v : {hp, states, mover}) Keep(v);
  ASSERT_TRUE(Steps());
  Strike(Get(attacker, "weapon"), attacker, 180);
  EXPECT_FALSE(Exists(neighbour));
  EXPECT_EQ(Show(s.Member(states, "state_name")), "dead");  // killed
  EXPECT_EQ(Num(hp, "value"), 0);
  // and pushed like a damaged one: the claw's 5 x its move cap
  EXPECT_NEAR(Num(s.Member(mover, "force_velocity"), "x"), -5 * Num(mover, "move_velocity_max_xy"), 1e-9);
  EXPECT_LT(Num(s.Member(mover, "force_velocity"), "x"), 0);
}

// The demon's ring of fireballs, each given a bonus of its own among its creation variables.
TEST_F(AttacksInLevel, ARingOfEightShots) {
  const double kShot = asset::obj_cannonball_fireball;
  Value ring = Made("AttackProjectileCircle", {0.5, 1.0, 2.0, Sound(), 100.0, 0.0, kShot});
  Value variables = s.Builtin("json_parse", {entity_room::S(R"({"tag": "demon", "pt_colour": 8, "bonus_damage": 1})")});
  const double before = Played();
  s.Call(ring, "attack_projectile", {10.0, 20.0, 16.0, 3.0, 4.0, 1.0, variables});
  EXPECT_EQ(Played() - before, 1);
  EXPECT_FALSE(CanAttack(ring));
  const double count = kfl::real(s.Builtin("instance_number", {kShot}));  // read before their mover's first fall
  ASSERT_EQ(count, 8);
  std::vector<double> directions;
  for (int i = 0; i < count; ++i) {
    const double shot = kfl::real(s.Builtin("instance_find", {kShot, double(i)}));
    SCOPED_TRACE(i);
    const double d = kfl::real(Get(shot, "direction"));
    directions.push_back(d);
    EXPECT_EQ(kfl::real(Get(shot, "bonus_damage")), 1 + 2 + 3);  // its own, the ring's, the bonus
    EXPECT_EQ(kfl::real(Get(shot, "knockback")), 2 + 0.5 + 4);  // the fireball's own 2
    EXPECT_EQ(kfl::real(Get(shot, "z")), 16);
    EXPECT_EQ(Show(Get(shot, "tag")), "demon");
    const Value move = s.Member(Get(shot, "mover"), "move_velocity");
    const double cap = Num(Get(shot, "mover"), "move_velocity_max_xy");
    EXPECT_NEAR(Num(move, "x"), 0.67 * cap * std::cos(d * M_PI / 180), 1e-9);
    EXPECT_NEAR(Num(move, "y"), -0.67 * cap * std::sin(d * M_PI / 180), 1e-9);
  }
  std::sort(directions.begin(), directions.end());
  EXPECT_EQ(directions, (std::vector<double>{0, 45, 90, 135, 180, 225, 270, 315}));
  EXPECT_EQ(Show(s.Call(ring, "get_disarm_chance")), "0");
  EXPECT_EQ(Show(s.Call(Claw(), "get_disarm_chance")), "0");
  EXPECT_EQ(Show(s.Member(ring, "disarm_chance")), "0");  // the parent's static
  EXPECT_EQ(Show(s.Call(ring, "get_debug_text")), "\nIs cool: FALSE\nAttack range: 0 - 100");
  EXPECT_EQ(Show(s.Call(Made("Attack"), "get_debug_text")), "\nIs cool: FALSE\nAttack range: 0 - inf");
}

TEST(AttackFile, BindsBothConstructorsAndTheMethodsInOrder) {
  EXPECT_EQ(actor_testing::GlobalNames(kfl::global_list<kfl_globals_Attack>),
            (std::vector<std::string>{"Attack", "AttackProjectileCircle"}));
  EXPECT_EQ(actor_testing::MethodNames(kfl::method_list<kfl_methods_Attack>),
            "get_disarm_chance can_attack cleanup set_cooldown is_cool attack_melee get_debug_text");
  EXPECT_EQ(actor_testing::MethodNames(kfl::method_list<kfl_methods_AttackProjectileCircle>), "attack_projectile");
}

}  // namespace Attack_test
