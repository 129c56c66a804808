#pragma once
// The built-in function table: every native function game code may call, in registration
// order. Indices handed out stay valid until the table is freed.
#include <cstdint>

struct RValue;
class CInstance;

// Built-in signature: the result is preset to undefined by the caller; the arguments are a
// bitwise copy of the caller's values and are never released by the built-in.
using TRoutine = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

struct BuiltinFunctionEntry {
  const char* name;  // constant text owned by the registering code
  TRoutine function;
  int32_t argCount;  // -1: any number
};

void Function_Add(const char* name, TRoutine function, int32_t argCount);
void Function_Replace(const char* name, TRoutine function);
void Function_GetInfo(int32_t index, const char** name, TRoutine* function, int32_t* argCount);
int32_t Function_Count();
const BuiltinFunctionEntry* Function_Entry(int32_t index);
// First built-in of that exact name, or -1.
int32_t Function_FindBuiltin(const char* name);
void Function_FreeTable();

// An entry for a built-in that compiled code names but no module has registered: calling it
// reports "<name>() is not available". A later Function_Add of that name fills the entry in
// place, so indices already handed out reach the real function. Returns the index.
int32_t Function_AddMissing(const char* name);
bool Function_IsMissing(int32_t index);

// Resolves a callable by name: a script of that name (100000 + script index), else a native
// extension function (500000 + its index), else the first built-in. False with -1 otherwise.
bool Code_Function_Find(const char* name, int32_t* index);
// The extension module's lookup: the extension function's index, or -1.
void Function_SetExtensionFinder(int32_t (*finder)(const char* name));
// The extension module's call of function `id` (callable index - 500000); false when it names
// no extension function. Without one, such calls leave the result undefined.
using ExtensionCaller = bool (*)(CInstance* self, CInstance* other, int32_t id, int argc, RValue* args, RValue* result);
void Function_SetExtensionCaller(ExtensionCaller caller);
bool Function_CallExtension(CInstance* self, CInstance* other, int32_t id, int argc, RValue* args, RValue* result);

namespace FunctionTableDetail {
extern BuiltinFunctionEntry* g_entries;
extern int32_t g_count;
}  // namespace FunctionTableDetail

// The entry of the built-in running now (argument getters name it in their messages).
extern const BuiltinFunctionEntry* g_pCurrentBuiltin;
