// The script file "scr_bezier_4": a cubic curve drawn as a tapering thick line, with a filled
// circle at each inner joint as wide as the line there, so the pieces join without gaps.
#include "game/support/kfl.h"

KFL_FILE(scr_bezier_4)

// scr_bezier_4(x1, y1, x2, y2, x3, y3, x4, y4, width, steps, colour): leaves the draw colour set
KFL_SCRIPT(scr_bezier_4, scr_bezier_4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x1 = a[0];
  kfl::Ref y1 = a[1];
  kfl::Ref x2 = a[2];
  kfl::Ref y2 = a[3];
  kfl::Ref x3 = a[4];
  kfl::Ref y3 = a[5];
  kfl::Ref x4 = a[6];
  kfl::Ref y4 = a[7];
  kfl::Ref width = a[8];
  kfl::Ref steps = a[9];
  kfl::Ref colour = a[10];
  kfl::Value step = 1.0 / steps;
  kfl::Value previous_x = -1;
  kfl::Value previous_y = -1;
  for (kfl::Value t = 0; kfl::le(t, 1.0); t += step) {
    kfl::Value ax = f.builtin("lerp"_b, x1, x2, t);
    kfl::Value ay = f.builtin("lerp"_b, y1, y2, t);
    kfl::Value bx = f.builtin("lerp"_b, x2, x3, t);
    kfl::Value by = f.builtin("lerp"_b, y2, y3, t);
    kfl::Value cx = f.builtin("lerp"_b, x3, x4, t);
    kfl::Value cy = f.builtin("lerp"_b, y3, y4, t);
    kfl::Value dx = f.builtin("lerp"_b, ax, bx, t);
    kfl::Value dy = f.builtin("lerp"_b, ay, by, t);
    kfl::Value ex = f.builtin("lerp"_b, bx, cx, t);
    kfl::Value ey = f.builtin("lerp"_b, by, cy, t);
    kfl::Value x = f.builtin("lerp"_b, dx, ex, t);
    kfl::Value y = f.builtin("lerp"_b, dy, ey, t);
    if (kfl::gt(t, 0.0) && kfl::lt(t, 1.0)) {
      f.builtin("draw_circle_colour"_b, x, y, width - 2.0 * t, colour, colour, false);
    }
    if (kfl::gt(t, 0.0)) {
      f.builtin("draw_set_colour"_b, colour);
      f.builtin("draw_line_width"_b, previous_x, previous_y, x, y, 2.0 * width - 4.0 * t);
    }
    previous_x = x;
    previous_y = y;
  }
  return f.ret();
}
