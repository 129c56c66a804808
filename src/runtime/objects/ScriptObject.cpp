// Script objects: chain lookup, puts, accessors, function objects, arguments and errors,
// and the standard prototypes with their text forms.
#include "runtime/objects/ScriptObject.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/values/ValueGet.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/JSNumber.h"
#include "runtime/values/JSOperators.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/RuntimeHooks.h"
#include "runtime/objects/ScriptObjectInternal.h"

using namespace script_object;

namespace {

constexpr const char* kMemTag = "Platform/MemoryManager";
constexpr int kChainGuard = 4096;  // a prototype cycle ends the walk instead of hanging

ByteCodeCallHook g_byteCodeCaller = nullptr;
bool (*g_unwinding)() = nullptr;
double (*g_instanceId)(ZQObjectBase*) = nullptr;

CInstance* AsInstance(ZQObjectBase* o) { return reinterpret_cast<CInstance*>(o); }

void SetObject(RValue* out, ZQObjectBase* o) {
  out->m_pObj = o;
  out->m_flags = 0;
  out->m_kind = VALUE_OBJECT;
}

// Gives an object n direct slots of the given kind (arguments, errors, arrays).
void EnsureSlots(ZQObjectBase* o, uint32_t n, uint32_t kind) {
  if (o->m_slotCapacity >= n && o->m_pSlots) {
    if (o->m_slotCount < n) o->m_slotCount = n;
    return;
  }
  auto* slots = static_cast<RValue*>(MemRealloc(o->m_pSlots, sizeof(RValue) * n, kMemTag, __LINE__));
  for (uint32_t i = o->m_pSlots ? o->m_slotCapacity : 0; i < n; ++i) {
    slots[i].m_bits = 0;
    slots[i].m_flags = 0;
    slots[i].m_kind = kind;
  }
  o->m_pSlots = slots;
  o->m_slotCapacity = n;
  if (o->m_slotCount < n) o->m_slotCount = n;
}

void InitStruct(ZQObjectBase* o, ZQObjectBase* prototype) {
  ZQObjectBase::SetPrototype(o, prototype);
  o->m_flags |= kObjExtensible;
  o->m_getOwnProperty = JS_DefaultGetOwnProperty;
  o->m_deleteProperty = JS_DeleteProperty;
  o->m_defineOwnProperty = JS_DefineOwnProperty;
}

CScriptRef* NewFunctionObject(NativeEntry entry, int argumentCount, bool isConstructor) {
  auto* f = new CScriptRef();  // prototype: the shared method prototype
  InitStruct(f, f->m_pPrototype);
  ZQObjectBase::SetClassName(f, "Function");
  f->m_pNativeEntry = entry;
  f->m_pHasInstance = FunctionObject_HasInstance;
  if (isConstructor) {
    f->m_pConstruct = JS_NewObject;
    f->m_flags |= kObjConstructor;
  }
  f->AddReal("length", argumentCount, 0);
  return f;
}

// ---------------------------------------------------------------- text forms

std::string TextOf(const RValue* v, const ZQObjectBase* container) {
  CTextForm text;
  text.AppendMember(v, container);
  return text.Text();
}

// A property object's getter value for self.
void PropertyValue(ZQObjectBase* property, ZQObjectBase* self, RValue* out) {
  RValue_SetUndefined(out);
  if (!property->m_pSlots || property->m_slotCapacity < 2) return;
  auto getter = reinterpret_cast<ScriptFunction>(property->m_pSlots[1].m_ptr);
  if (!getter) return;
  auto* owner = static_cast<ZQObjectBase*>(property->m_pSlots[0].m_ptr);
  PropertyObject_Call(getter, owner ? owner : self, 0x80000000LL, nullptr, out);
}

bool IsPropertyObject(const RValue* v) {
  return (v->m_kind & kKindMask) == VALUE_OBJECT && v->m_pObj && v->m_pObj->m_kind == OBJECT_KIND_PROPERTY;
}

void AppendMember(std::string& s, bool& first, int id, const RValue* v, ZQObjectBase* self) {
  if (!first) s += ", ";
  first = false;
  if (const char* name = ZQObject_MemberName(id))
    s += name;
  else
    s += std::to_string(id);
  s += " : ";
  if (IsPropertyObject(v)) {
    RValueHolder got;
    PropertyValue(v->m_pObj, self, got.Get());
    s += TextOf(got.Get(), self);
  } else {
    s += TextOf(v, self);
  }
}

void StructToString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  auto* o = reinterpret_cast<ZQObjectBase*>(self);
  std::string s = "{ ";
  bool first = true;
  int guard = 0;
  for (ZQObjectBase* level = o; level && guard < kChainGuard; level = level->m_pPrototype, ++guard) {
    if (!level->m_pMembers) continue;
    CMemberMap::Element* entries = level->m_pMembers->Elements();
    for (int i = 0, n = level->m_pMembers->Size(); i < n; ++i) {
      if (!entries[i].hash) continue;
      const RValue* v = entries[i].value;
      if ((v->m_kind & kKindMask) == VALUE_UNSET) continue;
      if (level != o && !IsPropertyObject(v)) continue;  // prototypes: only property objects
      AppendMember(s, first, entries[i].key, v, o);
    }
  }
  s += " }";
  RValue_Destroy(&result);
  RValue_ConstructString(&result, s.c_str());
}

void MethodToString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  auto* o = reinterpret_cast<ZQObjectBase*>(self);
  std::string s = "function";
  if (ZQObjectBase::IsFunction(o)) {
    const char* name = static_cast<CScriptRef*>(o)->m_name;
    if (name && *name) {
      s += ' ';
      s += name;
    }
  }
  RValue_Destroy(&result);
  RValue_ConstructString(&result, s.c_str());
}

void InstallToString(ZQObjectBase* prototype, NativeEntry entry) {
  if (const RValue* slot = prototype->FindSlotByName("toString"))
    if ((slot->m_kind & kKindMask) != VALUE_UNSET) return;
  CScriptRef* f = NewFunctionObject(entry, 0, false);
  prototype->m_flags |= kObjExtensible;
  prototype->AddObject("toString", f, kRVConfigurable | kRVWritable);
}

// ---------------------------------------------------------------- installed callers

int TextFormCaller(ZQObjectBase* self, RValue* result, const RValue* function) {
  return CallFunctionValue(self, self, result, function, 0, nullptr) == JS_STATUS_UNWINDING ? 2 : 0;
}

int ObjectToNumber(RValue* out, const RValue* value, bool preferInt64) {
  ZQObjectBase* o = value->m_pObj;
  if (o && o->m_kind == OBJECT_KIND_INSTANCE) {
    RValue_SetReal(out, ScriptObject_InstanceId(o));
    return JS_STATUS_OK;
  }
  RValueHolder primitive;
  int status = F_JS_ToPrimitive(primitive.Get(), value, JS_HINT_NUMBER);
  if (status != JS_STATUS_OK) return status;
  return JS_ToNumber(out, primitive.Get(), preferInt64);
}

// ---------------------------------------------------------------- calls of accessor functions

using CppBuiltinAccessor = void (*)(ZQObjectBase* self, int unused, RValue* value);

void CallAccessorFunction(ZQObjectBase* self, const RValue* slot, RValue* result, int argc, RValue* args,
                          RValue* cppValue) {
  ZQObjectBase* fn = slot->m_pObj;
  if (!ZQObjectBase::IsFunction(fn)) return;
  auto* f = static_cast<CScriptRef*>(fn);
  if (f->m_pScript || f->m_pNativeEntry || f->m_pFunction) {
    FunctionObject_Call(self, self, result, f, argc, args);
    return;
  }
  const RValue* builtin = f->FindSlotByName("[[Call_Cpp_Builtin]]");
  if (builtin && (builtin->m_kind & kKindMask) == VALUE_PTR && builtin->m_ptr)
    reinterpret_cast<CppBuiltinAccessor>(builtin->m_ptr)(self, 0, cppValue);
}

// ---------------------------------------------------------------- puts

void DefineThroughHook(ZQObjectBase* object, const char* name, RValue* value, bool throwOnFail) {
  DefineOwnPropertyHook define = NearestDefine(object);
  (define ? define : JS_DefineOwnProperty)(object, name, value, throwOnFail);
}

// Exact non-negative integer of a digit-only name, -1 otherwise.
int64_t ArrayIndexOf(const char* name) { return DigitIndex(name); }

void ArrayPut(ZQObjectBase* object, const char* name, RValue* value, bool throwOnFail) {
  int64_t index = ArrayIndexOf(name);
  ZQObjectBase* elements = ElementsOf(object);
  if (index >= 0 && elements) {
    ArrayLike_PutIndex(elements, index, value);
    return;
  }
  DefineThroughHook(object, name, value, throwOnFail);
}

void ArgumentsGetOwn(ZQObjectBase* object, RValue* out, const char* name) {
  int64_t index = DigitIndex(name);
  if (index >= 0) {
    ZQObjectBase* elements = ElementsOf(object);
    if (elements && elements->m_pSlots && index < static_cast<int64_t>(elements->m_slotCount) &&
        index < static_cast<int64_t>(elements->m_slotCapacity)) {
      *out = elements->m_pSlots[index];  // bit copy, as the default hook
      return;
    }
  }
  JS_DefaultGetOwnProperty(object, out, name);
}

}  // namespace

// ---------------------------------------------------------------- set-up and hooks

void ScriptObject_Init() {
  RValueToString_SetFunctionCaller(TextFormCaller);
  JS_SetObjectToNumberHook(ObjectToNumber);
}

void ScriptObject_SetByteCodeCaller(ByteCodeCallHook hook) { g_byteCodeCaller = hook; }
void ScriptObject_SetUnwindingQuery(bool (*query)()) { g_unwinding = query; }
bool ScriptObject_IsUnwinding() { return g_unwinding && g_unwinding(); }
void ScriptObject_SetInstanceIdQuery(double (*query)(ZQObjectBase*)) { g_instanceId = query; }
double ScriptObject_InstanceId(ZQObjectBase* instance) { return g_instanceId ? g_instanceId(instance) : 0.0; }

// ---------------------------------------------------------------- lookup

void JS_GetOwnProperty(ZQObjectBase* object, RValue* out, const char* name) {
  RValue_SetUnset(out);
  if (GetOwnPropertyHook hook = NearestGetOwn(object)) hook(object, out, name);
}

uint32_t JS_GetProperty(ZQObjectBase* object, RValue* out, const char* name) {
  RValue_SetUnset(out);
  int id = -2;  // resolved once for the levels with the default hook
  int guard = 0;
  for (ZQObjectBase* o = object; o && guard < kChainGuard; o = o->m_pPrototype, ++guard) {
    GetOwnPropertyHook hook = o->m_getOwnProperty ? o->m_getOwnProperty : NearestGetOwn(o->m_pPrototype);
    if (!hook) break;  // nothing further up has a hook either
    if (hook == JS_DefaultGetOwnProperty) {
      if (id == -2) id = ZQObject_MemberId(name, true);
      if (id < 0) break;
      if (const RValue* slot = o->FindSlot(id)) {
        if ((slot->m_kind & kKindMask) != VALUE_UNSET) {
          *out = *slot;
          return out->m_kind & kKindMask;
        }
      }
      continue;
    }
    hook(o, out, name);
    if ((out->m_kind & kKindMask) != VALUE_UNSET) return out->m_kind & kKindMask;
  }
  RValue_SetUnset(out);
  return VALUE_UNSET;
}

bool JS_HasProperty(ZQObjectBase* object, const char* name) {
  RValue found;
  return JS_GetProperty(object, &found, name) != VALUE_UNSET;
}

void JS_GetValue(ZQObjectBase* object, RValue* out, const char* name) {
  RValue found;
  JS_GetProperty(object, &found, name);
  if (RValue_IsAccessorObject(&found)) {
    Accessor_Get(object, out, &found);
    return;
  }
  RValue_Destroy(out);
  RValue_Copy(out, &found);
}

bool JS_CanPut(ZQObjectBase* object, const char* name) {
  if (!object) return false;
  RValue own;
  JS_GetOwnProperty(object, &own, name);
  if ((own.m_kind & kKindMask) != VALUE_UNSET) {
    if (RValue_IsAccessorObject(&own)) {
      ZQObjectBase* a = own.m_pObj;
      if (!a->m_pSlots || a->m_slotCapacity < 2) return false;
      uint32_t k = a->m_pSlots[1].m_kind & kKindMask;
      return k != VALUE_UNDEFINED && k != VALUE_UNSET;
    }
    return (own.m_flags & kRVWritable) != 0;
  }
  RValue inherited;
  if (object->m_pPrototype && JS_GetProperty(object->m_pPrototype, &inherited, name) != VALUE_UNSET &&
      !RValue_IsAccessorObject(&inherited))
    return (inherited.m_flags & kRVWritable) != 0;
  return object->IsExtensible();
}

void JS_Put(ZQObjectBase* object, const RValue* value, const char* name, bool throwOnFail) {
  if (!object || !value) return;
  if (!JS_CanPut(object, name)) {
    if (throwOnFail) Runtime_ReportError("NoMessage");
    return;
  }
  RValue own;
  JS_GetOwnProperty(object, &own, name);
  RValue copy = *value;  // view of the caller's value; the define hook takes its own reference
  if ((own.m_kind & kKindMask) == VALUE_UNSET || RValue_IsAccessorObject(&own)) {
    RValue found;
    if (JS_GetProperty(object, &found, name) != VALUE_UNSET && RValue_IsAccessorObject(&found)) {
      Accessor_Set(object, value, &found);
      return;
    }
    copy.m_flags = kRVEnumerable | kRVConfigurable | kRVWritable;
    DefineThroughHook(object, name, &copy, throwOnFail);
    return;
  }
  copy.m_flags = own.m_flags;
  if (HasClass(object, "Array")) {
    ArrayPut(object, name, &copy, throwOnFail);
  } else if (HasClass(object, "Arguments")) {
    ArrayPut(object, name, &copy, throwOnFail);  // an index beyond the elements grows them
  } else {
    DefineThroughHook(object, name, &copy, throwOnFail);
  }
}

void ArrayLike_PutIndex(ZQObjectBase* elements, int64_t index, const RValue* value) {
  if (!elements || index < 0 || index >= 0x7FFFFFFF) return;
  const auto i = static_cast<uint32_t>(index);
  if (!elements->m_pSlots || i >= elements->m_slotCapacity) {
    uint64_t grown = static_cast<uint64_t>(elements->m_slotCapacity) * 3 / 2;
    uint64_t capacity = grown > i + 1u ? grown : i + 1u;
    uint32_t used = elements->m_pSlots ? elements->m_slotCount : 0;
    EnsureSlots(elements, static_cast<uint32_t>(capacity), VALUE_UNSET);
    elements->m_slotCount = used;
  }
  if (i >= elements->m_slotCount) {
    for (uint32_t k = elements->m_slotCount; k < i; ++k)
      if ((elements->m_pSlots[k].m_kind & kKindMask) == VALUE_UNSET) RValue_SetUndefined(&elements->m_pSlots[k]);
    elements->m_slotCount = i + 1;
  }
  GCOwnerScope owner(elements);
  RValue* slot = &elements->m_pSlots[i];
  if ((slot->m_kind & kKindMask) == VALUE_UNSET) RValue_SetUndefined(slot);
  RValue_AssignPlain(slot, value);
  slot->m_flags = kRVConfigurable | kRVWritable;
}

void ArrayLike_GetIndex(ZQObjectBase* object, RValue* out, int64_t index) {
  if (!object) {
    RValue_Destroy(out);
    RValue_SetUndefined(out);
    return;
  }
  if (IsArrayLikeClass(object)) {
    RValue_Destroy(out);
    ZQObjectBase* elements = ElementsOf(object);
    if (elements && elements->m_pSlots && index >= 0 && index < static_cast<int64_t>(elements->m_slotCount) &&
        index < static_cast<int64_t>(elements->m_slotCapacity)) {
      RValue_Copy(out, &elements->m_pSlots[index]);
      if ((out->m_kind & kKindMask) == VALUE_UNSET) RValue_SetUndefined(out);
    } else {
      RValue_SetUndefined(out);
    }
    return;
  }
  char name[32];
  std::snprintf(name, sizeof name, "%" PRId64, index);
  JS_GetValue(object, out, name);
}

// ---------------------------------------------------------------- objects and prototypes

ZQObjectBase* ScriptObject_MethodPrototype() {
  ZQObjectBase* p = ZQObject_MethodPrototype();
  InstallToString(p, MethodToString);
  return p;
}

ZQObjectBase* ScriptObject_StandardObjectPrototype() {
  ZQObjectBase* p = ZQObject_StandardObjectPrototype();
  InstallToString(p, StructToString);
  return p;
}

ZQObjectBase* ScriptObject_PlainStructPrototype() {
  ZQObjectBase** holder = ZQObject_PlainStructPrototypeVariable();
  if (!*holder) {
    ZQObjectBase* p = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PROTOTYPE, false);
    p->m_className = "[[Object]]";
    p->m_getOwnProperty = JS_DefaultGetOwnProperty;
    *holder = p;
    GC_AddRoot(p);
    ScriptObject_MethodPrototype();
    InstallToString(p, StructToString);
  }
  return *holder;
}

void JS_NewObject(RValue* out) {
  ZQObjectBase* prototype = ScriptObject_StandardObjectPrototype();
  ZQObjectBase* o = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  InitStruct(o, prototype);
  o->m_className = "Object";  // not fixed: a constructor may still name the class
  RValue_Destroy(out);
  SetObject(out, o);
}

void Struct_InitPlainObject(RValue* value) {
  if (!value || (value->m_kind & kKindMask) != VALUE_OBJECT || !value->m_pObj) return;
  InitStruct(value->m_pObj, ScriptObject_PlainStructPrototype());
}

CScriptRef* JS_NewBuiltinFunction(NativeEntry entry, int argumentCount, bool isConstructor) {
  ScriptObject_MethodPrototype();
  return NewFunctionObject(entry, argumentCount, isConstructor);
}

ZQObjectBase* CreateMethodPrototype() {
  ZQObjectBase* prototype = ScriptObject_StandardObjectPrototype();
  ZQObjectBase* o = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  ZQObjectBase::SetPrototype(o, prototype);
  o->m_flags |= kObjExtensible;
  o->m_className = "[[Method]]";  // until the method value maker names it
  o->m_getOwnProperty = JS_DefaultGetOwnProperty;
  return o;
}

// ---------------------------------------------------------------- calls

int FunctionObject_Call(ZQObjectBase* self, ZQObjectBase* other, RValue* result, CScriptRef* function, int argc,
                        RValue* args) {
  if (!function) return JS_STATUS_OK;
  if (argc < 0 || !args) argc = 0;
  if ((function->m_boundSelf.m_kind & kKindMask) == VALUE_OBJECT && function->m_boundSelf.m_pObj)
    self = function->m_boundSelf.m_pObj;
  if (function->m_pScript && g_byteCodeCaller) {
    RValue declared;
    int length = 0;
    if (JS_GetProperty(function, &declared, "length") != VALUE_UNSET) length = RValueToInt32(&declared);
    RValue* padded = nullptr;
    if (length > argc) {
      padded = static_cast<RValue*>(MemAlloc(sizeof(RValue) * static_cast<size_t>(length), kMemTag, __LINE__, false));
      for (int i = 0; i < length; ++i) {
        if (i < argc)
          padded[i] = args[i];  // a view for the call: the caller keeps the references
        else
          RValue_SetUndefined(&padded[i]);
      }
    }
    g_byteCodeCaller(function, self, other, result, padded ? length : argc, padded ? padded : args);
    MemFree(padded);
  } else if (function->m_pNativeEntry) {
    GCOwnerScope owner(self);
    function->m_pNativeEntry(*result, AsInstance(self), AsInstance(other), argc, args);
  } else if (function->m_pFunction) {
    constexpr int kInline = 16;
    RValue* inlineAddresses[kInline];
    RValue** addresses = inlineAddresses;
    if (argc > kInline)
      addresses = static_cast<RValue**>(MemAlloc(sizeof(RValue*) * static_cast<size_t>(argc), kMemTag, __LINE__, false));
    for (int i = 0; i < argc; ++i) addresses[i] = &args[i];
    {
      GCOwnerScope owner(self);
      function->m_pFunction(AsInstance(self), AsInstance(other), result, argc, addresses);
    }
    if (addresses != inlineAddresses) MemFree(addresses);
  }
  return ScriptObject_IsUnwinding() ? JS_STATUS_UNWINDING : JS_STATUS_OK;
}

int CallFunctionValue(ZQObjectBase* self, ZQObjectBase* other, RValue* result, const RValue* value, int argc,
                      RValue* args) {
  if (!value || (value->m_kind & kKindMask) != VALUE_OBJECT || !ZQObjectBase::IsFunction(value->m_pObj))
    return JS_STATUS_FAILED;
  return FunctionObject_Call(self, other, result, static_cast<CScriptRef*>(value->m_pObj), argc, args);
}

void ScriptObject_InvokeMethod(CScriptRef* method, CInstance* self, CInstance* other, RValue* result, int argc,
                               RValue* args) {
  FunctionObject_Call(reinterpret_cast<ZQObjectBase*>(self), reinterpret_cast<ZQObjectBase*>(other), result, method,
                      argc, args);
}

int CallFunctionValueOnSelf(ZQObjectBase* self, RValue* result, const RValue* value, int argc, RValue* args) {
  return CallFunctionValue(self, self, result, value, argc, args);
}

int FunctionObject_HasInstance(ZQObjectBase* function, const RValue* value) {
  if (!value || (value->m_kind & kKindMask) != VALUE_OBJECT || !value->m_pObj) return 0;
  ZQObjectBase* prototype = nullptr;
  if (function && function->m_pSlots && function->m_slotCapacity >= 1 &&
      (function->m_pSlots[0].m_kind & kKindMask) == VALUE_OBJECT)
    prototype = function->m_pSlots[0].m_pObj;
  // Script constructors keep their statics as the construct prototype, not in slot 0.
  if (!prototype && function && function->m_kind == OBJECT_KIND_SCRIPTREF)
    prototype = static_cast<CScriptRef*>(function)->m_pConstructPrototype;
  if (!prototype) return 2;
  int guard = 0;
  for (ZQObjectBase* o = value->m_pObj->m_pPrototype; o && guard < kChainGuard; o = o->m_pPrototype, ++guard)
    if (o == prototype) return 1;
  return 0;
}

bool JS_IsCallable(const RValue* value) {
  switch (value->m_kind & kKindMask) {
    case VALUE_OBJECT:
      return ZQObjectBase::IsFunction(value->m_pObj);
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ITERATOR:
      Runtime_ReportError("unhandled type for JS_IsCallable %d", static_cast<int>(value->m_kind & kKindMask));
      return false;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- accessors

bool RValue_IsAccessorObject(const RValue* value) {
  uint32_t k = value->m_kind & kKindMask;
  return (k == VALUE_OBJECT || k == VALUE_ACCESSOR) && value->m_pObj && value->m_pObj->m_kind == OBJECT_KIND_ACCESSOR;
}

void Accessor_Get(ZQObjectBase* self, RValue* out, const RValue* accessor) {
  RValue_Destroy(out);
  RValue_SetUndefined(out);
  if (!RValue_IsAccessorObject(accessor)) return;
  ZQObjectBase* a = accessor->m_pObj;
  if (!a->m_pSlots || a->m_slotCapacity < 1) return;
  const RValue* getter = &a->m_pSlots[0];
  uint32_t k = getter->m_kind & kKindMask;
  if (k == VALUE_UNSET || k == VALUE_UNDEFINED) return;
  CallAccessorFunction(self, getter, out, 0, nullptr, out);
}

void Accessor_Set(ZQObjectBase* self, const RValue* value, RValue* accessor) {
  if (!RValue_IsAccessorObject(accessor)) return;
  ZQObjectBase* a = accessor->m_pObj;
  const RValue* setter = a->m_pSlots && a->m_slotCapacity >= 2 ? &a->m_pSlots[1] : nullptr;
  if (!setter || (setter->m_kind & kKindMask) == VALUE_UNSET) {
    RValue_Destroy(accessor);
    RValue_SetUndefined(accessor);
    return;
  }
  if ((setter->m_kind & kKindMask) == VALUE_UNDEFINED) return;
  RValue argument;
  RValue_Copy(&argument, value);
  RValueHolder result;
  CallAccessorFunction(self, setter, result.Get(), 1, &argument, &argument);
  RValue_Destroy(&argument);
}

// ---------------------------------------------------------------- arguments and errors

void Arguments_Create(RValue* out, CScriptRef* function, int argc, const RValue* args, bool skipCallee) {
  if (argc < 0 || !args) argc = 0;
  JS_NewObject(out);
  ZQObjectBase* o = out->m_pObj;
  GCOwnerScope owner(o);
  o->m_className = "Arguments";
  o->m_flags |= kObjClassNamed | kObjExtensible;
  o->m_getOwnProperty = ArgumentsGetOwn;
  o->AddReal("length", argc, kRVConfigurable | kRVWritable);

  int declared = 0;
  RValue length;
  if (function && JS_GetProperty(function, &length, "length") != VALUE_UNSET) declared = RValueToInt32(&length);
  int count = declared > argc ? declared : argc;
  ZQObjectBase* elements = ZQObjectBase_Alloc(0, VALUE_UNDEFINED, OBJECT_KIND_PLAIN, false);
  if (count > 0) EnsureSlots(elements, static_cast<uint32_t>(count), VALUE_UNDEFINED);
  elements->m_slotCount = static_cast<uint32_t>(count);
  EnsureSlots(o, 2, VALUE_UNSET);
  SetObject(&o->m_pSlots[1], elements);
  GC_WriteBarrier(o, elements);
  {
    GCOwnerScope elementOwner(elements);
    for (int i = 0; i < argc; ++i) {
      RValue_Copy(&elements->m_pSlots[i], &args[i]);
      elements->m_pSlots[i].m_flags = kRVEnumerable | kRVConfigurable | kRVWritable;
    }
  }
  if (!skipCallee && function) {
    RValue callee;
    SetObject(&callee, function);
    callee.m_flags = kRVConfigurable | kRVWritable;
    DefineThroughHook(o, "callee", &callee, false);
  }
}

void JS_NewError(const char* name, ZQObjectBase* prototype, RValue* out, int messageCount, const RValue* message) {
  ZQObjectBase* e = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  InitStruct(e, prototype);
  ZQObjectBase::SetClassName(e, "Error");
  RValue_Destroy(out);
  SetObject(out, e);
  GCOwnerScope owner(e);
  const char* text = messageCount > 0 && message ? ValueGetString(message) : "";
  e->AddString("message", text ? text : "", 0);
  e->AddString("name", name ? name : "", 0);
  e->AddString("callstack", "", 0);
  RValue constructorHolder;
  RValue_SetUndefined(&constructorHolder);
  JS_NewObject(&constructorHolder);
  ZQObjectBase* c = constructorHolder.m_pObj;
  c->AddObject("constructor", e, kRVConfigurable | kRVWritable);
  EnsureSlots(e, 1, VALUE_UNSET);
  SetObject(&e->m_pSlots[0], c);
  e->m_pSlots[0].m_flags = kRVConfigurable | kRVWritable;
  GC_WriteBarrier(e, c);
}

// ---------------------------------------------------------------- targets and JSON members

namespace {
TargetResolver g_targetResolver = nullptr;
}

void ScriptObject_SetTargetResolver(TargetResolver resolver) { g_targetResolver = resolver; }

ZQObjectBase* Target_FirstObject(ZQObjectBase* self, ZQObjectBase* other, int64_t target) {
  if (target == -1) return self;
  if (target == -2) return other;
  if (target == -4) return nullptr;  // noone
  return g_targetResolver ? g_targetResolver(target) : nullptr;
}

void Struct_ForEachJsonMember(ZQObjectBase* object, StructMemberVisitor visit, void* user) {
  if (!object || !visit) return;
  int guard = 0;
  for (ZQObjectBase* level = object; level && guard < kChainGuard; level = level->m_pPrototype, ++guard) {
    if (!level->m_pMembers) continue;
    CMemberMap::Element* entries = level->m_pMembers->Elements();
    for (int i = 0, n = level->m_pMembers->Size(); i < n; ++i) {
      if (!entries[i].hash) continue;
      const RValue* v = entries[i].value;
      uint32_t k = v->m_kind & kKindMask;
      if (k == VALUE_UNSET) continue;
      if (k == VALUE_OBJECT && ZQObjectBase::IsFunction(v->m_pObj)) continue;
      const char* name = ZQObject_MemberName(entries[i].key);
      if (!name) continue;
      if (IsPropertyObject(v)) {
        RValueHolder got;
        PropertyValue(v->m_pObj, object, got.Get());
        visit(user, name, got.Get());
      } else {
        visit(user, name, v);
      }
    }
  }
}
