// The script file "scr_time_source": the game's helpers over engine time sources. Pause and
// resume touch only the parent's direct children that are running (or paused), so sources
// that were idle or stopped stay so.
#include "game/support/kfl.h"

KFL_FILE(scr_time_source)

// scr_time_source_unpause(parent = the game time source): the paused children resume
KFL_SCRIPT(scr_time_source_unpause, scr_time_source) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 1.0);
  kfl::Value children = f.builtin("time_source_get_children"_b, a[0]);
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, children)); ++i) {
    kfl::Value child = kfl::at(children, kfl::to_int(i));
    if (kfl::eq(f.builtin("time_source_get_state"_b, child), 2.0)) f.builtin("time_source_resume"_b, child);
  }
  return f.ret();
}

// scr_time_source_pause(parent = the game time source): the running children pause
KFL_SCRIPT(scr_time_source_pause, scr_time_source) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 1.0);
  kfl::Value children = f.builtin("time_source_get_children"_b, a[0]);
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, children)); ++i) {
    kfl::Value child = kfl::at(children, kfl::to_int(i));
    if (kfl::eq(f.builtin("time_source_get_state"_b, child), 1.0)) f.builtin("time_source_pause"_b, child);
  }
  return f.ret();
}

// scr_time_source_get_time_elapsed(ts): in the source's own units
KFL_SCRIPT(scr_time_source_get_time_elapsed, scr_time_source) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value period = f.builtin("time_source_get_period"_b, a[0]);
  kfl::Value reps = f.builtin("time_source_get_reps_completed"_b, a[0]);
  kfl::Value counted = reps * period;
  return f.ret(counted - f.builtin("time_source_get_time_remaining"_b, a[0]));
}

// scr_time_source_is_playing(ts = -1)
KFL_SCRIPT(scr_time_source_is_playing, scr_time_source) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, -1.0);
  return f.ret(kfl::truthy(f.builtin("time_source_exists"_b, a[0])) &&
                     kfl::eq(f.builtin("time_source_get_state"_b, a[0]), 1.0));
}

// scr_time_source_cleanup(ts = -1): true when there was one to destroy
KFL_SCRIPT(scr_time_source_cleanup, scr_time_source) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, -1.0);
  if (kfl::truthy(f.builtin("time_source_exists"_b, a[0]))) {
    f.builtin("time_source_destroy"_b, a[0], true);
    return f.ret(true);
  }
  f.builtin("show_debug_message"_b,
            "WARN scr_time_source_cleanup: Given time source did not exist, not cleaned up: "_s +
                f.builtin("string"_b, a[0]));
  return f.ret(false);
}
