// The script file "scr_round_n".
#include "game/support/kfl.h"

// scr_round_n(value, places = 1): halves go to the even neighbour
KFL_FN(kfl_Script_scr_round_n) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  KFL_L if (kfl::is_undefined(a[1])) a[1] = 1;
  KFL_L kfl::Value scale = f.builtin("power"_b, 10.0, a[1]);
  KFL_L return f.ret(f.builtin("round"_b, a[0] * scale) / scale);
}

KFL_BODY(kfl_GlobalScript_scr_round_n) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_round_n"_v, kfl_Script_scr_round_n, kfl::BodyFrame::Bound);
  return f.ret();
}
