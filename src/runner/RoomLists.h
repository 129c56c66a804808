#pragma once
// The room-side instance lists that instances, events and iteration need: the current room's
// active and deactivated lists, the pending-activation list and the facts the Other events
// read (size, views). The room module owns the room and grows this. Main thread only.
#include <cstdint>
#include <vector>

class CInstance;

// Intrusive list through CInstance::m_pNextInstance / m_pPrevInstance.
struct CInstanceChain {
  CInstance* m_pFirst = nullptr;
  CInstance* m_pLast = nullptr;
  int32_t m_count = 0;
  void Append(CInstance* instance);
  void Prepend(CInstance* instance);
  void Remove(CInstance* instance);
};

struct CRoomViewState {
  bool visible = false;
  float x = 0, y = 0, width = 0, height = 0;
  float angle = 0;
  int32_t camera = -1;  // new format
};

class CRoomInstanceLists {
 public:
  CRoomInstanceLists() = default;
  ~CRoomInstanceLists();
  CRoomInstanceLists(const CRoomInstanceLists&) = delete;
  CRoomInstanceLists& operator=(const CRoomInstanceLists&) = delete;

  // Moves pending instances into the active or deactivated list by their flags and empties
  // the pending-activation list.
  void UpdateActiveLists();
  // Takes destroyed instances out of the lists and frees them.
  void RemoveDestroyedInstances();
  void AddPendingActivation(CInstance* instance);
  void RemovePendingActivation(CInstance* instance);
  void Detach(CInstance* instance);  // leaves whichever list holds it

  int32_t m_width = 0, m_height = 0;
  bool m_persistent = false;
  bool m_viewsEnabled = false;
  CRoomViewState m_views[8];
  CInstanceChain m_active;
  CInstanceChain m_deactivated;
  std::vector<CInstance*> m_pendingActivation;
  bool m_activeDirty = false, m_deactivatedDirty = false;  // both lists marked for rebuilding
};

CRoomInstanceLists* Room_Current();  // null: no current room
void Room_SetCurrent(CRoomInstanceLists* room);

// New format (views use cameras): the camera's four corners (x, y each) from its inverse
// view-projection, installed by the camera module; false when the camera does not exist.
using RoomCameraCornerQuery = bool (*)(int32_t camera, float corners[8]);
void Room_SetCameraCornerQuery(RoomCameraCornerQuery query);
RoomCameraCornerQuery Room_CameraCornerQuery();
void Room_SetNewFormat(bool newFormat);
bool Room_NewFormat();
