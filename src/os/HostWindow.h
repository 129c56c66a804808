#pragma once
// The host window: a minimal SDL2 window that the OpenGL device presents into. Only made
// when a display exists; headless runs never create one (and so never reach X11).

struct HostWindow;

enum HostWindowFlags : unsigned {
  kHostWindowOpenGL = 1u,      // the window carries an OpenGL 3.3 core pixel format
  kHostWindowHidden = 2u,      // created hidden; HostWindow_Show shows it
  kHostWindowFullscreen = 4u,  // full screen at the desktop size
};

// True when a display server is named in the environment (DISPLAY or WAYLAND_DISPLAY).
bool Host_HasDisplay();

// Null (with one line on stderr) when no display exists or the window cannot be made.
HostWindow* HostWindow_Create(const char* caption, int width, int height, unsigned flags);
void HostWindow_Destroy(HostWindow* window);
// The SDL_Window behind it, for the OpenGL context.
void* HostWindow_GetNative(HostWindow* window);
void HostWindow_Show(HostWindow* window);
// Drains the host's event queue (events are dropped until the input layer takes them).
void HostWindow_PumpEvents();
bool HostWindow_IsActive(HostWindow* window);
bool HostWindow_SetFullscreen(HostWindow* window, bool on);
// Size of the monitor the window is on; false when it cannot be read.
bool HostWindow_GetMonitorSize(HostWindow* window, int* width, int* height);
// Index of the monitor the window is on, -1 when unknown.
int HostWindow_GetMonitor(HostWindow* window);
// Refresh rate of the monitor's current mode in Hz; 0 when unknown.
int HostWindow_GetRefreshRate(HostWindow* window);
