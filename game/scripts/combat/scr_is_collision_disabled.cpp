// The script file "scr_is_collision_disabled": whether two instances may not collide. Only
// instances that carry disable_collisions take part; the object map is asked before the
// instance map.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

// Runs a chain of tests in which the first hit answers true: the instances' own disable_collisions
// flags, then the lists in the two global maps. Each map is asked from both sides, so an entry
// under either partner is enough.
KFL_DECLARE(kfl_Script_scr_ds_list_has_value);

KFL_FILE(scr_is_collision_disabled)

// scr_is_collision_disabled(a, b)
KFL_SCRIPT(scr_is_collision_disabled, scr_is_collision_disabled) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The flags are read only once both instances are known to have one; an instance without it ends
  // the call with false, even if the other's flag is true or a map lists the pair.
  if (!kfl::truthy(f.builtin("variable_instance_exists"_b, a[0], "disable_collisions"_s)) ||
            !kfl::truthy(f.builtin("variable_instance_exists"_b, a[1], "disable_collisions"_s))) {
    return f.ret(false);
  }
  if (kfl::truthy(f.get(a[0], "disable_collisions"_v)) || kfl::truthy(f.get(a[1], "disable_collisions"_v))) {
    return f.ret(true);
  }
  kfl::Value oa = f.get(a[0], "object_index"_v);
  kfl::Value ob = f.get(a[1], "object_index"_v);
  kfl::Value L = f.builtin("ds_map_find_value"_b, f.global("DISABLE_COLLISIONS_INDEX_MAP"_v), oa);
  if (!kfl::is_undefined(L) && kfl::truthy(f.builtin("ds_exists"_b, L, kfl::enums::ds_type_list)) &&
            kfl::truthy(f.script(kfl_Script_scr_ds_list_has_value, L, ob))) {
    return f.ret(true);
  }
  L = f.builtin("ds_map_find_value"_b, f.global("DISABLE_COLLISIONS_INDEX_MAP"_v), ob);
  if (!kfl::is_undefined(L) && kfl::truthy(f.builtin("ds_exists"_b, L, kfl::enums::ds_type_list)) &&
            kfl::truthy(f.script(kfl_Script_scr_ds_list_has_value, L, oa))) {
    return f.ret(true);
  }
  L = f.builtin("ds_map_find_value"_b, f.global("DISABLE_COLLISIONS_ID_MAP"_v), a[0]);
  if (!kfl::is_undefined(L) && kfl::truthy(f.builtin("ds_exists"_b, L, kfl::enums::ds_type_list)) &&
            kfl::truthy(f.script(kfl_Script_scr_ds_list_has_value, L, a[1]))) {
    return f.ret(true);
  }
  // The reverse lookup matters after scr_disable_collisions_delete_id(a[0]): that drops only the
  // entry under a[0], so the pair stays exempt while the list under a[1] still names a[0].
  L = f.builtin("ds_map_find_value"_b, f.global("DISABLE_COLLISIONS_ID_MAP"_v), a[1]);
  if (!kfl::is_undefined(L) && kfl::truthy(f.builtin("ds_exists"_b, L, kfl::enums::ds_type_list)) &&
            kfl::truthy(f.script(kfl_Script_scr_ds_list_has_value, L, a[0]))) {
    return f.ret(true);
  }
  return f.ret(false);
}
