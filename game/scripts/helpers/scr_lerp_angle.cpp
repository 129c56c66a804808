// The script file "scr_lerp_angle".
#include "game/support/kfl.h"

KFL_FILE(scr_lerp_angle)

// scr_lerp_angle(from, to, amount): along the shorter turn; the answer is not wrapped
KFL_SCRIPT(scr_lerp_angle, scr_lerp_angle) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(a[0] + f.builtin("angle_difference"_b, a[1], a[0]) * a[2]);
}
