// The script file "scr_circle_intersects_line": whether a line between two end points crosses
// a circle's boundary strictly between them (the roots of its parameter t in the circle's frame).
#include "game/support/kfl.h"

KFL_FILE(scr_circle_intersects_line)

// scr_circle_intersects_line(cx, cy, r, x1, y1, x2, y2)
KFL_SCRIPT(scr_circle_intersects_line, scr_circle_intersects_line) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& cx = a[0];
  kfl::Value& cy = a[1];
  kfl::Value& r = a[2];
  kfl::Value& x1 = a[3];
  kfl::Value& y1 = a[4];
  kfl::Value& x2 = a[5];
  kfl::Value& y2 = a[6];
  x1 -= cx;
  y1 -= cy;
  x2 -= cx;
  y2 -= cy;
  kfl::Value A = f.builtin("sqr"_b, x2 - x1) + f.builtin("sqr"_b, y2 - y1);
  kfl::Value B = 2.0 * (x1 * (x2 - x1) + y1 * (y2 - y1));
  kfl::Value C = f.builtin("sqr"_b, x1) + f.builtin("sqr"_b, y1) - f.builtin("sqr"_b, r);
  kfl::Value D = f.builtin("sqr"_b, B) - 4.0 * A * C;
  if (kfl::gt(D, 0.00001)) {
    kfl::Value s = f.builtin("sqrt"_b, D);
    kfl::Value t1 = (-B + s) / (2.0 * A);
    kfl::Value t2 = (-B - s) / (2.0 * A);
    if (kfl::gt(t1, 0.0) && kfl::lt(t1, 1.0)) return f.ret(true);
    if (kfl::gt(t2, 0.0) && kfl::lt(t2, 1.0)) return f.ret(true);
    return f.ret(false);
  }
  return f.ret(false);
}
