// The text form (`string()`) of a million-element array against a plain loop that writes the
// same text into a growing buffer: the two stay within a small factor of each other.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "runtime/values/Conversions.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"

namespace {

constexpr int kElements = 1000000;

// Element kinds by the benchmark's argument: 0 undefined, 1 null, 2 a whole number.
RValue Element(int64_t kind) {
  RValue v;
  v.m_flags = 0;
  if (kind == 0) {
    RValue_SetUndefined(&v);
  } else if (kind == 1) {
    v.m_kind = VALUE_PTR;
    v.m_ptr = nullptr;
  } else {
    RValue_SetReal(&v, 12345);
  }
  return v;
}

const char* Piece(int64_t kind) { return kind == 0 ? "undefined" : kind == 1 ? "null" : "12345"; }

// One array per kind, made once and kept for the run (no counted kinds inside).
RValue& ArrayOf(int64_t kind) {
  static RValue arrays[3];
  RValue& a = arrays[kind];
  if (a.m_kind != VALUE_ARRAY) {
    RefArray* array = RefArray_Create();
    array->m_pElements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * kElements, __FILE__, __LINE__, false));
    for (int i = 0; i < kElements; ++i) array->m_pElements[i] = Element(kind);
    array->m_length = kElements;
    a.m_flags = 0;
    a.m_kind = VALUE_ARRAY;
    a.m_pArray = array;
  }
  return a;
}

void BM_StringOfArray(benchmark::State& state) {
  const RValue& array = ArrayOf(state.range(0));
  size_t length = 0;
  for (auto _ : state) {
    CTextForm text;
    text.Append(&array);
    length = text.Length();
    benchmark::DoNotOptimize(text.Text());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
  state.SetLabel(Piece(state.range(0)));
}
BENCHMARK(BM_StringOfArray)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The same text by hand: the pieces appended to a std::string, which doubles as it grows.
void BM_PlainLoopText(benchmark::State& state) {
  const char* piece = Piece(state.range(0));
  const size_t n = std::strlen(piece);
  size_t length = 0;
  for (auto _ : state) {
    std::string text;
    text.append("[ ", 2);
    for (int i = 0; i < kElements; ++i) {
      if (i > 0) text.push_back(',');
      text.append(piece, n);
    }
    text.append(" ]", 2);
    length = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
  state.SetLabel(piece);
}
BENCHMARK(BM_PlainLoopText)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
