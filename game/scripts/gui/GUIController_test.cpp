// The GUI element base and the sprite element over the game's own sprites: sizes, the
// animation that always wraps, set_sprite, and the sprite drawn by its box through the OpenGL
// device.
#include <gtest/gtest.h>

#include "game/scripts/time/GameStructs.h"
#include "testing/MesaDrivers.h"

namespace GUIController_test {

using kfl::Value;

TEST(GUIElementSprite, SizeAndAnimationFromItsSprite) {
  time_testing::StructGame run(KF_GAME_DATA);
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  Value base = s.New("AbstractGUIElement");
  EXPECT_EQ(s.Show(s.Call(base, "get_width", {5.0, 2.0})), "0");
  EXPECT_EQ(s.Show(s.Call(base, "get_debug_text")), "");
  EXPECT_EQ(s.Show(s.Call(base, "draw_gui_element")), "undefined");

  // Sprite 3: 34 x 32, 4 frames at 8 a second.
  Value e = s.New("GUIElementSprite", {3.0});
  EXPECT_EQ(s.Show(s.Member(e, "width")), "34");
  EXPECT_EQ(s.Show(s.Call(e, "get_height", {0.0, 2.0})), "64");
  EXPECT_EQ(s.Show(s.Member(e, "animation_num_frames")), "4");
  EXPECT_EQ(s.Show(s.Member(e, "animation_speed")), "0.13333333328");  // by the literal, not 1/60
  EXPECT_EQ(s.Show(s.Member(e, "animation_frame")), "0");
  for (int i = 0; i < 31; ++i) s.Call(e, "step");
  EXPECT_NEAR(kfl::real(s.Member(e, "animation_frame")), 31 * 0.13333333328 - 4, 1e-9);  // wrapped, fraction kept
  s.Call(e, "set_sprite", {28.0});  // 32 x 32, one frame: the animation keeps its count
  EXPECT_EQ(s.Show(s.Call(e, "get_sprite")), "28");
  EXPECT_EQ(s.Show(s.Member(e, "width")), "32");
  EXPECT_EQ(s.Show(s.Member(e, "animation_num_frames")), "4");
  EXPECT_EQ(s.Show(s.Member(s.New("GUIElementSprite", {3.0, 2.0}), "animation_frame")), "2");
}

// The dial sprite (32 square, light inside its dark outline) centred on (48, 48) and, without
// alignments, by its top-left corner at (48, 48).
TEST(GUIElementSpriteDrawn, CentredOrByItsTopLeftCorner) {
  time_testing::StructGame run(KF_GAME_DATA, {"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  Value e = s.New("GUIElementSprite", {28.0});
  time_testing::Canvas canvas(s, 96);
  canvas.Draw([&] { s.Call(e, "draw_gui_element", {48.0, 48.0, 1.0, 1.0, Value(), Value(), Value(), 0.0, 0.0, 1.0, 1.0}); });
  EXPECT_GT(canvas.Red(48, 48), 0x80);
  EXPECT_GT(canvas.Red(40, 56), 0x80);
  EXPECT_EQ(canvas.Red(28, 48), 0);
  EXPECT_EQ(canvas.Red(68, 48), 0);
  canvas.Draw([&] { s.Call(e, "draw_gui_element", {48.0, 48.0}); });
  EXPECT_EQ(canvas.Red(40, 40), 0);
  EXPECT_GT(canvas.Red(64, 64), 0x80);
}

}  // namespace GUIController_test
