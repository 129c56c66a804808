/*
 * Checks the consoles from outside by capturing standard output and comparing it with the log
 * files and the texts passed to hooks. The fixture gives a test its own temporary directory and
 * resets the console settings afterwards, because those settings are global to the process. Tests
 * that install runtime hooks take the reporter and the diagnostic output off themselves. The cases
 * outside the fixture cover the in-memory error text, many threads writing at once, and messages
 * that arrive through the runtime and the memory manager.
 */
#include "script/Console.h"

#include "runtime/RuntimeHooks.h"
#include "script/ScriptCall.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  // Binary mode keeps line ends as written, which the CR LF comparison needs. A file that cannot
  // be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The seed and the test name in the path keep tests from sharing a directory.
    m_dir = fs::temp_directory_path() /
            ("kf_console_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Logs are opened for appending, so files left by an earlier run would add to the expected
    // text.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    m_output = m_dir / "out.log";
    m_debug = m_dir / "debug.log";
  }
  void TearDown() override {
    Console_SetOutputLog(nullptr);
    // A null path also switches LoaderConsole off, so the next test starts with a silent loader.
    Console_SetDebugOutputLog(nullptr);
    Console_SetNewerDataFormat(false);
    Console_SetLogHook(nullptr);
    fs::remove_all(m_dir);
  }
  fs::path m_dir, m_output, m_debug;
};

// At namespace scope because the hook is a plain function pointer, and only a lambda without
// captures converts to one.
std::vector<std::string> g_hooked;

TEST_F(ConsoleTest, EachConsoleWritesItsOwnLogAndPercentStaysVerbatim) {
  Console_SetOutputLog(m_output.c_str());
  Console_SetDebugOutputLog(m_debug.c_str());
  Console_SetLogHook([](const char* text) { g_hooked.emplace_back(text); });
  Console_InstallHooks();  // the extension service writes through the runtime's diagnostics
  // Cleared after the hooks are installed, so only the five lines below are counted.
  g_hooked.clear();
  testing::internal::CaptureStdout();
  OutputConsole.Output("score %d\n", 10);
  OutputConsole_Write("100% done %s\n");
  DiagnosticConsole.Output("gc %s\n", "step");
  // Printed only because setting the debug log above made the loader active.
  LoaderConsole.Output("VARI_Load()\n");
  DebugConsolePrintf("ext %d\n", 3);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "score 10\n100% done %s\ngc step\nVARI_Load()\next 3\n");
  EXPECT_EQ(ReadFile(m_output), "score 10\n100% done %s\n");
  EXPECT_EQ(ReadFile(m_debug), "gc step\nVARI_Load()\next 3\n");
  // One hook call per line, whichever console it came from.
  EXPECT_EQ(g_hooked.size(), 5u);
  // TearDown does not reset these two, so they are removed here.
  Runtime_SetErrorReporter(nullptr);
  Runtime_SetDiagnosticOutput(nullptr);
}

TEST_F(ConsoleTest, LoaderIsSilentWithoutDebugOutput) {
  // The output log is set on purpose: the loader depends on the debug path alone and must stay
  // silent even so.
  Console_SetOutputLog(m_output.c_str());
  testing::internal::CaptureStdout();
  LoaderConsole.Output("Get Header Information\n");
  LoaderConsole_Printf("Preparing %d objects:\n", 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The file is created by the first line written to it, so its absence shows that nothing was
  // emitted.
  EXPECT_FALSE(fs::exists(m_output));
  EXPECT_FALSE(LoaderConsole.IsActive());
  Console_SetDebugOutputLog(m_debug.c_str());
  EXPECT_TRUE(LoaderConsole.IsActive());
}

TEST_F(ConsoleTest, NewerFormatNormalisesLineEndsAndCutsLongLines) {
  Console_SetOutputLog(m_output.c_str());
  Console_SetNewerDataFormat(true);
  testing::internal::CaptureStdout();
  // Holds both pair orders, a lone LF and a final lone CR. The pairs shrink to one LF, and the CR
  // stays because no LF follows it in the same call.
  OutputConsole.Output("a\r\nb\n\rc\nd\r");
  const std::string longText(5000, 'x');
  OutputConsole.Output("%s", longText.c_str());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "a\nb\nc\nd\r" + std::string(4095, 'x'));
  // The log file gets the text verbatim.
  EXPECT_EQ(ReadFile(m_output), "a\r\nb\n\rc\nd\r" + std::string(4095, 'x'));
}

TEST_F(ConsoleTest, OlderFormatPrintsWithoutLimit) {
  // Longer than the 4096-byte line buffer, so the full text can appear only if the older format
  // prints directly from the arguments. The CR LF must come through unchanged as well.
  const std::string longText(5000, 'y');
  testing::internal::CaptureStdout();
  OutputConsole.Output("%s\r\n", longText.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), longText + "\r\n");
}

TEST_F(ConsoleTest, UnopenableLogIsSkipped) {
  // The directory is never created, so opening the log fails while standard output still gets the
  // line.
  Console_SetOutputLog((m_dir / "missing" / "x.log").c_str());
  testing::internal::CaptureStdout();
  OutputConsole.Output("still printed\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "still printed\n");
}

TEST(ErrStreamConsole, GrowsAndReturnsTheAppendedText) {
  TErrStreamConsole console;
  EXPECT_STREQ(console.GetText(), "");
  // Below the 16384-byte formatting buffer, so no chunk is cut. Ten appends of 16001 characters
  // make 160010, well past the initial 102400, which forces the buffer to grow.
  const std::string chunk(16000, 'q');
  std::string expected;
  for (int i = 0; i < 10; ++i) {
    const char* at = console.Append("%d%s", i, chunk.c_str());
    // Checked straight away, since the next append may move the buffer. A single digit is enough
    // for i from 0 to 9.
    EXPECT_EQ(at[0], '0' + i);
    expected += std::to_string(i) + chunk;
  }
  console.Output("%s", "100%\n");
  expected += "100%\n";
  EXPECT_EQ(console.GetText(), expected);
  // Strictly greater, as the terminator needs a byte too.
  EXPECT_GT(console.m_capacity, expected.size());
}

TEST(ConsoleThreaded, LinesFromManyThreadsStayWhole) {
  const fs::path dir = fs::temp_directory_path() / "kf_console_threaded";
  // The directory name is fixed, and lines left from an earlier run would upset the count below.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path log = dir / "out.log";
  Console_SetOutputLog(log.c_str());
  // Does nothing itself, but makes the threads go through the hook call too.
  Console_SetLogHook([](const char*) {});
  constexpr int kThreads = 6;
  constexpr int kLines = 200;
  testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        // Alternates the object and the C-style function, which must share one lock for lines to
        // stay whole.
        if (i % 2)
          OutputConsole.Output("thread %d line %d %s\n", t, i, "padding-padding-padding");
        else
          OutputConsole_Printf("thread %d line %d %s\n", t, i, "padding-padding-padding");
      }
    });
  // All writers have to finish before the capture ends and the log is read.
  for (auto& th : threads) th.join();
  const std::string out = testing::internal::GetCapturedStdout();
  Console_SetOutputLog(nullptr);
  Console_SetLogHook(nullptr);
  for (const std::string& text : {out, ReadFile(log)}) {
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      ++count;
      int t = -1, i = -1;
      char pad[64] = {};
      // A torn or mixed line would fail this pattern or the padding check. The width 63 leaves
      // room for the terminator in pad.
      ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d %63s", &t, &i, pad), 3) << line;
      EXPECT_STREQ(pad, "padding-padding-padding");
    }
    // 6 threads with 200 lines make 1200, in the captured output and in the file alike, so a lost
    // line shows up as well.
    EXPECT_EQ(count, kThreads * kLines);
  }
  fs::remove_all(dir);
}
}  // namespace

#include "runtime/memory/MemoryManager.h"
#include "runtime/RuntimeHooks.h"
#include "script/RuntimeError.h"

namespace {
std::vector<std::string> g_reported;

TEST(ConsoleHooks, RuntimeMessagesReachTheConsolesAndTheReporter) {
  Console_InstallHooks();
  RuntimeError_SetSink([](const char* text) { g_reported.emplace_back(text); });
  testing::internal::CaptureStdout();
  // The doubled percent sign becomes one during formatting, and the sink must then print the
  // finished text without reading it as a format again.
  Runtime_Diagnostic("NULL array found in free list %d%%\n", 1);
  Runtime_ReportError("STRING argument is unset");
  // An alignment of 3 is refused, which makes the memory manager send a message through its
  // console hook.
  EXPECT_EQ(MemAllocAligned(16, 3, __FILE__, __LINE__, false), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  // Everything is unhooked before the comparisons, so later tests do not write into g_reported.
  RuntimeError_SetSink(nullptr);
  Runtime_SetErrorReporter(nullptr);
  Runtime_SetDiagnosticOutput(nullptr);
  MemoryManager_SetConsoles(nullptr, nullptr);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(out.rfind("NULL array found in free list 1%\n", 0), 0u) << out;
  EXPECT_NE(out.find("MemAllocAligned :: alignment 3 is not a power of two\n"), std::string::npos);
  // Only the error may arrive here; the diagnostic and the allocation message belong to the
  // consoles.
  EXPECT_EQ(g_reported, std::vector<std::string>{"STRING argument is unset"});
}
}  // namespace
