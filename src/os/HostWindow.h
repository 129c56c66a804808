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

// ---- display modes: size, position, border, caption, cursor, limits, monitors ----
// Sizes and positions are of the client area, in screen pixels.
bool HostWindow_GetClientSize(HostWindow* window, int* width, int* height);
bool HostWindow_GetPosition(HostWindow* window, int* x, int* y);
void HostWindow_SetPosition(HostWindow* window, int x, int y);
void HostWindow_SetSize(HostWindow* window, int width, int height);
// Frame sizes around the client area; zeros when the window has none.
void HostWindow_GetBorders(HostWindow* window, int* top, int* left, int* bottom, int* right);
void HostWindow_SetBordered(HostWindow* window, bool bordered);
void HostWindow_SetCaption(HostWindow* window, const char* utf8);
// System cursors by slot: 0 arrow, 1 none, 2 cross, 3 I-beam, 4 NE-SW, 5 N-S, 6 NW-SE,
// 7 W-E, 8 up arrow, 9 wait, 10 hand, 11 no, 12 arrow with wait, 13 help, 14 size-all.
void HostWindow_SetCursor(HostWindow* window, int slot);
void HostWindow_WarpMouse(HostWindow* window, int x, int y);
// Limits of the client size; 0 for none.
void HostWindow_SetSizeLimits(HostWindow* window, int minWidth, int minHeight, int maxWidth, int maxHeight);
struct HostRect {
  int x, y, width, height;
};
// Bounds of the displays, at most `capacity` of them; how many were given (all of them
// counted when `out` is null; 0 without a video layer).
int Host_GetDisplayRects(HostRect* out, int capacity);
