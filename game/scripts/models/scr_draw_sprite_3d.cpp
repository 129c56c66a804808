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
  kfl::Value& sprite = a[0];
  kfl::Value& subimg = a[1];
  kfl::Value& pos_x = a[2];
  kfl::Value& pos_y = a[3];
  kfl::Value& pos_z = a[4];
  kfl::Value& scale_x = a[5];
  kfl::Value& scale_y = a[6];
  kfl::Value& scale_z = a[7];
  kfl::Value& colour = a[8];
  kfl::Value& alpha = a[9];
  kfl::Value& angle = a[10];
  a.default_to(1, 0.0);
  a.default_to(5, 1.0);
  a.default_to(6, 1.0);
  a.default_to(7, 1.0);
  a.default_to(8, 16777215.0);
  a.default_to(9, 1.0);
  a.default_to(10, 0.0);
  kfl::Value matrix = f.script(kfl_Script_scr_matrix_build, pos_x, pos_y, pos_z, 90.0, 0.0, 0.0, scale_x, scale_y, scale_z);
  f.builtin("matrix_set"_b, 2.0, matrix);
  f.builtin("shader_set"_b, kfl::asset::sh_world);
  f.builtin("draw_sprite_ext"_b, sprite, subimg, 0.0, 0.0, f.builtin("sign"_b, scale_x), f.builtin("sign"_b, scale_y), angle, colour,
            alpha);
  f.builtin("shader_reset"_b);
  f.script(kfl_Script_scr_matrix_reset);
  return f.ret();
}
