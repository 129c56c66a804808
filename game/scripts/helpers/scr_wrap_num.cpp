// The script file "scr_wrap_num".
#include "game/support/kfl.h"

KFL_FILE(scr_wrap_num)

// scr_wrap_num(value, low, high): into low up to, not including, high
KFL_SCRIPT(scr_wrap_num, scr_wrap_num) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value m = (a[0] - a[1]) % (a[2] - a[1]);
  if (kfl::lt(m, 0.0)) return f.ret(m + a[2]);
  return f.ret(m + a[1]);
}
