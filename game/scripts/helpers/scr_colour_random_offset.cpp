// The script file "scr_colour_random_offset": saturation and value drawn from a window of the
// offset's width, centred where it fits under 255 and shifted down where it does not.
#include "game/support/kfl.h"

KFL_FILE(scr_colour_random_offset)

// scr_colour_random_offset(colour, offset = 20): the hue is kept
KFL_SCRIPT(scr_colour_random_offset, scr_colour_random_offset) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  KFL_L a.default_to(1, 20);
  KFL_L kfl::Value h = f.builtin("colour_get_hue"_b, a[0]);
  KFL_L kfl::Value s = f.builtin("colour_get_saturation"_b, a[0]);
  KFL_L kfl::Value v = f.builtin("colour_get_value"_b, a[0]);
  KFL_L kfl::Value s_up = f.builtin("min"_b, 255.0 - s, a[1] * 0.5);
  KFL_L kfl::Value v_up = f.builtin("min"_b, 255.0 - v, a[1] * 0.5);
  KFL_L s = f.builtin("random_range"_b, s - (a[1] - s_up), s + s_up);
  KFL_L v = f.builtin("random_range"_b, v - (a[1] - v_up), v + v_up);
  KFL_L s = f.builtin("clamp"_b, s, 0, 255);
  KFL_L v = f.builtin("clamp"_b, v, 0, 255);
  return f.ret(f.builtin("make_colour_hsv"_b, h, s, v));
}
