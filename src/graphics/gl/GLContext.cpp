// The OpenGL contexts a device draws through: over EGL with no window system, or in an SDL
// window.
#include "graphics/gl/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>

#include <cstring>
#include <new>

namespace {

// Finds a whole name in a space-separated extension list, which plain strstr cannot do: looking
// for "EGL_EXT_platform_device" in a list holding only "EGL_EXT_platform_device_x", the hit is
// followed by '_' rather than a space or the end, so the search moves past it and ends false. A
// null list holds nothing. The word must not be empty, since its length is the step.
bool HasWord(const char* list, const char* word) {
  if (!list) return false;
  const size_t n = std::strlen(word);
  for (const char* p = list; (p = std::strstr(p, word)) != nullptr; p += n) {
    const bool startOk = p == list || p[-1] == ' ';
    const bool endOk = p[n] == '\0' || p[n] == ' ';
    if (startOk && endOk) return true;
  }
  return false;
}

// Open picks a display and Finish makes the context on it. A display_ of EGL_NO_DISPLAY means
// there is nothing to tear down, so the destructor does nothing after a Close.
class EGLHeadlessContext final : public GLContext {
 public:
  ~EGLHeadlessContext() override {
    if (display_ == EGL_NO_DISPLAY) return;
    // EGL puts off destroying a context or surface that is still current, so both are released
    // first.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    eglTerminate(display_);
  }

  // `hardware`: a GPU device of the device platform; else the surfaceless platform, which
  // falls back to the software rasteriser. Neither talks to a window system.
  bool Open(bool hardware) {
    // Asked without a display, EGL lists its client extensions, or returns null where it has none
    // to report.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!client || !getPlatformDisplay) return false;
    if (hardware) {
      // The extension is checked as well as the pointers, because eglGetProcAddress may return a
      // non-null address for a function that is not supported.
      if (!HasWord(client, "EGL_EXT_platform_device")) return false;
      auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
      auto queryDeviceString =
          reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
      if (!queryDevices || !queryDeviceString) return false;
      EGLDeviceEXT devices[16];
      EGLint count = 0;
      if (!queryDevices(16, devices, &count)) return false;
      // The first device that gets through Finish wins. Close resets all three handles after a
      // failure, so the next device starts from nothing.
      for (EGLint i = 0; i < count; ++i) {
        const char* ext = queryDeviceString(devices[i], EGL_EXTENSIONS);
        if (HasWord(ext, "EGL_MESA_device_software")) continue;
        display_ = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
        if (display_ != EGL_NO_DISPLAY && Finish()) return true;
        Close();
      }
      return false;
    }
    if (!HasWord(client, "EGL_MESA_platform_surfaceless")) return false;
    display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ != EGL_NO_DISPLAY && Finish()) return true;
    Close();
    return false;
  }

  void* Lookup(const char* name) override { return reinterpret_cast<void*>(eglGetProcAddress(name)); }
  void Swap() override {}
  void SetInterval(int) override {}
  void DrawableSize(int* w, int* h) override { *w = *h = 0; }

 private:
  // Undoes a failed attempt. Nothing needs releasing from the thread first, as making the context
  // current is the last step of Finish.
  void Close() {
    if (display_ == EGL_NO_DISPLAY) return;
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    eglTerminate(display_);
    display_ = EGL_NO_DISPLAY;
    context_ = EGL_NO_CONTEXT;
    surface_ = EGL_NO_SURFACE;
  }

  // Needs display_ set. On false it leaves whatever it had made in the members, for Close to
  // destroy.
  bool Finish() {
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display_, &major, &minor)) return false;
    // EGL creates OpenGL ES contexts unless another API is bound.
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    const char* ext = eglQueryString(display_, EGL_EXTENSIONS);
    const bool surfaceless = HasWord(ext, "EGL_KHR_surfaceless_context");
    // A surface type of 0 matches every config, while leaving the attribute out would ask for
    // window support, its default.
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, surfaceless ? 0 : EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint n = 0;
    if (!eglChooseConfig(display_, configAttribs, &config, 1, &n) || n < 1) {
      config = nullptr;
      // With this extension a null config is valid for creating a context, so finding none is not
      // yet a failure.
      if (!HasWord(ext, "EGL_KHR_no_config_context")) return false;
    }
    // A robust context reports a GPU reset as a lost device; retried without when refused.
    const EGLint robust[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                             EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                             EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY, EGL_LOSE_CONTEXT_ON_RESET,
                             EGL_NONE};
    const EGLint plain[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, robust);
    if (context_ == EGL_NO_CONTEXT) context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, plain);
    if (context_ == EGL_NO_CONTEXT) return false;
    // Without surfaceless support a context needs some surface to become current, so a 16 by 16
    // pbuffer stands in. That needs a real config, even if the context was made without one.
    if (!surfaceless) {
      const EGLint pb[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
      if (!config) return false;
      surface_ = eglCreatePbufferSurface(display_, config, pb);
      if (surface_ == EGL_NO_SURFACE) return false;
    }
    // In the surfaceless case surface_ is still EGL_NO_SURFACE here, which the extension allows.
    return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
  }

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface surface_ = EGL_NO_SURFACE;
};

// Owns the GL context but only borrows the window, which must outlive it: the destructor still
// uses it.
class SDLWindowContext final : public GLContext {
 public:
  ~SDLWindowContext() override {
    if (context_) {
      SDL_GL_MakeCurrent(window_, nullptr);
      SDL_GL_DeleteContext(context_);
    }
  }
  bool Open(SDL_Window* window, bool accelerated) {
    window_ = window;
    // SDL keeps these attributes globally and reads them when creating a context, so they are set
    // before that call.
    SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, accelerated ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    context_ = SDL_GL_CreateContext(window);
    if (!context_) return false;
    // SDL returns 0 for success. After a failure context_ stays set and the destructor deletes it.
    return SDL_GL_MakeCurrent(window, context_) == 0;
  }
  void* Lookup(const char* name) override { return SDL_GL_GetProcAddress(name); }
  void Swap() override { SDL_GL_SwapWindow(window_); }
  void SetInterval(int interval) override { SDL_GL_SetSwapInterval(interval); }
  void DrawableSize(int* w, int* h) override { SDL_GL_GetDrawableSize(window_, w, h); }

 private:
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
};

}  // namespace

GLContext* GLContext_OpenHeadless(bool hardware) {
  auto* context = new (std::nothrow) EGLHeadlessContext;
  // A failed allocation skips this block and returns null as well.
  if (context && !context->Open(hardware)) {
    delete context;
    return nullptr;
  }
  return context;
}

GLContext* GLContext_OpenWindow(SDL_Window* window, bool accelerated) {
  auto* context = new (std::nothrow) SDLWindowContext;
  if (context && !context->Open(window, accelerated)) {
    delete context;
    return nullptr;
  }
  return context;
}
