// Evaluating an animation channel (bisection over its samples and one interpolation)
// against a plain linear interpolation between two floats, over the same inputs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "animation/AnimCurve.h"
#include "runtime/memory/GarbageCollector.h"

namespace {

// The multiplier is odd, so i * 7919 modulo 1024 visits each of 0 to 1023 once, in scattered
// order: i = 1 gives 751 and i = 2 gives 478. Dividing by 1023 makes the inputs span 0 to 1 with
// both ends included, and successive lookups jump about the curve.
std::vector<float> Inputs() {
  std::vector<float> xs(1024);
  for (size_t i = 0; i < xs.size(); ++i) xs[i] = static_cast<float>((i * 7919) % 1024) / 1023.0f;
  return xs;
}

// The collector is set up on the first call only, before any channel exists; later calls just
// build another rooted channel.
CAnimCurveChannel* MakeChannel(int32_t type) {
  static bool init = false;
  if (!init) {
    init = true;
    GC_Init();
    GC_SetThreadedFreeing(false);
  }
  auto* channel = new CAnimCurveChannel();
  GC_AddRoot(channel);
  channel->m_type = type;
  CCurvePoint* points[4];
  const float ys[4] = {0, 1, 0.25f, 1};
  // Points sit at x = 0, 1/3, 2/3 and 1, covering the whole range of the inputs.
  for (int i = 0; i < 4; ++i) {
    points[i] = new CCurvePoint();
    points[i]->m_x = static_cast<float>(i) / 3.0f;
    points[i]->m_y = ys[i];
  }
  channel->SetPoints(points, 4);
  channel->Evaluate(0);  // samples built once, outside the timing
  return channel;
}

void BM_ChannelEvaluate(benchmark::State& state) {
  CAnimCurveChannel* channel = MakeChannel(static_cast<int32_t>(state.range(0)));
  std::vector<float> xs = Inputs();
  for (auto _ : state) {
    float sum = 0;
    for (float x : xs) sum += channel->Evaluate(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xs.size()));
  state.counters["samples"] = channel->m_sampleCount;
}
// 0 linear (4 samples), 1 smooth (49), 2 bezier (97).
BENCHMARK(BM_ChannelEvaluate)->Arg(0)->Arg(1)->Arg(2);

void BM_PlainLerp(benchmark::State& state) {
  std::vector<float> xs = Inputs();
  // Volatile ends are reread each iteration, so the compiler can't fold the formula down to x.
  volatile float a0 = 0, a1 = 1;
  for (auto _ : state) {
    float y0 = a0, y1 = a1, sum = 0;
    for (float x : xs) sum += y0 + x * (y1 - y0);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xs.size()));
}
BENCHMARK(BM_PlainLerp);

}  // namespace

BENCHMARK_MAIN();
