// The game's compiled-code layer against plain C++ doing the same work: a call of a compiled
// function with its frame (call-stack record, array owner, result preset, statics request), a
// compiled loop of real additions and comparisons, additions and comparisons of reals held in
// values, a struct member read and write by literal name, the game's two containers filled and
// read through their compiled methods, and the game's Vector3 added to, scaled and normalised
// through its compiled methods.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/BenchGameScripts.h"
#include "bench/support/BenchRuntime.h"
#include "game/support/kfl.h"
#include "library/LibraryBuiltins.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "script/ScriptCall.h"

KFL_DECLARE(kfl_Script_ArrayList);
KFL_DECLARE(kfl_Script_LinkedHashMap);
KFL_DECLARE(kfl_Script_Vector3);
// add_vector's local function(a, b) { return a + b; }
KFL_DECLARE_METHOD(Vector, add_vector_local);
// Vector.add_vector itself
KFL_DECLARE_METHOD(Vector, add_vector);

// scr_bench_add(a, b)
KFL_FN(kfl_Script_scr_bench_add) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(a[0] + a[1]);
}

// scr_bench_sum(n): for (var i = 0; i < n; i++) s += i * 0.5; return s
KFL_FN(kfl_Script_scr_bench_sum) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value s = 0.0;
  for (kfl::Value i = 0.0; kfl::lt(i, a[0]); ++i) {
    s += i * 0.5;
  }
  return f.ret(s);
}

// scr_bench_member(point): point.x = point.x + 1
KFL_FN(kfl_Script_scr_bench_member) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set(a[0], "x"_v, f.get(a[0], "x"_v) + 1.0);
  return f.ret();
}

// scr_bench_list(n): var l = new ArrayList(); for (i < n) l.add(i); for (i < n) s += l.get(i)
KFL_FN(kfl_Script_scr_bench_list) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value list = f.make(kfl_Script_ArrayList_code);
  for (kfl::Value i = 0.0; kfl::lt(i, a[0]); ++i) {
    f.call_on(list, "add"_v, i);
  }
  kfl::Value s = 0.0;
  for (kfl::Value i = 0.0; kfl::lt(i, a[0]); ++i) {
    s += f.call_on(list, "get"_v, i);
  }
  return f.ret(s);
}

// scr_bench_map(n): var m = new LinkedHashMap(); for (i < n) m.put(i, i); for (i < n) s += m.get(i)
KFL_FN(kfl_Script_scr_bench_map) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value map = f.make(kfl_Script_LinkedHashMap_code);
  for (kfl::Value i = 0.0; kfl::lt(i, a[0]); ++i) {
    f.call_on(map, "put"_v, i, i);
  }
  kfl::Value s = 0.0;
  for (kfl::Value i = 0.0; kfl::lt(i, a[0]); ++i) {
    s += f.call_on(map, "get"_v, i);
  }
  return f.ret(s);
}

// scr_bench_vector_add(n, by_walk): var v = new Vector3(0, 0, 0), w = new Vector3(1, 2, 3);
// repeat (n) v.add_vector(w); return v.x. With by_walk the same sum goes through foreach_vector
// and add_vector's local function: the walk add_vector takes when its fast path does not apply
// (a names array, member reads by name, a call per component).
KFL_FN(kfl_Script_scr_bench_vector_add) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value v = f.make(kfl_Script_Vector3_code, 0.0, 0.0, 0.0);
  kfl::Value w = f.make(kfl_Script_Vector3_code, 1.0, 2.0, 3.0);
  for (kfl::Value i = 0.0; kfl::lt(i, a[0]); ++i) {
    if (kfl::truthy(a[1])) {
      f.call_on(v, "foreach_vector"_v, w,
                      f.local_function(Vector_add_vector_local));
    } else {
      f.call_on(v, "add_vector"_v, w);
    }
  }
  return f.ret(f.get(v, "x"_v));
}

// scr_bench_vector_scale(n): var v = new Vector3(1, 2, 3); repeat (n) v.multiply_real(1.0000001)
KFL_FN(kfl_Script_scr_bench_vector_scale) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value v = f.make(kfl_Script_Vector3_code, 1.0, 2.0, 3.0);
  for (kfl::Value i = 0.0; kfl::lt(i, a[0]); ++i) {
    f.call_on(v, "multiply_real"_v, 1.0000001);
  }
  return f.ret(f.get(v, "x"_v));
}

// scr_bench_vector_normalize(n): var v = new Vector3(1, 2, 3); repeat (n) { v.x += 1; v.normalize(); }
KFL_FN(kfl_Script_scr_bench_vector_normalize) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value v = f.make(kfl_Script_Vector3_code, 1.0, 2.0, 3.0);
  for (kfl::Value i = 0.0; kfl::lt(i, a[0]); ++i) {
    f.set(v, "x"_v, f.get(v, "x"_v) + 1.0);
    f.call_on(v, "normalize"_v);
  }
  return f.ret(f.get(v, "x"_v));
}

namespace {

void SetUpGame() {
  static bool done = false;
  if (done) return;
  done = true;
  Bench_InitRuntime();
  RegisterLanguageFunctions();
  Builtins_Register_Arrays();
  Builtins_Register_Types();
  Builtins_Register_Misc(2);
  Builtins_Register_Math();
  // Every compiled script of the program (the game's containers among them), and the bodies
  // that bind the containers' constructors.
  BenchGame_LoadScripts({"ArrayList", "LinkedHashMap", "Vectors"});
}

[[gnu::noinline]] double PlainAdd(double a, double b) { return a + b; }

// scr_bench_twelve(a, b, c, d, e, f, g, h, i, j, k, l): each parameter += 1, then their sum
// (a function that writes its parameters keeps them in its ArgFrame).
KFL_FN(kfl_Script_scr_bench_twelve) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 12);
  for (int i = 0; i < 12; ++i) a[i] += 1.0;
  kfl::Value sum = 0.0;
  for (int i = 0; i < 12; ++i) sum += a[i];
  return f.ret(sum);
}
[[gnu::noinline]] double PlainTwelve(double a, double b, double c, double d, double e, double f, double g, double h,
                                     double i, double j, double k, double l) {
  a += 1, b += 1, c += 1, d += 1, e += 1, f += 1, g += 1, h += 1, i += 1, j += 1, k += 1, l += 1;
  return a + b + c + d + e + f + g + h + i + j + k + l;
}

void BM_CompiledCall(benchmark::State& state) {
  SetUpGame();
  kfl::Value a(1.5), b(2.5), r;
  RValue* args[] = {a.raw(), b.raw()};
  for (auto _ : state) {
    kfl_Script_scr_bench_add(BenchGame_Global(), BenchGame_Global(), r.raw(), 2, args);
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

// 100,000 calls of the 12-parameter function; "allocations" counts the compiled-code blocks
// each call takes (its ArgFrame stays inline).
void BM_CompiledTwelveParameters(benchmark::State& state) {
  SetUpGame();
  kfl::Value v[12];
  RValue* args[12];
  for (int i = 0; i < 12; ++i) {
    v[i] = static_cast<double>(i);
    args[i] = v[i].raw();
  }
  kfl::Value r;
  const uint64_t before = Code_AllocCount();
  for (auto _ : state) {
    for (int n = 0; n < 100000; ++n) kfl_Script_scr_bench_twelve(BenchGame_Global(), BenchGame_Global(), r.raw(), 12, args);
    benchmark::DoNotOptimize(r.raw()->m_real);
  }
  state.counters["allocations"] = benchmark::Counter(static_cast<double>(Code_AllocCount() - before) /
                                                      (static_cast<double>(state.iterations()) * 100000.0));
}
BENCHMARK(BM_CompiledTwelveParameters);

void BM_PlainTwelveParameters(benchmark::State& state) {
  double x[12];
  for (int i = 0; i < 12; ++i) x[i] = i;
  for (auto _ : state) {
    double r = 0;
    for (int n = 0; n < 100000; ++n) {
      benchmark::DoNotOptimize(x[0]);
      r += PlainTwelve(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8], x[9], x[10], x[11]);
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PlainTwelveParameters);

void BM_CompiledLoop(benchmark::State& state) {
  SetUpGame();
  kfl::Value n(1000.0), r;
  RValue* args[] = {n.raw()};
  for (auto _ : state) {
    kfl_Script_scr_bench_sum(BenchGame_Global(), BenchGame_Global(), r.raw(), 1, args);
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
  for (auto _ : state) kfl_Script_scr_bench_member(BenchGame_Global(), BenchGame_Global(), r.raw(), 1, args);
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

// The containers over 1,000 and 10,000 elements: the two sizes show how the cost grows.
void ContainerSizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond); }

// One run of a container script over n elements; the containers of earlier runs are
// collected outside the timing.
void RunContainerScript(benchmark::State& state, ScriptFunction script) {
  SetUpGame();
  const int64_t items = state.range(0);
  kfl::Value n(static_cast<double>(items)), r;
  RValue* args[] = {n.raw()};
  for (auto _ : state) {
    script(BenchGame_Global(), BenchGame_Global(), r.raw(), 1, args);
    benchmark::DoNotOptimize(r.raw()->m_real);
    state.PauseTiming();
    GC_CollectAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * items);
}

// add then get of n elements through the list's compiled methods.
void BM_CompiledArrayList(benchmark::State& state) { RunContainerScript(state, kfl_Script_scr_bench_list); }
BENCHMARK(BM_CompiledArrayList)->Apply(ContainerSizes);

void BM_PlainVector(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> v;
    for (int64_t i = 0; i < state.range(0); ++i) v.push_back(static_cast<double>(i));
    double s = 0;
    for (int64_t i = 0; i < state.range(0); ++i) s += v[static_cast<size_t>(i)];
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainVector)->Apply(ContainerSizes);

// put then get of n number keys (keyed by their text) through the map's compiled methods.
void BM_CompiledLinkedHashMap(benchmark::State& state) { RunContainerScript(state, kfl_Script_scr_bench_map); }
BENCHMARK(BM_CompiledLinkedHashMap)->Apply(ContainerSizes);

// The same by key text in a plain hash map.
void BM_PlainMap(benchmark::State& state) {
  for (auto _ : state) {
    std::unordered_map<std::string, double> m;
    for (int64_t i = 0; i < state.range(0); ++i) m[std::to_string(i)] = static_cast<double>(i);
    double s = 0;
    for (int64_t i = 0; i < state.range(0); ++i) s += m.find(std::to_string(i))->second;
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainMap)->Apply(ContainerSizes);

// new Vector3(x, y, z), kept alive by the value.
kfl::Value Call_Constructor(double x, double y, double z) {
  kfl::Value args[] = {kfl::Value(static_cast<double>(kfl_Script_Vector3_code.record.m_index)), x, y, z};
  RValue* p[] = {args[0].raw(), args[1].raw(), args[2].raw(), args[3].raw()};
  kfl::Value out;
  CallBuiltinByIndex(BenchGame_Global(), BenchGame_Global(), out.raw(), 4, Function_FindBuiltin("@@NewKFLObject@@"), p);
  return out;
}

// The vector methods over 1,000 calls a run, each call through the method looked up by name.
void RunVectorScript(benchmark::State& state, ScriptFunction script, bool byWalk = false) {
  SetUpGame();
  const double calls = 1000;
  kfl::Value n(calls), walk(byWalk), r;
  RValue* args[] = {n.raw(), walk.raw()};
  for (auto _ : state) {
    script(BenchGame_Global(), BenchGame_Global(), r.raw(), 2, args);
    benchmark::DoNotOptimize(r.raw()->m_real);
    state.PauseTiming();
    GC_CollectAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(calls));
}

void BM_CompiledVector3Add(benchmark::State& state) { RunVectorScript(state, kfl_Script_scr_bench_vector_add); }
BENCHMARK(BM_CompiledVector3Add);
// add_vector's compiled function called straight, with the vector as self, as BM_CompiledCall
// calls its script: the method's own cost without the caller's lookup of add_vector.
void BM_CompiledVector3AddDirect(benchmark::State& state) {
  SetUpGame();
  kfl::Value v = Call_Constructor(1.0, 2.0, 3.0), w = Call_Constructor(1.0, 2.0, 3.0), r;
  RValue* args[] = {w.raw()};
  GC_AddRoot(v.raw()->m_pObj);
  GC_AddRoot(w.raw()->m_pObj);
  auto* self = reinterpret_cast<CInstance*>(v.raw()->m_pObj);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i)
      Vector_add_vector(self, self, r.raw(), 1, args);
    benchmark::DoNotOptimize(r.raw()->m_pObj);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_CompiledVector3AddDirect);
void BM_CompiledVector3AddByWalk(benchmark::State& state) { RunVectorScript(state, kfl_Script_scr_bench_vector_add, true); }
BENCHMARK(BM_CompiledVector3AddByWalk);
void BM_CompiledVector3MultiplyReal(benchmark::State& state) { RunVectorScript(state, kfl_Script_scr_bench_vector_scale); }
BENCHMARK(BM_CompiledVector3MultiplyReal);
void BM_CompiledVector3Normalize(benchmark::State& state) { RunVectorScript(state, kfl_Script_scr_bench_vector_normalize); }
BENCHMARK(BM_CompiledVector3Normalize);

struct Vec3 {
  double x, y, z;
};
[[gnu::noinline]] void PlainAdd3(Vec3& v, const Vec3& w) {
  v.x += w.x;
  v.y += w.y;
  v.z += w.z;
}
[[gnu::noinline]] void PlainScale3(Vec3& v, double r) {
  v.x *= r;
  v.y *= r;
  v.z *= r;
}
[[gnu::noinline]] void PlainNormalize3(Vec3& v) {
  const double l2 = v.x * v.x + v.y * v.y + v.z * v.z;
  if (l2 > 0.00001) {
    const double k = 1 / std::sqrt(l2);
    v.x *= k;
    v.y *= k;
    v.z *= k;
  }
}

// The same 1,000 calls on a plain struct.
template <class Step>
void RunPlainVector(benchmark::State& state, Step step) {
  for (auto _ : state) {
    Vec3 v{1, 2, 3};
    for (int i = 0; i < 1000; ++i) {
      step(v);
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
void BM_PlainVector3Add(benchmark::State& state) {
  const Vec3 w{1, 2, 3};
  RunPlainVector(state, [&](Vec3& v) { PlainAdd3(v, w); });
}
BENCHMARK(BM_PlainVector3Add);
void BM_PlainVector3MultiplyReal(benchmark::State& state) {
  RunPlainVector(state, [](Vec3& v) { PlainScale3(v, 1.0000001); });
}
BENCHMARK(BM_PlainVector3MultiplyReal);
void BM_PlainVector3Normalize(benchmark::State& state) {
  RunPlainVector(state, [](Vec3& v) {
    v.x += 1;
    PlainNormalize3(v);
  });
}
BENCHMARK(BM_PlainVector3Normalize);

}  // namespace

BENCHMARK_MAIN();
