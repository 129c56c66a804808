// The frame watchdog: a frame over the limit is reported once, whether the watch sees it first
// or the frame comes back late; frames within the limit are not.
#include "runner/loop/FrameWatchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> g_reports{0};
std::atomic<int64_t> g_frame{0};
void Note(int64_t frame, double) {
  g_reports.fetch_add(1);
  g_frame.store(frame);
}

TEST(FrameWatchdog, ReportsEachOverrunFrameOnce) {
  using namespace std::chrono_literals;
  g_reports = 0;
  FrameWatchdog_Start(0.05, Note);
  ASSERT_TRUE(FrameWatchdog_IsOn());
  for (int64_t frame = 1; frame <= 3; ++frame) {
    FrameWatchdog_FrameBegin(frame);
    FrameWatchdog_FrameEnd();
  }
  EXPECT_EQ(g_reports.load(), 0);
  FrameWatchdog_FrameBegin(4);
  std::this_thread::sleep_for(250ms);  // the watch sees it, and the late end adds nothing
  FrameWatchdog_FrameEnd();
  EXPECT_EQ(g_reports.load(), 1);
  EXPECT_EQ(g_frame.load(), 4);
  FrameWatchdog_FrameBegin(5);
  FrameWatchdog_FrameEnd();
  std::this_thread::sleep_for(100ms);  // between frames nothing runs, however long
  EXPECT_EQ(g_reports.load(), 1);
  FrameWatchdog_Stop();
  EXPECT_FALSE(FrameWatchdog_IsOn());
  FrameWatchdog_FrameBegin(6);  // off: the marks do nothing
  FrameWatchdog_FrameEnd();
  EXPECT_EQ(g_reports.load(), 1);
}

// The game's start is watched from the watchdog's start to its end's mark, as frame 0; what comes
// after the mark and before frame 1 is not.
TEST(FrameWatchdog, ReportsAGamesStartThatOverrunsAsFrameZero) {
  using namespace std::chrono_literals;
  g_reports = 0;
  g_frame = -1;
  FrameWatchdog_Start(0.05, Note);
  FrameWatchdog_StartEnd();
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(g_reports.load(), 0) << "a start within the limit";
  FrameWatchdog_Start(0.05, Note);
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(g_reports.load(), 1);
  EXPECT_EQ(g_frame.load(), 0);
  FrameWatchdog_StartEnd();
  EXPECT_EQ(g_reports.load(), 1) << "reported once";
  FrameWatchdog_Start(0.05, Note);  // frame 1 begun with no mark: the frame takes the watch over
  FrameWatchdog_FrameBegin(1);
  FrameWatchdog_FrameEnd();
  EXPECT_EQ(g_reports.load(), 1) << "frame 1 ends the start's watch";
  FrameWatchdog_Stop();
}

TEST(FrameWatchdog, ReadsTheSecondsAFrameMayTake) {
  struct Case {
    const char* text;
    bool ok;
    double seconds;
  };
  const Case cases[] = {{"30", true, 30},   {"0.25", true, 0.25}, {"0", false, 0},   {"-1", false, 0},
                        {"30s", false, 0},  {"", false, 0},       {"inf", false, 0}, {"nan", false, 0}};
  for (const Case& c : cases) {
    double seconds = -1;
    EXPECT_EQ(FrameWatchdog_ParseSeconds(c.text, &seconds), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(seconds, c.seconds) << c.text;
    }
  }
}

}  // namespace
