// The script file "scr_triangle_wave".
#include "game/support/kfl.h"

KFL_FILE(scr_triangle_wave)

// scr_triangle_wave(amplitude, period, x): 0 at 0, amplitude at half the period, 0 at the period
KFL_SCRIPT(scr_triangle_wave, scr_triangle_wave) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value half = a[1] * 0.5;
  kfl::Value m = f.builtin("abs"_b, a[2] % a[1] - half);
  return f.ret(a[0] / half * (half - m));
}
