// The script file "Shadow": a shadow volume under an instance, the collision debug cylinder
// hung down from the given point. Two passes mask with the destination alpha: the first marks
// what its faces cover, the second darkens what its faces cover and the first did not mark.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_scr_matrix_build_from_vector);
KFL_DECLARE(kfl_Script_scr_matrix_set_position);
KFL_DECLARE(kfl_Script_scr_matrix_reset);

KFL_FILE(Shadow)

// draw(pos_x, pos_y, pos_z): the top of the volume just above max(0, pos_z).
KFL_METHOD(Shadow, Shadow, draw, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& pos_x = a[0];
  kfl::Value& pos_y = a[1];
  kfl::Value& pos_z = a[2];
  pos_z = f.builtin("max"_b, 0.0, pos_z);
  f.script(kfl_Script_scr_matrix_set_position, f["matrix"_v], pos_x, pos_y, pos_z + f["zfight"_v]);
  f.builtin("gpu_set_zwriteenable"_b, false);
  f.builtin("shader_set"_b, kfl::asset::sh_shadow);
  f.builtin("gpu_set_blendmode_ext_sepalpha"_b, kfl::enums::bm_zero, kfl::enums::bm_one, kfl::enums::bm_one, kfl::enums::bm_zero);
  f.builtin("matrix_set"_b, 2.0, f["matrix"_v]);
  // Through the camera the cylinder's inner faces reach the screen counter-clockwise: culling
  // clockwise, the marking pass draws them and passes the depth test only where the ground lies
  // beyond the volume; the darkening pass then draws the outer faces, unmarked only where the
  // ground is inside.
  f.builtin("gpu_set_cullmode"_b, 1.0);
  f.builtin("shader_set_uniform_f"_b, f["shd_u_col"_v], 0.0, 0.0, 0.0, f["alpha"_v]);
  f.builtin("vertex_submit"_b, f["vbuff_shape"_v], kfl::enums::pr_trianglestrip, -1.0);
  f.builtin("gpu_set_blendmode_ext_sepalpha"_b, kfl::enums::bm_dest_color, kfl::enums::bm_inv_dest_alpha, kfl::enums::bm_one, kfl::enums::bm_zero);
  kfl::Value alpha = f["alpha"_v];
  f.builtin("shader_set_uniform_f"_b, f["shd_u_col"_v], alpha, alpha, alpha, 1.0);
  f.builtin("gpu_set_cullmode"_b, 2.0);
  f.builtin("vertex_submit"_b, f["vbuff_shape"_v], kfl::enums::pr_trianglestrip, -1.0);
  f.builtin("gpu_set_zwriteenable"_b, true);
  f.builtin("gpu_set_blendmode"_b, kfl::enums::bm_normal);
  f.builtin("gpu_set_cullmode"_b, 0.0);
  f.script(kfl_Script_scr_matrix_reset);
  // Not in the script, which leaves the shader set: the next Draw in the layer (the kraken's
  // sprite and circles at night) came out in the shadow's flat grey.
  f.builtin("shader_reset"_b);
  return f.ret();
}

// Shadow(volume_radius = 4, volume_height = 64, darkness = 0.33, up_x = 0, up_y = 0, up_z = 1):
// the uniform handle and the shared cylinder as statics, made once
KFL_CONSTRUCTOR(Shadow, Shadow) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& volume_radius = a[0];
  kfl::Value& volume_height = a[1];
  kfl::Value& darkness = a[2];
  kfl::Value& up_x = a[3];
  kfl::Value& up_y = a[4];
  kfl::Value& up_z = a[5];
  a.default_to(0, 4.0);
  a.default_to(1, 64.0);
  a.default_to(2, 0.33);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  f.set_prototype_to_statics();
  if (f.first_run()) {
    f.set_static("shd_u_col"_v, f.builtin("shader_get_uniform"_b, kfl::asset::sh_shadow, "u_colour"_s));
    f.set_static("vbuff_shape"_v, kfl::at(f.global("colmesh_debug_shapes"_v), 3));
  }
  f.bind_methods();
  f["alpha"_v] = 1.0 - darkness;
  kfl::Value R = f.script(kfl_Script_scr_matrix_build_from_vector, 0.0, 0.0, 0.0, up_x, up_y, up_z, 1.0, 1.0, 1.0);
  kfl::Value S = f.script(kfl_Script_scr_matrix_build, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -volume_radius, volume_radius, -volume_height);
  f["matrix"_v] = f.builtin("matrix_multiply"_b, R, S);
  f["zfight"_v] = 0.66 + f.builtin("random_range"_b, 0.001, 0.01);
  return f.ret();
}
