// A loop of arithmetic run as byte code against the same loop as a compiled function
// (values in RValue locals, as ahead-of-time compiled code keeps them).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "datafile/Assembler.h"
#include "runtime/GarbageCollector.h"
#include "runtime/RValue.h"
#include "runtime/ZQObject.h"
#include "script/Code.h"
#include "script/VM.h"
#include "script/VariableNames.h"
#include "script/Variables.h"

namespace {

constexpr int kCount = 1000;

// sum = 0; for (i = 0; i < 1000; ++i) sum += i * 2 + 1;
const char* kLoop = R"(
    push.d 0
    conv.d.v
    pop.v.v -7:0
    push.d 0
    conv.d.v
    pop.v.v -7:1
  loop:
    pushloc 1
    push.d 1000
    set.d.v lt
    bf done
    pushloc 0
    pushloc 1
    push.d 2
    mul.d.v
    push.d 1
    add.d.v
    add.v.v
    pop.v.v -7:0
    pushloc 1
    push.d 1
    add.d.v
    pop.v.v -7:1
    b loop
  done:
    pushloc 0
    ret.v
)";

std::vector<uint8_t> g_bytes;
std::unique_ptr<CCode> g_code;

void SetUpWorld() {
  static bool done = false;
  if (done) return;
  done = true;
  GC_Init();
  GC_SetThreadedFreeing(false);
  Code_Variable_Init(16, 64);
  Variable_CreateGlobalObject(16);
  VM_Init();
  std::string error;
  if (!DataFile::Assemble(kLoop, &g_bytes, &error)) std::abort();
  g_code = std::make_unique<CCode>(999999);
  g_code->m_pByteCode = g_bytes.data();
  g_code->m_byteCodeLength = static_cast<uint32_t>(g_bytes.size());
}

void BM_ByteCodeLoop(benchmark::State& state) {
  SetUpWorld();
  RValue result;
  RValue_SetUndefined(&result);
  for (auto _ : state) {
    ExecuteCode(g_code.get(), nullptr, nullptr, &result, nullptr, 0, nullptr);
    benchmark::ClobberMemory();
  }
  if (result.m_real != static_cast<double>(kCount) * kCount) {
    state.SkipWithError("wrong sum");
  }
}
BENCHMARK(BM_ByteCodeLoop);

// The compiled form: the same steps on values, the kinds checked as compiled code does.
__attribute__((noinline)) double CompiledLoop() {
  RValue sum, i, two, one, limit;
  RValue_SetReal(&sum, 0);
  RValue_SetReal(&i, 0);
  RValue_SetReal(&two, 2);
  RValue_SetReal(&one, 1);
  RValue_SetReal(&limit, kCount);
  while (RValue_GetKind(&i) == VALUE_REAL && i.m_real < limit.m_real) {
    RValue t;
    RValue_SetReal(&t, i.m_real * two.m_real + one.m_real);
    RValue_SetReal(&sum, sum.m_real + t.m_real);
    RValue_SetReal(&i, i.m_real + one.m_real);
    benchmark::DoNotOptimize(sum);
  }
  return sum.m_real;
}

void BM_CompiledLoop(benchmark::State& state) {
  double r = 0;
  for (auto _ : state) {
    r = CompiledLoop();
    benchmark::DoNotOptimize(r);
  }
  if (r != static_cast<double>(kCount) * kCount) state.SkipWithError("wrong sum");
}
BENCHMARK(BM_CompiledLoop);

}  // namespace

BENCHMARK_MAIN();
