#pragma once
// Small helpers shared by the property hooks and the script-object model.
#include <cstdint>
#include <cstring>

#include "runtime/objects/ZQObject.h"

namespace script_object {

inline bool HasClass(const ZQObjectBase* o, const char* name) {
  return o->m_className && (o->m_className == name || std::strcmp(o->m_className, name) == 0);
}

inline bool IsArrayLikeClass(const ZQObjectBase* o) { return HasClass(o, "Array") || HasClass(o, "Arguments"); }

// Index of a name made only of decimal digits, -1 for any other name (or one too large).
inline int64_t DigitIndex(const char* name) {
  if (!name || !*name) return -1;
  int64_t n = 0;
  int length = 0;
  for (const char* p = name; *p; ++p, ++length) {
    if (*p < '0' || *p > '9' || length >= 15) return -1;
    n = n * 10 + (*p - '0');
  }
  return n;
}

// The elements object of an array-like object (slot 1), or null.
inline ZQObjectBase* ElementsOf(const ZQObjectBase* o) {
  if (!o->m_pSlots || o->m_slotCapacity < 2) return nullptr;
  const RValue& v = o->m_pSlots[1];
  return (v.m_kind & kKindMask) == VALUE_OBJECT ? v.m_pObj : nullptr;
}

inline GetOwnPropertyHook NearestGetOwn(const ZQObjectBase* o) {
  for (int guard = 0; o && guard < 4096; o = o->m_pPrototype, ++guard)
    if (o->m_getOwnProperty) return o->m_getOwnProperty;
  return nullptr;
}

inline DefineOwnPropertyHook NearestDefine(const ZQObjectBase* o) {
  for (int guard = 0; o && guard < 4096; o = o->m_pPrototype, ++guard)
    if (o->m_defineOwnProperty) return o->m_defineOwnProperty;
  return nullptr;
}

inline void SetBool(RValue* out, bool b) {
  out->m_real = b ? 1.0 : 0.0;
  out->m_flags = 0;
  out->m_kind = VALUE_BOOL;
}

}  // namespace script_object
