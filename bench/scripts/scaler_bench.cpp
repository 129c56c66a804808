// One frame of the scalers every prop actor owns: Scaler.step over 500 compiled scalers (squished
// now and then, so the springs keep moving), against the same two springs on plain doubles with
// the runtime's epsilon state test.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/support/BenchGameScripts.h"
#include "bench/support/BenchRuntime.h"
#include "animation/AnimCurve.h"
#include "animation/AnimationBuiltins.h"
#include "game/support/kfl.h"
#include "library/LibraryBuiltins.h"
#include "runner/builtins/BuiltinVariables.h"
#include "runner/datafile/LoadRecords.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"

// Animates a set of damped springs frame by frame, once through compiled scalers and once on plain
// structs. Both loops use the same schedule of squishes, spread over the scalers by index, and
// squish a scaler before stepping it, so the kick takes effect in the same frame. The compiled
// side needs animation curves in place before its scripts load, so its set-up makes simple ones.
KFL_DECLARE(kfl_Script_Scaler);
KFL_DECLARE_METHOD(Scaler, step);
KFL_DECLARE_METHOD(Scaler, squish);

namespace {

constexpr int kScalers = 500;
constexpr int kSquishEvery = 60;  // frames between squishes of one scaler

void SetUpGame() {
  static bool done = false;
  if (done) return;
  done = true;
  Bench_InitRuntime();
  RegisterBuiltinVariables();
  RegisterLanguageFunctions();
  Builtins_Register_Arrays();
  Builtins_Register_Types();
  Builtins_Register_Misc(2);
  Builtins_Register_Math();
  Builtins_Register_Strings();
  Builtins_Register_AnimCurves();
  // Curve slots up to the appear curve (8), each one rising channel.
  static const std::vector<AnimCurvePointRecord> rise = {{0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}};
  // Nine records give the indices 0 to 8, so the highest slot needed exists.
  static AnimCurveRecord curves[9];
  for (AnimCurveRecord& c : curves) {
    c.name = "bench_curve";
    c.channels = {{"value", kCurveLinear, 16, rise}};
  }
  AnimCurve_Load(curves, 9);
  BenchGame_LoadScripts({"Timer", "CurveHandlerTimed", "scr_ease_sin", "Scaler"});
}

void BM_CompiledScalerStep(benchmark::State& state) {
  SetUpGame();
  std::vector<kfl::Value> scalers;
  for (int i = 0; i < kScalers; ++i)
    scalers.push_back(BenchGame_Builtin("@@NewKFLObject@@", {kfl::Value(static_cast<double>(kfl_Script_Scaler_code.record.m_index))}));
  kfl::Value r;
  int frame = 0;
  for (auto _ : state) {
    for (int i = 0; i < kScalers; ++i) {
      auto* self = reinterpret_cast<CInstance*>(scalers[size_t(i)].raw()->m_pObj);
      // Adding the index staggers the squishes: each frame hits 8 or 9 of the 500 scalers, and a
      // given scaler is hit every 60 frames. Frame 0 takes 0, 60 and so on up to 480.
      if ((frame + i) % kSquishEvery == 0) Scaler_squish(self, self, r.raw(), 0, nullptr);
      Scaler_step(self, self, r.raw(), 0, nullptr);
    }
    ++frame;
  }
  benchmark::DoNotOptimize(r.raw()->m_real);
  state.SetItemsProcessed(state.iterations() * kScalers);
}
BENCHMARK(BM_CompiledScalerStep)->Unit(benchmark::kMicrosecond);

// The appeared state's work on doubles.
struct PlainScaler {
  double basexscale = 1, baseyscale = 1, xscale = 1, yscale = 1, xscalespd = 0, yscalespd = 0, state = 1;
  // The tolerance matches the runtime's way of comparing reals, so the state test costs about the
  // same kind of work.
  static bool Equal(double a, double b) { return std::abs(a - b) <= 0.00001; }
  // Puts both scales back to their base and gives them opposite speeds, so the shape first widens
  // and flattens.
  void Squish() {
    yscale = baseyscale, yscalespd = -0.15, xscale = basexscale, xscalespd = 0.1;
  }
  // Speeds are updated before the scales. Right after a squish, the x speed goes from 0.1 to 0.075
  // and the scale to 1.075, while the y speed goes from -0.15 to -0.1125 and the scale to 0.8875.
  void Step() {
    // The y spring is updated just in states 1 and 4, the x spring in any state. Nothing here
    // changes state, so it stays at 1 and the first test succeeds.
    if (Equal(state, 1) || Equal(state, 4)) yscalespd += -0.25 * yscalespd - 0.15 * (yscale - baseyscale);
    xscalespd += -0.25 * xscalespd - 0.15 * (xscale - basexscale);
    xscale += xscalespd;
    yscale += yscalespd;
  }
};

void BM_PlainScalerStep(benchmark::State& state) {
  // New scalers at rest for each call of the benchmark. Frame 0 squishes the first of them at
  // once.
  std::vector<PlainScaler> scalers(kScalers);
  int frame = 0;
  for (auto _ : state) {
    for (int i = 0; i < kScalers; ++i) {
      if ((frame + i) % kSquishEvery == 0) scalers[size_t(i)].Squish();
      scalers[size_t(i)].Step();
    }
    // Makes the compiler treat the results as used, so it cannot drop the arithmetic.
    benchmark::DoNotOptimize(scalers.data());
    ++frame;
  }
  state.SetItemsProcessed(state.iterations() * kScalers);
}
BENCHMARK(BM_PlainScalerStep)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
