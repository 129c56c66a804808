/*
 * Runs built-ins, extensions and method values for compiled code, and supplies that code with
 * function statics, method objects, `with` loops and small text and memory helpers. A built-in
 * called by index gets copies of its arguments; a method value goes straight to its compiled
 * function or through a slower dispatch that can also make a method from a number. Callees find
 * the result slot already released and set to undefined, so a caller must pass an initialised
 * slot. The state sits in globals without locks and belongs to the main thread. The instance
 * directory and the generic invoker are set from outside, and the paths that need them visit
 * nothing or report an error until then.
 */
#include "script/ScriptCall.h"

#include <alloca.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/BuiltinName.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/containers/HashMap.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RValueSlots.h"
#include "runtime/values/RefTypes.h"
#include "runtime/RuntimeHooks.h"
#include "runtime/objects/ScriptObject.h"
#include "script/Code.h"
#include "script/CompiledCode.h"
#include "script/FunctionTable.h"
#include "script/InstanceDirectory.h"
#include "script/Profiler.h"
#include "script/RuntimeError.h"

const RValue g_ScriptUndefinedArgument = {{0}, 0, VALUE_UNDEFINED};
// Goes up whenever the statics table is dropped, so code that kept an answer together with this
// number can tell that it dates from an earlier table.
uint32_t g_FunctionStaticsGeneration = 1;

namespace {

constexpr const char* kNotAMethod = "argument is not a method, unable to call";

// Answers of GetFunctionStatics, keyed by the index less kScriptIndexBase. Null answers are kept
// too.
CHashMap<int32_t, ZQObjectBase*>* g_statics = nullptr;
int32_t g_memberCount = 0;
// While this is null, a method value with neither a compiled function nor a built-in callee ends
// in an error.
GenericMethodInvoker g_genericInvoker = nullptr;
IInstanceDirectory* g_directory = nullptr;

// The running built-in, restored on every exit.
class CCurrentBuiltinScope {
 public:
  // The old entry and name are saved before the new ones are in force. When built-in A calls a
  // method that runs built-in B, A is the current one again after B returns or throws.
  explicit CCurrentBuiltinScope(const BuiltinFunctionEntry* entry)
      : m_saved(g_pCurrentBuiltin), m_savedName(ArgGet_SetCurrentName(entry->name)) {
    g_pCurrentBuiltin = entry;
  }
  ~CCurrentBuiltinScope() {
    g_pCurrentBuiltin = m_saved;
    ArgGet_SetCurrentName(m_savedName);
  }
  CCurrentBuiltinScope(const CCurrentBuiltinScope&) = delete;
  CCurrentBuiltinScope& operator=(const CCurrentBuiltinScope&) = delete;

 private:
  const BuiltinFunctionEntry* m_saved;
  const char* m_savedName;
};

// Statics of a function: a struct whose prototype is the standard Object prototype.
ZQObjectBase* MakeStatics() {
  ZQObjectBase* s = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  s->m_className = "[[Method]]";
  ZQObjectBase::SetPrototype(s, ZQObject_StandardObjectPrototype());
  // Scripts, codes and the table hold this struct by plain pointer, so it is registered as a root
  // to keep the collector from taking it.
  GC_AddRoot(s);
  return s;
}

// Creates the struct on first use and names it after the script; an existing one is returned as it
// is.
ZQObjectBase* ScriptStatics(CScript* script) {
  if (!script->m_pStatics) {
    script->m_pStatics = MakeStatics();
    ZQObjectBase::SetClassName(script->m_pStatics, script->m_name);
  }
  return script->m_pStatics;
}

CScriptRef* NewScriptRef(RValue* out) {
  // The slot's old value is released before it is overwritten, so `out` must be initialised. The
  // returned pointer is for filling in the method; the slot holds the object.
  RValue_Destroy(out);
  auto* ref = new CScriptRef();
  out->m_pObj = ref;
  out->m_flags = 0;
  out->m_kind = VALUE_OBJECT;
  return ref;
}

bool IsValidCallableIndex(int64_t index) {
  if (index < 0) return false;
  if (index < Function_Count()) return true;
  // The upper bound is tested before the cast. Without it, 4294967296 plus a script's index would
  // be cut down to that index and pass as the script.
  return index >= kScriptIndexBase && index <= INT32_MAX && Script_Exists(static_cast<int32_t>(index));
}

// Built-in reached through a method value: the built-in gets copies holding their own references.
void CallBuiltinWithCopies(int32_t index, CInstance* self, CInstance* other, RValue* result, int argc, RValue** args) {
  const BuiltinFunctionEntry* entry = Function_Entry(index);
  if (!entry) {
    ReportRuntimeError(kNotAMethod);
    return;
  }
  auto* copies = static_cast<RValue*>(alloca(sizeof(RValue) * static_cast<size_t>(argc > 0 ? argc : 1)));
  for (int i = 0; i < argc; ++i) RValue_Copy(&copies[i], args[i]);
  // A destructor does the release because a built-in may leave by a thrown error. It is declared
  // before the scope below, so the running built-in is put back first and the copies go
  // afterwards.
  struct Release {
    RValue* v;
    int n;
    ~Release() {
      for (int i = 0; i < n; ++i) RValue_Destroy(&v[i]);
    }
  } release{copies, argc};
  CCurrentBuiltinScope scope(entry);
  entry->function(*result, self, other, argc, copies);
}

// Every method-value call: the result preset, and the self it runs with (the bound one, else
// the caller's).
inline CInstance* PrepareRefCall(const CScriptRef* ref, CInstance* self, RValue* result) {
  RValue_Destroy(result);
  RValue_SetUndefined(result);
  return ref->m_boundSelf.m_kind == VALUE_OBJECT ? Script_AsInstance(ref->m_boundSelf.m_pObj) : self;
}

// A method value of a compiled function.
inline void CallCompiledRef(const CScriptRef* ref, CInstance* self, CInstance* other, RValue* result, int argc,
                            RValue** args) {
  // The arguments are passed on as they are: the function works on the caller's own values, not on
  // copies.
  CInstance* callSelf = PrepareRefCall(ref, self, result);
  ref->m_pFunction(callSelf, other, result, argc, args);
}

// Chooses by what the method carries: a compiled function first, then a callee number below
// kScriptIndexBase as a built-in, and the generic invoker for the rest.
void CallScriptRef(CScriptRef* ref, CInstance* self, CInstance* other, RValue* result, int argc, RValue** args) {
  if (ref->m_pFunction) {
    CallCompiledRef(ref, self, other, result, argc, args);
    return;
  }
  CInstance* callSelf = PrepareRefCall(ref, self, result);
  if (RValue_GetKind(&ref->m_callee) == VALUE_INT32 && ref->m_callee.m_i32 >= 0 && ref->m_callee.m_i32 < kScriptIndexBase) {
    CallBuiltinWithCopies(ref->m_callee.m_i32, callSelf, other, result, argc, args);
    return;
  }
  if (!g_genericInvoker) {
    ReportRuntimeError(kNotAMethod);
    return;
  }
  auto* copies = static_cast<RValue*>(alloca(sizeof(RValue) * static_cast<size_t>(argc > 0 ? argc : 1)));
  // The storage from alloca is raw, so each slot is constructed and no old value is released. At
  // least one slot is reserved even when there are no arguments.
  for (int i = 0; i < argc; ++i) RValue_CopyConstruct(&copies[i], args[i]);
  struct Release {
    RValue* v;
    int n;
    ~Release() {
      for (int i = 0; i < n; ++i) RValue_Destroy(&v[i]);
    }
  } release{copies, argc};
  // The invoker gets the caller's self, not callSelf; a bound self still reaches it through the
  // ref.
  g_genericInvoker(ref, self, other, result, argc, copies);
}

// The object is both self and other, no arguments are passed, and the result is dropped with its
// holder.
void MethodCallerHook(ZQObjectBase* self, const RValue* method) {
  RValueHolder result;
  CallMethodValue(Script_AsInstance(self), Script_AsInstance(self), result.Get(), 0, method, nullptr);
}

bool CallableQuery(int64_t index) { return IsValidCallableIndex(index); }

// The fraction is cut off by the cast, so 3.9 asks for index 3. A failed lookup leaves undefined
// instead of the slot's old value.
void MethodMakerHook(RValue* out, double index) {
  if (!Script_MakeMethodFromIndex(out, static_cast<int32_t>(index))) {
    RValue_Destroy(out);
    RValue_SetUndefined(out);
  }
}

// The ordered set of an object-index `with`: appending an instance already there moves it last.
struct OrderedSet {
  // In order of appending. A moved instance leaves a null behind, so the stored positions of the
  // others stay right.
  std::vector<ZQObjectBase*> order;
  CHashMap<ZQObjectBase*, int32_t> position{64};
  int32_t objectIndex = -1;
  bool testObject = false;

  void Clear() {
    order.clear();
    position.Init(64);
  }
  static bool Append(void* user, ZQObjectBase* inst) {
    auto* set = static_cast<OrderedSet*>(user);
    // A non-zero result under this mask means that the instance is left out, whatever the mask's
    // name suggests.
    if ((g_directory->InstanceFlags(inst) & kInstanceAliveMask) != 0) return true;
    // Needed for the lists of changed instances, which are not limited to the wanted object.
    if (set->testObject && !g_directory->ObjectIsA(g_directory->InstanceObjectIndex(inst), set->objectIndex)) return true;
    // Appending A, B, A gives the order null, B, A, with position 2 for A.
    if (int32_t* at = set->position.FindValue(inst)) set->order[static_cast<size_t>(*at)] = nullptr;
    set->position.Insert(inst, static_cast<int32_t>(set->order.size()));
    set->order.push_back(inst);
    return true;
  }
};
// Kept between loops and filled only while one is being set up. The visits are copied into the
// iterator's own list, so a nested `with` can use the same set.
OrderedSet* g_withSet = nullptr;

// Visit list for the members in order; they are visited from the last back to the first.
int32_t StartVisits(WithIterator* it, CInstance** self, const std::vector<ZQObjectBase*>& members) {
  size_t n = 0;
  // Places left by moved instances are not counted, so the list has exactly one slot per visit:
  // the null takes the slot that the last member does not need.
  for (ZQObjectBase* m : members)
    if (m) ++n;
  if (n == 0) return 0;
  it->m_pList = static_cast<CInstance**>(MemAlloc(sizeof(CInstance*) * n, "Files/Code/VM_Exec", __LINE__, false));
  // Nothing has been changed yet, so a failed allocation looks like a loop without members.
  if (!it->m_pList) return 0;
  it->m_pList[0] = nullptr;
  size_t k = 1;
  ZQObjectBase* last = nullptr;
  for (ZQObjectBase* m : members) {
    if (!m) continue;
    if (last) it->m_pList[k++] = Script_AsInstance(last);
    last = m;
  }
  *self = Script_AsInstance(last);
  it->m_pCursor = it->m_pList + k;
  return static_cast<int32_t>(n);
}

// The list holds only the closing null: the object is visited through self at once, and the first
// step ends the loop.
int32_t VisitOne(WithIterator* it, CInstance** self, CInstance* object) {
  it->m_pList = static_cast<CInstance**>(MemAlloc(sizeof(CInstance*), "Files/Code/VM_Exec", __LINE__, false));
  if (!it->m_pList) return 0;
  it->m_pList[0] = nullptr;
  it->m_pCursor = it->m_pList + 1;
  *self = object;
  return 1;
}

}  // namespace

void Script_SetInstanceDirectory(IInstanceDirectory* directory) { g_directory = directory; }
IInstanceDirectory* Script_GetInstanceDirectory() { return g_directory; }

// ---------------------------------------------------------------- calls

namespace {
// Runs a built-in over its argument copies, with the running built-in and the profiler section
// set around it.
[[gnu::always_inline]] inline void RunBuiltin(const BuiltinFunctionEntry* entry, int index, CInstance* self,
                                              CInstance* other, RValue* result, int argc, RValue* copies) {
  RValue_Destroy(result);
  RValue_SetUndefined(result);
  CCurrentBuiltinScope scope(entry);
  // Compiled code's built-in calls are sections as the interpreter's are: one flag test when off.
  const ProfilerSectionScope profile(kProfileBuiltin, static_cast<uint32_t>(index));
  entry->function(*result, self, other, argc, copies);
}

// The copies a call made at run time (script_execute, a method value of a built-in) brings up to
// a fixed-count built-in's count: the missing ones arrive undefined, so the built-in reports them
// instead of reading past the array. The copies are shallow, made in raw storage: each slot is
// stored once, and none past `slots`.
[[gnu::always_inline]] inline void CopyArguments(RValue* copies, int argc, int slots, RValue** args) {
  // These copies hold no reference of their own and are not destroyed after the call, so the
  // caller's arguments must stay alive until it returns.
  for (int i = 0; i < argc; ++i) RValue_CopyInto(copies + i, *args[i]);
  if (slots <= argc) [[likely]]
    return;
  // With one argument and three slots, slots 1 and 2 become undefined. A negative count starts at
  // 0 instead of writing before the array.
  for (int i = argc < 0 ? 0 : argc; i < slots; ++i) RValue_UndefinedInto(copies + i);
}

// Extensions, profiled calls and calls of more arguments than the common path holds on its stack.
[[gnu::noinline]] RValue* CallBuiltinOther(CInstance* self, CInstance* other, RValue* result, int argc, int index,
                                           RValue** args) {
  if (index >= kExtensionIndexBase) {
    auto* copies = static_cast<RValue*>(alloca(sizeof(RValue) * static_cast<size_t>(argc > 0 ? argc : 1)));
    // No slots are added here: an extension gets exactly the arguments of the call.
    CopyArguments(copies, argc, argc, args);
    RValue_Destroy(result);
    RValue_SetUndefined(result);
    Function_CallExtension(self, other, index - kExtensionIndexBase, argc, copies, result);
    return result;
  }
  const BuiltinFunctionEntry* entry = &FunctionTableDetail::g_entries[index];
  // Two arguments to a built-in of four give four slots, but the built-in is still told that it
  // got two. A count below the number passed takes nothing away.
  const int slots = argc > entry->argCount ? argc : entry->argCount;
  auto* copies = static_cast<RValue*>(alloca(sizeof(RValue) * static_cast<size_t>(slots > 0 ? slots : 1)));
  CopyArguments(copies, argc, slots, args);
  RunBuiltin(entry, index, self, other, result, argc, copies);
  return result;
}

// Arguments the common path copies into a fixed array (no stack frame of a variable size).
constexpr int kStackArguments = 8;
}  // namespace

// The index has to be valid on entry: the range check exists only in debug builds, and elsewhere
// the table is read without one.
RValue* CallBuiltinByIndex(CInstance* self, CInstance* other, RValue* result, int argc, int index, RValue** args) {
#ifndef NDEBUG
  if (index < 0 || (index >= FunctionTableDetail::g_count && index < kExtensionIndexBase)) {
    ReportRuntimeError("CallBuiltinByIndex :: built-in index %d is out of range (%d built-ins)", index,
                       FunctionTableDetail::g_count);
    return result;
  }
#endif
  // Profiled calls take the other path too: this one then calls nothing but the built-in, and
  // keeps no registers of its caller's across another call.
  if (index >= kExtensionIndexBase || argc > kStackArguments || Profiler_IsActive()) [[unlikely]]
    return CallBuiltinOther(self, other, result, argc, index, args);
  const BuiltinFunctionEntry* entry = &FunctionTableDetail::g_entries[index];
  const int slots = argc > entry->argCount ? argc : entry->argCount;
  // The count of the built-in can pass the limit even when the arguments do not: three arguments
  // to a built-in of ten need ten slots.
  if (slots > kStackArguments) [[unlikely]]
    return CallBuiltinOther(self, other, result, argc, index, args);
  RValueSlots<kStackArguments> copies;
  CopyArguments(copies.Data(), argc, slots, args);
  RValue_Destroy(result);
  RValue_SetUndefined(result);
  CCurrentBuiltinScope scope(entry);
  entry->function(*result, self, other, argc, copies.Data());
  return result;
}

namespace {
// Every method value but a compiled function's, and every error.
[[gnu::noinline]] RValue* CallMethodValueOther(CInstance* self, CInstance* other, RValue* result, int argc,
                                               const RValue* method, RValue** args) {
  if (!method) {
    ReportRuntimeError(kNotAMethod);
    return result;
  }
  const uint32_t kind = RValue_GetKind(method);
  switch (kind) {
    case VALUE_REF:
      // The upper half of a reference holds its type. Only a script reference goes on to the
      // number cases, which take the index from it.
      if (static_cast<uint32_t>(method->m_i64 >> 32) != kRefScript) {
        ReportRuntimeError(kNotAMethod);
        return result;
      }
      [[fallthrough]];
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
      const int32_t index = RValueToInt32(method);
      if (!IsValidCallableIndex(index)) {
        // Once a game is loaded this first report throws, so the second is reached only when
        // errors do not throw.
        ReportRuntimeError("attempting to call invalid function with script index %d", index);
        ReportRuntimeError(kNotAMethod);
        return result;
      }
      // The holder keeps the temporary method alive during the call and releases it even when the
      // call throws.
      RValueHolder bound;
      if (!Script_MakeMethodFromIndex(bound.Get(), index)) {
        ReportRuntimeError(kNotAMethod);
        return result;
      }
      CallScriptRef(static_cast<CScriptRef*>(bound->m_pObj), self, other, result, argc, args);
      return result;
    }
    case VALUE_OBJECT:
      if (method->m_pObj && method->m_pObj->m_kind == OBJECT_KIND_SCRIPTREF) {
        CallScriptRef(static_cast<CScriptRef*>(method->m_pObj), self, other, result, argc, args);
        return result;
      }
      ReportRuntimeError(kNotAMethod);
      return result;
    default:
      ReportRuntimeError(kNotAMethod);
      return result;
  }
}
}  // namespace

RValue* CallMethodValue(CInstance* self, CInstance* other, RValue* result, int argc, const RValue* method, RValue** args) {
  // The common call, a method value of a compiled function, without the general dispatch.
  if (method && RValue_GetKind(method) == VALUE_OBJECT && method->m_pObj &&
      method->m_pObj->m_kind == OBJECT_KIND_SCRIPTREF) {
    const auto* ref = static_cast<const CScriptRef*>(method->m_pObj);
    // Without a compiled function the method may still stand for a built-in or need the generic
    // invoker, which the slower path decides.
    if (ref->m_pFunction) {
      CallCompiledRef(ref, self, other, result, argc, args);
      return result;
    }
  }
  return CallMethodValueOther(self, other, result, argc, method, args);
}

// ---------------------------------------------------------------- statics

ZQObjectBase* GetFunctionStatics(int32_t index) {
  // Indices below the script range, built-ins among them, have no statics.
  if (index < kScriptIndexBase) return nullptr;
  const int32_t key = index - kScriptIndexBase;
  if (!g_statics) g_statics = new CHashMap<int32_t, ZQObjectBase*>(8);
  // A stored null counts as a hit: an index found nowhere stays without statics until
  // Script_ForgetStatics.
  if (ZQObjectBase** hit = g_statics->FindValue(key)) return *hit;
  ZQObjectBase* answer = nullptr;
  if (CScript* script = Script_GetByIndex(key)) {
    if (!script->m_pStatics) script->m_pStatics = MakeStatics();
    answer = script->m_pStatics;
  } else {
    // No script has this index, so the list of code objects is walked for it. The answer is stored
    // below, and the walk is not repeated for the same index.
    for (CCode* code = Code_FirstObject(); code; code = code->m_pNext) {
      if (code->m_index != key) continue;
      if (!code->m_pStatics) code->m_pStatics = MakeStatics();
      answer = code->m_pStatics;
      break;
    }
  }
  g_statics->Insert(key, answer);
  return answer;
}

// Drops only the table. The structs stay with their scripts and codes, and the next lookup finds
// the same ones there.
void Script_ForgetStatics() {
  delete g_statics;
  g_statics = nullptr;
  ++g_FunctionStaticsGeneration;
}

// ---------------------------------------------------------------- method values and structs

void MakeMethodValue(RValue* out, ScriptFunction function, CInstance* boundSelf) {
  CScriptRef* ref = NewScriptRef(out);
  if (ZQObjectBase* bound = Script_AsObject(boundSelf)) {
    ref->m_boundSelf.m_pObj = bound;
    ref->m_boundSelf.m_flags = 0;
    ref->m_boundSelf.m_kind = VALUE_OBJECT;
    // The collector must be told of a reference stored into an object that it already manages.
    GC_WriteBarrier(ref, bound);
  }
  ref->m_pFunction = function;
  CScript* script = Script_FindByFunction(function);
  // A function that belongs to no script still gives a callable method, but one without statics
  // and without the constructor mark.
  if (!script) return;
  // A negative code index is what marks a constructor here.
  if (script->m_codeIndex < 0) ref->m_flags |= kObjConstructor;
  ZQObjectBase* statics = ScriptStatics(script);
  // The same struct is the prototype for what the function constructs and the prototype of the
  // method itself, so statics are found through both.
  ref->m_pConstructPrototype = statics;
  ref->m_pHasInstance = FunctionObject_HasInstance;
  ZQObjectBase::SetPrototype(ref, statics);
}

void Script_MakeBuiltinMethod(RValue* out, int32_t builtinIndex) {
  CScriptRef* ref = NewScriptRef(out);
  ref->m_callee.m_i32 = builtinIndex;
  ref->m_callee.m_flags = 0;
  // The integer kind together with an index below kScriptIndexBase is what CallScriptRef tests to
  // take the built-in path.
  ref->m_callee.m_kind = VALUE_INT32;
}

bool Script_MakeMethodFromIndex(RValue* out, int32_t index) {
  // On failure `out` is left as it was; a caller that needs undefined must set it.
  if (!IsValidCallableIndex(index)) return false;
  if (index < kScriptIndexBase) {
    Script_MakeBuiltinMethod(out, index);
    return true;
  }
  CScript* script = Script_GetByIndex(index - kScriptIndexBase);
  // A compiled body is preferred, since such a method is called directly. Without one the method
  // keeps only its index, and its call goes to the generic invoker.
  if (script->m_pCompiled && script->m_pCompiled->m_script) {
    MakeMethodValue(out, script->m_pCompiled->m_script, nullptr);
    return true;
  }
  CScriptRef* ref = NewScriptRef(out);
  ref->m_callee.m_i32 = index;
  ref->m_callee.m_flags = 0;
  ref->m_callee.m_kind = VALUE_INT32;
  if (script->m_codeIndex < 0) ref->m_flags |= kObjConstructor;
  ZQObjectBase* statics = ScriptStatics(script);
  ref->m_pConstructPrototype = statics;
  ref->m_pHasInstance = FunctionObject_HasInstance;
  ZQObjectBase::SetPrototype(ref, statics);
  return true;
}

// The slot holds the new struct and the returned pointer is the same object, so it must not be
// used once the slot is overwritten, unless something else holds the struct.
ZQObjectBase* RValue_CreateStruct(RValue* out) {
  RValue_Destroy(out);
  ZQObjectBase* s = ZQObjectBase_Alloc(g_memberCount, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  out->m_pObj = s;
  out->m_flags = 0;
  out->m_kind = VALUE_OBJECT;
  return s;
}

void RValue_CreateScriptRef(RValue* out) { NewScriptRef(out); }

void Script_SetMemberCount(int32_t count) { g_memberCount = count > 0 ? count : 0; }
void Script_SetGenericMethodInvoker(GenericMethodInvoker invoker) { g_genericInvoker = invoker; }

void Script_InstallRuntimeHooks() {
  ZQObject_SetMethodCaller(MethodCallerHook);
  ZQObject_SetCallableIndexQuery(CallableQuery);
  ArgGet_SetMethodMaker(MethodMakerHook);
}

// ---------------------------------------------------------------- with

int32_t WithIteratorInit(WithIterator* it, CInstance** self, CInstance** other, const RValue* target) {
  // Saved before the target is looked at, so WithIteratorEnd can restore both even when nothing is
  // visited. The null list makes WithIteratorNext return false in that case.
  it->m_pSavedSelf = *self;
  it->m_pSavedOther = *other;
  it->m_pList = nullptr;
  it->m_pCursor = nullptr;
  const uint32_t kind = RValue_GetKind(target);
  switch (kind) {
    case VALUE_UNDEFINED:
      // Undefined, noone and global answer -1, which a caller can tell from 0, a target that
      // simply has no members.
      return -1;
    case VALUE_OBJECT:
      if (!target->m_pObj) return 0;
      *other = it->m_pSavedSelf;
      return VisitOne(it, self, Script_AsInstance(target->m_pObj));
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
      break;
    default:
      ReportRuntimeError("invalid with reference");
      return 0;
  }
  const int32_t t = RValueToInt32(target);
  if (t == TARGET_SELF || t == -6) {
    *other = it->m_pSavedSelf;
    return VisitOne(it, self, it->m_pSavedSelf);
  }
  if (t == TARGET_OTHER) {
    *other = it->m_pSavedSelf;
    // Inside the loop the two have changed places: self is the former other, and other the former
    // self.
    return VisitOne(it, self, it->m_pSavedOther);
  }
  if (t == TARGET_NOONE || t == TARGET_GLOBAL || t == -7) return -1;
  if (t < 0 && t != TARGET_ALL) return 0;  // -8, -9 (numeric) and below
  if (!g_directory) return 0;
  if (!g_withSet) g_withSet = new OrderedSet();
  OrderedSet& set = *g_withSet;
  set.Clear();
  if (t == TARGET_ALL) {
    set.testObject = false;
    g_directory->ForEachRoomInstance(OrderedSet::Append, &set);
  } else if (t < kScriptIndexBase) {
    set.testObject = false;
    // The object's own list is taken unfiltered, then the two lists of changed instances are
    // filtered by object. One found again moves to the end and, as visits run backwards, comes
    // earlier in the loop.
    g_directory->ForEachObjectInstance(t, OrderedSet::Append, &set);
    set.testObject = true;
    set.objectIndex = t;
    g_directory->ForEachChangedObjectInstance(OrderedSet::Append, &set);
    g_directory->ForEachChangedActivationInstance(OrderedSet::Append, &set);
  } else {
    ZQObjectBase* inst = g_directory->FindInstance(t);
    // A single instance gets the same test as those collected into the set; one that fails it
    // gives an empty loop.
    if (!inst || (g_directory->InstanceFlags(inst) & kInstanceAliveMask) != 0) return 0;
    *other = it->m_pSavedSelf;
    return VisitOne(it, self, Script_AsInstance(inst));
  }
  const int32_t count = StartVisits(it, self, set.order);
  // Emptied at once, so no instance pointers wait here for the next loop.
  set.Clear();
  // With no visits both self and other stay as they were.
  if (count > 0) *other = it->m_pSavedSelf;
  return count;
}

bool WithIteratorNext(WithIterator* it, CInstance** self) {
  if (!it->m_pList) return false;
  // The cursor stands one past the next member, so it steps back before it is read. Stop at the
  // first false: after the closing null another step would leave the list.
  --it->m_pCursor;
  if (!*it->m_pCursor) return false;
  *self = *it->m_pCursor;
  return true;
}

// Call it after each loop, an empty one included, with the same variables as at the start: it
// frees the list and puts the saved self and other back.
void WithIteratorEnd(WithIterator* it, CInstance** self, CInstance** other) {
  WithIterator_Free(it);
  *self = it->m_pSavedSelf;
  *other = it->m_pSavedOther;
}

// Frees the list without touching self or other. Clearing the pointers makes a later
// WithIteratorNext return false instead of reading freed memory.
void WithIterator_Free(WithIterator* it) {
  MemFree(it->m_pList);
  it->m_pList = nullptr;
  it->m_pCursor = nullptr;
}

// ---------------------------------------------------------------- text and memory

void SetStringValue(RValue* out, const char* text) { RValue_SetString(out, text); }

char* StringDup(const char* text) { return text ? MemStrDup(text) : nullptr; }

// A null side counts as empty, but two nulls give null. Otherwise the result is a new block, even
// when one side is null, and the caller has to free it.
char* StringConcat(const char* a, const char* b) {
  if (!a && !b) return nullptr;
  if (!a) return MemStrDup(b);
  if (!b) return MemStrDup(a);
  const size_t la = std::strlen(a), lb = std::strlen(b);
  auto* out = static_cast<char*>(MemAlloc(la + lb + 1, "Files/Code/Code_Main", __LINE__, false));
  if (!out) return nullptr;
  std::memcpy(out, a, la);
  // The extra byte brings the terminator of b along.
  std::memcpy(out + la, b, lb + 1);
  return out;
}

static uint64_t g_codeAllocCount = 0;  // main thread only, as compiled code is
void* Code_Alloc(size_t size) {
  // Counted before the allocation, so a failed request is included.
  ++g_codeAllocCount;
  return MemAlloc(size, "Files/Code/Code_Main", __LINE__, false);
}
uint64_t Code_AllocCount() { return g_codeAllocCount; }
void MemFreeThunk(void* block) { MemFree(block); }

void DebugConsolePrintf(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 1023 characters and still terminated.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // The finished text goes through "%s", so a percent sign that came in with an argument is not
  // read as a format again.
  Runtime_Diagnostic("%s", buffer);
}
