// Data structures against plain baselines: map insert and find of numeric keys against
// std::unordered_map, list append and indexed reads against std::vector.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "library/ds/CDS_List.h"
#include "library/ds/CDS_Map.h"
#include "runtime/values/RValue.h"

namespace {

// Builds the real values that fill the engine's map and list and their standard library
// counterparts, so both sides store RValue elements. Insert and push benchmarks create the
// container inside the timed loop, which counts its growth and destruction. Find and index
// benchmarks fill it once beforehand and time only the access. Each engine benchmark has a twin
// with the same loop shape and item count.
RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}

void BM_MapInsert(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    CDS_Map map;
    for (int i = 0; i < n; ++i) {
      // Keys run from 0 to n - 1 without repeats, so each Add brings a new key and never replaces
      // a value.
      RValue k = Real(i), v = Real(i * 2);
      // Add gets the addresses of locals that end with this turn of the loop, so the map must take
      // what it needs during the call.
      map.Add(&k, &v);
    }
    benchmark::DoNotOptimize(map.Size());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_MapInsert_StdUnordered(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::unordered_map<double, RValue> map;
    // The key is a plain double here, so the baseline hashes a number where CDS_Map is handed an
    // RValue.
    for (int i = 0; i < n; ++i) map.emplace(static_cast<double>(i), Real(i * 2));
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_MapFind(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CDS_Map map;
  for (int i = 0; i < n; ++i) {
    RValue k = Real(i), v = Real(i * 2);
    map.Add(&k, &v);
  }
  int i = 0;
  for (auto _ : state) {
    RValue k = Real(i);
    benchmark::DoNotOptimize(map.Find(&k));
    // Cycles through the stored keys, so each lookup is a hit: with n = 200, key 199 is followed
    // by key 0. Misses are not measured.
    if (++i == n) i = 0;
  }
  // One lookup per iteration, so items are not multiplied by n as they are for the inserts.
  state.SetItemsProcessed(state.iterations());
}

void BM_MapFind_StdUnordered(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::unordered_map<double, RValue> map;
  for (int i = 0; i < n; ++i) map.emplace(static_cast<double>(i), Real(i * 2));
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(static_cast<double>(i)));
    if (++i == n) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ListPush(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    CDS_List list;
    for (int i = 0; i < n; ++i) {
      RValue v = Real(i);
      list.Add(&v);
    }
    benchmark::DoNotOptimize(list.Size());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ListPush_StdVector(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // No reserve, so the vector's reallocations are timed along with the pushes.
    std::vector<RValue> list;
    for (int i = 0; i < n; ++i) list.push_back(Real(i));
    benchmark::DoNotOptimize(list.size());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ListIndex(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CDS_List list;
  for (int i = 0; i < n; ++i) {
    RValue v = Real(i);
    list.Add(&v);
  }
  for (auto _ : state) {
    double sum = 0;
    // The pointer is used without a null check, which holds because i stays below the n items
    // added above.
    for (int i = 0; i < n; ++i) sum += list.GetItem(i)->m_real;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ListIndex_StdVector(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<RValue> list;
  for (int i = 0; i < n; ++i) list.push_back(Real(i));
  for (auto _ : state) {
    double sum = 0;
    // at() checks the range on each read, so the baseline is an indexed read with a bounds check,
    // not a bare array access.
    for (int i = 0; i < n; ++i) sum += list.at(static_cast<size_t>(i)).m_real;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

// An engine benchmark and its twin must keep the same sizes, or their rows no longer compare. Maps
// run from 200 to 100,000 entries, where memory effects start to show; lists use one size.
BENCHMARK(BM_MapInsert)->Arg(200)->Arg(10000)->Arg(100000);
BENCHMARK(BM_MapInsert_StdUnordered)->Arg(200)->Arg(10000)->Arg(100000);
BENCHMARK(BM_MapFind)->Arg(200)->Arg(10000)->Arg(100000);
BENCHMARK(BM_MapFind_StdUnordered)->Arg(200)->Arg(10000)->Arg(100000);
BENCHMARK(BM_ListPush)->Arg(10000);
BENCHMARK(BM_ListPush_StdVector)->Arg(10000);
BENCHMARK(BM_ListIndex)->Arg(10000);
BENCHMARK(BM_ListIndex_StdVector)->Arg(10000);
BENCHMARK_MAIN();
