// The object "obj_cannonball_beachball": a big, nearly weightless ball that drifts from the
// cannon, rolls as it goes, bumps through what it hurts and bursts into confetti. Its sphere is
// drawn into a small surface each frame, and that surface is shown as an outlined quad.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_ZModelSphere);
KFL_DECLARE(kfl_Script_ZModelSurface);
KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_Mover);
KFL_DECLARE(kfl_Script_SpartEmitter);
KFL_DECLARE(kfl_Script_scr_play_sound_at);

// Variable definitions: the base's, then its shadow, its hits survived, its size and lifetime
KFL_EVENT(kfl_Object_obj_cannonball_beachball_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["shadow_radius"_v] = 9.0;
  f["is_destroyed_on_hit"_v] = false;
  f["radius"_v] = 20.0;
  f["time_to_live"_v] = 400.0;
}

// Create: the base's, the outline's texel uniform, the textured sphere, the surface quad with a
// margin of 2 round the sphere, the pop-in, the knockback, the mover
KFL_EVENT(kfl_Object_obj_cannonball_beachball_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["outline_u_tsize"_v] =
        f.builtin("shader_get_uniform"_b, kfl::asset::sh_outline, "u_texel_size"_s);
  f["zmodel_sphere"_v] =
        f.make(kfl_Script_ZModelSphere_code, f["radius"_v], kfl::asset::spr_beachball, 0.0,
               kfl::undefined(), f["image_blend"_v], f["image_alpha"_v]);
  f.call_on(f["zmodel_sphere"_v], "create_vertex_buffer"_v);
  kfl::Value size = f["radius"_v] * 2.0 + 4.0;
  kfl::Value matrix = f.script(kfl_Script_scr_matrix_build, f["x"_v], f["y"_v], f["z"_v],
                               f["xrotation"_v], f["yrotation"_v], f["image_angle"_v],
                               f["image_xscale"_v], f["image_yscale"_v],
                               f["image_zscale"_v]);
  f["zmodel"_v] = f.make(kfl_Script_ZModelSurface_code, size, size, matrix);
  f.call_on(f["zmodel"_v], "create_vertex_buffer"_v);
  f.call_on(f["scaler"_v], "disappear"_v, true);
  f.call_on(f["scaler"_v], "appear"_v);
  f["knockback"_v] = 2.0;
  f["mover"_v] = f.make(kfl_Script_Mover_code, 0.001, 0.0, 1.0, 1.0, 0.99, 0.6, 1.0, 1.0, 5.0);
}

// Step: the base's, the sphere rolled by the move, the quad raised by the sphere's radius
KFL_EVENT(kfl_Object_obj_cannonball_beachball_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  kfl::Value move = f.get(f["mover"_v], "move_velocity"_v);
  f.call_on(f["zmodel_sphere"_v], "rotate_vector"_v, f.get(move, "x"_v), f.get(move, "y"_v));
  f.call_on(f["zmodel"_v], "set"_v, f["x"_v], f["y"_v],
                  f["z"_v] + f.get(f["zmodel_sphere"_v], "radius"_v), f["xrotation"_v],
                  f["yrotation"_v], f["image_angle"_v], f["image_xscale"_v],
                  f["image_yscale"_v], f["image_zscale"_v]);
}

// The sphere drawn into the surface (half width, height): turned to face the camera's plane and
// moved to the middle; the turn lands on the sphere's matrix until the next roll rebuilds it
KFL_EVENT_ANON(obj_cannonball_beachball, Draw_76, draw_sphere, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(f["zmodel_sphere"_v], "multiply_matrix"_v,
                  f.script(kfl_Script_scr_matrix_build, a[0],
                           a[1] - (f.get(f["zmodel_sphere"_v], "radius"_v) + 2.0), 0.0, -90.0, 0.0, 0.0, 1.0,
                           1.0, 1.0));
  f.call_on(f["zmodel_sphere"_v], "draw"_v);
  return f.ret();
}

// Pre-Draw: the surface filled once a frame
KFL_EVENT(kfl_Object_obj_cannonball_beachball_Draw_76) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f["zmodel"_v], "draw_to_surface"_v,
            f.local_function(obj_cannonball_beachball_Draw_76_draw_sphere));
}

// Draw: the quad through the outline, then the shadow
KFL_EVENT(kfl_Object_obj_cannonball_beachball_Draw_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("shader_set"_b, kfl::asset::sh_outline);
  f.builtin("shader_set_uniform_f"_b, f["outline_u_tsize"_v], f.get(f["zmodel"_v], "tex_w"_v),
            f.get(f["zmodel"_v], "tex_h"_v));
  f.call_on(f["zmodel"_v], "draw"_v);
  f.builtin("shader_reset"_b);
  f.call_on(f["shadow"_v], "draw"_v, f["x"_v], f["y"_v], f["z"_v]);
}

// burst_confetti(system, matrix, type_name): one colour's burst over the ball's top
KFL_EVENT_FUNCTION(obj_cannonball_beachball, Destroy_0, burst_confetti) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref system = a[0];
  kfl::Ref matrix = a[1];
  kfl::Ref type_name = a[2];
  kfl::Value pe = f.make(kfl_Script_SpartEmitter_code, system);
  f.call_on(pe, "set_region"_v, matrix, f["radius"_v], f["radius"_v], 1.0, 1.0, 0.0);
  f.call_on(pe, "set_dynamic"_v, true);
  f.call_on(pe, "burst_sparticles"_v, f.call_on(f.global("spart_controller"_v), "get_parttype"_v, type_name),
            f.builtin("irandom_range"_b, 20.0, 25.0));
  f.call_on(pe, "retire"_v);
  return f.ret();
}

// Destroy: the inherited one, four colours of confetti, the pop
KFL_EVENT(kfl_Object_obj_cannonball_beachball_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  kfl::Value system = f.call_on(f.global("spart_controller"_v), "get_system"_v, "confetti"_s);
  kfl::Value matrix = f.builtin("matrix_build"_b, f["x"_v], f["y"_v],
                                      f["z"_v] + f["radius"_v] * 2.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0);
  kfl::Value burst_confetti = f.local_function(obj_cannonball_beachball_Destroy_0_burst_confetti);
  f.call(burst_confetti, system, matrix, "confetti_red"_s);
  f.call(burst_confetti, system, matrix, "confetti_gold"_s);
  f.call(burst_confetti, system, matrix, "confetti_orange"_s);
  f.call(burst_confetti, system, matrix, "confetti_blue"_s);
  f.script(kfl_Script_scr_play_sound_at, kfl::asset::snd_pop, f["x"_v],
                 f["y"_v], f["z"_v] + f["radius"_v], kfl::undefined(), kfl::undefined(),
                 kfl::undefined(), kfl::undefined(), kfl::undefined());
}

// Clean Up: the base's, then the sphere
KFL_EVENT(kfl_Object_obj_cannonball_beachball_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["zmodel_sphere"_v], "cleanup"_v);
}
