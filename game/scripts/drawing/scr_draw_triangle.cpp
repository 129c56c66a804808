// The script file "scr_draw_triangle": a filled one-colour triangle whose corners lie on a
// stretched circle, the first in the direction `angle` and the others clockwise from it, drawn
// at an alpha of its own and with the draw alpha put back.
#include "game/support/kfl.h"

KFL_FILE(scr_draw_triangle)

// scr_draw_triangle(x, y, angle, radius, xscale = 1, yscale = 1, colour = c_white, alpha = 1)
KFL_SCRIPT(scr_draw_triangle, scr_draw_triangle) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  a.default_to(4, 1.0);
  a.default_to(5, 1.0);
  a.default_to(6, 16777215.0);
  a.default_to(7, 1.0);
  kfl::Value x1 = a[0] + a[3] * a[4] * f.builtin("cos"_b, f.builtin("degtorad"_b, 0.0 - a[2]));
  kfl::Value y1 = a[1] + a[3] * a[5] * f.builtin("sin"_b, f.builtin("degtorad"_b, 0.0 - a[2]));
  kfl::Value x2 = a[0] + a[3] * a[4] * f.builtin("cos"_b, f.builtin("degtorad"_b, 120.0 - a[2]));
  kfl::Value y2 = a[1] + a[3] * a[5] * f.builtin("sin"_b, f.builtin("degtorad"_b, 120.0 - a[2]));
  kfl::Value x3 = a[0] + a[3] * a[4] * f.builtin("cos"_b, f.builtin("degtorad"_b, 240.0 - a[2]));
  kfl::Value y3 = a[1] + a[3] * a[5] * f.builtin("sin"_b, f.builtin("degtorad"_b, 240.0 - a[2]));
  kfl::Value saved = f.builtin("draw_get_alpha"_b);
  f.builtin("draw_set_alpha"_b, a[7]);
  f.builtin("draw_triangle_colour"_b, x1, y1, x2, y2, x3, y3, a[6], a[6], a[6], false);
  f.builtin("draw_set_alpha"_b, saved);
  return f.ret();
}
