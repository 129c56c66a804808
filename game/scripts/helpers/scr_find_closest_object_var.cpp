// The script file "scr_find_closest_object_var": the nearest instance whose named variable
// holds the value (variable_instance_get: undefined where the instance has no such variable),
// found as scr_find_closest_object finds its instance.
#include "game/support/kfl.h"

KFL_FILE(scr_find_closest_object_var)

// scr_find_closest_object_var(object, x, y, excluded = noone, name, value)
KFL_SCRIPT(scr_find_closest_object_var, scr_find_closest_object_var) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  a.default_to(3, -4);
  kfl::Value queue = f.builtin("ds_priority_create"_b);
  f.builtin("ds_priority_add"_b, queue, -4, 100000000);
  for (kfl::With w(f, a[0]); w.next();) {
    kfl::Value id = f.get(f.self(), "id"_v);
    if (kfl::ne(f.builtin("variable_instance_get"_b, id, a[4]), a[5])) continue;
    if (kfl::eq(id, a[3])) continue;
    f.builtin("ds_priority_add"_b, queue, id,
              f.builtin("point_distance"_b, f.get(f.self(), "x"_v), f.get(f.self(), "y"_v), a[1], a[2]));
  }
  kfl::Value closest = f.builtin("ds_priority_find_min"_b, queue);
  f.builtin("ds_priority_destroy"_b, queue);
  return f.ret(closest);
}
