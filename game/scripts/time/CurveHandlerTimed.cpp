// The script file "CurveHandlerTimed": an animation curve played over a TimerPlayer of its
// duration. The loop type and the reversed flag pick which completion of the timer is the
// position; nothing steps it, and it never ends by itself.
#include "game/scripts/time/CurveChannels.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_TimerPlayer);
KFL_DECLARE(kfl_Script_scr_bool_to_string);

// One method of the timer, called on it without arguments.
static kfl::Value CurveHandlerTimed_timer(kfl::Frame& f, CInstance* self, const kfl::Var& method) {
  KFL_L return f.call_on(f.get(self, "timer"_v), method);
}

// get_curve_channels(): of curve_struct
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_1391_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  return f.ret(curve_channels::Count(f, f.get(self, "curve_struct"_v), "INFO CurveHandlerTimed: found "_s));
}

// play_curve()
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_1655_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  return f.ret(CurveHandlerTimed_timer(f, self, "start"_v));
}

// get_is_playing()
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_1722_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.get(f.get(self, "timer"_v), "is_playing"_v));
}

// set_direction(reversed = not is_reversed): the timer goes on; the position jumps to the
// inverse reading
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_1794_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::is_undefined(a[0])) f.set(self, "is_reversed"_v, !kfl::truthy(f.get(self, "is_reversed"_v)));
  else f.set(self, "is_reversed"_v, a[0]);
  KFL_L f.call_on(self, "resolve_loop_type"_v);
  KFL_L return f.ret(f.get(self, "is_reversed"_v));
}

// resolve_loop_type(): LOOPED 0, PINGPONG 1, ONCE 2, REVERSE_STOP 3
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_1997_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  static const kfl::Var* const positions[4][2] = {
      {&"get_position_looped"_v, &"get_position_looped_inv"_v},
      {&"get_position_pingpong"_v, &"get_position_pingpong_inv"_v},
      {&"get_position"_v, &"get_position_inv"_v},
      {&"get_position_reverse_stop"_v, &"get_position_reverse_stop_inv"_v},
  };
  KFL_L kfl::Value type = f.get(self, "loop_type"_v);
  for (int i = 0; i < 4; ++i) {
    KFL_L if (kfl::eq(type, static_cast<double>(i))) {
      KFL_L const int reversed = kfl::truthy(f.get(self, "is_reversed"_v)) ? 1 : 0;
      KFL_L f.set(self, "calculate_position"_v, f.get(self, *positions[i][reversed]));
      return f.ret();
    }
  }
  KFL_L kfl::throw_value("ERROR CurveHandlerTimer: Unknown loop type provided"_s);
}

// is_done()
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_2642_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  return f.ret(CurveHandlerTimed_timer(f, self, "is_done"_v));
}

// pause()
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_2704_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  return f.ret(CurveHandlerTimed_timer(f, self, "stop"_v));
}

// toggle()
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_2762_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  return f.ret(CurveHandlerTimed_timer(f, self, "toggle"_v));
}

// reset()
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_2822_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  CurveHandlerTimed_timer(f, self, "reset"_v);
  return f.ret();
}

// get_curve_value(channel = 0): at the position of the loop type
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_2877_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value position = f.call_on(self, "calculate_position"_v);
  KFL_L return f.ret(curve_channels::Evaluate(f, f.get(self, "curve_struct"_v), a[0], position));
}

// get_curve_value_for_position(position, channel = 0): the timer is not read
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_3098_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L return f.ret(curve_channels::Evaluate(f, f.get(self, "curve_struct"_v), a[1], a[0]));
}

// get_debug_text()
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_3330_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value text = ""_s;
  KFL_L text += "\nIs playing: "_s + f.script(kfl_Script_scr_bool_to_string, f.call_on(self, "get_is_playing"_v));
  KFL_L text += "\nCurve pos: "_s + f.builtin("string"_b, f.call_on(self, "calculate_position"_v));
  KFL_L text += "\nCurve value: "_s + f.builtin("string"_b, f.call_on(self, "get_curve_value"_v));
  return f.ret(text);
}

// The position of REVERSE_STOP from the unclamped completion c: up to 1 at half time, back to 0
// at the end and 0 after it; `inverse` mirrors it.
static kfl::Value CurveHandlerTimed_reverse_stop(kfl::Frame& f, CInstance* self, bool inverse) {
  KFL_L kfl::Value c = CurveHandlerTimed_timer(f, self, "get_completion"_v);
  KFL_L if (kfl::ge(c, 1.0)) return inverse ? 1.0 : 0.0;
  KFL_L if (kfl::lt(c, 0.5)) return inverse ? 1.0 - c * 2.0 : c * 2.0;
  KFL_L return inverse ? c * 2.0 - 1.0 : (1.0 - c) * 2.0;
}

// get_position_reverse_stop()
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_3627_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  return f.ret(CurveHandlerTimed_reverse_stop(f, self, false));
}

// get_position_reverse_stop_inv()
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_3846_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  return f.ret(CurveHandlerTimed_reverse_stop(f, self, true));
}

// get_position_looped()
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_4069_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  return f.ret(CurveHandlerTimed_timer(f, self, "get_completion_looped"_v));
}

// get_position_looped_inv()
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_4156_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  return f.ret(CurveHandlerTimed_timer(f, self, "get_completion_looped_inv"_v));
}

// get_position_pingpong()
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_4251_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  return f.ret(CurveHandlerTimed_timer(f, self, "get_completion_pingpong"_v));
}

// get_position_pingpong_inv()
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_4342_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  return f.ret(CurveHandlerTimed_timer(f, self, "get_completion_pingpong_inv"_v));
}

// get_position_inv()
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_4441_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  return f.ret(CurveHandlerTimed_timer(f, self, "get_completion_norm_inv"_v));
}

// get_position()
KFL_FN(kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_4526_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  return f.ret(CurveHandlerTimed_timer(f, self, "get_completion_norm"_v));
}

// CurveHandlerTimed(curve, duration = 1, loop_type = ONCE, start = true, reversed = false)
KFL_CTOR(kfl_Script_CurveHandlerTimed) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  static const kfl::Method methods[] = {
      {"get_curve_channels"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_1391_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
      {"play_curve"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_1655_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
      {"get_is_playing"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_1722_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
      {"set_direction"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_1794_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
      {"resolve_loop_type"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_1997_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
      {"is_done"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_2642_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
      {"pause"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_2704_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
      {"toggle"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_2762_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
      {"reset"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_2822_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
      {"get_curve_value"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_2877_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
      {"get_curve_value_for_position"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_3098_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
      {"get_debug_text"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_3330_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
      {"get_position_reverse_stop"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_3627_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
      {"get_position_reverse_stop_inv"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_3846_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
      {"get_position_looped"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_4069_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
      {"get_position_looped_inv"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_4156_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
      {"get_position_pingpong"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_4251_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
      {"get_position_pingpong_inv"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_4342_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
      {"get_position_inv"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_4441_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
      {"get_position"_v,
       kfl_Script_anon_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed_4526_CurveHandlerTimed_kfl_GlobalScript_CurveHandlerTimed},
  };
  f.set_prototype_to_statics();
  KFL_L f.bind_methods(methods);
  KFL_L if (kfl::eq(a[1], kfl::undefined())) a[1] = 1.0;
  KFL_L if (kfl::eq(a[2], kfl::undefined())) a[2] = 2.0;
  KFL_L if (kfl::eq(a[3], kfl::undefined())) a[3] = true;
  KFL_L if (kfl::eq(a[4], kfl::undefined())) a[4] = false;
  KFL_L f.set(self, "timer"_v, f.make(kfl_Script_TimerPlayer_code, a[1], a[3]));
  KFL_L f.set(self, "loop_type"_v, a[2]);
  KFL_L f.set(self, "is_reversed"_v, a[4]);
  KFL_L f.set(self, "curve_struct"_v, f.builtin("animcurve_get"_b, a[0]));
  KFL_L if (kfl::eq(f.get(self, "curve_struct"_v), -1.0)) {
    KFL_L kfl::throw_value("ERROR CurveHandlerTimed: Provided animation curve does not exist"_s);
  }
  KFL_L f.set(self, "calculate_position"_v, kfl::undefined());
  KFL_L f.call_on(self, "resolve_loop_type"_v);
  return f.ret();
}

KFL_BODY(kfl_GlobalScript_CurveHandlerTimed) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("CurveHandlerTimed"_v, kfl_Script_CurveHandlerTimed, kfl::BodyFrame::Unbound);
  return f.ret();
}
