// The script file "scr_draw_text_with_sprite": for now the two sprite-alignment helpers the GUI
// sprite elements and the day clock draw with. A box aligned left, centred or right (top,
// middle or bottom) on a point; any other alignment value counts as left (top).
#include "game/support/kfl.h"

KFL_FILE(scr_draw_text_with_sprite)

// scr_sprite_get_aligned_position(sprite, x = 0, y = 0, xscale = 1, yscale = 1,
//                                 halign = draw_get_halign(), valign = draw_get_valign()):
// [x, y] where the sprite, drawn by its origin with that scale, has its box aligned on (x, y)
KFL_SCRIPT(scr_sprite_get_aligned_position, scr_draw_text_with_sprite) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  KFL_L a.default_to(1, 0.0);
  KFL_L a.default_to(2, 0.0);
  KFL_L a.default_to(3, 1.0);
  KFL_L a.default_to(4, 1.0);
  KFL_L a.default_to(5, [&] { return f.builtin("draw_get_halign"_b); });
  KFL_L a.default_to(6, [&] { return f.builtin("draw_get_valign"_b); });
  KFL_L kfl::Value w = f.builtin("sprite_get_width"_b, a[0]) * a[3];
  KFL_L kfl::Value h = f.builtin("sprite_get_height"_b, a[0]) * a[4];
  KFL_L kfl::Value ox = f.builtin("sprite_get_xoffset"_b, a[0]) * a[3];
  KFL_L kfl::Value oy = f.builtin("sprite_get_yoffset"_b, a[0]) * a[4];
  kfl::Value x, y;
  KFL_L if (kfl::eq(a[5], 1.0)) x = a[1] - (w * 0.5 - ox);
  else if (kfl::eq(a[5], 2.0)) x = a[1] - (w - ox);
  else x = a[1] + ox;
  KFL_L if (kfl::eq(a[6], 1.0)) y = a[2] - (h * 0.5 - oy);
  else if (kfl::eq(a[6], 2.0)) y = a[2] - (h - oy);
  else y = a[2] + oy;
  KFL_L return f.ret(f.array(x, y));
}

// scr_draw_sprite_aligned(sprite, x = 0, y = 0, subimg = 0, xscale = 1, yscale = 1, rot = 0,
//                         colour = c_white, alpha = 1, halign = draw_get_halign(),
//                         valign = draw_get_valign()): the whole frame by its top-left corner,
// the origin playing no part
KFL_SCRIPT(scr_draw_sprite_aligned, scr_draw_text_with_sprite) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 11);
  static const double defaults[] = {0, 0, 0, 0, 1, 1, 0, 16777215, 1};
  for (int i = 1; i < 9; ++i) {
    KFL_L if (kfl::eq(a[i], kfl::undefined())) a[i] = defaults[i];
  }
  KFL_L a.default_to(9, [&] { return f.builtin("draw_get_halign"_b); });
  KFL_L a.default_to(10, [&] { return f.builtin("draw_get_valign"_b); });
  KFL_L kfl::Value w = f.builtin("sprite_get_width"_b, a[0]);
  KFL_L kfl::Value h = f.builtin("sprite_get_height"_b, a[0]);
  kfl::Value x, y;
  KFL_L if (kfl::eq(a[9], 1.0)) x = a[1] - w * a[4] * 0.5;
  else if (kfl::eq(a[9], 2.0)) x = a[1] - w * a[4];
  else x = a[1];
  KFL_L if (kfl::eq(a[10], 1.0)) y = a[2] - h * 0.5 * a[5];
  else if (kfl::eq(a[10], 2.0)) y = a[2] - h * a[5];
  else y = a[2];
  f.builtin("draw_sprite_general"_b, a[0], a[3], 0.0, 0.0, w, h, x, y, a[4], a[5], a[6], a[7], a[7], a[7], a[7],
            a[8]);
  return f.ret();
}
