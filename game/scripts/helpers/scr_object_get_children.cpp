// The script file "scr_object_get_children".
#include "game/support/kfl.h"

KFL_FILE(scr_object_get_children)

// scr_object_get_children(object, copy = true): a copy the caller destroys, or with copy false
// the table's own list, to be read only
KFL_SCRIPT(scr_object_get_children, scr_object_get_children) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, true);
  kfl::Value list = f.builtin("ds_map_find_value"_b, f.global("OBJ_HIERARCHY"_v), a[0]);
  if (kfl::truthy(a[1])) {
    kfl::Value copy = f.builtin("ds_list_create"_b);
    f.builtin("ds_list_copy"_b, copy, list);
    return f.ret(copy);
  }
  return f.ret(list);
}
