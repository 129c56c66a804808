// The script file "DrawUtils": an off-screen surface made ready to draw into in one call, and
// the draw colour, alpha and alignment put back to their defaults.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_FILE(DrawUtils)

// scr_surface_init(surface, width, height, clear_colour = 0): the surface is left pushed; the
// caller pops it. A surface of the right size is kept, but always cleared.
KFL_SCRIPT(scr_surface_init, DrawUtils) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& surface = a[0];
  kfl::Value& width = a[1];
  kfl::Value& height = a[2];
  kfl::Value& clear_colour = a[3];
  a.default_to(3, 0.0);
  if (kfl::truthy(f.builtin("surface_exists"_b, surface))) {
    if (kfl::ne(f.builtin("surface_get_width"_b, surface), width) ||
              kfl::ne(f.builtin("surface_get_height"_b, surface), height)) {
      f.builtin("surface_resize"_b, surface, width, height);
    }
  } else {
    surface = f.builtin("surface_create"_b, width, height);
  }
  f.builtin("surface_set_target"_b, surface);
  f.builtin("draw_clear_alpha"_b, clear_colour, 0.0);
  return f.ret(surface);
}

// scr_draw_reset(): the font stays
KFL_SCRIPT(scr_draw_reset, DrawUtils) {
  kfl::Frame f(code, self, other, result);
  f.builtin("draw_set_alpha"_b, 1.0);
  f.builtin("draw_set_colour"_b, 16777215.0);
  f.builtin("draw_set_halign"_b, kfl::enums::fa_left);
  f.builtin("draw_set_valign"_b, kfl::enums::fa_top);
  return f.ret();
}
