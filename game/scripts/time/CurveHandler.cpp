// The script file "CurveHandler": an animation curve played by explicit steps. Each step moves
// curve_pos by amount × 0.01666666666 × dir whatever the duration (a pass is 60 steps of 1);
// the duration acts only on the gradual reset. The callback runs once per play, when playback
// ends.
#include "game/support/kfl.h"
#include "script/ScriptException.h"  // try blocks catch it

KFL_DECLARE(kfl_Script_scr_map);
KFL_DECLARE(kfl_Script_scr_is_approx_greater_equal);
KFL_DECLARE(kfl_Script_scr_is_approx_less_equal);
KFL_DECLARE(kfl_Script_scr_bool_to_string);

KFL_FILE(CurveHandler)

// callback_default()
KFL_METHOD(CurveHandler, CurveHandler, callback_default, 1) {
  kfl::Frame f(code, self, other, result);
  f.builtin("show_debug_message"_b, "INFO CurveHandler.callback_default: No function set for this curve handler"_s);
  return f.ret();
}

// get_curve_channels(curve): of the curve passed in
// The count: channel lookups from index 0 until one fails (an error, or -1 for a number that
// names no curve, which would otherwise never fail), at most 1024 of them; then the INFO line.
KFL_METHOD(CurveHandler, CurveHandler, get_curve_channels, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  constexpr double kMostChannels = 1024;  // a C++ limit: the search stops at 1024 channels
  kfl::Value count = 0.0;
  kfl::Value done = false;
  while (!kfl::truthy(done) && kfl::lt(count, kMostChannels)) {
    kfl::Try t;
    try {
      kfl::Value channel = f.builtin("animcurve_get_channel"_b, a[0], count);
      if (kfl::eq(channel, -1.0)) done = true;
      else ++count;
    } catch (const ZQKFLException& ex) {
      kfl::Value e = t.caught(ex);
      done = true;
    }
  }
  f.builtin("show_debug_message"_b, "INFO CurveHandler: found "_s + f.builtin("string"_b, count) + " curve channels"_s);
  return f.ret(count);
}

// play(callback): starts, resumes, or cancels a stop; false while already playing
KFL_METHOD(CurveHandler, CurveHandler, play, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f["is_playing"_v]) && !kfl::truthy(f["is_stopping"_v])) {
    return f.ret(false);
  }
  f["is_playing"_v] = true;
  f["is_gradually_resetting"_v] = false;
  f["is_stopping"_v] = false;
  if (!kfl::is_undefined(a[0])) f["callback"_v] = a[0];
  return f.ret(true);
}

// is_done(): from 0.99999 up
KFL_METHOD(CurveHandler, CurveHandler, is_done, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.script(kfl_Script_scr_is_approx_greater_equal, f["curve_pos"_v], 1.0));
}

// pause()
KFL_METHOD(CurveHandler, CurveHandler, pause, 5) {
  kfl::Frame f(code, self, other, result);
  f["is_playing"_v] = false;
  return f.ret();
}

// toggle()
KFL_METHOD(CurveHandler, CurveHandler, toggle, 6) {
  kfl::Frame f(code, self, other, result);
  f["is_playing"_v] = !kfl::truthy(f["is_playing"_v]);
  return f.ret();
}

// reset()
KFL_METHOD(CurveHandler, CurveHandler, reset, 7) {
  kfl::Frame f(code, self, other, result);
  f["curve_pos"_v] = 0.0;
  f["is_gradually_resetting"_v] = false;
  return f.ret();
}

// reset_gradual()
KFL_METHOD(CurveHandler, CurveHandler, reset_gradual, 8) {
  kfl::Frame f(code, self, other, result);
  if (!kfl::truthy(f["is_gradual_reset"_v])) {
    kfl::throw_value("ERROR CurveHandler.reset_gradual: Gradual reset is not enabled"_s);
  }
  f["is_gradually_resetting"_v] = true;
  return f.ret();
}

// is_reset(): up to 0.00001, negative values included
KFL_METHOD(CurveHandler, CurveHandler, is_reset, 9) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.script(kfl_Script_scr_is_approx_less_equal, f["curve_pos"_v], 0.0));
}

// get(channel = 0)
KFL_METHOD(CurveHandler, CurveHandler, get, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 0.0);
  return f.ret(f.builtin("animcurve_channel_evaluate"_b, f.builtin("animcurve_get_channel"_b, f["curve_struct"_v], a[0]), f["curve_pos"_v]));
}

// reverse()
KFL_METHOD(CurveHandler, CurveHandler, reverse, 11) {
  kfl::Frame f(code, self, other, result);
  f["dir"_v] *= -1.0;
  return f.ret();
}

// stop(): playback ends at the next end of a pass (or of the gradual reset it starts)
KFL_METHOD(CurveHandler, CurveHandler, stop, 12) {
  kfl::Frame f(code, self, other, result);
  if (!kfl::truthy(f["is_playing"_v])) return f.ret(false);
  f["is_stopping"_v] = true;
  if (kfl::truthy(f["is_reset_on_stop"_v]) && kfl::truthy(f["is_gradual_reset"_v]) &&
            !kfl::truthy(f.call_on(self, "is_reset"_v))) {
    f.call_on(self, "reset_gradual"_v);
  }
  return f.ret(true);
}

// step(amount = 1)
KFL_METHOD(CurveHandler, CurveHandler, step, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 1.0);
  if (!kfl::truthy(f["is_playing"_v])) return f.ret();
  kfl::Value ended = false;
  if (kfl::truthy(f["is_gradually_resetting"_v])) {
    if (kfl::truthy(f.call_on(self, "is_reset"_v))) {
      ended = true;
      f["is_gradually_resetting"_v] = false;
    } else {
      f["curve_pos"_v] =
            f.builtin("lerp"_b, f["curve_pos"_v], 0.0, f["default_speed"_v]);
    }
  } else {
    f["curve_pos"_v] =
          f["curve_pos"_v] + a[0] * f["default_speed"_v] * f["dir"_v] *
                                               f["speed_duration_convert"_v];
    if (kfl::truthy(f.call_on(self, "is_done"_v)) || kfl::truthy(f.call_on(self, "is_reset"_v))) {
      if (kfl::truthy(f["is_looping"_v])) {
        if (kfl::truthy(f["is_pingpong"_v])) f.call_on(self, "reverse"_v);
        else f["curve_pos"_v] %= 1.0;
      }
      f["curve_pos"_v] = f.builtin("clamp"_b, f["curve_pos"_v], 0.0, 1.0);
      ended = true;
    }
  }
  if (kfl::truthy(ended) && (kfl::truthy(f["is_stopping"_v]) || !kfl::truthy(f["is_looping"_v]))) {
    if (kfl::truthy(f["is_reset_on_stop"_v])) f.call_on(self, "reset"_v);
    else f["curve_pos"_v] = f.builtin("clamp"_b, f["curve_pos"_v], 0.0, 1.0);
    f["is_stopping"_v] = false;
    f.call_on(self, "pause"_v);
    f.call_on(self, "callback"_v);
    f["callback"_v] = f["callback_default"_v];
  }
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(CurveHandler, CurveHandler, get_debug_text, 14) {
  kfl::Frame f(code, self, other, result);
  auto flag = [&](const kfl::Var& member) { return f.script(kfl_Script_scr_bool_to_string, f[member]); };
  kfl::Value text = ""_s;
  text += "\nIs playing: "_s + flag("is_playing"_v);
  text += "\nIs stopping: "_s + flag("is_stopping"_v);
  text += "\nCurve pos: "_s + f.builtin("string"_b, f["curve_pos"_v]);
  text += "\nIs gradually resetting: "_s + flag("is_gradually_resetting"_v);
  text += "\nIs looping: "_s + flag("is_looping"_v);
  text += "\nIs pingpong: "_s + flag("is_pingpong"_v);
  text += "\nDir: "_s + (kfl::eq(f["dir"_v], 1.0) ? "FORWARD"_s : "BACKWARD"_s);
  text += "\nDefault speed: "_s + f.builtin("string"_b, f["default_speed"_v]);
  return f.ret(text);
}

// CurveHandler(curve, duration = 1, loop = false, pingpong = false, reset_on_stop = false,
//              gradual_reset = true, start = true)
KFL_CONSTRUCTOR(CurveHandler, CurveHandler) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& curve = a[0];
  kfl::Value& duration = a[1];
  kfl::Value& loop = a[2];
  kfl::Value& pingpong = a[3];
  kfl::Value& reset_on_stop = a[4];
  kfl::Value& gradual_reset = a[5];
  kfl::Value& start = a[6];
  f.set_prototype_to_statics();
  f.bind_methods();
  a.default_to(1, 1.0);
  a.default_to(2, false);
  a.default_to(3, false);
  a.default_to(4, false);
  a.default_to(5, true);
  a.default_to(6, true);
  f["curve_asset"_v] = curve;
  f["duration"_v] = duration;
  f["default_speed"_v] = duration * 0.01666666666;
  f["speed_duration_convert"_v] = f.script(kfl_Script_scr_map, 1.0, 0.0, duration, 0.0, 1.0);
  f["is_looping"_v] = loop;
  f["is_pingpong"_v] = pingpong;
  f["dir"_v] = 1.0;
  f["curve_pos"_v] = 0.0;
  f["curve_struct"_v] = f.builtin("animcurve_get"_b, curve);
  if (kfl::eq(f["curve_struct"_v], -1.0)) {
    kfl::throw_value("ERROR CurveHandler: Provided animation curve does not exist"_s);
  }
  f["is_playing"_v] = false;
  f["is_reset_on_stop"_v] = reset_on_stop;
  f["is_gradual_reset"_v] = gradual_reset;
  f["is_gradually_resetting"_v] = false;
  f["is_stopping"_v] = false;
  f["callback"_v] = f.get_static("callback_default"_v);
  if (kfl::truthy(start)) f.call_on(self, "play"_v);
  return f.ret();
}
