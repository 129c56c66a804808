#include "os/HostWindow.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <new>

struct HostWindow {
  SDL_Window* sdl = nullptr;
};

namespace {
int g_windows = 0;

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}
}  // namespace

bool Host_HasDisplay() { return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY"); }

HostWindow* HostWindow_Create(const char* caption, int width, int height, unsigned flags) {
  if (!Host_HasDisplay()) {
    std::fprintf(stderr, "HostWindow: no display to open a window on\n");
    return nullptr;
  }
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  if (g_windows == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "HostWindow: cannot start the video layer: %s\n", SDL_GetError());
    return nullptr;
  }
  Uint32 sdlFlags = SDL_WINDOW_ALLOW_HIGHDPI;
  if (flags & kHostWindowOpenGL) {
    sdlFlags |= SDL_WINDOW_OPENGL;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Drawing goes to off-screen targets; the window only receives the final copy.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  }
  sdlFlags |= (flags & kHostWindowHidden) ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  if (flags & kHostWindowFullscreen) sdlFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* sdl = SDL_CreateWindow(caption ? caption : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     width, height, sdlFlags);
  if (!sdl) {
    std::fprintf(stderr, "HostWindow: cannot create the window: %s\n", SDL_GetError());
    if (g_windows == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  ++g_windows;
  HostWindow* w = new (std::nothrow) HostWindow;
  if (!w) {
    SDL_DestroyWindow(sdl);
    if (--g_windows == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  w->sdl = sdl;
  return w;
}

void HostWindow_Destroy(HostWindow* window) {
  if (!window) return;
  SDL_DestroyWindow(window->sdl);
  delete window;
  if (--g_windows == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void* HostWindow_GetNative(HostWindow* window) { return window ? window->sdl : nullptr; }

void HostWindow_Show(HostWindow* window) {
  if (window) SDL_ShowWindow(window->sdl);
}

void HostWindow_PumpEvents() {
  if (g_windows == 0) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
}

bool HostWindow_IsActive(HostWindow* window) {
  if (!window) return false;
  const Uint32 f = SDL_GetWindowFlags(window->sdl);
  return (f & SDL_WINDOW_SHOWN) && !(f & SDL_WINDOW_MINIMIZED);
}

bool HostWindow_SetFullscreen(HostWindow* window, bool on) {
  if (!window) return false;
  return SDL_SetWindowFullscreen(window->sdl, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool HostWindow_GetMonitorSize(HostWindow* window, int* width, int* height) {
  if (!window) return false;
  const int index = SDL_GetWindowDisplayIndex(window->sdl);
  SDL_Rect r;
  if (index < 0 || SDL_GetDisplayBounds(index, &r) != 0) return false;
  if (width) *width = r.w;
  if (height) *height = r.h;
  return true;
}

int HostWindow_GetMonitor(HostWindow* window) { return window ? SDL_GetWindowDisplayIndex(window->sdl) : -1; }

int HostWindow_GetRefreshRate(HostWindow* window) {
  if (!window) return 0;
  const int index = SDL_GetWindowDisplayIndex(window->sdl);
  SDL_DisplayMode mode;
  if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) != 0) return 0;
  return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
}
