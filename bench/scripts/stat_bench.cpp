// The frictions every mover reads each step: 1,000 get() calls on a compiled StatBuffable,
// looked up by name through its prototype chain (StatBuffable, Stat, StatInterface statics) as
// a script's call does, unbuffed and buffed; against the same reads and adds on plain doubles
// with the runtime's epsilon test of the buff.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/support/BenchGameScripts.h"
#include "bench/support/BenchRuntime.h"
#include "game/support/kfl.h"
#include "library/LibraryBuiltins.h"
#include "runner/builtins/BuiltinVariables.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"

// Times a loop of reads along two paths and reports a throughput for each, so that the compiled
// and the plain figures can be set side by side. CompiledGets builds one struct, buffs it on
// request, then finds and calls its get method for each read. PlainGets makes the same kind of sum
// over a PlainStat. Only the compiled path needs the runtime, so SetUpGame is called from there
// and leaves it up for the rest of the process.
KFL_DECLARE(kfl_Script_StatBuffable);

namespace {

constexpr int kReads = 1000;

void SetUpGame() {
  // Both compiled benchmarks come here, and the library may call each of them several times while
  // it settles the iteration count; the flag keeps the registration to one run.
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
  BenchGame_LoadScripts({"Timer", "Stat"});
}

void CompiledGets(benchmark::State& state, bool buffed) {
  SetUpGame();
  kfl::Value friction =
      BenchGame_Builtin("@@NewKFLObject@@", {kfl::Value(static_cast<double>(kfl_Script_StatBuffable_code.record.m_index)), 0.9});
  if (buffed) BenchGame_Call(friction, "buff_apply", {1.2});
  auto* self = reinterpret_cast<CInstance*>(friction.raw()->m_pObj);
  // The name becomes an id once, before timing starts; the walk along the chain stays in the loop
  // because it is part of what a read costs.
  const int32_t get = Code_Variable_FindAlloc("get");
  kfl::Value out;
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kReads; ++i) {
      const RValue* method = friction.raw()->m_pObj->FindMemberInChain(get);
      CallMethodValue(self, self, out.raw(), 0, method, nullptr);
      sum += out.raw()->m_real;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kReads);
}
void BM_CompiledStatGetUnbuffed(benchmark::State& state) { CompiledGets(state, false); }
void BM_CompiledStatGetBuffed(benchmark::State& state) { CompiledGets(state, true); }
BENCHMARK(BM_CompiledStatGetUnbuffed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompiledStatGetBuffed)->Unit(benchmark::kMicrosecond);

struct PlainStat {
  double value = 0.9, buff_amount = 0;
  double Get() const { return std::abs(buff_amount) > 0.00001 ? value + buff_amount : value; }
};

void PlainGets(benchmark::State& state, bool buffed) {
  PlainStat friction;
  // The amount is 0.9 * 1.2 = 1.08, which passes the epsilon test, so each buffed read gives 1.98;
  // an unbuffed read gives 0.9.
  if (buffed) friction.buff_amount = friction.value * 1.2;
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kReads; ++i) {
      // Makes the compiler assume the struct may have changed; otherwise it could work out Get
      // once and lift it out of the loop.
      benchmark::DoNotOptimize(friction);
      sum += friction.Get();
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kReads);
}
void BM_PlainStatGetUnbuffed(benchmark::State& state) { PlainGets(state, false); }
void BM_PlainStatGetBuffed(benchmark::State& state) { PlainGets(state, true); }
BENCHMARK(BM_PlainStatGetUnbuffed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainStatGetBuffed)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
