/*
 * Checks the runtime error reporter from outside: the text it composes, where that text goes
 * (sink, stdout, dialog or exception) and the flags it leaves behind. The fake host callbacks
 * write into globals, which the fixture resets before a test and the test then reads. The
 * reporter's own state lasts for the whole process, so the fixture sets it up front and puts
 * neutral values back afterwards. A test that reports several shown errors has to clear the
 * aborting flag in between, or the later ones are swallowed.
 */
#include "script/RuntimeError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/CallStack.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"
#include "script/ScriptException.h"

namespace {
// The last text the sink received. The fixture does not clear it, so read it only after a report
// made by the same test.
std::string g_seen;
void Capture(const char* text) { g_seen = text; }

struct DialogCall {
  std::string text;
  bool ignoreAllowed;
};
std::vector<DialogCall> g_dialogs;
// With false the fake user never chooses Abort, so an abort seen in a test comes from the error or
// an option, not from the dialog.
bool g_dialogAnswer = false;
int g_endGame = 0;
int g_inputCleared = 0;

bool FakeDialog(const char* text, bool ignoreAllowed) {
  g_dialogs.push_back({text, ignoreAllowed});
  return g_dialogAnswer;
}
// Null for an index other than 7 lets the text test reach the "<undefined>" fallback.
const char* ObjectName(int32_t index) { return index == 7 ? "obj_player" : nullptr; }
const char* RoomName(int32_t) { return "rm_island"; }
const char* TimelineName(int32_t) { return "tl_intro"; }

class RuntimeErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_dialogs.clear();
    g_dialogAnswer = false;
    g_endGame = 0;
    g_inputCleared = 0;
    ErrorHost host;
    host.objectName = ObjectName;
    host.roomName = RoomName;
    host.timelineName = TimelineName;
    host.showDialog = FakeDialog;
    host.endGame = [] { ++g_endGame; };
    host.clearInput = [] { ++g_inputCleared; };
    Error_SetHost(host);
    // While the aborting flag is set, errors are neither shown nor logged; one left by an earlier
    // test would silence this one.
    Error_ClearAborting();
    Error_SetDialogsEnabled(true);
    Error_SetHeadless(false);
    Error_SetAbortOnAllErrors(false);
    Error_SetGameLoaded(false);
    Error_SetOccurred(false);
    // Step event 0 of object 7, first action, room 2. The composed text then names "action number
    // 1", " Step Event0" and obj_player.
    g_ErrorContext = {3, 0, 7, 0, 2, nullptr, false};
  }
  void TearDown() override {
    Error_SetHost(ErrorHost());
    Error_ClearAborting();
    Error_SetGameLoaded(false);
    Error_SetOccurred(false);  // the process's: a later suite's compiled catch checks none occurred
    g_ErrorContext = {0, 0, -1, 0, -1, nullptr, false};
    GC_Shutdown();
  }
  // Returns just what one report writes to stdout. Use it only while no game is loaded: a thrown
  // error would skip the second capture call and leave the capture open.
  static std::string Shown(const std::string& message) {
    testing::internal::CaptureStdout();
    ReportRuntimeError("%s", message.c_str());
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(RuntimeErrorTest, SinkGetsTheFormattedMessageCutAt1023) {
  RuntimeError_SetSink(Capture);
  ReportRuntimeError("value %d of %s", 42, "x");
  EXPECT_EQ(g_seen, "value 42 of x");
  const std::string longText(5000, 'a');
  // The 5001 characters are cut to the first 1023, so the closing "!" is lost as well.
  ReportRuntimeError("%s!", longText.c_str());
  EXPECT_EQ(g_seen, std::string(1023, 'a'));
  // The percent signs must come through untouched, because no argument stands behind "%d".
  ReportRuntimeErrorText("100% sure %d");
  EXPECT_EQ(g_seen, "100% sure %d");
  // The fixture does not reset the sink, so left in place it would swallow the reports of the
  // tests that follow.
  RuntimeError_SetSink(nullptr);
}

TEST_F(RuntimeErrorTest, TextNamesThePlaceOfEachKindOfCode) {
  struct Case {
    ErrorContext context;
    std::string expected;
  };
  // Actions are stored from 0 and shown from 1, so m_actionIndex 1 gives "action number 2". The
  // room creation and shader texts begin with "FATAL ERROR" and end in one more line break than
  // the others.
  const Case cases[] = {
      {{3, 0, 7, 1, 0, nullptr, false}, "ERROR in\naction number 2\nof  Step Event0\nfor object obj_player:\n\n\nboom\n"},
      {{0, 0, 99, 0, 0, nullptr, false}, "ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nboom\n"},
      {{2, 4, 7, 0, 0, nullptr, false}, "ERROR in\naction number 1\nof Alarm Event for alarm 4\nfor object obj_player:\n\n\nboom\n"},
      {{-2, 0, 0, 0, 5, nullptr, false}, "FATAL ERROR in Room Creation Code for room rm_island\n\n\nboom\n\n"},
      {{-1, 0, 0, 0, 0, "sh_water", true},
       "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_water\n\n\nboom\n\n"},
      {{-1, 0, 0, 0, 0, "sh_water", false}, "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_water\n\n\nboom\n\n"},
      {{100000, 30, 1, 0, 0, nullptr, false}, "ERROR in\naction number 1\nat time step30\nof time line tl_intro:\n\n\nboom\n"},
  };
  Error_SetHeadless(true);
  for (const Case& c : cases) {
    // Each pass ends with the aborting flag set, which would leave the next pass without output.
    Error_ClearAborting();
    g_ErrorContext = c.context;
    // The log gets a prefix and one more line break, while the stored last text is the composed
    // text alone.
    EXPECT_EQ(Shown("boom"), "ERROR!!! :: " + c.expected + "\n") << c.expected;
    EXPECT_EQ(Error_GetLastText(), c.expected);
  }
}

TEST_F(RuntimeErrorTest, BeforeLoadTheErrorIsShownAndTheGameEnds) {
  const std::string out = Shown("first");
  EXPECT_NE(out.find("ERROR!!! :: ERROR in\n"), std::string::npos);
  ASSERT_EQ(g_dialogs.size(), 1u);
  EXPECT_FALSE(g_dialogs[0].ignoreAllowed);  // an aborting error offers no Ignore
  EXPECT_TRUE(Error_GetOccurred());
  EXPECT_TRUE(Error_IsAborting());
  EXPECT_EQ(g_endGame, 1);
  EXPECT_EQ(g_inputCleared, 1);
  // Later errors of the same frame are neither shown nor logged.
  EXPECT_EQ(Shown("second"), "");
  EXPECT_EQ(g_dialogs.size(), 1u);
  // The swallowed second error must not replace the stored text of the first.
  EXPECT_NE(std::string(Error_GetLastText()).find("first"), std::string::npos);
}

TEST_F(RuntimeErrorTest, NonAbortingErrorAsksAndIgnoreGoesOn) {
  testing::internal::CaptureStdout();
  Error_Show("soft", false);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(g_dialogs.size(), 1u);
  EXPECT_TRUE(g_dialogs[0].ignoreAllowed);
  EXPECT_FALSE(Error_IsAborting());
  EXPECT_EQ(g_endGame, 0);

  // The same call now aborts although the fake dialog still answers false, and Ignore is no longer
  // offered.
  Error_SetAbortOnAllErrors(true);
  testing::internal::CaptureStdout();
  Error_Show("soft", false);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(g_dialogs.size(), 2u);
  EXPECT_FALSE(g_dialogs[1].ignoreAllowed);
  EXPECT_TRUE(Error_IsAborting());
}

TEST_F(RuntimeErrorTest, NoErrorsAndHeadlessSkipTheDialogOnly) {
  // Mode 0 turns the dialogs off and mode 1 sets headless with dialogs on, so each switch is tried
  // alone.
  for (int mode = 0; mode < 2; ++mode) {
    Error_ClearAborting();
    Error_SetOccurred(false);
    Error_SetDialogsEnabled(mode != 0);
    Error_SetHeadless(mode != 0);
    EXPECT_NE(Shown("quiet").find("ERROR!!! :: "), std::string::npos);
    EXPECT_TRUE(Error_GetOccurred());
    EXPECT_TRUE(Error_IsAborting());
  }
  EXPECT_TRUE(g_dialogs.empty());
  // One end of the game per mode: ending it does not depend on a dialog having been shown.
  EXPECT_EQ(g_endGame, 2);
}

TEST_F(RuntimeErrorTest, SuppressedErrorOnlySetsPending) {
  Error_SetPending(false);
  {
    ErrorSuppressScope quiet;
    EXPECT_EQ(Shown("hidden"), "");
  }
  // The pending flag outlives the scope, while the suppression itself ends with it.
  EXPECT_TRUE(Error_IsPending());
  EXPECT_FALSE(Error_GetOccurred());
  EXPECT_FALSE(Error_IsSuppressed());
  Error_SetPending(false);
}

TEST_F(RuntimeErrorTest, DialogTextJoinsLinesWithCrLf) {
  Error_ShowDialog("one\n\ntwo\r\nthree\tx", true);
  ASSERT_EQ(g_dialogs.size(), 1u);
  // The empty line is dropped, a line break that is already CR LF is not doubled, and the tab
  // becomes spaces.
  EXPECT_EQ(g_dialogs[0].text, "\r\n" + std::string(43, '_') + "\r\none\r\ntwo\r\nthree       x");
}

TEST_F(RuntimeErrorTest, LoadedGameThrowsTheErrorStruct) {
  Error_SetGameLoaded(true);
  CallStackRecord outer, inner;
  StackTrace_Push(&outer, "kfl_Script_scr_outer", -1);
  // The innermost record supplies the "script" and "line" members and comes first in the stack
  // trace. The outer one's line of -1 is left out of its trace text.
  StackTrace_Push(&inner, "kfl_Script_scr_inner", 12);
  bool caught = false;
  try {
    ReportRuntimeError("index %d out of range", 9);
  } catch (const ZQKFLException& e) {
    caught = true;
    ASSERT_TRUE(e.IsErrorStruct());
    EXPECT_STREQ(e.MemberText("message"), "index 9 out of range");
    EXPECT_STREQ(e.MemberText("script"), "kfl_Script_scr_inner");
    // "message" holds the bare formatted text, "longMessage" the same text with the place composed
    // around it.
    EXPECT_EQ(std::string(e.MemberText("longMessage")),
              "ERROR in\naction number 1\nof  Step Event0\nfor object obj_player:\n\n\nindex 9 out of range\n");
    const RValue* line = e.Value()->m_pObj->FindSlotByName("line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->m_real, 12);
    const RValue* trace = e.Value()->m_pObj->FindSlotByName("stacktrace");
    ASSERT_NE(trace, nullptr);
    ASSERT_EQ(RValue_GetKind(trace), static_cast<uint32_t>(VALUE_ARRAY));
    ASSERT_EQ(trace->m_pArray->Length(), 2);
    EXPECT_STREQ(trace->m_pArray->At(0)->m_pString->Text(), "kfl_Script_scr_inner (line 12)");
    EXPECT_STREQ(trace->m_pArray->At(1)->m_pString->Text(), "kfl_Script_scr_outer");
    EXPECT_STREQ(e.Value()->m_pObj->m_pPrototype->m_className, "[[ZQKFLException]]");
    EXPECT_EQ(e.Value()->m_pObj->m_pPrototype->m_kind, OBJECT_KIND_PROTOTYPE);
  }
  // The throw leaves both records pushed. They live in this function's frame, so they are popped
  // before it ends, newest first.
  StackTrace_Pop(&inner);
  StackTrace_Pop(&outer);
  EXPECT_TRUE(caught);
  EXPECT_TRUE(g_dialogs.empty());
  // A thrown error does not count as occurred; that flag belongs to errors that are shown.
  EXPECT_FALSE(Error_GetOccurred());
}

TEST_F(RuntimeErrorTest, ErrorLastHoldsAString) {
  RValue number;
  RValue_SetReal(&number, 12);
  // The number is stored as text, so a later read gives a string.
  Error_SetLast(&number);
  EXPECT_STREQ(Error_GetLastText(), "12");
  RValueHolder text;
  RValue_ConstructString(text.Get(), "set by the game");
  Error_SetLast(text.Get());
  RValueHolder read;
  Error_GetLast(read.Get());
  EXPECT_EQ(read->m_pString, text->m_pString);  // shared, counted
  RValue_SetString(read.Get(), "");
  Error_SetOccurred(true);
  EXPECT_TRUE(Error_GetOccurred());
}

TEST_F(RuntimeErrorTest, EventNames) {
  // The number's meaning depends on the type: an alarm, a key code or, for type 4, an object index
  // whose name follows without a space. Type 42 and key 200 reach the two unknown fallbacks.
  const std::pair<std::pair<int, int>, std::string> cases[] = {
      {{0, 0}, "Create Event"},       {{1, 0}, "Destroy Event"}, {{2, 3}, "Alarm Event for alarm 3"},
      {{3, 1}, " Step Event1"},       {{8, 0}, "Draw Event"},    {{4, 7}, " Step Eventobj_player"},
      {{14, 0}, "PreCreate Event"},   {{42, 0}, "<Unknown Event>"},
      {{5, 65}, "Keyboard Event for A-key Key"}, {{9, 112}, "Key Press Event for F1 Key"},
      {{10, 98}, "Key Release Event for Keypad-2 Key"}, {{5, 37}, "Keyboard Event for <Left> Key"},
      {{5, 200}, "Keyboard Event for <unknown> Key"},
  };
  for (const auto& [key, name] : cases) EXPECT_EQ(GetEventName(key.first, key.second), name);
}
}  // namespace
