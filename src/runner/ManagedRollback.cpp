#include "runner/ManagedRollback.h"

#include <vector>

#include "layers/Layers.h"
#include "runner/CInstance.h"
#include "runner/CObjectClass.h"
#include "runner/RoomLists.h"
#include "runner/RunCommands.h"
#include "runtime/GarbageCollector.h"
#include "script/RuntimeError.h"

namespace {
int32_t g_guardCount = 0;
const char* g_guardReason = "";
int64_t g_rollbackFrame = 0;
int64_t g_confirmedFrame = 0;
void (*g_registerFunctions)() = nullptr;
void (*g_registerVariables)() = nullptr;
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
  g_guardReason = reason ? reason : "";
}

void ManagedChangeGuard_Lower() {
  if (g_guardCount > 0) --g_guardCount;
}

int32_t ManagedChangeGuard_Count() { return g_guardCount; }

bool ManagedChangeGuard_RefusesCreate(int32_t objectIndex) {
  if (g_guardCount <= 0) return false;
  const CObjectClass* object = Object_Find(objectIndex);
  if (!object || !(object->m_flags & kObjectManaged)) return false;
  ReportRuntimeError(
      "Unable to create managed object during draw or destroy event and before the rollback start event. %s",
      g_guardReason);
  return true;
}

bool ManagedChangeGuard_RefusesDestroy(const CInstance* instance) {
  if (g_guardCount <= 0 || !instance->m_pObject || !(instance->m_pObject->m_flags & kObjectManaged)) return false;
  ReportRuntimeError("Unable to destroy managed object during draw or destroy event and before the rollback start event.");
  return true;
}

void Run_SetRollbackFrame(int64_t frame) { g_rollbackFrame = frame; }
int64_t Run_RollbackFrame() { return g_rollbackFrame; }
void Run_SetConfirmedFrame(int64_t frame) { g_confirmedFrame = frame; }
int64_t Run_ConfirmedFrame() { return g_confirmedFrame; }

void Room_RemoveManagedInstances(CRoomInstanceLists* room) {
  if (!room) return;
  std::vector<CInstance*> managed;
  for (CInstanceChain* chain : {&room->m_active, &room->m_deactivated})
    for (CInstance* i = chain->m_pFirst; i; i = i->m_pNextInstance)
      if (i->m_instFlags & kInstManaged) managed.push_back(i);
  for (CInstance* i : room->m_pendingActivation)
    if (i->m_instFlags & kInstManaged) managed.push_back(i);
  for (CInstance* i : managed) {
    if (i->m_instFlags & kInstDestroyDeferred) Instance_ForgetDeferredDestroy(i);
    i->m_instFlags &= ~kInstPersistent;
    i->m_instFlags |= kInstDestroyed;
    LayerManager_RemoveInstance(room->m_pLayers, i);
    i->Unlink();
    GC_RemoveRoot(i);  // the collector frees it: values may still point at it
  }
}
