// Surface, texture-scale and screenshot built-ins: the checks and their messages, pixel
// values in each format, copies, and PNG files equal to the drawn pixels.
#include "drawing/DrawBuiltinsTestSupport.h"
#include "graphics/BuiltinCallTestSupport.h"
#include "graphics/image/ImageDecode.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/surface/Surface.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "library/file/FileTestSupport.h"
#include "script/Console.h"

#include <png.h>

#include <cstring>

namespace builtins_surface_test {

using builtin_test::Call;

namespace {

// Packed with red in the lowest byte and alpha in the highest, the order surface_getpixel_ext
// returns.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;

class SurfaceBuiltins : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    RegisterGraphicsOnce();
    Start();
    Surface_InstallHooks();
  }
  // Targets a failed test left on the stack are popped before the textures go, and the global
  // scale returns to 1 because it would carry over into the next test.
  void TearDown() override {
    while (Surface_StackCount() > 0) Surface_PopTarget();
    Surface_FreeAllTextures();
    ImageDecode_SetGlobalTextureScale(1);
    BatchTest::TearDown();
  }
  // Relies on the default format, where a pixel is one uint32_t, and on the creation succeeding,
  // since the id is used without a check.
  int32_t Filled(int w, int h, uint32_t colour) {
    const int32_t id = static_cast<int32_t>(Call("surface_create", {w, h})[0]);
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, colour);
    Texture_WritePixels(px.data(), Surface_GetDeviceTexture(id), 0, 0, w, h);
    return id;
  }
  // RGBA bytes of a PNG in the save area.
  static std::vector<uint8_t> ReadPng(const std::string& path, int* w, int* h) {
    const std::string bytes = filetest::GameFolders::Read(path);
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    // A file that is missing or is no PNG gives an empty vector and leaves w and h as they were,
    // so callers check the size first.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
    *w = static_cast<int>(image.width), *h = static_cast<int>(image.height);
    return out;
  }
};

TEST_F(SurfaceBuiltins, CreateAndResizeCheckTheirArguments) {
  // One row per check in surface_create, in the order the checks run. Format 7 is no surface
  // format at all; 11 is one, but the test device does not support it.
  const struct {
    std::vector<builtin_test::Arg> args;
    const char* message;
  } refused[] = {
      {{0, 10}, "Can't create a surface with either a width or height with a value less than or equal to zero"},
      {{10, -1}, "Can't create a surface with either a width or height with a value less than or equal to zero"},
      {{10, 10, 7}, "Surface can't be created with format 7\n"},
      {{10, 10, 11}, "Platform doesn't support surface created with format 11\n"},
  };
  for (const auto& r : refused) {
    errors().clear();
    // A refused creation still returns 0, with exactly one error.
    EXPECT_EQ(Call("surface_create", r.args)[0], 0);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], r.message);
  }
  errors().clear();
  const double id = Call("surface_create", {16, 8})[0];
  EXPECT_GE(id, 0);
  EXPECT_EQ(Call("surface_exists", {id})[0], 1);
  EXPECT_EQ(Call("surface_get_width", {id})[0], 16);
  EXPECT_EQ(Call("surface_get_format", {id})[0], 6);
  EXPECT_EQ(Call("surface_get_format", {999})[0], 0);
  EXPECT_EQ(Call("surface_get_width", {999})[0], -1);
  // A refused resize sets no result, so the list is empty rather than holding 0. 8193 is one above
  // the largest side.
  EXPECT_TRUE(Call("surface_resize", {id, 8193, 10}).empty());
  EXPECT_TRUE(Call("surface_resize", {id, 10, 0}).empty());
  EXPECT_TRUE(Call("surface_resize", {999, 10, 10}).empty());
  ASSERT_EQ(errors().size(), 3u);
  EXPECT_EQ(errors()[0], "Invalid surface dimensions");
  EXPECT_EQ(errors()[2], "Surface does not exist");
  EXPECT_EQ(Call("surface_resize", {id, 32, 4})[0], 1);
  EXPECT_EQ(Call("surface_get_width", {id})[0], 32);
  // A surface on the target stack is not freed.
  errors().clear();
  EXPECT_EQ(Call("surface_set_target", {id})[0], 1);
  EXPECT_EQ(Call("surface_get_target")[0], id);
  Call("surface_free", {id});
  // The refusal gives one error and the surface survives; once it is off the stack, the same call
  // frees it.
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(Call("surface_exists", {id})[0], 1);
  EXPECT_EQ(Call("surface_reset_target")[0], 1);
  // The stack is empty by now, so the second reset gives 0.
  EXPECT_EQ(Call("surface_reset_target")[0], 0);
  Call("surface_free", {id});
  EXPECT_EQ(Call("surface_exists", {id})[0], 0);
  // The arguments are not looked at, so even a string where a number belongs gives -1.
  EXPECT_EQ(Call("surface_create_ext", {"a", 1, 1})[0], -1);
}

TEST_F(SurfaceBuiltins, PixelValuesFollowTheFormat) {
  const int32_t id = Filled(4, 4, 0x80123456u);
  EXPECT_EQ(Call("surface_getpixel_ext", {id, 1, 1})[0], double(0x80123456u));
  // The alpha byte 0x80 is dropped.
  EXPECT_EQ(Call("surface_getpixel", {id, 1, 1})[0], double(0x123456));
  const int32_t f16 = static_cast<int32_t>(Call("surface_create", {2, 2, 14})[0]);
  ASSERT_GE(f16, 0);
  // 0x3C00 has exponent 15 and no mantissa, so 1024 * 2^-10 = 1; 0x3800 is one exponent lower and
  // gives 0.5.
  const uint16_t half[4] = {0x3C00, 0x3800, 0x0000, 0x3C00};  // 1, 0.5, 0, 1
  std::vector<uint16_t> texels;
  // Four texels of four halves fill the 2x2 surface.
  for (int i = 0; i < 4; ++i) texels.insert(texels.end(), half, half + 4);
  Texture_WritePixels(texels.data(), Surface_GetDeviceTexture(f16), 0, 0, 2, 2);
  EXPECT_EQ(Call("surface_getpixel_ext", {f16, 0, 0}), (std::vector<double>{1, 0.5, 0, 1}));
  // A float pixel loses its alpha by having the array cut to three elements.
  EXPECT_EQ(Call("surface_getpixel", {f16, 0, 0}), (std::vector<double>{1, 0.5, 0}));
  const uint8_t rg[] = {0x11, 0x22};
  RValue v;
  RValue_SetUndefined(&v);
  EXPECT_EQ(Surface_PixelToValue(rg, 13, &v), 1);
  EXPECT_EQ(v.m_real, 0x2211);
  // Read low byte first, the two bytes form 0xF00F. The low four bits become the third byte and
  // the high four the top byte, hence 0xFFFF0000.
  const uint8_t r4[] = {0x0F, 0xF0};  // blue 15, green 0, red 0, alpha 15
  EXPECT_EQ(Surface_PixelToValue(r4, 11, &v), 1);
  EXPECT_EQ(v.m_real, double(0xFFFF0000u));
  // An unknown format returns -1.
  EXPECT_EQ(Surface_PixelToValue(r4, 7, &v), -1);
  RValue_Destroy(&v);
  errors().clear();
  EXPECT_EQ(Call("surface_getpixel", {999, 0, 0})[0], 0);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "Trying to use non-existing surface.");
}

TEST_F(SurfaceBuiltins, CopiesLandInTheDestination) {
  const int32_t dest = Filled(8, 8, kRed), source = Filled(4, 4, kGreen);
  Call("surface_copy", {dest, 4, 4, source});
  Call("surface_copy_part", {dest, 0, 0, source, 0, 0, 2, 2});
  // The full copy covers 4 to 7 on both axes and the part covers 0 to 1, so (5, 5) and (1, 1) turn
  // green while (3, 3) between them stays red.
  EXPECT_EQ(Call("surface_getpixel_ext", {dest, 5, 5})[0], double(kGreen));
  EXPECT_EQ(Call("surface_getpixel_ext", {dest, 1, 1})[0], double(kGreen));
  EXPECT_EQ(Call("surface_getpixel_ext", {dest, 3, 3})[0], double(kRed));
  // Both copies push dest as a target and must pop it again.
  EXPECT_EQ(Surface_StackCount(), 0);
  // A missing source is one error, raised before anything is drawn.
  Call("surface_copy", {dest, 0, 0, 999});
  ASSERT_EQ(errors().size(), 1u);
}

TEST_F(SurfaceBuiltins, SavesWritePngsOfThePixels) {
  filetest::GameFolders folders;
  const int32_t id = Filled(4, 2, 0x80112233u);
  Call("surface_save", {id, "s.png"});
  Call("surface_save_part", {id, "p.png", 1, 0, 2, 1});
  int w = 0, h = 0;
  std::vector<uint8_t> px = ReadPng(folders.save + "/s.png", &w, &h);
  // 4 x 2 pixels of four bytes. The part saved next to it is 2 x 1, so 8 bytes.
  ASSERT_EQ(px.size(), 32u);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  // Red is the lowest byte of the colour and comes first in the PNG.
  EXPECT_EQ(px[0], 0x33);
  EXPECT_EQ(px[3], 0x80);  // alpha as stored
  EXPECT_EQ(ReadPng(folders.save + "/p.png", &w, &h).size(), 8u);
  // Format 15 can be created but not saved as a PNG; the message names both formats.
  const int32_t f32 = static_cast<int32_t>(Call("surface_create", {2, 2, 15})[0]);
  Call("surface_save", {f32, "f.png"});
  ASSERT_EQ(errors().size(), 1u) << errors()[0];
  EXPECT_EQ(errors()[0], "F_SurfaceSave: surface format is surface_rgba32float but must be surface_rgba8unorm");

  // The screen: a red square on black, saved opaque; a part from x -10 starts at the edge.
  Call("draw_clear_alpha", {0, 0});
  Call("draw_set_colour", {0x0000FF});
  Call("draw_rectangle", {0, 0, 9, 9, 0});
  // The rectangle is still in the vertex batch and has to be drawn before the screen is read back.
  VertexBuilder_Flush();
  Call("screen_save_part", {"part.png", -10, 0, 20, 20});
  px = ReadPng(folders.save + "/part.png", &w, &h);
  // Ten of the 20 columns lie left of the window and are cut off; the height stays 20.
  ASSERT_EQ(w, 10);
  ASSERT_EQ(h, 20);
  EXPECT_EQ(px[0] | (px[1] << 8) | (px[2] << 16) | (uint32_t(px[3]) << 24), kRed);
  // Row 15, column 2 of an image 10 wide, five rows below the end of the red square.
  const size_t below = (static_cast<size_t>(15) * 10 + 2) * 4;
  EXPECT_EQ(px[below + 3], 255);  // cleared transparent, saved opaque
  EXPECT_EQ(px[below], 0);
}

TEST_F(SurfaceBuiltins, NewerGamesLogSurfaceCreateResizeAndFree) {
  // The log hook is a lambda without captures, so it reaches the test's own vector through a
  // static pointer. The hook must be removed before that vector goes out of scope.
  static std::vector<std::string>* lines;
  std::vector<std::string> seen;
  lines = &seen;
  Console_SetLogHook([](const char* text) { lines->push_back(text); });
  Builtins_SetSurfaceLog(true);
  const int id = static_cast<int>(Call("surface_create", {16, 8})[0]);
  Call("surface_resize", {id, 4, 2});
  Call("surface_free", {id});
  Builtins_SetSurfaceLog(false);
  // With the log off, this create and free add no lines, so three are expected in total.
  Call("surface_free", {Call("surface_create", {2, 2})[0]});
  Console_SetLogHook(nullptr);
  const std::string n = std::to_string(id);
  EXPECT_EQ(seen, (std::vector<std::string>{"Create 16x8 surface (id " + n + ")\n",
                                            "Resize surface to 4x2 (id " + n + ")\n", "Free surface (id " + n + ")\n"}));
}

TEST_F(SurfaceBuiltins, ScreenSaveWritesTheWholeBackBuffer) {
  filetest::GameFolders folders;
  Call("draw_clear_alpha", {0, 0});
  Call("draw_set_colour", {0x0000FF});
  Call("draw_rectangle", {0, 0, 9, 9, 0});
  VertexBuilder_Flush();
  Call("screen_save", {"screen.png"});
  int w = 0, h = 0;
  const std::vector<uint8_t> px = ReadPng(folders.save + "/screen.png", &w, &h);
  // The checks below read column 10 and row 10, so the image must be larger than that.
  ASSERT_GT(w, 10);
  ASSERT_GT(h, 10);
  auto at = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(y) * w + x) * 4;
    // Alpha is widened to uint32_t first, as 255 shifted left by 24 does not fit an int.
    return px[i] | (px[i + 1] << 8) | (px[i + 2] << 16) | (uint32_t(px[i + 3]) << 24);
  };
  EXPECT_EQ(at(0, 0), kRed);
  EXPECT_EQ(at(9, 9), kRed);
  // The square ends at 9, so this is the first pixel diagonally outside it.
  EXPECT_EQ(at(10, 10), 0xFF000000u);  // cleared transparent, saved opaque
}

TEST_F(SurfaceBuiltins, GlobalScaleTakesPowersOfTwoOnly) {
  // Zero and the negative fall below 1, 3 has two bits set and 2.5 is not whole. Each gives one
  // error and leaves the scale at 1.
  for (double bad : {0.0, 3.0, -4.0, 2.5}) {
    errors().clear();
    Call("texture_global_scale", {bad});
    EXPECT_EQ(errors().size(), 1u) << bad;
    EXPECT_EQ(ImageDecode_GetGlobalTextureScale(), 1);
  }
  Call("texture_global_scale", {8});
  EXPECT_EQ(ImageDecode_GetGlobalTextureScale(), 8);
}

}  // namespace

}  // namespace builtins_surface_test
