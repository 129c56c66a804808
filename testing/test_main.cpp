#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "testing/TestPhases.h"

// Mesa, the X and SDL libraries, D-Bus, GTK with its fonts, and GStreamer with its plugins
// keep some of their allocations past the display's end; the leak check passes over them
// (testing/MesaDrivers.h keeps the drivers mapped so that it can name them).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libEGL_mesa\nleak:libGLX_mesa\nleak:_dri.so\nleak:libLLVM\nleak:libglapi\n"
         "leak:libX11\nleak:libxcb\nleak:libSDL2\nleak:libdbus\n"
         "leak:libgtk-3\nleak:libgdk-3\nleak:libfontconfig\nleak:libglib-2.0\nleak:libgobject-2.0\nleak:libpango\n"
         "leak:libgst\n";  // libgstreamer and its plugins
}

// The sanitizer guesses the extent of a thread's dynamic-TLS block from the 16 bytes before
// it when the block starts 16 bytes past a page (an older C library's layout); this C library
// takes the block from malloc, so those bytes are the allocator's own chunk header, and the
// leak check's exit scan walks a wild range and crashes. Which address the block of Mesa's
// LLVM gets depends on what ran before, hence crashes only in some processes of several
// suites. Without the interception nothing is lost: the blocks are heap chunks the thread's
// vector (in its static TLS, which is scanned) points to.
// Each allocation records its caller's stack: ten frames (the default is thirty) reach from the
// built-in through the script that called it, and the game's tests run a tenth faster.
// ASAN_OPTIONS still overrides both.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0:malloc_context_size=10"; }

// Present only in a sanitizer build.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// A sanitizer that stops the process mid-test leaves no summary: the test it stopped in is
// named last, as the summary would have, so that an entry of many suites still says which.
char g_running[512];

class RunningTest : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& test) override {
    std::snprintf(g_running, sizeof g_running, "%s.%s", test.test_suite_name(), test.name());
  }
  void OnTestEnd(const testing::TestInfo&) override { g_running[0] = '\0'; }
};

void NameTheRunningTest() {
  if (g_running[0]) std::fprintf(stderr, "\n[  FAILED  ] %s (the process stopped in it)\n", g_running);
}

// The filters of --kf_then (in_order: of --kf_then_in_order), and how many of them have run or
// are running.
struct Then {
  std::string filter;
  bool in_order;
};
std::vector<Then> g_then;
size_t g_started = 0;

std::string FullName(const testing::TestInfo& test) { return std::string(test.test_suite_name()) + "." + test.name(); }

// Every failed test of the process's filters, for one list at its end, and every passed one.
class FailedTests : public testing::EmptyTestEventListener {
 public:
  std::vector<std::string> names;
  std::set<std::string> passed;

 private:
  void OnTestEnd(const testing::TestInfo& test) override {
    if (test.result()->Failed()) names.push_back(FullName(test));
    if (test.result()->Passed()) passed.insert(FullName(test));
  }
};
FailedTests* g_failed = nullptr;

// Whether gtest's filter (positive patterns, then "-" and negative ones, each list split by ':',
// '*' any characters and '?' one) selects the test's full name.
bool GlobMatches(const char* pattern, const char* end, const char* name) {
  for (; pattern != end; ++pattern, ++name) {
    if (*pattern == '*') {
      for (const char* rest = name;; ++rest) {
        if (GlobMatches(pattern + 1, end, rest)) return true;
        if (!*rest) return false;
      }
    }
    if (!*name || (*pattern != '?' && *pattern != *name)) return false;
  }
  return !*name;
}

bool AnyPatternMatches(const std::string& patterns, const std::string& name) {
  for (size_t at = 0; at <= patterns.size();) {
    size_t end = patterns.find(':', at);
    if (end == std::string::npos) end = patterns.size();
    if (GlobMatches(patterns.data() + at, patterns.data() + end, name.c_str())) return true;
    at = end + 1;
  }
  return false;
}

bool FilterSelects(const std::string& filter, const std::string& name) {
  const size_t dash = filter.find('-');
  const std::string positive = dash == std::string::npos ? filter : filter.substr(0, dash);
  if (!AnyPatternMatches(positive.empty() ? "*" : positive, name)) return false;
  return dash == std::string::npos || !AnyPatternMatches(filter.substr(dash + 1), name);
}

// How many tests the filter selects, a disabled one among them. gtest reports a disabled test only
// when another test of its suite runs, so each disabled one the filter selects is named here, for
// the skip check (scripts/run-tests), which judges it as it judges a skipped test.
int SelectAndNameTheDisabled(const std::string& filter) {
  const testing::UnitTest& all = *testing::UnitTest::GetInstance();
  int selected = 0;
  for (int i = 0; i < all.total_test_suite_count(); ++i) {
    const testing::TestSuite& suite = *all.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const testing::TestInfo& test = *suite.GetTestInfo(j);
      const std::string name = FullName(test);
      if (!FilterSelects(filter, name)) continue;
      ++selected;
      const bool disabled = std::strncmp(test.test_suite_name(), "DISABLED_", 9) == 0 ||
                            std::strncmp(test.name(), "DISABLED_", 9) == 0;
      if (disabled && !GTEST_FLAG_GET(also_run_disabled_tests)) std::printf("[ DISABLED ] %s\n", name.c_str());
    }
  }
  return selected;
}

}  // namespace

namespace kf_testing {

bool ComesLater(const std::string& suite) {
  for (size_t i = g_started; i < g_then.size(); ++i) {
    const std::string& filter = g_then[i].filter;
    for (size_t at = 0; at <= filter.size();) {
      size_t end = filter.find(':', at);
      if (end == std::string::npos) end = filter.size();
      const std::string pattern = filter.substr(at, end - at);
      if (pattern.substr(0, pattern.find('.')) == suite) return true;
      at = end + 1;
    }
  }
  return false;
}

bool MoreToCome() { return g_started < g_then.size(); }

void RequireTheStepBefore() {
  const testing::TestInfo* running = testing::UnitTest::GetInstance()->current_test_info();
  const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite();
  if (!running || !suite) return;
  // The written order is the order of the lines (a shuffle changes the suite's run order only).
  const testing::TestInfo* before = nullptr;
  for (int i = 0; i < suite->total_test_count(); ++i) {
    const testing::TestInfo* t = suite->GetTestInfo(i);
    if (std::strcmp(t->file(), running->file()) == 0 && t->line() < running->line() &&
        (!before || t->line() > before->line()))
      before = t;
  }
  if (!before || !g_failed || g_failed->passed.count(FullName(*before))) return;
  GTEST_FAIL() << "needs " << FullName(*before) << ", the step before it, to have passed in this process";
}

}  // namespace kf_testing

// --kf_then=<filter>, --kf_then_in_order=<filter> (repeatable): once the tests of --gtest_filter
// have run, the process runs those of each such filter in turn, each filter's tests in the order
// --gtest_shuffle gives them, or for the second form in their written order. --kf_in_order: the
// tests of --gtest_filter in their written order.
// A filter that selects no test fails the process, naming it: an entry whose suite was renamed
// would pass with nothing run. The listing (--gtest_list_tests) and a death test's child (which
// runs one test of its parent's) are not judged.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const bool shuffle = GTEST_FLAG_GET(shuffle);
  bool first_in_order = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    for (const bool in_order : {false, true}) {
      const std::string flag = in_order ? "--kf_then_in_order=" : "--kf_then=";
      if (arg.compare(0, flag.size(), flag) == 0) g_then.push_back({arg.substr(flag.size()), in_order});
    }
    if (arg == "--kf_in_order") first_in_order = true;
  }
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  listeners.Append(new RunningTest);
  auto* failed = new FailedTests;
  g_failed = failed;
  listeners.Append(failed);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(NameTheRunningTest);
  const bool judged = !GTEST_FLAG_GET(list_tests) && GTEST_FLAG_GET(internal_run_death_test).empty();
  int empty = 0;
  const auto select = [&](const std::string& flag, const std::string& filter) {
    if (!judged || SelectAndNameTheDisabled(filter) > 0) return;
    std::fprintf(stderr, "%s=%s selects no test\n", flag.c_str(), filter.c_str());
    empty = 1;
  };
  select("--gtest_filter", GTEST_FLAG_GET(filter));
  GTEST_FLAG_SET(shuffle, shuffle && !first_in_order);
  int rc = RUN_ALL_TESTS();
  while (g_started < g_then.size()) {
    const Then& next = g_then[g_started++];
    select(next.in_order ? "--kf_then_in_order" : "--kf_then", next.filter);
    GTEST_FLAG_SET(filter, next.filter);
    GTEST_FLAG_SET(shuffle, shuffle && !next.in_order);
    rc |= RUN_ALL_TESTS();
  }
  rc |= empty;
  // An entry's output ends with its failed tests, whichever filter they ran under.
  if (!g_then.empty() && !failed->names.empty()) {
    std::printf("\n%zu failed tests in all:\n", failed->names.size());
    for (const std::string& name : failed->names) std::printf("[  FAILED  ] %s\n", name.c_str());
  }
  return rc;
}
