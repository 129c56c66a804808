/*
 * Tests the crash module mostly by crashing child processes for real. EXPECT_EXIT runs its
 * statement in a child, which chooses its settings, sends standard output to a file through
 * InstallInChild and then faults; the parent checks the exit code and standard error, then reads
 * the output file and the reports left in the dumps folder. Settings made in the child do not
 * reach the parent. CrashSignals, CrashThreaded and CrashReport are other names for the one
 * fixture. The remaining tests call the path, settings, writer and identifier functions directly
 * in the test process.
 */
#include "runner/Crash.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "os/CrashHandler.h"
#include "testing/TempFolder.h"

namespace fs = std::filesystem;

namespace {
// Crashes on purpose. The sanitizers are kept out of these bodies so that the fault reaches
// the signal handler instead of a sanitizer report.
volatile uintptr_t g_zero = 0;

// The address is read from a volatile, so the compiler cannot see that it is null and drop or
// replace the write.
__attribute__((noinline, no_sanitize("address", "undefined", "thread"))) void CrashNullWrite() {
  *reinterpret_cast<volatile int*>(g_zero) = 1;
}
__attribute__((noinline)) void CrashAbort() { std::abort(); }
// On x86 this is an undefined instruction, hence the SIGILL in the case table.
__attribute__((noinline)) void CrashTrap() { __builtin_trap(); }
// The volatile operands force the division to happen at run time; on x86 an integer division by
// zero raises SIGFPE.
__attribute__((noinline, no_sanitize("undefined"))) void CrashDivide() {
  volatile int zero = static_cast<int>(g_zero);
  volatile int dividend = 7;
  volatile int result = dividend / zero;
  (void)result;
}
// Each call takes at least 512 bytes of stack, so a 512 KiB stack is gone within 1024 calls. The
// test of g_zero gives the compiler a way out that is not taken at run time, and reading pad after
// the call keeps the recursion from becoming a loop.
__attribute__((noinline)) int Recurse(int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  if (g_zero == 1) return pad[0];
  return Recurse(depth + 1) + pad[0];
}
void CrashStackOverflow() { Recurse(0); }
// Touching a mapped page past the end of its file.
__attribute__((noinline, no_sanitize("address"))) void CrashBusError() {
  char path[] = "/tmp/kf_crash_bus_XXXXXX";
  const int fd = mkstemp(path);
  unlink(path);
  // The new file is empty, so no part of the page is backed by it: the mapping succeeds and the
  // first read raises SIGBUS. Removing the name beforehand leaves the open descriptor usable.
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0);
  volatile char c = *static_cast<volatile char*>(page);
  (void)c;
}

// A file that cannot be opened gives an empty string, so a missing output shows up as a failed
// comparison in the caller.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// With the error code a missing folder gives an empty list instead of an exception. The order is
// whatever the directory yields, so callers rely on the count or on a single entry.
std::vector<fs::path> Reports(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".dmp") files.push_back(entry.path());
  }
  return files;
}

// The fixed 4 is the version digit of a random UUID, and the 8, 9, a or b that opens the fourth
// group carries its variant bits.
const std::regex kUuidName("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.dmp");

// Lines of the native call stack in a report: every frame shows its address in brackets.
int FrameLines(const std::string& report) {
  const size_t start = report.find("call stack:\n");
  if (start == std::string::npos) return 0;
  // 12 is the length of "call stack:\n", so reading starts at the first frame.
  std::istringstream lines(report.substr(start + 12));
  int frames = 0;
  for (std::string line; std::getline(lines, line);) {
    // The first line without an address ends the stack, which keeps later sections such as the
    // memory map out of the count.
    if (line.find("[0x") == std::string::npos) break;
    ++frames;
  }
  return frames;
}

// Each test gets its own folder; the crashing child sends its standard output to a file there.
class CrashTest : public ::testing::Test {
 protected:
  // The dumps folder is named here but not created, so the tests also show that the crash path
  // makes it. Prefix and hooks are cleared by hand because Crash_ResetSettings leaves them alone.
  void SetUp() override {
    m_dir = kftest::MakeTempFolder("kf_crash");
    m_out = m_dir / "stdout.txt";
    m_dumps = m_dir / "dumps";
    Crash_ResetSettings();
    Crash_SetSaveAreaPrefix(nullptr);
    Crash_SetScriptHooks(nullptr, nullptr);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
    // The settings are globals of the process, so values set directly by a test would otherwise
    // reach the next one.
    Crash_ResetSettings();
    Crash_SetSaveAreaPrefix(nullptr);
    Crash_SetScriptHooks(nullptr, nullptr);
  }
  // Runs in the child: standard output to the file, then the handlers.
  void CaptureOutput() const {
    // Truncating matters where one test crashes several children: the file then holds the output
    // of the latest one. The descriptor itself is replaced because the crash path writes to it
    // directly and bypasses stdio.
    const int fd = open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  void InstallInChild() const {
    CaptureOutput();
    // 99 differs from the crash filter's exit code 1, so a failed installation cannot pass for a
    // handled crash.
    if (!Crash_InstallHandlers()) _exit(99);
  }
  std::string Output() const { return ReadFile(m_out); }

  fs::path m_dir, m_out, m_dumps;
};

struct CrashCase {
  const char* name;
  void (*crash)();
  int signal;
  // Tells apart the two SIGSEGV cases: the report must name a stack overflow exactly when this is
  // set.
  bool overflow;
  // Asks for the full report, which must then hold a memory map; a normal one must not.
  bool full;
};

using CrashSignals = CrashTest;

TEST_F(CrashSignals, EachFatalSignalPrintsWritesAReportAndExitsWithOne) {
  const CrashCase cases[] = {
      {"null write", CrashNullWrite, SIGSEGV, false, false},
      {"abort", CrashAbort, SIGABRT, false, true},
      {"illegal instruction", CrashTrap, SIGILL, false, false},
      {"stack overflow", CrashStackOverflow, SIGSEGV, true, false},
      {"divide by zero", CrashDivide, SIGFPE, false, false},
      {"bus error", CrashBusError, SIGBUS, false, false},
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Without this the reports of earlier cases would add up and the count of one below would
    // fail.
    fs::remove_all(m_dumps, ec);
    EXPECT_EXIT(
        {
          Crash_SetMiniDump(c.full);
          Crash_SetMiniDumpDir(m_dumps.c_str());
          InstallInChild();
          c.crash();
        },
        ::testing::ExitedWithCode(1), "Call stack:\n");

    const std::vector<fs::path> reports = Reports(m_dumps);
    ASSERT_EQ(reports.size(), 1u);
    const std::string file = reports[0].filename().string();
    EXPECT_TRUE(std::regex_match(file, kUuidName)) << file;
    // Drops the 4 characters of ".dmp"; the same identifier must appear in the output and at the
    // head of the report.
    const std::string id = file.substr(0, file.size() - 4);

    char code[16];
    std::snprintf(code, sizeof code, "%08x", c.signal);
    // No hooks are set, so nothing stands between the stack heading and the report lines. The text
    // stops at "0x" because the address differs from run to run, and the comparison therefore
    // covers just this prefix.
    const std::string expected = "\nException detected during headless!\nKFL stack frame is!\n"
                                 "CreateMiniDump called...\nminidump - " + id + "\n"
                                 "Minidump created.\nMinidump filepath is " + reports[0].string() + ".\n"
                                 "ERROR!!! :: Exception happened code=" + code + " address=0x";
    const std::string out = Output();
    EXPECT_EQ(out.substr(0, expected.size()), expected);
    EXPECT_EQ(out.back(), '\n');

    const std::string report = ReadFile(reports[0]);
    // Searching backwards from position 0 can match only at the start, so this tests how the
    // report begins.
    EXPECT_EQ(report.rfind("Crash report\nid: " + id + "\n", 0), 0u) << report;
    EXPECT_NE(report.find("signal: " + std::to_string(c.signal) + " " + CrashHandler_SignalName(c.signal)),
              std::string::npos);
    EXPECT_EQ(report.find("(stack overflow)") != std::string::npos, c.overflow);
    EXPECT_NE(report.find(c.full ? "dump: full\n" : "dump: normal\n"), std::string::npos);
    EXPECT_EQ(report.find("memory map:\n") != std::string::npos, c.full);
    EXPECT_GE(FrameLines(report), 3) << report;
    // Looks for the executable's name followed by a parenthesis, so renaming the test program
    // breaks this check.
    EXPECT_NE(report.find("kf_runner_tests("), std::string::npos) << "no frame of the crashed program";
    // The report is created with mode 0600, as it describes the inside of the process.
    EXPECT_EQ(fs::status(reports[0]).permissions() & fs::perms::others_read, fs::perms::none);
  }
}

// Crash_SetMiniDump is not called: the headless setter alone has to enable both the handler and
// the report.
TEST_F(CrashSignals, HeadlessAloneSwitchesCrashHandlingOn) {
  EXPECT_EXIT(
      {
        Crash_SetHeadless(true);
        Crash_SetMiniDumpDir(m_dumps.c_str());
        InstallInChild();
        CrashNullWrite();
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(Reports(m_dumps).size(), 1u);
  EXPECT_EQ(Output().rfind("\nException detected during headless!\n", 0), 0u);
}

// The lambdas capture nothing, which lets them convert to the plain function pointers the hooks
// are. The expected text fixes the order: stack, running code, then the report.
TEST_F(CrashSignals, ScriptStackAndRunningCodeArePrintedBeforeTheReport) {
  EXPECT_EXIT(
      {
        Crash_SetMiniDump(false);
        Crash_SetMiniDumpDir(m_dumps.c_str());
        Crash_SetScriptHooks([](CCrashWriter& out) { out.Text("kfl_Script_inner:13\n").Text("kfl_Object_ctrl_Step_0:2\n"); },
                             []() -> const char* { return "kfl_Script_inner"; });
        InstallInChild();
        CrashAbort();
      },
      ::testing::ExitedWithCode(1), "");
  const std::string expected = "\nException detected during headless!\nKFL stack frame is!\n"
                               "kfl_Script_inner:13\nkfl_Object_ctrl_Step_0:2\n"
                               "Failing function is\nkfl_Script_inner\nCreateMiniDump called...\n";
  EXPECT_EQ(Output().substr(0, expected.size()), expected);
}

using CrashThreaded = CrashTest;

TEST_F(CrashThreaded, StackOverflowOnAPreparedWorkerThreadIsReported) {
  EXPECT_EXIT(
      {
        Crash_SetMiniDump(false);
        Crash_SetMiniDumpDir(m_dumps.c_str());
        InstallInChild();
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 512 * 1024);
        pthread_t worker;
        pthread_create(
            &worker, &attr,
            [](void*) -> void* {
              // An alternate signal stack belongs to a single thread, and an overflowed stack has
              // no room left for a handler. The worker must therefore make this call itself,
              // before it recurses.
              CrashHandler_PrepareThread();
              CrashStackOverflow();
              return nullptr;
            },
            nullptr);
        pthread_join(worker, nullptr);
      },
      ::testing::ExitedWithCode(1), "Call stack:\n");
  const std::vector<fs::path> reports = Reports(m_dumps);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(ReadFile(reports[0]).find("signal: 11 SIGSEGV (stack overflow)"), std::string::npos);
}

// Whichever thread gets into the filter first must be the one that reports; the others may add
// neither a second file nor a second heading.
TEST_F(CrashThreaded, ThreadsCrashingTogetherGiveOneReport) {
  EXPECT_EXIT(
      {
        Crash_SetMiniDump(false);
        Crash_SetMiniDumpDir(m_dumps.c_str());
        InstallInChild();
        static pthread_barrier_t start;
        pthread_barrier_init(&start, nullptr, 4);
        pthread_t workers[4];
        for (pthread_t& w : workers) {
          pthread_create(
              &w, nullptr,
              [](void*) -> void* {
                // Releases the four workers together so that their faults overlap. The barrier is
                // static because a lambda without captures cannot reach a local one.
                pthread_barrier_wait(&start);
                CrashNullWrite();
                return nullptr;
              },
              nullptr);
        }
        for (pthread_t& w : workers) pthread_join(w, nullptr);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(Reports(m_dumps).size(), 1u);
  const std::string out = Output();
  size_t count = 0;
  // Restarts one character past the last match, so a second heading anywhere in the output is
  // counted.
  for (size_t at = out.find("KFL stack frame is!"); at != std::string::npos; at = out.find("KFL stack frame is!", at + 1)) ++count;
  EXPECT_EQ(count, 1u) << out;
}

using CrashReport = CrashTest;

// The two crashes happen in separate processes, so the name has to differ without any shared
// counter. A repeated name would truncate the first report and leave one file.
TEST_F(CrashReport, EveryCrashGetsItsOwnFile) {
  for (int i = 0; i < 2; ++i) {
    EXPECT_EXIT(
        {
          Crash_SetMiniDump(false);
          Crash_SetMiniDumpDir(m_dumps.c_str());
          InstallInChild();
          CrashTrap();
        },
        ::testing::ExitedWithCode(1), "");
  }
  const std::vector<fs::path> reports = Reports(m_dumps);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0], reports[1]);
}

TEST_F(CrashReport, FolderWithOrWithoutSeparatorHoldsTheFileDirectly) {
  for (const std::string suffix : {"", "/"}) {
    SCOPED_TRACE("suffix '" + suffix + "'");
    std::error_code ec;
    fs::remove_all(m_dumps, ec);
    const std::string folder = m_dumps.string() + suffix;
    EXPECT_EXIT(
        {
          Crash_SetMiniDump(false);
          Crash_SetMiniDumpDir(folder.c_str());
          InstallInChild();
          CrashAbort();
        },
        ::testing::ExitedWithCode(1), "");
    const std::vector<fs::path> reports = Reports(m_dumps);
    ASSERT_EQ(reports.size(), 1u);
    // The parent must be the dumps folder itself: neither a nested folder nor a name with the
    // separator in it would pass.
    EXPECT_EQ(reports[0].parent_path(), m_dumps);
  }
}

TEST_F(CrashReport, SaveAreaPrefixIsTheFolderWhenNoneIsGiven) {
  // Ends in a separator, so the path is joined without a second one.
  const std::string prefix = m_dumps.string() + "/";
  EXPECT_EXIT(
      {
        Crash_SetMiniDump(false);
        Crash_SetSaveAreaPrefix(prefix.c_str());
        InstallInChild();
        CrashAbort();
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(Reports(m_dumps).size(), 1u);
}

TEST_F(CrashReport, FileThatCannotBeCreatedIsReportedAndTheProcessStillEnds) {
  std::ofstream(m_dir / "plain") << "x";
  // Lies below a regular file, so neither the folder nor the report can be created and opening
  // fails with ENOTDIR.
  const fs::path folder = m_dir / "plain" / "dumps";
  EXPECT_EXIT(
      {
        Crash_SetMiniDump(false);
        Crash_SetMiniDumpDir(folder.c_str());
        InstallInChild();
        CrashNullWrite();
      },
      ::testing::ExitedWithCode(1), "");
  const std::string out = Output();
  // The whole output has to match: after the failure comes no "Minidump filepath" line, but the
  // closing error line still does, with 0000000b for SIGSEGV.
  const std::regex expected(
      "\nException detected during headless!\nKFL stack frame is!\nCreateMiniDump called\\.\\.\\.\n"
      "minidump - [0-9a-f-]{36}\nCreateFile " + folder.string() + "/[0-9a-f-]{36}\\.dmp failed\\. Error: " +
      std::to_string(ENOTDIR) + " \nERROR!!! :: Exception happened code=0000000b address=0x[0-9a-f]+\n");
  EXPECT_TRUE(std::regex_match(out, expected)) << out;
}

// Runs in the test process without handlers and without switching crash handling on, since
// CreateMiniDump does not look at that setting.
TEST_F(CrashReport, ReportOutsideACrashDescribesTheCaller) {
  Crash_SetMiniDumpDir(m_dumps.c_str());
  // Empties the stdio buffer before the descriptor is swapped, or the test runner's own pending
  // text could land in the captured file.
  fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  CaptureOutput();
  CreateMiniDump(nullptr);
  // Gives the test runner its standard output back before anything is checked, so failures show on
  // the console.
  dup2(saved, STDOUT_FILENO);
  close(saved);

  const std::vector<fs::path> reports = Reports(m_dumps);
  ASSERT_EQ(reports.size(), 1u);
  const std::string report = ReadFile(reports[0]);
  EXPECT_NE(report.find("signal: none"), std::string::npos);
  EXPECT_NE(report.find("dump: normal\n"), std::string::npos);
  EXPECT_GE(FrameLines(report), 2) << report;
  EXPECT_NE(Output().find("Minidump filepath is " + reports[0].string() + ".\n"), std::string::npos);
}

TEST(CrashDumpPath, JoinsFolderAndIdentifier) {
  struct Case {
    const char* folder;
    const char* expected;
  } cases[] = {
      {"/tmp/d", "/tmp/d/id.dmp"},
      {"/tmp/d/", "/tmp/d/id.dmp"},
      {"/tmp/d\\", "/tmp/d/id.dmp"},
      {"rel", "rel/id.dmp"},
      {"", "id.dmp"},
      {nullptr, "id.dmp"},
  };
  for (const Case& c : cases) {
    char out[64];
    ASSERT_TRUE(Crash_MakeDumpPath(c.folder, "id", out, sizeof out)) << (c.folder ? c.folder : "(null)");
    EXPECT_STREQ(out, c.expected);
  }
  char small[14];
  EXPECT_TRUE(Crash_MakeDumpPath("/tmp/d", "id", small, sizeof small));  // 13 characters fit
  // 7 + 3 + 4 = 14 characters leave no room for the terminator in 14 bytes; the existing separator
  // is not counted twice.
  EXPECT_FALSE(Crash_MakeDumpPath("/tmp/d/", "idx", small, sizeof small));
  // The result is emptied before the length is checked, so the path from the successful call does
  // not linger.
  EXPECT_STREQ(small, "");
}

TEST(CrashSettingsTest, OptionsSwitchCrashHandlingOn) {
  Crash_ResetSettings();
  CrashSettings s = Crash_GetSettings();
  EXPECT_FALSE(s.miniDump || s.fullMiniDump || s.headless);
  EXPECT_EQ(s.miniDumpDir, nullptr);
  EXPECT_FALSE(Crash_InstallHandlers());  // nothing asked for: nothing installed

  Crash_SetHeadless(true);
  s = Crash_GetSettings();
  EXPECT_TRUE(s.miniDump && s.headless);
  EXPECT_FALSE(s.fullMiniDump);

  Crash_SetMiniDump(true);
  Crash_SetMiniDump(false);  // a later -minidump does not take full dumps back
  EXPECT_TRUE(Crash_GetSettings().fullMiniDump);

  EXPECT_TRUE(Crash_SetMiniDumpDir("/var/dumps"));
  EXPECT_STREQ(Crash_GetSettings().miniDumpDir, "/var/dumps");
  const std::string tooLong(5000, 'a');
  // 5000 characters exceed the 4096-byte buffer. The earlier folder is dropped as well, so a
  // refused value does not leave the old one in force.
  EXPECT_FALSE(Crash_SetMiniDumpDir(tooLong.c_str()));
  EXPECT_EQ(Crash_GetSettings().miniDumpDir, nullptr);
  EXPECT_TRUE(Crash_SetMiniDumpDir("/var/dumps"));
  // Empty text counts as success and clears the folder, unlike the refusal above.
  EXPECT_TRUE(Crash_SetMiniDumpDir(""));
  EXPECT_EQ(Crash_GetSettings().miniDumpDir, nullptr);

  Crash_ResetSettings();
  s = Crash_GetSettings();
  EXPECT_FALSE(s.miniDump || s.fullMiniDump || s.headless);
}

TEST_F(CrashTest, FatalRuntimeErrorPrintsItsLineAndExitsWithOne) {
  EXPECT_EXIT(
      {
        CaptureOutput();
        std::printf("before ");  // buffered text comes out first
        Runtime_FatalHandler(2, "Array.cpp", 40, "runtime");
      },
      ::testing::ExitedWithCode(1), "");
  // The comparison is exact, so it also shows that the fatal line ends without a line break.
  EXPECT_EQ(Output(), "before Error type 2 at Array.cpp line 40 in runtime");
}

TEST(CrashWriter, FormatsWithoutAllocating) {
  char pattern[] = "/tmp/kf_crash_writer_XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  const std::string longText(1000, 'x');
  {
    CCrashWriter out(fd);
    // LLONG_MIN is the edge case here: its magnitude does not fit in a long long, so simply
    // negating it would overflow.
    out.Text("a").Text(nullptr).Text("|").Dec(0).Text("|").Dec(-42).Text("|").Dec(LLONG_MIN).Text("|");
    // The second argument is a minimum number of digits: 0xb with 8 is padded to 0000000b, while
    // the 12 digits of the last value all appear despite the 4.
    out.Dec(LLONG_MAX).Text("|").Hex(0xb, 8).Text("|").Hex(0, 1).Text("|").Hex(0xDEADBEEFCAFEull, 4).Text("|");
    out.Pointer(nullptr).Text("|").Pointer(reinterpret_cast<void*>(0x1000)).Text("|").Text(longText.c_str());
    EXPECT_TRUE(out.Flush());
    EXPECT_TRUE(out.Ok());
  }
  const std::string text = ReadFile(pattern);
  unlink(pattern);
  close(fd);
  EXPECT_EQ(text, "a(null)|0|-42|-9223372036854775808|9223372036854775807|0000000b|0|deadbeefcafe|0x0|0x1000|" + longText);

  // Writing to descriptor -1 fails with EBADF; the writer has to report the failure and keep the
  // error code.
  CCrashWriter closed(-1);
  closed.Text("lost");
  EXPECT_FALSE(closed.Flush());
  EXPECT_EQ(closed.Error(), EBADF);
}

TEST(CrashUuid, IsRandomVersionFourText) {
  char a[kCrashUuidTextSize], b[kCrashUuidTextSize];
  CrashHandler_MakeUuid(a);
  CrashHandler_MakeUuid(b);
  EXPECT_TRUE(std::regex_match(std::string(a) + ".dmp", kUuidName)) << a;
  EXPECT_STRNE(a, b);
}
}  // namespace
