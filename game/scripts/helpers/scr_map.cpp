// The script file "scr_map".
#include "game/support/kfl.h"

KFL_FILE(scr_map)

// scr_map(value, from_low, from_high, to_low, to_high): not clamped
KFL_SCRIPT(scr_map, scr_map) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value t = (a[0] - a[1]) / (a[2] - a[1]);
  return f.ret(f.builtin("lerp"_b, a[3], a[4], t));
}
