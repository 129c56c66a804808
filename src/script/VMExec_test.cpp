/*
 * Tests the byte-code interpreter by assembling short programs from text, running them and
 * comparing a printed form of the result, such as "real:55" or "fatal: ...", with an expected
 * string. Most programs go through the fixture's Run or RunCode; some tests call ExecuteCode,
 * Code_Execute or CallMethodValue directly to supply locals, a code object or a method value.
 * Built-ins registered by name are placed into program text through With, and scripts given to
 * LoadScripts are called as 100000 plus their position in the list. Debug hooks, the message pump,
 * the extension caller and the g_ counters are process-wide state, so a test has to set them
 * before the run that depends on them.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RValue.h"
#include "script/ScriptException.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "script/FunctionTable.h"
#include "runtime/objects/ScriptObject.h"
#include "script/ScriptCall.h"
#include "script/VMInternal.h"
#include "script/VMTestSupport.h"
#include "script/Variables.h"

namespace {

// Reads m_real without looking at the kind, so programs must push reals: an int64 or string
// argument would be added as whatever its bits mean as a double.
void F_Sum(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += args[i].m_real;
  RValue_SetReal(&result, sum);
}

// Runs a code object again from inside it: each run nests on the native stack.
CCode* g_reentered = nullptr;
// There is no end condition: g_reentered calls this function again, so the nesting goes on until
// the native stack runs out. g_reentered must be set before the first call.
void F_Reenter(RValue& result, CInstance* self, CInstance* other, int, RValue*) {
  ExecuteCode(g_reentered, self, other, &result, nullptr, 0, nullptr);
}
struct SmallStackRun {
  CCode* code;
  CInstance* self;
};
// Thread entry point. The argument points into the stack frame of RunOnSmallStack, which stays
// alive because that function joins the thread before it returns.
void* RunNested(void* argument) {
  auto* run = static_cast<SmallStackRun*>(argument);
  RValue result;
  RValue_SetUndefined(&result);
  ExecuteCode(run->code, run->self, run->self, &result, nullptr, 0, nullptr);
  return nullptr;
}
// On a thread with a 1 MB stack, so that the nesting runs out of it soon.
void RunOnSmallStack(CCode* code, CInstance* self) {
  SmallStackRun run{code, self};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 1 << 20 is 1048576 bytes. The size has to be in the attributes before pthread_create, since a
  // running thread's stack size can't be changed through them.
  pthread_attr_setstacksize(&attr, 1 << 20);
  pthread_t thread;
  // The join keeps run alive while the thread uses it, and also makes the caller wait for the
  // nested execution. If the thread can't be created the function simply returns, and a death test
  // built on it then fails because no exit took place.
  if (pthread_create(&thread, &attr, RunNested, &run) == 0) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Fixture shared by the tests here. It adds two built-ins before each test: tst_sum gives a result
// that depends on the arguments, while tst_nothing leaves its result slot untouched, which shows
// what a call yields by default.
class VMExecTest : public VMFixture {
 protected:
  void SetUp() override {
    VMFixture::SetUp();
    Function_Add("tst_sum", F_Sum, -1);
    Function_Add("tst_nothing", [](RValue&, CInstance*, CInstance*, int, RValue*) {}, 0);
  }

  // Runs the code in the loop without a debugger and again with one connected (whose loop
  // runs every instruction through its handler): the first result, *withDebugger the second.
  std::string RunBothLoops(CCode* code, std::string* withDebugger) {
    // The run without a debugger comes first, while no connected hook is set by this helper. Both
    // runs use the same code object, so anything the first one left changed in it would show up in
    // the second.
    const std::string fast = RunCode(code);
    VMDebugHooks hooks;
    hooks.connected = [] { return true; };
    VM_SetDebugHooks(hooks);
    *withDebugger = RunCode(code);
    // Empty hooks disconnect the debugger again; otherwise later runs in the same test would keep
    // using the handler loop. The line is reached for failing programs too, because RunCode
    // returns a fatal error as text.
    VM_SetDebugHooks(VMDebugHooks{});
    return fast;
  }
};

// sum = 0; for (i = 1; i <= n; ++i) sum += i; with locals 0 (sum) and 1 (i).
const char* kSumLoop = R"(
    push.d 0
    conv.d.v
    pop.v.v -7:0
    push.d 1
    conv.d.v
    pop.v.v -7:1
  loop:
    pushloc 1
    push.d 10
    set.d.v le
    bf done
    pushloc 0
    pushloc 1
    add.v.v
    pop.v.v -7:0
    pushloc 1
    push.d 1
    add.d.v
    pop.v.v -7:1
    b loop
  done:
    pushloc 0
    ret.v
)";

// i runs from 1 to 10 and the sum reaches 55. At i = 11 the test 11 <= 10 fails and bf leaves the
// loop: the entry pushed first is the left operand of the comparison.
TEST_F(VMExecTest, LoopWithLocalsAndBranches) { EXPECT_EQ(Run(kSumLoop), "real:55"); }

// Arguments are pushed last to first, so the top of the stack is argument 0. This covers too few
// and too many arguments, the ways a script can end, and indices that name no script.
TEST_F(VMExecTest, ScriptCallsPassArgumentsAndReturn) {
  LoadScripts({
      // add(a, b): a + b
      {"add", "push.v -13:0\n push.v -13:1\n add.v.v\n ret.v\n"},
      // second(a, b): b (undefined when missing)
      {"second", "push.v -13:1\n ret.v\n"},
      // runs off its end: the real 0
      {"falls_off", "push.d 5\n popz.d\n"},
      // exit inside a call: undefined
      {"exits", "exit.i\n"},
  });
  // 100000 is the first loaded script and 100001 the second. In the three-argument call 9, 8 and 7
  // are pushed, so argument 0 is 7 and argument 1 is 8; the third argument is ignored by the
  // script.
  EXPECT_EQ(Run("push.d 2\n conv.d.v\n push.d 3\n conv.d.v\n call.i 100000 2\n ret.v\n"), "real:5");
  EXPECT_EQ(Run("push.d 2\n conv.d.v\n call.i 100001 1\n ret.v\n"), "undefined");
  EXPECT_EQ(Run("push.d 9\n conv.d.v\n push.d 8\n conv.d.v\n push.d 7\n conv.d.v\n call.i 100001 3\n ret.v\n"),
            "real:8");
  EXPECT_EQ(Run("call.i 100002 0\n ret.v\n"), "real:0");
  EXPECT_EQ(Run("call.i 100003 0\n ret.v\n"), "undefined");
  // 499999: the script index is the top value; one argument less.
  EXPECT_EQ(Run("push.d 4\n conv.d.v\n push.d 6\n conv.d.v\n push.d 0\n conv.d.v\n call.i 499999 3\n ret.v\n"),
            "real:10");
  // Four scripts are loaded, at 100000 to 100003, so 100009 lies beyond them. A direct call to a
  // missing script is fatal, unlike a call through a value, which reports an error and yields
  // undefined.
  EXPECT_EQ(Run("call.i 100009 0\n ret.v\n"), "fatal: call to non-existent script\n");
}

// A call as a script's last instruction: when the callee returns, the caller runs off its end
// and returns 0 to its own caller, however many callers do the same.
TEST_F(VMExecTest, CallersThatEndOnACallReturnZeroToTheirCallers) {
  // The 7 returned by the first script must be dropped, not passed on: a caller that runs off its
  // end gives 0. Adding 1 afterwards shows that the outermost program got a usable real and went
  // on at the right instruction.
  LoadScripts({
      {"seven", "push.d 7\n conv.d.v\n ret.v\n"},
      {"ends_on_call", "call.i 100000 0\n"},
      {"ends_on_that", "call.i 100001 0\n"},
  });
  for (const char* callee : {"100001", "100002"}) {
    SCOPED_TRACE(callee);
    EXPECT_EQ(Run(std::string("call.i ") + callee + " 0\n push.d 1\n conv.d.v\n add.v.v\n ret.v\n"), "real:1");
  }
}

// The same body is run by two native entry points, Code_Execute with a code object and
// Script_Perform with a script index. Both have to fall back to byte code, as no compiled function
// exists, and both give 6 * 7 = 42.
TEST_F(VMExecTest, CodeIndicesWithByteCodeRunThroughCodeExecute) {
  LoadScripts({{"kfl_bc_body", "push.d 6\n conv.d.v\n push.d 7\n conv.d.v\n mul.v.v\n ret.v\n"}});
  CCode code(0);  // code index 0 carries byte code and no compiled function
  ASSERT_EQ(code.m_pCompiled, nullptr);
  RValueHolder result;
  Code_Execute(m_harness->GlobalInstance(), m_harness->GlobalInstance(), &code, result.Get(), 0);
  EXPECT_EQ(DescribeValue(result.Get()), "real:42");
  RValueHolder viaScript;
  EXPECT_TRUE(Script_Perform(0, m_harness->GlobalInstance(), m_harness->GlobalInstance(), 0, viaScript.Get(), nullptr));
  EXPECT_EQ(DescribeValue(viaScript.Get()), "real:42");
}

// A method value is called once from native code and once from byte code. Native callers hand over
// an array of pointers to the arguments, while byte code leaves the arguments on the stack below
// the self value and the callee.
TEST_F(VMExecTest, MethodValuesOfByteCodeScriptsRunTheirCode) {
  LoadScripts({{"twice", "push.v -13:0\n push.d 2\n mul.d.v\n ret.v\n"}});
  RValueHolder method;
  ASSERT_TRUE(Script_MakeMethodFromIndex(method.Get(), kScriptIndexBase));
  RValue arg;
  RValue_SetReal(&arg, 21);
  RValue* args[] = {&arg};
  RValueHolder result;
  CallMethodValue(m_harness->GlobalInstance(), m_harness->GlobalInstance(), result.Get(), 1, method.Get(), args);
  EXPECT_EQ(DescribeValue(result.Get()), "real:42");
  // Called as a value from byte code: the callee on top, the self-supplying value below it.
  EXPECT_EQ(Run("push.d 5\n conv.d.v\n push.d 0\n conv.d.v\n push.d 100000\n conv.d.v\n call.v 1\n ret.v\n"),
            "real:10");
  // 77777 belongs to no script. The call reports an error and yields undefined instead of ending
  // the program, so the last recorded error is checked as well as the result.
  EXPECT_EQ(Run("push.d 0\n conv.d.v\n push.d 77777\n conv.d.v\n call.v 0\n ret.v\n"), "undefined");
  ASSERT_FALSE(m_harness->Errors().empty());
  EXPECT_EQ(m_harness->Errors().back(), "attempting to call invalid function with script index 77777");
}

// How many executions are nested now, and the current argument count.
void F_Contexts(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // Walks from the current execution through the outer links. A result of 1 means that the calling
  // script runs as a frame of the one execution; a nested ExecuteCode would add another.
  int n = 0;
  for (VMExec* c = g_pCurrentVM; c; c = c->outer) ++n;
  RValue_SetReal(&result, n);
}
// Reports the count of the script that is running, not of this call: tst_argc is itself called
// with 0 arguments, yet the test below expects 3 from a script whose declared length is 3.
void F_ArgCount(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, g_currentArgCount); }
ZQObjectBase* g_nativeSelf = nullptr;
// Records the self it was given in a global, since the result can carry one value and is already
// used for the argument count.
void F_NativeSelf(RValue& result, CInstance* self, CInstance*, int argc, RValue*) {
  g_nativeSelf = Script_AsObject(self);
  RValue_SetReal(&result, argc);
}

// Calls script method values from byte code and checks what the value itself adds to the call:
// bound arguments, a declared length and a bound self.
TEST_F(VMExecTest, FunctionValuesWithByteCodeRunInTheCallersExecution) {
  Function_Add("tst_contexts", F_Contexts, 0);
  Function_Add("tst_argc", F_ArgCount, 0);
  LoadScripts({
      {"minus", "push.v -13:0\n push.v -13:1\n sub.v.v\n ret.v\n"},
      {"contexts", With("call.i {tst_contexts} 0\n ret.v\n", {"tst_contexts"})},
      {"argc", With("call.i {tst_argc} 0\n ret.v\n", {"tst_argc"})},
      {"own_x", "push.v -1:100001\n ret.v\n"},
  });
  // callee = argument 0; self value -1; the call's arguments pushed last to first.
  auto callWith = [this](int32_t script, ZQObjectBase* boundSelf, const std::function<void(CScriptRef*)>& shape,
                         const std::string& pushes, int argc) {
    // The method value is made anew for each call, so a shape or bound self applied in one check
    // doesn't carry over to the next.
    RValueHolder method;
    EXPECT_TRUE(Script_MakeMethodFromIndex(method.Get(), kScriptIndexBase + script));
    auto* f = static_cast<CScriptRef*>(method->m_pObj);
    if (boundSelf) {
      f->m_boundSelf.m_pObj = boundSelf;
      f->m_boundSelf.m_flags = 0;
      f->m_boundSelf.m_kind = VALUE_OBJECT;
    }
    // shape changes the function object before it is copied into the argument. The copy refers to
    // the object that was shaped, so the byte code calls exactly that one.
    if (shape) shape(f);
    RValue arg;
    RValue_Copy(&arg, method.Get());
    // The call's own arguments go on first, then the self value -1, then the callee read from
    // argument 0 of the outer program. call.v takes the top two entries as callee and self and
    // then argc arguments.
    const std::string text = pushes + " pushi -1\n conv.i.v\n push.v -13:0\n call.v " + std::to_string(argc) + "\n ret.v\n";
    std::string got = Run(text, nullptr, 1, &arg);
    RValue_Destroy(&arg);
    return got;
  };
  // 4 is pushed before 10, so argument 0 is 10 and argument 1 is 4: 10 - 4 = 6. Subtraction is
  // used because a swapped order would give -6.
  EXPECT_EQ(callWith(0, nullptr, nullptr, "push.d 4\n conv.d.v\n push.d 10\n conv.d.v\n", 2), "real:6");
  EXPECT_EQ(callWith(1, nullptr, nullptr, "", 0), "real:1");  // a frame, not a nested execution
  // Bound arguments come first; a declared length pads with undefined arguments.
  RValueHolder bound;
  RValue ten;
  RValue_SetReal(&ten, 10);
  // Calls the array built-in directly to make a one-element array holding 10, in the form in which
  // bound arguments are stored.
  Function_Entry(Function_FindBuiltin("@@NewKFLArray@@"))->function(*bound.Get(), nullptr, nullptr, 1, &ten);
  auto withBoundArgs = [&bound](CScriptRef* f) {
    f->m_flags |= kObjExtensible;
    f->AddValue("[[BoundArgs]]", bound.Get(), 0);
    const RValue* held = f->FindSlotByName("[[BoundArgs]]");
    // A failed ASSERT returns from this lambda alone, so the call that follows would still run and
    // add a second failure.
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(RValue_GetKind(held), static_cast<uint32_t>(VALUE_ARRAY));
  };
  RValueHolder boundSelf;
  ZQObjectBase* s = RValue_CreateStruct(boundSelf.Get());
  // The bound 10 becomes argument 0 and the pushed 4 becomes argument 1, giving 6 again. If bound
  // arguments came last the result would be -6.
  EXPECT_EQ(callWith(0, s, withBoundArgs, "push.d 4\n conv.d.v\n", 1), "real:6");
  EXPECT_EQ(callWith(2, nullptr, [](CScriptRef* f) { f->AddReal("length", 3, 0); }, "push.d 4\n conv.d.v\n", 1),
            "real:3");
  // A bound self is the callee's self.
  s->AddReal("own_x", 0, 0);
  RValue seven;
  RValue_SetReal(&seven, 7);
  // As an int32_t 0x80000000 is -2147483648, the index that the error texts further down print for
  // a variable read without an array index. own_x reads variable 100001 of its self, so 7 can come
  // only from the bound object.
  SetInstanceVariable(s, 100001, static_cast<int32_t>(0x80000000), &seven);
  EXPECT_EQ(callWith(3, s, nullptr, "", 0), "real:7");
}

// Covers a function object backed by a native function and one with no target at all. They are
// passed as arguments 0 and 1, so the programs reach them as -13:0 and -13:1.
TEST_F(VMExecTest, NativeFunctionValuesAndEmptyOnes) {
  RValue native;
  native.m_kind = VALUE_OBJECT;
  native.m_flags = 0;
  native.m_pObj = JS_NewBuiltinFunction(F_NativeSelf, 0, false);
  RValue empty;
  empty.m_kind = VALUE_OBJECT;
  empty.m_flags = 0;
  empty.m_pObj = new CScriptRef();
  RValue args[] = {native, empty};
  m_harness->ClearErrors();
  // Cleared first, so that the check below can't pass on a pointer left by an earlier call.
  g_nativeSelf = nullptr;
  EXPECT_EQ(Run("push.d 1\n conv.d.v\n pushi -1\n conv.i.v\n push.v -13:0\n call.v 1\n ret.v\n", nullptr, 2, args),
            "real:1");
  // Self value -1 stands for the current self, which is the global object when Run is given no
  // self.
  EXPECT_EQ(g_nativeSelf, m_harness->Global());
  EXPECT_TRUE(m_harness->Errors().empty());
  // An instance id that nothing has: reported, and the call runs on the current self.
  EXPECT_EQ(Run("push.d 100777\n conv.d.v\n push.v -13:0\n call.v 0\n ret.v\n", nullptr, 2, args), "real:0");
  EXPECT_EQ(m_harness->Errors(), std::vector<std::string>{"Unable to get object for index 100777\n"});
  m_harness->ClearErrors();
  // A function object without a target is reported and yields undefined; the program continues to
  // its ret.v.
  EXPECT_EQ(Run("pushi -1\n conv.i.v\n push.v -13:1\n call.v 0\n ret.v\n", nullptr, 2, args), "undefined");
  EXPECT_EQ(m_harness->Errors(), std::vector<std::string>{"Invalid callv target #1"});
}

// The values 1, 20 and 300 occupy different digits, so 321 shows that none was lost or counted
// twice.
TEST_F(VMExecTest, BuiltinCallsGetTheirArgumentsInOrder) {
  EXPECT_EQ(Run(With("push.d 1\n conv.d.v\n push.d 20\n conv.d.v\n push.d 300\n conv.d.v\n call.i {tst_sum} 3\n ret.v\n",
                     {"tst_sum"})),
            "real:321");
  // Misaligned arguments (a 4-byte entry below them) still reach the built-in whole.
  EXPECT_EQ(Run(With("pushi 7\n push.d 2\n conv.d.v\n call.i {tst_sum} 1\n ret.v\n", {"tst_sum"})), "real:2");
}

// Every level still has an addition to do after its inner call returns, so 3000 comes out only if
// each frame's place in the code and stack survives the growth of the stack. n = 0 ends the
// recursion with 0, and 3000 levels add 1 each.
TEST_F(VMExecTest, DeepRecursionGrowsTheStackAndKeepsFrames) {
  // count(n): n <= 0 ? 0 : 1 + count(n - 1)
  LoadScripts({{"count", R"(
      push.v -13:0
      push.d 0
      set.d.v le
      bf more
      push.d 0
      conv.d.v
      ret.v
    more:
      push.v -13:0
      push.d 1
      sub.d.v
      call.i 100000 1
      push.d 1
      add.d.v
      ret.v
  )"}});
  EXPECT_EQ(Run("push.d 3000\n conv.d.v\n call.i 100000 1\n ret.v\n"), "real:3000");
}

TEST_F(VMExecTest, RunsThatExhaustTheNativeStackEndTheProgramWithCode1) {
  // The threadsafe style starts the test program afresh for each death test instead of only
  // forking, which matters because the statement under test creates a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Function_Add("tst_reenter", F_Reenter, 0);
  // Set outside the EXPECT_EXIT statements on purpose: the child process runs the test from its
  // beginning up to the statement, so it has this code object as well.
  g_reentered = MakeCode(With("call.i {tst_reenter} 0\n ret.v\n", {"tst_reenter"}), "kfl_Script_deep");
  CInstance* self = m_harness->GlobalInstance();
  // Headless: the report goes to the console.
  EXPECT_EXIT(
      {
        Error_SetHeadless(true);
        RunOnSmallStack(g_reentered, self);
      },
      testing::ExitedWithCode(1), "Stack Overflow detected!!! exiting...");
  // With a window: a message box names the code.
  EXPECT_EXIT(
      {
        Error_SetHeadless(false);
        ErrorHost host = Error_GetHost();
        host.messageBox = [](const char* caption, const char* text) { std::fprintf(stderr, "box %s %s\n", caption, text); };
        Error_SetHost(host);
        RunOnSmallStack(g_reentered, self);
      },
      testing::ExitedWithCode(1), "exiting...\nbox Stack overflow... kfl_Script_deep");
}

// Each program provokes one fatal error. Texts are compared in full, so a changed message,
// including the numbers in it, fails here.
TEST_F(VMExecTest, FatalErrorsEndThroughTheReporterWithTheirTexts) {
  EXPECT_EQ(Run("push.s 0\n push.d 1\n add.d.s\n ret.v\n"), "fatal: DoAdd :: Execution Error");
  EXPECT_EQ(Run("pushloc 3\n ret.v\n"), "fatal: local variable <unknown built-in variable>(3) not set before reading it.");
  // The limit is exclusive: 31999 passes and 32000 fails. popz.i follows the first check because
  // chkindex leaves the index on the stack.
  EXPECT_EQ(Run("pushi 31999\n chkindex\n popz.i\n pushi 32000\n chkindex\n"), "fatal: Array index must be < 32000");
  EXPECT_EQ(Run("pushi -1\n chkindex\n"), "fatal: Array index must be positive");
  // The raw word is a break instruction whose low part, 7, has no handler; the message prints that
  // part and not the whole word.
  EXPECT_EQ(Run(".word 0xFF0F0007\n"), "fatal: Unhandled break instruction 00000007");
  EXPECT_EQ(Run(".word 0xC0000000\n"), "fatal: Unknown instruction c0000000");  // operand cut off
}

// Indices from 500000 up address extension functions, so 500003 is extension function 3. With no
// caller installed the call reports an error and yields undefined.
TEST_F(VMExecTest, ExtensionFunctionsGoThroughTheirCaller) {
  EXPECT_EQ(Run("call.i 500003 0\n ret.v\n"), "undefined");
  ASSERT_FALSE(m_harness->Errors().empty());
  EXPECT_EQ(m_harness->Errors().back(), "DoCall :: extension function 3 is not available");
  VM_SetExtensionCaller([](int32_t index, CInstance*, CInstance*, int argc, RValue* args, RValue* result) {
    RValue_SetReal(result, index * 100 + args[argc - 1].m_real);
  });
  // The caller receives the index with the base already removed: 3 * 100 + 7 = 307. It reads the
  // last argument, so it has to be called with at least one.
  EXPECT_EQ(Run("push.d 7\n conv.d.v\n call.i 500003 1\n ret.v\n"), "real:307");
  // The caller is process-wide; removing it keeps later tests from calling this lambda.
  VM_SetExtensionCaller(nullptr);
}

// Expressions bring their own string table, which push.ds indexes. Entry 1, "a", is pushed before
// entry 0, "b", and the first one pushed is the left operand, so the sum is "ab".
TEST_F(VMExecTest, DebuggerExpressionsEvaluateQuietly) {
  const std::vector<uint8_t> good = AssembleOrFail("push.ds 1\n push.ds 0\n add.ds.ds\n conv.s.v\n ret.v\n");
  const char* strings[] = {"b", "a"};
  RValueHolder result;
  EXPECT_TRUE(VM_EvaluateExpression(good.data(), static_cast<int32_t>(good.size()), strings, 2,
                                    m_harness->GlobalInstance(), m_harness->GlobalInstance(), result.Get()));
  EXPECT_EQ(DescribeValue(result.Get()), "string:ab");
  // A fatal error ends the evaluation only; nothing is reported.
  const std::vector<uint8_t> bad = AssembleOrFail("pushi 1\n pushi 0\n div.i.i\n conv.i.v\n ret.v\n");
  // Integer division by zero is fatal in a program, but here it makes the evaluation return false
  // and leaves the error list empty. The run that follows checks that the interpreter state was
  // put back.
  EXPECT_FALSE(VM_EvaluateExpression(bad.data(), static_cast<int32_t>(bad.size()), nullptr, 0,
                                     m_harness->GlobalInstance(), m_harness->GlobalInstance(), result.Get()));
  EXPECT_TRUE(m_harness->Errors().empty());
  EXPECT_EQ(Run("push.d 2\n conv.d.v\n ret.v\n"), "real:2");  // the machine goes on
}

// Each argument's value equals its index, so reading from a wrong slot shows. 255 is the highest
// index for a script's own arguments: from 256 on, the number also selects an enclosing scope.
TEST_F(VMExecTest, ManyArgumentsGetABlockOfTheirOwn) {
  std::vector<RValue> args(5000);
  for (size_t i = 0; i < args.size(); ++i) RValue_SetReal(&args[i], static_cast<double>(i));
  EXPECT_EQ(Run("push.v -13:255\n ret.v\n", nullptr, static_cast<int>(args.size()), args.data()), "real:255");
}

// Malformed code has to end in a fatal error that names the problem. The checks cover branch
// targets, pops and copies of entries that aren't there, a missing with environment and
// unsupported operand types.
TEST_F(VMExecTest, CorruptCodeEndsWithAnErrorInsteadOfReachingPastTheStack) {
  // The branch is at byte 8, after two 4-byte instructions. Its offset is 0x100 words, or 1024
  // bytes, so the target is 8 + 1024 = 1032 while the code has 12 bytes.
  EXPECT_EQ(Run("pushi 0\n popz.i\n .word 0xB6000100\n"), "fatal: Branch to 1032 outside the code (size 12)");
  // Here the offset is -1 word from the branch at byte 12, which gives 8. That is inside the code
  // but in the middle of push.d's 8-byte operand, so a range check alone would not catch it.
  EXPECT_EQ(Run("push.d 1\n .word 0xB67FFFFF\n"), "fatal: Branch to 8 outside the code (size 16)");  // into the operand
  EXPECT_EQ(Run("popz.v\n popz.v\n popz.v\n ret.v\n"), "fatal: Byte-code stack underflow at 0 in test_code");
  EXPECT_EQ(Run("add.v.v\n ret.v\n"), "fatal: Byte-code stack underflow at 0 in test_code");
  EXPECT_EQ(Run("call.i 0 9\n"), "fatal: DoCall :: 9 arguments are not on the stack");
  // The operand of dup counts the extra entries, so 32000 asks for 32001 while one is on the
  // stack.
  EXPECT_EQ(Run("pushi 1\n dup.i 32000\n"), "fatal: DoDup :: 32001 entries are not on the stack");
  EXPECT_EQ(Run("popenv exit\n"), "fatal: DoPopEnv :: no with environment on the stack");
  LoadScripts({{"underflows", "popz.v\n popz.v\n ret.v\n"}});
  // The callee starts with no entries of its own: its first popz.v already fails, although the
  // caller pushed an argument. The message names the callee, not the program that called it.
  EXPECT_EQ(Run("push.d 1\n conv.d.v\n call.i 100000 1\n ret.v\n"), "fatal: Byte-code stack underflow at 0 in underflows");
  EXPECT_EQ(Run("push.d 1\n call.d 0 0\n"), "fatal: DoCall :: Execution Engine type error");
  EXPECT_EQ(Run("pushi 1\n pop.i.f -1:100001\n"), "fatal: Pop :: Execution Engine");
}

// try { ... } catch: the handler record names the label "catch".
const std::string kTry = "push.e -1\n conv.i.v\n push.e @catch\n conv.i.v\n call.i {@@try_hook@@} 2\n popz.v\n";

// The thrown value lies on the stack when the handler starts. Each handler first calls the finish
// built-in and drops its result; in the first program ret.v then returns the thrown 42, and the 0
// after the throw is not reached.
TEST_F(VMExecTest, TryHandlersCatchThrownValuesAndFatalErrors) {
  // try { throw 42 } catch (e) { return e }
  const std::string program = With(kTry + R"(
      push.d 42
      conv.d.v
      call.i {@@throw@@} 1
      popz.v
      push.d 0
      conv.d.v
      ret.v
    catch:
      call.i {@@finish_catch@@} 0
      popz.v
      ret.v
  )",
                                   {"@@try_hook@@", "@@throw@@", "@@finish_catch@@"});
  EXPECT_EQ(Run(program), "real:42");
  // A fatal error inside a byte-code script is caught by the caller's try.
  LoadScripts({{"bad", "push.d 1\n push.d 0\n pushi 0\n div.i.i\n ret.v\n"}});
  const std::string catchesFatal = With(kTry + R"(
      call.i 100000 0
      ret.v
    catch:
      call.i {@@finish_catch@@} 0
      popz.v
      push.s 0
      conv.s.v
      ret.v
  )",
                                        {"@@try_hook@@", "@@finish_catch@@"});
  EXPECT_EQ(Run(catchesFatal), "string:");
  // A fatal read of a local that was never set is caught like any script exception.
  const std::string unset = With(kTry + R"(
      push.v -7:0
      ret.v
    catch:
      call.i {@@finish_catch@@} 0
      popz.v
      push.d 7
      conv.d.v
      ret.v
  )",
                                 {"@@try_hook@@", "@@finish_catch@@"});
  EXPECT_EQ(Run(unset), "real:7");
}

// Uses the scopes -1 for self, -5 for global and -7 for locals, whose numbers are independent of
// each other. The self is an instance of a named object so that the error text can show that name.
TEST_F(VMExecTest, VariablesOfSelfGlobalAndLocals) {
  ZQObjectBase* self = m_harness->Instances().AddInstance(m_harness->Instances().AddObject("obj"));
  EXPECT_EQ(Run(R"(
      push.d 5
      conv.d.v
      pop.v.v -1:100001
      push.d 2
      pop.v.d -5:3
      push.v -1:100001
      push.v -5:3
      mul.v.v
      ret.v
  )",
                self),
            "real:10");
  // An array element of a local, grown on write; then read back.
  EXPECT_EQ(Run(R"(
      push.d 9
      conv.d.v
      pushi 4
      pop.v.v -7:0[]
      pushi 4
      push.v -7:0[]
      ret.v
  )"),
            "real:9");
  // Nothing has written variable 100077, and reading an unset member is fatal here. -2147483648 in
  // the text is the index of a read without an array index.
  EXPECT_EQ(Run("push.v -1:100077\n ret.v\n", self),
            "fatal: Variable obj.<unknown variable>(100077, -2147483648) not set before reading it.");
}

// The write through -16 goes to the statics of the running code, not to self. Reading the same
// number through -1 finds nothing in the struct and falls back to those statics.
TEST_F(VMExecTest, AStructWithoutPrototypeReadsMissingMembersFromTheRunningStatics) {
  RValueHolder bare;
  ZQObjectBase* self = RValue_CreateStruct(bare.Get());
  ASSERT_EQ(self->m_pPrototype, nullptr);
  EXPECT_EQ(Run("push.d 4\n conv.d.v\n pop.v.v -16:100001\n push.v -1:100001\n ret.v\n", self), "real:4");
  // Its own member comes first.
  EXPECT_EQ(Run(R"(
      push.d 4
      conv.d.v
      pop.v.v -16:100001
      push.d 6
      conv.d.v
      pop.v.v -1:100001
      push.v -1:100001
      ret.v
  )",
                self),
            "real:6");
}

// With the scopes -9 and -10 the target isn't fixed in the instruction but lies on the stack. The
// object is passed as argument 0, so the programs can push it with -13:0 for the write and again
// for the read.
TEST_F(VMExecTest, TargetsHeldInValuesAndKeyedAccess) {
  RValueHolder object;
  JS_NewObject(object.Get());  // a struct with the member lookup of script objects
  RValue arg;
  RValue_Copy(&arg, object.Get());
  // -9: the target value below the scope; write a member, then read it back.
  EXPECT_EQ(Run(R"(
      push.d 5
      conv.d.v
      push.v -13:0
      push.e -9
      pop.v.v ?:100001
      push.v -13:0
      push.e -9
      push.v ?:100001
      ret.v
  )",
                nullptr, 1, &arg),
            "real:5");
  // -10: target and key below the scope; the key names a property.
  EXPECT_EQ(Run(R"(
      push.d 8
      conv.d.v
      push.v -13:0
      push.d 3
      conv.d.v
      push.e -10
      pop.v.v ?:0
      push.v -13:0
      push.d 3
      conv.d.v
      push.e -10
      push.v ?:0
      ret.v
  )",
                nullptr, 1, &arg),
            "real:8");
  RValue_Destroy(&arg);
}

// An object with its slots set as given (slots are RValue copies; objects stay alive).
ZQObjectBase* WithSlots(ZQObjectBase* o, const std::vector<RValue>& slots) {
  o->m_pSlots = static_cast<RValue*>(MemAlloc(slots.size() * sizeof(RValue), __FILE__, __LINE__, true));
  o->m_slotCapacity = o->m_slotCount = static_cast<uint32_t>(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) o->m_pSlots[i] = slots[i];
  return o;
}
RValue ObjectValue(ZQObjectBase* o) {
  RValue v;
  v.m_kind = VALUE_OBJECT;
  v.m_flags = 0;
  v.m_pObj = o;
  return v;
}

// The target is an object id, not an instance, so the read has to choose an instance: the first
// one that is neither deactivated nor destroyed.
TEST_F(VMExecTest, DottedReadsThroughIdsSkipInstancesThatAreGone) {
  CFakeInstances& instances = m_harness->Instances();
  const int32_t crab = instances.AddObject("obj_crab");
  ZQObjectBase* first = instances.AddInstance(crab);
  ZQObjectBase* second = instances.AddInstance(crab);
  RValue hp;
  RValue_SetReal(&hp, 1);
  // The two instances hold 1 and 2 in the same variable, so the result tells which of them was
  // read.
  SetInstanceVariable(first, 100001, static_cast<int32_t>(0x80000000), &hp);
  RValue_SetReal(&hp, 2);
  SetInstanceVariable(second, 100001, static_cast<int32_t>(0x80000000), &hp);
  const std::string read = "push.d " + std::to_string(crab) + "\n conv.d.v\n push.e -9\n push.v ?:100001\n ret.v\n";
  EXPECT_EQ(Run(read), "real:1");
  instances.SetFlags(first, kInstanceDeactivated);
  EXPECT_EQ(Run(read), "real:2");
  instances.SetFlags(second, kInstanceDestroyed);
  m_harness->ClearErrors();
  // No usable instance is left. The read reports this and yields undefined, so a program can go on
  // after it.
  EXPECT_EQ(Run(read), "undefined");
  EXPECT_EQ(m_harness->Errors(), std::vector<std::string>{"Unable to find instance for object index " + std::to_string(crab)});
  m_harness->ClearErrors();
  RValue undefined;
  RValue_SetUndefined(&undefined);
  EXPECT_EQ(Run("push.v -13:0\n push.e -9\n push.v ?:100001\n ret.v\n", nullptr, 1, &undefined), "undefined");
  ASSERT_EQ(m_harness->Errors().size(), 1u);
  // Only a fragment of the message is compared, so the part before it may change without failing
  // the test.
  EXPECT_NE(m_harness->Errors()[0].find(") cannot be resolved."), std::string::npos);
}

// Builds an array object by hand: the class name is "Array" and slot 1 holds a separate object
// with the elements. Keyed reads must go to those elements and not to the properties of the outer
// object.
TEST_F(VMExecTest, KeyedReadsOfArrayObjectsGoByIndex) {
  ZQObjectBase* elements = WithSlots(ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false), {});
  RValue v;
  RValue_SetReal(&v, 31);
  // Only index 2 is filled, which leaves 0 and 1 as holes. Key 1 thus tests a hole and key 9 an
  // index past the end; both read as undefined without a fatal error.
  ArrayLike_PutIndex(elements, 2, &v);
  RValueHolder array;
  JS_NewObject(array.Get());
  ZQObjectBase::SetClassName(array->m_pObj, "Array");
  RValue none;
  RValue_SetUndefined(&none);
  WithSlots(array->m_pObj, {none, ObjectValue(elements)});
  RValue arg;
  RValue_Copy(&arg, array.Get());
  const std::string read = "push.v -13:0\n push.d %\n conv.d.v\n push.e -10\n push.v ?:0\n ret.v\n";
  // Puts the key in place of the % mark in a fresh copy of the program, so read itself stays
  // unchanged for the next key.
  auto at = [&](const char* key) {
    std::string text = read;
    text.replace(text.find('%'), 1, key);
    return Run(text, nullptr, 1, &arg);
  };
  EXPECT_EQ(at("2"), "real:31");
  EXPECT_EQ(at("1"), "undefined");  // a hole
  EXPECT_EQ(at("9"), "undefined");  // beyond the elements
  RValue_Destroy(&arg);
}

// An argument number above 255 holds two parts: the scope distance times 256 plus the argument's
// index. 256 is therefore argument 0 one scope out, and 513 = 2 * 256 + 1 is argument 1 two scopes
// out.
TEST_F(VMExecTest, EnclosingArgumentsFollowTheCapturedScopes) {
  // locals -> (previous) scope; scope slot 0 -> holder; holder slot 1 -> arguments.
  RValue answer;
  RValue_SetReal(&answer, 42);
  RValue none;
  RValue_SetUndefined(&none);
  ZQObjectBase* arguments = WithSlots(ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false), {answer});
  ZQObjectBase* holder =
      WithSlots(ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false), {none, ObjectValue(arguments)});
  ZQObjectBase* scope = WithSlots(ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false), {ObjectValue(holder)});
  ZQObjectBase* locals = CreateLocalsObject(1);
  locals->m_pPrev = scope;
  // Calls ExecuteCode itself because the prepared locals object has to be passed in. It catches
  // script exceptions and prefixes them with "fatal: ", so the expectations read like those of the
  // other tests.
  auto run = [&](const std::string& text) {
    RValueHolder result;
    try {
      ExecuteCode(MakeCode(text), m_harness->GlobalInstance(), m_harness->GlobalInstance(), result.Get(), locals, 0,
                  nullptr);
    } catch (const ZQKFLException& e) {
      return std::string("fatal: ") + e.MemberText("message");
    }
    return DescribeValue(result.Get());
  };
  EXPECT_EQ(run("push.v -13:256\n ret.v\n"), "real:42");  // argument 0, one scope out
  EXPECT_EQ(run("push.d 5\n conv.d.v\n pop.v.v -13:256\n push.v -13:256\n ret.v\n"), "real:5");
  // The chain has a single enclosing scope, so a distance of 2 finds nothing. The message gives
  // the index first and then the distance: 1 / 2.
  EXPECT_EQ(run("push.v -13:513\n ret.v\n"), "fatal: Unable to find any instance for argument scope '1 / 2'");
  // The link is cleared before locals is freed, so the release can't follow it to the scope
  // object.
  locals->m_pPrev = nullptr;
  GC_FreeObject(locals);
}

// Covers dup on strings, the swap form of dup and copies of several entries at once.
TEST_F(VMExecTest, DupMakesIndependentStringsAndSwapMovesEntries) {
  // After dup one of the two strings is dropped while the other is still needed, so releasing one
  // must leave the other intact.
  EXPECT_EQ(Run("push.s 0\n dup.s 0\n popz.s\n conv.s.v\n ret.v\n"), "string:");
  // swap: the top int moves below the next one: 1 2 -> 2 1, then 2 - 1... as 1 - 2.
  EXPECT_EQ(Run("pushi 1\n pushi 2\n dup.i swap 1 1\n sub.i.i\n conv.i.v\n ret.v\n"), "real:1");
  // dup.v 0 copies one entry and dup.v 1 copies two, so the stack grows from 3 to 3 3 and then to
  // 3 3 3 3. Three additions give 12.
  EXPECT_EQ(Run("push.d 3\n conv.d.v\n dup.v 0\n dup.v 1\n add.v.v\n add.v.v\n add.v.v\n ret.v\n"), "real:12");
}

// The running result is a global because self changes on every pass through the block. Multiplying
// by 10 before adding turns the order of the visits into digits.
TEST_F(VMExecTest, WithRunsTheBlockOncePerInstance) {
  CFakeInstances& inst = m_harness->Instances();
  const int32_t obj = inst.AddObject("obj");
  const int32_t empty = inst.AddObject("empty");
  std::vector<ZQObjectBase*> made;
  for (int i = 0; i < 3; ++i) {
    made.push_back(inst.AddInstance(obj));
    RValue v;
    RValue_SetReal(&v, i + 1);
    // The instances get 1, 2 and 3 in the order they are made, so each digit of a result names one
    // instance.
    SetInstanceVariable(made.back(), 100001, kNoArrayIndex, &v);
  }
  // result = result * 10 + x for every instance of the object; self stays after the block.
  const auto program = [](int32_t object) {
    return "push.d 0\n pop.v.d -5:0\n push.e " + std::to_string(object) + R"(
      pushenv end
    body:
      push.v -5:0
      push.d 10
      mul.d.v
      push.v -1:100001
      add.v.v
      pop.v.v -5:0
    end:
      popenv body
      push.v -5:0
      ret.v
    )";
  };
  // ((0 * 10 + 3) * 10 + 2) * 10 + 1 = 321, so the last instance is visited first.
  EXPECT_EQ(Run(program(obj)), "real:321");  // three or more: from the last collected to the first
  // With no instance the block is skipped entirely and the 0 written at the start remains.
  EXPECT_EQ(Run(program(empty)), "real:0");
  inst.SetFlags(made[2], kInstanceDeactivated);
  EXPECT_EQ(Run(program(obj)), "real:12");  // two: the first one found first
  // Leaving early restores self: the global's member, not the instance's.
  RValue g;
  RValue_SetReal(&g, 77);
  // 77 differs from the values 1 to 3 of the instances, so the final read shows whose self is
  // active after the block.
  SetInstanceVariable(m_harness->Global(), 100001, kNoArrayIndex, &g);
  inst.SetFlags(made[2], 0);
  // popenv exit drops the with environment and the branch then jumps past the closing popenv,
  // which would otherwise find no environment. All three instances are active again, so the block
  // is left with instances still to visit.
  EXPECT_EQ(Run("push.e " + std::to_string(obj) + R"(
      pushenv end
    body:
      popenv exit
      b after
    end:
      popenv body
    after:
      push.v -1:100001
      ret.v
    )"),
            "real:77");
}

// Checks nullish tests, the static initialisation flag and references.
TEST_F(VMExecTest, ExtendedInstructions) {
  EXPECT_EQ(Run("push.d 0\n conv.d.v\n isnullish\n conv.b.v\n ret.v\n"), "bool:0");
  // tst_nothing doesn't write its result, so this also fixes that a call's result slot starts out
  // nullish.
  EXPECT_EQ(Run(With("call.i {tst_nothing} 0\n isnullish\n conv.b.v\n ret.v\n", {"tst_nothing"})), "bool:1");
  // The first isstaticok result is dropped; the returned one is read after setstatic, so the check
  // is about the flag having been set.
  EXPECT_EQ(Run("isstaticok\n conv.b.v\n popz.v\n setstatic\n isstaticok\n conv.b.v\n ret.v\n"), "bool:1");
  EXPECT_EQ(Run("pushref 0x05000007\n ret.v\n"), "kind:15");
}

// These globals carry state between the hooks and the test body: the hooks count pauses here and
// read the condition's outcome from here.
int g_pauses = 0;
double g_condition = 0;
bool g_conditionFails = false;

TEST_F(VMExecTest, BreakpointsStopRunTheCoveredInstructionAndRearm) {
  VMDebugHooks hooks;
  hooks.paused = [] { ++g_pauses; };
  // The hook ignores the condition's bytes and answers from the globals, so the test can choose
  // the outcome without compiling a condition.
  hooks.evaluate = [](const uint8_t*, int32_t, double* value, bool* error) {
    *value = g_condition;
    *error = g_conditionFails;
    return !g_conditionFails;
  };
  VM_SetDebugHooks(hooks);
  CCode* code = MakeCode("push.d 4\n conv.d.v\n push.d 5\n conv.d.v\n add.v.v\n ret.v\n");
  // A breakpoint is set by patching the code in place, so the test needs a writable pointer to the
  // byte code.
  auto* bytes = const_cast<uint8_t*>(code->m_pByteCode);
  uint8_t* add = bytes + 28;  // the add: after two 12-byte pushes and two conv words
  // Assembles the word from its bytes, lowest first, to compare it later with what
  // Debug_RestoreCode puts back. The last byte is widened to unsigned before the shift by 24,
  // which could otherwise reach the sign bit.
  const uint32_t original = add[0] | add[1] << 8 | add[2] << 16 | static_cast<uint32_t>(add[3]) << 24;
  g_pauses = 0;
  ASSERT_TRUE(Breakpoint_Set(add, nullptr, 0));
  // The result must still be 9: the replaced instruction has to run after the stop, or the sum
  // would not come out.
  EXPECT_EQ(RunCode(code), "real:9");
  EXPECT_EQ(g_pauses, 1);
  EXPECT_EQ(add[3], 0xFF);  // armed again
  // A condition of 0.5 does not stop; one that fails with an error does.
  const uint8_t condition[4] = {1, 2, 3, 4};
  // Sets the breakpoint again at the same place, this time with a condition. The result stays 9
  // whether or not it stops; only the pause count changes.
  ASSERT_TRUE(Breakpoint_Set(add, condition, 4));
  g_condition = 0.5;
  EXPECT_EQ(RunCode(code), "real:9");
  EXPECT_EQ(g_pauses, 1);
  // The hook now returns false and sets the error flag. Stopping in that case lets a broken
  // condition be noticed instead of silently disabling the breakpoint, and the count goes from 1
  // to 2.
  g_conditionFails = true;
  EXPECT_EQ(RunCode(code), "real:9");
  EXPECT_EQ(g_pauses, 2);
  g_conditionFails = false;
  Debug_RestoreCode();
  EXPECT_EQ(add[0] | add[1] << 8 | add[2] << 16 | static_cast<uint32_t>(add[3]) << 24, original);
  Breakpoint_Clear(add);
  // With a debugger connected a pause request stops before the next instruction.
  hooks.connected = [] { return true; };
  VM_SetDebugHooks(hooks);
  // One request is good for one stop: the count rises from 2 to 3 over the whole run, not once per
  // instruction.
  VM_RequestPause();
  EXPECT_EQ(RunCode(code), "real:9");
  EXPECT_EQ(g_pauses, 3);
}

// The loop without a debugger runs common instructions from prepared forms; operands that
// a form does not expect go to the instruction's handler, so both loops give one result.
TEST_F(VMExecTest, PreparedFormsGiveWhatTheHandlersGive) {
  // Division by zero on doubles gives NaN or infinity and goes on, whereas the integer division in
  // other tests is fatal.
  const std::string nan = "push.d 0\n push.d 0\n div.d.d\n";
  const std::string inf = "push.d 1\n push.d 0\n div.d.d\n";
  // Expectations for NaN differ from plain C++ comparisons: ge on two NaNs is true, and ne between
  // NaN and 1 is false. Equality has a tolerance, so 1 equals 1.000001 but not 1.1. Reals convert
  // to bool above 0.5, so 0.6 is true and 0.5 is false.
  const struct {
    std::string program;
    const char* expected;
  } cases[] = {
      {"push.d 2.5\n conv.d.v\n push.d 4\n mul.d.v\n push.d 1\n sub.d.v\n push.d 3\n div.d.v\n ret.v\n", "real:3"},
      {"push.d 2.5\n push.d 4\n add.d.d\n conv.d.v\n ret.v\n", "real:6.5"},
      {"push.l 5\n conv.l.v\n push.d 1\n add.d.v\n ret.v\n", "real:6"},        // an int64 value
      {"push.l 5\n conv.l.v\n push.l 2\n conv.l.v\n mul.v.v\n ret.v\n", "int64:10"},
      {"push.s 0\n conv.s.v\n push.s 0\n conv.s.v\n add.v.v\n ret.v\n", "string:"},
      {"push.b 1\n conv.b.v\n push.d 1\n add.d.v\n ret.v\n", "real:2"},         // a bool value
      {"pushi 7\n conv.i.v\n ret.v\n", "real:7"},
      {"push.b 1\n conv.b.v\n ret.v\n", "bool:1"},
      {"push.d 0.6\n conv.d.v\n conv.v.b\n conv.b.v\n ret.v\n", "bool:1"},
      {"push.d 0.5\n conv.d.v\n conv.v.b\n conv.b.v\n ret.v\n", "bool:0"},
      {"push.l 3\n conv.l.v\n conv.v.b\n conv.b.v\n ret.v\n", "bool:1"},
      {"push.l 3\n conv.l.v\n conv.v.d\n conv.d.v\n ret.v\n", "real:3"},
      {"push.b 1\n conv.b.v\n conv.v.d\n conv.d.v\n ret.v\n", "real:1"},
      // Comparisons: the epsilon, NaN and infinities, bools, other kinds.
      {"push.d 1\n conv.d.v\n push.d 1.000001\n set.d.v eq\n conv.b.v\n ret.v\n", "bool:1"},
      {"push.d 1\n conv.d.v\n push.d 1.1\n set.d.v lt\n conv.b.v\n ret.v\n", "bool:1"},
      {"push.d 1\n conv.d.v\n push.d 1.1\n set.d.v gt\n conv.b.v\n ret.v\n", "bool:0"},
      {nan + "conv.d.v\n" + nan + "set.d.v eq\n conv.b.v\n ret.v\n", "bool:0"},
      {nan + "conv.d.v\n" + nan + "set.d.v ge\n conv.b.v\n ret.v\n", "bool:1"},
      {nan + "push.d 1\n set.d.d ne\n conv.b.v\n ret.v\n", "bool:0"},
      {inf + inf + "set.d.d eq\n conv.b.v\n ret.v\n", "bool:1"},
      {inf + "conv.d.v\n push.d 5\n set.d.v le\n conv.b.v\n ret.v\n", "bool:0"},
      {"push.b 1\n conv.b.v\n push.d 1\n set.d.v eq\n conv.b.v\n ret.v\n", "bool:1"},
      {"push.l 2\n conv.l.v\n push.d 2\n set.d.v eq\n conv.b.v\n ret.v\n", "bool:1"},
      {"push.s 0\n conv.s.v\n push.s 0\n conv.s.v\n set.v.v eq\n conv.b.v\n ret.v\n", "bool:1"},
      // Branches taken and not taken.
      {"push.b 0\n bt no\n push.b 1\n bf no\n push.d 1\n conv.d.v\n ret.v\n no:\n push.d 0\n conv.d.v\n ret.v\n", "real:1"},
      {"push.b 1\n bt yes\n push.d 0\n conv.d.v\n ret.v\n yes:\n push.d 2\n conv.d.v\n ret.v\n", "real:2"},
      // Locals holding numbers, strings and nothing; popz of every width.
      {"push.s 0\n conv.s.v\n pop.v.v -7:0\n pushloc 0\n ret.v\n", "string:"},
      {"push.s 0\n conv.s.v\n pop.v.v -7:0\n push.d 3\n conv.d.v\n pop.v.v -7:0\n push.v -7:0\n ret.v\n", "real:3"},
      {"push.d 3\n conv.d.v\n pop.v.v -7:2\n push.s 0\n conv.s.v\n pop.v.v -7:2\n push.v -7:2\n ret.v\n", "string:"},
      {"pushloc 1\n ret.v\n", "fatal: local variable <unknown built-in variable>(1) not set before reading it."},
      {"push.v -7:1\n ret.v\n", "fatal: Variable <unknown_object>.<unknown built-in variable>(1, -2147483648) not set before reading it."},
      {"push.d 1\n pushi 2\n push.b 1\n push.s 0\n conv.s.v\n push.d 4\n conv.d.v\n popz.v\n popz.v\n popz.b\n popz.i\n popz.d\n"
       "push.l 6\n conv.l.v\n ret.v\n", "int64:6"},
  };
  for (const auto& c : cases) {
    std::string withDebugger;
    // Both results are compared with the fixed expectation, not with each other, so an error
    // common to both loops is caught too. The program text is printed on failure because the cases
    // have no names.
    EXPECT_EQ(RunBothLoops(MakeCode(c.program), &withDebugger), c.expected) << c.program;
    EXPECT_EQ(withDebugger, c.expected) << c.program;
  }
}

int g_pumps = 0;

// Every 4096 branches, taken or not, pump the window messages once, in either loop.
TEST_F(VMExecTest, LongLoopsPumpTheWindowMessages) {
  // The pump is a plain counter here, so the test needs no window.
  VM_SetMessagePump([] { ++g_pumps; });
  // 4095 iterations of a bf not taken and a b, the last bf and one more b: 8192 branches.
  CCode* code = MakeCode(R"(
      push.d 0
      conv.d.v
      pop.v.v -7:0
    loop:
      pushloc 0
      push.d 4095
      set.d.v lt
      bf done
      pushloc 0
      push.d 1
      add.d.v
      pop.v.v -7:0
      b loop
    done:
      b end
    end:
      pushloc 0
      ret.v
  )");
  g_pumps = 0;
  std::string withDebugger;
  // One run takes 4095 * 2 + 2 = 8192 branches, or two rounds of 4096. The two loops together make
  // 16384, hence four pumps. The seemingly idle branch to end supplies the last one needed.
  EXPECT_EQ(RunBothLoops(code, &withDebugger), "real:4095");
  EXPECT_EQ(withDebugger, "real:4095");
  EXPECT_EQ(g_pumps, 4);
  // Removes the process-wide pump so that later tests don't go on counting.
  VM_SetMessagePump(nullptr);
}

}  // namespace
