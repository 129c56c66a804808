/*
 * Creates the runner's host window and turns its events into state that the main loop acts on
 * later. Closing only clears the running flag, and a resize or lost full screen only starts the
 * display's reset countdown, which the frame tick counts down. Creation also installs the message
 * pump into the timing wait, so events are handled while a frame sleeps; Window_Forget takes it
 * out again.
 */
#include "runner/loop/MainWindow.h"

#include "datafile/Format.h"
#include "graphics/display/Display.h"
#include "graphics/display/DisplayModes.h"
#include "input/dialogs/Dialogs.h"
#include "input/InputEvents.h"
#include "input/OSServices.h"
#include "os/HostWindow.h"
#include "os/Timing.h"
#include "runner/datafile/DataFile.h"
#include "runner/datafile/LoadRecords.h"
#include "runner/loop/MainLoop.h"
#include "runner/loop/StageProfile.h"
#include "script/Console.h"

namespace {

// Set once creation succeeds and null again after Window_Forget, which drops the pointer without
// destroying the window.
HostWindow* g_window = nullptr;
// Each unpaused frame lowers the countdown by one and the reset happens in the frame that finds 1,
// so 10 means the tenth frame.
constexpr int kResetFrames = 10;

void OnClose() {
  OutputConsole_Printf("###game_end###254\n");
  Runner_SetRunning(false);
}

// Each size the user leaves restarts the countdown, so the display resets once, at the
// size it settled on.
void OnResized(int width, int height) {
  if (Display_GetFlags() & kDisplayFullScreen) return;
  // A zero or negative side becomes 1, so 0 by 600 is stored as 1 by 600.
  Display_SetPendingWindowSize(width > 0 ? width : 1, height > 0 ? height : 1);
  Display_SetResetCountdown(kResetFrames);
}

void OnActivated() {
  Window_GetSharedBlock().windowActive = 1;
  // The display still counts as full screen but the window has left it, so the two are brought
  // together by a reset some frames later.
  if ((Display_GetFlags() & kDisplayFullScreen) && !HostWindow_IsFullscreen(g_window)) {
    DiagnosticConsole_Printf("Trying to reset display as we're not in fullscreen\n");
    Display_SetResetCountdown(kResetFrames);
  }
}

void OnDeactivated() {
  Window_GetSharedBlock().windowActive = 0;
  PauseEvent_Request();
}

void OnDeviceChange() { Joystick_Probe(); }

// The game option is read when the keys come: the options chunk loads after the window.
void OnToggleFullscreen() {
  if (!DataFile_Game().options.Bit(DataFile::Optn::kBitAltEnterFullScreen)) return;
  Window_SetFullscreen(!Window_GetFullscreen());
}

}  // namespace

HostWindow* Window_Create(const char* caption, int width, int height, const MainWindowOptions& o) {
  unsigned flags = o.openGL ? kHostWindowOpenGL : 0u;
  if (o.headerFlags & 0x1u) flags |= kHostWindowFullscreen;
  if (o.headerFlags & 0x10u) flags |= kHostWindowKeepAspect;
  if (o.headerFlags & 0x40u) flags |= kHostWindowResizable;
  if (o.headerFlags & 0x4000u) flags |= kHostWindowBorderless;
  if (o.hidden) flags |= kHostWindowHidden;
  if (o.wallpaper)
    DiagnosticConsole_Printf("Desktop wallpaper mode is not supported on this platform; running in a window\n");
  LoaderConsole_Printf("AdjustWindowRectEx\n");
  LoaderConsole_Printf("RegisterClassEx\n");
  LoaderConsole_Printf("CreateWindowEx\n");
  HostWindow* w = HostWindow_Create(caption, width, height, flags);
  // On failure neither handlers nor pump are installed and g_window keeps its value.
  if (!w) {
    OutputConsole_Printf("Failed to create mainwindow\n");
    return nullptr;
  }
  HostWindowHandlers h;
  h.close = OnClose;
  h.resized = OnResized;
  h.activated = OnActivated;
  h.deactivated = OnDeactivated;
  h.deviceChange = OnDeviceChange;
  h.toggleFullscreen = OnToggleFullscreen;
  HostWindow_SetHandlers(w, h);
  // The arrow needs both header bit 0x20 and showCursor; if either is missing, the cursor is
  // hidden.
  HostWindow_SetCursor(w, (o.headerFlags & 0x20u) && o.showCursor ? 0 : 1);  // the arrow, or none
  g_window = w;
  // The sleep margin is spun away pumping messages.
  Timing_SetMessagePump(Window_ProcessMessages);
  return w;
}

void Window_RequestClose() { OnClose(); }

void Window_Forget() {
  // The pump goes first, so that later waits no longer pump events for a forgotten window.
  Timing_SetMessagePump(nullptr);
  g_window = nullptr;
}

// Runs inside the frame wait as well as on direct calls, so handlers must cope with being called
// in the middle of a tick.
void Window_ProcessMessages() {
  const ProfilerStageScope profile(kProfileProcessMessages);
  HostWindow_PumpEvents();
  Dialog_Pump();
}
