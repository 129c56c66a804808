// The script file "Timer": the wall-clock Timer (milliseconds on the current_time scale, every
// answer computed from start_time, duration and the clock method get_current_time, which
// children replace), TimerPlayer and TimerCounter on a clock that can stand still, the one-shot
// TimerTimeSource, and TimerDelta, the countdown its owner steps by delta_time each frame.
// Methods reach one another through self, so an override wins in every call.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_triangle_wave);
KFL_DECLARE(kfl_Script_scr_bool_to_string);

KFL_FILE(Timer)

// ---------------------------------------------------------------- Timer

// ---------------------------------------------------------------- the pausable clock
// TimerPlayer and TimerCounter share it: stopped, it shows the value it stopped at; running,
// current_time less all the time it has stood.

// get_current_time()
// Serves: TimerCounter.get_current_time, TimerPlayer.get_current_time.
static kfl::Value PausableClock_now(kfl::Frame& f) {
  if (kfl::truthy(f["is_playing"_v])) {
    return f.game_variable("current_time"_v) - f["time_since_pause"_v];
  }
  return f["time_of_last_pause"_v];
}

// start(): resumes where it stopped
// Serves: TimerCounter.start, TimerPlayer.start.
static kfl::Value PausableClock_start(kfl::Frame& f) {
  if (!kfl::truthy(f["is_playing"_v])) {
    f["time_since_pause"_v] = f.game_variable("current_time"_v) - f["time_of_last_pause"_v];
    f["is_playing"_v] = true;
    return true;
  }
  return false;
}

// stop(): keeps the clock's own value
// Serves: TimerCounter.stop, TimerPlayer.stop.
static kfl::Value PausableClock_stop(kfl::Frame& f, CInstance* self) {
  if (kfl::truthy(f["is_playing"_v])) {
    f["time_of_last_pause"_v] = f.call_on(self, "get_current_time"_v);
    f["is_playing"_v] = false;
    return true;
  }
  return false;
}

// toggle()
// Serves: TimerCounter.toggle, TimerPlayer.toggle.
static kfl::Value PausableClock_toggle(kfl::Frame& f, CInstance* self) {
  if (kfl::truthy(f["is_playing"_v])) return f.call_on(self, "stop"_v);
  return f.call_on(self, "start"_v);
}

// ---------------------------------------------------------------- TimerPlayer

// ---------------------------------------------------------------- TimerDelta
// Microseconds inside (the unit of delta_time), seconds at every method's edge.

// is_done()
KFL_METHOD(TimerDelta, Timer, is_done, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::ge(f["elapsed_time"_v], f["duration"_v]));
}

// get_debug_text()
KFL_METHOD_COLD(TimerDelta, Timer, get_debug_text, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += f.builtin("string"_b, "\nElapsed Time: {0}s"_s, f.call_on(self, "get_time_elapsed"_v));
  text += f.builtin("string"_b, "\nTime remaining: {0}s"_s, f.call_on(self, "get_time_remaining"_v));
  return f.ret(text);
}

// restart()
KFL_METHOD(TimerDelta, Timer, restart, 3) {
  kfl::Frame f(code, self, other, result);
  f["elapsed_time"_v] = 0.0;
  f["is_playing"_v] = true;
  return f.ret();
}

// reset()
KFL_METHOD(TimerDelta, Timer, reset, 4) {
  kfl::Frame f(code, self, other, result);
  f["elapsed_time"_v] = 0.0;
  f["is_playing"_v] = false;
  return f.ret();
}

// step(): once a frame, by the time the last frame took
KFL_METHOD(TimerDelta, Timer, step, 5) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f["is_playing"_v])) {
    f["elapsed_time"_v] += f.game_variable("delta_time"_v);
    if (kfl::truthy(f.call_on(self, "is_done"_v))) f.call_on(self, "stop"_v);
  }
  return f.ret();
}

// get_time_elapsed()
KFL_METHOD(TimerDelta, Timer, get_time_elapsed, 6) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["elapsed_time"_v] * 0.000001);
}

// stop()
KFL_METHOD(TimerDelta, Timer, stop, 7) {
  kfl::Frame f(code, self, other, result);
  f["is_playing"_v] = false;
  return f.ret();
}

// start(): a done timer, or one of no length, stays as it is
KFL_METHOD(TimerDelta, Timer, start, 8) {
  kfl::Frame f(code, self, other, result);
  if (!kfl::truthy(f.call_on(self, "is_done"_v)) && kfl::gt(f["duration"_v], 0.0)) {
    f["is_playing"_v] = true;
  }
  return f.ret();
}

// get_time_remaining(): never below 0
KFL_METHOD(TimerDelta, Timer, get_time_remaining, 9) {
  kfl::Frame f(code, self, other, result);
  return f.ret(
      f.builtin("max"_b, 0.0, (f["duration"_v] - f["elapsed_time"_v]) * 0.000001));
}

// set_duration(seconds)
KFL_METHOD(TimerDelta, Timer, set_duration, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["duration"_v] = a[0] * 1000000.0;
  return f.ret();
}

// is_running()
KFL_METHOD(TimerDelta, Timer, is_running, 11) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["is_playing"_v]);
}

// get_percentage_complete(): not clamped
KFL_METHOD(TimerDelta, Timer, get_percentage_complete, 12) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["elapsed_time"_v] / f["duration"_v] * 100.0);
}

// TimerDelta(duration_seconds, start = false, done = false)
KFL_CONSTRUCTOR(TimerDelta, Timer) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& duration_seconds = a[0];
  kfl::Value& start = a[1];
  kfl::Value& done = a[2];
  f.set_prototype_to_statics();
  f.bind_methods();
  a.default_to(1, false);
  a.default_to(2, false);
  f["duration"_v] = duration_seconds * 1000000.0;
  f["elapsed_time"_v] = kfl::truthy(done) ? f["duration"_v] : kfl::Value(0.0);
  f["is_playing"_v] = kfl::truthy(start) && !kfl::truthy(done);
  return f.ret();
}

// ---------------------------------------------------------------- TimerTimeSource
// A one-shot engine time source of the duration, in seconds, under the game time source.

// start()
KFL_METHOD(TimerTimeSource, Timer, start, 1) {
  kfl::Frame f(code, self, other, result);
  f.builtin("time_source_start"_b, f["ts"_v]);
  return f.ret();
}

// stop()
KFL_METHOD(TimerTimeSource, Timer, stop, 2) {
  kfl::Frame f(code, self, other, result);
  f.builtin("time_source_stop"_b, f["ts"_v]);
  return f.ret();
}

// get_completion(): 0 until the period has run out, then 1
KFL_METHOD(TimerTimeSource, Timer, get_completion, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("time_source_get_reps_completed"_b, f["ts"_v]));
}

// cleanup(): the owner's Clean Up
KFL_METHOD(TimerTimeSource, Timer, cleanup, 4) {
  kfl::Frame f(code, self, other, result);
  f.builtin("time_source_destroy"_b, f["ts"_v], true);
  return f.ret();
}

// The time source's callback: the time-source built-ins take no undefined, and nothing waits
// on the call.
KFL_ANON(TimerTimeSource, Timer, callback, 5) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// TimerTimeSource(duration_seconds)
KFL_CONSTRUCTOR(TimerTimeSource, Timer) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set_prototype_to_statics();
  if (f.first_run()) {
    f.set_static("default_params_array"_v, f.builtin("array_create"_b, 0.0));
  }
  f.bind_methods();
  f["duration_seconds"_v] = a[0];
  // ruling (subsystems 11 to 14): the time source gets a callback that does nothing
  f["ts"_v] = f.builtin("time_source_create"_b, 1.0, f["duration_seconds"_v], 0.0,
                                f.local_function(TimerTimeSource_callback), f.get_static("default_params_array"_v),
                                1.0);
  return f.ret();
}

// reset()
KFL_METHOD(Timer, Timer, reset, 1) {
  kfl::Frame f(code, self, other, result);
  f["start_time"_v] = f.call_on(self, "get_current_time"_v);
  return f.ret();
}

// _seconds_to_milliseconds(seconds)
KFL_METHOD(Timer, Timer, _seconds_to_milliseconds, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(a[0] * 1000.0);
}

// force_done()
KFL_METHOD(Timer, Timer, force_done, 3) {
  kfl::Frame f(code, self, other, result);
  f["start_time"_v] -= f["duration"_v];
  return f.ret();
}

// set_duration(seconds)
KFL_METHOD(Timer, Timer, set_duration, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["duration"_v] = f.call_on(self, "_seconds_to_milliseconds"_v, a[0]);
  return f.ret();
}

// set_duration_frames(frames): at a fixed 60 frames a second, by the script's own constant
KFL_METHOD(Timer, Timer, set_duration_frames, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(self, "set_duration"_v, a[0] * 0.01666666666);
  return f.ret();
}

// get_end_time()
KFL_METHOD(Timer, Timer, get_end_time, 6) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["start_time"_v] + f["duration"_v]);
}

// get_current_time(): the clock
KFL_METHOD(Timer, Timer, get_current_time, 7) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.game_variable("current_time"_v));
}

// get_time_remaining()
KFL_METHOD(Timer, Timer, get_time_remaining, 8) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(self, "get_end_time"_v) - f.call_on(self, "get_current_time"_v));
}

// get_time_passed()
KFL_METHOD(Timer, Timer, get_time_passed, 9) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(self, "get_current_time"_v) - f["start_time"_v]);
}

// get_time_since(time): reads current_time itself, not the timer's clock
KFL_METHOD(Timer, Timer, get_time_since, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.game_variable("current_time"_v) - a[0]);
}

// get_completion_norm_inv()
KFL_METHOD(Timer, Timer, get_completion_norm_inv, 11) {
  kfl::Frame f(code, self, other, result);
  return f.ret(1.0 - f.call_on(self, "get_completion_norm"_v));
}

// get_completion()
KFL_METHOD(Timer, Timer, get_completion, 12) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(self, "get_time_passed"_v) / f["duration"_v]);
}

// get_completion_pingpong(): 0 to 1 over one duration and back over the next
KFL_METHOD(Timer, Timer, get_completion_pingpong, 13) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.script(kfl_Script_scr_triangle_wave, 1.0, f["duration"_v] * 2.0,
                               f.call_on(self, "get_time_passed"_v)));
}

// get_completion_pingpong_inv()
KFL_METHOD(Timer, Timer, get_completion_pingpong_inv, 14) {
  kfl::Frame f(code, self, other, result);
  return f.ret(1.0 - f.call_on(self, "get_completion_pingpong"_v));
}

// get_completion_norm()
KFL_METHOD(Timer, Timer, get_completion_norm, 15) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("min"_b, 1.0, f.call_on(self, "get_completion"_v)));
}

// get_completion_looped(): the remainder keeps the sign of the completion
KFL_METHOD(Timer, Timer, get_completion_looped, 16) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::Value(kfl::real(f.call_on(self, "get_completion"_v))) % 1.0);
}

// get_completion_looped_inv()
KFL_METHOD(Timer, Timer, get_completion_looped_inv, 17) {
  kfl::Frame f(code, self, other, result);
  return f.ret(1.0 - kfl::Value(kfl::real(f.call_on(self, "get_completion"_v))) % 1.0);
}

// get_time_looped(in_seconds = false)
KFL_METHOD(Timer, Timer, get_time_looped, 18) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, false);
  kfl::Value looped = f.call_on(self, "get_time_passed"_v) % f["duration"_v];
  return f.ret(looped * (kfl::truthy(a[0]) ? 0.001 : 1.0));
}

// is_done()
KFL_METHOD(Timer, Timer, is_done, 19) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::ge(f.call_on(self, "get_time_passed"_v), f["duration"_v]));
}

// add_time(seconds): as if that much more time had passed
KFL_METHOD(Timer, Timer, add_time, 20) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["start_time"_v] =
        f["start_time"_v] - f.call_on(self, "_seconds_to_milliseconds"_v, a[0]);
  return f.ret();
}

// The local function of get_debug_text: "1200ms (1s)"
KFL_METHOD_ANON(Timer, Timer, get_debug_text, text, 21) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value ms = f.builtin("string"_b, f.builtin("round"_b, a[0]));
  kfl::Value s = f.builtin("string"_b, f.builtin("round"_b, a[0] * 0.001));
  return f.ret(ms + "ms ("_s + s + "s)"_s);
}

// get_debug_text()
KFL_METHOD_COLD(Timer, Timer, get_debug_text, 21) {
  kfl::Frame f(code, self, other, result);
  kfl::Value fmt = f.local_function(
      Timer_get_debug_text_text);
  kfl::Value text = ""_s;
  text += "\nStart time: "_s + f.call(fmt, f["start_time"_v]);
  text += "\nDuration: "_s + f.call(fmt, f["duration"_v]);
  text += "\nCurrent time: "_s + f.call(fmt, f.call_on(self, "get_current_time"_v));
  text += "\nEnd time: "_s + f.call(fmt, f.call_on(self, "get_end_time"_v));
  text += "\nIs done: "_s + f.script(kfl_Script_scr_bool_to_string, f.call_on(self, "is_done"_v));
  text += "\nCompletion norm: "_s + f.builtin("string"_b, f.call_on(self, "get_completion_norm"_v));
  text += "\nCompletion: "_s + f.builtin("string"_b, f.call_on(self, "get_completion"_v));
  text += "\nCompletion inv: "_s + f.builtin("string"_b, f.call_on(self, "get_completion_norm_inv"_v));
  text += "\nCompletion pingpong: "_s + f.builtin("string"_b, f.call_on(self, "get_completion_pingpong"_v));
  text += "\nTime passed: "_s + f.call(fmt, f.call_on(self, "get_time_passed"_v));
  text += "\nTime remaining: "_s + f.call(fmt, f.call_on(self, "get_time_remaining"_v));
  return f.ret(text);
}

// Timer(duration_seconds)
KFL_CONSTRUCTOR(Timer, Timer) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["duration"_v] = f.call(f.get_static("_seconds_to_milliseconds"_v), a[0]);
  f["start_time"_v] = f.call(f.get_static("get_current_time"_v));
  return f.ret();
}

// ---------------------------------------------------------------- TimerCounter

// reset()
KFL_METHOD(TimerCounter, Timer, reset, 1) {
  kfl::Frame f(code, self, other, result);
  f["start_time"_v] = f.call_on(self, "get_current_time"_v);
  return f.ret();
}

// get_current_time()
KFL_METHOD(TimerCounter, Timer, get_current_time, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret(PausableClock_now(f));
}

// get_current_time_seconds()
KFL_METHOD(TimerCounter, Timer, get_current_time_seconds, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(self, "get_current_time"_v) * 0.001);
}

// get_time_passed_seconds()
KFL_METHOD(TimerCounter, Timer, get_time_passed_seconds, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret((f.call_on(self, "get_current_time"_v) - f["start_time"_v]) * 0.001);
}

// get_time_passed()
KFL_METHOD(TimerCounter, Timer, get_time_passed, 5) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(self, "get_current_time"_v) - f["start_time"_v]);
}

// start()
KFL_METHOD(TimerCounter, Timer, start, 6) {
  kfl::Frame f(code, self, other, result);
  return f.ret(PausableClock_start(f));
}

// stop()
KFL_METHOD(TimerCounter, Timer, stop, 7) {
  kfl::Frame f(code, self, other, result);
  return f.ret(PausableClock_stop(f, self));
}

// toggle()
KFL_METHOD(TimerCounter, Timer, toggle, 8) {
  kfl::Frame f(code, self, other, result);
  return f.ret(PausableClock_toggle(f, self));
}

// TimerCounter(): a stopwatch, running from construction
KFL_CONSTRUCTOR(TimerCounter, Timer) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["start_time"_v] = f.game_variable("current_time"_v);
  f["time_of_last_pause"_v] = f["start_time"_v];
  f["time_since_pause"_v] = 0.0;
  f["is_playing"_v] = true;
  return f.ret();
}

// get_current_time()
KFL_METHOD(TimerPlayer, Timer, get_current_time, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret(PausableClock_now(f));
}

// start()
KFL_METHOD(TimerPlayer, Timer, start, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret(PausableClock_start(f));
}

// stop()
KFL_METHOD(TimerPlayer, Timer, stop, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret(PausableClock_stop(f, self));
}

// toggle()
KFL_METHOD(TimerPlayer, Timer, toggle, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret(PausableClock_toggle(f, self));
}

// is_done(): one without a duration never ends
KFL_METHOD(TimerPlayer, Timer, is_done, 5) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::gt(f["duration"_v], 0.0) &&
                     kfl::ge(f.call_on(self, "get_time_passed"_v), f["duration"_v]));
}

// TimerPlayer(duration_seconds = -1, playing = true) : Timer(duration_seconds)
KFL_CONSTRUCTOR(TimerPlayer, Timer) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, -1.0);
  a.default_to(1, true);
  f.script(kfl_Script_Timer, a[0]);
  f.inherit();
  f.bind_methods();
  f["is_playing"_v] = a[1];
  f["time_of_last_pause"_v] = f["start_time"_v];
  f["time_since_pause"_v] = 0.0;
  return f.ret();
}
