// The script file "Cursor": the game's own mouse pointer, a sprite element drawn at the aim
// point with the system cursor hidden. It pops on a shot and spins while the cannon charges:
// still (spinner paused, curve done), spinning (angle from the spinner's clock), click spin
// (angle from the spin curve, which runs from construction).
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_GUIElementSprite);
KFL_DECLARE(kfl_Script_Scaler);
KFL_DECLARE(kfl_Script_Vector2);
KFL_DECLARE(kfl_Script_Vector3);
KFL_DECLARE(kfl_Script_CurveHandlerTimed);
KFL_DECLARE(kfl_Script_TimerPlayer);

KFL_FILE(Cursor)

// set_point()
KFL_METHOD(Cursor, Cursor, set_point, 1) {
  kfl::Frame f(code, self, other, result);
  f["sprite"_v] = f["sprite_pointer"_v];
  return f.ret();
}

// set_default()
KFL_METHOD(Cursor, Cursor, set_default, 2) {
  kfl::Frame f(code, self, other, result);
  f["sprite"_v] = f["sprite_default"_v];
  return f.ret();
}

// spin(spinning = undefined): undefined toggles the spinner
KFL_METHOD(Cursor, Cursor, spin, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::is_undefined(a[0])) {
    f.call_on(f["spinner"_v], "toggle"_v);
  } else if (kfl::truthy(a[0])) {
    f.call_on(f["spinner"_v], "start"_v);
  } else {
    f.call_on(f["spinner"_v], "stop"_v);
  }
  return f.ret();
}

// reset()
KFL_METHOD(Cursor, Cursor, reset, 4) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["spin_curve"_v], "reset"_v);
  f.call_on(f["spinner"_v], "reset"_v);
  f["spin_angle"_v] = 0.0;
  f.call_on(f["scaler"_v], "reset"_v);
  return f.ret();
}

// click(): the pop, the spin curve from its start, the spinner rewound and paused
KFL_METHOD(Cursor, Cursor, click, 5) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["scaler"_v], "big_pop"_v);
  f.call_on(f["spin_curve"_v], "reset"_v);
  f.call_on(f["spin_curve"_v], "play_curve"_v);
  f.call_on(f["spinner"_v], "stop"_v);
  f.call_on(f["spinner"_v], "reset"_v);
  return f.ret();
}

// set_world_position(x, y, z)
KFL_METHOD(Cursor, Cursor, set_world_position, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  return f.ret(f.call_on(f["world_position"_v], "set_components"_v, x, y, z));
}

// set_gui_position(x, y)
KFL_METHOD(Cursor, Cursor, set_gui_position, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(f["gui_position"_v], "set_components"_v, a[0], a[1]);
  return f.ret();
}

// step(): the running spin wins over the click curve; the completion is not wrapped
KFL_METHOD(Cursor, Cursor, step, 8) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["scaler"_v], "step"_v);
  if (kfl::truthy(f.get(f["spinner"_v], "is_playing"_v))) {
    f["spin_angle"_v] = 360.0 * f.call_on(f["spinner"_v], "get_completion"_v);
  } else if (kfl::truthy(f.call_on(f["spin_curve"_v], "is_done"_v))) {
    f["spin_angle"_v] = 0.0;
  } else {
    f["spin_angle"_v] = 360.0 * f.call_on(f["spin_curve"_v], "get_curve_value"_v);
  }
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(Cursor, Cursor, get_debug_text, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += "\nWorld pos: "_s + f.call_on(f["world_position"_v], "to_string"_v, true);
  text += "\nScreen pos: "_s + f.call_on(f["gui_position"_v], "to_string"_v, true);
  text += "\nSpin angle: "_s + f.builtin("string"_b, f["spin_angle"_v]);
  text += "\nSpin curve: "_s + f.call_on(f["spin_curve"_v], "get_debug_text"_v);
  return f.ret(text);
}

// draw_gui_element(x = 0, y = 0, xscale = 1, yscale = 1, angle = 0, colour = c_white,
// alpha = 1, ...): frame 0 at the GUI position plus the offsets, the scaler's scale and the
// spin; the framework's later arguments are not read
KFL_METHOD(Cursor, Cursor, draw_gui_element, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& xscale = a[2];
  kfl::Value& yscale = a[3];
  kfl::Value& angle = a[4];
  kfl::Value& colour = a[5];
  kfl::Value& alpha = a[6];
  a.default_to(0, 0.0);
  a.default_to(1, 0.0);
  a.default_to(2, 1.0);
  a.default_to(3, 1.0);
  a.default_to(4, 0.0);
  a.default_to(5, 16777215.0);
  a.default_to(6, 1.0);
  f.builtin("draw_sprite_ext"_b, f["sprite"_v], 0.0, x + f.get(f["gui_position"_v], "x"_v),
                  y + f.get(f["gui_position"_v], "y"_v), xscale * f.get(f["scaler"_v], "xscale"_v),
                  yscale * f.get(f["scaler"_v], "yscale"_v), f["spin_angle"_v] + angle, colour, alpha);
  return f.ret();
}

// Cursor(sprite_default, sprite_pointer = undefined) : GUIElementSprite(sprite_default)
KFL_CONSTRUCTOR(Cursor, Cursor) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.script(kfl_Script_GUIElementSprite, a[0]);
  f.inherit();
  f.bind_methods();
  f["sprite_default"_v] = a[0];
  f["sprite_pointer"_v] = a[1];
  f["scaler"_v] = f.make(kfl_Script_Scaler_code, 1.0, 1.0);
  f["world_position"_v] = f.make(kfl_Script_Vector3_code, 0.0, 0.0, 0.0);
  f["gui_position"_v] = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  f["spin_curve"_v] =
        f.make(kfl_Script_CurveHandlerTimed_code, kfl::asset::ac_appear, 5.0, kfl::enums::CurveLoopType::ONCE, true, false);
  f["spin_angle"_v] = 0.0;
  f["spinner"_v] = f.make(kfl_Script_TimerPlayer_code, 5.0, false);
  f.builtin("window_set_cursor"_b, -1.0);
  return f.ret();
}
