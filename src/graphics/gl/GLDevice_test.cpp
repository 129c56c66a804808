// The OpenGL device headless over EGL (software rasteriser): start-up, clears, quads and
// textures, programs, errors and loss, static vertex buffers. Every test starts and stops
// graphics itself. Its targets, uploads and multisampling are tested in GLTargets_test.cpp, a
// window in GLDeviceWindow_test.cpp, the shared fixtures are in GLDeviceTestSupport.h.
//
// Sections, in order:
//   fixtures                                both driver records, for every file's device tests
//   start-up without a window system
//   clears                                  colour, depth, stencil, clears sent or saved, viewports
//   quads and textures                      quads copied or drawn, the 2D view, batches of names
//   programs                                built over the presents, celled programs
//   errors and loss                         GL errors reported at once or by a present, device loss
//   static vertex buffers                   repeated records drawn through indices
#include "graphics/gl/GLDeviceTestSupport.h"
#include "graphics/gl/GLCallCounterTestSupport.h"
#include "os/HostWindow.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace GLDevice_test {

namespace {

using gldevicetest::g_errors;
using gldevicetest::g_log;
using gldevicetest::g_surfacesFreed;
using gldevicetest::GraphicsDeviceTest;
using gldevicetest::Identity;
using gldevicetest::kH;
using gldevicetest::kQuad;
using gldevicetest::kW;

// ---------------------------------------------------------------- fixtures

// GraphicsDeviceTest's tests of every file, on both driver records: instantiated once, here.
INSTANTIATE_TEST_SUITE_P(Drivers, GraphicsDeviceTest,
                         ::testing::Values(GLDriverRecord::kSoftware, GLDriverRecord::kHardwareLike),
                         GLDriverRecordName);

// ---------------------------------------------------------------- start-up without a window system

TEST_P(GraphicsDeviceTest, HeadlessDeviceNeverTouchesTheWindowSystem) {
  // A display that does not exist: a device that went to X11 would fail or hang on it.
  const char* old = std::getenv("DISPLAY");
  const std::string saved = old ? old : "";
  setenv("DISPLAY", ":93", 1);
  StartHeadless();
  if (old) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");
  EXPECT_EQ(device_->Kind(), GpuDeviceKind::kOpenGLHeadless);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  // Which device, by its renderer string, in one start-up line.
  const std::string expected = std::string("OpenGL: Using ") + (device_->IsSoftware() ? "software" : "hardware") +
                               " device (" + device_->RendererName() + ")\n";
  EXPECT_NE(g_log.find(expected), std::string::npos) << g_log;
  EXPECT_TRUE(Display_IsDeviceReady());
  EXPECT_EQ(Display_GetSwapChainWidth(), kW);
  EXPECT_EQ(device_->BackBufferHeight(), kH);
}

TEST_P(GraphicsDeviceTest, WithoutADisplayNoWindowIsOpened) {
  const char* old = std::getenv("DISPLAY");
  const char* oldWayland = std::getenv("WAYLAND_DISPLAY");
  const std::string saved = old ? old : "", savedWayland = oldWayland ? oldWayland : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_FALSE(Host_HasDisplay());
  EXPECT_EQ(HostWindow_Create("none", 32, 32, kHostWindowOpenGL), nullptr);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  StartHeadless();
  EXPECT_EQ(device_->Kind(), GpuDeviceKind::kOpenGLHeadless);
  if (old) setenv("DISPLAY", saved.c_str(), 1);
  if (oldWayland) setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
}

// ---------------------------------------------------------------- clears

TEST_P(GraphicsDeviceTest, ClearWithAColourWordReadsBackAsItsBytes) {
  StartHeadless();
  const uint32_t words[] = {0x80402010u, 0xFF0000FFu, 0x00FFFFFFu, 0xFFFFFFFFu, 0x00000000u, 0x7F01FE02u};
  for (uint32_t word : words) {
    ASSERT_TRUE(Start_Frame());
    EXPECT_EQ(RenderTarget_Get(0), Texture_GetScreenTarget());
    Graphics_Clear(word, 1.0f, 1);
    const auto px = Read(Texture_GetScreenTarget(), kW, kH);
    for (int i = 0; i < kW * kH; ++i) {
      ASSERT_EQ(px[i * 4 + 0], word & 0xFF) << std::hex << word;
      ASSERT_EQ(px[i * 4 + 1], (word >> 8) & 0xFF);
      ASSERT_EQ(px[i * 4 + 2], (word >> 16) & 0xFF);
      ASSERT_EQ(px[i * 4 + 3], word >> 24);
    }
    ASSERT_TRUE(End_Frame(true));
    // Presenting copied the frame to the back buffer unchanged.
    const auto back = Read(nullptr, kW, kH);
    EXPECT_EQ(At(back, kW, 0, 0), word);
    EXPECT_EQ(At(back, kW, kW - 1, kH - 1), word);
  }
}

// A clear of what the target already holds everywhere sends nothing; any draw, upload or clear
// of other values in between, or a clear of another part, makes the next clear go again.
TEST_P(GraphicsDeviceTest, AClearOfWhatTheTargetHoldsSendsNothing) {
  StartHeadless();
  DeviceTexture* t = MakeTarget(16, 8);
  ASSERT_NE(t, nullptr);
  GpuTexture* const colour[4] = {t->gpu, nullptr, nullptr, nullptr};
  device_->SetRenderTargets(colour, t->gpu);
  device_->SetViewport({0, 0, 16, 8});
  const float clear[4] = {0, 0, 0, 0}, blue[4] = {0, 0, 1, 1};
  const uint32_t white = 0xFFFFFFFFu;
  const GpuRect corner = {0, 0, 2, 2};
  const GpuQuadVertex quad[4] = {{-1, 1, 0, 0, 0, white}, {1, 1, 0, 1, 0, white}, {-1, -1, 0, 0, 1, white},
                                 {1, -1, 0, 1, 1, white}};
  enum Op { kClear, kClearBlue, kClearCorner, kDraw, kUpload, kDepthOnly };
  const struct Step {
    Op op;
    bool sent;                // whether the step's clear reaches GL
    uint32_t topLeft, other;  // the texels after it
  } steps[] = {
      {kClear, true, 0, 0},                 {kClear, false, 0, 0},
      {kDepthOnly, true, 0, 0},             {kDepthOnly, false, 0, 0},
      {kClearBlue, true, 0xFFFF0000u, 0xFFFF0000u}, {kClear, true, 0, 0},
      {kClearCorner, true, 0xFFFF0000u, 0}, {kClear, true, 0, 0},
      {kDraw, false, white, white},         {kClear, true, 0, 0},
      {kUpload, false, 0x11223344u, 0},     {kClear, true, 0, 0},
  };
  const uint32_t texel = 0x11223344u;
  Matrix identity;
  Matrix_Identity(&identity);
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    GLCallCounter counter;
    switch (s.op) {
      case kClear: device_->Clear(kGpuClearColour | kGpuClearDepth | kGpuClearStencil, clear, 1.0f, 0, nullptr); break;
      case kClearBlue: device_->Clear(kGpuClearColour, blue, 1.0f, 0, nullptr); break;
      case kClearCorner: device_->Clear(kGpuClearColour, blue, 1.0f, 0, &corner); break;
      case kDraw: device_->DrawQuad(quad, nullptr, identity); break;
      case kUpload: ASSERT_TRUE(device_->UploadPixels(t->gpu, 0, 0, 1, 1, &texel)); break;
      case kDepthOnly: device_->Clear(kGpuClearDepth, nullptr, 0.25f, 0, nullptr); break;
    }
    const bool clears = s.op != kDraw && s.op != kUpload;
    // Outside a cell, a clear of the depth alone is kept back while the depth buffer has no
    // storage (it is given storage when first used).
    const bool keptBack = !InCells() && s.op == kDepthOnly;
    if (clears) {
      EXPECT_EQ(counter.Of({"glClear"}).empty(), !s.sent || keptBack) << "step " << i;
    }
    const auto px = Read(t, 16, 8);
    EXPECT_EQ(At(px, 16, 0, 0), s.topLeft) << "step " << i;
    EXPECT_EQ(At(px, 16, 9, 5), s.other) << "step " << i;
  }
  float depth = -1;
  ASSERT_TRUE(device_->ReadDepth(t->gpu, 3, 3, &depth));
  EXPECT_EQ(depth, 1.0f);
  device_->SetRenderTargets(nullptr, nullptr);
}

// A whole clear to the colour a target holds outside a few rectangles clears the colour in those
// alone (and the depth whole): the same bytes as a clear of everything; a clear of another colour,
// or of a target holding something nearly everywhere, goes whole.
TEST_P(GraphicsDeviceTest, AClearOfAFewRectanglesOfContentGivesTheWholeClearsBytes) {
  StartHeadless();
  DeviceTexture* t = MakeTarget(kW, kH);
  ASSERT_NE(t, nullptr);
  const float clear[4] = {0, 0, 0, 0}, blue[4] = {0, 0, 1, 1};
  const struct Case {
    const char* name;
    std::vector<GpuRect> drawn;
    const float* to;
    // Sent by the clear after the uploads; outside a cell the depth is not among them, its clear
    // kept back while its buffer has no storage (it is given storage when first used).
    int glClears, ownGlClears;
  } cases[] = {
      {"one rectangle", {{20, 10, 8, 6}}, clear, 2, 1},
      {"two at opposite corners", {{0, 0, 4, 4}, {kW - 4, kH - 4, 4, 4}}, clear, 3, 2},
      {"two overlapping", {{10, 10, 10, 10}, {15, 15, 10, 10}}, clear, 2, 1},
      {"nearly everything", {{0, 0, kW, kH - 8}}, clear, 1, 1},
      {"another colour", {{20, 10, 8, 6}}, blue, 1, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> pictures[2];
    float depths[2][3] = {};
    for (int on = 0; on < 2; ++on) {
      GLDevice_Switches().scissoringToContent = on == 1;
      GpuTexture* const colour[4] = {t->gpu, nullptr, nullptr, nullptr};
      device_->SetRenderTargets(colour, t->gpu);
      device_->SetViewport({0, 0, kW, kH});
      device_->Clear(kGpuClearColour | kGpuClearDepth, clear, 0.25f, 0, nullptr);
      for (const GpuRect& r : c.drawn) {
        const std::vector<uint32_t> texels(size_t(r.width) * size_t(r.height), 0xFF3366AAu);
        ASSERT_TRUE(device_->UploadPixels(t->gpu, r.x, r.y, r.width, r.height, texels.data()));
      }
      GLCallCounter counter;
      device_->Clear(kGpuClearColour | kGpuClearDepth, c.to, 1.0f, 0, nullptr);
      const std::string sent = counter.Of({"glClear"});
      if (on) {
        EXPECT_EQ(sent, "glClear " + std::to_string(InCells() ? c.glClears : c.ownGlClears) + "; ") << c.name;
      }
      pictures[on] = Read(t, kW, kH);
      const int at[3][2] = {{0, 0}, {22, 12}, {kW - 1, kH - 1}};
      for (int k = 0; k < 3; ++k) ASSERT_TRUE(device_->ReadDepth(t->gpu, at[k][0], at[k][1], &depths[on][k]));
      device_->SetRenderTargets(nullptr, nullptr);
    }
    GLDevice_Switches().scissoringToContent = true;
    EXPECT_EQ(pictures[1], pictures[0]) << c.name;
    EXPECT_EQ(At(pictures[1], kW, 22, 12), c.to == blue ? 0xFFFF0000u : 0u) << c.name;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(depths[1][k], depths[0][k]) << c.name;
      EXPECT_EQ(depths[1][k], 1.0f) << c.name;
    }
  }
}

TEST_P(GraphicsDeviceTest, DepthAndStencilClears) {
  StartHeadless();
  DeviceTexture* target = MakeTarget(32, 16);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(RenderTarget_Set(0, target));
  GR_D3D_SetViewport(0, 0, 32, 16);
  const float none[4] = {0, 0, 0, 0};
  device_->Clear(kGpuClearDepth | kGpuClearStencil, none, 0.25f, 7, nullptr);
  float depth = 0;
  uint8_t stencil = 0;
  ASSERT_TRUE(device_->ReadDepth(target->gpu, 3, 3, &depth));
  ASSERT_TRUE(device_->ReadStencil(target->gpu, 3, 3, &stencil));
  EXPECT_NEAR(depth, 0.25f, 1e-5f);
  EXPECT_EQ(stencil, 7);

  // Colour alone leaves depth and stencil.
  Graphics_Clear(0xFF00FF00u, 0.5f, 1);
  ASSERT_TRUE(device_->ReadDepth(target->gpu, 3, 3, &depth));
  EXPECT_NEAR(depth, 0.25f, 1e-5f);

  // The whole target: depth 1.0 whatever was passed, stencil 0, colour untouched.
  Graphics_Clear(0, 0.5f, 2);
  ASSERT_TRUE(device_->ReadDepth(target->gpu, 31, 15, &depth));
  ASSERT_TRUE(device_->ReadStencil(target->gpu, 31, 15, &stencil));
  EXPECT_NEAR(depth, 1.0f, 1e-6f);
  EXPECT_EQ(stencil, 0);
  EXPECT_EQ(At(Read(target, 32, 16), 32, 5, 5), 0xFF00FF00u);

  // Stencil alone.
  device_->Clear(kGpuClearStencil, none, 0, 9, nullptr);
  Graphics_Clear(0, 0.5f, 4);
  ASSERT_TRUE(device_->ReadStencil(target->gpu, 0, 0, &stencil));
  EXPECT_EQ(stencil, 0);

  // A viewport inside the target: depth takes the value passed, only there.
  GR_D3D_SetViewport(4, 2, 8, 4);
  Graphics_Clear(0, 0.75f, 2);
  ASSERT_TRUE(device_->ReadDepth(target->gpu, 5, 3, &depth));
  EXPECT_NEAR(depth, 0.75f, 1e-5f);
  ASSERT_TRUE(device_->ReadDepth(target->gpu, 20, 10, &depth));
  EXPECT_NEAR(depth, 1.0f, 1e-6f);
  EXPECT_GE(Graphics_GetClearCount(), 4);
}

TEST_P(GraphicsDeviceTest, PartialViewportClearTouchesOnlyTheViewport) {
  StartHeadless();
  ASSERT_TRUE(Start_Frame());
  Graphics_Clear(0xFF0000FFu, 1.0f, 7);
  Graphics_SetViewport(8, 4, 16, 8);  // from the top-left, as Direct3D counts
  Graphics_Clear(0xFFFF0000u, 1.0f, 1);
  const auto px = Read(Texture_GetScreenTarget(), kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool inside = x >= 8 && x < 24 && y >= 4 && y < 12;
      ASSERT_EQ(At(px, kW, x, y), inside ? 0xFFFF0000u : 0xFF0000FFu) << x << "," << y;
    }
  // The clear opened the scissor only for itself: a full viewport clears everything again.
  Graphics_SetViewport(0, 0, kW, kH);
  Graphics_Clear(0xFF00FF00u, 1.0f, 1);
  EXPECT_EQ(At(Read(Texture_GetScreenTarget(), kW, kH), kW, 10, 5), 0xFF00FF00u);
  End_Frame(false);
}

TEST_P(GraphicsDeviceTest, TwoColourTargetsAreBothClearedInsideTheViewport) {
  StartHeadless();
  DeviceTexture* a = MakeTarget(16, 16);
  DeviceTexture* b = MakeTarget(16, 16);
  ASSERT_TRUE(RenderTarget_Set(0, a));
  ASSERT_TRUE(RenderTarget_Set(1, b));
  GR_D3D_SetViewport(0, 0, 16, 16);
  Graphics_Clear(0xFF111111u, 1.0f, 1);
  GR_D3D_SetViewport(0, 0, 8, 8);
  Graphics_Clear(0xFF222222u, 1.0f, 1);
  for (DeviceTexture* t : {a, b}) {
    const auto px = Read(t, 16, 16);
    EXPECT_EQ(At(px, 16, 2, 2), 0xFF222222u);
    EXPECT_EQ(At(px, 16, 12, 12), 0xFF111111u);
  }
}

// ---------------------------------------------------------------- quads and textures

// A quad laying a texture texel for texel over the whole back buffer is sent as a copy of the
// texels; every quad gives the back buffer the pixels it gives a target of the same size (where
// it is always drawn), and only the whole, white, unflipped one is copied.
TEST_P(GraphicsDeviceTest, AQuadCopiedToTheBackBufferGivesTheQuadsPixels) {
  StartHeadless();
  std::vector<uint8_t> pattern(size_t(kW) * kH * 4);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i * 7 + i / 256 * 13);
  for (size_t i = 3; i < pattern.size(); i += 64) pattern[i] = 0;  // texels wholly transparent too
  DeviceTexture* whole = DeviceTexture_Create(kW, kH, 1, 0, 6);
  DeviceTexture* half = DeviceTexture_Create(kW / 2, kH / 2, 1, 0, 6);
  ASSERT_TRUE(whole && half);
  made_.push_back(whole);
  made_.push_back(half);
  ASSERT_TRUE(Graphics::CopySurface(whole, 0, 0, kW, kH, pattern.data(), pattern.size(), 6));
  ASSERT_TRUE(Graphics::CopySurface(half, 0, 0, kW / 2, kH / 2, pattern.data(), pattern.size() / 4, 6));
  DeviceTexture* reference = MakeTarget(kW, kH);
  ASSERT_NE(reference, nullptr);
  const uint32_t white = 0xFFFFFFFFu, tint = 0x80FFC0FFu;
  struct Case {
    const char* name;
    DeviceTexture* texture;
    GpuRect viewport;
    bool copied;
    GpuQuadVertex quad[4];
  };
  // The device's clip space has its origin at the top left and depth from zero to one.
  const Case cases[] = {
      {"whole, white, unflipped", whole, {0, 0, kW, kH}, true,
       {{-1, -1, 0, 0, 1, white}, {-1, 1, 0, 0, 0, white}, {1, -1, 0, 1, 1, white}, {1, 1, 0, 1, 0, white}}},
      {"the other diagonal", whole, {0, 0, kW, kH}, true,
       {{1, -1, .5f, 1, 1, white}, {1, 1, .5f, 1, 0, white}, {-1, -1, .5f, 0, 1, white}, {-1, 1, .5f, 0, 0, white}}},
      {"rows flipped", whole, {0, 0, kW, kH}, false,
       {{-1, -1, 0, 0, 0, white}, {-1, 1, 0, 0, 1, white}, {1, -1, 0, 1, 0, white}, {1, 1, 0, 1, 1, white}}},
      {"tinted", whole, {0, 0, kW, kH}, false,
       {{-1, -1, 0, 0, 1, tint}, {-1, 1, 0, 0, 0, tint}, {1, -1, 0, 1, 1, tint}, {1, 1, 0, 1, 0, tint}}},
      {"a strip folded onto one diagonal", whole, {0, 0, kW, kH}, false,
       {{-1, -1, 0, 0, 1, white}, {1, 1, 0, 1, 0, white}, {-1, -1, 0, 0, 1, white}, {1, 1, 0, 1, 0, white}}},
      {"the left half", whole, {0, 0, kW, kH}, false,
       {{-1, -1, 0, 0, 1, white}, {-1, 1, 0, 0, 0, white}, {0, -1, 0, 0.5f, 1, white}, {0, 1, 0, 0.5f, 0, white}}},
      {"beyond the far plane", whole, {0, 0, kW, kH}, false,
       {{-1, -1, 2, 0, 1, white}, {-1, 1, 2, 0, 0, white}, {1, -1, 2, 1, 1, white}, {1, 1, 2, 1, 0, white}}},
      {"before the near plane", whole, {0, 0, kW, kH}, false,
       {{-1, -1, -1, 0, 1, white}, {-1, 1, -1, 0, 0, white}, {1, -1, -1, 1, 1, white}, {1, 1, -1, 1, 0, white}}},
      {"a smaller texture stretched", half, {0, 0, kW, kH}, false,
       {{-1, -1, 0, 0, 1, white}, {-1, 1, 0, 0, 0, white}, {1, -1, 0, 1, 1, white}, {1, 1, 0, 1, 0, white}}},
      {"a part of the viewport", whole, {8, 4, kW / 2, kH / 2}, false,
       {{-1, -1, 0, 0, 1, white}, {-1, 1, 0, 0, 0, white}, {1, -1, 0, 1, 1, white}, {1, 1, 0, 1, 0, white}}},
  };


  Matrix identity;
  Matrix_Identity(&identity);
  const float ground[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GpuTexture* into[4] = {reference->gpu, nullptr, nullptr, nullptr};
    device_->SetRenderTargets(into, reference->gpu);
    device_->SetViewport({0, 0, kW, kH});
    device_->Clear(kGpuClearColour, ground, 1.0f, 0, nullptr);
    device_->SetViewport(c.viewport);
    device_->DrawQuad(c.quad, c.texture->gpu, identity);
    const auto drawn = Read(reference, kW, kH);
    GpuTexture* none[4] = {};
    device_->SetRenderTargets(none, nullptr);
    device_->SetViewport({0, 0, kW, kH});
    device_->Clear(kGpuClearColour, ground, 1.0f, 0, nullptr);
    device_->SetViewport(c.viewport);
    GLCallCounter calls;
    device_->DrawQuad(c.quad, c.texture->gpu, identity);
    EXPECT_EQ(calls.Of({"glBlitFramebuffer", "glDrawArrays"}), c.copied ? "glBlitFramebuffer 1; " : "glDrawArrays 1; ");
    EXPECT_TRUE(Read(nullptr, kW, kH) == drawn);
  }
  EXPECT_TRUE(g_errors.empty()) << g_errors.front();
  // The screen target's own blit is such a copy.
  ASSERT_TRUE(Graphics::CopySurface(Texture_GetScreenTarget(), 0, 0, kW, kH, pattern.data(), pattern.size(), 6));
  GLCallCounter calls;
  ASSERT_TRUE(Graphics_BlitScreenTarget());
  EXPECT_EQ(calls.Of({"glBlitFramebuffer", "glDrawArrays"}), "glBlitFramebuffer 1; ");
  EXPECT_TRUE(Read(nullptr, kW, kH) == Read(Texture_GetScreenTarget(), kW, kH));
}

TEST_P(GraphicsDeviceTest, TwoDimensionalViewDrawsWithTopRowFirst) {
  StartHeadless();
  ASSERT_TRUE(Start_Frame());
  Graphics_Clear(0xFF000000u, 1.0f, 7);
  Graphics_SetViewArea(0, 0, kW, kH, 0);
  // A quad over the top-left quarter of the room.
  const uint32_t red = 0xFF0000FFu;
  const GpuQuadVertex quad[4] = {
      {0, 0, 0, 0, 0, red}, {kW / 2, 0, 0, 0, 0, red}, {0, kH / 2, 0, 0, 0, red}, {kW / 2, kH / 2, 0, 0, 0, red}};
  device_->DrawQuad(quad, nullptr, Graphics_GetViewProjection());
  const auto px = Read(Texture_GetScreenTarget(), kW, kH);
  EXPECT_EQ(At(px, kW, 1, 1), red);
  EXPECT_EQ(At(px, kW, kW / 2 - 1, kH / 2 - 1), red);
  EXPECT_EQ(At(px, kW, kW / 2 + 1, 1), 0xFF000000u);
  EXPECT_EQ(At(px, kW, 1, kH / 2 + 1), 0xFF000000u);
  End_Frame(false);
}

TEST_P(GraphicsDeviceTest, SingleLevelTexturesSample) {
  StartHeadless();
  DeviceTexture* tex = DeviceTexture_Create(2, 2, 1, 0, 6);
  ASSERT_NE(tex, nullptr);
  made_.push_back(tex);
  const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  ASSERT_TRUE(Graphics::CopySurface(tex, 0, 0, 2, 2, pixels, sizeof(pixels), 6));
  EXPECT_FALSE(Graphics::CopySurface(tex, 0, 0, 2, 2, pixels, 15, 6));  // too little data
  EXPECT_FALSE(Graphics::CopySurface(tex, 0, 0, 2, 2, pixels, sizeof(pixels), 9));
  DeviceTexture* target = MakeTarget(2, 2);
  ASSERT_TRUE(RenderTarget_Set(0, target));
  GR_D3D_SetViewport(0, 0, 2, 2);
  const Matrix identity = Identity();
  device_->DrawQuad(kQuad, tex->gpu, identity);
  const auto px = Read(target, 2, 2);
  EXPECT_EQ(std::memcmp(px.data(), pixels, sizeof(pixels)), 0);
}

// Textures and targets take GL names made a batch at a time and storage in one call: past
// several batches each still samples and holds its own pixels (a mipped texture its levels), and
// making targets sends none of the calls that wait for the driver's queued work but the
// batches' own.
TEST_P(GraphicsDeviceTest, TexturesAndTargetsPastSeveralBatchesOfNamesKeepTheirOwnPixels) {
  StartHeadless();
  uint64_t before[kGLEntryCount];
  std::memcpy(before, g_glCalls, sizeof before);
  const auto made = [&](GLEntry e) { return g_glCalls[e] - before[e]; };
  std::vector<DeviceTexture*> targets;
  for (int i = 0; i < 150; ++i) {
    DeviceTexture* t = i % 3 ? MakeTarget(2, 2) : DeviceTexture_Create(2, 2, 1, kTextureCreateRenderTarget, 6);
    if (i % 3 == 0 && t) made_.push_back(t);
    ASSERT_NE(t, nullptr) << i;
    targets.push_back(t);
  }
  EXPECT_LE(made(kGLEntry_glGenTextures), 3u);  // 150 names, 64 a batch
  EXPECT_LE(made(kGLEntry_glGenRenderbuffers), 2u);
  EXPECT_EQ(made(kGLEntry_glGetIntegerv), 0u);
  EXPECT_EQ(made(kGLEntry_glGetError), 0u);
  std::vector<DeviceTexture*> textures;
  for (int i = 0; i < 150; ++i) {
    DeviceTexture* tex = DeviceTexture_Create(2, 2, 1, 0, 6);
    ASSERT_NE(tex, nullptr) << i;
    made_.push_back(tex);
    const uint8_t v = static_cast<uint8_t>(i);
    const uint8_t pixels[16] = {v, 1, 2, 255, v, 3, 4, 255, v, 5, 6, 255, v, 7, 8, 255};
    ASSERT_TRUE(Graphics::CopySurface(tex, 0, 0, 2, 2, pixels, sizeof(pixels), 6));
    textures.push_back(tex);
  }
  const Matrix identity = Identity();
  for (int i = 0; i < 150; ++i) {
    ASSERT_TRUE(RenderTarget_Set(0, targets[size_t(i)]));
    GR_D3D_SetViewport(0, 0, 2, 2);
    device_->DrawQuad(kQuad, textures[size_t(i)]->gpu, identity);
  }
  for (int i = 0; i < 150; ++i) {
    const auto px = Read(targets[size_t(i)], 2, 2);
    EXPECT_EQ(At(px, 2, 0, 0), 0xFF020100u | uint32_t(i)) << i;
    EXPECT_EQ(At(px, 2, 1, 1), 0xFF080700u | uint32_t(i)) << i;
  }
  RenderTarget_Reset();
  // A mipped texture: each level made by the one storage call takes its own upload.
  DeviceTexture* mipped = DeviceTexture_Create(4, 4, 0, kTextureCreateWantsMips, 6);
  ASSERT_NE(mipped, nullptr);
  made_.push_back(mipped);
  ASSERT_TRUE(Texture_EnsureDevice(mipped, true, 2, nullptr, 0, 0));
  EXPECT_EQ(mipped->mipLevels, 3);
  EXPECT_TRUE(g_errors.empty()) << g_errors.front();
}

// ---------------------------------------------------------------- programs

// A device prepared for a scene builds its own programs over the presents that follow, one a
// present, with and without the driver's GL thread, and none again when prepared once more.
TEST_P(GraphicsDeviceTest, APreparedDeviceBuildsItsProgramsOneAPresent) {
  for (int thread : {1, 0}) {
    SCOPED_TRACE(thread);
    GLDevice_Switches().driverThread = thread;
    StartHeadless();
    GLCallCounter calls;
    for (int round = 0; round < 2; ++round) {
      device_->PrepareForScene();
      uint64_t links = 0;
      for (int frame = 0; frame < 20; ++frame) {
        const uint64_t before = g_glCalls[kGLEntry_glLinkProgram];
        ASSERT_TRUE(Start_Frame());
        ASSERT_TRUE(End_Frame(true));
        const uint64_t made = g_glCalls[kGLEntry_glLinkProgram] - before;
        EXPECT_LE(made, 1u) << frame;
        links += made;
      }
      EXPECT_EQ(links, round == 0 ? uint64_t(kGpuShaderCount) * 4 : 0u);
    }
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();
    Graphics_Shutdown();
  }
  GLDevice_Switches().driverThread = -1;
}

// A user program gets a celled program beside it only where small targets draw into the cell
// atlas: linked twice on the software record, once on the hardware-like one.
TEST_P(GraphicsDeviceTest, AProgramIsLinkedTwiceOnlyWhereCellsAreUsed) {
  ASSERT_NO_FATAL_FAILURE(StartHeadless());
  const char* vertex =
      "#version 330 core\nin vec3 in_Position;\nout vec2 v_uv;\n"
      "void main() {\n  gl_Position = vec4(in_Position, 1.0);\n  v_uv = in_Position.xy;\n}\n";
  const char* fragment =
      "#version 330 core\nuniform sampler2D gm_BaseTexture;\nin vec2 v_uv;\nout vec4 out_Colour;\n"
      "void main() {\n  out_Colour = texture(gm_BaseTexture, v_uv);\n}\n";
  const GpuProgramInput inputs[] = {{"in_Position", 1, 0}};
  const GpuProgramBinding samplers[] = {{"gm_BaseTexture", 0}};
  const GpuProgramDesc desc = {vertex, fragment, inputs, 1, nullptr, 0, samplers, 1};
  GLCallCounter calls;
  const int program = device_->CreateProgram(desc, nullptr, 0);
  ASSERT_GT(program, 0);
  EXPECT_EQ(calls.Of({"glLinkProgram"}), InCells() ? "glLinkProgram 2; " : "glLinkProgram 1; ");
  device_->ReleaseProgram(program);
  EXPECT_TRUE(g_errors.empty()) << g_errors.front();
}

// ---------------------------------------------------------------- errors and loss

TEST_P(GraphicsDeviceTest, AGLErrorIsOneLineAndNoCrash) {
  StartHeadless();
  GLDevice_ProvokeError(device_);
  device_->CheckErrors("glBindTexture", "/some/where/GLDevice.cpp", 42);
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_NE(g_errors[0].find("OpenGL call failed: error 0x500 in glBindTexture at line 42 in file GLDevice.cpp"),
            std::string::npos)
      << g_errors[0];
  EXPECT_EQ(g_errors[0].find('\n'), std::string::npos);
  // The same failure again is not reported again; drawing goes on.
  GLDevice_ProvokeError(device_);
  device_->CheckErrors("glBindTexture", "GLDevice.cpp", 42);
  EXPECT_EQ(g_errors.size(), 1u);
  ASSERT_TRUE(Start_Frame());
  Graphics_Clear(0xFF445566u, 1.0f, 7);
  EXPECT_TRUE(End_Frame(true));
  EXPECT_EQ(At(Read(nullptr, kW, kH), kW, 3, 3), 0xFF445566u);
}

// With the driver's GL thread a draw-time call is not checked at once, nor is each headless
// present (each check waits for all queued work): an error made among such calls is still
// reported, once, by a present within 60 frames, naming the first call since the last check;
// without the thread the next call reports it.
TEST_P(GraphicsDeviceTest, ErrorsAmongUncheckedDrawsAreReportedByAPresent) {
  const struct {
    int thread;
    const char* by;
    bool since;
  } cases[] = {{1, "OpenGL call failed: error 0x500 in Present at line ", true},
               {0, "OpenGL call failed: error 0x500 in ", false}};
  for (const auto& c : cases) {
    GLDevice_Switches().driverThread = c.thread;
    StartHeadless();
    EXPECT_EQ(GLDevice_UsesDriverThread(device_), c.thread == 1);
    ASSERT_TRUE(Start_Frame());
    Graphics_Clear(0xFF112233u, 1.0f, 7);
    device_->CheckErrors("start", __FILE__, __LINE__);  // nothing failed before
    GLDevice_ProvokeError(device_);
    Graphics_Clear(0xFF445566u, 1.0f, 7);
    EXPECT_TRUE(End_Frame(true));
    int frames = 1;
    for (; g_errors.empty() && frames < 60; ++frames) {
      ASSERT_TRUE(Start_Frame());
      EXPECT_TRUE(End_Frame(true));
    }
    ASSERT_EQ(g_errors.size(), 1u) << c.thread;
    EXPECT_TRUE(c.thread || frames == 1) << frames;
    EXPECT_EQ(g_errors[0].find(c.by), 0u) << g_errors[0];
    EXPECT_EQ(g_errors[0].find(" (or in a call since ") != std::string::npos, c.since) << g_errors[0];
    EXPECT_EQ(At(Read(nullptr, kW, kH), kW, 3, 3), 0xFF445566u);
    Graphics_Shutdown();
    g_errors.clear();
  }
  GLDevice_Switches().driverThread = -1;
}

TEST_P(GraphicsDeviceTest, DeviceLossRebuildsTheDeviceAndFreesSurfaces) {
  StartHeadless();
  DeviceTexture* surface = DeviceTexture_Create(8, 8, 1, kTextureCreateRenderTarget, 6);
  ASSERT_NE(surface, nullptr);
  made_.push_back(surface);
  ASSERT_TRUE(Start_Frame());
  GLDevice_SimulateLoss(device_);
  ASSERT_TRUE(End_Frame(true));
  EXPECT_NE(g_log.find("device lost"), std::string::npos);
  EXPECT_EQ(g_surfacesFreed, 1);
  EXPECT_TRUE(Display_IsDeviceReady());
  device_ = Display_GetDevice();
  ASSERT_NE(device_, nullptr);
  ASSERT_NE(Texture_GetScreenTarget(), nullptr);
  EXPECT_EQ(surface->gpu, nullptr);  // made again on demand
  ASSERT_TRUE(Start_Frame());
  Graphics_Clear(0xFF0A0B0Cu, 1.0f, 7);
  ASSERT_TRUE(End_Frame(true));
  EXPECT_EQ(At(Read(nullptr, kW, kH), kW, 0, 0), 0xFF0A0B0Cu);
  EXPECT_TRUE(Texture_EnsureDeviceResource(surface));
}

// ---------------------------------------------------------------- static vertex buffers

// A static buffer whose vertex records repeat keeps each once and is drawn through indices: the
// same bytes as the records drawn as they lie, whole or in runs (one running past the end), in
// lists of triangles or lines or a strip, solid or wireframe, with the driver's thread or without. Records
// that barely repeat stay as they are.
TEST_P(GraphicsDeviceTest, StaticBuffersOfRepeatedVerticesDrawTheirPlainBytesThroughIndices) {
  struct Record {
    float x, y, z;
    uint32_t colour;
  };
  // A grid of cells over the rectangle, each cell two triangles (or four edges) whose corners are
  // the grid's points: every point repeated by its neighbouring cells. Turned, every other cell's
  // triangles wind the other way.
  const auto point = [](int columns, int rows, int i, int j) {
    return Record{2 + 60 * float(i) / float(columns), 3 + 42 * float(j) / float(rows), 0,
                  0xFF000000u | (uint32_t(i * 37 + j * 11) & 0xFFu) | (uint32_t(i * 5 + j * 97) & 0xFFu) << 8 |
                      (uint32_t(i * j * 3 + 40) & 0xFFu) << 16};
  };
  const auto grid = [&](int columns, int rows, bool edges, bool turned = false) {
    const auto corner = [&](int i, int j) { return point(columns, rows, i, j); };
    std::vector<Record> out;
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < columns; ++i) {
        const Record a = corner(i, j), b = corner(i + 1, j), c = corner(i, j + 1), d = corner(i + 1, j + 1);
        if (edges) out.insert(out.end(), {a, b, b, d, d, c, c, a});
        else if (turned && (i + j) % 2) out.insert(out.end(), {a, c, b, c, d, b});
        else out.insert(out.end(), {a, b, c, c, b, d});
      }
    return out;
  };
  // The grid's rows as one strip, each row joined to the next by a repeated point at either side.
  const auto strip = [&](int columns, int rows) {
    std::vector<Record> out;
    for (int j = 0; j < rows; ++j) {
      if (j > 0) out.push_back(point(columns, rows, 0, j));
      for (int i = 0; i <= columns; ++i) out.insert(out.end(), {point(columns, rows, i, j), point(columns, rows, i, j + 1)});
      if (j + 1 < rows) out.push_back(point(columns, rows, columns, j + 1));
    }
    return out;
  };
  // Triangles of their own corners, but for `reused` of every eight, which repeat an earlier one's.
  const auto scattered = [](int triangles, int reused) {
    std::vector<Record> out;
    for (int t = 0; t < triangles; ++t) {
      if (t % 8 < reused && t >= 8) {
        out.insert(out.end(), out.begin() + (t - 8) * 3, out.begin() + (t - 8) * 3 + 3);
        continue;
      }
      const float x = float(t * 13 % 60), y = float(t * 7 % 44);
      const uint32_t c = 0xFF000000u | uint32_t(t) * 0x0A1B2Cu;
      out.insert(out.end(), {Record{x, y, 0, c}, Record{x + 9, y + 2, 0, c ^ 0xFFu}, Record{x + 3, y + 8, 0, c ^ 0xFF00u}});
    }
    return out;
  };
  const struct Case {
    const char* name;
    std::vector<Record> records;
    int topology, fillMode, cullMode;
    std::vector<int> firsts, counts;
    bool indexed;
  } cases[] = {
      {"a grid, whole", grid(8, 6, false), kGpuTriangleList, 0, 0, {0}, {288}, true},
      {"a grid in runs, the last past the end", grid(8, 6, false), kGpuTriangleList, 0, 0,
       {6, 96, 270}, {60, 36, 1000}, true},
      {"a grid, wireframe", grid(5, 4, false), kGpuTriangleList, 1, 0, {0}, {120}, true},
      {"a grid, clockwise triangles culled", grid(5, 4, false, true), kGpuTriangleList, 0, 1, {0}, {120}, true},
      {"a grid's rows as one strip", strip(7, 5), kGpuTriangleStrip, 0, 0, {0}, {88}, true},
      {"a grid's edges in runs", grid(6, 5, true), kGpuLineList, 0, 0, {0, 64}, {40, 120}, true},
      {"more distinct corners than short indices hold", grid(256, 257, false), kGpuTriangleList, 0, 0,
       {0, 300000}, {120000, 100000}, true},
      {"no record repeated", scattered(40, 0), kGpuTriangleList, 0, 0, {0}, {120}, false},
      {"a tenth of the triangles repeated", scattered(40, 1), kGpuTriangleList, 0, 0, {0}, {120}, false},
      {"three tenths of the triangles repeated", scattered(40, 3), kGpuTriangleList, 0, 0, {0, 60}, {30, 60}, true},
  };
  const char* vertex =
      "#version 330 core\nin vec3 in_Position;\nin vec4 in_Colour;\nout vec4 v_colour;\n"
      "void main() {\n  gl_Position = vec4(in_Position.x / 32.0 - 1.0, 1.0 - in_Position.y / 24.0, 0.0, 1.0);\n"
      "  v_colour = in_Colour;\n}\n";
  const char* fragment =
      "#version 330 core\nin vec4 v_colour;\nout vec4 out_Colour;\nvoid main() {\n  out_Colour = v_colour;\n}\n";
  const GpuProgramInput inputs[] = {{"in_Position", 1, 0}, {"in_Colour", 2, 0}};
  const GpuVertexElement layout[] = {{3, 1, 0, 0, 0}, {5, 2, 0, 0, 12}};
  constexpr int kKind = 16;
  const float ground[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  uint64_t serial = 0x5EED0000u;
  for (int thread : {1, 0}) {
    SCOPED_TRACE(thread);
    ASSERT_NO_FATAL_FAILURE(StartPrepared(thread));
    const GpuProgramDesc desc = {vertex, fragment, inputs, 2, nullptr, 0, nullptr, 0};
    const int program = device_->CreateProgram(desc, nullptr, 0);
    ASSERT_GT(program, 0);
    GpuTexture* none[4] = {};
    device_->SetRenderTargets(none, nullptr);
    device_->SetViewport({0, 0, kW, kH});
    device_->Clear(kGpuClearColour, ground, 1.0f, 0, nullptr);
    const std::vector<uint8_t> bare = Read(nullptr, kW, kH);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<uint8_t> pictures[2];
      for (int on = 0; on < 2; ++on) {
        GLDevice_Switches().indexingRepeatedVertices = on == 1;
        const int handle =
            device_->CreateVertexBuffer(c.records.data(), int(c.records.size() * sizeof(Record)), int(sizeof(Record)));
        ASSERT_GT(handle, 0);
        device_->SetRenderTargets(none, nullptr);
        device_->SetViewport({0, 0, kW, kH});
        device_->Clear(kGpuClearColour, ground, 1.0f, 0, nullptr);
        device_->SetUserProgram(program);
        GpuDrawState state = {};
        state.serial = ++serial;
        state.colourWriteMask = 15;
        state.fillMode = c.fillMode;
        state.cullMode = c.cullMode;
        GLCallCounter calls;
        EXPECT_TRUE(device_->DrawVertexBufferRuns(handle, c.topology, kKind, layout, 2, int(sizeof(Record)),
                                                  c.firsts.data(), c.counts.data(), int(c.firsts.size()),
                                                  kGpuShaderColour, state));
        const std::string sent = calls.Of({"glDrawArrays", "glMultiDrawArrays", "glDrawElements", "glMultiDrawElements"});
        const bool runs = c.firsts.size() > 1, indexed = on && c.indexed;
        EXPECT_EQ(sent, std::string(runs ? "glMultiDraw" : "glDraw") + (indexed ? "Elements" : "Arrays") + " 1; ") << on;
        device_->SetUserProgram(0);
        pictures[on] = Read(nullptr, kW, kH);
        device_->ReleaseVertexBuffer(handle);
      }
      EXPECT_TRUE(pictures[1] == pictures[0]);
      EXPECT_FALSE(pictures[0] == bare);
    }
    device_->ReleaseProgram(program);
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();
    Graphics_Shutdown();
  }
  GLDevice_Switches().indexingRepeatedVertices = true;
  GLDevice_Switches().driverThread = -1;
}

}  // namespace

}  // namespace GLDevice_test
