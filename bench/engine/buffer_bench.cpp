// Typed buffer writes and reads of 1 MB against a plain pointer loop and memcpy over the
// same bytes, plus block writes and fast-buffer bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "library/buffer/IBuffer.h"
#include "runtime/values/RValue.h"

namespace {

// Every benchmark here moves kBytes, 1,048,576 bytes, per iteration, so the reported bytes per
// second compare directly across element sizes and buffer kinds. The memcpy and pointer loops give
// the baseline, and BufferWrite and BufferRead hold the loops that the small BM_ wrappers run with
// one kind and one type. Buffers are built before timing starts, except in the two grow
// benchmarks, which start from empty storage in each iteration and so time the growth as well.
constexpr int32_t kBytes = 1 << 20;

void BM_Memcpy1MB(benchmark::State& state) {
  std::vector<uint8_t> src(kBytes, 7), dst(kBytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kBytes);
    // Nothing reads dst, so the compiler could drop the copy. Publishing the pointer and then
    // clobbering memory forces the bytes to be written in each iteration.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Memcpy1MB);

template <typename T>
void BM_PointerWrite(benchmark::State& state) {
  std::vector<uint8_t> dst(kBytes);
  for (auto _ : state) {
    uint8_t* p = dst.data();
    // The count shrinks as the element grows, so the bytes stay equal: 1,048,576 steps for
    // uint8_t, 131,072 for double.
    for (int32_t i = 0; i < kBytes / static_cast<int32_t>(sizeof(T)); ++i) {
      const T v = static_cast<T>(i);
      // A memcpy of constant size becomes a plain store, and it avoids writing a T through a byte
      // pointer, which alignment and aliasing rules would forbid.
      std::memcpy(p, &v, sizeof(T));
      p += sizeof(T);
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_PointerWrite<uint8_t>);
BENCHMARK(BM_PointerWrite<int32_t>);
BENCHMARK(BM_PointerWrite<double>);

template <typename T>
void BM_PointerRead(benchmark::State& state) {
  std::vector<uint8_t> src(kBytes, 1);
  for (auto _ : state) {
    const uint8_t* p = src.data();
    // The sum is a double for each T, so the conversion is timed here just as BufferRead gets its
    // numbers through m_real.
    double sum = 0;
    for (int32_t i = 0; i < kBytes / static_cast<int32_t>(sizeof(T)); ++i) {
      T v;
      std::memcpy(&v, p, sizeof(T));
      p += sizeof(T);
      sum += static_cast<double>(v);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_PointerRead<uint8_t>);
BENCHMARK(BM_PointerRead<int32_t>);
BENCHMARK(BM_PointerRead<double>);

void BufferWrite(benchmark::State& state, int32_t kind, int32_t type) {
  const int32_t n = Buffer_TypeSize(type);
  Buffer_Standard standard(kBytes, kind, 1);
  Buffer_Fast fast(kBytes, kind, 1);
  // The kind picks which of the two buffers is used, and the loop then goes through IBuffer for
  // both.
  IBuffer* b = kind == eBuffer_Fast ? static_cast<IBuffer*>(&fast) : &standard;
  RValue v;
  RValue_SetReal(&v, 0);
  for (auto _ : state) {
    // A pass leaves the position at the end of the buffer, so it must return to the start before
    // the next pass.
    b->Seek(eSeek_Start, 0);
    for (int32_t i = 0; i < kBytes / n; ++i) {
      // Only m_real changes, as the kind was set to real once above. The mask keeps values in 0 to
      // 127, which fit each type used here: i = 200 writes 72.
      v.m_real = static_cast<double>(i & 0x7F);
      b->Write(type, &v);
    }
    benchmark::DoNotOptimize(b->Data());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

// Nothing is written before the reads, so the sum is only a sink that keeps the reads alive, not a
// checked result.
void BufferRead(benchmark::State& state, int32_t kind, int32_t type) {
  const int32_t n = Buffer_TypeSize(type);
  Buffer_Standard standard(kBytes, kind, 1);
  Buffer_Fast fast(kBytes, kind, 1);
  IBuffer* b = kind == eBuffer_Fast ? static_cast<IBuffer*>(&fast) : &standard;
  RValue out;
  RValue_SetReal(&out, 0);
  for (auto _ : state) {
    b->Seek(eSeek_Start, 0);
    double sum = 0;
    for (int32_t i = 0; i < kBytes / n; ++i) {
      b->Read(type, &out);
      // m_real is taken without looking at the kind, so this loop suits only types that Read
      // returns as reals.
      sum += out.m_real;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_BufferWriteU8(benchmark::State& s) { BufferWrite(s, eBuffer_Fixed, eBuffer_U8); }
void BM_BufferWriteS32(benchmark::State& s) { BufferWrite(s, eBuffer_Fixed, eBuffer_S32); }
void BM_BufferWriteF64(benchmark::State& s) { BufferWrite(s, eBuffer_Fixed, eBuffer_F64); }
// With 4-byte values the 262,144 writes exactly fill the buffer, so this times the wrap kind's
// handling without a write that crosses the end.
void BM_BufferWriteS32Wrap(benchmark::State& s) { BufferWrite(s, eBuffer_Wrap, eBuffer_S32); }
void BM_FastBufferWriteU8(benchmark::State& s) { BufferWrite(s, eBuffer_Fast, eBuffer_U8); }
void BM_BufferReadU8(benchmark::State& s) { BufferRead(s, eBuffer_Fixed, eBuffer_U8); }
void BM_BufferReadS32(benchmark::State& s) { BufferRead(s, eBuffer_Fixed, eBuffer_S32); }
void BM_BufferReadF64(benchmark::State& s) { BufferRead(s, eBuffer_Fixed, eBuffer_F64); }
void BM_FastBufferReadU8(benchmark::State& s) { BufferRead(s, eBuffer_Fast, eBuffer_U8); }
BENCHMARK(BM_BufferWriteU8);
BENCHMARK(BM_BufferWriteS32);
BENCHMARK(BM_BufferWriteF64);
BENCHMARK(BM_BufferWriteS32Wrap);
BENCHMARK(BM_FastBufferWriteU8);
BENCHMARK(BM_BufferReadU8);
BENCHMARK(BM_BufferReadS32);
BENCHMARK(BM_BufferReadF64);
BENCHMARK(BM_FastBufferReadU8);

void BM_BufferWriteBlock1MB(benchmark::State& state) {
  std::vector<uint8_t> src(kBytes, 7);
  Buffer_Standard b(kBytes, eBuffer_Fixed, 1);
  for (auto _ : state) {
    b.Seek(eSeek_Start, 0);
    b.WriteBlock(eBuffer_U8, src.data(), kBytes);
    benchmark::DoNotOptimize(b.Data());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_BufferWriteBlock1MB);

void BM_BufferGrowFromEmptyS32(benchmark::State& state) {
  RValue v;
  RValue_SetReal(&v, 1);
  for (auto _ : state) {
    // Built inside the loop on purpose: a buffer kept between iterations would already have its
    // storage, and the growth would go untimed.
    Buffer_Standard b(0, eBuffer_Grow, 1);
    for (int32_t i = 0; i < kBytes / 4; ++i) b.Write(eBuffer_S32, &v);
    benchmark::DoNotOptimize(b.Data());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_BufferGrowFromEmptyS32);

void BM_VectorGrowFromEmptyS32(benchmark::State& state) {
  for (auto _ : state) {
    // No reserve call, so the vector also pays for its regrowth.
    std::vector<int32_t> v;
    for (int32_t i = 0; i < kBytes / 4; ++i) v.push_back(1);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_VectorGrowFromEmptyS32);

}  // namespace

BENCHMARK_MAIN();
