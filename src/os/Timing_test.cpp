/*
 * Checks the clock and both kinds of wait against real time. The lower bounds are exact, while
 * upper bounds are avoided or very wide, because a loaded machine may wake late. Margin and pump
 * are process-wide, so the fixture puts them back after each test.
 */
#include "os/Timing.h"

#include <gtest/gtest.h>

namespace {
int g_pumpCalls = 0;
void CountingPump() { ++g_pumpCalls; }

// Restores the process-wide settings a test changed.
class TimingSettings : public ::testing::Test {
 protected:
  void TearDown() override {
    Timing_SetSleepMargin(10);
    Timing_SetMessagePump(nullptr);
  }
};
}  // namespace

TEST_F(TimingSettings, ClockIsMonotonicAndCountsFromTheReference) {
  const int64_t before = Timing_GetStartCounter();
  Timing_Init();
  EXPECT_GE(Timing_GetStartCounter(), before);
  int64_t last = Timing_GetTime();
  EXPECT_GE(last, 0);
  // Holds because Timing_Init took a new reference a moment ago; without that the time could be of
  // any age.
  EXPECT_LT(last, 60 * 1000000);  // just restarted
  for (int i = 0; i < 1000; ++i) {
    const int64_t now = Timing_GetTime();
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST_F(TimingSettings, SleepWaitsAtLeastRoughlyAndIgnoresNonPositiveWaits) {
  Timing_Sleep(0, false);
  Timing_Sleep(0, true);
  Timing_Sleep(-5, true);
  Timing_Wait(-1, false);

  int64_t start = Timing_GetTime();
  Timing_Sleep(2000, false);
  EXPECT_GE(Timing_GetTime() - start, 2000);

  start = Timing_GetTime();
  // Shorter than the default margin of 10 ms, so there is no coarse sleep and the loop alone must
  // last the 2 ms.
  Timing_Wait(2000, true);
  EXPECT_GE(Timing_GetTime() - start, 2000);
}

TEST_F(TimingSettings, SpinWaitPumpsMessagesWithinTheMargin) {
  EXPECT_EQ(Timing_GetSleepMargin(), 10);
  Timing_SetSleepMargin(3);
  EXPECT_EQ(Timing_GetSleepMargin(), 3);
  g_pumpCalls = 0;
  Timing_SetMessagePump(CountingPump);
  const int64_t start = Timing_GetTime();
  Timing_Sleep(5000, true);
  EXPECT_GE(Timing_GetTime() - start, 5000);
  EXPECT_GT(g_pumpCalls, 0);

  // Without spin nothing is pumped.
  g_pumpCalls = 0;
  Timing_Sleep(1000, false);
  EXPECT_EQ(g_pumpCalls, 0);

  // A negative margin does not make the coarse sleep longer than the wait.
  Timing_SetSleepMargin(-50);
  Timing_Sleep(1000, true);
  // The margin is raised to 0 only inside the wait; the stored setting keeps its value.
  EXPECT_EQ(Timing_GetSleepMargin(), -50);
}
