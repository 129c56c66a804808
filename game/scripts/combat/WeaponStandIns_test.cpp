// The test object of the carried weapons' game (WeaponHarness.h), the holder, and the scripts the
// weapons' tests call.
#include <gtest/gtest.h>

#include "game/scripts/combat/WeaponHarness.h"

// Unarmed until a test gives it a weapon.
KFL_EVENT(kfl_Object_obj_t_holder_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f["z"_v] = 0.0;
  f["weapon"_v] = kfl::undefined();
}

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
