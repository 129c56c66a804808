// The object "obj_flag": a pole baked into the scene and a cloth that waves in the wind. The
// cloth is a 3 x 5 grid in the unit square, written once and frozen; its shader moves it, fed
// each frame with the clock and a few values worked out from the wind once a Step.
#include "game/generated/asset_ids.h"
#include "game/objects/scenery/SceneryModel.h"
#include "game/scripts/foundation/enums.h"

KFL_DECLARE(kfl_Script_ColmeshCylinder);
KFL_DECLARE(kfl_Script_Vector4);
KFL_DECLARE(kfl_Script_ZModelBufferSprite);
KFL_DECLARE(kfl_Script_scr_matrix_reset);

static constexpr double obj_flag_pi = 3.141592653589793;

// One vertex of the cloth: its grid point as position and texture coordinate, no normal.
// Serves: obj_flag.Create.
static void obj_flag_vertex(kfl::EventFrame& f, kfl::Ref vb, kfl::Ref x, kfl::Ref y) {
  f.builtin("vertex_position_3d"_b, vb, x, y, 0.0);
  f.builtin("vertex_normal"_b, vb, 0.0, 0.0, 0.0);
  f.builtin("vertex_texcoord"_b, vb, x, y);
  f.builtin("vertex_colour"_b, vb, f["image_blend"_v], 1.0);
}

// Create: snapped and blocking, the pole model and its cylinder, the cloth's matrix, texture,
// uniforms and starting wave, then the frozen mesh, free edge and bottom row first
KFL_EVENT(kfl_Object_obj_flag_Create_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value mp = f.global("mp_controller"_v);
  kfl::Value cache_loaded = f.global("colmesh_cache_loaded"_v);
  kfl::Value colmesh = f.global("room_colmesh"_v);
  kfl::Value format = f.global("render_vertex_format"_v);
  f.builtin("event_inherited"_b);
  kfl::Value pos = f.call_on(mp, "align_to_grid"_v, f["x"_v], f["y"_v], f["z"_v]);
  f["x"_v] = f.get(pos, "x"_v);
  f["y"_v] = f.get(pos, "y"_v);
  f["z"_v] = f.get(pos, "z"_v);
  f.call_on(mp, "add_obstacle_at_position"_v, f["x"_v], f["y"_v], f["z"_v]);
  f["wind"_v] = 0.6;
  f["time"_v] = f.builtin("random"_b, 2.0 * obj_flag_pi);
  kfl::Value m = Scenery_WorldMatrix(f);
  f["zmodel_flagpole"_v] = f.make(kfl_Script_ZModelBufferSprite_code, kfl::asset::spr_flag_pole,
                                          0.0, m, 4348546.0, f["image_alpha"_v]);
  kfl::Value h = f.builtin("sprite_get_height"_b, kfl::asset::spr_flag_pole) *
                       f["image_yscale"_v];
  kfl::Value ax = f["x"_v];
  kfl::Value ay = f["y"_v] + f.builtin("random_range"_b, 0.001, 0.01);
  kfl::Value az = f["z"_v] + h * 0.98;
  if (!kfl::truthy(cache_loaded)) {
    f.call_on(colmesh, "add_shape"_v,
              f.make(kfl_Script_ColmeshCylinder_code, f["x"_v], f["y"_v], f["z"_v], 0.0,
                     0.0, 1.0, 2.0, h));
  }
  f["image_blend"_v] = 1381653.0;
  f["matrix"_v] =
              f.script(kfl_Script_scr_matrix_build, ax, ay, az, f["xrotation"_v], f["yrotation"_v],
                       f["image_angle"_v],
                       f.builtin("sprite_get_width"_b, f["sprite_index"_v]) * f["image_xscale"_v],
                       f.builtin("sprite_get_height"_b, f["sprite_index"_v]) * f["image_yscale"_v],
                       f["image_zscale"_v]);
  f["texture"_v] = f.builtin("sprite_get_texture"_b, f["sprite_index"_v], 0.0);
  const kfl::Value shader = kfl::asset::sh_flag;
  f["u_time"_v] = f.builtin("shader_get_uniform"_b, shader, "time"_s);
  f["u_uvs"_v] = f.builtin("shader_get_uniform"_b, shader, "sprite_uvs"_s);
  f["u_precalculated_0"_v] = f.builtin("shader_get_uniform"_b, shader, "precalculated_0"_s);
  f["u_precalculated_1"_v] = f.builtin("shader_get_uniform"_b, shader, "precalculated_1"_s);
  f["u_precalculated_2"_v] = f.builtin("shader_get_uniform"_b, shader, "precalculated_2"_s);
  kfl::Value uv = f.builtin("sprite_get_uvs"_b, f["sprite_index"_v], 0.0);
  f["uvs"_v] = f.make(kfl_Script_Vector4_code, kfl::at(uv, 0), kfl::at(uv, 1),
                                    kfl::at(uv, 2) - kfl::at(uv, 0), kfl::at(uv, 3) - kfl::at(uv, 1));
  f["precalculated_0"_v] = f.make(kfl_Script_Vector4_code);
  f["precalculated_1"_v] = f.make(kfl_Script_Vector4_code);
  f["precalculated_2"_v] = 0.0;
  kfl::Value t = f["time"_v];
  f.set(f["precalculated_0"_v], "y"_v,
              1.0 + 0.5 * (f.builtin("sin"_b, t) * f.builtin("sin"_b, 0.5 * t)) *
                        (1.5 + 0.5 * f.builtin("sin"_b, 0.05 * t)));
  f.set(f["precalculated_1"_v], "z"_v, f.builtin("sin"_b, t));
  f.set(f["precalculated_1"_v], "w"_v, t * 0.2);
  kfl::Value dx = 1.0 / 3.0;
  kfl::Value dy = 0.2;
  f["vertex_buffer"_v] = f.builtin("vertex_create_buffer"_b);
  kfl::Value vb = f["vertex_buffer"_v];
  f.builtin("vertex_begin"_b, vb, format);
  for (kfl::Value i = 1.0; kfl::gt(i, 0.0); i -= dy) {
    for (kfl::Value j = 1.0; kfl::gt(j, 0.0); j -= dx) {
      obj_flag_vertex(f, vb, j, i);
      obj_flag_vertex(f, vb, j - dx, i);
      obj_flag_vertex(f, vb, j, i - dy);
      obj_flag_vertex(f, vb, j, i - dy);
      obj_flag_vertex(f, vb, j - dx, i);
      obj_flag_vertex(f, vb, j - dx, i - dy);
    }
  }
  f.builtin("vertex_end"_b, vb);
  f.builtin("vertex_freeze"_b, vb);
}

// Step: the clock in seconds, and the wind's values for the shader
KFL_EVENT(kfl_Object_obj_flag_Step_0) {
  kfl::EventFrame f(code, self, other);
  f["time"_v] += f.game_variable("delta_time"_v) * 0.000001;
  kfl::Value p0 = f["precalculated_0"_v];
  kfl::Value p1 = f["precalculated_1"_v];
  f.set(p0, "x"_v, -0.03 * (1.0 + f.builtin("sin"_b, f.builtin("min"_b, f["wind"_v], 0.0) * obj_flag_pi)));
  f.set(p0, "z"_v, f.builtin("sign"_b, f["wind"_v]));
  f.set(p0, "w"_v, f.builtin("min"_b, 1.0, f.builtin("abs"_b, f["wind"_v])));
  f.set(p1, "x"_v, f.builtin("sin"_b, f.get(p0, "w"_v) * obj_flag_pi));
  f.set(p1, "y"_v, f.get(p1, "x"_v) * 0.18);
  f["precalculated_2"_v] = f.get(p0, "w"_v) * 0.05;
}

// Draw: the cloth under its own matrix and shader, then both back
KFL_EVENT(kfl_Object_obj_flag_Draw_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("matrix_set"_b, 2.0, f["matrix"_v]);
  f.builtin("shader_set"_b, kfl::asset::sh_flag);
  f.builtin("shader_set_uniform_f"_b, f["u_time"_v], f["time"_v]);
  kfl::Value uvs = f["uvs"_v];
  f.builtin("shader_set_uniform_f"_b, f["u_uvs"_v], f.get(uvs, "x"_v), f.get(uvs, "y"_v), f.get(uvs, "z"_v),
            f.get(uvs, "w"_v));
  kfl::Value p0 = f["precalculated_0"_v];
  f.builtin("shader_set_uniform_f"_b, f["u_precalculated_0"_v], f.get(p0, "x"_v), f.get(p0, "y"_v),
            f.get(p0, "z"_v), f.get(p0, "w"_v));
  kfl::Value p1 = f["precalculated_1"_v];
  f.builtin("shader_set_uniform_f"_b, f["u_precalculated_1"_v], f.get(p1, "x"_v), f.get(p1, "y"_v),
            f.get(p1, "z"_v), f.get(p1, "w"_v));
  f.builtin("shader_set_uniform_f"_b, f["u_precalculated_2"_v], f["precalculated_2"_v]);
  f.builtin("vertex_submit"_b, f["vertex_buffer"_v], kfl::enums::pr_trianglelist, f["texture"_v]);
  f.builtin("shader_reset"_b);
  f.script(kfl_Script_scr_matrix_reset);
}

// Clean Up: the prop base's, then the cloth's buffer, which nothing else frees
KFL_EVENT(kfl_Object_obj_flag_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  // ruling 37.1: the flag's buffer is freed with it
  f.builtin("vertex_delete_buffer"_b, f["vertex_buffer"_v]);
  f["vertex_buffer"_v] = -1.0;
}
