// The per-frame time-source stage with many sources that do not fire, against a plain loop
// that advances and tests the same number of counters, and with every source firing a
// compiled callback, against direct calls of that callback.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "animation/TimeSource.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "script/ScriptCall.h"
#include "script/VariableNames.h"
#include "script/Variables.h"

namespace {

int64_t g_calls = 0;

RValue* kfl_Script_tick(CInstance*, CInstance*, RValue* result, int, RValue**) {
  ++g_calls;
  return result;
}

RValue g_method;

void SetUpWorld() {
  static bool done = false;
  if (done) return;
  done = true;
  GC_Init();
  GC_SetThreadedFreeing(false);
  Code_Variable_Init(16, 64);
  Code_Variable_InstallResolver();
  Variable_CreateGlobalObject(16);
  Script_InstallRuntimeHooks();
  RValue_SetUndefined(&g_method);
  MakeMethodValue(&g_method, kfl_Script_tick, nullptr);
  GC_AddRoot(g_method.m_pObj);
  TimeSource_Init();
}

// `count` frame sources under the game root in two levels (a parent per 10 children).
void MakeSources(int count, double period) {
  TimeSource_DestroyTree(1);
  for (int p = 0; p < count / 10; ++p) {
    int32_t parent = TimeSource_Create(1, period, kTimeSourceFrames, &g_method, nullptr, -1, 1);
    for (int c = 0; c < 9; ++c) TimeSource_Create(parent, period, kTimeSourceFrames, &g_method, nullptr, -1, 1);
  }
  TimeSource_Start(1);
}

void BM_PlainCounters(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  std::vector<int64_t> elapsed(n, 0);
  int64_t fired = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i)
      if (++elapsed[i] >= (int64_t{1} << 40)) ++fired;
    benchmark::DoNotOptimize(elapsed.data());
  }
  benchmark::DoNotOptimize(fired);
}
BENCHMARK(BM_PlainCounters)->Arg(1000);

void BM_TimeSourceFrameQuiet(benchmark::State& state) {
  SetUpWorld();
  MakeSources(static_cast<int>(state.range(0)), 1e12);
  for (auto _ : state) TimeSource_UpdateGlobal(16667);
  TimeSource_DestroyTree(1);
}
BENCHMARK(BM_TimeSourceFrameQuiet)->Arg(1000);

void BM_DirectCallbacks(benchmark::State& state) {
  SetUpWorld();
  const auto n = static_cast<int>(state.range(0));
  RValue result;
  RValue_SetUndefined(&result);
  RValue* (*volatile fn)(CInstance*, CInstance*, RValue*, int, RValue**) = kfl_Script_tick;
  for (auto _ : state)
    for (int i = 0; i < n; ++i) fn(nullptr, nullptr, &result, 0, nullptr);
  benchmark::DoNotOptimize(g_calls);
}
BENCHMARK(BM_DirectCallbacks)->Arg(1000);

void BM_TimeSourceFrameAllFire(benchmark::State& state) {
  SetUpWorld();
  MakeSources(static_cast<int>(state.range(0)), 1);
  for (auto _ : state) TimeSource_UpdateGlobal(16667);
  TimeSource_DestroyTree(1);
}
BENCHMARK(BM_TimeSourceFrameAllFire)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
