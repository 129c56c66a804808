// The script file "scr_circle_intersects_line": whether a line between two end points crosses
// a circle's boundary strictly between them (the roots of its parameter t in the circle's frame).
#include "game/support/kfl.h"

KFL_FILE(scr_circle_intersects_line)

// scr_circle_intersects_line(cx, cy, r, x1, y1, x2, y2)
KFL_SCRIPT(scr_circle_intersects_line, scr_circle_intersects_line) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value &x1 = a[3], &y1 = a[4], &x2 = a[5], &y2 = a[6];
  KFL_L x1 -= a[0];
  KFL_L y1 -= a[1];
  KFL_L x2 -= a[0];
  KFL_L y2 -= a[1];
  KFL_L kfl::Value A = f.builtin("sqr"_b, x2 - x1) + f.builtin("sqr"_b, y2 - y1);
  KFL_L kfl::Value B = 2.0 * (x1 * (x2 - x1) + y1 * (y2 - y1));
  KFL_L kfl::Value C = f.builtin("sqr"_b, x1) + f.builtin("sqr"_b, y1) - f.builtin("sqr"_b, a[2]);
  KFL_L kfl::Value D = f.builtin("sqr"_b, B) - 4.0 * A * C;
  KFL_L if (kfl::gt(D, 0.00001)) {
    KFL_L kfl::Value s = f.builtin("sqrt"_b, D);
    KFL_L kfl::Value t1 = (-B + s) / (2.0 * A);
    KFL_L kfl::Value t2 = (-B - s) / (2.0 * A);
    KFL_L if (kfl::gt(t1, 0.0) && kfl::lt(t1, 1.0)) return f.ret(true);
    KFL_L if (kfl::gt(t2, 0.0) && kfl::lt(t2, 1.0)) return f.ret(true);
    KFL_L return f.ret(false);
  }
  KFL_L return f.ret(false);
}
