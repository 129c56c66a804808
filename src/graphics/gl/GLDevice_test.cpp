// The OpenGL device headless over EGL (software rasteriser), the null device's pacing and
// loss handling, and a window under Xvfb. Every test starts and stops graphics itself.
//
// Sections, in order:
//   fixtures                                the log and error catchers, pages, the device fixtures
//   start-up without a window system
//   clears                                  colour, depth, stencil, clears sent or saved, viewports
//   targets                                 the target stack, the back buffer, targets as textures
//   quads and textures                      quads copied or drawn, the 2D view, batches of names
//   programs                                built over the presents, celled programs
//   uploads and the staging buffer          queued uploads, fences, recycled space
//   errors and loss                         GL errors reported at once or by a present, device loss
//   multisampling, queued draws, resets     sample counts, targets queued draws use, display resets
//   static vertex buffers                   repeated records drawn through indices
//   the null device: pacing and presentation without pixels
//   a window under Xvfb
#include "graphics/texture/DeviceTexture.h"
#include "graphics/gl/GLCallCounterTestSupport.h"
#include "graphics/display/Display.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/GraphicsLog.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/display/XvfbTestSupport.h"
#include "graphics/gl/GLDevice.h"
#include "graphics/gl/GLDeviceSwitchesTestSupport.h"
#include "graphics/null/NullDevice.h"
#include "os/HostWindow.h"
#include "script/Profiler.h"
#include "script/RuntimeError.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <dlfcn.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/MesaDrivers.h"

namespace GLDevice_test {

namespace {

// ---------------------------------------------------------------- fixtures

std::string g_log;
std::vector<std::string> g_errors;
int g_surfacesFreed = 0;

void CaptureLog(const char* text) { g_log += text; }
void CaptureError(const char* text) { g_errors.emplace_back(text); }
void CountSurfaces() { ++g_surfacesFreed; }

constexpr int kW = 64, kH = 48;

// A quad over the whole viewport, sampling the whole texture upright, white.
constexpr GpuQuadVertex kQuad[4] = {{-1, -1, 0, 0, 1, 0xFFFFFFFFu},
                                    {-1, 1, 0, 0, 0, 0xFFFFFFFFu},
                                    {1, -1, 0, 1, 1, 0xFFFFFFFFu},
                                    {1, 1, 0, 1, 0, 0xFFFFFFFFu}};
Matrix Identity() {
  Matrix m;
  Matrix_Identity(&m);
  return m;
}

// A square page of RGBA pixels, different for each seed.
struct Page {
  int side;
  uint8_t seed;
};
std::vector<uint8_t> PixelsOf(const Page& p) {
  std::vector<uint8_t> px(size_t(p.side) * size_t(p.side) * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7 + i / 4096 + p.seed * 31);
  return px;
}

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    g_errors.clear();
    g_surfacesFreed = 0;
    Graphics_SetLogSink(CaptureLog);
    RuntimeError_SetSink(CaptureError);
    Graphics_Hooks().freeAllSurfaces = CountSurfaces;
  }
  void TearDown() override {
    // A texture still bound as a target is refused release, as a script's surface would be.
    RenderTarget_Reset();
    for (DeviceTexture* t : made_) Texture_Release(t);
    Graphics_Shutdown();
    Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);
    Graphics_Hooks() = GraphicsHooks{};
    Graphics_SetLogSink(nullptr);
    RuntimeError_SetSink(nullptr);
    Graphics_ResetMatrices();
    GLDevice_DefaultSwitches();
  }

  void StartHeadless() {
    ASSERT_TRUE(Graphics_Init(nullptr, kW, kH, 0)) << g_log;
    device_ = Display_GetDevice();
    ASSERT_NE(device_, nullptr);
  }

  DeviceTexture* MakeTarget(int w, int h) {
    DeviceTexture* t = DeviceTexture_Create(w, h, 1, kTextureCreateRenderTarget | kTextureCreateDepthBuffer, 6);
    if (t) made_.push_back(t);
    return t;
  }

  // Graphics started headless (with the driver's GL thread or not) and prepared for a scene,
  // the staging buffer made by the present that follows.
  void StartPrepared(int thread) {
    GLDevice_Switches().driverThread = thread;
    ASSERT_NO_FATAL_FAILURE(StartHeadless());
    device_->PrepareForScene();
    ASSERT_TRUE(Start_Frame());
    ASSERT_TRUE(End_Frame(true));
  }
  // Each texture holds exactly its page; all released, no error reported, graphics shut down.
  void ExpectPagesThenShutDown(const std::vector<GpuTexture*>& made, const std::vector<Page>& pages) {
    for (size_t i = 0; i < made.size(); ++i) {
      std::vector<uint8_t> back(size_t(pages[i].side) * size_t(pages[i].side) * 4);
      EXPECT_TRUE(device_->ReadPixels(made[i], 0, 0, pages[i].side, pages[i].side, back.data()));
      EXPECT_TRUE(back == PixelsOf(pages[i])) << i;
      device_->ReleaseTexture(made[i]);
    }
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();
    Graphics_Shutdown();
  }

  std::vector<uint8_t> Read(DeviceTexture* t, int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0xCD);
    EXPECT_TRUE(device_->ReadPixels(t ? t->gpu : nullptr, 0, 0, w, h, px.data()));
    return px;
  }

  static uint32_t At(const std::vector<uint8_t>& px, int w, int x, int y) {
    const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }

  IGraphicsDevice* device_ = nullptr;
  std::vector<DeviceTexture*> made_;
};

// The device's tests, on both driver records (GLDevice_UseRecord).
class GraphicsDeviceTest : public DeviceTest, public ::testing::WithParamInterface<GLDriverRecord> {
 protected:
  void SetUp() override {
    GLDevice_UseRecord(GetParam());
    DeviceTest::SetUp();
  }
  // Whether the started device draws small targets into the cell atlas.
  bool InCells() const { return GetParam() == GLDriverRecord::kSoftware && device_ && device_->IsSoftware(); }
};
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

// ---------------------------------------------------------------- the null device: pacing and presentation without pixels

class NullDisplayTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Display_SetDeviceChoice(DisplayDeviceChoice::kNull);
    StartHeadless();
    Display_SetPacingInterval(1);
    Display_SetTimingMethod(false);
    Display_SetResetCountdown(0);
    Display_SetRefreshRate(60.0f);
  }
};

TEST_F(NullDisplayTest, FrameBracketsNeedADevice) {
  EXPECT_EQ(device_->Kind(), GpuDeviceKind::kNull);
  EXPECT_TRUE(Start_Frame());
  EXPECT_TRUE(Display_IsInFrame());
  EXPECT_TRUE(End_Frame(false));
  EXPECT_FALSE(Display_IsInFrame());
  EXPECT_EQ(Graphics_GetPresentTime(), 0);
  Graphics_Shutdown();
  EXPECT_FALSE(Start_Frame());
  EXPECT_FALSE(End_Frame(true));
}

TEST_F(NullDisplayTest, FrameBracketsAreProfilerSections) {
  Profiler_Start(nullptr, 0);
  Profiler_SetEnabled(true);
  Profiler_FrameStart();
  ASSERT_TRUE(Profiler_IsActive());
  EXPECT_TRUE(Start_Frame());
  EXPECT_TRUE(End_Frame(false));
  Profiler_FrameEnd();
  EXPECT_EQ(Profiler_Nodes().size(), 3u);  // the frame, then Start_Frame and End_Frame under it
  Profiler_Free();
}

TEST_F(NullDisplayTest, NoOutputFallsBackToSleepTiming) {
  Display_SetTargetFrameRate(1000);
  EXPECT_FALSE(Display_WaitForFrame());  // first frame: on time, no output to wait on
  EXPECT_NE(g_log.find("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n"),
            std::string::npos);
  EXPECT_TRUE(Display_GetSleepFallback());
  // With the fallback the vsync switch decides the interval.
  Display_SetVSync(false);
  EXPECT_TRUE(Start_Frame());
  EXPECT_TRUE(End_Frame(true));
  EXPECT_EQ(Display_GetLastSyncInterval(), 0);
  Display_SetVSync(true);
  EXPECT_TRUE(Start_Frame());
  EXPECT_TRUE(End_Frame(true));
  EXPECT_EQ(Display_GetLastSyncInterval(), 1);
}

TEST_F(NullDisplayTest, TenLateBlanksOfSixtySwitchToSleepTiming) {
  // Each wait takes 20 ms on a 60 Hz output: more than 1.1 refresh periods.
  NullDevice_SetOutput(device_, true, 20000);
  Display_SetTargetFrameRate(50);  // slow enough that no frame is late
  for (int i = 0; i < 9; ++i) {
    EXPECT_FALSE(Display_WaitForFrame());
    EXPECT_FALSE(Display_GetSleepFallback()) << i;
    EXPECT_EQ(Display_GetLateCount(), i + 1);
  }
  EXPECT_FALSE(Display_WaitForFrame());
  EXPECT_TRUE(Display_GetSleepFallback());
  EXPECT_EQ(Display_GetLateCount(), 0);
  EXPECT_NE(g_log.find("Vsync wait times out of bounds - reverting to sleep based timing\n"), std::string::npos);
}

TEST_F(NullDisplayTest, BlanksOnTimeKeepVerticalBlankPacing) {
  NullDevice_SetOutput(device_, true, 0);
  // A long frame, so that a busy machine never makes a frame late.
  Display_SetTargetFrameRate(20);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Display_WaitForFrame());
  EXPECT_FALSE(Display_GetSleepFallback());
  EXPECT_EQ(Display_GetLateCount(), 0);
  EXPECT_TRUE(Start_Frame());
  EXPECT_TRUE(End_Frame(true));
  EXPECT_EQ(Display_GetLastSyncInterval(), 1);  // waited for a blank: interval 1
}

TEST_F(NullDisplayTest, PacingOffOrResetPendingWaitsForNothing) {
  NullDevice_SetOutput(device_, true, 20000);
  Display_SetPacingInterval(0);
  EXPECT_TRUE(Display_WaitForFrame());
  EXPECT_EQ(Display_GetLateCount(), 0);
  EXPECT_TRUE(Start_Frame());
  EXPECT_TRUE(End_Frame(true));
  EXPECT_EQ(Display_GetLastSyncInterval(), 0);
  // A display reset in this frame: neither waited for nor presented.
  Display_SetPacingInterval(1);
  Display_SetResetCountdown(1);
  EXPECT_FALSE(Display_WaitForFrame());
  EXPECT_EQ(Display_GetLateCount(), 0);
  const int before = Display_GetLastSyncInterval();
  EXPECT_TRUE(Start_Frame());
  EXPECT_TRUE(End_Frame(true));
  EXPECT_EQ(Display_GetLastSyncInterval(), before);
  Display_SetResetCountdown(0);
}

TEST_F(NullDisplayTest, LossFreesSurfacesAndMakesTheDefaultsAgain) {
  DeviceTexture* surface = DeviceTexture_Create(8, 8, 1, kTextureCreateRenderTarget, 6);
  ASSERT_NE(surface, nullptr);
  made_.push_back(surface);
  NullDevice_SimulateLoss(device_);
  EXPECT_TRUE(Start_Frame());
  EXPECT_TRUE(End_Frame(true));
  EXPECT_EQ(g_surfacesFreed, 1);
  IGraphicsDevice* fresh = Display_GetDevice();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(surface->gpu, nullptr);
  EXPECT_EQ(NullDevice_TextureCount(fresh), 2);  // white texture and screen target
  EXPECT_TRUE(Display_IsDeviceReady());
}

TEST_F(NullDisplayTest, MultisampleCountOutsideTheMaskIsRefused) {
  // The null device supports 2 and 8 samples.
  ASSERT_EQ(Display_GetMultisampleMask(), 2u | 8u);
  const int cases[][2] = {{4, 0}, {2, 2}, {8, 8}, {16, 0}, {0, 0}, {-2, 0}};
  for (const auto& c : cases) {
    Display_SetMultisample(c[0]);
    EXPECT_EQ(Display_GetMultisample(), c[1]) << c[0];
  }
}

// ---------------------------------------------------------------- a window under Xvfb

TEST_P(GraphicsDeviceTest, AWindowUnderXvfbPresentsFrames) {
  KF_REQUIRE_XVFB();
  XvfbServer server;
  ASSERT_TRUE(server.Start());
  const char* old = std::getenv("DISPLAY");
  const std::string saved = old ? old : "";
  setenv("DISPLAY", server.Display().c_str(), 1);
  HostWindow* window = HostWindow_Create("test", kW, kH, kHostWindowOpenGL | kHostWindowHidden);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(Graphics_Init(window, kW, kH, kDisplayShowOnce | kDisplayVSync));
  device_ = Display_GetDevice();
  ASSERT_NE(device_, nullptr);
  EXPECT_EQ(device_->Kind(), GpuDeviceKind::kOpenGLWindow);
  EXPECT_TRUE(device_->HasOutput());
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(Start_Frame());
    Graphics_SetViewport(0, 0, kW, kH);
    Graphics_Clear(0xFF0000FFu, 1.0f, 7);  // red above
    Graphics_SetViewport(0, kH / 2, kW, kH / 2);
    Graphics_Clear(0xFFFF0000u, 1.0f, 7);  // blue below
    ASSERT_TRUE(End_Frame(true));
  }
  EXPECT_GT(Display_GetRefreshRate(), 0.0f);
  // The window shows the top row at the top: the one flip happened.
  std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4);
  ASSERT_TRUE(GLDevice_ReadWindow(device_, 0, 0, kW, kH, px.data()));
  EXPECT_EQ(At(px, kW, 5, 2), 0xFF0000FFu);
  EXPECT_EQ(At(px, kW, 5, kH - 3), 0xFFFF0000u);
  EXPECT_TRUE(g_errors.empty()) << g_errors[0];
  Graphics_Shutdown();
  HostWindow_Destroy(window);
  if (old) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");
}

}  // namespace

}  // namespace GLDevice_test
