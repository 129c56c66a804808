// The script file "scr_draw_line_ext": a straight band of a given thickness as one image of the
// bar sprite (1 px long, 2 px thick, origin in the middle of its left edge), stretched to the
// line's length and turned to its direction about the start point.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_FILE(scr_draw_line_ext)

// scr_draw_line_ext(x1, y1, x2, y2, width = 1, colour = draw_get_colour(), alpha = draw_get_alpha())
KFL_SCRIPT(scr_draw_line_ext, scr_draw_line_ext) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& x1 = a[0];
  kfl::Value& y1 = a[1];
  kfl::Value& x2 = a[2];
  kfl::Value& y2 = a[3];
  kfl::Value& width = a[4];
  kfl::Value& colour = a[5];
  kfl::Value& alpha = a[6];
  a.default_to(4, 1.0);
  a.default_to(5, [&] { return f.builtin("draw_get_colour"_b); });
  a.default_to(6, [&] { return f.builtin("draw_get_alpha"_b); });
  kfl::Value direction = f.builtin("point_direction"_b, x1, y1, x2, y2);
  kfl::Value length = f.builtin("point_distance"_b, x1, y1, x2, y2);
  f.builtin("draw_sprite_ext"_b, kfl::asset::spr_bar, 0.0, x1, y1, length, width * 0.5,
                  direction, colour, alpha);
  return f.ret();
}
