// The script file "scr_handle_wobble": a decaying squash and stretch of the caller's sprite,
// the two scales out of phase and swinging faster while the wobble is strong.
#include "game/support/kfl.h"

KFL_FILE(scr_handle_wobble)

// scr_handle_wobble(): the caller sets up wobble, wobble_fric, min_wobble, wobble_speed,
// wobblerot and wobble_amt before the first call
KFL_SCRIPT(scr_handle_wobble, scr_handle_wobble) {
  kfl::Frame f(code, self, other, result);
  f.set(f.self(), "wobble"_v, f.get(f.self(), "wobble"_v) * f.get(f.self(), "wobble_fric"_v));
  f.set(f.self(), "wobble"_v, f.builtin("max"_b, f.get(f.self(), "min_wobble"_v), f.get(f.self(), "wobble"_v)));
  kfl::Value speed = f.get(f.self(), "wobble_speed"_v);
  f.set(f.self(), "wobblerot"_v, f.get(f.self(), "wobblerot"_v) + (speed + f.get(f.self(), "wobble"_v) * speed));
  kfl::Value amount = f.get(f.self(), "wobble_amt"_v) * f.get(f.self(), "wobble"_v);
  f.set(f.self(), "image_xscale"_v, f.builtin("lengthdir_y"_b, amount, f.get(f.self(), "wobblerot"_v)) + 1.0);
  f.set(f.self(), "image_yscale"_v,
        f.builtin("lengthdir_x"_b, amount, 30.0 - f.get(f.self(), "wobblerot"_v)) + 1.0);
  return f.ret();
}
