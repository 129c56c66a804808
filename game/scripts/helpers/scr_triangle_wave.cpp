// The script file "scr_triangle_wave".
#include "game/support/kfl.h"

KFL_FILE(scr_triangle_wave)

// scr_triangle_wave(amplitude, period, x): 0 at 0, amplitude at half the period, 0 at the period
KFL_SCRIPT(scr_triangle_wave, scr_triangle_wave) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref amplitude = a[0];
  kfl::Ref period = a[1];
  kfl::Ref x = a[2];
  kfl::Value half = period * 0.5;
  kfl::Value m = f.builtin("abs"_b, x % period - half);
  return f.ret(amplitude / half * (half - m));
}
