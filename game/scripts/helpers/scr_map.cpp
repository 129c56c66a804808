// The script file "scr_map".
#include "game/support/kfl.h"

KFL_FILE(scr_map)

// scr_map(value, from_low, from_high, to_low, to_high): not clamped
KFL_SCRIPT(scr_map, scr_map) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref value = a[0];
  kfl::Ref from_low = a[1];
  kfl::Ref from_high = a[2];
  kfl::Ref to_low = a[3];
  kfl::Ref to_high = a[4];
  kfl::Value t = (value - from_low) / (from_high - from_low);
  return f.ret(f.builtin("lerp"_b, to_low, to_high, t));
}
