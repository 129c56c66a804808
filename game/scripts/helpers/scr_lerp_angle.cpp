// The script file "scr_lerp_angle".
#include "game/support/kfl.h"

// scr_lerp_angle(from, to, amount): along the shorter turn; the answer is not wrapped
KFL_FN(kfl_Script_scr_lerp_angle) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L return f.ret(a[0] + f.builtin("angle_difference"_b, a[1], a[0]) * a[2]);
}

KFL_BODY(kfl_GlobalScript_scr_lerp_angle) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_lerp_angle"_v, kfl_Script_scr_lerp_angle, kfl::BodyFrame::Bound);
  return f.ret();
}
