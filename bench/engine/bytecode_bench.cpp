// Loops run as byte code against the same loops as compiled functions (values in RValue
// locals, as ahead-of-time compiled code keeps them): arithmetic on locals, and a built-in
// called once per iteration.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "datafile/Assembler.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"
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

// sum = 0; for (i = 0; i < 1000; ++i) sum += add(i, 1);   (add: a built-in; @ADD@ its index)
const char* kCallLoop = R"(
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
    push.d 1
    conv.d.v
    pushloc 1
    call.i @ADD@ 2
    pushloc 0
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

void Add(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += args[i].m_real;
  RValue_SetReal(&result, sum);
}

struct Program {
  std::vector<uint8_t> bytes;
  std::unique_ptr<CCode> code;
  void Make(const std::string& text, int32_t index) {
    std::string error;
    if (!DataFile::Assemble(text, &bytes, &error)) std::abort();
    code = std::make_unique<CCode>(index);
    code->m_pByteCode = bytes.data();
    code->m_byteCodeLength = static_cast<uint32_t>(bytes.size());
  }
};
Program g_loop, g_callLoop;
int g_addIndex = -1;

void SetUpWorld() {
  static bool done = false;
  if (done) return;
  done = true;
  GC_Init();
  GC_SetThreadedFreeing(false);
  Code_Variable_Init(16, 64);
  Variable_CreateGlobalObject(16);
  VM_Init();
  for (int i = 0; i < 600; ++i) Function_Add("filler", Add, -1);  // a table of realistic size
  Function_Add("add", Add, -1);
  g_addIndex = Function_FindBuiltin("add");
  g_loop.Make(kLoop, 999999);
  std::string call = kCallLoop;
  call.replace(call.find("@ADD@"), 5, std::to_string(g_addIndex));
  g_callLoop.Make(call, 999998);
}

// Runs a program once per iteration; its result must be the expected sum.
void RunProgram(benchmark::State& state, Program& program, double expected) {
  SetUpWorld();
  RValue result;
  RValue_SetUndefined(&result);
  for (auto _ : state) {
    ExecuteCode(program.code.get(), nullptr, nullptr, &result, nullptr, 0, nullptr);
    benchmark::ClobberMemory();
  }
  if (result.m_real != expected) state.SkipWithError("wrong sum");
}

void BM_ByteCodeLoop(benchmark::State& state) { RunProgram(state, g_loop, static_cast<double>(kCount) * kCount); }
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

void BM_ByteCodeBuiltinCallLoop(benchmark::State& state) {
  RunProgram(state, g_callLoop, static_cast<double>(kCount) * (kCount + 1) / 2);
}
BENCHMARK(BM_ByteCodeBuiltinCallLoop);

// The compiled form calls the built-in through its index, as compiled code does.
__attribute__((noinline)) double CompiledCallLoop() {
  RValue sum, i, one, limit, result;
  RValue_SetReal(&sum, 0);
  RValue_SetReal(&i, 0);
  RValue_SetReal(&one, 1);
  RValue_SetReal(&limit, kCount);
  RValue_SetUndefined(&result);
  while (RValue_GetKind(&i) == VALUE_REAL && i.m_real < limit.m_real) {
    RValue* args[2] = {&i, &one};
    CallBuiltinByIndex(nullptr, nullptr, &result, 2, g_addIndex, args);
    RValue_SetReal(&sum, sum.m_real + result.m_real);
    RValue_SetReal(&i, i.m_real + one.m_real);
    benchmark::DoNotOptimize(sum);
  }
  return sum.m_real;
}

void BM_CompiledBuiltinCallLoop(benchmark::State& state) {
  SetUpWorld();
  double r = 0;
  for (auto _ : state) {
    r = CompiledCallLoop();
    benchmark::DoNotOptimize(r);
  }
  if (r != static_cast<double>(kCount) * (kCount + 1) / 2) state.SkipWithError("wrong sum");
}
BENCHMARK(BM_CompiledBuiltinCallLoop);

}  // namespace

BENCHMARK_MAIN();
