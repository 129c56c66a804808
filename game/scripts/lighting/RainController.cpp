// The script file "RainController": rain from the runner's own particle system, line drops
// falling slantwise over a region of the room and splashing into fading pixels where they die,
// drawn by hand at the rain plane's height through the world matrix.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_matrix_reset);

KFL_FILE(RainController)

// draw()
KFL_METHOD(RainController, RainController, draw, 1) {
  kfl::Frame f(code, self, other, result);
  f.builtin("matrix_set"_b, 2.0, f["matrix"_v]);  // matrix_world
  f.builtin("part_system_drawit"_b, f["ps_rain"_v]);
  f.script(kfl_Script_scr_matrix_reset);
  return f.ret();
}

// stop(): drops already falling live out their life
KFL_METHOD(RainController, RainController, stop, 2) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f["is_raining"_v])) {
    f.builtin("part_emitter_stream"_b, f["ps_rain"_v], f["pe_rain"_v], f["pt_rain"_v], 0.0);
    f["is_raining"_v] = false;
    return f.ret(true);
  }
  return f.ret(false);
}

// start(): the density is read afresh each time
KFL_METHOD(RainController, RainController, start, 3) {
  kfl::Frame f(code, self, other, result);
  if (!kfl::truthy(f["is_raining"_v])) {
    f.builtin("part_emitter_stream"_b, f["ps_rain"_v], f["pe_rain"_v], f["pt_rain"_v],
              f["particles_per_step"_v]);
    f["is_raining"_v] = true;
    return f.ret(true);
  }
  return f.ret(false);
}

// cleanup(): every handle tested first, and forgotten once destroyed, so that a second call
// cannot reach a system or type that a later controller was given under the same handle
KFL_METHOD(RainController, RainController, cleanup, 4) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f.builtin("part_system_exists"_b, f["ps_rain"_v]))) {
    f.builtin("part_system_destroy"_b, f["ps_rain"_v]);
  }
  if (kfl::truthy(f.builtin("part_emitter_exists"_b, f["ps_rain"_v], f["pe_rain"_v]))) {
    f.builtin("part_emitter_destroy"_b, f["ps_rain"_v], f["pe_rain"_v]);
  }
  if (kfl::truthy(f.builtin("part_type_exists"_b, f["pt_rain"_v]))) {
    f.builtin("part_type_destroy"_b, f["pt_rain"_v]);
  }
  if (kfl::truthy(f.builtin("part_type_exists"_b, f["pt_puddle"_v]))) {
    f.builtin("part_type_destroy"_b, f["pt_puddle"_v]);
  }
  f["ps_rain"_v] = -1.0;
  f["pe_rain"_v] = -1.0;
  f["pt_rain"_v] = -1.0;
  f["pt_puddle"_v] = -1.0;
  return f.ret();
}

// RainController(left = 0, top = 0, z = 0, right = room_width, bottom = room_height,
// particles_per_step = 50, start_raining = true)
// repeat truncates
KFL_CONSTRUCTOR(RainController, RainController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& left = a[0];
  kfl::Value& top = a[1];
  kfl::Value& z = a[2];
  kfl::Value& right = a[3];
  kfl::Value& bottom = a[4];
  kfl::Value& particles_per_step = a[5];
  kfl::Value& start_raining = a[6];
  a.default_to(0, 0.0);
  a.default_to(1, 0.0);
  a.default_to(2, 0.0);
  a.default_to(3, [&] { return f.game_variable("room_width"_v); });
  a.default_to(4, [&] { return f.game_variable("room_height"_v); });
  a.default_to(5, 50.0);
  a.default_to(6, true);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["matrix"_v] = f.builtin("matrix_build"_b, 0.0, 0.0, z, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0);
  f["particles_per_step"_v] = particles_per_step;
  f["is_raining"_v] = false;

  f["ps_rain"_v] = f.builtin("part_system_create"_b);
  f["pt_rain"_v] = f.builtin("part_type_create"_b);
  f.builtin("part_type_shape"_b, f["pt_rain"_v], 3.0);  // pt_shape_line
  f.builtin("part_type_size"_b, f["pt_rain"_v], 0.1, 0.1, 0.0, 0.0);
  f.builtin("part_type_scale"_b, f["pt_rain"_v], 1.0, 1.0);
  f.builtin("part_type_colour1"_b, f["pt_rain"_v], 16777215.0);
  f.builtin("part_type_alpha1"_b, f["pt_rain"_v], 0.2);
  f.builtin("part_type_speed"_b, f["pt_rain"_v], 6.0, 6.5, 0.0, 0.0);
  f.builtin("part_type_direction"_b, f["pt_rain"_v], 290.0, 300.0, 0.0, 0.0);
  f.builtin("part_type_gravity"_b, f["pt_rain"_v], 0.0, 270.0);
  f.builtin("part_type_orientation"_b, f["pt_rain"_v], 0.0, 0.0, 0.0, 0.0, true);
  f.builtin("part_type_blend"_b, f["pt_rain"_v], false);
  f.builtin("part_type_life"_b, f["pt_rain"_v], 20.0, 100.0);
  f["pe_rain"_v] = f.builtin("part_emitter_create"_b, f["ps_rain"_v]);

  f["pt_puddle"_v] = f.builtin("part_type_create"_b);
  f.builtin("part_type_shape"_b, f["pt_puddle"_v], 0.0);  // pt_shape_pixel
  f.builtin("part_type_size"_b, f["pt_puddle"_v], 1.0, 1.0, -0.01, 0.0);
  f.builtin("part_type_scale"_b, f["pt_puddle"_v], 1.0, 1.0);
  f.builtin("part_type_colour1"_b, f["pt_puddle"_v], 16777215.0);
  f.builtin("part_type_alpha2"_b, f["pt_puddle"_v], 0.25, 0.1);
  f.builtin("part_type_speed"_b, f["pt_puddle"_v], 0.0, 0.0, 0.0, 0.0);
  f.builtin("part_type_direction"_b, f["pt_puddle"_v], 80.0, 100.0, 0.0, 0.0);
  f.builtin("part_type_gravity"_b, f["pt_puddle"_v], 0.0, 270.0);
  f.builtin("part_type_orientation"_b, f["pt_puddle"_v], 0.0, 0.0, 0.0, 0.0, true);
  f.builtin("part_type_blend"_b, f["pt_puddle"_v], 0.0);
  f.builtin("part_type_life"_b, f["pt_puddle"_v], 5.0, 10.0);
  f.builtin("part_type_death"_b, f["pt_rain"_v], 5.0, f["pt_puddle"_v]);

  f.builtin("part_system_automatic_draw"_b, f["ps_rain"_v], false);
  f.builtin("part_emitter_region"_b, f["ps_rain"_v], f["pe_rain"_v], left, right, top, bottom, 0.0, 0.0);
  if (kfl::truthy(start_raining)) {
    // Nothing streams yet, so these steps find no drop.
    const int32_t steps = kfl::to_int(f.builtin("game_get_speed"_b, 0.0) * 120.0);
    for (int32_t i = 0; i < steps; ++i) {
      f.builtin("part_system_update"_b, f["ps_rain"_v]);
    }
    f.call_on(self, "start"_v);
  }
  return f.ret();
}
