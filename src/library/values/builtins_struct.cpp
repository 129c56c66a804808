// Variables by name or hash: globals, instance and struct members, names, removal, deep
// clones, member iteration and statics. Registered with the miscellaneous group.
#include <cstring>
#include <unordered_map>
#include <vector>

#include "library/LibraryBuiltins.h"
#include "library/values/ArrayOps.h"
#include "library/values/StructBuiltins.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/Compare.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"
#include "script/FunctionTable.h"
#include "script/InstanceDirectory.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/ScriptTypes.h"
#include "script/VariableNames.h"
#include "script/Variables.h"

namespace {

// An object argument directly, else an instance target by number; null for none.
ZQObjectBase* Target(const RValue* args, int i, CInstance* self, CInstance* other) {
  if (RValue_GetKind(&args[i]) == VALUE_OBJECT) return args[i].m_pObj;
  return Target_FirstObject(Script_AsObject(self), Script_AsObject(other), ArgGetInt32(args, i));
}

// Built-in variable index, else a member id (added when create is set); -1 for none.
int32_t VariableId(const char* name, bool create) {
  int32_t builtin = FindBuiltinVariable(name);
  if (builtin >= 0) return builtin;
  return create ? Code_Variable_FindAlloc(name) : Code_Variable_Find(name);
}

// Reads a member into result (a live value); unset becomes undefined.
void ReadMember(RValue& r, ZQObjectBase* object, int32_t id) {
  RValueHolder value;
  RValue_SetUnset(value.Get());
  RValue fresh;
  bool ok = GetInstanceVariable(object, id, kNoArrayIndex, &fresh, false, false);
  RValue_AssignPlain(value.Get(), &fresh);
  RValue_Destroy(&fresh);
  if (!ok || RValue_GetKind(value.Get()) == VALUE_UNSET) return;
  RValue_Destroy(&r);
  RValue_CopyConstruct(&r, value.Get());
}

bool MemberExists(ZQObjectBase* object, const char* name) {
  int32_t id = VariableId(name, false);
  if (id < 0) return false;
  if (object->m_kind == OBJECT_KIND_INSTANCE) {
    RValue v;
    bool ok = GetInstanceVariable(object, id, kNoArrayIndex, &v, false, false);
    bool set = ok && RValue_GetKind(&v) != VALUE_UNSET;
    RValue_Destroy(&v);
    return set;
  }
  for (ZQObjectBase* o = object; o; o = o->m_pPrototype)
    if (o->FindSlot(id)) return true;
  return false;
}

// ---------------------------------------------------------------- globals

void F_GlobalExists(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultBool(r, false);
  int32_t id = VariableId(ArgGetString(args, 0), false);
  if (id < 0 || !g_pGlobal) return;
  RValue v;
  bool ok = GetInstanceVariable(g_pGlobal, id, kNoArrayIndex, &v, false, false);
  RValue_ResultBool(r, ok && RValue_GetKind(&v) != VALUE_UNSET);
  RValue_Destroy(&v);
}

void F_GlobalGet(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const char* name = ArgGetString(args, 0);
  int32_t builtin = FindBuiltinVariable(name);
  if (builtin >= 0 && builtin < Variable_InstanceBoundary()) return;
  int32_t id = builtin >= 0 ? builtin : Code_Variable_Find(name);
  if (id < 0 || !g_pGlobal) return;
  ReadMember(r, g_pGlobal, id);
}

void F_GlobalSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const char* name = ArgGetString(args, 0);
  int32_t builtin = FindBuiltinVariable(name);
  if (builtin >= 0) {
    if (builtin >= Variable_InstanceBoundary() && g_pGlobal)
      SetInstanceVariable(g_pGlobal, builtin, kNoArrayIndex, &args[1]);
    return;
  }
  if (!g_pGlobal) return;
  SetInstanceVariable(g_pGlobal, Code_Variable_FindAlloc(name), kNoArrayIndex, &args[1]);
}

// ---------------------------------------------------------------- members

void F_Exists(RValue& r, CInstance* self, CInstance* other, int, RValue* args) {
  RValue_ResultBool(r, false);
  const char* name = ArgGetString(args, 1);
  ZQObjectBase* o = Target(args, 0, self, other);
  RValue_ResultBool(r, o && MemberExists(o, name));
}

void F_Get(RValue& r, CInstance* self, CInstance* other, int, RValue* args) {
  ZQObjectBase* o = Target(args, 0, self, other);
  if (!o) return;
  int32_t id = VariableId(ArgGetString(args, 1), false);
  if (id >= 0) ReadMember(r, o, id);
}

const char* CheckedName(const RValue* args, int i, const char* emptyMessage) {
  const char* name = ArgGetString(args, i);
  if (std::strncmp(name, "@@", 2) == 0)
    ReportRuntimeError("illegal to use internal names (names that start with @@)");
  else if (!*name)
    ReportRuntimeError("%s", emptyMessage);
  return name;
}

void StructSet(ZQObjectBase* o, const char* name, const RValue* value) {
  if (!o) return;
  SetInstanceVariable(o, VariableId(name, true), kNoArrayIndex, value);
}

void F_Set(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
  const char* name = CheckedName(args, 1, "variable_struct_set: illegal to use empty names");
  StructSet(Target(args, 0, self, other), name, &args[2]);
}

void SetPrePost(RValue& r, CInstance* self, CInstance* other, RValue* args, bool post) {
  const char* name = CheckedName(args, 1, post ? "variable_struct_set: illegal to use empty names" : "illegal to use empty names");
  ZQObjectBase* o = Target(args, 0, self, other);
  if (!o) return;
  int32_t id = VariableId(name, true);
  if (post) ReadMember(r, o, id);
  SetInstanceVariable(o, id, kNoArrayIndex, &args[2]);
  if (!post) {
    RValue_Destroy(&r);
    RValue_CopyConstruct(&r, &args[2]);
  }
}
void F_SetPre(RValue& r, CInstance* self, CInstance* other, int, RValue* args) { SetPrePost(r, self, other, args, false); }
void F_SetPost(RValue& r, CInstance* self, CInstance* other, int, RValue* args) { SetPrePost(r, self, other, args, true); }

void F_GetNames(RValue& r, CInstance* self, CInstance* other, int, RValue* args) {
  RValue_Destroy(&r);
  RefArray* a = RefArray_Create();
  a->m_pOwner = g_pCurrentArrayOwner;
  r.m_pArray = a;
  r.m_flags = 0;
  r.m_kind = VALUE_ARRAY;
  ZQObjectBase* o = Target(args, 0, self, other);
  if (!o || !o->m_pMembers) return;
  std::vector<int32_t> ids;
  o->m_pMembers->ForEach([&](const CMemberMap::Element& e) { ids.push_back(e.key); });
  for (int32_t id : ids) {
    const char* name = Code_Variable_GetName(id);
    if (!name || std::strncmp(name, "<u", 2) == 0) continue;
    RValueHolder text;
    RValue_SetString(text.Get(), name);
    RefArray_SetElement(&r, text.Get(), nullptr, a->m_length);
  }
}

void F_NamesCount(RValue& r, CInstance* self, CInstance* other, int, RValue* args) {
  ZQObjectBase* o = Target(args, 0, self, other);
  RValue_ResultReal(r, !o ? -1 : o->m_pMembers ? o->m_pMembers->Count() : 0);
}

void F_Remove(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
  Variable_StructRemove(self, other, &args[0], &args[1]);
}

void F_GetHash(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const char* name = ArgGetString(args, 0);
  RValue_ResultReal(r, std::strcmp(name, "@@Dispose@@") == 0 ? -1 : Code_Variable_FindAlloc(name));
}

void F_GetFromHash(RValue& r, CInstance* self, CInstance* other, int, RValue* args) {
  ZQObjectBase* o = Target(args, 0, self, other);
  if (o) ReadMember(r, o, ArgGetInt32(args, 1));
}
void F_SetFromHash(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
  ZQObjectBase* o = Target(args, 0, self, other);
  int32_t id = ArgGetInt32(args, 1);
  if (o && id >= 0) SetInstanceVariable(o, id, kNoArrayIndex, &args[2]);
}

void F_Foreach(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
  if (args[0].m_kind != VALUE_OBJECT || !args[0].m_pObj) {
    ReportRuntimeError("struct_foreach :: argument 0 should be of type struct");
    return;
  }
  const RValue* function = ArgGetFunction(args, 1, self, other);
  if (!function) return;
  RValueHolder keepFunction;
  RValue_CopyConstruct(keepFunction.Get(), function);
  ZQObjectBase* o = args[0].m_pObj;
  // Names taken first: the calls may add or remove members.
  std::vector<int32_t> ids;
  if (o->m_pMembers) o->m_pMembers->ForEach([&](const CMemberMap::Element& e) { ids.push_back(e.key); });
  for (int32_t id : ids) {
    RValue* slot = o->FindSlot(id);
    if (!slot) continue;
    RValueHolder name;
    RValue_SetString(name.Get(), Code_Variable_GetName(id));
    RValueHolder value;
    RValue_CopyConstruct(value.Get(), slot);
    RValue* argv[2] = {name.Get(), value.Get()};
    RValueHolder result;
    CallMethodValue(self, other, result.Get(), 2, keepFunction.Get(), argv);
  }
}

void F_StaticGet(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  ZQObjectBase* statics = nullptr;
  if (RValue_GetKind(&args[0]) == VALUE_OBJECT) {
    ZQObjectBase* o = args[0].m_pObj;
    if (o && o->m_kind == OBJECT_KIND_SCRIPTREF) {
      auto* m = static_cast<CScriptRef*>(o);
      statics = m->m_pConstructPrototype;
    } else if (o && o->m_kind != OBJECT_KIND_INSTANCE) {
      statics = o->m_pPrototype;
    }
  } else {
    statics = GetFunctionStatics(ArgGetInt32(args, 0));
  }
  if (!statics) return;
  RValue_Destroy(&r);
  r.m_pObj = statics;
  r.m_flags = 0;
  r.m_kind = VALUE_OBJECT;
}

void F_StaticSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
  ZQObjectBase* s = ArgGetStruct(args, 0);
  if (!s) return;
  ZQObjectBase::SetPrototype(s, ArgGetStruct(args, 1));
}

// ---------------------------------------------------------------- clones

struct CloneMap {
  std::unordered_multimap<uint32_t, std::pair<RValue, RValue>> entries;  // source -> clone (held)
  ~CloneMap() {
    for (auto& e : entries) {
      RValue_Destroy(&e.second.first);
      RValue_Destroy(&e.second.second);
    }
  }
  const RValue* Find(const RValue* v) const {
    auto span = entries.equal_range(RValueToHash(v));
    for (auto it = span.first; it != span.second; ++it)
      if (RValue_GetKind(&it->second.first) == RValue_GetKind(v) && it->second.first.m_bits == v->m_bits)
        return &it->second.second;
    return nullptr;
  }
  void Add(const RValue* source, const RValue* clone) {
    std::pair<RValue, RValue> p;
    RValue_CopyConstruct(&p.first, source);
    RValue_CopyConstruct(&p.second, clone);
    entries.emplace(RValueToHash(source), p);
  }
};

void CloneValue(RValue* out, const RValue* v, int64_t depth, CloneMap* map) {
  if (const RValue* known = map->Find(v)) {
    RValue_Assign(out, known);
    return;
  }
  switch (RValue_GetKind(v)) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
      RValue_Assign(out, v);
      return;
    case VALUE_ARRAY: {
      if (depth <= 0 || !v->m_pArray) {
        RValue_Assign(out, v);
        return;
      }
      RValueHolder copy;
      RefArray* a = RefArray_Create();
      a->m_pOwner = g_pCurrentArrayOwner;
      copy->m_pArray = a;
      copy->m_kind = VALUE_ARRAY;
      map->Add(v, copy.Get());
      RefArray* source = v->m_pArray;
      for (int32_t i = source->m_length - 1; i >= 0; --i) {
        if (i >= source->m_length) continue;
        RValueHolder element;
        CloneValue(element.Get(), source->At(i), depth - 1, map);
        RefArray_SetElement(copy.Get(), element.Get(), nullptr, i);
      }
      RValue_Assign(out, copy.Get());
      return;
    }
    case VALUE_OBJECT: {
      ZQObjectBase* source = v->m_pObj;
      if (!source) {
        RValue_Assign(out, v);
        return;
      }
      if (source->m_kind == OBJECT_KIND_PROTOTYPE) ReportRuntimeError("Unable to clone a static structure");
      if (depth <= 0) {
        RValue_Assign(out, v);
        return;
      }
      RValueHolder copy;
      ZQObjectBase* clone = RValue_CreateStruct(copy.Get());
      if (source->m_className) ZQObjectBase::SetClassName(clone, source->m_className);
      ZQObjectBase::SetPrototype(clone, source->m_pPrototype);
      map->Add(v, copy.Get());
      std::vector<int32_t> ids;
      if (source->m_pMembers) source->m_pMembers->ForEach([&](const CMemberMap::Element& e) { ids.push_back(e.key); });
      for (int32_t id : ids) {
        RValue* slot = source->FindSlot(id);
        if (!slot) continue;
        RValueHolder member;
        ZQObjectBase* m = RValue_GetKind(slot) == VALUE_OBJECT ? slot->m_pObj : nullptr;
        auto* method = m && m->m_kind == OBJECT_KIND_SCRIPTREF ? static_cast<CScriptRef*>(m) : nullptr;
        if (method && RValue_GetKind(&method->m_boundSelf) == VALUE_OBJECT && method->m_boundSelf.m_pObj == source) {
          // A method bound to the source is bound to the clone instead.
          member->m_pObj = ScriptRef_CopyBoundTo(method, clone);
          member->m_kind = VALUE_OBJECT;
        } else {
          CloneValue(member.Get(), slot, depth - 1, map);
        }
        SetInstanceVariable(clone, id, kNoArrayIndex, member.Get());
      }
      RValue_Assign(out, copy.Get());
      return;
    }
    case VALUE_UNSET:
      ReportRuntimeError("STRING argument is unset");
      return;
    default:
      return;
  }
}

void F_Clone(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) return;
  int64_t depth = 128;
  if (argc > 1) {
    double d = ArgGetReal(args, 1);
    depth = d > 0 ? (d > 1e9 ? 1000000000 : static_cast<int64_t>(d)) : 0;
  }
  Struct_CloneValue(&r, &args[0], depth);
}

}  // namespace

void Struct_CloneValue(RValue* result, const RValue* value, int64_t depth) {
  CloneMap map;
  CloneValue(result, value, depth, &map);
}

void Variable_StructSet(CInstance* self, CInstance* other, const RValue* target, const RValue* name, const RValue* value) {
  RValue args[3] = {*target, *name, *value};
  RValue unused;
  RValue_SetUndefined(&unused);
  F_Set(unused, self, other, 3, args);
}

void Variable_StructRemove(CInstance* self, CInstance* other, const RValue* target, const RValue* nameValue) {
  const char* name = ArgGetString(nameValue, 0);
  ZQObjectBase* o = Target(target, 0, self, other);
  if (!o) return;
  int32_t id = VariableId(name, false);
  if (id < 0 || !o->m_pMembers) return;
  RValue** slot = o->m_pMembers->FindValue(id);
  if (!slot) {
    id = Code_Variable_Find(name);
    slot = id >= 0 ? o->m_pMembers->FindValue(id) : nullptr;
  }
  if (!slot || !*slot) return;
  o->RemoveMember(id);
}

bool Struct_MemberExists(ZQObjectBase* object, const char* name) { return object && MemberExists(object, name); }

void Builtins_Register_StructsAndVariables() {
  Function_Add("variable_global_exists", F_GlobalExists, 1);
  Function_Add("variable_global_get", F_GlobalGet, 1);
  Function_Add("variable_global_set", F_GlobalSet, 2);
  Function_Add("variable_instance_exists", F_Exists, 2);
  Function_Add("variable_instance_get", F_Get, 2);
  Function_Add("variable_instance_set", F_Set, 3);
  Function_Add("variable_instance_get_names", F_GetNames, 1);
  Function_Add("variable_instance_names_count", F_NamesCount, 1);
  Function_Add("variable_struct_exists", F_Exists, 2);
  Function_Add("variable_struct_get", F_Get, 2);
  Function_Add("variable_struct_set", F_Set, 3);
  Function_Add("variable_struct_set_pre", F_SetPre, 3);
  Function_Add("variable_struct_set_post", F_SetPost, 3);
  Function_Add("variable_struct_get_names", F_GetNames, 1);
  Function_Add("variable_struct_names_count", F_NamesCount, 1);
  Function_Add("variable_struct_remove", F_Remove, 2);
  Function_Add("variable_clone", F_Clone, -1);
  Function_Add("variable_get_hash", F_GetHash, 1);
  Function_Add("struct_exists", F_Exists, 2);
  Function_Add("struct_get", F_Get, 2);
  Function_Add("struct_get_from_hash", F_GetFromHash, 2);
  Function_Add("struct_set", F_Set, 3);
  Function_Add("struct_set_from_hash", F_SetFromHash, 3);
  Function_Add("struct_get_names", F_GetNames, 1);
  Function_Add("struct_names_count", F_NamesCount, 1);
  Function_Add("struct_remove", F_Remove, 2);
  Function_Add("struct_foreach", F_Foreach, 2);
  Function_Add("static_get", F_StaticGet, 1);
  Function_Add("static_set", F_StaticSet, 2);
}
