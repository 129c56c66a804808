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
  kfl::Value& sprite = a[0];
  kfl::Value& subimg = a[1];
  kfl::Value& left = a[2];
  kfl::Value& top = a[3];
  kfl::Value& width = a[4];
  kfl::Value& height = a[5];
  kfl::Value& x_ = a[6];
  kfl::Value& y_ = a[7];
  kfl::Value& frame_width = a[8];
  kfl::Value& frame_height = a[9];
  kfl::Value& xoffset = a[10];
  kfl::Value& yoffset = a[11];
  a.default_to(1, 0.0);
  a.default_to(6, 0.0);
  a.default_to(7, 0.0);
  a.default_to(8, [&] { return f.builtin("sprite_get_width"_b, sprite); });
  a.default_to(9, [&] { return f.builtin("sprite_get_height"_b, sprite); });
  a.default_to(10, [&] { return f.builtin("sprite_get_xoffset"_b, sprite); });
  a.default_to(11, [&] { return f.builtin("sprite_get_yoffset"_b, sprite); });
  kfl::Value x = x_ + (frame_width - width) * 0.5 - xoffset;
  kfl::Value y = y_ + (frame_height - height) - yoffset;
  f.builtin("draw_sprite_part"_b, sprite, subimg, left, top, width, height, x, y);
  return f.ret();
}

// scr_draw_sprite_part_ext(sprite, subimg = 0, left, top, width, height, x = 0, y = 0,
//                          frame_width = ..., frame_height = ..., xoffset = ..., yoffset = ...,
//                          xscale = 1, yscale = 1, colour = c_white, alpha = 1): the scales
// stretch the part from its placed top-left corner
KFL_SCRIPT(scr_draw_sprite_part_ext, scr_draw_sprite_part_offset) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 16);
  kfl::Value& sprite = a[0];
  kfl::Value& subimg = a[1];
  kfl::Value& left = a[2];
  kfl::Value& top = a[3];
  kfl::Value& width = a[4];
  kfl::Value& height = a[5];
  kfl::Value& x_ = a[6];
  kfl::Value& y_ = a[7];
  kfl::Value& frame_width = a[8];
  kfl::Value& frame_height = a[9];
  kfl::Value& xoffset = a[10];
  kfl::Value& yoffset = a[11];
  kfl::Value& xscale = a[12];
  kfl::Value& yscale = a[13];
  kfl::Value& colour = a[14];
  kfl::Value& alpha = a[15];
  a.default_to(1, 0.0);
  a.default_to(6, 0.0);
  a.default_to(7, 0.0);
  a.default_to(8, [&] { return f.builtin("sprite_get_width"_b, sprite); });
  a.default_to(9, [&] { return f.builtin("sprite_get_height"_b, sprite); });
  a.default_to(10, [&] { return f.builtin("sprite_get_xoffset"_b, sprite); });
  a.default_to(11, [&] { return f.builtin("sprite_get_yoffset"_b, sprite); });
  a.default_to(12, 1.0);
  a.default_to(13, 1.0);
  a.default_to(14, 16777215.0);
  a.default_to(15, 1.0);
  kfl::Value x = x_ + (frame_width - width) * 0.5 - xoffset;
  kfl::Value y = y_ + (frame_height - height) - yoffset;
  f.builtin("draw_sprite_part_ext"_b, sprite, subimg, left, top, width, height, x, y, xscale, yscale, colour, alpha);
  return f.ret();
}
