#pragma once
// The OpenGL contexts a device draws through: over EGL with no window system (a GPU device, or
// the software rasteriser), or in an SDL window. Each is made current on the calling thread.
struct SDL_Window;

class GLContext {
 public:
  virtual ~GLContext() = default;
  virtual void* Lookup(const char* name) = 0;
  virtual void Swap() = 0;
  virtual void SetInterval(int interval) = 0;
  virtual void DrawableSize(int* w, int* h) = 0;
};

// A context of the device platform's first GPU (`hardware`) or of the surfaceless platform,
// which falls back to the software rasteriser; neither talks to a window system. Null when
// none could be made.
GLContext* GLContext_OpenHeadless(bool hardware);
// A 3.3 core context in the window, accelerated or not; null when none could be made.
GLContext* GLContext_OpenWindow(SDL_Window* window, bool accelerated);
