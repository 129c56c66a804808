// The script file "scr_find_closest_object_var": the nearest instance whose named variable
// holds the value (variable_instance_get: undefined where the instance has no such variable).
#include "game/scripts/helpers/scr_find_closest_object.h"

// scr_find_closest_object_var(object, x, y, excluded = noone, name, value)
KFL_FN(kfl_Script_scr_find_closest_object_var) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  KFL_L if (kfl::is_undefined(a[3])) a[3] = -4;
  KFL_L return f.ret(find_closest::InPlane(f, a[0], a[1], a[2], a[3], true, a[4], a[5]));
}

KFL_BODY(kfl_GlobalScript_scr_find_closest_object_var) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_find_closest_object_var"_v, kfl_Script_scr_find_closest_object_var, kfl::BodyFrame::Bound);
  return f.ret();
}
