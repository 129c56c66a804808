#pragma once
// The calls compiled code makes into the runner: built-ins by table index, method values,
// statics, method values and structs, and `with` iteration. Main thread only.
#include <cstddef>
#include <cstdint>

#include "runtime/objects/ZQObject.h"
#include "script/ScriptTypes.h"

#include "runtime/values/RValue.h"

class CScript;

// Calls built-in `index` with bitwise copies of the arguments; result is released and set
// to undefined first. The index is one resolved at load; debug builds check its range.
RValue* CallBuiltinByIndex(CInstance* self, CInstance* other, RValue* result, int argc, int index, RValue** args);
// Argument i of a compiled function; a missing one reads as one shared undefined value,
// which must never be written.
extern const RValue g_ScriptUndefinedArgument;
inline const RValue* Script_Argument(int argc, RValue* const* args, int i) {
  return i >= 0 && i < argc ? args[i] : &g_ScriptUndefinedArgument;
}

// Calls what a value holds: a method value, a callable index (built-in or 100000 + script)
// or a script ref. Anything else reports "argument is not a method, unable to call".
RValue* CallMethodValue(CInstance* self, CInstance* other, RValue* result, int argc, const RValue* method, RValue** args);

// The statics struct of the function whose record index is given (100000 + script index,
// or 100000 + code index of code that is no script); null below 100000 or for none.
// The same struct for the same index for the rest of the run.
ZQObjectBase* GetFunctionStatics(int32_t index);
void Script_ForgetStatics();  // game end: the collector has freed them
// Changes whenever the statics cache is emptied: answers kept from before are stale.
extern uint32_t g_FunctionStaticsGeneration;

// out (a live value, released first) becomes a new method value of a compiled function,
// bound to self when self is given.
void MakeMethodValue(RValue* out, ScriptFunction function, CInstance* boundSelf);
// An unbound method value for a callable index; false (out untouched) when it names nothing.
bool Script_MakeMethodFromIndex(RValue* out, int32_t index);
void Script_MakeBuiltinMethod(RValue* out, int32_t builtinIndex);

// out (a live value, released first) becomes a new empty struct, or a new empty method value.
ZQObjectBase* RValue_CreateStruct(RValue* out);
void RValue_CreateScriptRef(RValue* out);
// The slot count new structs are made with (the member count of the compiled code).
void Script_SetMemberCount(int32_t count);

// Method values that are neither compiled functions nor built-ins (byte-code scripts)
// go to the script-object model's call, installed here.
using GenericMethodInvoker = void (*)(CScriptRef* method, CInstance* self, CInstance* other, RValue* result, int argc,
                                      RValue* args);
void Script_SetGenericMethodInvoker(GenericMethodInvoker invoker);

// Installs this module into the object and argument layers (method calls from the
// collector and conversions, callable-index checks, method values from indices).
void Script_InstallRuntimeHooks();

// ---------------------------------------------------------------- `with`
struct WithIterator {
  CInstance* m_pSavedSelf;
  CInstance* m_pSavedOther;
  CInstance** m_pList;    // start marker (null) first
  CInstance** m_pCursor;
};
// Returns how many objects the body runs for (0 or less: none); self is the first.
int32_t WithIteratorInit(WithIterator* it, CInstance** self, CInstance** other, const RValue* target);
bool WithIteratorNext(WithIterator* it, CInstance** self);
void WithIteratorEnd(WithIterator* it, CInstance** self, CInstance** other);
void WithIterator_Free(WithIterator* it);

// ---------------------------------------------------------------- text and memory services of compiled code and extensions
void SetStringValue(RValue* out, const char* text);
char* StringDup(const char* text);
char* StringConcat(const char* a, const char* b);
void* Code_Alloc(size_t size);
// How many blocks Code_Alloc has handed out in this process (benchmarks count a call's).
uint64_t Code_AllocCount();
void MemFreeThunk(void* block);
void DebugConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
