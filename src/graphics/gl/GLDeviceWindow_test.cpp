// The OpenGL device in a window of a private X server (Xvfb): frames presented and read back
// the right way up. Fixtures in GLDeviceTestSupport.h.
//
// Sections, in order:
//   a window under Xvfb
#include "graphics/gl/GLDeviceTestSupport.h"
#include "graphics/display/XvfbTestSupport.h"
#include "os/HostWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace GLDeviceWindow_test {

namespace {

using gldevicetest::g_errors;
using gldevicetest::GraphicsDeviceTest;
using gldevicetest::kH;
using gldevicetest::kW;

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

}  // namespace GLDeviceWindow_test
