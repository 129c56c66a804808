// The script file "scr_lerp_delta_time".
#include "game/support/kfl.h"

KFL_FILE(scr_lerp_delta_time)

// scr_lerp_delta_time(a, b, amount, frame_time): frame_time in microseconds, about a quarter
// of amount a frame at 60 frames per second; nothing clamps
KFL_SCRIPT(scr_lerp_delta_time, scr_lerp_delta_time) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("lerp"_b, a[0], a[1], a[2] * a[3] * 0.00001500015));
}
