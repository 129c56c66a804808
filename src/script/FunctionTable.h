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

// The entry of the built-in running now (argument getters name it in their messages).
extern const BuiltinFunctionEntry* g_pCurrentBuiltin;
