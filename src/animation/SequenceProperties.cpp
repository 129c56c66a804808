#include "animation/SequenceProperties.h"

#include <cstdarg>
#include <cstdio>

#include "animation/AnimCurve.h"
#include "animation/SequenceBase.h"
#include "runtime/ValueGet.h"

#include "runtime/GCOwnerStack.h"
#include "runtime/MemoryManager.h"
#include "runtime/RValue.h"
#include "runtime/RefArray.h"
#include "runtime/ZQObject.h"
#include "script/RuntimeError.h"

int32_t SequenceProperty_Index(int argc, RValue** args, int valueArgs) {
  // Setters are called with a count of 1 and the index in the second entry.
  if (argc <= 0 || !args || !args[valueArgs]) return kPropertyPlainAccess;
  // Low 32 bits: both INT32_MIN and the unsigned 0x80000000 mark a plain access.
  return static_cast<int32_t>(static_cast<uint32_t>(args[valueArgs]->m_i64 & 0xFFFFFFFF));
}

bool SequenceProperty_CheckPlain(int argc, RValue** args, int valueArgs) {
  if (SequenceProperty_Index(argc, args, valueArgs) == kPropertyPlainAccess) return true;
  ReportRuntimeError("trying to index a property which is not an array");
  return false;
}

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
  const char* text = ValueGetString(value);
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

bool SequenceProperty_ObjectArray(const RValue* value, int32_t kind, const char* message,
                                  std::vector<ZQObjectBase*>& out) {
  out.clear();
  if (RValue_GetKind(value) != VALUE_ARRAY || !value->m_pArray) return false;
  const RefArray* a = value->m_pArray;
  for (int32_t i = 0; i < a->m_length; ++i) {
    const RValue* e = a->At(i);
    if (RValue_GetKind(e) != VALUE_OBJECT || !e->m_pObj || e->m_pObj->m_kind != kind) {
      out.clear();
      ReportRuntimeError(message, i);
      return false;
    }
    out.push_back(e->m_pObj);
  }
  return true;
}

bool SequenceProperty_TrackArray(const RValue* value, std::vector<ZQObjectBase*>& out) {
  return SequenceProperty_ObjectArray(value, kObjectKindTrack, "Entry %d in array passed to tracks property is not a track", out);
}

const RValue* SequenceProperty_FixedArray(const RValue* value, int32_t count) {
  if (RValue_GetKind(value) != VALUE_ARRAY || !value->m_pArray) return nullptr;
  const RefArray* a = value->m_pArray;
  if (!a->m_pElements || a->m_length != count) return nullptr;
  return a->m_pElements;
}

void SequenceProperty_GetList(RValue* result, int argc, RValue** args, ZQObjectBase* const* items, int32_t count,
                              const char* outOfRange) {
  int32_t index = SequenceProperty_Index(argc, args, 0);
  if (index != kPropertyPlainAccess) {
    if (index < 0 || index >= count) {
      ReportRuntimeError(outOfRange, index, count);
      return;
    }
    RValue_Destroy(result);
    if (items[index])
      SetObject(result, items[index]);
    else
      RValue_SetReal(result, -1);
    return;
  }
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

bool SequenceProperty_CheckWholeWrite(int argc, RValue** args, const char* word) {
  if (SequenceProperty_Index(argc, args, 1) == kPropertyPlainAccess) return true;
  ReportRuntimeError("Can't currently set an individual element of the %s property", word);
  return false;
}
