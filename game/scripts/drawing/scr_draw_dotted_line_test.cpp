// Dashed lines through the running game: where each dash starts, how long it is, the periods
// the dash lengths round to, and the white default that ignores the draw colour.
#include <gtest/gtest.h>

#include "game/scripts/drawing/DrawingTestSupport.h"

namespace scr_draw_dotted_line_test {

using drawing_testing::DrawingGame;
using drawing_testing::Picture;
using kfl::Value;

TEST(DottedLine, DashesEveryPeriodTheLastCutToWhatIsLeft) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  Picture p(run.s, 80, 32);
  struct Case {
    double length, dash;
    const char* row;  // from the start point to 2 px past the end
  } cases[] = {
      // Period 5, count 4.6: dashes from 0, 5, 10, 15 and 20 px, the last 2.4 px long.
      {23, 4, "####.####.####.####.##..."},
      {48, 2, "################################################.."},  // period 2: touching
      {48, 6, "######..######..######..######..######..######...."},  // 7.5 rounds to 8
      {48, 10, "##########..##########..##########..##########...."},  // 12.5 rounds to 12
  };
  for (const Case& c : cases) {
    p.Draw([&] { run.Run("scr_draw_dotted_line", {10.0, 16.0, 10.0 + c.length, 16.0, Value(), c.dash}); });
    const int last = 10 + static_cast<int>(c.length) + 1;
    EXPECT_EQ(p.Row(16, 10, last), c.row) << c.dash;
    // The thickness factor is width itself: the 2 px bar, rows 15 and 16.
    EXPECT_EQ(p.Row(15, 10, last), c.row) << c.dash;
    EXPECT_EQ(p.Marks().substr(p.Marks().find(',') + 1, 2), "15") << c.dash;
  }
  // Vertical, upwards, width 2: dashes 4 px thick from the start point up.
  p.Draw([&] { run.Run("scr_draw_dotted_line", {40.0, 28.0, 40.0, 5.0, 2.0, 4.0}); });
  EXPECT_EQ(p.Marks(), "38,6 to 41,27");  // the last dash 2.4 px, up to 5.6
  EXPECT_FALSE(p.Marked(39, 23));
  EXPECT_TRUE(p.Marked(39, 22));
}

TEST(DottedLine, WhiteAndOpaqueUnlessGivenAndNoEndlessDashes) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  Picture p(run.s, 64, 32);
  s.Builtin("draw_set_colour", {255.0});
  s.Builtin("draw_set_alpha", {0.25});
  p.Draw([&] { run.Run("scr_draw_dotted_line", {10.0, 16.0, 40.0, 16.0, 1.0, 4.0}); });
  EXPECT_EQ(p.Colour(11, 16), 0xFFFFFFu);
  p.Draw([&] { run.Run("scr_draw_dotted_line", {10.0, 16.0, 40.0, 16.0, 1.0, 4.0, 65280.0, 0.5}); });
  EXPECT_NEAR(p.Colour(11, 16) >> 8, 0x80, 2);
  EXPECT_NEAR(kfl::real(s.Builtin("draw_get_alpha")), 0.25, 0.01);
  // Dash lengths whose period rounds to 0 would dash for ever: nothing is drawn.
  for (double dash : {0.0, 0.4, -0.4}) {
    p.Draw([&] { run.Run("scr_draw_dotted_line", {10.0, 16.0, 40.0, 16.0, 1.0, dash}); });
    EXPECT_EQ(p.Marks(), "none") << dash;
  }
  // Below -0.4 the period and the count are negative: no dash either.
  p.Draw([&] { run.Run("scr_draw_dotted_line", {10.0, 16.0, 40.0, 16.0, 1.0, -4.0}); });
  EXPECT_EQ(p.Marks(), "none");
}

}  // namespace scr_draw_dotted_line_test
