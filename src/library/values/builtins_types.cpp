// Type tests, kind names, conversions, method values and weak references.
#include <cmath>
#include <cstring>
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "library/LibraryBuiltins.h"
#include "library/values/MethodValues.h"
#include "runtime/ArgGet.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/CompiledCode.h"
#include "script/FunctionTable.h"
#include "script/InstanceDirectory.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/ScriptTypes.h"
#include "script/Variables.h"

namespace {

// Offset that separates script indices from built-in ones: 100003 means script 3.
constexpr int32_t kScriptBase = 100000;

// Releases what r held before overwriting its fields. The pointer is stored as it is, with no
// count taken.
void SetObject(RValue& r, ZQObjectBase* o) {
  RValue_Destroy(&r);
  r.m_pObj = o;
  r.m_flags = 0;
  r.m_kind = VALUE_OBJECT;
}
// A null result covers both a value of another kind and an object value whose pointer is null, so
// callers need one check.
ZQObjectBase* ObjectOf(const RValue* v) {
  return RValue_GetKind(v) == VALUE_OBJECT ? v->m_pObj : nullptr;
}
CScriptRef* MethodOf(const RValue* v) {
  ZQObjectBase* o = ObjectOf(v);
  return o && o->m_kind == OBJECT_KIND_SCRIPTREF ? static_cast<CScriptRef*>(o) : nullptr;
}

// Unbound method values made from an index, one per index for the run; collector roots.
std::unordered_map<int32_t, ZQObjectBase*>& MethodCache() {
  // Built on first use and kept for the whole run. The key is the index as the script passed it,
  // so a script is filed under its offset number.
  static std::unordered_map<int32_t, ZQObjectBase*> cache;
  return cache;
}

// The body sees two views of the kind: word is the raw field, low has the bits outside kKindMask
// removed. A test on word fails if extra bits are set, a test on low ignores them. The cast to
// void silences the unused warning in tests that read word alone.
#define KF_KIND_TEST(fn, test)                                                  \
  void fn(RValue& r, CInstance*, CInstance*, int, RValue* args) {               \
    const uint32_t word = args[0].m_kind;                                       \
    const uint32_t low = word & kKindMask;                                      \
    (void)low;                                                                  \
    RValue_ResultBool(r, test);                                                           \
  }
KF_KIND_TEST(F_IsReal, word == VALUE_REAL)
KF_KIND_TEST(F_IsString, word == VALUE_STRING)
KF_KIND_TEST(F_IsArray, word == VALUE_ARRAY)
KF_KIND_TEST(F_IsPtr, word == VALUE_PTR)
KF_KIND_TEST(F_IsUndefined, word == VALUE_UNDEFINED)
KF_KIND_TEST(F_IsInt32, word == VALUE_INT32)
KF_KIND_TEST(F_IsInt64, word == VALUE_INT64)
KF_KIND_TEST(F_IsBool, word == VALUE_BOOL)
KF_KIND_TEST(F_IsNumeric, low == VALUE_REAL || low == VALUE_INT32 || low == VALUE_INT64 || low == VALUE_BOOL ||
                              low == VALUE_REF)
KF_KIND_TEST(F_IsHandle, low == VALUE_REF)
KF_KIND_TEST(F_IsStruct, word == VALUE_OBJECT && args[0].m_pObj && args[0].m_pObj->m_kind != OBJECT_KIND_INSTANCE)
KF_KIND_TEST(F_IsMethod, word == VALUE_OBJECT && JS_IsCallable(&args[0]))
#undef KF_KIND_TEST

void F_IsCallable(RValue& r, CInstance*, CInstance*, int, RValue* args) { RValue_ResultBool(r, RValue_IsScriptFunction(&args[0])); }

// The number an is_nan or is_infinity test looks at; false when the value is no number.
bool TestedNumber(const RValue* v, double* out) {
  // Strings count as numbers when they parse: "12" gives 12, "abc" gives false. A string value
  // with no text behind it also gives false.
  switch (RValue_GetKind(v)) {
    case VALUE_STRING:
      return v->m_pString && v->m_pString->m_text && String_ParseNumber(v->m_pString->m_text, out);
    case VALUE_ARRAY:
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
      return false;
    default: {
      // Lives to the end of this block, so it covers the conversion below.
      ErrorSuppressScope quiet;
      *out = RValueToReal(v);
      return true;
    }
  }
}

// A value that is no number counts as NaN, so "abc" and undefined answer true and "12" answers
// false.
void F_IsNan(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  double d = 0;
  RValue_ResultBool(r, !TestedNumber(&args[0], &d) || std::isnan(d));
}
// The opposite default to is_nan: a value that is no number is not infinite, so the answer is
// false.
void F_IsInfinity(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  double d = 0;
  RValue_ResultBool(r, TestedNumber(&args[0], &d) && std::isinf(d));
}

void F_Typeof(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const RValue* v = &args[0];
  uint32_t kind = RValue_GetKind(v);
  // Returns with r untouched, as the other failing paths in these built-ins do.
  if (kind == VALUE_UNSET) {
    ReportRuntimeError("typeof : argument is unset");
    return;
  }
  // Indexed directly by the kind value, so the order must follow the VALUE_ constants. A new kind
  // inside the range needs its name at the matching position; kinds from 16 up read "unknown".
  static const char* const kNames[] = {"number", "string", "array", "ptr",   "vec3",  "undefined", "struct",   "int32",
                                       "vec4",   "vec44",  "int64", "accessor", "null", "bool",      "iterator", "ref"};
  const char* name = kind < 16 ? kNames[kind] : "unknown";
  // Method values share VALUE_OBJECT with structs, so the table alone would call them "struct".
  if (kind == VALUE_OBJECT && v->m_pObj && v->m_pObj->m_kind == OBJECT_KIND_SCRIPTREF) name = "method";
  RValue_Destroy(&r);
  SetConstStringValue(&r, name);
}

// The class name shown for a struct: prefixes of compiled constructors removed.
const char* StructClassName(const ZQObjectBase* o) {
  // The prototype's class name goes before the object's own, because a struct made by a
  // constructor carries the name on its prototype.
  const char* name = o->m_pPrototype && o->m_pPrototype->m_className ? o->m_pPrototype->m_className : o->m_className;
  if (!name) return o == g_pGlobal ? "global" : "<unknown>";
  static const char kPrefix[] = "kfl_Script_";
  // The size of the array includes the terminator, hence the minus one: 11 characters are skipped
  // and "kfl_Script_Vector2" becomes "Vector2".
  if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) == 0) name += sizeof kPrefix - 1;
  // Runs after the prefix is gone, so "kfl_Script____struct___7" is also shown as "struct".
  if (std::strncmp(name, "___struct___", 12) == 0) return "struct";
  return name;
}

// Values that are not objects, and object kinds outside the switch, leave r as the caller set it
// instead of raising an error.
void F_Instanceof(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 1) {
    ReportRuntimeError("too many arguments to instanceof");
    return;
  }
  ZQObjectBase* o = ObjectOf(&args[0]);
  if (!o) return;
  const char* name = nullptr;
  switch (o->m_kind) {
    case OBJECT_KIND_PLAIN: name = StructClassName(o); break;
    case OBJECT_KIND_INSTANCE: name = "instance"; break;
    case OBJECT_KIND_ACCESSOR: name = "accessor"; break;
    case OBJECT_KIND_SCRIPTREF: name = "function"; break;
    case OBJECT_KIND_WEAKREF: name = "weakref"; break;
    default: return;
  }
  RValue_Destroy(&r);
  RValue_SetString(&r, name);
}

// The script a method value refers to, or null.
CScript* ScriptOfMethod(const CScriptRef* m) {
  // The compiled function decides when there is one. Otherwise the callee index is used, and an
  // index below kScriptBase is a built-in, which has no script.
  if (m->m_pFunction) return Script_FindByFunction(m->m_pFunction);
  if (RValue_GetKind(&m->m_callee) == VALUE_INT32 && m->m_callee.m_i32 >= kScriptBase)
    return Script_GetByIndex(m->m_callee.m_i32 - kScriptBase);
  return nullptr;
}

// The name is_instanceof compares with; null for none.
const char* TargetName(const RValue* v) {
  // A method value that wraps a built-in has no script and so yields null, which makes
  // is_instanceof answer false.
  if (RValue_GetKind(v) == VALUE_OBJECT) {
    CScriptRef* m = MethodOf(v);
    CScript* s = m ? ScriptOfMethod(m) : nullptr;
    return s ? s->m_name : nullptr;
  }
  int32_t index = RValueToInt32(v);
  // Both patterns are refused before any table lookup; F_Method refuses the same two.
  if (index == -1 || (index & 0x01000000)) return nullptr;
  // Order of the ranges matters: built-in indices are tried first, then offset script indices, and
  // what remains is looked up as a code index.
  if (index >= 0 && index < Function_Count()) return Function_Entry(index)->name;
  CScript* s = index >= kScriptBase ? Script_GetByIndex(index - kScriptBase) : Script_FindByCodeIndex(index);
  return s ? s->m_name : nullptr;
}

// The prefix is removed from both sides, so "kfl_Script_Vector2" matches "Vector2" whichever side
// carries it. A null name matches nothing, not even another null.
bool SameName(const char* a, const char* b) {
  if (!a || !b) return false;
  static const char kPrefix[] = "kfl_Script_";
  auto strip = [](const char* n) { return std::strncmp(n, kPrefix, sizeof kPrefix - 1) == 0 ? n + sizeof kPrefix - 1 : n; };
  return std::strcmp(strip(a), strip(b)) == 0;
}

void F_IsInstanceof(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  // Sets the answer to false first, so the early returns below need not write r.
  RValue_ResultBool(r, false);
  const char* target = TargetName(&args[1]);
  ZQObjectBase* o = ObjectOf(&args[0]);
  if (!target || !o) return;
  switch (o->m_kind) {
    case OBJECT_KIND_PLAIN:
      // The walk starts at the prototype, so the object's own class name is not compared. Each
      // further link is a parent, which lets a child match the constructor it derives from.
      for (ZQObjectBase* p = o->m_pPrototype; p; p = p->m_pPrototype)
        if (SameName(p->m_className, target)) {
          RValue_ResultBool(r, true);
          return;
        }
      return;
    // The fixed kinds answer to the same words that instanceof gives for them, compared exactly
    // and without prefix removal.
    case OBJECT_KIND_ACCESSOR: RValue_ResultBool(r, std::strcmp(target, "accessor") == 0); return;
    case OBJECT_KIND_SCRIPTREF: RValue_ResultBool(r, std::strcmp(target, "function") == 0); return;
    case OBJECT_KIND_WEAKREF: RValue_ResultBool(r, std::strcmp(target, "weakref") == 0); return;
    case OBJECT_KIND_INSTANCE:
      // Instances are matched by their object's name, not by a class name. Without a directory the
      // answer stays false.
      if (IInstanceDirectory* dir = Script_GetInstanceDirectory()) {
        const char* objectName = dir->ObjectName(dir->InstanceObjectIndex(o));
        RValue_ResultBool(r, objectName && std::strcmp(objectName, target) == 0);
      }
      return;
    default: return;
  }
}

void F_Real(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_Destroy(&r);
  // A value that is already real is taken as it is; other kinds go through the conversion.
  RValue_SetReal(&r, RValue_GetKind(&args[0]) == VALUE_REAL ? args[0].m_real : RValueToReal(&args[0]));
}
void F_Bool(RValue& r, CInstance*, CInstance*, int, RValue* args) { RValue_ResultBool(r, RValueToBool(&args[0])); }
void F_Int64(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  // Converted before r is released and refilled.
  int64_t n = RValueToInt64(&args[0]);
  RValue_Destroy(&r);
  r.m_i64 = n;
  r.m_flags = 0;
  r.m_kind = VALUE_INT64;
}
void F_Ptr(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int64_t p = RValueToPtr(&args[0]);
  RValue_Destroy(&r);
  r.m_i64 = p;
  r.m_flags = 0;
  r.m_kind = VALUE_PTR;
}

// Overwrites m_boundSelf without releasing it, so m must be a newly made method with nothing bound
// yet. The write barrier tells the collector about the new link from m to self; self must not be
// null.
void Bind(CScriptRef* m, ZQObjectBase* self) {
  m->m_boundSelf.m_pObj = self;
  m->m_boundSelf.m_flags = 0;
  m->m_boundSelf.m_kind = VALUE_OBJECT;
  GC_WriteBarrier(m, self);
}

// Works in two steps: the first argument gives the object to bind, or null for an unbound method,
// and the second gives the function, as a method value or an index. Only unbound methods made from
// an index go through MethodCache.
void F_Method(RValue& r, CInstance* self, CInstance* other, int, RValue* args) {
  ZQObjectBase* bound = nullptr;
  const RValue* context = &args[0];
  if (RValue_GetKind(context) == VALUE_OBJECT) {
    bound = context->m_pObj;
  } else if (RValue_GetKind(context) != VALUE_UNDEFINED) {
    int32_t target = RValueToInt32(context);
    // Undefined and -16 both leave bound null, which means unbound, not an error. -5 picks the
    // global object, and other numbers go to the target lookup.
    if (target != -16) {
      bound = target == -5 ? g_pGlobal : Target_FirstObject(Script_AsObject(self), Script_AsObject(other), target);
      if (!bound) {
        ReportRuntimeError("Unable to find instance for id %d", target);
        return;
      }
    }
  }
  const RValue* function = &args[1];
  if (RValue_GetKind(function) == VALUE_OBJECT) {
    CScriptRef* m = MethodOf(function);
    // An object that is not a method value leaves r untouched.
    if (!m) return;
    if (!m->m_pFunction && RValue_GetKind(&m->m_callee) != VALUE_INT32) {
      SetObject(r, m);  // nothing to rebind from: the function object itself
      return;
    }
    // The source method is not changed: a new one is made from its function or its callee index,
    // so existing holders keep their binding.
    if (m->m_pFunction) {
      MakeMethodValue(&r, m->m_pFunction, reinterpret_cast<CInstance*>(bound));
    } else {
      if (!Script_MakeMethodFromIndex(&r, m->m_callee.m_i32)) return;
      // If bound is null the new method stays as Script_MakeMethodFromIndex left it.
      if (bound) Bind(static_cast<CScriptRef*>(r.m_pObj), bound);
    }
    return;
  }
  int32_t index = RValueToInt32(function);
  // A bound method must not be shared, since its self is stored in the method object. Unbound ones
  // made from the same index can be one object, and scripts then see them as equal.
  if (!bound) {
    auto it = MethodCache().find(index);
    if (it != MethodCache().end()) {
      SetObject(r, it->second);
      return;
    }
  }
  if (index == -1 || (index & 0x01000000)) return;
  if (!Script_MakeMethodFromIndex(&r, index)) return;  // names nothing: undefined
  if (bound) {
    Bind(static_cast<CScriptRef*>(r.m_pObj), bound);
    return;
  }
  // Reached only for an unbound index that resolved, so failed lookups are not remembered.
  MethodCache().emplace(index, r.m_pObj);
  // The map holds a bare pointer the collector does not know of; without the root the object could
  // be collected while still cached. MethodCache_Forget removes it.
  GC_AddRoot(r.m_pObj);
}

// Calls a method with arguments taken from an array slice. Optional arguments 2 and 3 are the
// offset and the length; a negative offset counts from the end and a negative length walks
// backwards. With [1, 2, 3], offset 1 passes 2, 3, while offset -1 with length -2 passes 3, 2.
void F_MethodCall(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (argc < 2) return;
  if (RValue_GetKind(&args[1]) != VALUE_ARRAY || !args[1].m_pArray) {
    ReportRuntimeError("method_call : argument 1 must be an array");
    return;
  }
  RefArray* a = args[1].m_pArray;
  int32_t L = a->m_length;
  int32_t o = argc > 2 ? ArgGetInt32(args, 2) : 0;
  int32_t l = argc > 3 ? ArgGetInt32(args, 3) : L;
  // Worked in 64 bits so that extreme offsets and lengths cannot overflow. Offsets before the
  // start become 0 and those past the end become L, for example -5 with three items gives 0.
  int64_t s = o < 0 ? std::max<int64_t>(static_cast<int64_t>(o) + L, 0) : o;
  if (s > L) s = L;
  int64_t n;
  int step = 1;
  if (l >= 0) {
    n = std::min<int64_t>(l, L - s);
  } else {
    step = -1;
    n = std::min<int64_t>(-static_cast<int64_t>(l), s + 1);
    // Walking back from the end, the place past the last item uses up one step. With three items,
    // offset 3 and length -2, n is first 2, then s becomes 2 and n becomes 1, so only the last
    // item is passed. For an empty array n falls to 0 and nothing is read.
    if (s == L && n > 0) {
      --s;
      --n;
    }
  }
  if (n < 0) n = 0;
  // argv points at the array's own elements, not at copies, so a second value of the array is kept
  // for the length of the call.
  RValueHolder keep;
  RValue_CopyConstruct(keep.Get(), &args[1]);
  std::vector<RValue*> argv(static_cast<size_t>(n));
  for (int64_t k = 0; k < n; ++k) argv[static_cast<size_t>(k)] = a->At(static_cast<int32_t>(s + k * step));
  CallMethodValue(self, other, &r, static_cast<int>(n), &args[0], argv.data());
}

// Tries the compiled function, then the stored callee index, then the native entry, and gives -1
// if nothing fits. The searches run from the end, so among entries sharing a function the highest
// index wins.
int32_t FunctionIndexOf(const CScriptRef* m) {
  if (m->m_pFunction) {
    for (int32_t i = Script_GetCount() - 1; i >= 0; --i) {
      CScript* s = Script_GetByIndex(i);
      // Adds the offset back, so the result can be passed to method again.
      if (s && s->m_pCompiled && s->m_pCompiled->m_script == m->m_pFunction) return i + kScriptBase;
    }
    return -1;
  }
  // Returned as stored; for a script it already includes kScriptBase.
  if (RValue_GetKind(&m->m_callee) == VALUE_INT32) return m->m_callee.m_i32;
  if (m->m_pNativeEntry) {
    for (int32_t i = Function_Count() - 1; i >= 0; --i)
      if (Function_Entry(i)->function == m->m_pNativeEntry) return i;
  }
  return -1;
}

void F_MethodGetIndex(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  CScriptRef* m = MethodOf(&args[0]);
  if (!m) return;
  RValue_Destroy(&r);
  // A method whose function is found nowhere gives -1, whereas a value that is no method leaves r
  // untouched.
  RValue_SetReal(&r, FunctionIndexOf(m));
}

void F_MethodGetSelf(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  CScriptRef* m = MethodOf(&args[0]);
  if (!m || RValue_GetKind(&m->m_boundSelf) != VALUE_OBJECT || !m->m_boundSelf.m_pObj) return;
  ZQObjectBase* bound = m->m_boundSelf.m_pObj;
  // Instances are given back as their numeric id, other bound objects as the object itself.
  if (bound->m_kind == OBJECT_KIND_INSTANCE) {
    RValue_Destroy(&r);
    RValue_SetReal(&r, ScriptObject_InstanceId(bound));
    return;
  }
  SetObject(r, bound);
}

void F_WeakRefCreate(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 1) {
    ReportRuntimeError("incorrect number of arguments to weak_ref_create");
    return;
  }
  ZQObjectBase* target = ObjectOf(&args[0]);
  if (!target) {
    ReportRuntimeError("invalid argument passed to weak_ref_create");
    return;
  }
  auto* ref = new CWeakRef();
  ref->SetTarget(target);
  // The link goes both ways: the reference points to its target, and the target lists the
  // reference so that it can be reached from there.
  target->AddWeakRef(ref);
  SetObject(r, ref);
}

void F_WeakRefAlive(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 1) {
    ReportRuntimeError("incorrect number of arguments to weak_ref_alive");
    return;
  }
  ZQObjectBase* o = ObjectOf(&args[0]);
  // A value that is no weak reference leaves r untouched, so scripts can tell it from a dead
  // reference, which gives false.
  if (o && o->m_kind == OBJECT_KIND_WEAKREF) RValue_ResultBool(r, static_cast<CWeakRef*>(o)->m_pTarget != nullptr);
}

void F_WeakRefAnyAlive(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1 || argc > 3) {
    ReportRuntimeError("incorrect number of arguments to weak_ref_any_alive");
    return;
  }
  if (RValue_GetKind(&args[0]) != VALUE_ARRAY) {
    ReportRuntimeError("first argument to weak_ref_any_alive is not an array");
    return;
  }
  RefArray* a = args[0].m_pArray;
  if (!a) {
    ReportRuntimeError("array passed to weak_ref_any_alive is invalid");
    return;
  }
  int64_t L = a->m_length;
  int64_t o = argc > 1 ? ArgGetInt32(args, 1) : 0;
  int64_t l = argc > 2 ? ArgGetInt32(args, 2) : L;
  // A negative offset starts at 0 and shortens the length by the same amount: offset -1 with
  // length 3 checks the first two items.
  int64_t s = std::max<int64_t>(o, 0);
  // An empty array or an offset past the end leaves r untouched and does not answer false.
  if (s >= L) return;
  int64_t want = l + std::min<int64_t>(o, 0);
  int64_t n = s + want < L ? want : L - s;
  if (n <= 0) return;
  // r now holds a plain bool, so setting it to undefined inside the loop drops nothing that needs
  // release.
  RValue_ResultBool(r, false);
  bool alive = false;
  // Does not stop at the first live reference, because a later item that is no weak reference must
  // still turn the answer into undefined.
  for (int64_t k = 0; k < n; ++k) {
    ZQObjectBase* e = ObjectOf(a->At(static_cast<int32_t>(s + k)));
    if (!e || e->m_kind != OBJECT_KIND_WEAKREF) {
      RValue_SetUndefined(&r);
      return;
    }
    if (static_cast<CWeakRef*>(e)->m_pTarget) alive = true;
  }
  RValue_ResultBool(r, alive);
}

}  // namespace

// Accepts null and other object kinds, answering -1 for them, so callers need not check the kind
// first.
int32_t Method_GetFunctionIndex(ZQObjectBase* method) {
  if (!method || method->m_kind != OBJECT_KIND_SCRIPTREF) return -1;
  return FunctionIndexOf(static_cast<CScriptRef*>(method));
}

void MethodCache_Forget() {
  // Roots go first, while the map still has the pointers. Afterwards the next request for an index
  // makes a new method object.
  for (auto& entry : MethodCache()) GC_RemoveRoot(entry.second);
  MethodCache().clear();
}

void Builtins_Register_Types() {
  Function_Add("is_real", F_IsReal, 1);
  Function_Add("is_string", F_IsString, 1);
  Function_Add("is_array", F_IsArray, 1);
  Function_Add("is_ptr", F_IsPtr, 1);
  Function_Add("is_undefined", F_IsUndefined, 1);
  Function_Add("is_int32", F_IsInt32, 1);
  Function_Add("is_int64", F_IsInt64, 1);
  Function_Add("is_bool", F_IsBool, 1);
  Function_Add("is_numeric", F_IsNumeric, 1);
  Function_Add("is_handle", F_IsHandle, 1);
  Function_Add("is_struct", F_IsStruct, 1);
  Function_Add("is_method", F_IsMethod, 1);
  Function_Add("is_callable", F_IsCallable, 1);
  Function_Add("is_nan", F_IsNan, 1);
  Function_Add("is_infinity", F_IsInfinity, 1);
  Function_Add("typeof", F_Typeof, 1);
  Function_Add("instanceof", F_Instanceof, 1);
  Function_Add("is_instanceof", F_IsInstanceof, 2);
  Function_Add("real", F_Real, 1);
  Function_Add("bool", F_Bool, 1);
  Function_Add("int64", F_Int64, 1);
  Function_Add("ptr", F_Ptr, 1);
  Function_Add("method", F_Method, 2);
  // Registered with -1 because the argument count varies; the function checks it itself, as
  // weak_ref_any_alive does.
  Function_Add("method_call", F_MethodCall, -1);
  Function_Add("method_get_index", F_MethodGetIndex, 1);
  Function_Add("method_get_self", F_MethodGetSelf, 1);
  Function_Add("weak_ref_create", F_WeakRefCreate, 1);
  Function_Add("weak_ref_alive", F_WeakRefAlive, 1);
  Function_Add("weak_ref_any_alive", F_WeakRefAnyAlive, -1);
}
