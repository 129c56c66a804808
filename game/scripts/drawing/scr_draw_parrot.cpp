// The script file "scr_draw_parrot": a flying parrot seen from above, drawn from a triangle,
// three discs and a triangle strip, heights shown by moving points up the screen. The wing beat
// lives in the calling instance's members and advances once per call.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_draw_triangle);
KFL_DECLARE(kfl_Script_scr_draw_circle_ext);

KFL_FILE(scr_draw_parrot)

// scr_draw_parrot(): self holds x, y, z, dir, size, flap, fly_rot, vx, vy, vz1, vz2; leaves the
// draw colour yellow and the draw alpha as it was
KFL_SCRIPT(scr_draw_parrot, scr_draw_parrot) {
  kfl::Frame f(code, self, other, result);
  kfl::Value side_x = f.builtin("lengthdir_x"_b, 1.0, f["dir"_v].read() + 90.0);
  kfl::Value side_y = f.builtin("lengthdir_y"_b, 1.0, f["dir"_v].read() + 90.0);
  f["fly_rot"_v] = (f["fly_rot"_v].read() + 4.0 * f.builtin("min"_b, f["flap"_v].read(), 1.0) + 2.0) % 360.0;
  kfl::Value size = f["size"_v];
  kfl::Value fly_rot = f["fly_rot"_v];
  kfl::Value target_vz1 = size * 0.2 + f.builtin("lengthdir_x"_b, size * 0.7, fly_rot);
  kfl::Value target_vz2 = -size * 0.2 + f.builtin("lengthdir_x"_b, size * 0.8, fly_rot - 35.0);
  kfl::Value span = 1.0 - f.builtin("lengthdir_x"_b, 0.2, fly_rot + 30.0);
  kfl::Value target_vx = side_x * size * 1.05 * span;
  kfl::Value target_vy = side_y * size * 0.85 * span;
  kfl::Value ease = 0.075;
  // Gliding: the wings held out, eased more slowly.
  if (kfl::le(f["flap"_v].read(), 0.0)) {
    target_vx = side_x * size * 1.1;
    target_vy = side_y * size * 0.9;
    target_vz1 = size * 0.15;
    target_vz2 = -size * 0.2;
    ease = 0.025;
  }
  f["vx"_v] += (target_vx - f["vx"_v].read()) * ease;
  f["vy"_v] += (target_vy - f["vy"_v].read()) * ease;
  f["vz1"_v] += (target_vz1 - f["vz1"_v].read()) * ease;
  f["vz2"_v] += (target_vz2 - f["vz2"_v].read()) * ease;

  kfl::Value x = f["x"_v];
  kfl::Value y = f["y"_v];
  kfl::Value z = f["z"_v];
  kfl::Value dir = f["dir"_v];
  kfl::Value vx = f["vx"_v];
  kfl::Value vy = f["vy"_v];
  kfl::Value vz1 = f["vz1"_v];
  kfl::Value vz2 = f["vz2"_v];
  kfl::Value back_dir = dir + 180.0;
  kfl::Value back_x = f.builtin("lengthdir_x"_b, size, back_dir) * 0.5;
  kfl::Value back_y = f.builtin("lengthdir_y"_b, size, back_dir) * 0.5;
  kfl::Value tip_back_x = f.builtin("lengthdir_x"_b, size / 2.0, back_dir) * 0.5;
  kfl::Value tip_back_y = f.builtin("lengthdir_y"_b, size / 2.0, back_dir) * 0.5;

  kfl::Value saved_alpha = f.builtin("draw_get_alpha"_b);
  f.builtin("draw_set_alpha"_b, f["image_alpha"_v].read());
  // The beak: the body drawn next covers the triangle's two rear corners.
  f.script(kfl_Script_scr_draw_triangle, x + f.builtin("lengthdir_x"_b, size, dir),
                 y - z + f.builtin("lengthdir_y"_b, size, dir), dir, size / 2.0, 1.0, 0.66, 0.0, f["image_alpha"_v].read());
  f.builtin("draw_set_colour"_b, 16711680.0);
  f.script(kfl_Script_scr_draw_circle_ext, x - vx * 2.0, y - vy * 2.0 - vz2 - z, size * 0.7 / 2.0);
  f.script(kfl_Script_scr_draw_circle_ext, x + vx * 2.0, y + vy * 2.0 - vz2 - z, size * 0.7 / 2.0);
  f.builtin("draw_set_colour"_b, 255.0);
  f.script(kfl_Script_scr_draw_circle_ext, x, y - z, size, 1.0, 0.85, dir);
  // The wing band from the left tip across the body to the right tip, yellow at the tips.
  f.builtin("draw_primitive_begin"_b, kfl::enums::pr_trianglestrip);
  f.builtin("draw_set_colour"_b, 65535.0);
  f.builtin("draw_vertex"_b, x + vx * 2.0 + tip_back_x, y + vy * 2.0 - vz2 - z + tip_back_y);
  f.builtin("draw_vertex"_b, x + vx * 2.0 - tip_back_x, y + vy * 2.0 - vz2 - z - tip_back_y);
  f.builtin("draw_set_colour"_b, 255.0);
  f.builtin("draw_vertex"_b, x + vx + back_x, y + vy - vz1 - z + back_y);
  f.builtin("draw_vertex"_b, x + vx - back_x, y + vy - vz1 - z - back_y);
  f.builtin("draw_vertex"_b, x + back_x, y - z + back_y);
  f.builtin("draw_vertex"_b, x - back_x, y - z - back_y);
  f.builtin("draw_vertex"_b, x - vx + back_x, y - vy - vz1 - z + back_y);
  f.builtin("draw_vertex"_b, x - vx - back_x, y - vy - vz1 - z - back_y);
  f.builtin("draw_set_colour"_b, 65535.0);
  f.builtin("draw_vertex"_b, x - vx * 2.0 + tip_back_x, y - vy * 2.0 - vz2 - z + tip_back_y);
  f.builtin("draw_vertex"_b, x - vx * 2.0 - tip_back_x, y - vy * 2.0 - vz2 - z - tip_back_y);
  f.builtin("draw_primitive_end"_b);
  f.builtin("draw_set_alpha"_b, saved_alpha);
  return f.ret();
}
