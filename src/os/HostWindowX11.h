#pragma once
// What only the X11 windowing system can tell about a window.
struct SDL_Window;

// False when the windowing system cannot make the window full screen (an X server without a
// window manager); true elsewhere, and on every other windowing system.
bool HostWindowX11_CanBeFullscreen(SDL_Window* sdl);
bool HostWindowX11_DisplayCanBeFullscreen();
