// The script file "scr_draw_sprite_overlap": a sprite over a dark copy of itself lying yscale
// pixels lower, neither rotated.
#include "game/support/kfl.h"

KFL_FILE(scr_draw_sprite_overlap)

// scr_draw_sprite_overlap(sprite, subimg = 0, x, y, xscale = 1, yscale = 1, colour = c_white, alpha = 1)
KFL_SCRIPT(scr_draw_sprite_overlap, scr_draw_sprite_overlap) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& sprite = a[0];
  kfl::Value& subimg = a[1];
  kfl::Value& x = a[2];
  kfl::Value& y = a[3];
  kfl::Value& xscale = a[4];
  kfl::Value& yscale = a[5];
  kfl::Value& colour = a[6];
  kfl::Value& alpha = a[7];
  a.default_to(1, 0.0);
  a.default_to(4, 1.0);
  a.default_to(5, 1.0);
  a.default_to(6, 16777215.0);
  a.default_to(7, 1.0);
  f.builtin("draw_sprite_ext"_b, sprite, subimg, x, y + yscale, xscale, yscale, 0.0, 1381653.0, alpha);
  f.builtin("draw_sprite_ext"_b, sprite, subimg, x, y, xscale, yscale, 0.0, colour, alpha);
  return f.ret();
}
