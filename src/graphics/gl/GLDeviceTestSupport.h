#pragma once
// The OpenGL device's test fixtures, shared by its test files and the null device's: the log
// and error catchers, pages of pixels, graphics started headless, and the device's tests on
// both driver records (instantiated once, in GLDevice_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/GraphicsLog.h"
#include "graphics/display/Display.h"
#include "graphics/gl/GLDevice.h"
#include "graphics/gl/GLDeviceSwitchesTestSupport.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/texture/DeviceTexture.h"
#include "script/RuntimeError.h"
#include "testing/MesaDrivers.h"

namespace gldevicetest {

inline std::string g_log;
inline std::vector<std::string> g_errors;
inline int g_surfacesFreed = 0;

inline void CaptureLog(const char* text) { g_log += text; }
inline void CaptureError(const char* text) { g_errors.emplace_back(text); }
inline void CountSurfaces() { ++g_surfacesFreed; }

inline constexpr int kW = 64, kH = 48;

// A quad over the whole viewport, sampling the whole texture upright, white.
inline constexpr GpuQuadVertex kQuad[4] = {{-1, -1, 0, 0, 1, 0xFFFFFFFFu},
                                           {-1, 1, 0, 0, 0, 0xFFFFFFFFu},
                                           {1, -1, 0, 1, 1, 0xFFFFFFFFu},
                                           {1, 1, 0, 1, 0, 0xFFFFFFFFu}};
inline Matrix Identity() {
  Matrix m;
  Matrix_Identity(&m);
  return m;
}

// A square page of RGBA pixels, different for each seed.
struct Page {
  int side;
  uint8_t seed;
};
// Byte i is i * 7 + i / 4096 + seed * 31. Within a run of 4096 that is the same 256 bytes over
// and over (7 * 256 wraps), so each run's 256 are made once and copied: made byte by byte,
// unoptimised as in the sanitised tree, the pages took most of the upload tests' time.
inline std::vector<uint8_t> PixelsOf(const Page& p) {
  std::vector<uint8_t> px(size_t(p.side) * size_t(p.side) * 4);
  uint8_t* const out = px.data();
  const size_t n = px.size();
  uint8_t repeat[256];
  for (size_t run = 0; run * 4096 < n; ++run) {
    for (size_t j = 0; j < 256; ++j) repeat[j] = uint8_t(j * 7 + run + p.seed * 31);
    const size_t end = std::min(n, (run + 1) * 4096);
    for (size_t at = run * 4096; at < end; at += 256) std::memcpy(out + at, repeat, std::min<size_t>(256, end - at));
  }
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

}  // namespace gldevicetest
