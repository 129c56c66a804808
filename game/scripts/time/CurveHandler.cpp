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
  constexpr double kMostChannels = 1024;
  KFL_L kfl::Value count = 0.0;
  KFL_L bool done = false;
  while (!done && kfl::lt(count, kMostChannels)) {
    KFL_L kfl::Try t;
    try {
      KFL_L kfl::Value channel = f.builtin("animcurve_get_channel"_b, a[0], count);
      KFL_L if (kfl::eq(channel, -1.0)) done = true;
      else ++count;
    } catch (const ZQKFLException& ex) {
      KFL_L kfl::Value e = t.caught(ex);
      done = true;
    }
  }
  KFL_L f.builtin("show_debug_message"_b, "INFO CurveHandler: found "_s + f.builtin("string"_b, count) + " curve channels"_s);
  return f.ret(count);
}

// play(callback): starts, resumes, or cancels a stop; false while already playing
KFL_METHOD(CurveHandler, CurveHandler, play, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::truthy(f.get(self, "is_playing"_v)) && !kfl::truthy(f.get(self, "is_stopping"_v))) {
    return f.ret(false);
  }
  f.set(self, "is_playing"_v, true);
  f.set(self, "is_gradually_resetting"_v, false);
  f.set(self, "is_stopping"_v, false);
  KFL_L if (!kfl::is_undefined(a[0])) f.set(self, "callback"_v, a[0]);
  return f.ret(true);
}

// is_done(): from 0.99999 up
KFL_METHOD(CurveHandler, CurveHandler, is_done, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.script(kfl_Script_scr_is_approx_greater_equal, f.get(self, "curve_pos"_v), 1.0));
}

// pause()
KFL_METHOD(CurveHandler, CurveHandler, pause, 5) {
  kfl::Frame f(code, self, other, result);
  f.set(self, "is_playing"_v, false);
  return f.ret();
}

// toggle()
KFL_METHOD(CurveHandler, CurveHandler, toggle, 6) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.set(self, "is_playing"_v, !kfl::truthy(f.get(self, "is_playing"_v)));
  return f.ret();
}

// reset()
KFL_METHOD(CurveHandler, CurveHandler, reset, 7) {
  kfl::Frame f(code, self, other, result);
  f.set(self, "curve_pos"_v, 0.0);
  f.set(self, "is_gradually_resetting"_v, false);
  return f.ret();
}

// reset_gradual()
KFL_METHOD(CurveHandler, CurveHandler, reset_gradual, 8) {
  kfl::Frame f(code, self, other, result);
  KFL_L if (!kfl::truthy(f.get(self, "is_gradual_reset"_v))) {
    KFL_L kfl::throw_value("ERROR CurveHandler.reset_gradual: Gradual reset is not enabled"_s);
  }
  f.set(self, "is_gradually_resetting"_v, true);
  return f.ret();
}

// is_reset(): up to 0.00001, negative values included
KFL_METHOD(CurveHandler, CurveHandler, is_reset, 9) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.script(kfl_Script_scr_is_approx_less_equal, f.get(self, "curve_pos"_v), 0.0));
}

// get(channel = 0)
KFL_METHOD(CurveHandler, CurveHandler, get, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value c = kfl::is_undefined(a[0]) ? kfl::Value(0.0) : kfl::Value(a[0]);
  KFL_L return f.ret(f.builtin("animcurve_channel_evaluate"_b, f.builtin("animcurve_get_channel"_b, f.get(self, "curve_struct"_v), c), f.get(self, "curve_pos"_v)));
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
  KFL_L if (!kfl::truthy(f.get(self, "is_playing"_v))) return f.ret(false);
  f.set(self, "is_stopping"_v, true);
  KFL_L if (kfl::truthy(f.get(self, "is_reset_on_stop"_v)) && kfl::truthy(f.get(self, "is_gradual_reset"_v)) &&
            !kfl::truthy(f.call_on(self, "is_reset"_v))) {
    f.call_on(self, "reset_gradual"_v);
  }
  return f.ret(true);
}

// step(amount = 1)
KFL_METHOD(CurveHandler, CurveHandler, step, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  KFL_L a.default_to(0, 1.0);
  KFL_L if (!kfl::truthy(f.get(self, "is_playing"_v))) return f.ret();
  KFL_L bool ended = false;
  KFL_L if (kfl::truthy(f.get(self, "is_gradually_resetting"_v))) {
    KFL_L if (kfl::truthy(f.call_on(self, "is_reset"_v))) {
      ended = true;
      f.set(self, "is_gradually_resetting"_v, false);
    } else {
      f.set(self, "curve_pos"_v,
            f.builtin("lerp"_b, f.get(self, "curve_pos"_v), 0.0, f.get(self, "default_speed"_v)));
    }
  } else {
    f.set(self, "curve_pos"_v,
          f.get(self, "curve_pos"_v) + a[0] * f.get(self, "default_speed"_v) * f.get(self, "dir"_v) *
                                               f.get(self, "speed_duration_convert"_v));
    KFL_L if (kfl::truthy(f.call_on(self, "is_done"_v)) || kfl::truthy(f.call_on(self, "is_reset"_v))) {
      KFL_L if (kfl::truthy(f.get(self, "is_looping"_v))) {
        KFL_L if (kfl::truthy(f.get(self, "is_pingpong"_v))) f.call_on(self, "reverse"_v);
        else f["curve_pos"_v] %= 1.0;
      }
      f.set(self, "curve_pos"_v, f.builtin("clamp"_b, f.get(self, "curve_pos"_v), 0.0, 1.0));
      ended = true;
    }
  }
  KFL_L if (ended && (kfl::truthy(f.get(self, "is_stopping"_v)) || !kfl::truthy(f.get(self, "is_looping"_v)))) {
    KFL_L if (kfl::truthy(f.get(self, "is_reset_on_stop"_v))) f.call_on(self, "reset"_v);
    else f.set(self, "curve_pos"_v, f.builtin("clamp"_b, f.get(self, "curve_pos"_v), 0.0, 1.0));
    f.set(self, "is_stopping"_v, false);
    f.call_on(self, "pause"_v);
    f.call_on(self, "callback"_v);
    f.set(self, "callback"_v, f.get(self, "callback_default"_v));
  }
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(CurveHandler, CurveHandler, get_debug_text, 14) {
  kfl::Frame f(code, self, other, result);
  auto flag = [&](const kfl::Var& member) { return f.script(kfl_Script_scr_bool_to_string, f.get(self, member)); };
  KFL_L kfl::Value text = ""_s;
  KFL_L text += "\nIs playing: "_s + flag("is_playing"_v);
  KFL_L text += "\nIs stopping: "_s + flag("is_stopping"_v);
  KFL_L text += "\nCurve pos: "_s + f.builtin("string"_b, f.get(self, "curve_pos"_v));
  KFL_L text += "\nIs gradually resetting: "_s + flag("is_gradually_resetting"_v);
  KFL_L text += "\nIs looping: "_s + flag("is_looping"_v);
  KFL_L text += "\nIs pingpong: "_s + flag("is_pingpong"_v);
  KFL_L text += "\nDir: "_s + (kfl::eq(f.get(self, "dir"_v), 1.0) ? "FORWARD"_s : "BACKWARD"_s);
  KFL_L text += "\nDefault speed: "_s + f.builtin("string"_b, f.get(self, "default_speed"_v));
  return f.ret(text);
}

// CurveHandler(curve, duration = 1, loop = false, pingpong = false, reset_on_stop = false,
//              gradual_reset = true, start = true)
KFL_CONSTRUCTOR(CurveHandler, CurveHandler) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  f.set_prototype_to_statics();
  KFL_L f.bind_methods();
  KFL_L a.default_to(1, 1.0);
  KFL_L a.default_to(2, false);
  KFL_L a.default_to(3, false);
  KFL_L a.default_to(4, false);
  KFL_L a.default_to(5, true);
  KFL_L a.default_to(6, true);
  f.set(self, "curve_asset"_v, a[0]);
  f.set(self, "duration"_v, a[1]);
  KFL_L f.set(self, "default_speed"_v, a[1] * 0.01666666666);
  f.set(self, "speed_duration_convert"_v, f.script(kfl_Script_scr_map, 1.0, 0.0, a[1], 0.0, 1.0));
  f.set(self, "is_looping"_v, a[2]);
  f.set(self, "is_pingpong"_v, a[3]);
  f.set(self, "dir"_v, 1.0);
  f.set(self, "curve_pos"_v, 0.0);
  f.set(self, "curve_struct"_v, f.builtin("animcurve_get"_b, a[0]));
  KFL_L if (kfl::eq(f.get(self, "curve_struct"_v), -1.0)) {
    KFL_L kfl::throw_value("ERROR CurveHandler: Provided animation curve does not exist"_s);
  }
  f.set(self, "is_playing"_v, false);
  f.set(self, "is_reset_on_stop"_v, a[4]);
  f.set(self, "is_gradual_reset"_v, a[5]);
  f.set(self, "is_gradually_resetting"_v, false);
  f.set(self, "is_stopping"_v, false);
  f.set(self, "callback"_v, f.get_static("callback_default"_v));
  KFL_L if (kfl::truthy(a[6])) f.call_on(self, "play"_v);
  return f.ret();
}
