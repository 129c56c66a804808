// The script file "scr_handle_wobble": a decaying squash and stretch of the caller's sprite,
// the two scales out of phase and swinging faster while the wobble is strong.
#include "game/support/kfl.h"

KFL_FILE(scr_handle_wobble)

// scr_handle_wobble(): the caller sets up wobble, wobble_fric, min_wobble, wobble_speed,
// wobblerot and wobble_amt before the first call
KFL_SCRIPT(scr_handle_wobble, scr_handle_wobble) {
  kfl::Frame f(code, self, other, result);
  f["wobble"_v] = f["wobble"_v] * f["wobble_fric"_v];
  f["wobble"_v] = f.builtin("max"_b, f["min_wobble"_v], f["wobble"_v]);
  kfl::Value speed = f["wobble_speed"_v];
  f["wobblerot"_v] = f["wobblerot"_v] + (speed + f["wobble"_v] * speed);
  kfl::Value amount = f["wobble_amt"_v] * f["wobble"_v];
  f["image_xscale"_v] = f.builtin("lengthdir_y"_b, amount, f["wobblerot"_v]) + 1.0;
  f["image_yscale"_v] = f.builtin("lengthdir_x"_b, amount, 30.0 - f["wobblerot"_v]) + 1.0;
  return f.ret();
}
