#pragma once
// The runtime value: 16 bytes, payload then flags then kind word. Copy, assignment and
// release are inline because compiled code runs them at every variable access.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "runtime/memory/GCOwnerStack.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefString.h"

class ZQObjectBase;

enum RValueKind : uint32_t {
  VALUE_REAL = 0,
  VALUE_STRING = 1,
  VALUE_ARRAY = 2,
  VALUE_PTR = 3,
  VALUE_VEC3 = 4,
  VALUE_UNDEFINED = 5,
  VALUE_OBJECT = 6,
  VALUE_INT32 = 7,
  VALUE_VEC4 = 8,
  VALUE_VEC44 = 9,
  VALUE_INT64 = 10,
  VALUE_ACCESSOR = 11,
  VALUE_NULL = 12,
  VALUE_BOOL = 13,
  VALUE_ITERATOR = 14,
  VALUE_REF = 15,
  VALUE_UNSET = 0x00FFFFFF,
};

constexpr uint32_t kKindMask = 0x00FFFFFF;
// Bits (1 << kind) of the reference kinds: string, array, object.
constexpr uint32_t kRefKindBits = 0x46;

// Property flags of the member slot holding the value; kRVOwned only on pointer values.
enum RValueFlags : uint32_t {
  kRVEnumerable = 0x1,
  kRVConfigurable = 0x2,
  kRVWritable = 0x4,
  kRVOwned = 0x8,
};

// Native objects that a pointer value may own (flags kRVOwned): deleted on release.
class INativeOwned {
 public:
  virtual ~INativeOwned() = default;
};

// A value declared without an initialiser is undefined, never whatever the stack held: the
// setters that release first (RValue_CreateStruct, the results) may then be handed it.
struct RValue {
  union {
    double m_real;
    int32_t m_i32;
    int64_t m_i64;
    void* m_ptr;
    RefString* m_pString;
    RefArray* m_pArray;
    ZQObjectBase* m_pObj;
    uint64_t m_bits = 0;
  };
  uint32_t m_flags = 0;
  uint32_t m_kind = VALUE_UNDEFINED;
};
static_assert(sizeof(RValue) == 16, "RValue is 16 bytes");
static_assert(std::is_trivially_copyable_v<RValue>, "values move as 16 bytes");
static_assert(offsetof(RValue, m_flags) == 8 && offsetof(RValue, m_kind) == 12, "RValue layout");

inline RValue* RefArray::At(int32_t index) const { return m_pElements + index; }

// The object on whose behalf script code runs; decides copy-on-write and claims arrays.
extern ZQObjectBase* g_pCurrentArrayOwner;

inline void ArrayOwner_Save(ZQObjectBase** frameSlot) { *frameSlot = g_pCurrentArrayOwner; }
inline void ArrayOwner_Restore(ZQObjectBase* const* frameSlot) { g_pCurrentArrayOwner = *frameSlot; }

inline uint32_t RValue_GetKind(const RValue* v) { return v->m_kind & kKindMask; }
inline bool RValue_IsRefKind(uint32_t kindWord) { return ((1u << (kindWord & 31)) & kRefKindBits) != 0; }
inline bool RValue_EitherIsRefKind(uint32_t a, uint32_t b) {
  return (((1u << (a & 31)) | (1u << (b & 31))) & kRefKindBits) != 0;
}

// Reference step of the counting copy: string +1, array +1 with claiming, barriers.
inline void RValue_CopyRefPost(RValue* target, const RValue* source) {
  target->m_bits = source->m_bits;
  switch (source->m_kind & kKindMask) {
    case VALUE_STRING:
      if (source->m_pString) RefString_AddRef(source->m_pString);
      break;
    case VALUE_ARRAY:
      if (RefArray* a = source->m_pArray) {
        ++a->m_refCount;
        RefArray_NoteCopy(a);
        if (!a->m_pOwner) a->m_pOwner = g_pCurrentArrayOwner;
        if (ZQObjectBase* owner = GCOwnerStackTop()) GC_WriteBarrier(owner, a->m_pCollector);
      }
      break;
    case VALUE_OBJECT:
      if (source->m_pObj) {
        if (ZQObjectBase* owner = GCOwnerStackTop()) GC_WriteBarrier(owner, source->m_pObj);
      }
      break;
    default:
      break;
  }
}

// Reference step of the plain copy: as the counting step, but array counts and owners stay.
inline void RValue_AddRef(RValue* target, const RValue* source) {
  target->m_bits = source->m_bits;
  switch (source->m_kind & kKindMask) {
    case VALUE_STRING:
      if (source->m_pString) RefString_AddRef(source->m_pString);
      break;
    case VALUE_ARRAY:
      if (RefArray* a = source->m_pArray) {
        RefArray_NoteCopy(a);
        if (ZQObjectBase* owner = GCOwnerStackTop()) GC_WriteBarrier(owner, a->m_pCollector);
      }
      break;
    case VALUE_OBJECT:
      if (source->m_pObj) {
        if (ZQObjectBase* owner = GCOwnerStackTop()) GC_WriteBarrier(owner, source->m_pObj);
      }
      break;
    default:
      break;
  }
}

// Releases what the value holds; the caller then stores new content.
inline void RValue_FreeRefPre(RValue* v) {
  switch (v->m_kind & kKindMask) {
    case VALUE_STRING:
      if (v->m_pString) RefString_Release(v->m_pString);
      v->m_pString = nullptr;
      break;
    case VALUE_ARRAY:
      if (RefArray* a = v->m_pArray) {
        --a->m_refCount;
        if (!a->m_pOwner) a->m_pOwner = g_pCurrentArrayOwner;
      }
      break;
    case VALUE_PTR:
      if ((v->m_flags & kRVOwned) && v->m_ptr) {
        delete static_cast<INativeOwned*>(v->m_ptr);
        v->m_ptr = nullptr;
      }
      break;
    default:
      break;
  }
}

inline void RValue_Destroy(RValue* v) {
  if (RValue_IsRefKind(v->m_kind)) RValue_FreeRefPre(v);
}

// The array a value holds while its holders are counted (RefArray::kHolderFlags), else null.
inline RefArray* RValue_CountedArray(const RValue* v) {
  if ((v->m_kind & kKindMask) != VALUE_ARRAY || !v->m_pArray) return nullptr;
  return (v->m_pArray->m_flags & RefArray::kHolderFlags) ? v->m_pArray : nullptr;
}

// A local of compiled code (which no collection traces) no longer holds a: freed when it was
// the one holder, else one holder fewer.
inline void RefArray_LocalLetGo(RefArray* a) {
  if (RefArray_LastHolderLetGo(a)) RefArray_FreeFresh(a);
}

// Releases a value held by a local of compiled code.
inline void RValue_DestroyLocal(RValue* v) {
  if (!RValue_IsRefKind(v->m_kind)) return;
  if (RefArray* counted = RValue_CountedArray(v); counted && RefArray_LastHolderLetGo(counted)) {
    v->m_pArray = nullptr;
    RefArray_FreeFresh(counted);
    return;
  }
  RValue_FreeRefPre(v);
}

// Counting copy into uninitialised storage. The 16 bytes move as one; only the reference
// kinds then take their step.
inline void RValue_CopyConstruct(RValue* target, const RValue* source) {
  *target = *source;
  if (RValue_IsRefKind(target->m_kind)) RValue_CopyRefPost(target, source);
}

// Plain copy into fresh storage.
inline void RValue_Copy(RValue* target, const RValue* source) {
  *target = *source;
  if (RValue_IsRefKind(target->m_kind)) RValue_AddRef(target, source);
}

// Counting assignment between two live values.
inline RValue* RValue_Assign(RValue* target, const RValue* source) {
  if (!RValue_EitherIsRefKind(target->m_kind, source->m_kind)) {
    *target = *source;  // numbers, pointers, undefined...: nothing to count
    return target;
  }
  if (target == source) return target;
  // Held one higher so that releasing the old target cannot see the source's array unshared.
  RefArray* held = (source->m_kind & kKindMask) == VALUE_ARRAY ? source->m_pArray : nullptr;
  if (held) ++held->m_refCount;
  if (RValue_IsRefKind(target->m_kind)) RValue_FreeRefPre(target);
  target->m_kind = source->m_kind;
  target->m_flags = source->m_flags;
  if (RValue_IsRefKind(source->m_kind))
    RValue_CopyRefPost(target, source);
  else
    target->m_bits = source->m_bits;
  if (held) --held->m_refCount;
  return target;
}

// Counting assignment into a local of compiled code: the array it held is let go of
// (RefArray_LocalLetGo) unless it still holds it.
inline RValue* RValue_AssignLocal(RValue* target, const RValue* source) {
  RefArray* counted = RValue_CountedArray(target);
  RValue_Assign(target, source);
  if (counted && !(RValue_GetKind(target) == VALUE_ARRAY && target->m_pArray == counted) &&
      (counted->m_flags & RefArray::kHolderFlags))
    RefArray_LocalLetGo(counted);
  return target;
}

// Plain assignment: array counts are not changed.
inline RValue* RValue_AssignPlain(RValue* target, const RValue* source) {
  if (!RValue_EitherIsRefKind(target->m_kind, source->m_kind)) {
    *target = *source;
    return target;
  }
  if (target == source) return target;
  if (RValue_IsRefKind(target->m_kind)) RValue_FreeRefPre(target);
  target->m_kind = source->m_kind;
  target->m_flags = source->m_flags;
  if (RValue_IsRefKind(source->m_kind))
    RValue_AddRef(target, source);
  else
    target->m_bits = source->m_bits;
  return target;
}

// Simple setters for fresh or released storage (flags 0). They take no reference.
inline void RValue_SetReal(RValue* v, double d) {
  v->m_real = d;
  v->m_flags = 0;
  v->m_kind = VALUE_REAL;
}
inline void RValue_SetUndefined(RValue* v) {
  v->m_bits = 0;
  v->m_flags = 0;
  v->m_kind = VALUE_UNDEFINED;
}
// A built-in's result replaced by a real or a bool; what it held is released.
inline void RValue_ResultReal(RValue& r, double d) {
  RValue_Destroy(&r);
  RValue_SetReal(&r, d);
}
inline void RValue_ResultBool(RValue& r, bool b) {
  RValue_Destroy(&r);
  r.m_real = b ? 1.0 : 0.0;
  r.m_flags = 0;
  r.m_kind = VALUE_BOOL;
}
// A reference value (kind 15): the type code in the high word, the index in the low one.
inline void RValue_SetRef(RValue* v, uint32_t type, int32_t index) {
  v->m_bits = (static_cast<uint64_t>(type) << 32) | static_cast<uint32_t>(index);
  v->m_flags = 0;
  v->m_kind = VALUE_REF;
}
// A built-in's result replaced by a reference; what it held is released.
inline void RValue_ResultRef(RValue& r, uint32_t type, int32_t index) {
  RValue_Destroy(&r);
  RValue_SetRef(&r, type, index);
}
inline void RValue_SetUnset(RValue* v) {
  v->m_bits = 0;
  v->m_flags = 0;
  v->m_kind = VALUE_UNSET;
}

// Text names of kinds and reference type codes, for messages.
const char* KindName(const RValue* v);
const char* KindName(uint32_t kindWord);
const char* RefTypeName(uint32_t typeCode);

// String values.
void SetConstStringValue(RValue* v, const char* text);
void RValue_SetString(RValue* v, const char* text);
// A string of the first n bytes; `bytes` need not end there.
void RValue_SetStringBytes(RValue* v, const char* bytes, size_t n);
void RValue_ConstructString(RValue* v, const char* text);
void RValue_SetStringRecord(RValue* v, RefString* record);

// Reads a typed operand slot of the byte-code stack; returns the next slot's address.
const void* RValue_ReadTyped(RValue* v, int type, const void* slot);

// Owns one value and releases it on every exit. Never copied; moved explicitly.
class RValueHolder {
 public:
  RValueHolder() { RValue_SetUndefined(&m_v); }
  ~RValueHolder() { RValue_Destroy(&m_v); }
  RValueHolder(const RValueHolder&) = delete;
  RValueHolder& operator=(const RValueHolder&) = delete;

  RValue* operator&() = delete;
  RValue* Get() { return &m_v; }
  const RValue* Get() const { return &m_v; }
  RValue* operator->() { return &m_v; }
  const RValue* operator->() const { return &m_v; }

 private:
  RValue m_v;
};
