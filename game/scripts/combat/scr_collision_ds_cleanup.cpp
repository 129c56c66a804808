// The script file "scr_collision_ds_cleanup": the exclusion maps and the object hierarchy
// destroyed with their lists; the globals keep the destroyed indices.
#include "game/support/kfl.h"

KFL_FILE(scr_collision_ds_cleanup)

// scr_collision_ds_cleanup()
KFL_SCRIPT(scr_collision_ds_cleanup, scr_collision_ds_cleanup) {
  kfl::Frame f(code, self, other, result);
  f.builtin("ds_map_destroy"_b, f.global("DISABLE_COLLISIONS_ID_MAP"_v));
  f.builtin("ds_map_destroy"_b, f.global("DISABLE_COLLISIONS_INDEX_MAP"_v));
  f.builtin("ds_map_destroy"_b, f.global("DISABLE_DAMAGE_INDEX_MAP"_v));
  f.builtin("ds_map_destroy"_b, f.global("OBJ_HIERARCHY"_v));
  return f.ret();
}
