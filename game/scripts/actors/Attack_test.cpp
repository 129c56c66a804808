// Attacks in a running game on the fixed clock: a claw amid prop actors of every kind (what is
// hit, hurt and pushed, and what is not), its sound, its cooldown; the ring of eight shots; the
// debug text and the disarm chance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/actors/ActorHarness.h"

struct kfl_globals_Attack;
struct kfl_methods_Attack;
struct kfl_methods_AttackProjectileCircle;

namespace Attack_test {

using actor_testing::Actors;
using actor_testing::kMovable;
using actor_testing::kProbe;
using actor_testing::kShot;
using actor_testing::kStatic;
using actor_testing::Object;
using kfl::Value;

class Attacks : public Actors {
 protected:
  Value Sound() { return kfl::SoundRef(0); }
  // Attack(5, 2, 1, sound, 48, 5): the giant crab's claw
  Value Claw() { return Made("Attack", {5.0, 2.0, 1.0, Sound(), 48.0, 5.0}); }
  // The actor's squash, which it starts when its health answers that the hit damaged it.
  bool Squashed(double id) { return Num(Get(id, "scaler"), "yscalespd") == -0.15; }
  double Hp(double id) { return Num(Get(id, "hp"), "value"); }
  Value Force(double id) { return s.Member(Get(id, "mover"), "force_velocity"); }
  bool CanAttack(const Value& attack) { return kfl::truthy(s.Call(attack, "can_attack")); }
  // The claw at the attacker's position, facing `direction`; the number of sounds it played.
  double Strike(const Value& attack, double attacker, double direction, double x = 100, double y = 100) {
    const double before = ProbeVoice();
    s.Call(attack, "attack_melee", {x, y, 0.0, attacker, direction});
    return ProbeVoice() - before - 1;
  }
};

TEST_F(Attacks, AClawHurtsEveryPropActorInReachAndPushesOnlyTheMovable) {
  const double attacker = Make(kMovable, 100, 100);
  struct Target {
    const char* what;
    Object object;
    double x, y;
    bool invincible;
    bool hurt;  // the health took the hit
    double hp;  // after the strike, of 5: melee's 2 and the claw's 1
    bool pushed;
  };
  const Target targets[] = {
      {"static", kStatic, 130, 100, false, true, 2, false},
      {"movable", kMovable, 100, 130, false, true, 2, true},
      {"invincible movable", kMovable, 70, 100, true, false, 5, false},
      {"out of reach", kMovable, 160, 100, false, false, 5, false},
  };
  std::vector<double> ids;
  for (const Target& t : targets) {
    ids.push_back(Make(t.object, t.x, t.y));
    s.Call(Get(ids.back(), "hp"), "set_damage_for_type", {3.0, 2.0});  // melee's, apart from the other kinds' 1
    if (t.invincible) s.Call(Get(ids.back(), "hp"), "set_invincible");
  }
  ASSERT_TRUE(game.Step());
  Value claw = Claw();
  EXPECT_EQ(Strike(claw, attacker, 90), 1);
  for (size_t i = 0; i < ids.size(); ++i) {
    const Target& t = targets[i];
    SCOPED_TRACE(t.what);
    EXPECT_EQ(Squashed(ids[i]), t.hurt);
    EXPECT_EQ(Hp(ids[i]), t.hp);
    if (t.object != kMovable) continue;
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
    EXPECT_EQ(kfl::real(Get(ids[i], "direction")), 90);
  }
  EXPECT_FALSE(Squashed(attacker));  // inside its own circle, never its own target
  EXPECT_EQ(Hp(attacker), 5);
}

TEST_F(Attacks, TheCooldownRunsTwoSecondsFromConstructionAndFromEachStrike) {
  const double attacker = Make(kProbe, 500, 500);
  Value claw = Claw();
  EXPECT_FALSE(CanAttack(claw));
  ASSERT_TRUE(game.Step(119));
  EXPECT_FALSE(CanAttack(claw));
  EXPECT_EQ(Show(s.Call(claw, "get_debug_text")), "\nIs cool: FALSE\nAttack range: 5 - 48");
  ASSERT_TRUE(game.Step(2));
  EXPECT_TRUE(CanAttack(claw));
  EXPECT_EQ(Show(s.Call(claw, "get_debug_text")), "\nIs cool: TRUE\nAttack range: 5 - 48");
  // nothing in reach: the sound still plays, the cooldown still restarts
  EXPECT_EQ(Strike(claw, attacker, 0, 500, 500), 1);
  EXPECT_FALSE(CanAttack(claw));
  ASSERT_TRUE(game.Step(119));
  EXPECT_FALSE(CanAttack(claw));
  ASSERT_TRUE(game.Step(2));
  EXPECT_TRUE(CanAttack(claw));
  s.Call(claw, "set_cooldown");
  EXPECT_FALSE(CanAttack(claw));
}

TEST_F(Attacks, AClawKillsANeighbourOfItsOwnKind) {
  const double attacker = Make(kMovable, 100, 100);
  const double neighbour = Make(kMovable, 110, 100);
  Set(neighbour, "hp", Made("HealthConfig", {1.0, 1.0}));
  ASSERT_TRUE(game.Step());
  Strike(Claw(), attacker, 180);
  EXPECT_EQ(Show(s.Member(Get(neighbour, "states"), "state_name")), "dead");  // killed
  EXPECT_EQ(Hp(neighbour), 0);
  EXPECT_NEAR(Num(Force(neighbour), "x"), -15, 1e-9);  // and pushed like a damaged one
}

TEST_F(Attacks, ARingOfEightShots) {
  Value ring = Made("AttackProjectileCircle", {0.5, 1.0, 2.0, Sound(), 100.0, 0.0, double(kShot)});
  Value variables = s.Builtin("json_parse", {containers_testing::S("{\"tag\": \"demon\"}")});
  const double before = ProbeVoice();
  s.Call(ring, "attack_projectile", {10.0, 20.0, 16.0, 3.0, 4.0, 1.0, variables});
  EXPECT_EQ(ProbeVoice() - before - 1, 1);
  EXPECT_FALSE(CanAttack(ring));
  ASSERT_TRUE(game.Step());
  const double count = kfl::real(s.Builtin("instance_number", {double(kShot)}));
  ASSERT_EQ(count, 8);
  std::vector<double> directions;
  for (int i = 0; i < count; ++i) {
    const double shot = kfl::real(s.Builtin("instance_find", {double(kShot), double(i)}));
    SCOPED_TRACE(i);
    const double d = kfl::real(Get(shot, "direction"));
    directions.push_back(d);
    EXPECT_EQ(kfl::real(Get(shot, "bonus_damage")), 1 + 2 + 3);  // its own, the ring's, the bonus
    EXPECT_EQ(kfl::real(Get(shot, "knockback")), 2 + 0.5 + 4);
    EXPECT_EQ(kfl::real(Get(shot, "z")), 16);
    EXPECT_EQ(Show(Get(shot, "tag")), "demon");
    const Value move = s.Member(Get(shot, "mover"), "move_velocity");
    EXPECT_NEAR(Num(move, "x"), 0.67 * 3 * std::cos(d * M_PI / 180), 1e-9);
    EXPECT_NEAR(Num(move, "y"), -0.67 * 3 * std::sin(d * M_PI / 180), 1e-9);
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
