/*
 * Each helper zeroes an SDL_Event, sets its type, window id and the fields it has arguments for,
 * and pushes it; SDL copies the event, so the local may go out of scope.
 */
#pragma once
// Synthetic host events for window and input tests: pushed onto SDL's queue for a window
// (by its SDL id), taken by the next HostWindow_PumpEvents.
#include <SDL2/SDL.h>

#include <cstdio>

namespace hostevents {

// The type and key.state must agree on the direction. keysym.sym stays 0, so the key is known by
// its scancode alone.
inline void Key(Uint32 window, bool down, SDL_Scancode sc, Uint16 mod = 0, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = window;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

// Text is cut to the event's fixed buffer, 31 bytes and a terminator in SDL2; send longer text in
// several calls.
inline void Text(Uint32 window, const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = window;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
  SDL_PushEvent(&e);
}

inline void Button(Uint32 window, bool down, Uint8 button, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = window;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

inline void Move(Uint32 window, int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

inline void Wheel(Uint32 window, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = window;
  e.wheel.y = y;
  SDL_PushEvent(&e);
}

// data1 and data2 stay 0, so a resize event carries no size.
inline void Window(Uint32 window, Uint8 event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window;
  e.window.event = event;
  SDL_PushEvent(&e);
}

}  // namespace hostevents
