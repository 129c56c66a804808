// The script file "scr_is_approx_equal": comparisons within a tolerance. The ordering's own
// epsilon counts too, so with the default tolerance no two numbers are approximately equal.
#include "game/support/kfl.h"

// scr_is_approx_equal(a, b, tolerance = 0.00001): |a - b| - tolerance below -epsilon
KFL_FN(kfl_Script_scr_is_approx_equal) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  KFL_L if (kfl::is_undefined(a[2])) a[2] = 0.00001;
  KFL_L kfl::Value d = f.builtin("abs"_b, a[0] - a[1]) - a[2];
  KFL_L return f.ret(kfl::lt(d, -f.builtin("math_get_epsilon"_b)));
}

// scr_is_approx_greater_equal(a, b, tolerance = 0.00001)
KFL_FN(kfl_Script_scr_is_approx_greater_equal) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  KFL_L if (kfl::is_undefined(a[2])) a[2] = 0.00001;
  KFL_L if (kfl::ge(a[0], a[1])) return f.ret(true);
  KFL_L return f.ret(f.script(kfl_Script_scr_is_approx_equal, a[0], a[1], a[2]));
}

// scr_is_approx_less_equal(a, b, tolerance = 0.00001)
KFL_FN(kfl_Script_scr_is_approx_less_equal) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  KFL_L if (kfl::is_undefined(a[2])) a[2] = 0.00001;
  KFL_L if (kfl::le(a[0], a[1])) return f.ret(true);
  KFL_L return f.ret(f.script(kfl_Script_scr_is_approx_equal, a[0], a[1], a[2]));
}

KFL_BODY(kfl_GlobalScript_scr_is_approx_equal) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_is_approx_equal"_v, kfl_Script_scr_is_approx_equal, kfl::BodyFrame::Bound);
  KFL_L f.bind_global("scr_is_approx_greater_equal"_v, kfl_Script_scr_is_approx_greater_equal, kfl::BodyFrame::Bound);
  KFL_L f.bind_global("scr_is_approx_less_equal"_v, kfl_Script_scr_is_approx_less_equal, kfl::BodyFrame::Bound);
  return f.ret();
}
