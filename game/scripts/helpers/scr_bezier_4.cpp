// The script file "scr_bezier_4": a cubic curve drawn as a tapering thick line, with a filled
// circle at each inner joint as wide as the line there, so the pieces join without gaps.
#include "game/support/kfl.h"

KFL_FILE(scr_bezier_4)

// scr_bezier_4(x1, y1, x2, y2, x3, y3, x4, y4, width, steps, colour): leaves the draw colour set
KFL_SCRIPT(scr_bezier_4, scr_bezier_4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value step = 1.0 / a[9];
  KFL_L kfl::Value previous_x = -1;
  KFL_L kfl::Value previous_y = -1;
  KFL_L for (kfl::Value t = 0; kfl::le(t, 1.0); t += step) {
    KFL_L kfl::Value ax = f.builtin("lerp"_b, a[0], a[2], t);
    KFL_L kfl::Value ay = f.builtin("lerp"_b, a[1], a[3], t);
    KFL_L kfl::Value bx = f.builtin("lerp"_b, a[2], a[4], t);
    KFL_L kfl::Value by = f.builtin("lerp"_b, a[3], a[5], t);
    KFL_L kfl::Value cx = f.builtin("lerp"_b, a[4], a[6], t);
    KFL_L kfl::Value cy = f.builtin("lerp"_b, a[5], a[7], t);
    KFL_L kfl::Value dx = f.builtin("lerp"_b, ax, bx, t);
    KFL_L kfl::Value dy = f.builtin("lerp"_b, ay, by, t);
    KFL_L kfl::Value ex = f.builtin("lerp"_b, bx, cx, t);
    KFL_L kfl::Value ey = f.builtin("lerp"_b, by, cy, t);
    KFL_L kfl::Value x = f.builtin("lerp"_b, dx, ex, t);
    KFL_L kfl::Value y = f.builtin("lerp"_b, dy, ey, t);
    KFL_L if (kfl::gt(t, 0.0) && kfl::lt(t, 1.0)) {
      KFL_L f.builtin("draw_circle_colour"_b, x, y, a[8] - 2.0 * t, a[10], a[10], false);
    }
    KFL_L if (kfl::gt(t, 0.0)) {
      f.builtin("draw_set_colour"_b, a[10]);
      KFL_L f.builtin("draw_line_width"_b, previous_x, previous_y, x, y, 2.0 * a[8] - 4.0 * t);
    }
    KFL_L previous_x = x;
    KFL_L previous_y = y;
  }
  return f.ret();
}
