// The script file "scr_is_approx_equal": comparisons within a tolerance. The ordering's own
// epsilon counts too, so with the default tolerance no two numbers are approximately equal.
#include "game/support/kfl.h"

KFL_FILE(scr_is_approx_equal)

// scr_is_approx_equal(a, b, tolerance = 0.00001): |a - b| - tolerance below -epsilon
KFL_SCRIPT(scr_is_approx_equal, scr_is_approx_equal) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& a_ = a[0];
  kfl::Value& b = a[1];
  kfl::Value& tolerance = a[2];
  a.default_to(2, 0.00001);
  kfl::Value d = f.builtin("abs"_b, a_ - b) - tolerance;
  return f.ret(kfl::lt(d, -f.builtin("math_get_epsilon"_b)));
}

// scr_is_approx_greater_equal(a, b, tolerance = 0.00001)
KFL_SCRIPT(scr_is_approx_greater_equal, scr_is_approx_equal) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& a_ = a[0];
  kfl::Value& b = a[1];
  kfl::Value& tolerance = a[2];
  a.default_to(2, 0.00001);
  if (kfl::ge(a_, b)) return f.ret(true);
  return f.ret(f.script(kfl_Script_scr_is_approx_equal, a_, b, tolerance));
}

// scr_is_approx_less_equal(a, b, tolerance = 0.00001)
KFL_SCRIPT(scr_is_approx_less_equal, scr_is_approx_equal) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& a_ = a[0];
  kfl::Value& b = a[1];
  kfl::Value& tolerance = a[2];
  a.default_to(2, 0.00001);
  if (kfl::le(a_, b)) return f.ret(true);
  return f.ret(f.script(kfl_Script_scr_is_approx_equal, a_, b, tolerance));
}
