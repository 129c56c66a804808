// The script file "scr_ease".
#include "game/support/kfl.h"

KFL_FILE(scr_ease)

// scr_ease(start, end, t): quadratic ease-in-out over t from 0 to 1
KFL_SCRIPT(scr_ease, scr_ease) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value change = a[1] - a[0];
  a[2] = a[2] * 2.0;
  if (kfl::lt(a[2], 1.0)) return f.ret(change / 2.0 * a[2] * a[2] + a[0]);
  --a[2];
  return f.ret(-kfl::real(change) / 2.0 * (a[2] * (a[2] - 2.0) - 1.0) + a[0]);
}
