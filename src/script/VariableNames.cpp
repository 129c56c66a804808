#include "script/VariableNames.h"

#include <cstring>

#include "runtime/containers/HashMap.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/objects/ZQObject.h"
#include "script/ScriptTypes.h"
#include "script/Variables.h"

namespace {

constexpr const char* kTag = "Files/Code/Code_Variable";
constexpr int32_t kMemberGrowth = 8;

struct NameList {
  char** names = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;

  void Free() {
    for (int32_t i = 0; i < count; ++i) MemFree(names[i]);
    MemFree(names);
    names = nullptr;
    count = capacity = 0;
  }
  void Init(int32_t cap) {
    Free();
    capacity = cap > 0 ? cap : 0;
    if (capacity) names = static_cast<char**>(MemAlloc(sizeof(char*) * static_cast<size_t>(capacity), kTag, __LINE__, true));
  }
  bool Reserve(int32_t n) {
    if (n <= capacity) return true;
    int32_t cap = capacity;
    while (cap < n) cap += kMemberGrowth;
    auto* grown = static_cast<char**>(MemRealloc(names, sizeof(char*) * static_cast<size_t>(cap), kTag, __LINE__));
    if (!grown) return false;
    for (int32_t i = capacity; i < cap; ++i) grown[i] = nullptr;
    names = grown;
    capacity = cap;
    return true;
  }
  int32_t IndexOf(const char* name) const {
    for (int32_t i = 0; i < count; ++i)
      if (names[i] && std::strcmp(names[i], name) == 0) return i;
    return -1;
  }
};

NameList g_globals;
NameList g_members;
NameList g_older;
CHashMap<const char*, int32_t, CHashTextKey>* g_map = nullptr;  // keys are the member list's copies or own copies
char** g_mapKeys = nullptr;  // copies made for map keys, freed with the map
int32_t g_mapKeyCount = 0;
int32_t g_mapKeyCapacity = 0;

CHashMap<const char*, int32_t, CHashTextKey>* Map() {
  if (!g_map) g_map = new CHashMap<const char*, int32_t, CHashTextKey>(128);
  return g_map;
}

void MapInsert(const char* name, int32_t id) {
  if (g_mapKeyCount == g_mapKeyCapacity) {
    int32_t cap = g_mapKeyCapacity ? g_mapKeyCapacity * 2 : 128;
    auto* grown = static_cast<char**>(MemRealloc(g_mapKeys, sizeof(char*) * static_cast<size_t>(cap), kTag, __LINE__));
    if (!grown) return;
    g_mapKeys = grown;
    g_mapKeyCapacity = cap;
  }
  char* copy = MemStrDup(name);
  g_mapKeys[g_mapKeyCount++] = copy;
  Map()->Insert(copy, id);
}

void FreeMap() {
  delete g_map;
  g_map = nullptr;
  for (int32_t i = 0; i < g_mapKeyCount; ++i) MemFree(g_mapKeys[i]);
  MemFree(g_mapKeys);
  g_mapKeys = nullptr;
  g_mapKeyCount = g_mapKeyCapacity = 0;
}

int32_t MapFind(const char* name) {
  if (!g_map) return -1;
  const int32_t* id = g_map->FindValue(name);
  return id ? *id : -1;
}

int32_t NewMember(const char* name, bool firstFree) {
  int32_t slot = -1;
  if (firstFree)
    for (int32_t i = 0; i < g_members.count; ++i)
      if (!g_members.names[i]) {
        slot = i;
        break;
      }
  if (slot < 0) {
    if (!g_members.Reserve(g_members.count + 1)) return -1;
    slot = g_members.count++;
  }
  g_members.names[slot] = MemStrDup(name);
  const int32_t id = kMemberIdBase + slot;
  MapInsert(name, id);
  return id;
}

int Resolve(const char* name, bool create) {
  if (!name) return -1;
  if (create) return Code_Variable_FindAlloc(name);
  const int32_t id = MapFind(name);
  if (id >= 0) return id;
  return FindBuiltinVariable(name);
}

}  // namespace

void Code_Variable_Init(int32_t globalCount, int32_t memberCount) {
  g_globals.Init(globalCount);
  g_members.Init(memberCount);
  g_older.Free();
  FreeMap();
  Map();
}

void Code_Variable_Free() {
  g_globals.Free();
  g_members.Free();
  g_older.Free();
  FreeMap();
}

int32_t Code_Variable_FindAllocLoad(const char* name) {
  if (!name) return -1;
  const int32_t global = g_globals.IndexOf(name);
  if (global >= 0) return global;
  const int32_t known = MapFind(name);
  if (known >= 0) return known;
  const int32_t builtin = FindBuiltinVariable(name);
  if (builtin >= 0) return builtin;
  return NewMember(name, false);
}

int32_t Code_Variable_FindAlloc(const char* name) {
  if (!name) return -1;
  const int32_t known = MapFind(name);
  if (known >= 0) return known;
  const int32_t builtin = FindBuiltinVariable(name);
  if (builtin >= 0) return builtin;
  return NewMember(name, true);
}

int32_t Code_Variable_FindAllocOld(const char* name) {
  if (!name) return -1;
  const int32_t builtin = FindBuiltinVariable(name);
  if (builtin >= 0) return builtin;
  const int32_t at = g_older.IndexOf(name);
  if (at >= 0) return kMemberIdBase + at;
  if (!g_older.Reserve(g_older.count + 1)) return -1;
  g_older.names[g_older.count] = MemStrDup(name);
  return kMemberIdBase + g_older.count++;
}

void Code_Variable_AddName(const char* name, int32_t id) {
  if (!name || id < 0) return;
  if (!g_globals.Reserve(id + 1)) return;
  MemFree(g_globals.names[id]);
  g_globals.names[id] = MemStrDup(name);
  if (g_globals.count <= id) g_globals.count = id + 1;
}

int32_t Code_Variable_Find(const char* name) {
  if (!name) return -1;
  const int32_t builtin = FindBuiltinVariable(name);
  if (builtin >= 0) return builtin;
  return MapFind(name);
}

int32_t Code_Variable_FindMember(const char* name) {
  if (!name) return -1;
  const int32_t id = MapFind(name);
  return id >= kMemberIdBase ? id : -1;
}

int32_t Code_Variable_Lookup(const char* name, int32_t kind) {
  if (!name) return -1;
  const int32_t builtin = FindBuiltinVariable(name);
  if (builtin >= 0) return builtin;
  if (kind == 0 || kind == 1 || kind == 2 || kind == 4) return MapFind(name);
  return -1;
}

const char* Code_Variable_GetName(int32_t id) {
  if (id >= 0 && id < kMemberIdBase) return GetBuiltinVariableName(id);
  const int32_t slot = id - kMemberIdBase;
  const NameList& list = g_older.count > 0 ? g_older : g_members;
  if (slot >= 0 && slot < list.count && list.names[slot]) return list.names[slot];
  return "<unknown variable>";
}

const char* Code_Variable_GetGlobalName(int32_t slot) {
  return slot >= 0 && slot < g_globals.count ? g_globals.names[slot] : nullptr;
}

void Code_Variable_InstallResolver() { ZQObject_SetMemberIdResolver(Resolve); }
