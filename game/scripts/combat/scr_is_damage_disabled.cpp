// The script file "scr_is_damage_disabled": whether two objects may not damage each other.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_ds_list_has_value);

KFL_FILE(scr_is_damage_disabled)

// scr_is_damage_disabled(a, b): object indices; one that names no object is never exempt
KFL_SCRIPT(scr_is_damage_disabled, scr_is_damage_disabled) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (!kfl::truthy(f.builtin("object_exists"_b, a[0])) || !kfl::truthy(f.builtin("object_exists"_b, a[1]))) {
    return f.ret(false);
  }
  kfl::Value L = f.builtin("ds_map_find_value"_b, f.global("DISABLE_DAMAGE_INDEX_MAP"_v), a[0]);
  if (!kfl::is_undefined(L) && kfl::truthy(f.builtin("ds_exists"_b, L, kfl::enums::ds_type_list)) &&
            kfl::truthy(f.script(kfl_Script_scr_ds_list_has_value, L, a[1]))) {
    return f.ret(true);
  }
  L = f.builtin("ds_map_find_value"_b, f.global("DISABLE_DAMAGE_INDEX_MAP"_v), a[1]);
  if (!kfl::is_undefined(L) && kfl::truthy(f.builtin("ds_exists"_b, L, kfl::enums::ds_type_list)) &&
            kfl::truthy(f.script(kfl_Script_scr_ds_list_has_value, L, a[0]))) {
    return f.ret(true);
  }
  return f.ret(false);
}
