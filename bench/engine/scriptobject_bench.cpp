// Script-object member lookup by name along a prototype chain and function-object calls,
// each against the plain way.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"

namespace {

// Needed before script objects or function objects are made. The map and direct-call benchmarks
// skip it, as they handle plain real values only.
void SetUpWorld() {
  static bool done = false;
  if (done) return;
  done = true;
  GC_Init();
  GC_SetThreadedFreeing(false);
  GC_InitRoots(ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false));
  ScriptObject_Init();
}

// depth structs, the last holding "bench_member", each with 12 other members.
ZQObjectBase* MakeChain(int depth) {
  // Depth must be at least 1, since the last object is used after the loop without a null check.
  SetUpWorld();
  ZQObjectBase* first = nullptr;
  ZQObjectBase* previous = nullptr;
  for (int i = 0; i < depth; ++i) {
    RValue v;
    RValue_SetUndefined(&v);
    JS_NewObject(&v);
    ZQObjectBase* o = v.m_pObj;
    // The names differ along the whole chain: object 1, member 3 is "other103", and 12 members
    // can't reach the next object's hundred.
    for (int m = 0; m < 12; ++m) o->AddReal(("other" + std::to_string(i * 100 + m)).c_str(), m, 7);
    // Links run from the first object to the newest, so a search from the first meets
    // "bench_member" last. At depth 4 it passes three objects without it.
    if (previous) ZQObjectBase::SetPrototype(previous, o);
    if (!first) first = o;
    previous = o;
  }
  previous->AddReal("bench_member", 42, 7);
  // Rooting the first object is enough for the finished chain, as the others hang from it by their
  // prototype links.
  GC_AddRoot(first);
  return first;
}

void BM_JSGetPropertyChain(benchmark::State& state) {
  ZQObjectBase* o = MakeChain(static_cast<int>(state.range(0)));
  RValue out;
  for (auto _ : state) {
    JS_GetProperty(o, &out, "bench_member");
    benchmark::DoNotOptimize(out.m_real);
  }
  // Each entry builds its own chain, so its root is dropped once timing ends.
  GC_RemoveRoot(o);
}
BENCHMARK(BM_JSGetPropertyChain)->Arg(1)->Arg(4);

void BM_UnorderedMapByNameChain(benchmark::State& state) {
  int depth = static_cast<int>(state.range(0));
  // One map stands for each object in the chain, with the same member names and the wanted one in
  // the last map.
  std::vector<std::unordered_map<std::string, RValue>> maps(depth);
  for (int i = 0; i < depth; ++i)
    for (int m = 0; m < 12; ++m) RValue_SetReal(&maps[i]["other" + std::to_string(i * 100 + m)], m);
  RValue_SetReal(&maps.back()["bench_member"], 42);
  const char* name = "bench_member";
  for (auto _ : state) {
    const RValue* found = nullptr;
    std::string key(name);  // the by-name lookup starts from a C string, as the runtime's does
    // Stops at the first hit; with four maps, three finds miss before the fourth succeeds.
    for (int i = 0; i < depth && !found; ++i) {
      auto it = maps[i].find(key);
      if (it != maps[i].end()) found = &it->second;
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_UnorderedMapByNameChain)->Arg(1)->Arg(4);

// An argument of 1 gives 2; with no arguments the result is 0 and args isn't read.
void Native(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, argc > 0 ? args[0].m_real + 1 : 0);
}

void BM_FunctionObjectCallNative(benchmark::State& state) {
  SetUpWorld();
  CScriptRef* f = JS_NewBuiltinFunction(Native, 1, false);
  GC_AddRoot(f);
  RValue arg;
  RValue_SetReal(&arg, 1);
  RValue result;
  RValue_SetUndefined(&result);
  for (auto _ : state) {
    FunctionObject_Call(nullptr, nullptr, &result, f, 1, &arg);
    benchmark::DoNotOptimize(result.m_real);
  }
  GC_RemoveRoot(f);
}
BENCHMARK(BM_FunctionObjectCallNative);

void BM_DirectNativeCall(benchmark::State& state) {
  // Volatile keeps this a real call through a pointer, so Native can't be inlined into the loop.
  NativeEntry volatile entry = Native;
  RValue arg;
  RValue_SetReal(&arg, 1);
  RValue result;
  RValue_SetUndefined(&result);
  for (auto _ : state) {
    entry(result, nullptr, nullptr, 1, &arg);
    benchmark::DoNotOptimize(result.m_real);
  }
}
BENCHMARK(BM_DirectNativeCall);

}  // namespace

BENCHMARK_MAIN();
