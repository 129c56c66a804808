// The script file "DrawUtils": an off-screen surface made ready to draw into in one call, and
// the draw colour, alpha and alignment put back to their defaults.
#include "game/support/kfl.h"

KFL_FILE(DrawUtils)

// scr_surface_init(surface, width, height, clear_colour = 0): the surface is left pushed; the
// caller pops it. A surface of the right size is kept, but always cleared.
KFL_SCRIPT(scr_surface_init, DrawUtils) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  a.default_to(3, 0.0);
  if (kfl::truthy(f.builtin("surface_exists"_b, a[0]))) {
    if (kfl::ne(f.builtin("surface_get_width"_b, a[0]), a[1]) ||
              kfl::ne(f.builtin("surface_get_height"_b, a[0]), a[2])) {
      f.builtin("surface_resize"_b, a[0], a[1], a[2]);
    }
  } else {
    a[0] = f.builtin("surface_create"_b, a[1], a[2]);
  }
  f.builtin("surface_set_target"_b, a[0]);
  f.builtin("draw_clear_alpha"_b, a[3], 0.0);
  return f.ret(a[0]);
}

// scr_draw_reset(): the font stays
KFL_SCRIPT(scr_draw_reset, DrawUtils) {
  kfl::Frame f(code, self, other, result);
  f.builtin("draw_set_alpha"_b, 1.0);
  f.builtin("draw_set_colour"_b, 16777215.0);
  f.builtin("draw_set_halign"_b, 0.0);
  f.builtin("draw_set_valign"_b, 0.0);
  return f.ret();
}
