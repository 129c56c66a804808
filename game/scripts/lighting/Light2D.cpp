// The script file "Light2D": one glow of the 2D lighting, a light sprite drawn at a screen
// position that its controller sets each frame, turning and flickering once per draw; and the
// timed light that expires on the wall clock (current_time, which -fixedclock makes frame-exact).
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Vector2);
KFL_DECLARE(kfl_Script_Vector3);
KFL_DECLARE(kfl_Script_Scaler);
KFL_DECLARE(kfl_Script_Timer);

KFL_FILE(Light2D)

// ================================================================ Light2D

// set_screen_position(x, y)
KFL_METHOD(Light2D, Light2D, set_screen_position, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(f["screen_position"_v], "set_components"_v, a[0], a[1]);
  return f.ret();
}

// set_world_position(x, y, z): the same Vector3 from the second call on
KFL_METHOD(Light2D, Light2D, set_world_position, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.builtin("struct_exists"_b, f.self_value(), "world_position"_s))) {
    f.call_on(f["world_position"_v], "set_components"_v, a[0], a[1], a[2]);
  } else {
    f["world_position"_v] = f.make(kfl_Script_Vector3_code, a[0], a[1], a[2]);
  }
  return f.ret();
}

// draw(xscale = 1, yscale = 1, alpha = 1): the rotation and the flicker advance per call
KFL_METHOD(Light2D, Light2D, draw, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  a.default_to(0, 1.0);
  a.default_to(1, 1.0);
  a.default_to(2, 1.0);
  f["rotation"_v] = (f["rotation"_v] + f["rotation_speed"_v]) % 360.0;
  if (kfl::truthy(f["is_flickering"_v])) {
    f.call_on(f["flicker_scaler"_v], "step"_v);
    a[0] *= f.get(f["flicker_scaler"_v], "xscale"_v);
    a[1] *= f.get(f["flicker_scaler"_v], "yscale"_v);
  }
  a[0] *= f["radius_convert"_v];
  a[1] *= f["radius_convert"_v];
  kfl::Value pos = f["screen_position"_v];
  f.builtin("draw_sprite_ext"_b, f["sprite"_v], 0.0, f.get(pos, "x"_v), f.get(pos, "y"_v), a[0], a[1],
                  f["rotation"_v], f["colour"_v], f["strength"_v] * a[2]);
  return f.ret();
}

// Light2D(type = 1, strength = 0.25, colour = c_white, rotation = 0, rotation_speed = 0,
// flickering = false, radius = 15)
KFL_CONSTRUCTOR(Light2D, Light2D) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  a.default_to(0, kfl::int64(1));
  a.default_to(1, 0.25);
  a.default_to(2, 16777215.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, false);
  a.default_to(6, 15.0);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["type"_v] = a[0];
  f["strength"_v] = a[1];
  f["colour"_v] = a[2];
  f["rotation"_v] = a[3];
  f["rotation_speed"_v] = a[4];
  f["screen_position"_v] = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  f["is_flickering"_v] = a[5];
  if (kfl::truthy(f["is_flickering"_v])) {
    f["flicker_scaler"_v] = f.make(kfl_Script_Scaler_code, 1.0, 1.0);
    f.call_on(f["flicker_scaler"_v], "flicker"_v);
  }
  kfl::Value type = f["type"_v];
  if (kfl::eq(type, 0.0)) {
    f["sprite"_v] = kfl::asset::spr_light_lighthouse;
  } else if (kfl::eq(type, 1.0)) {
    f["sprite"_v] = kfl::asset::spr_light_glint;
  } else if (kfl::eq(type, 2.0)) {
    f["sprite"_v] = kfl::asset::spr_light_soft;
  } else {
    kfl::throw_value("ERROR Light: Invalid type provided"_s);
  }
  f["radius_convert"_v] = (2.0 * a[6]) / f.builtin("sprite_get_width"_b, f["sprite"_v]);
  return f.ret();
}

// ================================================================ Light2DTimed

// is_time_up()
KFL_METHOD(Light2DTimed, Light2D, is_time_up, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(f["timer"_v], "is_done"_v));
}

// Light2DTimed(type = 1, strength = 0.25, colour = c_white, rotation = 0, rotation_speed = 0,
// flickering = false, radius = 15, time_to_live) : Light2D(...)
KFL_CONSTRUCTOR(Light2DTimed, Light2D) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  a.default_to(0, kfl::int64(1));
  a.default_to(1, 0.25);
  a.default_to(2, 16777215.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, false);
  a.default_to(6, 15.0);
  f.script(kfl_Script_Light2D, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
  f.inherit();
  f.bind_methods();
  if (!kfl::truthy(f.builtin("is_real"_b, a[7])) || kfl::le(a[7], 0.0)) {
    kfl::throw_value("ERROR Light2DTimed: Time to live is required and must be a real number greater than 0"_s);
  }
  f["timer"_v] = f.make(kfl_Script_Timer_code, a[7]);
  return f.ret();
}
