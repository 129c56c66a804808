// Sprite parts placed by the whole frame's origin, in the running game on the OpenGL device,
// read back: a frame red above row 20 and green below, so the part's rows show which they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/drawing/DrawingTestSupport.h"
#include "testing/MesaDrivers.h"

namespace scr_draw_sprite_part_offset_test {

using drawing_testing::DrawingGame;
using drawing_testing::Picture;
using kfl::Value;

constexpr uint32_t kRed = 255, kGreen = 65280;

std::string Show(const pictures::Box& b) { return drawing_testing::ShowBox(b); }

// 32 x 32, rows 0 to 19 red and 20 to 31 green, its origin where asked.
Value TwoColourFrame(time_testing::GameStructs& s, double xorigin, double yorigin) {
  Value surface = s.Builtin("surface_create", {32.0, 32.0});
  s.Builtin("surface_set_target", {surface});
  s.Builtin("draw_clear_alpha", {double(kGreen), 1.0});
  s.Builtin("draw_set_colour", {double(kRed)});
  s.Builtin("draw_rectangle", {0.0, 0.0, 31.0, 19.0, false});
  s.Builtin("surface_reset_target");
  Value sprite = s.Builtin("sprite_create_from_surface", {surface, 0.0, 0.0, 32.0, 32.0, false, false, xorigin, yorigin});
  s.Builtin("surface_free", {surface});
  return sprite;
}

TEST(SpritePart, PlacedByTheFramesOriginCentredAndResting) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  const Value bottom = TwoColourFrame(s, 16, 32), corner = TwoColourFrame(s, 0, 0);
  Picture picture(s, 160, 220);
  const Value u;
  struct Case {
    const char* function;
    std::vector<Value> args;
    const char* green;
    const char* red;
  } cases[] = {
      // The bottom rows at full width: where those rows of the whole frame show.
      {"scr_draw_sprite_part", {bottom, 0.0, 0.0, 20.0, 32.0, 12.0, 100.0, 200.0}, "(84,188)-(116,200)", "(0,0)-(0,0)"},
      {"scr_draw_sprite_part_ext", {bottom, 0.0, 0.0, 20.0, 32.0, 12.0, 100.0, 200.0}, "(84,188)-(116,200)",
       "(0,0)-(0,0)"},
      // Half the width, origin x 0: centred on the frame.
      {"scr_draw_sprite_part", {corner, 0.0, 0.0, 0.0, 16.0, 32.0, 100.0, 50.0}, "(108,70)-(124,82)",
       "(108,50)-(124,70)"},
      // Frame, position and frame left out: frame 0 at (0, 0).
      {"scr_draw_sprite_part", {corner, u, 0.0, 0.0, 32.0, 32.0}, "(0,20)-(32,32)", "(0,0)-(32,20)"},
      // The layout against another frame size and origin than the sprite's own.
      {"scr_draw_sprite_part", {bottom, 0.0, 0.0, 20.0, 32.0, 12.0, 100.0, 50.0, 64.0, 40.0, 0.0, 0.0},
       "(116,78)-(148,90)", "(0,0)-(0,0)"},
      // Scaled from the placed corner, which stays.
      {"scr_draw_sprite_part_ext", {bottom, 0.0, 0.0, 20.0, 32.0, 12.0, 100.0, 200.0, u, u, u, u, 2.0, 1.0},
       "(84,188)-(148,200)", "(0,0)-(0,0)"},
      // Cut from the top: still resting on the frame's bottom edge.
      {"scr_draw_sprite_part_ext", {bottom, 0.0, 0.0, 0.0, 32.0, 12.0, 100.0, 200.0}, "(0,0)-(0,0)",
       "(84,188)-(116,200)"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + c.green);
    picture.Draw([&] { run.Run(c.function, c.args); });
    EXPECT_EQ(Show(picture.BoxOf(kGreen)), c.green);
    EXPECT_EQ(Show(picture.BoxOf(kRed)), c.red);
  }
  // The whole frame as the part: exactly where draw_sprite puts it.
  picture.Draw([&] { s.Builtin("draw_sprite", {bottom, 0.0, 100.0, 200.0}); });
  const std::vector<uint32_t> whole = picture.Pixels();
  picture.Draw([&] { run.Run("scr_draw_sprite_part", {bottom, 0.0, 0.0, 0.0, 32.0, 32.0, 100.0, 200.0}); });
  EXPECT_EQ(picture.Pixels(), whole);
  // The extended form's colour and alpha.
  picture.Draw([&] {
    run.Run("scr_draw_sprite_part_ext", {corner, 0.0, 0.0, 20.0, 32.0, 12.0, 0.0, 0.0, u, u, u, u, 1.0, 1.0, 65535.0});
  });
  EXPECT_EQ(Show(picture.BoxOf(kGreen)), "(0,20)-(32,32)");
}

}  // namespace scr_draw_sprite_part_offset_test
