// The compiled-function frame: arguments, try/catch/throw, constructors and their method
// binding, instanceof, with, the string constants and a compiled script's test stand-in; written
// in the game's own shape.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "game/support/ScriptSwapTestSupport.h"
#include "game/support/kfl.h"
#include "library/LibraryBuiltins.h"
#include "runtime/memory/GCOwnerStack.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/LanguageRuntime.h"
#include "script/ScriptCall.h"
#include "script/ScriptException.h"
#include "script/Variables.h"
#include "testing/ScriptTestSupport.h"

namespace Frame_test {

// A member read passed straight into a call: the proxy keeps the value it read to the end of the
// statement, past the call.
static_assert(std::is_constructible_v<kfl::Arg, const kfl::Member&>);
// Both asserts are settled while compiling, so a change to Arg's constructors that drops either
// conversion stops the build here.
static_assert(std::is_constructible_v<kfl::Arg, const kfl::Value&>);

// ---------------------------------------------------------------- arguments: t_args(a, b, c)
KFL_FN(kfl_Script_t_args) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The test passes one argument, so a[1] and a[2] lie past argc; Args has to answer undefined for
  // them instead of reading beyond the end of argv.
  return f.ret(kfl::is_undefined(a[1]) && kfl::is_undefined(a[2]));
}

// t_argframe(a, b, c) writes its third parameter; answers the frame's size and that value.
KFL_FN(kfl_Script_t_argframe) {
  kfl::Frame f(code, self, other, result);
  // The 3 is the least number of slots, not a limit. One argument gives count 3 and 100 + 3 = 103;
  // five arguments give count 5 and 3 + 5 = 8.
  kfl::ArgFrame a(argc, argv, 3);
  // With a single argument argv has no third entry to write to, so this assignment needs the slot
  // that ArgFrame holds itself.
  if (kfl::is_undefined(a[2])) a[2] = 100.0;
  return f.ret(a[2] + a.count());
}

// ---------------------------------------------------------------- errors and throws
KFL_FN(kfl_Script_t_inner) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The tests reach this with int32(5), so both operands are integers and the division raises the
  // runtime's error instead of producing a value.
  return f.ret(a[0] / kfl::int32(0));  // "divide by zero" from here
}

// Has no try of its own: the error from t_inner passes straight through this frame, which must
// still show up as the middle entry of the stack trace.
KFL_FN(kfl_Script_t_outer) {
  kfl::Frame f(code, self, other, result);
  // Writes a member of self before the failing call, so the error unwinds a function that has
  // already done part of its work.
  f["t_partial"_v] = 1.0;
  return f.ret(f.script(kfl_Script_t_inner, kfl::int32(5)));
}

// try { t_outer() } catch (e) { return e }
KFL_FN(kfl_Script_t_try) {
  kfl::Frame f(code, self, other, result);
  // Declared ahead of the try block because the handler uses it: a Try made inside the block would
  // be destroyed before the catch clause runs.
  kfl::Try t;
  try {
    f.script(kfl_Script_t_outer);
  } catch (const ZQKFLException& ex) {
    // Turns the C++ exception into the value a script's catch would see. For a runtime error that
    // is an error struct with message, script and stacktrace members.
    kfl::Value e = t.caught(ex);
    return f.ret(e);
  }
  return f.ret();
}

// try { throw "thrown" } catch (e) { return e }
// t_member_of(target, which): target.t_m = 1 (which 0), target.t_m (1), target.t_m[0] = 1 (2),
// target.t_m[0] (3); answers what a read gave.
KFL_FN(kfl_Script_t_member_of) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Even values write and odd ones read. The test picks the message it expects with which % 2, so
  // an added case has to keep that pairing.
  const int32_t which = kfl::to_int(a[1]);
  if (which == 0) f.set(a[0], "t_m"_v, 1.0);
  if (which == 1) return f.ret(f.get(a[0], "t_m"_v));
  if (which == 2) f.set_elem(a[0], "t_m"_v, 0, 1.0);
  if (which == 3) return f.ret(f.get_elem(a[0], "t_m"_v, 0));
  return f.ret();
}

// t_controller(value): global.t_controller read, as a script reads a controller it needs; with an
// argument, the global is set first
KFL_FN(kfl_Script_t_controller) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Looks at argc and not at the value, so an undefined passed on purpose would still be stored.
  // It also keeps a[0] unread when the test calls with a null argv.
  if (argc > 0) f.set_global("t_controller"_v, a[0]);
  // A plain global read would not do here: this one raises the "not set before reading it" error
  // while the global has no value yet.
  return f.ret(f.global_set_before("t_controller"_v));
}

KFL_FN(kfl_Script_t_throw) {
  kfl::Frame f(code, self, other, result);
  kfl::Try t;
  try {
    // A script's throw travels as the same exception type as a runtime error, so one form of
    // handler serves both. What caught returns differs: here it is the string itself, with no
    // error struct around it.
    kfl::throw_value("thrown"_s);
  } catch (const ZQKFLException& ex) {
    return f.ret(t.caught(ex));
  }
  return f.ret();
}

// ---------------------------------------------------------------- constructors: Shape(name) with area and describe; Square(side) : Shape("square")
KFL_FN(kfl_Script_anon_Shape_area) {
  kfl::Frame f(code, self, other, result);
  return f.ret(0.0);
}

KFL_FN(kfl_Script_anon_Shape_describe) {
  kfl::Frame f(code, self, other, result);
  // area is looked up by name on self, not called as a C++ function, and that is what lets an
  // override win. A Square of side 3 answers "square:9" although this function belongs to Shape; a
  // plain Shape named "blob" answers "blob:0".
  return f.ret(f["name"_v] + ":"_s + f.builtin("string"_b, f.call_on(self, "area"_v)));
}

KFL_CTOR(kfl_Script_Shape) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Links the new struct to Shape's statics, where the methods live. When Square runs this as its
  // parent, the link is only provisional: Square's inherit() then puts its own statics in between.
  f.set_prototype_to_statics();
  // The methods go into the constructor's statics, not into each struct, and only on the first
  // construction; later ones find them there and keep the same method objects.
  f.bind_methods({{"area"_v, kfl_Script_anon_Shape_area}, {"describe"_v, kfl_Script_anon_Shape_describe}});
  f["name"_v] = a[0];
  return f.ret();
}

KFL_FN(kfl_Script_anon_Square_area) {
  kfl::Frame f(code, self, other, result);
  // For side 3 this gives 9, the number describe prints. Both reads go to self, so it works only
  // on a struct that Square has filled in.
  return f.ret(f["side"_v] * f["side"_v]);
}

KFL_CTOR(kfl_Script_Square) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The parent runs first, on the same struct, and sets name to "square". It also binds Shape's
  // methods, even if no Shape was ever constructed by itself.
  f.script(kfl_Script_Shape, "square"_s);
  // Must follow the parent call, which leaves the struct on Shape's statics. Afterwards the chain
  // is struct, Square's statics, Shape's statics.
  f.inherit();
  // This area sits one step nearer to the struct than Shape's, so a lookup by name meets it first;
  // describe is still found in Shape's statics.
  f.bind_methods({{"area"_v, kfl_Script_anon_Square_area}});
  f["side"_v] = a[0];
  return f.ret();
}

KFL_FN(kfl_Script_t_new_square) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // make takes the constructor's code record, while f.script takes the function itself.
  return f.ret(f.make(kfl_Script_Square_code, a[0]));
}

KFL_BODY(kfl_GlobalScript_t_shapes) {
  kfl::BodyFrame f(code, self, other, result);
  // Puts the constructor into the global Shape, from where a test later takes it to construct a
  // Shape without going through Square.
  f.bind_global("Shape"_v, kfl_Script_Shape, kfl::BodyFrame::Unbound);
  f.bind_global("Square"_v, kfl_Script_Square, kfl::BodyFrame::Unbound);
  f.bind_global("t_new_square"_v, kfl_Script_t_new_square, kfl::BodyFrame::Bound);
  return f.ret();
}

// ---------------------------------------------------------------- with: the tags of the objects visited, in order
KFL_FN(kfl_Script_t_with) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value visits = ""_s;
  // While w lives, f's self is the object being visited, so each round adds two letters: that
  // object's tag, then the tag of other. A target that matches nothing gives no rounds and leaves
  // the text before the bar empty.
  for (kfl::With w(f, a[0]); w.next();) {
    visits += f["tag"_v];
    visits += f.get(other, "tag"_v);
  }
  // w ended with the loop, so these reads show whether self and other were put back; a self left
  // on the last target would put its tag after the bar in place of G.
  return f.ret(visits + "|"_s + f["tag"_v] + f.get(other, "tag"_v));
}

// try { with (target) throw "x" } catch (e) {}  then the tags of self and other
KFL_FN(kfl_Script_t_with_throw) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Try t;
  try {
    for (kfl::With w(f, a[0]); w.next();) {
      // Leaves the loop during the first visit, so w.next() never gets to answer false; self and
      // other can only be restored by w's destruction while the exception unwinds.
      kfl::throw_value(f["tag"_v]);
    }
  } catch (const ZQKFLException& ex) {
    kfl::Value e = t.caught(ex);
  }
  return f.ret(f["tag"_v] + f.get(other, "tag"_v));
}

// ---------------------------------------------------------------- statics, struct literals, array literals, events
// t_count(): static calls = 10; calls += 1; return calls
KFL_FN(kfl_Script_t_count) {
  kfl::Frame f(code, self, other, result);
  // Holds only until the mark below is set. The first call stores 10 and answers 11, the next ones
  // 12 and 13; without the guard every call would start from 10 again.
  if (f.first_run()) f.set_static("calls"_v, 10.0);
  f.mark_bound();
  f.set_static("calls"_v, f.get_static("calls"_v) + 1.0);
  return f.ret(f.get_static("calls"_v));
}

// The function of the literal { a: ..., b: ... } in t_literal.
KFL_LITERAL(kfl_Script____struct___1_t_literal) {
  kfl::Frame f(code, self, other, result);
  // Pairs names with arguments by position: the first argument becomes a, the second b.
  f.fields(argc, argv, "a"_v, "b"_v);
  return f.ret();
}

// t_literal(x): return { a: x, b: "bee" }
KFL_FN(kfl_Script_t_literal) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The values after the name must stand in the order in which the literal's function lists its
  // fields. t_literal(4) gives a = 4 and b = "bee".
  return f.ret(f.literal(kfl_Script____struct___1_t_literal_code, "___struct___1"_v, a[0], "bee"_s));
}

// t_arrays(): [ [1, 2], [3] ]
KFL_FN(kfl_Script_t_arrays) {
  kfl::Frame f(code, self, other, result);
  // Each inner array is made in a statement of its own, which fixes their order; C++ leaves open
  // the order in which the arguments of one call are evaluated.
  kfl::Value first = f.array(1.0, 2.0);
  kfl::Value second = f.array(3.0);
  return f.ret(f.array(first, second));
}

// t_scratch(n): [[0, 0, 0], [1, 1, 1], ...], n corners; global t_kept is the last scratch
// array, each step's replacing the one before.
KFL_FN(kfl_Script_t_scratch) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value list = f.builtin("array_create"_b, 0.0);
  // Starts as an array so that t_kept is given one even for n = 0, when the loop body never runs.
  kfl::Value kept = f.array(0.0, 0.0, 0.0);
  for (kfl::Value i = 0.0; kfl::lt(i, a[0]); ++i) {
    // Three elements, each holding i. This is the scratch array: no list takes it, and only kept
    // carries it past the end of the step.
    kfl::Value v = f.builtin("array_create"_b, 3.0, i);
    kfl::Value corner = f.array(i, i, i);
    // The list now holds the corner too, so it outlives the local that goes away at the end of
    // this step.
    f.builtin("array_push"_b, list, corner);
    // Lets go of the previous step's array, which nothing else holds by then. With n = 100, 99
    // scratch arrays are dropped this way and the last, filled with 99, remains.
    kept = v;
  }
  f.set_global("t_kept"_v, kept);
  return f.ret(list);
}

// Create event: the call stack as it runs, into a global.
KFL_EVENT(kfl_Object_t_obj_Create_0) {
  kfl::EventFrame f(code, self, other);
  // The stack is taken while the event's frame is still on it; once the function returns the frame
  // is gone, so the test reads this stored copy.
  f.set_global("t_event_stack"_v, f.builtin("debug_get_callstack"_b));
}

// ---------------------------------------------------------------- stand-ins: t_swap_caller(x) calls t_swap_real(x)
// Each answers x with its own mark: x + 1, x * 10, -x.
KFL_FN(kfl_Script_t_swap_real) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(a[0] + 1.0);
}
KFL_FN(kfl_Script_t_swap_outer) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(a[0] * 10.0);
}
KFL_FN(kfl_Script_t_swap_inner) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(-a[0]);
}
KFL_FN(kfl_Script_t_swap_caller) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.script(kfl_Script_t_swap_real, a[0]));
}

namespace {

// Answers a marker for other kinds, so a wrong kind fails the comparison with a readable message
// instead of being read as a string.
std::string Text(const RValue* v) { return RValue_GetKind(v) == VALUE_STRING ? kfl::text(kfl::Ref(v)) : "<not text>"; }

// GoogleTest makes a new fixture object for each test, so each has its own harness h, while the
// compiled code records and their bound marks are shared by the whole process.
class CompiledFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLanguageFunctions();
    RegisterScriptExceptionFunctions();
    Builtins_Register_Types();
    Builtins_Register_Strings();
    Builtins_Register_Arrays();
    // Registers every script and constructor on the list of code records under its own name, so a
    // new test function needs no entry here. Records of other kinds are passed over.
    for (kfl::Code* c = kfl::Code_First(); c; c = c->next) {
      if (c->kind == kfl::Kind::Script || c->kind == kfl::Kind::Constructor)
        h.AddScriptEntry(c->name(), c->kind == kfl::Kind::Constructor);
    }
    // Added by hand, since the loop above takes only scripts and constructors.
    h.AddGlobalScriptEntry("kfl_GlobalScript_t_shapes");
    // Clears marks left by an earlier test in this process; with them still set, constructors
    // would take their methods as bound already and leave this test's new statics empty.
    kfl::Code_ResetBound();
    ASSERT_TRUE(h.Prepare());
    h.SetErrorsThrow(true);
  }

  // Runs a script by its registered name. The pointers refer to the Values inside args, which last
  // until the call is over. Without a self the script runs on the global object, which the with
  // test relies on for its G tags.
  kfl::Value Call(const char* name, std::initializer_list<kfl::Value> args = {}, ZQObjectBase* self = nullptr) {
    std::vector<RValue*> pointers;
    for (const kfl::Value& v : args) pointers.push_back(const_cast<RValue*>(v.raw()));
    kfl::Value out;
    h.Call(name, out.raw(), static_cast<int>(pointers.size()), pointers.data(), self);
    return out;
  }
  // Look the object up again after Script_ForgetStatics: a pointer taken before it belongs to the
  // old run.
  ZQObjectBase* Statics(const char* script) {
    return GetFunctionStatics(kScriptIndexBase + Script_FindIndexByName(script));
  }
  std::string InstanceOf(const kfl::Value& v) {
    kfl::Value out;
    RValue* args[] = {const_cast<RValue*>(v.raw())};
    CallBuiltinByIndex(h.GlobalInstance(), h.GlobalInstance(), out.raw(), 1, Function_FindBuiltin("instanceof"), args);
    return Text(out.raw());
  }
  static void Tag(ZQObjectBase* o, const char* tag) { o->AddString("tag", tag, kRVEnumerable | kRVWritable); }

  CScriptHarness h{16, 256};
};

TEST_F(CompiledFrame, MissingArgumentsReadUndefinedAndAnArgFrameKeepsItsOwn) {
  EXPECT_EQ(kfl::truthy(Call("kfl_Script_t_args", {kfl::Value(1.0)})), true);
  kfl::Value first(2.0);
  EXPECT_EQ(kfl::real(Call("kfl_Script_t_argframe", {first})), 103) << "three values, the third defaulted";
  EXPECT_EQ(kfl::real(first), 2);
  EXPECT_EQ(kfl::real(Call("kfl_Script_t_argframe", {1.0, 2.0, 3.0, 4.0, 5.0})), 8) << "all five arguments kept";
}

TEST_F(CompiledFrame, RuntimeErrorTwoCallsDeepIsCaughtWithTheStateOfTheTry) {
  // Taken before the call, because an error caught inside must leave the runtime's stacks exactly
  // as an ordinary return would.
  const int ownerDepth = g_GCOwnerStack.m_count;
  ZQObjectBase* owner = g_pCurrentArrayOwner;
  kfl::Value e = Call("kfl_Script_t_try");
  EXPECT_EQ(g_pCallStackHead, nullptr);
  EXPECT_EQ(g_pCurrentArrayOwner, owner);
  EXPECT_EQ(g_GCOwnerStack.m_count, ownerDepth);
  // Asserted, not merely expected: the next lines read m_pObj and follow it, which has meaning
  // only for a struct.
  ASSERT_TRUE(Exception_IsErrorStruct(e.raw()));
  ZQObjectBase* s = e.raw()->m_pObj;
  EXPECT_EQ(Text(s->FindSlotByName("message")), "divide by zero");
  EXPECT_EQ(Text(s->FindSlotByName("script")), "kfl_Script_t_inner");
  const RValue* trace = s->FindSlotByName("stacktrace");
  ASSERT_EQ(RValue_GetKind(trace), static_cast<uint32_t>(VALUE_ARRAY));
  // The innermost call comes first: t_inner, t_outer, then t_try, the function that catches.
  ASSERT_EQ(trace->m_pArray->Length(), 3);
  const std::string inner = Text(trace->m_pArray->At(0)), outer = Text(trace->m_pArray->At(1));
  // rfind with position 0 can only match at the very start, so it serves as a prefix test and
  // leaves the line number open.
  EXPECT_EQ(inner.rfind("kfl_Script_t_inner (line ", 0), 0u) << inner;
  EXPECT_EQ(outer.rfind("kfl_Script_t_outer (line ", 0), 0u) << outer;
  EXPECT_EQ(Text(trace->m_pArray->At(2)).rfind("kfl_Script_t_try (line ", 0), 0u);
  EXPECT_NE(inner, "kfl_Script_t_inner (line 0)") << "the line of the failing statement";
}

TEST_F(CompiledFrame, AMemberOfATargetThatNamesNothingIsAnError) {
  // Undefined (a missing struct entry) and a string name nothing: each access is the script's
  // error, as the byte code reports it, where the lookup alone answered false and went on.
  const std::string get = "Unable to get variable t_m from object ", set = "Unable to set variable t_m on object ";
  for (const kfl::Value& target : {kfl::Value(), kfl::Value("text"_s)}) {
    for (int which = 0; which < 4; ++which) {
      kfl::Value w(static_cast<double>(which));
      RValue* args[] = {const_cast<RValue*>(target.raw()), w.raw()};
      const std::string error = h.CallForError("kfl_Script_t_member_of", 2, args);
      EXPECT_EQ(error.rfind(which % 2 ? get : set, 0), 0u) << which << ": " << error;
    }
  }
}

TEST_F(CompiledFrame, AControllerReadBeforeItIsSetIsTheRuntimesError) {
  const std::string error = h.CallForError("kfl_Script_t_controller", 0, nullptr);
  EXPECT_EQ(error.rfind("Variable global.t_controller(", 0), 0u) << error;
  // The head checked above ends at the bracket and this tail begins at the comma, so the number
  // between them is left unchecked.
  const std::string tail = ", -2147483648) not set before reading it.";
  // Keeps the subtraction below from wrapping round: both sizes are unsigned.
  ASSERT_GE(error.size(), tail.size());
  EXPECT_EQ(error.substr(error.size() - tail.size()), tail) << error;
  EXPECT_EQ(g_pCallStackHead, nullptr);
  kfl::Value seven = kfl::int32(7);
  EXPECT_EQ(kfl::real(Call("kfl_Script_t_controller", {seven})), 7);
  EXPECT_EQ(kfl::real(Call("kfl_Script_t_controller")), 7) << "once set, read as it is";
}

TEST_F(CompiledFrame, AThrownStringArrivesAsItself) {
  kfl::Value e = Call("kfl_Script_t_throw");
  EXPECT_EQ(Text(e.raw()), "thrown");
  EXPECT_EQ(g_pCallStackHead, nullptr);
  kfl::Value five = kfl::int32(5);
  RValue* args[] = {five.raw()};
  EXPECT_EQ(h.CallForError("kfl_Script_t_inner", 1, args), "divide by zero") << "uncaught, it leaves the call";
  EXPECT_EQ(g_pCallStackHead, nullptr);
}

TEST_F(CompiledFrame, ASecondConstructionBindsNothingAgain) {
  kfl::Value a = Call("kfl_Script_t_new_square", {3.0});
  ZQObjectBase* shape = Statics("kfl_Script_Shape");
  ZQObjectBase* square = Statics("kfl_Script_Square");
  const RValue* area = square->FindSlotByName("area");
  ASSERT_NE(area, nullptr);
  // The object's identity is kept, not just its presence: binding again would put a different
  // method object into the slot.
  ZQObjectBase* firstMethod = area->m_pObj;
  kfl::Value b = Call("kfl_Script_t_new_square", {4.0});
  EXPECT_EQ(square->FindSlotByName("area")->m_pObj, firstMethod);
  EXPECT_EQ(a.raw()->m_pObj->m_pPrototype, square);
  EXPECT_EQ(square->m_pPrototype, shape);
  EXPECT_EQ(b.raw()->m_pObj->FindSlotByName("side")->m_real, 4);
}

// A game started again in the same process has new statics: methods and static initialisers
// go into them afresh, not skipped as bound in the run before.
TEST_F(CompiledFrame, ANewRunBindsAfreshIntoItsOwnStatics) {
  {
    // The inner block releases this struct before the statics it points to are forgotten.
    kfl::Value a = Call("kfl_Script_t_new_square", {3.0});
    EXPECT_EQ(kfl::real(Call("kfl_Script_t_count")), 11);
  }
  // Code_ResetBound is deliberately absent here: forgetting the statics has to be enough for both
  // the method binding and the count's initialiser to run again.
  Script_ForgetStatics();
  kfl::Value b = Call("kfl_Script_t_new_square", {4.0});
  ZQObjectBase* square = Statics("kfl_Script_Square");
  EXPECT_NE(square->FindSlotByName("area"), nullptr);
  EXPECT_EQ(b.raw()->m_pObj->m_pPrototype, square);
  EXPECT_EQ(kfl::real(Call("kfl_Script_t_count")), 11) << "the static initialiser ran again";
}

TEST_F(CompiledFrame, AChildBeforeItsParentBindsBothAndItsOverrideWins) {
  kfl::Value sq = Call("kfl_Script_t_new_square", {3.0});
  ZQObjectBase* shape = Statics("kfl_Script_Shape");
  ASSERT_NE(shape->FindSlotByName("area"), nullptr) << "the parent's methods were bound during the child's construction";
  ASSERT_NE(shape->FindSlotByName("describe"), nullptr);
  // Calls the parent's function directly with the square as self, so the 9 can only come from the
  // lookup of area by name.
  kfl::Value text = Call("kfl_Script_anon_Shape_describe", {}, sq.raw()->m_pObj);
  EXPECT_EQ(Text(text.raw()), "square:9");
  EXPECT_EQ(InstanceOf(sq), "Square");
  kfl::Value sh;
  {
    kfl::Value ctor(kfl::Ref(h.Global()->FindSlotByName("Shape")));
    kfl::Value name("blob"_s);
    // The first argument is the constructor, the rest are what it receives, so the count passed is
    // 2 for a single name.
    RValue* args[] = {ctor.raw(), name.raw()};
    CallBuiltinByIndex(h.GlobalInstance(), h.GlobalInstance(), sh.raw(), 2, Function_FindBuiltin("@@NewKFLObject@@"),
                       args);
  }
  EXPECT_EQ(InstanceOf(sh), "Shape");
  EXPECT_EQ(Text(Call("kfl_Script_anon_Shape_describe", {}, sh.raw()->m_pObj).raw()), "blob:0");
}

TEST_F(CompiledFrame, WithVisitsItsTargetsAndRestoresSelfAndOther) {
  CFakeInstances& in = h.Instances();
  const int32_t crab = in.AddObject("obj_crab");
  const int32_t other = in.AddObject("obj_other");
  ZQObjectBase* a = in.AddInstance(crab);
  ZQObjectBase* b = in.AddInstance(other);
  ZQObjectBase* c = in.AddInstance(crab);
  Tag(a, "A");
  Tag(b, "B");
  Tag(c, "C");
  Tag(h.Global(), "G");
  kfl::Value s;
  ZQObjectBase* st = RValue_CreateStruct(s.raw());
  Tag(st, "S");
  struct Case {
    kfl::Value target;
    const char* want;
  };
  // Instances are visited from the last added to the first, hence C, B, A. 100002 is the id of b,
  // the second one added, while 99 names neither an object nor an instance and so gives no visit.
  const Case cases[] = {
      {kfl::Value(-1.0), "GG|GG"},   // self, with other the old self
      {kfl::Value(-2.0), "GG|GG"},   // other (the global object here too)
      {kfl::Value(-3.0), "CGBGAG|GG"},
      {kfl::Value(static_cast<double>(crab)), "CGAG|GG"},
      {kfl::Value(100002.0), "BG|GG"},
      {kfl::Value(99.0), "|GG"},
      {s, "SG|GG"},
      {kfl::Value(), "|GG"},
  };
  for (const Case& k : cases) EXPECT_EQ(Text(Call("kfl_Script_t_with", {k.target}).raw()), k.want);
  // The throw comes at the first visit, with self on C, yet the answer has to be the caller's G
  // twice.
  EXPECT_EQ(Text(Call("kfl_Script_t_with_throw", {kfl::Value(-3.0)}).raw()), "GG");
}

TEST_F(CompiledFrame, StaticsInitialiseOnceAndLastTheRun) {
  EXPECT_EQ(kfl::real(Call("kfl_Script_t_count")), 11);
  EXPECT_EQ(kfl::real(Call("kfl_Script_t_count")), 12);
  EXPECT_EQ(kfl::real(Call("kfl_Script_t_count")), 13);
}

TEST_F(CompiledFrame, StructLiteralsAndArrayLiterals) {
  kfl::Value s = Call("kfl_Script_t_literal", {4.0});
  ASSERT_EQ(s.kind(), static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_EQ(s.raw()->m_pObj->FindSlotByName("a")->m_real, 4);
  EXPECT_EQ(Text(s.raw()->m_pObj->FindSlotByName("b")), "bee");
  EXPECT_EQ(InstanceOf(s), "struct");
  kfl::Value arrays = Call("kfl_Script_t_arrays");
  ASSERT_EQ(arrays.kind(), static_cast<uint32_t>(VALUE_ARRAY));
  ASSERT_EQ(arrays.raw()->m_pArray->Length(), 2);
  RefArray* first = arrays.raw()->m_pArray->At(0)->m_pArray;
  RefArray* second = arrays.raw()->m_pArray->At(1)->m_pArray;
  EXPECT_EQ(first->Length(), 2);
  EXPECT_EQ(first->At(1)->m_real, 2);
  EXPECT_EQ(second->Length(), 1);
}

// The scratch arrays a function drops are freed as it drops them, not left for the collector;
// what it keeps (in a list, a global, its result) stays whole.
TEST_F(CompiledFrame, ScratchArraysGoWhenDroppedAndKeptOnesStay) {
  Call("kfl_Script_t_scratch", {0.0});  // its statics made, the global set
  // Taken after the warm-up call, whose returned list is already gone by then.
  const int live = GC_ObjectTable_LiveCount();
  kfl::Value list = Call("kfl_Script_t_scratch", {100.0});
  // The 102 leaves no room for dropped scratch arrays: were they left for the collector, the count
  // would be 99 higher.
  EXPECT_EQ(GC_ObjectTable_LiveCount(), live + 102) << "the list, its corners and the global's array";
  ASSERT_EQ(list.kind(), static_cast<uint32_t>(VALUE_ARRAY));
  ASSERT_EQ(list.raw()->m_pArray->Length(), 100);
  for (int i = 0; i < 100; ++i) {
    const RValue* corner = list.raw()->m_pArray->At(i);
    ASSERT_EQ(RValue_GetKind(corner), static_cast<uint32_t>(VALUE_ARRAY));
    // Each corner has its own number, so an array freed too early and used again for a later step
    // would show up as a wrong value.
    EXPECT_EQ(corner->m_pArray->At(2)->m_real, i);
  }
  const RValue* kept = h.Global()->FindSlotByName("t_kept");
  ASSERT_EQ(RValue_GetKind(kept), static_cast<uint32_t>(VALUE_ARRAY));
  EXPECT_EQ(kept->m_pArray->At(0)->m_real, 99);
  // Drops the last reference to the list. The count falls by 101: the list itself and its 100
  // corners.
  list = 0.0;
  EXPECT_EQ(GC_ObjectTable_LiveCount(), live + 1) << "the list went with its corners";
  EXPECT_EQ(kept->m_pArray->At(1)->m_real, 99);
}

TEST_F(CompiledFrame, AnEventRecordsItselfOnTheCallStack) {
  CInstance* g = h.GlobalInstance();
  // Called as a plain C++ function with self and other, not through the harness, so the entry on
  // the call stack must come from the event's own frame.
  kfl_Object_t_obj_Create_0(g, g);
  EXPECT_EQ(g_pCallStackHead, nullptr);
  const RValue* stack = h.Global()->FindSlotByName("t_event_stack");
  ASSERT_NE(stack, nullptr);
  ASSERT_EQ(RValue_GetKind(stack), static_cast<uint32_t>(VALUE_ARRAY));
  EXPECT_EQ(Text(stack->m_pArray->At(0)).rfind("kfl_Object_t_obj_Create_0:", 0), 0u) << Text(stack->m_pArray->At(0));
}

TEST_F(CompiledFrame, StringConstants) {
  // Bound by reference, since the counts below belong to the constant's own record, which starts
  // at 1.
  kfl::Str& k = "constant text"_s;
  EXPECT_EQ(RefString_Count(&k.rec), 1);
  {
    kfl::Value copy = k;
    kfl::Value again = k;
    // Copies share the record instead of duplicating the text: 1 for the constant plus 2 for the
    // copies.
    EXPECT_EQ(RefString_Count(&k.rec), 3);
    kfl::Value made;
    // Built at run time from the same characters, so it does not share the constant's record and
    // the equality must come from comparing the text.
    RValue_ConstructString(made.raw(), "constant text");
    EXPECT_TRUE(kfl::eq(copy, made));
  }
  EXPECT_EQ(RefString_Count(&k.rec), 1);
  EXPECT_STREQ(k.rec.Text(), "constant text");
  EXPECT_EQ(static_cast<uint32_t>(""_s.rec.m_length), 0x80000000u);
  EXPECT_EQ(kfl::text(""_s), std::string());
  // The length counts bytes, not characters: this sign takes three bytes in UTF-8. The top bit is
  // set on top of that length.
  EXPECT_EQ(static_cast<uint32_t>("∞"_s.rec.m_length), 0x80000003u);
  EXPECT_EQ(Text((kfl::Value("a"_s) + "∞"_s).raw()), "a∞");
}

// A stand-in runs in the script's place for f.script only, swaps of one script unwind in
// reverse order, and the script is back once they end.
TEST_F(CompiledFrame, AScriptSwapStandsInForFScriptCallsUntilItEnds) {
  const auto caller = [&] { return kfl::real(Call("kfl_Script_t_swap_caller", {3.0})); };
  EXPECT_EQ(caller(), 4);
  {
    script_swap::ScriptSwap outer(kfl_Script_t_swap_real, kfl_Script_t_swap_outer);
    EXPECT_EQ(caller(), 30);
    EXPECT_EQ(kfl::real(Call("kfl_Script_t_swap_real", {3.0})), 4) << "called by its name it runs itself";
    EXPECT_EQ(kfl::real(Call("kfl_Script_t_swap_inner", {3.0})), -3) << "another script is not swapped";
    {
      // A second swap of the same script covers the first one without ending it, so the two must
      // end in reverse order, which the nested blocks ensure.
      script_swap::ScriptSwap inner(kfl_Script_t_swap_real, kfl_Script_t_swap_inner);
      EXPECT_EQ(caller(), -3);
    }
    EXPECT_EQ(caller(), 30) << "the outer swap is back";
  }
  EXPECT_EQ(caller(), 4);
  EXPECT_EQ(kfl::Script_Replace(kfl_Script_t_swap_real, nullptr), nullptr) << "no stand-in is left";
}

}  // namespace

}  // namespace Frame_test
