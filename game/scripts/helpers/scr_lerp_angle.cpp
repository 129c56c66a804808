// The script file "scr_lerp_angle".
#include "game/support/kfl.h"

KFL_FILE(scr_lerp_angle)

// scr_lerp_angle(from, to, amount): along the shorter turn; the answer is not wrapped
KFL_SCRIPT(scr_lerp_angle, scr_lerp_angle) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref from = a[0];
  kfl::Ref to = a[1];
  kfl::Ref amount = a[2];
  return f.ret(from + f.builtin("angle_difference"_b, to, from) * amount);
}
