// The sheared sprite in the running game on the OpenGL device, read back: the default shears
// draw nothing, no shear the plain frame, a rotation and a half shear and a stretch where the
// corners go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/drawing/DrawingTestSupport.h"
#include "testing/MesaDrivers.h"

namespace scr_draw_sprite_skew_test {

using drawing_testing::DrawingGame;
using drawing_testing::Picture;
using kfl::Value;

constexpr uint32_t kGreen = 65280;

std::string Show(const pictures::Box& b) { return drawing_testing::ShowBox(b, true); }

TEST(SpriteSkew, CornersShearedAndStretched) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  const Value centred = drawing_testing::SolidSprite(s, 16, 8, kGreen, 8, 4);
  const Value corner = drawing_testing::SolidSprite(s, 16, 8, kGreen, 0, 0);
  Picture picture(s, 80, 80);
  // The default shears of 1: all four corners on one line, nothing to see.
  picture.Draw([&] { run.Run("scr_draw_sprite_skew", {centred, 0.0, 40.0, 40.0}); });
  EXPECT_EQ(picture.Drawn(), 0);
  picture.Draw([&] { run.Run("scr_draw_sprite_skew", {centred, 0.0, 40.0, 40.0, 2.0, 3.0, 30.0}); });
  EXPECT_EQ(picture.Drawn(), 0);

  const Value u;
  struct Case {
    std::vector<Value> args;
    const char* box;
  } cases[] = {
      // No shear: the frame scaled about its origin.
      {{centred, 0.0, 40.0, 40.0, 2.0, 1.0, 0.0, 1.0, 0.0, 0.0}, "(24,36)-(56,44) 256"},
      // A quarter turn of a frame with its origin at the top-left: its right edge points up.
      {{corner, 0.0, 40.0, 40.0, 1.0, 1.0, 90.0, 1.0, 0.0, 0.0}, "(40,24)-(48,40) 128"},
      // Stretched across: every horizontal offset twice as long.
      {{centred, 0.0, 40.0, 40.0, u, u, u, u, 0.0, 0.0, 2.0}, "(24,36)-(56,44) 256"},
      {{centred, 0.0, 40.0, 40.0, u, u, u, u, 0.0, 0.0, 1.0, 2.0}, "(32,32)-(48,48) 256"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.box);
    picture.Draw([&] { run.Run("scr_draw_sprite_skew", c.args); });
    EXPECT_EQ(Show(picture.BoxOf(kGreen)), c.box);
  }
  // Scaled without shear: the same pixels as the frame drawn scaled.
  picture.Draw([&] { s.Builtin("draw_sprite_ext", {centred, 0.0, 40.0, 40.0, 2.0, 1.0, 0.0, 16777215.0, 1.0}); });
  const std::vector<uint32_t> plain = picture.Pixels();
  picture.Draw([&] { run.Run("scr_draw_sprite_skew", {centred, 0.0, 40.0, 40.0, 2.0, 1.0, 0.0, 1.0, 0.0, 0.0}); });
  EXPECT_EQ(picture.Pixels(), plain);
  // Half a horizontal shear, origin on the top edge: the top edge stays, the bottom edge moves
  // right by half the height.
  picture.Draw([&] { run.Run("scr_draw_sprite_skew", {corner, 0.0, 40.0, 40.0, u, u, u, u, 0.5, 0.0}); });
  EXPECT_EQ(Show(picture.BoxOf(kGreen)).substr(0, 15), "(40,40)-(60,48)");
  EXPECT_EQ(picture.At(40, 40), kGreen);
  EXPECT_EQ(picture.At(41, 47), 0u);
  EXPECT_EQ(picture.At(59, 47), kGreen);
  EXPECT_EQ(picture.At(59, 40), 0u);
  // Half transparent.
  picture.Draw([&] { run.Run("scr_draw_sprite_skew", {corner, 0.0, 10.0, 10.0, u, u, u, 0.5, 0.0, 0.0}); });
  EXPECT_NEAR(double((picture.At(12, 12) >> 8) & 0xFF), 128, 3);
}

}  // namespace scr_draw_sprite_skew_test
