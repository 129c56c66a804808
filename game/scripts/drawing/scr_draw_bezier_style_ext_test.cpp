// Styled Bezier curves through the running game, on a straight curve (the control point midway)
// whose pieces can be measured: each piece's thickness by style, the joints, where the curve
// stops, and the inputs that draw nothing.
#include <gtest/gtest.h>

#include "game/scripts/drawing/DrawingTestSupport.h"

namespace scr_draw_bezier_style_ext_test {

using drawing_testing::DrawingGame;
using drawing_testing::Picture;
using kfl::Value;

// From (10, y) to (90, y): P(t) is at x = 10 + 80 t.
std::vector<Value> Straight(double y, double width, double steps, Value style) {
  return {10.0, y, 50.0, y, 90.0, y, width, steps, Value(), Value(), style};
}

TEST(BezierStyle, PieceThicknessesByStyle) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  Picture p(run.s, 100, 100);
  // An odd thickness is measured on a curve along a pixel row's middle (y .5), an even one on a
  // curve along a pixel edge, so that no edge falls on a pixel's centre.
  struct Case {
    const char* what;
    std::vector<Value> args;
    std::vector<std::pair<int, int>> thickness;  // {x, rows}: pieces at x 20, 40, 60, 80
  } cases[] = {
      {"style 1, width 8", Straight(50, 8, 4, 1.0), {{20, 6}, {40, 4}, {60, 2}, {80, 0}}},
      {"style 2, the middle piece hidden", Straight(50, 8, 4, 2.0), {{20, 4}, {40, 0}, {60, 4}, {80, 8}}},
      {"style 3", Straight(50, 8, 4, 3.0), {{20, 4}, {40, 8}, {60, 4}, {80, 0}}},
      {"style 4, twice the width at the start", Straight(50.5, 10, 4, 4.0), {{20, 15}, {60, 5}, {80, 0}}},
      {"style 4, even", Straight(50, 10, 4, 4.0), {{40, 10}}},
      {"style 5, half at the end", Straight(50.5, 9, 4, 5.0), {{40, 7}, {80, 5}}},
      {"style 5, even", Straight(50, 9, 4, 5.0), {{20, 8}, {60, 6}}},
      {"no profile", Straight(50, 8, 4, 6.0), {{20, 8}, {40, 8}, {60, 8}, {80, 8}}},
  };
  for (const Case& c : cases) {
    p.Draw([&] { run.Run("scr_draw_bezier_style_ext", c.args); });
    for (auto [x, rows] : c.thickness) EXPECT_EQ(p.ColumnMarks(x), rows) << c.what << " at x " << x;
  }
  // A style that is no real number is style 1.
  p.Draw([&] { run.Run("scr_draw_bezier_style_ext", Straight(50, 8, 4, 1.0)); });
  const std::vector<uint32_t> style1 = p.Pixels();
  const std::vector<Value> others[] = {
      {10.0, 50.0, 50.0, 50.0, 90.0, 50.0, 8.0, 4.0},
      Straight(50, 8, 4, Value()),
      Straight(50, 8, 4, true),
      Straight(50, 8, 4, containers_testing::S("2")),
  };
  for (const std::vector<Value>& args : others) {
    p.Draw([&] { run.Run("scr_draw_bezier_style_ext", args); });
    EXPECT_TRUE(p.Pixels() == style1) << args.size();
  }
}

TEST(BezierStyle, JointsEndsAndWhereTheCurveStops) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  Picture p(run.s, 100, 100);
  // Ten steps of 0.1 end just below t = 1: a last piece 1 px thick and no joint there (a disc
  // there would reach the pixel past the end, 90.25 to 90.75).
  p.Draw([&] {
    run.Run("scr_draw_bezier_style_ext", {10.25, 50.5, 50.25, 50.5, 90.25, 50.5, 8.0, 10.0, Value(), Value(), 1.0});
  });
  EXPECT_EQ(p.ColumnMarks(86), 1);
  EXPECT_TRUE(p.Marked(89, 50));
  EXPECT_FALSE(p.Marked(90, 50));
  // Steps 2.5: points at t 0, 0.4 and 0.8; the curve stops at x 74, where a joint is drawn
  // (0.8 is an inner point), and never reaches the end point.
  p.Draw([&] { run.Run("scr_draw_bezier_style_ext", Straight(50, 8, 2.5, 6.0)); });
  EXPECT_EQ(p.Marks(), "10,46 to 77,53");
  // Ends square: no disc before the start.
  p.Draw([&] { run.Run("scr_draw_bezier_style_ext", Straight(50, 8, 4, 6.0)); });
  EXPECT_EQ(p.Marks(), "10,46 to 89,53");
  // The joints: with all points equal the pieces have no length and the three joint discs lie
  // on one another, each at alpha 0.5: 1 - 0.5^3 of the white.
  p.Draw([&] {
    run.Run("scr_draw_bezier_style_ext", {50.0, 50.0, 50.0, 50.0, 50.0, 50.0, 20.0, 4.0, 16777215.0, 0.5, 6.0});
  });
  EXPECT_EQ(p.Marks(), "40,40 to 59,59");
  EXPECT_NEAR(p.Colour(50, 50) & 0xFF, 223, 3);
  // Colour and alpha undefined: the draw colour and alpha of the shapes.
  s.Builtin("draw_set_colour", {65280.0});
  p.Draw([&] { run.Run("scr_draw_bezier_style_ext", Straight(50, 8, 4, 6.0)); });
  EXPECT_EQ(p.Colour(30, 50), 0x00FF00u);
  // Steps 0: a step of infinity, nothing drawn, no error.
  p.Draw([&] { run.Run("scr_draw_bezier_style_ext", Straight(50, 8, 0, 6.0)); });
  EXPECT_EQ(p.Marks(), "none");
}

}  // namespace scr_draw_bezier_style_ext_test
