// The script file "scr_draw_sprite_overlap": a sprite over a dark copy of itself lying yscale
// pixels lower, neither rotated.
#include "game/support/kfl.h"

KFL_FILE(scr_draw_sprite_overlap)

// scr_draw_sprite_overlap(sprite, subimg = 0, x, y, xscale = 1, yscale = 1, colour = c_white, alpha = 1)
KFL_SCRIPT(scr_draw_sprite_overlap, scr_draw_sprite_overlap) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  a.default_to(1, 0.0);
  a.default_to(4, 1.0);
  a.default_to(5, 1.0);
  a.default_to(6, 16777215.0);
  a.default_to(7, 1.0);
  f.builtin("draw_sprite_ext"_b, a[0], a[1], a[2], a[3] + a[5], a[4], a[5], 0.0, 1381653.0, a[7]);
  f.builtin("draw_sprite_ext"_b, a[0], a[1], a[2], a[3], a[4], a[5], 0.0, a[6], a[7]);
  return f.ret();
}
