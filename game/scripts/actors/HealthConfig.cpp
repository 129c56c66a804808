// The script file "HealthConfig": hit points. HealthConfigDefault is the null health of actors
// that can be neither hurt nor healed; HealthConfig is a buffable stat with a damage table per
// damage type, a damage callback and an invincibility window after every hit or heal that a
// frame time source ends. Invincibility types (vincible 0, healed 1, damaged 2, manual 3) and
// damage results (none 0, damaged 1, fatal 2) are 64-bit integers.
#include <limits>

#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

// Builds two interchangeable health structs that answer the same queries, so callers need not ask
// which kind an actor has. In HealthConfig, hits and heals pass through a guard method, change the
// stat inherited from StatBuffable, store why the actor is now invincible in invincible_type and
// start one reusable time source, whose callback clears that field. A hit by type first goes
// through damage_type_map for its amount. The time source belongs to the struct from construction
// until cleanup, so cleanup comes last.
KFL_FILE(HealthConfig)

KFL_DECLARE(kfl_Script_StatInterface);
KFL_DECLARE(kfl_Script_StatBuffable);
KFL_DECLARE(kfl_Script_scr_bool_to_string);

// ---------------------------------------------------------------- HealthConfigDefault

// get(): unlimited
KFL_METHOD(HealthConfigDefault, HealthConfig, get, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret(std::numeric_limits<double>::infinity());
}

// get_debug_text()
KFL_METHOD_COLD(HealthConfigDefault, HealthConfig, get_debug_text, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret(""_s);
}

// is_invincible()
KFL_METHOD(HealthConfigDefault, HealthConfig, is_invincible, 3) {
  // The null health refuses damage through can_take_damage and take_damage, not through
  // invincibility, so it reports itself vincible although nothing hurts it.
  kfl::Frame f(code, self, other, result);
  return f.ret(false);
}

// get_invincibility_type(): vincible
KFL_METHOD(HealthConfigDefault, HealthConfig, get_invincibility_type, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::int64(kfl::enums::InvincibilityType::vincible));
}

// can_take_damage()
KFL_METHOD(HealthConfigDefault, HealthConfig, can_take_damage, 5) {
  kfl::Frame f(code, self, other, result);
  return f.ret(false);
}

// can_take_damage_type(damage_type)
KFL_METHOD(HealthConfigDefault, HealthConfig, can_take_damage_type, 6) {
  kfl::Frame f(code, self, other, result);
  return f.ret(false);
}

// is_damaged()
KFL_METHOD(HealthConfigDefault, HealthConfig, is_damaged, 7) {
  kfl::Frame f(code, self, other, result);
  return f.ret(false);
}

// is_fatal_damage(damage)
KFL_METHOD(HealthConfigDefault, HealthConfig, is_fatal_damage, 8) {
  kfl::Frame f(code, self, other, result);
  return f.ret(false);
}

// get_damage_for_type(damage_type)
KFL_METHOD(HealthConfigDefault, HealthConfig, get_damage_for_type, 9) {
  kfl::Frame f(code, self, other, result);
  // A number even for unknown types, where HealthConfig gives undefined, so arithmetic on the
  // answer works here.
  return f.ret(0.0);
}

// can_be_healed(amount)
KFL_METHOD(HealthConfigDefault, HealthConfig, can_be_healed, 10) {
  kfl::Frame f(code, self, other, result);
  return f.ret(false);
}

// take_damage(damage): none
KFL_METHOD(HealthConfigDefault, HealthConfig, take_damage, 11) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::int64(kfl::enums::DamageResult::none));
}

// take_damage_type(damage_type, bonus_damage): none
KFL_METHOD(HealthConfigDefault, HealthConfig, take_damage_type, 12) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::int64(kfl::enums::DamageResult::none));
}

// HealthConfigDefault() : StatInterface()
KFL_CONSTRUCTOR(HealthConfigDefault, HealthConfig) {
  kfl::Frame f(code, self, other, result);
  // The interface's methods come first and bind_methods then puts this struct's own over them.
  // What is not overridden, such as add, stays the interface's and does nothing.
  f.script(kfl_Script_StatInterface);
  f.inherit();
  f.bind_methods();
  return f.ret();
}

// ---------------------------------------------------------------- HealthConfig

// is_invincible()
KFL_METHOD(HealthConfig, HealthConfig, is_invincible, 1) {
  kfl::Frame f(code, self, other, result);
  // Relies on vincible being 0: healed, damaged and manual (1 to 3) all convert to true.
  return f.ret(f.builtin("bool"_b, f["invincible_type"_v]));
}

// set_invincible(): manual, until set_vincible
KFL_METHOD(HealthConfig, HealthConfig, set_invincible, 2) {
  kfl::Frame f(code, self, other, result);
  // The countdown of an earlier hit or heal has to stop first. Left running, its callback would
  // set the type back to vincible and end the manual state early.
  f.builtin("time_source_stop"_b, f["ts_reset_invincibility"_v]);
  f["invincible_type"_v] = kfl::int64(kfl::enums::InvincibilityType::manual);
  return f.ret();
}

// set_vincible()
KFL_METHOD(HealthConfig, HealthConfig, set_vincible, 3) {
  kfl::Frame f(code, self, other, result);
  // Stopping matters here too: an old countdown left running would go on into the next hit's
  // window and cut it short.
  f.builtin("time_source_stop"_b, f["ts_reset_invincibility"_v]);
  f["invincible_type"_v] = kfl::int64(kfl::enums::InvincibilityType::vincible);
  return f.ret();
}

// get_invincibility_type()
KFL_METHOD(HealthConfig, HealthConfig, get_invincibility_type, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["invincible_type"_v]);
}

// can_be_healed(amount = 1): a positive amount, strictly between the bounds
KFL_METHOD(HealthConfig, HealthConfig, can_be_healed, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 1.0);
  // Both bounds are excluded, so an actor at 0 cannot be revived by healing and a full one
  // refuses. With 2 of 5, an amount of 1 passes; 0 and -1 fail.
  return f.ret(kfl::gt(a[0], 0.0) && kfl::truthy(f.call_on(self, "is_intermediate"_v)));
}

// heal(amount = get_max()): whether it healed
KFL_METHOD(HealthConfig, HealthConfig, heal, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, [&] { return f.call_on(self, "get_max"_v); });
  if (!kfl::truthy(f.call_on(self, "can_be_healed"_v, a[0]))) return f.ret(false);
  // The stat clamps the sum: 3 of 5 healed by 10 ends at 5.
  f.call_on(self, "add"_v, a[0]);
  f["invincible_type"_v] = kfl::int64(kfl::enums::InvincibilityType::healed);
  // Starting a source that is already running does not restart it. A heal 10 frames into a
  // 30-frame hit window changes the type to healed, but the window still closes 20 frames later.
  f.builtin("time_source_start"_b, f["ts_reset_invincibility"_v]);
  return f.ret(true);
}

// set_damage_func(func)
KFL_METHOD(HealthConfig, HealthConfig, set_damage_func, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Passing undefined removes the callback, as take_damage tests for that before calling.
  f["damage_func"_v] = a[0];
  return f.ret();
}

// is_fatal_damage(damage): against 0, not the minimum
KFL_METHOD(HealthConfig, HealthConfig, is_fatal_damage, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Only a forecast: it changes nothing and ignores invincibility. With 5 hit points, 5 is fatal
  // and 4.5 is not.
  return f.ret(kfl::le(f["value"_v] - a[0], 0.0));
}

// is_damaged()
KFL_METHOD(HealthConfig, HealthConfig, is_damaged, 9) {
  kfl::Frame f(code, self, other, result);
  return f.ret(!kfl::truthy(f.call_on(self, "is_max"_v)) &&
                     !kfl::truthy(f.builtin("is_infinity"_b, f["value"_v])));
}

// can_take_damage(): vincible, finite and above the minimum
KFL_METHOD(HealthConfig, HealthConfig, can_take_damage, 10) {
  kfl::Frame f(code, self, other, result);
  // The minimum check keeps a dead actor from being hit again, so a fatal result is reported once,
  // even after the window has closed.
  return f.ret(!kfl::truthy(f.call_on(self, "is_invincible"_v)) &&
                     !kfl::truthy(f.builtin("is_infinity"_b, f["value"_v])) &&
                     !kfl::truthy(f.call_on(self, "is_min"_v)));
}

// can_take_damage_type(damage_type)
KFL_METHOD(HealthConfig, HealthConfig, can_take_damage_type, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(kfl::ne(f.builtin("struct_get"_b, f["damage_type_map"_v], a[0]), 0.0));
}

// set_damage_for_type(damage_type, damage = 1)
KFL_METHOD(HealthConfig, HealthConfig, set_damage_for_type, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 1.0);
  f.builtin("struct_set"_b, f["damage_type_map"_v], a[0], a[1]);
  return f.ret();
}

// get_damage_for_type(damage_type): undefined for a type without an entry
KFL_METHOD(HealthConfig, HealthConfig, get_damage_for_type, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("struct_get"_b, f["damage_type_map"_v], a[0]));
}

// take_damage_type(damage_type, bonus_damage = 0): an entry of 0 leaves the actor unhurt
KFL_METHOD(HealthConfig, HealthConfig, take_damage_type, 14) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 0.0);
  kfl::Value damage = f.builtin("struct_get"_b, f["damage_type_map"_v], a[0]);
  // The sum comes before any test, so a type without an entry raises the addition's error here,
  // while value and invincibility are still untouched.
  kfl::Value total = damage + a[1];
  // The entry is tested apart from the total so that a bonus cannot get past an immunity: entry 0
  // with bonus 100 gives none. Entry 1 with bonus -1 totals 0 and also gives none, without opening
  // a window. Entry 1 with bonus 1 deals 2.
  if (kfl::ne(damage, 0.0) && kfl::ne(total, 0.0)) return f.ret(f.call_on(self, "take_damage"_v, total));
  return f.ret(kfl::int64(kfl::enums::DamageResult::none));
}

// take_damage(damage = 1): fatal at the minimum
KFL_METHOD(HealthConfig, HealthConfig, take_damage, 15) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 1.0);
  if (!kfl::truthy(f.call_on(self, "can_take_damage"_v))) return f.ret(kfl::int64(kfl::enums::DamageResult::none));
  f.call_on(self, "subtract"_v, a[0]);
  // The callback gets no arguments and runs after the subtraction but before the window opens, so
  // it sees the reduced value and a type that is still vincible. Refused hits do not reach it.
  if (!kfl::is_undefined(f["damage_func"_v])) f.call(f["damage_func"_v]);
  f["invincible_type"_v] = kfl::int64(kfl::enums::InvincibilityType::damaged);
  f.builtin("time_source_start"_b, f["ts_reset_invincibility"_v]);
  // Read after the callback, so a value changed there decides the result. Damage 7 on 5 hit points
  // is clamped to 0 and returns fatal; the window opens for that hit as well.
  if (kfl::truthy(f.call_on(self, "is_min"_v))) return f.ret(kfl::int64(kfl::enums::DamageResult::fatal));
  return f.ret(kfl::int64(kfl::enums::DamageResult::damaged));
}

// get_debug_text()
KFL_METHOD_COLD(HealthConfig, HealthConfig, get_debug_text, 16) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += "\nHP: "_s + f.builtin("string"_b, f["value"_v]) + "/"_s +
                f.builtin("string"_b, f.call_on(self, "get_max"_v));
  text += "\nIs invincible: "_s + f.script(kfl_Script_scr_bool_to_string, f.call_on(self, "is_invincible"_v));
  text += "\nInvincibility type: "_s;
  // Compared by value against each type; a value outside the four would leave the label blank.
  kfl::Value type = f["invincible_type"_v];
  if (kfl::eq(type, kfl::enums::InvincibilityType::vincible)) {
    text += "vincible"_s;
  } else if (kfl::eq(type, kfl::enums::InvincibilityType::healed)) {
    text += "healed"_s;
  } else if (kfl::eq(type, kfl::enums::InvincibilityType::damaged)) {
    text += "damaged"_s;
  } else if (kfl::eq(type, kfl::enums::InvincibilityType::manual)) {
    text += "manual"_s;
  }
  return f.ret(text);
}

// cleanup(): a second call finds no source
KFL_METHOD(HealthConfig, HealthConfig, cleanup, 17) {
  kfl::Frame f(code, self, other, result);
  // The field keeps its handle after the source is destroyed, so the existence check is what makes
  // a repeated call harmless. Hits and heals start this source and therefore belong before
  // cleanup.
  if (kfl::truthy(f.builtin("time_source_exists"_b, f["ts_reset_invincibility"_v]))) {
    f.builtin("time_source_destroy"_b, f["ts_reset_invincibility"_v], true);
  }
  return f.ret();
}

// The callback of ts_reset_invincibility: the window is over
KFL_ANON(HealthConfig, HealthConfig, reset_invincibility_local, 18) {
  kfl::Frame f(code, self, other, result);
  // Clears the type whichever of hit or heal set it last, since both share this one source.
  f["invincible_type"_v] = kfl::int64(kfl::enums::InvincibilityType::vincible);
  return f.ret();
}

// The empty struct of damage_type_map
KFL_CTOR_LITERAL(HealthConfig, HealthConfig, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// HealthConfig(value, maximum = infinity, invincibility_frames = 30) : StatBuffable(value, maximum, 0, undefined)
KFL_CONSTRUCTOR(HealthConfig, HealthConfig) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  // These references name the argument slots, so the defaults filled in below are visible through
  // them.
  kfl::Value& value = a[0];
  kfl::Value& maximum = a[1];
  kfl::Value& invincibility_frames = a[2];
  a.default_to(1, [&] { return std::numeric_limits<double>::infinity(); });
  a.default_to(2, 30.0);
  // The parent constructor has to run before bind_methods, so that this struct's methods replace
  // inherited ones of the same name. The 0 passed here is the minimum that is_min tests and that
  // damage is clamped to.
  f.script(kfl_Script_StatBuffable, value, maximum, 0.0, kfl::undefined());
  f.inherit();
  f.bind_methods();
  // Has to exist before the loop below, which writes into it through set_damage_for_type.
  f["damage_type_map"_v] = f.literal(HealthConfig_literal_1_code, "___struct___1"_v);
  f["damage_func"_v] = kfl::undefined();
  f["invincible_type"_v] = kfl::int64(kfl::enums::InvincibilityType::vincible);
  // Created but not started; take_damage and heal start it. The period is at least one frame: 0 or
  // -3 becomes 1, so the actor is still invincible until the next frame. With the default 30, a
  // hit is refused after 29 frames and accepted after 30.
  f["ts_reset_invincibility"_v] =
        f.builtin("time_source_create"_b, 1.0, f.builtin("max"_b, 1.0, invincibility_frames), 1.0,
                  f.local_function(HealthConfig_reset_invincibility_local), f.array(), 1.0);
  // Types 0 to 5 each start at 1 damage. Any other type, such as 7, has no entry until
  // set_damage_for_type adds one.
  for (kfl::Value i = 0.0; kfl::le(i, 5.0); ++i) {
    f.call_on(self, "set_damage_for_type"_v, i, 1.0);
  }
  return f.ret();
}
