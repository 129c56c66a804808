#include "script/FunctionTable.h"

#include <cstring>

#include "runtime/MemoryManager.h"

namespace {
BuiltinFunctionEntry* g_entries = nullptr;
int32_t g_count = 0;
int32_t g_capacity = 0;
constexpr int32_t kGrowth = 500;
}  // namespace

const BuiltinFunctionEntry* g_pCurrentBuiltin = nullptr;

void Function_Add(const char* name, TRoutine function, int32_t argCount) {
  if (g_count == g_capacity) {
    const int32_t capacity = g_capacity + kGrowth;
    void* grown = MemRealloc(g_entries, sizeof(BuiltinFunctionEntry) * static_cast<size_t>(capacity),
                             "Files/Code/Code_Function", __LINE__);
    if (!grown) return;  // the allocation failure has been reported; earlier indices stay
    g_entries = static_cast<BuiltinFunctionEntry*>(grown);
    g_capacity = capacity;
  }
  g_entries[g_count++] = {name, function, argCount};
}

void Function_Replace(const char* name, TRoutine function) {
  const int32_t index = Function_FindBuiltin(name);
  if (index >= 0) g_entries[index].function = function;
}

void Function_GetInfo(int32_t index, const char** name, TRoutine* function, int32_t* argCount) {
  if (index < 0 || index >= g_count) return;
  *name = g_entries[index].name;
  *function = g_entries[index].function;
  *argCount = g_entries[index].argCount;
}

int32_t Function_Count() { return g_count; }

const BuiltinFunctionEntry* Function_Entry(int32_t index) {
  return index >= 0 && index < g_count ? &g_entries[index] : nullptr;
}

int32_t Function_FindBuiltin(const char* name) {
  if (!name || !*name) return -1;
  for (int32_t i = 0; i < g_count; ++i) {
    if (std::strcmp(g_entries[i].name, name) == 0) return i;
  }
  return -1;
}

void Function_FreeTable() {
  MemFree(g_entries);
  g_entries = nullptr;
  g_count = 0;
  g_capacity = 0;
}
