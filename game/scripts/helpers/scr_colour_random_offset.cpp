// The script file "scr_colour_random_offset": saturation and value drawn from a window of the
// offset's width, centred where it fits under 255 and shifted down where it does not.
#include "game/support/kfl.h"

KFL_FILE(scr_colour_random_offset)

// scr_colour_random_offset(colour, offset = 20): the hue is kept
KFL_SCRIPT(scr_colour_random_offset, scr_colour_random_offset) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 20);
  kfl::Value h = f.builtin("colour_get_hue"_b, a[0]);
  kfl::Value s = f.builtin("colour_get_saturation"_b, a[0]);
  kfl::Value v = f.builtin("colour_get_value"_b, a[0]);
  kfl::Value s_up = f.builtin("min"_b, 255.0 - s, a[1] * 0.5);
  kfl::Value v_up = f.builtin("min"_b, 255.0 - v, a[1] * 0.5);
  s = f.builtin("random_range"_b, s - (a[1] - s_up), s + s_up);
  v = f.builtin("random_range"_b, v - (a[1] - v_up), v + v_up);
  s = f.builtin("clamp"_b, s, 0, 255);
  v = f.builtin("clamp"_b, v, 0, 255);
  return f.ret(f.builtin("make_colour_hsv"_b, h, s, v));
}
