// The null device: frame brackets, pacing and presentation without pixels, loss, and the
// sample counts it supports. Fixtures (shared with the OpenGL device's tests) in
// graphics/gl/GLDeviceTestSupport.h.
//
// Sections, in order:
//   the null device: pacing and presentation without pixels
#include "graphics/gl/GLDeviceTestSupport.h"
#include "graphics/null/NullDevice.h"
#include "script/Profiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace NullDevice_test {

namespace {

using gldevicetest::DeviceTest;
using gldevicetest::g_log;
using gldevicetest::g_surfacesFreed;

// ---------------------------------------------------------------- the null device: pacing and presentation without pixels

// The pacing runs on the test's clock: its waits and the null device's blanks take no real
// time, so what is late and what is not follows from the numbers alone.
class NullDisplayTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Display_DriveClock(&clock_);
    Display_SetDeviceChoice(DisplayDeviceChoice::kNull);
    StartHeadless();
    Display_SetPacingInterval(1);
    Display_SetTimingMethod(false);
    Display_SetResetCountdown(0);
    Display_SetRefreshRate(60.0f);
  }
  void TearDown() override {
    DeviceTest::TearDown();
    Display_DriveClock(nullptr);
  }
  // The time the next wait for a frame takes.
  int64_t FrameTime() {
    const int64_t start = clock_;
    EXPECT_FALSE(Display_WaitForFrame());
    return clock_ - start;
  }

  int64_t clock_ = 0;
};

TEST_F(NullDisplayTest, FrameBracketsNeedADevice) {
  EXPECT_EQ(device_->Kind(), GpuDeviceKind::kNull);
  EXPECT_TRUE(Start_Frame());
  EXPECT_TRUE(Display_IsInFrame());
  EXPECT_TRUE(End_Frame(false));
  EXPECT_FALSE(Display_IsInFrame());
  EXPECT_EQ(Graphics_GetPresentTime(), 0);
  Graphics_Shutdown();
  EXPECT_FALSE(Start_Frame());
  EXPECT_FALSE(End_Frame(true));
}

TEST_F(NullDisplayTest, FrameBracketsAreProfilerSections) {
  Profiler_Start(nullptr, 0);
  Profiler_SetEnabled(true);
  Profiler_FrameStart();
  ASSERT_TRUE(Profiler_IsActive());
  EXPECT_TRUE(Start_Frame());
  EXPECT_TRUE(End_Frame(false));
  Profiler_FrameEnd();
  EXPECT_EQ(Profiler_Nodes().size(), 3u);  // the frame, then Start_Frame and End_Frame under it
  Profiler_Free();
}

TEST_F(NullDisplayTest, NoOutputFallsBackToSleepTiming) {
  Display_SetTargetFrameRate(1000);
  EXPECT_FALSE(Display_WaitForFrame());  // first frame: on time, no output to wait on
  EXPECT_NE(g_log.find("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n"),
            std::string::npos);
  EXPECT_TRUE(Display_GetSleepFallback());
  // With the fallback the vsync switch decides the interval.
  Display_SetVSync(false);
  EXPECT_TRUE(Start_Frame());
  EXPECT_TRUE(End_Frame(true));
  EXPECT_EQ(Display_GetLastSyncInterval(), 0);
  Display_SetVSync(true);
  EXPECT_TRUE(Start_Frame());
  EXPECT_TRUE(End_Frame(true));
  EXPECT_EQ(Display_GetLastSyncInterval(), 1);
}

TEST_F(NullDisplayTest, TenLateBlanksOfSixtySwitchToSleepTiming) {
  // Each wait takes 20 ms on a 60 Hz output: more than 1.1 refresh periods.
  NullDevice_SetOutput(device_, true, 20000);
  // A frame longer than the refresh period: at 60 the blanks' overrun, carried on, would make
  // every other frame late, and a late frame waits for no blank.
  Display_SetTargetFrameRate(50);
  for (int i = 0; i < 9; ++i) {
    EXPECT_FALSE(Display_WaitForFrame());
    EXPECT_FALSE(Display_GetSleepFallback()) << i;
    EXPECT_EQ(Display_GetLateCount(), i + 1);
  }
  EXPECT_FALSE(Display_WaitForFrame());
  EXPECT_TRUE(Display_GetSleepFallback());
  EXPECT_EQ(Display_GetLateCount(), 0);
  EXPECT_NE(g_log.find("Vsync wait times out of bounds - reverting to sleep based timing\n"), std::string::npos);
}

TEST_F(NullDisplayTest, BlanksOnTimeKeepVerticalBlankPacing) {
  NullDevice_SetOutput(device_, true, 0);
  Display_SetTargetFrameRate(20);
  // Each frame waits out its 50 ms; the first two leave 1.5 ms for presenting, which the
  // time carried over gives back from then on.
  const int64_t frames[] = {48500, 48500, 50000};
  for (int64_t expected : frames) EXPECT_EQ(FrameTime(), expected);
  EXPECT_FALSE(Display_GetSleepFallback());
  EXPECT_EQ(Display_GetLateCount(), 0);
  EXPECT_TRUE(Start_Frame());
  EXPECT_TRUE(End_Frame(true));
  EXPECT_EQ(Display_GetLastSyncInterval(), 1);  // waited for a blank: interval 1
}

TEST_F(NullDisplayTest, PacingOffOrResetPendingWaitsForNothing) {
  NullDevice_SetOutput(device_, true, 20000);
  Display_SetPacingInterval(0);
  EXPECT_TRUE(Display_WaitForFrame());
  EXPECT_EQ(Display_GetLateCount(), 0);
  EXPECT_TRUE(Start_Frame());
  EXPECT_TRUE(End_Frame(true));
  EXPECT_EQ(Display_GetLastSyncInterval(), 0);
  EXPECT_EQ(clock_, 0);
  // A display reset in this frame: neither waited for nor presented.
  Display_SetPacingInterval(1);
  Display_SetResetCountdown(1);
  EXPECT_FALSE(Display_WaitForFrame());
  EXPECT_EQ(Display_GetLateCount(), 0);
  const int before = Display_GetLastSyncInterval();
  EXPECT_TRUE(Start_Frame());
  EXPECT_TRUE(End_Frame(true));
  EXPECT_EQ(Display_GetLastSyncInterval(), before);
  EXPECT_EQ(clock_, 0);
  Display_SetResetCountdown(0);
}

// A blank wait is late past 1.1 refresh periods (18332 us at 60 Hz), and counts while it is
// among the last waits: ten such switch to sleep-based timing.
TEST_F(NullDisplayTest, LateBlanksCountPastTheLimitAndWhileInTheRing) {
  struct Run {
    int64_t blankMicros;
    int frames;
  };
  struct Case {
    const char* what;
    std::vector<Run> runs;
    int lateCount;
    bool sleepFallback;
  };
  const Case cases[] = {
      {"at the limit: on time", {{18332, 10}}, 0, false},
      {"just past it: late", {{18333, 9}}, 9, false},
      {"the tenth late one, after one on time", {{20000, 9}, {0, 1}, {20000, 1}}, 0, true},
      {"nine that have left the ring count no more", {{20000, 9}, {0, 60}, {20000, 9}}, 9, false},
  };
  Display_SetTargetFrameRate(50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Graphics_Shutdown();  // a display of its own: no waits of the last case
    Display_SetDeviceChoice(DisplayDeviceChoice::kNull);
    ASSERT_NO_FATAL_FAILURE(StartHeadless());
    for (const Run& r : c.runs) {
      NullDevice_SetOutput(device_, true, r.blankMicros);
      for (int i = 0; i < r.frames; ++i) EXPECT_FALSE(Display_WaitForFrame());
    }
    EXPECT_EQ(Display_GetLateCount(), c.lateCount);
    EXPECT_EQ(Display_GetSleepFallback(), c.sleepFallback);
  }
}

TEST_F(NullDisplayTest, LossFreesSurfacesAndMakesTheDefaultsAgain) {
  DeviceTexture* surface = DeviceTexture_Create(8, 8, 1, kTextureCreateRenderTarget, 6);
  ASSERT_NE(surface, nullptr);
  made_.push_back(surface);
  NullDevice_SimulateLoss(device_);
  EXPECT_TRUE(Start_Frame());
  EXPECT_TRUE(End_Frame(true));
  EXPECT_EQ(g_surfacesFreed, 1);
  IGraphicsDevice* fresh = Display_GetDevice();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(surface->gpu, nullptr);
  EXPECT_EQ(NullDevice_TextureCount(fresh), 2);  // white texture and screen target
  EXPECT_TRUE(Display_IsDeviceReady());
}

TEST_F(NullDisplayTest, MultisampleCountOutsideTheMaskIsRefused) {
  // The null device supports 2 and 8 samples.
  ASSERT_EQ(Display_GetMultisampleMask(), 2u | 8u);
  const int cases[][2] = {{4, 0}, {2, 2}, {8, 8}, {16, 0}, {0, 0}, {-2, 0}};
  for (const auto& c : cases) {
    Display_SetMultisample(c[0]);
    EXPECT_EQ(Display_GetMultisample(), c[1]) << c[0];
  }
}

}  // namespace

}  // namespace NullDevice_test
