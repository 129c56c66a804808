// Surfaces and the render-target stack, read-back, texture copies and PNG files, through
// the OpenGL device headless.
#include "graphics/surface/Surface.h"

#include "graphics/gl/GLCallCounterTestSupport.h"
#include "graphics/gl/GLDevice.h"
#include "graphics/image/Bitmap.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "graphics/vertex/Primitives2D.h"
#include "library/file/FileTestSupport.h"
#include "runtime/memory/MemoryManager.h"

#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace Surface_test {

namespace {

// Pixels compare as 0xAABBGGRR, the value Px builds from bytes stored in the order red, green,
// blue, alpha. kRed is therefore the bytes FF 00 00 FF, and matches what Draw_SetColour(0x0000FF)
// draws at full alpha.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;

// Takes a tightly packed block of 4-byte pixels that is w pixels wide: (6, 5) in a block 16 wide
// starts at byte (5 * 16 + 6) * 4 = 344. The last byte is widened before its shift because 255 <<
// 24 does not fit a signed int.
uint32_t Px(const uint8_t* block, int w, int x, int y) {
  const uint8_t* p = block + (static_cast<size_t>(y) * w + x) * 4;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Owns a block returned by the texture reads and gives it back with MemFree at the end of the
// scope, also when a failed ASSERT leaves the test early. A copy would free the same block twice,
// so keep one Block per read.
struct Block {
  uint8_t* p;
  ~Block() { MemFree(p); }
};

// Surfaces, the id counter and the target stack outlive a single test, so the fixture clears them
// on both sides of it. The device is not started in SetUp: a test calls StartSurfaces first, and
// the driver-thread test calls it again after shutting the device down.
class SurfaceTest : public BatchTest {
 protected:
  // The counter goes back to its start after the old records are gone, so the first surface a test
  // creates has id 0.
  void SetUp() override {
    BatchTest::SetUp();
    Surface_FreeAllTextures();
    Surface_ResetIds();
  }
  // A test that stops at a failed ASSERT can leave targets pushed. They are popped before the
  // textures are freed, so that no surface is still a target by then, and the base class takes its
  // part down last.
  void TearDown() override {
    while (Surface_StackCount() > 0) Surface_PopTarget();
    Surface_FreeAllTextures();
    BatchTest::TearDown();
  }
  void StartSurfaces() {
    Start();
    Surface_InstallHooks();
  }
  // A surface's bytes as a read gives them (empty when it fails).
  static std::vector<uint8_t> Whole(int32_t id) {
    // Counts four bytes a pixel, so it suits surfaces of format 6. The bytes are copied into a
    // vector because the block is freed on return; a failed read gives an empty vector, which
    // callers have to check before they index or compare.
    const int w = Surface_GetWidth(id), h = Surface_GetHeight(id);
    Block b{Texture_ReadPixelsRect(Surface_GetDeviceTexture(id), 0, 0, w, h)};
    return b.p ? std::vector<uint8_t>(b.p, b.p + size_t(w) * h * 4) : std::vector<uint8_t>{};
  }
  // One pixel as a one-pixel screenshot of the surface gives it (0 when it fails).
  static uint32_t OnePixel(int32_t id, int x, int y) {
    // The screenshot hands over a new bitmap, which the unique_ptr deletes. A transparent black
    // pixel also gives 0, so the value alone does not tell a failure from an empty pixel.
    std::unique_ptr<TBitmap> one(GR_Surface_Screenshot_Part(id, x, y, 1, 1));
    return one ? Px(one->GetScanLine(0, nullptr, nullptr), 1, 0, 0) : 0;
  }
  // A surface filled with one colour.
  int32_t Filled(int w, int h, uint32_t colour) {
    // The id -1 asks for the next id from the counter. The pixels go straight into the texture, so
    // filling a surface needs no push and leaves the stack, the view and the draw colour alone.
    const int32_t id = Surface_Create(w, h, -1, 6);
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, colour);
    Texture_WritePixels(px.data(), Surface_GetDeviceTexture(id), 0, 0, w, h);
    return id;
  }
};

TEST_F(SurfaceTest, IdsCountUpAndAreNotReused) {
  StartSurfaces();
  EXPECT_EQ(Surface_Create(8, 8, -1, 6), 0);
  EXPECT_EQ(Surface_Create(8, 8, -1, 6), 1);
  EXPECT_EQ(Surface_Create(8, 8, -1, 6), 2);
  // The gap left by id 1 is not filled: the next creation gets 3, so an id a script still holds
  // after freeing its surface does not come to name another one.
  Surface_Free(1, false);
  EXPECT_FALSE(Surface_Exists(1));
  EXPECT_EQ(Surface_Create(8, 4, -1, 6), 3);
  EXPECT_EQ(Surface_GetWidth(3), 8);
  EXPECT_EQ(Surface_GetHeight(3), 4);
  // Size queries answer -1 for an id without a record.
  EXPECT_EQ(Surface_GetWidth(1), -1);
  // A refused creation leaves no record.
  EXPECT_EQ(Surface_Create(0, 8, -1, 6), -1);
  // Zero width and the unsupported format 7 are both refused with -1.
  EXPECT_EQ(Surface_Create(8, 8, -1, 7), -1);
  // Four creations succeeded and one surface was freed, which leaves ids 0, 2 and 3.
  EXPECT_EQ(Surface_Count(), 3);
  EXPECT_EQ(Surface_GetFormat(Surface_Create(4, 4, -1, 10)), 10);
  EXPECT_STREQ(Surface_FormatName(14), "surface_rgba16float");
  EXPECT_STREQ(Surface_FormatName(7), "surface_unknown");
}

TEST_F(SurfaceTest, StackDepthAndUnbalancedPop) {
  StartSurfaces();
  const int32_t a = Surface_Create(8, 8, -1, 6), b = Surface_Create(8, 8, -1, 6);
  // Popping the empty stack returns false and reports an error instead of touching the viewport or
  // the view.
  EXPECT_FALSE(Surface_PopTarget());
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "Unbalanced surface stack. you are trying to pop a surface that has not been set.");
  // The error list keeps growing until it is cleared, and the size checks below count the messages
  // of one step.
  errors().clear();
  // The same surface again changes no device target: only this stack's 17 levels count.
  for (int i = 0; i < 17; ++i) ASSERT_TRUE(Surface_PushTarget(0, a)) << i;
  // The 18th push exceeds kSurfaceStackDepth, which is 17, although the array constant in the
  // header is 32.
  EXPECT_FALSE(Surface_PushTarget(0, a));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
  while (Surface_StackCount() > 0) ASSERT_TRUE(Surface_PopTarget());
  EXPECT_EQ(Surface_GetTarget(), -1);
  errors().clear();
  // Every push changing the target: the device's 8 levels end it first.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(Surface_PushTarget(0, i % 2 ? a : b)) << i;
  // The loop binds b for even i and a for odd i, so a is bound after i = 7. Pushing b would change
  // the target a ninth time and needs a ninth device level. This message begins with a small
  // letter, which tells the device's limit from the stack's own.
  EXPECT_FALSE(Surface_PushTarget(0, b));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
  EXPECT_EQ(Surface_GetTarget(), a);
  // The refused push's entry pops without touching the device.
  EXPECT_TRUE(Surface_PopTarget());
  // The push that failed at the device had still left an entry on the surface stack. Its pop
  // therefore succeeds, the bound target stays a, and the device stack keeps its 8 levels.
  EXPECT_EQ(Surface_GetTarget(), a);
  EXPECT_EQ(RenderTarget_GetTop(), 8);
  errors().clear();
  EXPECT_FALSE(Surface_PushTarget(0, 99));
  EXPECT_EQ(errors().at(0), "Trying to set a surface target that does not exist.");
}

TEST_F(SurfaceTest, PushSavesAndPopRestoresViewportAndView) {
  StartSurfaces();
  const int32_t s = Surface_Create(20, 10, -1, 6);
  // An origin off zero and a size unlike the surface's 20 x 10 make sure that values left over
  // from the push cannot pass for restored ones.
  Graphics_SetViewport(1, 2, 30, 40);
  Graphics_SetViewArea(5, 6, 30, 40, 0);
  ASSERT_TRUE(Surface_PushTarget(0, s));
  int v[4];
  Graphics_GetViewport(&v[0], &v[1], &v[2], &v[3]);
  // A push sets the viewport to the whole surface from (0, 0), and the view area to the same size.
  EXPECT_EQ((std::vector<int>{v[0], v[1], v[2], v[3]}), (std::vector<int>{0, 0, 20, 10}));
  EXPECT_EQ(Graphics_GetViewArea().width, 20.0f);
  EXPECT_TRUE(Surface_IsTarget(s));
  ASSERT_TRUE(Surface_PopTarget());
  Graphics_GetViewport(&v[0], &v[1], &v[2], &v[3]);
  EXPECT_EQ((std::vector<int>{v[0], v[1], v[2], v[3]}), (std::vector<int>{1, 2, 30, 40}));
  EXPECT_EQ(Graphics_GetViewArea().x, 5.0f);
  EXPECT_FALSE(Surface_IsTarget(s));
}

TEST_F(SurfaceTest, ARectangleDrawnOnASurfaceLandsOnItsPixels) {
  StartSurfaces();
  const int32_t s = Surface_Create(16, 12, -1, 6);
  ASSERT_TRUE(Surface_PushTarget(0, s));
  // Every pixel starts as opaque blue, so a rectangle that reaches outside its box shows up as a
  // pixel that is no longer blue.
  Graphics_Clear(kBlue, 1.0f, 7);
  Draw_SetColour(0x0000FF);
  Draw_Rectangle(4, 3, 9, 7, false);
  ASSERT_TRUE(Surface_PopTarget());
  Block b{Texture_ReadPixelsRect(Surface_GetDeviceTexture(s), 0, 0, 16, 12)};
  ASSERT_NE(b.p, nullptr);
  int red = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 4 && x <= 9 && y >= 3 && y <= 7;
      red += Px(b.p, 16, x, y) == kRed;
      if (!inside) {
        EXPECT_EQ(Px(b.p, 16, x, y), kBlue) << x << "," << y;
      }
    }
  // The box from 4 to 9 and 3 to 7, both ends counted, holds 6 * 5 = 30 pixels. Asking for 20 = 5
  // * 4 leaves room for one column and one row at the edge to stay unfilled, while nothing outside
  // the box may change.
  EXPECT_GE(red, 20);
  EXPECT_EQ(Px(b.p, 16, 6, 5), kRed);
  // The screen target was left alone, and drawing the surface puts its pixels there.
  auto screen = Read();
  EXPECT_EQ(At(screen, 6, 5), 0xFF000000u);
  // Drawn at (30, 20), surface pixel (6, 5) lands on (36, 25) and (1, 1) on (31, 21). Column 29
  // lies just left of the surface and keeps the black of the screen.
  Surface_Draw(s, 30, 20);
  screen = Read();
  EXPECT_EQ(At(screen, 36, 25), kRed);
  EXPECT_EQ(At(screen, 31, 21), kBlue);
  EXPECT_EQ(At(screen, 29, 21), 0xFF000000u);
  // 16 x 12 stretched to 32 x 24 doubles both sides, so screen pixel (13, 11) shows surface pixel
  // (6, 5), which is red.
  Surface_DrawStretched(s, 0, 0, 32, 24, 0xFFFFFF, 1.0f);
  EXPECT_EQ(At(Read(), 13, 11), kRed);
  EXPECT_FALSE(Surface_DrawPart(77, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFF, 1));
  EXPECT_EQ(errors().at(0), "Trying to use non-existing surface.");
}

// The enemies' figures, frame after frame: each surface set as the target, cleared to
// transparent, drawn into and reset, then drawn on the screen. Small targets on the software
// rasteriser are cells of one framebuffer, so once drawn into, switching between them binds
// nothing and attaches nothing; a reset followed by the next set, with nothing drawn on the
// screen between, sends nothing, nor does a clear to the colour already set. Surfaces and
// screen hold what was drawn.
TEST_F(SurfaceTest, FigureSurfaceSwitchesBindOnlyTheFramebufferDrawnInto) {
  StartSurfaces();
  const uint32_t colours[3] = {kRed, kGreen, kBlue};
  int32_t s[3];
  for (int32_t& id : s) id = Surface_Create(16, 12, -1, 6);
  GLCallCounter calls;
  for (int frame = 0; frame < 3; ++frame) {
    // Called for its effect on the counter: the counts start afresh here, so creating the
    // surfaces, the screen draws and the reads of the frame before do not enter this frame's
    // result.
    calls.Of({});
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(Surface_PushTarget(0, s[i]));
      Draw_ClearAlpha(0, 0.0f);
      Draw_SetColour(colours[i] & 0xFFFFFFu);
      // The left edge moves with i (2, 3, 4) and so does the colour, so a draw that lands in the
      // wrong surface differs in shape as well as in colour.
      Draw_Rectangle(2 + i, 3, 9, 7, false);
      ASSERT_TRUE(Surface_PopTarget());
    }
    const std::string sent = calls.Of({"glBindFramebuffer", "glFramebufferTexture2D", "glFramebufferRenderbuffer",
                                       "glDrawBuffers", "glGenFramebuffers", "glClearColor", "glClearDepth",
                                       "glClearStencil", "glClear", "glDrawArrays"});
    // The first frame is left out because the framebuffer and the clear values are still being set
    // up in it. From the second on, the three surfaces cost one clear and one draw apiece, and a
    // call that was not made does not appear in the string.
    if (frame > 0) {
      EXPECT_EQ(sent, "glClear 3; glDrawArrays 3; ") << frame;
    }
    // Steps of 20 keep the 16-wide surfaces apart on the screen: columns 0 to 15, 20 to 35 and 40
    // to 55.
    for (int i = 0; i < 3; ++i) Surface_Draw(s[i], 20.0f * i, 30);
    const auto screen = Read();
    for (int i = 0; i < 3; ++i) {
      Block b{Texture_ReadPixelsRect(Surface_GetDeviceTexture(s[i]), 0, 0, 16, 12)};
      ASSERT_NE(b.p, nullptr);
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
          const bool inside = x >= 2 + i && x <= 9 && y >= 3 && y <= 7;
          ASSERT_EQ(Px(b.p, 16, x, y), inside ? colours[i] : 0u) << frame << ": " << i << " at " << x << "," << y;
          // Outside its rectangle a surface holds 0, which is fully transparent, so drawing it
          // leaves the screen's opaque black showing there.
          ASSERT_EQ(At(screen, 20 * i + x, 30 + y), inside ? colours[i] : 0xFF000000u) << frame << ": " << i;
        }
    }
  }
}

TEST_F(SurfaceTest, TiledAndTurnedDrawsCoverTheExpectedPixels) {
  StartSurfaces();
  const int32_t s = Filled(8, 4, kRed);
  // Tiles of 8x4 from the grid through (2, 1), cut to nothing outside (0, 0)-(20, 10).
  Surface_DrawTiled(s, 2, 1, 1, 1, 0, 0, 20, 10, 0xFFFFFF, 1.0f);
  // Steps of 8 and 4 through (2, 1) put tile columns at -6, 2, 10, 18 and rows at -3, 1, 5, 9.
  // Pixel (0, 0) is covered by the tile at (-6, -3) and (19, 9) by the one at (18, 9), so both
  // corners need tiles that are cut by the area.
  auto px = Read();
  EXPECT_EQ(At(px, 0, 0), kRed);
  EXPECT_EQ(At(px, 19, 9), kRed);
  EXPECT_EQ(At(px, 30, 20), 0xFF000000u);
  // Wipes the red tiles so that they cannot satisfy the checks of the turned draw.
  Graphics_Clear(0xFF000000u, 1.0f, 7);
  // 90 degrees turns counter-clockwise on screen: the surface rises from (40, 30).
  Surface_DrawExt(s, 40, 30, 1, 1, 90, 0xFFFFFF, 1.0f);
  px = Read();
  // Turned about (40, 30), the 8 x 4 surface covers columns 40 to 43 and rows 22 to 29. Pixel (42,
  // 33) would be red if the surface were not turned, and (46, 25) lies right of its new, narrower
  // width.
  EXPECT_EQ(At(px, 42, 25), kRed);
  EXPECT_EQ(At(px, 42, 33), 0xFF000000u);
  EXPECT_EQ(At(px, 46, 25), 0xFF000000u);
}

TEST_F(SurfaceTest, ReadBackPadsWhatLiesOutsideWithZero) {
  StartSurfaces();
  const int32_t s = Filled(100, 100, kGreen);
  DeviceTexture* t = Surface_GetDeviceTexture(s);
  // Each case reads a 10 x 10 block and states how many of its columns or rows lie off the
  // surface. From x = 95 the columns 95 to 99 exist, so the last five of the block are zero.
  const struct {
    int x, y;
    int zeroLeft, zeroTop, zeroRight;
  } cases[] = {{-5, -5, 5, 5, 0}, {95, 0, 0, 0, 5}, {10, 10, 0, 0, 0}};
  for (const auto& c : cases) {
    Block b{Texture_ReadPixelsRect(t, c.x, c.y, 10, 10)};
    ASSERT_NE(b.p, nullptr);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool zero = x < c.zeroLeft || y < c.zeroTop || x >= 10 - c.zeroRight;
        EXPECT_EQ(Px(b.p, 10, x, y), zero ? 0u : kGreen) << c.x << "," << c.y << " at " << x << "," << y;
      }
  }
  // A rectangle that misses the surface entirely gives null, not a block of zeros: one starts at
  // column 100 of 100, the other ends where column 0 begins. An empty rectangle gives null too.
  EXPECT_EQ(Texture_ReadPixelsRect(t, 100, 0, 10, 10), nullptr);
  EXPECT_EQ(Texture_ReadPixelsRect(t, -10, 0, 10, 10), nullptr);
  EXPECT_EQ(Texture_ReadPixelsRect(t, 0, 0, 0, 10), nullptr);
  // Other formats read at their own size per pixel.
  const int32_t f = Surface_Create(4, 2, -1, 10);
  const float values[8] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f};
  Texture_WritePixels(values, Surface_GetDeviceTexture(f), 0, 0, 4, 2);
  int format = 0;
  // The two pixels read are column -1, which is padded with 0.0, and column 0, which holds 0.5.
  // The format comes back through the last argument, because the size of a pixel in the block
  // depends on it.
  Block fb{Texture_ReadPixels(Surface_GetDeviceTexture(f), -1, 0, 2, 1, &format)};
  ASSERT_NE(fb.p, nullptr);
  EXPECT_EQ(format, 10);
  float got[2];
  std::memcpy(got, fb.p, sizeof got);
  EXPECT_EQ(got[0], 0.0f);
  EXPECT_EQ(got[1], 0.5f);
}

TEST_F(SurfaceTest, ScreenshotPartKeepsTheColumnsOutsideBlack) {
  StartSurfaces();
  const int32_t s = Filled(30, 5, kGreen);
  // Of the 20 columns asked for, -10 to -1 are off the surface and 0 to 9 are on it, so bitmap
  // columns 0 to 9 stay zero and 10 to 19 are green. The overhang is logged, yet the bitmap is
  // still delivered.
  std::unique_ptr<TBitmap> bmp(GR_Surface_Screenshot_Part(s, -10, 0, 20, 5));
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->GetWidth(), 20);
  EXPECT_EQ(bmp->GetPixelFormat(), kBitmapFormat32);
  EXPECT_NE(log().find("Trying to grab data from outside surface bounds: x = -10, y = 0, w = 20, h = 5\n"),
            std::string::npos);
  uint8_t* row = nullptr;
  bmp->GetScanLine(2, &row, nullptr);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(Px(row, 20, x, 0), x < 10 ? 0u : kGreen) << x;
  const int32_t f = Surface_Create(4, 4, -1, 10);
  // A surface of any format but rgba8unorm is turned down here with null and a log line.
  EXPECT_EQ(GR_Surface_Screenshot_Part(f, 0, 0, 4, 4), nullptr);
  EXPECT_NE(log().find("GR_Surface_Screenshot_Part - can't add surface with format surface_r32float, must be "
                       "surface_rgba8unorm\n"),
            std::string::npos);
}

TEST_F(SurfaceTest, ResizeRefusedWhileTargetAndKeepsTheSurfaceOnFailure) {
  StartSurfaces();
  const int32_t s = Surface_Create(8, 8, -1, 10);
  ASSERT_TRUE(Surface_PushTarget(0, s));
  // The refusal applies while the surface is on the stack; after the pop the same surface resizes.
  EXPECT_FALSE(Surface_Resize(s, 16, 16));
  EXPECT_EQ(errors().at(0),
            "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface "
            "stack.");
  ASSERT_TRUE(Surface_PopTarget());
  ASSERT_TRUE(Surface_Resize(s, 16, 12));
  EXPECT_EQ(Surface_GetWidth(s), 16);
  // Resizing does not carry the format over: the surface was created with 10 and has 6 afterwards.
  EXPECT_EQ(Surface_GetFormat(s), 6);
  // A size the device refuses leaves the surface as it was.
  const int32_t kept = Filled(6, 6, kGreen);
  // A refused size must leave the old texture in place, which is why the pixel is read back as
  // well as the width.
  EXPECT_FALSE(Surface_Resize(kept, 0, 6));
  ASSERT_TRUE(Surface_Exists(kept));
  EXPECT_EQ(Surface_GetWidth(kept), 6);
  Block b{Texture_ReadPixelsRect(Surface_GetDeviceTexture(kept), 0, 0, 6, 6)};
  ASSERT_NE(b.p, nullptr);
  EXPECT_EQ(Px(b.p, 6, 3, 3), kGreen);
}

TEST_F(SurfaceTest, FreeingTheBoundTargetPopsOnceAndResetLosesEverySurface) {
  StartSurfaces();
  const int32_t a = Surface_Create(8, 8, -1, 6), b = Surface_Create(8, 8, -1, 6);
  ASSERT_TRUE(Surface_PushTarget(0, a));
  ASSERT_TRUE(Surface_PushTarget(0, b));
  // Freeing the bound surface pops its level by itself: the count goes from 2 to 1 and a is the
  // target again. The caller then owes one pop, not two.
  Surface_Free(b, false);
  EXPECT_EQ(Surface_StackCount(), 1);
  EXPECT_EQ(Surface_GetTarget(), a);
  ASSERT_TRUE(Surface_PopTarget());
  // A slot bound without a push is only cleared.
  ASSERT_TRUE(Surface_PushTarget(1, a));
  Surface_Free(a, false);
  // The stack is empty at this point, so a pop made by the free would have reported an unbalanced
  // stack.
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(Surface_GetTargetExt(1), -1);
  const int32_t app = Surface_Create(32, 24, -1, 6);
  Surface_SetApplicationSurface(app);
  // Without force the application surface survives a free, record and size included.
  Surface_Free(app, false);
  EXPECT_TRUE(Surface_Exists(app));
  EXPECT_EQ(Surface_GetWidth(app), 32);
  // The reset runs the hook set by Surface_InstallHooks, which drops every surface. The
  // application surface goes with them and its id returns to kNoApplicationSurface.
  Graphics_ResetDisplay();
  EXPECT_FALSE(Surface_Exists(app));
  EXPECT_EQ(Surface_Count(), 0);
  EXPECT_EQ(Surface_GetApplicationSurface(), kNoApplicationSurface);
}

TEST_F(SurfaceTest, CopyRegionDrawsTheSourceRectangleIntoTheTarget) {
  StartSurfaces();
  const int32_t src = Filled(8, 8, kGreen);
  std::vector<uint32_t> corner(4, kRed);
  Texture_WritePixels(corner.data(), Surface_GetDeviceTexture(src), 0, 0, 2, 2);
  const int32_t dst = Filled(10, 10, kBlue);
  ASSERT_TRUE(Surface_PushTarget(0, dst));
  // Source (0, 0)-(2, 2) goes to (5, 5)-(7, 7). Its red 2 x 2 corner lands on 5 and 6, target
  // pixel (7, 7) takes the green source pixel (2, 2), and (4, 4) and (8, 8) lie just outside.
  Graphics_CopyTextureRegion(Surface_GetDeviceTexture(dst), 5, 5, Surface_GetDeviceTexture(src), 0, 0, 3, 3);
  ASSERT_TRUE(Surface_PopTarget());
  Block b{Texture_ReadPixelsRect(Surface_GetDeviceTexture(dst), 0, 0, 10, 10)};
  ASSERT_NE(b.p, nullptr);
  EXPECT_EQ(Px(b.p, 10, 4, 4), kBlue);
  EXPECT_EQ(Px(b.p, 10, 5, 5), kRed);
  EXPECT_EQ(Px(b.p, 10, 6, 6), kRed);
  EXPECT_EQ(Px(b.p, 10, 7, 7), kGreen);
  EXPECT_EQ(Px(b.p, 10, 8, 8), kBlue);
}

// The view hooks are plain function pointers, so their lambdas cannot capture anything and record
// what they were called with in this global instead.
struct CameraLog {
  int32_t applied = -1;
  float surfaceView[5] = {};
  float restored[5] = {};
  int restores = 0;
  uint8_t culling = 3;
} g_cam;

TEST_F(SurfaceTest, CameraModeSavesTheActiveCameraAndForgetsADestroyedOne) {
  StartSurfaces();
  g_cam = CameraLog{};
  SurfaceViewHooks hooks;
  hooks.cameraMode = [] { return true; };
  // Plays an active camera with id 5 and a view of its own. The push saves both the id and the
  // rectangle, since the pop may need either of them.
  hooks.activeCamera = [](float view[5], Matrix* v, Matrix* p) {
    const float saved[5] = {10, 20, 300, 200, 0};
    std::memcpy(view, saved, sizeof saved);
    Matrix_Identity(v);
    Matrix_Identity(p);
    return int32_t{5};
  };
  hooks.cameraExists = [](int32_t id) { return id == 5; };
  hooks.applyCamera = [](int32_t id) { g_cam.applied = id; };
  hooks.currentViewCamera = [] { return int32_t{-1}; };
  hooks.restoreView = [](const float view[5]) {
    std::memcpy(g_cam.restored, view, sizeof g_cam.restored);
    ++g_cam.restores;
  };
  hooks.setSurfaceView = [](const float view[5]) { std::memcpy(g_cam.surfaceView, view, sizeof g_cam.surfaceView); };
  hooks.getCulling = [] { return g_cam.culling; };
  hooks.setCulling = [](uint8_t c) { g_cam.culling = c; };
  Surface_SetViewHooks(hooks);
  const int32_t s = Surface_Create(40, 30, -1, 6);
  ASSERT_TRUE(Surface_PushTarget(0, s));
  EXPECT_EQ(g_cam.surfaceView[2], 40.0f);
  EXPECT_EQ(g_cam.surfaceView[3], 30.0f);
  // Changes the culling while the surface is the target; the 3 found after the pop can then come
  // only from the value the push saved.
  g_cam.culling = 0;
  ASSERT_TRUE(Surface_PopTarget());
  EXPECT_EQ(g_cam.applied, 5);
  // With the saved camera still alive, the pop applies it by id and does not use the saved
  // rectangle.
  EXPECT_EQ(g_cam.restores, 0);
  EXPECT_EQ(g_cam.culling, 3);
  // The camera destroyed while pushed: the saved rectangle comes back instead.
  ASSERT_TRUE(Surface_PushTarget(0, s));
  // The cameraExists hook goes on answering true for 5, so what keeps the pop from applying the
  // camera is that its id was wiped from the pushed entry.
  Surface_StackForgetCamera(5);
  g_cam.applied = -1;
  ASSERT_TRUE(Surface_PopTarget());
  EXPECT_EQ(g_cam.applied, -1);
  EXPECT_EQ(g_cam.restores, 1);
  EXPECT_EQ(g_cam.restored[0], 10.0f);
  EXPECT_EQ(g_cam.restored[2], 300.0f);
  // The hooks are global; empty ones put later tests back to working without a camera mode.
  Surface_SetViewHooks({});
}

// Setting and resetting a target raise the view-changed flag, with the surface's view set by
// room drawing's camera (whose hooks here leave the flag alone) or by the plain view area.
TEST_F(SurfaceTest, SettingAndResettingATargetRaiseTheViewChangedFlag) {
  StartSurfaces();
  const int32_t s = Surface_Create(16, 8, -1, 6);
  for (const bool cameras : {false, true}) {
    SCOPED_TRACE(cameras);
    SurfaceViewHooks hooks;
    if (cameras) {
      hooks.cameraMode = [] { return true; };
      hooks.activeCamera = [](float view[5], Matrix* v, Matrix* p) {
        for (int i = 0; i < 5; ++i) view[i] = i < 2 ? 0.0f : 16.0f;
        Matrix_Identity(v);
        Matrix_Identity(p);
        // Reporting no active camera sends the pop through the saved view, while the test above
        // covers the pop that applies a camera.
        return int32_t{-1};
      };
      hooks.restoreView = [](const float*) {};
      hooks.setSurfaceView = [](const float*) {};
    }
    Surface_SetViewHooks(hooks);
    // Cleared directly before the push, and again before the pop, so that a raised flag can be
    // credited to that one call.
    Graphics_ClearViewChanged();
    ASSERT_TRUE(Surface_PushTarget(0, s));
    EXPECT_TRUE(Graphics_ViewChangedFlag()) << "set";
    Graphics_ClearViewChanged();
    ASSERT_TRUE(Surface_PopTarget());
    EXPECT_TRUE(Graphics_ViewChangedFlag()) << "reset";
  }
  Graphics_ClearViewChanged();
  Surface_SetViewHooks({});
}

TEST_F(SurfaceTest, WritesReachOnlyThePartOnTheTexture) {
  StartSurfaces();
  const int32_t s = Filled(8, 8, kBlue);
  std::vector<uint32_t> px(16);
  // The low bits of a pixel hold its index in the source, so a value read back tells which source
  // pixel landed there.
  for (int i = 0; i < 16; ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i);
  Texture_WritePixels(px.data(), Surface_GetDeviceTexture(s), -2, -1, 4, 4);
  Block b{Texture_ReadPixelsRect(Surface_GetDeviceTexture(s), 0, 0, 8, 8)};
  ASSERT_NE(b.p, nullptr);
  // Source row 1, columns 2 and 3 land at (0, 0) and (1, 0).
  EXPECT_EQ(Px(b.p, 8, 0, 0), 0xFF000006u);
  EXPECT_EQ(Px(b.p, 8, 1, 0), 0xFF000007u);
  // Written at (-2, -1), target (1, 2) takes source column 3 of row 3, index 3 * 4 + 3 = 15. The
  // part on the texture is columns 0 and 1 of rows 0 to 2, so (2, 0) and (0, 3) stay blue.
  EXPECT_EQ(Px(b.p, 8, 1, 2), 0xFF00000Fu);
  EXPECT_EQ(Px(b.p, 8, 2, 0), kBlue);
  EXPECT_EQ(Px(b.p, 8, 0, 3), kBlue);
}

// Small surfaces drawn as cells of the cell atlas act as surfaces of their own: each
// sequence of operations on two of them (s and o) leaves the same bytes in both, on the screen
// and in a one-pixel read, whether they are cells or not; and the surfaces in the cells around
// them, filled first, keep their colour, however far past the edges the drawing reaches.
TEST_F(SurfaceTest, SurfacesInCellsOfOneFramebufferActAsSurfacesOfTheirOwn) {
  StartSurfaces();
  using Ops = void (*)(int32_t s, int32_t o);
  // Static, because the cases are stored as plain function pointers and their lambdas may name a
  // static variable without capturing it. A failed ASSERT in here leaves this lambda, not the
  // whole test.
  static const auto target = [](int32_t id, uint32_t clear, float alpha) {
    ASSERT_TRUE(Surface_PushTarget(0, id));
    Draw_ClearAlpha(clear, alpha);
  };
  static const auto pop = [] { ASSERT_TRUE(Surface_PopTarget()); };
  // Cleared, one filled rectangle, reset.
  static const auto painted = [](int32_t id, uint32_t clear, float alpha, uint32_t colour, float x1, float y1, float x2,
                                 float y2) {
    target(id, clear, alpha);
    Draw_SetColour(colour);
    Draw_Rectangle(x1, y1, x2, y2, false);
    pop();
  };
  const struct Case {
    const char* name;
    Ops ops;
  } cases[] = {
      {"a clear and rectangles past every edge",
       [](int32_t s, int32_t) {
         target(s, 0x00FF00, 0.5f);
         Draw_SetColour(0x0000FF);
         // Runs from -300 to 300 across a surface 14 wide; without a limit at the cell's edges it
         // would paint over the neighbours.
         Draw_Rectangle(-300, 4, 300, 6, false);
         Draw_Rectangle(5, -300, 7, 300, false);
         Draw_LineWidth(-200, -200, 200, 200, 9);
         pop();
       }},
      {"drawn on, read and drawn on again without a clear",
       [](int32_t s, int32_t) {
         target(s, 0x102030, 1.0f);
         Draw_SetColour(0xFF0000);
         Draw_Rectangle(1, 1, 8, 5, false);
         pop();
         Surface_Draw(s, 3, 3);
         // Pushed again without a clear, so what was drawn before the surface was sampled has to
         // be there still.
         ASSERT_TRUE(Surface_PushTarget(0, s));
         Draw_SetColour(0x00FFFF);
         Draw_Rectangle(4, 2, 12, 9, true);
         pop();
         Surface_DrawStretched(s, 40, 4, 50, 30, 0xFFFFFF, 1.0f);
       }},
      {"pixels written while it is the target and after",
       [](int32_t s, int32_t) {
         target(s, 0x000000, 0.0f);
         Draw_SetColour(0xFFFFFF);
         Draw_Rectangle(0, 0, 5, 5, false);
         std::vector<uint32_t> px(12, 0xFF123456u);
         // The write falls between two draws and must take effect in that order: it covers the
         // white at (2, 2)-(5, 4), and the green rectangle then covers its pixels (4, 4) and (5,
         // 4).
         Texture_WritePixels(px.data(), Surface_GetDeviceTexture(s), 2, 2, 4, 3);
         Draw_SetColour(0x00FF00);
         Draw_Rectangle(4, 4, 9, 9, false);
         pop();
         Texture_WritePixels(px.data(), Surface_GetDeviceTexture(s), 10, 1, 3, 4);
       }},
      {"each drawn into the other, parts, tiles and turns on the screen",
       [](int32_t s, int32_t o) {
         painted(s, 0x3040FF, 1.0f, 0xFFFF00, 2, 2, 6, 9);
         target(o, 0x000000, 0.0f);
         Surface_DrawExt(s, 3, 2, 1.5f, 1.0f, 30.0f, 0xFFFFFF, 1.0f);
         pop();
         ASSERT_TRUE(Surface_PushTarget(0, s));
         // Now o is sampled while s is the target, the reverse of the step above. As cells, both
         // may lie in the same framebuffer.
         Surface_Draw(o, -4, 5);
         pop();
         Surface_DrawPart(s, 1, 1, 9, 7, 2, 40, 2, 2, 0xFFFFFF, 1.0f);
         Surface_DrawTiled(o, 0, 0, 1, 1, 60, 30, 60, 40, 0x80FF80, 0.75f);
         Surface_DrawGeneral(s, 0, 0, 14, 11, 100, 10, 1, 1, 45, 0xFF, 0xFF00, 0xFF0000, 0xFFFFFF, 1.0f);
       }},
      {"a region copied in and out",
       [](int32_t s, int32_t o) {
         painted(o, 0x00FF00, 1.0f, 0xFF00FF, 0, 0, 3, 3);
         target(s, 0x0000FF, 1.0f);
         Graphics_CopyTextureRegion(Surface_GetDeviceTexture(s), 6, 4, Surface_GetDeviceTexture(o), 0, 0, 5, 5);
         pop();
         // Here the destination is not the bound target. The rectangle (4, 2)-(9, 7) includes part
         // of what was just copied to (6, 4), so the first copy must be finished before this one
         // reads.
         Graphics_CopyTextureRegion(Surface_GetDeviceTexture(o), 8, 8, Surface_GetDeviceTexture(s), 4, 2, 6, 6);
       }},
      {"resized, then drawn on",
       [](int32_t s, int32_t) {
         ASSERT_TRUE(Surface_Resize(s, 30, 7));
         target(s, 0xFFFFFF, 1.0f);
         Draw_SetColour(0x0000FF);
         // Starts beyond the old width of 14 and ends beyond the new width of 30, so both a stale
         // size and a missing edge would show.
         Draw_Rectangle(20, -3, 40, 3, false);
         pop();
         Surface_Draw(s, 70, 50);
       }},
  };
  constexpr uint32_t kFill[3] = {kRed, kGreen, kBlue};
  struct Result {
    std::vector<uint8_t> s, o, screen;
    uint32_t pixel = 0;
  };
  const auto run = [&](const Case& c, bool cells, Result* out) {
    // Set before the surfaces of the run are made, so that all five are drawn under the same
    // setting.
    GLDevice_Switches().cellsForSmallTargets = cells;
    int32_t around[3];
    for (int i = 0; i < 3; ++i) around[i] = Filled(20, 20, kFill[i]);
    // o is filled, so a case that ignores it still compares known bytes. Nothing is written to s,
    // and a new case has to clear it before its pixels mean anything.
    const int32_t s = Surface_Create(14, 11, -1, 6), o = Filled(18, 16, kGreen);
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    c.ops(s, o);
    out->s = Whole(s);
    out->o = Whole(o);
    out->screen = Read();
    out->pixel = OnePixel(s, 6, 5);
    for (int i = 0; i < 3; ++i) {
      const std::vector<uint8_t> px = Whole(around[i]);
      // A failed read gives an empty vector, so the size is checked before the loop indexes 400
      // pixels.
      ASSERT_EQ(px.size(), 20u * 20 * 4);
      for (int k = 0; k < 400; ++k) ASSERT_EQ(Px(px.data(), 20, k % 20, k / 20), kFill[i]) << c.name << " " << i;
      Surface_Free(around[i], false);
    }
    Surface_Free(s, false);
    Surface_Free(o, false);
  };
  for (const Case& c : cases) {
    Result own, cell;
    run(c, false, &own);
    run(c, true, &cell);
    // Two failed reads would compare equal, hence this check first. The vectors are compared
    // inside EXPECT_TRUE so that a failure prints the case's name and not their bytes.
    EXPECT_FALSE(own.s.empty()) << c.name;
    EXPECT_TRUE(own.s == cell.s) << c.name;
    EXPECT_TRUE(own.o == cell.o) << c.name;
    EXPECT_TRUE(own.screen == cell.screen) << c.name;
    EXPECT_EQ(own.pixel, cell.pixel) << c.name;
  }
  GLDevice_Switches().cellsForSmallTargets = true;
  // The streamed text is evaluated only when the expectation fails, so at(0) is not reached on an
  // empty list.
  EXPECT_TRUE(errors().empty()) << errors().at(0);
}

// The same bytes whether the driver runs the GL calls on a thread of its own or not: surfaces
// drawn into and sampled in one frame, sampled in the next, written and read back after their
// frame ended; a small surface (a cell of the cell atlas) and a large one.
TEST_F(SurfaceTest, SurfacesGiveTheSameBytesWithTheDriversGLThread) {
  using Ops = void (*)(int32_t s, int32_t b);
  static const auto paint = [](int32_t id, uint32_t clear, uint32_t colour, float x1, float y1, float x2, float y2) {
    ASSERT_TRUE(Surface_PushTarget(0, id));
    Draw_ClearAlpha(clear, 1.0f);
    Draw_SetColour(colour);
    Draw_Rectangle(x1, y1, x2, y2, false);
    ASSERT_TRUE(Surface_PopTarget());
  };
  static const auto nextFrame = [] {
    // Drawing still waiting in the vertex builder is sent first, so that it belongs to the frame
    // about to end.
    VertexBuilder_Flush();
    ASSERT_TRUE(End_Frame(true));
    ASSERT_TRUE(Start_Frame());
  };
  const struct Case {
    const char* name;
    Ops ops;
  } cases[] = {
      {"drawn into and sampled in one frame",
       [](int32_t s, int32_t b) {
         paint(s, 0x102030, 0xFF0000, 1, 1, 8, 5);
         paint(b, 0x00FF00, 0x0000FF, 10, 5, 60, 40);
         ASSERT_TRUE(Surface_PushTarget(0, b));
         // Samples s inside b, and b is then drawn on the screen, so the picture depends on all of
         // these steps running in order within one frame.
         Surface_Draw(s, 30, 20);
         ASSERT_TRUE(Surface_PopTarget());
         Surface_Draw(s, 3, 3);
         Surface_DrawStretched(b, 20, 10, 40, 30, 0xFFFFFF, 1.0f);
       }},
      {"drawn in one frame, sampled in the next",
       [](int32_t s, int32_t b) {
         paint(s, 0x3040FF, 0xFFFF00, 2, 2, 6, 9);
         paint(b, 0x000000, 0xFF00FF, 0, 0, 50, 50);
         nextFrame();
         ASSERT_TRUE(Surface_PushTarget(0, s));
         Surface_Draw(b, -30, -20);
         ASSERT_TRUE(Surface_PopTarget());
         Surface_DrawExt(s, 10, 10, 2.0f, 1.5f, 20.0f, 0xFFFFFF, 0.75f);
         Surface_Draw(b, 30, 0);
       }},
      {"a batch of rectangles larger than one queued piece",
       [](int32_t s, int32_t b) {
         ASSERT_TRUE(Surface_PushTarget(0, b));
         Draw_ClearAlpha(0x000000, 1.0f);
         // One primitive of triangles in colours of their own, more than two pieces and a half
         // even at 16 bytes a vertex: one draw, its vertices queued in three pieces or more. The
         // later rows lie over the earlier ones, so a piece lost or misplaced changes the picture.
         constexpr int kTriangles = int(5 * kGLQueuedPieceBytes / 2 / (3 * 16)) + 1;
         Draw_PrimitiveBegin(kPrimTriangleList, -1);
         for (int i = 0; i < kTriangles; ++i) {
           // Twelve columns and ten rows of 8 pixels cover 96 x 80 of the 100 x 80 surface, then
           // start over on top. Triangle 125 falls in column 5 and row 0, at (40, 0).
           const float x = float(i % 12) * 8, y = float(i / 12 % 10) * 8;
           // The multiplier is odd, so the products stay distinct in their low 24 bits and
           // neighbouring triangles differ in colour. Counting from i + 1 keeps the first one from
           // being black.
           const uint32_t colour = (0x010203u * uint32_t(i + 1)) & 0xFFFFFFu;
           Draw_PrimitiveVertexColour(x, y, colour, 1.0f);
           Draw_PrimitiveVertexColour(x + 7, y, colour, 1.0f);
           Draw_PrimitiveVertexColour(x, y + 7, colour, 1.0f);
         }
         Draw_PrimitiveEnd();
         ASSERT_TRUE(Surface_PopTarget());
         paint(s, 0x00FF00, 0xFF0000, 3, 3, 9, 9);
         Surface_Draw(b, -10, -10);
         Surface_Draw(s, 40, 20);
       }},
      {"written and drawn on after the frame that drew it",
       [](int32_t s, int32_t b) {
         paint(s, 0x000000, 0xFFFFFF, 0, 0, 5, 5);
         paint(b, 0x204060, 0x00FFFF, 5, 5, 20, 20);
         Surface_Draw(b, 0, 0);
         nextFrame();
         std::vector<uint32_t> px(12, 0xFF123456u);
         Texture_WritePixels(px.data(), Surface_GetDeviceTexture(s), 2, 2, 4, 3);
         Texture_WritePixels(px.data(), Surface_GetDeviceTexture(b), 40, 30, 3, 4);
         ASSERT_TRUE(Surface_PushTarget(0, b));
         // Carries the pixels just written to s into b, so the write has to reach the texture
         // before this draw samples it.
         Surface_Draw(s, 1, 1);
         ASSERT_TRUE(Surface_PopTarget());
         Surface_Draw(s, 50, 30);
       }},
  };
  struct Result {
    std::vector<uint8_t> s, b, screen, shown;
    uint32_t pixel = 0;
  };
  const auto run = [&](const Case& c, bool thread, Result* out) {
    // The thread is settled when the device starts, so the switch is set first and the device is
    // then shut down and started anew.
    GLDevice_Switches().driverThread = thread ? 1 : 0;
    Graphics_Shutdown();
    // The shut-down happened in the middle of a frame; the fixture's own flag has to follow before
    // it starts again.
    inFrame_ = false;
    StartSurfaces();
    EXPECT_EQ(GLDevice_UsesDriverThread(device_), thread) << c.name;
    if (thread) {
      // The driver's thread exists: the comparison is not between two runs on one thread.
      int named = 0;
      // Linux lists one directory per thread of the process here, and its comm file holds the
      // thread's name. A name with ":gl" in it counts as the driver's thread.
      for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        named += name.find(":gl") != std::string::npos;
      }
      EXPECT_GE(named, 1) << c.name;
    }
    const int32_t s = Surface_Create(14, 11, -1, 6), b = Surface_Create(100, 80, -1, 6);
    c.ops(s, b);
    out->screen = Read();
    nextFrame();
    // After the frame that drew them ended: what surface_getpixel and buffer_get_surface read.
    out->s = Whole(s);
    out->b = Whole(b);
    out->pixel = OnePixel(b, 31, 21);
    out->shown.assign(size_t(kW) * kH * 4, 0xCD);
    // Asks the device itself, with no texture named, once the frame has ended, whereas the screen
    // above was read while the frame was still open.
    EXPECT_TRUE(device_->ReadPixels(nullptr, 0, 0, kW, kH, out->shown.data()));
    Surface_Free(s, false);
    Surface_Free(b, false);
  };
  for (const Case& c : cases) {
    Result on, off;
    run(c, true, &on);
    run(c, false, &off);
    EXPECT_FALSE(off.s.empty()) << c.name;
    EXPECT_TRUE(on.s == off.s) << c.name;
    EXPECT_TRUE(on.b == off.b) << c.name;
    EXPECT_TRUE(on.screen == off.screen) << c.name;
    EXPECT_TRUE(on.shown == off.shown) << c.name;
    EXPECT_EQ(on.pixel, off.pixel) << c.name;
  }
  // Neither run uses -1, so the choice forced last does not carry over to later tests.
  GLDevice_Switches().driverThread = -1;
  EXPECT_TRUE(errors().empty()) << errors().at(0);
}

TEST(SurfaceNoDevice, FormatSupportFollowsTheFixedRule) {
  // Runs without the fixture, so no device is started and the answer cannot depend on one.
  for (int f : {6, 9, 10, 12, 13, 14, 15}) EXPECT_TRUE(Graphics_CheckFormatSupport(f)) << f;
  for (int f : {0, 7, 11, 16}) EXPECT_FALSE(Graphics_CheckFormatSupport(f)) << f;
}

TEST(PngWrite, ATwoByOneImageReadsBackIdentically) {
  filetest::GameFolders folders;
  // The second pixel is partly transparent and has three different colour bytes, so a lost alpha,
  // swapped channels or colours multiplied by alpha would all show.
  const uint8_t pixels[8] = {255, 0, 0, 255, 10, 20, 30, 40};
  ASSERT_EQ(write_png_file("shots/two.png", pixels, 2, 1), 1);
  const std::string bytes = filetest::GameFolders::Read(folders.save + "/shots/two.png");
  png_image image = {};
  // libpng's simplified API wants the version filled in and the rest zero before the first call.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) << bytes.size();
  EXPECT_EQ(image.width, 2u);
  EXPECT_EQ(image.height, 1u);
  // Looks at the format found in the file, before the next line replaces it with the layout wanted
  // for the output.
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, PNG_FORMAT_FLAG_ALPHA);
  image.format = PNG_FORMAT_RGBA;
  uint8_t back[8] = {};
  // A row stride of 0 means rows packed without gaps, so 2 * 1 * 4 = 8 bytes fill the buffer
  // exactly. No background colour is needed because the output keeps its alpha.
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, back, 0, nullptr));
  EXPECT_EQ(std::memcmp(back, pixels, sizeof back), 0);
  // Null pixels are reported as 0, where a written file gives 1.
  EXPECT_EQ(write_png_file("bad.png", nullptr, 2, 1), 0);
}

}  // namespace

}  // namespace Surface_test
