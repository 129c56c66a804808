// The script file "scr_find_closest_object_var": the nearest instance whose named variable
// holds the value.
#include "game/support/kfl.h"

// scr_find_closest_object_var(object, x, y, excluded = noone, name, value)
KFL_FN(kfl_Script_scr_find_closest_object_var) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  KFL_L if (kfl::is_undefined(a[3])) a[3] = -4;
  KFL_L kfl::Value queue = f.builtin("ds_priority_create"_b);
  KFL_L f.builtin("ds_priority_add"_b, queue, -4, 100000000);
  KFL_L for (kfl::With w(f, a[0]); w.next();) {
    KFL_L kfl::Value id = f.get(f.self(), "id"_v);
    KFL_L if (kfl::ne(f.builtin("variable_instance_get"_b, id, a[4]), a[5])) continue;
    KFL_L if (kfl::eq(id, a[3])) continue;
    KFL_L f.builtin("ds_priority_add"_b, queue, id,
                    f.builtin("point_distance"_b, f.get(f.self(), "x"_v), f.get(f.self(), "y"_v), a[1], a[2]));
  }
  KFL_L kfl::Value closest = f.builtin("ds_priority_find_min"_b, queue);
  KFL_L f.builtin("ds_priority_destroy"_b, queue);
  KFL_L return f.ret(closest);
}

KFL_BODY(kfl_GlobalScript_scr_find_closest_object_var) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_find_closest_object_var"_v, kfl_Script_scr_find_closest_object_var, kfl::BodyFrame::Bound);
  return f.ret();
}
