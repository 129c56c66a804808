#include <gtest/gtest.h>

#include <cstdio>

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

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new RunningTest);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(NameTheRunningTest);
  return RUN_ALL_TESTS();
}
