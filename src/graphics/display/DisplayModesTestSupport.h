#pragma once
// Runs the display-reset countdown down as the frame tick does, pumping window events.
#include "graphics/Graphics.h"
#include "graphics/display/Display.h"
#include "graphics/display/DisplayModes.h"
#include "os/HostWindow.h"

inline void DisplayTest_RunCountdown() {
  for (int i = 0; i < 20 && Display_GetResetCountdown() > 0; ++i) {
    const int c = Display_GetResetCountdown();
    HostWindow_PumpEvents();
    if (c > 1) {
      Display_SetResetCountdown(c - 1);
      Display_ApplyPendingWindowSize();
    } else {
      Graphics_ResetDisplay();
      Display_SetResetCountdown(0);
    }
  }
  HostWindow_PumpEvents();
}
