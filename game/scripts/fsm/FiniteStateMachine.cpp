// The script file "FiniteStateMachine": the state record FiniteState and its drawable and timed
// kinds, and the state machines the game's actors run on. The plain machines are stepped by
// their owners; the TS machines and FiniteStateTimed by time sources of their own under the game
// time source. A state's functions are called as methods of its record (call_on), so an
// unbound function runs with the record as self and a bound one with its owner.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_FiniteState);
KFL_DECLARE(kfl_Script_FiniteStateDrawable);
KFL_DECLARE(kfl_Script_FiniteStateMachine);
KFL_DECLARE(kfl_Script_FiniteStateMachineParent);
KFL_DECLARE(kfl_Script_scr_time_source_get_time_elapsed);

// ================================================================ FiniteState

// default_func(): the enter and leave function of a record given none
KFL_FN(kfl_Script_anon_FiniteState_kfl_GlobalScript_FiniteStateMachine_1_FiniteState_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// is_state_drawable()
KFL_FN(kfl_Script_anon_FiniteState_kfl_GlobalScript_FiniteStateMachine_2_FiniteState_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  return f.ret(false);
}

// FiniteState(name, func_enter, func_step, func_leave)
KFL_CTOR(kfl_Script_FiniteState) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  static const kfl::Method methods[] = {
      {"default_func"_v, kfl_Script_anon_FiniteState_kfl_GlobalScript_FiniteStateMachine_1_FiniteState_kfl_GlobalScript_FiniteStateMachine},
      {"is_state_drawable"_v, kfl_Script_anon_FiniteState_kfl_GlobalScript_FiniteStateMachine_2_FiniteState_kfl_GlobalScript_FiniteStateMachine},
  };
  f.set_prototype_to_statics();
  KFL_L f.bind_methods(methods);
  KFL_L if (kfl::is_undefined(a[1])) a[1] = f.get_static("default_func"_v);
  KFL_L if (kfl::is_undefined(a[3])) a[3] = f.get_static("default_func"_v);
  KFL_L f.set(self, "name"_v, a[0]);
  KFL_L f.set(self, "func_enter"_v, a[1]);
  KFL_L f.set(self, "func_step"_v, a[2]);
  KFL_L f.set(self, "func_leave"_v, a[3]);
  return f.ret();
}

// is_state_drawable(): the drawable record's answer
KFL_FN(kfl_Script_anon_FiniteStateDrawable_kfl_GlobalScript_FiniteStateMachine_1_FiniteStateDrawable_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  return f.ret(true);
}

// FiniteStateDrawable(name, func_enter, func_step, func_leave, func_draw)
KFL_CTOR(kfl_Script_FiniteStateDrawable) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  static const kfl::Method methods[] = {
      {"is_state_drawable"_v, kfl_Script_anon_FiniteStateDrawable_kfl_GlobalScript_FiniteStateMachine_1_FiniteStateDrawable_kfl_GlobalScript_FiniteStateMachine},
  };
  KFL_L f.script(kfl_Script_FiniteState, a[0], a[1], a[2], a[3]);
  f.inherit();
  KFL_L f.bind_methods(methods);
  KFL_L if (kfl::is_undefined(a[4])) kfl::throw_value("ERROR FiniteStateDrawable: Drawing function is required!"_s);
  KFL_L f.set(self, "func_draw"_v, a[4]);
  return f.ret();
}

// The tick of ts_state: the step function with the time in state
KFL_FN(kfl_Script_anon_FiniteStateTimed_kfl_GlobalScript_FiniteStateMachine_0_FiniteStateTimed_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value time = f.script(kfl_Script_scr_time_source_get_time_elapsed, f.get(self, "ts_state"_v));
  KFL_L f.call_on(self, "func_step"_v, time);
  return f.ret();
}

// enter(prev)
KFL_FN(kfl_Script_anon_FiniteStateTimed_kfl_GlobalScript_FiniteStateMachine_1_FiniteStateTimed_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L f.call_on(self, "func_enter"_v, a[0]);
  KFL_L f.builtin("time_source_start"_b, f.get(self, "ts_state"_v));
  return f.ret();
}

// leave(next)
KFL_FN(kfl_Script_anon_FiniteStateTimed_kfl_GlobalScript_FiniteStateMachine_2_FiniteStateTimed_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L f.builtin("time_source_reset"_b, f.get(self, "ts_state"_v));
  KFL_L f.call_on(self, "func_leave"_v, a[0]);
  return f.ret();
}

// cleanup()
KFL_FN(kfl_Script_anon_FiniteStateTimed_kfl_GlobalScript_FiniteStateMachine_3_FiniteStateTimed_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.builtin("time_source_destroy"_b, f.get(self, "ts_state"_v), true);
  return f.ret();
}

// FiniteStateTimed(name, func_enter, func_step, func_leave, period = 1)
KFL_CTOR(kfl_Script_FiniteStateTimed) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  static const kfl::Method methods[] = {
      {"enter"_v, kfl_Script_anon_FiniteStateTimed_kfl_GlobalScript_FiniteStateMachine_1_FiniteStateTimed_kfl_GlobalScript_FiniteStateMachine},
      {"leave"_v, kfl_Script_anon_FiniteStateTimed_kfl_GlobalScript_FiniteStateMachine_2_FiniteStateTimed_kfl_GlobalScript_FiniteStateMachine},
      {"cleanup"_v, kfl_Script_anon_FiniteStateTimed_kfl_GlobalScript_FiniteStateMachine_3_FiniteStateTimed_kfl_GlobalScript_FiniteStateMachine},
  };
  KFL_L if (kfl::is_undefined(a[4])) a[4] = 1.0;
  KFL_L f.script(kfl_Script_FiniteState, a[0], a[1], a[2], a[3]);
  f.inherit();
  KFL_L f.bind_methods(methods);
  KFL_L f.set(self, "ts_state"_v, f.builtin("time_source_create"_b, 1.0, a[4], 1.0, f.local_function(kfl_Script_anon_FiniteStateTimed_kfl_GlobalScript_FiniteStateMachine_0_FiniteStateTimed_kfl_GlobalScript_FiniteStateMachine), f.array(), -1.0));
  return f.ret();
}

// ================================================================ FiniteStateMachine

// The debug text's lines shared by the machines: "\nCurrent state: <name>".
static kfl::Value FiniteStateMachine_line(kfl::Frame& f, const kfl::Str& label, kfl::Ref value) {
  KFL_L return kfl::Value(label) + f.builtin("string"_b, value);
}

// get_debug_text()
KFL_FN(kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_1_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value text = ""_s;
  KFL_L text += FiniteStateMachine_line(f, "\nCurrent state: "_s, f.get(self, "state_name"_v));
  KFL_L text += FiniteStateMachine_line(f, "\nPrev. state: "_s, f.get(self, "state_prev_name"_v));
  KFL_L text += FiniteStateMachine_line(f, "\nNum states: "_s, f.builtin("struct_names_count"_b, f.get(self, "states"_v)));
  KFL_L return f.ret(text);
}

// set_state(name)
KFL_FN(kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_2_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::eq(a[0], f.get(self, "state_name"_v))) return f.ret(false);
  KFL_L f.set(self, "state_prev_name"_v, f.get(self, "state_name"_v));
  KFL_L if (!kfl::is_undefined(f.get(self, "state"_v))) f.call_on(f.get(self, "state"_v), "func_leave"_v, a[0]);
  KFL_L f.set(self, "state_name"_v, a[0]);
  KFL_L if (kfl::is_undefined(a[0])) {
    KFL_L f.set(self, "is_current_state_steppable"_v, false);
    KFL_L f.set(self, "state"_v, kfl::undefined());
  } else {
    KFL_L kfl::Value record = f.builtin("struct_get"_b, f.get(self, "states"_v), a[0]);
    KFL_L f.set(self, "state"_v, record);
    KFL_L f.set(self, "is_current_state_steppable"_v, !kfl::is_undefined(f.get(record, "func_step"_v)));
    KFL_L f.call_on(record, "func_enter"_v, f.get(self, "state_prev_name"_v));
  }
  KFL_L return f.ret(true);
}

// _set_state_previous()
KFL_FN(kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_3_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.call_on(self, "set_state"_v, f.get(self, "state_prev_name"_v)));
}

// set_state_enter(name, func)
KFL_FN(kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_4_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value record = f.builtin("struct_get"_b, f.get(self, "states"_v), a[0]);
  KFL_L f.set(record, "func_enter"_v, a[1]);
  return f.ret();
}

// set_state_step(name, func)
KFL_FN(kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_5_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value record = f.builtin("struct_get"_b, f.get(self, "states"_v), a[0]);
  KFL_L if (kfl::eq(a[0], f.get(self, "state_name"_v))) f.set(self, "is_current_state_steppable"_v, !kfl::is_undefined(a[1]));
  KFL_L f.set(record, "func_step"_v, a[1]);
  return f.ret();
}

// set_state_leave(name, func)
KFL_FN(kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_6_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value record = f.builtin("struct_get"_b, f.get(self, "states"_v), a[0]);
  KFL_L f.set(record, "func_leave"_v, a[1]);
  return f.ret();
}

// add_state(name, func_enter, func_step, func_leave)
KFL_FN(kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_7_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::truthy(f.builtin("struct_exists"_b, f.get(self, "states"_v), a[0])))
    kfl::throw_value("ERROR FiniteStateMachine.add_state: State with name already exists: "_s + f.builtin("string"_b, a[0]));
  KFL_L f.builtin("struct_set"_b, f.get(self, "states"_v), a[0], f.make(kfl_Script_FiniteState_code, a[0], a[1], a[2], a[3]));
  return f.ret();
}

// remove_state(name)
KFL_FN(kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_8_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (!kfl::truthy(f.builtin("struct_exists"_b, f.get(self, "states"_v), a[0]))) return f.ret(false);
  KFL_L f.builtin("struct_remove"_b, f.get(self, "states"_v), a[0]);
  KFL_L if (kfl::eq(a[0], f.get(self, "state_name"_v))) {
    KFL_L f.set(self, "state"_v, kfl::undefined());
    KFL_L f.set(self, "state_name"_v, kfl::undefined());
    KFL_L f.set(self, "is_current_state_steppable"_v, false);
  }
  KFL_L return f.ret(true);
}

// state_exists(name)
KFL_FN(kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_9_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L return f.ret(f.builtin("struct_exists"_b, f.get(self, "states"_v), a[0]));
}

// cleanup(): nothing to end
KFL_FN(kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_10_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// step()
KFL_FN(kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_11_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  KFL_L if (kfl::truthy(f.get(self, "is_current_state_steppable"_v))) f.call_on(f.get(self, "state"_v), "func_step"_v);
  return f.ret();
}

// The empty struct literal {} of the constructor: `states`.
KFL_LITERAL(kfl_Script____struct___1_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// FiniteStateMachine()
KFL_CTOR(kfl_Script_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  static const kfl::Method methods[] = {
      {"get_debug_text"_v, kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_1_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine},
      {"set_state"_v, kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_2_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine},
      {"_set_state_previous"_v, kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_3_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine},
      {"set_state_enter"_v, kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_4_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine},
      {"set_state_step"_v, kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_5_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine},
      {"set_state_leave"_v, kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_6_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine},
      {"add_state"_v, kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_7_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine},
      {"remove_state"_v, kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_8_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine},
      {"state_exists"_v, kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_9_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine},
      {"cleanup"_v, kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_10_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine},
      {"step"_v, kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_11_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine},
  };
  f.set_prototype_to_statics();
  KFL_L f.bind_methods(methods);
  KFL_L f.set(self, "state"_v, kfl::undefined());
  KFL_L f.set(self, "state_name"_v, kfl::undefined());
  KFL_L f.set(self, "state_prev_name"_v, kfl::undefined());
  KFL_L f.set(self, "states"_v, f.literal(kfl_Script____struct___1_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_code, "___struct___1"_v));
  KFL_L f.set(self, "is_current_state_steppable"_v, false);
  return f.ret();
}

// ================================================================ FiniteStateMachineParent

// The change of state of set_state and set_state_ext, run when the name differs. The enter
// function gets the previous name, or with `own_name` the entered state's own (the timed
// machine's set_state_ext); the flag follows the enter function.
static void FiniteStateMachineParent_change_state(kfl::Frame& f, CInstance* self, kfl::Ref name, bool own_name) {
  KFL_L f.set(self, "state_prev_name"_v, f.get(self, "state_name"_v));
  KFL_L if (!kfl::is_undefined(f.get(self, "state"_v))) f.call_on(f.get(self, "state"_v), "func_leave"_v, name);
  KFL_L f.set(self, "state_name"_v, name);
  KFL_L if (kfl::is_undefined(name)) {
    KFL_L f.set(self, "state"_v, kfl::undefined());
    KFL_L f.set(self, "is_current_state_steppable"_v, false);
  } else {
    KFL_L kfl::Value record = f.builtin("struct_get"_b, f.get(self, "states"_v), name);
    KFL_L f.set(self, "state"_v, record);
    KFL_L f.call_on(record, "func_enter"_v, f.get(self, own_name ? "state_name"_v : "state_prev_name"_v));
    KFL_L f.set(self, "is_current_state_steppable"_v, !kfl::is_undefined(f.get(record, "func_step"_v)));
  }
}

// The substate part of set_state: leaves the current substate into none.
static void FiniteStateMachineParent_leave_substate(kfl::Frame& f, CInstance* self) {
  KFL_L f.set(self, "substate_prev_name"_v, f.get(self, "substate_name"_v));
  KFL_L f.set(self, "substate_name"_v, kfl::undefined());
  KFL_L if (!kfl::is_undefined(f.get(self, "substate"_v))) f.call_on(f.get(self, "substate"_v), "func_leave"_v, kfl::undefined());
  KFL_L f.set(self, "substate"_v, kfl::undefined());
  KFL_L f.set(self, "is_current_substate_steppable"_v, false);
}

// The substate part of set_state_ext, as FiniteStateMachineParent_change_state for substates.
static void FiniteStateMachineParent_change_substate(kfl::Frame& f, CInstance* self, kfl::Ref sub, bool own_name) {
  KFL_L f.set(self, "substate_prev_name"_v, f.get(self, "substate_name"_v));
  KFL_L if (!kfl::is_undefined(f.get(self, "substate"_v))) f.call_on(f.get(self, "substate"_v), "func_leave"_v, sub);
  KFL_L f.set(self, "substate_name"_v, sub);
  KFL_L if (kfl::is_undefined(sub)) {
    KFL_L f.set(self, "substate"_v, kfl::undefined());
    KFL_L f.set(self, "is_current_substate_steppable"_v, false);
  } else {
    KFL_L kfl::Value record = f.builtin("struct_get"_b, f.get(self, "substates"_v), sub);
    KFL_L f.set(self, "substate"_v, record);
    KFL_L f.call_on(record, "func_enter"_v, f.get(self, own_name ? "substate_name"_v : "substate_prev_name"_v));
    KFL_L f.set(self, "is_current_substate_steppable"_v, !kfl::is_undefined(f.get(record, "func_step"_v)));
  }
}

// set_state(name): changes the state and leaves the substate
KFL_FN(kfl_Script_anon_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine_1_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::ne(a[0], f.get(self, "state_name"_v))) {
    KFL_L FiniteStateMachineParent_change_state(f, self, a[0], false);
  } else if (kfl::is_undefined(f.get(self, "substate_name"_v))) {
    return f.ret(false);
  }
  KFL_L FiniteStateMachineParent_leave_substate(f, self);
  KFL_L return f.ret(true);
}

// set_substate_enter(name, func)
KFL_FN(kfl_Script_anon_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine_2_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value record = f.builtin("struct_get"_b, f.get(self, "substates"_v), a[0]);
  KFL_L f.set(record, "func_enter"_v, a[1]);
  return f.ret();
}

// set_substate_step(name, func)
KFL_FN(kfl_Script_anon_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine_3_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value record = f.builtin("struct_get"_b, f.get(self, "substates"_v), a[0]);
  KFL_L if (kfl::eq(a[0], f.get(self, "substate_name"_v))) f.set(self, "is_current_substate_steppable"_v, !kfl::is_undefined(a[1]));
  KFL_L f.set(record, "func_step"_v, a[1]);
  return f.ret();
}

// set_substate_leave(name, func)
KFL_FN(kfl_Script_anon_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine_4_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value record = f.builtin("struct_get"_b, f.get(self, "substates"_v), a[0]);
  KFL_L f.set(record, "func_leave"_v, a[1]);
  return f.ret();
}

// set_state_ext(name, sub)
KFL_FN(kfl_Script_anon_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine_5_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::ne(a[0], f.get(self, "state_name"_v))) {
    KFL_L FiniteStateMachineParent_change_state(f, self, a[0], false);
  } else if (kfl::eq(a[1], f.get(self, "substate_name"_v))) {
    return f.ret(false);
  }
  KFL_L FiniteStateMachineParent_change_substate(f, self, a[1], false);
  KFL_L return f.ret(true);
}

// set_state_previous_ext()
KFL_FN(kfl_Script_anon_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine_6_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  KFL_L if (kfl::is_undefined(f.get(self, "substate_prev_name"_v)))
    return f.ret(f.call_on(self, "set_state"_v, f.get(self, "state_prev_name"_v)));
  KFL_L return f.ret(f.call_on(self, "set_state_ext"_v, f.get(self, "state_prev_name"_v), f.get(self, "substate_prev_name"_v)));
}

// add_substate(name, func_enter, func_step, func_leave)
KFL_FN(kfl_Script_anon_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine_7_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::truthy(f.builtin("struct_exists"_b, f.get(self, "substates"_v), a[0])))
    kfl::throw_value("ERROR FiniteStateMachineParent.add_substate: Subtate with name already exists: "_s + f.builtin("string"_b, a[0]));
  KFL_L f.builtin("struct_set"_b, f.get(self, "substates"_v), a[0], f.make(kfl_Script_FiniteState_code, a[0], a[1], a[2], a[3]));
  return f.ret();
}

// step(): the substate steps only inside a steppable state
KFL_FN(kfl_Script_anon_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine_8_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  KFL_L if (kfl::truthy(f.get(self, "is_current_state_steppable"_v))) {
    KFL_L f.call_on(f.get(self, "state"_v), "func_step"_v);
    KFL_L if (kfl::truthy(f.get(self, "is_current_substate_steppable"_v))) f.call_on(f.get(self, "substate"_v), "func_step"_v);
  }
  return f.ret();
}

// The four lines of the machines with substates.
static kfl::Value FiniteStateMachineParent_debug_text(kfl::Frame& f, CInstance* self) {
  KFL_L kfl::Value text = ""_s;
  KFL_L text += FiniteStateMachine_line(f, "\nCurrent state: "_s, f.get(self, "state_name"_v)) + "/"_s + f.builtin("string"_b, f.get(self, "substate_name"_v));
  KFL_L text += FiniteStateMachine_line(f, "\nPrev. state: "_s, f.get(self, "state_prev_name"_v)) + "/"_s + f.builtin("string"_b, f.get(self, "substate_prev_name"_v));
  KFL_L text += FiniteStateMachine_line(f, "\nNum states: "_s, f.builtin("struct_names_count"_b, f.get(self, "states"_v)));
  KFL_L text += FiniteStateMachine_line(f, "\nNum substates: "_s, f.builtin("struct_names_count"_b, f.get(self, "substates"_v)));
  return text;
}

// get_debug_text()
KFL_FN(kfl_Script_anon_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine_9_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(FiniteStateMachineParent_debug_text(f, self));
}

// The empty struct literal {} of the constructor: `substates`.
KFL_LITERAL(kfl_Script____struct___1_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// FiniteStateMachineParent()
KFL_CTOR(kfl_Script_FiniteStateMachineParent) {
  kfl::Frame f(code, self, other, result);
  static const kfl::Method methods[] = {
      {"set_state"_v, kfl_Script_anon_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine_1_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine},
      {"set_substate_enter"_v, kfl_Script_anon_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine_2_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine},
      {"set_substate_step"_v, kfl_Script_anon_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine_3_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine},
      {"set_substate_leave"_v, kfl_Script_anon_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine_4_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine},
      {"set_state_ext"_v, kfl_Script_anon_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine_5_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine},
      {"set_state_previous_ext"_v, kfl_Script_anon_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine_6_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine},
      {"add_substate"_v, kfl_Script_anon_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine_7_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine},
      {"step"_v, kfl_Script_anon_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine_8_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine},
      {"get_debug_text"_v, kfl_Script_anon_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine_9_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine},
  };
  KFL_L f.script(kfl_Script_FiniteStateMachine);
  f.inherit();
  KFL_L f.bind_methods(methods);
  KFL_L f.set(self, "substate_name"_v, kfl::undefined());
  KFL_L f.set(self, "substate_prev_name"_v, kfl::undefined());
  KFL_L f.set(self, "substate"_v, kfl::undefined());
  KFL_L f.set(self, "substates"_v, f.literal(kfl_Script____struct___1_FiniteStateMachineParent_kfl_GlobalScript_FiniteStateMachine_code, "___struct___1"_v));
  KFL_L f.set(self, "is_current_substate_steppable"_v, false);
  return f.ret();
}

// ================================================================ FiniteStateMachineTimed

// set_state(name): the parent's, then the state's count starts again
KFL_FN(kfl_Script_anon_FiniteStateMachineTimed_kfl_GlobalScript_FiniteStateMachine_1_FiniteStateMachineTimed_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::ne(a[0], f.get(self, "state_name"_v))) {
    KFL_L FiniteStateMachineParent_change_state(f, self, a[0], false);
  } else if (kfl::is_undefined(f.get(self, "substate_name"_v))) {
    return f.ret(false);
  }
  KFL_L FiniteStateMachineParent_leave_substate(f, self);
  KFL_L f.set(self, "state_duration"_v, 0.0);
  KFL_L return f.ret(true);
}

// set_state_ext(name, sub): enter functions get the entered records' own names
KFL_FN(kfl_Script_anon_FiniteStateMachineTimed_kfl_GlobalScript_FiniteStateMachine_2_FiniteStateMachineTimed_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::ne(a[0], f.get(self, "state_name"_v))) {
    KFL_L FiniteStateMachineParent_change_state(f, self, a[0], true);
  } else if (kfl::eq(a[1], f.get(self, "substate_name"_v))) {
    return f.ret(false);
  }
  KFL_L FiniteStateMachineParent_change_substate(f, self, a[1], true);
  KFL_L f.set(self, "state_duration"_v, 0.0);
  KFL_L f.set(self, "substate_duration"_v, 0.0);
  KFL_L return f.ret(true);
}

// step(): each step function gets its count, which grows once the call returns
KFL_FN(kfl_Script_anon_FiniteStateMachineTimed_kfl_GlobalScript_FiniteStateMachine_3_FiniteStateMachineTimed_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  KFL_L if (kfl::truthy(f.get(self, "is_current_state_steppable"_v))) {
    KFL_L kfl::Value duration = f.get(self, "state_duration"_v);
    KFL_L f.call_on(f.get(self, "state"_v), "func_step"_v, duration);
    KFL_L f.set(self, "state_duration"_v, f.get(self, "state_duration"_v) + 1.0);
  }
  KFL_L if (kfl::truthy(f.get(self, "is_current_substate_steppable"_v))) {
    KFL_L kfl::Value duration = f.get(self, "substate_duration"_v);
    KFL_L f.call_on(f.get(self, "substate"_v), "func_step"_v, duration);
    KFL_L f.set(self, "substate_duration"_v, f.get(self, "substate_duration"_v) + 1.0);
  }
  return f.ret();
}

// FiniteStateMachineTimed()
KFL_CTOR(kfl_Script_FiniteStateMachineTimed) {
  kfl::Frame f(code, self, other, result);
  static const kfl::Method methods[] = {
      {"set_state"_v, kfl_Script_anon_FiniteStateMachineTimed_kfl_GlobalScript_FiniteStateMachine_1_FiniteStateMachineTimed_kfl_GlobalScript_FiniteStateMachine},
      {"set_state_ext"_v, kfl_Script_anon_FiniteStateMachineTimed_kfl_GlobalScript_FiniteStateMachine_2_FiniteStateMachineTimed_kfl_GlobalScript_FiniteStateMachine},
      {"step"_v, kfl_Script_anon_FiniteStateMachineTimed_kfl_GlobalScript_FiniteStateMachine_3_FiniteStateMachineTimed_kfl_GlobalScript_FiniteStateMachine},
  };
  KFL_L f.script(kfl_Script_FiniteStateMachineParent);
  f.inherit();
  KFL_L f.bind_methods(methods);
  KFL_L f.set(self, "state_duration"_v, 0.0);
  KFL_L f.set(self, "substate_duration"_v, 0.0);
  return f.ret();
}

// ================================================================ FiniteStateMachineParentDrawable

// set_state_draw and set_substate_draw on one table: a record changes kind when a draw
// function arrives or goes, and a drawable one takes a new function in place.
static void FiniteStateMachineParentDrawable_set_draw(kfl::Frame& f, CInstance* self, const kfl::Var& table, kfl::Ref name, kfl::Ref func) {
  KFL_L kfl::Value record = f.builtin("struct_get"_b, f.get(self, table), name);
  KFL_L bool drawable = kfl::truthy(f.builtin("is_instanceof"_b, record, f.global("FiniteStateDrawable"_v)));
  KFL_L bool no_function = kfl::is_undefined(func);
  KFL_L if (drawable && no_function) {
    KFL_L kfl::Value plain = f.make(kfl_Script_FiniteState_code, f.get(record, "name"_v), f.get(record, "func_enter"_v), f.get(record, "func_step"_v), f.get(record, "func_leave"_v));
    KFL_L f.builtin("struct_set"_b, f.get(self, table), name, plain);
  } else if (!drawable && !no_function) {
    KFL_L kfl::Value drawn = f.make(kfl_Script_FiniteStateDrawable_code, f.get(record, "name"_v), f.get(record, "func_enter"_v), f.get(record, "func_step"_v), f.get(record, "func_leave"_v), func);
    KFL_L f.builtin("struct_set"_b, f.get(self, table), name, drawn);
  } else if (drawable) {
    KFL_L f.set(record, "func_draw"_v, func);
  }
}

// set_state_draw(name, func)
KFL_FN(kfl_Script_anon_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine_1_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L FiniteStateMachineParentDrawable_set_draw(f, self, "states"_v, a[0], a[1]);
  return f.ret();
}

// set_substate_draw(name, func)
KFL_FN(kfl_Script_anon_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine_2_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L FiniteStateMachineParentDrawable_set_draw(f, self, "substates"_v, a[0], a[1]);
  return f.ret();
}

// add_substate_ext(name, func_enter, func_step, func_leave, func_draw)
KFL_FN(kfl_Script_anon_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine_3_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::truthy(f.builtin("struct_exists"_b, f.get(self, "substates"_v), a[0])))
    kfl::throw_value("ERROR FiniteStateMachineParentDrawable.add_substate_ext: Subtate with name already exists: "_s + f.builtin("string"_b, a[0]));
  KFL_L kfl::Value record = f.make(kfl_Script_FiniteStateDrawable_code, a[0], a[1], a[2], a[3], a[4]);
  KFL_L f.builtin("struct_set"_b, f.get(self, "substates"_v), a[0], record);
  return f.ret();
}

// add_state_ext(name, func_enter, func_step, func_leave, func_draw)
KFL_FN(kfl_Script_anon_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine_4_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::truthy(f.builtin("struct_exists"_b, f.get(self, "states"_v), a[0])))
    kfl::throw_value("ERROR FiniteStateMachineParentDrawable.add_state_ext: State with name already exists: "_s + f.builtin("string"_b, a[0]));
  KFL_L kfl::Value record = f.make(kfl_Script_FiniteStateDrawable_code, a[0], a[1], a[2], a[3], a[4]);
  KFL_L f.builtin("struct_set"_b, f.get(self, "states"_v), a[0], record);
  return f.ret();
}

// draw(): the state, then the substate over it
KFL_FN(kfl_Script_anon_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine_5_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value state = f.get(self, "state"_v);
  KFL_L if (kfl::is_undefined(state)) return f.ret();
  KFL_L if (kfl::truthy(f.call_on(state, "is_state_drawable"_v))) f.call_on(state, "func_draw"_v);
  KFL_L kfl::Value substate = f.get(self, "substate"_v);
  KFL_L if (!kfl::is_undefined(substate) && kfl::truthy(f.call_on(substate, "is_state_drawable"_v))) f.call_on(substate, "func_draw"_v);
  return f.ret();
}

// FiniteStateMachineParentDrawable()
KFL_CTOR(kfl_Script_FiniteStateMachineParentDrawable) {
  kfl::Frame f(code, self, other, result);
  static const kfl::Method methods[] = {
      {"set_state_draw"_v, kfl_Script_anon_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine_1_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine},
      {"set_substate_draw"_v, kfl_Script_anon_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine_2_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine},
      {"add_substate_ext"_v, kfl_Script_anon_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine_3_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine},
      {"add_state_ext"_v, kfl_Script_anon_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine_4_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine},
      {"draw"_v, kfl_Script_anon_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine_5_FiniteStateMachineParentDrawable_kfl_GlobalScript_FiniteStateMachine},
  };
  KFL_L f.script(kfl_Script_FiniteStateMachineParent);
  f.inherit();
  KFL_L f.bind_methods(methods);
  return f.ret();
}

// ================================================================ FiniteStateMachineTS

// The time counted by a machine's time source: what its step functions get.
static kfl::Value FiniteStateMachine_time_in(kfl::Frame& f, CInstance* self, const kfl::Var& source) {
  KFL_L return f.script(kfl_Script_scr_time_source_get_time_elapsed, f.get(self, source));
}

// The tick of ts_state_step: the state's step function with the time in state
KFL_FN(kfl_Script_anon_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine_0_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value time = FiniteStateMachine_time_in(f, self, "ts_state_step"_v);
  KFL_L f.call_on(f.get(self, "state"_v), "func_step"_v, time);
  return f.ret();
}

// set_state_step(name, func): the current state's source stops and starts, keeping its count
KFL_FN(kfl_Script_anon_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine_1_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value record = f.builtin("struct_get"_b, f.get(self, "states"_v), a[0]);
  KFL_L bool current = kfl::eq(a[0], f.get(self, "state_name"_v));
  KFL_L if (current && !kfl::is_undefined(f.get(record, "func_step"_v))) f.builtin("time_source_stop"_b, f.get(self, "ts_state_step"_v));
  KFL_L f.set(record, "func_step"_v, a[1]);
  KFL_L if (current && !kfl::is_undefined(a[1])) f.builtin("time_source_start"_b, f.get(self, "ts_state_step"_v));
  return f.ret();
}

// set_state(name)
KFL_FN(kfl_Script_anon_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine_2_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::eq(a[0], f.get(self, "state_name"_v))) return f.ret(false);
  KFL_L f.builtin("time_source_reset"_b, f.get(self, "ts_state_step"_v));
  KFL_L if (!kfl::is_undefined(f.get(self, "state"_v))) f.call_on(f.get(self, "state"_v), "func_leave"_v, a[0]);
  KFL_L f.set(self, "state_prev_name"_v, f.get(self, "state_name"_v));
  KFL_L f.set(self, "state_name"_v, a[0]);
  KFL_L if (kfl::is_undefined(a[0])) {
    KFL_L f.set(self, "state"_v, kfl::undefined());
  } else {
    KFL_L kfl::Value record = f.builtin("struct_get"_b, f.get(self, "states"_v), a[0]);
    KFL_L f.set(self, "state"_v, record);
    KFL_L f.call_on(record, "func_enter"_v, f.get(self, "state_name"_v));
    KFL_L if (!kfl::is_undefined(f.get(record, "func_step"_v))) f.builtin("time_source_start"_b, f.get(self, "ts_state_step"_v));
  }
  KFL_L return f.ret(true);
}

// get_debug_text()
KFL_FN(kfl_Script_anon_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine_3_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value text = ""_s;
  KFL_L text += FiniteStateMachine_line(f, "\nCurrent state: "_s, f.get(self, "state_name"_v));
  KFL_L text += FiniteStateMachine_line(f, "\nPrev. state: "_s, f.get(self, "state_prev_name"_v));
  KFL_L text += FiniteStateMachine_line(f, "\nNum states: "_s, f.builtin("struct_names_count"_b, f.get(self, "states"_v)));
  KFL_L text += FiniteStateMachine_line(f, "\nTime in state: "_s, FiniteStateMachine_time_in(f, self, "ts_state_step"_v));
  KFL_L return f.ret(text);
}

// cleanup()
KFL_FN(kfl_Script_anon_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine_4_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.builtin("time_source_destroy"_b, f.get(self, "ts_state_step"_v), true);
  return f.ret();
}

// FiniteStateMachineTS(period = 1)
KFL_CTOR(kfl_Script_FiniteStateMachineTS) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  static const kfl::Method methods[] = {
      {"set_state_step"_v, kfl_Script_anon_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine_1_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine},
      {"set_state"_v, kfl_Script_anon_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine_2_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine},
      {"get_debug_text"_v, kfl_Script_anon_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine_3_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine},
      {"cleanup"_v, kfl_Script_anon_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine_4_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine},
  };
  KFL_L if (kfl::is_undefined(a[0])) a[0] = 1.0;
  KFL_L f.script(kfl_Script_FiniteStateMachine);
  f.inherit();
  KFL_L f.bind_methods(methods);
  KFL_L f.set(self, "ts_state_step"_v, f.builtin("time_source_create"_b, 1.0, a[0], 1.0, f.local_function(kfl_Script_anon_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine_0_FiniteStateMachineTS_kfl_GlobalScript_FiniteStateMachine), f.array(), -1.0));
  return f.ret();
}

// ================================================================ FiniteStateMachineTSParent

// The change of state of set_state and set_state_ext: the old state's source is reset, the
// entered state's started when it has a step function.
static void FiniteStateMachineTSParent_change_state(kfl::Frame& f, CInstance* self, kfl::Ref name) {
  KFL_L f.set(self, "state_prev_name"_v, f.get(self, "state_name"_v));
  KFL_L if (!kfl::is_undefined(f.get(self, "state"_v))) {
    KFL_L f.builtin("time_source_reset"_b, f.get(self, "ts_state_step"_v));
    KFL_L f.call_on(f.get(self, "state"_v), "func_leave"_v, name);
  }
  KFL_L f.set(self, "state_name"_v, name);
  KFL_L if (kfl::is_undefined(name)) {
    KFL_L f.set(self, "state"_v, kfl::undefined());
  } else {
    KFL_L kfl::Value record = f.builtin("struct_get"_b, f.get(self, "states"_v), name);
    KFL_L f.set(self, "state"_v, record);
    KFL_L f.call_on(record, "func_enter"_v, f.get(self, "state_name"_v));
    KFL_L if (!kfl::is_undefined(f.get(record, "func_step"_v))) f.builtin("time_source_start"_b, f.get(self, "ts_state_step"_v));
  }
}

// The tick of ts_state_step: the state's step function with the time in state and the substate
KFL_FN(kfl_Script_anon_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine_0_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value time = FiniteStateMachine_time_in(f, self, "ts_state_step"_v);
  KFL_L f.call_on(f.get(self, "state"_v), "func_step"_v, time, f.get(self, "substate_name"_v));
  return f.ret();
}

// The tick of ts_substate_step: the substate's step function with the time in substate
KFL_FN(kfl_Script_anon_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine_6_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value time = FiniteStateMachine_time_in(f, self, "ts_substate_step"_v);
  KFL_L f.call_on(f.get(self, "substate"_v), "func_step"_v, time);
  return f.ret();
}

// set_state(name): changes the state and leaves the substate
KFL_FN(kfl_Script_anon_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine_1_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value sub;
  KFL_L if (kfl::ne(a[0], f.get(self, "state_name"_v))) {
    KFL_L FiniteStateMachineTSParent_change_state(f, self, a[0]);
  } else if (kfl::eq(f.get(self, "substate_name"_v), sub)) {
    return f.ret(false);
  }
  KFL_L f.set(self, "substate_prev_name"_v, f.get(self, "substate_name"_v));
  KFL_L f.set(self, "substate_name"_v, sub);
  KFL_L if (!kfl::is_undefined(f.get(self, "substate"_v))) {
    KFL_L f.builtin("time_source_reset"_b, f.get(self, "ts_substate_step"_v));
    KFL_L f.call_on(f.get(self, "substate"_v), "func_leave"_v, sub);
  }
  KFL_L f.set(self, "substate"_v, kfl::undefined());
  KFL_L return f.ret(true);
}

// set_state_ext(name, sub)
KFL_FN(kfl_Script_anon_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine_2_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::ne(a[0], f.get(self, "state_name"_v))) {
    KFL_L FiniteStateMachineTSParent_change_state(f, self, a[0]);
  } else if (kfl::eq(a[1], f.get(self, "substate_name"_v))) {
    return f.ret(false);
  }
  KFL_L f.set(self, "substate_prev_name"_v, f.get(self, "substate_name"_v));
  KFL_L if (!kfl::is_undefined(f.get(self, "substate"_v))) {
    KFL_L f.builtin("time_source_reset"_b, f.get(self, "ts_substate_step"_v));
    KFL_L f.call_on(f.get(self, "substate"_v), "func_leave"_v, a[1]);
  }
  KFL_L f.set(self, "substate_name"_v, a[1]);
  KFL_L if (kfl::is_undefined(a[1])) {
    KFL_L f.set(self, "substate"_v, kfl::undefined());
  } else {
    KFL_L kfl::Value record = f.builtin("struct_get"_b, f.get(self, "substates"_v), a[1]);
    KFL_L f.set(self, "substate"_v, record);
    KFL_L f.call_on(record, "func_enter"_v, f.get(self, "substate_name"_v));
    KFL_L if (!kfl::is_undefined(f.get(record, "func_step"_v))) f.builtin("time_source_start"_b, f.get(self, "ts_substate_step"_v));
  }
  KFL_L return f.ret(true);
}

// set_substate_step(name, func): the current substate's source stops and starts, keeping its count
KFL_FN(kfl_Script_anon_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine_3_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value record = f.builtin("struct_get"_b, f.get(self, "substates"_v), a[0]);
  KFL_L bool current = kfl::eq(a[0], f.get(self, "substate_name"_v));
  KFL_L if (current && !kfl::is_undefined(f.get(record, "func_step"_v))) f.builtin("time_source_stop"_b, f.get(self, "ts_substate_step"_v));
  KFL_L f.set(record, "func_step"_v, a[1]);
  KFL_L if (current && !kfl::is_undefined(a[1])) f.builtin("time_source_start"_b, f.get(self, "ts_substate_step"_v));
  return f.ret();
}

// get_debug_text(): the parent's four lines and the times of both sources
KFL_FN(kfl_Script_anon_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine_4_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value text = FiniteStateMachineParent_debug_text(f, self);
  KFL_L text += FiniteStateMachine_line(f, "\nTime in state: "_s, FiniteStateMachine_time_in(f, self, "ts_state_step"_v)) + "/"_s + f.builtin("string"_b, FiniteStateMachine_time_in(f, self, "ts_substate_step"_v));
  KFL_L return f.ret(text);
}

// cleanup()
KFL_FN(kfl_Script_anon_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine_5_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.builtin("time_source_destroy"_b, f.get(self, "ts_state_step"_v), true);
  KFL_L f.builtin("time_source_destroy"_b, f.get(self, "ts_substate_step"_v), true);
  return f.ret();
}

// FiniteStateMachineTSParent(state_period = 1, substate_period = 1)
KFL_CTOR(kfl_Script_FiniteStateMachineTSParent) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  static const kfl::Method methods[] = {
      {"set_state"_v, kfl_Script_anon_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine_1_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine},
      {"set_state_ext"_v, kfl_Script_anon_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine_2_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine},
      {"set_substate_step"_v, kfl_Script_anon_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine_3_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine},
      {"get_debug_text"_v, kfl_Script_anon_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine_4_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine},
      {"cleanup"_v, kfl_Script_anon_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine_5_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine},
  };
  KFL_L if (kfl::is_undefined(a[0])) a[0] = 1.0;
  KFL_L if (kfl::is_undefined(a[1])) a[1] = 1.0;
  KFL_L f.script(kfl_Script_FiniteStateMachineParent);
  f.inherit();
  KFL_L f.bind_methods(methods);
  KFL_L f.set(self, "ts_state_step"_v, f.builtin("time_source_create"_b, 1.0, a[0], 1.0, f.local_function(kfl_Script_anon_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine_0_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine), f.array(), -1.0));
  KFL_L f.set(self, "ts_substate_step"_v, f.builtin("time_source_create"_b, 1.0, a[1], 1.0, f.local_function(kfl_Script_anon_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine_6_FiniteStateMachineTSParent_kfl_GlobalScript_FiniteStateMachine), f.array(), -1.0));
  return f.ret();
}

// ================================================================ FiniteStateMachineBasic

// get_debug_text()
KFL_FN(kfl_Script_anon_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine_1_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value text = ""_s;
  KFL_L text += FiniteStateMachine_line(f, "\nCurrent state: "_s, f.get(self, "state_name"_v));
  KFL_L text += FiniteStateMachine_line(f, "\nNum states: "_s, f.builtin("struct_names_count"_b, f.get(self, "states"_v)));
  KFL_L return f.ret(text);
}

// set_state(name): the machine is always in a state, so the leave function runs untested
KFL_FN(kfl_Script_anon_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine_2_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::eq(a[0], f.get(self, "state_name"_v))) return f.ret(false);
  KFL_L f.call_on(f.get(self, "state"_v), "func_leave"_v);
  KFL_L f.set(self, "state_name"_v, a[0]);
  KFL_L kfl::Value record = f.builtin("struct_get"_b, f.get(self, "states"_v), a[0]);
  KFL_L f.set(self, "state"_v, record);
  KFL_L f.set(self, "is_current_state_steppable"_v, !kfl::is_undefined(f.get(record, "func_step"_v)));
  KFL_L f.call_on(record, "func_enter"_v);
  KFL_L return f.ret(true);
}

// add_state(name, func_enter, func_step, func_leave): replaces a registered state
KFL_FN(kfl_Script_anon_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine_6_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L f.builtin("struct_set"_b, f.get(self, "states"_v), a[0], f.make(kfl_Script_FiniteState_code, a[0], a[1], a[2], a[3]));
  return f.ret();
}

// remove_state(name): the current record stays in `state`, to be left by the next set_state
KFL_FN(kfl_Script_anon_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine_7_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (!kfl::truthy(f.builtin("struct_exists"_b, f.get(self, "states"_v), a[0]))) return f.ret(false);
  KFL_L f.builtin("struct_remove"_b, f.get(self, "states"_v), a[0]);
  KFL_L if (kfl::eq(a[0], f.get(self, "state_name"_v))) {
    KFL_L f.set(self, "state_name"_v, kfl::undefined());
    KFL_L f.set(self, "is_current_state_steppable"_v, false);
  }
  KFL_L return f.ret(true);
}

// redefine_state(name, func_enter, func_step, func_leave): undefined keeps a function
KFL_FN(kfl_Script_anon_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine_8_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (!kfl::truthy(f.builtin("struct_exists"_b, f.get(self, "states"_v), a[0])))
    kfl::throw_value("ERROR FiniteStateMachineBasic.redefine_state: State with name does not exist: "_s + f.builtin("string"_b, a[0]));
  KFL_L if (kfl::eq(a[0], f.get(self, "state_name"_v)))
    kfl::throw_value(f.builtin("string"_b, "ERROR FiniteStateMachineBasic.redefine_state: Cannot redefine the currently active state. Trying to redefine state with name '{0}'"_s, a[0]));
  KFL_L kfl::Value record = f.builtin("struct_get"_b, f.get(self, "states"_v), a[0]);
  KFL_L if (!kfl::is_undefined(a[1])) f.set(record, "func_enter"_v, a[1]);
  KFL_L if (!kfl::is_undefined(a[2])) f.set(record, "func_step"_v, a[2]);
  KFL_L if (!kfl::is_undefined(a[3])) f.set(record, "func_leave"_v, a[3]);
  return f.ret();
}

// The empty struct literal {} of the constructor: `states`.
KFL_LITERAL(kfl_Script____struct___1_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// FiniteStateMachineBasic(name, func_enter, func_step, func_leave): born in that state, without
// its enter function. The setters, state_exists, cleanup and step are FiniteStateMachine's.
KFL_CTOR(kfl_Script_FiniteStateMachineBasic) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  static const kfl::Method methods[] = {
      {"get_debug_text"_v, kfl_Script_anon_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine_1_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine},
      {"set_state"_v, kfl_Script_anon_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine_2_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine},
      {"set_state_enter"_v, kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_4_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine},
      {"set_state_step"_v, kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_5_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine},
      {"set_state_leave"_v, kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_6_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine},
      {"add_state"_v, kfl_Script_anon_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine_6_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine},
      {"remove_state"_v, kfl_Script_anon_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine_7_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine},
      {"redefine_state"_v, kfl_Script_anon_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine_8_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine},
      {"state_exists"_v, kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_9_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine},
      {"cleanup"_v, kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_10_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine},
      {"step"_v, kfl_Script_anon_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine_11_FiniteStateMachine_kfl_GlobalScript_FiniteStateMachine},
  };
  f.set_prototype_to_statics();
  KFL_L f.bind_methods(methods);
  KFL_L f.set(self, "state"_v, f.make(kfl_Script_FiniteState_code, a[0], a[1], a[2], a[3]));
  KFL_L f.set(self, "state_name"_v, a[0]);
  KFL_L f.set(self, "states"_v, f.literal(kfl_Script____struct___1_FiniteStateMachineBasic_kfl_GlobalScript_FiniteStateMachine_code, "___struct___1"_v));
  KFL_L f.builtin("struct_set"_b, f.get(self, "states"_v), a[0], f.get(self, "state"_v));
  KFL_L f.set(self, "is_current_state_steppable"_v, !kfl::is_undefined(a[2]));
  return f.ret();
}

KFL_BODY(kfl_GlobalScript_FiniteStateMachine) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("FiniteStateMachineBasic"_v, kfl_Script_FiniteStateMachineBasic, kfl::BodyFrame::Unbound);
  KFL_L f.bind_global("FiniteStateMachine"_v, kfl_Script_FiniteStateMachine, kfl::BodyFrame::Unbound);
  KFL_L f.bind_global("FiniteStateMachineParent"_v, kfl_Script_FiniteStateMachineParent, kfl::BodyFrame::Unbound);
  KFL_L f.bind_global("FiniteStateMachineTimed"_v, kfl_Script_FiniteStateMachineTimed, kfl::BodyFrame::Unbound);
  KFL_L f.bind_global("FiniteStateMachineParentDrawable"_v, kfl_Script_FiniteStateMachineParentDrawable, kfl::BodyFrame::Unbound);
  KFL_L f.bind_global("FiniteStateMachineTS"_v, kfl_Script_FiniteStateMachineTS, kfl::BodyFrame::Unbound);
  KFL_L f.bind_global("FiniteStateMachineTSParent"_v, kfl_Script_FiniteStateMachineTSParent, kfl::BodyFrame::Unbound);
  KFL_L f.bind_global("FiniteState"_v, kfl_Script_FiniteState, kfl::BodyFrame::Unbound);
  KFL_L f.bind_global("FiniteStateDrawable"_v, kfl_Script_FiniteStateDrawable, kfl::BodyFrame::Unbound);
  KFL_L f.bind_global("FiniteStateTimed"_v, kfl_Script_FiniteStateTimed, kfl::BodyFrame::Unbound);
  return f.ret();
}
