// Calls and variable access of compiled code, each against the plain C++ way: a built-in by
// table index against a direct call, a method value against a direct call of the compiled
// function, an instance variable read and write against a field of a C++ object.
#include <benchmark/benchmark.h>

#include "runtime/values/ArrayAccess.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"
#include "script/CompiledCode.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"
#include "script/VariableNames.h"
#include "script/Variables.h"

namespace {

// Takes its arguments as one contiguous array and adds m_real without looking at the kind, so
// callers must pass reals: 1 and 2 give 3, and no arguments give 0.
void Add(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += args[i].m_real;
  RValue_SetReal(&result, sum);
}

// The same sum in the compiled-code form: the arguments come as an array of pointers, and the
// result pointer passed in is handed back. It ignores both instance parameters, which is why
// callers can pass null for them.
RValue* kfl_Script_add(CInstance*, CInstance*, RValue* result, int argc, RValue** args) {
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += args[i]->m_real;
  RValue_SetReal(result, sum);
  return result;
}

// These three hold nothing usable until SetUpWorld has run, so a benchmark that reads them calls
// it first.
int g_addIndex = -1;
int g_hpId = -1;
ZQObjectBase* g_object = nullptr;

// The benchmark library may enter a benchmark function several times while it settles the
// iteration count; the static flag makes the later calls return at once, so the table and object
// are built once.
void SetUpWorld() {
  static bool done = false;
  if (done) return;
  done = true;
  GC_Init();
  GC_SetThreadedFreeing(false);
  Code_Variable_Init(16, 64);
  Code_Variable_InstallResolver();
  GC_SetNewObjectGeneration(4);
  Variable_CreateGlobalObject(16);
  // Back to 0 before g_object is allocated, so that generation 4 covers just the global object's
  // creation.
  GC_SetNewObjectGeneration(0);
  Script_InstallRuntimeHooks();
  for (int i = 0; i < 600; ++i) Function_Add("filler", Add, -1);  // a table of realistic size
  Function_Add("add", Add, -1);
  // The name is looked up once here, so the timed loop pays for the call by index and not for the
  // search.
  g_addIndex = Function_FindBuiltin("add");
  g_hpId = Code_Variable_FindAlloc("hp");
  g_object = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  GC_AddRoot(g_object);
  // With hp this gives the object seven members, so finding hp means picking one name among
  // several.
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) RValue_SetReal(g_object->GetSlotById(Code_Variable_FindAlloc(name)), 1);
  RValue_SetReal(g_object->GetSlotById(g_hpId), 3);
}

// ---------------------------------------------------------------- built-in call

using AddFn = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);
// Volatile forces the pointer to be loaded again for each call, which stops the compiler from
// inlining Add or folding the sum.
AddFn volatile g_direct = Add;

void BM_DirectCall(benchmark::State& state) {
  SetUpWorld();
  RValue args[2], result;
  RValue_SetReal(&args[0], 1);
  RValue_SetReal(&args[1], 2);
  RValue_SetUndefined(&result);
  for (auto _ : state) {
    g_direct(result, nullptr, nullptr, 2, args);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_DirectCall);

void BM_BuiltinCallByIndex(benchmark::State& state) {
  SetUpWorld();
  RValue a, b, result;
  RValue_SetReal(&a, 1);
  RValue_SetReal(&b, 2);
  RValue_SetUndefined(&result);
  // The arguments start as pointers to separate values, while Add reads a contiguous array; the
  // timed call covers getting from one form to the other.
  RValue* args[2] = {&a, &b};
  for (auto _ : state) {
    CallBuiltinByIndex(nullptr, nullptr, &result, 2, g_addIndex, args);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_BuiltinCallByIndex);

// ---------------------------------------------------------------- method value call

ScriptFunction volatile g_compiled = kfl_Script_add;

void BM_DirectCompiledCall(benchmark::State& state) {
  SetUpWorld();
  RValue a, b, result;
  RValue_SetReal(&a, 1);
  RValue_SetReal(&b, 2);
  RValue_SetUndefined(&result);
  RValue* args[2] = {&a, &b};
  for (auto _ : state) {
    // Releasing and resetting the result happens inside the loop, so this baseline's time includes
    // both along with the call.
    RValue_Destroy(&result);
    RValue_SetUndefined(&result);
    g_compiled(nullptr, nullptr, &result, 2, args);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_DirectCompiledCall);

void BM_MethodValueCall(benchmark::State& state) {
  SetUpWorld();
  RValue a, b, result, method;
  RValue_SetReal(&a, 1);
  RValue_SetReal(&b, 2);
  RValue_SetUndefined(&result);
  RValue_SetUndefined(&method);
  MakeMethodValue(&method, kfl_Script_add, reinterpret_cast<CInstance*>(g_object));
  GC_AddRoot(method.m_pObj);
  RValue* args[2] = {&a, &b};
  for (auto _ : state) {
    CallMethodValue(nullptr, nullptr, &result, 2, &method, args);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_MethodValueCall);

// ---------------------------------------------------------------- instance variable read and write

struct PlainObject {
  double a, b, c, hp;
};
// The pointer is volatile, not the object: each iteration loads it afresh, so the access to hp
// can't be moved out of the loop.
PlainObject* volatile g_plain = new PlainObject{1, 1, 1, 3};

void BM_FieldRead(benchmark::State& state) {
  double sum = 0;
  for (auto _ : state) {
    sum += g_plain->hp;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FieldRead);

void BM_InstanceVariableRead(benchmark::State& state) {
  SetUpWorld();
  RValue out;
  double sum = 0;
  for (auto _ : state) {
    GetInstanceVariable(g_object, g_hpId, kNoArrayIndex, &out, false, false);
    sum += out.m_real;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_InstanceVariableRead);

void BM_MemberReadCompiled(benchmark::State& state) {  // the compiled code's direct path
  SetUpWorld();
  double sum = 0;
  for (auto _ : state) {
    // Used without a null check, which holds because SetUpWorld has already created hp on this
    // object.
    sum += g_object->FindMemberInChain(g_hpId)->m_real;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_MemberReadCompiled);

void BM_FieldWrite(benchmark::State& state) {
  double v = 0;
  for (auto _ : state) {
    g_plain->hp = v;
    v += 1;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FieldWrite);

void BM_InstanceVariableWrite(benchmark::State& state) {
  SetUpWorld();
  RValue v;
  RValue_SetReal(&v, 0);
  for (auto _ : state) {
    SetInstanceVariable(g_object, g_hpId, kNoArrayIndex, &v);
    // Changing the number in place keeps the kind real, and successive writes store 0, 1, 2 and so
    // on.
    v.m_real += 1;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_InstanceVariableWrite);

}  // namespace

BENCHMARK_MAIN();
