// The script file "scr_draw_text_with_sprite": a text and a sprite frame in one aligned row,
// rows of sprites and texts, sprites aligned by a box, text anchors moved between alignments,
// and lists of aligned plain texts. Sprites are placed by their top-left corner; texts are
// drawn in the alignment in force, which the row's halign and valign must describe.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_draw_text_overlap);

KFL_FILE(scr_draw_text_with_sprite)

// scr_draw_text_with_sprite(sprite, text, x = 0, y = 0, subimg = 0, xscale = 1, yscale = 1,
//                           colour = c_white, alpha = 1, halign = draw_get_halign(),
//                           valign = draw_get_valign()): text, one space, sprite
KFL_SCRIPT(scr_draw_text_with_sprite, scr_draw_text_with_sprite) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 11);
  kfl::Value& sprite = a[0];
  kfl::Value& text = a[1];
  kfl::Value& x = a[2];
  kfl::Value& y = a[3];
  kfl::Value& subimg = a[4];
  kfl::Value& xscale = a[5];
  kfl::Value& yscale = a[6];
  kfl::Value& colour = a[7];
  kfl::Value& alpha = a[8];
  kfl::Value& halign = a[9];
  kfl::Value& valign = a[10];
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  a.default_to(6, 1.0);
  a.default_to(7, 16777215.0);
  a.default_to(8, 1.0);
  a.default_to(9, [&] { return f.builtin("draw_get_halign"_b); });
  a.default_to(10, [&] { return f.builtin("draw_get_valign"_b); });
  kfl::Value tw = f.builtin("string_width"_b, text);
  kfl::Value th = f.builtin("string_height"_b, text);
  kfl::Value sp = f.builtin("string_width"_b, " "_s) * xscale;
  kfl::Value sw = f.builtin("sprite_get_width"_b, sprite);
  kfl::Value sh = f.builtin("sprite_get_height"_b, sprite);
  kfl::Value tx = x, ty = y;
  kfl::Value sx = x + sp;
  kfl::Value sy = y;
  kfl::Value d = (sp + sw * xscale) / 2.0;
  if (kfl::eq(halign, 0.0)) {
    sx = x + sp + tw * xscale;
  } else if (kfl::eq(halign, 1.0)) {
    tx = x - d;
    sx = x + sp + tw / 2.0 * xscale - d;
  } else if (kfl::eq(halign, 2.0)) {
    sx = x + sp;
  } else {
    kfl::throw_value("ERROR scr_draw_text_with_sprite: Invalid halign constant: "_s +
                           f.builtin("string"_b, halign));
  }
  if (kfl::eq(valign, 0.0)) {
    if (kfl::gt(sh / 2.0, th / 2.0)) {
      sy = y;
      ty = y + (sh / 2.0 - th / 2.0) * yscale;
    } else {
      ty = y;
      sy = y + (th / 2.0 - sh / 2.0) * yscale;
    }
  } else if (kfl::eq(valign, 1.0)) {
    ty = y;
    sy = y + (th / 2.0 - sh) * yscale;
  } else if (kfl::eq(valign, 2.0)) {
    // The text lies above y: the sprite's bottom edge on the text's
    ty = y;
    sy = y - sh * yscale;
  } else {
    kfl::throw_value("ERROR scr_draw_text_with_sprite: Invalid valign constant: "_s +
                           f.builtin("string"_b, valign));
  }
  f.builtin("draw_sprite_part_ext"_b, sprite, subimg, 0.0, 0.0, sw, sh, sx, sy, xscale, yscale, colour, alpha);
  f.script(kfl_Script_scr_draw_text_overlap, tx, ty, text, xscale, yscale, colour, kfl::undefined(), alpha);
  return f.ret();
}

// scr_draw_sprite_with_text(sprite, text, x = 0, y = 0, subimg = 0, xscale = 1, yscale = 1,
//                           colour = c_white, alpha = 1, halign = draw_get_halign(),
//                           valign = draw_get_valign()): sprite, one space, text
KFL_SCRIPT(scr_draw_sprite_with_text, scr_draw_text_with_sprite) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 11);
  kfl::Value& sprite = a[0];
  kfl::Value& text = a[1];
  kfl::Value& x = a[2];
  kfl::Value& y = a[3];
  kfl::Value& subimg = a[4];
  kfl::Value& xscale = a[5];
  kfl::Value& yscale = a[6];
  kfl::Value& colour = a[7];
  kfl::Value& alpha = a[8];
  kfl::Value& halign = a[9];
  kfl::Value& valign = a[10];
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  a.default_to(6, 1.0);
  a.default_to(7, 16777215.0);
  a.default_to(8, 1.0);
  a.default_to(9, [&] { return f.builtin("draw_get_halign"_b); });
  a.default_to(10, [&] { return f.builtin("draw_get_valign"_b); });
  kfl::Value tw = f.builtin("string_width"_b, text);
  kfl::Value th = f.builtin("string_height"_b, text);
  kfl::Value sp = f.builtin("string_width"_b, " "_s) * xscale;
  kfl::Value sw = f.builtin("sprite_get_width"_b, sprite);
  kfl::Value sh = f.builtin("sprite_get_height"_b, sprite);
  kfl::Value tx = x, ty = y, sx = x, sy = y;
  kfl::Value d = (sp + sw * xscale) / 2.0;
  if (kfl::eq(halign, 0.0)) {
    tx = x + sw * xscale + sp;
    sx = x;
  } else if (kfl::eq(halign, 1.0)) {
    tx = x + d;
    sx = x - tw / 2.0 * xscale - d;
  } else if (kfl::eq(halign, 2.0)) {
    tx = x;
    sx = x - tw * xscale - sp - sw * xscale;
  } else {
    kfl::throw_value("ERROR scr_draw_sprite_with_text: Invalid halign constant: "_s +
                           f.builtin("string"_b, halign));
  }
  if (kfl::eq(valign, 0.0)) {
    ty = y;
    sy = y + (th / 2.0 - sh / 2.0) * yscale;
  } else if (kfl::eq(valign, 1.0)) {
    ty = y;
    sy = y + (th / 2.0 - sh) * yscale;
  } else if (kfl::eq(valign, 2.0)) {
    // The text lies above y: the sprite's bottom edge on the text's
    ty = y;
    sy = y - sh * yscale;
  } else {
    kfl::throw_value("ERROR scr_draw_sprite_with_text: Invalid valign constant: "_s +
                           f.builtin("string"_b, valign));
  }
  f.builtin("draw_sprite_part_ext"_b, sprite, subimg, 0.0, 0.0, sw, sh, sx, sy, xscale, yscale, colour, alpha);
  f.script(kfl_Script_scr_draw_text_overlap, tx, ty, text, xscale, yscale, colour, kfl::undefined(), alpha);
  return f.ret();
}

// scr_draw_sprite_with_text_double(sprite, text, x = 0, y = 0, subimg = 0, xscale = 1,
//                                  yscale = 1, colour = c_white, colour_left = colour,
//                                  colour_right = colour, alpha = 1,
//                                  halign = draw_get_halign(), valign = draw_get_valign()):
// sprite, text and the sprite mirrored, a space between each; an unknown halign leaves all
// three at x
KFL_SCRIPT(scr_draw_sprite_with_text_double, scr_draw_text_with_sprite) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 13);
  kfl::Value& sprite = a[0];
  kfl::Value& text = a[1];
  kfl::Value& x = a[2];
  kfl::Value& y = a[3];
  kfl::Value& subimg = a[4];
  kfl::Value& xscale = a[5];
  kfl::Value& yscale = a[6];
  kfl::Value& colour = a[7];
  kfl::Value& colour_left = a[8];
  kfl::Value& colour_right = a[9];
  kfl::Value& alpha = a[10];
  kfl::Value& halign = a[11];
  kfl::Value& valign = a[12];
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  a.default_to(6, 1.0);
  a.default_to(7, 16777215.0);
  a.default_to(8, colour);
  a.default_to(9, colour);
  a.default_to(10, 1.0);
  a.default_to(11, [&] { return f.builtin("draw_get_halign"_b); });
  a.default_to(12, [&] { return f.builtin("draw_get_valign"_b); });
  kfl::Value tw = f.builtin("string_width"_b, text);
  kfl::Value th = f.builtin("string_height"_b, text);
  kfl::Value sw = f.builtin("sprite_get_width"_b, sprite);
  kfl::Value sh = f.builtin("sprite_get_height"_b, sprite);
  kfl::Value gap = f.builtin("string_width"_b, " "_s) * xscale;
  kfl::Value sws = sw * xscale;
  kfl::Value left_x = x, text_x = x, right_x = x;
  if (kfl::eq(halign, 0.0)) {
    text_x = x + sws + gap;
    right_x = text_x + tw * xscale + gap + sws;
  } else if (kfl::eq(halign, 1.0)) {
    kfl::Value d = tw * 0.5 * xscale + gap + sws;
    left_x = x - d;
    right_x = x + d;
  } else if (kfl::eq(halign, 2.0)) {
    text_x = x - (gap + sws);
    left_x = text_x - tw * xscale - gap - sws;
  }
  kfl::Value sprite_y = y;
  if (kfl::eq(valign, 0.0)) {
    sprite_y = y + (th * 0.5 - sh * 0.5) * yscale;
  } else if (kfl::eq(valign, 1.0)) {
    sprite_y = y + (sh * 0.5 - th * 0.5) * yscale;
  } else if (kfl::eq(valign, 2.0)) {
    sprite_y = y + (th - th * 0.5) * yscale - (sh - sh * 0.5) * yscale;
  } else {
    kfl::throw_value("ERROR scr_draw_sprite_with_text_double: Invalid valign constant: "_s +
                           f.builtin("string"_b, valign));
  }
  f.builtin("draw_sprite_part_ext"_b, sprite, subimg, 0.0, 0.0, sw, sh, left_x, sprite_y, xscale, yscale, colour_left, alpha);
  f.script(kfl_Script_scr_draw_text_overlap, text_x, y, text, xscale, yscale, colour, kfl::undefined(), alpha);
  f.builtin("draw_sprite_part_ext"_b, sprite, subimg, 0.0, 0.0, sw, sh, right_x, sprite_y, -xscale, yscale, colour_right,
                  alpha);
  return f.ret();
}

// scr_draw_text_with_sprite_array(sprites, texts, x = 0, y = 0, subimg = 0, xscale = 1,
//                                 yscale = 1, colour = c_white, alpha = 1,
//                                 halign = draw_get_halign(), valign = draw_get_valign()):
// one text-then-sprite row per pair, rows one unscaled line of the first text apart
KFL_SCRIPT(scr_draw_text_with_sprite_array, scr_draw_text_with_sprite) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 11);
  kfl::Value& sprites = a[0];
  kfl::Value& texts = a[1];
  kfl::Value& x = a[2];
  kfl::Value& y = a[3];
  kfl::Value& subimg = a[4];
  kfl::Value& xscale = a[5];
  kfl::Value& yscale = a[6];
  kfl::Value& colour = a[7];
  kfl::Value& alpha = a[8];
  kfl::Value& halign = a[9];
  kfl::Value& valign = a[10];
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  a.default_to(6, 1.0);
  a.default_to(7, 16777215.0);
  a.default_to(8, 1.0);
  a.default_to(9, [&] { return f.builtin("draw_get_halign"_b); });
  a.default_to(10, [&] { return f.builtin("draw_get_valign"_b); });
  kfl::Value count = f.builtin("array_length"_b, sprites);
  if (kfl::ne(count, f.builtin("array_length"_b, texts)) || kfl::lt(count, 1.0)) {
    kfl::throw_value(
        "ERROR scr_draw_text_with_sprite_array: The sprites and texts arrays must be the same length and have at "
        "least one item!"_s);
  }
  kfl::Value gap = f.builtin("string_width"_b, " "_s) * xscale;
  kfl::Value lh = f.builtin("string_height"_b, kfl::at(texts, 0));
  for (kfl::Value i = 0.0; kfl::lt(i, count); ++i) {
    kfl::Value row_y = y + i * lh;
    kfl::Value sprite = kfl::at(sprites, kfl::to_int(i));
    kfl::Value text = kfl::at(texts, kfl::to_int(i));
    kfl::Value sw = f.builtin("sprite_get_width"_b, sprite);
    kfl::Value sh = f.builtin("sprite_get_height"_b, sprite);
    kfl::Value tw = f.builtin("string_width"_b, text);
    kfl::Value text_x = x;
    kfl::Value sprite_x = x + gap;
    kfl::Value sprite_y = row_y;
    if (kfl::eq(halign, 0.0)) {
      sprite_x += tw * xscale;
    } else if (kfl::eq(halign, 1.0)) {
      kfl::Value t = (gap + sw * xscale) * -0.5;
      sprite_x += tw * 0.5 * xscale + t;
      text_x += t;
    } else if (kfl::ne(halign, 2.0)) {
      kfl::throw_value("ERROR scr_draw_text_with_sprite_array: Invalid halign constant: "_s +
                             f.builtin("string"_b, halign));
    }
    if (kfl::eq(valign, 0.0)) {
      sprite_y += (lh * 0.5 - sh * 0.5) * yscale;
    } else if (kfl::eq(valign, 1.0)) {
      sprite_y += (lh * 0.5 - sh) * yscale;
    } else if (kfl::eq(valign, 2.0)) {
      // The text lies above its row's y: the sprite's bottom edge on the text's
      sprite_y -= sh * yscale;
    } else {
      kfl::throw_value("ERROR scr_draw_text_with_sprite_array: Invalid valign constant: "_s +
                             f.builtin("string"_b, valign));
    }
    f.builtin("draw_sprite_part_ext"_b, sprite, subimg, 0.0, 0.0, sw, sh, sprite_x, sprite_y, xscale, yscale, colour, alpha);
    f.script(kfl_Script_scr_draw_text_overlap, text_x, row_y, text, xscale, yscale, colour, kfl::undefined(), alpha);
  }
  return f.ret();
}

// scr_draw_sprite_aligned(sprite, x = 0, y = 0, subimg = 0, xscale = 1, yscale = 1, rot = 0,
//                         colour = c_white, alpha = 1, halign = draw_get_halign(),
//                         valign = draw_get_valign()): the whole frame by its top-left corner,
// the origin playing no part; any alignment but 1 and 2 counts as left (top)
KFL_SCRIPT(scr_draw_sprite_aligned, scr_draw_text_with_sprite) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 11);
  kfl::Value& sprite = a[0];
  kfl::Value& x_ = a[1];
  kfl::Value& y_ = a[2];
  kfl::Value& subimg = a[3];
  kfl::Value& xscale = a[4];
  kfl::Value& yscale = a[5];
  kfl::Value& rot = a[6];
  kfl::Value& colour = a[7];
  kfl::Value& alpha = a[8];
  kfl::Value& halign = a[9];
  kfl::Value& valign = a[10];
  a.default_to(1, 0.0);
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 1.0);
  a.default_to(5, 1.0);
  a.default_to(6, 0.0);
  a.default_to(7, 16777215.0);
  a.default_to(8, 1.0);
  a.default_to(9, [&] { return f.builtin("draw_get_halign"_b); });
  a.default_to(10, [&] { return f.builtin("draw_get_valign"_b); });
  kfl::Value w = f.builtin("sprite_get_width"_b, sprite);
  kfl::Value h = f.builtin("sprite_get_height"_b, sprite);
  kfl::Value x, y;
  if (kfl::eq(halign, 1.0)) x = x_ - w * xscale * 0.5;
  else if (kfl::eq(halign, 2.0)) x = x_ - w * xscale;
  else x = x_;
  if (kfl::eq(valign, 1.0)) y = y_ - h * 0.5 * yscale;
  else if (kfl::eq(valign, 2.0)) y = y_ - h * yscale;
  else y = y_;
  f.builtin("draw_sprite_general"_b, sprite, subimg, 0.0, 0.0, w, h, x, y, xscale, yscale, rot, colour, colour, colour, colour,
            alpha);
  return f.ret();
}

// scr_sprite_get_aligned_position(sprite, x = 0, y = 0, xscale = 1, yscale = 1,
//                                 halign = draw_get_halign(), valign = draw_get_valign()):
// [x, y] where the sprite, drawn by its origin with that scale, has its box aligned on (x, y)
KFL_SCRIPT(scr_sprite_get_aligned_position, scr_draw_text_with_sprite) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& sprite = a[0];
  kfl::Value& x_ = a[1];
  kfl::Value& y_ = a[2];
  kfl::Value& xscale = a[3];
  kfl::Value& yscale = a[4];
  kfl::Value& halign = a[5];
  kfl::Value& valign = a[6];
  a.default_to(1, 0.0);
  a.default_to(2, 0.0);
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, [&] { return f.builtin("draw_get_halign"_b); });
  a.default_to(6, [&] { return f.builtin("draw_get_valign"_b); });
  kfl::Value w = f.builtin("sprite_get_width"_b, sprite) * xscale;
  kfl::Value h = f.builtin("sprite_get_height"_b, sprite) * yscale;
  kfl::Value ox = f.builtin("sprite_get_xoffset"_b, sprite) * xscale;
  kfl::Value oy = f.builtin("sprite_get_yoffset"_b, sprite) * yscale;
  kfl::Value x, y;
  if (kfl::eq(halign, 1.0)) x = x_ - (w * 0.5 - ox);
  else if (kfl::eq(halign, 2.0)) x = x_ - (w - ox);
  else x = x_ + ox;
  if (kfl::eq(valign, 1.0)) y = y_ - (h * 0.5 - oy);
  else if (kfl::eq(valign, 2.0)) y = y_ - (h - oy);
  else y = y_ + oy;
  return f.ret(f.array(x, y));
}

// scr_translate_text_align(text, x, y, halign_from, valign_from, halign_to, valign_to): the
// anchor [x, y] of the text for the second alignment, the alignments as fractions of its box
KFL_SCRIPT(scr_translate_text_align, scr_draw_text_with_sprite) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref text = a[0];
  kfl::Ref x_ = a[1];
  kfl::Ref y_ = a[2];
  kfl::Ref halign_from = a[3];
  kfl::Ref valign_from = a[4];
  kfl::Ref halign_to = a[5];
  kfl::Ref valign_to = a[6];
  kfl::Value w = f.builtin("string_width"_b, text);
  kfl::Value h = f.builtin("string_height"_b, text);
  kfl::Value x = x_ + (halign_to - 0.5) * w - (halign_from - 0.5) * w;
  kfl::Value y = y_ + (valign_to - 0.5) * h - (valign_from - 0.5) * h;
  return f.ret(f.array(x, y));
}

// scr_draw_aligned_text(texts, spaces = 4): one line per pair of texts at self's position, the
// right texts ending together; self moves down a line for each
// C++ integers: the pairs are whole (length / 2)
KFL_SCRIPT(scr_draw_aligned_text, scr_draw_text_with_sprite) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 4.0);
  const int n = kfl::to_int(f.builtin("array_length"_b, a[0])) / 2;
  kfl::Value space = f.builtin("string_width"_b, " "_s);
  kfl::Value line_height = f.builtin("string_height"_b, "A"_s);
  kfl::Value widest = 0.0;
  for (int i = 0; i < n; ++i) {
    kfl::Value w = f.builtin("string_width"_b, kfl::at(a[0], i * 2 + 1));
    if (kfl::gt(w, widest)) widest = w;
  }
  for (int i = 0; i < n; ++i) {
    kfl::Value left = kfl::at(a[0], i * 2);
    kfl::Value right = kfl::at(a[0], i * 2 + 1);
    kfl::Value x0 = f["x"_v];
    kfl::Value wr = f.builtin("string_width"_b, right);
    kfl::Value wl = f.builtin("string_width"_b, left);
    f.builtin("draw_text"_b, x0, f["y"_v], left);
    f.builtin("draw_text"_b, x0 + widest - wr, f["y"_v], right);
    f.builtin("draw_text"_b, x0 + wl + (widest - wr) + a[1] * space, f["y"_v], " "_s);
    f["y"_v] += line_height;
  }
  return f.ret();
}

// scr_draw_text_centered(x, y, text, xscale = 1, yscale = 1, angle = 0, colour = c_white,
//                        alpha = 1): the point moved by the alignment in force, then the text
KFL_SCRIPT(scr_draw_text_centered, scr_draw_text_with_sprite) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& x_ = a[0];
  kfl::Value& y_ = a[1];
  kfl::Value& text = a[2];
  kfl::Value& xscale = a[3];
  kfl::Value& yscale = a[4];
  kfl::Value& angle = a[5];
  kfl::Value& colour = a[6];
  kfl::Value& alpha = a[7];
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, 0.0);
  a.default_to(6, 16777215.0);
  a.default_to(7, 1.0);
  kfl::Value tw = f.builtin("string_width"_b, text);
  kfl::Value th = f.builtin("string_height"_b, text);
  kfl::Value x = x_, y = y_;
  kfl::Value halign = f.builtin("draw_get_halign"_b);
  if (kfl::eq(halign, 1.0)) x = x_ - tw * xscale * 0.5;
  else if (kfl::eq(halign, 0.0)) x = x_ + tw * xscale;
  kfl::Value valign = f.builtin("draw_get_valign"_b);
  if (kfl::eq(valign, 1.0)) y = y_ - th * yscale * 0.5;
  else if (kfl::eq(valign, 2.0)) y = y_ - th * yscale;
  f.builtin("draw_text_transformed_colour"_b, x, y, text, xscale, yscale, angle, colour, colour, colour, colour, alpha);
  return f.ret();
}
