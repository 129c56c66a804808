// Default property hooks of script objects: own members by name, with the attribute rules
// of definition and deletion.
#include <cstring>

#include "runtime/values/JSOperators.h"
#include "runtime/RuntimeHooks.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ScriptObjectInternal.h"
#include "runtime/objects/ZQObject.h"

using namespace script_object;

void JS_DefaultGetOwnProperty(ZQObjectBase* object, RValue* out, const char* name) {
  RValue_SetUnset(out);
  if (!object) return;
  int id = ZQObject_MemberId(name, true);
  if (id < 0) return;
  if (const RValue* slot = object->FindSlot(id)) *out = *slot;  // no reference taken
}

void JS_DeleteProperty(ZQObjectBase* object, RValue* out, const char* name, bool strict) {
  if (!object) {
    SetBool(out, true);
    return;
  }
  int64_t index = DigitIndex(name);
  if (index >= 0 && IsArrayLikeClass(object)) {
    ZQObjectBase* elements = ElementsOf(object);
    bool inside = elements && elements->m_pSlots && index < static_cast<int64_t>(elements->m_slotCount) &&
                  index < static_cast<int64_t>(elements->m_slotCapacity);
    if (inside) {
      RValue* e = &elements->m_pSlots[index];
      RValue_Destroy(e);
      RValue_SetUndefined(e);
    }
    SetBool(out, inside);
    return;
  }
  int id = ZQObject_MemberId(name, false);
  RValue* slot = id >= 0 ? object->FindSlot(id) : nullptr;
  if (!slot || slot->m_kind == VALUE_UNSET) {
    SetBool(out, true);
    return;
  }
  if (!(slot->m_flags & kRVConfigurable)) {
    if (strict) Runtime_ReportError("Trying to delete a non-configurable variable in a strict mode script.");
    SetBool(out, false);
    return;
  }
  RValue_Destroy(slot);
  RValue_SetUnset(slot);  // the slot stays in the map; unset members count as absent
  SetBool(out, true);
}

int JS_DefineOwnProperty(ZQObjectBase* object, const char* name, RValue* value, bool throwOnFail) {
  const int reject = throwOnFail ? 2 : 0;
  if (!object || !value) return reject;
  RValue current;
  RValue_SetUnset(&current);
  if (GetOwnPropertyHook hook = NearestGetOwn(object)) hook(object, &current, name);
  const uint32_t currentKind = current.m_kind & kKindMask;
  int id = ZQObject_MemberId(name, true);
  if (id < 0) return reject;

  uint32_t flags = value->m_flags;
  if (currentKind == VALUE_UNSET || currentKind == VALUE_UNDEFINED) {
    if (!object->IsExtensible()) return reject;
  } else {
    if (RValue_GetKind(value) == VALUE_UNSET) return 1;
    bool same = JS_SameValue(&current, value);
    if (same && current.m_flags == flags) return 1;
    const uint32_t cf = current.m_flags;
    if (!(cf & kRVConfigurable)) {
      if (flags & kRVConfigurable) return reject;
      if ((flags & kRVEnumerable) && !(cf & kRVEnumerable)) return reject;
    }
    bool currentAccessor = RValue_IsAccessorObject(&current);
    bool newAccessor = RValue_IsAccessorObject(value);
    if (currentAccessor != newAccessor) {
      if (!(cf & kRVConfigurable)) return reject;
      flags &= ~((kRVConfigurable | kRVEnumerable) & ~cf);
    } else if (currentAccessor) {
      Runtime_ReportError("these are both accessors i guess??");
    } else if (!(cf & kRVConfigurable) && !(cf & kRVWritable) && ((flags & kRVWritable) || !same)) {
      return reject;
    }
  }
  RValue* slot = object->GetSlotById(id);
  GCOwnerScope owner(object);
  RValue_AssignPlain(slot, value);
  slot->m_flags = flags;
  return 1;
}
