#pragma once
// A headless OpenGL graphics start for the batch and primitive tests: the batch's hooks
// set, a frame open on the screen target, the 2D view over its pixels, console lines and
// runtime errors captured.
#include "graphics/Graphics.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/GraphicsLog.h"
#include "graphics/display/Display.h"
#include "graphics/gl/GLDevice.h"
#include "graphics/gl/GLDeviceSwitchesTestSupport.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/state/RenderState.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/vertex/VertexBatch.h"
#include "script/RuntimeError.h"
#include "testing/MesaDrivers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class BatchTest : public ::testing::Test {
 protected:
  static constexpr int kW = 64, kH = 48;

  void SetUp() override {
    log().clear();
    errors().clear();
    Graphics_SetLogSink([](const char* t) { log() += t; });
    RuntimeError_SetSink([](const char* t) { errors().emplace_back(t); });
    RenderState_Reset();
    Draw_ResetState();
    VertexBuilder_InstallHooks();
  }
  void TearDown() override {
    if (inFrame_) End_Frame(false);
    Graphics_Shutdown();
    Graphics_Hooks() = GraphicsHooks{};
    Graphics_SetLogSink(nullptr);
    RuntimeError_SetSink(nullptr);
    Graphics_ResetMatrices();
    RenderState_Reset();
    Draw_ResetState();  // the next suite of the process may read the start-up drawing state
    GLDevice_DefaultSwitches();
  }

  // Starts headless OpenGL with the display flags and opens a frame cleared to `clear`.
  void Start(uint32_t clear = 0xFF000000u, uint32_t flags = 0) {
    ASSERT_TRUE(Graphics_Init(nullptr, kW, kH, flags)) << log();
    device_ = Display_GetDevice();
    ASSERT_NE(device_, nullptr);
    ASSERT_TRUE(Start_Frame());
    inFrame_ = true;
    Graphics_SetViewArea(0, 0, kW, kH, 0);
    Graphics_Clear(clear, 1.0f, 7);
    VertexBuilder_ResetStats();
  }

  // Flushes the batch and reads the screen target.
  std::vector<uint8_t> Read() {
    VertexBuilder_Flush();
    std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4, 0xCD);
    EXPECT_TRUE(device_->ReadPixels(Texture_GetScreenTarget()->gpu, 0, 0, kW, kH, px.data()));
    return px;
  }

  static uint32_t At(const std::vector<uint8_t>& px, int x, int y) {
    const uint8_t* p = &px[(static_cast<size_t>(y) * kW + x) * 4];
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }

  // Pixels inside [x1, x2] x [y1, y2] of colour `c`.
  static int CountIn(const std::vector<uint8_t>& px, int x1, int y1, int x2, int y2, uint32_t c) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (At(px, x, y) == c) ++n;
    return n;
  }

  static std::string& log() {
    static std::string s;
    return s;
  }
  static std::vector<std::string>& errors() {
    static std::vector<std::string> e;
    return e;
  }

  IGraphicsDevice* device_ = nullptr;
  bool inFrame_ = false;
};
