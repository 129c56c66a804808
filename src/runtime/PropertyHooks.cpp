// Default property hooks of managed objects: own members by name, bit for bit.
// The script-object model builds its put, attribute and accessor rules on these.
#include "runtime/ZQObject.h"

void JS_DefaultGetOwnProperty(ZQObjectBase* object, RValue* out, const char* name) {
  RValue_SetUnset(out);
  if (!object) return;
  int id = ZQObject_MemberId(name, true);
  if (id < 0) return;
  if (const RValue* slot = object->FindSlot(id)) *out = *slot;  // no reference taken
}

void JS_DeleteProperty(ZQObjectBase* object, RValue* out, const char* name, bool /*strict*/) {
  bool deleted = true;
  int id = ZQObject_MemberId(name, false);
  if (object && id >= 0 && object->m_pMembers) {
    if (RValue* slot = object->FindSlot(id)) {
      if (slot->m_kind != VALUE_UNSET && !(slot->m_flags & kRVConfigurable)) {
        deleted = false;
      } else {
        object->m_pMembers->Remove(id);
        RValue_Destroy(slot);
        RValue_SetUndefined(slot);
        SlotPool_Free(slot, nullptr);
      }
    }
  }
  out->m_real = deleted ? 1.0 : 0.0;
  out->m_flags = 0;
  out->m_kind = VALUE_BOOL;
}

int JS_DefineOwnProperty(ZQObjectBase* object, const char* name, RValue* value, bool throwOnFail) {
  if (!object) return throwOnFail ? 2 : 0;
  int id = ZQObject_MemberId(name, true);
  RValue* slot = id >= 0 ? object->FindSlot(id) : nullptr;
  bool present = slot && slot->m_kind != VALUE_UNSET && slot->m_kind != VALUE_UNDEFINED;
  if (!present && !object->IsExtensible()) return throwOnFail ? 2 : 0;
  if (!slot) slot = object->GetSlotById(id);
  uint32_t flags = value->m_flags;
  GCOwnerScope owner(object);
  RValue_AssignPlain(slot, value);
  slot->m_flags = flags;
  return 1;
}
