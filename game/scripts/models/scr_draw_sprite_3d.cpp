// The script file "scr_draw_sprite_3d": one sprite frame stood upright in the world, drawn at
// once; the world matrix and the shader are reset afterwards, not restored.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_scr_matrix_reset);

KFL_FILE(scr_draw_sprite_3d)

// scr_draw_sprite_3d(sprite, subimg = 0, pos_x, pos_y, pos_z, scale_x = 1, scale_y = 1,
//                    scale_z = 1, colour = c_white, alpha = 1, angle = 0): the scales' signs
// go to the frame, their sizes to the matrix, so a negative scale shows the frame unmirrored
KFL_SCRIPT(scr_draw_sprite_3d, scr_draw_sprite_3d) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 11);
  a.default_to(1, 0.0);
  a.default_to(5, 1.0);
  a.default_to(6, 1.0);
  a.default_to(7, 1.0);
  a.default_to(8, 16777215.0);
  a.default_to(9, 1.0);
  a.default_to(10, 0.0);
  kfl::Value matrix = f.script(kfl_Script_scr_matrix_build, a[2], a[3], a[4], 90.0, 0.0, 0.0, a[5], a[6], a[7]);
  f.builtin("matrix_set"_b, 2.0, matrix);
  f.builtin("shader_set"_b, kfl::asset::sh_world);
  f.builtin("draw_sprite_ext"_b, a[0], a[1], 0.0, 0.0, f.builtin("sign"_b, a[5]), f.builtin("sign"_b, a[6]), a[10], a[8],
            a[9]);
  f.builtin("shader_reset"_b);
  f.script(kfl_Script_scr_matrix_reset);
  return f.ret();
}
