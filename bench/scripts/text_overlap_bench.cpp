// 200 outlined debug lines in a frame, as the GUI and the debug overlay write them: the game's
// compiled scr_draw_text_overlap against the same nine draw_text_transformed calls (and its
// two colour and one alpha setting) made from plain C++ through the built-ins with the same
// arguments. Headless OpenGL, the runner's default font; "CpuSide" times the submission and the
// batch flush, "Frame" the whole frame with the rasteriser's work.
#include <benchmark/benchmark.h>

#include <vector>

// Before FrameTiming.h, whose template clears the target.
#include "graphics/surface/RenderTarget.h"

#include "bench/support/BenchGameScripts.h"
#include "bench/support/BenchRuntime.h"
#include "bench/support/FrameTiming.h"
#include "drawing/DrawBuiltins.h"
#include "graphics/Graphics.h"
#include "graphics/display/Display.h"
#include "graphics/vertex/VertexBatch.h"
#include "library/LibraryBuiltins.h"
#include "script/LanguageRuntime.h"

// Draws the same lines of text by two routes and times each over two spans, which gives four
// benchmarks. GetScene brings up graphics, the runtime and the script once, and holds the argument
// values both routes share. SubmitCompiled and SubmitPlain each put out all the lines and then
// flush the batch. RunFrames takes the route and the span as template arguments and hands the
// submission to Bench_TimeFrames, or reports an error if the scene did not come up.
KFL_DECLARE(kfl_Script_scr_draw_text_overlap);

namespace {

constexpr int kLines = 200;

// The arguments are kept as runtime values because calls take pointers to them. The value one
// serves as the script's fourth argument, as both scales and as the alpha. ok turns true only when
// all three indices are found to be at least 0.
struct Scene {
  bool ok = false;
  IGraphicsDevice* device = nullptr;
  std::vector<kfl::Value> xs, ys;
  kfl::Value text = kfl::Value("fps 60 | instances 412 | draw calls 93"_s);
  kfl::Value one = 1.0, zero = 0.0, colour = 14807285.0, outline = 1381653.0;
  int drawText = -1, setColour = -1, setAlpha = -1;
};

Scene& GetScene() {
  // The lambda runs on the first call only and its result is kept even when graphics fail to
  // start: the early return leaves ok false and device null, so later benchmarks skip too instead
  // of trying again.
  static Scene scene = [] {
    Scene s;
    VertexBuilder_InstallHooks();
    if (!Graphics_Init(nullptr, 800, 600, 0)) return s;
    s.device = Display_GetDevice();
    Bench_InitRuntime();
    RegisterLanguageFunctions();
    Builtins_Register_Types();
    Builtins_Register_Misc(2);
    Builtins_Register_Math();
    RegisterGraphicsFunctions();
    Builtins_Register_Draw();
    BenchGame_LoadScripts({"scr_draw_text_overlap"});
    for (int i = 0; i < kLines; ++i) {
      s.xs.emplace_back(8.0 + (i % 2) * 400);
      s.ys.emplace_back(4.0 + (i / 2) * 6);
    }
    s.drawText = Function_FindBuiltin("draw_text_transformed");
    s.setColour = Function_FindBuiltin("draw_set_colour");
    s.setAlpha = Function_FindBuiltin("draw_set_alpha");
    s.ok = s.drawText >= 0 && s.setColour >= 0 && s.setAlpha >= 0;
    return s;
  }();
  return scene;
}

void SubmitCompiled(Scene& s) {
  kfl::Value r;
  for (int i = 0; i < kLines; ++i) {
    RValue* args[4] = {s.xs[size_t(i)].raw(), s.ys[size_t(i)].raw(), s.text.raw(), s.one.raw()};
    kfl_Script_scr_draw_text_overlap(BenchGame_Global(), BenchGame_Global(), r.raw(), 4, args);
  }
  // Text still waiting in the batch goes out here, so its cost falls on the submission that made
  // it and not on a later one.
  VertexBuilder_Flush();
}

void Call(int fn, int argc, RValue** args) {
  kfl::Value out;
  CallBuiltinByIndex(BenchGame_Global(), BenchGame_Global(), out.raw(), argc, fn, args);
}

void SubmitPlain(Scene& s) {
  static const int offsets[8][2] = {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {1, 0}, {-1, 0}};
  for (int i = 0; i < kLines; ++i) {
    const double x = kfl::real(s.xs[size_t(i)]), y = kfl::real(s.ys[size_t(i)]);
    RValue* colour[1] = {s.outline.raw()};
    Call(s.setColour, 1, colour);
    RValue* alpha[1] = {s.one.raw()};
    Call(s.setAlpha, 1, alpha);
    // The outline copies are drawn before the text so that the text lies on top. For a line at
    // (408, 10) the offset {1, -1} puts a copy at (409, 9).
    for (const auto& o : offsets) {
      kfl::Value px = x + o[0], py = y + o[1];
      RValue* args[6] = {px.raw(), py.raw(), s.text.raw(), s.one.raw(), s.one.raw(), s.zero.raw()};
      Call(s.drawText, 6, args);
    }
    RValue* text[1] = {s.colour.raw()};
    Call(s.setColour, 1, text);
    RValue* args[6] = {s.xs[size_t(i)].raw(), s.ys[size_t(i)].raw(), s.text.raw(), s.one.raw(), s.one.raw(),
                       s.zero.raw()};
    Call(s.drawText, 6, args);
  }
  VertexBuilder_Flush();
}

template <void (*Submit)(Scene&), bool kWholeFrame>
void RunFrames(benchmark::State& state) {
  Scene& s = GetScene();
  if (!s.ok) {
    state.SkipWithError("no headless OpenGL device or built-ins");
    return;
  }
  Bench_TimeFrames(state, s.device, kWholeFrame, [&s] { Submit(s); });
}

void BM_CompiledOverlapCpuSide(benchmark::State& state) { RunFrames<SubmitCompiled, false>(state); }
void BM_PlainOverlapCpuSide(benchmark::State& state) { RunFrames<SubmitPlain, false>(state); }
void BM_CompiledOverlapFrame(benchmark::State& state) { RunFrames<SubmitCompiled, true>(state); }
void BM_PlainOverlapFrame(benchmark::State& state) { RunFrames<SubmitPlain, true>(state); }
// With manual time the library uses the durations reported for each iteration instead of its own
// clock around the loop.
BENCHMARK(BM_CompiledOverlapCpuSide)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainOverlapCpuSide)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompiledOverlapFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainOverlapFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return Bench_GraphicsMain(argc, argv); }
