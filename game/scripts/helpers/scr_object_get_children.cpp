// The script file "scr_object_get_children".
#include "game/support/kfl.h"

// scr_object_get_children(object, copy = true): a copy the caller destroys, or with copy false
// the table's own list, to be read only
KFL_FN(kfl_Script_scr_object_get_children) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  KFL_L if (kfl::is_undefined(a[1])) a[1] = true;
  KFL_L kfl::Value list = f.builtin("ds_map_find_value"_b, f.global("OBJ_HIERARCHY"_v), a[0]);
  KFL_L if (kfl::truthy(a[1])) {
    KFL_L kfl::Value copy = f.builtin("ds_list_create"_b);
    KFL_L f.builtin("ds_list_copy"_b, copy, list);
    KFL_L return f.ret(copy);
  }
  KFL_L return f.ret(list);
}

KFL_BODY(kfl_GlobalScript_scr_object_get_children) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_object_get_children"_v, kfl_Script_scr_object_get_children, kfl::BodyFrame::Bound);
  return f.ret();
}
