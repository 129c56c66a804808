// The script file "scr_lerp_delta_time".
#include "game/support/kfl.h"

// scr_lerp_delta_time(a, b, amount, frame_time): frame_time in microseconds, about a quarter
// of amount a frame at 60 frames per second; nothing clamps
KFL_FN(kfl_Script_scr_lerp_delta_time) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L return f.ret(f.builtin("lerp"_b, a[0], a[1], a[2] * a[3] * 0.00001500015));
}

KFL_BODY(kfl_GlobalScript_scr_lerp_delta_time) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_lerp_delta_time"_v, kfl_Script_scr_lerp_delta_time, kfl::BodyFrame::Bound);
  return f.ret();
}
