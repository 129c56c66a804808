// The script file "Attack": the weapon component of creatures. An attack holds its damage, push,
// reach, sound and a cooldown timer started at construction and after every strike; the owner
// asks can_attack first. A melee strike hurts every prop actor in its circle with the melee
// damage type (3), with no team test, and pushes the movable ones along the given direction.
// AttackProjectileCircle fires a ring of eight shots instead.
#include <limits>

#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Timer);
KFL_DECLARE(kfl_Script_scr_play_sound_at);
KFL_DECLARE(kfl_Script_scr_force_prop);
KFL_DECLARE(kfl_Script_scr_create_projectile_ext);
KFL_DECLARE(kfl_Script_scr_bool_to_string);

KFL_FILE(Attack)

// ---------------------------------------------------------------- Attack

// get_disarm_chance()
KFL_METHOD(Attack, Attack, get_disarm_chance, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret(0.0);
}

// can_attack()
KFL_METHOD(Attack, Attack, can_attack, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(self, "is_cool"_v));
}

// cleanup(): nothing to release
KFL_METHOD(Attack, Attack, cleanup, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// set_cooldown(): the timer runs again from now
KFL_METHOD(Attack, Attack, set_cooldown, 4) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["cooldown"_v], "reset"_v);
  return f.ret();
}

// is_cool()
KFL_METHOD(Attack, Attack, is_cool, 5) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(f["cooldown"_v], "is_done"_v));
}

// attack_melee(x = 0, y = 0, z = 0, attacker = other, dir = 0, bonus_damage = 0, bonus_knockback = 0):
// the attacker is left out of its own circle
KFL_METHOD(Attack, Attack, attack_melee, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& attacker = a[3];
  kfl::Value& dir = a[4];
  kfl::Value& bonus_damage = a[5];
  kfl::Value& bonus_knockback = a[6];
  a.default_to(0, 0.0);
  a.default_to(1, 0.0);
  a.default_to(2, 0.0);
  a.default_to(3, [&] { return f.get(other, "id"_v); });
  a.default_to(4, 0.0);
  a.default_to(5, 0.0);
  a.default_to(6, 0.0);
  kfl::Value hit_damage = f["damage"_v] + bonus_damage;
  kfl::Value hit_push = f["knockback"_v] + bonus_knockback;
  f.script(kfl_Script_scr_play_sound_at, f["sound_attack"_v], x, y, z);
  kfl::Value list = f.builtin("ds_list_create"_b);
  kfl::Value hits = 0.0;
  for (kfl::With w(f, attacker); w.next();) {
    hits = f.builtin("collision_circle_list"_b, x, y, f.get(f.other(), "attack_range_max"_v),
                     kfl::asset::obj_prop_actor, false, true, list, false);
  }
  if (kfl::gt(hits, 0.0)) {
    for (kfl::Value i = 0.0; kfl::lt(i, hits); ++i) {
      for (kfl::With w(f, f.builtin("ds_list_find_value"_b, list, i)); w.next();) {
        kfl::Value taken = f.call_on(f.self(), "actor_take_damage_type"_v, 3.0, hit_damage);
        if (kfl::ne(taken, 0.0) &&
                  kfl::truthy(f.builtin("object_is_ancestor"_b, f["object_index"_v],
                                        kfl::asset::obj_prop_actor_movable))) {
          f.script(kfl_Script_scr_force_prop, dir, hit_push, kfl::undefined());
        }
      }
    }
  }
  f.builtin("ds_list_destroy"_b, list);
  f.call_on(self, "set_cooldown"_v);
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(Attack, Attack, get_debug_text, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += "\nIs cool: "_s + f.script(kfl_Script_scr_bool_to_string, f.call_on(self, "is_cool"_v));
  text += "\nAttack range: "_s +
                f.builtin("string"_b, f.builtin("round"_b, f["attack_range_min"_v] * 10.0) * 0.1) + " - "_s +
                f.builtin("string"_b, f.builtin("round"_b, f["attack_range_max"_v] * 10.0) * 0.1);
  return f.ret(text);
}

// Attack(knockback = 0, cooldown = random_range(0.9, 1.3), damage = 1, sound_attack,
//        attack_range_max = infinity, attack_range_min = 0): not ready until the cooldown has passed
KFL_CONSTRUCTOR(Attack, Attack) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& knockback = a[0];
  kfl::Value& cooldown = a[1];
  kfl::Value& damage = a[2];
  kfl::Value& sound_attack = a[3];
  kfl::Value& attack_range_max = a[4];
  kfl::Value& attack_range_min = a[5];
  a.default_to(0, 0.0);
  a.default_to(1, [&] { return f.builtin("random_range"_b, 0.9, 1.3); });
  a.default_to(2, 1.0);
  a.default_to(4, [&] { return std::numeric_limits<double>::infinity(); });
  a.default_to(5, 0.0);
  f.set_prototype_to_statics();
  if (f.first_run()) {
    f.set_static("disarm_chance"_v, 0.0);
  }
  f.bind_methods();
  f["knockback"_v] = knockback;
  f["cooldown"_v] = f.make(kfl_Script_Timer_code, cooldown);
  f["damage"_v] = damage;
  f["sound_attack"_v] = sound_attack;
  f["attack_range_max"_v] = attack_range_max;
  f["attack_range_min"_v] = attack_range_min;
  return f.ret();
}

// ---------------------------------------------------------------- AttackProjectileCircle

// attack_projectile(x = 0, y = 0, z = 0, bonus_damage = 0, bonus_knockback = 0, speed = 1, variables):
// eight shots a fixed 45 degrees apart from one point
KFL_METHOD(AttackProjectileCircle, Attack, attack_projectile, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& bonus_damage = a[3];
  kfl::Value& bonus_knockback = a[4];
  kfl::Value& speed = a[5];
  kfl::Value& variables = a[6];
  a.default_to(0, 0.0);
  a.default_to(1, 0.0);
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  kfl::Value shot_damage = f["damage"_v] + bonus_damage;
  kfl::Value shot_push = f["knockback"_v] + bonus_knockback;
  f.script(kfl_Script_scr_play_sound_at, f["sound_attack"_v], x, y, z);
  f.call_on(self, "set_cooldown"_v);
  kfl::Value dir = 0.0;
  for (int n = 0; n < 8; ++n) {  // a C++ count: the eight shots
    f.script(kfl_Script_scr_create_projectile_ext, x, y, z, f["projectile_index"_v], dir,
             shot_damage, speed, shot_push, variables);
    dir += 45.0;
  }
  return f.ret();
}

// AttackProjectileCircle(knockback = 0, cooldown = random_range(0.9, 1.3), damage = 1, sound_attack,
//                        attack_range_max = infinity, attack_range_min = 0, projectile_index)
//   : Attack(...): the random cooldown is drawn once, here
KFL_CONSTRUCTOR(AttackProjectileCircle, Attack) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& knockback = a[0];
  kfl::Value& cooldown = a[1];
  kfl::Value& damage = a[2];
  kfl::Value& sound_attack = a[3];
  kfl::Value& attack_range_max = a[4];
  kfl::Value& attack_range_min = a[5];
  kfl::Value& projectile_index = a[6];
  a.default_to(0, 0.0);
  a.default_to(1, [&] { return f.builtin("random_range"_b, 0.9, 1.3); });
  a.default_to(2, 1.0);
  a.default_to(4, [&] { return std::numeric_limits<double>::infinity(); });
  a.default_to(5, 0.0);
  f.script(kfl_Script_Attack, knockback, cooldown, damage, sound_attack, attack_range_max, attack_range_min);
  f.inherit();
  f.bind_methods();
  f["projectile_index"_v] = projectile_index;
  return f.ret();
}
