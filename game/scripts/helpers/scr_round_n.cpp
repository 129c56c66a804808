// The script file "scr_round_n".
#include "game/support/kfl.h"

KFL_FILE(scr_round_n)

// scr_round_n(value, places = 1): halves go to the even neighbour
KFL_SCRIPT(scr_round_n, scr_round_n) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 1);
  kfl::Value scale = f.builtin("power"_b, 10.0, a[1]);
  return f.ret(f.builtin("round"_b, a[0] * scale) / scale);
}
