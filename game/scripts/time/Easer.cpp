// The script file "Easer": one number eased toward a target a share of the gap per step,
// toward an angle by the shorter turn, or swung between two bounds on the clock.
// state: 0 idle, 1 an angle, 2 a value, 3 swinging.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_wrap_num);
KFL_DECLARE(kfl_Script_scr_is_between);
KFL_DECLARE(kfl_Script_scr_ease_sin);

KFL_FILE(Easer)

// ease_to_dir(direction, weight): true while there is a way to go
KFL_METHOD(Easer, Easer, ease_to_dir, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.builtin("is_real"_b, a[0])) && kfl::ne(a[0], f["target"_v])) {
    f.call_on(self, "reset"_v);
    f["target"_v] = f.script(kfl_Script_scr_wrap_num, f.builtin("round"_b, a[0]), 0.0, 359.0);
    f["state"_v] = kfl::int64(kfl::enums::EaserState::ANGLE);
  }
  if (kfl::truthy(f.builtin("is_real"_b, a[1]))) f["ease_weight"_v] = a[1];
  return f.ret(!kfl::truthy(f.call_on(self, "reached_target"_v)));
}

// ease_to_value(value, weight): true while there is a way to go
KFL_METHOD(Easer, Easer, ease_to_value, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.builtin("is_real"_b, a[0])) && kfl::ne(a[0], f["target"_v])) {
    f.call_on(self, "reset"_v);
    f["target"_v] = a[0];
    f["state"_v] = kfl::int64(kfl::enums::EaserState::VALUE);
  }
  if (kfl::truthy(f.builtin("is_real"_b, a[1]))) f["ease_weight"_v] = a[1];
  return f.ret(!kfl::truthy(f.call_on(self, "reached_target"_v)));
}

// ease_io(v1, v2, weight): swings from any state, keeping value and target
KFL_METHOD(Easer, Easer, ease_io, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref v1 = a[0];
  kfl::Ref v2 = a[1];
  kfl::Ref weight = a[2];
  f["ease_io_v1"_v] = v1;
  f["ease_io_v2"_v] = v2;
  f["ease_weight"_v] = weight;
  f["state"_v] = kfl::int64(kfl::enums::EaserState::OSCILLATE);
  return f.ret();
}

// reset(): the value lands on the old target, or on 0 when there was none
KFL_METHOD(Easer, Easer, reset, 4) {
  kfl::Frame f(code, self, other, result);
  f["value"_v] = !kfl::is_undefined(f["target"_v]) ? f["target"_v] : kfl::Value(0.0);
  f["target"_v] = kfl::undefined();
  f["ease_weight"_v] = f["default_ease_weight"_v];
  f["ease_io_v1"_v] = -1.0;
  f["ease_io_v2"_v] = -1.0;
  f["state"_v] = kfl::int64(kfl::enums::EaserState::IDLE);
  return f.ret();
}

// reached_target(): within 0.01, or nothing to reach
KFL_METHOD(Easer, Easer, reached_target, 5) {
  kfl::Frame f(code, self, other, result);
  if (kfl::is_undefined(f["target"_v])) return f.ret(true);
  return f.ret(f.script(kfl_Script_scr_is_between, f["value"_v], f["target"_v] - 0.01,
                                    f["target"_v] + 0.01));
}

// ease_quad_io(start, end, t)
KFL_METHOD(Easer, Easer, ease_quad_io, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref start = a[0];
  kfl::Ref end = a[1];
  kfl::Ref t = a[2];
  kfl::Value t2 = t * 2.0;
  kfl::Value c = end - start;
  if (kfl::lt(t2, 1.0)) return f.ret(c / 2.0 * t2 * t2 + start);
  kfl::Value u = t2 - 1.0;
  return f.ret(kfl::Value(-kfl::real(c)) / 2.0 * (u * (u - 2.0) - 1.0) + start);
}

// ease_angle(from, to, t, linear = false): not wrapped
KFL_METHOD(Easer, Easer, ease_angle, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& from = a[0];
  kfl::Value& to = a[1];
  kfl::Value& t = a[2];
  kfl::Value& linear = a[3];
  kfl::Value d = f.builtin("angle_difference"_b, to, from);
  a.default_to(3, false);
  if (kfl::truthy(linear)) return f.ret(from + d * t);
  return f.ret(from + f.call_on(self, "ease_quad_io"_v, 0.0, d, t));
}

// get()
KFL_METHOD(Easer, Easer, get, 8) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["value"_v]);
}

// step(): only the angle easing ends by itself
KFL_METHOD(Easer, Easer, step, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Value state = f["state"_v];
  if (kfl::eq(state, kfl::enums::EaserState::VALUE)) {
    f["value"_v] =
          f.call_on(self, "ease_quad_io"_v, f["value"_v], f["target"_v], f["ease_weight"_v]);
  } else if (kfl::eq(state, kfl::enums::EaserState::ANGLE)) {
    f["value"_v] =
          f.call_on(self, "ease_angle"_v, f["value"_v], f["target"_v], f["ease_weight"_v]);
    f["value"_v] = f.script(kfl_Script_scr_wrap_num, f["value"_v], 0.0, 359.0);
    if (kfl::truthy(f.call_on(self, "reached_target"_v))) f.call_on(self, "reset"_v);
  } else if (kfl::eq(state, kfl::enums::EaserState::OSCILLATE)) {
    f["value"_v] =
          f.script(kfl_Script_scr_ease_sin, f["ease_io_v1"_v], f["ease_io_v2"_v],
                   f["ease_weight"_v], kfl::undefined());
  }
  return f.ret(f.call_on(self, "get"_v));
}

// Easer()
KFL_CONSTRUCTOR(Easer, Easer) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  if (f.first_run()) {
    f.set_static("default_ease_weight"_v, 0.66);
  }
  f.bind_methods();
  f["value"_v] = 0.0;
  f["target"_v] = kfl::undefined();
  f["ease_weight"_v] = f["default_ease_weight"_v];
  f["state"_v] = kfl::int64(kfl::enums::EaserState::IDLE);
  f["ease_io_v1"_v] = -1.0;
  f["ease_io_v2"_v] = -1.0;
  return f.ret();
}
