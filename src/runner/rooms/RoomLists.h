#pragma once
// The room-side instance lists that instances, events and iteration need: the current room's
// active and deactivated lists, the pending-activation list and the facts the Other events
// read (size, views). The room module owns the room and grows this. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

class CInstance;
struct CLayerRoom;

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
  int32_t portX = 0, portY = 0, portWidth = 0, portHeight = 0;
  int32_t borderX = 0, borderY = 0, speedX = -1, speedY = -1;
  int32_t follow = -1;  // object or instance the view follows
  int32_t surface = -1;
  int32_t camera = -1;  // new format
};

// A legacy room background (older games draw them; scripts read and write them).
struct CRoomBackgroundState {
  bool visible = false, foreground = false, tileX = true, tileY = true;
  int32_t index = -1;
  float x = 0, y = 0, hspeed = 0, vspeed = 0, xscale = 1, yscale = 1, alpha = 1;
  uint32_t blend = 0xFFFFFF;
};

class CPhysicsWorld;

class CRoomInstanceLists {
 public:
  CRoomInstanceLists() = default;
  ~CRoomInstanceLists();
  CRoomInstanceLists(const CRoomInstanceLists&) = delete;
  CRoomInstanceLists& operator=(const CRoomInstanceLists&) = delete;

  // Moves pending instances into the active or deactivated list by their flags and empties
  // the pending-activation list.
  void UpdateActiveLists();
  // Finishes destructions deferred to an earlier frame (all of them at room end), then takes
  // destroyed instances out of the lists and frees them.
  void RemoveDestroyedInstances(bool atRoomEnd = false);
  void AddPendingActivation(CInstance* instance);
  void RemovePendingActivation(CInstance* instance);
  void Detach(CInstance* instance);  // leaves whichever list holds it
  CLayerRoom* Layers();  // the room's layers, made on first use
  // Once a frame: the legacy backgrounds move by their speeds.
  void ScrollBackgrounds();
  // Once a frame (newer data format): layers move by their speeds; background, sprite and
  // tilemap elements advance their animation at `gameSpeed` frames per second.
  void AnimateLayers(double gameSpeed);

  int32_t m_width = 0, m_height = 0;
  int32_t m_speed = 30;  // frames per second in the older data format
  bool m_persistent = false;
  std::string m_caption;
  uint32_t m_colour = 0;
  bool m_showColour = true;
  CRoomBackgroundState m_backgrounds[8];
  bool m_viewsEnabled = false;
  bool m_clearBeforeViews = false, m_clearDisplay = true;
  CRoomViewState m_views[8];
  CInstanceChain m_active;
  CInstanceChain m_deactivated;
  std::vector<CInstance*> m_pendingActivation;
  bool m_activeDirty = false, m_deactivatedDirty = false;  // both lists marked for rebuilding
  CLayerRoom* m_pLayers = nullptr;  // owned
  CPhysicsWorld* m_pPhysicsWorld = nullptr;  // owned; null outside physics rooms
};

// null: no current room. Inline: the event passes ask for every instance.
extern CRoomInstanceLists* g_pCurrentRoomLists;
inline CRoomInstanceLists* Room_Current() { return g_pCurrentRoomLists; }
// The view being drawn (view_current); the room drawing sets it.
int32_t Room_CurrentView();
void Room_SetCurrentView(int32_t view);
void Room_SetCurrent(CRoomInstanceLists* room);

// New format (views use cameras): the camera's four corners (x, y each) from its inverse
// view-projection, installed by the camera module; false when the camera does not exist.
using RoomCameraCornerQuery = bool (*)(int32_t camera, float corners[8]);
void Room_SetCameraCornerQuery(RoomCameraCornerQuery query);
RoomCameraCornerQuery Room_CameraCornerQuery();
void Room_SetNewFormat(bool newFormat);
bool Room_NewFormat();
