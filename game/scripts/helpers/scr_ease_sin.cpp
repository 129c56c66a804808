// The script file "scr_ease_sin": swings on a cosine of the clock, the same for every caller
// at the same time; one swing there and back takes 2 * room_speed^2 / speed milliseconds.
#include "game/support/kfl.h"

KFL_FILE(scr_ease_sin)

static constexpr double scr_ease_sin_pi = 3.141592653589793;

// scr_ease_sin(start, end, speed, offset = 0)
KFL_SCRIPT(scr_ease_sin, scr_ease_sin) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& start = a[0];
  kfl::Value& end = a[1];
  kfl::Value& speed = a[2];
  kfl::Value& offset = a[3];
  a.default_to(3, 0);
  kfl::Value change = end - start;
  speed = speed / f.builtin("sqr"_b, f.game_variable("room_speed"_v));
  kfl::Value phase = (f.game_variable("current_time"_v) + offset) * scr_ease_sin_pi * speed;
  return f.ret(-kfl::real(change) * 0.5 * (kfl::real(f.builtin("cos"_b, phase)) - 1.0) + start);
}

// scr_ease_sin_ext(start, end, speed, offset = 0, minimum = 0.1): never nearer 0 than minimum
KFL_SCRIPT(scr_ease_sin_ext, scr_ease_sin) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& start = a[0];
  kfl::Value& end = a[1];
  kfl::Value& speed = a[2];
  kfl::Value& offset = a[3];
  kfl::Value& minimum = a[4];
  a.default_to(3, 0);
  a.default_to(4, 0.1);
  kfl::Value v = (end - start) * -0.5 *
                       (kfl::real(f.builtin("cos"_b, (f.game_variable("current_time"_v) + offset) * scr_ease_sin_pi *
                                                         (speed / f.builtin("sqr"_b, f.game_variable("room_speed"_v))))) -
                        1.0) +
                       start;
  kfl::Value sign = kfl::le(v, 0.0) ? -1.0 : 1.0;
  return f.ret(f.builtin("max"_b, minimum, f.builtin("abs"_b, v)) * sign);
}
