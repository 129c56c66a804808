/*
 * Holds the runner's side of a rollback session in file-level state that plain functions set and
 * read. A counted guard, raised and lowered in pairs, decides whether creating, changing,
 * destroying or writing to a managed instance is reported. Variable writes reach it through a
 * callback that is installed only while write checking is on; the other paths call the guard
 * functions directly. Two frame numbers are kept for other code to read, and a room can be emptied
 * of its managed instances in one call.
 */
#include "runner/ManagedRollback.h"

#include <vector>

#include "layers/Layers.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/loop/RunCommands.h"
#include "runner/rooms/RoomLists.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RefTypes.h"
#include "script/RuntimeError.h"
#include "script/VariableNames.h"
#include "script/Variables.h"

namespace {
// A count and not a flag, so raises can nest: after two raises and one lower it is 1 and the guard
// still holds.
int32_t g_guardCount = 0;
const char* g_guardReason = "No error";
int64_t g_rollbackFrame = 0;
int64_t g_confirmedFrame = 0;
void (*g_registerFunctions)() = nullptr;
void (*g_registerVariables)() = nullptr;


bool IsManaged(const CObjectClass* object) { return object && (object->m_flags & kObjectManaged); }

const char* ObjectName(const CInstance* instance) {
  return instance->m_pObject && instance->m_pObject->m_pName ? instance->m_pObject->m_pName : "<undefined>";
}

// The write guard of the script module's variable writes while checking is on.
bool RefusesManagedWrite(ZQObjectBase* object, int32_t id, const RValue* value) {
  // The kind is checked before the cast below, which is valid only for instances.
  if (object->m_kind != OBJECT_KIND_INSTANCE) return false;
  const auto* instance = static_cast<const CInstance*>(object);
  if (!IsManaged(instance->m_pObject)) return false;
  // The raised guard comes first and refuses any value; with the guard down, only the kind of
  // value written matters.
  if (g_guardCount > 0) {
    ReportRuntimeError("Writing to variable '%s' in managed object '%s' which is read-only. %s",
                       Code_Variable_GetName(id), ObjectName(instance), g_guardReason);
    return true;
  }
  // A reference holds its kind in the upper 32 bits and the instance id in the lower 32. Values
  // that are not instance references pass.
  if (RValue_GetKind(value) != VALUE_REF || uint32_t(value->m_bits >> 32) != kRefInstance) return false;
  const CInstance* target = Instance_FindById(static_cast<int32_t>(static_cast<uint32_t>(value->m_bits)));
  // An id that finds no instance passes too, as does a reference to another managed instance.
  if (!target || (target->m_instFlags & kInstManaged)) return false;
  ReportRuntimeError("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.",
                     ObjectName(target), Code_Variable_GetName(id), ObjectName(instance));
  return true;
}
}  // namespace

void Runner_SetMultiplayerModule(void (*registerFunctions)(), void (*registerVariables)()) {
  g_registerFunctions = registerFunctions;
  g_registerVariables = registerVariables;
}

void Runner_RegisterMultiplayerFunctions() {
  if (g_registerFunctions) g_registerFunctions();
}

void Runner_RegisterMultiplayerVariables() {
  if (g_registerVariables) g_registerVariables();
}

void ManagedChangeGuard_Raise(const char* reason) {
  ++g_guardCount;
  // Only the pointer is kept. A nested raise replaces the reason, and lowering leaves it as it is.
  g_guardReason = reason ? reason : "No error";
}

void ManagedChangeGuard_Lower() {
  // An unmatched lower stops at 0, so the next raise still takes effect.
  if (g_guardCount > 0) --g_guardCount;
}

int32_t ManagedChangeGuard_Count() { return g_guardCount; }

void ManagedChangeGuard_ReportCreate(int32_t objectIndex) {
  // An index without an object class counts as not managed and reports nothing.
  if (g_guardCount <= 0 || !IsManaged(Object_Find(objectIndex))) return;
  ReportRuntimeError(
      "Unable to create managed object during draw or destroy event and before the rollback start event. %s",
      g_guardReason);
}

void ManagedChangeGuard_ReportChange(int32_t objectIndex) {
  if (g_guardCount > 0 && IsManaged(Object_Find(objectIndex)))
    ReportRuntimeError("Unable to change managed object: %s", g_guardReason);
}

bool ManagedChangeGuard_RefusesDestroy(const CInstance* instance) {
  // Returning false lets the caller go on with the destruction; true means it was reported and
  // must not happen.
  if (g_guardCount <= 0 || !IsManaged(instance->m_pObject)) return false;
  ReportRuntimeError("Unable to destroy managed object during draw or destroy event and before the rollback start event.");
  return true;
}

// With a null callback, variable writes are no longer checked here.
void ManagedChangeGuard_SetWriteChecking(bool on) { Variable_SetWriteGuard(on ? RefusesManagedWrite : nullptr); }

void Run_SetRollbackFrame(int64_t frame) { g_rollbackFrame = frame; }
int64_t Run_RollbackFrame() { return g_rollbackFrame; }
void Run_SetConfirmedFrame(int64_t frame) { g_confirmedFrame = frame; }
int64_t Run_ConfirmedFrame() { return g_confirmedFrame; }

void Room_RemoveManagedInstances(CRoomInstanceLists* room) {
  if (!room) return;
  // The instances are gathered before any is removed, because unlinking one while walking its
  // chain would disturb the walk.
  std::vector<CInstance*> managed;
  for (CInstanceChain* chain : {&room->m_active, &room->m_deactivated})
    for (CInstance* i = chain->m_pFirst; i; i = i->m_pNextInstance)
      if (i->m_instFlags & kInstManaged) managed.push_back(i);
  for (CInstance* i : room->m_pendingActivation)
    if (i->m_instFlags & kInstManaged) managed.push_back(i);
  for (CInstance* i : managed) {
    // A pending deferred destruction is dropped first, so that it does not come back to an
    // instance already removed here.
    if (i->m_instFlags & kInstDestroyDeferred) Instance_ForgetDeferredDestroy(i);
    i->m_instFlags &= ~kInstPersistent;
    i->m_instFlags |= kInstDestroyed;
    LayerManager_RemoveInstance(room->m_pLayers, i);
    i->Unlink();
    GC_RemoveRoot(i);  // the collector frees it: values may still point at it
  }
}
