// CHashMap against std::unordered_map on the same keys: lookups that hit, lookups that miss,
// and filling a fresh map. Keys are random ids (object tables) or dense ids (member slots).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "runtime/containers/HashMap.h"

namespace {

// Times two hash maps through adapters that share one Insert and Find, so each benchmark template
// runs the same loop on both. Keys are made before timing from a fixed seed, which gives both maps
// the same keys in the same order. The lookup and replace benchmarks fill their map before the
// timed loop; the fresh fill does it inside.
std::vector<int32_t> MakeKeys(int64_t n, bool dense, uint32_t seed) {
  std::vector<int32_t> keys;
  keys.reserve(static_cast<size_t>(n));
  std::mt19937 rng(seed);
  std::unordered_map<int32_t, bool> seen;
  while (static_cast<int64_t>(keys.size()) < n) {
    const int32_t k = dense ? static_cast<int32_t>(keys.size()) : static_cast<int32_t>(rng());
    // A repeated random draw is dropped and drawn again, so the result holds exactly n distinct
    // keys. FindMiss depends on that. Dense keys follow the vector's size, 0 to n - 1, and cannot
    // repeat.
    if (seen.emplace(k, true).second) keys.push_back(k);
  }
  if (dense) std::shuffle(keys.begin(), keys.end(), rng);  // lookup order still random
  return keys;
}

// Setting the low bit keeps the pointer non-null even for key 0, so a null from Find can only mean
// a miss. Values are not unique: keys 4 and 5 both give 5.
void* ValueFor(int32_t k) { return reinterpret_cast<void*>(static_cast<intptr_t>(k) | 1); }

struct RobinHood {
  CHashMap<int32_t, void*> map{8};
  void Insert(int32_t k, void* v) { map.Insert(k, v); }
  void* Find(int32_t k) const {
    auto* e = map.Find(k);
    return e ? e->value : nullptr;
  }
};

struct StdUnordered {
  std::unordered_map<int32_t, void*> map;
  void Insert(int32_t k, void* v) { map[k] = v; }
  void* Find(int32_t k) const {
    auto it = map.find(k);
    return it != map.end() ? it->second : nullptr;
  }
};

template <class Map, bool Dense>
void FindHit(benchmark::State& state) {
  const auto keys = MakeKeys(state.range(0), Dense, 1);
  Map m;
  for (int32_t k : keys) m.Insert(k, ValueFor(k));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.Find(keys[i]));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

template <class Map>
void FindMiss(benchmark::State& state) {
  // For size 64 this makes 128 distinct keys: the first 64 go in, and lookups cycle through
  // indexes 64 to 127, which are all absent.
  const auto keys = MakeKeys(state.range(0) * 2, false, 2);
  Map m;
  const size_t half = keys.size() / 2;
  for (size_t j = 0; j < half; ++j) m.Insert(keys[j], ValueFor(keys[j]));
  size_t i = half;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.Find(keys[i]));
    if (++i == keys.size()) i = half;
  }
  state.SetItemsProcessed(state.iterations());
}

template <class Map>
void InsertFresh(benchmark::State& state) {
  const auto keys = MakeKeys(state.range(0), false, 3);
  for (auto _ : state) {
    // Construction and destruction of the map fall inside the timed iteration together with the
    // inserts.
    Map m;
    for (int32_t k : keys) m.Insert(k, ValueFor(k));
    benchmark::DoNotOptimize(&m);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class Map>
void InsertReplace(benchmark::State& state) {
  const auto keys = MakeKeys(state.range(0), false, 4);
  Map m;
  for (int32_t k : keys) m.Insert(k, ValueFor(k));
  size_t i = 0;
  for (auto _ : state) {
    // Every key is already present, so the number of entries stays fixed while values change.
    m.Insert(keys[i], ValueFor(static_cast<int32_t>(i)));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {64, 1024, 65536, 1 << 20}) b->Arg(n);
}

// __VA_OPT__ adds the comma only when arguments follow: FindHit gets <RobinHood, false>, FindMiss
// just <RobinHood>.
#define KF_PAIR(fn, ...)                                         \
  BENCHMARK(fn<RobinHood __VA_OPT__(, ) __VA_ARGS__>)->Apply(Sizes); \
  BENCHMARK(fn<StdUnordered __VA_OPT__(, ) __VA_ARGS__>)->Apply(Sizes)

KF_PAIR(FindHit, false);
KF_PAIR(FindHit, true);
KF_PAIR(FindMiss);
KF_PAIR(InsertFresh);
KF_PAIR(InsertReplace);

}  // namespace

BENCHMARK_MAIN();
