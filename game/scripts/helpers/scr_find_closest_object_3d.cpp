// The script file "scr_find_closest_object_3d": the nearest instance within a maximum distance,
// z being each instance's own height variable.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

#include <limits>

KFL_FILE(scr_find_closest_object_3d)

// scr_find_closest_object_3d(object = all, x, y, z, maximum = infinity, excluded = noone)
KFL_SCRIPT(scr_find_closest_object_3d, scr_find_closest_object_3d) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& object = a[0];
  kfl::Value& x = a[1];
  kfl::Value& y = a[2];
  kfl::Value& z = a[3];
  kfl::Value& maximum = a[4];
  kfl::Value& excluded = a[5];
  a.default_to(0, kfl::enums::all);
  a.default_to(4, [&] { return std::numeric_limits<double>::infinity(); });
  a.default_to(5, kfl::enums::noone);
  kfl::Value queue = f.builtin("ds_priority_create"_b);
  f.builtin("ds_priority_add"_b, queue, kfl::enums::noone, 100000000);
  for (kfl::With w(f, object); w.next();) {
    kfl::Value id = f["id"_v];
    if (kfl::eq(id, excluded)) continue;
    kfl::Value distance = f.builtin("point_distance_3d"_b, f["x"_v], f["y"_v], f["z"_v], x, y, z);
    if (!kfl::le(distance, maximum)) continue;  // also a distance that cannot be compared
    f.builtin("ds_priority_add"_b, queue, id, distance);
  }
  kfl::Value closest = f.builtin("ds_priority_find_min"_b, queue);
  f.builtin("ds_priority_destroy"_b, queue);
  return f.ret(closest);
}
