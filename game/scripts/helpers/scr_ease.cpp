// The script file "scr_ease".
#include "game/support/kfl.h"

KFL_FILE(scr_ease)

// scr_ease(start, end, t): quadratic ease-in-out over t from 0 to 1
KFL_SCRIPT(scr_ease, scr_ease) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& start = a[0];
  kfl::Value& end = a[1];
  kfl::Value& t = a[2];
  kfl::Value change = end - start;
  t = t * 2.0;
  if (kfl::lt(t, 1.0)) return f.ret(change / 2.0 * t * t + start);
  --t;
  return f.ret(-kfl::real(change) / 2.0 * (t * (t - 2.0) - 1.0) + start);
}
