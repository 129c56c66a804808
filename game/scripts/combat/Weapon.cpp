// The script file "Weapon": the weapon an actor carries and draws in its hand. Weapon is an Attack
// with a model, drawn turned and scaled at the hand; WeaponRanged carries one AmmoInfo count per
// projectile kind (by kind in `ammo`, in order of adding in `ammo_available`), keeps one kind
// equipped and fires it. AmmoInfo is the count of one kind: a Stat from 0 to the kind's maximum.
// WeaponMelee swings a Hitbox, a box of the room plane that hurts the actors it meets with its
// own damage type.
#include <limits>

#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Attack);
KFL_DECLARE(kfl_Script_Stat);
KFL_DECLARE(kfl_Script_ArrayList);
KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_scr_play_sound_at);
KFL_DECLARE(kfl_Script_scr_create_projectile);
KFL_DECLARE(kfl_Script_AmmoInfo);
KFL_DECLARE(kfl_Script_scr_force_prop);

KFL_FILE(Weapon)

// ---------------------------------------------------------------- Weapon

// get_disarm_chance(): the weapon's own, not the attack's 0
KFL_METHOD(Weapon, Weapon, get_disarm_chance, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["disarm_chance"_v]);
}

// cleanup(): the model's buffers; the attack holds nothing to release
KFL_METHOD(Weapon, Weapon, cleanup, 2) {
  kfl::Frame f(code, self, other, result);
  if (!kfl::is_undefined(f["zmodel"_v])) f.call_on(f["zmodel"_v], "cleanup"_v);
  return f.ret();
}

// draw(x = 0, y = 0, z = 0, direction, xscale = 1, yscale = 1, zscale = 1): the model at the hand,
// turned to the direction, eight times its file's size
KFL_METHOD(Weapon, Weapon, draw, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& direction = a[3];
  kfl::Value& xscale = a[4];
  kfl::Value& yscale = a[5];
  kfl::Value& zscale = a[6];
  a.default_to(0, 0.0);
  a.default_to(1, 0.0);
  a.default_to(2, 0.0);
  a.default_to(4, 1.0);
  a.default_to(5, 1.0);
  a.default_to(6, 1.0);
  f["dir"_v] = direction;
  kfl::Value mat = f.script(kfl_Script_scr_matrix_build, x, y, z, 0.0, 280.0, f["dir"_v],
                                  xscale * 8.0, yscale * 8.0, zscale * 8.0);
  f.set(f["zmodel"_v], "matrix"_v, f.builtin("matrix_multiply"_b, mat, f["trans_mat"_v]));
  f.call_on(f["zmodel"_v], "draw"_v);
  return f.ret();
}

// Weapon(zmodel, disarm_sprite = noone, knockback = 0, cooldown = random_range(0.9, 1.3), damage = 1,
//        disarm_chance = 0, sound_attack, attack_range_max = infinity, attack_range_min = 0)
//   : Attack(knockback, cooldown, damage, sound_attack, attack_range_max, attack_range_min)
KFL_CONSTRUCTOR(Weapon, Weapon) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& zmodel = a[0];
  kfl::Value& disarm_sprite = a[1];
  kfl::Value& knockback = a[2];
  kfl::Value& cooldown = a[3];
  kfl::Value& damage = a[4];
  kfl::Value& disarm_chance = a[5];
  kfl::Value& sound_attack = a[6];
  kfl::Value& attack_range_max = a[7];
  kfl::Value& attack_range_min = a[8];
  a.default_to(1, kfl::enums::noone);
  a.default_to(2, 0.0);
  a.default_to(3, [&] { return f.builtin("random_range"_b, 0.9, 1.3); });
  a.default_to(4, 1.0);
  a.default_to(5, 0.0);
  a.default_to(7, [&] { return std::numeric_limits<double>::infinity(); });
  a.default_to(8, 0.0);
  f.script(kfl_Script_Attack, knockback, cooldown, damage, sound_attack, attack_range_max, attack_range_min);
  f.inherit();
  if (f.first_run()) {
    // a quarter turn about x: the model files stand up along y
    f.set_static("trans_mat"_v, f.script(kfl_Script_scr_matrix_build, 0.0, 0.0, 0.0, 90.0, 0.0, 0.0, 1.0, 1.0, 1.0));
  }
  f.bind_methods();
  f["zmodel"_v] = zmodel;
  f["disarm_sprite"_v] = disarm_sprite;
  f["disarm_chance"_v] = disarm_chance;
  f["dir"_v] = 0.0;
  return f.ret();
}

// ---------------------------------------------------------------- WeaponRanged

// Serves: WeaponRanged.set_ammo_equipped_index_next_unlocked, WeaponRanged.set_ammo_equipped_previous,
// WeaponRanged.set_ammo_equipped_next.
// The tail the three selectors share: -1 when no index was found, else the index equipped.
static kfl::Value WeaponRanged_equip_found(kfl::Frame& f, CInstance* self, const kfl::Value& i) {
  if (!kfl::truthy(f.builtin("is_numeric"_b, i)) || kfl::lt(i, 0.0)) return -1.0;
  return f.call_on(self, "set_ammo_equipped_index"_v, i);
}

// Serves: WeaponRanged.set_ammo_equipped.
// A kind without an entry stops the call before anything changes (the script would unequip the
// old kind before its write to the missing entry fails).
static void WeaponRanged_require_entry(kfl::Frame& f, const kfl::Value& type, const kfl::Str& method) {
  if (!kfl::truthy(f.builtin("struct_exists"_b, f["ammo"_v], type))) {
    kfl::throw_value("ERROR WeaponRanged."_s + method + ": Ammo type is not registered: "_s +
                           f.builtin("string"_b, type));
  }
}

// add_ammo(type = ammo_equipped, amount = infinity): a positive amount unlocks the kind, and
// equips it when nothing is equipped yet
KFL_METHOD(WeaponRanged, Weapon, add_ammo, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, [&] { return f["ammo_equipped"_v]; });
  a.default_to(1, [&] { return std::numeric_limits<double>::infinity(); });
  kfl::Value ammo_info = f.builtin("struct_get"_b, f["ammo"_v], a[0]);
  if (kfl::gt(a[1], 0.0)) {
    f.set(ammo_info, "is_unlocked"_v, true);
    if (kfl::is_undefined(f["ammo_equipped_index"_v])) {
      f["ammo_equipped"_v] = a[0];
      f["ammo_equipped_index"_v] = 0.0;
      f.set(ammo_info, "is_equipped"_v, true);
    }
  }
  f.call_on(ammo_info, "add"_v, a[1]);
  return f.ret();
}

// add_ammo_type(type, amount = 0, maximum = infinity, equipped_sprite = undefined)
KFL_METHOD(WeaponRanged, Weapon, add_ammo_type, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& type = a[0];
  kfl::Value& amount = a[1];
  kfl::Value& maximum = a[2];
  kfl::Value& equipped_sprite = a[3];
  a.default_to(1, 0.0);
  a.default_to(2, [&] { return std::numeric_limits<double>::infinity(); });
  kfl::Value ammo_info = f.make(kfl_Script_AmmoInfo_code, type, maximum, false, equipped_sprite);
  f.builtin("struct_set"_b, f["ammo"_v], type, ammo_info);
  f.call_on(f["ammo_available"_v], "enqueue"_v, ammo_info);
  f.call_on(self, "add_ammo"_v, type, amount);
  return f.ret();
}

// remove_ammo(type = ammo_equipped, amount = 1, switch_when_empty = true): the kind, or when an
// equipped kind ran out and may switch, the next kind in list order that has ammunition (-1: none)
KFL_METHOD(WeaponRanged, Weapon, remove_ammo, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& type = a[0];
  kfl::Value& amount = a[1];
  kfl::Value& switch_when_empty = a[2];
  a.default_to(0, [&] { return f["ammo_equipped"_v]; });
  a.default_to(1, 1.0);
  a.default_to(2, true);
  kfl::Value ammo_info = f.builtin("struct_get"_b, f["ammo"_v], type);
  kfl::Value left = f.call_on(ammo_info, "subtract"_v, amount);
  if (kfl::truthy(switch_when_empty) && kfl::le(left, 0.0)) {
    if (kfl::truthy(f.get(ammo_info, "is_equipped"_v))) {
      kfl::Value i = f["ammo_equipped_index"_v];
      kfl::Value n = f.call_on(f["ammo_available"_v], "size"_v);
      for (int32_t k = kfl::to_int(n); k > 0; --k) {  // repeat truncates
        if (kfl::gt(f.call_on(f.call_on(f["ammo_available"_v], "get"_v, i), "get"_v), 0.0)) {
          return f.ret(f.call_on(self, "set_ammo_equipped_index"_v, i));
        }
        i = (i + 1.0) % n;
      }
    }
    return f.ret(-1.0);
  }
  return f.ret(type);
}

// set_ammo_equipped(type, index): false when the kind is equipped already
KFL_METHOD(WeaponRanged, Weapon, set_ammo_equipped, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::eq(a[0], f["ammo_equipped"_v])) return f.ret(false);
  WeaponRanged_require_entry(f, a[0], "set_ammo_equipped"_s);
  if (!kfl::is_undefined(f["ammo_equipped"_v])) {
    f.set(f.builtin("struct_get"_b, f["ammo"_v], f["ammo_equipped"_v]), "is_equipped"_v, false);
  }
  f.set(f.builtin("struct_get"_b, f["ammo"_v], a[0]), "is_equipped"_v, true);
  f["ammo_equipped"_v] = a[0];
  f["ammo_equipped_index"_v] = a[1];
  return f.ret(true);
}

// set_ammo_equipped_index(index): the entry now equipped, or -1
KFL_METHOD(WeaponRanged, Weapon, set_ammo_equipped_index, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value ammo_info = f.call_on(f["ammo_available"_v], "get_safely"_v, a[0]);
  if (kfl::is_undefined(ammo_info)) return f.ret(-1.0);
  if (!kfl::truthy(f.call_on(self, "set_ammo_equipped"_v, f.get(ammo_info, "type"_v), a[0]))) return f.ret(-1.0);
  return f.ret(ammo_info);
}

// set_ammo_equipped_index_next_unlocked(start): a number key, no wrapping
KFL_METHOD(WeaponRanged, Weapon, set_ammo_equipped_index_next_unlocked, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value i = f.call_on(self, "get_unlocked_ammo_index"_v, a[0], false);
  return f.ret(WeaponRanged_equip_found(f, self, i));
}

// set_ammo_equipped_previous(): backwards from the equipped index, wrapping
KFL_METHOD(WeaponRanged, Weapon, set_ammo_equipped_previous, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Value i =
      f.call_on(self, "get_unlocked_ammo_index"_v, f["ammo_equipped_index"_v] - 1.0, true, true);
  return f.ret(WeaponRanged_equip_found(f, self, i));
}

// set_ammo_equipped_next(): forwards from the equipped index, wrapping
KFL_METHOD(WeaponRanged, Weapon, set_ammo_equipped_next, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Value i =
      f.call_on(self, "get_unlocked_ammo_index"_v, f["ammo_equipped_index"_v] + 1.0, true, false);
  return f.ret(WeaponRanged_equip_found(f, self, i));
}

// get_ammo_equipped()
KFL_METHOD(WeaponRanged, Weapon, get_ammo_equipped, 9) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["ammo_equipped"_v]);
}

// get_ammo_equipped_info()
KFL_METHOD(WeaponRanged, Weapon, get_ammo_equipped_info, 10) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("struct_get"_b, f["ammo"_v], f["ammo_equipped"_v]));
}

// get_unlocked_ammo_index(start = 0, wrap = true, reverse = false): the index of an unlocked kind
// from start, or -1; without wrapping the search never passes either end of the list
KFL_METHOD(WeaponRanged, Weapon, get_unlocked_ammo_index, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& start = a[0];
  kfl::Value& wrap = a[1];
  kfl::Value& reverse = a[2];
  a.default_to(0, 0.0);
  a.default_to(1, true);
  a.default_to(2, false);
  kfl::Value n = f.call_on(f["ammo_available"_v], "size"_v);
  if (kfl::le(n, 0.0)) return f.ret(-1.0);
  kfl::Value step = kfl::truthy(reverse) ? -1.0 : 1.0;
  kfl::Value i;
  kfl::Value count;
  if (kfl::truthy(wrap)) {
    i = f.call_on(f["ammo_available"_v], "get_wrapped_index"_v, start);
    count = n;
  } else {
    i = f.builtin("clamp"_b, start, 0.0, f.builtin("max"_b, 0.0, n - 1.0));
    count = f.builtin("min"_b, n - 1.0, f.builtin("max"_b, 0.0, n - start));
  }
  for (int32_t k = kfl::to_int(count); k > 0; --k) {  // repeat truncates
    if (kfl::truthy(f.get(f.call_on(f["ammo_available"_v], "get"_v, i), "is_unlocked"_v))) {
      return f.ret(i);
    }
    if (kfl::truthy(wrap)) {
      i = (i + step) % n;
    } else {
      i = i + step;
    }
    if (kfl::lt(i, 0.0) || kfl::ge(i, n)) break;
  }
  return f.ret(-1.0);
}

// function(ammo_info) { return ammo_info.is_unlocked; }
KFL_METHOD_ANON(WeaponRanged, Weapon, get_available_ammo_types, is_unlocked, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.get(a[0], "is_unlocked"_v));
}

// get_available_ammo_types(): a new array of the unlocked entries in list order
KFL_METHOD(WeaponRanged, Weapon, get_available_ammo_types, 12) {
  kfl::Frame f(code, self, other, result);
  // ruling 29.2: the list has no find_all: the unlocked entries filtered into an array
  return f.ret(f.builtin("array_filter"_b, f.get(f["ammo_available"_v], "array"_v),
                         f.local_function(WeaponRanged_get_available_ammo_types_is_unlocked)));
}

// get_ammo_amount(type = ammo_equipped): 0 for a kind without an entry
KFL_METHOD(WeaponRanged, Weapon, get_ammo_amount, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, [&] { return f["ammo_equipped"_v]; });
  if (kfl::truthy(f.builtin("struct_exists"_b, f["ammo"_v], a[0]))) {
    return f.ret(f.call_on(f.builtin("struct_get"_b, f["ammo"_v], a[0]), "get"_v));
  }
  return f.ret(0.0);
}

// has_ammo(type = ammo_equipped)
KFL_METHOD(WeaponRanged, Weapon, has_ammo, 14) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, [&] { return f["ammo_equipped"_v]; });
  return f.ret(kfl::gt(f.call_on(self, "get_ammo_amount"_v, a[0]), 0.0));
}

// can_attack(): ammunition first; the cooldown is asked only then
KFL_METHOD(WeaponRanged, Weapon, can_attack, 15) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::truthy(f.call_on(self, "has_ammo"_v)) && kfl::truthy(f.call_on(self, "is_cool"_v)));
}

// attack_projectile(x = 0, y = 0, z = 0, bonus_damage = 0, bonus_knockback = 0, speed = 1): one shot
// of the equipped kind along the last draw's direction; the kind never switches here
KFL_METHOD(WeaponRanged, Weapon, attack_projectile, 16) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& bonus_damage = a[3];
  kfl::Value& bonus_knockback = a[4];
  kfl::Value& speed = a[5];
  a.default_to(0, 0.0);
  a.default_to(1, 0.0);
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  kfl::Value shot_damage = f["damage"_v] + bonus_damage;
  kfl::Value shot_knockback = f["knockback"_v] + bonus_knockback;
  kfl::Value type = f["ammo_equipped"_v];
  f.call_on(self, "remove_ammo"_v, type, 1.0, false);
  f.script(kfl_Script_scr_play_sound_at, f["sound_attack"_v], x, y, z);
  f.call_on(self, "set_cooldown"_v);
  return f.ret(f.script(kfl_Script_scr_create_projectile, x, y, z, type, f["dir"_v], shot_damage,
                        speed, shot_knockback));
}

// get_debug_text()
KFL_METHOD_COLD(WeaponRanged, Weapon, get_debug_text, 17) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += "\nEquipped ammo: "_s + (kfl::is_undefined(f["ammo_equipped"_v])
                                            ? kfl::Value("none"_s)
                                            : f.builtin("object_get_name"_b, f["ammo_equipped"_v]));
  text += "\nEquipped ammo index: "_s + (kfl::is_undefined(f["ammo_equipped_index"_v])
                                                  ? kfl::Value("none"_s)
                                                  : f.builtin("string"_b, f["ammo_equipped_index"_v]));
  text += "\nAmmo avail. count: "_s + f.builtin("string"_b, f.call_on(f["ammo_available"_v], "size"_v));
  text += "\nWeapon dir: "_s + f.builtin("string"_b, f.builtin("round"_b, f["dir"_v]));
  return f.ret(text);
}

// The empty struct of entries by kind
KFL_CTOR_LITERAL(WeaponRanged, Weapon, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// WeaponRanged(zmodel, disarm_sprite, knockback, cooldown, damage = 0, disarm_chance, sound_attack,
//              attack_range_max, attack_range_min) : Weapon(...): a shot's damage is its bonus alone
KFL_CONSTRUCTOR(WeaponRanged, Weapon) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& zmodel = a[0];
  kfl::Value& disarm_sprite = a[1];
  kfl::Value& knockback = a[2];
  kfl::Value& cooldown = a[3];
  kfl::Value& damage = a[4];
  kfl::Value& disarm_chance = a[5];
  kfl::Value& sound_attack = a[6];
  kfl::Value& attack_range_max = a[7];
  kfl::Value& attack_range_min = a[8];
  a.default_to(4, 0.0);
  f.script(kfl_Script_Weapon, zmodel, disarm_sprite, knockback, cooldown, damage, disarm_chance, sound_attack, attack_range_max, attack_range_min);
  f.inherit();
  f.bind_methods();
  f["ammo"_v] = f.literal(WeaponRanged_literal_1_code, "___struct___1"_v);
  f["ammo_available"_v] = f.make(kfl_Script_ArrayList_code);
  f["ammo_equipped"_v] = kfl::undefined();
  f["ammo_equipped_index"_v] = kfl::undefined();
  return f.ret();
}

// ---------------------------------------------------------------- AmmoInfo

// AmmoInfo(type, maximum = infinity, is_equipped = false, equipped_sprite = undefined)
//   : Stat(0, maximum, 0, undefined): always starts empty
KFL_CONSTRUCTOR(AmmoInfo, Weapon) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& type = a[0];
  kfl::Value& maximum = a[1];
  kfl::Value& is_equipped = a[2];
  kfl::Value& equipped_sprite = a[3];
  a.default_to(1, [&] { return std::numeric_limits<double>::infinity(); });
  a.default_to(2, false);
  f.script(kfl_Script_Stat, 0.0, maximum, 0.0, kfl::undefined());
  f.inherit();
  f.bind_methods();
  f["type"_v] = type;
  f["is_equipped"_v] = is_equipped;
  f["equipped_sprite"_v] = equipped_sprite;
  f["is_unlocked"_v] = false;
  return f.ret();
}

// ---------------------------------------------------------------- Hitbox

// hit(x, y, attacker, dir = 0, damage = 0, knockback = 0): every instance of the box's object
// whose mask meets the box placed about (x, y), its owner (without one, the attacker) left out,
// takes the box's damage type with the damage on top; the movable ones it hurt are pushed along
// dir. The number it hurt.
KFL_METHOD(Hitbox, Weapon, hit, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& attacker = a[2];
  kfl::Value& dir = a[3];
  kfl::Value& damage = a[4];
  kfl::Value& knockback = a[5];
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 0.0);
  kfl::Value left = x + f["xoffset"_v] - f["width"_v] * 0.5;
  kfl::Value top = y + f["yoffset"_v] - f["height"_v] * 0.5;
  kfl::Value right = left + f["width"_v];
  kfl::Value bottom = top + f["height"_v];
  kfl::Value type = f["damage_type"_v];
  kfl::Value target = f["object"_v];
  kfl::Value spared = kfl::is_undefined(f["owner"_v]) ? attacker : f["owner"_v];
  kfl::Value list = f.builtin("ds_list_create"_b);
  kfl::Value hits = 0.0;
  kfl::Value hurt = 0.0;
  for (kfl::With w(f, spared); w.next();) {
    hits = f.builtin("collision_rectangle_list"_b, left, top, right, bottom, target, false, true, list, false);
  }
  for (kfl::Value i = 0.0; kfl::lt(i, hits); ++i) {
    for (kfl::With w(f, f.builtin("ds_list_find_value"_b, list, i)); w.next();) {
      if (kfl::truthy(f.call_on(f.self(), "actor_take_damage_type"_v, type, damage))) {
        ++hurt;
        if (kfl::truthy(f.builtin("object_is_ancestor"_b, f["object_index"_v],
                                        kfl::asset::obj_prop_actor_movable))) {
          f.script(kfl_Script_scr_force_prop, dir, knockback, kfl::undefined());
        }
      }
    }
  }
  f.builtin("ds_list_destroy"_b, list);
  return f.ret(hurt);
}

// Hitbox(width, height, xoffset = 0, yoffset = 0, owner = undefined, object = obj_prop_actor,
//        damage_type = 3): a box of the room plane, its centre offset from where it is swung
KFL_CONSTRUCTOR(Hitbox, Weapon) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& width = a[0];
  kfl::Value& height = a[1];
  kfl::Value& xoffset = a[2];
  kfl::Value& yoffset = a[3];
  kfl::Value& owner = a[4];
  kfl::Value& object = a[5];
  kfl::Value& damage_type = a[6];
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(5, kfl::asset::obj_prop_actor);
  a.default_to(6, 3.0);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["width"_v] = width;
  f["height"_v] = height;
  f["xoffset"_v] = xoffset;
  f["yoffset"_v] = yoffset;
  f["owner"_v] = owner;
  f["object"_v] = object;
  f["damage_type"_v] = damage_type;
  return f.ret();
}

// ---------------------------------------------------------------- WeaponMelee

// cleanup(): the model's, when the weapon has one (-1 is none)
KFL_METHOD(WeaponMelee, Weapon, cleanup, 1) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f.builtin("is_struct"_b, f["zmodel"_v]))) f.call_on(f["zmodel"_v], "cleanup"_v);
  return f.ret();
}

// attack_melee(x = 0, y = 0, z = 0, attacker = other, dir = 0, bonus_damage = 0, bonus_knockback = 0):
// the hitbox swung reach ahead of the point along dir
KFL_METHOD(WeaponMelee, Weapon, attack_melee, 2) {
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
  f.call_on(f["hitbox"_v], "hit"_v, x + f.builtin("lengthdir_x"_b, f["reach"_v], dir),
                  y + f.builtin("lengthdir_y"_b, f["reach"_v], dir), attacker, dir, hit_damage, hit_push);
  f.call_on(self, "set_cooldown"_v);
  return f.ret();
}

// WeaponMelee(zmodel, disarm_sprite, knockback, cooldown, damage, disarm_chance, reach = 0,
//             attack_range_min = 0, sound_attack, hitbox)
//   : Weapon(zmodel, disarm_sprite, knockback, cooldown, damage, disarm_chance, sound_attack,
//            reach + max(hitbox.width, hitbox.height) * 0.5, attack_range_min): the AI closes in
//   until the box's far edge can reach
KFL_CONSTRUCTOR(WeaponMelee, Weapon) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 10);
  kfl::Value& zmodel = a[0];
  kfl::Value& disarm_sprite = a[1];
  kfl::Value& knockback = a[2];
  kfl::Value& cooldown = a[3];
  kfl::Value& damage = a[4];
  kfl::Value& disarm_chance = a[5];
  kfl::Value& reach = a[6];
  kfl::Value& attack_range_min = a[7];
  kfl::Value& sound_attack = a[8];
  kfl::Value& hitbox = a[9];
  a.default_to(6, 0.0);
  a.default_to(7, 0.0);
  f.script(kfl_Script_Weapon, zmodel, disarm_sprite, knockback, cooldown, damage, disarm_chance, sound_attack,
                 reach + f.builtin("max"_b, f.get(hitbox, "width"_v), f.get(hitbox, "height"_v)) * 0.5, attack_range_min);
  f.inherit();
  f.bind_methods();
  f["reach"_v] = reach;
  f["hitbox"_v] = hitbox;
  return f.ret();
}
