#include "script/Variables.h"

#include <cstring>

#include "runtime/values/ArrayAccess.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/containers/HashMap.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/objects/ZQObject.h"
#include "script/FunctionTable.h"
#include "script/InstanceDirectory.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/ScriptTypes.h"
#include "script/VM.h"
#include "script/VariableNames.h"

bool g_fVariableNotFound = false;
ZQObjectBase* g_pGlobal = nullptr;

namespace {

constexpr const char* kTag = "Files/Variable/Variable_BuiltIn";

BuiltinVariableEntry g_builtins[kMaxBuiltinVariables];
int32_t g_builtinCount = 0;
int32_t g_instanceBoundary = -1;
CHashMap<const char*, int32_t, CHashTextKey>* g_builtinMap = nullptr;

int32_t g_globalSlotCount = 0;
uint8_t* g_globalNameFlags = nullptr;
int32_t g_globalNameFlagCount = 0;
VariableWriteGuard g_writeGuard = nullptr;

IInstanceDirectory* Dir() { return Script_GetInstanceDirectory(); }

bool IsInstance(const ZQObjectBase* o) { return o && o->m_kind == OBJECT_KIND_INSTANCE; }

bool IsAlive(ZQObjectBase* inst) { return (Dir()->InstanceFlags(inst) & kInstanceAliveMask) == 0; }
bool IsNotDestroyed(ZQObjectBase* inst) { return (Dir()->InstanceFlags(inst) & kInstanceNotDestroyedMask) == 0; }

const char* ObjectNameOrNull(int32_t objectIndex) {
  const char* name = Dir() ? Dir()->ObjectName(objectIndex) : nullptr;
  return name ? name : "(null)";
}

// The instance whose variable a numeric target reads.
struct FirstAlive {
  ZQObjectBase* found = nullptr;
  int32_t objectIndex = -1;
  static bool Visit(void* user, ZQObjectBase* inst) {
    auto* self = static_cast<FirstAlive*>(user);
    if (!IsAlive(inst)) return true;
    if (self->objectIndex >= 0 && !Dir()->ObjectIsA(Dir()->InstanceObjectIndex(inst), self->objectIndex)) return true;
    self->found = inst;
    return false;
  }
};

ZQObjectBase* FirstAliveInRoom(bool* hasRoom) {
  FirstAlive f;
  *hasRoom = Dir() && Dir()->ForEachRoomInstance(FirstAlive::Visit, &f);
  return f.found;
}

ZQObjectBase* FirstAliveOfObject(int32_t objectIndex) {
  if (!Dir()) return nullptr;
  FirstAlive all;
  Dir()->ForEachObjectInstance(objectIndex, FirstAlive::Visit, &all);
  if (all.found) return all.found;
  FirstAlive changed;
  changed.objectIndex = objectIndex;
  Dir()->ForEachChangedObjectInstance(FirstAlive::Visit, &changed);
  if (changed.found) return changed.found;
  Dir()->ForEachChangedActivationInstance(FirstAlive::Visit, &changed);
  return changed.found;
}

// The current object being read, restored on every exit.
class CHolderScope {
 public:
  explicit CHolderScope(ZQObjectBase* holder) : m_saved(g_pVariableHolder) { g_pVariableHolder = holder; }
  ~CHolderScope() { g_pVariableHolder = m_saved; }
  CHolderScope(const CHolderScope&) = delete;
  CHolderScope& operator=(const CHolderScope&) = delete;

 private:
  ZQObjectBase* m_saved;
};

bool IsPropertySlot(const RValue* v) {
  return v && v->m_kind == VALUE_OBJECT && v->m_pObj && v->m_pObj->m_kind == OBJECT_KIND_PROPERTY;
}

void ReportReadFailure(int32_t target, int32_t id, int32_t arrayIndex) {
  if (g_ArrayIndexError.m_pending) {
    ReportRuntimeError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_ArrayIndexError.m_index,
                       g_ArrayIndexError.m_length, target, id, id, arrayIndex);
  } else if (g_fVariableNotFound) {
    ReportRuntimeError("Unable to find any instance for object index '%d' name '%s'", target, ObjectNameOrNull(target));
  } else {
    ReportRuntimeError("Variable Get %d (%d, %d)", target, id, arrayIndex);
  }
}

// Writes one member slot directly: no built-in setter, no guard, no message.
void WriteMemberDirect(ZQObjectBase* object, int32_t id, int32_t arrayIndex, const RValue* value) {
  GCOwnerScope owner(object);
  RValue* slot = object->GetSlotById(id);
  ArraySetValue(slot, value, object, arrayIndex);
}

struct WriteAll {
  int32_t id, arrayIndex;
  const RValue* value;
  bool direct;
  int32_t objectIndex = -1;  // for the changed lists: the object or an ancestor must match
  bool result = false;
  bool matched = false;  // an alive instance, or any match of the changed lists
  static bool Visit(void* user, ZQObjectBase* inst) {
    auto* w = static_cast<WriteAll*>(user);
    if (w->objectIndex >= 0) {
      if (!Dir()->ObjectIsA(Dir()->InstanceObjectIndex(inst), w->objectIndex)) return true;
      w->matched = true;
    }
    if (!IsAlive(inst)) return true;
    w->matched = true;
    if (w->direct) {
      WriteMemberDirect(inst, w->id, w->arrayIndex, w->value);
      w->result = true;
    } else {
      w->result = SetInstanceVariable(inst, w->id, w->arrayIndex, w->value);
    }
    return true;
  }
};

}  // namespace

bool IsNumericTargetKind(uint32_t kind) {
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL || kind == VALUE_REF;
}

// ---------------------------------------------------------------- built-in variable table

void AddBuiltinVariable(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
  if (!name) return;
  if (g_builtinCount >= kMaxBuiltinVariables) {
    ReportRuntimeError("INTERNAL ERROR: Adding too many variables");
    return;
  }
  if (!g_builtinMap) g_builtinMap = new CHashMap<const char*, int32_t, CHashTextKey>(128);
  BuiltinVariableEntry& e = g_builtins[g_builtinCount];
  MemFree(e.name);
  e.name = MemStrDup(name);
  e.getter = getter;
  e.setter = setter;
  e.canSet = setter != nullptr;
  g_builtinMap->Insert(e.name, g_builtinCount);
  ++g_builtinCount;
}

void Variable_MarkInstanceBoundary() { g_instanceBoundary = g_builtinCount; }
int32_t Variable_InstanceBoundary() { return g_instanceBoundary < 0 ? g_builtinCount : g_instanceBoundary; }
int32_t Variable_BuiltinCount() { return g_builtinCount; }

int32_t FindBuiltinVariable(const char* name) {
  if (!name || !g_builtinMap) return -1;
  const int32_t* index = g_builtinMap->FindValue(name);
  return index ? *index : -1;
}

const char* GetBuiltinVariableName(int32_t index) {
  if (index < 0 || index >= g_builtinCount) return "<unknown built-in variable>";
  return g_builtins[index].name;
}

const BuiltinVariableEntry* Variable_BuiltinEntry(int32_t index) {
  return index >= 0 && index < g_builtinCount ? &g_builtins[index] : nullptr;
}

bool GetBuiltinVariable(CInstance* self, int32_t index, int32_t arrayIndex, RValue* out) {
  RValue_SetUnset(out);
  if (index < 0 || index >= g_builtinCount || !g_builtins[index].getter) return false;
  return g_builtins[index].getter(self, arrayIndex, out);
}

bool SetBuiltinVariable(CInstance* self, int32_t index, int32_t arrayIndex, const RValue* value) {
  if (index < 0 || index >= g_builtinCount || !g_builtins[index].setter) return false;
  return g_builtins[index].setter(self, arrayIndex, value);
}

void Variable_FreeBuiltins() {
  for (BuiltinVariableEntry& e : g_builtins) {
    MemFree(e.name);
    e = {};
  }
  g_builtinCount = 0;
  g_instanceBoundary = -1;
  delete g_builtinMap;
  g_builtinMap = nullptr;
  MemFree(g_globalNameFlags);
  g_globalNameFlags = nullptr;
  g_globalNameFlagCount = 0;
}

// ---------------------------------------------------------------- members

bool GetInstanceVariable(ZQObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow) {
  RValue_SetUnset(out);
  if (!object) return false;
  if (id >= 0 && id < kBuiltinVariableLimit && IsInstance(object) && id < Variable_InstanceBoundary())
    return GetBuiltinVariable(Script_AsInstance(object), id, arrayIndex, out);
  ZQObjectBase* holder = object;
  RValue* slot = object->FindSlot(id);
  // Without a prototype the chain starts at the running byte code's statics.
  ZQObjectBase* chain = slot ? nullptr : object->m_pPrototype ? object->m_pPrototype : VM_RunningStatics();
  for (ZQObjectBase* p = chain; !slot && p; p = p->m_pPrototype) {
    slot = p->FindSlot(id);
    holder = p;
  }
  if (!slot) {
    if (!forWrite) return false;
    holder = object;
    slot = object->GetSlotById(id);
    RValue_FreeRefPre(slot);
    RefArray* a = RefArray_Create();
    slot->m_pArray = a;
    slot->m_flags = 0;
    slot->m_kind = VALUE_ARRAY;
    GC_WriteBarrier(object, a->m_pCollector);
  }
  CHolderScope scope(holder);
  return GetPropertyValue(out, slot, object, arrayIndex, forWrite, grow);
}

void Variable_SetWriteGuard(VariableWriteGuard guard) { g_writeGuard = guard; }

bool SetInstanceVariable(ZQObjectBase* object, int32_t id, int32_t arrayIndex, const RValue* value) {
  if (!object) return false;
  if (g_writeGuard && IsInstance(object) && g_writeGuard(object, id, value)) return true;
  if (id >= 0 && id < kBuiltinVariableLimit && IsInstance(object) && id < Variable_InstanceBoundary()) {
    if (g_builtins[id].canSet) return g_builtins[id].setter(Script_AsInstance(object), arrayIndex, value);
    ReportRuntimeError("unable to set built in variable %s\n", GetBuiltinVariableName(id));
    return false;
  }
  GCOwnerScope owner(object);
  RValue* slot = object->FindSlot(id);
  if (!slot && object->m_pPrototype) {
    RValue* inherited = object->m_pPrototype->FindSlot(id);
    if (IsPropertySlot(inherited)) slot = inherited;
  }
  if (!slot) slot = object->GetSlotById(id);
  ArraySetValue(slot, value, object, arrayIndex);
  return true;
}

// ---------------------------------------------------------------- targets

bool GetVariableOfObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow) {
  ZQObjectBase* inst = FirstAliveOfObject(objectIndex);
  if (!inst) {
    g_fVariableNotFound = true;
    return false;
  }
  return GetInstanceVariable(inst, id, arrayIndex, out, forWrite, grow);
}

bool FindVariableOfId(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow) {
  g_fVariableNotFound = false;
  if (target == TARGET_ALL) {
    bool hasRoom = false;
    if (ZQObjectBase* inst = FirstAliveInRoom(&hasRoom)) return GetInstanceVariable(inst, id, arrayIndex, out, forWrite, grow);
  } else if (target >= 0 && target < kScriptIndexBase) {
    return GetVariableOfObject(target, id, arrayIndex, out, forWrite, grow);
  } else if (target >= kScriptIndexBase && Dir()) {
    ZQObjectBase* inst = Dir()->FindInstance(target);
    if (inst && IsNotDestroyed(inst)) return GetInstanceVariable(inst, id, arrayIndex, out, forWrite, grow);
  }
  g_fVariableNotFound = true;
  return false;
}

bool GetVariableOfId(int32_t target, int32_t id, int32_t arrayIndex, RValue* out) {
  g_ArrayIndexError.m_pending = false;
  if (FindVariableOfId(target, id, arrayIndex, out, false, false)) return true;
  ReportReadFailure(target, id, arrayIndex);
  return false;
}

bool GetVariableOfTargetSelfOther(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, CInstance* self,
                                  CInstance* other) {
  const uint32_t kind = RValue_GetKind(target);
  if (kind == VALUE_OBJECT) return GetInstanceVariable(target->m_pObj, id, arrayIndex, out, false, false);
  if (!IsNumericTargetKind(kind)) return false;
  int32_t t = RValueToInt32(target);
  auto idOf = [](CInstance* p) {
    ZQObjectBase* o = Script_AsObject(p);
    return IsInstance(o) && Dir() ? Dir()->InstanceId(o) : -1;
  };
  if (t == TARGET_SELF) t = idOf(self);
  else if (t == TARGET_OTHER) t = idOf(other);
  return GetVariableOfId(t, id, arrayIndex, out);
}

// The numeric path of a dotted read; false asks for the messages.
static bool GetVariableOfIdTarget(int32_t t, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow,
                                  bool* quietFailure) {
  switch (t) {
    case TARGET_ALL: {
      bool hasRoom = false;
      ZQObjectBase* inst = FirstAliveInRoom(&hasRoom);
      if (!hasRoom) {
        *quietFailure = true;
        return false;
      }
      if (!inst) return false;
      return GetInstanceVariable(inst, id, arrayIndex, out, forWrite, grow);
    }
    case TARGET_GLOBAL:
      return GetInstanceVariable(g_pGlobal, id, arrayIndex, out, forWrite, grow);
    case TARGET_NOONE:
      RValue_Destroy(out);
      RValue_SetUndefined(out);
      return true;
    default:
      break;
  }
  if (t >= 0 && t < kScriptIndexBase) {
    ZQObjectBase* inst = FirstAliveOfObject(t);
    return inst ? GetInstanceVariable(inst, id, arrayIndex, out, forWrite, grow) : true;
  }
  if (t >= kScriptIndexBase) {
    ZQObjectBase* inst = Dir() ? Dir()->FindInstance(t) : nullptr;
    if (!inst || !IsNotDestroyed(inst)) return true;
    return GetInstanceVariable(inst, id, arrayIndex, out, forWrite, grow);
  }
  return false;
}

bool GetVariableOfTarget(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow) {
  g_ArrayIndexError.m_pending = false;
  ZQObjectBase* object = nullptr;
  int32_t number = -1;
  bool ok;
  bool quiet = false;
  if (RValue_GetKind(target) == VALUE_OBJECT) {
    object = target->m_pObj;
    if (IsInstance(object) && Dir()) number = Dir()->InstanceObjectIndex(object);
    ok = GetInstanceVariable(object, id, arrayIndex, out, forWrite, grow);
  } else {
    number = RValueToInt32(target);
    ok = GetVariableOfIdTarget(number, id, arrayIndex, out, forWrite, grow, &quiet);
    if (!ok && !quiet) ReportReadFailure(number, id, arrayIndex);
  }
  if (ok || quiet) return ok;
  if (g_ArrayIndexError.m_pending)
    ReportReadFailure(number, id, arrayIndex);
  else if (g_fVariableNotFound)
    ReportReadFailure(number, id, arrayIndex);
  else
    ReportRuntimeError("Unable to get variable %s from object %p\n", Code_Variable_GetName(id), static_cast<void*>(object));
  return false;
}

bool SetVariableOfTarget(const RValue* target, int32_t id, int32_t arrayIndex, const RValue* value) {
  const uint32_t kind = RValue_GetKind(target);
  if (kind == VALUE_OBJECT) return SetInstanceVariable(target->m_pObj, id, arrayIndex, value);
  if (!IsNumericTargetKind(kind)) return false;
  return SetVariableOfId(RValueToInt32(target), id, arrayIndex, value);
}

bool SetVariableOfId(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value) {
  WriteAll w{id, arrayIndex, value, false};
  if (target == TARGET_ALL) {
    if (!Dir() || !Dir()->ForEachRoomInstance(WriteAll::Visit, &w)) return false;
    if (!w.matched) ReportRuntimeError("Unable to find any instance for object index '%d'", target);
    return w.result;
  }
  if (target >= kScriptIndexBase) {
    ZQObjectBase* inst = Dir() ? Dir()->FindInstance(target) : nullptr;
    if (!inst) {
      ReportRuntimeError("Unable to find any instance for object index '%d'", target);
      return false;
    }
    if (!IsNotDestroyed(inst)) return false;
    return SetInstanceVariable(inst, id, arrayIndex, value);
  }
  if (target >= 0) {
    if (Dir()) {
      Dir()->ForEachObjectInstance(target, WriteAll::Visit, &w);
      w.objectIndex = target;
      Dir()->ForEachChangedObjectInstance(WriteAll::Visit, &w);
      Dir()->ForEachChangedActivationInstance(WriteAll::Visit, &w);
    }
    if (!w.matched)
      ReportRuntimeError("Unable to find any instance for object index '%d' name '%s'", target, ObjectNameOrNull(target));
    return w.result;
  }
  return false;
}

bool SetVariableOfTargetDirect(const RValue* target, int32_t id, int32_t arrayIndex, const RValue* value) {
  if (RValue_GetKind(target) == VALUE_OBJECT) return SetInstanceVariable(target->m_pObj, id, arrayIndex, value);
  return SetVariableOfIdDirect(RValueToInt32(target), id, arrayIndex, value);
}

bool SetVariableOfIdDirect(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value) {
  WriteAll w{id, arrayIndex, value, true};
  if (target == TARGET_ALL) {
    if (Dir()) Dir()->ForEachRoomInstance(WriteAll::Visit, &w);
    return true;
  }
  if (target >= kScriptIndexBase) {
    ZQObjectBase* inst = Dir() ? Dir()->FindInstance(target) : nullptr;
    if (inst && IsNotDestroyed(inst)) WriteMemberDirect(inst, id, arrayIndex, value);
    return true;
  }
  if (target >= 0) {
    if (Dir()) {
      Dir()->ForEachObjectInstance(target, WriteAll::Visit, &w);
      w.objectIndex = target;
      Dir()->ForEachChangedObjectInstance(WriteAll::Visit, &w);
    }
    return true;
  }
  return false;
}

const char* GetTargetTypeName(CInstance* self, CInstance* other, int32_t target, int32_t /*id*/) {
  ZQObjectBase* object = nullptr;
  if (target == TARGET_SELF) {
    object = Script_AsObject(self);
  } else if (target == TARGET_OTHER) {
    object = Script_AsObject(other);
  } else if (target == TARGET_GLOBAL) {
    object = g_pGlobal;
  } else if (target == TARGET_ALL) {
    bool hasRoom = false;
    object = FirstAliveInRoom(&hasRoom);
  } else if (target >= 0 && target < kScriptIndexBase) {
    object = FirstAliveOfObject(target);
  } else if (target >= kScriptIndexBase && Dir()) {
    object = Dir()->FindInstance(target);
  }
  if (object) {
    if (IsInstance(object)) {
      const char* name = Dir() ? Dir()->ObjectName(Dir()->InstanceObjectIndex(object)) : nullptr;
      if (name) return name;
    } else if (object->m_kind == OBJECT_KIND_ACCESSOR) {
      return "accessor";
    } else if (object->m_kind == OBJECT_KIND_SCRIPTREF) {
      return "function";
    } else if (const char* name = object->m_className) {
      if (std::strncmp(name, "kfl_Script", 10) == 0 && std::strlen(name) >= 11) name += 11;
      if (std::strncmp(name, "___struct___", 12) == 0) return "struct";
      return name;
    }
  }
  g_fVariableNotFound = true;
  return "<unknown_object>";
}

// ---------------------------------------------------------------- globals

ZQObjectBase* Variable_CreateGlobalObject(int32_t slotCount) {
  if (slotCount < 0) slotCount = 0;
  g_pGlobal = ZQObjectBase_Alloc(slotCount, VALUE_UNSET, OBJECT_KIND_PLAIN, slotCount > 0);
  g_pGlobal->m_className = "global";
  g_globalSlotCount = slotCount;
  GC_InitRoots(g_pGlobal);
  return g_pGlobal;
}

void Variable_ReleaseGlobalObject() {
  g_pGlobal = nullptr;
  g_globalSlotCount = 0;
}

int32_t Variable_GlobalSlotCount() { return g_globalSlotCount; }

void SetGlobalVariable(int32_t slot, int32_t arrayIndex, const RValue* value) {
  if (!g_pGlobal || g_globalSlotCount == 0 || slot < 0 || slot >= g_globalSlotCount || !g_pGlobal->m_pSlots) return;
  GCOwnerScope owner(g_pGlobal);
  RValue* target = &g_pGlobal->m_pSlots[slot];
  const bool wasUnset = target->m_kind == VALUE_UNSET;
  const uint32_t flags = target->m_flags;
  ArraySetValue(target, value, g_pGlobal, arrayIndex);
  target->m_flags = wasUnset ? 7u : flags;
}

bool Variable_GlobalRead(int32_t slot, int32_t arrayIndex, RValue* out, bool forWrite, bool grow) {
  if (!g_pGlobal || g_globalSlotCount == 0 || slot < 0 || slot >= g_globalSlotCount || !g_pGlobal->m_pSlots) return false;
  RValue* v = &g_pGlobal->m_pSlots[slot];
  if (forWrite && RValue_GetKind(v) != VALUE_ARRAY) {
    RValue_FreeRefPre(v);
    RefArray* a = RefArray_Create();
    v->m_pArray = a;
    v->m_kind = VALUE_ARRAY;
    GC_WriteBarrier(g_pGlobal, a->m_pCollector);
  }
  bool ok;
  {
    CHolderScope scope(g_pGlobal);
    ok = GetPropertyValue(out, v, g_pGlobal, arrayIndex, forWrite, grow);
  }
  if (RValue_GetKind(out) == VALUE_UNSET) {
    int32_t index = -1;
    if (Code_Function_Find(Code_Variable_GetGlobalName(slot), &index) && index < kScriptIndexBase) {
      RValue_Destroy(out);
      Script_MakeBuiltinMethod(out, index);
      return true;
    }
  }
  return ok;
}

bool Variable_IsGlobalName(int32_t id) {
  const int32_t i = id - kMemberIdBase;
  return i >= 0 && i < g_globalNameFlagCount && g_globalNameFlags[i] != 0;
}

void Variable_Global_Init() {
  MemFree(g_globalNameFlags);
  g_globalNameFlagCount = 10000;
  g_globalNameFlags = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(g_globalNameFlagCount), kTag, __LINE__, true));
  if (!g_globalNameFlags) g_globalNameFlagCount = 0;
}
