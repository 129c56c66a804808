#pragma once
// The host window: a minimal SDL2 window that the OpenGL device presents into. Only made
// when a display exists; headless runs never create one (and so never reach X11).

struct HostWindow;

enum HostWindowFlags : unsigned {
  kHostWindowOpenGL = 1u,      // the window carries an OpenGL 3.3 core pixel format
  kHostWindowHidden = 2u,      // created hidden; HostWindow_Show shows it
  kHostWindowFullscreen = 4u,  // full screen at the desktop size
  kHostWindowResizable = 8u,
  kHostWindowBorderless = 16u,
  kHostWindowKeepAspect = 32u,  // a size that must shrink to fit the screen keeps its aspect
};

// True when a display server is named in the environment (DISPLAY or WAYLAND_DISPLAY).
bool Host_HasDisplay();

// Null (with one line on stderr) when no display exists or the window cannot be made.
HostWindow* HostWindow_Create(const char* caption, int width, int height, unsigned flags);
void HostWindow_Destroy(HostWindow* window);
// The SDL_Window behind it, for the OpenGL context.
void* HostWindow_GetNative(HostWindow* window);
void HostWindow_Show(HostWindow* window);
// Drains the host's event queue: input goes to the window's input sink, window events to
// its handlers; events without a window of ours are dropped.
void HostWindow_PumpEvents();
bool HostWindow_IsActive(HostWindow* window);
// False when full screen is refused or cannot be granted (the window then stays as it was).
bool HostWindow_SetFullscreen(HostWindow* window, bool on);
// Whether the windowing system can make the window full screen at all (an X server without a
// window manager cannot).
bool HostWindow_CanBeFullscreen(HostWindow* window);
// The same for the display that DISPLAY names, before any window is made on it.
bool HostWindow_DisplayCanBeFullscreen();
// Size of the monitor the window is on; false when it cannot be read.
bool HostWindow_GetMonitorSize(HostWindow* window, int* width, int* height);
// Index of the monitor the window is on, -1 when unknown.
int HostWindow_GetMonitor(HostWindow* window);
// Refresh rate of the monitor's current mode in Hz; 0 when unknown.
int HostWindow_GetRefreshRate(HostWindow* window);

// ---------------------------------------------------------------- Messages. The input layer installs the sink; the runner installs the handlers. Both
// are called on the main thread from HostWindow_PumpEvents, in event order.
struct HostInputSink {
  void (*keyDown)(int vk, int modifiers, bool repeat);  // modifiers: 1 Shift, 2 Alt, 4 Control
  void (*keyUp)(int vk, int modifiers);
  void (*character)(int utf16Unit);  // beyond the BMP: the two surrogates in turn
  void (*mouseButtonDown)(int button, int x, int y);  // 1 left, 2 right, 3 middle, 4 and 5 extra
  void (*mouseButtonUp)(int button, int x, int y);
  void (*mouseMove)(int x, int y);
  void (*wheelUp)();
  void (*wheelDown)();
  void (*activationChange)();
  void (*pointerDown)(int pointerId, int x, int y);
  void (*pointerMove)(int pointerId, int x, int y);
  void (*pointerUp)(int pointerId, int x, int y);
};
void HostWindow_SetInputSink(HostWindow* window, const HostInputSink* sink);

struct HostWindowHandlers {
  void (*close)() = nullptr;                     // close box, Alt+F4 or the host's quit
  void (*resized)(int width, int height) = nullptr;  // client size changed while windowed
  void (*activated)() = nullptr;                 // the window took the focus
  void (*deactivated)() = nullptr;               // focus went to no window of ours
  void (*deviceChange)() = nullptr;              // a joystick or pad came or went
  void (*toggleFullscreen)() = nullptr;          // Alt+Enter; none: the window toggles itself
};
void HostWindow_SetHandlers(HostWindow* window, const HostWindowHandlers& handlers);
// Alt+Enter toggles full screen only while allowed (a game option).
void HostWindow_SetAltEnterAllowed(HostWindow* window, bool allowed);
bool HostWindow_IsFullscreen(HostWindow* window);
bool HostWindow_HasFocus(HostWindow* window);
bool HostWindow_IsVisible(HostWindow* window);
void HostWindow_GetCursorScreenPos(int* x, int* y);
// Whether the physical key behind a left or right virtual key (160 to 165) is down, as the
// window's own key events left it.
bool HostWindow_PhysicalKeyDown(HostWindow* window, int vk);
// Shows the window and brings it to the front.
void HostWindow_BringToFront(HostWindow* window);
// Queues the host's quit request: the next pump hands it to the close handler.
void HostWindow_PostQuit();
// Nested button presses hold the mouse capture; the last release lets it go.
int HostWindow_CaptureCount(HostWindow* window);

// The virtual-key code of a host scancode (0 when it has none); numLock picks the keypad's
// digits over its navigation keys.
int HostWindow_VirtualKeyOf(int scancode, bool numLock);
// The window size for a header size on a screen: wider than the screen becomes the screen
// width, taller than the usable height (screen minus caption and frames, borderless: the
// screen) becomes that height; keepAspect shrinks the other side in proportion.
void HostWindow_FitSize(int* width, int* height, int screenWidth, int usableHeight, bool keepAspect);

// ---------------------------------------------------------------- display modes: size, position, border, caption, cursor, limits, monitors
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
