// The script file "scr_draw_circle_ext": a filled circle or ellipse as one scaled image of the
// disc sprite, whose width counts as its diameter.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_FILE(scr_draw_circle_ext)

// scr_draw_circle_ext(x, y, radius, xscale = 1, yscale = 1, rot = 0, colour = draw_get_colour(),
//                     alpha = draw_get_alpha())
KFL_SCRIPT(scr_draw_circle_ext, scr_draw_circle_ext) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, 0.0);
  a.default_to(6, [&] { return f.builtin("draw_get_colour"_b); });
  a.default_to(7, [&] { return f.builtin("draw_get_alpha"_b); });
  const kfl::Value disc = kfl::asset::spr_disc;
  kfl::Value scale = (2.0 * a[2]) / f.builtin("sprite_get_width"_b, disc);
  f.builtin("draw_sprite_ext"_b, disc, 0.0, a[0], a[1], a[3] * scale, a[4] * scale, a[5], a[6], a[7]);
  return f.ret();
}
