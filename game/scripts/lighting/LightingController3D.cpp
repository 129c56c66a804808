// The script file "LightingController3D": the 3D lighting model for shaders (ambient, a sun and
// the room's point and cone lights) and the same model on the CPU for flat sprites. It keeps no
// list of lights: every call counts and reads the light instances afresh.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

// Works in two separate ways from one stored sun and ambient colour. The constructor looks up the
// uniform handles of its shader once, and lighting_shader_set later uploads the colours and the
// lights of obj_light_parent through them, so the caller draws next and resets the shader after.
// calculate_sprite_lighting needs no shader: it returns one packed colour for a point, from the
// instances of obj_pointlight alone. set_default changes the stored colours in place, so both ways
// see the change on their next call.
KFL_DECLARE(kfl_Script_ColourAlpha);

KFL_FILE(LightingController3D)

// set_default(): white at alpha 0 for both colours, and no lights for the default shader
KFL_METHOD(LightingController3D, LightingController3D, set_default, 1) {
  kfl::Frame f(code, self, other, result);
  // The stored colour objects are altered, not replaced. Alpha 0 is what silences the sun: the
  // sprite path multiplies by it and the shader path uploads it as the intensity.
  f.call_on(f["sun_color"_v], "set_bgr"_v, 16777215.0);
  f.call_on(f["sun_color"_v], "set_alpha"_v, 0.0);
  f.call_on(f["ambient_color"_v], "set_bgr"_v, 16777215.0);
  f.call_on(f["ambient_color"_v], "set_alpha"_v, 0.0);
  f["sun_pos"_v] = f.array(1.0, 1.0, 1.0);
  // Uniform writes go to the shader that is current, so it is set before the write and reset
  // after. The handle is looked up here because those in lighting_uni belong to the constructor's
  // shader, which may be a different one.
  f.builtin("shader_set"_b, kfl::asset::sh_lighting);
  kfl::Value light_num = f.builtin("shader_get_uniform"_b, kfl::asset::sh_lighting, "lightTotal"_s);
  f.builtin("shader_set_uniform_i"_b, light_num, 0.0);
  f.builtin("shader_reset"_b);
  return f.ret();
}

// The struct {r, g, b} of one sprite light's share
KFL_METHOD_LITERAL(LightingController3D, LightingController3D, 2, 1) {
  kfl::Frame f(code, self, other, result);
  // Names are bound to arguments by position. The names r, g and b are the ones ColourAlpha's add
  // is handed for a light's share.
  f.fields(argc, argv, "r"_v, "g"_v, "b"_v);
  return f.ret();
}

// calculate_sprite_lighting(x, y, z, colour): every sprite light as a point light with linear
// fall-off to its range, then half the sun
KFL_METHOD(LightingController3D, LightingController3D, calculate_sprite_lighting, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  kfl::Ref colour = a[3];
  // A new object for each call, so the running sum never touches the stored colours.
  kfl::Value col = f.make(kfl_Script_ColourAlpha_code, colour);
  // Channels multiply as numbers from 0 to 255 without scaling back: under a white ambient a red
  // of 1 becomes 255, while a red of 0 stays 0.
  f.call_on(col, "multiply"_v, f["ambient_color"_v]);
  kfl::Value n = f.builtin("instance_number"_b, kfl::asset::obj_pointlight);
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    kfl::Value light = f.builtin("instance_find"_b, kfl::asset::obj_pointlight, i);
    kfl::Value d = f.builtin("point_distance_3d"_b, x, y, z, f.get(light, "x"_v), f.get(light, "y"_v),
                             f.get(light, "z"_v));
    // Full strength at the light, 0 at its range; the clamp keeps lights farther away from
    // subtracting. With range 50 and distance 25 the strength is 0.5, so a light of red 255, green
    // 128, blue 64 adds 127.5, 64 and 32.
    kfl::Value strength = f.builtin("clamp"_b, 1.0 - d / f.get(light, "range"_v), 0.0, 1.0);
    f.call_on(col, "add"_v,
                    f.literal(LightingController3D_literal_1_code, "___struct___1"_v,
                              f.builtin("colour_get_red"_b, f.get(light, "colour"_v)) * strength,
                              f.builtin("colour_get_green"_b, f.get(light, "colour"_v)) * strength,
                              f.builtin("colour_get_blue"_b, f.get(light, "colour"_v)) * strength));
  }
  // The sun's share ignores sun_pos and the sprite's place: white at intensity 1 adds 255 * 1 *
  // 0.5 = 127.5 to each channel.
  kfl::Value sun = f["sun_color"_v];
  f.of(col, "r"_v) += f.get(sun, "r"_v) * f.get(sun, "a"_v) * 0.5;
  f.of(col, "g"_v) += f.get(sun, "g"_v) * f.get(sun, "a"_v) * 0.5;
  f.of(col, "b"_v) += f.get(sun, "b"_v) * f.get(sun, "a"_v) * 0.5;
  // Clamped once, after the last addition, because the sums can pass 255 and the packed colour has
  // one byte per channel.
  f.call_on(col, "clamp_rgb"_v);
  return f.ret(f.builtin("make_colour_rgb"_b, f.get(col, "r"_v), f.get(col, "g"_v), f.get(col, "b"_v)));
}

// lighting_shader_set(): the shader is left set; the light arrays list the lights newest
// index first, each light's values inserted at the front
KFL_METHOD(LightingController3D, LightingController3D, lighting_shader_set, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Value uni = f["lighting_uni"_v];
  // Must come before the uploads below, which act on the current shader.
  f.builtin("shader_set"_b, f["shader"_v]);
  f.builtin("shader_set_uniform_f_array"_b, f.get(uni, "amb_col"_v),
            f.call_on(f["ambient_color"_v], "get_rgb_array"_v));
  f.builtin("shader_set_uniform_f_array"_b, f.get(uni, "sun_col"_v), f.call_on(f["sun_color"_v], "get_rgb_array"_v));
  // The intensity travels apart from the colour, since get_rgb_array leaves alpha out: a red sun
  // at 0.5 uploads 255, 0, 0 and then 0.5.
  f.builtin("shader_set_uniform_f"_b, f.get(uni, "sun_int"_v), f.get(f["sun_color"_v], "a"_v));
  f.builtin("shader_set_uniform_f_array"_b, f.get(uni, "sun_pos"_v), f["sun_pos"_v]);
  kfl::Value n = f.builtin("instance_number"_b, kfl::asset::obj_light_parent);
  // Uploaded even when it is 0. The arrays are then skipped and the shader keeps their earlier
  // values, so the count is what tells how many entries are current.
  f.builtin("shader_set_uniform_f"_b, f.get(uni, "light_num"_v), n);
  kfl::Value positions = f.array();
  kfl::Value colours = f.array();
  kfl::Value ranges = f.array();
  kfl::Value types = f.array();
  kfl::Value directions = f.array();
  kfl::Value cutoffs = f.array();
  if (kfl::gt(n, 0.0)) {
    for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
      kfl::Value light = f.builtin("instance_find"_b, kfl::asset::obj_light_parent, i);
      // One insert keeps x, y, z in order while pushing earlier lights back: A then B gives Bx,
      // By, Bz, Ax, Ay, Az. Every array is filled from the front in this way, so light k has its
      // range at k and its position at 3k.
      f.builtin("array_insert"_b, positions, 0.0, f.get(light, "x"_v), f.get(light, "y"_v), f.get(light, "z"_v));
      // Splits the packed colour into channels from 0 to 255; a 32-bit 4294967295 comes out as
      // plain white.
      kfl::Value colour = f.make(kfl_Script_ColourAlpha_code, f.get(light, "colour"_v));
      f.builtin("array_insert"_b, colours, 0.0, f.get(colour, "r"_v), f.get(colour, "g"_v), f.get(colour, "b"_v));
      f.builtin("array_insert"_b, ranges, 0.0, f.get(light, "range"_v));
      f.builtin("array_insert"_b, types, 0.0, f.get(light, "light_type"_v));
      kfl::Value type = f.get(light, "light_type"_v);
      if (kfl::eq(type, kfl::enums::LightType::POINT)) {
        // A point light has no cone, but it still needs entries here to keep later lights aligned:
        // cosine 1 and a zero direction.
        f.builtin("array_insert"_b, cutoffs, 0.0, f.builtin("dcos"_b, 360.0));
        f.builtin("array_insert"_b, directions, 0.0, 0.0, 0.0, 0.0);
      } else if (kfl::eq(type, kfl::enums::LightType::CONE)) {
        // The cut-off is uploaded as a cosine, not an angle: 60 degrees becomes 0.5.
        f.builtin("array_insert"_b, cutoffs, 0.0, f.builtin("dcos"_b, f.get(light, "cutoff_angle"_v)));
        // A unit vector from heading and pitch in degrees: angle 90 with z_angle 0 gives 0, 1, 0;
        // z_angle 90 gives 0, 0, 1, and -90 points down the z axis.
        f.builtin("array_insert"_b, directions, 0.0,
                        f.builtin("dcos"_b, f.get(light, "angle"_v)) * f.builtin("dcos"_b, f.get(light, "z_angle"_v)),
                        f.builtin("dsin"_b, f.get(light, "angle"_v)) * f.builtin("dcos"_b, f.get(light, "z_angle"_v)),
                        f.builtin("dsin"_b, f.get(light, "z_angle"_v)));
      }
    }
    // The arrays grow with the room's lights, but the shader's are fixed: 17 lights already raise
    // the "Array too large" error.
    f.builtin("shader_set_uniform_f_array"_b, f.get(uni, "light_is_cone"_v), types);
    f.builtin("shader_set_uniform_f_array"_b, f.get(uni, "light_direction"_v), directions);
    f.builtin("shader_set_uniform_f_array"_b, f.get(uni, "light_cutoff"_v), cutoffs);
    f.builtin("shader_set_uniform_f_array"_b, f.get(uni, "light_position"_v), positions);
    f.builtin("shader_set_uniform_f_array"_b, f.get(uni, "light_color"_v), colours);
    f.builtin("shader_set_uniform_f_array"_b, f.get(uni, "light_range"_v), ranges);
  }
  return f.ret();
}

// The struct of the shader's uniform handles
KFL_CTOR_LITERAL(LightingController3D, LightingController3D, 2) {
  kfl::Frame f(code, self, other, result);
  // The order must match the shader_get_uniform calls in the constructor, as a swapped pair would
  // send values to the wrong uniform.
  f.fields(argc, argv, "amb_col"_v, "sun_col"_v, "sun_int"_v, "sun_pos"_v, "light_num"_v, "light_position"_v,
                 "light_color"_v, "light_range"_v, "light_is_cone"_v, "light_direction"_v, "light_cutoff"_v);
  return f.ret();
}

// LightingController3D(sun_colour = c_white, sun_intensity = 1,
// sun_pos = [room_width / 2, room_height / 2, 100], ambient_colour = c_white, ambient_alpha = 0,
// shader = sh_lighting)
KFL_CONSTRUCTOR(LightingController3D, LightingController3D) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& sun_colour = a[0];
  kfl::Value& sun_intensity = a[1];
  kfl::Value& sun_pos = a[2];
  kfl::Value& ambient_colour = a[3];
  kfl::Value& ambient_alpha = a[4];
  kfl::Value& shader = a[5];
  // An argument passed as undefined takes its default too, so a caller can skip the sun and give
  // only the ambient.
  a.default_to(0, 16777215.0);
  a.default_to(1, 1.0);
  a.default_to(2, [&] {
    return f.array(f.game_variable("room_width"_v) * 0.5, f.game_variable("room_height"_v) * 0.5, 100.0);
  });
  a.default_to(3, 16777215.0);
  a.default_to(4, 0.0);
  a.default_to(5, kfl::asset::sh_lighting);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["sun_color"_v] = f.make(kfl_Script_ColourAlpha_code, sun_colour, sun_intensity);
  f["sun_pos"_v] = sun_pos;
  f["ambient_color"_v] = f.make(kfl_Script_ColourAlpha_code, ambient_colour, ambient_alpha);
  // Stored before the lookups below, which read it. The handles are valid for this shader only, so
  // changing the field later would need a new lighting_uni.
  f["shader"_v] = shader;
  // A uniform the shader lacks gives the handle -1, and uploads to -1 do nothing, so a shader
  // without lighting can be passed.
  f["lighting_uni"_v] =
        f.literal(LightingController3D_literal_2_code, "___struct___2"_v,
                  f.builtin("shader_get_uniform"_b, f["shader"_v], "ambient_color"_s),
                  f.builtin("shader_get_uniform"_b, f["shader"_v], "sun_color"_s),
                  f.builtin("shader_get_uniform"_b, f["shader"_v], "sun_intensity"_s),
                  f.builtin("shader_get_uniform"_b, f["shader"_v], "sun_pos"_s),
                  f.builtin("shader_get_uniform"_b, f["shader"_v], "lightTotal"_s),
                  f.builtin("shader_get_uniform"_b, f["shader"_v], "lightPos"_s),
                  f.builtin("shader_get_uniform"_b, f["shader"_v], "lightColor"_s),
                  f.builtin("shader_get_uniform"_b, f["shader"_v], "lightRange"_s),
                  f.builtin("shader_get_uniform"_b, f["shader"_v], "lightIsCone"_s),
                  f.builtin("shader_get_uniform"_b, f["shader"_v], "lightDirection"_s),
                  f.builtin("shader_get_uniform"_b, f["shader"_v], "lightCutoffAngle"_s));
  // Logs the handle, not a number of lights; -1 means the shader has no lightTotal.
  f.builtin("show_debug_message"_b, "UNIFORM (int) 'lightTotal' :"_s +
                                        f.builtin("string"_b, f.get(f["lighting_uni"_v], "light_num"_v)));
  return f.ret();
}
