#pragma once
// The script runtime that benchmarks with instances need: the collector without its own
// collections or threads, the variable tables and the compiled code that registered itself.
#include "runtime/memory/GarbageCollector.h"
#include "script/CompiledCode.h"
#include "script/ScriptCall.h"
#include "script/VariableNames.h"
#include "script/Variables.h"

inline void Bench_InitRuntime() {
  GC_Init();
  GC_SetThreadedFreeing(false);
  GC_SetAutomatic(false);
  Code_Variable_Init(16, 64);
  Code_Variable_InstallResolver();
  Variable_CreateGlobalObject(16);
  Script_InstallRuntimeHooks();
  Code_LoadTableFromRegistry();
}
