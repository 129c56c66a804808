// The script file "InteractionHandler": what the player can do to a nearby object.
// InteractionHandlerDefault offers nothing; InteractionHandler holds the offered interactions,
// the first one active, with a cooldown after every use. An Interaction completes on a press,
// an InteractionHold when the input stays down for its hold time. Results are InteractionResult
// codes.
#include <limits>

#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

// Decides, on every call, whether the player sees, starts, holds, completes or fails an
// interaction with an object. A handler keeps a list whose first element is active. Its step
// advances the cooldown and the active interaction's clock. Its resolve_interaction turns distance
// and input into flags, passes them to the active interaction and reacts to the result code.
// Presses and holds answer to the same method names, so the handler does not ask which kind it
// has. A hold keeps its state between calls, so step must run every frame alongside
// resolve_interaction, or neither holds nor cooldowns move on.
KFL_FILE(InteractionHandler)

KFL_DECLARE(kfl_Script_TimerDelta);
KFL_DECLARE(kfl_Script_scr_bool_to_string);
// Declared ahead because add_interaction builds both kinds above the point where their
// constructors are defined.
KFL_DECLARE(kfl_Script_Interaction);
KFL_DECLARE(kfl_Script_InteractionHold);

// ---------------------------------------------------------------- InteractionHandlerDefault

// add_interaction(name, is_single_use, text, func_on_success, func_interaction_criteria,
//                 func_display_criteria, func_on_failure, func_hold_start, hold_time): refused
KFL_METHOD(InteractionHandlerDefault, InteractionHandler, add_interaction, 1) {
  kfl::Frame f(code, self, other, result);
  // A caller that adds to the null handler gets an error at once, not an interaction that would
  // never show.
  kfl::throw_value(
      "ERROR InteractionHandlerDefault.add_interaction: Default interaction handler cannot have any interactions"_s);
}

// resolve_interaction(instance = noone, distance = infinity, pressed, held): nothing to resolve
KFL_METHOD(InteractionHandlerDefault, InteractionHandler, resolve_interaction, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  a.default_to(0, kfl::enums::noone);
  a.default_to(1, std::numeric_limits<double>::infinity());
  // A real handler with an empty list gives the same answer, so a caller can treat both handlers
  // alike.
  return f.ret(kfl::int64(kfl::enums::InteractionResult::HIDDEN));
}

// get_interaction_text()
KFL_METHOD(InteractionHandlerDefault, InteractionHandler, get_interaction_text, 3) {
  kfl::Frame f(code, self, other, result);
  // Undefined means there is no interaction to describe; an empty string would be the text of a
  // real one.
  return f.ret(kfl::undefined());
}

// get_interaction_time_remaining()
KFL_METHOD(InteractionHandlerDefault, InteractionHandler, get_interaction_time_remaining, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::undefined());
}

// get_debug_text()
KFL_METHOD_COLD(InteractionHandlerDefault, InteractionHandler, get_debug_text, 5) {
  kfl::Frame f(code, self, other, result);
  return f.ret(""_s);
}

// step()
KFL_METHOD(InteractionHandlerDefault, InteractionHandler, step, 6) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// InteractionHandlerDefault()
KFL_CONSTRUCTOR(InteractionHandlerDefault, InteractionHandler) {
  kfl::Frame f(code, self, other, result);
  // No fields are set here, so InteractionHandler can run this constructor as its base and add its
  // own state afterwards.
  f.set_prototype_to_statics();
  f.bind_methods();
  return f.ret();
}

// ---------------------------------------------------------------- InteractionHandler

// step(): the cooldown, then the active interaction (a hold advances only here)
KFL_METHOD(InteractionHandler, InteractionHandler, step, 1) {
  kfl::Frame f(code, self, other, result);
  // The cooldown moves even when nothing is active. Below, only the active interaction is stepped,
  // so those waiting in the list stand still.
  f.call_on(f["interact_timer"_v], "step"_v);
  if (!kfl::is_undefined(f["active_interaction"_v])) {
    f.call_on(f["active_interaction"_v], "step"_v);
  }
  return f.ret();
}

// resolve_interaction(instance = noone, distance = infinity, is_pressed = false, is_held = false)
KFL_METHOD(InteractionHandler, InteractionHandler, resolve_interaction, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& instance = a[0];
  kfl::Value& distance = a[1];
  kfl::Value& is_pressed = a[2];
  kfl::Value& is_held = a[3];
  // Omitted arguments give the weakest case: an infinite distance exceeds the default range of 32
  // and the button counts as up.
  a.default_to(0, kfl::enums::noone);
  a.default_to(1, std::numeric_limits<double>::infinity());
  a.default_to(2, false);
  a.default_to(3, false);
  if (kfl::is_undefined(f["active_interaction"_v])) {
    // Reset and not restarted, because nothing was used.
    f.call_on(f["interact_timer"_v], "reset"_v);
    return f.ret(kfl::int64(kfl::enums::InteractionResult::HIDDEN));
  }
  // A distance that is no number is out of range.
  kfl::Value in_range = kfl::truthy(f.builtin("is_numeric"_b, distance)) &&
                              kfl::le(distance, f["interaction_range"_v]);
  // During the cooldown the input counts as up, but the interaction is still evaluated, so its
  // prompt can stay while another press does nothing. Both flags must be cleared, since a hold can
  // start from either one.
  if (kfl::truthy(f.call_on(f["interact_timer"_v], "is_running"_v))) {
    is_pressed = false;
    is_held = false;
  }
  // The range is passed on as a flag, with no early return, because a running hold must learn that
  // the player left in order to abort. The limit is inclusive: with a range of 32, a distance of
  // 32 is in and 33 is out.
  kfl::Value res = f.call_on(f["active_interaction"_v], "resolve_interaction"_v, instance, is_pressed, is_held, in_range);
  if (kfl::eq(res, kfl::int64(kfl::enums::InteractionResult::SUCCEEDED))) {
    // Read before the list changes, while active_interaction is still the one that succeeded.
    if (kfl::truthy(f.get(f["active_interaction"_v], "is_single_use"_v))) {
      // The active interaction sits at index 0. Its success callback has already run, but
      // add_interaction appends, so anything added there does not shift it.
      f.builtin("array_delete"_b, f["interactions"_v], 0.0, 1.0);
      // Without this, active_interaction would keep the deleted entry and offer it again.
      f.call_on(self, "_update_active_interaction"_v);
    }
    // The cooldown also covers a follow-up interaction that has just become active, so a button
    // still down does not set it off on the next call.
    f.call_on(f["interact_timer"_v], "restart"_v);
  } else if (kfl::eq(res, kfl::int64(kfl::enums::InteractionResult::FAILED)) || kfl::eq(res, kfl::int64(kfl::enums::InteractionResult::ABORTED))) {
    // A failed press or broken hold costs a cooldown too. AVAILABLE, CRITERIA_UNMET, HIDDEN and
    // HOLDING leave the timer alone; a restart on HOLDING would clear the input on the next call
    // and abort the hold.
    f.call_on(f["interact_timer"_v], "restart"_v);
  }
  return f.ret(res);
}

// add_interaction(name, is_single_use = false, text = "", func_on_success, func_interaction_criteria,
//                 func_display_criteria, func_on_failure, func_hold_start, hold_time = 0)
KFL_METHOD(InteractionHandler, InteractionHandler, add_interaction, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& name = a[0];
  kfl::Value& is_single_use = a[1];
  kfl::Value& text = a[2];
  kfl::Value& func_on_success = a[3];
  kfl::Value& func_interaction_criteria = a[4];
  kfl::Value& func_display_criteria = a[5];
  kfl::Value& func_on_failure = a[6];
  kfl::Value& func_hold_start = a[7];
  kfl::Value& hold_time = a[8];
  // Positions 3 to 7 get no default here. A missing function travels on as undefined, and the
  // constructors then fill in the criteria, while the other callbacks are simply not called.
  a.default_to(1, false);
  a.default_to(2, ""_s);
  a.default_to(8, 0.0);
  kfl::Value interaction;
  // The hold time alone picks the kind: 0 or -1 gives a press, 0.001 gives a hold.
  if (kfl::le(hold_time, 0.0)) {
    interaction = f.make(kfl_Script_Interaction_code, name, is_single_use, text, func_on_success, func_interaction_criteria, func_display_criteria, func_on_failure);
  } else {
    // The argument order differs from the press: hold_time moves to second place and
    // func_hold_start comes last.
    interaction = f.make(kfl_Script_InteractionHold_code, name, hold_time, is_single_use, text, func_on_success, func_interaction_criteria, func_display_criteria, func_on_failure, func_hold_start);
  }
  // Appending leaves the current active interaction in place; the update below changes something
  // when the list was empty.
  f.builtin("array_push"_b, f["interactions"_v], interaction);
  f.call_on(self, "_update_active_interaction"_v);
  return f.ret();
}

// get_interaction_text()
KFL_METHOD(InteractionHandler, InteractionHandler, get_interaction_text, 4) {
  kfl::Frame f(code, self, other, result);
  if (kfl::is_undefined(f["active_interaction"_v])) return f.ret(kfl::undefined());
  return f.ret(f.call_on(f["active_interaction"_v], "get_text"_v));
}

// get_interaction_time_remaining()
KFL_METHOD(InteractionHandler, InteractionHandler, get_interaction_time_remaining, 5) {
  kfl::Frame f(code, self, other, result);
  if (kfl::is_undefined(f["active_interaction"_v])) return f.ret(kfl::undefined());
  // Only a hold gives a number. A press answers undefined, just as an empty handler does.
  return f.ret(f.call_on(f["active_interaction"_v], "get_time_remaining"_v));
}

// _update_active_interaction(): the oldest offered interaction
KFL_METHOD(InteractionHandler, InteractionHandler, _update_active_interaction, 6) {
  kfl::Frame f(code, self, other, result);
  // active_interaction is derived from the list, so this must run after each push or delete. With
  // [a, b], deleting a makes b active; deleting b then leaves undefined, which the other methods
  // test for.
  if (kfl::gt(f.builtin("array_length"_b, f["interactions"_v]), 0.0)) {
    f["active_interaction"_v] = f.get_elem(self, "interactions"_v, 0);
  } else {
    f["active_interaction"_v] = kfl::undefined();
  }
  return f.ret();
}

// _validate_active_interaction_available(): an empty hook
KFL_METHOD(InteractionHandler, InteractionHandler, _validate_active_interaction_available, 7) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(InteractionHandler, InteractionHandler, get_debug_text, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  if (!kfl::is_undefined(f["active_interaction"_v])) {
    text += f.call_on(f["active_interaction"_v], "get_debug_text"_v);
  }
  text += "\nNum interactions: "_s;
  text += f.builtin("string"_b, f.builtin("array_length"_b, f["interactions"_v]));
  return f.ret(text);
}

// InteractionHandler(interaction_range = 32, interact_cooldown = 0.1) : InteractionHandlerDefault()
KFL_CONSTRUCTOR(InteractionHandler, InteractionHandler) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 32.0);
  a.default_to(1, 0.1);
  // The base runs first and bind_methods after it, so the methods of this type take the place of
  // the do-nothing ones.
  f.script(kfl_Script_InteractionHandlerDefault);
  f.inherit();
  f.bind_methods();
  f["interaction_range"_v] = a[0];
  f["interactions"_v] = f.array();
  // The cooldown lasts a[1] seconds. A new timer is not running, so the first press counts at
  // once.
  f["interact_timer"_v] = f.make(kfl_Script_TimerDelta_code, a[1], false, true);
  f["active_interaction"_v] = kfl::undefined();
  return f.ret();
}

// ---------------------------------------------------------------- Interaction

// step()
KFL_METHOD(Interaction, InteractionHandler, step, 1) {
  // Empty because a press is decided within one resolve_interaction call and has no clock.
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// resolve_interaction(instance, is_pressed = false, is_held = false, is_in_range = true)
KFL_METHOD(Interaction, InteractionHandler, resolve_interaction, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& instance = a[0];
  kfl::Value& is_pressed = a[1];
  kfl::Value& is_in_range = a[3];
  a.default_to(1, false);
  // The held flag is accepted to match the hold's signature but not read, so keeping the button
  // down does not fire a press again.
  a.default_to(2, false);
  a.default_to(3, true);
  // Range and display come first and end the call, so a hidden interaction runs no success or
  // failure callback even when pressed.
  if (!kfl::truthy(is_in_range)) return f.ret(kfl::int64(kfl::enums::InteractionResult::HIDDEN));
  if (!kfl::truthy(f.call(f["func_display_criteria"_v], instance, f.self_value()))) {
    return f.ret(kfl::int64(kfl::enums::InteractionResult::HIDDEN));
  }
  // Evaluated without a press too, because it separates AVAILABLE from CRITERIA_UNMET. The
  // function therefore runs on every visible call, not just at the moment of use.
  kfl::Value allowed = f.call(f["func_interaction_criteria"_v], instance);
  if (kfl::truthy(is_pressed)) {
    if (kfl::truthy(allowed)) {
      // The callback is optional; without one the press still succeeds, and the handler still
      // applies single use and cooldown.
      if (!kfl::is_undefined(f["func_on_success"_v])) {
        f.call(f["func_on_success"_v], instance, f.self_value());
      }
      return f.ret(kfl::int64(kfl::enums::InteractionResult::SUCCEEDED));
    }
    if (!kfl::is_undefined(f["func_on_failure"_v])) {
      f.call(f["func_on_failure"_v], instance, f.self_value());
    }
    return f.ret(kfl::int64(kfl::enums::InteractionResult::FAILED));
  }
  return f.ret(kfl::truthy(allowed) ? kfl::int64(kfl::enums::InteractionResult::AVAILABLE) : kfl::int64(kfl::enums::InteractionResult::CRITERIA_UNMET));
}

// get_debug_text()
KFL_METHOD_COLD(Interaction, InteractionHandler, get_debug_text, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += f.builtin("string"_b, "\nInteraction name: {0}"_s, f["name"_v]);
  text += f.builtin("string"_b, "\nInteraction single use: {0}"_s,
                          f.script(kfl_Script_scr_bool_to_string, f["is_single_use"_v]));
  return f.ret(text);
}

// get_time_remaining()
KFL_METHOD(Interaction, InteractionHandler, get_time_remaining, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::undefined());
}

// get_text()
KFL_METHOD(Interaction, InteractionHandler, get_text, 5) {
  kfl::Frame f(code, self, other, result);
  // Read anew on each call, so a set_text shows at the next query.
  return f.ret(f["text"_v]);
}

// set_text(text)
KFL_METHOD(Interaction, InteractionHandler, set_text, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["text"_v] = a[0];
  return f.ret();
}

// The default criteria: always shown, always allowed
KFL_ANON(Interaction, InteractionHandler, default_criteria_local, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  // Serves for both criteria, although some calls pass the interaction as a second argument; it is
  // not read.
  a.default_to(0, kfl::enums::noone);
  return f.ret(true);
}

// Interaction(name, is_single_use = false, text, func_on_success, func_interaction_criteria,
//             func_display_criteria, func_on_failure)
KFL_CONSTRUCTOR(Interaction, InteractionHandler) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& name = a[0];
  kfl::Value& is_single_use = a[1];
  kfl::Value& text = a[2];
  kfl::Value& func_on_success = a[3];
  kfl::Value& func_interaction_criteria = a[4];
  kfl::Value& func_display_criteria = a[5];
  kfl::Value& func_on_failure = a[6];
  a.default_to(1, false);
  f.set_prototype_to_statics();
  f.bind_methods();
  // This must also replace an explicit undefined, since add_interaction passes every position. It
  // lets resolve_interaction call both criteria without a check, whereas the success and failure
  // callbacks may stay undefined.
  a.default_to(4, [&] { return f.local_function(Interaction_default_criteria_local); });
  a.default_to(5, [&] { return f.local_function(Interaction_default_criteria_local); });
  f["name"_v] = name;
  f["is_single_use"_v] = is_single_use;
  // A text that is not a string becomes undefined: 5.0 is dropped, while an empty string is kept.
  f["text"_v] = kfl::truthy(f.builtin("is_string"_b, text)) ? text : kfl::undefined();
  f["func_on_success"_v] = func_on_success;
  f["func_interaction_criteria"_v] = func_interaction_criteria;
  f["func_display_criteria"_v] = func_display_criteria;
  f["func_on_failure"_v] = func_on_failure;
  return f.ret();
}

// ---------------------------------------------------------------- InteractionHold

// step(): the hold's timer
KFL_METHOD(InteractionHold, InteractionHandler, step, 1) {
  kfl::Frame f(code, self, other, result);
  // Stepped in every state; resolve_interaction resets the timer whenever no hold is running, so
  // idle time does not count.
  f.call_on(f["timer"_v], "step"_v);
  return f.ret();
}

// resolve_interaction(instance, is_pressed = false, is_held = false, is_in_range = true)
KFL_METHOD(InteractionHold, InteractionHandler, resolve_interaction, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& instance = a[0];
  kfl::Value& is_pressed = a[1];
  kfl::Value& is_held = a[2];
  kfl::Value& is_in_range = a[3];
  a.default_to(1, false);
  a.default_to(2, false);
  a.default_to(3, true);
  // Held counts as well as pressed, so a hold can start when the player walks into range with the
  // button already down, or when the cooldown ends.
  kfl::Value is_down = kfl::truthy(is_pressed) || kfl::truthy(is_held);
  // HOLDING is the one state that matters from call to call; any other value is replaced during
  // this call.
  kfl::Value is_holding = kfl::eq(f["state"_v], kfl::int64(kfl::enums::InteractionResult::HOLDING));
  // Taken before a branch can reset the timer and lose the progress.
  kfl::Value progress = f.call_on(f["timer"_v], "get_percentage_complete"_v);
  // Both criteria run on each call, even out of range, because a running hold aborts as soon as
  // either turns false.
  kfl::Value is_displayed = f.call(f["func_display_criteria"_v], instance, f.self_value());
  kfl::Value is_allowed = f.call(f["func_interaction_criteria"_v], instance, f.self_value());
  // ruling 28.1: a hold starts only in range; out of range it would start and abort after every cooldown.
  if (kfl::truthy(is_down) && !kfl::truthy(is_holding) && kfl::truthy(is_allowed) &&
            kfl::truthy(is_displayed) && kfl::truthy(is_in_range)) {
    // Starting is all this call does. Completion is tested on the next call at the earliest,
    // however short the hold.
    f.call_on(self, "_start_interaction"_v, instance);
  } else if (kfl::truthy(is_holding) &&
             ((!kfl::truthy(is_down) && kfl::lt(progress, 99.8)) || !kfl::truthy(is_in_range) ||
              !kfl::truthy(is_displayed) || !kfl::truthy(is_allowed))) {
    // Letting go aborts only below 99.8 percent; at or above it, the release falls through to
    // completion. Leaving the range or losing a criterion aborts at any progress, which is why
    // this test precedes completion.
    f.call_on(self, "_abort_interaction"_v, instance);
  } else if (kfl::truthy(is_in_range) && kfl::truthy(is_displayed)) {
    // A button that is down without a running hold was taken by the start branch, so here a hold
    // is running. Below the threshold the state stays HOLDING.
    if (kfl::truthy(is_allowed) && (kfl::truthy(is_down) || kfl::truthy(is_holding))) {
      // At 60 frames a second, a 5 s hold stands at 99.67 on frame 299 and completes on frame 300.
      // A 10 s hold reaches 99.83 on frame 599 and completes there.
      if (kfl::ge(progress, 99.8)) f.call_on(self, "_complete_interaction"_v, instance);
    } else if (kfl::truthy(is_allowed)) {
      f.call_on(f["timer"_v], "reset"_v);
      // This also replaces the SUCCEEDED or ABORTED of an earlier call, so the handler reacts to
      // each of them once.
      f["state"_v] = kfl::int64(kfl::enums::InteractionResult::AVAILABLE);
    } else {
      f.call_on(f["timer"_v], "reset"_v);
      // Only a fresh press fails. A button merely kept down gives CRITERIA_UNMET, which does not
      // restart the cooldown.
      f["state"_v] = kfl::truthy(is_pressed) ? kfl::int64(kfl::enums::InteractionResult::FAILED) : kfl::int64(kfl::enums::InteractionResult::CRITERIA_UNMET);
    }
  } else {
    f.call_on(f["timer"_v], "reset"_v);
    f["state"_v] = kfl::int64(kfl::enums::InteractionResult::HIDDEN);
  }
  // Read after the helpers have run, since they report through this field and not through a return
  // value.
  return f.ret(f["state"_v]);
}

// _abort_interaction(instance)
KFL_METHOD(InteractionHold, InteractionHandler, _abort_interaction, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Timer and state are settled before the callback, so a callback that inspects the interaction
  // sees a hold that has ended.
  f.call_on(f["timer"_v], "reset"_v);
  f["state"_v] = kfl::int64(kfl::enums::InteractionResult::ABORTED);
  if (!kfl::is_undefined(f["func_on_failure"_v])) {
    f.call(f["func_on_failure"_v], a[0], f.self_value());
  }
  return f.ret();
}

// _complete_interaction(instance)
KFL_METHOD(InteractionHold, InteractionHandler, _complete_interaction, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // As with an abort, the state is final before the callback runs. Removal after single use is
  // left to the handler, which acts on SUCCEEDED.
  f.call_on(f["timer"_v], "reset"_v);
  f["state"_v] = kfl::int64(kfl::enums::InteractionResult::SUCCEEDED);
  if (!kfl::is_undefined(f["func_on_success"_v])) {
    f.call(f["func_on_success"_v], a[0], f.self_value());
  }
  return f.ret();
}

// _start_interaction(instance)
KFL_METHOD(InteractionHold, InteractionHandler, _start_interaction, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Reset comes before start so that the hold counts from zero.
  f.call_on(f["timer"_v], "reset"_v);
  f.call_on(f["timer"_v], "start"_v);
  f["state"_v] = kfl::int64(kfl::enums::InteractionResult::HOLDING);
  // Runs once per hold, because resolve_interaction does not start again while the state is
  // HOLDING.
  if (!kfl::is_undefined(f["func_hold_start"_v])) {
    f.call(f["func_hold_start"_v], a[0], f.self_value());
  }
  return f.ret();
}

// get_time_remaining(): seconds
KFL_METHOD(InteractionHold, InteractionHandler, get_time_remaining, 6) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(f["timer"_v], "get_time_remaining"_v));
}

// get_debug_text()
KFL_METHOD_COLD(InteractionHold, InteractionHandler, get_debug_text, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += f.builtin("string"_b, "\nInteraction name: {0}"_s, f["name"_v]);
  text += f.builtin("string"_b, "\nInteraction single use: {0}"_s,
                          f.script(kfl_Script_scr_bool_to_string, f["is_single_use"_v]));
  text += f.builtin("string"_b, "\nTime remaining: {0}"_s, f.call_on(self, "get_time_remaining"_v));
  return f.ret(text);
}

// InteractionHold(name, hold_time, is_single_use = false, text = "", func_on_success,
//                 func_interaction_criteria, func_display_criteria, func_on_failure, func_hold_start)
//   : Interaction(name, is_single_use, text, func_on_success, func_interaction_criteria,
//                 func_display_criteria, func_on_failure)
KFL_CONSTRUCTOR(InteractionHold, InteractionHandler) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& name = a[0];
  kfl::Value& hold_time = a[1];
  kfl::Value& is_single_use = a[2];
  kfl::Value& text = a[3];
  kfl::Value& func_on_success = a[4];
  kfl::Value& func_interaction_criteria = a[5];
  kfl::Value& func_display_criteria = a[6];
  kfl::Value& func_on_failure = a[7];
  kfl::Value& func_hold_start = a[8];
  a.default_to(2, false);
  a.default_to(3, ""_s);
  // The parent fills in the shared fields and default criteria. Binding afterwards replaces its
  // step and resolve_interaction, while get_text and set_text remain the parent's.
  f.script(kfl_Script_Interaction, name, is_single_use, text, func_on_success, func_interaction_criteria, func_display_criteria, func_on_failure);
  f.inherit();
  f.bind_methods();
  // The shortest hold is one frame at 60 frames a second: 0.001 becomes about 0.0167 and 5 stays
  // 5. A zero length would leave nothing to take a percentage of.
  f["timer"_v] = f.make(kfl_Script_TimerDelta_code, f.builtin("max"_b, 0.01666666666, hold_time));
  f["func_hold_start"_v] = func_hold_start;
  // Any value but HOLDING would do as a start; the first resolve_interaction replaces it.
  f["state"_v] = kfl::int64(kfl::enums::InteractionResult::HIDDEN);
  return f.ret();
}
