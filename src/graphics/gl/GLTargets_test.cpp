// The OpenGL device's render targets headless over EGL: the target stack and the back buffer,
// uploads through the staging buffer, multisampled targets, the targets queued draws use, and
// display resets that make them again. Fixtures in GLDeviceTestSupport.h.
//
// Sections, in order:
//   targets                                 the target stack, the back buffer, targets as textures
//   uploads and the staging buffer          queued uploads, fences, recycled space
//   multisampling, queued draws, resets     sample counts, targets queued draws use, display resets
#include "graphics/gl/GLDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace GLTargets_test {

namespace {

using gldevicetest::g_errors;
using gldevicetest::g_log;
using gldevicetest::g_surfacesFreed;
using gldevicetest::GraphicsDeviceTest;
using gldevicetest::Identity;
using gldevicetest::kH;
using gldevicetest::kQuad;
using gldevicetest::kW;
using gldevicetest::Page;
using gldevicetest::PixelsOf;

// ---------------------------------------------------------------- targets

TEST_P(GraphicsDeviceTest, TargetStackPushSetPop) {
  StartHeadless();
  DeviceTexture* surface = MakeTarget(16, 16);
  ASSERT_TRUE(Start_Frame());
  EXPECT_EQ(RenderTarget_GetTop(), 0);
  for (int i = 1; i < kRenderTargetLevels; ++i) ASSERT_TRUE(RenderTarget_Push()) << i;
  EXPECT_FALSE(RenderTarget_Push());  // the ninth push: the top is level 8
  EXPECT_EQ(RenderTarget_GetTop(), 8);
  EXPECT_EQ(RenderTarget_Get(0), Texture_GetScreenTarget());  // pushes copy the level
  EXPECT_FALSE(RenderTarget_Set(4, surface));
  EXPECT_FALSE(RenderTarget_Set(-1, surface));
  ASSERT_TRUE(RenderTarget_Set(0, surface));
  EXPECT_EQ(RenderTarget_GetDepthOwner(), surface);
  GR_D3D_SetViewport(0, 0, 16, 16);
  Graphics_Clear(0xFF00FFFFu, 1.0f, 7);
  EXPECT_EQ(At(Read(surface, 16, 16), 16, 0, 0), 0xFF00FFFFu);
  while (RenderTarget_GetTop() > 0) EXPECT_TRUE(RenderTarget_Pop());
  EXPECT_TRUE(RenderTarget_Pop());  // level 0 stays
  EXPECT_EQ(RenderTarget_GetTop(), 0);
  EXPECT_EQ(RenderTarget_Get(0), Texture_GetScreenTarget());
  // Clears go to the screen target again; the surface keeps its colour.
  Graphics_SetViewport(0, 0, kW, kH);
  Graphics_Clear(0xFF000080u, 1.0f, 7);
  EXPECT_EQ(At(Read(Texture_GetScreenTarget(), kW, kH), kW, 0, 0), 0xFF000080u);
  EXPECT_EQ(At(Read(surface, 16, 16), 16, 0, 0), 0xFF00FFFFu);
  End_Frame(false);
}

TEST_P(GraphicsDeviceTest, NoTargetAtAllMeansTheBackBuffer) {
  StartHeadless();
  for (int slot = 0; slot < 4; ++slot) RenderTarget_Set(slot, nullptr);
  GR_D3D_SetViewport(0, 0, kW, kH);
  Graphics_Clear(0xFF123456u, 1.0f, 7);
  EXPECT_EQ(At(Read(nullptr, kW, kH), kW, 7, 7), 0xFF123456u);
}

TEST_P(GraphicsDeviceTest, ATextureBecomingATargetLeavesTheSamplerStages) {
  StartHeadless();
  DeviceTexture* surface = MakeTarget(8, 8);
  Texture_SetStage(0, surface);
  Texture_SetStage(3, surface);
  ASSERT_TRUE(RenderTarget_Set(0, surface));
  EXPECT_EQ(Texture_GetStage(0), nullptr);
  EXPECT_EQ(Texture_GetStage(3), nullptr);
}

TEST_P(GraphicsDeviceTest, ScreenBlitKeepsTheStackAndTheMatrices) {
  StartHeadless();
  DeviceTexture* surface = MakeTarget(16, 16);
  ASSERT_TRUE(Start_Frame());
  Graphics_Clear(0xFF00C000u, 1.0f, 7);
  ASSERT_TRUE(RenderTarget_Push());
  ASSERT_TRUE(RenderTarget_Set(0, surface));
  Graphics_SetViewArea(10, 20, 300, 200, 30);
  Matrix world, before[kMatrixKindCount];
  Matrix_BuildOrtho(&world, 3, 5, 1, 9);
  Graphics_SetMatrix(kMatrixWorld, world);
  for (int k = 0; k < kMatrixKindCount; ++k) Graphics_GetMatrix(k, &before[k]);

  ASSERT_TRUE(Graphics_BlitScreenTarget());

  EXPECT_EQ(RenderTarget_GetTop(), 1);
  EXPECT_EQ(RenderTarget_Get(0), surface);
  EXPECT_EQ(RenderTarget_GetDepthOwner(), surface);
  for (int k = 0; k < kMatrixKindCount; ++k) {
    Matrix now;
    Graphics_GetMatrix(k, &now);
    EXPECT_EQ(std::memcmp(now.m, before[k].m, sizeof(now.m)), 0) << k;
  }
  // The back buffer got the screen target's pixels.
  const auto back = Read(nullptr, kW, kH);
  EXPECT_EQ(At(back, kW, 0, 0), 0xFF00C000u);
  EXPECT_EQ(At(back, kW, kW - 1, kH - 1), 0xFF00C000u);
  // And drawing still goes to the pushed surface.
  GR_D3D_SetViewport(0, 0, 16, 16);
  Graphics_Clear(0xFF0000EEu, 1.0f, 1);
  EXPECT_EQ(At(Read(surface, 16, 16), 16, 1, 1), 0xFF0000EEu);
  EXPECT_EQ(At(Read(Texture_GetScreenTarget(), kW, kH), kW, 1, 1), 0xFF00C000u);
  RenderTarget_Pop();
  End_Frame(false);
}

// ---------------------------------------------------------------- uploads and the staging buffer

// Uploads into a device prepared for a scene, with the driver's GL thread, are queued from a
// staging buffer without asking for errors, those that no longer fit in it are sent as before,
// and each texture holds its own pixels; the same without the thread.
TEST_P(GraphicsDeviceTest, UploadsOfAPreparedDeviceHoldTheirPixels) {
  const Page pages[] = {{2, 1}, {2048, 2}, {64, 3}, {2048, 4}, {16, 5}};
  for (int thread : {1, 0}) {
    SCOPED_TRACE(thread);
    ASSERT_NO_FATAL_FAILURE(StartPrepared(thread));
    std::vector<DeviceTexture*> made;
    const uint64_t checks = g_glCalls[kGLEntry_glGetError];
    for (const Page& p : pages) {
      DeviceTexture* tex = DeviceTexture_Create(p.side, p.side, 1, 0, 6);
      ASSERT_NE(tex, nullptr);
      made.push_back(tex);
      const std::vector<uint8_t> px = PixelsOf(p);
      ASSERT_TRUE(Graphics::CopySurface(tex, 0, 0, p.side, p.side, px.data(), px.size(), 6));
    }
    // Each page is uploaded twice (made blank, then copied): threaded, only those that found the
    // staging buffer too full are checked at once.
    const uint64_t checked = g_glCalls[kGLEntry_glGetError] - checks;
    if (thread) EXPECT_LE(checked, 3u);
    else EXPECT_GE(checked, 10u);
    for (size_t i = 0; i < made.size(); ++i) {
      const std::vector<uint8_t> px = PixelsOf(pages[i]);
      EXPECT_TRUE(Read(made[i], pages[i].side, pages[i].side) == px) << pages[i].side;
      Texture_Release(made[i]);
    }
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();
    Graphics_Shutdown();
  }
  GLDevice_Switches().driverThread = -1;
}

// The staging buffer's space is free again only at a check after one that fenced its uploads,
// once that fence has signalled and nothing was staged since: a drained queue alone does not
// say the driver has copied the pixels out. Fences are made only once an upload has found too
// little room. Threaded, a 2048 x 2048 page fills most of the buffer; each step says whether
// its upload found room (queued without a check) and how many fences were made. Without the
// thread nothing is staged and no fence is made.
TEST_P(GraphicsDeviceTest, StagingSpaceIsReusedOnlyOnceAFenceAfterItsUploadsSignals) {
  enum Before { kNothing, kCheck, kFinishAndCheck };
  const struct Step {
    Before before;
    Page page;
    bool staged;
    uint64_t fences;  // made by the step's check (before the upload) and the upload's own
  } steps[] = {
      {kNothing, {2048, 1}, true, 0},
      {kCheck, {2, 2}, true, 0},              // room left: no fence
      {kNothing, {2048, 3}, false, 1},        // too little: its check fences the two
      {kNothing, {2048, 4}, false, 0},        // that fence is first tested at this one's check
      {kFinishAndCheck, {2048, 5}, true, 0},  // done for certain, nothing staged since: free
      {kNothing, {16, 6}, true, 0},
      {kNothing, {2048, 7}, false, 1},
      {kNothing, {4, 8}, true, 0},
      {kFinishAndCheck, {2048, 9}, false, 1},  // signalled, but staged since: a newer fence
  };
  for (int thread : {1, 0}) {
    SCOPED_TRACE(thread);
    ASSERT_NO_FATAL_FAILURE(StartPrepared(thread));
    std::vector<GpuTexture*> made;
    for (const Step& step : steps) {
      made.push_back(device_->CreateTexture(step.page.side, step.page.side, kGpuFormatRGBA8, 0, 1));
      ASSERT_NE(made.back(), nullptr);
    }
    device_->CheckErrors("made", __FILE__, __LINE__);
    for (size_t i = 0; i < std::size(steps); ++i) {
      const Step& step = steps[i];
      SCOPED_TRACE(int(step.page.seed));
      const std::vector<uint8_t> px = PixelsOf(step.page);
      const uint64_t fences = g_glCalls[kGLEntry_glFenceSync];
      if (step.before == kFinishAndCheck) device_->Finish();
      if (step.before != kNothing) device_->CheckErrors("step", __FILE__, __LINE__);
      const uint64_t checks = g_glCalls[kGLEntry_glGetError];
      ASSERT_TRUE(device_->UploadPixels(made[i], 0, 0, step.page.side, step.page.side, px.data()));
      EXPECT_EQ(g_glCalls[kGLEntry_glGetError] == checks, thread && step.staged);
      EXPECT_EQ(g_glCalls[kGLEntry_glFenceSync] - fences, thread ? step.fences : 0u);
    }
    std::vector<Page> pages;
    for (const Step& step : steps) pages.push_back(step.page);
    ExpectPagesThenShutDown(made, pages);
  }
  GLDevice_Switches().driverThread = -1;
}

// Pages uploaded a few a frame over many presents, more than the staging buffer holds many times
// over, each hold exactly their own pixels afterwards as its space is filled and recycled, with
// and without the driver's GL thread.
TEST_P(GraphicsDeviceTest, UploadsStayExactAsTheStagingBufferRecycles) {
  const int sides[] = {1024, 256, 2048, 512, 64};
  constexpr int kFrames = 90, kPerFrame = 2;
  for (int thread : {1, 0}) {
    SCOPED_TRACE(thread);
    ASSERT_NO_FATAL_FAILURE(StartPrepared(thread));
    std::vector<GpuTexture*> made;
    std::vector<Page> pages;
    long long stagedBytes = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
      ASSERT_TRUE(Start_Frame());
      for (int i = 0; i < kPerFrame; ++i) {
        const Page page{sides[pages.size() % std::size(sides)], uint8_t(pages.size())};
        GpuTexture* t = device_->CreateTexture(page.side, page.side, kGpuFormatRGBA8, 0, 1);
        ASSERT_NE(t, nullptr);
        const std::vector<uint8_t> px = PixelsOf(page);
        const uint64_t checks = g_glCalls[kGLEntry_glGetError];
        ASSERT_TRUE(device_->UploadPixels(t, 0, 0, page.side, page.side, px.data()));
        if (g_glCalls[kGLEntry_glGetError] == checks) stagedBytes += static_cast<long long>(px.size());
        made.push_back(t);
        pages.push_back(page);
      }
      ASSERT_TRUE(End_Frame(true));
    }
    // Threaded, the buffer (20 MiB) was refilled several times over.
    if (thread) EXPECT_GT(stagedBytes, 100ll << 20);
    else EXPECT_EQ(stagedBytes, 0);
    ExpectPagesThenShutDown(made, pages);
  }
  GLDevice_Switches().driverThread = -1;
}

// ---------------------------------------------------------------- multisampling, queued draws, resets

TEST_P(GraphicsDeviceTest, MultisampleCountsFollowTheSupportedMask) {
  StartHeadless();
  const unsigned mask = Display_GetMultisampleMask();
  EXPECT_EQ(mask & ~(2u | 4u | 8u | 16u), 0u);
  for (int count : {0, 2, 3, 4, 8, 16, 32}) {
    Display_SetMultisample(count);
    const bool kept = count > 0 && (static_cast<unsigned>(count) & mask) != 0;
    EXPECT_EQ(Display_GetMultisample(), kept ? count : 0) << count;
  }
}

// Large targets drawn, sampled, written and released while queued draws still use them: a draw
// sampling what a queued draw drew, a draw over what a queued draw samples, an upload into a
// target a queued draw samples and a target released while a queued draw samples it each leave
// the pixels the draws were made to leave, with and without the driver's GL thread.
TEST_P(GraphicsDeviceTest, TargetsUsedByQueuedDrawsKeepEachDrawsPixels) {
  constexpr int kSide = 256;
  const Page first{kSide, 1}, second{kSide, 2}, uploaded{kSide, 3};
  const Matrix identity = Identity();
  for (const int thread : {1, 0}) {
    SCOPED_TRACE(thread ? "driver thread" : "no driver thread");
    GLDevice_Switches().driverThread = thread;
    ASSERT_NO_FATAL_FAILURE(StartHeadless());
    auto texture = [&](const Page& page) {
      DeviceTexture* t = DeviceTexture_Create(kSide, kSide, 1, 0, 6);
      made_.push_back(t);
      const std::vector<uint8_t> px = PixelsOf(page);
      EXPECT_TRUE(Graphics::CopySurface(t, 0, 0, kSide, kSide, px.data(), px.size(), 6));
      return t->gpu;
    };
    auto drawInto = [&](DeviceTexture* target, GpuTexture* sampled) {
      ASSERT_TRUE(RenderTarget_Set(0, target));
      GR_D3D_SetViewport(0, 0, kSide, kSide);
      device_->DrawQuad(kQuad, sampled, identity);
    };
    DeviceTexture* a = DeviceTexture_Create(kSide, kSide, 1, kTextureCreateRenderTarget, 6);
    DeviceTexture* b = MakeTarget(kSide, kSide);
    DeviceTexture* c = MakeTarget(kSide, kSide);
    DeviceTexture* d = MakeTarget(kSide, kSide);
    ASSERT_TRUE(a && b && c && d);
    ASSERT_TRUE(Start_Frame());
    drawInto(a, texture(first));
    drawInto(b, a->gpu);
    drawInto(a, texture(second));
    device_->Finish();
    drawInto(c, a->gpu);
    const std::vector<uint8_t> px = PixelsOf(uploaded);
    ASSERT_TRUE(device_->UploadPixels(a->gpu, 0, 0, kSide, kSide, px.data()));
    drawInto(d, a->gpu);
    Texture_Release(a);
    EXPECT_TRUE(Read(b, kSide, kSide) == PixelsOf(first));
    EXPECT_TRUE(Read(c, kSide, kSide) == PixelsOf(second));
    EXPECT_TRUE(Read(d, kSide, kSide) == px);
    End_Frame(false);
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();
    RenderTarget_Reset();
    for (DeviceTexture* t : made_) Texture_Release(t);
    made_.clear();
    Graphics_Shutdown();
  }
}

// A target made while the display asks for antialiasing draws multisampled: its diagonal
// edge reads back in between colours, its depth is resolved with it, and drawing into it
// after a read-back shows in the next one.
TEST_P(GraphicsDeviceTest, MultisampledTargetsResolveBeforeTheyAreRead) {
  StartHeadless();
  const unsigned mask = Display_GetMultisampleMask();
  int samples = 0;
  for (int count : {4, 2, 8, 16})
    if (!samples && (mask & static_cast<unsigned>(count))) samples = count;
  if (!samples) GTEST_SKIP() << "no multisample count on this device";
  for (const int count : {0, samples}) {
    Display_SetMultisample(count);
    DeviceTexture* surface = MakeTarget(16, 16);
    ASSERT_TRUE(Start_Frame());
    ASSERT_TRUE(RenderTarget_Push());
    ASSERT_TRUE(RenderTarget_Set(0, surface));
    GR_D3D_SetViewport(0, 0, 16, 16);
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    Graphics_SetViewArea(0, 0, 16, 16, 0);
    const uint32_t white = 0xFFFFFFFFu;
    const GpuQuadVertex triangle[4] = {
        {0, 0, 0, 0, 0, white}, {16, 0, 0, 0, 0, white}, {0, 16, 0, 0, 0, white}, {0, 16, 0, 0, 0, white}};
    device_->DrawQuad(triangle, nullptr, Graphics_GetViewProjection());
    const auto px = Read(surface, 16, 16);
    int between = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const uint32_t red = At(px, 16, x, y) & 0xFFu;
        between += red > 0 && red < 255;
      }
    EXPECT_EQ(between > 0, count > 0) << count << " samples, " << between << " blended pixels";
    EXPECT_EQ(At(px, 16, 1, 1), white) << count;
    EXPECT_EQ(At(px, 16, 15, 15), 0xFF000000u) << count;
    float depth = 0;
    ASSERT_TRUE(device_->ReadDepth(surface->gpu, 15, 15, &depth));
    EXPECT_NEAR(depth, 1.0f, 1e-4f) << count;
    Graphics_Clear(0xFF0000EEu, 1.0f, 7);
    EXPECT_EQ(At(Read(surface, 16, 16), 16, 3, 3), 0xFF0000EEu) << count;
    RenderTarget_Pop();
    End_Frame(false);
  }
  Display_SetMultisample(0);
  EXPECT_TRUE(g_errors.empty());
  EXPECT_EQ(g_log.find("error"), std::string::npos) << g_log;
}

TEST_P(GraphicsDeviceTest, DisplayResetAndResizeMakeTheTargetsAgain) {
  StartHeadless();
  Graphics_ResetDisplay();
  EXPECT_NE(g_log.find("Resizing swap chain...\n"), std::string::npos) << g_log;
  EXPECT_EQ(g_surfacesFreed, 1);
  ASSERT_NE(Texture_GetScreenTarget(), nullptr);

  // A new window size: the swap chain and its screen target follow.
  Display_CreateSwapChain(nullptr, 32, 24, 0);
  BackBuffer_Recreate();
  EXPECT_EQ(device_->BackBufferWidth(), 32);
  EXPECT_EQ(device_->BackBufferHeight(), 24);
  ASSERT_NE(Texture_GetScreenTarget(), nullptr);
  EXPECT_EQ(Texture_GetScreenTarget()->width, 32);
  ASSERT_TRUE(Start_Frame());
  Graphics_SetViewport(0, 0, 32, 24);
  Graphics_Clear(0xFF336699u, 1.0f, 7);
  ASSERT_TRUE(End_Frame(true));
  const auto back = Read(nullptr, 32, 24);
  EXPECT_EQ(At(back, 32, 31, 23), 0xFF336699u);
  EXPECT_TRUE(g_errors.empty());
}

}  // namespace

}  // namespace GLTargets_test
