// The script file "CurveHandlerTimed": an animation curve played over a TimerPlayer of its
// duration. The loop type and the reversed flag pick which completion of the timer is the
// position; nothing steps it, and it never ends by itself.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"
#include "script/ScriptException.h"  // try blocks catch it

KFL_DECLARE(kfl_Script_TimerPlayer);
KFL_DECLARE(kfl_Script_scr_bool_to_string);

KFL_FILE(CurveHandlerTimed)

// get_curve_channels(): of curve_struct
// The count: channel lookups from index 0 until one fails (an error, or -1 for a number that
// names no curve, which would otherwise never fail), at most 1024 of them; then the INFO line.
KFL_METHOD(CurveHandlerTimed, CurveHandlerTimed, get_curve_channels, 1) {
  kfl::Frame f(code, self, other, result);
  // ruling (subsystems 11 to 14): at most 1,024 channel lookups
  constexpr double kMostChannels = 1024;  // a C++ limit: the search stops at 1024 channels
  kfl::Value count = 0.0;
  kfl::Value done = false;
  while (!kfl::truthy(done) && kfl::lt(count, kMostChannels)) {
    kfl::Try t;
    try {
      kfl::Value channel = f.builtin("animcurve_get_channel"_b, f["curve_struct"_v], count);
      if (kfl::eq(channel, -1.0)) done = true;
      else ++count;
    } catch (const ZQKFLException& ex) {
      kfl::Value e = t.caught(ex);
      done = true;
    }
  }
  f.builtin("show_debug_message"_b, "INFO CurveHandlerTimed: found "_s + f.builtin("string"_b, count) + " curve channels"_s);
  return f.ret(count);
}

// play_curve()
KFL_METHOD(CurveHandlerTimed, CurveHandlerTimed, play_curve, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(f["timer"_v], "start"_v));
}

// get_is_playing()
KFL_METHOD(CurveHandlerTimed, CurveHandlerTimed, get_is_playing, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.get(f["timer"_v], "is_playing"_v));
}

// set_direction(reversed = not is_reversed): the timer goes on; the position jumps to the
// inverse reading
KFL_METHOD(CurveHandlerTimed, CurveHandlerTimed, set_direction, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::is_undefined(a[0])) f["is_reversed"_v] = !kfl::truthy(f["is_reversed"_v]);
  else f["is_reversed"_v] = a[0];
  f.call_on(self, "resolve_loop_type"_v);
  return f.ret(f["is_reversed"_v]);
}

// resolve_loop_type(): the position method of the loop type
KFL_METHOD(CurveHandlerTimed, CurveHandlerTimed, resolve_loop_type, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Value type = f["loop_type"_v];
  if (kfl::eq(type, kfl::enums::CurveLoopType::LOOPED)) {
    f["calculate_position"_v] =
                f[kfl::truthy(f["is_reversed"_v]) ? "get_position_looped_inv"_v : "get_position_looped"_v];
    return f.ret();
  }
  if (kfl::eq(type, kfl::enums::CurveLoopType::PINGPONG)) {
    f["calculate_position"_v] =
                f[kfl::truthy(f["is_reversed"_v]) ? "get_position_pingpong_inv"_v : "get_position_pingpong"_v];
    return f.ret();
  }
  if (kfl::eq(type, kfl::enums::CurveLoopType::ONCE)) {
    f["calculate_position"_v] =
                f[kfl::truthy(f["is_reversed"_v]) ? "get_position_inv"_v : "get_position"_v];
    return f.ret();
  }
  if (kfl::eq(type, kfl::enums::CurveLoopType::REVERSE_STOP)) {
    f["calculate_position"_v] = f[kfl::truthy(f["is_reversed"_v])
                                                              ? "get_position_reverse_stop_inv"_v
                                                              : "get_position_reverse_stop"_v];
    return f.ret();
  }
  kfl::throw_value("ERROR CurveHandlerTimer: Unknown loop type provided"_s);
}

// is_done()
KFL_METHOD(CurveHandlerTimed, CurveHandlerTimed, is_done, 6) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(f["timer"_v], "is_done"_v));
}

// pause()
KFL_METHOD(CurveHandlerTimed, CurveHandlerTimed, pause, 7) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(f["timer"_v], "stop"_v));
}

// toggle()
KFL_METHOD(CurveHandlerTimed, CurveHandlerTimed, toggle, 8) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(f["timer"_v], "toggle"_v));
}

// reset()
KFL_METHOD(CurveHandlerTimed, CurveHandlerTimed, reset, 9) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["timer"_v], "reset"_v);
  return f.ret();
}

// get_curve_value(channel = 0): at the position of the loop type
KFL_METHOD(CurveHandlerTimed, CurveHandlerTimed, get_curve_value, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 0.0);
  kfl::Value position = f.call_on(self, "calculate_position"_v);
  return f.ret(f.builtin("animcurve_channel_evaluate"_b, f.builtin("animcurve_get_channel"_b, f["curve_struct"_v], a[0]), position));
}

// get_curve_value_for_position(position, channel = 0): the timer is not read
KFL_METHOD(CurveHandlerTimed, CurveHandlerTimed, get_curve_value_for_position, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 0.0);
  return f.ret(f.builtin("animcurve_channel_evaluate"_b, f.builtin("animcurve_get_channel"_b, f["curve_struct"_v], a[1]), a[0]));
}

// get_debug_text()
KFL_METHOD_COLD(CurveHandlerTimed, CurveHandlerTimed, get_debug_text, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += "\nIs playing: "_s + f.script(kfl_Script_scr_bool_to_string, f.call_on(self, "get_is_playing"_v));
  text += "\nCurve pos: "_s + f.builtin("string"_b, f.call_on(self, "calculate_position"_v));
  text += "\nCurve value: "_s + f.builtin("string"_b, f.call_on(self, "get_curve_value"_v));
  return f.ret(text);
}

// get_position_reverse_stop(): from the unclamped completion, up to 1 at half time, back to 0 at
// the end, 0 after it
KFL_METHOD(CurveHandlerTimed, CurveHandlerTimed, get_position_reverse_stop, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::Value c = f.call_on(f["timer"_v], "get_completion"_v);
  if (kfl::ge(c, 1.0)) return f.ret(0.0);
  if (kfl::lt(c, 0.5)) return f.ret(c * 2.0);
  return f.ret((1.0 - c) * 2.0);
}

// get_position_reverse_stop_inv(): its mirror
KFL_METHOD(CurveHandlerTimed, CurveHandlerTimed, get_position_reverse_stop_inv, 14) {
  kfl::Frame f(code, self, other, result);
  kfl::Value c = f.call_on(f["timer"_v], "get_completion"_v);
  if (kfl::ge(c, 1.0)) return f.ret(1.0);
  if (kfl::lt(c, 0.5)) return f.ret(1.0 - c * 2.0);
  return f.ret(c * 2.0 - 1.0);
}

// get_position_looped()
KFL_METHOD(CurveHandlerTimed, CurveHandlerTimed, get_position_looped, 15) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(f["timer"_v], "get_completion_looped"_v));
}

// get_position_looped_inv()
KFL_METHOD(CurveHandlerTimed, CurveHandlerTimed, get_position_looped_inv, 16) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(f["timer"_v], "get_completion_looped_inv"_v));
}

// get_position_pingpong()
KFL_METHOD(CurveHandlerTimed, CurveHandlerTimed, get_position_pingpong, 17) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(f["timer"_v], "get_completion_pingpong"_v));
}

// get_position_pingpong_inv()
KFL_METHOD(CurveHandlerTimed, CurveHandlerTimed, get_position_pingpong_inv, 18) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(f["timer"_v], "get_completion_pingpong_inv"_v));
}

// get_position_inv()
KFL_METHOD(CurveHandlerTimed, CurveHandlerTimed, get_position_inv, 19) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(f["timer"_v], "get_completion_norm_inv"_v));
}

// get_position()
KFL_METHOD(CurveHandlerTimed, CurveHandlerTimed, get_position, 20) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(f["timer"_v], "get_completion_norm"_v));
}

// CurveHandlerTimed(curve, duration = 1, loop_type = ONCE, start = true, reversed = false)
KFL_CONSTRUCTOR(CurveHandlerTimed, CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& curve = a[0];
  kfl::Value& duration = a[1];
  kfl::Value& loop_type = a[2];
  kfl::Value& start = a[3];
  kfl::Value& reversed = a[4];
  f.set_prototype_to_statics();
  f.bind_methods();
  a.default_to(1, 1.0);
  a.default_to(2, kfl::enums::CurveLoopType::ONCE);
  a.default_to(3, true);
  a.default_to(4, false);
  f["timer"_v] = f.make(kfl_Script_TimerPlayer_code, duration, start);
  f["loop_type"_v] = loop_type;
  f["is_reversed"_v] = reversed;
  f["curve_struct"_v] = f.builtin("animcurve_get"_b, curve);
  if (kfl::eq(f["curve_struct"_v], -1.0)) {
    kfl::throw_value("ERROR CurveHandlerTimed: Provided animation curve does not exist"_s);
  }
  f["calculate_position"_v] = kfl::undefined();
  f.call_on(self, "resolve_loop_type"_v);
  return f.ret();
}
