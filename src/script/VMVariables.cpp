// Push and pop instructions: constants, strings and variables of every scope, stores and
// deletes, popz and dup.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/values/ArrayAccess.h"
#include "runtime/values/Conversions.h"
#include "runtime/values/JSOperators.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/InstanceDirectory.h"
#include "script/LanguageRuntime.h"
#include "script/RuntimeError.h"
#include "script/VMInternal.h"
#include "script/VariableNames.h"
#include "script/Variables.h"

namespace vm {
namespace {

// Scope number of the running code's locals object. The switches below spell most other special
// scopes as plain negative numbers; scopes from 0 up are passed on as ids.
constexpr int32_t kScopeLocal = -7;

// A decoded variable reference and where its stack parts end.
struct VarRef {
  // -1 when the instruction has no operand word, otherwise the low 27 bits of the operand.
  int32_t id;
  int32_t scope;
  // kNoArrayIndex when the instruction brings no index.
  int32_t index;
  bool forWrite;
  // Set only when the operand asks for write access and also has its no-index bit set.
  bool grow;
};

// Reads index and scope from the stack as the operand says; returns the stack past them.
uint8_t* Decode(uint32_t op, const uint8_t* next, uint8_t* sp, VarRef& r) {
  r.forWrite = false;
  r.grow = false;
  r.index = kNoArrayIndex;
  // Without an operand word nothing is taken from the stack, and the scope is the instruction's
  // immediate.
  if (!HasOperandWord(op)) {
    r.id = -1;
    r.scope = Imm(op);
    return sp;
  }
  const uint32_t operand = Rd<uint32_t>(next);
  // The operand packs the id in its low 27 bits, write access in bit 28, scope in the instruction
  // in bit 29, an offset for the scope in bit 30 and no index in bit 31. For example 0xA0000005 is
  // id 5 with no index and the scope in the instruction, so sp comes back unchanged.
  r.id = static_cast<int32_t>(operand & 0x07FFFFFFu);
  r.forWrite = (operand & 0x10000000u) != 0;
  const bool noIndex = (operand & 0x80000000u) != 0;
  // Write access puts an index on the stack even when the no-index bit is set. With 0x10000005 the
  // index lies at sp and the scope at sp + 4, and the result is sp + 8; 0x90000005 has the same
  // layout but also sets grow.
  if (!noIndex || r.forWrite) {
    r.index = Rd<int32_t>(sp);
    sp += 4;
    r.grow = noIndex && r.forWrite;
  }
  if (operand & 0x20000000u) {
    r.scope = Imm(op);
  } else {
    r.scope = Rd<int32_t>(sp);
    sp += 4;
  }
  // Lifts a small number into the range of instance ids: scope 3 becomes kMemberIdBase + 3,
  // wherever the scope was read from.
  if (operand & 0x40000000u) r.scope += kMemberIdBase;
  return sp;
}

// Negative ids come from instructions without an operand word and have no entry to look up; the
// error texts still need something to print.
const char* NameOf(int32_t id) { return id < 0 ? "<unknown variable>" : Code_Variable_GetName(id); }

// A slot of the locals object; beyond the counted slots the object keeps more by number.
RValue* LocalSlot(VMExec* ctx, int32_t slot, bool create) {
  ZQObjectBase* locals = ctx->locals;
  if (!locals || slot < 0) return nullptr;
  // The counted slots are reached directly in the array; other numbers go through the object's
  // lookup. The pointer returned belongs to the locals object.
  if (static_cast<uint32_t>(slot) < locals->m_slotCount && locals->m_pSlots) return &locals->m_pSlots[slot];
  return create ? locals->GetOrCreateSlotRef(slot) : locals->FindSlot(slot);
}

// Argument number behind a built-in variable's name, or -1 when it is not an argument. "argument3"
// gives 3 and "argument12" gives 12; plain "argument" takes the array index, or 0 without one;
// "argument_count" gives -1 because a digit must follow.
int32_t ArgumentNumber(int32_t id, int32_t index) {
  const char* name = id >= 0 && id < kBuiltinVariableLimit ? GetBuiltinVariableName(id) : nullptr;
  if (!name || std::strncmp(name, "argument", 8) != 0) return -1;
  if (name[8] == 0) return index == kNoArrayIndex ? 0 : index;
  if (name[8] >= '0' && name[8] <= '9') return std::atoi(name + 8);
  return -1;
}

// The object a target value stands for (scope -9 and -10), or null.
ZQObjectBase* TargetObject(const RValue* target) {
  switch (target->m_kind & kKindMask) {
    case VALUE_OBJECT: case VALUE_PTR: return static_cast<ZQObjectBase*>(target->m_ptr);
    default: {
      IInstanceDirectory* dir = Script_GetInstanceDirectory();
      const int32_t id = RValueToInt32(target);
      // Self and other are not resolved here, as the function gets no execution context, and the
      // instance flags are not checked; FirstOfIdTarget does both.
      if (id == TARGET_GLOBAL) return g_pGlobal;
      return dir ? dir->FindInstance(id) : nullptr;
    }
  }
}

// The first instance an id target names for a dotted read (scope -9): deactivated
// instances and those being destroyed are skipped. Null when none is left.
ZQObjectBase* FirstOfIdTarget(VMExec* ctx, int32_t id) {
  switch (id) {
    case TARGET_SELF: return Script_AsObject(ctx->self);
    case TARGET_OTHER: return Script_AsObject(ctx->other);
    case TARGET_GLOBAL: return g_pGlobal;
    default: break;
  }
  IInstanceDirectory* dir = Script_GetInstanceDirectory();
  if (!dir) return nullptr;
  // The callback captures nothing, so the directory and the result travel through its user
  // pointer.
  struct Search {
    IInstanceDirectory* dir;
    ZQObjectBase* found;
  } search{dir, nullptr};
  auto firstAlive = [](void* user, ZQObjectBase* instance) {
    auto* s = static_cast<Search*>(user);
    // Any bit of the mask that is set excludes the instance, whatever the mask's name suggests.
    // Returning true asks for the next instance, false ends the walk with the first match.
    if (s->dir->InstanceFlags(instance) & kInstanceAliveMask) return true;
    s->found = instance;
    return false;
  };
  // Ids from kMemberIdBase up name one instance and are looked up directly, with the same flag
  // test. Smaller ids from 0 up are object indexes, whose instances are walked; other negative ids
  // leave found at null.
  if (id >= kMemberIdBase) {
    ZQObjectBase* instance = dir->FindInstance(id);
    return instance && !(dir->InstanceFlags(instance) & kInstanceAliveMask) ? instance : nullptr;
  }
  if (id >= 0)
    dir->ForEachObjectInstance(id, firstAlive, &search);
  else if (id == TARGET_ALL)
    dir->ForEachRoomInstance(firstAlive, &search);
  return search.found;
}

// Reads of a target or key that stand for nothing: undefined is reported, unset thrown.
bool Unresolved(const VarRef& r, const RValue* target, RValue* out) {
  const bool unset = (target->m_kind & kKindMask) == VALUE_UNSET;
  char text[512];
  std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", unset ? "unset" : "undefined",
                NameOf(r.id), r.id, r.index);
  if (unset)
    JS_ThrowReferenceError(text);
  else
    ReportRuntimeError("%s", text);
  // Undefined together with true marks the read as dealt with. An unset value would make Push
  // raise its own not-set error for the same read.
  RValue_SetUndefined(out);
  return true;
}

// The arguments object of the function `levels` scopes out (scope -13): the locals are
// walked along their previous links (a function value's call links its locals to the
// scope it captured); the scope reached holds in slot 0 a reference whose slot 1 is that
// function's arguments object. Null when the chain ends first.
ZQObjectBase* EnclosingArguments(VMExec* ctx, int32_t levels) {
  ZQObjectBase* scope = ctx->locals;
  // Level 1 is the scope directly behind the current locals. The null test ends the walk when the
  // chain is shorter than levels.
  for (int32_t i = 0; i < levels && scope; ++i) scope = scope->m_pPrev;
  auto objectInSlot = [](ZQObjectBase* o, uint32_t slot) -> ZQObjectBase* {
    if (!o || !o->m_pSlots || o->m_slotCapacity <= slot) return nullptr;
    const RValue& v = o->m_pSlots[slot];
    return (v.m_kind & kKindMask) == VALUE_OBJECT ? v.m_pObj : nullptr;
  };
  // The inner call fetches the object in slot 0 of the scope, the outer one the object in that
  // object's slot 1. A slot that is missing or holds no object gives null, which the outer call
  // passes through.
  return objectInSlot(objectInSlot(scope, 0), 1);
}
// Pointer into the slots of the enclosing function's arguments object. A missing arguments object
// is a fatal error; a number past its slots gives null without an error, so a read yields
// undefined and a store is dropped.
RValue* EnclosingArgument(VMExec* ctx, int32_t number, int32_t levels) {
  ZQObjectBase* arguments = EnclosingArguments(ctx, levels);
  if (!arguments) {
    Fatal(ctx, "Unable to find any instance for argument scope '%d / %d'", number, levels);
    return nullptr;
  }
  return arguments->m_pSlots && static_cast<uint32_t>(number) < arguments->m_slotCapacity ? &arguments->m_pSlots[number]
                                                                                           : nullptr;
}

// The range is half open: the boundary id itself belongs to self, the limit does not.
bool IsBuiltinOfSelf(int32_t id) { return id >= Variable_InstanceBoundary() && id < kBuiltinVariableLimit; }

// Reads a variable of a scope into out (preset unset); false when the read failed.
bool ReadScope(VMExec* ctx, const VarRef& r, RValue* out, const RValue* target, const RValue* key) {
  ZQObjectBase* self = Script_AsObject(ctx->self);
  switch (r.scope) {
    case TARGET_SELF: return self && GetInstanceVariable(self, r.id, r.index, out, r.forWrite, r.grow);
    case TARGET_OTHER: {
      ZQObjectBase* other = Script_AsObject(ctx->other);
      return other && GetInstanceVariable(other, r.id, r.index, out, r.forWrite, r.grow);
    }
    // Out stays unset here, but Push exempts this scope from the not-set error and reports a
    // missing instance instead.
    case TARGET_NOONE: return false;
    case TARGET_GLOBAL: return Variable_GlobalRead(r.id, r.index, out, r.forWrite, r.grow);
    // The id decides where scope -6 reads: global names first, then built-ins of self, then an
    // ordinary variable of self.
    case -6:
      if (Variable_IsGlobalName(r.id)) return Variable_GlobalRead(r.id, r.index, out, r.forWrite, r.grow);
      if (IsBuiltinOfSelf(r.id)) return GetBuiltinVariable(ctx->self, r.id, r.index, out);
      return self && GetInstanceVariable(self, r.id, r.index, out, r.forWrite, r.grow);
    case kScopeLocal: {
      RValue* slot = LocalSlot(ctx, r.id, false);
      if (!slot) return true;  // stays unset
      return GetPropertyValue(out, slot, ctx->locals, r.index, r.forWrite, r.grow);
    }
    case -8:
      // For ids from kMemberIdBase up, a slot in the locals hides the variable of self with the
      // same id.
      if (r.id >= kMemberIdBase && ctx->locals) {
        if (RValue* slot = ctx->locals->FindSlot(r.id)) return GetPropertyValue(out, slot, ctx->locals, r.index, false, false);
      }
      return self && GetInstanceVariable(self, r.id, r.index, out, r.forWrite, r.grow);
    case -9: {
      const uint32_t kind = target->m_kind & kKindMask;
      if (kind == VALUE_UNSET || kind == VALUE_UNDEFINED) return Unresolved(r, target, out);
      ZQObjectBase* object = nullptr;
      switch (kind) {
        case VALUE_REAL: case VALUE_STRING: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: case VALUE_REF: {
          // A reference keeps its id in m_i32; the other kinds are converted, so the real 5.0
          // stands for id 5.
          const int32_t id = kind == VALUE_REF ? target->m_i32 : RValueToInt32(target);
          object = FirstOfIdTarget(ctx, id);
          if (!object) {
            ReportRuntimeError("Unable to find instance for object index %d", id);
            RValue_SetUndefined(out);
            return true;
          }
          break;
        }
        case VALUE_OBJECT: case VALUE_PTR: object = static_cast<ZQObjectBase*>(target->m_ptr); break;
        default:
          object = TargetObject(target);
          if (!object) {
            ReportRuntimeError("Unable to get object for index %d\n", RValueToInt32(target));
            RValue_SetUndefined(out);
            return true;
          }
          break;
      }
      return object && GetInstanceVariable(object, r.id, r.index, out, r.forWrite, r.grow);
    }
    case -10: {
      const uint32_t kind = target->m_kind & kKindMask;
      // Three ways to use the key: an array takes it as an index, an object of class "Array" takes
      // a numeric key as an index, and all other cases turn it into a property name. Key 3 on a
      // plain object therefore reads the property "3".
      if (kind == VALUE_ARRAY) {
        // A bitwise copy that takes no reference of its own. Push still owns target and destroys
        // it, so the copy must not be destroyed as well.
        RValue copy = *target;
        return GetPropertyValue(out, &copy, self, RValueToInt32(key), false, false);
      }
      if (kind == VALUE_UNSET || kind == VALUE_UNDEFINED) return Unresolved(r, target, out);
      ZQObjectBase* object = TargetObject(target);
      if (!object) {
        ReportRuntimeError("Unable to get object for index %d\n", RValueToInt32(target));
        RValue_SetUndefined(out);
        return true;
      }
      const uint32_t keyKind = key->m_kind & kKindMask;
      if (object->m_className && std::strcmp(object->m_className, "Array") == 0 &&
          (keyKind == VALUE_REAL || keyKind == VALUE_INT32 || keyKind == VALUE_INT64)) {
        RValue_SetUndefined(out);
        ArrayLike_GetIndex(object, out, RValueToInt64(key));
        return true;
      }
      RValueHolder name;
      JS_ToString(name.Get(), key);
      RValue_SetUndefined(out);
      JS_GetValue(object, out, name->m_pString ? name->m_pString->Text() : "");
      // A property that is not there reads as undefined instead of ending in the not-set error of
      // Push.
      if ((out->m_kind & kKindMask) == VALUE_UNSET) RValue_SetUndefined(out);
      return true;
    }
    case -14: return true;  // never set
    case -15: {
      const int32_t n = ArgumentNumber(r.id, r.index);
      // A number beyond the arguments that were passed reads as undefined; it is not an error.
      if (n >= 0 && n < g_currentArgCount && g_pCurrentArgs)
        RValue_Copy(out, &g_pCurrentArgs[n]);
      else
        RValue_SetUndefined(out);
      return true;
    }
    case -13: {
      // The id packs two numbers: the low byte is the argument, the next byte how many functions
      // out it lives. 0x0203 is argument 3 two levels out, and 0x0003 is argument 3 of the running
      // call, read straight from g_pCurrentArgs.
      const int32_t number = r.id & 0xFF;
      const int32_t levels = (r.id >> 8) & 0xFF;
      RValue_SetUndefined(out);
      if (levels == 0) {
        if (number < g_currentArgCount && g_pCurrentArgs) RValue_Copy(out, &g_pCurrentArgs[number]);
        return true;
      }
      if (const RValue* slot = EnclosingArgument(ctx, number, levels)) RValue_Copy(out, slot);
      if ((out->m_kind & kKindMask) == VALUE_UNSET) RValue_SetUndefined(out);
      return true;
    }
    case -16: {
      ZQObjectBase* statics = CodeStatics(ctx);
      return statics && GetInstanceVariable(statics, r.id, r.index, out, r.forWrite, r.grow);
    }
    default:
      return FindVariableOfId(r.scope, r.id, r.index, out, r.forWrite, r.grow);
  }
}

// The target value (scope -9) or target and key (scope -10) that lie below index and scope;
// the stack past them. The values move out of the entries.
uint8_t* TakeTarget(int32_t scope, uint8_t* p, RValue* target, RValue* key) {
  // Both are set for every scope, so the callers can destroy them without asking whether the stack
  // held any.
  RValue_SetUndefined(target);
  RValue_SetUndefined(key);
  // The key is on top with the target 16 bytes behind it. The stack's references pass to the
  // caller, which has to destroy both values.
  if (scope == -10) {
    *key = Rd<RValue>(p);
    *target = Rd<RValue>(p + 16);
    return p + 32;
  }
  if (scope == -9) {
    *target = Rd<RValue>(p);
    return p + 16;
  }
  return p;
}

// The name goes into an error text through %s, so a missing directory or name is replaced and null
// is not returned.
const char* ObjectNameOf(int32_t index) {
  IInstanceDirectory* dir = Script_GetInstanceDirectory();
  const char* name = dir ? dir->ObjectName(index) : nullptr;
  return name ? name : "<undefined>";
}

}  // namespace

uint8_t* Push(uint32_t op, uint8_t* sp, const uint8_t* next, VMExec* ctx) {
  const int t1 = T1(op);
  // VMT_VAR and VMT_INT16 are let through because they can work from the immediate alone; the
  // other types with a width read their value from the operand word.
  if (t1 != VMT_VAR && t1 != VMT_INT16 && OperandWidth(t1) > 0 && !HasOperandWord(op)) {
    MissingOperand(ctx, op);
    return sp;
  }
  switch (t1) {
    case VMT_DOUBLE: case VMT_LONG: sp -= 8; std::memcpy(sp, next, 8); return sp;
    case VMT_FLOAT: case VMT_INT: case VMT_BOOL: sp -= 4; std::memcpy(sp, next, 4); return sp;
    case VMT_STRING: {
      const char* text = GameString(Rd<int32_t>(next));
      // The entry gets a string object of its own, which is released when the entry is popped.
      return PushString(sp, RefString_CreateCopy(text ? text : ""));
    }
    case VMT_DEBUGSTRING: {
      const int32_t i = Rd<int32_t>(next);
      // These strings come from the table of the running expression, not from the game's strings.
      // Unlike above, an index outside the table pushes a null string, not an empty one.
      const char* text = ctx->exprStrings && i >= 0 && i < ctx->exprStringCount ? ctx->exprStrings[i] : nullptr;
      return PushString(sp, text ? RefString_CreateCopy(text) : nullptr);
    }
    case VMT_INT16: return PushInt(sp, Imm(op));
    case VMT_VAR: break;
    default: return sp;
  }
  VarRef r;
  uint8_t* p = Decode(op, next, sp, r);
  RValue target, key;
  p = TakeTarget(r.scope, p, &target, &key);
  RValue out;
  // Unset means that nothing has been written yet; the checks after the read rely on it.
  RValue_SetUnset(&out);
  // A mark left by an earlier access would otherwise be taken for an index error of this read.
  g_ArrayIndexError.m_pending = false;
  bool ok;
  {
    GCOwnerScope owner(nullptr);
    ok = ReadScope(ctx, r, &out, &target, &key);
  }
  // TakeTarget moved these off the stack, so they are released here, ahead of every way out below.
  RValue_Destroy(&target);
  RValue_Destroy(&key);
  // When a script exception is under way the operands are consumed and no result is pushed.
  if (Exception_IsUnwinding()) return p;
  // This test comes before the one on ok, so a failed read that left out unset is reported as not
  // set. The branches below are reached only when out was written or the scope is noone.
  if ((out.m_kind & kKindMask) == VALUE_UNSET && r.scope != TARGET_NOONE) {
    Fatal(ctx, "Variable %s.%s(%d, %d) not set before reading it.",
          GetTargetTypeName(ctx->self, ctx->other, r.scope, r.id), NameOf(r.id), r.id, r.index);
    RValue_SetUndefined(&out);
  } else if (!ok) {
    if (g_ArrayIndexError.m_pending) {
      // Cleared before the call, so the mark is gone even if Fatal leaves by an exception.
      g_ArrayIndexError.m_pending = false;
      Fatal(ctx, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
            g_ArrayIndexError.m_index, g_ArrayIndexError.m_length, r.scope, NameOf(r.id), r.id, r.index);
    } else if (r.scope == TARGET_NOONE || r.scope >= 0 || r.scope == TARGET_ALL) {
      Fatal(ctx, "Unable to find any instance for object index '%d' name '%s'", r.scope, ObjectNameOf(r.scope));
    } else {
      int32_t scope = r.scope;
      IInstanceDirectory* dir = Script_GetInstanceDirectory();
      // The message then names the actual instance id instead of the number that stands for self.
      if (scope == TARGET_SELF && dir && ctx->self) scope = dir->InstanceId(Script_AsObject(ctx->self));
      Fatal(ctx, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", scope, NameOf(r.id), r.id, r.index);
    }
    RValue_Destroy(&out);
    // One value is pushed after an error too, which keeps the stack as deep as the following
    // instructions expect.
    RValue_SetUndefined(&out);
  }
  return PushValue(p, out);
}

namespace {

// Pushes a counting copy of a numbered slot; an unset one is the fatal error of its kind.
uint8_t* PushSlot(VMExec* ctx, uint8_t* sp, const RValue* v, const char* format, int32_t slot) {
  RValue out;
  if (!v || (v->m_kind & kKindMask) == VALUE_UNSET) {
    // The format must take the name as %s and then the slot as %d, in that order.
    Fatal(ctx, format, NameOf(slot), slot);
    RValue_SetUndefined(&out);
  } else {
    // The variable keeps its own reference, so the pushed value needs one too: popping it destroys
    // the entry.
    RValue_CopyConstruct(&out, v);
  }
  return PushValue(sp, out);
}

// The slot number of push.l, push.g and push.b; -1 (after the error) without an operand.
int32_t SlotOperand(uint32_t op, const uint8_t* next, VMExec* ctx) {
  if (!HasOperandWord(op)) {
    MissingOperand(ctx, op);
    return -1;
  }
  // The mask leaves 27 bits, so a real slot number cannot be negative and -1 is free to mean a
  // missing operand.
  return static_cast<int32_t>(Rd<uint32_t>(next) & 0x07FFFFFFu);
}

}  // namespace

// Does without Decode: the slot number is all it uses, so the upper operand bits have no effect
// and no index or scope is taken from the stack.
uint8_t* DoPushLocal(uint32_t op, uint8_t* sp, const uint8_t* next, VMExec* ctx) {
  const int32_t slot = SlotOperand(op, next, ctx);
  if (slot < 0) return sp;
  return PushSlot(ctx, sp, LocalSlot(ctx, slot, false), "local variable %s(%d) not set before reading it.", slot);
}

uint8_t* DoPushGlobal(uint32_t op, uint8_t* sp, const uint8_t* next, VMExec* ctx) {
  const int32_t slot = SlotOperand(op, next, ctx);
  if (slot < 0) return sp;
  RValue* v = g_pGlobal ? g_pGlobal->FindSlot(slot) : nullptr;
  // The lookup by number goes first; the counted slot array is tried only when it finds nothing.
  if (!v && g_pGlobal && static_cast<uint32_t>(slot) < g_pGlobal->m_slotCount && g_pGlobal->m_pSlots)
    v = &g_pGlobal->m_pSlots[slot];
  return PushSlot(ctx, sp, v, "global variable name '%s' index (%d) not set before reading it.", slot);
}

uint8_t* DoPushBuiltin(uint32_t op, uint8_t* sp, const uint8_t* next, VMExec* ctx) {
  const int32_t id = SlotOperand(op, next, ctx);
  if (id < 0) return sp;
  RValue out;
  // Both the range error and a built-in that writes nothing still push a value.
  RValue_SetUndefined(&out);
  if (id >= Variable_BuiltinCount()) {
    Fatal(ctx, "DoPushBuiltin :: variable index is out of range %d max is %d", id, Variable_BuiltinCount());
  } else {
    GetBuiltinVariable(nullptr, id, kNoArrayIndex, &out);
  }
  return PushValue(sp, out);
}

// The same push as the VMT_INT16 case of Push, without the checks and the switch on the type.
uint8_t* DoPushInt16(uint32_t op, uint8_t* sp, const uint8_t*, VMExec*) { return PushInt(sp, Imm(op)); }

namespace {

// Writes a value to a variable of a scope; false when the write failed.
bool WriteScope(VMExec* ctx, const VarRef& r, const RValue* v, const RValue* target, const RValue* key) {
  ZQObjectBase* self = Script_AsObject(ctx->self);
  switch (r.scope) {
    case TARGET_SELF: return self && SetInstanceVariable(self, r.id, r.index, v);
    case TARGET_OTHER: {
      ZQObjectBase* other = Script_AsObject(ctx->other);
      return other && SetInstanceVariable(other, r.id, r.index, v);
    }
    // The setter's outcome is not looked at, so a global store counts as done.
    case TARGET_GLOBAL: SetGlobalVariable(r.id, r.index, v); return true;
    case -6:
      if (Variable_IsGlobalName(r.id)) {
        SetGlobalVariable(r.id, r.index, v);
        return true;
      }
      if (IsBuiltinOfSelf(r.id)) {
        const BuiltinVariableEntry* e = Variable_BuiltinEntry(r.id);
        // A built-in without a setter is reported here and counts as handled; returning false
        // would make Pop add a second error about the same store.
        if (!e || !e->setter) {
          ReportRuntimeError("unable to set built in variable %s\n", NameOf(r.id));
          return true;
        }
        return SetBuiltinVariable(ctx->self, r.id, r.index, v);
      }
      return self && SetInstanceVariable(self, r.id, r.index, v);
    case kScopeLocal: {
      // Create is set, unlike in the read, so the first store to a local makes its slot.
      RValue* slot = LocalSlot(ctx, r.id, true);
      if (!slot) return false;
      GCOwnerScope owner(ctx->locals);
      ArraySetValue(slot, v, ctx->locals, r.index);
      // A bad index shows only in the pending mark, which is why Pop clears it before it calls
      // this function.
      return !g_ArrayIndexError.m_pending;
    }
    case -8:
      if (Variable_IsGlobalName(r.id)) {
        SetGlobalVariable(r.id, r.index, v);
        return true;
      }
      return self && SetInstanceVariable(self, r.id, r.index, v);
    case -9:
      return SetVariableOfTarget(target, r.id, r.index, v);
    case -10: {
      const uint32_t kind = target->m_kind & kKindMask;
      if (kind == VALUE_ARRAY) {
        RValue copy = *target;
        ArraySetValue(&copy, v, self, RValueToInt32(key));
        return true;
      }
      // Only an object value takes a store by key; a numeric id is reported as unresolved,
      // although the read does look ids up.
      ZQObjectBase* object = kind == VALUE_OBJECT ? target->m_pObj : nullptr;
      if (!object) {
        ReportRuntimeError("Variable %s[%s](%d, %d) cannot be resolved.", KindName(target), KindName(key), r.id, r.index);
        return true;
      }
      RValueHolder name;
      if (JS_ToString(name.Get(), key) != JS_STATUS_OK) {
        ReportRuntimeError("could not convert array-style access key to a string");
        return true;
      }
      JS_Put(object, v, name->m_pString ? name->m_pString->Text() : "", false);
      return true;
    }
    case -15: {
      const int32_t n = ArgumentNumber(r.id, r.index);
      // A store past the arguments of the call is dropped and still counts as success; it does not
      // lengthen the list.
      if (n >= 0 && n < g_currentArgCount && g_pCurrentArgs) RValue_Assign(&g_pCurrentArgs[n], v);
      return true;
    }
    case -13: {
      const int32_t number = r.id & 0xFF;
      const int32_t levels = (r.id >> 8) & 0xFF;
      // Number and level are packed as in ReadScope. Level 0 writes into the running call's
      // argument array, higher levels into the arguments object of an enclosing function.
      if (levels == 0) {
        if (number < g_currentArgCount && g_pCurrentArgs) RValue_Assign(&g_pCurrentArgs[number], v);
      } else if (RValue* slot = EnclosingArgument(ctx, number, levels)) {
        RValue_Assign(slot, v);
      }
      return true;
    }
    case -16: {
      ZQObjectBase* statics = CodeStatics(ctx);
      return statics && SetInstanceVariable(statics, r.id, r.index, v);
    }
    default:
      // The remaining negative scopes, noone among them, get their error here. The result is true
      // so that Pop does not report a second one.
      if (r.scope >= 0) return SetVariableOfId(r.scope, r.id, r.index, v);
      Fatal(ctx, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.scope, NameOf(r.id));
      return true;
  }
}

// The value of a typed entry as a value to store; false for types that cannot be stored.
bool StoredValue(int type, const uint8_t* p, bool valueFirst, RValue* v) {
  v->m_flags = 0;
  // All payload bits are cleared first, so kinds that fill only part of them leave no stray bits
  // behind.
  v->m_bits = 0;
  switch (type) {
    case VMT_DOUBLE: RValue_SetReal(v, Rd<double>(p)); return true;
    // Integers are stored as reals: an int entry of 7 becomes the real 7.0.
    case VMT_INT: RValue_SetReal(v, Rd<int32_t>(p)); return true;
    case VMT_BOOL: v->m_kind = VALUE_BOOL; v->m_real = Rd<int32_t>(p) != 0 ? 1.0 : 0.0; return true;
    // The string pointer moves out of the entry without a new reference. From here on v owns it,
    // and Pop releases it after the store.
    case VMT_STRING: case VMT_DEBUGSTRING: v->m_kind = VALUE_STRING; v->m_pString = Rd<RefString*>(p); return true;
    case VMT_VAR: *v = Rd<RValue>(p); return true;
    case VMT_LONG:
      // The order of the operands decides the kind: with the value on top a long becomes a real,
      // which is exact only up to 2^53; otherwise it stays an int64.
      if (valueFirst) {
        RValue_SetReal(v, static_cast<double>(Rd<int64_t>(p)));
      } else {
        v->m_kind = VALUE_INT64;
        v->m_i64 = Rd<int64_t>(p);
      }
      return true;
    // Types not listed, such as VMT_FLOAT, end in a fatal error in Pop.
    default: return false;
  }
}

}  // namespace

uint8_t* Pop(uint32_t op, uint8_t* sp, const uint8_t* next, VMExec* ctx) {
  const int t1 = T1(op), t2 = T2(op);
  if (t1 == VMT_INT16) {
    // Moves the top entry below the next bytes.
    const int w = EntryWidth(t2) == 8 && t2 == VMT_DEBUGSTRING ? 8 : EntryWidth(t2);
    // Both counts are signed bytes of the instruction in units of 4 bytes: low bytes 0x0204 give n
    // = 16 and m = 8. The stack pointer returned is sp + m.
    const int n = static_cast<int8_t>(op & 0xFF) * 4;
    const int m = static_cast<int8_t>((op >> 8) & 0xFF) * 4;
    if (n < 0 || !HasEntries(ctx, sp, n + w) || sp + m < ctx->block || !HasEntries(ctx, sp + (m > 0 ? m : 0), 0)) {
      Fatal(ctx, "Pop :: Execution Error - Instruction malformed");
      return sp;
    }
    uint8_t saved[16];
    std::memcpy(saved, sp, static_cast<size_t>(w));
    std::memmove(sp + n - w, sp + n, static_cast<size_t>(w > 0 ? w : 0));
    std::memcpy(sp + n, saved, static_cast<size_t>(w));
    return sp + m;
  }
  if (t1 != VMT_VAR && t1 != VMT_INT) {
    Fatal(ctx, "Pop :: Execution Error - Instruction malformed");
    return sp;
  }
  // VMT_INT has the value on top with the reference behind it; VMT_VAR has the reference first.
  // For VMT_VAR with scope -10, no index and the scope in the instruction, the key is at sp, the
  // target at sp + 16 and the value at sp + 32.
  const bool valueFirst = t1 == VMT_INT;
  uint8_t* valueAt = sp;
  uint8_t* p = sp;
  if (valueFirst) p += EntryWidth(t2);
  VarRef r;
  p = Decode(op, next, p, r);
  RValue target, key;
  p = TakeTarget(r.scope, p, &target, &key);
  if (!valueFirst) {
    valueAt = p;
    p += EntryWidth(t2);
  }
  // Target and key are owned here since TakeTarget, and the destructor releases them on each of
  // the returns that follow.
  struct Release {
    RValue* a;
    RValue* b;
    ~Release() {
      RValue_Destroy(a);
      RValue_Destroy(b);
    }
  } release{&target, &key};
  if (!valueFirst && t2 == VMT_DELETE) {
    // A delete has no value to store, so the width added above is taken back; only the reference
    // is consumed and a bool is pushed in its place.
    p -= EntryWidth(t2);
    if ((r.scope == -9 || r.scope == -10) && (target.m_kind & kKindMask) == VALUE_UNSET) {
      JS_ThrowReferenceError("Cannot find variable to delete");
      return p;
    }
    bool result = false;
    if (r.scope == -10 && (target.m_kind & kKindMask) == VALUE_OBJECT && target.m_pObj) {
      RValueHolder name;
      JS_ToString(name.Get(), &key);
      RValue* slot = target.m_pObj->FindSlotByName(name->m_pString ? name->m_pString->Text() : "");
      if (slot) {
        // The old content is released before the slot is marked unset. The slot itself stays in
        // the object, and a later read by key turns unset into undefined.
        RValue_Destroy(slot);
        RValue_SetUnset(slot);
      }
      // Also true when the object has no such property.
      result = true;
    } else if (r.scope == kScopeLocal) {
      RValue* slot = LocalSlot(ctx, r.id, false);
      result = ctx->locals && slot && (slot->m_kind & kKindMask) == VALUE_UNDEFINED;
    } else if (r.scope != -13) {
      RValue none;
      none.m_bits = 0;
      none.m_flags = 0;
      none.m_kind = VALUE_NULL;
      WriteScope(ctx, r, &none, &target, &key);
    }
    RValue b;
    b.m_flags = 0;
    b.m_kind = VALUE_BOOL;
    b.m_real = result ? 1.0 : 0.0;
    return PushValue(p, b);
  }
  RValue v;
  if (!valueFirst && t2 == VMT_UNDEFINED) {
    // Stores the very kind that Push treats as not set.
    RValue_SetUnset(&v);
  } else if (!StoredValue(t2, valueAt, valueFirst, &v)) {
    Fatal(ctx, "Pop :: Execution Engine");
    return p;
  }
  // Bit 28 has a second effect on a store: the value loses its configurable flag before it is
  // written.
  if (HasOperandWord(op) && (Rd<uint32_t>(next) & 0x10000000u)) v.m_flags &= ~kRVConfigurable;
  g_ArrayIndexError.m_pending = false;
  const bool ok = WriteScope(ctx, r, &v, &target, &key);
  // The entry's reference was moved into v, so it is dropped whether or not the store worked; what
  // was stored must hold its own.
  RValue_Destroy(&v);
  if (!ok) {
    if (g_ArrayIndexError.m_pending) {
      g_ArrayIndexError.m_pending = false;
      Fatal(ctx, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
            g_ArrayIndexError.m_index, g_ArrayIndexError.m_length, r.scope, NameOf(r.id), r.id, r.index);
    } else {
      // The text of the last recorded error explains the failure when there is one; without it the
      // message can only suggest a read-only variable.
      const char* last = Error_GetLastText();
      if (!last || !*last)
        Fatal(ctx, "Pop :: Execution Error - Variable set failed %s - read only variable?", NameOf(r.id));
      else
        Fatal(ctx, "Pop :: Execution Error - Variable set failed %s. %s", NameOf(r.id), last);
    }
  }
  return p;
}

// Store to a local whose value is a full 16-byte entry lying behind the index and scope. The
// decoded scope is not used, and no target is taken because locals have none. Without a locals
// object the value is just released.
uint8_t* VM_PopLocalFast(uint32_t op, uint8_t* sp, const uint8_t* next, VMExec* ctx) {
  VarRef r;
  uint8_t* p = Decode(op, next, sp, r);
  RValue v = Rd<RValue>(p);
  p += 16;
  if (ctx->locals) {
    GCOwnerScope owner(ctx->locals);
    if (RValue* slot = LocalSlot(ctx, r.id, true)) ArraySetValue(slot, &v, ctx->locals, r.index);
  }
  RValue_Destroy(&v);
  return p;
}

uint8_t* DoPopNull(uint32_t op, uint8_t* sp, const uint8_t* next, VMExec* ctx) {
  // Instructions with a top byte of 0xFF also arrive here and are handed on before their type bits
  // are read.
  if (op >= 0xFF000000u) return DoBreak(op, sp, next, ctx);
  switch (T1(op)) {
    case VMT_VAR: {
      RValue v = Rd<RValue>(sp);
      // An unset value means the expression named something that was not found, so discarding it
      // raises a reference error.
      if ((v.m_kind & kKindMask) == VALUE_UNSET) {
        JS_ThrowReferenceError("DoPopNull : Could not find variable");
        return sp + 16;
      }
      RValue_Destroy(&v);
      return sp + 16;
    }
    case VMT_STRING: case VMT_DEBUGSTRING:
      // A string entry owns a reference that must be released; the numeric entries below are
      // dropped by moving the pointer.
      ReleaseEntry(VMT_STRING, sp);
      return sp + 8;
    case VMT_DOUBLE: case VMT_LONG: return sp + 8;
    case VMT_FLOAT: case VMT_INT: case VMT_BOOL: return sp + 4;
    default: return sp;
  }
}

uint8_t* DoDup(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  const int type = T1(op);
  // Bit 15 selects the swap: d entries from the top change places with the e entries below them.
  // Low bits 0x8801 give d = 1 and e = 1, which exchanges the two topmost entries. Nothing is
  // copied for good, so no references change.
  if (op & 0x8000u) {
    const int d = static_cast<int>(op & 0x7FF), e = static_cast<int>((op >> 11) & 0xF);
    int width = 0;
    if (type == VMT_INT) width = 4;
    else if (type == VMT_VAR) width = 16;
    else {
      ReportRuntimeError("Argument type %d currently unhandled by DoDup swap mode", type);
      return sp;
    }
    const size_t top = static_cast<size_t>(d * width), below = static_cast<size_t>(e * width);
    uint8_t saved[4096];
    // The upper part is parked in the fixed buffer, which limits it to 4096 bytes, or 256 values
    // of 16 bytes.
    if (top > sizeof saved || !HasEntries(ctx, sp, static_cast<int64_t>(top + below))) {
      Fatal(ctx, "DoDup :: swap of %d below %d entries does not fit the stack", d, e);
      return sp;
    }
    std::memcpy(saved, sp, top);
    // The two ranges can overlap, so this has to be memmove, and the upper part must already be
    // saved.
    std::memmove(sp, sp + top, below);
    std::memcpy(sp + below, saved, top);
    return sp;
  }
  // The count is stored less one: 0 duplicates the top entry, 1 the top two as a group, so A B
  // becomes A B A B.
  const int n = static_cast<int>(op & 0x7FFF) + 1;
  const int64_t need = static_cast<int64_t>(n) * EntryWidth(type);
  if (!HasEntries(ctx, sp, need)) {
    Fatal(ctx, "DoDup :: %d entries are not on the stack", n);
    return sp;
  }
  // The pointer that comes back replaces sp, so the source address is taken only after this call.
  // Without room the stack falls back to the frame.
  sp = EnsureRoom(sp, ctx, need);
  if (!sp) return ctx->frame;
  switch (type) {
    case VMT_DOUBLE: case VMT_LONG: case VMT_FLOAT: case VMT_INT: case VMT_BOOL: {
      const size_t bytes = static_cast<size_t>(n * EntryWidth(type));
      sp -= bytes;
      std::memmove(sp, sp + bytes, bytes);
      return sp;
    }
    case VMT_VAR: {
      uint8_t* from = sp;
      sp -= 16 * n;
      for (int i = 0; i < n; ++i) {
        RValue src = Rd<RValue>(from + 16 * i), copy;
        // Each duplicate gets a reference of its own, because both entries are destroyed
        // separately later.
        RValue_CopyConstruct(&copy, &src);
        Wr<RValue>(sp + 16 * i, copy);
      }
      return sp;
    }
    case VMT_STRING: case VMT_DEBUGSTRING: {
      uint8_t* from = sp;
      sp -= 8 * n;
      for (int i = 0; i < n; ++i) {
        const RefString* s = Rd<RefString*>(from + 8 * i);
        // Strings are duplicated as new string objects, so each entry can be released alone. A
        // null string turns into an empty one in the duplicate.
        Wr<RefString*>(sp + 8 * i, RefString_CreateCopy(s ? s->Text() : ""));
      }
      return sp;
    }
    default: return sp;
  }
}

}  // namespace vm
