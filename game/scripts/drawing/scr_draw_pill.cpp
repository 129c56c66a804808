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
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& width = a[2];
  kfl::Value& height = a[3];
  kfl::Value& xscale = a[4];
  kfl::Value& yscale = a[5];
  kfl::Value& colour = a[6];
  kfl::Value& alpha = a[7];
  a.default_to(4, 1.0);
  a.default_to(5, 1.0);
  a.default_to(6, 0.0);
  a.default_to(7, 1.0);
  width = width * xscale;
  height = height * yscale;
  kfl::Value half = width * 0.5;
  kfl::Value radius = height * 0.5;
  f.script(kfl_Script_scr_draw_circle_ext, x - half, y, radius, 1.0, 1.0, 0.0, colour, alpha);
  f.script(kfl_Script_scr_draw_circle_ext, x + half, y, radius, 1.0, 1.0, 0.0, colour, alpha);
  f.script(kfl_Script_scr_draw_line_ext, x - half, y, x + half, y, height, colour, alpha);
  return f.ret();
}
