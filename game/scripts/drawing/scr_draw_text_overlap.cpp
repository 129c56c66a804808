// The script file "scr_draw_text_overlap": a text over eight copies of itself in a dark colour,
// one scaled pixel away each way. It leaves the text's colour and alpha in force.
#include "game/support/kfl.h"

KFL_FILE(scr_draw_text_overlap)

// scr_draw_text_overlap(x, y, text, xscale = 1, yscale = 1, colour = 14807285,
//                       outline_colour = 1381653, alpha = 1)
KFL_SCRIPT(scr_draw_text_overlap, scr_draw_text_overlap) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& text = a[2];
  kfl::Value& xscale = a[3];
  kfl::Value& yscale = a[4];
  kfl::Value& colour = a[5];
  kfl::Value& outline_colour = a[6];
  kfl::Value& alpha = a[7];
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, 14807285.0);
  a.default_to(6, 1381653.0);
  a.default_to(7, 1.0);
  f.builtin("draw_set_colour"_b, outline_colour);
  f.builtin("draw_set_alpha"_b, alpha);
  f.builtin("draw_text_transformed"_b, x, y + yscale, text, xscale, yscale, 0.0);
  f.builtin("draw_text_transformed"_b, x, y - yscale, text, xscale, yscale, 0.0);
  f.builtin("draw_text_transformed"_b, x + xscale, y + yscale, text, xscale, yscale, 0.0);
  f.builtin("draw_text_transformed"_b, x + xscale, y - yscale, text, xscale, yscale, 0.0);
  f.builtin("draw_text_transformed"_b, x - xscale, y - yscale, text, xscale, yscale, 0.0);
  f.builtin("draw_text_transformed"_b, x - xscale, y + yscale, text, xscale, yscale, 0.0);
  f.builtin("draw_text_transformed"_b, x + xscale, y, text, xscale, yscale, 0.0);
  f.builtin("draw_text_transformed"_b, x - xscale, y, text, xscale, yscale, 0.0);
  f.builtin("draw_set_colour"_b, colour);
  f.builtin("draw_text_transformed"_b, x, y, text, xscale, yscale, 0.0);
  return f.ret();
}
