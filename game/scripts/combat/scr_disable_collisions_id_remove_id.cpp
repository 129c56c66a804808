// The script file "scr_disable_collisions_id_remove_id": the exemption between two instances
// lifted.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_ds_list_delete_value);

KFL_FILE(scr_disable_collisions_id_remove_id)

// scr_disable_collisions_id_remove_id(a, b): lists left empty stay in the map
KFL_SCRIPT(scr_disable_collisions_id_remove_id, scr_disable_collisions_id_remove_id) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value La = f.builtin("ds_map_find_value"_b, f.global("DISABLE_COLLISIONS_ID_MAP"_v), a[0]);
  if (!kfl::is_undefined(La) && kfl::truthy(f.builtin("ds_exists"_b, La, kfl::enums::ds_type_list))) {
    f.script(kfl_Script_scr_ds_list_delete_value, La, a[1]);
  }
  kfl::Value Lb = f.builtin("ds_map_find_value"_b, f.global("DISABLE_COLLISIONS_ID_MAP"_v), a[1]);
  if (!kfl::is_undefined(Lb) && kfl::truthy(f.builtin("ds_exists"_b, Lb, kfl::enums::ds_type_list))) {
    f.script(kfl_Script_scr_ds_list_delete_value, Lb, a[0]);
  }
  return f.ret();
}
