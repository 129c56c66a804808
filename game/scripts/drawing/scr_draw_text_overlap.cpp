// The script file "scr_draw_text_overlap": a text over eight copies of itself in a dark colour,
// one scaled pixel away each way. It leaves the text's colour and alpha in force.
#include "game/support/kfl.h"

KFL_FILE(scr_draw_text_overlap)

// scr_draw_text_overlap(x, y, text, xscale = 1, yscale = 1, colour = 14807285,
//                       outline_colour = 1381653, alpha = 1)
KFL_SCRIPT(scr_draw_text_overlap, scr_draw_text_overlap) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, 14807285.0);
  a.default_to(6, 1381653.0);
  a.default_to(7, 1.0);
  f.builtin("draw_set_colour"_b, a[6]);
  f.builtin("draw_set_alpha"_b, a[7]);
  f.builtin("draw_text_transformed"_b, a[0], a[1] + a[4], a[2], a[3], a[4], 0.0);
  f.builtin("draw_text_transformed"_b, a[0], a[1] - a[4], a[2], a[3], a[4], 0.0);
  f.builtin("draw_text_transformed"_b, a[0] + a[3], a[1] + a[4], a[2], a[3], a[4], 0.0);
  f.builtin("draw_text_transformed"_b, a[0] + a[3], a[1] - a[4], a[2], a[3], a[4], 0.0);
  f.builtin("draw_text_transformed"_b, a[0] - a[3], a[1] - a[4], a[2], a[3], a[4], 0.0);
  f.builtin("draw_text_transformed"_b, a[0] - a[3], a[1] + a[4], a[2], a[3], a[4], 0.0);
  f.builtin("draw_text_transformed"_b, a[0] + a[3], a[1], a[2], a[3], a[4], 0.0);
  f.builtin("draw_text_transformed"_b, a[0] - a[3], a[1], a[2], a[3], a[4], 0.0);
  f.builtin("draw_set_colour"_b, a[5]);
  f.builtin("draw_text_transformed"_b, a[0], a[1], a[2], a[3], a[4], 0.0);
  return f.ret();
}
