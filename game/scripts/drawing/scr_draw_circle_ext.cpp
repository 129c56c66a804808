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
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& radius = a[2];
  kfl::Value& xscale = a[3];
  kfl::Value& yscale = a[4];
  kfl::Value& rot = a[5];
  kfl::Value& colour = a[6];
  kfl::Value& alpha = a[7];
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, 0.0);
  a.default_to(6, [&] { return f.builtin("draw_get_colour"_b); });
  a.default_to(7, [&] { return f.builtin("draw_get_alpha"_b); });
  const kfl::Value disc = kfl::asset::spr_disc;
  kfl::Value scale = (2.0 * radius) / f.builtin("sprite_get_width"_b, disc);
  f.builtin("draw_sprite_ext"_b, disc, 0.0, x, y, xscale * scale, yscale * scale, rot, colour, alpha);
  return f.ret();
}
