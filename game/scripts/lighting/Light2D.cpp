// The script file "Light2D": one glow of the 2D lighting, a light sprite drawn at a screen
// position that its controller sets each frame, turning and flickering once per draw; and the
// timed light that expires on the wall clock (current_time, which -fixedclock makes frame-exact).
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

// Both constructors fill a struct with the sprite, scale and motion state that draw later reads,
// and draw changes the rotation and the scaler as it goes. Light2DTimed runs Light2D's constructor
// on its own struct first, then adds a timer that is_time_up asks. A world position is only stored
// here: draw uses screen_position alone, so a caller has to turn one into the other before
// drawing.
KFL_DECLARE(kfl_Script_Vector2);
KFL_DECLARE(kfl_Script_Vector3);
KFL_DECLARE(kfl_Script_Scaler);
KFL_DECLARE(kfl_Script_Timer);

KFL_FILE(Light2D)

// ---------------------------------------------------------------- Light2D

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
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  // The member does not exist until the first call. Later calls write into the same vector, so a
  // reference taken earlier sees the new coordinates.
  if (kfl::truthy(f.builtin("struct_exists"_b, f.self_value(), "world_position"_s))) {
    f.call_on(f["world_position"_v], "set_components"_v, x, y, z);
  } else {
    f["world_position"_v] = f.make(kfl_Script_Vector3_code, x, y, z);
  }
  return f.ret();
}

// draw(xscale = 1, yscale = 1, alpha = 1): the rotation and the flicker advance per call
KFL_METHOD(Light2D, Light2D, draw, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& xscale = a[0];
  kfl::Value& yscale = a[1];
  kfl::Value& alpha = a[2];
  a.default_to(0, 1.0);
  a.default_to(1, 1.0);
  a.default_to(2, 1.0);
  // The step comes before the drawing, so the first draw already shows one step. The remainder
  // keeps its sign: 10 with a speed of -400 gives -390, then -30.
  f["rotation"_v] = (f["rotation"_v] + f["rotation_speed"_v]) % 360.0;
  if (kfl::truthy(f["is_flickering"_v])) {
    f.call_on(f["flicker_scaler"_v], "step"_v);
    xscale *= f.get(f["flicker_scaler"_v], "xscale"_v);
    yscale *= f.get(f["flicker_scaler"_v], "yscale"_v);
  }
  // A factor of 1 draws the sprite 2 * radius wide; the same conversion on both axes keeps its
  // proportions.
  xscale *= f["radius_convert"_v];
  yscale *= f["radius_convert"_v];
  kfl::Value pos = f["screen_position"_v];
  f.builtin("draw_sprite_ext"_b, f["sprite"_v], 0.0, f.get(pos, "x"_v), f.get(pos, "y"_v), xscale, yscale,
                  f["rotation"_v], f["colour"_v], f["strength"_v] * alpha);
  return f.ret();
}

// Light2D(type = 1, strength = 0.25, colour = c_white, rotation = 0, rotation_speed = 0,
// flickering = false, radius = 15)
KFL_CONSTRUCTOR(Light2D, Light2D) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& type_ = a[0];
  kfl::Value& strength = a[1];
  kfl::Value& colour = a[2];
  kfl::Value& rotation = a[3];
  kfl::Value& rotation_speed = a[4];
  kfl::Value& flickering = a[5];
  kfl::Value& radius = a[6];
  a.default_to(0, kfl::int64(1));
  a.default_to(1, 0.25);
  a.default_to(2, 16777215.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, false);
  a.default_to(6, 15.0);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["type"_v] = type_;
  f["strength"_v] = strength;
  f["colour"_v] = colour;
  f["rotation"_v] = rotation;
  f["rotation_speed"_v] = rotation_speed;
  f["screen_position"_v] = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  f["is_flickering"_v] = flickering;
  // The scaler exists only if the light was constructed flickering, and draw steps it whenever
  // is_flickering is true, so the two must stay in agreement.
  if (kfl::truthy(f["is_flickering"_v])) {
    f["flicker_scaler"_v] = f.make(kfl_Script_Scaler_code, 1.0, 1.0);
    f.call_on(f["flicker_scaler"_v], "flicker"_v);
  }
  kfl::Value type = f["type"_v];
  // Compared by value, so an int64 2 and a real 2.0 pick the same sprite, while 0.5 or 3 throws.
  if (kfl::eq(type, 0.0)) {
    f["sprite"_v] = kfl::asset::spr_light_lighthouse;
  } else if (kfl::eq(type, 1.0)) {
    f["sprite"_v] = kfl::asset::spr_light_glint;
  } else if (kfl::eq(type, 2.0)) {
    f["sprite"_v] = kfl::asset::spr_light_soft;
  } else {
    kfl::throw_value("ERROR Light: Invalid type provided"_s);
  }
  // Needs the sprite chosen above. With radius 15 and a sprite 60 wide this is 30 / 60 = 0.5.
  f["radius_convert"_v] = (2.0 * radius) / f.builtin("sprite_get_width"_b, f["sprite"_v]);
  return f.ret();
}

// ---------------------------------------------------------------- Light2DTimed

// is_time_up()
KFL_METHOD(Light2DTimed, Light2D, is_time_up, 1) {
  kfl::Frame f(code, self, other, result);
  // Stays true once the time has passed; the light does not remove itself, so its owner has to
  // ask.
  return f.ret(f.call_on(f["timer"_v], "is_done"_v));
}

// Light2DTimed(type = 1, strength = 0.25, colour = c_white, rotation = 0, rotation_speed = 0,
// flickering = false, radius = 15, time_to_live) : Light2D(...)
KFL_CONSTRUCTOR(Light2DTimed, Light2D) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& type = a[0];
  kfl::Value& strength = a[1];
  kfl::Value& colour = a[2];
  kfl::Value& rotation = a[3];
  kfl::Value& rotation_speed = a[4];
  kfl::Value& flickering = a[5];
  kfl::Value& radius = a[6];
  kfl::Value& time_to_live = a[7];
  a.default_to(0, kfl::int64(1));
  a.default_to(1, 0.25);
  a.default_to(2, 16777215.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, false);
  a.default_to(6, 15.0);
  // Runs before the check of time_to_live, so a bad type is the error reported when both are bad.
  f.script(kfl_Script_Light2D, type, strength, colour, rotation, rotation_speed, flickering, radius);
  f.inherit();
  f.bind_methods();
  // Strings, booleans, undefined and int64 values are refused by is_real. The comparison has a
  // tolerance, so 0.000005 counts as 0 and is refused too.
  if (!kfl::truthy(f.builtin("is_real"_b, time_to_live)) || kfl::le(time_to_live, 0.0)) {
    kfl::throw_value("ERROR Light2DTimed: Time to live is required and must be a real number greater than 0"_s);
  }
  // Time counts from construction, in seconds: 0.5 becomes a duration of 500.
  f["timer"_v] = f.make(kfl_Script_Timer_code, time_to_live);
  return f.ret();
}
