// The projection size for a scale, and the window size found by the random walk, in the
// running game: the walk's length read from how far the random numbers moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/scripts/drawing/DrawingTestSupport.h"

namespace scr_calc_scaled_dimensions_test {

using drawing_testing::DrawingGame;
using kfl::Value;

TEST(ScaledDimensions, TheCasesOfTheProjection) {
  DrawingGame run;
  ASSERT_TRUE(run.game.Loaded());
  struct Case {
    std::vector<Value> args;
    const char* want;
  };
  const Case cases[] = {
      {{1920.0, 1080.0, 2.0, true}, "[1916,1077]"},  // the width pull-in above scale 1
      {{1920.0, 1080.0, 0.75, true}, "[1440,810]"},
      {{1920.0, 1080.0, 1.0}, "[1920,1080]"},
      {{1920.0, 1080.0, 1.0, true}, "[1920,1080]"},
      {{1920.0, 1080.0, 0.5, false, 1920.0}, "[1912,1076]"},  // the height equals the base: pulled in
      {{1920.0, 1080.0, 0.5, true, 1920.0}, "[1920,1080]"},
      {{1366.0, 768.0, 0.7, true}, "[956,537]"},     // ceil 957 made even
      {{640.0, 360.0, 1.25, true}, "[636,357]"},     // not made even after the pull-in
      {{1920.0, 1080.0}, "[1920,1080]"},
      {{1920.0, 1080.0, Value(), Value(), Value(), 1000.0}, "[1000,562]"},
      {{1920.0, 1080.0, 0.5, true, 0.0, 1920.0, 500.0, 600.0}, "[960,540]"},  // the height bounds bound nothing
  };
  for (const Case& c : cases) {
    std::string what;
    for (const Value& a : c.args) what += run.Show(a) + " ";
    EXPECT_EQ(run.Show(run.Run("scr_calc_scaled_dimensions", c.args)), c.want) << what;
  }
}

// The camera's call for a display of w x h.
std::vector<Value> CameraArgs(double w, double h) {
  return {w, h, 0.75, 320.0, 240.0, std::min(w - 128, 7680.0), std::min(h - 128, 4320.0), w / h, 1000.0};
}

// How many random numbers a call drew, up to `most`: the first draw after it matched against a
// generator seeded alike and advanced one number at a time.
int Draws(DrawingGame& run, double seed, const std::vector<Value>& args, std::string* answer, int most) {
  run.s.Builtin("random_set_seed", {seed});
  *answer = run.Show(run.Run("scr_calc_ideal_dimensions", args));
  const double next = kfl::real(run.s.Builtin("random", {1.0}));
  run.s.Builtin("random_set_seed", {seed});
  for (int n = 0; n <= most; ++n) {
    if (kfl::real(run.s.Builtin("random", {1.0})) == next) return n;
  }
  return -1;
}

TEST(IdealDimensions, TheCameraCallAndTheWindowsOwnSize) {
  DrawingGame run({"-displaysize", "1920x1080"});
  ASSERT_TRUE(run.game.Loaded());
  std::string answer;
  // Scale 0.75: nothing scores 10 or less, so all 1000 iterations run, two draws each.
  EXPECT_EQ(Draws(run, 7, CameraArgs(1920, 1080), &answer, 2000), 2000);
  EXPECT_EQ(answer, "[1440,810]");
  // No arguments: the 1280 x 720 window, whose start pair scores 0.
  EXPECT_EQ(Draws(run, 7, {}, &answer, 10), 0);
  EXPECT_EQ(answer, "[1280,720]");
  // Derived sizes: the height from the width and the aspect, the width from the height.
  EXPECT_EQ(run.Show(run.Run("scr_calc_ideal_dimensions", {1000.0, 1.0, 1.0, 1.0, 1.0, Value(), Value(), 2.0})),
            "[1000,500]");
  EXPECT_EQ(run.Show(run.Run("scr_calc_ideal_dimensions", {Value(), 300.0, 1.0, 1.0, 1.0, Value(), Value(), 2.0})),
            "[600,300]");
}

// The fractional penalty in every scoring: the even whole pair wins whatever the draws.
TEST(IdealDimensions, SeededRunsOnSmallDisplaysGiveOneAnswer) {
  DrawingGame run;
  ASSERT_TRUE(run.game.Loaded());
  struct Case {
    double w, h;
    const char* want;
  };
  const Case cases[] = {{1366, 768, "[1024,576]"}, {1920, 1080, "[1440,810]"}};
  for (const Case& c : cases) {
    for (double seed : {1.0, 2.0, 3.0, 42.0, 1234.0, 99999.0, 123456789.0, 4000000000.0}) {
      run.s.Builtin("random_set_seed", {seed});
      EXPECT_EQ(run.Show(run.Run("scr_calc_ideal_dimensions", CameraArgs(c.w, c.h))), c.want)
          << c.w << "x" << c.h << " seed " << seed;
    }
  }
}

}  // namespace scr_calc_scaled_dimensions_test
