// The script file "scr_triangle_wave".
#include "game/support/kfl.h"

// scr_triangle_wave(amplitude, period, x): 0 at 0, amplitude at half the period, 0 at the period
KFL_FN(kfl_Script_scr_triangle_wave) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value half = a[1] * 0.5;
  KFL_L kfl::Value m = f.builtin("abs"_b, a[2] % a[1] - half);
  KFL_L return f.ret(a[0] / half * (half - m));
}

KFL_BODY(kfl_GlobalScript_scr_triangle_wave) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_triangle_wave"_v, kfl_Script_scr_triangle_wave, kfl::BodyFrame::Bound);
  return f.ret();
}
