// The script file "scr_lerp_delta_time".
#include "game/support/kfl.h"

KFL_FILE(scr_lerp_delta_time)

// scr_lerp_delta_time(a, b, amount, frame_time): frame_time in microseconds, about a quarter
// of amount a frame at 60 frames per second; nothing clamps
KFL_SCRIPT(scr_lerp_delta_time, scr_lerp_delta_time) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref a_ = a[0];
  kfl::Ref b = a[1];
  kfl::Ref amount = a[2];
  kfl::Ref frame_time = a[3];
  return f.ret(f.builtin("lerp"_b, a_, b, amount * frame_time * 0.00001500015));
}
