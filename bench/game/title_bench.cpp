// The title room's frame in a 1920x1080 window in the game as built (a 2560x1440 display, so the
// game sizes its window so): the room drawing's Pre-Draw (the title picture painted into its
// four surfaces at the camera view's size, given as counters), Draw (the picture through the
// pixelating shader), the GUI (the title menu through the GUI surface) and the screen's copy into
// the back buffer at the present; against one title frame's device calls recorded and drawn
// again with plain OpenGL (bench/support/FrameReplay.h: the same programs from the game's data, targets,
// draws, states and sizes; its counters say how many, and how far its picture is from the
// game's). The game's own data file on the headless OpenGL device, the fixed clock; the times
// are whole frames (the GPU idle before and finished after).
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Before FrameTiming.h, whose template clears the target.
#include "graphics/surface/RenderTarget.h"

#include "bench/support/BenchGameScripts.h"
#include "bench/support/FrameTiming.h"
#include "bench/support/FrameReplay.h"
#include "graphics/display/Display.h"
#include "runner/rooms/RoomDraw.h"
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

FrameRecorder* g_recorder = nullptr;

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
    // Before the device is made, so that it sees the title's programs made.
    g_recorder = &FrameRecorder::Install();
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
    g_recorder->Arm();
    if (!t.game->Step()) return t;
    t.ok = t.device && Real("window_get_width") == kWidth && Real("window_get_height") == kHeight;
    return t;
  }();
  return title;
}

// ---------------------------------------------------------------- plain OpenGL

// The title's frame as the device received it, drawn again with plain GL: the same programs
// (the title's shaders from its data), targets, draws, blending and sizes.
struct Replay {
  bool ok = false;
  std::unique_ptr<FrameReplay> replay;
  int largestDifference = 256;
};

Replay& GetReplay() {
  static Replay r = [] {
    Replay out;
    Title& t = GetTitle();
    if (!t.ok || !g_recorder->Done()) return out;
    out.replay = std::make_unique<FrameReplay>(*g_recorder);
    if (!out.replay->Prepare()) return out;
    // Its picture against the game's, from one submit on the recorded frame's back buffer.
    std::vector<uint32_t> game, mine;
    int gw = 0, gh = 0, w = 0, h = 0;
    out.replay->Submit();
    t.device->Finish();
    if (g_recorder->FramePixels(game, gw, gh) && out.replay->ReadPixels(mine, w, h) && w == gw && h == gh)
      out.largestDifference = FrameReplay_MaxDifference(mine, game);
    out.ok = true;
    return out;
  }();
  return r;
}

void BM_TitleRoomFrame(benchmark::State& state) {
  Title& t = GetTitle();
  if (!t.ok) return state.SkipWithError("the game did not reach the title at 1920x1080 on the OpenGL device");
  // The room's drawing and the screen's copy into the back buffer that the present makes: what
  // the recorded frame holds.
  Bench_TimeFrames(state, t.device, true, [] {
    DrawRoom();
    Graphics_BlitScreenTarget();
  });
  state.counters["picture_w"] = SurfaceSize(MainMenu(*t.game), "surface_pixelated", "surface_get_width");
  state.counters["picture_h"] = SurfaceSize(MainMenu(*t.game), "surface_pixelated", "surface_get_height");
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PlainGLReplay(benchmark::State& state) {
  Replay& r = GetReplay();
  if (!r.ok) return state.SkipWithError("the title's frame was not recorded or cannot be replayed");
  Bench_TimeFrames(state, GetTitle().device, true, [&r] { r.replay->Submit(); });
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["draws"] = double(g_recorder->DrawCount());
  state.counters["vertices"] = double(g_recorder->VertexCount());
  state.counters["programs"] = double(g_recorder->ProgramCount());
  state.counters["textures"] = double(g_recorder->TextureCount());
  state.counters["unknown"] = double(g_recorder->UnknownCount());
  state.counters["gl_errors"] = double(r.replay->ErrorCount());
  state.counters["largest_channel_difference"] = r.largestDifference;
}

BENCHMARK(BM_TitleRoomFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGLReplay)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench_GraphicsMain(argc, argv, [] { GetTitle().game.reset(); });
}
