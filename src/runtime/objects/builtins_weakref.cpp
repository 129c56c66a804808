// A weak reference's "ref" as scripts read it: the struct's one property, never indexed.
#include "runtime/values/RValue.h"
#include "runtime/RuntimeHooks.h"
#include "runtime/objects/ZQObject.h"

// Reads a weak reference's target into result, which is made undefined first, so an index error, a
// null self, another kind of object and a null target all read as undefined.
RValue* WeakRef_GetRefProperty(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  RValue_Destroy(result);
  RValue_SetUndefined(result);
  if (argc >= 1 && args[0] && RValue_GetKind(args[0]) == VALUE_INT64 && args[0]->m_i64 != 0x80000000LL) {
    Runtime_ReportError("trying to index a property which is not an array");
    return result;
  }
  auto* ref = reinterpret_cast<ZQObjectBase*>(self);
  if (ref && ref->m_kind == OBJECT_KIND_WEAKREF) {
    // The kind test above is what makes this cast valid.
    if (ZQObjectBase* target = static_cast<CWeakRef*>(ref)->m_pTarget) {
      result->m_pObj = target;
      result->m_kind = VALUE_OBJECT;
    }
  }
  return result;
}
