// The script file "scr_wrap_num".
#include "game/support/kfl.h"

KFL_FILE(scr_wrap_num)

// scr_wrap_num(value, low, high): into low up to, not including, high
KFL_SCRIPT(scr_wrap_num, scr_wrap_num) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref value = a[0];
  kfl::Ref low = a[1];
  kfl::Ref high = a[2];
  kfl::Value m = (value - low) % (high - low);
  if (kfl::lt(m, 0.0)) return f.ret(m + high);
  return f.ret(m + low);
}
