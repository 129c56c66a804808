// The script file "scr_draw_bezier_style_ext": a quadratic Bezier curve as a chain of thick
// pieces with round joints at the inner points, its thickness following one of five profiles.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_draw_circle_ext);
KFL_DECLARE(kfl_Script_scr_draw_line_ext);

KFL_FILE(scr_draw_bezier_style_ext)

// scr_draw_bezier_style_ext(x1, y1, x2, y2, x3, y3, width, steps, colour, alpha, style): each
// piece has the thickness of its end point; colour and alpha pass through as given.
KFL_SCRIPT(scr_draw_bezier_style_ext, scr_draw_bezier_style_ext) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 11);
  kfl::Value& x1 = a[0];
  kfl::Value& y1 = a[1];
  kfl::Value& x2 = a[2];
  kfl::Value& y2 = a[3];
  kfl::Value& x3 = a[4];
  kfl::Value& y3 = a[5];
  kfl::Value& width = a[6];
  kfl::Value& steps = a[7];
  kfl::Value& colour = a[8];
  kfl::Value& alpha = a[9];
  kfl::Value& style = a[10];
  kfl::Value step = 1.0 / steps;
  if (!kfl::truthy(f.builtin("is_real"_b, style))) style = 1.0;
  kfl::Value prev_x = -1.0;
  kfl::Value prev_y = -1.0;
  kfl::Value t = 0.0;
  // Repeated addition, not k / steps: after ten steps of 0.1 t lies just below 1.
  for (; kfl::le(t, 1.0); t += step) {
    kfl::Value ax = f.builtin("lerp"_b, x1, x2, t);
    kfl::Value ay = f.builtin("lerp"_b, y1, y2, t);
    kfl::Value bx = f.builtin("lerp"_b, x2, x3, t);
    kfl::Value by = f.builtin("lerp"_b, y2, y3, t);
    kfl::Value px = f.builtin("lerp"_b, ax, bx, t);
    kfl::Value py = f.builtin("lerp"_b, ay, by, t);
    kfl::Value w = width;
    if (kfl::eq(style, 1.0)) {
      w = f.builtin("ceil"_b, (1.0 - t) * width);
    } else if (kfl::eq(style, 2.0)) {
      w = f.builtin("abs"_b, t - 0.5) * 2.0 * width;
    } else if (kfl::eq(style, 3.0)) {
      w = (1.0 - f.builtin("abs"_b, t - 0.5) * 2.0) * width;
    } else if (kfl::eq(style, 4.0)) {
      w = (1.0 - t) * width * 2.0;
    } else if (kfl::eq(style, 5.0)) {
      w = f.builtin("ceil"_b, (width + (1.0 - t) * width) / 2.0);
    }
    if (kfl::gt(t, 0.0) && kfl::lt(t, 1.0)) {
      f.script(kfl_Script_scr_draw_circle_ext, px, py, w / 2.0, 1.0, 1.0, 0.0, colour, alpha);
    }
    if (kfl::gt(t, 0.0)) f.script(kfl_Script_scr_draw_line_ext, prev_x, prev_y, px, py, w, colour, alpha);
    prev_x = px;
    prev_y = py;
  }
  return f.ret();
}
