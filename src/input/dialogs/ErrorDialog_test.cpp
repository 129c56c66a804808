/*
 * Drives ShowErrorDialog through a scripted backend, so no window opens in most cases: a test
 * queues button ids in g_presses, and ScriptedBox hands them out one per box while recording what
 * it was shown. The fixture resets this shared global state and installs the fakes before a test,
 * then returns the backend to its defaults. The later tests install backends of their own, to
 * check the order of the calls, the path where no dialog can be made, and the real SDL box in a
 * child process.
 */
#include "input/dialogs/ErrorDialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "library/MiscBuiltins.h"
#include "runtime/memory/GarbageCollector.h"
#include "script/RuntimeError.h"

namespace {
std::vector<int> g_presses;
// Index of the next press to hand out; it has to go back to 0 whenever g_presses is replaced.
size_t g_next = 0;
std::vector<std::string> g_shown;
std::vector<bool> g_ignoreOffered;
std::vector<std::string> g_clipboard;
int g_sleeps = 0, g_pumps = 0;

// Once the script runs out it answers 3, the Abort id, so a dialog that reopens more often than
// expected still ends and the test fails on its counts instead of hanging.
int ScriptedBox(const char* caption, const char* text, bool canIgnore) {
  EXPECT_STREQ(caption, "Code Error");
  g_shown.emplace_back(text);
  g_ignoreOffered.push_back(canIgnore);
  return g_next < g_presses.size() ? g_presses[g_next++] : 3;
}

class ErrorDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_presses.clear();
    g_next = 0;
    g_shown.clear();
    g_ignoreOffered.clear();
    g_clipboard.clear();
    g_sleeps = g_pumps = 0;
    ErrorDialogBackend backend;
    backend.showBox = ScriptedBox;
    backend.setClipboard = [](const char* text) { g_clipboard.emplace_back(text); };
    backend.pumpMessages = [] { ++g_pumps; };
    backend.sleepMs = [](int ms) { g_sleeps += ms; };
    ErrorDialog_SetBackend(backend);
  }
  void TearDown() override {
    // An all-null backend selects the SDL defaults again, and the record is emptied because its
    // text pointer belongs to the test.
    ErrorDialog_SetBackend(ErrorDialogBackend());
    g_ErrorDialogRecord = {nullptr, false};
  }
};

TEST_F(ErrorDialogTest, ButtonsAnswerAbortOrIgnore) {
  struct Case {
    bool canIgnore;
    std::vector<int> presses;
    int answer;
    // How many times the box opens: a press that does not close the dialog opens it once more, so
    // {0, 27, Ignore} takes three.
    size_t boxes;
  };
  const Case cases[] = {
      {true, {kErrorDialogAbort}, 1, 1},
      {true, {kErrorDialogIgnore}, 0, 1},
      {false, {kErrorDialogIgnore, kErrorDialogAbort}, 1, 2},  // no Ignore to press
      {true, {0, 27, kErrorDialogIgnore}, 0, 3},                 // closing and Escape are ignored
  };
  for (const Case& c : cases) {
    // The recorders add up across calls, so each case starts from a fresh SetUp; without it the
    // sleeps would read 400 in the second case.
    SetUp();
    g_presses = c.presses;
    g_ErrorDialogRecord = {"text", c.canIgnore};
    EXPECT_EQ(ShowErrorDialog(), c.answer);
    EXPECT_EQ(g_shown.size(), c.boxes);
    EXPECT_EQ(g_ignoreOffered[0], c.canIgnore);
    // Two rounds of a 100 ms wait and one pump each.
    EXPECT_EQ(g_sleeps, 200);
    EXPECT_EQ(g_pumps, 2);
  }
}

TEST_F(ErrorDialogTest, BreakOnErrorBreaksBeforeTheWaitAndTheBox) {
  // Static, because the backend holds plain function pointers and only lambdas without captures
  // convert to those.
  static std::vector<std::string> order;
  order.clear();
  ErrorDialogBackend backend;
  backend.showBox = [](const char*, const char*, bool) { return order.push_back("box"), int(kErrorDialogAbort); };
  backend.sleepMs = [](int) { order.push_back("sleep"); };
  backend.pumpMessages = [] {};
  backend.debugBreak = [] { order.push_back("break"); };
  ErrorDialog_SetBackend(backend);
  for (bool on : {false, true}) {
    order.clear();
    Debug_Switches().breakOnError = on;
    g_ErrorDialogRecord = {"text", false};
    EXPECT_EQ(ShowErrorDialog(), 1);
    std::vector<std::string> want = {"sleep", "sleep", "box"};
    if (on) want.insert(want.begin(), "break");
    EXPECT_EQ(order, want);
  }
  Debug_Switches().breakOnError = false;
}

TEST_F(ErrorDialogTest, CopyPutsTheTextOnTheClipboardUntilCleared) {
  // The first Copy stores the text, Clear drops it, and the second Copy must add nothing, so one
  // clipboard entry remains after four boxes. The third box is the first one after Clear and shows
  // a single space.
  g_presses = {kErrorDialogCopy, kErrorDialogClear, kErrorDialogCopy, kErrorDialogAbort};
  g_ErrorDialogRecord = {"line one\r\nline two", true};
  EXPECT_EQ(ShowErrorDialog(), 1);
  ASSERT_EQ(g_clipboard.size(), 1u);
  EXPECT_EQ(g_clipboard[0], "line one\r\nline two");
  ASSERT_EQ(g_shown.size(), 4u);
  EXPECT_EQ(g_shown[2], " ");
}

TEST_F(ErrorDialogTest, NoDisplayCountsAsAbortAndTheReporterEndsTheGame) {
  ErrorDialogBackend backend;
  backend.pumpMessages = [] {};
  backend.sleepMs = [](int) {};
  backend.showBox = [](const char*, const char*, bool) { return -1; };
  ErrorDialog_SetBackend(backend);
  static int ended = 0;
  ErrorHost host;
  host.endGame = [] { ++ended; };
  Error_SetHost(host);
  ErrorDialog_Install();
  ASSERT_NE(Error_GetHost().showDialog, nullptr);
  EXPECT_NE(Error_GetHost().endGame, nullptr);  // kept
  Error_ClearAborting();
  testing::internal::CaptureStdout();
  Error_Show("soft error", false);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Code Error dialog cannot be created"), std::string::npos);
  EXPECT_NE(out.find("ERROR!!! :: soft error\n"), std::string::npos);
  EXPECT_EQ(ended, 1);
  Error_SetHost(ErrorHost());
  Error_ClearAborting();
  GC_Shutdown();
}

// The SDL box shown without a display, in a child: it says what the dialog answered and wrote.
[[noreturn]] void ShowTheSdlBoxWithoutADisplay() {
  // Runs only in the child, so the parent process keeps its display variables.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
  ErrorDialogBackend backend;
  backend.sleepMs = [](int) {};
  ErrorDialog_SetBackend(backend);  // the SDL box
  g_ErrorDialogRecord = {"x", true};
  testing::internal::CaptureStdout();
  const int answer = ShowErrorDialog();
  const std::string said = testing::internal::GetCapturedStdout();
  // EXPECT_EXIT matches its pattern against the child's stderr, so the captured stdout is repeated
  // there.
  std::fprintf(stderr, "answered %d: %s", answer, said.c_str());
  // Leaves at once with code 0, without running static destructors or exit handlers.
  std::_Exit(0);
}

// Where the tests run there is a display: the box is shown in a child without one, where it
// cannot be made, which the dialog says, answering Abort.
TEST_F(ErrorDialogTest, SdlBoxWithoutADisplayCannotBeCreated) {
  // This style starts the test binary afresh for the child instead of continuing from a bare fork,
  // which matters once other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ShowTheSdlBoxWithoutADisplay(), testing::ExitedWithCode(0),
              "answered 1: Code Error dialog cannot be created");
}
}  // namespace
