// The display modes on a real window under Xvfb (one 320x240 screen, no window manager):
// size, position and caption reach the window, full screen (which no window manager grants) is
// refused at once and leaves the window, its size and place as they were, a window moved off the
// screen comes back at the next mode change, and centring and the border reach the window. With a
// window manager on the server, full screen is granted at the screen's size and given back.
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

  // Full screen is not granted without a window manager: refused when asked, so nothing answers
  // it meanwhile; the window, the swap chain and the answers are those of the window it stays,
  // and asking again tries again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Window_SetFullscreen(true);
    EXPECT_FALSE(Window_GetFullscreen()) << "refused when asked";
    EXPECT_EQ(Display_GetResetCountdown(), 0) << "no mode to apply";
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

// Under a window manager full screen is granted: the window, the swap chain and the answers take
// the screen's size once the mode is applied, and leaving it gives back the window's size.
TEST(DisplayModesWindow, FullScreenUnderAWindowManagerTakesTheScreenAndGivesTheWindowBack) {
  KF_REQUIRE_XVFB();
  KF_REQUIRE_WINDOW_MANAGER();
  XvfbServer server;
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(server.StartWindowManager());
  DisplayScope scope(server.Display());
  Graphics_SetLogSink([](const char*) {});
  // The manager announces itself on the root window once it has taken the screen, which the
  // window waits for: the video layer reads whether there is one when it starts with the first
  // window, and without one it forces the focus on a window the manager has not mapped yet.
  for (int i = 0; i < 1000 && !HostWindow_DisplayCanBeFullscreen() && server.KeepWindowManager(); ++i) usleep(10000);
  ASSERT_TRUE(HostWindow_DisplayCanBeFullscreen()) << "evilwm never took the screen";
  HostWindow* window = HostWindow_Create("start", 160, 120, kHostWindowOpenGL);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(Graphics_Init(window, 160, 120, kDisplayShowOnce));
  Window_InitDisplayModes(window, 160, 120, false, false);
  SDL_Window* sdl = static_cast<SDL_Window*>(HostWindow_GetNative(window));
  Window_SetSize(200, 100);
  RunCountdown();
  ASSERT_EQ(Window_GetClientWidth(), 200);

  auto window_size = [&](int w, int h) {
    // the manager answers the request with events of its own
    int sw = 0, sh = 0;
    for (int i = 0; i < 500 && (sw != w || sh != h); ++i) {
      HostWindow_PumpEvents();
      SDL_GetWindowSize(sdl, &sw, &sh);
      if (sw != w || sh != h) usleep(10000);
    }
    EXPECT_EQ(sw, w);
    EXPECT_EQ(sh, h);
  };
  Window_SetFullscreen(true);
  EXPECT_TRUE(Window_GetFullscreen()) << "asked for";
  RunCountdown();
  window_size(320, 240);
  EXPECT_TRUE(Display_GetFullscreenActive());
  EXPECT_TRUE(Window_GetFullscreen());
  EXPECT_NE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_EQ(Display_GetSwapChainWidth(), 320);
  EXPECT_EQ(Display_GetSwapChainHeight(), 240);
  EXPECT_EQ(Window_GetClientWidth(), 320);
  EXPECT_EQ(Window_GetClientHeight(), 240);

  Window_SetFullscreen(false);
  RunCountdown();
  window_size(200, 100);
  EXPECT_FALSE(Display_GetFullscreenActive());
  EXPECT_FALSE(Window_GetFullscreen());
  EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_EQ(Window_GetClientWidth(), 200);
  EXPECT_EQ(Window_GetClientHeight(), 100);
  EXPECT_EQ(Display_GetSwapChainWidth(), 200);
  EXPECT_EQ(Display_GetSwapChainHeight(), 100);

  Graphics_Shutdown();
  Graphics_Hooks() = GraphicsHooks{};
  HostWindow_Destroy(window);
  Graphics_SetLogSink(nullptr);
}

}  // namespace
