// The "@@" built-ins of the language constructs, the unhandled-exception handler and the
// names kept for the runtime's test harness.
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/CallStack.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/Console.h"
#include "script/InstanceDirectory.h"
#include "script/ScriptCall.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "script/RuntimeError.h"
#include "script/ScriptException.h"
#include "script/ScriptTypes.h"

namespace {
// Members a constructor's first struct is made for.
constexpr int32_t kFirstConstructedMembers = 30;


// The flag is kept apart from the value because undefined can be thrown too; the kind of g_pending
// alone cannot tell whether something is pending.
RValue g_pending = {{0}, 0, VALUE_UNDEFINED};
bool g_pendingSet = false;
bool g_unwinding = false;
// While this holds an object, that object is registered as a root of the collector. Each place
// that replaces the value must remove the old root and add the new one.
RValue g_unhandledHandler = {{0}, 0, VALUE_UNDEFINED};
// Any hook or host function may be null. The code then falls back to native exceptions or to the
// Script_ functions, so test the pointer before each use.
VMExceptionHooks g_vm;
LanguageHost g_host;
LanguageCallFn g_caller = nullptr;

// Structs pass through here as well: the constructor call hands the new struct over as self.
CInstance* AsInstance(ZQObjectBase* object) { return reinterpret_cast<CInstance*>(object); }

// Overwrites v without releasing what it held and without a write barrier. Use it on values that
// own nothing yet, and add the barrier yourself when v lies inside a collected object.
void SetObject(RValue& v, ZQObjectBase* object) {
  v.m_kind = VALUE_OBJECT;
  v.m_flags = 0;
  v.m_pObj = object;
}

// VALUE_REF is left out although typeof calls it a number, so a reference is not taken as a
// function index.
bool IsNumberKind(uint32_t kind) {
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// Checks the kind, the pointer and the object's kind in turn, so callers need only one null test,
// even for an object value without an object.
CScriptRef* AsScriptRef(const RValue* v) {
  if (RValue_GetKind(v) != VALUE_OBJECT || !v->m_pObj || v->m_pObj->m_kind != OBJECT_KIND_SCRIPTREF) return nullptr;
  return static_cast<CScriptRef*>(v->m_pObj);
}

// The three property handlers and the prototype are set here, so structs made by literals,
// constructors and errors behave alike.
ZQObjectBase* NewStruct() {
  ZQObjectBase* s = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  s->m_getOwnProperty = JS_DefaultGetOwnProperty;
  s->m_deleteProperty = JS_DeleteProperty;
  s->m_defineOwnProperty = JS_DefineOwnProperty;
  // The prototype with its toString: a struct's text form needs it.
  ZQObjectBase::SetPrototype(s, ScriptObject_StandardObjectPrototype());
  return s;
}

// A name that gets no id is dropped silently. The owner scope has to cover both the slot lookup
// and the assignment, and the flags are set last so that they hold whatever the assignment left
// there.
void StoreMember(ZQObjectBase* object, const char* name, const RValue* value, uint32_t flags) {
  const int id = ZQObject_MemberId(name, true);
  if (id < 0) return;
  GCOwnerScope owner(object);
  RValue* slot = object->GetSlotById(id);
  RValue_Assign(slot, value);
  slot->m_flags = flags;
}

// Default call of a callable value: the call interface's method call.
void DefaultCall(RValue* result, CInstance* self, CInstance* other, const RValue* callable, int argc, RValue* args) {
  // The call interface wants pointers, the arguments come as one block. Up to 16 pointers live on
  // the stack; a call with 20 arguments allocates 20.
  RValue* pointers[16];
  RValue** argv = pointers;
  RValue** heap = nullptr;
  if (argc > 16) argv = heap = new RValue*[static_cast<size_t>(argc)];
  // Frees the heap block in a destructor because the called script can leave by a C++ exception.
  // On the stack path p is null and the delete does nothing.
  struct Free {
    RValue** p;
    ~Free() { delete[] p; }
  } freeHeap{heap};
  for (int i = 0; i < argc; ++i) argv[i] = &args[i];
  CallMethodValue(self, other, result, argc, callable, argv);
}

// The script's name without the compiled prefix, or null when there is no such script.
const char* PlainName(const char* name) {
  if (!name) return nullptr;
  // The result points into the given string, so it lives only as long as that string:
  // "kfl_Script_Vector" gives the tail "Vector".
  return std::strncmp(name, "kfl_Script_", 11) == 0 ? name + 11 : name;
}
// Takes the bare script index; callers subtract kScriptIndexBase first.
const char* ScriptName(int32_t index) {
  if (g_host.scriptName) return PlainName(g_host.scriptName(index));
  return Script_Exists(index) ? Script_GetName(index) : nullptr;
}
bool ScriptExists(int32_t index) { return g_host.scriptExists ? g_host.scriptExists(index) : Script_Exists(index); }
ZQObjectBase* ScriptStatics(int32_t index) {
  if (g_host.scriptStatics) return g_host.scriptStatics(index);
  CScript* script = Script_GetByIndex(index);
  return script ? script->m_pStatics : nullptr;
}
// Without a host, numbers from kScriptIndexBase up are instance ids, -3 is the whole room and 0
// and up is an object. Other negative numbers find nothing, so self and other must be resolved
// before this call.
ZQObjectBase* FindInstance(int32_t target) {
  if (g_host.findInstance) return g_host.findInstance(target);
  IInstanceDirectory* directory = Script_GetInstanceDirectory();
  if (!directory) return nullptr;
  if (target >= kScriptIndexBase) {
    ZQObjectBase* found = directory->FindInstance(target);
    // The mask is the same as in the walk below: an instance with any of these bits set counts as
    // not found.
    return found && (directory->InstanceFlags(found) & 0x100003u) == 0 ? found : nullptr;
  }
  struct Search {
    IInstanceDirectory* directory;
    ZQObjectBase* found;
  } search{directory, nullptr};
  // Returning true moves on to the next instance, false ends the walk. The lambda captures
  // nothing, so its state travels through the user pointer.
  auto firstAlive = [](void* user, ZQObjectBase* instance) {
    auto* s = static_cast<Search*>(user);
    if (s->directory->InstanceFlags(instance) & 0x100003u) return true;
    s->found = instance;
    return false;
  };
  if (target == -3)
    directory->ForEachRoomInstance(firstAlive, &search);
  else if (target >= 0)
    directory->ForEachObjectInstance(target, firstAlive, &search);
  return search.found;
}

// The first instance of a numeric target for the runtime's by-target built-ins
// (variable_instance_get and _set, method, ...): a number past int32 names nothing.
ZQObjectBase* ResolveTarget(int64_t target) {
  // The range is checked before narrowing, since 4295067297 would otherwise wrap to 100001 and hit
  // an unrelated instance.
  if (target < INT32_MIN || target > INT32_MAX) return nullptr;
  return FindInstance(static_cast<int32_t>(target));
}

// The constructor value of @@NewKFLObject@@ from its first argument.
bool ConstructorValue(int argc, RValue* args, RValue* out) {
  // False means there is nothing to construct with, and the caller stops at once. A value that is
  // merely no constructor still answers true and is rejected by the caller.
  if (argc < 1) return false;
  if (RValue_GetKind(&args[0]) == VALUE_OBJECT) {
    RValue_Copy(out, &args[0]);
    return true;
  }
  if (RValue_GetKind(&args[0]) == VALUE_UNSET) {
    // This call can return, for instance when the interpreter resumes in its handler, so the false
    // below is needed.
    JS_ThrowReferenceError("Trying to find a constructor which does not exist");
    return false;
  }
  const int32_t number = ArgGetInt32(args, 0);
  // A number such as kScriptIndexBase + 7 means script 7. Its method value is kept as a member of
  // the global object under the script's plain name.
  if (number >= kScriptIndexBase) {
    const char* name = ScriptName(number - kScriptIndexBase);
    ZQObjectBase* global = GC_GetGlobalObject();
    if (name && *name && global) {
      const char* plain = name;
      // Later constructions find the stored method here, so they share one function value, and
      // with it the prototype and the member hint.
      if (const RValue* slot = global->FindSlotByName(plain); slot && slot->m_kind != VALUE_UNSET) {
        RValue_Copy(out, slot);
        return true;
      }
      RValueHolder method;
      if (Script_MakeMethodFromIndex(method.Get(), number)) {
        StoreMember(global, plain, method.Get(), kRVEnumerable | kRVConfigurable | kRVWritable);
        RValue_Copy(out, method.Get());
        return true;
      }
    }
  }
  RValue_Copy(out, &args[0]);
  return true;
}

// Builds through a constructor method value (the function object's construct step).
void ConstructWith(RValue& result, ZQObjectBase* created, CScriptRef* ref, CInstance* self, int argc, RValue* args) {
  if (!(ref->m_flags & kObjConstructor)) ReportRuntimeError("target function for 'new' must be a constructor");
  // Must come before the naming step, which also names the prototype of the new struct.
  ZQObjectBase::SetPrototype(created, ref->m_pConstructPrototype);
  GCOwnerScope owner(created);
  // The call runs with the new struct as the function's bound self; the function value is
  // shared (a global constructor), so it gets back what it was bound to when the call ends.
  // The struct is a root of the collector meanwhile instead of a barrier's entry: the barrier
  // left it in the remembered table (a young struct in an older function) long after the
  // function had let go of it, so that every struct made survived the next collection.
  struct BoundSelfScope {
    CScriptRef* ref;
    RValue saved;
    bool rooted;
    // The old binding is saved before it is replaced. When the struct cannot be pushed as a root,
    // the write barrier takes over, so the collector learns of it either way.
    BoundSelfScope(CScriptRef* r, ZQObjectBase* created) : ref(r), saved(r->m_boundSelf) {
      RValue_SetUnset(&ref->m_boundSelf);
      SetObject(ref->m_boundSelf, created);
      rooted = GC_PushConstructing(created);
      if (!rooted) GC_WriteBarrier(ref, created);
    }
    // Runs on an exception too. Scopes nest: if a constructor builds another struct with the same
    // function, the inner scope puts the outer struct back. Pop only what was pushed, or the outer
    // entry would go.
    ~BoundSelfScope() {
      ref->m_boundSelf = saved;
      if (rooted) GC_PopConstructing();
      if (RValue_GetKind(&saved) == VALUE_OBJECT && saved.m_pObj) GC_WriteBarrier(ref, saved.m_pObj);
    }
  } bound(ref, created);
  // The script's own name wins; the name on the construct prototype serves only when no named
  // script belongs to the function.
  if (CScript* script = ref->m_pFunction ? Script_FindByFunction(ref->m_pFunction) : nullptr; script && script->m_name) {
    const char* name = PlainName(script->m_name);
    ZQObjectBase::SetClassName(created, name);
    if (created->m_pPrototype) created->m_pPrototype->m_className = name;
  } else if (ZQObjectBase* statics = ref->m_pConstructPrototype; statics && (statics->m_flags & kObjClassNamed)) {
    ZQObjectBase::SetClassName(created, statics->m_className);
  }
  // The first struct of a constructor gets a block of what 512 bytes hold (such a struct is
  // often the only one, a manager); the next ones what the last one ended with.
  if (ref->m_memberHint > 0)
    created->CreateMemberMap(ref->m_memberHint);
  else
    created->CreateMemberMap(0, kFirstConstructedMembers);
  // Whatever the constructor returns is dropped, since the value of the expression is the struct
  // already in result.
  RValueHolder ignored;
  RValue callable;
  SetObject(callable, ref);
  // Inside the constructor the new struct is self and the constructing instance is other.
  Language_CallValue(ignored.Get(), AsInstance(created), self, &callable, argc, args);
  // If this one ended with 12 members, the next struct's map is made for 12. An exception from the
  // call skips this line and the old hint stays.
  ref->m_memberHint = created->m_pMembers ? created->m_pMembers->Count() : 0;
  (void)result;
}

void F_NewKFLObject(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  ZQObjectBase* created = NewStruct();
  // The struct is stored before the constructor is resolved, so when that fails and returns, the
  // caller still gets an empty struct.
  SetObject(result, created);
  RValueHolder constructor;
  if (!ConstructorValue(argc, args, constructor.Get())) return;
  if (CScriptRef* ref = AsScriptRef(constructor.Get())) {
    // The first argument named the constructor; the script sees only those after it.
    ConstructWith(result, created, ref, self, argc - 1, args + 1);
    return;
  }
  ReportRuntimeError("Trying to construct something that isn't a function");
}

void F_NewKFLArray(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  RefArray* array = RefArray_Create();
  // This reference belongs to result.
  ++array->m_refCount;
  array->m_flags |= RefArray::kFlagFresh;
  result.m_kind = VALUE_ARRAY;
  result.m_flags = 0;
  result.m_pArray = array;
  // The array owner is global state, so it is put back by a destructor and survives elements whose
  // storing throws.
  struct OwnerRestore {
    ZQObjectBase* saved = g_pCurrentArrayOwner;
    ~OwnerRestore() { g_pCurrentArrayOwner = saved; }
  } restore;
  g_pCurrentArrayOwner = nullptr;
  GCOwnerScope owner(Script_AsObject(self));
  RefArray_SetNewElements(&result, args, Script_AsObject(self), argc);
}

void F_This(RValue& result, CInstance* self, CInstance*, int, RValue*) { SetObject(result, Script_AsObject(self)); }
void F_Other(RValue& result, CInstance*, CInstance* other, int, RValue*) { SetObject(result, Script_AsObject(other)); }
void F_Global(RValue& result, CInstance*, CInstance*, int, RValue*) { SetObject(result, GC_GetGlobalObject()); }
void F_Null(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result.m_bits = 0;
  result.m_flags = 0;
  result.m_kind = VALUE_NULL;
}
// An object value with a null pointer, which is a different kind from the VALUE_NULL of F_Null;
// typeof answers "object" for both.
void F_NullObject(RValue& result, CInstance*, CInstance*, int, RValue*) { SetObject(result, nullptr); }

void F_GetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  // Sets the answer for every path that finds nothing, so a missing argument or an unmatched
  // target gives null and no error.
  F_Null(result, self, other, 0, nullptr);
  if (argc < 1) return;
  if (RValue_GetKind(&args[0]) == VALUE_OBJECT) {
    RValue_Copy(&result, &args[0]);
    return;
  }
  const int32_t target = ArgGetInt32(args, 0);
  ZQObjectBase* found = nullptr;
  if (target == -1)
    found = Script_AsObject(self);
  else if (target == -2)
    found = Script_AsObject(other);
  else
    found = FindInstance(target);
  if (found) SetObject(result, found);
}

void F_NewObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  ZQObjectBase* created = NewStruct();
  SetObject(result, created);
  GCOwnerScope owner(created);
  // Arguments come as name and value pairs. A last name without a value is ignored: with 5
  // arguments two members are stored.
  for (int i = 0; i + 1 < argc; i += 2) {
    const char* name = ArgGetString(args, i);
    StoreMember(created, name ? name : "", &args[i + 1], kRVEnumerable | kRVConfigurable | kRVWritable);
  }
}

void F_NewProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  ZQObjectBase* accessor = ZQObjectBase_Alloc(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR, true);
  SetObject(result, accessor);
  for (int slot = 0; slot < 2; ++slot) {
    // The order is crossed: slot 0 takes the second argument and slot 1 the first. An argument
    // that is missing or no object leaves its slot with a null pointer.
    const int arg = slot == 0 ? 1 : 0;
    RValue& target = accessor->m_pSlots[slot];
    target.m_bits = 0;
    target.m_flags = 0;
    target.m_kind = VALUE_ACCESSOR;
    if (arg < argc && RValue_GetKind(&args[arg]) == VALUE_OBJECT) {
      target.m_pObj = args[arg].m_pObj;
      // The pointer is stored directly in a collected object, so the collector has to be told by
      // hand.
      GC_WriteBarrier(accessor, target.m_pObj);
    }
  }
}

void F_CopyStatic(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
  if (argc < 1) return;
  int32_t index = ArgGetInt32(args, 0);
  // Accepts both forms of a script number: 7 and kScriptIndexBase + 7 name the same script.
  if (index >= kScriptIndexBase) index -= kScriptIndexBase;
  ZQObjectBase* statics = ScriptStatics(index);
  ZQObjectBase* object = Script_AsObject(self);
  // The statics go behind self's prototype, not behind self, so its members stay ahead of them in
  // the lookup. If any part is missing, nothing changes.
  if (statics && object && object->m_pPrototype) ZQObjectBase::SetPrototype(object->m_pPrototype, statics);
}

void F_typeof(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const char* name = "undefined";
  if (argc >= 1) {
    const RValue* v = &args[0];
    switch (RValue_GetKind(v)) {
      case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_REF: name = "number"; break;
      case VALUE_STRING: name = "string"; break;
      case VALUE_UNDEFINED: case VALUE_UNSET: name = "undefined"; break;
      // A method value is an object here too, so it has to be told apart to answer "function".
      case VALUE_OBJECT: name = AsScriptRef(v) ? "function" : "object"; break;
      case VALUE_NULL: name = "object"; break;
      case VALUE_BOOL: name = "boolean"; break;
      default: name = "[[unknown]]"; break;
    }
  }
  RValue_ConstructString(&result, name);
}

void F_instanceof(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue unset;
  RValue_SetUnset(&unset);
  // The function comes first and the tested value second, the reverse of the written expression. A
  // missing argument counts as unset and ends in a ReferenceError.
  const RValue* function = argc >= 1 ? &args[0] : &unset;
  const RValue* value = argc >= 2 ? &args[1] : &unset;
  if (RValue_GetKind(value) == VALUE_UNSET) return JS_ThrowReferenceError("lhs of instanceof does not exist");
  if (RValue_GetKind(function) == VALUE_UNSET) return JS_ThrowReferenceError("rhs of instanceof does not exist");
  // The result becomes false before the remaining checks, so a later path that returns early
  // leaves a valid boolean.
  result.m_bits = 0;
  result.m_flags = 0;
  result.m_kind = VALUE_BOOL;
  result.m_real = 0.0;
  if (RValue_GetKind(function) != VALUE_OBJECT)
    return ReportRuntimeError("Trying to look for instances of something which isn't an object");
  if (!function->m_pObj) return;
  CScriptRef* ref = AsScriptRef(function);
  if (!ref) return ReportRuntimeError("Trying to find instances of something which isn't a function (2)");
  if (!ref->m_pHasInstance) return ReportRuntimeError("Trying to find instances of something which isn't a function (1)");
  // 1 means yes and 2 means the value is no object, which is reported; any other answer counts as
  // no.
  const int answer = ref->m_pHasInstance(ref, value);
  if (answer == 2) return ReportRuntimeError("Left-hand side of instanceof is not an object");
  result.m_real = answer == 1 ? 1.0 : 0.0;
}

void F_new(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (argc >= 1 && RValue_GetKind(&args[0]) == VALUE_OBJECT) {
    CScriptRef* ref = AsScriptRef(&args[0]);
    // Unlike @@NewKFLObject@@, this form does not turn script numbers into methods: only an object
    // value gets this far.
    if (!ref) return ReportRuntimeError("Trying to construct something that isn't a function");
    if (!(ref->m_flags & kObjConstructor))
      return ReportRuntimeError("Trying to construct something that does not have a constructor");
    GCOwnerScope owner(ref);
    ZQObjectBase* created = NewStruct();
    SetObject(result, created);
    // Passes other as the constructing instance, where F_NewKFLObject passes self.
    ConstructWith(result, created, ref, other, argc - 1, args + 1);
    return;
  }
  if (argc >= 1 && RValue_GetKind(&args[0]) == VALUE_UNSET)
    return JS_ThrowReferenceError("Trying to find a constructor which does not exist");
  (void)self;
  ReportRuntimeError("Trying to construct something which isn't an object");
}

// The operand is the caller's value (a bitwise copy): the caller clears its variable,
// releasing it here as well would free its references twice.
void F_delete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc >= 1) RValue_SetUndefined(&args[0]);
  RValue_SetUndefined(&result);
}

void F_throw(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  RValue undefinedValue;
  RValue_SetUndefined(&undefinedValue);
  ThrowValue(argc >= 1 ? &args[0] : &undefinedValue);
}

void F_try_hook(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (!g_vm.pushHandler) return;  // no interpreter frame: compiled code catches natively
  // A missing position is handed on as -1.
  const int32_t catchAt = argc >= 1 ? ArgGetInt32(args, 0) : -1;
  const int32_t finallyAt = argc >= 2 ? ArgGetInt32(args, 1) : -1;
  g_vm.pushHandler(catchAt, finallyAt, self, other);
}

void F_try_unhook(RValue&, CInstance*, CInstance*, int, RValue*) {
  if (g_vm.popHandler) g_vm.popHandler();
}

void F_finish_catch(RValue&, CInstance*, CInstance*, int, RValue*) { Exception_FinishCatch(); }

void F_finish_finally(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // After a catch has finished the flag is clear and the script simply runs on past its finally.
  // If it is still set, nobody caught the value, so it is thrown on from here.
  if (!g_pendingSet) return;
  RValue_Copy(&result, &g_pending);
  Exception_Unwind();
}

void F_exception_unhandled_handler(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValueHolder handler;
  if (argc >= 1) RValue_Copy(handler.Get(), &args[0]);
  const uint32_t kind = RValue_GetKind(handler.Get());
  if (IsNumberKind(kind)) {
    const int32_t index = RValueToInt32(handler.Get());
    const bool builtin = index >= 0 && index < Function_Count();
    // Numbers below Function_Count are built-ins, those from kScriptIndexBase up are scripts;
    // whatever lies between is invalid.
    const bool script = index >= kScriptIndexBase && ScriptExists(index - kScriptIndexBase);
    if (builtin || script) {
      RValueHolder method;
      // If no method can be made, the handler stays the plain number, so a stored handler is not
      // always an object.
      if (Script_MakeMethodFromIndex(method.Get(), index)) RValue_AssignPlain(handler.Get(), method.Get());
    } else {
      ReportRuntimeError("attempting to call invalid function with script index %d", index);
    }
  } else if (kind != VALUE_UNDEFINED && !Language_IsCallable(handler.Get())) {
    ReportRuntimeError("argument needs to be callable");
  }
  // Removing comes before adding, so setting the same handler again leaves it rooted. The old
  // value is copied to result before it is overwritten, which lets a script restore it later.
  if (RValue_GetKind(&g_unhandledHandler) == VALUE_OBJECT) GC_RemoveRoot(g_unhandledHandler.m_pObj);
  if (RValue_GetKind(handler.Get()) == VALUE_OBJECT) GC_AddRoot(handler->m_pObj);
  RValue_Copy(&result, &g_unhandledHandler);
  RValue_AssignPlain(&g_unhandledHandler, handler.Get());
}

void F_Print(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc >= 1) DiagnosticConsole.Write(ArgGetString(args, 0));
}

void F_Fail(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  ReportRuntimeErrorText(argc >= 1 ? ArgGetString(args, 0) : "");
}
}  // namespace

// ---------------------------------------------------------------- pending state

void ThrowValue(const RValue* value) {
  // The value must be in place before unwinding, since Exception_Unwind reads it from g_pending. A
  // throw during another one replaces the earlier value. This function can return, so callers must
  // leave right after it.
  RValue_AssignPlain(&g_pending, value);
  g_pendingSet = true;
  Exception_Unwind();
}

void JS_ThrowReferenceError(const char* message) {
  RValueHolder error;
  ZQObjectBase* created = NewStruct();
  SetObject(*error.Get(), created);
  ZQObjectBase::SetClassName(created, "ReferenceError");
  RValueHolder text;
  RValue_ConstructString(text.Get(), message ? message : "");
  // Without the enumerable flag, message and name do not carry the mark that members of a struct
  // literal have.
  StoreMember(created, "message", text.Get(), kRVWritable | kRVConfigurable);
  RValue_SetString(text.Get(), "ReferenceError");
  StoreMember(created, "name", text.Get(), kRVWritable | kRVConfigurable);
  ThrowValue(error.Get());
}

void Exception_Unwind() {
  if (g_vm.unwindToHandler) {
    // Set before the hook runs and left set when a handler takes over; it then stays on until
    // Exception_SetUnwinding, a reset or a later unwind without a handler clears it.
    g_unwinding = true;
    if (g_vm.unwindToHandler()) return;  // the interpreter resumes in its handler
  }
  g_unwinding = false;
  // Compiled code catches natively: the value travels as it is. An error struct always does.
  if (Exception_IsErrorStruct(&g_pending) || g_pCallStackHead) {
    RValueHolder value;
    RValue_Copy(value.Get(), &g_pending);
    // The throw leaves g_pending and its flag as they are, so finish_finally raises the value
    // again until finish_catch clears the flag.
    throw ZQKFLException(value.Get());
  }
  // Reached only when no handler took the value, it is no error struct and the call stack is
  // empty: it can then only be reported.
  CTextForm text;
  text.Append(&g_pending);
  const RValue* callstack = nullptr;
  if (RValue_GetKind(&g_pending) == VALUE_OBJECT && g_pending.m_pObj)
    callstack = g_pending.m_pObj->FindSlotByName("callstack");
  // The member may be absent or present but unset; both lead to the short message.
  if (callstack && callstack->m_kind != VALUE_UNSET) {
    CTextForm stack;
    stack.Append(callstack);
    ReportRuntimeError("Unable to find a handler for exception %s\n%s\n", text.Text(), stack.Text());
  } else {
    ReportRuntimeError("Unable to find a handler for exception %s\n", text.Text());
  }
}

// Clears only the flag. The value itself stays readable through Exception_GetPending until the
// next throw or a reset.
void Exception_FinishCatch() { g_pendingSet = false; }
const RValue* Exception_GetPending() { return &g_pending; }
bool Exception_IsPendingSet() { return g_pendingSet; }
bool Exception_IsUnwinding() { return g_unwinding; }
void Exception_SetUnwinding(bool on) { g_unwinding = on; }

void Exception_Reset() {
  RValue_Destroy(&g_pending);
  RValue_SetUndefined(&g_pending);
  g_pendingSet = false;
  g_unwinding = false;
  // The root is removed while the handler still holds its pointer. Setting both values to
  // undefined afterwards lets a second reset run without releasing anything twice.
  if (RValue_GetKind(&g_unhandledHandler) == VALUE_OBJECT) GC_RemoveRoot(g_unhandledHandler.m_pObj);
  RValue_Destroy(&g_unhandledHandler);
  RValue_SetUndefined(&g_unhandledHandler);
}

const RValue* Exception_GetUnhandledHandler() { return &g_unhandledHandler; }

// Passing null brings back DefaultCall.
void Language_SetCaller(LanguageCallFn call) { g_caller = call; }

void Language_CallValue(RValue* result, CInstance* self, CInstance* other, const RValue* callable, int argc, RValue* args) {
  (g_caller ? g_caller : DefaultCall)(result, self, other, callable, argc, args);
}

// Script references count, and so do numbers that name a built-in or an existing script; a plain
// struct does not.
bool Language_IsCallable(const RValue* value) {
  if (!value) return false;
  if (AsScriptRef(value)) return true;
  if (!IsNumberKind(RValue_GetKind(value))) return false;
  const int32_t index = RValueToInt32(value);
  if (index >= 0 && index < Function_Count()) return true;
  return index >= kScriptIndexBase && ScriptExists(index - kScriptIndexBase);
}

void Exception_SetInterpreterHooks(const VMExceptionHooks& hooks) { g_vm = hooks; }
void Language_SetHost(const LanguageHost& host) { g_host = host; }

namespace {

void F_DebugGetCallstack(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Debug_GetCallstack(result, argc >= 1 ? ArgGetInt32(args, 0) : 100);
}

}  // namespace

void RegisterScriptExceptionFunctions() { Function_Add("debug_get_callstack", F_DebugGetCallstack, -1); }

void RegisterLanguageFunctions() {
  // Lets the runtime's by-target functions find instances through the same search as
  // @@GetInstance@@, though -1 and -2 get no self or other there.
  ScriptObject_SetTargetResolver(ResolveTarget);
  Function_Add("@@NewKFLObject@@", F_NewKFLObject, 0);
  Function_Add("@@NewKFLArray@@", F_NewKFLArray, 0);
  Function_Add("@@This@@", F_This, 0);
  Function_Add("@@Other@@", F_Other, 0);
  Function_Add("@@Global@@", F_Global, 0);
  Function_Add("@@GlobalScope@@", F_Global, 0);
  Function_Add("@@Null@@", F_Null, 0);
  Function_Add("@@NullObject@@", F_NullObject, 0);
  Function_Add("@@GetInstance@@", F_GetInstance, 1);
  Function_Add("@@NewObject@@", F_NewObject, 0);
  Function_Add("@@NewProperty@@", F_NewProperty, 0);
  Function_Add("@@CopyStatic@@", F_CopyStatic, 1);
  Function_Add("@@typeof@@", F_typeof, 1);
  Function_Add("@@instanceof@@", F_instanceof, 2);
  Function_Add("@@new@@", F_new, 1);
  Function_Add("@@delete@@", F_delete, 1);
  Function_Add("@@throw@@", F_throw, 1);
  Function_Add("@@try_hook@@", F_try_hook, 2);
  Function_Add("@@try_unhook@@", F_try_unhook, 0);
  Function_Add("@@finish_catch@@", F_finish_catch, 0);
  Function_Add("@@finish_finally@@", F_finish_finally, 0);
  Function_Add("exception_unhandled_handler", F_exception_unhandled_handler, 1);
  Function_Add("$PRINT", F_Print, 1);
  Function_Add("$FAIL", F_Fail, 1);
  Function_Add("$ERROR", F_Fail, 1);
  Function_Add("ERROR", F_Fail, 1);
  Function_Add("testFailed", F_Fail, 1);
}
