// The script file "Timer": the wall-clock Timer (milliseconds on the current_time scale, every
// answer computed from start_time, duration and the clock method get_current_time, which
// children replace), TimerPlayer and TimerCounter on a clock that can stand still, the one-shot
// TimerTimeSource, and TimerDelta, the countdown its owner steps by delta_time each frame.
// Methods reach one another through self, so an override wins in every call.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_triangle_wave);
KFL_DECLARE(kfl_Script_scr_bool_to_string);

// ---------------------------------------------------------------- Timer

// reset()
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_184_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.set(self, "start_time"_v, f.call_on(self, "get_current_time"_v));
  return f.ret();
}

// _seconds_to_milliseconds(seconds)
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_262_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L return f.ret(a[0] * 1000.0);
}

// force_done()
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_361_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.set(self, "start_time"_v, f.get(self, "start_time"_v) - f.get(self, "duration"_v));
  return f.ret();
}

// set_duration(seconds)
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_437_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L f.set(self, "duration"_v, f.call_on(self, "_seconds_to_milliseconds"_v, a[0]));
  return f.ret();
}

// set_duration_frames(frames): at a fixed 60 frames a second, by the script's own constant
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_541_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L f.call_on(self, "set_duration"_v, a[0] * 0.01666666666);
  return f.ret();
}

// get_end_time()
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_640_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.get(self, "start_time"_v) + f.get(self, "duration"_v));
}

// get_current_time(): the clock
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_718_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.game_variable("current_time"_v));
}

// get_time_remaining()
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_793_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.call_on(self, "get_end_time"_v) - f.call_on(self, "get_current_time"_v));
}

// get_time_passed()
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_881_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.call_on(self, "get_current_time"_v) - f.get(self, "start_time"_v));
}

// get_time_since(time): reads current_time itself, not the timer's clock
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_966_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L return f.ret(f.game_variable("current_time"_v) - a[0]);
}

// get_completion_norm_inv()
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1047_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(1.0 - f.call_on(self, "get_completion_norm"_v));
}

// get_completion()
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1139_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.call_on(self, "get_time_passed"_v) / f.get(self, "duration"_v));
}

// get_completion_pingpong(): 0 to 1 over one duration and back over the next
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1222_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.script(kfl_Script_scr_triangle_wave, 1.0, f.get(self, "duration"_v) * 2.0,
                               f.call_on(self, "get_time_passed"_v)));
}

// get_completion_pingpong_inv()
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1330_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(1.0 - f.call_on(self, "get_completion_pingpong"_v));
}

// get_completion_norm()
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1426_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.builtin("min"_b, 1.0, f.call_on(self, "get_completion"_v)));
}

// get_completion_looped(): the remainder keeps the sign of the completion
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1519_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(kfl::Value(kfl::real(f.call_on(self, "get_completion"_v))) % 1.0);
}

// get_completion_looped_inv()
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1607_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(1.0 - kfl::Value(kfl::real(f.call_on(self, "get_completion"_v))) % 1.0);
}

// get_time_looped(in_seconds = false)
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1701_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  KFL_L if (kfl::is_undefined(a[0])) a[0] = false;
  KFL_L kfl::Value looped = f.call_on(self, "get_time_passed"_v) % f.get(self, "duration"_v);
  KFL_L return f.ret(looped * (kfl::truthy(a[0]) ? 0.001 : 1.0));
}

// is_done()
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1818_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(kfl::ge(f.call_on(self, "get_time_passed"_v), f.get(self, "duration"_v)));
}

// add_time(seconds): as if that much more time had passed
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1903_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L f.set(self, "start_time"_v,
              f.get(self, "start_time"_v) - f.call_on(self, "_seconds_to_milliseconds"_v, a[0]));
  return f.ret();
}

// The local function of get_debug_text: "1200ms (1s)"
KFL_FN(kfl_Script_anon_get_debug_text_anon_Timer_kfl_GlobalScript_Timer_2110_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value ms = f.builtin("string"_b, f.builtin("round"_b, a[0]));
  KFL_L kfl::Value s = f.builtin("string"_b, f.builtin("round"_b, a[0] * 0.001));
  KFL_L return f.ret(ms + "ms ("_s + s + "s)"_s);
}

// get_debug_text()
KFL_FN(kfl_Script_anon_Timer_kfl_GlobalScript_Timer_2004_Timer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value fmt = f.local_function(
      kfl_Script_anon_get_debug_text_anon_Timer_kfl_GlobalScript_Timer_2110_Timer_kfl_GlobalScript_Timer);
  KFL_L kfl::Value text = ""_s;
  KFL_L text += "\nStart time: "_s + f.call(fmt, f.get(self, "start_time"_v));
  KFL_L text += "\nDuration: "_s + f.call(fmt, f.get(self, "duration"_v));
  KFL_L text += "\nCurrent time: "_s + f.call(fmt, f.call_on(self, "get_current_time"_v));
  KFL_L text += "\nEnd time: "_s + f.call(fmt, f.call_on(self, "get_end_time"_v));
  KFL_L text += "\nIs done: "_s + f.script(kfl_Script_scr_bool_to_string, f.call_on(self, "is_done"_v));
  KFL_L text += "\nCompletion norm: "_s + f.builtin("string"_b, f.call_on(self, "get_completion_norm"_v));
  KFL_L text += "\nCompletion: "_s + f.builtin("string"_b, f.call_on(self, "get_completion"_v));
  KFL_L text += "\nCompletion inv: "_s + f.builtin("string"_b, f.call_on(self, "get_completion_norm_inv"_v));
  KFL_L text += "\nCompletion pingpong: "_s + f.builtin("string"_b, f.call_on(self, "get_completion_pingpong"_v));
  KFL_L text += "\nTime passed: "_s + f.call(fmt, f.call_on(self, "get_time_passed"_v));
  KFL_L text += "\nTime remaining: "_s + f.call(fmt, f.call_on(self, "get_time_remaining"_v));
  KFL_L return f.ret(text);
}

// Timer(duration_seconds)
KFL_CTOR(kfl_Script_Timer) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  static const kfl::Method methods[] = {
      {"reset"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_184_Timer_kfl_GlobalScript_Timer},
      {"_seconds_to_milliseconds"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_262_Timer_kfl_GlobalScript_Timer},
      {"force_done"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_361_Timer_kfl_GlobalScript_Timer},
      {"set_duration"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_437_Timer_kfl_GlobalScript_Timer},
      {"set_duration_frames"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_541_Timer_kfl_GlobalScript_Timer},
      {"get_end_time"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_640_Timer_kfl_GlobalScript_Timer},
      {"get_current_time"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_718_Timer_kfl_GlobalScript_Timer},
      {"get_time_remaining"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_793_Timer_kfl_GlobalScript_Timer},
      {"get_time_passed"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_881_Timer_kfl_GlobalScript_Timer},
      {"get_time_since"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_966_Timer_kfl_GlobalScript_Timer},
      {"get_completion_norm_inv"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1047_Timer_kfl_GlobalScript_Timer},
      {"get_completion"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1139_Timer_kfl_GlobalScript_Timer},
      {"get_completion_pingpong"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1222_Timer_kfl_GlobalScript_Timer},
      {"get_completion_pingpong_inv"_v,
       kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1330_Timer_kfl_GlobalScript_Timer},
      {"get_completion_norm"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1426_Timer_kfl_GlobalScript_Timer},
      {"get_completion_looped"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1519_Timer_kfl_GlobalScript_Timer},
      {"get_completion_looped_inv"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1607_Timer_kfl_GlobalScript_Timer},
      {"get_time_looped"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1701_Timer_kfl_GlobalScript_Timer},
      {"is_done"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1818_Timer_kfl_GlobalScript_Timer},
      {"add_time"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_1903_Timer_kfl_GlobalScript_Timer},
      {"get_debug_text"_v, kfl_Script_anon_Timer_kfl_GlobalScript_Timer_2004_Timer_kfl_GlobalScript_Timer},
  };
  f.set_prototype_to_statics();
  KFL_L f.bind_methods(methods);
  KFL_L f.set(self, "duration"_v, f.call(f.get_static("_seconds_to_milliseconds"_v), a[0]));
  KFL_L f.set(self, "start_time"_v, f.call(f.get_static("get_current_time"_v)));
  return f.ret();
}

// ---------------------------------------------------------------- TimerDelta
// Microseconds inside (the unit of delta_time), seconds at every method's edge.

// is_done()
KFL_FN(kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3105_TimerDelta_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(kfl::ge(f.get(self, "elapsed_time"_v), f.get(self, "duration"_v)));
}

// get_debug_text()
KFL_FN(kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3177_TimerDelta_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value text = ""_s;
  KFL_L text += f.builtin("string"_b, "\nElapsed Time: {0}s"_s, f.call_on(self, "get_time_elapsed"_v));
  KFL_L text += f.builtin("string"_b, "\nTime remaining: {0}s"_s, f.call_on(self, "get_time_remaining"_v));
  return f.ret(text);
}

// restart()
KFL_FN(kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3290_TimerDelta_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.set(self, "elapsed_time"_v, 0.0);
  KFL_L f.set(self, "is_playing"_v, true);
  return f.ret();
}

// reset()
KFL_FN(kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3362_TimerDelta_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.set(self, "elapsed_time"_v, 0.0);
  KFL_L f.set(self, "is_playing"_v, false);
  return f.ret();
}

// step(): once a frame, by the time the last frame took
KFL_FN(kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3431_TimerDelta_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L if (kfl::truthy(f.get(self, "is_playing"_v))) {
    KFL_L f.set(self, "elapsed_time"_v, f.get(self, "elapsed_time"_v) + f.game_variable("delta_time"_v));
    KFL_L if (kfl::truthy(f.call_on(self, "is_done"_v))) f.call_on(self, "stop"_v);
  }
  return f.ret();
}

// get_time_elapsed()
KFL_FN(kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3540_TimerDelta_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.get(self, "elapsed_time"_v) * 0.000001);
}

// stop()
KFL_FN(kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3618_TimerDelta_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.set(self, "is_playing"_v, false);
  return f.ret();
}

// start(): a done timer, or one of no length, stays as it is
KFL_FN(kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3680_TimerDelta_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L if (!kfl::truthy(f.call_on(self, "is_done"_v)) && kfl::gt(f.get(self, "duration"_v), 0.0)) {
    KFL_L f.set(self, "is_playing"_v, true);
  }
  return f.ret();
}

// get_time_remaining(): never below 0
KFL_FN(kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3769_TimerDelta_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(
      f.builtin("max"_b, 0.0, (f.get(self, "duration"_v) - f.get(self, "elapsed_time"_v)) * 0.000001));
}

// set_duration(seconds)
KFL_FN(kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3862_TimerDelta_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L f.set(self, "duration"_v, a[0] * 1000000.0);
  return f.ret();
}

// is_running()
KFL_FN(kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3931_TimerDelta_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.get(self, "is_playing"_v));
}

// get_percentage_complete(): not clamped
KFL_FN(kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3990_TimerDelta_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.get(self, "elapsed_time"_v) / f.get(self, "duration"_v) * 100.0);
}

// TimerDelta(duration_seconds, start = false, done = false)
KFL_CTOR(kfl_Script_TimerDelta) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  static const kfl::Method methods[] = {
      {"is_done"_v, kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3105_TimerDelta_kfl_GlobalScript_Timer},
      {"get_debug_text"_v, kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3177_TimerDelta_kfl_GlobalScript_Timer},
      {"restart"_v, kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3290_TimerDelta_kfl_GlobalScript_Timer},
      {"reset"_v, kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3362_TimerDelta_kfl_GlobalScript_Timer},
      {"step"_v, kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3431_TimerDelta_kfl_GlobalScript_Timer},
      {"get_time_elapsed"_v, kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3540_TimerDelta_kfl_GlobalScript_Timer},
      {"stop"_v, kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3618_TimerDelta_kfl_GlobalScript_Timer},
      {"start"_v, kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3680_TimerDelta_kfl_GlobalScript_Timer},
      {"get_time_remaining"_v,
       kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3769_TimerDelta_kfl_GlobalScript_Timer},
      {"set_duration"_v, kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3862_TimerDelta_kfl_GlobalScript_Timer},
      {"is_running"_v, kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3931_TimerDelta_kfl_GlobalScript_Timer},
      {"get_percentage_complete"_v,
       kfl_Script_anon_TimerDelta_kfl_GlobalScript_Timer_3990_TimerDelta_kfl_GlobalScript_Timer},
  };
  f.set_prototype_to_statics();
  KFL_L f.bind_methods(methods);
  KFL_L if (kfl::eq(a[1], kfl::undefined())) a[1] = false;
  KFL_L if (kfl::eq(a[2], kfl::undefined())) a[2] = false;
  KFL_L f.set(self, "duration"_v, a[0] * 1000000.0);
  KFL_L f.set(self, "elapsed_time"_v, kfl::truthy(a[2]) ? f.get(self, "duration"_v) : kfl::Value(0.0));
  KFL_L f.set(self, "is_playing"_v, kfl::truthy(a[1]) && !kfl::truthy(a[2]));
  return f.ret();
}

// ---------------------------------------------------------------- the pausable clock
// TimerPlayer and TimerCounter share it: stopped, it shows the value it stopped at; running,
// current_time less all the time it has stood.

// get_current_time()
static kfl::Value PausableClock_now(kfl::Frame& f, CInstance* self) {
  KFL_L if (kfl::truthy(f.get(self, "is_playing"_v))) {
    KFL_L return f.game_variable("current_time"_v) - f.get(self, "time_since_pause"_v);
  }
  KFL_L return f.get(self, "time_of_last_pause"_v);
}

// start(): resumes where it stopped
static kfl::Value PausableClock_start(kfl::Frame& f, CInstance* self) {
  KFL_L if (!kfl::truthy(f.get(self, "is_playing"_v))) {
    KFL_L f.set(self, "time_since_pause"_v, f.game_variable("current_time"_v) - f.get(self, "time_of_last_pause"_v));
    KFL_L f.set(self, "is_playing"_v, true);
    return true;
  }
  return false;
}

// stop(): keeps the clock's own value
static kfl::Value PausableClock_stop(kfl::Frame& f, CInstance* self) {
  KFL_L if (kfl::truthy(f.get(self, "is_playing"_v))) {
    KFL_L f.set(self, "time_of_last_pause"_v, f.call_on(self, "get_current_time"_v));
    KFL_L f.set(self, "is_playing"_v, false);
    return true;
  }
  return false;
}

// toggle()
static kfl::Value PausableClock_toggle(kfl::Frame& f, CInstance* self) {
  KFL_L if (kfl::truthy(f.get(self, "is_playing"_v))) return f.call_on(self, "stop"_v);
  KFL_L return f.call_on(self, "start"_v);
}

// ---------------------------------------------------------------- TimerPlayer

// get_current_time()
KFL_FN(kfl_Script_anon_TimerPlayer_kfl_GlobalScript_Timer_5212_TimerPlayer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  return f.ret(PausableClock_now(f, self));
}

// start()
KFL_FN(kfl_Script_anon_TimerPlayer_kfl_GlobalScript_Timer_5330_TimerPlayer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  return f.ret(PausableClock_start(f, self));
}

// stop()
KFL_FN(kfl_Script_anon_TimerPlayer_kfl_GlobalScript_Timer_5471_TimerPlayer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  return f.ret(PausableClock_stop(f, self));
}

// toggle()
KFL_FN(kfl_Script_anon_TimerPlayer_kfl_GlobalScript_Timer_5603_TimerPlayer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  return f.ret(PausableClock_toggle(f, self));
}

// is_done(): one without a duration never ends
KFL_FN(kfl_Script_anon_TimerPlayer_kfl_GlobalScript_Timer_5698_TimerPlayer_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(kfl::gt(f.get(self, "duration"_v), 0.0) &&
                     kfl::ge(f.call_on(self, "get_time_passed"_v), f.get(self, "duration"_v)));
}

// TimerPlayer(duration_seconds = -1, playing = true) : Timer(duration_seconds)
KFL_CTOR(kfl_Script_TimerPlayer) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  static const kfl::Method methods[] = {
      {"get_current_time"_v, kfl_Script_anon_TimerPlayer_kfl_GlobalScript_Timer_5212_TimerPlayer_kfl_GlobalScript_Timer},
      {"start"_v, kfl_Script_anon_TimerPlayer_kfl_GlobalScript_Timer_5330_TimerPlayer_kfl_GlobalScript_Timer},
      {"stop"_v, kfl_Script_anon_TimerPlayer_kfl_GlobalScript_Timer_5471_TimerPlayer_kfl_GlobalScript_Timer},
      {"toggle"_v, kfl_Script_anon_TimerPlayer_kfl_GlobalScript_Timer_5603_TimerPlayer_kfl_GlobalScript_Timer},
      {"is_done"_v, kfl_Script_anon_TimerPlayer_kfl_GlobalScript_Timer_5698_TimerPlayer_kfl_GlobalScript_Timer},
  };
  KFL_L if (kfl::is_undefined(a[0])) a[0] = -1.0;
  KFL_L if (kfl::is_undefined(a[1])) a[1] = true;
  KFL_L f.script(kfl_Script_Timer, a[0]);
  f.inherit();
  KFL_L f.bind_methods(methods);
  KFL_L f.set(self, "is_playing"_v, a[1]);
  KFL_L f.set(self, "time_of_last_pause"_v, f.get(self, "start_time"_v));
  KFL_L f.set(self, "time_since_pause"_v, 0.0);
  return f.ret();
}

// ---------------------------------------------------------------- TimerCounter

// reset()
KFL_FN(kfl_Script_anon_TimerCounter_kfl_GlobalScript_Timer_6104_TimerCounter_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.set(self, "start_time"_v, f.call_on(self, "get_current_time"_v));
  return f.ret();
}

// get_current_time()
KFL_FN(kfl_Script_anon_TimerCounter_kfl_GlobalScript_Timer_6187_TimerCounter_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  return f.ret(PausableClock_now(f, self));
}

// get_current_time_seconds()
KFL_FN(kfl_Script_anon_TimerCounter_kfl_GlobalScript_Timer_6290_TimerCounter_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.call_on(self, "get_current_time"_v) * 0.001);
}

// get_time_passed_seconds()
KFL_FN(kfl_Script_anon_TimerCounter_kfl_GlobalScript_Timer_6372_TimerCounter_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret((f.call_on(self, "get_current_time"_v) - f.get(self, "start_time"_v)) * 0.001);
}

// get_time_passed()
KFL_FN(kfl_Script_anon_TimerCounter_kfl_GlobalScript_Timer_6468_TimerCounter_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.call_on(self, "get_current_time"_v) - f.get(self, "start_time"_v));
}

// start()
KFL_FN(kfl_Script_anon_TimerCounter_kfl_GlobalScript_Timer_6551_TimerCounter_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  return f.ret(PausableClock_start(f, self));
}

// stop()
KFL_FN(kfl_Script_anon_TimerCounter_kfl_GlobalScript_Timer_6640_TimerCounter_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  return f.ret(PausableClock_stop(f, self));
}

// toggle()
KFL_FN(kfl_Script_anon_TimerCounter_kfl_GlobalScript_Timer_6733_TimerCounter_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  return f.ret(PausableClock_toggle(f, self));
}

// TimerCounter(): a stopwatch, running from construction
KFL_CTOR(kfl_Script_TimerCounter) {
  kfl::Frame f(code, self, other, result);
  static const kfl::Method methods[] = {
      {"reset"_v, kfl_Script_anon_TimerCounter_kfl_GlobalScript_Timer_6104_TimerCounter_kfl_GlobalScript_Timer},
      {"get_current_time"_v, kfl_Script_anon_TimerCounter_kfl_GlobalScript_Timer_6187_TimerCounter_kfl_GlobalScript_Timer},
      {"get_current_time_seconds"_v,
       kfl_Script_anon_TimerCounter_kfl_GlobalScript_Timer_6290_TimerCounter_kfl_GlobalScript_Timer},
      {"get_time_passed_seconds"_v,
       kfl_Script_anon_TimerCounter_kfl_GlobalScript_Timer_6372_TimerCounter_kfl_GlobalScript_Timer},
      {"get_time_passed"_v, kfl_Script_anon_TimerCounter_kfl_GlobalScript_Timer_6468_TimerCounter_kfl_GlobalScript_Timer},
      {"start"_v, kfl_Script_anon_TimerCounter_kfl_GlobalScript_Timer_6551_TimerCounter_kfl_GlobalScript_Timer},
      {"stop"_v, kfl_Script_anon_TimerCounter_kfl_GlobalScript_Timer_6640_TimerCounter_kfl_GlobalScript_Timer},
      {"toggle"_v, kfl_Script_anon_TimerCounter_kfl_GlobalScript_Timer_6733_TimerCounter_kfl_GlobalScript_Timer},
  };
  f.set_prototype_to_statics();
  KFL_L f.bind_methods(methods);
  KFL_L f.set(self, "start_time"_v, f.game_variable("current_time"_v));
  KFL_L f.set(self, "time_of_last_pause"_v, f.get(self, "start_time"_v));
  KFL_L f.set(self, "time_since_pause"_v, 0.0);
  KFL_L f.set(self, "is_playing"_v, true);
  return f.ret();
}

// ---------------------------------------------------------------- TimerTimeSource
// A one-shot engine time source of the duration, in seconds, under the game time source.

// start()
KFL_FN(kfl_Script_anon_TimerTimeSource_kfl_GlobalScript_Timer_7120_TimerTimeSource_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.builtin("time_source_start"_b, f.get(self, "ts"_v));
  return f.ret();
}

// stop()
KFL_FN(kfl_Script_anon_TimerTimeSource_kfl_GlobalScript_Timer_7196_TimerTimeSource_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.builtin("time_source_stop"_b, f.get(self, "ts"_v));
  return f.ret();
}

// get_completion(): 0 until the period has run out, then 1
KFL_FN(kfl_Script_anon_TimerTimeSource_kfl_GlobalScript_Timer_7270_TimerTimeSource_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.builtin("time_source_get_reps_completed"_b, f.get(self, "ts"_v)));
}

// cleanup(): the owner's Clean Up
KFL_FN(kfl_Script_anon_TimerTimeSource_kfl_GlobalScript_Timer_7361_TimerTimeSource_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.builtin("time_source_destroy"_b, f.get(self, "ts"_v), true);
  return f.ret();
}

// The time source's callback: the time-source built-ins take no undefined, and nothing waits
// on the call.
KFL_FN(kfl_Script_anon_TimerTimeSource_kfl_GlobalScript_Timer_7450_TimerTimeSource_kfl_GlobalScript_Timer) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// TimerTimeSource(duration_seconds)
KFL_CTOR(kfl_Script_TimerTimeSource) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  static const kfl::Method methods[] = {
      {"start"_v, kfl_Script_anon_TimerTimeSource_kfl_GlobalScript_Timer_7120_TimerTimeSource_kfl_GlobalScript_Timer},
      {"stop"_v, kfl_Script_anon_TimerTimeSource_kfl_GlobalScript_Timer_7196_TimerTimeSource_kfl_GlobalScript_Timer},
      {"get_completion"_v,
       kfl_Script_anon_TimerTimeSource_kfl_GlobalScript_Timer_7270_TimerTimeSource_kfl_GlobalScript_Timer},
      {"cleanup"_v, kfl_Script_anon_TimerTimeSource_kfl_GlobalScript_Timer_7361_TimerTimeSource_kfl_GlobalScript_Timer},
  };
  f.set_prototype_to_statics();
  KFL_L if (f.first_run()) {
    f.set_static("default_params_array"_v, f.builtin("array_create"_b, 0.0));
  }
  KFL_L f.bind_methods(methods);
  KFL_L f.set(self, "duration_seconds"_v, a[0]);
  KFL_L f.set(self, "ts"_v,
              f.builtin("time_source_create"_b, 1.0, f.get(self, "duration_seconds"_v), 0.0,
                        f.local_function(
                            kfl_Script_anon_TimerTimeSource_kfl_GlobalScript_Timer_7450_TimerTimeSource_kfl_GlobalScript_Timer),
                        f.get_static("default_params_array"_v), 1.0));
  return f.ret();
}

KFL_BODY(kfl_GlobalScript_Timer) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("TimerDelta"_v, kfl_Script_TimerDelta, kfl::BodyFrame::Unbound);
  KFL_L f.bind_global("TimerTimeSource"_v, kfl_Script_TimerTimeSource, kfl::BodyFrame::Unbound);
  KFL_L f.bind_global("Timer"_v, kfl_Script_Timer, kfl::BodyFrame::Unbound);
  KFL_L f.bind_global("TimerCounter"_v, kfl_Script_TimerCounter, kfl::BodyFrame::Unbound);
  KFL_L f.bind_global("TimerPlayer"_v, kfl_Script_TimerPlayer, kfl::BodyFrame::Unbound);
  return f.ret();
}
