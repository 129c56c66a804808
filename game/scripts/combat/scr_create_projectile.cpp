// The script file "scr_create_projectile": a projectile set flying, with the shot's damage and
// knockback added to its object's own.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_create_prop);
KFL_DECLARE(kfl_Script_scr_create_prop_ext);

KFL_FILE(scr_create_projectile)

// scr_create_projectile(x, y, z, obj, dir = irandom(359), bonus_damage = 0, speed_scale = 1, knockback = 0)
KFL_SCRIPT(scr_create_projectile, scr_create_projectile) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& obj = a[3];
  kfl::Value& dir = a[4];
  kfl::Value& bonus_damage = a[5];
  kfl::Value& speed_scale = a[6];
  kfl::Value& knockback = a[7];
  a.default_to(4, [&] { return f.builtin("irandom"_b, 359.0); });
  a.default_to(5, 0.0);
  a.default_to(6, 1.0);
  a.default_to(7, 0.0);
  kfl::Value instance = f.script(kfl_Script_scr_create_prop, x, y, z, obj);
  for (kfl::With w(f, instance); w.next();) {
    f.call_on(f["mover"_v], "set_move"_v, 0.67 * speed_scale, dir);
    f["direction"_v] = dir;
    f["bonus_damage"_v] += bonus_damage;
    f["knockback"_v] += knockback;
  }
  return f.ret(instance);
}

// scr_create_projectile_ext(x, y, z, obj, dir = irandom(359), bonus_damage = 0, speed_scale = 1,
//                           knockback = 0, settings): the settings are on it before its Create event
KFL_SCRIPT(scr_create_projectile_ext, scr_create_projectile) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& obj = a[3];
  kfl::Value& dir = a[4];
  kfl::Value& bonus_damage = a[5];
  kfl::Value& speed_scale = a[6];
  kfl::Value& knockback = a[7];
  kfl::Value& settings = a[8];
  a.default_to(4, [&] { return f.builtin("irandom"_b, 359.0); });
  a.default_to(5, 0.0);
  a.default_to(6, 1.0);
  a.default_to(7, 0.0);
  kfl::Value instance = f.script(kfl_Script_scr_create_prop_ext, x, y, z, obj, settings);
  for (kfl::With w(f, instance); w.next();) {
    f.call_on(f["mover"_v], "set_move"_v, 0.67 * speed_scale, dir);
    f["direction"_v] = dir;
    f["bonus_damage"_v] += bonus_damage;
    f["knockback"_v] += knockback;
  }
  return f.ret(instance);
}
