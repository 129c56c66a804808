#pragma once
// The game window: made from the header's size and window flags, its messages turned into
// input, the close request, resizing with the display-reset countdown and device changes.
// Main thread only.
#include <cstdint>

struct HostWindow;

struct MainWindowOptions {
  uint32_t headerFlags = 0;  // bit 0 full screen, 0x10 keep aspect, 0x20 arrow cursor, 0x40 resizable,
                             // 0x4000 borderless
  bool showCursor = true;    // game option
  bool hidden = false;
  bool openGL = true;        // the OpenGL device presents into it
  bool wallpaper = false;    // -wallpaper: accepted, but a plain window here
};

// Null (with a line on stderr) when no window can be made.
HostWindow* Window_Create(const char* caption, int width, int height, const MainWindowOptions& options);
// The window's handlers and input sink stay with the window; this only forgets it.
void Window_Forget();
// Ends the game as closing its window does (also used when the process is told to stop).
void Window_RequestClose();
// Removes and handles every pending message of the main thread.
void Window_ProcessMessages();
