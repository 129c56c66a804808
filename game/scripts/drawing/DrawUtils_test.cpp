// The surface set-up and the draw reset in the running game, drawing through the OpenGL device:
// surfaces made, kept, resized and replaced, their pixels read back after each clear, a caller
// that never pops, and the draw state put back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/drawing/DrawingTestSupport.h"
#include "testing/MesaDrivers.h"

namespace DrawUtils_test {

using drawing_testing::DrawingGame;
using kfl::Value;

// A pixel of a surface as 0xAABBGGRR.
uint32_t Pixel(DrawingGame& run, const Value& surface, double x, double y) {
  return static_cast<uint32_t>(kfl::real(run.s.Builtin("surface_getpixel_ext", {surface, x, y})));
}
double Real(const Value& v) { return kfl::real(v); }

TEST(SurfaceInit, MadeKeptResizedAndReplacedAndAlwaysCleared) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  const double before = Real(s.Builtin("surface_get_target"));

  // -1: a new transparent 64 x 32 surface, now the target.
  Value surface = run.Run("scr_surface_init", {-1.0, 64.0, 32.0});
  ASSERT_TRUE(kfl::truthy(s.Builtin("surface_exists", {surface})));
  EXPECT_EQ(Real(s.Builtin("surface_get_target")), Real(surface));
  EXPECT_EQ(Real(s.Builtin("surface_get_width", {surface})), 64);
  EXPECT_EQ(Real(s.Builtin("surface_get_height", {surface})), 32);
  s.Builtin("surface_reset_target");
  EXPECT_EQ(Real(s.Builtin("surface_get_target")), before);
  EXPECT_EQ(Pixel(run, surface, 10, 10), 0u);
  EXPECT_EQ(Pixel(run, surface, 63, 31), 0u);
  s.Builtin("surface_set_target", {surface});
  s.Builtin("draw_set_colour", {255.0});
  s.Builtin("draw_rectangle", {0.0, 0.0, 63.0, 31.0, false});
  s.Builtin("surface_reset_target");
  EXPECT_EQ(Pixel(run, surface, 10, 10), 0xFF0000FFu);  // what was drawn, opaque red

  // The same id and size: the same surface and texture, cleared again.
  const Value texture = s.Builtin("surface_get_texture", {surface});
  Value again = run.Run("scr_surface_init", {surface, 64.0, 32.0});
  s.Builtin("surface_reset_target");
  EXPECT_EQ(Real(again), Real(surface));
  EXPECT_TRUE(kfl::eq(s.Builtin("surface_get_texture", {surface}), texture));
  EXPECT_EQ(Pixel(run, surface, 10, 10), 0u);

  // Another height: resized under the same id, empty; white clears to white with alpha 0.
  s.Builtin("surface_set_target", {surface});
  s.Builtin("draw_rectangle", {0.0, 0.0, 63.0, 31.0, false});
  s.Builtin("surface_reset_target");
  Value resized = run.Run("scr_surface_init", {surface, 64.0, 48.0, 16777215.0});
  s.Builtin("surface_reset_target");
  EXPECT_EQ(Real(resized), Real(surface));
  EXPECT_EQ(Real(s.Builtin("surface_get_height", {surface})), 48);
  EXPECT_EQ(Pixel(run, surface, 10, 40), 0x00FFFFFFu);
  Value black = run.Run("scr_surface_init", {surface, 64.0, 48.0, Value()});
  s.Builtin("surface_reset_target");
  EXPECT_EQ(Pixel(run, black, 10, 40), 0u);

  // A freed id: a new surface of the size, which the caller keeps in place of the old id.
  s.Builtin("surface_free", {surface});
  ASSERT_FALSE(kfl::truthy(s.Builtin("surface_exists", {surface})));
  Value fresh = run.Run("scr_surface_init", {surface, 16.0, 8.0});
  EXPECT_TRUE(kfl::truthy(s.Builtin("surface_exists", {fresh})));
  EXPECT_EQ(Real(s.Builtin("surface_get_target")), Real(fresh));
  s.Builtin("surface_reset_target");
  EXPECT_EQ(Real(s.Builtin("surface_get_width", {fresh})), 16);
  EXPECT_EQ(Pixel(run, fresh, 15, 7), 0u);

  // Bad sizes: the built-ins' own texts.
  EXPECT_EQ(run.Error("scr_surface_init", {-1.0, 0.0, 32.0}),
            "Can't create a surface with either a width or height with a value less than or equal to zero");
  EXPECT_EQ(run.Error("scr_surface_init", {fresh, 9000.0, 8.0}), "Invalid surface dimensions");
  s.Builtin("surface_free", {fresh});
  EXPECT_EQ(Real(s.Builtin("surface_get_target")), before);
  EXPECT_TRUE(run.game.Step(2));
}

// A caller that never pops: each call pushes once more, until the runner's full stack.
TEST(SurfaceInit, ACallerThatNeverPopsFillsTheStack) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  Value surface = -1.0;
  for (int i = 0; i < 17; ++i) surface = run.Run("scr_surface_init", {surface, 32.0, 32.0});
  EXPECT_EQ(run.Error("scr_surface_init", {surface, 32.0, 32.0}),
            "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
  // Still pushed: resizing is refused and the size stays.
  EXPECT_EQ(run.Error("scr_surface_init", {surface, 16.0, 32.0}),
            "Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
            "surface stack.");
  EXPECT_EQ(Real(s.Builtin("surface_get_width", {surface})), 32);
  for (int i = 0; i < 17; ++i) s.Builtin("surface_reset_target");
  EXPECT_NE(Real(s.Builtin("surface_get_target")), Real(surface));
  s.Builtin("surface_free", {surface});
  EXPECT_TRUE(run.game.Step(2));
}

TEST(DrawReset, ColourAlphaAndAlignmentBackTheFontKept) {
  DrawingGame run;
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  s.Builtin("draw_set_font", {0.0});
  s.Builtin("draw_set_colour", {255.0});
  s.Builtin("draw_set_alpha", {0.25});
  s.Builtin("draw_set_halign", {2.0});
  s.Builtin("draw_set_valign", {1.0});
  EXPECT_EQ(run.Show(run.Run("scr_draw_reset")), "undefined");
  EXPECT_EQ(Real(s.Builtin("draw_get_colour")), 16777215);
  EXPECT_EQ(Real(s.Builtin("draw_get_alpha")), 1);
  EXPECT_EQ(Real(s.Builtin("draw_get_halign")), 0);
  EXPECT_EQ(Real(s.Builtin("draw_get_valign")), 0);
  EXPECT_EQ(Real(s.Builtin("draw_get_font")), 0);
}

}  // namespace DrawUtils_test
