// The script file "scr_wrap_num".
#include "game/support/kfl.h"

// scr_wrap_num(value, low, high): into low up to, not including, high
KFL_FN(kfl_Script_scr_wrap_num) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value m = (a[0] - a[1]) % (a[2] - a[1]);
  KFL_L if (kfl::lt(m, 0.0)) return f.ret(m + a[2]);
  KFL_L return f.ret(m + a[1]);
}

KFL_BODY(kfl_GlobalScript_scr_wrap_num) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_wrap_num"_v, kfl_Script_scr_wrap_num, kfl::BodyFrame::Bound);
  return f.ret();
}
