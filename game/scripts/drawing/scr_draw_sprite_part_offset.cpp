// The script file "scr_draw_sprite_part_offset": a part of a sprite frame placed by the whole
// frame's origin, centred across the frame and resting on its bottom edge, so bottom rows cut
// at full width land where the whole frame would show them.
#include "game/support/kfl.h"

KFL_FILE(scr_draw_sprite_part_offset)

// scr_draw_sprite_part(sprite, subimg = 0, left, top, width, height, x = 0, y = 0,
//                      frame_width = sprite_get_width(sprite), frame_height = ...,
//                      xoffset = sprite_get_xoffset(sprite), yoffset = ...)
KFL_SCRIPT(scr_draw_sprite_part, scr_draw_sprite_part_offset) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 12);
  a.default_to(1, 0.0);
  a.default_to(6, 0.0);
  a.default_to(7, 0.0);
  a.default_to(8, [&] { return f.builtin("sprite_get_width"_b, a[0]); });
  a.default_to(9, [&] { return f.builtin("sprite_get_height"_b, a[0]); });
  a.default_to(10, [&] { return f.builtin("sprite_get_xoffset"_b, a[0]); });
  a.default_to(11, [&] { return f.builtin("sprite_get_yoffset"_b, a[0]); });
  kfl::Value x = a[6] + (a[8] - a[4]) * 0.5 - a[10];
  kfl::Value y = a[7] + (a[9] - a[5]) - a[11];
  f.builtin("draw_sprite_part"_b, a[0], a[1], a[2], a[3], a[4], a[5], x, y);
  return f.ret();
}

// scr_draw_sprite_part_ext(sprite, subimg = 0, left, top, width, height, x = 0, y = 0,
//                          frame_width = ..., frame_height = ..., xoffset = ..., yoffset = ...,
//                          xscale = 1, yscale = 1, colour = c_white, alpha = 1): the scales
// stretch the part from its placed top-left corner
KFL_SCRIPT(scr_draw_sprite_part_ext, scr_draw_sprite_part_offset) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 16);
  a.default_to(1, 0.0);
  a.default_to(6, 0.0);
  a.default_to(7, 0.0);
  a.default_to(8, [&] { return f.builtin("sprite_get_width"_b, a[0]); });
  a.default_to(9, [&] { return f.builtin("sprite_get_height"_b, a[0]); });
  a.default_to(10, [&] { return f.builtin("sprite_get_xoffset"_b, a[0]); });
  a.default_to(11, [&] { return f.builtin("sprite_get_yoffset"_b, a[0]); });
  a.default_to(12, 1.0);
  a.default_to(13, 1.0);
  a.default_to(14, 16777215.0);
  a.default_to(15, 1.0);
  kfl::Value x = a[6] + (a[8] - a[4]) * 0.5 - a[10];
  kfl::Value y = a[7] + (a[9] - a[5]) - a[11];
  f.builtin("draw_sprite_part_ext"_b, a[0], a[1], a[2], a[3], a[4], a[5], x, y, a[12], a[13], a[14], a[15]);
  return f.ret();
}
