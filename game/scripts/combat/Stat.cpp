// The script file "Stat": the game's bounded number and its family. StatInterface answers every
// stat operation with nothing; Stat keeps its value within minimum and maximum on every add,
// subtract and set; StatBuffable adds one additive buff that only get shows; StatBuffableTimed
// ends that buff after its seconds. Methods reach one another through self, so overrides win.
#include <limits>

#include "game/support/kfl.h"

KFL_FILE(Stat)

KFL_DECLARE(kfl_Script_TimerPlayer);

// ---------------------------------------------------------------- StatInterface

// add(amount = 1)
KFL_METHOD(StatInterface, Stat, add, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 1.0);
  return f.ret();
}

// reset()
KFL_METHOD(StatInterface, Stat, reset, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// set_percentage(percentage = 50)
KFL_METHOD(StatInterface, Stat, set_percentage, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 50.0);
  return f.ret();
}

// subtract(amount = 1)
KFL_METHOD(StatInterface, Stat, subtract, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 1.0);
  return f.ret();
}

// increase_max(amount = 1)
KFL_METHOD(StatInterface, Stat, increase_max, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 1.0);
  return f.ret();
}

// get()
KFL_METHOD(StatInterface, Stat, get, 6) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// get_max()
KFL_METHOD(StatInterface, Stat, get_max, 7) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// get_min()
KFL_METHOD(StatInterface, Stat, get_min, 8) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// set()
KFL_METHOD(StatInterface, Stat, set, 9) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// is_max()
KFL_METHOD(StatInterface, Stat, is_max, 10) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// is_min()
KFL_METHOD(StatInterface, Stat, is_min, 11) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// is_intermediate()
KFL_METHOD(StatInterface, Stat, is_intermediate, 12) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// set_full()
KFL_METHOD(StatInterface, Stat, set_full, 13) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// set_empty()
KFL_METHOD(StatInterface, Stat, set_empty, 14) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// set_max()
KFL_METHOD(StatInterface, Stat, set_max, 15) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// set_min()
KFL_METHOD(StatInterface, Stat, set_min, 16) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(StatInterface, Stat, get_debug_text, 17) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// cleanup()
KFL_METHOD(StatInterface, Stat, cleanup, 18) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// StatInterface()
KFL_CONSTRUCTOR(StatInterface, Stat) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  f.bind_methods();
  return f.ret();
}

// ---------------------------------------------------------------- Stat

// add(amount = 1): the value after the clamp
KFL_METHOD(Stat, Stat, add, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 1.0);
  f["value"_v] += a[0];
  f.call_on(self, "do_clamp"_v);
  return f.ret(f["value"_v]);
}

// reset(): the start value, unclamped
KFL_METHOD(Stat, Stat, reset, 2) {
  kfl::Frame f(code, self, other, result);
  f["value"_v] = f["start_value"_v];
  return f.ret();
}

// set_percentage(percentage = 50, keep_fractions = true): of the maximum; none of a maximum of 0
KFL_METHOD(Stat, Stat, set_percentage, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 50.0);
  a.default_to(1, true);
  if (kfl::eq(f["maximum"_v], 0.0)) return f.ret();
  f["value"_v] = f["maximum"_v] * (a[0] * 0.01);
  if (!kfl::truthy(a[1])) f["value"_v] = f.builtin("round"_b, f["value"_v]);
  f.call_on(self, "do_clamp"_v);
  return f.ret();
}

// subtract(amount = 1): the value after the clamp
KFL_METHOD(Stat, Stat, subtract, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 1.0);
  f["value"_v] -= a[0];
  f.call_on(self, "do_clamp"_v);
  return f.ret(f["value"_v]);
}

// increase_max(amount = 1): up to the absolute maximum; whether the maximum moved
KFL_METHOD(Stat, Stat, increase_max, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 1.0);
  kfl::Value old = f["maximum"_v];
  kfl::Value raised = old + a[0];
  if (kfl::le(raised, f["absolute_maximum"_v])) {
    f["maximum"_v] = raised;
  } else {
    f["maximum"_v] = f["absolute_maximum"_v];
  }
  return f.ret(kfl::ne(f["maximum"_v], old));
}

// get()
KFL_METHOD(Stat, Stat, get, 6) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["value"_v]);
}

// get_max()
KFL_METHOD(Stat, Stat, get_max, 7) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["maximum"_v]);
}

// get_min()
KFL_METHOD(Stat, Stat, get_min, 8) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["minimum"_v]);
}

// do_clamp(): a minimum above the maximum gives the maximum
KFL_METHOD(Stat, Stat, do_clamp, 9) {
  kfl::Frame f(code, self, other, result);
  f["value"_v] =
        f.builtin("clamp"_b, f["value"_v], f["minimum"_v], f["maximum"_v]);
  return f.ret();
}

// set(value)
KFL_METHOD(Stat, Stat, set, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["value"_v] = a[0];
  f.call_on(self, "do_clamp"_v);
  return f.ret();
}

// is_max()
KFL_METHOD(Stat, Stat, is_max, 11) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::ge(f["value"_v], f["maximum"_v]));
}

// is_min()
KFL_METHOD(Stat, Stat, is_min, 12) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::le(f["value"_v], f["minimum"_v]));
}

// is_intermediate(): strictly inside both bounds
KFL_METHOD(Stat, Stat, is_intermediate, 13) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::lt(f["value"_v], f["maximum"_v]) &&
                     kfl::gt(f["value"_v], f["minimum"_v]));
}

// set_full(): unclamped
KFL_METHOD(Stat, Stat, set_full, 14) {
  kfl::Frame f(code, self, other, result);
  f["value"_v] = f["maximum"_v];
  return f.ret();
}

// set_empty(): unclamped
KFL_METHOD(Stat, Stat, set_empty, 15) {
  kfl::Frame f(code, self, other, result);
  f["value"_v] = f["minimum"_v];
  return f.ret();
}

// set_max(maximum): the value waits for the next clamp
KFL_METHOD(Stat, Stat, set_max, 16) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["maximum"_v] = a[0];
  return f.ret();
}

// set_min(minimum): the value waits for the next clamp
KFL_METHOD(Stat, Stat, set_min, 17) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["minimum"_v] = a[0];
  return f.ret();
}

// get_debug_text(): through the struct's own get, so a buff shows
KFL_METHOD_COLD(Stat, Stat, get_debug_text, 18) {
  kfl::Frame f(code, self, other, result);
  return f.ret("\nStat Value: "_s + f.builtin("string"_b, f.call_on(self, "get"_v)) + "/"_s +
                     f.builtin("string"_b, f.call_on(self, "get_max"_v)));
}

// Stat(value = 0, maximum = value, minimum = 0, absolute_maximum = infinity) : StatInterface()
KFL_CONSTRUCTOR(Stat, Stat) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& value = a[0];
  kfl::Value& maximum = a[1];
  kfl::Value& minimum = a[2];
  kfl::Value& absolute_maximum = a[3];
  a.default_to(0, 0.0);
  a.default_to(1, value);
  a.default_to(2, 0.0);
  a.default_to(3, [&] { return std::numeric_limits<double>::infinity(); });
  f.script(kfl_Script_StatInterface);
  f.inherit();
  f.bind_methods();
  f["value"_v] = value;
  f["maximum"_v] = maximum;
  f["minimum"_v] = minimum;
  f["absolute_maximum"_v] = absolute_maximum;
  f.call_on(self, "do_clamp"_v);
  f["start_value"_v] = f["value"_v];
  return f.ret();
}

// ---------------------------------------------------------------- StatBuffable

// buff_apply(change): a relative change, held so the buffed value stays in minimum..absolute_maximum
KFL_METHOD(StatBuffable, Stat, buff_apply, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.call_on(self, "is_buffed"_v))) return f.ret(false);
  f["buff_amount"_v] =
              f.builtin("clamp"_b, f["value"_v] * a[0], f["minimum"_v] - f["value"_v],
                        f["absolute_maximum"_v] - f["value"_v]);
  return f.ret(true);
}

// buff_max()
KFL_METHOD(StatBuffable, Stat, buff_max, 2) {
  kfl::Frame f(code, self, other, result);
  f["buff_amount"_v] = f["absolute_maximum"_v] - f["value"_v];
  return f.ret();
}

// buff_min()
KFL_METHOD(StatBuffable, Stat, buff_min, 3) {
  kfl::Frame f(code, self, other, result);
  f["buff_amount"_v] = f["minimum"_v] - f["value"_v];
  return f.ret();
}

// buff_reset()
KFL_METHOD(StatBuffable, Stat, buff_reset, 4) {
  kfl::Frame f(code, self, other, result);
  f["buff_amount"_v] = 0.0;
  return f.ret();
}

// is_buffed()
KFL_METHOD(StatBuffable, Stat, is_buffed, 5) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::ne(f["buff_amount"_v], 0.0));
}

// get(): the stored value, plus the buff while buffed
KFL_METHOD(StatBuffable, Stat, get, 6) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f.call_on(self, "is_buffed"_v))) return f.ret(f["value"_v] + f["buff_amount"_v]);
  return f.ret(f["value"_v]);
}

// StatBuffable(value = 0, maximum, minimum, absolute_maximum) : Stat(value, maximum, minimum, absolute_maximum)
KFL_CONSTRUCTOR(StatBuffable, Stat) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& value = a[0];
  kfl::Value& maximum = a[1];
  kfl::Value& minimum = a[2];
  kfl::Value& absolute_maximum = a[3];
  a.default_to(0, 0.0);
  f.script(kfl_Script_Stat, value, maximum, minimum, absolute_maximum);
  f.inherit();
  f.bind_methods();
  f["buff_amount"_v] = 0.0;
  return f.ret();
}

// ---------------------------------------------------------------- StatBuffableTimed

// buff_apply(change, duration): as the untimed buff, then the timer runs the duration's seconds
KFL_METHOD(StatBuffableTimed, Stat, buff_apply, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.call_on(self, "is_buffed"_v))) return f.ret(false);
  f["buff_amount"_v] =
              f.builtin("clamp"_b, f["value"_v] * a[0], f["minimum"_v] - f["value"_v],
                        f["absolute_maximum"_v] - f["value"_v]);
  f.call_on(f["buff_timer"_v], "set_duration"_v, a[1]);
  f.call_on(f["buff_timer"_v], "reset"_v);
  f.call_on(f["buff_timer"_v], "start"_v);
  return f.ret(true);
}

// is_buffed(): from the first start until the timer is done
KFL_METHOD(StatBuffableTimed, Stat, is_buffed, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::truthy(f.get(f["buff_timer"_v], "is_playing"_v)) &&
                     !kfl::truthy(f.call_on(f["buff_timer"_v], "is_done"_v)));
}

// StatBuffableTimed(value = 0, maximum, minimum, absolute_maximum) : StatBuffable(value, maximum, minimum, absolute_maximum)
KFL_CONSTRUCTOR(StatBuffableTimed, Stat) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& value = a[0];
  kfl::Value& maximum = a[1];
  kfl::Value& minimum = a[2];
  kfl::Value& absolute_maximum = a[3];
  a.default_to(0, 0.0);
  f.script(kfl_Script_StatBuffable, value, maximum, minimum, absolute_maximum);
  f.inherit();
  f.bind_methods();
  f["buff_timer"_v] = f.make(kfl_Script_TimerPlayer_code, 0.0, false);
  return f.ret();
}
