#include "animation/SequenceProperties.h"

#include <cstdarg>
#include <cstdio>

#include "animation/AnimCurve.h"
#include "runtime/values/ValueGet.h"

#include "runtime/memory/GCOwnerStack.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/objects/ZQObject.h"

namespace {
void SetObject(RValue* v, ZQObjectBase* object) {
  v->m_pObj = object;
  v->m_flags = 0;
  v->m_kind = VALUE_OBJECT;
}

RefArray* NewArray(int32_t count) {
  RefArray* a = RefArray_Create();
  a->m_pOwner = g_pCurrentArrayOwner;
  if (count > 0) {
    a->m_pElements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * static_cast<size_t>(count), __FILE__, __LINE__, true));
    a->m_length = count;
  }
  return a;
}

void SetArray(RValue* result, RefArray* a) {
  RValue_Destroy(result);
  result->m_pArray = a;
  result->m_flags = 0;
  result->m_kind = VALUE_ARRAY;
}
}  // namespace

void SequenceProperty_SetObject(RValue* result, ZQObjectBase* object) {
  RValue_Destroy(result);
  if (object)
    SetObject(result, object);
  else
    RValue_SetReal(result, -1);
}

void SequenceProperty_SetText(RValue* result, const char* text) {
  RValue_Destroy(result);
  RValue_SetString(result, text ? text : "");
}

void SequenceProperty_ReplaceText(char*& field, const RValue* value) {
  SequenceProperty_ReplaceText(field, ValueGetString(value));
}

void SequenceProperty_ReplaceText(char*& field, const char* text) {
  char* copy = AnimCurve_CopyText(text ? text : "");
  MemFree(field);
  field = copy;
}

void SequenceProperty_Console(const char* format, ...) {
  char line[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  AnimCurve_ConsoleWrite(line);
}

void SequenceProperty_SetRealArray(RValue* result, const double* values, int32_t count) {
  RefArray* a = NewArray(count);
  for (int32_t i = 0; i < count; ++i) RValue_SetReal(&a->m_pElements[i], values[i]);
  SetArray(result, a);
}

void SequenceProperty_SetStringArray(RValue* result, char* const* texts, int32_t count) {
  RefArray* a = NewArray(count);
  for (int32_t i = 0; i < count; ++i) {
    RValue_SetUndefined(&a->m_pElements[i]);
    RValue_SetString(&a->m_pElements[i], texts[i] ? texts[i] : "");
  }
  SetArray(result, a);
}

void SequenceProperty_SetRefArray(RValue* result, uint32_t type, const int32_t* indices, int32_t count) {
  RefArray* a = NewArray(count);
  for (int32_t i = 0; i < count; ++i) RValue_SetRef(&a->m_pElements[i], type, indices[i]);
  SetArray(result, a);
}

void SequenceProperty_SetObjectArray(RValue* result, ZQObjectBase* const* items, int32_t count) {
  RefArray* a = NewArray(count);
  for (int32_t i = 0; i < count; ++i) {
    if (items[i]) {
      SetObject(&a->m_pElements[i], items[i]);
      GC_WriteBarrier(a->m_pCollector, items[i]);
    } else {
      RValue_SetReal(&a->m_pElements[i], -1);
    }
  }
  SetArray(result, a);
}
