// The script file "scr_draw_dotted_line": a dashed line of bar images, a dash starting every
// period (the dash length × 1.25, rounded) and the last one shortened to what is left.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_FILE(scr_draw_dotted_line)

// scr_draw_dotted_line(x1, y1, x2, y2, width = 1, dash_length, colour = c_white, alpha = 1)
KFL_SCRIPT(scr_draw_dotted_line, scr_draw_dotted_line) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& x1 = a[0];
  kfl::Value& y1 = a[1];
  kfl::Value& x2 = a[2];
  kfl::Value& y2 = a[3];
  kfl::Value& width = a[4];
  kfl::Value& dash_length = a[5];
  kfl::Value& colour = a[6];
  kfl::Value& alpha = a[7];
  a.default_to(4, 1.0);
  a.default_to(6, 16777215.0);
  a.default_to(7, 1.0);
  kfl::Value direction = f.builtin("point_direction"_b, x1, y1, x2, y2);
  kfl::Value length = f.builtin("max"_b, 1.0, f.builtin("point_distance"_b, x1, y1, x2, y2));
  kfl::Value period = f.builtin("round"_b, dash_length * 1.25);
  // A dash length too short for a period of one pixel would make the dashes endless.
  if (kfl::eq(period, 0.0)) return f.ret();
  kfl::Value count = length / period;
  const kfl::Value bar = kfl::asset::spr_bar;
  for (kfl::Value i = 0.0; kfl::lt(i, count); ++i) {
    kfl::Value t = i / count;
    kfl::Value start_x = f.builtin("lerp"_b, x1, x2, t);
    kfl::Value start_y = f.builtin("lerp"_b, y1, y2, t);
    kfl::Value dash = dash_length;
    if (kfl::ge(i + 1.0, count)) dash = dash_length * (count - i);
    f.builtin("draw_sprite_ext"_b, bar, 0.0, start_x, start_y, dash, width, direction, colour, alpha);
  }
  return f.ret();
}
