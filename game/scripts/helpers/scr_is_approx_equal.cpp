// The script file "scr_is_approx_equal": comparisons within a tolerance. The ordering's own
// epsilon counts too, so with the default tolerance no two numbers are approximately equal.
#include "game/support/kfl.h"

KFL_FILE(scr_is_approx_equal)

// scr_is_approx_equal(a, b, tolerance = 0.00001): |a - b| - tolerance below -epsilon
KFL_SCRIPT(scr_is_approx_equal, scr_is_approx_equal) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  a.default_to(2, 0.00001);
  kfl::Value d = f.builtin("abs"_b, a[0] - a[1]) - a[2];
  return f.ret(kfl::lt(d, -f.builtin("math_get_epsilon"_b)));
}

// scr_is_approx_greater_equal(a, b, tolerance = 0.00001)
KFL_SCRIPT(scr_is_approx_greater_equal, scr_is_approx_equal) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  a.default_to(2, 0.00001);
  if (kfl::ge(a[0], a[1])) return f.ret(true);
  return f.ret(f.script(kfl_Script_scr_is_approx_equal, a[0], a[1], a[2]));
}

// scr_is_approx_less_equal(a, b, tolerance = 0.00001)
KFL_SCRIPT(scr_is_approx_less_equal, scr_is_approx_equal) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  a.default_to(2, 0.00001);
  if (kfl::le(a[0], a[1])) return f.ret(true);
  return f.ret(f.script(kfl_Script_scr_is_approx_equal, a[0], a[1], a[2]));
}
