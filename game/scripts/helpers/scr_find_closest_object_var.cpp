// The script file "scr_find_closest_object_var": the nearest instance whose named variable
// holds the value (variable_instance_get: undefined where the instance has no such variable).
#include "game/scripts/helpers/scr_find_closest_object.h"

KFL_FILE(scr_find_closest_object_var)

// scr_find_closest_object_var(object, x, y, excluded = noone, name, value)
KFL_SCRIPT(scr_find_closest_object_var, scr_find_closest_object_var) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  KFL_L a.default_to(3, -4);
  KFL_L return f.ret(find_closest::InPlane(f, a[0], a[1], a[2], a[3], true, a[4], a[5]));
}
