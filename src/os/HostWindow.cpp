/*
 * Puts an SDL2 window behind a plain C-style interface and turns SDL's events into Windows-style
 * key codes, characters, mouse and touch calls. HostWindow_PumpEvents drains SDL's queue into
 * Dispatch, which finds the window by its id in g_list and passes the event to one of the On...
 * functions; these update the window's state and then call its input sink or its handlers. The
 * count g_windows ties SDL's video subsystem to the windows: the first creation starts it and the
 * last destruction stops it. Callbacks therefore run inside the pump, on the thread that calls it.
 */
#include "os/HostWindow.h"
#include "os/HostWindowX11.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// State of one window. The flags and counts are changed by the event functions during a pump, so
// queries such as HostWindow_HasFocus answer as of the last events handled.
struct HostWindow {
  SDL_Window* sdl = nullptr;
  // Only the pointer is kept, so the sink must stay alive until it is replaced or the window is
  // destroyed. Null drops the input, and each member is tested before it is called.
  const HostInputSink* sink = nullptr;
  HostWindowHandlers handlers;
  bool altEnterAllowed = true;
  bool focus = false;
  // Mouse buttons held down at the moment; SDL's mouse capture is on while this is above zero.
  int captureCount = 0;
  bool physical[6] = {};  // 160 to 165: left and right Shift, Control, Alt
};

namespace {
// Live windows. It decides when the video subsystem starts and stops, and calls that need SDL
// running check it first.
int g_windows = 0;
HostWindow* g_list[8] = {};  // windows of ours, for routing events by window id

// Adds the window to the first free slot or clears its slot. The slots bound how many windows can
// be found by id and so receive events.
void Track(HostWindow* w, bool on) {
  for (HostWindow*& slot : g_list) {
    if (on && !slot) {
      slot = w;
      return;
    }
    if (!on && slot == w) slot = nullptr;
  }
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}
}  // namespace

// The offscreen and dummy video drivers need no display server (tests and automation).
bool Host_HasDisplay() {
  // A variable that is set but empty counts as missing.
  if (EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY")) return true;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Starts the video layer if needed, fits the wanted size to the first display, creates the window
// and then fits once more when the frame's size is known. Each failure undoes the steps before it
// and returns null.
HostWindow* HostWindow_Create(const char* caption, int width, int height, unsigned flags) {
  if (!Host_HasDisplay()) {
    std::fprintf(stderr, "HostWindow: no display to open a window on\n");
    return nullptr;
  }
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  // Done for the first window only, to be matched by the one SDL_QuitSubSystem when the count
  // returns to zero.
  if (g_windows == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "HostWindow: cannot start the video layer: %s\n", SDL_GetError());
    return nullptr;
  }
  Uint32 sdlFlags = SDL_WINDOW_ALLOW_HIGHDPI;
  if (flags & kHostWindowOpenGL) {
    sdlFlags |= SDL_WINDOW_OPENGL;
    // The GL attributes must be set before SDL_CreateWindow, which picks the window's pixel format
    // from them.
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
  if (flags & kHostWindowResizable) sdlFlags |= SDL_WINDOW_RESIZABLE;
  if (flags & kHostWindowBorderless) sdlFlags |= SDL_WINDOW_BORDERLESS;
  SDL_Rect screen;
  // Stays 0 when the display's size cannot be read; the window then keeps the requested size, and
  // the second fit below is skipped.
  int usableHeight = 0;
  if (SDL_GetDisplayBounds(0, &screen) == 0 && screen.w > 0 && screen.h > 0) {
    SDL_Rect usable = screen;
    // Without a usable area the whole screen stands in for it.
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.h <= 0) usable = screen;
    // The usable area leaves the desktop's panels out; the frame comes off once known.
    usableHeight = (flags & kHostWindowBorderless) ? screen.h : usable.h;
    HostWindow_FitSize(&width, &height, screen.w, usableHeight, (flags & kHostWindowKeepAspect) != 0);
  }
  SDL_Window* sdl = SDL_CreateWindow(caption ? caption : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     width, height, sdlFlags);
  if (!sdl) {
    std::fprintf(stderr, "HostWindow: cannot create the window: %s\n", SDL_GetError());
    // With no other window open, the video layer was started just above and has to be stopped
    // again.
    if (g_windows == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // Counted before the allocation, so that the failure path below can use the same countdown as
  // HostWindow_Destroy.
  ++g_windows;
  HostWindow* w = new (std::nothrow) HostWindow;
  if (!w) {
    SDL_DestroyWindow(sdl);
    if (--g_windows == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  w->sdl = sdl;
  int top = 0, left = 0, bottom = 0, right = 0;
  // The frame's size can only be asked of an existing window. With a usable height of 1040 and
  // borders of 30 and 10, the content may be 1000 high. Borderless and full-screen windows have no
  // frame to subtract.
  if (usableHeight > 0 && !(flags & (kHostWindowBorderless | kHostWindowFullscreen)) &&
      SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right) == 0 && top + bottom > 0) {
    int fw = width, fh = height;
    HostWindow_FitSize(&fw, &fh, screen.w, usableHeight - top - bottom, (flags & kHostWindowKeepAspect) != 0);
    if (fw != width || fh != height) SDL_SetWindowSize(sdl, fw, fh);
  }
  // Read once here so that HostWindow_HasFocus can answer before the first pump; focus events keep
  // it current afterwards.
  w->focus = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_INPUT_FOCUS) != 0;
  Track(w, true);
  return w;
}

void HostWindow_Destroy(HostWindow* window) {
  if (!window) return;
  if (window->captureCount > 0) SDL_CaptureMouse(SDL_FALSE);
  // Must come before SDL_DestroyWindow: WindowOf asks SDL for the id of each listed window, and a
  // destroyed one may not be asked.
  Track(window, false);
  SDL_DestroyWindow(window->sdl);
  delete window;
  if (--g_windows == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void* HostWindow_GetNative(HostWindow* window) { return window ? window->sdl : nullptr; }

void HostWindow_Show(HostWindow* window) {
  if (window) SDL_ShowWindow(window->sdl);
}


// True for a shown window that is not minimised. Keyboard focus plays no part; HostWindow_HasFocus
// reports that.
bool HostWindow_IsActive(HostWindow* window) {
  if (!window) return false;
  const Uint32 f = SDL_GetWindowFlags(window->sdl);
  return (f & SDL_WINDOW_SHOWN) && !(f & SDL_WINDOW_MINIMIZED);
}

bool HostWindow_SetFullscreen(HostWindow* window, bool on) {
  if (!window) return false;
  // Not asked of a windowing system that cannot grant it: SDL would count the window as full
  // screen at the display's size while it stays as it was.
  if (on && !HostWindow_CanBeFullscreen(window)) return false;
  // The desktop variant gives the window the display's size without changing the display's mode.
  return SDL_SetWindowFullscreen(window->sdl, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool HostWindow_CanBeFullscreen(HostWindow* window) { return window && HostWindowX11_CanBeFullscreen(window->sdl); }

bool HostWindow_DisplayCanBeFullscreen() { return HostWindowX11_DisplayCanBeFullscreen(); }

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

// Gives 0 whenever the rate is unknown: no window, no display, a failed query, or a mode for which
// SDL itself reports none.
int HostWindow_GetRefreshRate(HostWindow* window) {
  if (!window) return 0;
  const int index = SDL_GetWindowDisplayIndex(window->sdl);
  SDL_DisplayMode mode;
  if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) != 0) return 0;
  return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
}

// ---------------------------------------------------------------- messages

namespace {

// Windows virtual-key codes by scancode; the keypad's digits and point are handled apart.
int BaseVirtualKey(int sc) {
  // SDL's scancodes follow key positions and run on within each of these ranges, so an offset is
  // enough: D is three after A and gives 'A' + 3 = 68. The digit 0 comes after 9 in SDL's order
  // and needs its own case below.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 112 + (sc - SDL_SCANCODE_F1);
  // The codes continue from F12 (123), but SDL's scancodes for F13 on form a separate range.
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return 124 + (sc - SDL_SCANCODE_F13);
  switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_CLEAR: return 12;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return 16;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return 17;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return 18;
    case SDL_SCANCODE_PAUSE: return 19;
    case SDL_SCANCODE_CAPSLOCK: return 20;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_SPACE: return 32;
    case SDL_SCANCODE_PAGEUP: return 33;
    case SDL_SCANCODE_PAGEDOWN: return 34;
    case SDL_SCANCODE_END: return 35;
    case SDL_SCANCODE_HOME: return 36;
    case SDL_SCANCODE_LEFT: return 37;
    case SDL_SCANCODE_UP: return 38;
    case SDL_SCANCODE_RIGHT: return 39;
    case SDL_SCANCODE_DOWN: return 40;
    case SDL_SCANCODE_SELECT: return 41;
    case SDL_SCANCODE_EXECUTE: return 43;
    case SDL_SCANCODE_PRINTSCREEN: return 44;
    case SDL_SCANCODE_INSERT: return 45;
    case SDL_SCANCODE_DELETE: return 46;
    case SDL_SCANCODE_HELP: return 47;
    case SDL_SCANCODE_LGUI: return 91;
    case SDL_SCANCODE_RGUI: return 92;
    case SDL_SCANCODE_APPLICATION: return 93;
    case SDL_SCANCODE_SLEEP: return 95;
    case SDL_SCANCODE_KP_MULTIPLY: return 106;
    case SDL_SCANCODE_KP_PLUS: return 107;
    case SDL_SCANCODE_SEPARATOR: return 108;
    case SDL_SCANCODE_KP_MINUS: return 109;
    case SDL_SCANCODE_KP_DIVIDE: return 111;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 144;
    case SDL_SCANCODE_SCROLLLOCK: return 145;
    case SDL_SCANCODE_AC_BACK: return 166;
    case SDL_SCANCODE_AC_FORWARD: return 167;
    case SDL_SCANCODE_AC_REFRESH: return 168;
    case SDL_SCANCODE_AC_STOP: return 169;
    case SDL_SCANCODE_AC_SEARCH: return 170;
    case SDL_SCANCODE_AC_BOOKMARKS: return 171;
    case SDL_SCANCODE_AC_HOME: return 172;
    case SDL_SCANCODE_MUTE: case SDL_SCANCODE_AUDIOMUTE: return 173;
    case SDL_SCANCODE_VOLUMEDOWN: return 174;
    case SDL_SCANCODE_VOLUMEUP: return 175;
    case SDL_SCANCODE_AUDIONEXT: return 176;
    case SDL_SCANCODE_AUDIOPREV: return 177;
    case SDL_SCANCODE_AUDIOSTOP: return 178;
    case SDL_SCANCODE_AUDIOPLAY: return 179;
    case SDL_SCANCODE_MAIL: return 180;
    case SDL_SCANCODE_MEDIASELECT: return 181;
    case SDL_SCANCODE_COMPUTER: return 182;
    case SDL_SCANCODE_CALCULATOR: return 183;
    case SDL_SCANCODE_SEMICOLON: return 186;
    case SDL_SCANCODE_EQUALS: return 187;
    case SDL_SCANCODE_COMMA: return 188;
    case SDL_SCANCODE_MINUS: return 189;
    case SDL_SCANCODE_PERIOD: return 190;
    case SDL_SCANCODE_SLASH: return 191;
    case SDL_SCANCODE_GRAVE: return 192;
    case SDL_SCANCODE_LEFTBRACKET: return 219;
    case SDL_SCANCODE_BACKSLASH: return 220;
    case SDL_SCANCODE_RIGHTBRACKET: return 221;
    case SDL_SCANCODE_APOSTROPHE: return 222;
    case SDL_SCANCODE_NONUSBACKSLASH: return 226;
    // Keys without a code give 0, on which OnKey stops.
    default: return 0;
  }
}

// The left or right code that Control and Alt also report; Shift's are derived by the input
// layer from the physical keys.
int SideKey(int sc) {
  switch (sc) {
    case SDL_SCANCODE_LCTRL: return 162;
    case SDL_SCANCODE_RCTRL: return 163;
    case SDL_SCANCODE_LALT: return 164;
    case SDL_SCANCODE_RALT: return 165;
    default: return 0;
  }
}

// Index into HostWindow::physical. The order must match the codes 160 to 165, because
// HostWindow_PhysicalKeyDown indexes with vk - 160.
int PhysicalIndex(int sc) {
  switch (sc) {
    case SDL_SCANCODE_LSHIFT: return 0;
    case SDL_SCANCODE_RSHIFT: return 1;
    case SDL_SCANCODE_LCTRL: return 2;
    case SDL_SCANCODE_RCTRL: return 3;
    case SDL_SCANCODE_LALT: return 4;
    case SDL_SCANCODE_RALT: return 5;
    default: return -1;
  }
}

// Packs the modifiers into bits: Shift 1, Alt 2, Control 4, so Shift with Control gives 5. Either
// side's key sets the bit.
int Modifiers(Uint16 mod) {
  return ((mod & KMOD_SHIFT) ? 1 : 0) | ((mod & KMOD_ALT) ? 2 : 0) | ((mod & KMOD_CTRL) ? 4 : 0);
}

// SDL numbers the middle button 2 and the right one 3; here they are the other way round. Unknown
// buttons give 0 and are ignored.
int ButtonOf(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    case SDL_BUTTON_X1: return 4;
    case SDL_BUTTON_X2: return 5;
    default: return 0;
  }
}

// Null for an id that is not ours, for example when an event is still queued for a window already
// destroyed; Dispatch then drops the event.
HostWindow* WindowOf(Uint32 id) {
  for (HostWindow* w : g_list)
    if (w && SDL_GetWindowID(w->sdl) == id) return w;
  return nullptr;
}

// Events that carry no window (quit, devices) go to the first window of ours.
HostWindow* FirstWindow() {
  for (HostWindow* w : g_list)
    if (w) return w;
  return nullptr;
}

void Close(HostWindow* w) {
  if (w->handlers.close) w->handlers.close();
}

// A toggleFullscreen handler takes over completely; the window switches by itself only when none
// is set.
void ToggleFullscreen(HostWindow* w) {
  if (!w->altEnterAllowed) return;
  if (w->handlers.toggleFullscreen) w->handlers.toggleFullscreen();
  else HostWindow_SetFullscreen(w, !HostWindow_IsFullscreen(w));
}

// Backspace, Tab, Enter and Escape give characters as well as keys (text input has none).
int ControlCharacter(int vk) { return (vk == 8 || vk == 9 || vk == 13 || vk == 27) ? vk : 0; }

// Order matters here: the physical state is recorded first, then the window shortcuts are handled,
// and only then does the sink hear of the key. Pressing left Control sends 17 and then 162;
// pressing Enter sends key 13 and then character 13.
void OnKey(HostWindow* w, const SDL_KeyboardEvent& k) {
  const int sc = k.keysym.scancode;
  const bool down = k.type == SDL_KEYDOWN;
  const int phys = PhysicalIndex(sc);
  // Recorded before any return below, so the state stays right even without a sink.
  if (phys >= 0) w->physical[phys] = down;
  const int vk = HostWindow_VirtualKeyOf(sc, (k.keysym.mod & KMOD_NUM) != 0);
  if (!vk) return;
  const int mods = Modifiers(k.keysym.mod);
  if (down && (mods & 2) && vk == 115) {  // Alt+F4 closes, as the platform's default
    Close(w);
    // The sink hears nothing of this key press, and `w` is not touched after the close handler has
    // run.
    return;
  }
  // Repeats are left out, or holding the keys would keep switching back and forth. The key still
  // goes on to the sink.
  if (down && (mods & 2) && vk == 13 && !k.repeat) ToggleFullscreen(w);
  const HostInputSink* sink = w->sink;
  if (!sink) return;
  const int side = SideKey(sc);
  if (down) {
    if (sink->keyDown) {
      sink->keyDown(vk, mods, k.repeat != 0);
      if (side) sink->keyDown(side, mods, k.repeat != 0);
    }
    // With Alt held the platform sends system characters, which are not typed text.
    if (const int ch = ControlCharacter(vk); ch && !(mods & 2) && sink->character) sink->character(ch);
  } else if (sink->keyUp) {
    sink->keyUp(vk, mods);
    if (side) sink->keyUp(side, mods);
  }
}

// UTF-8 text to UTF-16 units; a malformed sequence gives U+FFFD.
void OnText(HostWindow* w, const char* text) {
  // Without a receiver the text is not decoded at all.
  if (!w->sink || !w->sink->character) return;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  // Each pass decodes one character. The bytes F0 9F 98 80 give 0x1F600 and are sent as the two
  // units D83D and DE00.
  while (*p) {
    uint32_t c = *p++;
    int more = 0;
    // The lead byte gives the first bits and the number of bytes that must follow.
    if (c >= 0xF0 && c < 0xF8) c &= 0x07, more = 3;
    else if (c >= 0xE0) c &= 0x0F, more = 2;
    else if (c >= 0xC0) c &= 0x1F, more = 1;
    else if (c >= 0x80) c = 0xFFFD;
    for (; more > 0; --more) {
      // The byte that breaks the sequence is not consumed, so the next pass decodes it as a start
      // of its own. This also stops at the terminating 0, and the loop never reads beyond the
      // text.
      if ((*p & 0xC0) != 0x80) {
        c = 0xFFFD;
        break;
      }
      c = (c << 6) | (*p++ & 0x3F);
    }
    // Values beyond Unicode's range and encoded surrogates are no characters of their own; a
    // surrogate passed on could pair up wrongly with its neighbour.
    if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
    if (c >= 0x10000) {
      // Characters above 0xFFFF need two units: the upper ten bits go into the first and the lower
      // ten into the second.
      c -= 0x10000;
      w->sink->character(static_cast<int>(0xD800 + (c >> 10)));
      w->sink->character(static_cast<int>(0xDC00 + (c & 0x3FF)));
    } else {
      w->sink->character(static_cast<int>(c));
    }
  }
}

// Counts held buttons so that a drag leaving the window still reports its moves and its release.
// Left down, right down and left up take the count through 1, 2 and 1; only the right button's
// release ends the capture.
void OnButton(HostWindow* w, const SDL_MouseButtonEvent& b) {
  const int button = ButtonOf(b.button);
  // Unknown buttons leave before the count on press and release alike, so they cannot unbalance
  // it.
  if (!button) return;
  if (b.type == SDL_MOUSEBUTTONDOWN) {
    if (w->captureCount++ == 0) SDL_CaptureMouse(SDL_TRUE);
    if (w->sink && w->sink->mouseButtonDown) w->sink->mouseButtonDown(button, b.x, b.y);
  } else {
    // The first test keeps the count from going below zero when a release arrives whose press was
    // not seen here.
    if (w->captureCount > 0 && --w->captureCount == 0) SDL_CaptureMouse(SDL_FALSE);
    if (w->sink && w->sink->mouseButtonUp) w->sink->mouseButtonUp(button, b.x, b.y);
  }
}

// One event gives one call whatever its distance: a y of 3 calls wheelUp once. Purely horizontal
// scrolling has y 0 and is ignored.
void OnWheel(HostWindow* w, const SDL_MouseWheelEvent& m) {
  int y = m.y;
  // SDL reports reversed values under this setting; negating them restores the usual sense, where
  // positive is up.
  if (m.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
  if (y == 0 || !w->sink) return;
  if (y > 0 && w->sink->wheelUp) w->sink->wheelUp();
  if (y < 0 && w->sink->wheelDown) w->sink->wheelDown();
}

void OnFinger(HostWindow* w, const SDL_TouchFingerEvent& f) {
  if (!w->sink) return;
  int cw = 0, ch = 0;
  SDL_GetWindowSize(w->sdl, &cw, &ch);
  // SDL gives touch positions as fractions of the window, so 0.5 in a window 800 wide becomes 400.
  const int x = static_cast<int>(f.x * static_cast<float>(cw)), y = static_cast<int>(f.y * static_cast<float>(ch));
  const int id = static_cast<int>(f.fingerId);
  if (f.type == SDL_FINGERDOWN && w->sink->pointerDown) w->sink->pointerDown(id, x, y);
  if (f.type == SDL_FINGERMOTION && w->sink->pointerMove) w->sink->pointerMove(id, x, y);
  if (f.type == SDL_FINGERUP && w->sink->pointerUp) w->sink->pointerUp(id, x, y);
}

void OnWindowEvent(HostWindow* w, const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: Close(w); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      const bool gained = e.event == SDL_WINDOWEVENT_FOCUS_GAINED;
      // The state is updated before the callbacks, so a sink or handler that asks
      // HostWindow_HasFocus gets the new answer.
      w->focus = gained;
      // Key-ups of keys released meanwhile went elsewhere.
      for (bool& p : w->physical) p = false;
      if (w->sink && w->sink->activationChange) w->sink->activationChange();
      if (gained && w->handlers.activated) w->handlers.activated();
      if (!gained && w->handlers.deactivated) w->handlers.deactivated();
      break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      const Uint32 f = SDL_GetWindowFlags(w->sdl);
      // Size changes are reported for ordinary windows only; becoming minimised or full screen
      // does not reach the resized handler.
      if ((f & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN)) || !w->handlers.resized) break;
      int cw = 0, ch = 0;
      SDL_GetWindowSize(w->sdl, &cw, &ch);
      w->handlers.resized(cw, ch);
      break;
    }
    default: break;
  }
}

// Only the first listed window is told, so one plugged or unplugged device does not reach several
// windows.
void DeviceChange() {
  HostWindow* w = FirstWindow();
  if (w && w->handlers.deviceChange) w->handlers.deviceChange();
}

// The event's type decides which member of SDL's union may be read, and the window is looked up
// from that member's own id.
void Dispatch(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      if (HostWindow* w = FirstWindow()) Close(w);
      return;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      DeviceChange();
      return;
    case SDL_WINDOWEVENT:
      if (HostWindow* w = WindowOf(e.window.windowID)) OnWindowEvent(w, e.window);
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (HostWindow* w = WindowOf(e.key.windowID)) OnKey(w, e.key);
      return;
    case SDL_TEXTINPUT:
      if (HostWindow* w = WindowOf(e.text.windowID)) OnText(w, e.text.text);
      return;
    case SDL_MOUSEMOTION:
      if (HostWindow* w = WindowOf(e.motion.windowID); w && w->sink && w->sink->mouseMove)
        w->sink->mouseMove(e.motion.x, e.motion.y);
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (HostWindow* w = WindowOf(e.button.windowID)) OnButton(w, e.button);
      return;
    case SDL_MOUSEWHEEL:
      if (HostWindow* w = WindowOf(e.wheel.windowID)) OnWheel(w, e.wheel);
      return;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
      // A touch event without a window id goes to the first window instead of being dropped.
      if (HostWindow* w = e.tfinger.windowID ? WindowOf(e.tfinger.windowID) : FirstWindow()) OnFinger(w, e.tfinger);
      return;
    default: return;
  }
}

}  // namespace

void HostWindow_PumpEvents() {
  // Without a window the video layer may not be running, so the queue is left alone.
  if (g_windows == 0) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) Dispatch(e);
}

void HostWindow_SetInputSink(HostWindow* window, const HostInputSink* sink) {
  if (window) window->sink = sink;
}

void HostWindow_SetHandlers(HostWindow* window, const HostWindowHandlers& handlers) {
  // The handlers are copied, so the caller's structure need not outlive the call; a second call
  // replaces the whole set.
  if (window) window->handlers = handlers;
}

void HostWindow_SetAltEnterAllowed(HostWindow* window, bool allowed) {
  if (window) window->altEnterAllowed = allowed;
}

bool HostWindow_IsFullscreen(HostWindow* window) {
  // SDL's desktop full-screen flag contains this bit too, so the test covers windows made full
  // screen by HostWindow_SetFullscreen.
  return window && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool HostWindow_HasFocus(HostWindow* window) { return window && window->focus; }

bool HostWindow_IsVisible(HostWindow* window) {
  if (!window) return false;
  const Uint32 f = SDL_GetWindowFlags(window->sdl);
  return (f & SDL_WINDOW_SHOWN) && !(f & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

// Gives 0, 0 while no window is open. Either pointer may be null.
void HostWindow_GetCursorScreenPos(int* x, int* y) {
  int gx = 0, gy = 0;
  if (g_windows > 0) SDL_GetGlobalMouseState(&gx, &gy);
  if (x) *x = gx;
  if (y) *y = gy;
}

// Accepts only the side-specific codes 160 to 165: 162 reads entry 2, left Control. The general
// codes 16 to 18 give false.
bool HostWindow_PhysicalKeyDown(HostWindow* window, int vk) {
  return window && vk >= 160 && vk <= 165 && window->physical[vk - 160];
}

void HostWindow_BringToFront(HostWindow* window) {
  if (!window) return;
  SDL_ShowWindow(window->sdl);
  SDL_RaiseWindow(window->sdl);
}

// Only queues the request: the next pump turns it into a call of the first window's close handler,
// so nothing has closed yet when this returns.
void HostWindow_PostQuit() {
  if (g_windows == 0) return;
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

int HostWindow_CaptureCount(HostWindow* window) { return window ? window->captureCount : 0; }

// Settles the keypad keys that depend on Num Lock and leaves the rest to BaseVirtualKey. Keypad 7
// gives 103 with Num Lock and 36, Home, without; the point gives 110 or 46, Delete.
int HostWindow_VirtualKeyOf(int sc, bool numLock) {
  // Listed one by one because SDL numbers keypad 0 after keypad 9, so an offset from keypad 0
  // would not work.
  static constexpr int kPadDigits[10] = {SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3,
                                         SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_7,
                                         SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9};
  // Without Num Lock the keypad is Insert, End, Down, Page Down, Left, Clear, Right, Home, Up
  // and Page Up.
  static constexpr int kPadNavigation[10] = {45, 35, 40, 34, 37, 12, 39, 36, 38, 33};
  for (int d = 0; d < 10; ++d)
    if (sc == kPadDigits[d]) return numLock ? 96 + d : kPadNavigation[d];
  if (sc == SDL_SCANCODE_KP_PERIOD) return numLock ? 110 : 46;
  return BaseVirtualKey(sc);
}

// Shrinks a size to the limits and never enlarges it; a limit of 0 or less is not applied. With
// the aspect kept, 1920x1200 for a width of 1600 and a height of 900 becomes 1600x1000 and then
// 1440x900; without it, 1600x900.
void HostWindow_FitSize(int* width, int* height, int screenWidth, int usableHeight, bool keepAspect) {
  int w = *width, h = *height;
  if (screenWidth > 0 && w > screenWidth) {
    // Multiplied in 64 bits, since the product of two large sizes can exceed an int. The division
    // must use the old width, so `w` is replaced afterwards.
    if (keepAspect) h = static_cast<int>(static_cast<int64_t>(h) * screenWidth / w);
    w = screenWidth;
  }
  // Tests the height as already scaled above. This step can only reduce the width further, so the
  // width limit still holds.
  if (usableHeight > 0 && h > usableHeight) {
    if (keepAspect) w = static_cast<int>(static_cast<int64_t>(w) * usableHeight / h);
    h = usableHeight;
  }
  *width = w > 0 ? w : 1;
  *height = h > 0 ? h : 1;
}
