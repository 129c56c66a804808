// The script file "scr_find_closest_object": the nearest instance in the plane, other than the
// one excluded, ranked in a queue that holds noone at 100000000 first, so that noone answers
// when nothing nearer is added. The queue is destroyed before returning.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_FILE(scr_find_closest_object)

// scr_find_closest_object(object = all, x, y, excluded = noone)
KFL_SCRIPT(scr_find_closest_object, scr_find_closest_object) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& object = a[0];
  kfl::Value& x = a[1];
  kfl::Value& y = a[2];
  kfl::Value& excluded = a[3];
  a.default_to(0, kfl::enums::all);
  a.default_to(3, kfl::enums::noone);
  kfl::Value queue = f.builtin("ds_priority_create"_b);
  f.builtin("ds_priority_add"_b, queue, kfl::enums::noone, 100000000);
  for (kfl::With w(f, object); w.next();) {
    kfl::Value id = f["id"_v];
    if (kfl::eq(id, excluded)) continue;
    f.builtin("ds_priority_add"_b, queue, id,
              f.builtin("point_distance"_b, f["x"_v], f["y"_v], x, y));
  }
  kfl::Value closest = f.builtin("ds_priority_find_min"_b, queue);
  f.builtin("ds_priority_destroy"_b, queue);
  return f.ret(closest);
}
