// The game's compiled-code layer against plain C++ doing the same work: a call of a compiled
// function with its frame (call-stack record, array owner, result preset, statics request), a
// compiled loop of real additions and comparisons, additions and comparisons of reals held in
// values, and a struct member read and write by literal name.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "BenchRuntime.h"
#include "game/support/kfl.h"
#include "runtime/ZQObject.h"
#include "script/Code.h"

// scr_bench_add(a, b)
KFL_FN(kfl_Script_scr_bench_add) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L return f.ret(a[0] + a[1]);
}

// scr_bench_sum(n): for (var i = 0; i < n; i++) s += i * 0.5; return s
KFL_FN(kfl_Script_scr_bench_sum) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value s = 0.0;
  for (kfl::Value i = 0.0; kfl::lt(i, a[0]); ++i) {
    KFL_L s += i * 0.5;
  }
  KFL_L return f.ret(s);
}

// scr_bench_member(point): point.x = point.x + 1
KFL_FN(kfl_Script_scr_bench_member) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L f.set(a[0], "x"_v, f.get(a[0], "x"_v) + 1.0);
  return f.ret();
}

namespace {

void SetUpGame() {
  static bool done = false;
  if (done) return;
  done = true;
  Bench_InitRuntime();
  const ScriptLoadEntry scripts[] = {
      {"kfl_Script_scr_bench_add", CompiledCode_IndexOf("kfl_Script_scr_bench_add"), false},
      {"kfl_Script_scr_bench_sum", CompiledCode_IndexOf("kfl_Script_scr_bench_sum"), false},
      {"kfl_Script_scr_bench_member", CompiledCode_IndexOf("kfl_Script_scr_bench_member"), false},
  };
  Script_Load(scripts, 3);
  Code_ResolveVariableRecords();
  Code_ResolveRecords();
  Script_Prepare();
}

CInstance* Global() { return reinterpret_cast<CInstance*>(g_pGlobal); }

[[gnu::noinline]] double PlainAdd(double a, double b) { return a + b; }

void BM_CompiledCall(benchmark::State& state) {
  SetUpGame();
  kfl::Value a(1.5), b(2.5), r;
  RValue* args[] = {a.raw(), b.raw()};
  for (auto _ : state) {
    kfl_Script_scr_bench_add(Global(), Global(), r.raw(), 2, args);
    benchmark::DoNotOptimize(r.raw()->m_real);
  }
}
BENCHMARK(BM_CompiledCall);

void BM_PlainCall(benchmark::State& state) {
  double a = 1.5, b = 2.5, r = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    r = PlainAdd(a, b);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PlainCall);

void BM_CompiledLoop(benchmark::State& state) {
  SetUpGame();
  kfl::Value n(1000.0), r;
  RValue* args[] = {n.raw()};
  for (auto _ : state) {
    kfl_Script_scr_bench_sum(Global(), Global(), r.raw(), 1, args);
    benchmark::DoNotOptimize(r.raw()->m_real);
  }
}
BENCHMARK(BM_CompiledLoop);

void BM_PlainLoop(benchmark::State& state) {
  double n = 1000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(n);
    double s = 0;
    for (double i = 0; i < n; ++i) {
      s += i * 0.5;
      benchmark::DoNotOptimize(s);
    }
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_PlainLoop);

// Sums and comparisons over 1024 pairs of reals: through the compiled operators (a + b, lt),
// through the runtime's (the comparison of two values), and on plain doubles.
constexpr int kPairs = 1024;
double PairValue(int i, int which) { return double((i * 7 + which * 3) % 23) * 0.25; }

void BM_CompiledAddCompare(benchmark::State& state) {
  std::vector<kfl::Value> a, b;
  for (int i = 0; i < kPairs; ++i) a.emplace_back(PairValue(i, 0)), b.emplace_back(PairValue(i, 1));
  for (auto _ : state) {
    kfl::Value sum = 0.0;
    int less = 0;
    for (int i = 0; i < kPairs; ++i) {
      sum += a[size_t(i)] + b[size_t(i)];
      less += kfl::lt(a[size_t(i)], b[size_t(i)]) ? 1 : 0;
    }
    const double total = sum.raw()->m_real;  // read out as a script's return would, by value
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(less);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_CompiledAddCompare);

void BM_RuntimeCompare(benchmark::State& state) {
  std::vector<RValue> a(kPairs), b(kPairs);
  for (int i = 0; i < kPairs; ++i) RValue_SetReal(&a[size_t(i)], PairValue(i, 0)), RValue_SetReal(&b[size_t(i)], PairValue(i, 1));
  for (auto _ : state) {
    int less = 0;
    for (int i = 0; i < kPairs; ++i) less += Value_Less(&a[size_t(i)], &b[size_t(i)]) ? 1 : 0;
    benchmark::DoNotOptimize(less);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_RuntimeCompare);

void BM_PlainAddCompare(benchmark::State& state) {
  std::vector<double> a, b;
  for (int i = 0; i < kPairs; ++i) a.push_back(PairValue(i, 0)), b.push_back(PairValue(i, 1));
  for (auto _ : state) {
    double sum = 0;
    int less = 0;
    for (int i = 0; i < kPairs; ++i) {
      sum += a[size_t(i)] + b[size_t(i)];
      less += a[size_t(i)] < b[size_t(i)] ? 1 : 0;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(less);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_PlainAddCompare);

void BM_PlainCompare(benchmark::State& state) {
  std::vector<double> a, b;
  for (int i = 0; i < kPairs; ++i) a.push_back(PairValue(i, 0)), b.push_back(PairValue(i, 1));
  for (auto _ : state) {
    int less = 0;
    for (int i = 0; i < kPairs; ++i) less += a[size_t(i)] < b[size_t(i)] ? 1 : 0;
    benchmark::DoNotOptimize(less);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_PlainCompare);

void BM_CompiledMember(benchmark::State& state) {
  SetUpGame();
  kfl::Value point;
  RValue_CreateStruct(point.raw());
  GC_AddRoot(point.raw()->m_pObj);
  RValue_SetReal(point.raw()->m_pObj->GetSlotById("x"_v.id()), 0);
  kfl::Value r;
  RValue* args[] = {point.raw()};
  for (auto _ : state) kfl_Script_scr_bench_member(Global(), Global(), r.raw(), 1, args);
  benchmark::DoNotOptimize(point.raw()->m_pObj->GetSlotById("x"_v.id())->m_real);
}
BENCHMARK(BM_CompiledMember);

struct Point {
  double x = 0;
};
[[gnu::noinline]] void PlainMember(Point& p) { p.x = p.x + 1; }

void BM_PlainMember(benchmark::State& state) {
  Point p;
  for (auto _ : state) {
    PlainMember(p);
    benchmark::DoNotOptimize(p.x);
  }
}
BENCHMARK(BM_PlainMember);

// The same member by name in a plain hash map, as a scripting layer without resolved names would.
void BM_PlainMemberByName(benchmark::State& state) {
  std::unordered_map<std::string, double> point{{"x", 0.0}};
  const std::string name = "x";
  for (auto _ : state) {
    point[name] = point[name] + 1;
    benchmark::DoNotOptimize(point);
  }
}
BENCHMARK(BM_PlainMemberByName);

}  // namespace

BENCHMARK_MAIN();
