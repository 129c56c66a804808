// The stand-in events of the carried weapons' game (WeaponHarness.h): the cannonballs' own damage
// and push and their Mover, the spawner's kill count, the holder's height.
#include <gtest/gtest.h>

#include "game/scripts/combat/WeaponHarness.h"

KFL_DECLARE(kfl_Script_Mover);

namespace weapon_testing {

// A cannonball's own: bonus_damage 1 and knockback 2, to which a shot adds; z set before Create.
static void Ball_PreCreate(kfl::EventFrame& f, CInstance* self) {
  f.set(self, "z"_v, 0.0);
  f.set(self, "bonus_damage"_v, 1.0);
  f.set(self, "knockback"_v, 2.0);
}
static void Ball_Create(kfl::EventFrame& f, CInstance* self) { f.set(self, "mover"_v, f.make(kfl_Script_Mover_code)); }

KFL_EVENT(kfl_Object_obj_t_cannonball_regular_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  Ball_PreCreate(f, self);
}
KFL_EVENT(kfl_Object_obj_t_cannonball_regular_Create_0) {
  kfl::EventFrame f(code, self, other);
  Ball_Create(f, self);
}
KFL_EVENT(kfl_Object_obj_t_cannonball_bomb_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  Ball_PreCreate(f, self);
}
KFL_EVENT(kfl_Object_obj_t_cannonball_bomb_Create_0) {
  kfl::EventFrame f(code, self, other);
  Ball_Create(f, self);
}
KFL_EVENT(kfl_Object_obj_t_cannonball_beachball_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  Ball_PreCreate(f, self);
}
KFL_EVENT(kfl_Object_obj_t_cannonball_beachball_Create_0) {
  kfl::EventFrame f(code, self, other);
  Ball_Create(f, self);
}
KFL_EVENT(kfl_Object_obj_spawn_controller_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f["wave_enemies_killed"_v] = 0.0;
}
// Unarmed until a test gives it a weapon.
KFL_EVENT(kfl_Object_obj_t_holder_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f["z"_v] = 0.0;
  f["weapon"_v] = kfl::undefined();
}

}  // namespace weapon_testing

// is_cool() in place of the attack's: counts the asks, always cool
KFL_FN(kfl_Script_t_weapon_is_cool_counted) {
  kfl::Frame f(code, self, other, result);
  f["t_is_cool_asks"_v] += 1.0;
  return f.ret(true);
}

// t_with_order(target): the ids `with` visits, in its order
KFL_FN(kfl_Script_t_with_order) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value ids = f.builtin("array_create"_b, 0.0);
  for (kfl::With w(f, a[0]); w.next();) f.builtin("array_push"_b, ids, f.get(f.self(), "id"_v));
  return f.ret(ids);
}
