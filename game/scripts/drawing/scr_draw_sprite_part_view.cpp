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
  kfl::Value tile = f.builtin("sprite_get_width"_b, a[0]);
  if (argc <= 1) a[1] = f.builtin("camera_get_view_x"_b, f.get_elem(self, "view_camera"_v, 0));
  if (argc <= 2) a[2] = f.builtin("camera_get_view_y"_b, f.get_elem(self, "view_camera"_v, 0));
  if (argc <= 3) a[3] = f.builtin("camera_get_view_width"_b, f.get_elem(self, "view_camera"_v, 0));
  if (argc <= 4) a[4] = f.builtin("camera_get_view_height"_b, f.get_elem(self, "view_camera"_v, 0));
  // The sheet is four tiles wide and at most three tall: the last column and row stop at its edges.
  kfl::Value c0 = f.builtin("max"_b, 0.0, f.builtin("floor"_b, a[1] / tile));
  kfl::Value c1 = f.builtin("min"_b, 4.0, f.builtin("floor"_b, (a[1] + a[3]) / tile));
  kfl::Value r0 = f.builtin("max"_b, 0.0, f.builtin("floor"_b, a[2] / tile));
  kfl::Value r1 = f.builtin("min"_b, 3.0, f.builtin("floor"_b, (a[2] + a[4]) / tile));
  kfl::Value ox = a[1] - c0 * tile;
  kfl::Value oy = a[2] - r0 * tile;
  kfl::Value ex = a[1] + a[3] - c1 * tile;
  kfl::Value ey = a[2] + a[4] - r1 * tile;
  f.builtin("draw_sprite_part"_b, a[0], c0 + 4.0 * r0, ox, oy, tile - ox, tile - oy, 0.0, 0.0);
  if (kfl::ne(c0, c1)) {
    f.builtin("draw_sprite_part"_b, a[0], c1 + 4.0 * r0, 0.0, oy, ex, tile - oy, a[3] - ex, 0.0);
  }
  if (kfl::ne(c0, c1) && kfl::ne(r0, r1)) {
    f.builtin("draw_sprite_part"_b, a[0], c1 + 4.0 * r1, 0.0, 0.0, ex, ey, a[3] - ex, a[4] - ey);
  }
  if (kfl::ne(r0, r1)) {
    f.builtin("draw_sprite_part"_b, a[0], c0 + 4.0 * r1, ox, 0.0, tile - ox, ey, 0.0, a[4] - ey);
  }
  return f.ret();
}
