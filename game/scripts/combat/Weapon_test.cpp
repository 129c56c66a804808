// Carried weapons in the shared level on the fixed clock: the ammunition counts, the weapon's fields,
// model matrix and clean-up, the cannon's ammunition selection as one table, firing (bonuses,
// direction, sound, cooldown, the last shot), the debug text, and the file's bindings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/scripts/combat/WeaponTestSupport.h"
#include "script/ScriptCall.h"

// Builds weapons and ammunition entries as script structs, calls their script methods by name and
// compares the answers as text. The text helpers squeeze a weapon's whole selection into one
// string, so a single comparison catches a wrong index, count or equipped flag together. Time
// passes only when a test steps frames, so a cooldown has to be stepped through before a weapon
// can be expected to attack. The structs declared here serve as tags that pick the binding lists
// read by the first of the two binding tests, which needs no level.
struct kfl_globals_Weapon;
struct kfl_methods_Weapon;
struct kfl_methods_WeaponRanged;
struct kfl_methods_AmmoInfo;
struct kfl_methods_Hitbox;
struct kfl_methods_WeaponMelee;

// is_cool() in place of the attack's: counts the asks, always cool
KFL_FN(kfl_Script_t_weapon_is_cool_counted) {
  kfl::Frame f(code, self, other, result);
  // The test binds this function to its gun, so the counter is a field of that gun. The += reads
  // the field before writing it, so the test sets it to 0 before the first ask.
  f["t_is_cool_asks"_v] += 1.0;
  return f.ret(true);
}

namespace Weapon_test {

using containers_testing::S;
using kfl::Value;
using weapon_testing::Submits;
using weapon_testing::SoundCalls;
using weapon_testing::Weapons;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Serves the plain weapon tests as well as the ranged ones. It adds no set-up of its own: each
// test builds the weapons it needs.
class Ranged : public Weapons {
 protected:
  // R, B or C for a kind, "entry X" for an entry of one, arrays element by element.
  std::string Describe(const Value& v) {
    // An entry is named through its type field, so the entry of R reads "entry R" and the bare
    // kind reads "R". Methods such as remove_ammo can answer with either, and the table tells them
    // apart by this.
    if (v.kind() == VALUE_OBJECT) return "entry " + Describe(s.Member(v, "type"));
    if (kfl::truthy(s.Builtin("is_array", {v}))) {
      std::string out = "[";
      const int n = kfl::to_int(s.Builtin("array_length", {v}));
      for (int i = 0; i < n; ++i) out += (i ? "," : "") + Describe(kfl::at(v, i));
      return out + "]";
    }
    if (kfl::eq(v, R())) return "R";
    if (kfl::eq(v, B())) return "B";
    if (kfl::eq(v, C())) return "C";
    // Whatever is no entry, array or known kind keeps its plain text, which is how answers such as
    // "-1", "undefined" and "true" reach the tables.
    return Show(v);
  }
  // The equipped kind and index, each entry's count in list order, the entries flagged equipped.
  std::string State(const Value& weapon) {
    // The counts are read from the list, not from the struct keyed by kind, because
    // ammo_equipped_index is a position in this list and a kind registered twice appears here
    // twice.
    const Value list = s.Member(s.Member(weapon, "ammo_available"), "array");
    std::string counts, flagged;
    for (int i = 0; i < kfl::to_int(s.Builtin("array_length", {list})); ++i) {
      const Value entry = kfl::at(list, i);
      counts += (i ? " " : "") + Show(s.Member(entry, "value"));
      // The flags are gathered over the whole list instead of from the equipped entry alone. An
      // old kind left flagged after a switch from R to C would show as "flagged RC", and a lost
      // flag as "flagged " with nothing after it.
      if (kfl::truthy(s.Member(entry, "is_equipped"))) flagged += Describe(s.Member(entry, "type"));
    }
    // A weapon with no kinds gives "undefined@undefined  flagged ": the two spaces in the middle
    // surround the empty list of counts, so expected strings must keep both.
    return Describe(s.Call(weapon, "get_ammo_equipped")) + "@" + Show(s.Member(weapon, "ammo_equipped_index")) + " " +
           counts + " flagged " + flagged;
  }
  // Finds the entry by its kind in the ammo struct. That struct holds one entry for a kind, so
  // after a second registration this gives the later one.
  Value Entry(const Value& weapon, const Value& type) {
    return s.Builtin("struct_get", {s.Member(weapon, "ammo"), type});
  }
  bool CanAttack(const Value& weapon) { return kfl::truthy(s.Call(weapon, "can_attack")); }
};

TEST_F(Ranged, AnEntryStartsEmptyAndStaysWithinItsMaximum) {
  struct Case {
    const char* what;
    std::vector<Value> args;  // after the kind
    std::vector<double> adds;  // each add, then a subtract of 1
    const char* after_adds;
    const char* after_subtract;
  };
  // Infinity less 1 is still infinity, which is what makes a kind unlimited. In the third row 60 +
  // 60 = 120 is cut to 99, and the subtract then gives 98: the excess is dropped, not remembered,
  // since 119 would have been cut to 99 again. In the last row 0 - 1 is held at the minimum, 0.
  const Case cases[] = {
      {"no maximum", {}, {kInf}, "inf", "inf"},
      {"maximum 99, given infinity", {99.0}, {kInf}, "99", "98"},
      {"maximum 99, beyond it", {99.0}, {60.0, 60.0}, "99", "98"},
      {"maximum 5, nothing added", {5.0}, {0.0}, "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The maximum is appended only when the row has one, so the first row really leaves the
    // argument out and tests the constructor's default.
    std::vector<Value> args{R()};
    for (const Value& a : c.args) args.push_back(a);
    Value entry = Made("AmmoInfo", args);
    EXPECT_EQ(Show(s.Member(entry, "value")), "0");
    EXPECT_EQ(Show(s.Member(entry, "start_value")), "0");
    EXPECT_EQ(Show(s.Member(entry, "minimum")), "0");
    // This stays infinite even in the rows whose maximum is 5 or 99, so it is not the value that
    // limits the count there.
    EXPECT_EQ(Show(s.Member(entry, "absolute_maximum")), "inf");
    EXPECT_EQ(Describe(s.Member(entry, "type")), "R");
    EXPECT_EQ(Show(s.Member(entry, "is_equipped")), "false");
    EXPECT_EQ(Show(s.Member(entry, "equipped_sprite")), "undefined");
    EXPECT_EQ(Show(s.Member(entry, "is_unlocked")), "false");
    for (double d : c.adds) s.Call(entry, "add", {d});
    EXPECT_EQ(Show(s.Call(entry, "get")), c.after_adds);
    EXPECT_EQ(Show(s.Member(entry, "is_unlocked")), "false");  // only the weapon unlocks
    // subtract answers with the count that is left, so no separate get is needed.
    EXPECT_EQ(Show(s.Call(entry, "subtract", {1.0})), c.after_subtract);
  }
  // The optional arguments by position: the maximum, the equipped flag and the equipped sprite.
  Value full = Made("AmmoInfo", {B(), 99.0, true, kfl::asset::spr_player_surprised});
  EXPECT_EQ(Show(s.Member(full, "maximum")), "99");
  EXPECT_EQ(Show(s.Member(full, "is_equipped")), "true");
  EXPECT_TRUE(kfl::eq(s.Member(full, "equipped_sprite"), kfl::asset::spr_player_surprised));
  EXPECT_EQ(Show(s.Builtin("instanceof", {full})), "AmmoInfo");
}

TEST_F(Ranged, TheCannonsAmmunitionSelection) {
  Value cannon = Cannon();
  ASSERT_EQ(State(cannon), "R@0 inf 0 0 flagged R");
  // Within this test the name hides the fixture's Step(), and no frame passes between the rows.
  struct Step {
    const char* method;
    std::vector<Value> args;
    const char* answer;
    const char* state;  // afterwards
  };
  // All rows act on the same cannon, so each starts from the state written in the row above, and
  // moving or removing one changes what the later rows must expect. Selection goes by unlocking,
  // not by count: B is skipped until its first add, while C can still be chosen after it is
  // emptied. Setters answer -1 when nothing changes. remove_ammo answers with the entry it
  // switched to, with the kind if that stays equipped, or with -1 for a kind that is not equipped.
  const Step steps[] = {
      {"set_ammo_equipped_next", {}, "-1", "R@0 inf 0 0 flagged R"},  // B, C, then R itself
      {"set_ammo_equipped_previous", {}, "-1", "R@0 inf 0 0 flagged R"},
      {"set_ammo_equipped_index_next_unlocked", {1.0}, "-1", "R@0 inf 0 0 flagged R"},
      {"get_available_ammo_types", {}, "[entry R]", "R@0 inf 0 0 flagged R"},
      {"add_ammo", {C(), 5.0}, "undefined", "R@0 inf 0 5 flagged R"},
      {"get_available_ammo_types", {}, "[entry R,entry C]", "R@0 inf 0 5 flagged R"},
      {"set_ammo_equipped_next", {}, "entry C", "C@2 inf 0 5 flagged C"},  // B skipped
      {"set_ammo_equipped_previous", {}, "entry R", "R@0 inf 0 5 flagged R"},  // B skipped
      {"set_ammo_equipped_previous", {}, "entry C", "C@2 inf 0 5 flagged C"},  // from R: the last first
      {"set_ammo_equipped_index", {2.0}, "-1", "C@2 inf 0 5 flagged C"},  // equipped already
      {"set_ammo_equipped_index", {-1.0}, "-1", "C@2 inf 0 5 flagged C"},
      {"set_ammo_equipped_index", {3.0}, "-1", "C@2 inf 0 5 flagged C"},
      {"set_ammo_equipped_index", {0.0}, "entry R", "R@0 inf 0 5 flagged R"},
      {"set_ammo_equipped_index_next_unlocked", {1.0}, "entry C", "C@2 inf 0 5 flagged C"},  // key 2
      {"set_ammo_equipped_index_next_unlocked", {3.0}, "-1", "C@2 inf 0 5 flagged C"},  // key 4
      {"remove_ammo", {C(), 5.0}, "entry R", "R@0 inf 0 0 flagged R"},  // emptied: on to R
      {"set_ammo_equipped_next", {}, "entry C", "C@2 inf 0 0 flagged C"},  // empty, still unlocked
      {"get_ammo_amount", {}, "0", "C@2 inf 0 0 flagged C"},
      {"has_ammo", {}, "false", "C@2 inf 0 0 flagged C"},
      {"add_ammo", {}, "undefined", "C@2 inf 0 99 flagged C"},  // no amount: filled
      {"remove_ammo", {C(), 98.0}, "C", "C@2 inf 0 1 flagged C"},
      {"remove_ammo", {C(), 1.0, false}, "C", "C@2 inf 0 0 flagged C"},  // no switch asked
      {"set_ammo_equipped_index", {0.0}, "entry R", "R@0 inf 0 0 flagged R"},
      {"add_ammo", {B(), 2.0}, "undefined", "R@0 inf 2 0 flagged R"},
      {"remove_ammo", {B(), 2.0}, "-1", "R@0 inf 0 0 flagged R"},  // not the equipped kind
      {"remove_ammo", {}, "R", "R@0 inf 0 0 flagged R"},  // unlimited stays unlimited
      {"add_ammo", {B(), 10.0}, "undefined", "R@0 inf 10 0 flagged R"},
      {"add_ammo", {B(), 200.0}, "undefined", "R@0 inf 99 0 flagged R"},
      {"get_ammo_amount", {B()}, "99", "R@0 inf 99 0 flagged R"},
      {"has_ammo", {B()}, "true", "R@0 inf 99 0 flagged R"},
      {"get_ammo_amount", {kfl::asset::obj_crate}, "0", "R@0 inf 99 0 flagged R"},  // never registered
      {"has_ammo", {kfl::asset::obj_crate}, "false", "R@0 inf 99 0 flagged R"},
      {"get_ammo_equipped_info", {}, "entry R", "R@0 inf 99 0 flagged R"},
      {"get_unlocked_ammo_index", {}, "0", "R@0 inf 99 0 flagged R"},
      {"get_unlocked_ammo_index", {-1.0, true, true}, "2", "R@0 inf 99 0 flagged R"},
      {"get_available_ammo_types", {}, "[entry R,entry B,entry C]", "R@0 inf 99 0 flagged R"},
      {"set_ammo_equipped_next", {}, "entry B", "B@1 inf 99 0 flagged B"},
      {"set_ammo_equipped_previous", {}, "entry R", "R@0 inf 99 0 flagged R"},
  };
  // The checks do not stop the loop, so one wrong row can make those after it fail as well; the
  // first failure is the one to look at.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.method);
    EXPECT_EQ(Describe(s.Call(cannon, step.method, step.args)), step.answer);
    EXPECT_EQ(State(cannon), step.state);
  }
  // the answer is the entry itself, the one kept under its kind
  EXPECT_TRUE(kfl::eq(s.Call(cannon, "get_ammo_equipped_info"), Entry(cannon, R())));
}

// Registering a kind again does not replace its entry in the list: the list grows to two, while
// the struct keyed by kind points to the newer one. The first registration already equipped index
// 0 and the second leaves it there, so the state reads R@0 with the counts 0 and 3.
TEST_F(Ranged, AKindRegisteredTwiceAndAKindNeverRegistered) {
  Value gun = Made("WeaponRanged", {CannonModel()});
  EXPECT_EQ(State(gun), "undefined@undefined  flagged ");
  s.Call(gun, "add_ammo_type", {R(), 0.0});
  s.Call(gun, "add_ammo_type", {R(), 3.0, 10.0});
  const Value list = s.Member(gun, "ammo_available");
  EXPECT_EQ(Show(s.Call(list, "size")), "2");
  EXPECT_TRUE(kfl::eq(Entry(gun, R()), s.Call(list, "get", {1.0})));  // the second under the kind
  EXPECT_EQ(Show(s.Member(s.Call(list, "get", {0.0}), "is_unlocked")), "false");  // the first kept in place
  EXPECT_EQ(State(gun), "R@0 0 3 flagged R");

}

TEST_F(Ranged, AKindNeverRegisteredStopsTheCallBeforeAnyChange) {
  // add_ammo fails on its first touch of the missing entry (a write, or the call of its add);
  // set_ammo_equipped checks first, since the script unequips the old kind before that touch.
  const Value stray = kfl::asset::obj_crate;
  // The expected message ends with the kind as the runtime writes it, so that text is asked for
  // instead of being spelled out.
  const std::string named = Show(s.Builtin("string", {stray}));
  // Only the start of each message is compared: rfind(text, 0) gives 0 exactly when the error
  // begins with that text.
  const std::string unset = "Unable to set variable is_unlocked on object ", uncalled = "Unable to get variable add ";
  Value bare = Made("WeaponRanged", {kfl::undefined()});  // nothing equipped: the fields stay too
  EXPECT_EQ(s.Error(bare, "add_ammo", {stray, 4.0}).rfind(unset, 0), 0u);
  EXPECT_EQ(State(bare), "undefined@undefined  flagged ");
  Value cannon = Cannon();
  // Unlocks C, so the state to be preserved is "R@0 inf 0 2 flagged R" and the available list has
  // two entries to keep.
  s.Call(cannon, "add_ammo", {C(), 2.0});
  const std::string before = State(cannon);
  // The two add_ammo rows fail at different places. With 4 the first touch is the write of
  // is_unlocked; with 0 that write is not reached and the call of the entry's add fails instead.
  struct Case {
    const char* method;
    std::vector<Value> args;
    std::string error;
  } cases[] = {{"add_ammo", {stray, 4.0}, unset},
               {"add_ammo", {stray, 0.0}, uncalled},
               {"set_ammo_equipped", {stray, 1.0}, "ERROR WeaponRanged.set_ammo_equipped: Ammo type is not registered: " + named}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const std::string error = s.Error(cannon, c.method, c.args);
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(State(cannon), before);
    // State shows counts and flags but not unlocking, so this list is what proves that B stayed
    // locked and that no entry was added for the stray kind.
    EXPECT_EQ(Describe(s.Call(cannon, "get_available_ammo_types")), "[entry R,entry C]");
  }
}

TEST_F(Ranged, ANewWeaponHasNothingEquippedAndNeverAsksTheCooldown) {
  Value gun = Made("WeaponRanged", {CannonModel()});
  EXPECT_EQ(Show(s.Call(gun, "get_ammo_equipped")), "undefined");
  EXPECT_EQ(Show(s.Call(gun, "get_ammo_equipped_info")), "undefined");
  EXPECT_EQ(Show(s.Call(gun, "get_ammo_amount")), "0");
  EXPECT_EQ(Show(s.Call(gun, "has_ammo")), "false");
  EXPECT_EQ(Show(s.Call(gun, "get_unlocked_ammo_index")), "-1");
  EXPECT_EQ(Show(s.Call(gun, "get_available_ammo_types")), "[]");
  EXPECT_EQ(Show(s.Member(gun, "damage")), "0");  // a ranged weapon's own damage
  EXPECT_EQ(Show(s.Call(gun, "get_debug_text")),
            "\nEquipped ammo: none\nEquipped ammo index: none\nAmmo avail. count: 0\nWeapon dir: 0");
  Value counted;
  MakeMethodValue(counted.raw(), kfl_Script_t_weapon_is_cool_counted, nullptr);
  // Binding makes the gun self inside the function. The method is then set on this one gun, so
  // other weapons keep their real cooldown.
  s.SetMember(gun, "is_cool", s.Builtin("method", {gun, counted}));
  s.SetMember(gun, "t_is_cool_asks", 0.0);
  EXPECT_FALSE(CanAttack(gun));
  // Zero asks show that can_attack looks at the ammunition first and leaves the cooldown alone
  // when there is none.
  EXPECT_EQ(Show(s.Member(gun, "t_is_cool_asks")), "0");
  // The first kind registered is equipped at once, and its count of 1 lets can_attack get as far
  // as the cooldown, which it asks exactly once.
  s.Call(gun, "add_ammo_type", {R(), 1.0});
  EXPECT_TRUE(CanAttack(gun));
  EXPECT_EQ(Show(s.Member(gun, "t_is_cool_asks")), "1");
  EXPECT_EQ(Show(s.Call(gun, "get_debug_text")),
            "\nEquipped ammo: obj_cannonball_regular\nEquipped ammo index: 0\nAmmo avail. count: 1\nWeapon dir: 0");
}

// ---------------------------------------------------------------- firing

TEST_F(Ranged, TheCannonFiresAlongItsLastDrawWithTheOwnersBonuses) {
  Value cannon = Cannon(1);
  EXPECT_FALSE(CanAttack(cannon));  // the cooldown runs from construction
  // The fixed clock runs 60 frames a second, so the cooldown of 1 s takes 60 frames, and one more
  // puts the time past its end.
  ASSERT_TRUE(Step(61));
  ASSERT_TRUE(CanAttack(cannon));
  // The fourth argument becomes the weapon's dir, which the shot takes as its direction.
  // attack_projectile is given no direction itself, so without this draw the ball would fly at 0
  // degrees.
  s.Call(cannon, "draw", {10.0, 20.0, 30.0, 45.0});
  // Drops whatever was recorded earlier, so the count of 1 below can only be the shot.
  entity_room::Sounds().clear();
  // The arguments are x, y and z, then the owner's bonus damage of 2 and bonus knockback of 1. The
  // sound is expected at the same position as the ball.
  const Value ball = s.Call(cannon, "attack_projectile", {100.0, 200.0, 16.0, 2.0, 1.0});
  ASSERT_TRUE(kfl::truthy(s.Builtin("instance_exists", {ball})));
  const double id = kfl::real(ball);
  EXPECT_EQ(kfl::real(Get(id, "object_index")), weapon_testing::kRegular);
  EXPECT_EQ(kfl::real(Get(id, "bonus_damage")), 0 + 0 + 2);  // its own, the cannon's 0, the bonus
  // The ball's own 5, the 3 given to the cannon when it was built and the owner's 1 add up to 9.
  EXPECT_EQ(kfl::real(Get(id, "knockback")), 5 + 3 + 1);
  EXPECT_EQ(kfl::real(Get(id, "direction")), 45);
  EXPECT_EQ(kfl::real(Get(id, "z")), 16);
  const Value mover = Get(id, "mover");
  const Value move = s.Member(mover, "move_velocity");
  const double most = Num(mover, "move_velocity_max_xy");
  EXPECT_NEAR(Num(move, "x"), 0.67 * most * std::cos(M_PI / 4), 1e-9);
  // Room y grows downwards while 45 degrees points up and to the right, hence the minus sign. Each
  // component is 0.67 * 0.7071, about 0.474 of the mover's maximum.
  EXPECT_NEAR(Num(move, "y"), -0.67 * most * std::sin(M_PI / 4), 1e-9);
  ASSERT_EQ(SoundCalls().size(), 1u);
  EXPECT_EQ(SoundCalls()[0], (weapon_testing::Call{double(kfl::asset::snd_cannon_shot), 100, 200, 16}));
  EXPECT_EQ(State(cannon), "R@0 inf 0 0 flagged R");

  // The shot itself restarts the cooldown. The 30 and 31 frames that follow add up to the same 61
  // as above.
  EXPECT_FALSE(CanAttack(cannon));
  ASSERT_TRUE(Step(30));
  EXPECT_FALSE(CanAttack(cannon));  // 0.5 s after the shot
  ASSERT_TRUE(Step(31));
  EXPECT_TRUE(CanAttack(cannon));
}

TEST_F(Ranged, TheLastShotOfAKindLeavesItEquippedAndEmpty) {
  // A cooldown of 0.1 s is 6 frames, so the steps of 7 below pass its end.
  Value cannon = Cannon(0.1);
  s.Call(cannon, "add_ammo", {B(), 1.0});
  s.Call(cannon, "set_ammo_equipped_next");
  ASSERT_TRUE(Step(7));
  ASSERT_TRUE(CanAttack(cannon));
  const Value ball = s.Call(cannon, "attack_projectile", {0.0, 0.0, 0.0});
  EXPECT_EQ(kfl::real(Get(kfl::real(ball), "object_index")), weapon_testing::kBomb);
  // Firing does not move on to another kind when the count reaches 0, unlike a plain remove_ammo,
  // which switches from an emptied C to R in the selection table.
  EXPECT_EQ(State(cannon), "B@1 inf 0 0 flagged B");
  // Waiting out the cooldown again leaves the empty count as the only reason for the refusal.
  ASSERT_TRUE(Step(7));
  EXPECT_FALSE(CanAttack(cannon));  // cool, but empty
  EXPECT_EQ(Show(s.Call(cannon, "get_debug_text")),
            "\nEquipped ammo: obj_cannonball_bomb\nEquipped ammo index: 1\nAmmo avail. count: 3\nWeapon dir: 0");
}

TEST_F(Ranged, TheDebugTextRoundsTheDirection) {
  Value cannon = Cannon();
  // The direction is rounded but not wrapped, so 359.6 shows as 360 and not as 0, and -0.4 shows
  // as 0 without a minus sign.
  const struct {
    double dir;
    const char* shown;
  } cases[] = {{359.6, "360"}, {12.4, "12"}, {-0.4, "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    s.Call(cannon, "draw", {0.0, 0.0, 0.0, c.dir});
    EXPECT_EQ(Show(s.Call(cannon, "get_debug_text")),
              std::string("\nEquipped ammo: obj_cannonball_regular\nEquipped ammo index: 0\nAmmo avail. count: 3"
                          "\nWeapon dir: ") + c.shown);
  }
}

// ---------------------------------------------------------------- the weapon

TEST_F(Ranged, AWeaponBuiltWithItsModelAlone) {
  Value model = CannonModel();
  std::vector<double> cooldowns;
  // Three weapons share one model, and only the cooldown may differ between them.
  for (int i = 0; i < 3; ++i) {
    Value weapon = Made("Weapon", {model});
    SCOPED_TRACE(i);
    EXPECT_TRUE(kfl::eq(s.Member(weapon, "zmodel"), model));
    EXPECT_EQ(Show(s.Member(weapon, "disarm_sprite")), "-4");
    EXPECT_EQ(Show(s.Member(weapon, "knockback")), "0");
    EXPECT_EQ(Show(s.Member(weapon, "damage")), "1");
    EXPECT_EQ(Show(s.Member(weapon, "disarm_chance")), "0");
    EXPECT_EQ(Show(s.Member(weapon, "sound_attack")), "undefined");
    EXPECT_EQ(Show(s.Member(weapon, "attack_range_max")), "inf");
    EXPECT_EQ(Show(s.Member(weapon, "attack_range_min")), "0");
    EXPECT_EQ(Show(s.Member(weapon, "dir")), "0");
    const double duration = Num(s.Member(weapon, "cooldown"), "duration") / 1e3;  // in ms
    // A cooldown that is left out is drawn at random, so the test can check only its range in
    // seconds.
    EXPECT_GE(duration, 0.9);
    EXPECT_LE(duration, 1.3);
    cooldowns.push_back(duration);
  }
  // Fails only if all three durations are equal; two equal ones are allowed.
  EXPECT_FALSE(cooldowns[0] == cooldowns[1] && cooldowns[1] == cooldowns[2]);  // drawn for each

  Value dropped = Made("Weapon", {model, kfl::asset::spr_pl_run_ne, 0.0, 1.0, 1.0, 35.0});
  EXPECT_EQ(Show(s.Call(dropped, "get_disarm_chance")), "35");  // its own, not the attack's 0
  EXPECT_TRUE(kfl::eq(s.Member(dropped, "disarm_sprite"), kfl::asset::spr_pl_run_ne));
}

TEST_F(Ranged, DrawingPlacesTheModelThroughTheSharedQuarterTurn) {
  Value model = CannonModel();
  Value weapon = Made("Weapon", {model});
  Value other = Made("WeaponRanged", {model});
  const Value turn = s.Member(weapon, "trans_mat");
  // Compares the array pointers, not the elements: equal copies would not pass. Writing into this
  // array through one weapon would therefore turn the models of the others too.
  EXPECT_EQ(turn.raw()->m_pArray, s.Member(other, "trans_mat").raw()->m_pArray);  // one matrix
  // a quarter turn about x: x stays, y and z trade places with one sign turned
  const double quarter[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(kfl::real(kfl::at(turn, i)), quarter[i], 1e-6) << i;

  // Restarts the count, so the 1 and the 2 expected below are one submission for each draw.
  Submits() = 0;
  EXPECT_EQ(Show(s.Call(weapon, "draw", {10.0, 20.0, 30.0, 45.0})), "undefined");
  EXPECT_EQ(Submits(), 1);
  EXPECT_EQ(Show(s.Member(weapon, "dir")), "45");
  std::vector<RValue> args(9);
  // The position comes first, the 45 is the direction given to draw, and each 8 is a scale of 1,
  // left out of the call, times eight.
  const double build[9] = {10, 20, 30, 0, 280, 45, 8, 8, 8};
  for (int i = 0; i < 9; ++i) RValue_SetReal(&args[i], build[i]);
  CHeldValue local = g.Game().Call("kfl_Script_scr_matrix_build", std::move(args));
  // The order of the factors matters. The quarter turn is applied after the build, so it moves the
  // position as well: (10, 20, 30) ends up at (10, 30, -20).
  const Value expected = s.Builtin("matrix_multiply", {Value(kfl::Ref(local.Get())), turn});
  const Value matrix = s.Member(model, "matrix");
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(kfl::real(kfl::at(matrix, i)), kfl::real(kfl::at(expected, i)), 1e-5) << i;
  // the scales stretch the model's own axes, eight times each
  s.Call(weapon, "draw", {0.0, 0.0, 0.0, 0.0, 2.0, 1.0, 0.5});
  const Value scaled = s.Member(model, "matrix");
  // The scales 2, 1 and 0.5 times eight.
  const double lengths[3] = {16, 8, 4};
  for (int axis = 0; axis < 3; ++axis) {
    double sum = 0;
    // The first three numbers of a row are where one model axis ends up. Rotations keep lengths,
    // so the length of the row is the scale alone, whatever the angles.
    for (int k = 0; k < 3; ++k) sum += std::pow(kfl::real(kfl::at(scaled, axis * 4 + k)), 2);
    EXPECT_NEAR(std::sqrt(sum), lengths[axis], 1e-5) << axis;
  }
  EXPECT_EQ(Submits(), 2);
}

TEST_F(Ranged, CleanupReleasesTheModelWhenThereIsOne) {
  Value model = CannonModel();
  // Makes sure there is a buffer to release; otherwise the -1 below would prove nothing.
  ASSERT_GE(Num(model, "vertex_buffer"), 0);
  Value weapon = Made("Weapon", {model});
  EXPECT_EQ(Show(s.Call(weapon, "cleanup")), "undefined");
  // The buffer belongs to the model, not to the weapon, so cleaning up one weapon also takes it
  // from any other that holds the same model.
  EXPECT_EQ(Show(s.Member(model, "vertex_buffer")), "-1");
  Value bare = Made("Weapon", {kfl::undefined()});
  EXPECT_EQ(Show(s.Call(bare, "cleanup")), "undefined");  // and raises nothing
}

TEST(WeaponFile, BindsItsConstructorsAndTheMethodsInOrder) {
  std::vector<std::string> globals;
  for (const kfl::GlobalEntry* e = kfl::global_list<kfl_globals_Weapon>.first; e; e = e->next)
    globals.push_back(e->name.name());
  EXPECT_EQ(globals, (std::vector<std::string>{"Weapon", "WeaponRanged", "AmmoInfo", "Hitbox", "WeaponMelee"}));
  // Joins the names with single spaces in list order, so a method that is added, removed or moved
  // fails the comparison. An empty list gives an empty string.
  auto names = [](const kfl::MethodList& list) {
    std::string out;
    for (const kfl::MethodEntry* e = list.first; e; e = e->next) out += std::string(out.empty() ? "" : " ") + e->name.name();
    return out;
  };
  EXPECT_EQ(names(kfl::method_list<kfl_methods_Weapon>), "get_disarm_chance cleanup draw");
  EXPECT_EQ(names(kfl::method_list<kfl_methods_WeaponRanged>),
            "add_ammo add_ammo_type remove_ammo set_ammo_equipped set_ammo_equipped_index "
            "set_ammo_equipped_index_next_unlocked set_ammo_equipped_previous set_ammo_equipped_next "
            "get_ammo_equipped get_ammo_equipped_info get_unlocked_ammo_index get_available_ammo_types "
            "get_ammo_amount has_ammo can_attack attack_projectile get_debug_text");
  // The entries answer add, get and subtract in the tests above, yet none of these is bound under
  // this tag.
  EXPECT_EQ(names(kfl::method_list<kfl_methods_AmmoInfo>), "");
  EXPECT_EQ(names(kfl::method_list<kfl_methods_Hitbox>), "hit");
  EXPECT_EQ(names(kfl::method_list<kfl_methods_WeaponMelee>), "cleanup attack_melee");
}

}  // namespace Weapon_test

namespace Weapon_test {

TEST(WeaponFile, TheBuiltGameBindsTheWeaponsAndTheRewardScripts) {
  time_testing::StructGame game{KF_GAME_DATA};
  // Loading is asserted first, because looking up names in a game that failed to load would say
  // nothing about the bindings.
  ASSERT_TRUE(game.game.Loaded());
  // Checks only that each name exists in the built game; nothing is called.
  for (const char* name : {"Weapon", "WeaponRanged", "AmmoInfo", "Hitbox", "WeaponMelee", "scr_add_to_kill_count",
                           "scr_entity_weapon_add_ammo"})
    EXPECT_NE(game.game.Global(name), nullptr) << name;
}

}  // namespace Weapon_test
