// The script file "Scaler": two scale factors pulled back to a base by frame-based springs,
// pushed by the effects, grown and shrunk along the appear curve, nudged by a slow sine while
// flickering, or taken over by a curve the owner plays; and its flipping child. States: 0
// appearing, 1 appeared, 2 disappearing, 3 disappeared, 4 flicker, 5 flipping, 6 custom curve.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

// Keeps a width and a height factor, each with a speed and a base, and moves them once per step()
// call. The effects only write factors and speeds; step() later carries them back towards the
// base. The state decides who writes the factors: the springs, the shared appear curve, a custom
// curve or the flip curve, and each curve hands over to a resting state when it is done. The
// horizontal spring runs in each state, the vertical one only while appeared or flickering.
// ScalerFlipper builds on the same members and adds the flip curve that step() reads.
KFL_DECLARE(kfl_Script_CurveHandlerTimed);
KFL_DECLARE(kfl_Script_scr_ease_sin_ext);

KFL_FILE(Scaler)

// ---------------------------------------------------------------- Scaler

// set_face_left()
KFL_METHOD(Scaler, Scaler, set_face_left, 1) {
  kfl::Frame f(code, self, other, result);
  // Negating the absolute value gives a left facing whatever the sign was. The base keeps its own
  // sign, so step() pulls the factor back through zero: with base 1, -1 becomes -0.7, then -0.22,
  // then 0.323. A lasting left facing has to be set again.
  f["xscale"_v] = -f.builtin("abs"_b, f["xscale"_v]);
  return f.ret();
}

// set_face_right()
KFL_METHOD(Scaler, Scaler, set_face_right, 2) {
  kfl::Frame f(code, self, other, result);
  f["xscale"_v] = f.builtin("abs"_b, f["xscale"_v]);
  return f.ret();
}

// set_face_toggle()
KFL_METHOD(Scaler, Scaler, set_face_toggle, 3) {
  kfl::Frame f(code, self, other, result);
  f["xscale"_v] *= -1.0;
  return f.ret();
}

// spin(): the facing kept, the size from a sine ease of the clock
KFL_METHOD(Scaler, Scaler, spin, 4) {
  kfl::Frame f(code, self, other, result);
  // Only the sign of the old factor survives. A factor of exactly 0 has sign 0, so the product
  // stays 0.
  f["xscale"_v] =
              f.builtin("sign"_b, f["xscale"_v]) * f.script(kfl_Script_scr_ease_sin_ext, -1.0, 1.0, 1.0, 0.0) *
                  f["basexscale"_v];
  return f.ret();
}

// set_disappeared()
KFL_METHOD(Scaler, Scaler, set_disappeared, 5) {
  kfl::Frame f(code, self, other, result);
  // The speeds must go to zero with the factors, because step() adds yscalespd in each state and a
  // leftover would move the height off 0.
  f["yscale"_v] = 0.0;
  f["yscalespd"_v] = 0.0;
  f["xscale"_v] = 0.0;
  f["xscalespd"_v] = 0.0;
  f["state"_v] = kfl::int64(kfl::enums::ScalerState::DISAPPEARED);
  return f.ret();
}

// is_disappeared()
KFL_METHOD(Scaler, Scaler, is_disappeared, 6) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::eq(f["state"_v], kfl::enums::ScalerState::DISAPPEARED));
}

// is_disappearing()
KFL_METHOD(Scaler, Scaler, is_disappearing, 7) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::eq(f["state"_v], kfl::enums::ScalerState::DISAPPEARING));
}

// is_appeared()
KFL_METHOD(Scaler, Scaler, is_appeared, 8) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::eq(f["state"_v], kfl::enums::ScalerState::APPEARED));
}

// set_appeared()
KFL_METHOD(Scaler, Scaler, set_appeared, 9) {
  kfl::Frame f(code, self, other, result);
  // With factors on the base and no speed, the springs have nothing to correct. step() relies on
  // this to replace the curve's last value with the exact base.
  f["yscale"_v] = f["baseyscale"_v];
  f["xscale"_v] = f["basexscale"_v];
  f["yscalespd"_v] = 0.0;
  f["xscalespd"_v] = 0.0;
  f["state"_v] = kfl::int64(kfl::enums::ScalerState::APPEARED);
  return f.ret();
}

// appear()
KFL_METHOD(Scaler, Scaler, appear, 10) {
  kfl::Frame f(code, self, other, result);
  // Refusing here keeps a running appearance from restarting. From flicker, a flip or a custom
  // curve the call is accepted and takes over.
  if (kfl::eq(f["state"_v], kfl::enums::ScalerState::APPEARED) || kfl::eq(f["state"_v], kfl::enums::ScalerState::APPEARING)) return f.ret(false);
  f["xscalespd"_v] = 0.0;
  // No vertical spring damps this speed while appearing, so a leftover would be added on top of
  // the curve in each step.
  f["yscalespd"_v] = 0.0;
  f["xscale"_v] = f["basexscale"_v];
  f["yscale"_v] = 0.0;
  f["state"_v] = kfl::int64(kfl::enums::ScalerState::APPEARING);
  f.call_on(f["appear_curve"_v], "reset"_v);
  // disappear() uses the same handler in the other direction, so the direction is set on each
  // start.
  f.call_on(f["appear_curve"_v], "set_direction"_v, false);
  f.call_on(f["appear_curve"_v], "play_curve"_v);
  return f.ret(true);
}

// disappear(instant = false)
KFL_METHOD(Scaler, Scaler, disappear, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, false);
  if (kfl::eq(f["state"_v], kfl::enums::ScalerState::DISAPPEARED) || kfl::eq(f["state"_v], kfl::enums::ScalerState::DISAPPEARING)) return f.ret(false);
  // The instant way skips the curve and takes away only the height. The width goes to its base,
  // where set_disappeared() would make it 0.
  if (kfl::truthy(a[0])) {
    f["xscale"_v] = f["basexscale"_v];
    f["yscale"_v] = 0.0;
    f["state"_v] = kfl::int64(kfl::enums::ScalerState::DISAPPEARED);
  } else {
    f["xscalespd"_v] = 0.0;
    f["yscalespd"_v] = 0.0;
    f["xscale"_v] = f["basexscale"_v];
    // Full size holds until the next step() writes the first value of the reversed curve.
    f["yscale"_v] = f["baseyscale"_v];
    f["state"_v] = kfl::int64(kfl::enums::ScalerState::DISAPPEARING);
    f.call_on(f["appear_curve"_v], "reset"_v);
    f.call_on(f["appear_curve"_v], "set_direction"_v, true);
    f.call_on(f["appear_curve"_v], "play_curve"_v);
  }
  return f.ret(true);
}

// flicker(): appeared and flicker swap; true when flickering starts
KFL_METHOD(Scaler, Scaler, flicker, 12) {
  kfl::Frame f(code, self, other, result);
  // Stays false both when flickering is switched off and when the call is refused, so the answer
  // alone does not tell these apart.
  kfl::Value started = false;
  if (kfl::eq(f["state"_v], kfl::enums::ScalerState::APPEARED)) {
    f["state"_v] = kfl::int64(kfl::enums::ScalerState::FLICKER);
    started = true;
  } else if (kfl::eq(f["state"_v], kfl::enums::ScalerState::FLICKER)) {
    f["state"_v] = kfl::int64(kfl::enums::ScalerState::APPEARED);
  } else {
    f.builtin("show_debug_message"_b, "WARN Scaler.flicker: Cannot flicker because scaler is invalid state"_s);
  }
  return f.ret(started);
}

// squish()
KFL_METHOD(Scaler, Scaler, squish, 13) {
  kfl::Frame f(code, self, other, result);
  f["yscale"_v] = f["baseyscale"_v];
  // These speeds are absolute, not multiplied by the base, so a larger scaler squishes relatively
  // less. With base 1 the next step gives a height of 0.8875 and a width of 1.075.
  f["yscalespd"_v] = -0.15;
  f["xscale"_v] = f["basexscale"_v];
  f["xscalespd"_v] = 0.1;
  return f.ret();
}

// big_squish()
KFL_METHOD(Scaler, Scaler, big_squish, 14) {
  kfl::Frame f(code, self, other, result);
  // The sizes follow the base but the speeds do not. With base 2 the height starts at 1 and the
  // width at 2.4; one step later they are 1.1575 and 2.1525.
  f["yscale"_v] = 0.5 * f["baseyscale"_v];
  f["yscalespd"_v] = 0.01;
  f["xscale"_v] = 1.2 * f["basexscale"_v];
  f["xscalespd"_v] = -0.25;
  return f.ret();
}

// stretch()
KFL_METHOD(Scaler, Scaler, stretch, 15) {
  kfl::Frame f(code, self, other, result);
  f["yscale"_v] = f["baseyscale"_v];
  // Here the speeds scale with the base too, so the shape of the motion is the same at any size.
  f["yscalespd"_v] = 0.5 * f["baseyscale"_v];
  f["xscale"_v] = 0.66 * f["basexscale"_v];
  f["xscalespd"_v] = -0.2 * f["basexscale"_v];
  return f.ret();
}

// pop()
KFL_METHOD(Scaler, Scaler, pop, 16) {
  kfl::Frame f(code, self, other, result);
  // The speeds are left alone, so a pop adds to motion already under way. From rest with base 1,
  // the next step gives a width of 1.2125 and a height of 1.085. While disappeared no vertical
  // spring brings the height back.
  f["yscale"_v] = 1.1 * f["baseyscale"_v];
  f["xscale"_v] = 1.25 * f["basexscale"_v];
  return f.ret();
}

// big_pop()
KFL_METHOD(Scaler, Scaler, big_pop, 17) {
  kfl::Frame f(code, self, other, result);
  f["yscale"_v] = 1.5 * f["baseyscale"_v];
  f["xscale"_v] = 1.5 * f["basexscale"_v];
  return f.ret();
}

// play_curve(curve): only from appeared; the handler is not reset
KFL_METHOD(Scaler, Scaler, play_curve, 18) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The check comes before the assignment, so a refused call leaves the earlier custom_curve in
  // place.
  if (!kfl::eq(f["state"_v], kfl::enums::ScalerState::APPEARED)) return f.ret(false);
  f["custom_curve"_v] = a[0];
  f["state"_v] = kfl::int64(kfl::enums::ScalerState::CUSTOM_CURVE);
  f.call_on(f["custom_curve"_v], "play_curve"_v);
  return f.ret(true);
}

// reset(): the base scale, no speed; the state stays
KFL_METHOD(Scaler, Scaler, reset, 19) {
  kfl::Frame f(code, self, other, result);
  // While an appear, disappear or custom curve runs, the next step() overwrites both factors
  // again.
  f["xscale"_v] = f["basexscale"_v];
  f["yscale"_v] = f["baseyscale"_v];
  f["xscalespd"_v] = 0.0;
  f["yscalespd"_v] = 0.0;
  return f.ret();
}

// set_scale(new_xscale, new_yscale, new_basexscale, new_baseyscale): undefined keeps a member
KFL_METHOD(Scaler, Scaler, set_scale, 20) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& new_xscale = a[0];
  kfl::Value& new_yscale = a[1];
  kfl::Value& new_basexscale = a[2];
  kfl::Value& new_baseyscale = a[3];
  // a step of the body: each undefined argument takes its member's current value
  if (kfl::eq(new_xscale, kfl::undefined())) new_xscale = f["xscale"_v];
  // The parameters are references into the argument frame, so the current value is filled in there
  // and the assignments below can run unconditionally.
  if (kfl::eq(new_yscale, kfl::undefined())) new_yscale = f["yscale"_v];
  if (kfl::eq(new_basexscale, kfl::undefined())) new_basexscale = f["basexscale"_v];
  if (kfl::eq(new_baseyscale, kfl::undefined())) new_baseyscale = f["baseyscale"_v];
  f["xscale"_v] = new_xscale;
  f["yscale"_v] = new_yscale;
  // The sign is kept here, while the constructor takes the absolute value. A base of -2 makes the
  // spring settle mirrored at -2.
  f["basexscale"_v] = new_basexscale;
  f["baseyscale"_v] = new_baseyscale;
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(Scaler, Scaler, get_debug_text, 21) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = "\nState: "_s;
  kfl::Value state = f["state"_v];
  // The chain ends in a throw, so a state outside the known seven, such as 9, raises an error
  // instead of returning a text.
  if (kfl::eq(state, kfl::enums::ScalerState::APPEARING)) text += "appearing"_s;
  else if (kfl::eq(state, kfl::enums::ScalerState::APPEARED)) text += "appeared"_s;
  else if (kfl::eq(state, kfl::enums::ScalerState::DISAPPEARING)) text += "disappearing"_s;
  else if (kfl::eq(state, kfl::enums::ScalerState::DISAPPEARED)) text += "disappeared"_s;
  else if (kfl::eq(state, kfl::enums::ScalerState::FLICKER)) text += "flicker"_s;
  else if (kfl::eq(state, kfl::enums::ScalerState::FLIPPING)) text += "flipping"_s;
  else if (kfl::eq(state, kfl::enums::ScalerState::CUSTOM_CURVE)) text += "custom curve"_s;
  else kfl::throw_value("ERROR Scaler.get_debug_text: Unknown state"_s);
  text += "\nXscale: "_s + f.builtin("string"_b, f["xscale"_v]);
  text += "\nYscale: "_s + f.builtin("string"_b, f["yscale"_v]);
  return f.ret(text);
}

// step(): the state's branch, then the horizontal spring and both speeds, once per frame
KFL_METHOD(Scaler, Scaler, step, 22) {
  kfl::Frame f(code, self, other, result);
  // Read once, so a state change made in a branch takes effect at the next step: when a curve ends
  // in APPEARED, the vertical spring starts one call later.
  kfl::Value state = f["state"_v];
  if (kfl::eq(state, kfl::enums::ScalerState::FLIPPING)) {
    kfl::Value v = f.call_on(f["flipper_curve"_v], "get_curve_value"_v);
    // Keeps the sign but holds the size at 0.3 or more, so the sprite never gets thinner than
    // that: 0.1 becomes 0.3 and -0.1 becomes -0.3. Zero has sign 0 and would give no height, so it
    // counts as positive and gives 0.3.
    v = (kfl::eq(v, 0.0) ? kfl::Value(1.0) : f.builtin("sign"_b, v)) * f.builtin("max"_b, 0.3, f.builtin("abs"_b, v));
    f["yscale"_v] = v * f["baseyscale"_v];
    if (kfl::truthy(f.call_on(f["flipper_curve"_v], "is_done"_v))) f["state"_v] = kfl::int64(kfl::enums::ScalerState::APPEARED);
  } else if (kfl::eq(state, kfl::enums::ScalerState::CUSTOM_CURVE)) {
    kfl::Value v = f.call_on(f["custom_curve"_v], "get_curve_value"_v);
    // The spring below still acts on this width in the same step: with base 1, no speed and a
    // curve value of 1.3, it ends at 1.255. The height gets no such pull.
    f["xscale"_v] = v * f["basexscale"_v];
    f["yscale"_v] = v * f["baseyscale"_v];
    if (kfl::truthy(f.call_on(f["custom_curve"_v], "is_done"_v))) f["state"_v] = kfl::int64(kfl::enums::ScalerState::APPEARED);
  } else if (kfl::eq(state, kfl::enums::ScalerState::APPEARING) || kfl::eq(state, kfl::enums::ScalerState::DISAPPEARING)) {
    kfl::Value v = f.call_on(f["appear_curve"_v], "get_curve_value"_v);
    f["xscale"_v] = f["basexscale"_v] * v;
    f["yscale"_v] = f["baseyscale"_v] * v;
    if (kfl::truthy(f.call_on(f["appear_curve"_v], "is_done"_v))) {
      // One handler serves both ways, so its direction tells which end was reached. The setter
      // then replaces the factors written just above.
      if (kfl::truthy(f.get(f["appear_curve"_v], "is_reversed"_v))) f.call_on(self, "set_disappeared"_v);
      else f.call_on(self, "set_appeared"_v);
    }
  } else if (kfl::eq(state, kfl::enums::ScalerState::FLICKER) || kfl::eq(state, kfl::enums::ScalerState::APPEARED)) {
    if (kfl::eq(state, kfl::enums::ScalerState::FLICKER)) {
      // The clock counts milliseconds, so one swing lasts about 3.14 seconds. A constant push of
      // 0.02 would balance the spring at 0.02 / 0.15, about 0.13 from the base.
      kfl::Value push = 0.02 * f.builtin("sin"_b, 0.002 * f.game_variable("current_time"_v));
      f["xscalespd"_v] += push;
      f["yscalespd"_v] += push;
    }
    // A quarter of the speed is lost per step and 0.15 of the distance to the base is added as
    // pull.
    f["yscalespd"_v] += -0.25 * f["yscalespd"_v] - 0.15 * (f["yscale"_v] - f["baseyscale"_v]);
  }
  // Speed first, then position, so the new pull already counts in this step. It also runs right
  // after set_disappeared(): with base 2 the width goes from 0 to 0.3 in that same call.
  f["xscalespd"_v] += -0.25 * f["xscalespd"_v] - 0.15 * (f["xscale"_v] - f["basexscale"_v]);
  f["xscale"_v] += f["xscalespd"_v];
  f["yscale"_v] += f["yscalespd"_v];
  return f.ret();
}

// Scaler(base_xscale = 1, base_yscale = 1, start_xscale = base_xscale, start_yscale = base_yscale)
KFL_CONSTRUCTOR(Scaler, Scaler) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& base_xscale = a[0];
  kfl::Value& base_yscale = a[1];
  kfl::Value& start_xscale = a[2];
  kfl::Value& start_yscale = a[3];
  a.default_to(0, 1.0);
  a.default_to(1, 1.0);
  // The start values default to the bases, so the bases must have their own defaults first.
  a.default_to(2, base_xscale);
  a.default_to(3, base_yscale);
  f.set_prototype_to_statics();
  f.bind_methods();
  // Only the base loses its sign. Scaler(-2, 1) starts at width -2 with base 2, and the spring
  // turns it round.
  f["basexscale"_v] = f.builtin("abs"_b, base_xscale);
  f["baseyscale"_v] = base_yscale;
  f["xscale"_v] = start_xscale;
  f["yscale"_v] = start_yscale;
  f["xscalespd"_v] = 0.0;
  f["yscalespd"_v] = 0.0;
  // Height alone decides: bases 1 and 1 with starts 0 and 0 begin disappeared, while starts 0 and
  // 1 begin appeared and the width springs out.
  f["state"_v] = kfl::eq(f["yscale"_v], base_yscale) ? kfl::int64(kfl::enums::ScalerState::APPEARED) : kfl::int64(kfl::enums::ScalerState::DISAPPEARED);
  f["appear_curve"_v] = f.make(kfl_Script_CurveHandlerTimed_code, kfl::asset::ac_appear, 0.5,
                                       kfl::int64(kfl::enums::CurveLoopType::ONCE), false, false);
  // step() reads this only in CUSTOM_CURVE, which play_curve() enters after storing a handler.
  f["custom_curve"_v] = kfl::undefined();
  return f.ret();
}

// ---------------------------------------------------------------- ScalerFlipper

// flip(): the flip curve from its start; false while flipping
KFL_METHOD(ScalerFlipper, Scaler, flip, 1) {
  kfl::Frame f(code, self, other, result);
  // Any other state is accepted, disappeared included, and step() ends the flip in APPEARED, so
  // flipping a hidden scaler also shows it.
  if (kfl::eq(f["state"_v], kfl::enums::ScalerState::FLIPPING)) return f.ret(false);
  f.call_on(f["flipper_curve"_v], "reset"_v);
  f.call_on(f["flipper_curve"_v], "play_curve"_v);
  f["state"_v] = kfl::int64(kfl::enums::ScalerState::FLIPPING);
  return f.ret(true);
}

// ScalerFlipper(base_xscale = 1, base_yscale = 1, start_xscale = base_xscale, start_yscale = base_yscale)
KFL_CONSTRUCTOR(ScalerFlipper, Scaler) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& base_xscale = a[0];
  kfl::Value& base_yscale = a[1];
  kfl::Value& start_xscale = a[2];
  kfl::Value& start_yscale = a[3];
  a.default_to(0, 1.0);
  a.default_to(1, 1.0);
  a.default_to(2, base_xscale);
  a.default_to(3, base_yscale);
  // The parent constructor runs first and fills the common members, the state and appear_curve,
  // from arguments whose defaults are already settled.
  f.script(kfl_Script_Scaler, base_xscale, base_yscale, start_xscale, start_yscale);
  f.inherit();
  f.bind_methods();
  // FLIPPING is entered only through flip(), so step() does not look for this member on a plain
  // Scaler.
  f["flipper_curve"_v] = f.make(kfl_Script_CurveHandlerTimed_code, kfl::asset::ac_flip, 0.5,
                                        kfl::int64(kfl::enums::CurveLoopType::ONCE), false, false);
  return f.ret();
}
