#pragma once
// The containers' test fixture: the game's two container files prepared under the script
// harness with the built-ins they call, runtime errors thrown as in a loaded game, and short
// ways to build values, call methods by name and show what came back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "animation/AssetLookup.h"
#include "game/support/ScriptMethodTestSupport.h"
#include "game/support/kfl.h"
#include "library/LibraryBuiltins.h"
#include "library/buffer/BufferTable.h"
#include "library/ds/DS_Registry.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "script/ScriptCall.h"
#include "script/ScriptException.h"
#include "script/VariableNames.h"
#include "testing/ScriptTestSupport.h"

void Builtins_Register_Resources();

namespace containers_testing {

inline kfl::Value S(const char* text) {
  kfl::Value v;
  RValue_ConstructString(v.raw(), text);
  return v;
}

// Calls of the test predicates, and what the recording callback saw.
inline int& PredicateCalls() {
  static int calls = 0;
  return calls;
}
inline std::string& Recorded() {
  static std::string seen;
  return seen;
}

class Containers : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the callbacks saw belongs to one test: an earlier test's leftovers would read as this one's.
    Recorded().clear();
    PredicateCalls() = 0;
    RegisterLanguageFunctions();
    RegisterScriptExceptionFunctions();
    Builtins_Register_Types();
    Builtins_Register_Strings();
    Builtins_Register_Arrays();
    Builtins_Register_Math();
    Builtins_Register_Random();
    Builtins_Register_DataStructures();
    Builtins_Register_Misc(2);
    Builtins_Register_Resources();
    Asset_RegisterKind(kAssetScript, {Script_Exists, Script_GetName, Script_FindByName});  // as the runner does
    for (kfl::Code* c = kfl::Code_First(); c; c = c->next) {
      if (c->kind == kfl::Kind::Script || c->kind == kfl::Kind::Constructor)
        h.AddScriptEntry(c->name(), c->kind == kfl::Kind::Constructor);
    }
    h.AddGlobalScriptEntry("kfl_GlobalScript_ArrayList");
    h.AddGlobalScriptEntry("kfl_GlobalScript_LinkedHashMap");
    kfl::Code_ResetBound();
    ASSERT_TRUE(h.Prepare());
    h.SetErrorsThrow(true);
  }
  void TearDown() override { Asset_ClearKinds(); }

  CInstance* G() { return h.GlobalInstance(); }

  // Live data structures of every kind, and live byte buffers: what a call left behind.
  static int LiveStructures() {
    int live = 0;
    for (auto pool : {DsList_GetPool, DsMap_GetPool, DsGrid_GetPool, DsQueue_GetPool, DsStack_GetPool, DsPriority_GetPool}) {
      int32_t n = 0;
      void* const* slots = pool(&n);
      for (int32_t i = 0; i < n; ++i) live += slots[i] != nullptr;
    }
    return live;
  }
  static int LiveBuffers() { return Buffer_CountLive(nullptr, nullptr); }

  kfl::Value Builtin(const char* name, std::vector<kfl::Value> args = {}) {
    std::vector<RValue*> p;
    for (kfl::Value& v : args) p.push_back(v.raw());
    kfl::Value out;
    h.Guard(name, [&] {
      CallBuiltinByIndex(G(), G(), out.raw(), static_cast<int>(p.size()), Function_FindBuiltin(name), p.data());
    });
    return out;
  }
  // new on the constructor a global names.
  kfl::Value New(const char* constructor, std::vector<kfl::Value> args = {}) {
    args.insert(args.begin(), kfl::Value(kfl::Ref(h.Global()->FindSlotByName(constructor))));
    return Builtin("@@NewKFLObject@@", args);
  }
  kfl::Value Array(std::vector<kfl::Value> values = {}) {
    kfl::Value a = Builtin("array_create", {0.0});
    for (const kfl::Value& v : values) Builtin("array_push", {a, v});
    return a;
  }
  kfl::Value Member(const kfl::Value& object, const char* name) {
    const RValue* slot = object.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc(name));
    return slot ? kfl::Value(kfl::Ref(slot)) : kfl::Value();
  }
  void SetMember(const kfl::Value& object, const char* name, const kfl::Value& value) {
    RValue_Assign(ZQObjectBase_CallGetOrCreateSlotRef(object.raw()->m_pObj, Code_Variable_FindAlloc(name)), value.raw());
  }
  void SetGlobal(const char* name, const kfl::Value& value) { SetMember(GlobalValue(), name, value); }
  kfl::Value GlobalValue() {
    kfl::Value g;
    g.raw()->m_pObj = h.Global();
    g.raw()->m_kind = VALUE_OBJECT;
    return g;
  }
  // A compiled test function kfl_Script_t_<name> as a method value with no self.
  kfl::Value Predicate(const char* name) {
    const std::string full = std::string("kfl_Script_t_") + name;
    kfl::Value out = script_method::Of(full);
    EXPECT_FALSE(kfl::is_undefined(out)) << full;
    return out;
  }

  // A method of the object, called with the object as self; an escaping error fails the test.
  kfl::Value Call(const kfl::Value& object, const char* method, std::vector<kfl::Value> args = {}) {
    kfl::Value out;
    h.Guard(method, [&] { out = Run(object, method, args); });
    return out;
  }
  // The same call, which must end in an error: its message.
  std::string Error(const kfl::Value& object, const char* method, std::vector<kfl::Value> args = {}) {
    try {
      Run(object, method, args);
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      return e.IsErrorStruct() ? e.MemberText("message") : Show(kfl::Value(kfl::Ref(e.Value())));
    }
    return "(no error)";
  }

  // Reals as %.15g, strings bare, arrays as [a,b], structs as their kind.
  static std::string Show(const kfl::Value& v) {
    const RValue* r = v.raw();
    char buffer[64];
    switch (v.kind()) {
      case VALUE_REAL:
        std::snprintf(buffer, sizeof buffer, "%.15g", r->m_real);
        return buffer;
      case VALUE_STRING:
        return kfl::text(v);
      case VALUE_BOOL:
        return r->m_real > 0.5 ? "true" : "false";
      case VALUE_UNDEFINED:
        return "undefined";
      case VALUE_INT64:
        return std::to_string(r->m_i64);
      case VALUE_ARRAY: {
        std::string out = "[";
        for (int i = 0; r->m_pArray && i < r->m_pArray->Length(); ++i)
          out += (i ? "," : "") + Show(kfl::Value(kfl::Ref(r->m_pArray->At(i))));
        return out + "]";
      }
      case VALUE_OBJECT:
        return "{struct}";
      default:
        return "<kind " + std::to_string(v.kind()) + ">";
    }
  }

  CScriptHarness h{16, 1024};

 private:
  kfl::Value Run(const kfl::Value& object, const char* method, std::vector<kfl::Value>& args) {
    std::vector<RValue*> p;
    for (kfl::Value& v : args) p.push_back(v.raw());
    kfl::Value callee = Member(object, method);
    EXPECT_FALSE(kfl::is_undefined(callee)) << "no method " << method;
    kfl::Value out;
    auto* self = reinterpret_cast<CInstance*>(object.raw()->m_pObj);
    CallMethodValue(self, self, out.raw(), static_cast<int>(p.size()), callee.raw(), p.data());
    return out;
  }
};

}  // namespace containers_testing
