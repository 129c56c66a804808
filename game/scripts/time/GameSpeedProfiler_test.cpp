// The frame-rate pane: the window of samples and its text.
#include <gtest/gtest.h>

#include <string>

#include "game/scripts/time/TimeTestSupport.h"

namespace GameSpeedProfiler_test {

using kfl::Value;
using GameSpeedProfiler = time_testing::Time;

// Pins the window's edge: a sample survives 20 calls in all and goes on the 21st.
TEST_F(GameSpeedProfiler, TheTwentyFirstCallDropsTheFirstSample) {
  Value p = New("GameSpeedProfiler");
  EXPECT_EQ(Show(Member(p, "num_samples_to_average")), "20");
  const std::string first = Show(Call(p, "get_debug_text"));
  // The first sample stands out; while the window holds it, it pulls the average.
  Value list = Member(p, "fps_al");
  Call(list, "set", {0.0, 2000.0});
  // Nineteen more calls fill the window. Each push puts the newest at index 0, so the 2000 moves
  // from index 0 to 19.
  for (int i = 2; i <= 20; ++i) Call(p, "get_debug_text");
  EXPECT_EQ(Show(Call(list, "size")), "20");
  EXPECT_EQ(Show(Call(list, "get", {19.0})), "2000");
  const std::string twentieth = Show(Call(p, "get_debug_text"));  // the 21st call
  EXPECT_EQ(Show(Call(list, "size")), "20");
  EXPECT_NE(Show(Call(list, "get", {19.0})), "2000");
  // While held, the 2000 alone adds 2000 / 20 = 100 to the average, so equal text shows it no
  // longer counts. This relies on the fixture's frame rates staying the same between calls.
  EXPECT_EQ(twentieth, first);
  EXPECT_EQ(first.rfind("\nFPS Real (avg.): ", 0), 0u) << first;
  EXPECT_NE(first.find("\nFPS (avg.): "), std::string::npos) << first;
  EXPECT_NE(first.find(" / "), std::string::npos) << first;
  EXPECT_NE(first.find("\nFPS: "), std::string::npos) << first;
}

TEST_F(GameSpeedProfiler, AWindowOfNoneShowsZeroAndResetEmpties) {
  // With a limit of 0 even the sample just pushed is trimmed, so the average is taken of an empty
  // list and must show as 0.
  Value p = New("GameSpeedProfiler", {0.0});
  const std::string text = Show(Call(p, "get_debug_text"));
  EXPECT_EQ(text.rfind("\nFPS Real (avg.): 0\nFPS (avg.): 0 / ", 0), 0u) << text;
  Value q = New("GameSpeedProfiler");
  Call(q, "get_debug_text");
  Call(q, "reset");
  EXPECT_EQ(Show(Call(Member(q, "fps_al"), "size")), "0");
  EXPECT_EQ(Show(Call(Member(q, "fps_real_al"), "size")), "0");
}

}  // namespace GameSpeedProfiler_test
