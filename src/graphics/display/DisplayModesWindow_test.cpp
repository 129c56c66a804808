// The display modes on a real window under Xvfb (one 320x240 screen, no window manager):
// size, position and caption reach the window, full screen (which no window manager grants)
// leaves the window, its size and place as they were, a window moved off the screen comes back
// at the next mode change, and centring and the border reach the window.
#include "graphics/Graphics.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/GraphicsLog.h"
#include "graphics/display/Display.h"
#include "graphics/display/DisplayModes.h"
#include "graphics/display/DisplayModesTestSupport.h"
#include "graphics/display/XvfbTestSupport.h"
#include "os/HostWindow.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

void RunCountdown() { DisplayTest_RunCountdown(); }

TEST(DisplayModesWindow, SizePositionAndFullScreenReachTheWindow) {
  KF_REQUIRE_XVFB();
  XvfbServer server;
  ASSERT_TRUE(server.Start());
  DisplayScope scope(server.Display());
  Graphics_SetLogSink([](const char*) {});
  HostWindow* window = HostWindow_Create("start", 160, 120, kHostWindowOpenGL);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(Graphics_Init(window, 160, 120, kDisplayShowOnce));
  Window_InitDisplayModes(window, 160, 120, false, false);
  SDL_Window* sdl = static_cast<SDL_Window*>(HostWindow_GetNative(window));

  Window_SetCaption("Isle");
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Isle");
  Window_SetPosition(10, 20);
  HostWindow_PumpEvents();
  EXPECT_EQ(Window_GetX(), 10);
  EXPECT_EQ(Window_GetY(), 20);

  Window_SetSize(200, 100);
  EXPECT_EQ(Display_GetResetCountdown(), 10);
  RunCountdown();
  EXPECT_EQ(Window_GetClientWidth(), 200);
  EXPECT_EQ(Window_GetClientHeight(), 100);
  EXPECT_EQ(Display_GetSwapChainWidth(), 200);
  EXPECT_EQ(Window_GetX(), 10);  // a size change keeps the place

  // Full screen is not granted without a window manager: once the mode is applied the window,
  // the swap chain and the answers are those of the window it stays, and asking again tries again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Window_SetFullscreen(true);
    EXPECT_TRUE(Window_GetFullscreen()) << "asked for";
    RunCountdown();
    HostWindow_PumpEvents();
    EXPECT_FALSE(Display_GetFullscreenActive());
    EXPECT_FALSE(Window_GetFullscreen());
    EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN, 0u);
    int sw = 0, sh = 0;
    SDL_GetWindowSize(sdl, &sw, &sh);
    EXPECT_EQ(sw, 200);
    EXPECT_EQ(sh, 100);
    EXPECT_EQ(Window_GetClientWidth(), 200);
    EXPECT_EQ(Window_GetClientHeight(), 100);
    EXPECT_EQ(Display_GetSwapChainWidth(), 200);
    EXPECT_EQ(Display_GetSwapChainHeight(), 100);
    EXPECT_EQ(Window_GetX(), 10);
  }

  // Off every monitor: back to the nearest edge at the next mode application.
  HostWindow_SetPosition(window, 1000, 1000);
  HostWindow_PumpEvents();
  Graphics_ResetDisplay();
  HostWindow_PumpEvents();
  EXPECT_EQ(Window_GetX(), 320 - 200);
  EXPECT_EQ(Window_GetY(), 240 - 100);

  Window_Center();
  HostWindow_PumpEvents();
  EXPECT_EQ(Window_GetX(), (320 - 200) / 2);
  EXPECT_EQ(Window_GetY(), (240 - 100) / 2);
  Window_SetShowBorder(false);
  EXPECT_FALSE(Window_GetShowBorder());
  EXPECT_NE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS, 0u);
  EXPECT_EQ(Display_GetResetCountdown(), 10);
  RunCountdown();
  Window_SetShowBorder(true);
  EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS, 0u);
  RunCountdown();

  Graphics_Shutdown();
  EXPECT_EQ(Display_GetWindow(), nullptr);  // the window is destroyed next: nothing may reach it
  Graphics_Hooks() = GraphicsHooks{};
  HostWindow_Destroy(window);
  Graphics_SetLogSink(nullptr);
}

}  // namespace
