// The radial bar in the running game on the OpenGL device, read back: which half of the disc
// a half-filled bar covers either way round, whole steps only, and the draw alpha after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/drawing/DrawingTestSupport.h"
#include "testing/MesaDrivers.h"

namespace scr_draw_circle_bar_test {

using drawing_testing::DrawingGame;
using drawing_testing::Picture;
using kfl::Value;

constexpr uint32_t kWhite = 16777215;

TEST(CircleBar, SectorsStepByStepFromTheStartAngle) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  Picture picture(s, 40, 40);
  auto bar = [&](std::vector<Value> args) {
    s.Builtin("draw_set_alpha", {0.25});
    picture.Draw([&] { run.Run("scr_draw_circle_bar", std::move(args)); });
    EXPECT_EQ(kfl::real(s.Builtin("draw_get_alpha")), 1);
    return picture.Pixels();
  };
  // Counter-clockwise from straight up: the left half disc only.
  bar({20.0, 20.0, 8.0, 180.0, 90.0, 90.0, 360.0, 1.0});
  pictures::Box left = picture.BoxOf(kWhite);
  EXPECT_GE(left.l, 12);
  EXPECT_LE(left.r, 21);
  // The rim from y 12 to 28, within the primitives' half-pixel nudge.
  EXPECT_NEAR(left.t, 12, 1);
  EXPECT_NEAR(left.b, 28, 1);
  EXPECT_EQ(picture.At(13, 20), kWhite);
  EXPECT_EQ(picture.At(26, 20), 0u);
  EXPECT_NEAR(left.count, 3.14159 * 64 / 2, 12);
  // The default winding: clockwise on screen, the right half.
  bar({20.0, 20.0, 8.0, 180.0, 90.0});
  pictures::Box right = picture.BoxOf(kWhite);
  EXPECT_GE(right.l, 19);
  EXPECT_NEAR(right.r, 28, 1);
  EXPECT_EQ(picture.At(26, 20), kWhite);
  EXPECT_EQ(picture.At(13, 20), 0u);

  // Large steps of 30 degrees: 2.9 steps draw two triangles, 200 of 180 the whole disc again.
  const std::vector<uint32_t> two = bar({20.0, 20.0, 19.0, 12.0, 2.0});
  EXPECT_GT(picture.Drawn(), 0);
  EXPECT_EQ(bar({20.0, 20.0, 19.0, 12.0, 2.9}), two);
  EXPECT_NE(bar({20.0, 20.0, 19.0, 12.0, 3.0}), two);
  const std::vector<uint32_t> full = bar({20.0, 20.0, 8.0, 180.0, 180.0});
  EXPECT_EQ(bar({20.0, 20.0, 8.0, 180.0, 200.0}), full);
  // Nothing: no steps, negative steps, steps of no angle; the alpha ends at 1 all the same.
  for (double filled : {0.0, -3.0}) {
    bar({20.0, 20.0, 8.0, 180.0, filled});
    EXPECT_EQ(picture.Drawn(), 0) << filled;
  }
  bar({20.0, 20.0, 8.0, 180.0, 20.0, 90.0, 360.0, 0.0});
  EXPECT_EQ(picture.Drawn(), 0);
  // Its own colour at the alpha asked for; the draw colour kept.
  s.Builtin("draw_set_colour", {65280.0});
  bar({20.0, 20.0, 8.0, 180.0, 180.0, 90.0, 360.0, -1.0, 255.0, 1.0});
  EXPECT_EQ(picture.At(20, 20), 255u);
  EXPECT_EQ(kfl::real(s.Builtin("draw_get_colour")), 65280);
}

}  // namespace scr_draw_circle_bar_test
