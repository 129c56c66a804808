// The script file "LightingController": the day's colour keys blended by the time of day into a
// tint and five grading values, the static, timed and object lights painted additively into a
// light surface before the frame is drawn, and the finished frame drawn through the day-night
// shader with both. The lights are shared with their makers: the controller holds references.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_surface_init);

KFL_FILE(LightingController)

// The colour key {r, g, b, con, sat, brt, popstr, popthres}
KFL_METHOD_LITERAL(LightingController, LightingController, 1, 1) {
  kfl::Frame f(code, self, other, result);
  f.fields(argc, argv, "r"_v, "g"_v, "b"_v, "con"_v, "sat"_v, "brt"_v, "popstr"_v, "popthres"_v);
  return f.ret();
}

// add_key_time(r, g, b, con, sat, brt, popstr, popthres): channels 0 to 255, stored 0 to 1
KFL_METHOD(LightingController, LightingController, add_key_time, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref r = a[0];
  kfl::Ref g = a[1];
  kfl::Ref b = a[2];
  kfl::Ref con = a[3];
  kfl::Ref sat = a[4];
  kfl::Ref brt = a[5];
  kfl::Ref popstr = a[6];
  kfl::Ref popthres = a[7];
  kfl::Value key = f.literal(LightingController_literal_1_code, "___struct___1"_v, r / 255.0, g / 255.0,
                                   b / 255.0, con, sat, brt, popstr, popthres);
  f.builtin("array_push"_b, f["colours"_v], key);
  f["number_colours"_v] = f.builtin("array_length"_b, f["colours"_v]);
  return f.ret();
}

// update_time_of_day(time): the keys around the time, the last one followed by the first
KFL_METHOD(LightingController, LightingController, update_time_of_day, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value n = f["number_colours"_v];
  kfl::Value i = f.builtin("min"_b, f.builtin("floor"_b, a[0] * n), n - 1.0);
  kfl::Value j = (i + 1.0) % n;
  // t n - i: the position between the keys, exact at every key (t = 1 is key 0 itself)
  kfl::Value amount = a[0] * n - i;
  kfl::Value c1 = kfl::at(f["colours"_v], kfl::to_int(i));
  kfl::Value c2 = kfl::at(f["colours"_v], kfl::to_int(j));
  f["colour_mix"_v] =
              f.array(f.builtin("lerp"_b, f.get(c1, "r"_v), f.get(c2, "r"_v), amount),
                      f.builtin("lerp"_b, f.get(c1, "g"_v), f.get(c2, "g"_v), amount),
                      f.builtin("lerp"_b, f.get(c1, "b"_v), f.get(c2, "b"_v), amount));
  f["con_sat_brt_mix"_v] =
              f.array(f.builtin("lerp"_b, f.get(c1, "con"_v), f.get(c2, "con"_v), amount),
                      f.builtin("lerp"_b, f.get(c1, "sat"_v), f.get(c2, "sat"_v), amount),
                      f.builtin("lerp"_b, f.get(c1, "brt"_v), f.get(c2, "brt"_v), amount),
                      f.builtin("lerp"_b, f.get(c1, "popstr"_v), f.get(c2, "popstr"_v), amount),
                      f.builtin("lerp"_b, f.get(c1, "popthres"_v), f.get(c2, "popthres"_v), amount));
  return f.ret();
}

// cleanup(): the map's number is forgotten with it, so that a second call reaches no map that
// took the number since
KFL_METHOD(LightingController, LightingController, cleanup, 3) {
  kfl::Frame f(code, self, other, result);
  f.call_on(self, "clear"_v);
  if (kfl::truthy(f.builtin("ds_exists"_b, f["lights_obj_map"_v], kfl::enums::ds_type_map))) {
    f.builtin("ds_map_destroy"_b, f["lights_obj_map"_v]);
    f["lights_obj_map"_v] = -1.0;
  }
  return f.ret();
}

// clear(): the mixes, the texture and the surface's number stay; after cleanup there is no map
KFL_METHOD(LightingController, LightingController, clear, 4) {
  kfl::Frame f(code, self, other, result);
  f.builtin("array_resize"_b, f["lights_static"_v], 0.0);
  f["lights_static_num"_v] = 0.0;
  f.builtin("array_resize"_b, f["lights_timed"_v], 0.0);
  f["lights_timed_num"_v] = 0.0;
  f.builtin("array_resize"_b, f["colours"_v], 0.0);
  f["number_colours"_v] = 0.0;
  if (kfl::truthy(f.builtin("ds_exists"_b, f["lights_obj_map"_v], kfl::enums::ds_type_map))) {
    f.builtin("ds_map_clear"_b, f["lights_obj_map"_v]);
  }
  if (kfl::truthy(f.builtin("surface_exists"_b, f["lights_surface"_v]))) {
    f.builtin("surface_free"_b, f["lights_surface"_v]);
  }
  return f.ret();
}

// add_light_static(light, x, y, z)
KFL_METHOD(LightingController, LightingController, add_light_static, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref light = a[0];
  kfl::Ref x = a[1];
  kfl::Ref y = a[2];
  kfl::Ref z = a[3];
  if (!kfl::truthy(f.builtin("is_struct"_b, light))) {
    kfl::throw_value("ERROR LightingController.add_light_static: Invalid light provided: "_s +
                           f.builtin("string"_b, light));
  }
  f.call_on(light, "set_world_position"_v, x, y, z);
  f.builtin("array_push"_b, f["lights_static"_v], light);
  f["lights_static_num"_v] += 1.0;
  return f.ret();
}

// add_light_timed(light, x, y, z): only a Light2DTimed
KFL_METHOD(LightingController, LightingController, add_light_timed, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref light = a[0];
  kfl::Ref x = a[1];
  kfl::Ref y = a[2];
  kfl::Ref z = a[3];
  if (kfl::ne(f.builtin("instanceof"_b, light), "Light2DTimed"_s)) {
    kfl::throw_value("ERROR LightingController.add_light_timed: Invalid timed light provided: "_s +
                           f.builtin("string"_b, light));
  }
  f.call_on(light, "set_world_position"_v, x, y, z);
  f.builtin("array_push"_b, f["lights_timed"_v], light);
  f["lights_timed_num"_v] += 1.0;
  return f.ret();
}

// add_light_object(object, light): one light for every instance of the class
KFL_METHOD(LightingController, LightingController, add_light_object, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (!kfl::truthy(f.builtin("object_exists"_b, a[0]))) {
    kfl::throw_value("ERROR LightingController.add_light_object: Provided object instance does not exist"_s);
  }
  if (kfl::truthy(f.builtin("ds_map_replace"_b, f["lights_obj_map"_v], a[0], a[1]))) {
    f.builtin("show_debug_message"_b, "WARNING LightingController.add_light_object: Provided object was already a light source"_s);
  }
  return f.ret();
}

// A static or timed light at the screen point of its world position, drawn at the scale.
// Serves: LightingController.predraw.
static void PlaceAndDraw(kfl::Frame& f, kfl::Ref cam, kfl::Ref light, kfl::Ref scale) {
  kfl::Value world = f.get(light, "world_position"_v);
  kfl::Value pos = f.call_on(cam, "world_to_screen"_v, f.get(world, "x"_v), f.get(world, "y"_v), f.get(world, "z"_v));
  f.call_on(light, "set_screen_position"_v, f.get(pos, "x"_v), f.get(pos, "y"_v));
  f.call_on(light, "draw"_v, scale, scale);
}

// predraw(scale = 1, width = surface_get_width(application_surface),
// height = surface_get_height(application_surface)): every light into the light surface
// repeat truncates
KFL_METHOD(LightingController, LightingController, predraw, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& scale = a[0];
  kfl::Value& width = a[1];
  kfl::Value& height = a[2];
  a.default_to(0, 1.0);
  a.default_to(1, [&] { return f.builtin("surface_get_width"_b, f.game_variable("application_surface"_v)); });
  a.default_to(2, [&] { return f.builtin("surface_get_height"_b, f.game_variable("application_surface"_v)); });
  kfl::Value cam = f.global("camera"_v);
  f["lights_surface"_v] = f.script(kfl_Script_scr_surface_init, f["lights_surface"_v], width, height);
  f.builtin("gpu_set_blendmode"_b, kfl::enums::bm_add);
  f.builtin("gpu_set_tex_filter"_b, true);

  kfl::Value statics = f["lights_static"_v];
  const int32_t static_count = kfl::to_int(f["lights_static_num"_v]);
  for (int32_t i = 0; i < static_count; ++i) {
    PlaceAndDraw(f, cam, kfl::at(statics, i), scale);
  }

  // An expired light leaves in place: the next pass sees the one that moved into its index.
  kfl::Value timed = f["lights_timed"_v];
  const int32_t timed_count = kfl::to_int(f["lights_timed_num"_v]);
  kfl::Value i = 0.0;
  for (int32_t k = 0; k < timed_count; ++k) {
    kfl::Value light = kfl::at(timed, kfl::to_int(i));
    if (kfl::truthy(f.call_on(light, "is_time_up"_v))) {
      f.builtin("array_delete"_b, timed, i, 1.0);
      f["lights_timed_num"_v] -= 1.0;
    } else {
      PlaceAndDraw(f, cam, light, scale);
      ++i;
    }
  }

  // The next key is taken before a stale class is deleted, so the walk goes on past it.
  kfl::Value map = f["lights_obj_map"_v];
  kfl::Value key = f.builtin("ds_map_find_first"_b, map);
  while (!kfl::is_undefined(key)) {
    kfl::Value next = f.builtin("ds_map_find_next"_b, map, key);
    if (!kfl::truthy(f.builtin("object_exists"_b, key))) {
      f.builtin("ds_map_delete"_b, map, key);
    } else {
      kfl::Value light = f.builtin("ds_map_find_value"_b, map, key);
      for (kfl::With w(f, key); w.next();) {
        kfl::Value pos = f.call_on(cam, "world_to_screen"_v, f["x"_v], f["y"_v], f["z"_v]);
        f.call_on(light, "set_screen_position"_v, f.get(pos, "x"_v), f.get(pos, "y"_v));
        kfl::Value scaler = f["scaler"_v];
        f.call_on(light, "draw"_v,
                        f.builtin("max"_b, f.builtin("floor"_b, f.get(scaler, "basexscale"_v)), 1.0) * scale,
                        f.builtin("max"_b, f.builtin("floor"_b, f.get(scaler, "baseyscale"_v)), 1.0) * scale,
                        f["image_alpha"_v]);
      }
    }
    key = next;
  }

  f.builtin("gpu_set_tex_filter"_b, false);
  f.builtin("gpu_set_blendmode"_b, kfl::enums::bm_normal);
  f.builtin("surface_reset_target"_b);
  f["lights_texture"_v] = f.builtin("surface_get_texture"_b, f["lights_surface"_v]);
  return f.ret();
}

// draw(): the application surface into the current target through the day-night shader
KFL_METHOD(LightingController, LightingController, draw, 9) {
  kfl::Frame f(code, self, other, result);
  f.builtin("shader_set"_b, f["shader_daynight"_v]);
  f.builtin("shader_set_uniform_f_array"_b, f["u_col"_v], f["colour_mix"_v]);
  f.builtin("shader_set_uniform_f_array"_b, f["u_con_sat_brt"_v], f["con_sat_brt_mix"_v]);
  f.builtin("texture_set_stage"_b, f["u_lights"_v], f["lights_texture"_v]);
  if (kfl::truthy(f.builtin("surface_exists"_b, f.game_variable("application_surface"_v)))) {
    f.builtin("draw_surface_ext"_b, f.game_variable("application_surface"_v), 0.0, 0.0, 1.0, 1.0, 0.0, 16777215.0, 1.0);
  }
  f.builtin("shader_reset"_b);
  return f.ret();
}

// LightingController()
KFL_CONSTRUCTOR(LightingController, LightingController) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  if (f.first_run()) {
    f.set_static("shader_daynight"_v, kfl::asset::sh_grading);
    f.set_static("u_col"_v, f.builtin("shader_get_uniform"_b, f.get_static("shader_daynight"_v), "u_col"_s));
    f.set_static("u_con_sat_brt"_v,
                 f.builtin("shader_get_uniform"_b, f.get_static("shader_daynight"_v), "u_con_sat_brt"_s));
    f.set_static("u_lights"_v, f.builtin("shader_get_sampler_index"_b, f.get_static("shader_daynight"_v), "u_lights"_s));
  }
  f.bind_methods();
  f["lights_static"_v] = f.array();
  f["lights_static_num"_v] = 0.0;
  f["lights_timed"_v] = f.array();
  f["lights_timed_num"_v] = 0.0;
  f["lights_obj_map"_v] = f.builtin("ds_map_create"_b);
  f["lights_texture"_v] = -1.0;
  f["lights_surface"_v] = -1.0;
  f["colours"_v] = f.array();
  f["number_colours"_v] = 0.0;
  f["colour_mix"_v] = -1.0;
  f["con_sat_brt_mix"_v] = -1.0;
  return f.ret();
}
