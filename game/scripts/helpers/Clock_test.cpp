// The helpers that read the clock and the frame rate, in the game's own data file on the fixed
// clock: the sine easings at the times their swing starts and turns, and the bobbing offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "os/Timing.h"
#include "runner/MainLoop.h"
#include "runtime/RValue.h"
#include "testing/GameRun.h"

namespace Clock_test {

RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}

// The fixed clock from 0 while the test runs.
struct FixedClock {
  FixedClock() { GameClock_SetFixed(true); }
  ~FixedClock() { GameClock_SetFixed(false); }
  // Advances to `ms` milliseconds at the frame rate (which divides them evenly in the tests).
  void To(double ms, double fps) {
    while (static_cast<double>(GameClock_Now()) < ms * 1000 - 1) GameClock_AdvanceFrame(fps);
    ASSERT_EQ(GameClock_Now() / 1000, static_cast<int64_t>(ms));
  }
};

TEST(HelperClock, SineEasingsAndBobbingOnTheClock) {
  CGameRun game(KF_GAME_DATA);
  ASSERT_TRUE(game.Loaded());
  ASSERT_EQ(MainLoop_TargetFrameRate(), 60);
  FixedClock clock;
  auto call = [&](const char* fn, std::vector<double> args) {
    std::vector<RValue> values;
    for (double a : args) values.push_back(Real(a));
    return game.Call(fn, values)->m_real;
  };
  // current_time 0: every swing at its start.
  EXPECT_EQ(call("kfl_Script_scr_ease_sin", {0, 10, 1}), 0);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin", {0, 10, 1, 3600}), 10, 1e-12);  // the offset shifts the swing
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin_ext", {0, 0, 1}), -0.1, 1e-12);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin_ext", {5, 5, 1}), 5, 1e-12);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin_ext", {-2, -2, 1, 0, 3}), -3, 1e-12);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin_ext", {-1, 1, 1}), -1, 1e-12);
  EXPECT_EQ(call("kfl_Script_scr_float_up_and_down", {}), 0);
  EXPECT_NEAR(call("kfl_Script_scr_float_up_and_down_alt", {}), 5, 1e-12);

  // 1800 ms: a quarter of the 7200 ms swing at speed 1 and 60 frames a second.
  clock.To(1800, 60);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin", {0, 10, 1}), 5, 1e-9);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin_ext", {-1, 1, 1, 1}), 0.1, 1e-9);   // just past the middle
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin_ext", {-1, 1, 1, -1}), -0.1, 1e-9);  // just before it
  EXPECT_NEAR(call("kfl_Script_scr_float_up_and_down", {}), std::fabs(std::sin(1.8) * 10), 1e-9);
  EXPECT_NEAR(call("kfl_Script_scr_float_up_and_down_alt", {0.02, 4}),
              (std::sin(1800 * 0.02 * 3.141592653589793 * 3.141592653589793 / 180) + 1) * 0.5 * 4, 1e-9);

  // 3600 ms: the turn; 7200 ms: back at the start.
  clock.To(3600, 60);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin", {0, 10, 1}), 10, 1e-9);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin", {4, 2, 1}), 2, 1e-9);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin", {0, 10, 2}), 0, 1e-9);  // twice as fast: a whole swing
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin_ext", {-1, 1, 1}), 1, 1e-9);
  clock.To(7200, 60);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin", {0, 10, 1}), 0, 1e-9);
}

}  // namespace Clock_test
