#include "runner/loop/MainWindow.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/display/Display.h"
#include "graphics/display/DisplayModes.h"
#include "input/OSServices.h"
#include "os/HostWindow.h"
#include "runner/loop/MainLoop.h"
#include "testing/HostEvents.h"

namespace {

// The game window on SDL's offscreen driver, its messages pushed by hand.
TEST(MainWindow, CloseEndsTheLoopAndResizingStartsTheCountdown) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  MainWindowOptions o;
  o.headerFlags = 0x40;  // resizable
  o.hidden = true;
  o.openGL = false;  // the drivers' own allocations would outlive the test
  HostWindow* w = Window_Create("main", 64, 48, o);
  ASSERT_NE(w, nullptr);
  Window_ProcessMessages();
  Display_SetResetCountdown(0);

  SDL_SetWindowSize(static_cast<SDL_Window*>(HostWindow_GetNative(w)), 100, 80);
  Window_ProcessMessages();
  EXPECT_EQ(Display_GetResetCountdown(), 10);

  const Uint32 id = SDL_GetWindowID(static_cast<SDL_Window*>(HostWindow_GetNative(w)));
  hostevents::Window(id, SDL_WINDOWEVENT_FOCUS_LOST);
  Window_ProcessMessages();
  EXPECT_EQ(Window_GetSharedBlock().windowActive, 0);
  PauseEvent_Update();  // losing the focus pauses the next frame
  EXPECT_TRUE(PauseEvent_IsPaused());
  PauseEvent_Update();
  EXPECT_FALSE(PauseEvent_IsPaused());

  Runner_SetRunning(true);
  hostevents::Window(id, SDL_WINDOWEVENT_CLOSE);
  Window_ProcessMessages();
  EXPECT_FALSE(Runner_IsRunning());

  Display_SetResetCountdown(0);
  Window_Forget();
  HostWindow_Destroy(w);
  unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
