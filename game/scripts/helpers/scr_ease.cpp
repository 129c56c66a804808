// The script file "scr_ease".
#include "game/support/kfl.h"

// scr_ease(start, end, t): quadratic ease-in-out over t from 0 to 1
KFL_FN(kfl_Script_scr_ease) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  KFL_L kfl::Value change = a[1] - a[0];
  KFL_L a[2] = a[2] * 2.0;
  KFL_L if (kfl::lt(a[2], 1.0)) return f.ret(change / 2.0 * a[2] * a[2] + a[0]);
  KFL_L --a[2];
  KFL_L return f.ret(-kfl::real(change) / 2.0 * (a[2] * (a[2] - 2.0) - 1.0) + a[0]);
}

KFL_BODY(kfl_GlobalScript_scr_ease) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_ease"_v, kfl_Script_scr_ease, kfl::BodyFrame::Bound);
  return f.ret();
}
