// The script file "scr_float_up_and_down": bobbing offsets on the clock.
#include "game/support/kfl.h"

// scr_float_up_and_down(speed = 0.001, amplitude = 10): a rectified sine
KFL_FN(kfl_Script_scr_float_up_and_down) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  KFL_L if (kfl::is_undefined(a[0])) a[0] = 0.001;
  KFL_L if (kfl::is_undefined(a[1])) a[1] = 10;
  KFL_L return f.ret(f.builtin("abs"_b, f.builtin("sin"_b, f.game_variable("current_time"_v) * a[0]) * a[1]));
}

// scr_float_up_and_down_alt(speed = 0.01, amplitude = 10): a raised sine, the clock times pi read as degrees
KFL_FN(kfl_Script_scr_float_up_and_down_alt) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  KFL_L if (kfl::is_undefined(a[0])) a[0] = 0.01;
  KFL_L if (kfl::is_undefined(a[1])) a[1] = 10;
  KFL_L return f.ret((f.builtin("dsin"_b, f.game_variable("current_time"_v) * a[0] * 3.141592653589793) + 1.0) * 0.5 * a[1]);
}

KFL_BODY(kfl_GlobalScript_scr_float_up_and_down) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_float_up_and_down"_v, kfl_Script_scr_float_up_and_down, kfl::BodyFrame::Bound);
  KFL_L f.bind_global("scr_float_up_and_down_alt"_v, kfl_Script_scr_float_up_and_down_alt, kfl::BodyFrame::Bound);
  return f.ret();
}
