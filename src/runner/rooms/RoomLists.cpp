/*
 * Keeps a room's instances in two linked chains, active and deactivated, and moves them between
 * these in batches. A new or changed instance waits in the pending list until UpdateActiveLists
 * files it by its flags, which is also when layer placement and queued depth changes take effect.
 * RemoveDestroyedInstances later unlinks what was marked destroyed and leaves the memory to the
 * collector. Each instance records its chain in m_roomList (0 none, 1 active, 2 deactivated), and
 * this number must stay in step with the links.
 */
#include "runner/rooms/RoomLists.h"

#include <algorithm>

#include "layers/Layers.h"
#include "physics/PhysicsWorld.h"
#include "runner/instances/CInstance.h"
#include "runner/collision/Collision.h"
#include "runner/instances/CObjectClass.h"
#include "runner/loop/GameStep.h"
#include "runner/ManagedRollback.h"
#include "runner/loop/RunCommands.h"
#include "runtime/memory/GarbageCollector.h"

CRoomInstanceLists* g_pCurrentRoomLists = nullptr;

namespace {
RoomCameraCornerQuery g_cameraCorners = nullptr;
bool g_newFormat = false;
int32_t g_currentView = 0;
}  // namespace

void CInstanceChain::Append(CInstance* i) {
  i->m_pNextInstance = nullptr;
  i->m_pPrevInstance = m_pLast;
  if (m_pLast) m_pLast->m_pNextInstance = i; else m_pFirst = i;
  m_pLast = i;
  ++m_count;
}

void CInstanceChain::Prepend(CInstance* i) {
  i->m_pPrevInstance = nullptr;
  i->m_pNextInstance = m_pFirst;
  if (m_pFirst) m_pFirst->m_pPrevInstance = i; else m_pLast = i;
  m_pFirst = i;
  ++m_count;
}

// The instance must be in this very chain: nothing checks it, and a foreign one would upset the
// ends and the count. Its links are cleared, so a loop has to read the next instance beforehand.
void CInstanceChain::Remove(CInstance* i) {
  if (i->m_pPrevInstance) i->m_pPrevInstance->m_pNextInstance = i->m_pNextInstance; else m_pFirst = i->m_pNextInstance;
  if (i->m_pNextInstance) i->m_pNextInstance->m_pPrevInstance = i->m_pPrevInstance; else m_pLast = i->m_pPrevInstance;
  i->m_pNextInstance = i->m_pPrevInstance = nullptr;
  --m_count;
}

CRoomInstanceLists::~CRoomInstanceLists() {
  delete m_pLayers;  // first: its elements still name the instances
  // The instances are only let go here, not deleted; they may outlive the room and must not keep
  // pointers to it.
  for (CInstanceChain* chain : {&m_active, &m_deactivated})
    while (CInstance* i = chain->m_pFirst) {
      chain->Remove(i);
      i->m_roomList = 0;
      i->m_pRoomLists = nullptr;
    }
  for (CInstance* i : m_pendingActivation) {
    i->m_inActivationList = false;
    i->m_pRoomLists = nullptr;
  }
  delete m_pPhysicsWorld;
  if (g_pCurrentRoomLists == this) g_pCurrentRoomLists = nullptr;
}

CLayerRoom* CRoomInstanceLists::Layers() {
  if (!m_pLayers) m_pLayers = new CLayerRoom();
  return m_pLayers;
}

// Call it on the room that holds the instance, since m_roomList says which chain but not whose. An
// instance can be pending and in a chain at once, so both are undone.
void CRoomInstanceLists::Detach(CInstance* i) {
  RemovePendingActivation(i);
  if (i->m_roomList == 1) m_active.Remove(i);
  if (i->m_roomList == 2) m_deactivated.Remove(i);
  i->m_roomList = 0;
  i->m_pRoomLists = nullptr;
}

void CRoomInstanceLists::AddPendingActivation(CInstance* i) {
  // The flag keeps an instance from being queued twice, without a search.
  if (i->m_inActivationList) return;
  m_pendingActivation.push_back(i);
  i->m_inActivationList = true;
  i->m_pRoomLists = this;
}

void CRoomInstanceLists::RemovePendingActivation(CInstance* i) {
  if (!i->m_inActivationList) return;
  auto it = std::find(m_pendingActivation.begin(), m_pendingActivation.end(), i);
  if (it != m_pendingActivation.end()) m_pendingActivation.erase(it);
  i->m_inActivationList = false;
}

void CRoomInstanceLists::UpdateActiveLists() {
  std::vector<CInstance*> pending;
  // The list is emptied up front, so an instance queued during the loop waits for the next update
  // and does not disturb the iteration.
  pending.swap(m_pendingActivation);
  for (CInstance* i : pending) {
    i->m_inActivationList = false;
    // An instance has one pair of links, so it must leave its old chain before it is appended to
    // another.
    if (i->m_roomList) Detach(i);
    if (i->m_instFlags & kInstCreationPending) {
      // A queued object change puts it in the new object's lists itself.
      if (i->m_pObject && !i->m_inObjectChangeList) i->m_pObject->AddInstance(i);
      // Cleared so that a later activation or deactivation does not add the instance to its
      // object's lists again.
      i->m_instFlags &= ~kInstCreationPending;
      // Made without a placement (a copy, a plain create): the layer of its id or depth.
      if (this == g_pCurrentRoomLists && !(i->m_instFlags & kInstLayerManaged) && !i->IsDestroyed())
        LayerManager_AddInstance(Layers(), i);
    }
    const bool off = (i->m_instFlags & kInstDeactivated) != 0;
    (off ? m_deactivated : m_active).Append(i);
    if (off) RTree_RemoveInstance(i);  // a sleeping instance is found by no collision
    i->m_roomList = off ? 2 : 1;
    i->m_pRoomLists = this;
    if (i->m_instFlags & kInstLayerManaged) LayerManager_ReseatInstance(m_pLayers, i);
  }
  m_activeDirty = m_deactivatedDirty = false;
  // Comes after the loop, so that instances filed just now have their depth changes applied too.
  if (this == g_pCurrentRoomLists) LayerManager_ApplyDepthChanges(m_pLayers);
}

void CRoomInstanceLists::RemoveDestroyedInstances(bool atRoomEnd) {
  if (Instance_DeferredDestroyCount() > 0) {
    // The comparison is strict: with confirmed frame 10, a destroy from frame 9 is finished and
    // one from frame 10 waits. At room end the + 1 lets the current frame's through as well.
    const int64_t limit = atRoomEnd ? Run_RollbackFrame() + 1 : Run_ConfirmedFrame();
    for (CInstance* i = m_active.m_pFirst; i;) {
      CInstance* next = i->m_pNextInstance;
      if ((i->m_instFlags & kInstDestroyDeferred) && i->m_deferredDestroyFrame < limit) Instance_FinishDeferredDestroy(i);
      i = next;
    }
  }
  int32_t removed = 0;
  for (CInstanceChain* chain : {&m_active, &m_deactivated}) {
    for (CInstance* i = chain->m_pFirst; i;) {
      // Read before Unlink, which may clear the links.
      CInstance* next = i->m_pNextInstance;
      if (i->m_instFlags & kInstDestroyed) {
        LayerManager_RemoveInstance(m_pLayers, i);
        i->Unlink();
        GC_RemoveRoot(i);  // the collector frees it
        ++removed;
      }
      i = next;
    }
  }
  // After a mass removal a fresh tree is better balanced than the thinned one.
  if (removed > 250 && this == g_pCurrentRoomLists) RTree_Rebuild(false);
}

// Takes no ownership and does not delete the previous room; null means no current room.
void Room_SetCurrent(CRoomInstanceLists* room) { g_pCurrentRoomLists = room; }
int32_t Room_CurrentView() { return g_currentView; }
void Room_SetCurrentView(int32_t view) { g_currentView = view; }
void Room_SetCameraCornerQuery(RoomCameraCornerQuery query) { g_cameraCorners = query; }
RoomCameraCornerQuery Room_CameraCornerQuery() { return g_cameraCorners; }
void Room_SetNewFormat(bool newFormat) { g_newFormat = newFormat; }
bool Room_NewFormat() { return g_newFormat; }
