// The X11 side of the host window, apart from the rest: Xlib's macros (None, Bool, Status)
// stay in this file.
#include "os/HostWindowX11.h"

#include <SDL2/SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#if defined(SDL_VIDEO_DRIVER_X11)
// Only a window manager makes an X window full screen, and one that can says so on the root
// window; without it the request is dropped and the window keeps its size.
static bool WindowManagerAnnounced(::Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data);
  const bool announced = status == Success && type == XA_WINDOW && count == 1;
  if (data) XFree(data);
  return announced;
}
#endif

bool HostWindowX11_CanBeFullscreen(SDL_Window* sdl) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  return WindowManagerAnnounced(info.info.x11.display);
#else
  (void)sdl;
  return true;
#endif
}

bool HostWindowX11_DisplayCanBeFullscreen() {
#if defined(SDL_VIDEO_DRIVER_X11)
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const bool announced = WindowManagerAnnounced(display);
  XCloseDisplay(display);
  return announced;
#else
  return true;
#endif
}
