#include "script/FunctionTable.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/memory/MemoryManager.h"
#include "script/Code.h"
#include "script/NameTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptTypes.h"

namespace FunctionTableDetail {
BuiltinFunctionEntry* g_entries = nullptr;
int32_t g_count = 0;
}  // namespace FunctionTableDetail

using FunctionTableDetail::g_count;
using FunctionTableDetail::g_entries;

namespace {
int32_t g_capacity = 0;
int32_t g_missingCount = 0;
int32_t (*g_extensionFinder)(const char*) = nullptr;
constexpr int32_t kGrowth = 500;

void MissingBuiltin(RValue&, CInstance*, CInstance*, int, RValue*) {
  const char* name = g_pCurrentBuiltin ? g_pCurrentBuiltin->name : "<unknown>";
  ReportRuntimeError("%s() is not available", name);
}

// Each name's first index: a lookup by name walked every entry with a library compare (the
// tests and tools call built-ins by name by the thousand).
NameTable* g_builtinByName = nullptr;

bool Append(const char* name, TRoutine function, int32_t argCount) {
  if (g_count == g_capacity) {
    const int32_t capacity = g_capacity + kGrowth;
    void* grown = MemRealloc(g_entries, sizeof(BuiltinFunctionEntry) * static_cast<size_t>(capacity),
                             "Files/Code/Code_Function", __LINE__);
    if (!grown) return false;  // the allocation failure has been reported; earlier indices stay
    g_entries = static_cast<BuiltinFunctionEntry*>(grown);
    g_capacity = capacity;
  }
  if (name) {
    if (!g_builtinByName) g_builtinByName = new NameTable;
    g_builtinByName->emplace(name, g_count);
  }
  g_entries[g_count++] = {name, function, argCount};
  return true;
}
}  // namespace

const BuiltinFunctionEntry* g_pCurrentBuiltin = nullptr;

void Function_Add(const char* name, TRoutine function, int32_t argCount) {
  if (g_missingCount > 0 && name) {
    for (int32_t i = 0; i < g_count; ++i) {
      if (g_entries[i].function == MissingBuiltin && std::strcmp(g_entries[i].name, name) == 0) {
        g_entries[i] = {name, function, argCount};
        --g_missingCount;
        return;
      }
    }
  }
  Append(name, function, argCount);
}

int32_t Function_AddMissing(const char* name) {
  if (!name || !*name) return -1;
  if (!Append(name, MissingBuiltin, -1)) return -1;
  ++g_missingCount;
  return g_count - 1;
}

bool Function_IsMissing(int32_t index) {
  return index >= 0 && index < g_count && g_entries[index].function == MissingBuiltin;
}

void Function_SetExtensionFinder(int32_t (*finder)(const char* name)) { g_extensionFinder = finder; }

namespace {
ExtensionCaller g_extensionCaller = nullptr;
}
void Function_SetExtensionCaller(ExtensionCaller caller) { g_extensionCaller = caller; }
bool Function_CallExtension(CInstance* self, CInstance* other, int32_t id, int argc, RValue* args, RValue* result) {
  return g_extensionCaller && g_extensionCaller(self, other, id, argc, args, result);
}

bool Code_Function_Find(const char* name, int32_t* index) {
  *index = -1;
  if (!name || !*name) return false;
  const int32_t script = Script_FindIndexByName(name);
  if (script >= 0 && script <= INT32_MAX - kScriptIndexBase) {
    *index = script + kScriptIndexBase;
    return true;
  }
  if (g_extensionFinder) {
    const int32_t extension = g_extensionFinder(name);
    if (extension >= 0 && extension <= INT32_MAX - kExtensionIndexBase) {
      *index = extension + kExtensionIndexBase;
      return true;
    }
  }
  *index = Function_FindBuiltin(name);
  return *index >= 0;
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
  if (!name || !*name || !g_builtinByName) return -1;
  const auto at = g_builtinByName->find(std::string_view(name));
  return at == g_builtinByName->end() ? -1 : at->second;
}

void Function_FreeTable() {
  MemFree(g_entries);
  g_entries = nullptr;
  delete g_builtinByName;
  g_builtinByName = nullptr;
  g_count = 0;
  g_capacity = 0;
  g_missingCount = 0;
}
