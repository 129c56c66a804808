// The outlined text in the running game on the OpenGL device, read back: a block glyph 4 x 12
// with its one-pixel (one scaled pixel) ring of outline, the colours it leaves in force, and
// half-transparent copies building up.
#include <gtest/gtest.h>

#include <string>

#include "game/scripts/drawing/DrawingTestSupport.h"
#include "testing/MesaDrivers.h"

namespace scr_draw_text_overlap_test {

using drawing_testing::DrawingGame;
using drawing_testing::Picture;
using kfl::Value;

constexpr uint32_t kText = 14807285, kOutline = 1381653;

std::string Show(const pictures::Box& b) { return drawing_testing::ShowBox(b, true); }

TEST(TextOverlap, TheTextOverItsOutlineInTheDefaultColours) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  s.Builtin("draw_set_font", {drawing_testing::BlockFont(s)});
  Picture picture(s, 64, 64);
  struct Case {
    double xscale, yscale;
    const char* text;
    const char* outline;
  } cases[] = {
      {1, 1, "(20,10)-(24,22) 48", "(19,9)-(25,23) 36"},
      {2, 3, "(20,10)-(28,46) 288", "(18,7)-(30,49) 216"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("scale " + std::to_string(c.xscale) + " x " + std::to_string(c.yscale));
    s.Builtin("draw_set_colour", {255.0});
    s.Builtin("draw_set_alpha", {0.25});
    std::vector<Value> args = {20.0, 10.0, containers_testing::S("A")};
    if (c.xscale != 1) args.insert(args.end(), {c.xscale, c.yscale});
    picture.Draw([&] { run.Run("scr_draw_text_overlap", args); });
    EXPECT_EQ(Show(picture.BoxOf(kText)), c.text);
    EXPECT_EQ(Show(picture.BoxOf(kOutline)), c.outline);
    EXPECT_EQ(kfl::real(s.Builtin("draw_get_colour")), kText);
    EXPECT_EQ(kfl::real(s.Builtin("draw_get_alpha")), 1);
  }
  // The text drawn with the alignment in force, which stays.
  s.Builtin("draw_set_halign", {2.0});
  picture.Draw([&] { run.Run("scr_draw_text_overlap", {20.0, 10.0, containers_testing::S("AA"), 1.0, 1.0, 255.0, 65280.0}); });
  EXPECT_EQ(Show(picture.BoxOf(255)), "(12,10)-(20,22) 96");
  EXPECT_EQ(Show(picture.BoxOf(65280)), "(11,9)-(21,23) 44");
  EXPECT_EQ(kfl::real(s.Builtin("draw_get_halign")), 2);
  s.Builtin("draw_set_halign", {0.0});

  // Half transparent: where more outline copies cross the outline is darker, and the text
  // shows the copies under it.
  picture.Draw([&] {
    run.Run("scr_draw_text_overlap", {20.0, 10.0, containers_testing::S("A"), 1.0, 1.0, Value(), Value(), 0.5});
  });
  const uint32_t corner = picture.At(19, 9) & 0xFF, side = picture.At(19, 15) & 0xFF, inside = picture.At(21, 15) & 0xFF;
  EXPECT_GT(corner, 0u);
  EXPECT_GT(side, corner);
  EXPECT_LT(inside, 245u);
  EXPECT_GT(inside, 245u / 2);
  EXPECT_NEAR(kfl::real(s.Builtin("draw_get_alpha")), 0.5, 0.003);
}

}  // namespace scr_draw_text_overlap_test
