// The script file "scr_draw_circle_bar": a filled sector as a fan of triangles about the
// centre, one per step of progress; angles counter-clockwise on screen from the positive x axis.
#include "game/support/kfl.h"

KFL_FILE(scr_draw_circle_bar)

// scr_draw_circle_bar(x, y, radius, divisions = 360, filled, start_angle = 90, arc = 360,
//                     winding = -1, colour = c_white, alpha = 1): the draw alpha ends at 1
// a C++ count: the segments drawn are the whole part of filled
KFL_SCRIPT(scr_draw_circle_bar, scr_draw_circle_bar) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 10);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& radius = a[2];
  kfl::Value& divisions = a[3];
  kfl::Value& filled_ = a[4];
  kfl::Value& start_angle = a[5];
  kfl::Value& arc = a[6];
  kfl::Value& winding = a[7];
  kfl::Value& colour = a[8];
  kfl::Value& alpha = a[9];
  a.default_to(3, 360.0);
  a.default_to(5, 90.0);
  a.default_to(6, 360.0);
  a.default_to(7, -1.0);
  a.default_to(8, 16777215.0);
  a.default_to(9, 1.0);
  kfl::Value step = arc / divisions * 3.141592653589793 / 180.0;
  kfl::Value angle = start_angle * 3.141592653589793 / 180.0;
  kfl::Value px = x + radius * f.builtin("cos"_b, angle);
  kfl::Value py = y - radius * f.builtin("sin"_b, angle);
  f.builtin("draw_set_alpha"_b, alpha);
  const int64_t filled = kfl::to_int(filled_);
  for (int64_t i = 0; i < filled; ++i) {
    angle += winding * step;
    kfl::Value qx = x + radius * f.builtin("cos"_b, angle);
    kfl::Value qy = y - radius * f.builtin("sin"_b, angle);
    f.builtin("draw_triangle_colour"_b, px, py, qx, qy, x, y, colour, colour, colour, false);
    px = qx;
    py = qy;
  }
  f.builtin("draw_set_alpha"_b, 1.0);
  return f.ret();
}
