// Script exceptions through compiled code: errors and throws reach a compiled catch with
// the runner's call state as it was at the try.
#include <gtest/gtest.h>

#include <string>

#include "runtime/CallStack.h"
#include "runtime/memory/GCOwnerStack.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/ScriptException.h"
#include "testing/ScriptTestSupport.h"

namespace ScriptExceptionFlow_test {

namespace {
// Each script body below opens with one of these. The destructor undoes the changes to the call
// stack and array owner both on a normal return and while an exception unwinds. Bodies with a
// catch declare it outside the try, so their own frame is still on the call stack while the
// handler runs.
struct CFrame {
  CFrame(const char* name, CInstance* self, RValue* result) {
    ArrayOwner_Save(&m_owner);
    StackTrace_Push(&m_record, name, 0);
    g_pCurrentArrayOwner = Script_AsObject(self);
    // The result is cleared before the body runs, so it must hold a valid value on entry, and a
    // body that writes nothing returns undefined.
    RValue_Destroy(result);
    RValue_SetUndefined(result);
  }
  ~CFrame() {
    StackTrace_Pop(&m_record);
    ArrayOwner_Restore(&m_owner);
  }
  CallStackRecord m_record;
  ZQObjectBase* m_owner;
};

// The indices are 0 until SetUp has linked or registered the records, so a body reads m_index at
// the call and keeps no earlier copy.
FunctionRefRecord g_failRecord{"test_fail", 0};
FunctionRefRecord g_throwRecord{"@@throw@@", 0};
FunctionRefRecord g_newRecord{"@@NewKFLObject@@", 0};
FunctionRefRecord g_callstackRecord{"debug_get_callstack", 0};
FunctionRefRecord g_pointRecord{"kfl_Script_Point", 0};
int g_finallyRuns = 0;

// The format turns %d%% into "1%", so the finished message holds a bare percent sign; using that
// message as a format again would spoil the text the tests compare.
void TestFail(RValue&, CInstance*, CInstance*, int, RValue*) { ReportRuntimeError("test_fail :: bad %d%%", 1); }

RValue* kfl_Script_scr_fail(CInstance* self, CInstance* other, RValue* result, int, RValue**) {
  CFrame f("kfl_Script_scr_fail", self, result);
  f.m_record.m_line = 5;
  return CallBuiltinByIndex(self, other, result, 0, g_failRecord.m_index, nullptr);
}

// try { scr_fail() } catch (e) { return e }
RValue* kfl_Script_scr_catch(CInstance* self, CInstance* other, RValue* result, int, RValue**) {
  CFrame f("kfl_Script_scr_catch", self, result);
  f.m_record.m_line = 2;
  try {
    RValueHolder ignored;
    kfl_Script_scr_fail(self, other, ignored.Get(), 0, nullptr);
  } catch (const ZQKFLException& e) {
    // Overwrites the undefined that CFrame put in result; had scr_fail not thrown, undefined would
    // be returned and the struct check in the test would fail.
    Exception_Catch(e, result);
  }
  return result;
}

// try { try { throw args[0] } finally { ++runs } } catch (e) { return e }
RValue* kfl_Script_scr_throw(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args) {
  CFrame f("kfl_Script_scr_throw", self, result);
  try {
    try {
      RValueHolder ignored;
      CallBuiltinByIndex(self, other, ignored.Get(), argc, g_throwRecord.m_index, args);
    } catch (...) {
      // Plays the finally block on the throwing path. The bare throw passes on the same exception,
      // so the outer handler sees the original value.
      ++g_finallyRuns;
      throw;
    }
  } catch (const ZQKFLException& e) {
    Exception_Catch(e, result);
  }
  return result;
}

// Point(): a constructor that fails half-way.
RValue* kfl_Script_Point(CInstance* self, CInstance* other, RValue* result, int, RValue**) {
  CFrame f("kfl_Script_Point", self, result);
  ZQObjectBase::SetPrototype(Script_AsObject(self), GetFunctionStatics(g_pointRecord.m_index));
  // This scope is open when the next call throws, so its destructor, run by unwinding, has to
  // bring the owner stack back to its former count.
  GCOwnerScope owner(Script_AsObject(self));
  return CallBuiltinByIndex(self, other, result, 0, g_failRecord.m_index, nullptr);
}

FunctionRefRecord g_vecRecord{"kfl_Script_Vec", 0};
RValue* kfl_Script_Vec(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  CFrame f("kfl_Script_Vec", self, result);
  ZQObjectBase* me = Script_AsObject(self);
  ZQObjectBase::SetPrototype(me, GetFunctionStatics(g_vecRecord.m_index));
  GCOwnerScope owner(me);
  // Without arguments the source is result, which CFrame has just set to undefined, so x becomes
  // undefined and args is not read.
  RValue_Assign(ZQObjectBase_CallGetOrCreateSlotRef(me, ZQObject_MemberId("x", true)), argc > 0 ? args[0] : result);
  return result;
}

// try { new Point() } catch (e) { return e }
RValue* kfl_Script_scr_new_point(CInstance* self, CInstance* other, RValue* result, int, RValue**) {
  CFrame f("kfl_Script_scr_new_point", self, result);
  try {
    RValueHolder made;
    RValue ctor;
    RValue_SetReal(&ctor, g_pointRecord.m_index);
    RValue* args[] = {&ctor};
    CallBuiltinByIndex(self, other, made.Get(), 1, g_newRecord.m_index, args);
  } catch (const ZQKFLException& e) {
    Exception_Catch(e, result);
  }
  return result;
}

RValue* kfl_Script_scr_stack(CInstance* self, CInstance* other, RValue* result, int, RValue**) {
  CFrame f("kfl_Script_scr_stack", self, result);
  f.m_record.m_line = 7;
  return CallBuiltinByIndex(self, other, result, 0, g_callstackRecord.m_index, nullptr);
}

class ScriptExceptionFlowTest : public ::testing::Test {
 protected:
  // Order matters: built-ins enter the function table before their records are linked by name, and
  // scripts are added before Prepare. The Point and Vec records are not in the link loop because
  // AddScript receives them. The sink is removed and the loaded flag set last, so that runtime
  // errors in the tests throw.
  void SetUp() override {
    g_finallyRuns = 0;
    Function_Add("test_fail", TestFail, 0);
    RegisterLanguageFunctions();
    RegisterScriptExceptionFunctions();
    for (FunctionRefRecord* r : {&g_failRecord, &g_throwRecord, &g_newRecord, &g_callstackRecord})
      h.LinkFunctionRecord(r);
    h.AddScript("kfl_Script_scr_fail", kfl_Script_scr_fail);
    h.AddScript("kfl_Script_scr_catch", kfl_Script_scr_catch);
    h.AddScript("kfl_Script_scr_throw", kfl_Script_scr_throw);
    h.AddScript("kfl_Script_Point", kfl_Script_Point, &g_pointRecord, true);
    h.AddScript("kfl_Script_scr_new_point", kfl_Script_scr_new_point);
    h.AddScript("kfl_Script_Vec", kfl_Script_Vec, &g_vecRecord, true);
    h.AddScript("kfl_Script_scr_stack", kfl_Script_scr_stack);
    ASSERT_TRUE(h.Prepare());
    m_sink = RuntimeError_GetSink();
    RuntimeError_SetSink(nullptr);  // errors take the real path: thrown once loaded
    Error_SetGameLoaded(true);
    Error_SetHeadless(true);
  }
  void TearDown() override {
    Exception_Reset();
    Error_SetGameLoaded(false);
    Error_SetHeadless(false);
    RuntimeError_SetSink(m_sink);
  }
  // Fits only calls made from outside any script, since the call stack and current built-in must
  // be back to null. The other two are compared with values taken when the fixture was built.
  void ExpectStateAsBefore() {
    EXPECT_EQ(g_pCallStackHead, nullptr);
    EXPECT_EQ(g_pCurrentBuiltin, nullptr);
    EXPECT_EQ(g_GCOwnerStack.m_count, m_ownerDepth);
    EXPECT_EQ(g_pCurrentArrayOwner, m_arrayOwner);
  }
  static std::string Member(const RValue* v, const char* name) {
    const RValue* slot = v->m_pObj->FindSlotByName(name);
    return slot && RValue_GetKind(slot) == VALUE_STRING ? slot->m_pString->Text() : "<none>";
  }
  // Members are initialised in declaration order, so the harness is complete before the two
  // baselines below are read; moving it down would change what they record.
  CScriptHarness h;
  RuntimeErrorSink m_sink = nullptr;
  int m_ownerDepth = g_GCOwnerStack.m_count;
  ZQObjectBase* m_arrayOwner = g_pCurrentArrayOwner;
};

TEST_F(ScriptExceptionFlowTest, RuntimeErrorReachesACompiledCatch) {
  RValueHolder r;
  ASSERT_TRUE(h.Call("kfl_Script_scr_catch", r.Get()));
  ExpectStateAsBefore();
  ASSERT_TRUE(Exception_IsErrorStruct(r.Get()));
  EXPECT_EQ(Member(r.Get(), "message"), "test_fail :: bad 1%");
  EXPECT_EQ(Member(r.Get(), "script"), "kfl_Script_scr_fail");
  EXPECT_EQ(r->m_pObj->FindSlotByName("line")->m_real, 5);
  const RValue* trace = r->m_pObj->FindSlotByName("stacktrace");
  ASSERT_EQ(trace->m_pArray->Length(), 2);
  EXPECT_STREQ(trace->m_pArray->At(0)->m_pString->Text(), "kfl_Script_scr_fail (line 5)");
  EXPECT_STREQ(trace->m_pArray->At(1)->m_pString->Text(), "kfl_Script_scr_catch (line 2)");
  EXPECT_FALSE(Error_GetOccurred());
}

TEST_F(ScriptExceptionFlowTest, ThrownValueRunsFinallyAndIsCaughtAsItIs) {
  RValueHolder text;
  RValue_ConstructString(text.Get(), "thrown 100%");
  RValue* args[] = {text.Get()};
  RValueHolder r;
  ASSERT_TRUE(h.Call("kfl_Script_scr_throw", r.Get(), 1, args));
  ExpectStateAsBefore();
  EXPECT_EQ(g_finallyRuns, 1);
  ASSERT_EQ(RValue_GetKind(r.Get()), static_cast<uint32_t>(VALUE_STRING));
  EXPECT_STREQ(r->m_pString->Text(), "thrown 100%");
  EXPECT_FALSE(Exception_IsPendingSet());
}

TEST_F(ScriptExceptionFlowTest, ErrorInAConstructorLeavesTheOwnerStackAsItWas) {
  RValueHolder r;
  ASSERT_TRUE(h.Call("kfl_Script_scr_new_point", r.Get()));
  ExpectStateAsBefore();
  ASSERT_TRUE(Exception_IsErrorStruct(r.Get()));
  EXPECT_EQ(Member(r.Get(), "script"), "kfl_Script_Point") << Member(r.Get(), "message");
  // The constructor's method value was stored in the global variable of its name.
  const RValue* bound = h.Global()->FindSlotByName("Point");
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(RValue_GetKind(bound), static_cast<uint32_t>(VALUE_OBJECT));
}

TEST_F(ScriptExceptionFlowTest, NewByScriptIndexNamesTheStructAfterTheScript) {
  RValue ctor, x;
  RValue_SetReal(&ctor, g_vecRecord.m_index);
  RValue_SetReal(&x, 3);
  // Built-ins take a contiguous RValue array, while script functions take an array of pointers.
  // Element 0 is the constructor, given as its script index, and the 3 after it becomes the
  // constructor's args[0].
  RValue args[] = {ctor, x};
  RValueHolder made;
  ASSERT_TRUE(h.Guard("new Vec(3)", [&] {
    Function_Entry(g_newRecord.m_index)->function(*made.Get(), h.GlobalInstance(), h.GlobalInstance(), 2, args);
  }));
  ASSERT_EQ(RValue_GetKind(made.Get()), static_cast<uint32_t>(VALUE_OBJECT));
  // The class name is the script name without its kfl_Script_ prefix.
  EXPECT_STREQ(made->m_pObj->m_className, "Vec");
  EXPECT_EQ(made->m_pObj->m_pPrototype, GetFunctionStatics(g_vecRecord.m_index));
  EXPECT_EQ(made->m_pObj->FindSlotByName("x")->m_real, 3);
  RValue pair[] = {*h.Global()->FindSlotByName("Vec"), *made.Get()};
  RValueHolder is;
  Function_Entry(Function_FindBuiltin("@@instanceof@@"))->function(*is.Get(), nullptr, nullptr, 2, pair);
  EXPECT_EQ(is->m_real, 1.0);
  ExpectStateAsBefore();
}

TEST_F(ScriptExceptionFlowTest, LongMessageNamesTheEventAndObjectOfTheDirectory) {
  const int32_t crab = h.Instances().AddObject("obj_crab");
  // The scope must stay open during the call: 3, 0 and the crab index are what yield "Step Event0"
  // and "obj_crab" in the text.
  ErrorContextScope context(3, 0, crab);
  RValueHolder r;
  ASSERT_TRUE(h.Call("kfl_Script_scr_catch", r.Get()));
  EXPECT_EQ(Member(r.Get(), "longMessage"),
            "ERROR in\naction number 1\nof  Step Event0\nfor object obj_crab:\n\n\ntest_fail :: bad 1%\n");
}

TEST_F(ScriptExceptionFlowTest, CallstackFromCompiledCode) {
  RValueHolder r;
  ASSERT_TRUE(h.Call("kfl_Script_scr_stack", r.Get()));
  ASSERT_EQ(RValue_GetKind(r.Get()), static_cast<uint32_t>(VALUE_ARRAY));
  ASSERT_EQ(r->m_pArray->Length(), 2);
  EXPECT_STREQ(r->m_pArray->At(0)->m_pString->Text(), "kfl_Script_scr_stack:8");
  EXPECT_EQ(r->m_pArray->At(1)->m_real, 0);
}
}  // namespace

}  // namespace ScriptExceptionFlow_test
