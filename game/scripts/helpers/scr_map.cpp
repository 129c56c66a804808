// The script file "scr_map".
#include "game/support/kfl.h"

// scr_map(value, from_low, from_high, to_low, to_high): not clamped
KFL_FN(kfl_Script_scr_map) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value t = (a[0] - a[1]) / (a[2] - a[1]);
  KFL_L return f.ret(f.builtin("lerp"_b, a[3], a[4], t));
}

KFL_BODY(kfl_GlobalScript_scr_map) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_map"_v, kfl_Script_scr_map, kfl::BodyFrame::Bound);
  return f.ret();
}
