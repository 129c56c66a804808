// Small render targets drawn and then sampled in the same frame, in plain OpenGL on the
// software rasteriser (LP_NUM_THREADS 8 unless given), 1280 x 720: what the night's enemy
// figures cost the drawing thread, and what drawing them into cells of a cell atlas would save.
//
// A frame: fill-heavy full-screen draws into the main target, then 15 figures (36 x 32: a clear
// and one draw each), then the main target again with the figures' 15 billboards among more
// full-screen draws, each billboard sampling its figure. The figures are
//  - separate: each its own texture and framebuffer, as the game's surfaces are;
//  - atlas: the cell atlas, cells of one 256 x 256 target bound once (a viewport and scissored
//    clear a cell);
//  - separate_finished: as separate, with a glFinish after the figures;
//  - separate_retired: as separate, with as many scene starts (a flush and a draw of no area)
//    as there were figures after the first billboard, which waited for all scenes;
//  - separate_blitted: as separate, each figure then copied (a blit of the same size) into a
//    texture that no framebuffer of the frame draws into, which the billboards sample;
//  - unsampled: as separate, but the billboards sample a texture nothing draws into (the same
//    draws and target switches without reading what was just drawn);
//  - no_figures: the main draws and the billboards only.
// The iteration's time includes the rasteriser's finish; "submit_ms" is the calling thread's
// time up to its last call. The rasteriser works off the calling thread, but a draw that samples
// a texture drawn into earlier in the frame can hold the calling thread until the scenes queued
// and the current one are rasterised: compare separate's submit_ms with unsampled's, and with
// atlas's, where the figures are cells of the cell atlas.
#include <benchmark/benchmark.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "graphics/gl/GLFunctions.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kFigures = 15, kFigureW = 36, kFigureH = 32, kAtlas = 256;
constexpr int kHeavyDraws = 2;  // full-screen draws in each half of the main target

enum Mode { kSeparate, kAtlasMode, kFinished, kRetired, kUnsampled, kNoFigures, kBlitted };

struct Context {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  GLFunctions gl;
  GLuint program = 0, vao = 0;
  GLint uRect = -1, uUv = -1;
  GLuint mainTex = 0, mainFbo = 0, staticTex = 0, atlasTex = 0, atlasFbo = 0;
  GLuint figureTex[kFigures] = {}, figureFbo[kFigures] = {};
  GLuint copyTex[kFigures] = {}, copyFbo[kFigures] = {};
  bool ok = false;

  bool Open() {
    if (!std::getenv("LP_NUM_THREADS")) ::setenv("LP_NUM_THREADS", "8", 1);
    auto getDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay) return false;
    display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
      return false;
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint n = 0;
    if (!eglChooseConfig(display, configAttribs, &config, 1, &n) || n < 1) return false;
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) return false;
    if (!gl.Load([](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }, nullptr))
      return false;
    return Build();
  }

  ~Context() {
    if (display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    eglTerminate(display);
  }

  GLuint Target(int w, int h, GLuint* fbo) {
    GLuint t = 0;
    gl.glGenTextures(1, &t);
    gl.glBindTexture(GL_TEXTURE_2D, t);
    std::vector<unsigned char> texels(size_t(w) * h * 4, 128);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (fbo) {
      gl.glGenFramebuffers(1, fbo);
      gl.glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
      gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
    }
    return t;
  }

  bool Build() {
    // A rectangle in clip space from uRect (x0, y0, x1, y1), sampled over uUv; the fragment
    // stage reads its texture a few times, as lit and fogged game shaders cost about.
    static const char* const kVS = R"(#version 330 core
uniform vec4 uRect;
uniform vec4 uUv;
out vec2 vUv;
void main() {
  vec2 c = vec2(gl_VertexID & 1, gl_VertexID >> 1);
  vUv = mix(uUv.xy, uUv.zw, c);
  gl_Position = vec4(mix(uRect.xy, uRect.zw, c), 0.0, 1.0);
}
)";
    static const char* const kFS = R"(#version 330 core
uniform sampler2D uTexture;
in vec2 vUv;
out vec4 fragColour;
void main() {
  vec4 a = vec4(0.0);
  for (int i = 0; i < 4; ++i) a += texture(uTexture, vUv + vec2(float(i) * 0.001));
  fragColour = a * 0.25;
}
)";
    program = gl.glCreateProgram();
    for (auto [type, src] : {std::pair{GL_VERTEX_SHADER, kVS}, std::pair{GL_FRAGMENT_SHADER, kFS}}) {
      const GLuint s = gl.glCreateShader(type);
      gl.glShaderSource(s, 1, &src, nullptr);
      gl.glCompileShader(s);
      gl.glAttachShader(program, s);
      gl.glDeleteShader(s);
    }
    gl.glLinkProgram(program);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) return false;
    gl.glUseProgram(program);
    uRect = gl.glGetUniformLocation(program, "uRect");
    uUv = gl.glGetUniformLocation(program, "uUv");
    gl.glUniform1i(gl.glGetUniformLocation(program, "uTexture"), 0);
    gl.glGenVertexArrays(1, &vao);
    gl.glBindVertexArray(vao);
    mainTex = Target(kWidth, kHeight, &mainFbo);
    staticTex = Target(kFigureW, kFigureH, nullptr);
    atlasTex = Target(kAtlas, kAtlas, &atlasFbo);
    for (int i = 0; i < kFigures; ++i) figureTex[i] = Target(kFigureW, kFigureH, &figureFbo[i]);
    for (int i = 0; i < kFigures; ++i) copyTex[i] = Target(kFigureW, kFigureH, &copyFbo[i]);
    gl.glEnable(GL_BLEND);
    gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.glFinish();
    return gl.glGetError() == GL_NO_ERROR;
  }

  void Rect(float x0, float y0, float x1, float y1, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    const float rect[4] = {x0, y0, x1, y1}, uv[4] = {u0, v0, u1, v1};
    gl.glUniform4fv(uRect, 1, rect);
    gl.glUniform4fv(uUv, 1, uv);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }

  void Main() {
    gl.glBindFramebuffer(GL_FRAMEBUFFER, mainFbo);
    gl.glViewport(0, 0, kWidth, kHeight);
  }

  void HeavyHalf() {
    gl.glBindTexture(GL_TEXTURE_2D, staticTex);
    for (int i = 0; i < kHeavyDraws; ++i) Rect(-1, -1, 1, 1);
  }

  // The cell atlas's cell of figure i, in texels.
  static void Cell(int i, int* x, int* y) {
    const int perRow = kAtlas / kFigureW;
    *x = (i % perRow) * kFigureW;
    *y = (i / perRow) * kFigureH;
  }

  void Figure(int i, Mode mode) {
    if (mode == kAtlasMode) {
      int x, y;
      Cell(i, &x, &y);
      gl.glViewport(x, y, kFigureW, kFigureH);
      gl.glScissor(x, y, kFigureW, kFigureH);
      gl.glEnable(GL_SCISSOR_TEST);
      gl.glClear(GL_COLOR_BUFFER_BIT);
      gl.glDisable(GL_SCISSOR_TEST);
    } else {
      gl.glBindFramebuffer(GL_FRAMEBUFFER, figureFbo[i]);
      gl.glViewport(0, 0, kFigureW, kFigureH);
      gl.glClear(GL_COLOR_BUFFER_BIT);
    }
    gl.glBindTexture(GL_TEXTURE_2D, staticTex);
    Rect(-0.8f, -0.9f, 0.8f, 0.9f);
  }

  void Billboard(int i, Mode mode) {
    const float x = -0.9f + 0.12f * float(i), y = -0.2f;
    if (mode == kAtlasMode) {
      int cx, cy;
      Cell(i, &cx, &cy);
      gl.glBindTexture(GL_TEXTURE_2D, atlasTex);
      Rect(x, y, x + 0.1f, y + 0.2f, float(cx) / kAtlas, float(cy) / kAtlas, float(cx + kFigureW) / kAtlas,
           float(cy + kFigureH) / kAtlas);
    } else {
      gl.glBindTexture(GL_TEXTURE_2D, mode == kBlitted ? copyTex[i]
                                      : mode == kSeparate || mode == kFinished || mode == kRetired ? figureTex[i]
                                                                                                  : staticTex);
      Rect(x, y, x + 0.1f, y + 0.2f);
    }
  }

  void Frame(Mode mode) {
    Main();
    gl.glClear(GL_COLOR_BUFFER_BIT);
    HeavyHalf();
    if (mode == kAtlasMode) {
      gl.glBindFramebuffer(GL_FRAMEBUFFER, atlasFbo);
      for (int i = 0; i < kFigures; ++i) Figure(i, mode);
    } else if (mode != kNoFigures) {
      for (int i = 0; i < kFigures; ++i) Figure(i, mode);
    }
    if (mode == kFinished) gl.glFinish();
    if (mode == kBlitted)
      for (int i = 0; i < kFigures; ++i) {
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, figureFbo[i]);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copyFbo[i]);
        gl.glBlitFramebuffer(0, 0, kFigureW, kFigureH, 0, 0, kFigureW, kFigureH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      }
    Main();
    // The billboards among the second half's draws, as the game draws its enemies among the rest.
    for (int i = 0; i < kFigures; ++i) {
      Billboard(i, mode);
      if (mode == kRetired && i == 0)
        for (int k = 0; k <= kFigures; ++k) {
          gl.glFlush();
          Rect(0, 0, 0, 0);
        }
      if (i % 5 == 4) HeavyHalf();
    }
  }
};

Context& Gl() {
  static Context c;
  static bool tried = false;
  if (!tried) {
    tried = true;
    c.ok = c.Open();
  }
  return c;
}

void BM_Figures(benchmark::State& state, Mode mode) {
  Context& c = Gl();
  if (!c.ok) {
    state.SkipWithError("no OpenGL context on the software rasteriser");
    return;
  }
  // Compiles every shader variant before timing.
  c.Frame(mode);
  c.gl.glFinish();
  double submit = 0;
  for (auto _ : state) {
    c.gl.glFinish();
    const auto start = std::chrono::steady_clock::now();
    c.Frame(mode);
    const auto submitted = std::chrono::steady_clock::now();
    c.gl.glFinish();
    const auto end = std::chrono::steady_clock::now();
    submit += std::chrono::duration<double, std::milli>(submitted - start).count();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["submit_ms"] = submit / double(state.iterations());
  state.counters["gl_errors"] = c.gl.glGetError() == GL_NO_ERROR ? 0 : 1;
}
#define KF_FIGURES(name, mode) \
  BENCHMARK_CAPTURE(BM_Figures, name, mode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40)
KF_FIGURES(separate, kSeparate);
KF_FIGURES(atlas, kAtlasMode);
KF_FIGURES(separate_finished, kFinished);
KF_FIGURES(separate_retired, kRetired);
KF_FIGURES(separate_blitted, kBlitted);
KF_FIGURES(unsampled, kUnsampled);
KF_FIGURES(no_figures, kNoFigures);

}  // namespace

BENCHMARK_MAIN();
