/*
 * Exercises script exceptions without compiled scripts, by pushing call-stack records by hand and
 * calling built-ins straight from the function table. The fixture rebuilds that table and resets
 * the error flags around each test, since both outlive a single test. Tests that end the process
 * run their body in a child through EXPECT_EXIT, which checks the exit code; where the error text
 * matters too, an exit hook copies it to stderr for matching.
 */
#include "script/ScriptException.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/CallStack.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "script/RuntimeError.h"

namespace {
class ScriptExceptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Error_SetHost(ErrorHost());
    Error_SetHeadless(true);
    Error_ClearAborting();
    Error_SetSuppressed(false);
    Function_FreeTable();
    RegisterScriptExceptionFunctions();
    RegisterLanguageFunctions();
  }
  void TearDown() override {
    Exception_Reset();
    Function_FreeTable();
    Error_SetGameLoaded(false);
    Error_SetHeadless(false);
    Error_SetSuppressed(false);
    GC_Shutdown();
  }
  // Looks the built-in up by name and calls it with null self and other. For an unknown name the
  // assertion leaves only this helper, so the caller goes on with result untouched.
  static void Call(const char* name, RValue* result, int argc, RValue* args) {
    const BuiltinFunctionEntry* entry = Function_Entry(Function_FindBuiltin(name));
    ASSERT_NE(entry, nullptr) << name;
    RValue_SetUndefined(result);
    entry->function(*result, nullptr, nullptr, argc, args);
  }
  // Numbers get a # in front, so the closing real 0 shows as "#0" and can't be taken for a string
  // "0".
  static std::string Element(const RValue& array, int i) {
    const RValue* e = array.m_pArray->At(i);
    if (RValue_GetKind(e) == VALUE_STRING) return e->m_pString->Text();
    return "#" + std::to_string(static_cast<int>(e->m_real));
  }
};

TEST_F(ScriptExceptionTest, CallstackListsRecordsInnermostFirstThenZero) {
  CallStackRecord a, b, c;
  StackTrace_Push(&a, "kfl_Script_first", -1);
  StackTrace_Push(&b, "kfl_Script_second", 0);
  StackTrace_Push(&c, "kfl_Script_third", 12);
  struct Case {
    int argc;
    double depth;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {0, 0, {"kfl_Script_third:13", "kfl_Script_second:1", "kfl_Script_first", "#0"}},
      {1, 1, {"kfl_Script_third:13", "#0"}},
      {1, 10, {"kfl_Script_third:13", "kfl_Script_second:1", "kfl_Script_first", "#0"}},
      {1, -5, {"#0"}},
  };
  for (const Case& k : cases) {
    RValue arg;
    RValue_SetReal(&arg, k.depth);
    RValueHolder result;
    Call("debug_get_callstack", result.Get(), k.argc, &arg);
    ASSERT_EQ(RValue_GetKind(result.Get()), static_cast<uint32_t>(VALUE_ARRAY));
    ASSERT_EQ(result->m_pArray->Length(), static_cast<int>(k.expected.size()));
    for (size_t i = 0; i < k.expected.size(); ++i) EXPECT_EQ(Element(*result.Get(), static_cast<int>(i)), k.expected[i]);
  }
  StackTrace_Pop(&c);
  StackTrace_Pop(&b);
  StackTrace_Pop(&a);
}

TEST_F(ScriptExceptionTest, LocalsObjectHasUnsetSlots) {
  ZQObjectBase* locals = CreateLocalsObject(4);
  EXPECT_STREQ(locals->m_className, "Locals");
  ASSERT_NE(locals->m_pSlots, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(locals->m_pSlots[i].m_kind, static_cast<uint32_t>(VALUE_UNSET));
}

TEST_F(ScriptExceptionTest, ExceptionCopiesShareOneCountedValue) {
  RValueHolder text;
  RValue_ConstructString(text.Get(), "boom");
  const int32_t before = RefString_Count(text->m_pString);
  {
    ZQKFLException a(text.Get());
    ZQKFLException b = a;
    ZQKFLException c(text.Get());
    c = b;
    // The value held by a is shared with b. The holder c began with a count of its own and gave it
    // up on assignment, so one extra count is left. Exception_Catch adds another below, which is
    // released with caught before the last check.
    EXPECT_EQ(RefString_Count(text->m_pString), before + 1);
    EXPECT_FALSE(b.IsErrorStruct());
    RValueHolder caught;
    Exception_Catch(b, caught.Get());
    EXPECT_STREQ(caught->m_pString->Text(), "boom");
  }
  EXPECT_EQ(RefString_Count(text->m_pString), before);
}

TEST_F(ScriptExceptionTest, SuppressedFatalErrorFinishesTheFrame) {
  // Static, so the lambda needs no capture and can convert to the plain function pointer the hook
  // takes.
  static int finished = 0;
  VM_SetFrameFinisher([](VMExec*) { ++finished; });
  Error_SetPending(false);
  Error_SetSuppressed(true);
  int frame = 0;
  VM_FatalError(reinterpret_cast<VMExec*>(&frame), "DoAdd :: Execution Error %d", 1);
  Error_SetSuppressed(false);
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(Error_IsPending());
  VM_SetFrameFinisher(nullptr);
  Error_SetPending(false);
}

TEST_F(ScriptExceptionTest, FatalErrorThrowsOnceLoaded) {
  Error_SetGameLoaded(true);
  try {
    VM_FatalError(nullptr, "DoAdd :: Execution Error");
    FAIL() << "no exception";
  } catch (const ZQKFLException& e) {
    EXPECT_STREQ(e.MemberText("message"), "DoAdd :: Execution Error");
    // No call-stack record was pushed, so there is no script name to give.
    EXPECT_STREQ(e.MemberText("script"), "unknown");
  }
}

using ScriptExceptionDeathTest = ScriptExceptionTest;

TEST_F(ScriptExceptionDeathTest, UnhandledPlainValuePrintsItsTextAndExitsWith1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RValue text;
        RValue_ConstructString(&text, "custom 50%");
        Exception_ReportUnhandled(&text);
      },
      testing::ExitedWithCode(1), "");
  // The console line, checked through stdout of a child.
  EXPECT_EXIT(
      {
        RValue text;
        RValue_ConstructString(&text, "custom 50%");
        Exception_SetProcessExit([](int code) {
          // The text goes in as an argument, not as the format, so its percent sign prints as it
          // is. The expected pattern has a newline before the code because the report ends the
          // text with one.
          std::fprintf(stderr, "[%s|%d]", Error_GetLastText(), code);
          std::fflush(stderr);
          std::_Exit(code);
        });
        Exception_ReportUnhandled(&text);
      },
      testing::ExitedWithCode(1), "\\[custom 50%\n\\|1\\]");
}

TEST_F(ScriptExceptionDeathTest, UnhandledErrorStructPrintsBannerLongMessageAndTrace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Error_SetGameLoaded(true);
        CallStackRecord r;
        StackTrace_Push(&r, "kfl_Script_scr_x", 4);
        try {
          ReportRuntimeError("bad thing");
        } catch (const ZQKFLException& e) {
          StackTrace_Pop(&r);
          Exception_SetProcessExit([](int code) {
            std::fprintf(stderr, "[%s]", Error_GetLastText());
            std::_Exit(code);
          });
          Exception_ReportUnhandled(e.Value());
        }
      },
      testing::ExitedWithCode(1),
      "\\[#{92}\nERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nbad thing\n#{92}\n"
      "kfl_Script_scr_x \\(line 4\\)\n\\]");
}

// Answers 3 only for exactly one string argument and 9 otherwise, so the exit code also shows that
// the handler was given the thrown text's kind of value.
RValue* HandlerReturning3(CInstance*, CInstance*, RValue* result, int argc, RValue** args) {
  RValue_SetReal(result, argc == 1 && RValue_GetKind(args[0]) == VALUE_STRING ? 3.0 : 9.0);
  return result;
}

// The method value is put together by hand, as a CScriptRef with its function set, and installed
// through the built-in. The real 3 that the handler returns becomes the exit code.
TEST_F(ScriptExceptionDeathTest, UserHandlerDecidesTheExitCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RValue method;
        method.m_kind = VALUE_OBJECT;
        method.m_flags = 0;
        auto* ref = new CScriptRef();
        ref->m_pFunction = HandlerReturning3;
        method.m_pObj = ref;
        RValueHolder previous;
        Call("exception_unhandled_handler", previous.Get(), 1, &method);
        RValue text;
        RValue_ConstructString(&text, "oops");
        Exception_ReportUnhandled(&text);
      },
      testing::ExitedWithCode(3), "");
}

// A body that doesn't throw runs once and control comes back. The second body throws the number 2,
// yet the exit code is 1: without a user handler the thrown value does not choose it.
TEST_F(ScriptExceptionDeathTest, GuardReportsWhatEscapesAndPassesEverythingElse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int ran = 0;
  Exception_Guard([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  EXPECT_EXIT(Exception_Guard([] {
                RValue v;
                RValue_SetReal(&v, 2);
                throw ZQKFLException(&v);
              }),
              testing::ExitedWithCode(1), "");
}

// The loaded flag is off here, so the error is reported instead of thrown. The exit code -1 keeps
// just its low eight bits, which gives 255.
TEST_F(ScriptExceptionDeathTest, FatalErrorBeforeLoadExitsWithMinusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(VM_FatalError(nullptr, "Pop :: Execution Error"), testing::ExitedWithCode(255), "");
}
}  // namespace
