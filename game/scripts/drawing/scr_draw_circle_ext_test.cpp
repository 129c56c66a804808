// Circles and ellipses through the running game: the disc sprite scaled so that its width is
// the diameter, stretched and turned, in the draw colour and alpha unless given.
#include <gtest/gtest.h>

#include "game/scripts/drawing/DrawingTestSupport.h"

namespace scr_draw_circle_ext_test {

using drawing_testing::DrawingGame;
using drawing_testing::Picture;
using kfl::Value;

TEST(CircleExt, DiscsAndEllipsesOfTheRadius) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  Picture p(run.s, 64, 64);
  struct Case {
    std::vector<Value> args;
    const char* marks;
  } cases[] = {
      {{32.0, 32.0, 10.0}, "22,22 to 41,41"},
      {{32.0, 32.0, 16.0}, "16,16 to 47,47"},
      // Stretched twice along its own x axis, then turned upright.
      {{32.0, 32.0, 10.0, 2.0, 1.0, 90.0}, "22,12 to 41,51"},
      {{32.0, 32.0, 10.0, 2.0, 1.0, 0.0}, "12,22 to 51,41"},
      // A negative radius mirrors the disc: the same picture.
      {{32.0, 32.0, -10.0}, "22,22 to 41,41"},
      {{32.0, 32.0, 0.0}, "none"},
  };
  for (const Case& c : cases) {
    p.Draw([&] { run.Run("scr_draw_circle_ext", c.args); });
    EXPECT_EQ(p.Marks(), c.marks) << kfl::real(c.args[2]);
  }
  // Round: the corners of the box stay empty.
  p.Draw([&] { run.Run("scr_draw_circle_ext", {32.0, 32.0, 16.0}); });
  EXPECT_TRUE(p.Marked(32, 17));
  EXPECT_FALSE(p.Marked(18, 18));
  EXPECT_FALSE(p.Marked(45, 45));
}

TEST(CircleExt, TheDrawColourAndAlphaUnlessGiven) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  Picture p(run.s, 32, 32);
  s.Builtin("draw_set_colour", {16711680.0});
  s.Builtin("draw_set_alpha", {0.5});
  p.Draw([&] { run.Run("scr_draw_circle_ext", {16.0, 16.0, 8.0}); });
  EXPECT_NEAR(p.Colour(16, 16) >> 16, 0x80, 2);
  EXPECT_EQ(p.Colour(16, 16) & 0xFFFF, 0u);
  p.Draw([&] { run.Run("scr_draw_circle_ext", {16.0, 16.0, 8.0, 1.0, 1.0, 0.0, 255.0, 1.0}); });
  EXPECT_EQ(p.Colour(16, 16), 0x0000FFu);
  EXPECT_EQ(kfl::real(s.Builtin("draw_get_colour")), 16711680);
}

}  // namespace scr_draw_circle_ext_test
