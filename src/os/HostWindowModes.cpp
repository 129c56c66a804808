// What the display modes change of the host window.
#include "os/HostWindow.h"

#include <SDL2/SDL.h>

namespace {
SDL_Window* Sdl(HostWindow* window) { return static_cast<SDL_Window*>(HostWindow_GetNative(window)); }

SDL_Cursor* g_cursors[15] = {};
}  // namespace

bool HostWindow_GetClientSize(HostWindow* window, int* width, int* height) {
  SDL_Window* w = Sdl(window);
  if (!w) return false;
  SDL_GetWindowSize(w, width, height);
  return true;
}

bool HostWindow_GetPosition(HostWindow* window, int* x, int* y) {
  SDL_Window* w = Sdl(window);
  if (!w) return false;
  SDL_GetWindowPosition(w, x, y);
  return true;
}

void HostWindow_SetPosition(HostWindow* window, int x, int y) {
  if (SDL_Window* w = Sdl(window)) SDL_SetWindowPosition(w, x, y);
}

void HostWindow_SetSize(HostWindow* window, int width, int height) {
  if (SDL_Window* w = Sdl(window)) SDL_SetWindowSize(w, width > 0 ? width : 1, height > 0 ? height : 1);
}

void HostWindow_GetBorders(HostWindow* window, int* top, int* left, int* bottom, int* right) {
  int t = 0, l = 0, b = 0, r = 0;
  if (SDL_Window* w = Sdl(window))
    if (SDL_GetWindowBordersSize(w, &t, &l, &b, &r) != 0) t = l = b = r = 0;
  if (top) *top = t;
  if (left) *left = l;
  if (bottom) *bottom = b;
  if (right) *right = r;
}

void HostWindow_SetBordered(HostWindow* window, bool bordered) {
  if (SDL_Window* w = Sdl(window)) SDL_SetWindowBordered(w, bordered ? SDL_TRUE : SDL_FALSE);
}

void HostWindow_SetCaption(HostWindow* window, const char* utf8) {
  if (SDL_Window* w = Sdl(window)) SDL_SetWindowTitle(w, utf8 ? utf8 : "");
}

void HostWindow_SetCursor(HostWindow* window, int slot) {
  if (!Sdl(window) || slot < 0 || slot >= 15) return;
  if (slot == 1) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  static const SDL_SystemCursor kSystem[15] = {
      SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
      SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,
      SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_WAIT,     SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_NO,
      SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,   SDL_SYSTEM_CURSOR_SIZEALL,
  };
  if (!g_cursors[slot]) g_cursors[slot] = SDL_CreateSystemCursor(kSystem[slot]);
  if (g_cursors[slot]) SDL_SetCursor(g_cursors[slot]);
  SDL_ShowCursor(SDL_ENABLE);
}

void HostWindow_WarpMouse(HostWindow* window, int x, int y) {
  if (SDL_Window* w = Sdl(window)) SDL_WarpMouseInWindow(w, x, y);
}

void HostWindow_SetSizeLimits(HostWindow* window, int minWidth, int minHeight, int maxWidth, int maxHeight) {
  SDL_Window* w = Sdl(window);
  if (!w) return;
  SDL_SetWindowMinimumSize(w, minWidth > 0 ? minWidth : 0, minHeight > 0 ? minHeight : 0);
  // SDL reads 0 as no limit only for the maximum as a whole.
  SDL_SetWindowMaximumSize(w, maxWidth > 0 ? maxWidth : 16384, maxHeight > 0 ? maxHeight : 16384);
}

int Host_GetDisplayRects(HostRect* out, int capacity) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
  const int n = SDL_GetNumVideoDisplays();
  int count = 0;
  for (int i = 0; i < n; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) != 0) continue;
    if (out) {
      if (count >= capacity) break;
      out[count] = {r.x, r.y, r.w, r.h};
    }
    ++count;
  }
  return count;
}
