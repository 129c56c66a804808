// The script file "scr_float_up_and_down": bobbing offsets on the clock.
#include "game/support/kfl.h"

KFL_FILE(scr_float_up_and_down)

// scr_float_up_and_down(speed = 0.001, amplitude = 10): a rectified sine
KFL_SCRIPT(scr_float_up_and_down, scr_float_up_and_down) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 0.001);
  a.default_to(1, 10);
  return f.ret(f.builtin("abs"_b, f.builtin("sin"_b, f.game_variable("current_time"_v) * a[0]) * a[1]));
}

// scr_float_up_and_down_alt(speed = 0.01, amplitude = 10): a raised sine, the clock times pi read as degrees
KFL_SCRIPT(scr_float_up_and_down_alt, scr_float_up_and_down) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 0.01);
  a.default_to(1, 10);
  return f.ret((f.builtin("dsin"_b, f.game_variable("current_time"_v) * a[0] * 3.141592653589793) + 1.0) * 0.5 * a[1]);
}
