// Pills through the running game: two discs and a band, black unless given, the same picture
// for a width and its negative.
#include <gtest/gtest.h>

#include "game/scripts/drawing/DrawingTestSupport.h"

namespace scr_draw_pill_test {

using drawing_testing::DrawingGame;
using drawing_testing::Picture;
using kfl::Value;

TEST(Pill, DiscsJoinedByABandInOneColour) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  Picture p(run.s, 200, 100, 16777215);  // on white
  s.Builtin("draw_set_colour", {255.0});
  struct Case {
    std::vector<Value> args;
    const char* marks;
  } cases[] = {
      {{100.0, 50.0, 40.0, 20.0}, "70,40 to 129,59"},
      {{100.0, 50.0, 40.0, 20.0, Value(), Value(), Value()}, "70,40 to 129,59"},
      // Centres 80 apart, 10 thick.
      {{100.0, 50.0, 40.0, 20.0, 2.0, 0.5}, "55,45 to 144,54"},
      // A single disc; then the discs swapped.
      {{100.0, 50.0, 0.0, 20.0}, "90,40 to 109,59"},
      {{100.0, 50.0, -40.0, 20.0}, "70,40 to 129,59"},
  };
  for (const Case& c : cases) {
    p.Draw([&] { run.Run("scr_draw_pill", c.args); });
    EXPECT_EQ(p.Marks(), c.marks) << kfl::real(c.args[2]);
  }
  // Black over the band and both discs, whatever the draw colour; round ends.
  p.Draw([&] { run.Run("scr_draw_pill", {100.0, 50.0, 40.0, 20.0}); });
  const std::vector<uint32_t> forwards = p.Pixels();
  for (auto [x, y] : {std::pair{100, 50}, {72, 50}, {127, 50}, {100, 41}, {80, 58}}) EXPECT_EQ(p.Colour(x, y), 0u);
  EXPECT_EQ(p.Colour(71, 41), 0xFFFFFFu);
  EXPECT_EQ(p.Colour(128, 58), 0xFFFFFFu);
  p.Draw([&] { run.Run("scr_draw_pill", {100.0, 50.0, -40.0, 20.0}); });
  EXPECT_TRUE(p.Pixels() == forwards);
  EXPECT_EQ(kfl::real(s.Builtin("draw_get_colour")), 255);
  // Its own colour and alpha; each part at the full alpha, so the overlaps show denser.
  p.Draw([&] { run.Run("scr_draw_pill", {100.0, 50.0, 40.0, 20.0, 1.0, 1.0, 16711680.0}); });
  EXPECT_EQ(p.Colour(100, 50), 0xFF0000u);
  p.Draw([&] { run.Run("scr_draw_pill", {100.0, 50.0, 40.0, 20.0, 1.0, 1.0, 0.0, 0.5}); });
  EXPECT_NEAR(p.Colour(100, 50) & 0xFF, 0x80, 2);  // the band alone
  EXPECT_NEAR(p.Colour(74, 50) & 0xFF, 0x80, 2);   // the left disc alone
  EXPECT_NEAR(p.Colour(85, 50) & 0xFF, 0x40, 2);   // the disc under the band
}

}  // namespace scr_draw_pill_test
