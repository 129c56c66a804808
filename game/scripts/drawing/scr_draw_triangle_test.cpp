// Triangles and shadowed sprites through the running game: the triangle's corners on its
// circle, its own alpha with the draw alpha put back; the dark copy under a sprite.
#include <gtest/gtest.h>

#include "game/generated/asset_ids.h"
#include "game/scripts/drawing/DrawingTestSupport.h"

namespace scr_draw_triangle_test {

using drawing_testing::DrawingGame;
using drawing_testing::Picture;
using kfl::Value;

TEST(Triangle, CornersOnTheCircleFromTheAngleClockwise) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  Picture p(run.s, 64, 64);
  struct Case {
    std::vector<Value> args;
    const char* marks;
    std::vector<std::pair<int, int>> inside, outside;
  } cases[] = {
      // Corners (42, 32), (27, 40.66) and (27, 23.34).
      {{32.0, 32.0, 0.0, 10.0}, "28,25 to 41,40", {{40, 32}, {29, 38}, {29, 26}}, {{43, 32}, {26, 32}, {33, 26}}},
      // Angle 90: the first corner at (32, 22), the others at (40.66, 37) and (23.34, 37).
      {{32.0, 32.0, 90.0, 10.0}, "25,24 to 40,37", {{32, 25}, {38, 35}, {26, 35}}, {{32, 21}, {32, 38}, {26, 28}}},
      // Stretched along the screen's x axis: the first corner at (52, 32).
      {{32.0, 32.0, 0.0, 10.0, 2.0, 1.0}, "23,24 to 50,41", {{49, 32}}, {{53, 32}}},
      {{32.0, 32.0, 0.0, 0.0}, "none", {}, {}},
  };
  // Primitives land within a pixel of their corners (the half-pixel offset of the 2D shapes).
  for (const Case& c : cases) {
    p.Draw([&] { run.Run("scr_draw_triangle", c.args); });
    EXPECT_EQ(p.Marks(), c.marks) << kfl::real(c.args[2]);
    for (auto [x, y] : c.inside) EXPECT_TRUE(p.Marked(x, y)) << x << "," << y;
    for (auto [x, y] : c.outside) EXPECT_FALSE(p.Marked(x, y)) << x << "," << y;
  }
}

TEST(Triangle, ItsOwnAlphaAndColourTheDrawAlphaPutBack) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  Picture p(run.s, 64, 64);
  s.Builtin("draw_set_colour", {255.0});
  p.Draw([&] { run.Run("scr_draw_triangle", {32.0, 32.0, 0.0, 10.0}); });
  EXPECT_EQ(p.Colour(32, 32), 0xFFFFFFu);  // white, not the draw colour
  p.Draw([&] { run.Run("scr_draw_triangle", {32.0, 32.0, 0.0, 10.0, 1.0, 1.0, 65280.0, 0.5}); });
  EXPECT_NEAR(p.Colour(32, 32) >> 8, 0x80, 2);
  EXPECT_EQ(kfl::real(s.Builtin("draw_get_alpha")), 1);
  s.Builtin("draw_set_alpha", {0.25});
  p.Draw([&] { run.Run("scr_draw_triangle", {32.0, 32.0, 0.0, 10.0, 1.0, 1.0, 65280.0, 3.0}); });
  EXPECT_EQ(p.Colour(32, 32), 0x00FF00u);  // limited to 1
  EXPECT_NEAR(kfl::real(s.Builtin("draw_get_alpha")), 0.25, 0.01);
  EXPECT_EQ(kfl::real(s.Builtin("draw_get_colour")), 255);
}

TEST(SpriteOverlap, TheDarkCopyLiesYscalePixelsLower) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  Picture p(run.s, 32, 32);
  const Value bar = kfl::asset::spr_bar;  // 1 x 2, origin (0, 1)
  // A column of the picture, top to bottom: W white, D the dark grey 0x151515, . black.
  auto column = [&](int x, int from, int to) {
    std::string out;
    for (int y = from; y <= to; ++y) {
      const uint32_t c = p.Colour(x, y);
      out += c == 0xFFFFFFu ? 'W' : c == 0x151515u ? 'D' : c == 0 ? '.' : '?';
    }
    return out;
  };
  struct Case {
    double yscale;
    const char* column;  // rows 14 to 28
  } cases[] = {
      {3, "...WWWWWWDDD..."},  // the bar over rows 17-22, its copy 3 px lower
      {1, ".....WWD......."},
      {-1, "....DWW........"},  // flipped: the copy 1 px higher
  };
  for (const Case& c : cases) {
    p.Draw([&] { run.Run("scr_draw_sprite_overlap", {bar, Value(), 10.0, 20.0, 4.0, c.yscale}); });
    EXPECT_EQ(column(11, 14, 28), c.column) << c.yscale;
    EXPECT_EQ(column(14, 14, 28), "...............") << c.yscale;
  }
  // Its own tint and alpha; the copy keeps its grey at that alpha.
  p.Draw([&] { run.Run("scr_draw_sprite_overlap", {bar, 0.0, 10.0, 20.0, 4.0, 3.0, 255.0, 0.5}); });
  EXPECT_NEAR(p.Colour(11, 18) & 0xFF, 0x80, 2);
  EXPECT_EQ(p.Colour(11, 18) >> 8, 0u);
  EXPECT_NEAR(p.Colour(11, 24) & 0xFF, 0x0A, 2);
}

}  // namespace scr_draw_triangle_test
