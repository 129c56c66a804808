// The script file "scr_call_later": delayed calls, each a one-shot time source under the
// parent __doLaterParent, which every two frames destroys the children that have stopped.
#include "game/support/kfl.h"

KFL_FILE(scr_call_later)

// The parent's callback: destroys the children that ran their last repetition (or were stopped)
KFL_FILE_ANON(scr_call_later, clean_up_children, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value children = f.builtin("time_source_get_children"_b, f.global("__doLaterParent"_v));
  kfl::Value n = f.builtin("array_length"_b, children);
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    if (kfl::eq(f.builtin("time_source_get_state"_b, kfl::at(children, kfl::to_int(i))), 3.0)) {
      f.builtin("time_source_destroy"_b, kfl::at(children, kfl::to_int(i)), true);
    }
  }
  return f.ret();
}

// scr_do_later_init(): the game controller's Create
KFL_SCRIPT(scr_do_later_init, scr_call_later) {
  kfl::Frame f(code, self, other, result);
  f.set_global("__doLaterParent"_v, f.builtin("time_source_create"_b, 1.0, 2.0, 1.0,
                                              f.local_function(scr_call_later_clean_up_children), f.array(), -1.0));
  f.builtin("time_source_start"_b, f.global("__doLaterParent"_v));
  return f.ret();
}

// scr_do_later(period, units = frames, args = [], reps = 1, callback): the running source's id
KFL_SCRIPT(scr_do_later, scr_call_later) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& period = a[0];
  kfl::Value& units = a[1];
  kfl::Value& args = a[2];
  kfl::Value& reps = a[3];
  kfl::Value& callback = a[4];
  a.default_to(1, 1.0);
  a.default_to(2, [&] { return f.array(); });
  a.default_to(3, 1.0);
  kfl::Value ts = f.builtin("time_source_create"_b, f.global("__doLaterParent"_v), period, units, callback, args, reps);
  f.builtin("time_source_start"_b, ts);
  return f.ret(ts);
}

// scr_do_later_cleanup(): the game controller's Clean Up; calls not yet made never fire
KFL_SCRIPT(scr_do_later_cleanup, scr_call_later) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f.builtin("time_source_exists"_b, f.global("__doLaterParent"_v)))) {
    f.builtin("time_source_destroy"_b, f.global("__doLaterParent"_v), true);
  }
  return f.ret();
}
