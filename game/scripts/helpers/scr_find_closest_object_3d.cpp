// The script file "scr_find_closest_object_3d": the nearest instance within a maximum distance,
// z being each instance's own height variable.
#include "game/support/kfl.h"

#include <limits>

KFL_FILE(scr_find_closest_object_3d)

// scr_find_closest_object_3d(object = all, x, y, z, maximum = infinity, excluded = noone)
KFL_SCRIPT(scr_find_closest_object_3d, scr_find_closest_object_3d) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  KFL_L a.default_to(0, -3);
  KFL_L a.default_to(4, [&] { return std::numeric_limits<double>::infinity(); });
  KFL_L a.default_to(5, -4);
  KFL_L kfl::Value queue = f.builtin("ds_priority_create"_b);
  KFL_L f.builtin("ds_priority_add"_b, queue, -4, 100000000);
  KFL_L for (kfl::With w(f, a[0]); w.next();) {
    KFL_L kfl::Value id = f.get(f.self(), "id"_v);
    KFL_L if (kfl::eq(id, a[5])) continue;
    KFL_L kfl::Value distance = f.builtin("point_distance_3d"_b, f.get(f.self(), "x"_v), f.get(f.self(), "y"_v),
                                          f.get(f.self(), "z"_v), a[1], a[2], a[3]);
    KFL_L if (!kfl::le(distance, a[4])) continue;  // also a distance that cannot be compared
    f.builtin("ds_priority_add"_b, queue, id, distance);
  }
  KFL_L kfl::Value closest = f.builtin("ds_priority_find_min"_b, queue);
  f.builtin("ds_priority_destroy"_b, queue);
  KFL_L return f.ret(closest);
}
