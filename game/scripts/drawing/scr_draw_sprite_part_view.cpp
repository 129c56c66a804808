// The script file "scr_draw_sprite_part_view": the part of a large picture under a view, from a
// sheet of square tiles four to a row, with the view's top-left corner at (0, 0). Only the tiles
// under the view's four corners are drawn, so the view is to be no larger than one tile.
#include "game/support/kfl.h"

KFL_FILE(scr_draw_sprite_part_view)

// scr_draw_sprite_part_view(sprite, view_x, view_y, view_w, view_h): what is not passed comes
// from the camera of view 0 (by the number of arguments, not their values)
KFL_SCRIPT(scr_draw_sprite_part_view, scr_draw_sprite_part_view) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& sprite = a[0];
  kfl::Value& view_x = a[1];
  kfl::Value& view_y = a[2];
  kfl::Value& view_w = a[3];
  kfl::Value& view_h = a[4];
  kfl::Value tile = f.builtin("sprite_get_width"_b, sprite);
  if (argc <= 1) view_x = f.builtin("camera_get_view_x"_b, f.get_elem(self, "view_camera"_v, 0));
  if (argc <= 2) view_y = f.builtin("camera_get_view_y"_b, f.get_elem(self, "view_camera"_v, 0));
  if (argc <= 3) view_w = f.builtin("camera_get_view_width"_b, f.get_elem(self, "view_camera"_v, 0));
  if (argc <= 4) view_h = f.builtin("camera_get_view_height"_b, f.get_elem(self, "view_camera"_v, 0));
  // The sheet is four tiles wide and at most three tall: the last column and row stop at its edges.
  kfl::Value c0 = f.builtin("max"_b, 0.0, f.builtin("floor"_b, view_x / tile));
  kfl::Value c1 = f.builtin("min"_b, 4.0, f.builtin("floor"_b, (view_x + view_w) / tile));
  kfl::Value r0 = f.builtin("max"_b, 0.0, f.builtin("floor"_b, view_y / tile));
  kfl::Value r1 = f.builtin("min"_b, 3.0, f.builtin("floor"_b, (view_y + view_h) / tile));
  kfl::Value ox = view_x - c0 * tile;
  kfl::Value oy = view_y - r0 * tile;
  kfl::Value ex = view_x + view_w - c1 * tile;
  kfl::Value ey = view_y + view_h - r1 * tile;
  f.builtin("draw_sprite_part"_b, sprite, c0 + 4.0 * r0, ox, oy, tile - ox, tile - oy, 0.0, 0.0);
  if (kfl::ne(c0, c1)) {
    f.builtin("draw_sprite_part"_b, sprite, c1 + 4.0 * r0, 0.0, oy, ex, tile - oy, view_w - ex, 0.0);
  }
  if (kfl::ne(c0, c1) && kfl::ne(r0, r1)) {
    f.builtin("draw_sprite_part"_b, sprite, c1 + 4.0 * r1, 0.0, 0.0, ex, ey, view_w - ex, view_h - ey);
  }
  if (kfl::ne(r0, r1)) {
    f.builtin("draw_sprite_part"_b, sprite, c0 + 4.0 * r1, ox, 0.0, tile - ox, ey, 0.0, view_h - ey);
  }
  return f.ret();
}
