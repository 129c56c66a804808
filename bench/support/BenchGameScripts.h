#pragma once
// The game's compiled scripts in a benchmark's runtime (after Bench_InitRuntime and the
// built-ins the benchmark needs): every script and constructor of the program is loaded, the
// named script files' bodies bind them, the records are resolved.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "game/support/kfl.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/CompiledCode.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"
#include "script/VariableNames.h"
#include "script/Variables.h"

// The global object as the running instance.
inline CInstance* BenchGame_Global() { return reinterpret_cast<CInstance*>(g_pGlobal); }

// `files` are script file names: "Vectors" runs kfl_GlobalScript_Vectors.
inline void BenchGame_LoadScripts(std::initializer_list<const char*> files) {
  std::vector<ScriptLoadEntry> scripts;
  for (kfl::Code* c = kfl::Code_First(); c; c = c->next)
    if (c->kind == kfl::Kind::Script || c->kind == kfl::Kind::Constructor)
      scripts.push_back({c->name(), CompiledCode_IndexOf(c->name()), c->kind == kfl::Kind::Constructor});
  Script_Load(scripts.data(), static_cast<int32_t>(scripts.size()));
  std::vector<int32_t> bodies;
  for (const char* file : files) bodies.push_back(CompiledCode_IndexOf(("kfl_GlobalScript_" + std::string(file)).c_str()));
  Script_SetGlobalScripts(bodies.data(), static_cast<int32_t>(bodies.size()));
  Code_ResolveVariableRecords();
  Code_ResolveRecords();
  Script_Prepare();
}

// A string value.
inline kfl::Value BenchGame_Text(const char* s) {
  kfl::Value v;
  RValue_ConstructString(v.raw(), s);
  return v;
}

// A built-in called with `self` as the running instance.
inline kfl::Value BenchGame_BuiltinAs(CInstance* self, const char* name, std::initializer_list<kfl::Value> args = {}) {
  std::vector<RValue*> p;
  for (const kfl::Value& v : args) p.push_back(const_cast<RValue*>(v.raw()));
  kfl::Value out;
  CallBuiltinByIndex(self, self, out.raw(), static_cast<int>(p.size()), Function_FindBuiltin(name), p.data());
  return out;
}

// A built-in called with the global object as self.
inline kfl::Value BenchGame_Builtin(const char* name, std::initializer_list<kfl::Value> args = {}) {
  return BenchGame_BuiltinAs(BenchGame_Global(), name, args);
}

// new on a constructor (a value, or a compiled constructor), from the global object.
inline kfl::Value BenchGame_NewOf(const kfl::Value& constructor, std::vector<kfl::Value> args) {
  args.insert(args.begin(), constructor);
  std::vector<RValue*> p;
  for (kfl::Value& v : args) p.push_back(v.raw());
  kfl::Value out;
  CallBuiltinByIndex(BenchGame_Global(), BenchGame_Global(), out.raw(), static_cast<int>(p.size()),
                     Function_FindBuiltin("@@NewKFLObject@@"), p.data());
  return out;
}
// The same on a compiled constructor; the struct is kept alive for the rest of the run.
inline kfl::Value BenchGame_New(const kfl::Code& constructor, std::vector<kfl::Value> args = {}) {
  kfl::Value out = BenchGame_NewOf(kfl::Value(static_cast<double>(constructor.record.m_index)), std::move(args));
  GC_AddRoot(out.raw()->m_pObj);
  return out;
}

// A method of a struct, looked up by name and called with the struct as self.
inline kfl::Value BenchGame_Call(const kfl::Value& object, const char* method, std::initializer_list<kfl::Value> args = {}) {
  std::vector<RValue*> p;
  for (const kfl::Value& v : args) p.push_back(const_cast<RValue*>(v.raw()));
  const RValue* m = object.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc(method));
  kfl::Value out;
  CInstance* self = reinterpret_cast<CInstance*>(object.raw()->m_pObj);
  CallMethodValue(self, self, out.raw(), static_cast<int>(p.size()), m, p.data());
  return out;
}

// A struct standing for a collider: x, y, z at 0 and `displace` the given compiled function.
inline void BenchGame_MakeCollider(const kfl::Value& object, ScriptFunction displace) {
  kfl::Value method;
  MakeMethodValue(method.raw(), displace, nullptr);
  for (const char* m : {"x", "y", "z"})
    RValue_Assign(ZQObjectBase_CallGetOrCreateSlotRef(object.raw()->m_pObj, Code_Variable_FindAlloc(m)), kfl::Value(0.0).raw());
  RValue_Assign(ZQObjectBase_CallGetOrCreateSlotRef(object.raw()->m_pObj, Code_Variable_FindAlloc("displace")), method.raw());
}
