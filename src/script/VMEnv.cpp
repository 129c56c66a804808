// `with` environments, the extended instruction family and breakpoints.
#include <cstring>
#include <vector>

#include "runtime/values/ArrayAccess.h"
#include "runtime/values/Array.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RefTypes.h"
#include "runtime/objects/ZQObject.h"
#include "script/InstanceDirectory.h"
#include "script/RuntimeError.h"
#include "script/VMInternal.h"
#include "script/Variables.h"

namespace vm {

// Links pushac to popaf: pushac stores the collector object of the array whose element it points
// to, and popaf uses it as the owner for its write and then clears it.
ZQObjectBase* g_pElementHolder = nullptr;
// Holds that owner between savearef and restorearef, so that code in between may use
// g_pElementHolder for its own arrays.
ZQObjectBase* g_pSavedElementHolder = nullptr;

namespace {

constexpr const char* kExecTag = "Files/Code/VM_Exec";
// Slot number in a statics object that setstatic writes and isstaticok looks up.
constexpr int32_t kStaticsMarker = 99999;
int32_t g_dataMajor = 2;

// The stack grows towards lower addresses, so a push moves sp down first.
uint8_t* PushWord(uint8_t* sp, uint64_t w) {
  sp -= 8;
  Wr<uint64_t>(sp, w);
  return sp;
}
uint64_t Word(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }
template <class T>
T* AsPtr(uint64_t w) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(w));
}

// The ordered set of `with`: an instance met again moves to the end.
struct TargetSet {
  std::vector<ZQObjectBase*> items;
  void Add(ZQObjectBase* o) {
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == o) {
        // At most one earlier entry can exist, so the search ends here. Adding A, B, A leaves B,
        // A.
        items.erase(items.begin() + static_cast<ptrdiff_t>(i));
        break;
      }
    items.push_back(o);
  }
};

struct Gather {
  TargetSet* set;
  IInstanceDirectory* dir;
  int32_t object;
  // Set for walks that are not limited to one object, so that Visit compares the object itself.
  bool checkObject;
};

bool Visit(void* user, ZQObjectBase* instance) {
  auto* g = static_cast<Gather*>(user);
  // Whatever the mask's name suggests, an instance is taken when these bits are clear and skipped
  // when one is set.
  if (g->dir->InstanceFlags(instance) & kInstanceAliveMask) return true;
  if (g->checkObject && !g->dir->ObjectIsA(g->dir->InstanceObjectIndex(instance), g->object)) return true;
  g->set->Add(instance);
  return true;
}

// Turns a numeric target into instances: self, all in the room, one instance id, or an object
// index. Other negative targets leave the set empty, and without an instance directory just self
// can be found.
void Collect(int32_t target, CInstance* self, TargetSet& set) {
  IInstanceDirectory* dir = Script_GetInstanceDirectory();
  if (target == TARGET_SELF || target == -6) {
    if (self) set.Add(Script_AsObject(self));
    return;
  }
  if (!dir) return;
  Gather g{&set, dir, target, false};
  if (target == TARGET_ALL) {
    dir->ForEachRoomInstance(Visit, &g);
  } else if (target >= kMemberIdBase) {
    ZQObjectBase* o = dir->FindInstance(target);
    if (o && !(dir->InstanceFlags(o) & kInstanceAliveMask)) set.Add(o);
  } else if (target >= 0) {
    dir->ForEachObjectInstance(target, Visit, &g);
    // The first walk is already limited to the object; the two lists of changed instances are not,
    // so from here on each one is checked.
    g.checkObject = true;
    dir->ForEachChangedObjectInstance(Visit, &g);
    dir->ForEachChangedActivationInstance(Visit, &g);
  }
}

// Jumps to the popenv that ends the block (pushenv's target).
void SkipBlock(VMExec* ctx, uint32_t op) { Jump(ctx, ctx->current + BranchOffset(op) * 4); }

}  // namespace

// Leaves an entry on the stack that DoPopEnv reads: the old self, the old other below it, then a
// top word. 0 means no further instance, a pointer means one more, and -1 means a list whose
// cursor and start lie above it. Both functions must agree on this layout.
uint8_t* DoPushEnv(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  CInstance* self = ctx->self;
  CInstance* other = ctx->other;
  if (op & 0x800000u) {
    // The with over a value holding an object: the entry replaces the value.
    RValue v = Rd<RValue>(sp);
    if ((v.m_kind & kKindMask) != VALUE_OBJECT || !v.m_pObj) {
      Fatal(ctx, "FOo");
      return sp;
    }
    uint8_t* base = sp + 16;
    sp = PushWord(base, Word(self));
    sp = PushWord(sp, Word(other));
    sp = PushWord(sp, 0);
    ctx->other = self;
    ctx->self = Script_AsInstance(v.m_pObj);
    RValue_Destroy(&v);
    return sp;
  }
  // The target is a 4-byte int. For -9 the real target is the 16-byte value beneath it, and both
  // are consumed.
  int32_t target = Rd<int32_t>(sp);
  uint8_t* base = sp + 4;
  TargetSet set;
  // True means that no numeric lookup follows, not that the set is empty: an object value is added
  // directly and then sets it too.
  bool none = false;
  if (target == -9) {
    RValue v = Rd<RValue>(base);
    base += 16;
    switch (v.m_kind & kKindMask) {
      case VALUE_REAL: case VALUE_STRING: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: case VALUE_REF:
        target = RValueToInt32(&v);
        break;
      case VALUE_UNDEFINED: none = true; break;
      case VALUE_OBJECT:
        if (v.m_pObj) set.Add(v.m_pObj);
        none = true;
        break;
      default:
        ReportRuntimeError("invalid with reference");
        if (v.m_ptr) set.Add(static_cast<ZQObjectBase*>(v.m_ptr));
        none = true;
        break;
    }
    RValue_Destroy(&v);
  }
  if (!none) {
    if (target == TARGET_GLOBAL) {
      Fatal(ctx, "Cannot use global in with statement");
      return base;
    }
    if (target == -7) {
      Fatal(ctx, "Cannot use local in with statement");
      return base;
    }
    if (target == TARGET_OTHER) {
      sp = PushWord(base, Word(self));
      sp = PushWord(sp, Word(other));
      sp = PushWord(sp, 0);
      // Self and other trade places for the block, which runs once.
      ctx->self = other;
      ctx->other = self;
      return sp;
    }
    if (target == TARGET_SELF || target == -6) {
      sp = PushWord(base, Word(self));
      sp = PushWord(sp, Word(other));
      sp = PushWord(sp, 0);
      ctx->other = self;
      return sp;
    }
    Collect(target, self, set);
  }
  // The entry is saved even when no instance matches, because the skip lands on the popenv, which
  // takes it off again.
  sp = PushWord(base, Word(self));
  sp = PushWord(sp, Word(other));
  const size_t n = set.items.size();
  if (n == 0) {
    sp = PushWord(sp, 0);
    SkipBlock(ctx, op);
    return sp;
  }
  if (n == 1) {
    sp = PushWord(sp, 0);
    ctx->other = self;
    ctx->self = Script_AsInstance(set.items[0]);
    return sp;
  }
  if (n == 2) {
    sp = PushWord(sp, 0);
    // The second instance waits on top of the 0. The first popenv pops it and repeats the block,
    // the second finds the 0 and leaves.
    sp = PushWord(sp, Word(set.items[1]));
    ctx->other = self;
    ctx->self = Script_AsInstance(set.items[0]);
    return sp;
  }
  // Three or more: the list holds a null first element and all but the last member.
  auto** list = static_cast<ZQObjectBase**>(MemAlloc(sizeof(ZQObjectBase*) * n, kExecTag, __LINE__, true));
  list[0] = nullptr;
  // For A, B, C the list is null, A, B. The block starts with C, and popenv walks the cursor down
  // through B and A until the null ends it.
  for (size_t i = 0; i + 1 < n; ++i) list[i + 1] = set.items[i];
  sp = PushWord(sp, Word(list));       // list start
  sp = PushWord(sp, Word(list + n));   // cursor past the end
  sp = PushWord(sp, static_cast<uint64_t>(-1));
  ctx->other = self;
  ctx->self = Script_AsInstance(set.items[n - 1]);
  return sp;
}

uint8_t* DoPopEnv(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  const auto restore = [ctx](uint8_t* entry) {
    ctx->other = AsPtr<CInstance>(Rd<uint64_t>(entry));
    ctx->self = AsPtr<CInstance>(Rd<uint64_t>(entry + 8));
    return entry + 16;
  };
  // 24 bytes are the three words of the shortest entry. The list form has five words, hence the
  // second test for 40.
  if (!HasEntries(ctx, sp, 24)) {
    Fatal(ctx, "DoPopEnv :: no with environment on the stack");
    return sp;
  }
  const uint64_t top = Rd<uint64_t>(sp);
  if (top == static_cast<uint64_t>(-1) && !HasEntries(ctx, sp, 40)) {
    Fatal(ctx, "DoPopEnv :: no with environment on the stack");
    return sp;
  }
  if (((op >> 16) & 0xFF) == 0xF0) {
    // Leaving the block early.
    if (top == static_cast<uint64_t>(-1)) {
      // Leaving early skips the remaining instances, so the list must be freed here.
      MemFree(AsPtr<void>(Rd<uint64_t>(sp + 16)));
      return restore(sp + 24);
    }
    // Drops the second instance that has not run yet, so that sp points at the 0 word as in the
    // simple case.
    if (top != 0) sp += 8;
    return restore(sp + 8);
  }
  if (top == static_cast<uint64_t>(-1)) {
    auto** cursor = AsPtr<ZQObjectBase*>(Rd<uint64_t>(sp + 8)) - 1;
    if (*cursor) {
      // The moved cursor is written back into the entry, so the next popenv continues from there.
      Wr<uint64_t>(sp + 8, Word(cursor));
      ctx->self = Script_AsInstance(*cursor);
      Jump(ctx, ctx->current + BranchOffset(op) * 4);
      return sp;
    }
    MemFree(AsPtr<void>(Rd<uint64_t>(sp + 16)));
    return restore(sp + 24);
  }
  if (top != 0) {
    ctx->self = AsPtr<CInstance>(top);
    Jump(ctx, ctx->current + BranchOffset(op) * 4);
    return sp + 8;
  }
  return restore(sp + 8);
}

// ---------------------------------------------------------------- breakpoints

namespace {

struct BreakpointSlot {
  uint32_t savedWord;
  uint8_t* address;  // null: free
  int32_t conditionLength;
  std::vector<uint8_t> condition;
};
BreakpointSlot g_breakpoints[kBreakpointSlots];

void ArmAll() {
  for (int i = 0; i < kBreakpointSlots - 1; ++i)
    if (g_breakpoints[i].address) Wr<uint32_t>(g_breakpoints[i].address, kBreakpointWord);
}

}  // namespace

}  // namespace vm

using namespace vm;

bool Breakpoint_Set(uint8_t* address, const uint8_t* condition, int32_t conditionLength) {
  if (!address) return false;
  for (int i = 0; i < kBreakpointSlots - 1; ++i) {
    BreakpointSlot& s = g_breakpoints[i];
    if (s.address && s.address != address) continue;
    // Saved when a free slot is taken. When the slot already covers this address, the code holds
    // the breakpoint word, and reading it again would lose the real instruction.
    if (!s.address) s.savedWord = Rd<uint32_t>(address);
    s.address = address;
    s.conditionLength = condition && conditionLength > 0 ? conditionLength : 0;
    // The condition is copied, so the caller's bytes need not outlive the call. A null condition
    // has length 0 and copies nothing.
    s.condition.assign(condition, condition + s.conditionLength);
    Wr<uint32_t>(address, kBreakpointWord);
    return true;
  }
  return false;
}

void Breakpoint_Clear(uint8_t* address) {
  for (int i = 0; i < kBreakpointSlots - 1; ++i) {
    BreakpointSlot& s = g_breakpoints[i];
    // Free slots have a null address, so the second test keeps a null argument from matching them.
    if (s.address == address && address) {
      Wr<uint32_t>(address, s.savedWord);
      s.address = nullptr;
      s.savedWord = 0;
      s.condition.clear();
      s.conditionLength = 0;
    }
  }
}

void Breakpoint_ClearAll() {
  for (int i = 0; i < kBreakpointSlots - 1; ++i)
    if (g_breakpoints[i].address) Breakpoint_Clear(g_breakpoints[i].address);
}

// Puts the real instructions back but keeps the slots filled, so that ArmAll can cover them again.
void Debug_RestoreCode() {
  for (int i = 0; i < kBreakpointSlots - 1; ++i)
    if (g_breakpoints[i].address) Wr<uint32_t>(g_breakpoints[i].address, g_breakpoints[i].savedWord);
}

void VM_SetDataMajorVersion(int32_t major) { g_dataMajor = major; }

namespace vm {

namespace {

// The array operand of pushaf and pushac: the value itself (released when done) or the
// slot a pointer value names.
struct ArrayOperand {
  // Takes over the value in the stack entry. When it is a pointer, value leads to a slot that
  // belongs to someone else, and the destructor leaves that slot alone. Copying is disabled
  // because value may point into the object itself.
  explicit ArrayOperand(const uint8_t* entry) : held(Rd<RValue>(entry)), value(&held) {
    if ((held.m_kind & kKindMask) == VALUE_PTR && held.m_ptr) value = static_cast<RValue*>(held.m_ptr);
  }
  ~ArrayOperand() {
    if (value == &held) RValue_Destroy(&held);
  }
  ArrayOperand(const ArrayOperand&) = delete;
  ArrayOperand& operator=(const ArrayOperand&) = delete;
  int32_t Length() const {
    return (value->m_kind & kKindMask) == VALUE_ARRAY && value->m_pArray ? value->m_pArray->Length() : 0;
  }
  RValue held;
  RValue* value;
};

uint8_t* Break(uint32_t op, uint8_t* sp, VMExec* ctx) {
  const VMDebugHooks& hooks = VM_DebugHooks();
  // True for a word written by Breakpoint_Set, false for a break instruction that is part of the
  // code; the two resume at different places.
  const bool armed = op == kBreakpointWord;
  uint8_t* at = const_cast<uint8_t*>(ctx->bytes) + ctx->current;
  bool stop = true;
  if (g_dataMajor >= 2) {
    for (int i = 0; i < kBreakpointSlots - 1; ++i) {
      BreakpointSlot& s = g_breakpoints[i];
      if (s.address != at || s.conditionLength == 0) continue;
      double value = 0;
      bool error = false;
      if (hooks.evaluate) {
        const bool ok = hooks.evaluate(s.condition.data(), s.conditionLength, &value, &error);
        // A condition counts as true above 0.5. One that fails to evaluate stops as well, and so
        // does a breakpoint without a condition.
        stop = !ok || error || value > 0.5;
      }
      break;
    }
  }
  if (!stop) {
    // The covered instruction runs without stopping.
    Debug_RestoreCode();
  } else {
    if (hooks.paused) hooks.paused();
    Debug_RestoreCode();
    if (hooks.connected && hooks.connected() && hooks.pauseLoop) hooks.pauseLoop();
  }
  // An armed word covers a real instruction, so pc goes back to it. After a break that belongs to
  // the code, pc already points at the next instruction.
  if (armed) ctx->pc = ctx->current;
  const int32_t pc = ctx->pc;
  // Read after Debug_RestoreCode, so this is the real instruction and not the word that covered
  // it.
  const uint32_t word = Rd<uint32_t>(ctx->bytes + pc);
  ctx->current = pc;
  // pc moves on before the handler runs, because a branch handler sets it again through a jump.
  ctx->pc = pc + 4 + (HasOperand(word) ? OperandWidth(T1(word)) : 0);
  uint8_t* result = sp;
  if (word != kBreakpointWord) result = g_dispatch[(word >> 24) & 31](word, sp, ctx->bytes + pc + 4, ctx);
  // Covers the code again once the instruction has run, unless breakpoints are suspended.
  if (!(hooks.breakpointsSuspended && hooks.breakpointsSuspended())) ArmAll();
  return result;
}

}  // namespace

uint8_t* DoBreak(uint32_t op, uint8_t* sp, const uint8_t* next, VMExec* ctx) {
  const int16_t sub = Imm(op);
  switch (sub) {
    case -1: {  // chkindex
      // The index is checked but stays on the stack for the instruction that uses it; 0 to 31999
      // pass.
      const int32_t index = Rd<int32_t>(sp);
      if (index < 0) Fatal(ctx, "Array index must be positive");
      else if (index >= 32000) Fatal(ctx, "Array index must be < %d", 32000);
      return sp;
    }
    case -2: {  // pushaf
      const int32_t index = Rd<int32_t>(sp);
      ArrayOperand source(sp + 4);
      RValue out;
      RValue_SetUndefined(&out);
      g_ArrayIndexError.m_pending = false;
      if (!GetPropertyValue(&out, source.value, Script_AsObject(ctx->self), index, false, false)) {
        ReportRuntimeError("Variable Index [%d] out of range [%d]", index, source.Length());
        g_ArrayIndexError.m_pending = false;
      }
      // The 4-byte index and the 16-byte array value, 20 bytes together, give way to the result.
      // After a failed read that result is undefined.
      return PushValue(sp + 20, out);
    }
    case -3: {  // popaf
      const int32_t index = Rd<int32_t>(sp);
      RValue slotRef = Rd<RValue>(sp + 4);
      RValue value = Rd<RValue>(sp + 20);
      if ((slotRef.m_kind & kKindMask) != VALUE_PTR || !slotRef.m_ptr) {
        ReportRuntimeError("Array setup incorrect");
      } else {
        GCOwnerScope owner(g_pElementHolder);
        ArraySetValue(static_cast<RValue*>(slotRef.m_ptr), &value, Script_AsObject(ctx->self), index);
      }
      g_pElementHolder = nullptr;
      RValue_Destroy(&value);
      // Drops the index (4), the slot pointer (16) and the value (16).
      return sp + 36;
    }
    case -4: {  // pushac
      const int32_t index = Rd<int32_t>(sp);
      ArrayOperand source(sp + 4);
      RValue* arrayValue = source.value;
      RValue out;
      RValue_SetUndefined(&out);
      if (index < 0) {
        ReportRuntimeError("Variable Index [%d] out of range [%d]", index, source.Length());
      } else if ((arrayValue->m_kind & kKindMask) != VALUE_ARRAY || !arrayValue->m_pArray) {
        ReportRuntimeError("variable is not an array");
      } else {
        // Yields a pointer to the element itself, so the next instruction can write into it. For
        // a[1][2] = v, pushac with 1 gives the place of a[1] and popaf with 2 stores there. An
        // element that is not yet an array is replaced by a new one first.
        RValue* element = ArrayWriteCopyOnWrite(arrayValue, index);
        if (element && (element->m_kind & kKindMask) != VALUE_ARRAY) {
          RValue fresh;
          RValue_SetUndefined(&fresh);
          RValue_ResultRealArray(fresh, 0);
          RValue_Assign(element, &fresh);
          RValue_Destroy(&fresh);
        }
        g_pElementHolder = arrayValue->m_pArray ? arrayValue->m_pArray->m_pCollector : nullptr;
        out.m_kind = VALUE_PTR;
        out.m_ptr = element;
      }
      return PushValue(sp + 20, out);
    }
    case -5:  // setowner
      // The popped integer itself becomes the owner value; nothing here reads through it as a
      // pointer.
      g_pCurrentArrayOwner = reinterpret_cast<ZQObjectBase*>(static_cast<intptr_t>(Rd<int32_t>(sp)));
      return sp + 4;
    case -6: {  // isstaticok
      // Answers 1 once setstatic has stored its marker for this code, and 0 when there is no
      // statics object yet.
      ZQObjectBase* statics = CodeStatics(ctx);
      const RValue* marker = statics ? statics->FindSlot(kStaticsMarker) : nullptr;
      return PushInt(sp, marker && (marker->m_kind & kKindMask) != VALUE_UNSET ? 1 : 0);
    }
    case -7: {  // setstatic
      if (ZQObjectBase* statics = CodeStatics(ctx)) {
        RValue one;
        RValue_SetReal(&one, 1.0);
        RValue_Assign(statics->GetOrCreateSlotRef(kStaticsMarker), &one);
      }
      return sp;
    }
    case -8: g_pSavedElementHolder = g_pElementHolder; return sp;
    case -9:
      g_pElementHolder = g_pSavedElementHolder;
      g_pSavedElementHolder = nullptr;
      return sp;
    case -10: {  // isnullish
      // A look at the value without consuming it: it stays on the stack below the pushed result,
      // so it is not released here.
      const RValue v = Rd<RValue>(sp);
      const uint32_t kind = v.m_kind & kKindMask;
      const bool nullish = kind == VALUE_UNDEFINED || kind == VALUE_NULL || (kind == VALUE_PTR && !v.m_ptr);
      return PushInt(sp, nullish ? 1 : 0);
    }
    case -11: {  // pushref
      if (!HasOperandWord(op)) {
        MissingOperand(ctx, op);
        return sp;
      }
      const uint32_t operand = Rd<uint32_t>(next);
      RValue v;
      v.m_flags = 0;
      v.m_kind = VALUE_REF;
      // The operand's top 8 bits go into the type half and its low 24 bits are the index:
      // 0x02000007 gives type bits 2 and index 7.
      v.m_bits = (static_cast<uint64_t>(kAssetRefTypeBase | (operand >> 24)) << 32) | (operand & 0xFFFFFFu);
      return PushValue(sp, v);
    }
    case 0: return Break(op, sp, ctx);
    default:
      Fatal(ctx, "Unhandled break instruction %08x", static_cast<uint32_t>(static_cast<uint16_t>(sub)));
      return sp;
  }
}

}  // namespace vm
