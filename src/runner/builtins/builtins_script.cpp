// Resource built-ins that call and name scripts by index: script_execute (remaining
// arguments), script_execute_ext (arguments from an array), script_exists, script_get_name.
// One index names both kinds of callee: below 100000 a built-in table entry, from 100000 on a
// script.
#include <vector>

#include "runner/builtins/ObjectRoomBuiltins.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefTypes.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"

namespace {

constexpr int32_t kScriptBase = 100000;

int32_t CalleeArg(const RValue* args) { return ArgGetRef(args, 0, kRefScript, Script_GetCount(), nullptr, true); }

bool IsBuiltinIndex(int32_t index) { return index >= 0 && index < kScriptBase && index < Function_Count(); }

// The current argument count for the length of a script call.
class ArgCountScope {
 public:
  explicit ArgCountScope(int32_t count) : m_saved(g_currentArgCount) { g_currentArgCount = count; }
  ~ArgCountScope() { g_currentArgCount = m_saved; }
  ArgCountScope(const ArgCountScope&) = delete;
  ArgCountScope& operator=(const ArgCountScope&) = delete;

 private:
  int32_t m_saved;
};

// Calls the script of a callee index with the arguments themselves; false when none exists.
bool PerformScript(RValue& r, CInstance* self, CInstance* other, int32_t callee, int argc, RValue* args) {
  const int32_t script = callee - kScriptBase;
  if (callee < kScriptBase || !Script_Exists(script)) return false;
  ArgCountScope count(argc);
  RValueHolder temp;
  Script_Perform(script, self, other, argc, temp.Get(), args);
  RValue_Destroy(&r);
  r = *temp.Get();
  RValue_SetUndefined(temp.Get());
  return true;
}

void F_ScriptExecute(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args) {
  // Without arguments there is no callee to name.
  if (argc < 1) {
    ReportRuntimeError("Trying to execute non-existing script.");
    return;
  }
  const int32_t callee = CalleeArg(args);
  if (IsBuiltinIndex(callee)) {
    // The built-in call glue makes the callee the running built-in for its messages.
    std::vector<RValue*> pointers(size_t(argc - 1));
    for (int i = 1; i < argc; ++i) pointers[size_t(i - 1)] = &args[i];
    CallBuiltinByIndex(self, other, &r, argc - 1, callee, pointers.empty() ? nullptr : pointers.data());
    return;
  }
  if (!PerformScript(r, self, other, callee, argc - 1, args + 1))
    ReportRuntimeError("Trying to execute non-existing script.");
}

// Copies of array elements for one call, released on every exit.
class ArgBlock {
 public:
  ArgBlock(const RValue* source, int32_t n) : m_values(size_t(n)) {
    for (int32_t i = 0; i < n; ++i) RValue_Copy(&m_values[size_t(i)], &source[i]);
  }
  ~ArgBlock() {
    for (RValue& v : m_values) RValue_Destroy(&v);
  }
  ArgBlock(const ArgBlock&) = delete;
  ArgBlock& operator=(const ArgBlock&) = delete;
  RValue* Data() { return m_values.empty() ? nullptr : m_values.data(); }

 private:
  std::vector<RValue> m_values;
};

void F_ScriptExecuteExt(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args) {
  const RValue* source = nullptr;
  bool haveArray = false;
  int32_t n = 0;
  if (argc >= 2 && RValue_GetKind(&args[1]) == VALUE_ARRAY && args[1].m_pArray) {
    haveArray = true;
    source = args[1].m_pArray->m_pElements;
    n = source ? args[1].m_pArray->m_length : 0;
  }
  if (argc >= 3) {
    const int32_t offset = ArgGetInt32(args, 2);
    if (offset < 0 || offset > n) {
      ReportRuntimeError("array base offset %d is out of range 0..%d", offset, n);
      return;
    }
    if (source) source += offset;
    n -= offset;
  }
  if (argc >= 4) {
    // A negative count passes nothing rather than a negative argument count.
    const int32_t count = ArgGetInt32(args, 3);
    n = count < 0 ? 0 : (count < n ? count : n);
  }
  if (!haveArray) {
    ReportRuntimeError("script_execute_ext : argument 2 is not an array");
    return;
  }
  const int32_t callee = CalleeArg(args);
  ArgBlock block(source, n);
  if (IsBuiltinIndex(callee)) {
    Function_Entry(callee)->function(r, self, other, n, block.Data());
    return;
  }
  if (!PerformScript(r, self, other, callee, n, block.Data()))
    ReportRuntimeError("Trying to execute non-existing script.");
}

void F_ScriptExists(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t index = CalleeArg(args);
  RValue_ResultReal(r, index >= 0 && Script_Exists(index) ? 1 : 0);
}

void F_ScriptGetName(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (JS_IsCallable(&args[0])) {
    auto* ref = dynamic_cast<CScriptRef*>(args[0].m_pObj);
    if (!ref) return;
    if (!ref->m_name && ref->m_pFunction) {
      if (const CScript* script = Script_FindByFunction(ref->m_pFunction)) ref->m_name = script->m_name;
    }
    if (ref->m_name) {
      RValue_Destroy(&r);
      RValue_SetString(&r, ref->m_name);
    }
    return;
  }
  const int32_t index = CalleeArg(args);
  const char* name = "<unknown>";
  if (index < 0) name = "<undefined>";
  else if (index >= kScriptBase) name = Script_GetName(index);
  else if (index < Function_Count()) name = Function_Entry(index)->name;
  RValue_Destroy(&r);
  RValue_SetString(&r, name);
}

}  // namespace

void Builtins_Register_Scripts() {
  Function_Add("script_execute", F_ScriptExecute, -1);
  Function_Add("script_execute_ext", F_ScriptExecuteExt, -1);
  Function_Add("script_exists", F_ScriptExists, 1);
  Function_Add("script_get_name", F_ScriptGetName, 1);
}
