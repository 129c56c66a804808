/*
 * Lets tests read and write script properties by calling the accessor functions themselves.
 * Property finds the property object, whose slot 1 holds the getter and slot 2 the setter; Get and
 * Set call these with the object as self. The small makers build arguments, and Num, Text, Objects
 * and Reals turn results into plain C++ values.
 */
#pragma once
// Test helpers: values, arrays and property access through a class prototype's property
// objects, as scripts reach them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefString.h"
#include "runtime/objects/ZQObject.h"

namespace seqtest {

inline RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}
inline RValue Obj(ZQObjectBase* o) {
  RValue v;
  v.m_pObj = o;
  v.m_flags = 0;
  v.m_kind = VALUE_OBJECT;
  return v;
}
inline RValue Str(const char* text) {
  RValue v;
  // Gives the value a defined state before the string is built in it. The result owns a string
  // that Set or Text releases.
  RValue_SetUndefined(&v);
  RValue_ConstructString(&v, text);
  return v;
}
inline RValue Index(int64_t i) {
  RValue v;
  v.m_i64 = i;
  v.m_flags = 0;
  v.m_kind = VALUE_INT64;
  return v;
}
// Kept alive by the collector's roots.
inline RValue Array(std::vector<RValue> items) {
  RefArray* a = RefArray_Create();
  // The extra element keeps the request above zero bytes for an empty list; m_length does not
  // count it.
  a->m_pElements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * (items.size() + 1), __FILE__, __LINE__, true));
  for (size_t i = 0; i < items.size(); ++i) a->m_pElements[i] = items[i];
  a->m_length = static_cast<int32_t>(items.size());
  RValue v;
  v.m_pArray = a;
  v.m_flags = 0;
  v.m_kind = VALUE_ARRAY;
  // The root is the array's collector object, not the array itself, and no helper here removes it.
  GC_AddRoot(a->m_pCollector);
  return v;
}

// The property object of `name` on the object itself or its prototype.
inline ZQObjectBase* Property(ZQObjectBase* o, const char* name) {
  RValue* slot = o->FindSlotByName(name);
  if (!slot && o->m_pPrototype) slot = o->m_pPrototype->FindSlotByName(name);
  // A missing property fails the test without stopping it, so callers must handle the null.
  EXPECT_TRUE(slot && slot->m_kind == VALUE_OBJECT) << name;
  return slot && slot->m_kind == VALUE_OBJECT ? slot->m_pObj : nullptr;
}
inline bool HasProperty(ZQObjectBase* o, const char* name) {
  // Looks at the prototype only and records no failure, which makes it the one to use for checking
  // that a property is absent.
  return o->m_pPrototype && o->m_pPrototype->FindSlotByName(name);
}
inline RValue Get(ZQObjectBase* o, const char* name, int64_t index = INT32_MIN) {
  RValue result;
  RValue_SetUndefined(&result);
  ZQObjectBase* p = Property(o, name);
  if (!p) return result;
  auto getter = reinterpret_cast<ScriptFunction>(p->m_pSlots[1].m_ptr);
  RValue i = Index(index);
  RValue* args[1] = {&i};
  auto* self = reinterpret_cast<CInstance*>(o);
  getter(self, self, &result, 1, args);
  return result;
}
inline bool Writable(ZQObjectBase* o, const char* name) {
  ZQObjectBase* p = Property(o, name);
  return p && p->m_pSlots[2].m_ptr;
}
inline void Set(ZQObjectBase* o, const char* name, RValue value, int64_t index = INT32_MIN) {
  ZQObjectBase* p = Property(o, name);
  if (!p) return;
  auto setter = reinterpret_cast<ScriptFunction>(p->m_pSlots[2].m_ptr);
  // A fatal assertion returns from the function, so Set has to return void.
  ASSERT_NE(setter, nullptr) << name;
  RValue i = Index(index);
  RValue* args[2] = {&value, &i};
  RValue scratch;
  RValue_SetUndefined(&scratch);
  auto* self = reinterpret_cast<CInstance*>(o);
  setter(self, self, &scratch, 1, args);
  // Releases the string once the setter has run, so pass a fresh Str to each call.
  if (RValue_GetKind(&value) == VALUE_STRING) RValue_Destroy(&value);
}
inline double Num(const RValue& v) {
  if (RValue_GetKind(&v) == VALUE_INT32) return v.m_i32;
  // The odd number marks a value that is neither int32 nor real; an int64 from Index gives it too.
  return RValue_GetKind(&v) == VALUE_REAL ? v.m_real : -12345;
}
// Reads and releases a string value.
inline std::string Text(RValue v) {
  // Copies the characters before the release below, so the value must not be used again
  // afterwards.
  std::string text =
      RValue_GetKind(&v) == VALUE_STRING && v.m_pString && v.m_pString->m_text ? v.m_pString->m_text : "<not text>";
  if (RValue_GetKind(&v) == VALUE_STRING) RValue_Destroy(&v);
  return text;
}
// The objects of an array value (a real -1 element reads as null).
inline std::vector<ZQObjectBase*> Objects(const RValue& v) {
  std::vector<ZQObjectBase*> out;
  if (RValue_GetKind(&v) != VALUE_ARRAY || !v.m_pArray) return out;
  for (int32_t i = 0; i < v.m_pArray->m_length; ++i) {
    const RValue* e = v.m_pArray->At(i);
    // Non-objects keep their place as null, so positions match the script array: object, -1,
    // object gives pointer, null, pointer.
    out.push_back(RValue_GetKind(e) == VALUE_OBJECT ? e->m_pObj : nullptr);
  }
  return out;
}
inline std::vector<double> Reals(const RValue& v) {
  std::vector<double> out;
  if (RValue_GetKind(&v) != VALUE_ARRAY || !v.m_pArray) return out;
  for (int32_t i = 0; i < v.m_pArray->m_length; ++i) out.push_back(Num(*v.m_pArray->At(i)));
  return out;
}

}  // namespace seqtest
