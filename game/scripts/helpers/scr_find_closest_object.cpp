// The script file "scr_find_closest_object": the nearest instance in the plane.
#include "game/scripts/helpers/scr_find_closest_object.h"

KFL_FILE(scr_find_closest_object)

namespace find_closest {

kfl::Value InPlane(kfl::FrameBase& f, kfl::Ref object, kfl::Ref x, kfl::Ref y, kfl::Ref excluded, bool byVariable,
                   kfl::Ref name, kfl::Ref value) {
  KFL_L kfl::Value queue = f.builtin("ds_priority_create"_b);
  KFL_L f.builtin("ds_priority_add"_b, queue, -4, 100000000);
  KFL_L for (kfl::With w(f, object); w.next();) {
    KFL_L kfl::Value id = f.get(f.self(), "id"_v);
    KFL_L if (byVariable && kfl::ne(f.builtin("variable_instance_get"_b, id, name), value)) continue;
    KFL_L if (kfl::eq(id, excluded)) continue;
    f.builtin("ds_priority_add"_b, queue, id,
                    f.builtin("point_distance"_b, f.get(f.self(), "x"_v), f.get(f.self(), "y"_v), x, y));
  }
  KFL_L kfl::Value closest = f.builtin("ds_priority_find_min"_b, queue);
  f.builtin("ds_priority_destroy"_b, queue);
  return closest;
}

}  // namespace find_closest

// scr_find_closest_object(object = all, x, y, excluded = noone)
KFL_SCRIPT(scr_find_closest_object, scr_find_closest_object) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  KFL_L a.default_to(0, -3);
  KFL_L a.default_to(3, -4);
  KFL_L return f.ret(find_closest::InPlane(f, a[0], a[1], a[2], a[3], false, a[3], a[3]));
}
