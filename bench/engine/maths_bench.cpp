// The variadic maths that compiled scripts call directly (min, max, choose over eight
// values) against a plain std::min / std::max fold over the same numbers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "library/math/MathDirect.h"
#include "runtime/values/RValue.h"

namespace {

// Runs the same eight numbers through two template harnesses: one folds plain doubles with a
// comparison function, the other calls a script routine on RValue pointers. Both sum 1024 results
// per iteration and count calls as items, so their per-item figures compare directly.
constexpr int kArgs = 8;
constexpr int kCalls = 1024;

struct Args {
  RValue values[kArgs];
  RValue* pointers[kArgs];
  double numbers[kArgs];
  Args() {
    for (int i = 0; i < kArgs; ++i) {
      // Gives -5, -1, 3, -4, 0, 4, -3, 1: the minimum comes first and the maximum sixth, so the
      // order is not sorted.
      numbers[i] = static_cast<double>((i * 37) % 11) - 5.0;
      RValue_SetReal(&values[i], numbers[i]);
      // These point into this same object, so a copied Args would still refer to the original's
      // values.
      pointers[i] = &values[i];
    }
  }
};

template <const double& (*Pick)(const double&, const double&)>
void RunPlain(benchmark::State& state) {
  Args a;
  for (auto _ : state) {
    double sum = 0;
    for (int c = 0; c < kCalls; ++c) {
      // Makes the compiler assume the numbers may have changed, so it cannot compute the fold once
      // and reuse it for all 1024 calls.
      benchmark::DoNotOptimize(a.numbers);
      double m = a.numbers[0];
      for (int i = 1; i < kArgs; ++i) m = Pick(m, a.numbers[i]);
      sum += m;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_PlainStdMin(benchmark::State& state) { RunPlain<std::min<double>>(state); }
void BM_PlainStdMax(benchmark::State& state) { RunPlain<std::max<double>>(state); }
BENCHMARK(BM_PlainStdMin);
BENCHMARK(BM_PlainStdMax);

template <RValue* (*Direct)(RValue*, int, RValue**)>
void RunDirect(benchmark::State& state) {
  Args a;
  for (auto _ : state) {
    double sum = 0;
    for (int c = 0; c < kCalls; ++c) {
      RValue out;
      Direct(&out, kArgs, a.pointers);
      sum += out.m_real;
      RValue_Destroy(&out);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_MathMinDirect(benchmark::State& state) { RunDirect<Math_MinDirect>(state); }
void BM_MathMaxDirect(benchmark::State& state) { RunDirect<Math_MaxDirect>(state); }
void BM_MathChooseDirect(benchmark::State& state) { RunDirect<Math_ChooseDirect>(state); }
BENCHMARK(BM_MathMinDirect);
BENCHMARK(BM_MathMaxDirect);
BENCHMARK(BM_MathChooseDirect);

}  // namespace

BENCHMARK_MAIN();
