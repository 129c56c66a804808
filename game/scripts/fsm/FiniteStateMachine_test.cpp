// The game's state machines: the order of enter, leave and step calls and what each gets, the
// debug texts and thrown messages, the step counts of the timed machine and the ticks of the
// time-source machines, stepped frame by frame through the runner's time-source update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/AnimationBuiltins.h"
#include "animation/TimeSource.h"
#include "game/scripts/containers/ContainerTestSupport.h"
#include "game/support/ScriptMethodTestSupport.h"

namespace FiniteStateMachine_test {

using containers_testing::Recorded;
using containers_testing::S;
using kfl::Value;

// "<record name>.<what>(<arguments>) ", run as a method of the state record.
void Note(kfl::Frame& f, CInstance* self, const char* what, int argc, RValue** argv) {
  // The argument count shows in the text: a call given undefined records "enter(undefined)", one
  // given nothing records "enter()". The trailing space separates entries, so expected texts end
  // in a space too.
  kfl::Args a(argc, argv);
  std::string line = std::string(kfl::text(f.builtin("string"_b, f.get(self, "name"_v)))) + "." + what + "(";
  for (int i = 0; i < argc; ++i) line += std::string(i ? "," : "") + kfl::text(f.builtin("string"_b, a[i]));
  Recorded() += line + ") ";
}
// The four recorders differ only in the word they write. A test can therefore put one in another's
// slot, such as draw as a step function, and see from the text which function ran.
KFL_FN(kfl_Script_t_fsm_enter) {
  kfl::Frame f(code, self, other, result);
  Note(f, self, "enter", argc, argv);
  return f.ret();
}
KFL_FN(kfl_Script_t_fsm_leave) {
  kfl::Frame f(code, self, other, result);
  Note(f, self, "leave", argc, argv);
  return f.ret();
}
KFL_FN(kfl_Script_t_fsm_step) {
  kfl::Frame f(code, self, other, result);
  Note(f, self, "step", argc, argv);
  return f.ret();
}
KFL_FN(kfl_Script_t_fsm_draw) {
  kfl::Frame f(code, self, other, result);
  Note(f, self, "draw", argc, argv);
  return f.ret();
}
// What the machine in the global `fsm` shows while a state function runs.
KFL_FN(kfl_Script_t_fsm_probe) {
  kfl::Frame f(code, self, other, result);
  Note(f, self, "probe", argc, argv);
  Value fsm = f.global("fsm"_v);
  // Read at the moment of the call, so the bracket shows how far a change has got when leave or
  // enter runs. The flag comes out as 1 or 0 here, while Show prints true or false in the
  // expectations.
  Recorded() += std::string("[") + kfl::text(f.builtin("string"_b, f.get(fsm, "state_name"_v))) + "|" +
                kfl::text(f.builtin("string"_b, f.get(fsm, "state_prev_name"_v))) + "|" +
                kfl::text(f.builtin("string"_b, f.get(fsm, "is_current_state_steppable"_v))) + "] ";
  return f.ret();
}
// A step function that changes the machine in `fsm` to "B" on its record's second step.
KFL_FN(kfl_Script_t_fsm_step_to_b) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Note(f, self, "step", argc, argv);
  // The argument is the step count, which starts at 0, so 1 means the second step. The change
  // happens while the machine's own step call is still running.
  if (kfl::eq(a[0], 1.0)) f.call_on(f.global("fsm"_v), "set_state"_v, S("B"));
  return f.ret();
}

// An enter function that changes the machine in `fsm` on to "B" at once.
KFL_FN(kfl_Script_t_fsm_enter_to_b) {
  kfl::Frame f(code, self, other, result);
  Note(f, self, "enter", argc, argv);
  // This set_state runs inside the one that is entering the present state, so the inner change
  // finishes first and the outer call resumes with "B" already current.
  f.call_on(f.global("fsm"_v), "set_state"_v, S("B"));
  return f.ret();
}

class Fsm : public containers_testing::Containers {
 protected:
  void SetUp() override {
    Builtins_Register_TimeSources();
    h.AddGlobalScriptEntry("kfl_GlobalScript_FiniteStateMachine");
    Containers::SetUp();
    TimeSource_Init();
    // Some tests end with records they have not taken, and those would otherwise show up in the
    // next test's first Take.
    Recorded().clear();
    // Predicate is given the part of the function name that follows "kfl_Script_t_".
    enter = Predicate("fsm_enter");
    leave = Predicate("fsm_leave");
    step = Predicate("fsm_step");
    draw = Predicate("fsm_draw");
  }
  void TearDown() override {
    TimeSource_Shutdown();
    Containers::TearDown();
  }
  // A new machine, also in the global `fsm` for the probes.
  Value Machine(const char* constructor, std::vector<Value> args = {}) {
    Value m = New(constructor, args);
    // The state functions reach their machine through this global, so they act on the machine made
    // last. A test that makes a second machine redirects them to it.
    SetGlobal("fsm", m);
    return m;
  }
  // Adds states (or substates) with the recording enter and leave functions and, when asked, step.
  void Add(const Value& m, const char* method, std::vector<const char*> names, bool steps) {
    // An undefined step makes the state not steppable, which is different from a step function
    // that does nothing.
    for (const char* n : names) Call(m, method, {S(n), enter, steps ? step : Value(), leave});
  }
  // What the calls since the last Take recorded.
  std::string Take() {
    std::string out = Recorded();
    Recorded().clear();
    return out;
  }
  // One frame of the runner's time-source stage.
  void Frames(int n) {
    // The argument is in microseconds: 16667 is about one sixtieth of a second. Sources that count
    // in frames advance by one per call, whatever the amount.
    for (int i = 0; i < n; ++i) TimeSource_UpdateGlobal(16667);
  }
  bool Exists(const Value& id) { return kfl::truthy(Builtin("time_source_exists", {id})); }

  Value enter, leave, step, draw;
};

TEST_F(Fsm, ChangesOfStateCallLeaveBeforeEnterWithTheNamesThePartsGive) {
  Value m = Machine("FiniteStateMachine");
  EXPECT_EQ(Show(Call(m, "get_debug_text")), "\nCurrent state: undefined\nPrev. state: undefined\nNum states: 0");
  // With no state set, going to undefined is no change and answers false. Going back answers false
  // too, since the previous state is also undefined.
  EXPECT_EQ(Show(Call(m, "set_state", {Value()})), "false");
  EXPECT_EQ(Show(Call(m, "_set_state_previous")), "false");
  // The probe serves as both enter and leave, so the machine's fields are seen from inside each
  // half of a change.
  Call(m, "add_state", {S("A"), Predicate("fsm_probe"), step, Predicate("fsm_probe")});
  Add(m, "add_state", {"B"}, false);
  EXPECT_EQ(Show(Call(m, "set_state", {S("A")})), "true");
  // By the time enter runs, the name and the steppable flag already belong to the new state.
  EXPECT_EQ(Take(), "A.probe(undefined) [A|undefined|1] ");
  Call(m, "step");
  EXPECT_EQ(Take(), "A.step() ");
  EXPECT_EQ(Show(Call(m, "set_state", {S("A")})), "false");
  Call(m, "set_state", {S("B")});
  // During leave the previous name is already A while the current name is still A. The previous
  // name is thus written before leave is called, and the current name after it.
  EXPECT_EQ(Take(), "A.probe(B) [A|A|1] B.enter(A) ");
  Call(m, "step");
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(Show(Call(m, "_set_state_previous")), "true");
  EXPECT_EQ(Take(), "B.leave(A) A.probe(B) [A|B|1] ");
  // Taking the step function from the current state acts at once: the following step records
  // nothing, and the leave probe shows the flag as 0.
  Call(m, "set_state_step", {S("A"), Value()});
  Call(m, "step");
  Call(m, "set_state", {Value()});
  EXPECT_EQ(Take(), "A.probe(undefined) [A|A|0] ");
  EXPECT_TRUE(kfl::is_undefined(Member(m, "state")));
  EXPECT_EQ(Show(Call(m, "get_debug_text")), "\nCurrent state: undefined\nPrev. state: A\nNum states: 2");
  // Default functions, duplicates and removal.
  Call(m, "add_state", {S("C")});
  Call(m, "set_state", {S("C")});
  Call(m, "set_state", {S("B")});
  EXPECT_EQ(Take(), "B.enter(C) ");
  EXPECT_EQ(Error(m, "add_state", {S("B")}), "ERROR FiniteStateMachine.add_state: State with name already exists: B");
  EXPECT_EQ(Show(Call(m, "remove_state", {S("Z")})), "false");
  // Removing the current state calls no leave function. It clears the current name but keeps the
  // previous one, so the two texts joined below read "undefined" and "C".
  EXPECT_EQ(Show(Call(m, "remove_state", {S("B")})), "true");
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(Show(Member(m, "state_name")) + Show(Member(m, "state_prev_name")), "undefinedC");
  // An unknown name: the old state is left first, then the member read fails.
  Call(m, "set_state", {S("A")});
  Take();
  // Only some error is asked for, not its wording. The checks after it pin what the failed change
  // leaves behind: A has been left and the current name is already the unknown one.
  EXPECT_NE(Error(m, "set_state", {S("nowhere")}), "(no error)");
  EXPECT_EQ(Take(), "A.probe(nowhere) [A|A|0] ");
  EXPECT_EQ(Show(Member(m, "state_name")), "nowhere");
}

TEST_F(Fsm, TheMachineWithSubstatesLeavesAndEntersInOrder) {
  Value m = Machine("FiniteStateMachineParent");
  EXPECT_EQ(Show(Call(m, "get_debug_text")),
            "\nCurrent state: undefined/undefined\nPrev. state: undefined/undefined\nNum states: 0\nNum substates: 0");
  Add(m, "add_state", {"A", "B"}, true);
  Add(m, "add_substate", {"a", "b"}, true);
  EXPECT_EQ(Error(m, "add_substate", {S("a")}), "ERROR FiniteStateMachineParent.add_substate: Subtate with name already exists: a");
  Call(m, "set_state_ext", {S("A"), S("a")});
  Take();
  Call(m, "set_state_ext", {S("B"), S("b")});
  // The state's leave and enter both come before the substate's pair. It is not a nested unwinding
  // in which the substate would be left first.
  EXPECT_EQ(Take(), "A.leave(B) B.enter(A) a.leave(b) b.enter(a) ");
  EXPECT_EQ(Show(Call(m, "set_state_ext", {S("B"), S("b")})), "false");
  // The substate name stays b, but a change of state still leaves and enters it, and both calls
  // get its own name as the other side.
  Call(m, "set_state_ext", {S("A"), S("b")});
  EXPECT_EQ(Take(), "B.leave(A) A.enter(B) b.leave(b) b.enter(b) ");
  Call(m, "step");
  EXPECT_EQ(Take(), "A.step() b.step() ");
  // The state is already A, yet the call answers true because it drops substate b. A itself is
  // neither left nor entered. The second call finds no substate to drop and answers false.
  EXPECT_EQ(Show(Call(m, "set_state", {S("A")})), "true");
  EXPECT_EQ(Take(), "b.leave(undefined) ");
  EXPECT_EQ(Show(Call(m, "set_state", {S("A")})), "false");
  Call(m, "set_state_ext", {S("B"), S("a")});
  Call(m, "set_state_ext", {S("A"), S("b")});
  Take();
  // Both halves go back together: from A/b to B/a, with A/b becoming the previous pair.
  EXPECT_EQ(Show(Call(m, "set_state_previous_ext")), "true");
  EXPECT_EQ(Take(), "A.leave(B) B.enter(A) b.leave(a) a.enter(b) ");
  EXPECT_EQ(Show(Call(m, "get_debug_text")), "\nCurrent state: B/a\nPrev. state: A/b\nNum states: 2\nNum substates: 2");
  // The substate steps only inside a steppable state.
  Call(m, "set_state_step", {S("B"), Value()});
  Call(m, "step");
  EXPECT_EQ(Take(), "");
}

TEST_F(Fsm, TheBasicMachineIsBornInItsStateAndRedefinesOthers) {
  Value m = Machine("FiniteStateMachineBasic", {S("land"), enter, step, leave});
  EXPECT_EQ(Show(Call(m, "get_debug_text")), "\nCurrent state: land\nNum states: 1");
  Call(m, "step");
  // The constructor makes "land" current without calling its enter function, or "land.enter()"
  // would stand before the step. This machine passes its state functions no arguments.
  EXPECT_EQ(Take(), "land.step() ");
  Add(m, "add_state", {"water"}, false);
  EXPECT_EQ(Show(Call(m, "set_state", {S("land")})), "false");
  Call(m, "set_state", {S("water")});
  Call(m, "step");
  EXPECT_EQ(Take(), "land.leave() water.enter() ");
  EXPECT_EQ(Error(m, "redefine_state", {S("sky")}), "ERROR FiniteStateMachineBasic.redefine_state: State with name does not exist: sky");
  EXPECT_EQ(Error(m, "redefine_state", {S("water"), Value(), step}),
            "ERROR FiniteStateMachineBasic.redefine_state: Cannot redefine the currently active state. Trying to redefine state with name 'water'");
  // An undefined or omitted function keeps the old one: land still records its enter, and later
  // its leave, while its step now records "draw".
  Call(m, "redefine_state", {S("land"), Value(), Predicate("fsm_draw")});
  Call(m, "set_state", {S("land")});
  Call(m, "step");
  EXPECT_EQ(Take(), "water.leave() land.enter() land.draw() ");
  // add_state under the current name replaces the table's record, not `state`; removing the
  // current state keeps that record, the one the next change leaves.
  Call(m, "add_state", {S("land"), enter, Value(), Predicate("fsm_draw")});
  EXPECT_EQ(Show(Call(m, "remove_state", {S("land")})), "true");
  Call(m, "step");
  Call(m, "set_state", {S("water")});
  EXPECT_EQ(Take(), "land.leave() water.enter() ");
}

TEST_F(Fsm, TheTimedMachineCountsItsSteps) {
  Value m = Machine("FiniteStateMachineTimed");
  Call(m, "add_state", {S("A"), enter, Predicate("fsm_step_to_b"), leave});
  Add(m, "add_state", {"B"}, true);
  Add(m, "add_substate", {"a"}, true);
  Call(m, "set_state_ext", {S("A"), S("a")});
  // With no earlier state, this machine passes enter the state's own name, where the plain machine
  // passes undefined.
  EXPECT_EQ(Take(), "A.enter(A) a.enter(a) ");
  for (int i = 0; i < 3; ++i) Call(m, "step");
  // A changes to B in its second step: B's first step then gets 1.
  EXPECT_EQ(Take(), "A.step(0) a.step(0) A.step(1) A.leave(B) B.enter(A) a.leave(undefined) B.step(1) ");
  // B stays current and is not entered again, but adding the substate restarts both counts, so B's
  // next step gets 0.
  Call(m, "set_state_ext", {S("B"), S("a")});
  Call(m, "step");
  Call(m, "step");
  EXPECT_EQ(Take(), "a.enter(a) B.step(0) a.step(0) B.step(1) a.step(1) ");
  EXPECT_EQ(Show(Call(m, "set_state_ext", {S("B"), S("a")})), "false");
  // Two texts joined, "2" and "2": both counts stand at two steps, and the refused change just
  // before did not reset them.
  EXPECT_EQ(Show(Member(m, "state_duration")) + Show(Member(m, "substate_duration")), "22");
}

TEST_F(Fsm, AStateEnteredFromAnEnterFunctionSteps) {
  // A without a step hands over to B, which steps, from its enter: B steps, whichever call made it
  for (const char* machine : {"FiniteStateMachineParent", "FiniteStateMachineTimed"}) {
    SCOPED_TRACE(machine);
    for (const char* change : {"set_state", "set_state_ext"}) {
      SCOPED_TRACE(change);
      Value m = Machine(machine);
      Call(m, "add_state", {S("A"), Predicate("fsm_enter_to_b")});
      Add(m, "add_state", {"B"}, true);
      Call(m, change, {S("A")});
      // If the outer change set the flag from A after A's enter returned, it would read false here
      // although B is current and has a step function.
      EXPECT_EQ(Show(Member(m, "state_name")) + " " + Show(Member(m, "is_current_state_steppable")), "B true");
      Call(m, "step");
      const std::string taken = Take();
      // A search rather than a full comparison, since the timed machine passes a count to step and
      // the other passes nothing.
      EXPECT_NE(taken.find("B.step("), std::string::npos) << taken;
      // and a state without a step entered plainly still does not step
      Call(m, change, {S("A")});
      Call(m, "add_state", {S("C")});
      Call(m, change, {S("C")});
      EXPECT_EQ(Show(Member(m, "is_current_state_steppable")), "false");
    }
  }
}

TEST_F(Fsm, TheDrawableMachineDrawsStateThenSubstate) {
  Value m = Machine("FiniteStateMachineParentDrawable");
  // The message comes from the record's constructor, not from the machine. The failed call stores
  // nothing, so adding A next does not count as a duplicate.
  EXPECT_EQ(Error(m, "add_state_ext", {S("A"), enter, step, leave}), "ERROR FiniteStateDrawable: Drawing function is required!");
  Call(m, "add_state_ext", {S("A"), enter, step, leave, draw});
  Add(m, "add_substate", {"a"}, false);
  // No drawing function is given here either, yet the duplicate is what gets reported: the name is
  // checked before the record is built.
  EXPECT_EQ(Error(m, "add_state_ext", {S("A")}), "ERROR FiniteStateMachineParentDrawable.add_state_ext: State with name already exists: A");
  Call(m, "add_substate_ext", {S("b"), Value(), Value(), Value(), draw});
  EXPECT_EQ(Error(m, "add_substate_ext", {S("b"), Value(), Value(), Value(), draw}),
            "ERROR FiniteStateMachineParentDrawable.add_substate_ext: Subtate with name already exists: b");
  // A drawable substate without a state: what this draw records is thrown away by the Take below.
  Call(m, "set_state_ext", {Value(), S("b")});
  Call(m, "draw");
  Call(m, "set_state_ext", {S("A"), S("a")});
  Take();
  Call(m, "draw");
  EXPECT_EQ(Take(), "A.draw() ");
  Call(m, "set_substate_draw", {S("a"), draw});
  // Going to b and back makes the machine select a afresh after it was given its drawing function.
  Call(m, "set_state_ext", {S("A"), S("b")});
  Call(m, "set_state_ext", {S("A"), S("a")});
  Take();
  Call(m, "draw");
  EXPECT_EQ(Take(), "A.draw() a.draw() ");
  // Without a function, the call puts a plain record in the table in place of the drawable one,
  // carrying over the enter function.
  Call(m, "set_state_draw", {S("A")});
  Value plain = Builtin("struct_get", {Member(m, "states"), S("A")});
  EXPECT_EQ(Show(Builtin("instanceof", {plain})), "FiniteState");
  EXPECT_EQ(Show(Member(plain, "func_enter")), Show(enter));
}

TEST_F(Fsm, TheFileBindsItsTenConstructorsUnbound) {
  for (const char* name : {"FiniteStateMachineBasic", "FiniteStateMachine", "FiniteStateMachineParent",
                           "FiniteStateMachineTimed", "FiniteStateMachineParentDrawable", "FiniteStateMachineTS",
                           "FiniteStateMachineTSParent", "FiniteState", "FiniteStateDrawable", "FiniteStateTimed"}) {
    Value fn = Member(GlobalValue(), name);
    EXPECT_EQ(Show(Builtin("is_method", {fn})), "true") << name;
    // Unbound means that the method holds no instance of its own.
    EXPECT_EQ(Show(Builtin("method_get_self", {fn})), "undefined") << name;
  }
  Value s = New("FiniteState", {S("x")});
  EXPECT_EQ(Show(Call(s, "is_state_drawable")), "false");
  EXPECT_EQ(Show(Call(New("FiniteStateDrawable", {S("x"), Value(), Value(), Value(), draw}), "is_state_drawable")), "true");
}

TEST_F(Fsm, TimeSourceMachinesTickWithTheTimeInState) {
  for (double period : {1.0, 3.0}) {
    Value m = Machine("FiniteStateMachineTS", {period});
    // Before the source has run, no period is complete and a whole one is left, so the time reads
    // 0 - 3 = -3 for period 3.
    EXPECT_EQ(Show(Call(m, "get_debug_text")),
              "\nCurrent state: undefined\nPrev. state: undefined\nNum states: 0\nTime in state: " + Show(Value(-period)));
    Add(m, "add_state", {"A", "B"}, true);
    Call(m, "set_state", {S("A")});
    // Long enough for three ticks. With period 3, nine frames give ticks after frames 3, 6 and 9,
    // which get 0, 3 and 6: each tick gets the time at which its period began.
    Frames(static_cast<int>(3 * period));
    const std::string p = Show(Value(period)), p2 = Show(Value(2 * period));
    EXPECT_EQ(Take(), "A.enter(A) A.step(0) A.step(" + p + ") A.step(" + p2 + ") ");
    Call(m, "set_state", {S("B")});
    const std::string text = Show(Call(m, "get_debug_text"));
    // The change resets the time at once, before another frame has run.
    EXPECT_EQ(text.substr(text.find("\nTime")), "\nTime in state: " + Show(Value(-period)));
    Frames(static_cast<int>(period));
    // The time-source machine passes enter the name being entered, B, and not the name of the
    // state left.
    EXPECT_EQ(Take(), "A.leave(B) B.enter(B) B.step(0) ");
    Call(m, "set_state_step", {S("B"), Value()});
    // Six frames are six periods of 1 or two of 3, so a source still running would have ticked in
    // either round.
    Frames(6);
    EXPECT_EQ(Take(), "");
    // Read before the cleanup, so that the source can still be asked for by its id afterwards.
    Value id = Member(m, "ts_state_step");
    Call(m, "cleanup");
    EXPECT_FALSE(Exists(id));
  }
}

TEST_F(Fsm, TheTimeSourceMachineWithSubstatesDrivesBothSources) {
  Value m = Machine("FiniteStateMachineTSParent");
  EXPECT_EQ(Show(Call(m, "get_debug_text")),
            "\nCurrent state: undefined/undefined\nPrev. state: undefined/undefined\nNum states: 0\nNum substates: 0"
            "\nTime in state: -1/-1");
  Add(m, "add_state", {"A", "B"}, true);
  Add(m, "add_substate", {"a", "b"}, true);
  Call(m, "set_state_ext", {S("A"), S("a")});
  Frames(3);
  // In each frame the state ticks before its substate. The state's step gets its time and the
  // substate's name, the substate's step just its own time.
  EXPECT_EQ(Take(), "A.enter(A) a.enter(a) A.step(0,a) a.step(0) A.step(1,a) a.step(1) A.step(2,a) a.step(2) ");
  // Another substate: the state's time goes on, the substate's starts again.
  Call(m, "set_state_ext", {S("A"), S("b")});
  Frames(1);
  EXPECT_EQ(Take(), "a.leave(b) b.enter(b) A.step(3,b) b.step(0) ");
  EXPECT_EQ(Show(Call(m, "set_state_ext", {S("A"), S("b")})), "false");
  // Another state with the same substate leaves and enters it again.
  Call(m, "set_state_ext", {S("B"), S("b")});
  Frames(1);
  EXPECT_EQ(Take(), "A.leave(B) B.enter(B) b.leave(b) b.enter(b) B.step(0,b) b.step(0) ");
  // Dropping the substate leaves B's time running, so its next tick gets 1, with undefined as the
  // substate's name.
  EXPECT_EQ(Show(Call(m, "set_state", {S("B")})), "true");
  Frames(1);
  EXPECT_EQ(Take(), "b.leave(undefined) B.step(1,undefined) ");
  EXPECT_EQ(Show(Call(m, "set_state", {S("B")})), "false");
  Value ids[] = {Member(m, "ts_state_step"), Member(m, "ts_substate_step")};
  Call(m, "cleanup");
  EXPECT_FALSE(Exists(ids[0]));
  EXPECT_FALSE(Exists(ids[1]));
}

TEST_F(Fsm, ATimedStateTicksFromItsOwnSource) {
  Value s = New("FiniteStateTimed", {S("t"), enter, step, leave});
  // No machine is involved: the record's enter starts its source and its leave stops it. The two
  // frames after leave record nothing, and entering again counts from 0.
  Call(s, "enter", {S("x")});
  Frames(2);
  Call(s, "leave", {S("y")});
  Frames(2);
  Call(s, "enter", {Value()});
  Frames(1);
  EXPECT_EQ(Take(), "t.enter(x) t.step(0) t.step(1) t.leave(y) t.enter(undefined) t.step(0) ");
  Value id = Member(s, "ts_state");
  Call(s, "cleanup");
  EXPECT_FALSE(Exists(id));
}

TEST_F(Fsm, TheElapsedTimeIsCompletedPeriodsLessTheTimeLeft) {
  // The default function of a plain state serves as a callback that records nothing.
  Value nothing = Member(New("FiniteState"), "default_func");
  Value method = script_method::Of("kfl_Script_scr_time_source_get_time_elapsed");
  auto Elapsed = [&](const Value& id) {
    Value out;
    // The temporary vector lives until the end of the full expression, so the argument array stays
    // valid throughout the call.
    h.Guard("elapsed", [&] { CallMethodValue(G(), G(), out.raw(), 1, method.raw(), std::vector<RValue*>{const_cast<RValue*>(id.raw())}.data()); });
    return Show(out);
  };
  // Frames: period 3, started, seven frames on: two periods and one frame of the third.
  Value frames = Builtin("time_source_create", {1.0, 3.0, 1.0, nothing, Array(), -1.0});
  EXPECT_EQ(Elapsed(frames), "-3");
  Builtin("time_source_start", {frames});
  Frames(7);
  // Two completed periods are 6 frames and the third has 2 left: 6 - 2 = 4. A running source thus
  // reads one period less than the 7 frames that passed.
  EXPECT_EQ(Elapsed(frames), "4");
  // Seconds: period 2, three periods and 1.5 s of the fourth on (0.5 s left).
  Value seconds = Builtin("time_source_create", {1.0, 2.0, 0.0, nothing, Array(), -1.0});
  Builtin("time_source_start", {seconds});
  // 75 updates of 0.1 s make 7.5 s. Three periods are 6 s, less the 0.5 s left gives 5.5.
  for (int i = 0; i < 75; ++i) TimeSource_UpdateGlobal(100000);
  EXPECT_EQ(Elapsed(seconds), "5.5");
  // Three periods of three frames that all ran: the whole time counted.
  Value once = Builtin("time_source_create", {1.0, 3.0, 1.0, nothing, Array(), 3.0});
  Builtin("time_source_start", {once});
  // The source ends after nine frames. The three frames beyond that add nothing, and no time is
  // left to subtract.
  Frames(12);
  EXPECT_EQ(Elapsed(once), "9");
  // A built-in source answers undefined: the product fails.
  bool failed = false;
  // Called without the guard used above, so that the exception reaches this handler, which has to
  // finish the catch in the runner as well.
  try {
    Value out;
    CallMethodValue(G(), G(), out.raw(), 1, method.raw(), std::vector<RValue*>{Value(1.0).raw()}.data());
  } catch (const ZQKFLException&) {
    Exception_FinishCatch();
    failed = true;
  }
  EXPECT_TRUE(failed);
}

TEST_F(Fsm, ReplacingTheCurrentStepFunctionKeepsTheTimeCounting) {
  Value m = Machine("FiniteStateMachineTSParent");
  Add(m, "add_state", {"A"}, false);
  Add(m, "add_substate", {"a"}, true);
  Call(m, "set_state_ext", {S("A"), S("a")});
  Frames(2);
  // Without a step function the substate's time stands still. After three silent frames the new
  // function gets 2, which is neither a restart at 0 nor the 5 that running on would give.
  Call(m, "set_substate_step", {S("a"), Value()});
  Frames(3);
  EXPECT_EQ(Take(), "A.enter(A) a.enter(a) a.step(0) a.step(1) ");
  Call(m, "set_substate_step", {S("a"), draw});
  Frames(1);
  EXPECT_EQ(Take(), "a.draw(2) ");
  // A state without a step function leaves its source idle.
  EXPECT_EQ(Show(Call(m, "get_debug_text")).substr(Show(Call(m, "get_debug_text")).find("\nTime")), "\nTime in state: -1/2");
  Call(m, "cleanup");
  Value ts = Machine("FiniteStateMachineTS");
  Add(ts, "add_state", {"A"}, true);
  Call(ts, "set_state", {S("A")});
  Frames(2);
  // Swapping one step function for another mid-state does not restart the source: the ticks run 0,
  // 1, then 2 in the new function.
  Call(ts, "set_state_step", {S("A"), draw});
  Frames(1);
  // Going to no state stops the source, so the two frames that follow leave no record.
  Call(ts, "set_state", {Value()});
  Frames(2);
  EXPECT_EQ(Take(), "A.enter(A) A.step(0) A.step(1) A.draw(2) A.leave(undefined) ");
  Call(ts, "cleanup");
}

TEST_F(Fsm, ADrawFunctionGivenToADrawableRecordChangesItInPlace) {
  Value m = Machine("FiniteStateMachineParentDrawable");
  Call(m, "add_state_ext", {S("A"), Value(), Value(), Value(), draw});
  Call(m, "set_state", {S("A")});
  // Taken before the change, so the pointer comparison below can tell an edited record from a
  // replaced one. The current state and the table entry must stay one object for draw to use the
  // new function at once.
  Value record = Member(m, "state");
  Call(m, "set_state_draw", {S("A"), step});
  Call(m, "draw");
  EXPECT_EQ(Take(), "A.step() ");
  EXPECT_EQ(Builtin("struct_get", {Member(m, "states"), S("A")}).raw()->m_pObj, record.raw()->m_pObj);
  Add(m, "add_state", {"B"}, false);
  // B's record is plain and no function is given, so it stays a plain one.
  Call(m, "set_state_draw", {S("B")});
  EXPECT_EQ(Show(Builtin("instanceof", {Builtin("struct_get", {Member(m, "states"), S("B")})})), "FiniteState");
}

}  // namespace FiniteStateMachine_test
