#pragma once
// The game window as scripts and the runner query and change it: client size and position,
// border, caption, colour, cursor and mouse lock, size limits, and the switch between
// windowed and full-screen display. Changes that need a new swap chain start the display
// reset countdown, so that a burst of them costs one reset. Main thread only.
#include <cstdint>

struct HostWindow;

// The window facts shared with a runner that game_change starts.
struct SharedRunnerBlock {
  int32_t clientWidth, clientHeight;
  int32_t minWidth, maxWidth, minHeight, maxHeight;
  uint8_t windowActive;
  uint8_t fullscreenWanted;
  uint8_t fullscreenActive;
};
SharedRunnerBlock& Window_GetSharedBlock();

enum WindowStyle : int { kWindowStyleBordered = 1, kWindowStyleBorderless = 2, kWindowStyleFullscreen = 3 };

// After graphics start-up: the window (the display's own; null headless), its client size
// and style. Graphics shut-down forgets them.
void Window_InitDisplayModes(HostWindow* window, int width, int height, bool borderless, bool fullscreen);
void Window_ResetDisplayModes();

int Window_GetClientWidth();
int Window_GetClientHeight();
int Window_GetX();
int Window_GetY();
bool Window_GetFullscreen();
bool Window_GetShowBorder();
const char* Window_GetCaption();
uint32_t Window_GetColour();
int Window_GetCursor();
// The cursor slot shown now (HostWindow_SetCursor's numbering).
int Window_GetCursorSlot();
int Window_GetMouseX();
int Window_GetMouseY();
int Window_GetMouseDeltaX();
int Window_GetMouseDeltaY();
bool Window_GetMouseLocked();
void Window_SetMousePosition(int x, int y);
void Window_SetMouseLocked(bool on);
void Window_SetCursor(int code);
// The game's options allow a cursor (only then is it shown and changed).
void Window_SetCursorAllowed(bool allowed);
void Window_SetCaption(const char* text);
void Window_SetColour(uint32_t colour);
void Window_SetMinWidth(int value);
void Window_SetMaxWidth(int value);
void Window_SetMinHeight(int value);
void Window_SetMaxHeight(int value);
void Window_SetPosition(int x, int y);
void Window_SetSize(int width, int height);
void Window_SetRectangle(int x, int y, int width, int height);
void Window_SetShowBorder(bool on);
void Window_SetFullscreen(bool on);
void Window_Center();
// Per attached monitor 8 doubles: the overlap with the rectangle (left, top, right, bottom;
// zeros without one), then the monitor's own. The count of monitors; MemFree the array.
int Window_GetVisibleRects(double left, double top, double right, double bottom, double** out);
// Index of the monitor (8 doubles each, as above) best holding the rectangle, or -1.
int Window_FindBestMonitor(double x, double y, double width, double height, const double* monitors, int count,
                           bool allowOutside);
void Window_KeepOnScreen();
int Window_GetWindowedWidth();
int Window_GetWindowedHeight();

// The window procedure's resize messages: the size the next reset applies (-1, -1 for none).
void Display_SetPendingWindowSize(int width, int height);
bool Display_Reset();
void Display_ApplyMode();
void Display_ApplyPendingWindowSize();
int Display_GetTargetWidth();
int Display_GetTargetHeight();

// What the window operations read of the input layer; each entry may stay null.
struct WindowInputHooks {
  bool (*mouseWindow)(int device, int* x, int* y) = nullptr;
  void (*mouseDelta)(int* dx, int* dy) = nullptr;
  void (*setMouseSettle)(int frames) = nullptr;
};
void Window_SetInputHooks(const WindowInputHooks& hooks);
