// Small blocks through the memory manager against the C heap, one thread and eight.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "runtime/memory/MemoryManager.h"

namespace {

constexpr size_t kBatch = 64;
// Sizes cycled through every bucket class up to 512 bytes.
constexpr size_t kSizes[] = {8, 16, 24, 32, 48, 64, 100, 128, 200, 256, 400, 512};

struct EnableBuckets {
  EnableBuckets() { MemoryManager_EnableBuckets(); }
} g_enable;

// One block at a time: allocate and free straight away.
void BM_MemAllocFreePair(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = MemAlloc(size, __FILE__, __LINE__, false);
    benchmark::DoNotOptimize(p);
    MemFree(p);
  }
}

void BM_MallocFreePair(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}

// A batch of mixed sizes held together, then freed: closer to a frame's temporaries.
void BM_MemAllocFreeBatch(benchmark::State& state) {
  void* blocks[kBatch];
  for (auto _ : state) {
    for (size_t i = 0; i < kBatch; ++i) blocks[i] = MemAlloc(kSizes[i % std::size(kSizes)], __FILE__, __LINE__, false);
    benchmark::DoNotOptimize(blocks);
    for (size_t i = 0; i < kBatch; ++i) MemFree(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kBatch));
}

void BM_MallocFreeBatch(benchmark::State& state) {
  void* blocks[kBatch];
  for (auto _ : state) {
    for (size_t i = 0; i < kBatch; ++i) blocks[i] = std::malloc(kSizes[i % std::size(kSizes)]);
    benchmark::DoNotOptimize(blocks);
    for (size_t i = 0; i < kBatch; ++i) std::free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kBatch));
}

BENCHMARK(BM_MemAllocFreePair)->Arg(32)->Arg(256);
BENCHMARK(BM_MallocFreePair)->Arg(32)->Arg(256);
BENCHMARK(BM_MemAllocFreeBatch);
BENCHMARK(BM_MallocFreeBatch);
BENCHMARK(BM_MemAllocFreePair)->Arg(32)->Threads(8)->UseRealTime();
BENCHMARK(BM_MallocFreePair)->Arg(32)->Threads(8)->UseRealTime();
BENCHMARK(BM_MemAllocFreeBatch)->Threads(8)->UseRealTime();
BENCHMARK(BM_MallocFreeBatch)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
