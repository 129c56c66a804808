// The script file "FiniteStateMachine": the state record FiniteState and its drawable and timed
// kinds, and the state machines the game's actors run on. The plain machines are stepped by
// their owners; the TS machines and FiniteStateTimed by time sources of their own under the game
// time source. A state's functions are called as methods of its record (call_on), so an
// unbound function runs with the record as self and a bound one with its owner.
#include "game/support/kfl.h"

// Runs named states for game actors: a machine keeps FiniteState records in `states`, points
// `state` at the current one, and calls that record's enter, step and leave functions. A change
// goes through set_state, which leaves the old record, looks up the new one by name and enters it.
// The plain machines cache in is_current_state_steppable whether there is a step function, and
// their step reads that flag; the TS machines start and reset time sources instead. The Parent
// kinds add a second, parallel set of substates. The order of the name, flag and source updates
// around the enter and leave calls differs between machines, and state functions can observe it.
KFL_DECLARE(kfl_Script_FiniteState);
KFL_DECLARE(kfl_Script_FiniteStateDrawable);
KFL_DECLARE(kfl_Script_FiniteStateMachine);
KFL_DECLARE(kfl_Script_FiniteStateMachineParent);
KFL_DECLARE(kfl_Script_scr_time_source_get_time_elapsed);
// These six methods are declared ahead of their definitions because the FiniteStateMachineBasic
// section binds them before the FiniteStateMachine section defines them.
KFL_DECLARE_METHOD(FiniteStateMachine, set_state_enter);
KFL_DECLARE_METHOD(FiniteStateMachine, set_state_step);
KFL_DECLARE_METHOD(FiniteStateMachine, set_state_leave);
KFL_DECLARE_METHOD(FiniteStateMachine, state_exists);
KFL_DECLARE_METHOD(FiniteStateMachine, cleanup);
KFL_DECLARE_METHOD(FiniteStateMachine, step);

KFL_FILE(FiniteStateMachine)

// The debug text's lines shared by the machines: "\nCurrent state: <name>".
// Serves: FiniteStateMachineParent.get_debug_text, FiniteStateMachineTSParent.get_debug_text,
//   FiniteStateMachineBasic.get_debug_text, FiniteStateMachine.get_debug_text,
//   FiniteStateMachineTS.get_debug_text.
static kfl::Value FiniteStateMachine_line(kfl::Frame& f, const kfl::Str& label, kfl::Ref value) {
  // The label carries its own line break and the value goes through the script's string(), so
  // names, counts and undefined can all be printed. With state_name "idle" the first label gives
  // "\nCurrent state: idle".
  return kfl::Value(label) + f.builtin("string"_b, value);
}

// The steppable flag once an enter function has run, in the machines that set it after the
// enter: from the record entered, unless the enter changed the state again, when the inner
// change has already set it for the state it entered (the record entered first would leave a
// state entered from an enter function, such as "appearing" from "buried", never stepped).
// Serves: FiniteStateMachineParent.set_state, FiniteStateMachineParent.set_state_ext,
//   FiniteStateMachineTimed.set_state, FiniteStateMachineTimed.set_state_ext.
static void FiniteStateMachine_flag_after_enter(kfl::Frame& f, kfl::Ref name, kfl::Ref record) {
  if (kfl::ne(f["state_name"_v], name)) return;
  // The record is read after its enter function has run, so a step function that the enter
  // installed on it is counted.
  f["is_current_state_steppable"_v] = !kfl::is_undefined(f.get(record, "func_step"_v));
}

// The four lines of the machines with substates.
// Serves: FiniteStateMachineParent.get_debug_text, FiniteStateMachineTSParent.get_debug_text.
static kfl::Value FiniteStateMachineParent_debug_text(kfl::Frame& f) {
  kfl::Value text = ""_s;
  // Each line pairs the state with the substate around a slash: state "walk" with substate "turn"
  // prints "walk/turn".
  text += FiniteStateMachine_line(f, "\nCurrent state: "_s, f["state_name"_v]) + "/"_s + f.builtin("string"_b, f["substate_name"_v]);
  text += FiniteStateMachine_line(f, "\nPrev. state: "_s, f["state_prev_name"_v]) + "/"_s + f.builtin("string"_b, f["substate_prev_name"_v]);
  text += FiniteStateMachine_line(f, "\nNum states: "_s, f.builtin("struct_names_count"_b, f["states"_v]));
  text += FiniteStateMachine_line(f, "\nNum substates: "_s, f.builtin("struct_names_count"_b, f["substates"_v]));
  return text;
}

// The time counted by a machine's time source: what its step functions get.
// Serves: FiniteStateMachineTS.ts_state_step_local, FiniteStateMachineTS.get_debug_text,
//   FiniteStateMachineTSParent.ts_state_step_local, FiniteStateMachineTSParent.ts_substate_step_local,
//   FiniteStateMachineTSParent.get_debug_text.
static kfl::Value FiniteStateMachine_time_in(kfl::Frame& f, const kfl::Var& source) {
  // The source is given by the name of the variable that holds it and read from the machine here,
  // so the same helper serves ts_state_step and ts_substate_step.
  return f.script(kfl_Script_scr_time_source_get_time_elapsed, f[source]);
}

// ---------------------------------------------------------------- FiniteStateMachineBasic

// FiniteStateMachine's setters, state_exists, cleanup and step are FiniteStateMachineBasic's too,
// bound among its own methods in this order.

// get_debug_text()
KFL_METHOD_COLD(FiniteStateMachineBasic, FiniteStateMachine, get_debug_text, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += FiniteStateMachine_line(f, "\nCurrent state: "_s, f["state_name"_v]);
  text += FiniteStateMachine_line(f, "\nNum states: "_s, f.builtin("struct_names_count"_b, f["states"_v]));
  return f.ret(text);
}

// set_state(name): the machine is always in a state, so the leave function runs untested
KFL_METHOD(FiniteStateMachineBasic, FiniteStateMachine, set_state, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Asking for the current state does nothing and answers false, so a state cannot be restarted by
  // setting it again. Any other name must already be registered, since the record looked up below
  // is used without a test.
  if (kfl::eq(a[0], f["state_name"_v])) return f.ret(false);
  // The leave function runs while `state` and `state_name` still describe the state being left. It
  // gets no argument here, whereas FiniteStateMachine passes the name of the next state.
  f.call_on(f["state"_v], "func_leave"_v);
  f["state_name"_v] = a[0];
  kfl::Value record = f.builtin("struct_get"_b, f["states"_v], a[0]);
  f["state"_v] = record;
  // The flag is set before the enter function because that function may itself call set_state. If
  // entering "a" switches to "b", the inner call sets the flag for "b" and nothing after this line
  // overwrites it.
  f["is_current_state_steppable"_v] = !kfl::is_undefined(f.get(record, "func_step"_v));
  f.call_on(record, "func_enter"_v);
  return f.ret(true);
}

// The shared bodies find `states`, `state_name` and the steppable flag by name on the machine they
// are called on. They work for both kinds because both constructors create those variables, so
// renaming one in either constructor breaks the other's methods.
KFL_METHOD_SHARED(FiniteStateMachineBasic, set_state_enter, FiniteStateMachine_set_state_enter);
KFL_METHOD_SHARED(FiniteStateMachineBasic, set_state_step, FiniteStateMachine_set_state_step);
KFL_METHOD_SHARED(FiniteStateMachineBasic, set_state_leave, FiniteStateMachine_set_state_leave);

// add_state(name, func_enter, func_step, func_leave): replaces a registered state
KFL_METHOD(FiniteStateMachineBasic, FiniteStateMachine, add_state, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref name = a[0];
  kfl::Ref func_enter = a[1];
  kfl::Ref func_step = a[2];
  kfl::Ref func_leave = a[3];
  // The entry is overwritten without a test for an existing name, where
  // FiniteStateMachine.add_state throws. Only `states` changes: if the name is the current state,
  // `state` goes on holding the old record until the machine leaves that state and enters it
  // again.
  f.builtin("struct_set"_b, f["states"_v], name, f.make(kfl_Script_FiniteState_code, name, func_enter, func_step, func_leave));
  return f.ret();
}

// remove_state(name): the current record stays in `state`, to be left by the next set_state
KFL_METHOD(FiniteStateMachineBasic, FiniteStateMachine, remove_state, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (!kfl::truthy(f.builtin("struct_exists"_b, f["states"_v], a[0]))) return f.ret(false);
  f.builtin("struct_remove"_b, f["states"_v], a[0]);
  if (kfl::eq(a[0], f["state_name"_v])) {
    // With the name undefined, the next set_state with a registered name passes its equality test.
    // `state` must keep its record, because that set_state calls func_leave on it without testing
    // for undefined. Clearing the flag stops step from running the removed state meanwhile.
    f["state_name"_v] = kfl::undefined();
    f["is_current_state_steppable"_v] = false;
  }
  return f.ret(true);
}

// redefine_state(name, func_enter, func_step, func_leave): undefined keeps a function
KFL_METHOD(FiniteStateMachineBasic, FiniteStateMachine, redefine_state, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref name = a[0];
  kfl::Ref func_enter = a[1];
  kfl::Ref func_step = a[2];
  kfl::Ref func_leave = a[3];
  if (!kfl::truthy(f.builtin("struct_exists"_b, f["states"_v], name)))
    kfl::throw_value("ERROR FiniteStateMachineBasic.redefine_state: State with name does not exist: "_s + f.builtin("string"_b, name));
  // The active state is refused here. The steppable flag was worked out when that state was
  // entered and this method does not recompute it; set_state_step does, and is the way to change
  // the step function of a running state.
  if (kfl::eq(name, f["state_name"_v]))
    kfl::throw_value(f.builtin("string"_b, "ERROR FiniteStateMachineBasic.redefine_state: Cannot redefine the currently active state. Trying to redefine state with name '{0}'"_s, name));
  kfl::Value record = f.builtin("struct_get"_b, f["states"_v], name);
  // The record is edited in place, so what is not passed stays as it was. Since undefined means
  // "keep", this method cannot take a step function away: redefine_state("walk", undefined,
  // undefined, f) changes the leave function alone.
  if (!kfl::is_undefined(func_enter)) f.set(record, "func_enter"_v, func_enter);
  if (!kfl::is_undefined(func_step)) f.set(record, "func_step"_v, func_step);
  if (!kfl::is_undefined(func_leave)) f.set(record, "func_leave"_v, func_leave);
  return f.ret();
}

KFL_METHOD_SHARED(FiniteStateMachineBasic, state_exists, FiniteStateMachine_state_exists);
KFL_METHOD_SHARED(FiniteStateMachineBasic, cleanup, FiniteStateMachine_cleanup);
KFL_METHOD_SHARED(FiniteStateMachineBasic, step, FiniteStateMachine_step);

// The empty struct literal {} of the constructor: `states`.
KFL_CTOR_LITERAL(FiniteStateMachineBasic, FiniteStateMachine, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// FiniteStateMachineBasic(name, func_enter, func_step, func_leave): born in that state, without
// its enter function. The setters, state_exists, cleanup and step are FiniteStateMachine's.
KFL_CONSTRUCTOR(FiniteStateMachineBasic, FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref name = a[0];
  kfl::Ref func_enter = a[1];
  kfl::Ref func_step = a[2];
  kfl::Ref func_leave = a[3];
  f.set_prototype_to_statics();
  f.bind_methods();
  // The same record becomes both `state` and the entry in `states`, so a setter that looks the
  // name up in `states` also changes the running state. Because the first state's enter function
  // is not called, its owner has to do any setup that function would have done.
  f["state"_v] = f.make(kfl_Script_FiniteState_code, name, func_enter, func_step, func_leave);
  f["state_name"_v] = name;
  f["states"_v] = f.literal(FiniteStateMachineBasic_literal_1_code, "___struct___1"_v);
  f.builtin("struct_set"_b, f["states"_v], name, f["state"_v]);
  f["is_current_state_steppable"_v] = !kfl::is_undefined(func_step);
  return f.ret();
}

// ---------------------------------------------------------------- FiniteStateMachine

// get_debug_text()
KFL_METHOD_COLD(FiniteStateMachine, FiniteStateMachine, get_debug_text, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += FiniteStateMachine_line(f, "\nCurrent state: "_s, f["state_name"_v]);
  text += FiniteStateMachine_line(f, "\nPrev. state: "_s, f["state_prev_name"_v]);
  text += FiniteStateMachine_line(f, "\nNum states: "_s, f.builtin("struct_names_count"_b, f["states"_v]));
  return f.ret(text);
}

// set_state(name)
KFL_METHOD(FiniteStateMachine, FiniteStateMachine, set_state, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Undefined is a valid name here and means "no state". On a machine without a state,
  // set_state(undefined) therefore compares equal and answers false.
  if (kfl::eq(a[0], f["state_name"_v])) return f.ret(false);
  // The previous name is stored before the leave call, so during func_leave both state_prev_name
  // and state_name hold the state being left. Going from "idle" to "walk" runs idle's
  // func_leave("walk"), then walk's func_enter("idle").
  f["state_prev_name"_v] = f["state_name"_v];
  // There is no record to leave on the first change after construction, nor after the current
  // state was removed or set to undefined.
  if (!kfl::is_undefined(f["state"_v])) f.call_on(f["state"_v], "func_leave"_v, a[0]);
  f["state_name"_v] = a[0];
  if (kfl::is_undefined(a[0])) {
    f["is_current_state_steppable"_v] = false;
    f["state"_v] = kfl::undefined();
  } else {
    kfl::Value record = f.builtin("struct_get"_b, f["states"_v], a[0]);
    f["state"_v] = record;
    // Set ahead of the enter call, so that a set_state made inside the enter function has the last
    // word on the flag.
    f["is_current_state_steppable"_v] = !kfl::is_undefined(f.get(record, "func_step"_v));
    f.call_on(record, "func_enter"_v, f["state_prev_name"_v]);
  }
  return f.ret(true);
}

// _set_state_previous()
KFL_METHOD(FiniteStateMachine, FiniteStateMachine, _set_state_previous, 3) {
  kfl::Frame f(code, self, other, result);
  // The call goes through the machine's own set_state by name, so a derived machine's version
  // runs. That call also makes the state just left the previous one: after "idle" then "walk",
  // repeated calls alternate between "idle" and "walk". If only one state has ever been entered,
  // the previous name is undefined and the machine ends up with no state.
  return f.ret(f.call_on(self, "set_state"_v, f["state_prev_name"_v]));
}

// set_state_enter(name, func)
KFL_METHOD(FiniteStateMachine, FiniteStateMachine, set_state_enter, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value record = f.builtin("struct_get"_b, f["states"_v], a[0]);
  // The new function is used from the next entry on. Pass a function and not undefined: the empty
  // default is filled in by the FiniteState constructor, not by this setter. The name has to be
  // registered, as the record is not tested.
  f.set(record, "func_enter"_v, a[1]);
  return f.ret();
}

// set_state_step(name, func)
KFL_METHOD(FiniteStateMachine, FiniteStateMachine, set_state_step, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value record = f.builtin("struct_get"_b, f["states"_v], a[0]);
  // For the current state the flag has to follow the new function at once. Without this, a state
  // entered with no step function would never begin stepping, and one whose function was removed
  // would still be called by step.
  if (kfl::eq(a[0], f["state_name"_v])) f["is_current_state_steppable"_v] = !kfl::is_undefined(a[1]);
  f.set(record, "func_step"_v, a[1]);
  return f.ret();
}

// set_state_leave(name, func)
KFL_METHOD(FiniteStateMachine, FiniteStateMachine, set_state_leave, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value record = f.builtin("struct_get"_b, f["states"_v], a[0]);
  // For the current state this takes effect at its coming exit, since `state` and the entry in
  // `states` are the same record.
  f.set(record, "func_leave"_v, a[1]);
  return f.ret();
}

// add_state(name, func_enter, func_step, func_leave)
KFL_METHOD(FiniteStateMachine, FiniteStateMachine, add_state, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref name = a[0];
  kfl::Ref func_enter = a[1];
  kfl::Ref func_step = a[2];
  kfl::Ref func_leave = a[3];
  // A name can be registered once; the setters change the functions of an existing state. Adding a
  // state does not enter it, so a new machine stays without a state until set_state is called.
  if (kfl::truthy(f.builtin("struct_exists"_b, f["states"_v], name)))
    kfl::throw_value("ERROR FiniteStateMachine.add_state: State with name already exists: "_s + f.builtin("string"_b, name));
  f.builtin("struct_set"_b, f["states"_v], name, f.make(kfl_Script_FiniteState_code, name, func_enter, func_step, func_leave));
  return f.ret();
}

// remove_state(name)
KFL_METHOD(FiniteStateMachine, FiniteStateMachine, remove_state, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (!kfl::truthy(f.builtin("struct_exists"_b, f["states"_v], a[0]))) return f.ret(false);
  f.builtin("struct_remove"_b, f["states"_v], a[0]);
  if (kfl::eq(a[0], f["state_name"_v])) {
    // The record is dropped without calling its leave function, so anything that function would
    // release is left to the caller. Unlike in FiniteStateMachineBasic, `state` can be cleared
    // here, because set_state tests it before leaving. state_prev_name is not changed.
    f["state"_v] = kfl::undefined();
    f["state_name"_v] = kfl::undefined();
    f["is_current_state_steppable"_v] = false;
  }
  return f.ret(true);
}

// state_exists(name)
KFL_METHOD(FiniteStateMachine, FiniteStateMachine, state_exists, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("struct_exists"_b, f["states"_v], a[0]));
}

// cleanup(): nothing to end
KFL_METHOD(FiniteStateMachine, FiniteStateMachine, cleanup, 10) {
  // The TS machines replace this with a version that destroys their time sources, so an owner can
  // call cleanup without knowing which kind of machine it holds.
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// step()
KFL_METHOD(FiniteStateMachine, FiniteStateMachine, step, 11) {
  kfl::Frame f(code, self, other, result);
  // The flag stands in for looking up func_step on each step, and it is true just when there is a
  // current record with a step function. If that function changes the state, the new state is
  // first stepped by the next call.
  if (kfl::truthy(f["is_current_state_steppable"_v])) f.call_on(f["state"_v], "func_step"_v);
  return f.ret();
}

// The empty struct literal {} of the constructor: `states`.
KFL_CTOR_LITERAL(FiniteStateMachine, FiniteStateMachine, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// FiniteStateMachine()
KFL_CONSTRUCTOR(FiniteStateMachine, FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  f.bind_methods();
  // The machine starts with no state, so the first set_state leaves nothing and passes undefined
  // to the enter function as the previous name.
  f["state"_v] = kfl::undefined();
  f["state_name"_v] = kfl::undefined();
  f["state_prev_name"_v] = kfl::undefined();
  f["states"_v] = f.literal(FiniteStateMachine_literal_1_code, "___struct___1"_v);
  f["is_current_state_steppable"_v] = false;
  return f.ret();
}

// ---------------------------------------------------------------- FiniteStateMachineParent

// set_state(name): changes the state and leaves the substate
KFL_METHOD(FiniteStateMachineParent, FiniteStateMachine, set_state, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Three cases follow. A different name changes the state and then drops the substate. The same
  // name with a substate skips to dropping the substate and answers true. The same name without
  // one answers false. In "walk/turn", set_state("walk") leaves "turn", and a second call does
  // nothing.
  if (kfl::ne(a[0], f["state_name"_v])) {
    f["state_prev_name"_v] = f["state_name"_v];
    if (!kfl::is_undefined(f["state"_v])) f.call_on(f["state"_v], "func_leave"_v, a[0]);
    f["state_name"_v] = a[0];
    if (kfl::is_undefined(a[0])) {
      f["state"_v] = kfl::undefined();
      f["is_current_state_steppable"_v] = false;
    } else {
      kfl::Value record = f.builtin("struct_get"_b, f["states"_v], a[0]);
      f["state"_v] = record;
      f.call_on(record, "func_enter"_v, f["state_prev_name"_v]);
      // Here the flag is set after the enter function, so the helper first checks that the machine
      // is still in the state this call entered. A plain assignment would overwrite the flag set
      // by a change made inside the enter function.
      FiniteStateMachine_flag_after_enter(f, a[0], record);
    }
  } else if (kfl::is_undefined(f["substate_name"_v])) {
    return f.ret(false);
  }
  // The substate is dropped after the new state has been entered, so its leave function runs with
  // state_name already new and substate_name already undefined. It also means that a substate set
  // by the state's enter function is left again here; use set_state_ext to arrive with a substate.
  f["substate_prev_name"_v] = f["substate_name"_v];
  f["substate_name"_v] = kfl::undefined();
  if (!kfl::is_undefined(f["substate"_v])) f.call_on(f["substate"_v], "func_leave"_v, kfl::undefined());
  f["substate"_v] = kfl::undefined();
  f["is_current_substate_steppable"_v] = false;
  return f.ret(true);
}

// set_substate_enter(name, func)
KFL_METHOD(FiniteStateMachineParent, FiniteStateMachine, set_substate_enter, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Substates live in a struct of their own, so the state setters do not reach them, and a
  // substate may share its name with a state. The name must be registered, as with the state
  // setters.
  kfl::Value record = f.builtin("struct_get"_b, f["substates"_v], a[0]);
  f.set(record, "func_enter"_v, a[1]);
  return f.ret();
}

// set_substate_step(name, func)
KFL_METHOD(FiniteStateMachineParent, FiniteStateMachine, set_substate_step, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value record = f.builtin("struct_get"_b, f["substates"_v], a[0]);
  // As in set_state_step, the cached flag must follow when the running substate gains or loses its
  // step function.
  if (kfl::eq(a[0], f["substate_name"_v])) f["is_current_substate_steppable"_v] = !kfl::is_undefined(a[1]);
  f.set(record, "func_step"_v, a[1]);
  return f.ret();
}

// set_substate_leave(name, func)
KFL_METHOD(FiniteStateMachineParent, FiniteStateMachine, set_substate_leave, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value record = f.builtin("struct_get"_b, f["substates"_v], a[0]);
  f.set(record, "func_leave"_v, a[1]);
  return f.ret();
}

// set_state_ext(name, sub)
KFL_METHOD(FiniteStateMachineParent, FiniteStateMachine, set_state_ext, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The state half runs only when the state name differs. Going from "walk/turn" to "walk/stop"
  // leaves and enters substates alone; the functions of "walk" are not called.
  if (kfl::ne(a[0], f["state_name"_v])) {
    f["state_prev_name"_v] = f["state_name"_v];
    if (!kfl::is_undefined(f["state"_v])) f.call_on(f["state"_v], "func_leave"_v, a[0]);
    f["state_name"_v] = a[0];
    if (kfl::is_undefined(a[0])) {
      f["state"_v] = kfl::undefined();
      f["is_current_state_steppable"_v] = false;
    } else {
      kfl::Value record = f.builtin("struct_get"_b, f["states"_v], a[0]);
      f["state"_v] = record;
      f.call_on(record, "func_enter"_v, f["state_prev_name"_v]);
      FiniteStateMachine_flag_after_enter(f, a[0], record);
    }
  } else if (kfl::eq(a[1], f["substate_name"_v])) {
    return f.ret(false);
  }
  f["substate_prev_name"_v] = f["substate_name"_v];
  // The old substate is left after the state change but before substate_name moves on, so its
  // leave function still finds its own name there. Going from "walk/turn" to "run/turn" also comes
  // through here: "turn" is left and entered again although its name stays the same.
  if (!kfl::is_undefined(f["substate"_v])) f.call_on(f["substate"_v], "func_leave"_v, a[1]);
  f["substate_name"_v] = a[1];
  if (kfl::is_undefined(a[1])) {
    f["substate"_v] = kfl::undefined();
    f["is_current_substate_steppable"_v] = false;
  } else {
    kfl::Value record = f.builtin("struct_get"_b, f["substates"_v], a[1]);
    f["substate"_v] = record;
    f.call_on(record, "func_enter"_v, f["substate_prev_name"_v]);
    f["is_current_substate_steppable"_v] = !kfl::is_undefined(f.get(record, "func_step"_v));
  }
  return f.ret(true);
}

// set_state_previous_ext()
KFL_METHOD(FiniteStateMachineParent, FiniteStateMachine, set_state_previous_ext, 6) {
  kfl::Frame f(code, self, other, result);
  // An undefined previous substate means that only the state has to be restored. After "walk/turn"
  // and then set_state("run"), the stored names are "walk" and "turn", so this returns to
  // "walk/turn". state_prev_name moves only when the state changes, while substate_prev_name moves
  // with each accepted change.
  if (kfl::is_undefined(f["substate_prev_name"_v]))
    return f.ret(f.call_on(self, "set_state"_v, f["state_prev_name"_v]));
  return f.ret(f.call_on(self, "set_state_ext"_v, f["state_prev_name"_v], f["substate_prev_name"_v]));
}

// add_substate(name, func_enter, func_step, func_leave)
KFL_METHOD(FiniteStateMachineParent, FiniteStateMachine, add_substate, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref name = a[0];
  kfl::Ref func_enter = a[1];
  kfl::Ref func_step = a[2];
  kfl::Ref func_leave = a[3];
  // Names need to be unique among substates only. A substate is not tied to one state:
  // set_state_ext accepts it together with whichever state is asked for.
  if (kfl::truthy(f.builtin("struct_exists"_b, f["substates"_v], name)))
    kfl::throw_value("ERROR FiniteStateMachineParent.add_substate: Subtate with name already exists: "_s + f.builtin("string"_b, name));
  f.builtin("struct_set"_b, f["substates"_v], name, f.make(kfl_Script_FiniteState_code, name, func_enter, func_step, func_leave));
  return f.ret();
}

// step(): the substate steps only inside a steppable state
KFL_METHOD(FiniteStateMachineParent, FiniteStateMachine, step, 8) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f["is_current_state_steppable"_v])) {
    f.call_on(f["state"_v], "func_step"_v);
    // The substate flag is read after the state's step function has returned. A substate that this
    // function sets is thus stepped in the same call, and one that it drops is not.
    if (kfl::truthy(f["is_current_substate_steppable"_v])) f.call_on(f["substate"_v], "func_step"_v);
  }
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(FiniteStateMachineParent, FiniteStateMachine, get_debug_text, 9) {
  kfl::Frame f(code, self, other, result);
  return f.ret(FiniteStateMachineParent_debug_text(f));
}

// The empty struct literal {} of the constructor: `substates`.
KFL_CTOR_LITERAL(FiniteStateMachineParent, FiniteStateMachine, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// FiniteStateMachineParent()
KFL_CONSTRUCTOR(FiniteStateMachineParent, FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  // The parent constructor runs first and creates the state variables; the substate variables are
  // added to the same machine. The set_state, step and get_debug_text bound here take the place of
  // the parent's methods of those names.
  f.script(kfl_Script_FiniteStateMachine);
  f.inherit();
  f.bind_methods();
  f["substate_name"_v] = kfl::undefined();
  f["substate_prev_name"_v] = kfl::undefined();
  f["substate"_v] = kfl::undefined();
  f["substates"_v] = f.literal(FiniteStateMachineParent_literal_1_code, "___struct___1"_v);
  f["is_current_substate_steppable"_v] = false;
  return f.ret();
}

// ---------------------------------------------------------------- FiniteStateMachineTimed

// set_state(name): the parent's, then the state's count starts again
KFL_METHOD(FiniteStateMachineTimed, FiniteStateMachine, set_state, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::ne(a[0], f["state_name"_v])) {
    f["state_prev_name"_v] = f["state_name"_v];
    if (!kfl::is_undefined(f["state"_v])) f.call_on(f["state"_v], "func_leave"_v, a[0]);
    f["state_name"_v] = a[0];
    if (kfl::is_undefined(a[0])) {
      f["state"_v] = kfl::undefined();
      f["is_current_state_steppable"_v] = false;
    } else {
      kfl::Value record = f.builtin("struct_get"_b, f["states"_v], a[0]);
      f["state"_v] = record;
      f.call_on(record, "func_enter"_v, f["state_prev_name"_v]);
      FiniteStateMachine_flag_after_enter(f, a[0], record);
    }
  } else if (kfl::is_undefined(f["substate_name"_v])) {
    return f.ret(false);
  }
  f["substate_prev_name"_v] = f["substate_name"_v];
  f["substate_name"_v] = kfl::undefined();
  if (!kfl::is_undefined(f["substate"_v])) f.call_on(f["substate"_v], "func_leave"_v, kfl::undefined());
  f["substate"_v] = kfl::undefined();
  f["is_current_substate_steppable"_v] = false;
  // The count is cleared last, so the enter function still sees the old value and the first step
  // after this call gets 0. It is also cleared when the state stayed and only the substate was
  // dropped. substate_duration can wait, because set_state_ext clears it when a substate is
  // entered.
  f["state_duration"_v] = 0.0;
  return f.ret(true);
}

// set_state_ext(name, sub): enter functions get the entered records' own names
KFL_METHOD(FiniteStateMachineTimed, FiniteStateMachine, set_state_ext, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::ne(a[0], f["state_name"_v])) {
    f["state_prev_name"_v] = f["state_name"_v];
    if (!kfl::is_undefined(f["state"_v])) f.call_on(f["state"_v], "func_leave"_v, a[0]);
    f["state_name"_v] = a[0];
    if (kfl::is_undefined(a[0])) {
      f["state"_v] = kfl::undefined();
      f["is_current_state_steppable"_v] = false;
    } else {
      kfl::Value record = f.builtin("struct_get"_b, f["states"_v], a[0]);
      f["state"_v] = record;
      // This passes the name being entered, while set_state passes the previous one. From "idle",
      // set_state("walk") calls walk's func_enter("idle"), but set_state_ext("walk", "turn") calls
      // it with "walk". An enter function that needs the previous state in both cases should read
      // state_prev_name.
      f.call_on(record, "func_enter"_v, f["state_name"_v]);
      FiniteStateMachine_flag_after_enter(f, a[0], record);
    }
  } else if (kfl::eq(a[1], f["substate_name"_v])) {
    return f.ret(false);
  }
  f["substate_prev_name"_v] = f["substate_name"_v];
  if (!kfl::is_undefined(f["substate"_v])) f.call_on(f["substate"_v], "func_leave"_v, a[1]);
  f["substate_name"_v] = a[1];
  if (kfl::is_undefined(a[1])) {
    f["substate"_v] = kfl::undefined();
    f["is_current_substate_steppable"_v] = false;
  } else {
    kfl::Value record = f.builtin("struct_get"_b, f["substates"_v], a[1]);
    f["substate"_v] = record;
    f.call_on(record, "func_enter"_v, f["substate_name"_v]);
    f["is_current_substate_steppable"_v] = !kfl::is_undefined(f.get(record, "func_step"_v));
  }
  // Both counts restart on each accepted call, even if only the substate changed. After
  // "walk/turn" becomes "walk/stop", the step function of "walk" counts from 0 again although
  // "walk" was never left.
  f["state_duration"_v] = 0.0;
  f["substate_duration"_v] = 0.0;
  return f.ret(true);
}

// step(): each step function gets its count, which grows once the call returns
KFL_METHOD(FiniteStateMachineTimed, FiniteStateMachine, step, 3) {
  kfl::Frame f(code, self, other, result);
  // The counts advance only when a step function is called, so they count calls, not elapsed time.
  // A state that stays active gets 0, 1, 2 and so on.
  if (kfl::truthy(f["is_current_state_steppable"_v])) {
    kfl::Value duration = f["state_duration"_v];
    f.call_on(f["state"_v], "func_step"_v, duration);
    f["state_duration"_v] += 1.0;
  }
  // This test stands beside the state's and not inside it, unlike in
  // FiniteStateMachineParent.step: a substate is stepped here even if the state has no step
  // function.
  if (kfl::truthy(f["is_current_substate_steppable"_v])) {
    kfl::Value duration = f["substate_duration"_v];
    f.call_on(f["substate"_v], "func_step"_v, duration);
    f["substate_duration"_v] += 1.0;
  }
  return f.ret();
}

// FiniteStateMachineTimed()
KFL_CONSTRUCTOR(FiniteStateMachineTimed, FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  // The setters, add_substate and set_state_previous_ext are inherited. The last one calls
  // set_state and set_state_ext by name, so it reaches the versions above and the counts restart
  // on that path too.
  f.script(kfl_Script_FiniteStateMachineParent);
  f.inherit();
  f.bind_methods();
  f["state_duration"_v] = 0.0;
  f["substate_duration"_v] = 0.0;
  return f.ret();
}

// ---------------------------------------------------------------- FiniteStateMachineParentDrawable

// set_state_draw(name, func): the record changes kind when a draw function arrives or goes; a
// drawable one takes a new function in place
KFL_METHOD(FiniteStateMachineParentDrawable, FiniteStateMachine, set_state_draw, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value record = f.builtin("struct_get"_b, f["states"_v], a[0]);
  kfl::Value drawable = kfl::truthy(f.builtin("is_instanceof"_b, record, f.global("FiniteStateDrawable"_v)));
  kfl::Value no_function = kfl::is_undefined(a[1]);
  // Four cases: a drawable record given no function becomes a plain one, a plain record given a
  // function becomes a drawable one, a drawable record given a function is updated in place, and a
  // plain record given none is left alone.
  if (kfl::truthy(drawable) && kfl::truthy(no_function)) {
    kfl::Value plain = f.make(kfl_Script_FiniteState_code, f.get(record, "name"_v), f.get(record, "func_enter"_v), f.get(record, "func_step"_v), f.get(record, "func_leave"_v));
    // Replacing the record changes `states` but not `state`. If this is the current state, draw
    // goes on using the old record until the state is next entered, whereas the in-place update
    // below shows at once.
    f.builtin("struct_set"_b, f["states"_v], a[0], plain);
  } else if (!kfl::truthy(drawable) && !kfl::truthy(no_function)) {
    kfl::Value drawn = f.make(kfl_Script_FiniteStateDrawable_code, f.get(record, "name"_v), f.get(record, "func_enter"_v), f.get(record, "func_step"_v), f.get(record, "func_leave"_v), a[1]);
    f.builtin("struct_set"_b, f["states"_v], a[0], drawn);
  } else if (kfl::truthy(drawable)) {
    f.set(record, "func_draw"_v, a[1]);
  }
  return f.ret();
}

// set_substate_draw(name, func): the same on the substates
KFL_METHOD(FiniteStateMachineParentDrawable, FiniteStateMachine, set_substate_draw, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value record = f.builtin("struct_get"_b, f["substates"_v], a[0]);
  kfl::Value drawable = kfl::truthy(f.builtin("is_instanceof"_b, record, f.global("FiniteStateDrawable"_v)));
  kfl::Value no_function = kfl::is_undefined(a[1]);
  // The cases are those of set_state_draw. A replaced record likewise reaches `substate` only when
  // that substate is next entered.
  if (kfl::truthy(drawable) && kfl::truthy(no_function)) {
    kfl::Value plain = f.make(kfl_Script_FiniteState_code, f.get(record, "name"_v), f.get(record, "func_enter"_v), f.get(record, "func_step"_v), f.get(record, "func_leave"_v));
    f.builtin("struct_set"_b, f["substates"_v], a[0], plain);
  } else if (!kfl::truthy(drawable) && !kfl::truthy(no_function)) {
    kfl::Value drawn = f.make(kfl_Script_FiniteStateDrawable_code, f.get(record, "name"_v), f.get(record, "func_enter"_v), f.get(record, "func_step"_v), f.get(record, "func_leave"_v), a[1]);
    f.builtin("struct_set"_b, f["substates"_v], a[0], drawn);
  } else if (kfl::truthy(drawable)) {
    f.set(record, "func_draw"_v, a[1]);
  }
  return f.ret();
}

// add_substate_ext(name, func_enter, func_step, func_leave, func_draw)
KFL_METHOD(FiniteStateMachineParentDrawable, FiniteStateMachine, add_substate_ext, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref name = a[0];
  kfl::Ref func_enter = a[1];
  kfl::Ref func_step = a[2];
  kfl::Ref func_leave = a[3];
  kfl::Ref func_draw = a[4];
  if (kfl::truthy(f.builtin("struct_exists"_b, f["substates"_v], name)))
    kfl::throw_value("ERROR FiniteStateMachineParentDrawable.add_substate_ext: Subtate with name already exists: "_s + f.builtin("string"_b, name));
  // The drawable constructor throws when func_draw is undefined, and it does so before the record
  // is stored, so nothing is registered then. Substates without drawing belong in add_substate;
  // both methods use the same struct, so a name taken through one is refused by the other.
  kfl::Value record = f.make(kfl_Script_FiniteStateDrawable_code, name, func_enter, func_step, func_leave, func_draw);
  f.builtin("struct_set"_b, f["substates"_v], name, record);
  return f.ret();
}

// add_state_ext(name, func_enter, func_step, func_leave, func_draw)
KFL_METHOD(FiniteStateMachineParentDrawable, FiniteStateMachine, add_state_ext, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref name = a[0];
  kfl::Ref func_enter = a[1];
  kfl::Ref func_step = a[2];
  kfl::Ref func_leave = a[3];
  kfl::Ref func_draw = a[4];
  if (kfl::truthy(f.builtin("struct_exists"_b, f["states"_v], name)))
    kfl::throw_value("ERROR FiniteStateMachineParentDrawable.add_state_ext: State with name already exists: "_s + f.builtin("string"_b, name));
  // A draw function is required here too. States added through the inherited add_state are plain
  // records, which draw passes over.
  kfl::Value record = f.make(kfl_Script_FiniteStateDrawable_code, name, func_enter, func_step, func_leave, func_draw);
  f.builtin("struct_set"_b, f["states"_v], name, record);
  return f.ret();
}

// draw(): the state, then the substate over it
KFL_METHOD(FiniteStateMachineParentDrawable, FiniteStateMachine, draw, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Value state = f["state"_v];
  // Without a state nothing is drawn, not even a substate.
  if (kfl::is_undefined(state)) return f.ret();
  // The record is asked before func_draw is used because plain records have no such variable. The
  // substate below is asked separately, so it is drawn even over a state that draws nothing.
  // Neither depends on the steppable flags.
  if (kfl::truthy(f.call_on(state, "is_state_drawable"_v))) f.call_on(state, "func_draw"_v);
  kfl::Value substate = f["substate"_v];
  if (!kfl::is_undefined(substate) && kfl::truthy(f.call_on(substate, "is_state_drawable"_v))) f.call_on(substate, "func_draw"_v);
  return f.ret();
}

// FiniteStateMachineParentDrawable()
KFL_CONSTRUCTOR(FiniteStateMachineParentDrawable, FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  f.script(kfl_Script_FiniteStateMachineParent);
  f.inherit();
  f.bind_methods();
  return f.ret();
}

// ---------------------------------------------------------------- FiniteStateMachineTS

// The tick of ts_state_step: the state's step function with the time in state
KFL_ANON(FiniteStateMachineTS, FiniteStateMachine, ts_state_step_local, 1) {
  kfl::Frame f(code, self, other, result);
  // The tick looks up the current state each time it fires, so one source serves every state of
  // the machine. It does not test for a step function: set_state and set_state_step start the
  // source only when there is one.
  kfl::Value time = FiniteStateMachine_time_in(f, "ts_state_step"_v);
  f.call_on(f["state"_v], "func_step"_v, time);
  return f.ret();
}

// set_state_step(name, func): the current state's source stops and starts, keeping its count
KFL_METHOD(FiniteStateMachineTS, FiniteStateMachine, set_state_step, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value record = f.builtin("struct_get"_b, f["states"_v], a[0]);
  kfl::Value current = kfl::eq(a[0], f["state_name"_v]);
  // The old function must be examined before it is overwritten, since its presence tells whether
  // the source is running. Replacing one function by another stops and starts the source, removing
  // it only stops, and adding the first only starts. Stopping, unlike resetting, keeps the time in
  // state.
  if (kfl::truthy(current) && !kfl::is_undefined(f.get(record, "func_step"_v))) f.builtin("time_source_stop"_b, f["ts_state_step"_v]);
  f.set(record, "func_step"_v, a[1]);
  if (kfl::truthy(current) && !kfl::is_undefined(a[1])) f.builtin("time_source_start"_b, f["ts_state_step"_v]);
  return f.ret();
}

// set_state(name)
KFL_METHOD(FiniteStateMachineTS, FiniteStateMachine, set_state, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::eq(a[0], f["state_name"_v])) return f.ret(false);
  // The reset stops the ticks and clears the time, so each state counts from zero. It comes before
  // the leave function, which therefore can no longer read how long the state lasted.
  f.builtin("time_source_reset"_b, f["ts_state_step"_v]);
  if (!kfl::is_undefined(f["state"_v])) f.call_on(f["state"_v], "func_leave"_v, a[0]);
  // The previous name is stored after the leave call here, so a leave function still finds the
  // state before its own in state_prev_name. In FiniteStateMachine it already finds its own name
  // there.
  f["state_prev_name"_v] = f["state_name"_v];
  f["state_name"_v] = a[0];
  if (kfl::is_undefined(a[0])) {
    f["state"_v] = kfl::undefined();
  } else {
    kfl::Value record = f.builtin("struct_get"_b, f["states"_v], a[0]);
    f["state"_v] = record;
    // The enter function gets its own state's name; the previous one is in state_prev_name.
    f.call_on(record, "func_enter"_v, f["state_name"_v]);
    // The source starts once the enter function has returned, so no tick reaches a state that is
    // not fully entered. A state without a step function leaves the source reset. This set_state
    // does not touch the steppable flag, so the inherited step does nothing on this machine.
    if (!kfl::is_undefined(f.get(record, "func_step"_v))) f.builtin("time_source_start"_b, f["ts_state_step"_v]);
  }
  return f.ret(true);
}

// get_debug_text()
KFL_METHOD_COLD(FiniteStateMachineTS, FiniteStateMachine, get_debug_text, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += FiniteStateMachine_line(f, "\nCurrent state: "_s, f["state_name"_v]);
  text += FiniteStateMachine_line(f, "\nPrev. state: "_s, f["state_prev_name"_v]);
  text += FiniteStateMachine_line(f, "\nNum states: "_s, f.builtin("struct_names_count"_b, f["states"_v]));
  text += FiniteStateMachine_line(f, "\nTime in state: "_s, FiniteStateMachine_time_in(f, "ts_state_step"_v));
  return f.ret(text);
}

// cleanup()
KFL_METHOD(FiniteStateMachineTS, FiniteStateMachine, cleanup, 5) {
  kfl::Frame f(code, self, other, result);
  // A time source is not freed along with the struct that holds its handle, so the owner has to
  // call cleanup when it drops the machine. The state must not be changed afterwards, because
  // set_state resets and starts this source.
  f.builtin("time_source_destroy"_b, f["ts_state_step"_v], true);
  return f.ret();
}

// FiniteStateMachineTS(period = 1)
KFL_CONSTRUCTOR(FiniteStateMachineTS, FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 1.0);
  f.script(kfl_Script_FiniteStateMachine);
  f.inherit();
  f.bind_methods();
  // The source is created here but not started; set_state does that once a state with a step
  // function is entered. The period is fixed at creation and is shared by all the machine's
  // states.
  f["ts_state_step"_v] = f.builtin("time_source_create"_b, 1.0, a[0], 1.0, f.local_function(FiniteStateMachineTS_ts_state_step_local), f.array(), -1.0);
  return f.ret();
}

// ---------------------------------------------------------------- FiniteStateMachineTSParent

// The tick of ts_state_step: the state's step function with the time in state and the substate
KFL_ANON(FiniteStateMachineTSParent, FiniteStateMachine, ts_state_step_local, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value time = FiniteStateMachine_time_in(f, "ts_state_step"_v);
  // The substate's name is passed along so that the state's step function can act on it; it is
  // undefined when there is no substate.
  f.call_on(f["state"_v], "func_step"_v, time, f["substate_name"_v]);
  return f.ret();
}

// The tick of ts_substate_step: the substate's step function with the time in substate
KFL_ANON(FiniteStateMachineTSParent, FiniteStateMachine, ts_substate_step_local, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Value time = FiniteStateMachine_time_in(f, "ts_substate_step"_v);
  // This tick has a source of its own, so a substate is stepped even when its state has no step
  // function, unlike in FiniteStateMachineParent.step.
  f.call_on(f["substate"_v], "func_step"_v, time);
  return f.ret();
}

// set_state(name): changes the state and leaves the substate
KFL_METHOD(FiniteStateMachineTSParent, FiniteStateMachine, set_state, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // `sub` is never assigned and stands for "no substate". It is what the current substate name is
  // compared with, what that name becomes, and what the old substate's leave function is given.
  kfl::Value sub;
  if (kfl::ne(a[0], f["state_name"_v])) {
    f["state_prev_name"_v] = f["state_name"_v];
    if (!kfl::is_undefined(f["state"_v])) {
      // The state's source is reset before the leave call, so no time from the old state carries
      // over to the new one. Without a current state there is nothing to reset.
      f.builtin("time_source_reset"_b, f["ts_state_step"_v]);
      f.call_on(f["state"_v], "func_leave"_v, a[0]);
    }
    f["state_name"_v] = a[0];
    if (kfl::is_undefined(a[0])) {
      f["state"_v] = kfl::undefined();
    } else {
      kfl::Value record = f.builtin("struct_get"_b, f["states"_v], a[0]);
      f["state"_v] = record;
      f.call_on(record, "func_enter"_v, f["state_name"_v]);
      if (!kfl::is_undefined(f.get(record, "func_step"_v))) f.builtin("time_source_start"_b, f["ts_state_step"_v]);
    }
  } else if (kfl::eq(f["substate_name"_v], sub)) {
    return f.ret(false);
  }
  f["substate_prev_name"_v] = f["substate_name"_v];
  f["substate_name"_v] = sub;
  if (!kfl::is_undefined(f["substate"_v])) {
    // The substate's source must be stopped before `substate` is cleared below, because its tick
    // calls func_step on whatever `substate` holds.
    f.builtin("time_source_reset"_b, f["ts_substate_step"_v]);
    f.call_on(f["substate"_v], "func_leave"_v, sub);
  }
  f["substate"_v] = kfl::undefined();
  return f.ret(true);
}

// set_state_ext(name, sub)
KFL_METHOD(FiniteStateMachineTSParent, FiniteStateMachine, set_state_ext, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::ne(a[0], f["state_name"_v])) {
    f["state_prev_name"_v] = f["state_name"_v];
    if (!kfl::is_undefined(f["state"_v])) {
      f.builtin("time_source_reset"_b, f["ts_state_step"_v]);
      f.call_on(f["state"_v], "func_leave"_v, a[0]);
    }
    f["state_name"_v] = a[0];
    if (kfl::is_undefined(a[0])) {
      f["state"_v] = kfl::undefined();
    } else {
      kfl::Value record = f.builtin("struct_get"_b, f["states"_v], a[0]);
      f["state"_v] = record;
      f.call_on(record, "func_enter"_v, f["state_name"_v]);
      if (!kfl::is_undefined(f.get(record, "func_step"_v))) f.builtin("time_source_start"_b, f["ts_state_step"_v]);
    }
  } else if (kfl::eq(a[1], f["substate_name"_v])) {
    return f.ret(false);
  }
  f["substate_prev_name"_v] = f["substate_name"_v];
  if (!kfl::is_undefined(f["substate"_v])) {
    f.builtin("time_source_reset"_b, f["ts_substate_step"_v]);
    f.call_on(f["substate"_v], "func_leave"_v, a[1]);
  }
  // The name moves on after the leave call, so the old substate still finds its own name in
  // substate_name while it is being left.
  f["substate_name"_v] = a[1];
  if (kfl::is_undefined(a[1])) {
    f["substate"_v] = kfl::undefined();
  } else {
    kfl::Value record = f.builtin("struct_get"_b, f["substates"_v], a[1]);
    f["substate"_v] = record;
    f.call_on(record, "func_enter"_v, f["substate_name"_v]);
    // As for states, the source starts after the enter function and only if there is something to
    // call on each tick.
    if (!kfl::is_undefined(f.get(record, "func_step"_v))) f.builtin("time_source_start"_b, f["ts_substate_step"_v]);
  }
  return f.ret(true);
}

// set_substate_step(name, func): the current substate's source stops and starts, keeping its count
KFL_METHOD(FiniteStateMachineTSParent, FiniteStateMachine, set_substate_step, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value record = f.builtin("struct_get"_b, f["substates"_v], a[0]);
  kfl::Value current = kfl::eq(a[0], f["substate_name"_v]);
  // Whether the source is running is judged by the old function, so this test has to come before
  // the record is changed. A substate that is not current has only its record updated.
  if (kfl::truthy(current) && !kfl::is_undefined(f.get(record, "func_step"_v))) f.builtin("time_source_stop"_b, f["ts_substate_step"_v]);
  f.set(record, "func_step"_v, a[1]);
  if (kfl::truthy(current) && !kfl::is_undefined(a[1])) f.builtin("time_source_start"_b, f["ts_substate_step"_v]);
  return f.ret();
}

// get_debug_text(): the parent's four lines and the times of both sources
KFL_METHOD_COLD(FiniteStateMachineTSParent, FiniteStateMachine, get_debug_text, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = FiniteStateMachineParent_debug_text(f);
  // Both times share one line, state first: 12 in the state and 3 in the substate prints "Time in
  // state: 12/3".
  text += FiniteStateMachine_line(f, "\nTime in state: "_s, FiniteStateMachine_time_in(f, "ts_state_step"_v)) + "/"_s + f.builtin("string"_b, FiniteStateMachine_time_in(f, "ts_substate_step"_v));
  return f.ret(text);
}

// cleanup()
KFL_METHOD(FiniteStateMachineTSParent, FiniteStateMachine, cleanup, 7) {
  kfl::Frame f(code, self, other, result);
  // Both sources belong to this machine and both have to be destroyed; the state and substate
  // methods must not be used after this.
  f.builtin("time_source_destroy"_b, f["ts_state_step"_v], true);
  f.builtin("time_source_destroy"_b, f["ts_substate_step"_v], true);
  return f.ret();
}

// FiniteStateMachineTSParent(state_period = 1, substate_period = 1)
KFL_CONSTRUCTOR(FiniteStateMachineTSParent, FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 1.0);
  a.default_to(1, 1.0);
  f.script(kfl_Script_FiniteStateMachineParent);
  f.inherit();
  f.bind_methods();
  // Two sources let the state and the substate tick at periods of their own and be reset
  // separately. Both are created idle, and the set_state methods start them. Their ticks read
  // `state`, `substate` and the source variables from self, so they have to run with the machine
  // as self.
  f["ts_state_step"_v] = f.builtin("time_source_create"_b, 1.0, a[0], 1.0, f.local_function(FiniteStateMachineTSParent_ts_state_step_local), f.array(), -1.0);
  f["ts_substate_step"_v] = f.builtin("time_source_create"_b, 1.0, a[1], 1.0, f.local_function(FiniteStateMachineTSParent_ts_substate_step_local), f.array(), -1.0);
  return f.ret();
}

// ---------------------------------------------------------------- FiniteState

// default_func(): the enter and leave function of a record given none
KFL_METHOD(FiniteState, FiniteStateMachine, default_func, 1) {
  // This empty function lets the machines call func_enter and func_leave without testing for them.
  // Whatever arguments they pass are ignored.
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// is_state_drawable()
KFL_METHOD(FiniteState, FiniteStateMachine, is_state_drawable, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret(false);
}

// FiniteState(name, func_enter, func_step, func_leave)
KFL_CONSTRUCTOR(FiniteState, FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& name = a[0];
  kfl::Value& func_enter = a[1];
  kfl::Value& func_step = a[2];
  kfl::Value& func_leave = a[3];
  f.set_prototype_to_statics();
  f.bind_methods();
  // The default is read from the statics, so the methods must be bound before these two lines.
  // `func_enter` and `func_leave` refer to the argument slots and see the values filled in here.
  // func_step gets no default on purpose: undefined is how the machines recognise a state that is
  // not to be stepped.
  a.default_to(1, [&] { return f.get_static("default_func"_v); });
  a.default_to(3, [&] { return f.get_static("default_func"_v); });
  f["name"_v] = name;
  f["func_enter"_v] = func_enter;
  f["func_step"_v] = func_step;
  f["func_leave"_v] = func_leave;
  return f.ret();
}

// is_state_drawable(): the drawable record's answer
KFL_METHOD(FiniteStateDrawable, FiniteStateMachine, is_state_drawable, 1) {
  // This replaces the plain record's false, and is what FiniteStateMachineParentDrawable.draw asks
  // before it calls func_draw.
  kfl::Frame f(code, self, other, result);
  return f.ret(true);
}

// FiniteStateDrawable(name, func_enter, func_step, func_leave, func_draw)
KFL_CONSTRUCTOR(FiniteStateDrawable, FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref name = a[0];
  kfl::Ref func_enter = a[1];
  kfl::Ref func_step = a[2];
  kfl::Ref func_leave = a[3];
  kfl::Ref func_draw = a[4];
  // The base constructor stores the name and the three functions and fills in the empty enter and
  // leave defaults, so a drawable record can stand wherever a plain one does.
  f.script(kfl_Script_FiniteState, name, func_enter, func_step, func_leave);
  f.inherit();
  f.bind_methods();
  // A record that calls itself drawable must have a draw function, since draw calls it on the
  // strength of that answer alone. This is why set_state_draw swaps in a plain record when the
  // function is taken away.
  if (kfl::is_undefined(func_draw)) kfl::throw_value("ERROR FiniteStateDrawable: Drawing function is required!"_s);
  f["func_draw"_v] = func_draw;
  return f.ret();
}

// The tick of ts_state: the step function with the time in state
KFL_ANON(FiniteStateTimed, FiniteStateMachine, ts_state_local, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value time = f.script(kfl_Script_scr_time_source_get_time_elapsed, f["ts_state"_v]);
  // The record is its own owner here: the step function is called on the record itself, with no
  // machine involved.
  f.call_on(self, "func_step"_v, time);
  return f.ret();
}

// enter(prev)
KFL_METHOD(FiniteStateTimed, FiniteStateMachine, enter, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The enter function finishes before the first tick can come. The source is then started without
  // a look at func_step, so this kind of record needs a step function. The machines above call
  // func_enter directly and not this method, so the source runs only for an owner that calls enter
  // and leave itself.
  f.call_on(self, "func_enter"_v, a[0]);
  f.builtin("time_source_start"_b, f["ts_state"_v]);
  return f.ret();
}

// leave(next)
KFL_METHOD(FiniteStateTimed, FiniteStateMachine, leave, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Resetting first stops the ticks and clears the time, so func_leave cannot read how long the
  // state lasted and the next enter counts from zero.
  f.builtin("time_source_reset"_b, f["ts_state"_v]);
  f.call_on(self, "func_leave"_v, a[0]);
  return f.ret();
}

// cleanup()
KFL_METHOD(FiniteStateTimed, FiniteStateMachine, cleanup, 4) {
  kfl::Frame f(code, self, other, result);
  // The record owns its source, so whoever holds the record has to call this before dropping it.
  f.builtin("time_source_destroy"_b, f["ts_state"_v], true);
  return f.ret();
}

// FiniteStateTimed(name, func_enter, func_step, func_leave, period = 1)
KFL_CONSTRUCTOR(FiniteStateTimed, FiniteStateMachine) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& name = a[0];
  kfl::Value& func_enter = a[1];
  kfl::Value& func_step = a[2];
  kfl::Value& func_leave = a[3];
  kfl::Value& period = a[4];
  a.default_to(4, 1.0);
  f.script(kfl_Script_FiniteState, name, func_enter, func_step, func_leave);
  f.inherit();
  f.bind_methods();
  // The source is created idle and waits for enter. `period` refers to the argument slot, so it
  // already holds the default of 1 when none was given.
  f["ts_state"_v] = f.builtin("time_source_create"_b, 1.0, period, 1.0, f.local_function(FiniteStateTimed_ts_state_local), f.array(), -1.0);
  return f.ret();
}
