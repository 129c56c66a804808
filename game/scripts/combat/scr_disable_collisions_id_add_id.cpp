// The script file "scr_disable_collisions_id_add_id": two instances exempt from colliding.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

// Gives each of two instances a list in the global DISABLE_COLLISIONS_ID_MAP and enters the
// other's id in it, so the exemption can be found from either side.
KFL_DECLARE(kfl_Script_scr_ds_list_add_if_not_exists);

KFL_FILE(scr_disable_collisions_id_add_id)

// scr_disable_collisions_id_add_id(a, b): each list holds the partner once
KFL_SCRIPT(scr_disable_collisions_id_add_id, scr_disable_collisions_id_add_id) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value La = f.builtin("ds_map_find_value"_b, f.global("DISABLE_COLLISIONS_ID_MAP"_v), a[0]);
  if (kfl::is_undefined(La) || !kfl::truthy(f.builtin("ds_exists"_b, La, kfl::enums::ds_type_list))) {
    La = f.builtin("ds_list_create"_b);
    f.builtin("ds_map_replace_list"_b, f.global("DISABLE_COLLISIONS_ID_MAP"_v), a[0], La);
  }
  // This lookup has to follow the store for a[0]: if both arguments are the same id, it then finds
  // the list just made instead of creating a second one that would replace it in the map.
  kfl::Value Lb = f.builtin("ds_map_find_value"_b, f.global("DISABLE_COLLISIONS_ID_MAP"_v), a[1]);
  if (kfl::is_undefined(Lb) || !kfl::truthy(f.builtin("ds_exists"_b, Lb, kfl::enums::ds_type_list))) {
    Lb = f.builtin("ds_list_create"_b);
    f.builtin("ds_map_replace_list"_b, f.global("DISABLE_COLLISIONS_ID_MAP"_v), a[1], Lb);
  }
  f.script(kfl_Script_scr_ds_list_add_if_not_exists, La, a[1]);
  f.script(kfl_Script_scr_ds_list_add_if_not_exists, Lb, a[0]);
  return f.ret();
}
