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
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  a.default_to(6, 1.0);
  a.default_to(7, 16777215.0);
  a.default_to(8, 1.0);
  a.default_to(9, [&] { return f.builtin("draw_get_halign"_b); });
  a.default_to(10, [&] { return f.builtin("draw_get_valign"_b); });
  kfl::Value tw = f.builtin("string_width"_b, a[1]);
  kfl::Value th = f.builtin("string_height"_b, a[1]);
  kfl::Value sp = f.builtin("string_width"_b, " "_s) * a[5];
  kfl::Value sw = f.builtin("sprite_get_width"_b, a[0]);
  kfl::Value sh = f.builtin("sprite_get_height"_b, a[0]);
  kfl::Value tx = a[2], ty = a[3];
  kfl::Value sx = a[2] + sp;
  kfl::Value sy = a[3];
  kfl::Value d = (sp + sw * a[5]) / 2.0;
  if (kfl::eq(a[9], 0.0)) {
    sx = a[2] + sp + tw * a[5];
  } else if (kfl::eq(a[9], 1.0)) {
    tx = a[2] - d;
    sx = a[2] + sp + tw / 2.0 * a[5] - d;
  } else if (kfl::eq(a[9], 2.0)) {
    sx = a[2] + sp;
  } else {
    kfl::throw_value("ERROR scr_draw_text_with_sprite: Invalid halign constant: "_s +
                           f.builtin("string"_b, a[9]));
  }
  if (kfl::eq(a[10], 0.0)) {
    if (kfl::gt(sh / 2.0, th / 2.0)) {
      sy = a[3];
      ty = a[3] + (sh / 2.0 - th / 2.0) * a[6];
    } else {
      ty = a[3];
      sy = a[3] + (th / 2.0 - sh / 2.0) * a[6];
    }
  } else if (kfl::eq(a[10], 1.0)) {
    ty = a[3];
    sy = a[3] + (th / 2.0 - sh) * a[6];
  } else if (kfl::eq(a[10], 2.0)) {
    // The text lies above y: the sprite's bottom edge on the text's
    ty = a[3];
    sy = a[3] - sh * a[6];
  } else {
    kfl::throw_value("ERROR scr_draw_text_with_sprite: Invalid valign constant: "_s +
                           f.builtin("string"_b, a[10]));
  }
  f.builtin("draw_sprite_part_ext"_b, a[0], a[4], 0.0, 0.0, sw, sh, sx, sy, a[5], a[6], a[7], a[8]);
  f.script(kfl_Script_scr_draw_text_overlap, tx, ty, a[1], a[5], a[6], a[7], kfl::undefined(), a[8]);
  return f.ret();
}

// scr_draw_sprite_with_text(sprite, text, x = 0, y = 0, subimg = 0, xscale = 1, yscale = 1,
//                           colour = c_white, alpha = 1, halign = draw_get_halign(),
//                           valign = draw_get_valign()): sprite, one space, text
KFL_SCRIPT(scr_draw_sprite_with_text, scr_draw_text_with_sprite) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 11);
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  a.default_to(6, 1.0);
  a.default_to(7, 16777215.0);
  a.default_to(8, 1.0);
  a.default_to(9, [&] { return f.builtin("draw_get_halign"_b); });
  a.default_to(10, [&] { return f.builtin("draw_get_valign"_b); });
  kfl::Value tw = f.builtin("string_width"_b, a[1]);
  kfl::Value th = f.builtin("string_height"_b, a[1]);
  kfl::Value sp = f.builtin("string_width"_b, " "_s) * a[5];
  kfl::Value sw = f.builtin("sprite_get_width"_b, a[0]);
  kfl::Value sh = f.builtin("sprite_get_height"_b, a[0]);
  kfl::Value tx = a[2], ty = a[3], sx = a[2], sy = a[3];
  kfl::Value d = (sp + sw * a[5]) / 2.0;
  if (kfl::eq(a[9], 0.0)) {
    tx = a[2] + sw * a[5] + sp;
    sx = a[2];
  } else if (kfl::eq(a[9], 1.0)) {
    tx = a[2] + d;
    sx = a[2] - tw / 2.0 * a[5] - d;
  } else if (kfl::eq(a[9], 2.0)) {
    tx = a[2];
    sx = a[2] - tw * a[5] - sp - sw * a[5];
  } else {
    kfl::throw_value("ERROR scr_draw_sprite_with_text: Invalid halign constant: "_s +
                           f.builtin("string"_b, a[9]));
  }
  if (kfl::eq(a[10], 0.0)) {
    ty = a[3];
    sy = a[3] + (th / 2.0 - sh / 2.0) * a[6];
  } else if (kfl::eq(a[10], 1.0)) {
    ty = a[3];
    sy = a[3] + (th / 2.0 - sh) * a[6];
  } else if (kfl::eq(a[10], 2.0)) {
    // The text lies above y: the sprite's bottom edge on the text's
    ty = a[3];
    sy = a[3] - sh * a[6];
  } else {
    kfl::throw_value("ERROR scr_draw_sprite_with_text: Invalid valign constant: "_s +
                           f.builtin("string"_b, a[10]));
  }
  f.builtin("draw_sprite_part_ext"_b, a[0], a[4], 0.0, 0.0, sw, sh, sx, sy, a[5], a[6], a[7], a[8]);
  f.script(kfl_Script_scr_draw_text_overlap, tx, ty, a[1], a[5], a[6], a[7], kfl::undefined(), a[8]);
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
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  a.default_to(6, 1.0);
  a.default_to(7, 16777215.0);
  a.default_to(8, a[7]);
  a.default_to(9, a[7]);
  a.default_to(10, 1.0);
  a.default_to(11, [&] { return f.builtin("draw_get_halign"_b); });
  a.default_to(12, [&] { return f.builtin("draw_get_valign"_b); });
  kfl::Value tw = f.builtin("string_width"_b, a[1]);
  kfl::Value th = f.builtin("string_height"_b, a[1]);
  kfl::Value sw = f.builtin("sprite_get_width"_b, a[0]);
  kfl::Value sh = f.builtin("sprite_get_height"_b, a[0]);
  kfl::Value gap = f.builtin("string_width"_b, " "_s) * a[5];
  kfl::Value sws = sw * a[5];
  kfl::Value left_x = a[2], text_x = a[2], right_x = a[2];
  if (kfl::eq(a[11], 0.0)) {
    text_x = a[2] + sws + gap;
    right_x = text_x + tw * a[5] + gap + sws;
  } else if (kfl::eq(a[11], 1.0)) {
    kfl::Value d = tw * 0.5 * a[5] + gap + sws;
    left_x = a[2] - d;
    right_x = a[2] + d;
  } else if (kfl::eq(a[11], 2.0)) {
    text_x = a[2] - (gap + sws);
    left_x = text_x - tw * a[5] - gap - sws;
  }
  kfl::Value sprite_y = a[3];
  if (kfl::eq(a[12], 0.0)) {
    sprite_y = a[3] + (th * 0.5 - sh * 0.5) * a[6];
  } else if (kfl::eq(a[12], 1.0)) {
    sprite_y = a[3] + (sh * 0.5 - th * 0.5) * a[6];
  } else if (kfl::eq(a[12], 2.0)) {
    sprite_y = a[3] + (th - th * 0.5) * a[6] - (sh - sh * 0.5) * a[6];
  } else {
    kfl::throw_value("ERROR scr_draw_sprite_with_text_double: Invalid valign constant: "_s +
                           f.builtin("string"_b, a[12]));
  }
  f.builtin("draw_sprite_part_ext"_b, a[0], a[4], 0.0, 0.0, sw, sh, left_x, sprite_y, a[5], a[6], a[8], a[10]);
  f.script(kfl_Script_scr_draw_text_overlap, text_x, a[3], a[1], a[5], a[6], a[7], kfl::undefined(), a[10]);
  f.builtin("draw_sprite_part_ext"_b, a[0], a[4], 0.0, 0.0, sw, sh, right_x, sprite_y, -a[5], a[6], a[9],
                  a[10]);
  return f.ret();
}

// scr_draw_text_with_sprite_array(sprites, texts, x = 0, y = 0, subimg = 0, xscale = 1,
//                                 yscale = 1, colour = c_white, alpha = 1,
//                                 halign = draw_get_halign(), valign = draw_get_valign()):
// one text-then-sprite row per pair, rows one unscaled line of the first text apart
KFL_SCRIPT(scr_draw_text_with_sprite_array, scr_draw_text_with_sprite) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 11);
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  a.default_to(6, 1.0);
  a.default_to(7, 16777215.0);
  a.default_to(8, 1.0);
  a.default_to(9, [&] { return f.builtin("draw_get_halign"_b); });
  a.default_to(10, [&] { return f.builtin("draw_get_valign"_b); });
  kfl::Value count = f.builtin("array_length"_b, a[0]);
  if (kfl::ne(count, f.builtin("array_length"_b, a[1])) || kfl::lt(count, 1.0)) {
    kfl::throw_value(
        "ERROR scr_draw_text_with_sprite_array: The sprites and texts arrays must be the same length and have at "
        "least one item!"_s);
  }
  kfl::Value gap = f.builtin("string_width"_b, " "_s) * a[5];
  kfl::Value lh = f.builtin("string_height"_b, kfl::at(a[1], 0));
  const int n = kfl::to_int(count);
  for (int i = 0; i < n; ++i) {
    kfl::Value row_y = a[3] + static_cast<double>(i) * lh;
    kfl::Value sprite = kfl::at(a[0], i);
    kfl::Value text = kfl::at(a[1], i);
    kfl::Value sw = f.builtin("sprite_get_width"_b, sprite);
    kfl::Value sh = f.builtin("sprite_get_height"_b, sprite);
    kfl::Value tw = f.builtin("string_width"_b, text);
    kfl::Value text_x = a[2];
    kfl::Value sprite_x = a[2] + gap;
    kfl::Value sprite_y = row_y;
    if (kfl::eq(a[9], 0.0)) {
      sprite_x += tw * a[5];
    } else if (kfl::eq(a[9], 1.0)) {
      kfl::Value t = (gap + sw * a[5]) * -0.5;
      sprite_x += tw * 0.5 * a[5] + t;
      text_x += t;
    } else if (kfl::ne(a[9], 2.0)) {
      kfl::throw_value("ERROR scr_draw_text_with_sprite_array: Invalid halign constant: "_s +
                             f.builtin("string"_b, a[9]));
    }
    if (kfl::eq(a[10], 0.0)) {
      sprite_y += (lh * 0.5 - sh * 0.5) * a[6];
    } else if (kfl::eq(a[10], 1.0)) {
      sprite_y += (lh * 0.5 - sh) * a[6];
    } else if (kfl::eq(a[10], 2.0)) {
      // The text lies above its row's y: the sprite's bottom edge on the text's
      sprite_y -= sh * a[6];
    } else {
      kfl::throw_value("ERROR scr_draw_text_with_sprite_array: Invalid valign constant: "_s +
                             f.builtin("string"_b, a[10]));
    }
    f.builtin("draw_sprite_part_ext"_b, sprite, a[4], 0.0, 0.0, sw, sh, sprite_x, sprite_y, a[5], a[6], a[7], a[8]);
    f.script(kfl_Script_scr_draw_text_overlap, text_x, row_y, text, a[5], a[6], a[7], kfl::undefined(), a[8]);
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
  kfl::Value w = f.builtin("sprite_get_width"_b, a[0]);
  kfl::Value h = f.builtin("sprite_get_height"_b, a[0]);
  kfl::Value x, y;
  if (kfl::eq(a[9], 1.0)) x = a[1] - w * a[4] * 0.5;
  else if (kfl::eq(a[9], 2.0)) x = a[1] - w * a[4];
  else x = a[1];
  if (kfl::eq(a[10], 1.0)) y = a[2] - h * 0.5 * a[5];
  else if (kfl::eq(a[10], 2.0)) y = a[2] - h * a[5];
  else y = a[2];
  f.builtin("draw_sprite_general"_b, a[0], a[3], 0.0, 0.0, w, h, x, y, a[4], a[5], a[6], a[7], a[7], a[7], a[7],
            a[8]);
  return f.ret();
}

// scr_sprite_get_aligned_position(sprite, x = 0, y = 0, xscale = 1, yscale = 1,
//                                 halign = draw_get_halign(), valign = draw_get_valign()):
// [x, y] where the sprite, drawn by its origin with that scale, has its box aligned on (x, y)
KFL_SCRIPT(scr_sprite_get_aligned_position, scr_draw_text_with_sprite) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  a.default_to(1, 0.0);
  a.default_to(2, 0.0);
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, [&] { return f.builtin("draw_get_halign"_b); });
  a.default_to(6, [&] { return f.builtin("draw_get_valign"_b); });
  kfl::Value w = f.builtin("sprite_get_width"_b, a[0]) * a[3];
  kfl::Value h = f.builtin("sprite_get_height"_b, a[0]) * a[4];
  kfl::Value ox = f.builtin("sprite_get_xoffset"_b, a[0]) * a[3];
  kfl::Value oy = f.builtin("sprite_get_yoffset"_b, a[0]) * a[4];
  kfl::Value x, y;
  if (kfl::eq(a[5], 1.0)) x = a[1] - (w * 0.5 - ox);
  else if (kfl::eq(a[5], 2.0)) x = a[1] - (w - ox);
  else x = a[1] + ox;
  if (kfl::eq(a[6], 1.0)) y = a[2] - (h * 0.5 - oy);
  else if (kfl::eq(a[6], 2.0)) y = a[2] - (h - oy);
  else y = a[2] + oy;
  return f.ret(f.array(x, y));
}

// scr_translate_text_align(text, x, y, halign_from, valign_from, halign_to, valign_to): the
// anchor [x, y] of the text for the second alignment, the alignments as fractions of its box
KFL_SCRIPT(scr_translate_text_align, scr_draw_text_with_sprite) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value w = f.builtin("string_width"_b, a[0]);
  kfl::Value h = f.builtin("string_height"_b, a[0]);
  kfl::Value x = a[1] + (a[5] - 0.5) * w - (a[3] - 0.5) * w;
  kfl::Value y = a[2] + (a[6] - 0.5) * h - (a[4] - 0.5) * h;
  return f.ret(f.array(x, y));
}

// scr_draw_aligned_text(texts, spaces = 4): one line per pair of texts at self's position, the
// right texts ending together; self moves down a line for each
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
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, 0.0);
  a.default_to(6, 16777215.0);
  a.default_to(7, 1.0);
  kfl::Value tw = f.builtin("string_width"_b, a[2]);
  kfl::Value th = f.builtin("string_height"_b, a[2]);
  kfl::Value x = a[0], y = a[1];
  kfl::Value halign = f.builtin("draw_get_halign"_b);
  if (kfl::eq(halign, 1.0)) x = a[0] - tw * a[3] * 0.5;
  else if (kfl::eq(halign, 0.0)) x = a[0] + tw * a[3];
  kfl::Value valign = f.builtin("draw_get_valign"_b);
  if (kfl::eq(valign, 1.0)) y = a[1] - th * a[4] * 0.5;
  else if (kfl::eq(valign, 2.0)) y = a[1] - th * a[4];
  f.builtin("draw_text_transformed_colour"_b, x, y, a[2], a[3], a[4], a[5], a[6], a[6], a[6], a[6], a[7]);
  return f.ret();
}
