// The script file "scr_disable_collisions_delete_id": every exemption recorded under one
// instance dropped; its partners' lists keep it.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_FILE(scr_disable_collisions_delete_id)

// scr_disable_collisions_delete_id(id): whether the id had an entry
KFL_SCRIPT(scr_disable_collisions_delete_id, scr_disable_collisions_delete_id) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value L = f.builtin("ds_map_find_value"_b, f.global("DISABLE_COLLISIONS_ID_MAP"_v), a[0]);
  if (kfl::is_undefined(L)) return f.ret(false);
  if (kfl::truthy(f.builtin("ds_exists"_b, L, kfl::enums::ds_type_list))) f.builtin("ds_list_destroy"_b, L);
  f.builtin("ds_map_delete"_b, f.global("DISABLE_COLLISIONS_ID_MAP"_v), a[0]);
  return f.ret(true);
}
