// Solid lines through the running game, drawing the bar sprite through the OpenGL device: where
// the band lies for each direction, its thickness, and its colour and alpha.
#include <gtest/gtest.h>

#include "game/scripts/drawing/DrawingTestSupport.h"

namespace scr_draw_line_ext_test {

using drawing_testing::DrawingGame;
using drawing_testing::Picture;
using kfl::Value;

TEST(LineExt, BandsFromStartToEndForEveryDirectionAndThickness) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  Picture p(run.s, 64, 64);
  struct Case {
    double x1, y1, x2, y2;
    Value width;
    const char* marks;
  } cases[] = {
      // The bar at scale (length, width / 2): 1 px thick by default, on the pixel row it straddles.
      {10, 20.5, 30, 20.5, Value(), "10,20 to 29,20"},
      {10, 20, 30, 20, 4.0, "10,18 to 29,21"},
      // Downwards is rotation 270; leftwards and upwards grow from the start point the other way.
      {20.5, 10, 20.5, 30, Value(), "20,10 to 20,29"},
      {30, 20, 10, 20, 4.0, "10,18 to 29,21"},
      {20, 40, 20, 10, 6.0, "17,10 to 22,39"},
      // A point to itself: length 0, nothing.
      {20, 20, 20, 20, 8.0, "none"},
  };
  for (const Case& c : cases) {
    p.Draw([&] { run.Run("scr_draw_line_ext", {c.x1, c.y1, c.x2, c.y2, c.width}); });
    EXPECT_EQ(p.Marks(), c.marks) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }
}

TEST(LineExt, TheDrawColourAndAlphaUnlessGiven) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  Picture p(run.s, 32, 32);
  s.Builtin("draw_set_colour", {255.0});
  p.Draw([&] { run.Run("scr_draw_line_ext", {4.0, 10.0, 28.0, 10.0, 4.0}); });
  EXPECT_EQ(p.Colour(16, 10), 0x0000FFu);
  s.Builtin("draw_set_alpha", {0.5});
  p.Draw([&] { run.Run("scr_draw_line_ext", {4.0, 10.0, 28.0, 10.0, 4.0, 16777215.0}); });
  EXPECT_NEAR(p.Colour(16, 10) & 0xFF, 0x80, 2);
  p.Draw([&] { run.Run("scr_draw_line_ext", {4.0, 10.0, 28.0, 10.0, 4.0, 65280.0, 1.0}); });
  EXPECT_EQ(p.Colour(16, 10), 0x00FF00u);
  EXPECT_EQ(p.Colour(16, 14), 0u);
  EXPECT_NEAR(kfl::real(s.Builtin("draw_get_alpha")), 0.5, 0.01);
  EXPECT_EQ(kfl::real(s.Builtin("draw_get_colour")), 255);
}

}  // namespace scr_draw_line_ext_test
