// The script file "scr_draw_pill": a filled horizontal pill, two discs joined by a band as thick
// as they are wide, in one colour (black unless given, whatever the draw colour).
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_draw_circle_ext);
KFL_DECLARE(kfl_Script_scr_draw_line_ext);

KFL_FILE(scr_draw_pill)

// scr_draw_pill(x, y, width, height, xscale = 1, yscale = 1, colour = c_black, alpha = 1): width
// is the distance between the disc centres, height the pill's thickness
KFL_SCRIPT(scr_draw_pill, scr_draw_pill) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  a.default_to(4, 1.0);
  a.default_to(5, 1.0);
  a.default_to(6, 0.0);
  a.default_to(7, 1.0);
  a[2] = a[2] * a[4];
  a[3] = a[3] * a[5];
  kfl::Value half = a[2] * 0.5;
  kfl::Value radius = a[3] * 0.5;
  f.script(kfl_Script_scr_draw_circle_ext, a[0] - half, a[1], radius, 1.0, 1.0, 0.0, a[6], a[7]);
  f.script(kfl_Script_scr_draw_circle_ext, a[0] + half, a[1], radius, 1.0, 1.0, 0.0, a[6], a[7]);
  f.script(kfl_Script_scr_draw_line_ext, a[0] - half, a[1], a[0] + half, a[1], a[3], a[6], a[7]);
  return f.ret();
}
