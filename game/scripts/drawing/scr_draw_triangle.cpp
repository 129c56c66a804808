// The script file "scr_draw_triangle": a filled one-colour triangle whose corners lie on a
// stretched circle, the first in the direction `angle` and the others clockwise from it, drawn
// at an alpha of its own and with the draw alpha put back.
#include "game/support/kfl.h"

KFL_FILE(scr_draw_triangle)

// scr_draw_triangle(x, y, angle, radius, xscale = 1, yscale = 1, colour = c_white, alpha = 1)
KFL_SCRIPT(scr_draw_triangle, scr_draw_triangle) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& angle = a[2];
  kfl::Value& radius = a[3];
  kfl::Value& xscale = a[4];
  kfl::Value& yscale = a[5];
  kfl::Value& colour = a[6];
  kfl::Value& alpha = a[7];
  a.default_to(4, 1.0);
  a.default_to(5, 1.0);
  a.default_to(6, 16777215.0);
  a.default_to(7, 1.0);
  kfl::Value x1 = x + radius * xscale * f.builtin("cos"_b, f.builtin("degtorad"_b, 0.0 - angle));
  kfl::Value y1 = y + radius * yscale * f.builtin("sin"_b, f.builtin("degtorad"_b, 0.0 - angle));
  kfl::Value x2 = x + radius * xscale * f.builtin("cos"_b, f.builtin("degtorad"_b, 120.0 - angle));
  kfl::Value y2 = y + radius * yscale * f.builtin("sin"_b, f.builtin("degtorad"_b, 120.0 - angle));
  kfl::Value x3 = x + radius * xscale * f.builtin("cos"_b, f.builtin("degtorad"_b, 240.0 - angle));
  kfl::Value y3 = y + radius * yscale * f.builtin("sin"_b, f.builtin("degtorad"_b, 240.0 - angle));
  kfl::Value saved = f.builtin("draw_get_alpha"_b);
  f.builtin("draw_set_alpha"_b, alpha);
  f.builtin("draw_triangle_colour"_b, x1, y1, x2, y2, x3, y3, colour, colour, colour, false);
  f.builtin("draw_set_alpha"_b, saved);
  return f.ret();
}
