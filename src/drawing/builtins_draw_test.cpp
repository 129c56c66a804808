// Drawing state, colour and shape built-ins: the registration table, the colour
// arithmetic, the state rules, and shapes drawn headless through the real device.
#include "animation/Path.h"
#include "drawing/DrawBuiltinsTestSupport.h"
#include "graphics/BuiltinCallTestSupport.h"
#include "graphics/vertex/BatchTestSupport.h"

#include <cstring>

using builtin_test::Call;

namespace {

// Returns the first result of a call, or -12345 if there was none. No expectation here uses that
// number, so a missing result fails the comparison instead of reading from an empty vector.
double One(const char* name, std::vector<builtin_test::Arg> args = {}) {
  const std::vector<double> r = Call(name, std::move(args));
  return r.empty() ? -12345.0 : r[0];
}

class DrawBuiltins : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    // The built-ins must be in the function table before a test calls them by name.
    RegisterGraphicsOnce();
  }
};

TEST_F(DrawBuiltins, RegistersEveryNameWithItsCountAndColourTwinsShareOneFunction) {
  // The counts are written out by hand rather than taken from the registration table, so changing
  // one there has to be repeated here. Only the `colour` spelling is listed, and the other is
  // derived in the loop.
  const struct {
    const char* name;
    int argc;
  } table[] = {
      {"colour_get_red", 1},          {"colour_get_hue", 1},        {"make_colour_rgb", 3},
      {"make_colour_hsv", 3},         {"merge_colour", 3},          {"draw_set_colour", 1},
      {"draw_get_colour", 0},         {"draw_set_alpha", 1},        {"draw_get_alpha", 0},
      {"draw_set_circle_precision", 1}, {"shader_enable_corner_id", 1}, {"draw_enable_drawevent", 1},
      {"draw_set_swf_aa_level", 1},   {"draw_enable_skeleton_blendmodes", 1}, {"draw_clear", 1},
      {"draw_clear_alpha", 2},        {"draw_point_colour", 3},     {"draw_line_width_colour", 7},
      {"draw_rectangle_colour", 9},   {"draw_roundrect_colour_ext", 9}, {"draw_circle_colour", 6},
      {"draw_ellipse_colour", 7},     {"draw_triangle", 7},         {"draw_triangle_colour", 10},
      {"draw_arrow", 5},              {"draw_button", 5},           {"draw_healthbar", 11},
      {"draw_primitive_begin_texture", 2}, {"draw_vertex_texture_colour", 6}, {"draw_primitive_end", 0},
  };
  for (const auto& e : table) {
    const int32_t index = Function_FindBuiltin(e.name);
    ASSERT_GE(index, 0) << e.name;
    const char* n = nullptr;
    TRoutine f = nullptr;
    // Starts at a value no row expects, so a count that was never filled in fails the comparison.
    int32_t count = -2;
    Function_GetInfo(index, &n, &f, &count);
    EXPECT_EQ(count, e.argc) << e.name;
    std::string twin(e.name);
    const size_t at = twin.find("colour");
    // Names without the word, such as draw_arrow, have no twin to look up. For the others six
    // letters are replaced by five: colour_get_red becomes color_get_red.
    if (at == std::string::npos) continue;
    twin.replace(at, 6, "color");
    const int32_t twinIndex = Function_FindBuiltin(twin.c_str());
    ASSERT_GE(twinIndex, 0) << twin;
    TRoutine g = nullptr;
    int32_t twinCount = -2;
    Function_GetInfo(twinIndex, &n, &g, &twinCount);
    // Comparing the routine pointers proves that both spellings run the same handler, not merely
    // two that behave alike.
    EXPECT_EQ(g, f) << twin;
    EXPECT_EQ(twinCount, count) << twin;
  }
  EXPECT_EQ(One("color_get_red", {0xFFFFFF}), 255);
  EXPECT_EQ(One("colour_get_red", {0xFFFFFF}), 255);
}

TEST_F(DrawBuiltins, ColourArithmetic) {
  // Colours are written 0xBBGGRR, so 0x0000FF is red. In the case with amount 2.0 the red channel
  // reaches 510, or 0x1FE, and only its low byte 0xFE remains.
  const struct {
    const char* name;
    std::vector<builtin_test::Arg> args;
    double want;
  } cases[] = {
      {"colour_get_green", {0x123456}, 0x34},
      {"colour_get_blue", {0x123456}, 0x12},
      {"make_colour_rgb", {300, 0, 0}, 300},
      {"make_colour_rgb", {1, 2, 3}, 0x030201},
      {"make_colour_hsv", {0, 0, 255}, 0xFFFFFF},
      {"make_colour_hsv", {0, 255, 255}, 0x0000FF},
      {"make_colour_hsv", {170, 255, 255}, 0xFF0000},
      {"make_colour_hsv", {300, 255, 255}, 0x0000FF},  // hue clamps to 255 = 360 degrees = 0
      {"merge_colour", {0, 0xFFFFFF, 0.5}, 0x808080},
      {"merge_colour", {0x0000FF, 0xFF0000, 0.0}, 0x0000FF},
      {"merge_colour", {0, 0x010101, 0.5}, 0},         // halves go to even
      {"merge_colour", {0, 0x0000FF, 2.0}, 0x0000FE},  // an amount past 1 wraps the channel
      {"merge_colour", {0x0000FF, 0, 1e30}, 0},        // far outside: no overflow
      {"colour_get_hue", {0xFF0000}, 170},
      {"colour_get_hue", {0x0000FF}, 0},
      {"colour_get_saturation", {0x808080}, 0},
      {"colour_get_value", {0x000080}, 128},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(One(c.name, c.args), c.want) << c.name;
  // Hue is not rounded: a green-yellow lands between steps (in single precision).
  EXPECT_NEAR(One("colour_get_hue", {0x00FF80}), (120.0 - 60.0 * 128.0 / 255.0) * 255.0 / 360.0, 1e-4);
  // Going through float and back must change nothing, which holds only if the value, about 63.67,
  // already fits single precision.
  EXPECT_EQ(One("colour_get_hue", {0x00FF80}), double(float(One("colour_get_hue", {0x00FF80}))));
}

TEST_F(DrawBuiltins, StateRules) {
  Call("draw_set_colour", {0x123456});
  EXPECT_EQ(One("draw_get_colour"), 0x123456);
  Call("draw_set_alpha", {2});
  EXPECT_DOUBLE_EQ(One("draw_get_alpha"), 1.0);
  Call("draw_set_alpha", {0.5});
  // Half of 255 is 127.5, and the stored byte is 127, so the value read back is slightly under a
  // half.
  EXPECT_DOUBLE_EQ(One("draw_get_alpha"), 127.0 / 255.0);
  EXPECT_EQ(One("draw_get_colour"), 0x123456);  // alpha kept apart from the colour
  EXPECT_EQ(Draw_GetColour() >> 24, 127u);
  // Has to be read before the loop below changes the precision.
  EXPECT_EQ(One("draw_get_circle_precision"), 24);
  // Each pair is the value set and the value read back: 3 is raised to 4, 30 drops to 28, and 100
  // is held at 64.
  const int precisions[][2] = {{3, 4}, {30, 28}, {100, 64}};
  for (const auto& p : precisions) {
    Call("draw_set_circle_precision", {p[0]});
    EXPECT_EQ(One("draw_get_circle_precision"), p[1]) << p[0];
  }
  Call("draw_set_swf_aa_level", {3});
  EXPECT_EQ(One("draw_get_swf_aa_level"), 1);
  Call("draw_set_swf_aa_level", {-1});
  EXPECT_EQ(One("draw_get_swf_aa_level"), 0);
  // The return value is -1 even when switching the feature off, so the state is checked through
  // the getter.
  EXPECT_EQ(One("draw_enable_skeleton_blendmodes", {0}), -1);
  EXPECT_EQ(One("draw_get_enable_skeleton_blendmodes"), 0);
  Call("draw_enable_skeleton_blendmodes", {1});
  EXPECT_EQ(One("draw_get_enable_skeleton_blendmodes"), 1);
  Call("draw_enable_drawevent", {0});
  EXPECT_FALSE(Draw_GetDrawEventEnabled());
  // Besides testing the switch, this puts the flag back on, since it is global and outlives the
  // test.
  Call("draw_enable_drawevent", {1});
  EXPECT_TRUE(Draw_GetDrawEventEnabled());
  Call("shader_enable_corner_id", {1});
  EXPECT_TRUE(Draw_GetCornerIds());
  // Switched off again because corner ids are also global drawing state.
  Call("shader_enable_corner_id", {0});
}

TEST_F(DrawBuiltins, ShapesAndPrimitivesReachThePixels) {
  Start();
  Call("draw_clear", {0x0000FF});
  std::vector<uint8_t> px = Read();
  // Pixels read back carry alpha in the top byte and red in the lowest, so this is opaque red. The
  // alpha was added by draw_clear.
  EXPECT_EQ(At(px, 5, 5), 0xFF0000FFu);

  Call("draw_set_colour", {0x00FF00});
  Call("draw_rectangle", {10, 10, 19, 19, 0});
  px = Read();
  // Both corners are inclusive: 10 to 19 covers ten pixels each way, 100 in all. The pixel at (9,
  // 9) shows that the fill does not spread outwards.
  EXPECT_EQ(CountIn(px, 10, 10, 19, 19, 0xFF00FF00u), 100);
  EXPECT_EQ(At(px, 9, 9), 0xFF0000FFu);

  // Healthbar at 75: the middle colour of black and white blended halfway to white.
  Call("draw_healthbar", {30, 0, 39, 9, 75, 0, 0x000000, 0xFFFFFF, 0, 0, 0});
  px = Read();
  // At 50 the bar is 0x808080 and at 100 it is white, so 75 lies midway: (128 + 255) / 2 = 191.5,
  // seen as 0xC0.
  EXPECT_EQ(At(px, 31, 5) & 0xFFFFFF, 0xC0C0C0u);
  EXPECT_EQ(At(px, 38, 5), 0xFF0000FFu);  // a quarter left empty

  // Too few vertices for a triangle list: nothing.
  Call("draw_primitive_begin", {4});
  // The draw colour is still green, so if these two vertices drew anything, the count of green
  // pixels around row 20 would show it.
  Call("draw_vertex", {40, 20});
  Call("draw_vertex", {60, 20});
  Call("draw_primitive_end");
  Call("draw_primitive_begin", {4});
  Call("draw_vertex_colour", {0, 30, 0xFFFFFF, 1});
  Call("draw_vertex_colour", {20, 30, 0xFFFFFF, 1});
  Call("draw_vertex_colour", {0, 47, 0xFFFFFF, 1});
  Call("draw_primitive_end");
  px = Read();
  EXPECT_EQ(CountIn(px, 40, 19, 63, 21, 0xFF00FF00u), 0);
  // Lies inside the triangle (0, 30), (20, 30), (0, 47), which shows that the incomplete primitive
  // before it did not disturb this one.
  EXPECT_EQ(At(px, 2, 33), 0xFFFFFFFFu);

  // Pixel reading: the ext form keeps the alpha byte, the plain one the colour alone.
  Call("draw_clear_alpha", {0x123456, 0.503});
  VertexBuilder_Flush();
  // An alpha of 0.503 is 128.27 in 255ths and is stored as 128. It sits in the top byte, so it
  // adds 128 times 2 to the 24th.
  EXPECT_EQ(One("draw_getpixel_ext", {3, 3}), 0x123456 + 128.0 * 16777216);
  EXPECT_EQ(One("draw_getpixel", {3, 3}), 0x123456);

  // An open horizontal path of length 40 drawn relative to (4, 40): 10 points, 9 segments.
  const int32_t path = Path_Add();
  Path_Find(path)->SetClosed(false);
  Path_Find(path)->AddPoint(100, 100, 100);
  Path_Find(path)->AddPoint(140, 100, 100);
  // The same pixels as the one line from (4, 40) one step short of (44, 40).
  Call("draw_clear", {0});
  Call("draw_set_colour", {0xFFFFFF});
  Call("draw_line", {4, 40, 40, 40});
  const std::vector<uint8_t> line = Read();
  Call("draw_clear", {0});
  Call("draw_path", {path, 4, 40, 0});
  px = Read();
  // The last point is at t = 0.9, which is x = 136 on the path and 40 on screen. The line from 4
  // to 40 leaves out its end pixel, hence 36.
  EXPECT_EQ(CountIn(px, 0, 0, kW - 1, kH - 1, 0xFFFFFFFFu), 36);
  EXPECT_EQ(px, line);
  Path_FreeAll();
  // The id was valid until Path_FreeAll, so this call must report the missing path instead of
  // drawing.
  Call("draw_path", {path, 0, 0, 1});
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "Trying to drawn non-existing path.");
  errors().clear();

  Call("draw_primitive_begin_texture", {4, 7});
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "Illegal texture supplied.");
}

// Kept at namespace scope so that the lookup lambda below can reach it without a capture.
DeviceTexture* g_pageZero = nullptr;

// pointer_null (a pointer with payload 0) is no texture and draws white; the number 0 is
// texture page 0, here red.
TEST_F(DrawBuiltins, ANullPointerTextureDrawsWhiteWhereZeroIsPageZero) {
  Start();
  g_pageZero = DeviceTexture_Create(2, 2, 1, 0, 6);
  // Every texel is the same red, so the result does not depend on where or how the page is
  // sampled.
  const uint32_t red[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
  ASSERT_TRUE(Graphics::CopySurface(g_pageZero, 0, 0, 2, 2, red, sizeof red, 6));
  Draw_SetPrimitiveTextureLookup(
      [](int64_t value, DeviceTexture** out) {
        *out = value == 0 ? g_pageZero : nullptr;
        // Only the number 0 resolves to a page. Any other value is refused with a null texture.
        return value == 0;
      },
      nullptr);
  // With white vertices a textured square shows the page's own colour, and an untextured one stays
  // white.
  Call("draw_set_colour", {0xFFFFFF});
  // Draws a 16 by 16 square from its corners in the order top left, top right, bottom left, bottom
  // right. x keeps the two squares apart, and the pixels tested later are their centres.
  auto quad = [](builtin_test::Arg texture, double x) {
    Call("draw_primitive_begin_texture", {5, texture});
    Call("draw_vertex_texture", {x, 0, 0, 0});
    Call("draw_vertex_texture", {x + 16, 0, 1, 0});
    Call("draw_vertex_texture", {x, 16, 0, 1});
    Call("draw_vertex_texture", {x + 16, 16, 1, 1});
    Call("draw_primitive_end");
  };
  quad(builtin_test::Arg::Pointer(0), 0);
  quad(0, 20);
  const std::vector<uint8_t> px = Read();
  EXPECT_TRUE(errors().empty()) << errors()[0];
  EXPECT_EQ(At(px, 8, 8), 0xFFFFFFFFu);
  EXPECT_EQ(At(px, 28, 8), 0xFF0000FFu);
  // The lookup is removed before the page is released, so it cannot hand out a texture that is
  // gone.
  Draw_SetPrimitiveTextureLookup(nullptr, nullptr);
  Texture_Release(g_pageZero);
}

}  // namespace
