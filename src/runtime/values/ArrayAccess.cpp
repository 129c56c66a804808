/*
 * Reads and writes variables and array elements, turning non-arrays into arrays, growing storage,
 * copying shared arrays and running the getters and setters of property objects on the way.
 * ArraySetValue settles which array is written and hands the element to RefArray_SetElement;
 * ArrayWriteCopyOnWrite instead returns an element address for its caller to fill. Both decide on
 * a copy before they grow, so the growth lands in the array that is written. GetPropertyValue
 * serves reads and the outer steps of nested writes. The owner in g_pCurrentArrayOwner decides
 * whose writes stay in place.
 */
#include "runtime/values/ArrayAccess.h"

#include <algorithm>
#include <cstring>

#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/RuntimeHooks.h"
#include "runtime/objects/ZQObject.h"

// Set on a bad index and not cleared by any function here, so a later success leaves an earlier
// error pending.
ArrayIndexError g_ArrayIndexError = {false, 0, 0};
ZQObjectBase* g_pVariableHolder = nullptr;
// A successful element read sets this to null and a slot handed out for writing sets it to that
// array; a failed access leaves the old value.
ZQObjectBase* g_pSlotHolder = nullptr;

namespace {

constexpr const char* kArrayTag = "Files/Code/Code_Main";

// The kind is tested first because m_pObj means something only in an object value.
bool HoldsPropertyObject(const RValue* v) {
  return v->m_kind == VALUE_OBJECT && v->m_pObj && v->m_pObj->m_kind == OBJECT_KIND_PROPERTY;
}

void FillIndexError(int32_t index, int32_t length) {
  g_ArrayIndexError.m_pending = true;
  g_ArrayIndexError.m_index = index;
  g_ArrayIndexError.m_length = length;
}

// Gives an ownerless array to the current owner; an owner already set is never replaced here.
void Claim(RefArray* a) {
  if (a && !a->m_pOwner) a->m_pOwner = g_pCurrentArrayOwner;
}

ZQObjectBase* TopOrGlobal() {
  ZQObjectBase* top = GCOwnerStackTop();
  return top ? top : GC_GetGlobalObject();
}
ZQObjectBase* VariableHolderOrGlobal() { return g_pVariableHolder ? g_pVariableHolder : GC_GetGlobalObject(); }

void SetArray(RValue* v, RefArray* a) {
  v->m_pArray = a;
  v->m_flags = 0;
  v->m_kind = VALUE_ARRAY;
}

// Releases the value and makes it a new empty array reported with holder.
RefArray* MakeNewArray(RValue* v, ZQObjectBase* holder) {
  // The old value must be let go before SetArray overwrites its pointer and kind.
  RValue_FreeRefPre(v);
  RefArray* a = RefArray_Create();
  SetArray(v, a);
  GC_WriteBarrier(holder, a->m_pCollector);
  return a;
}

// Grows to length elements; the new ones are zero bits, that is real 0.
bool Grow(RefArray* a, int32_t length) {
  return length <= a->m_length || RefArray_SetLength(a, length);
}

// Index + 1 without overflow; the largest index cannot be grown to.
bool GrowFor(RefArray* a, int32_t index) {
  if (index < a->m_length) return true;
  // Index + 1 would overflow here. Otherwise index 5 asks for length 6, the least that holds it.
  if (index == INT32_MAX) return false;
  return Grow(a, index + 1);
}

// Copy-on-write: a shared array written on behalf of another owner is copied first.
void CopyDecision(RValue* variable) {
  RefArray* a = variable->m_pArray;
  RefArray_NoteChange(a);  // written in place, or replaced in its variable by a copy
  // The write stays in place when copying is off, when the writer owns the array, or when no one
  // else counts on it. An array with count 2 owned by A is therefore written in place by A but
  // copied for B.
  if (!g_fCopyOnWrite || g_pCurrentArrayOwner == a->m_pOwner || a->m_refCount == 1) return;
  RefArray* copy = RefArray_CreateCopy(a, g_pCurrentArrayOwner, 0, 0x7FFFFFFF);
  // RefArray_CreateCopy has already taken this variable's count off the old array, so the pointer
  // is replaced without a release.
  variable->m_pArray = copy;
  GC_WriteBarrier(TopOrGlobal(), copy->m_pCollector);
}

// Only reports: when the report returns, the callers go on with the write.
void CheckImmutable(const RefArray* a) {
  if (a->m_flags & RefArray::kFlagImmutable) Runtime_ReportError("Unable to write to immutable array");
}

void ReportResultReference(const RValue* result) {
  // With an empty owner stack there is no holder to report the reference against.
  ZQObjectBase* holder = GCOwnerStackTop();
  if (!holder) return;
  switch (RValue_GetKind(result)) {
    case VALUE_ARRAY:
      if (result->m_pArray) GC_WriteBarrier(holder, result->m_pArray->m_pCollector);
      break;
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
      GC_WriteBarrier(holder, result->m_pObj);
      break;
    default:
      break;
  }
}

// The getter of a property object: getter(owner, owner, result, 1, [index as int64]).
void ReadThroughProperty(RValue* result, ZQObjectBase* property, ZQObjectBase* self, int32_t index) {
  ZQObjectBase* owner = nullptr;
  const ScriptFunction getter = PropertyObject_Getter(property, &owner);
  // Without a getter the result keeps whatever it held before the call.
  if (!getter) return;
  // A property with no owner of its own runs on the object being read.
  if (!owner) owner = self;
  RValue_Destroy(result);
  RValue_SetUndefined(result);
  PropertyObject_Call(getter, owner, index, nullptr, result);
  ReportResultReference(result);
}

void CopyInto(RValue* result, const RValue* source) {
  // Destroying first would release the very value that is about to be copied.
  if (result == source) return;
  RValue_Destroy(result);
  RValue_Copy(result, source);
}

}  // namespace

bool RefArray_SetLength(RefArray* a, int32_t length) {
  RefArray_NoteChange(a);
  const int32_t n = length > 0 ? length : 0;
  if (n == a->m_length) return true;
  if (n == 0) {
    MemFree(a->m_pElements);
    a->m_pElements = nullptr;
    a->m_length = 0;
    return true;
  }
  const size_t need = sizeof(RValue) * static_cast<size_t>(n);
  // The block can be larger than the length needs, so the decision to reallocate rests on its real
  // size and not on m_length.
  const size_t room = MemSize(a->m_pElements);
  RValue* elements = a->m_pElements;
  if (need > room || need < room / 4) {
    // Growing takes half as much again as the block held, so an array filled one element at a
    // time is copied a bounded number of times per element; a block kept a quarter full at
    // most is given back.
    size_t bytes = need;
    // With room for 100 elements, asking for 101 takes 150. Going down, a length of 25 keeps that
    // block and 24 shrinks it to exactly 24. The cap is the byte size of INT32_MAX elements, the
    // largest length an int32_t can hold.
    if (need > room) bytes = std::min(std::max(need, room + room / 2), sizeof(RValue) * static_cast<size_t>(INT32_MAX));
    elements = static_cast<RValue*>(MemRealloc(a->m_pElements, bytes, kArrayTag, __LINE__));
    // Storage and length are still the old ones here, so a refused request leaves the array
    // usable.
    if (!elements) return false;
  }
  // Runs after any growth, also one inside the same block, because slots past the old length may
  // still hold the bits of elements cut off earlier.
  if (n > a->m_length)
    std::memset(static_cast<void*>(elements + a->m_length), 0, sizeof(RValue) * static_cast<size_t>(n - a->m_length));
  a->m_pElements = elements;
  a->m_length = n;
  return true;
}


RefArray* RefArray_CreateCopy(RefArray* source, ZQObjectBase* owner, int32_t first, int32_t count) {
  if (!source) return nullptr;
  // The caller keeps the range inside the source; a range outside it is cut, not read.
  if (first < 0) first = 0;
  if (first > source->m_length) first = source->m_length;
  int32_t available = source->m_length - first;
  // For a source of length 4, first 3 and count 10 leave 1 element available, so one is copied.
  // The whole-source count takes the same path.
  if (count == 0x7FFFFFFF || count > available) count = available;
  if (count < 0) count = 0;
  RefArray* copy = RefArray_Create();
  copy->m_pOwner = owner;
  if (count > 0) {
    auto* elements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * static_cast<size_t>(count), kArrayTag, __LINE__, true));
    // References copied below are reported against the new array, which is the one that will hold
    // them.
    GCOwnerScope scope(copy->m_pCollector);
    for (int32_t i = 0; i < count; ++i) RValue_Copy(&elements[i], source->At(first + i));
    copy->m_pElements = elements;
    copy->m_length = count;
  }
  if (g_fCopyOnWrite) {
    // The caller's share of the source moves to the copy. A source with count 2 ends at 1 and the
    // copy starts at 1, so the caller must put the copy where it held the source.
    copy->m_refCount = 1;
    --source->m_refCount;
  }
  return copy;
}

RValue* ArrayWriteCopyOnWrite(RValue* value, int32_t index) {
  RefArray* a;
  // A value that is not an array, or an array value with a null pointer, is replaced by an empty
  // array; what it held is lost, even if the index then proves negative.
  if (RValue_GetKind(value) != VALUE_ARRAY || !value->m_pArray) {
    a = MakeNewArray(value, TopOrGlobal());
    a->m_pOwner = g_pCurrentArrayOwner;
  } else {
    CopyDecision(value);
    a = value->m_pArray;
  }
  CheckImmutable(a);
  // No index error is recorded on this path; the null return is the only sign of a bad index or a
  // refused growth.
  if (index < 0) return nullptr;
  if (!GrowFor(a, index)) return nullptr;
  // The address points into the element storage, so it holds only until that storage is next
  // resized.
  return a->At(index);
}

namespace {
// A slot holding a property object: its setter takes the value.
[[gnu::noinline]] void AssignThroughSetter(RValue* slot, const RValue* value, ZQObjectBase* self, int32_t index) {
  // Slot 0 of a property object holds its owner, slot 1 its getter and slot 2 its setter.
  ZQObjectBase* property = slot->m_pObj;
  auto setter = property->m_pSlots ? reinterpret_cast<ScriptFunction>(property->m_pSlots[2].m_ptr) : nullptr;
  if (!setter) {
    Runtime_ReportError("Unable to set property");
    return;
  }
  auto* owner = static_cast<ZQObjectBase*>(property->m_pSlots[0].m_ptr);
  // The property's own owner wins; self stands in only when there is none, and with neither the
  // setter is not called.
  if (!owner) owner = self;
  if (!owner) {
    Runtime_ReportError("Dynamically bound property called with NULL self");
    return;
  }
  // Receives the setter's return value, which is dropped with the holder.
  RValueHolder scratch;
  PropertyObject_Call(setter, owner, index, value, scratch.Get());
}

// The plain case inline in front of the setter, for every writer below.
[[gnu::always_inline]] inline void AssignThroughProperty(RValue* slot, const RValue* value, ZQObjectBase* self, int32_t index) {
  if (!HoldsPropertyObject(slot)) [[likely]] {
    RValue_AssignPlain(slot, value);
    return;
  }
  AssignThroughSetter(slot, value, self, index);
}
}  // namespace

void RValue_AssignThroughProperty(RValue* slot, const RValue* value, ZQObjectBase* self, int32_t index) {
  AssignThroughProperty(slot, value, self, index);
}

void RefArray_SetElement(RValue* arrayValue, const RValue* value, ZQObjectBase* self, int32_t index) {
  RefArray* a = arrayValue->m_pArray;
  if (!a) return;
  CheckImmutable(a);
  RefArray_NoteChange(a);
  if (index >= a->m_length) {
    // The value may live in the storage that the growth moves.
    auto begin = reinterpret_cast<uintptr_t>(a->m_pElements);
    auto at = reinterpret_cast<uintptr_t>(value);
    // True when value is itself an element of this array, as in a[2] = a[0]. Its position is kept
    // as an element offset, since the address goes stale when growth moves the block.
    bool inside = begin && at >= begin && at < begin + sizeof(RValue) * static_cast<size_t>(a->m_length);
    size_t offset = inside ? (at - begin) / sizeof(RValue) : 0;
    if (!GrowFor(a, index)) {
      FillIndexError(index, a->m_length);
      return;
    }
    if (inside) value = a->m_pElements + offset;
  }
  // A negative index is below every length, so it skips the growth above and is caught here before
  // At is reached.
  if (index < 0) {
    FillIndexError(index, a->m_length);
    return;
  }
  GCOwnerScope scope(a->m_pCollector);
  AssignThroughProperty(a->At(index), value, self, index);
}

void RefArray_SetNewElements(RValue* arrayValue, const RValue* values, ZQObjectBase* self, int32_t count) {
  RefArray* a = arrayValue->m_pArray;
  if (count <= 0 || !a) return;
  // Must be read before the first write, which changes the length.
  const bool empty = a->m_length == 0 && (a->m_flags & RefArray::kFlagWatched) == 0;
  // Writing the last element first makes one growth enough: for count 6, index 5 grows the array
  // to 6 and the rest fit.
  RefArray_SetElement(arrayValue, &values[count - 1], self, count - 1);
  // Elements that were there before may hold property objects, and a watched array or a refused
  // growth also needs the full path, so these go through RefArray_SetElement one by one.
  if (!empty || a->m_length != count) {
    for (int32_t i = count - 2; i >= 0; --i) RefArray_SetElement(arrayValue, &values[i], self, i);
    return;
  }
  // The others were made undefined by that growth: no setter, no old value, no watcher to tell.
  GCOwnerScope scope(a->m_pCollector);
  for (int32_t i = count - 2; i >= 0; --i) RValue_AssignPlain(a->At(i), &values[i]);
}

void ArraySetValue(RValue* target, const RValue* value, ZQObjectBase* self, int32_t index) {
  const bool isArray = RValue_GetKind(target) == VALUE_ARRAY;
  // A property object in the variable takes the value even when an index is given; the index is
  // passed on to its setter and no array is made.
  if ((!isArray && index == kNoArrayIndex) || HoldsPropertyObject(target)) [[likely]] {
    AssignThroughProperty(target, value, self, index);
    return;
  }
  if (isArray && index == kNoArrayIndex) {
    // Claimed before the self-assignment test, so assigning an ownerless array to itself still
    // gives it an owner.
    if (RValue_GetKind(value) == VALUE_ARRAY) Claim(value->m_pArray);
    if (target == value) return;
    RValue_FreeRefPre(target);
    RValue_Copy(target, value);
    return;
  }
  if (isArray) {
    if (!target->m_pArray)
      MakeNewArray(target, GCOwnerStackTop());
    else
      CopyDecision(target);
  } else {
    MakeNewArray(target, GCOwnerStackTop());
  }
  // Covers a new array and one written in place; a copy already carries its owner, unless no owner
  // is current.
  Claim(target->m_pArray);
  RefArray_SetElement(target, value, self, index);
}

bool GetPropertyValue(RValue* result, RValue* container, ZQObjectBase* self, int32_t index, bool forWrite, bool grow) {
  if (RValue_GetKind(container) != VALUE_ARRAY) {
    if (index != kNoArrayIndex) {
      if (forWrite) {
        // The container is an array after this, so the call below cannot come back here. Without
        // grow the new array stays empty and that call fails with length 0.
        MakeNewArray(container, VariableHolderOrGlobal());
        return GetPropertyValue(result, container, self, index, forWrite, grow);
      }
      if (!HoldsPropertyObject(container)) Runtime_ReportError("trying to index a variable which is not an array");
    }
    if (HoldsPropertyObject(container))
      ReadThroughProperty(result, container->m_pObj, self, index);
    else
      CopyInto(result, container);
    return true;
  }

  RefArray* a = container->m_pArray;
  Claim(a);
  if (index == kNoArrayIndex) {
    CopyInto(result, container);
    return true;
  }
  if (index >= 0 && a) {
    if (forWrite) RefArray_NoteChange(a);  // its element's slot is handed out for writing
    if (forWrite && grow) {
      if (!GrowFor(a, index)) {
        FillIndexError(index, a->m_length);
        // The result is still given a value on failure, so a caller that goes on reads real 0.
        RValue_Destroy(result);
        RValue_SetReal(result, 0.0);
        return false;
      }
      if (g_fCopyOnWrite && g_pCurrentArrayOwner != a->m_pOwner) {
        RefArray* copy = RefArray_CreateCopy(a, g_pCurrentArrayOwner, 0, 0x7FFFFFFF);
        container->m_pArray = copy;
        GC_WriteBarrier(VariableHolderOrGlobal(), copy->m_pCollector);
        a = copy;
      }
    }
    if (index < a->m_length) {
      RValue* element = a->At(index);
      if (!forWrite) {
        if (HoldsPropertyObject(element))
          ReadThroughProperty(result, element->m_pObj, self, index);
        else
          CopyInto(result, element);
        g_pSlotHolder = nullptr;
        return true;
      }
      // In a[0][1] = 3 this makes a[0] an array when it is not one yet, so the pointer handed out
      // leads to something that can be indexed next.
      if (RValue_GetKind(element) != VALUE_ARRAY) MakeNewArray(element, a->m_pCollector);  // nested arrays on demand
      RValue_Destroy(result);
      result->m_ptr = element;
      result->m_flags = 0;
      result->m_kind = VALUE_PTR;
      // The caller's next write stores into this array's element, so this array is the one that
      // must be reported as holder.
      g_pSlotHolder = a->m_pCollector;
      return true;
    }
  }
  FillIndexError(index, a ? a->m_length : 0);
  RValue_Destroy(result);
  RValue_SetReal(result, 0.0);
  return false;
}

ScriptFunction PropertyObject_Getter(ZQObjectBase* property, ZQObjectBase** owner) {
  *owner = nullptr;
  if (!property->m_pSlots) return nullptr;
  *owner = static_cast<ZQObjectBase*>(property->m_pSlots[0].m_ptr);
  // The owner stays set on this return; only the null getter says that the property reads as
  // nothing.
  if (*owner && (*owner)->m_kind == OBJECT_KIND_PROTOTYPE) return nullptr;  // members of the standard prototype
  auto getter = reinterpret_cast<ScriptFunction>(property->m_pSlots[1].m_ptr);
  if (!getter) Runtime_ReportError("Unable to get property");
  return getter;
}

RValue* Array_ElementForRead(const RValue* value, int32_t index) {
  uint32_t kind = RValue_GetKind(value);
  if (kind == VALUE_ARRAY) {
    const RefArray* a = value->m_pArray;
    // An index outside the array gives null and records no index error.
    return a && index >= 0 && index < a->m_length ? a->At(index) : nullptr;
  }
  if (kind == VALUE_UNSET) Runtime_ReportError("ARRAY argument is unset");
  return nullptr;
}

RValue* RValue_ResultRealArray(RValue& result, int32_t n) {
  RefArray* array = RefArray_Create();
  array->m_pOwner = g_pCurrentArrayOwner;
  // Exactly n elements, with no spare room. They are not cleared by this call's caller but set to
  // real 0 one by one below, before the length makes them visible.
  array->m_pElements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * static_cast<size_t>(n), __FILE__, __LINE__, false));
  for (int32_t i = 0; i < n; ++i) RValue_SetReal(array->m_pElements + i, 0.0);
  array->m_length = n;
  array->m_flags |= RefArray::kFlagFresh;
  // The old result is released only once the new array is complete.
  RValue_Destroy(&result);
  result.m_pArray = array;
  result.m_flags = 0;
  result.m_kind = VALUE_ARRAY;
  return array->m_pElements;
}
