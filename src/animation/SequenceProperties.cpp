#include "animation/SequenceProperties.h"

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
}  // namespace

void SequenceProperty_GetList(RValue* result, int argc, RValue** args, ZQObjectBase* const* items, int32_t count) {
  int32_t index = SequenceProperty_Index(argc, args, 0);
  if (index != kPropertyPlainAccess) {
    if (index < 0 || index >= count) {
      ReportRuntimeError("Trying to access entry %d in an array with %d elements", index, count);
      return;
    }
    RValue_Destroy(result);
    if (items[index])
      SetObject(result, items[index]);
    else
      RValue_SetReal(result, -1);
    return;
  }
  RefArray* a = RefArray_Create();
  a->m_pOwner = g_pCurrentArrayOwner;
  if (count > 0) {
    a->m_pElements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * static_cast<size_t>(count), __FILE__, __LINE__, true));
    for (int32_t i = 0; i < count; ++i) {
      if (items[i]) {
        SetObject(&a->m_pElements[i], items[i]);
        GC_WriteBarrier(a->m_pCollector, items[i]);
      } else {
        RValue_SetReal(&a->m_pElements[i], -1);
      }
    }
    a->m_length = count;
  }
  RValue_Destroy(result);
  result->m_pArray = a;
  result->m_flags = 0;
  result->m_kind = VALUE_ARRAY;
}

bool SequenceProperty_CheckWholeWrite(int argc, RValue** args, const char* word) {
  if (SequenceProperty_Index(argc, args, 1) == kPropertyPlainAccess) return true;
  ReportRuntimeError("Can't currently set an individual element of the %s property", word);
  return false;
}
