// The script file "scr_find_closest_object_var": the nearest instance whose named variable
// holds the value (variable_instance_get: undefined where the instance has no such variable),
// found as scr_find_closest_object finds its instance.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_FILE(scr_find_closest_object_var)

// scr_find_closest_object_var(object, x, y, excluded = noone, name, value)
KFL_SCRIPT(scr_find_closest_object_var, scr_find_closest_object_var) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& object = a[0];
  kfl::Value& x = a[1];
  kfl::Value& y = a[2];
  kfl::Value& excluded = a[3];
  kfl::Value& name = a[4];
  kfl::Value& value = a[5];
  a.default_to(3, kfl::enums::noone);
  kfl::Value queue = f.builtin("ds_priority_create"_b);
  f.builtin("ds_priority_add"_b, queue, kfl::enums::noone, 100000000);
  for (kfl::With w(f, object); w.next();) {
    kfl::Value id = f["id"_v];
    if (kfl::ne(f.builtin("variable_instance_get"_b, id, name), value)) continue;
    if (kfl::eq(id, excluded)) continue;
    f.builtin("ds_priority_add"_b, queue, id,
              f.builtin("point_distance"_b, f["x"_v], f["y"_v], x, y));
  }
  kfl::Value closest = f.builtin("ds_priority_find_min"_b, queue);
  f.builtin("ds_priority_destroy"_b, queue);
  return f.ret(closest);
}
