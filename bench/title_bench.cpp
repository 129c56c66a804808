// The title room's frame in a 1920x1080 window in the game as built (a 2560x1440 display, so the
// game sizes its window so): the room drawing's Pre-Draw (the title picture painted into its
// four surfaces at the camera view's size, given as counters), Draw (the picture through the
// pixelating shader) and the GUI (the title menu through the GUI surface); against raw OpenGL
// drawing four full-screen textured passes into 1920x1080 off-screen targets (the clouds' half
// height) and a blit of the last into the window. The game's own data file on the headless
// OpenGL device, the fixed clock; the times are whole frames (the GPU idle before and finished
// after).
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Before FrameTiming.h, whose template clears the target.
#include "graphics/RenderTarget.h"

#include "BenchGameScripts.h"
#include "FrameTiming.h"
#include "RawGLQuads.h"
#include "graphics/Display.h"
#include "graphics/Matrix.h"
#include "graphics/TextureTable.h"
#include "runner/RoomDraw.h"
#include "testing/GameRun.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

kfl::Value Text(const char* s) {
  kfl::Value v;
  RValue_ConstructString(v.raw(), s);
  return v;
}

double Real(const char* builtin, std::initializer_list<kfl::Value> args = {}) {
  return kfl::real(BenchGame_Builtin(builtin, args));
}

struct Title {
  bool ok = false;
  std::unique_ptr<CGameRun> game;
  IGraphicsDevice* device = nullptr;
};

// The title menu's instance, once there.
ZQObjectBase* MainMenu(CGameRun& game) {
  const std::vector<ZQObjectBase*> list = game.Instances("obj_main_menu");
  return list.size() == 1 ? list[0] : nullptr;
}

// A side of a surface the instance holds ("surface_get_width" or "surface_get_height").
double SurfaceSize(ZQObjectBase* instance, const char* name, const char* side) {
  kfl::Value self;
  self.raw()->m_pObj = instance;
  self.raw()->m_kind = VALUE_OBJECT;
  return Real(side, {BenchGame_Builtin("variable_instance_get", {self, Text(name)})});
}

Title& GetTitle() {
  static Title title = [] {
    Title t;
    t.game = std::make_unique<CGameRun>(KF_GAME_DATA, std::vector<std::string>{"-realgraphics", "-fixedclock", "-displaysize", "2560x1440"});
    if (!t.game->Loaded()) return t;
    t.device = Display_GetDevice();
    // The boot's way to the title, past its opening transition.
    auto idle = [&t] {
      const RValue* gui = t.game->Global("gui");
      return gui && kfl::real(BenchGame_Builtin("struct_get", {kfl::Ref(gui), Text("state")})) == 3;
    };
    for (int i = 0; i < 900 && !(MainMenu(*t.game) && idle()); ++i)
      if (!t.game->Step()) return t;
    if (!MainMenu(*t.game)) return t;
    if (!t.game->Step(2)) return t;
    t.ok = t.device && Real("window_get_width") == kWidth && Real("window_get_height") == kHeight;
    return t;
  }();
  return title;
}

// ---------------------------------------------------------------- raw OpenGL

struct Raw {
  bool ok = false;
  RawGLQuads quads;
  GLuint fbo[4] = {}, tex[4] = {};
  DeviceTexture* source = nullptr;
  Matrix identity{};
  // The whole target in clip space.
  std::vector<VertexTextured> quad = {{0, 0, 0xFFFFFFFFu, -1, -1, 0}, {1, 0, 0xFFFFFFFFu, 1, -1, 0},
                                      {0, 1, 0xFFFFFFFFu, -1, 1, 0},  {0, 1, 0xFFFFFFFFu, -1, 1, 0},
                                      {1, 0, 0xFFFFFFFFu, 1, -1, 0},  {1, 1, 0xFFFFFFFFu, 1, 1, 0}};
};


Raw& GetRaw() {
  static Raw raw = [] {
    Raw r;
    if (!GetTitle().ok) return r;
    r.quads.Init();
    Matrix_Identity(&r.identity);
    GLFunctions& gl = r.quads.gl;
    // The runner's screen is a target of its own: its binding comes back after.
    GLint screen = 0, texture = 0;
    gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &screen);
    gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    gl.glGenFramebuffers(4, r.fbo);
    gl.glGenTextures(4, r.tex);
    for (int i = 0; i < 4; ++i) {
      // The clouds' target is half height, as the title's.
      const int h = i == 2 ? kHeight / 2 : kHeight;
      gl.glBindTexture(GL_TEXTURE_2D, r.tex[i]);
      gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      gl.glBindFramebuffer(GL_FRAMEBUFFER, r.fbo[i]);
      gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r.tex[i], 0);
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(screen));
    gl.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    // The first pass samples one of the title's sprites' texture pages.
    r.source = Texture_GetDeviceTexture(0);
    r.ok = r.source != nullptr;
    return r;
  }();
  return raw;
}

void SubmitRaw(Raw& r) {
  GLFunctions& gl = r.quads.gl;
  GLint screen = 0;
  gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &screen);
  GLint viewport[4], texture = 0;
  gl.glGetIntegerv(GL_VIEWPORT, viewport);
  gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  for (int i = 0; i < 4; ++i) {
    const int h = i == 2 ? kHeight / 2 : kHeight;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, r.fbo[i]);
    gl.glViewport(0, 0, kWidth, h);
    r.quads.Draw(r.quad, i == 0 ? r.source->gpu->texture : r.tex[i - 1], r.identity);
  }
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, r.fbo[3]);
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(screen));
  gl.glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(screen));
  gl.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  gl.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
}

void BM_TitleRoomFrame(benchmark::State& state) {
  Title& t = GetTitle();
  if (!t.ok) return state.SkipWithError("the game did not reach the title at 1920x1080 on the OpenGL device");
  Bench_TimeFrames(state, t.device, true, [] { DrawRoom(); });
  state.counters["picture_w"] = SurfaceSize(MainMenu(*t.game), "surface_pixelated", "surface_get_width");
  state.counters["picture_h"] = SurfaceSize(MainMenu(*t.game), "surface_pixelated", "surface_get_height");
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RawGLFourPassesAndBlit(benchmark::State& state) {
  Raw& r = GetRaw();
  if (!r.ok) return state.SkipWithError("no OpenGL device");
  Bench_TimeFrames(state, GetTitle().device, true, [&r] { SubmitRaw(r); });
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_TitleRoomFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGLFourPassesAndBlit)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench_GraphicsMain(argc, argv, [] { GetTitle().game.reset(); });
}
