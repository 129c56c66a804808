#pragma once
// The staged records of a saved game being loaded: everything the save holds, read and
// checked before any of it is applied. Values read are kept in the staged game's value list
// and released with it. Runner internal.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "layers/LayerSave.h"
#include "runner/instances/CInstance.h"
#include "runner/rooms/RoomLists.h"
#include "runtime/values/RValue.h"

class SaveReader;
class SaveWriter;

// Values read from the save, owned (released when the list goes).
class SavedValues {
 public:
  SavedValues() = default;
  ~SavedValues();
  SavedValues(const SavedValues&) = delete;
  SavedValues& operator=(const SavedValues&) = delete;
  // Reads one value record; its index in the list, or -1 (reader failed).
  int32_t Read(SaveReader& in);
  const RValue* At(int32_t index) const { return &m_values[size_t(index)]; }

 private:
  std::vector<RValue> m_values;
};

struct SavedInstance {
  int32_t id = 0;
  uint32_t flags = 0;
  int32_t objectIndex = 0, spriteIndex = -1;
  float imageIndex = 0, imageSpeed = 1, imageXscale = 1, imageYscale = 1, imageAngle = 0, imageAlpha = 1;
  uint32_t imageBlend = 0xFFFFFF;
  int32_t maskIndex = -1;
  float depth = 0;
  float x = 0, y = 0, xstart = 0, ystart = 0, xprevious = 0, yprevious = 0;
  float direction = 0, speed = 0, friction = 0, gravityDirection = 270, gravity = 0, hspeed = 0, vspeed = 0;
  float bboxLeft = 0, bboxRight = 0, bboxTop = 0, bboxBottom = 0;
  bool persistent = false;
  int32_t alarms[kAlarmCount] = {};
  bool hasPathTimeline = false;
  InstancePathTimeline pathTimeline;
  int32_t layer = -1;
  std::vector<std::pair<int32_t, int32_t>> variables;  // variable id, index in SavedValues
};

// Writes the instance record (the box brought up to date first).
void CInstance_Serialise(CInstance* instance, SaveWriter& out);
bool CInstance_ReadRecord(SaveReader& in, SavedValues& values, SavedInstance* staged);
// Stores a staged record in a new instance; with `currentRoom` (and not deactivated) it
// joins its object's lists.
CInstance* CInstance_Deserialise(const SavedInstance& staged, const SavedValues& values, bool currentRoom);

struct SavedLegacyTile {
  float x, y;
  int32_t background, left, top, width, height;
  float depth;
  int32_t id;
  float xscale, yscale;
  int32_t blend;
  float alpha;
  int32_t visible;
};

struct SavedRoom {
  std::string caption;
  int32_t width = 0, height = 0, speed = 30;
  bool persistent = false;
  uint32_t colour = 0;
  bool showColour = true;
  std::string creationCode;
  CRoomBackgroundState backgrounds[8];
  bool viewsEnabled = false;
  CRoomViewState views[8];
  std::vector<SavedLegacyTile> tiles;
  std::vector<SavedLayer> layers;
  std::vector<SavedInstance> active, deactivated;
};

void CRoom_Serialise(CRoomInstanceLists* room, SaveWriter& out);
bool CRoom_ReadRecord(SaveReader& in, SavedValues& values, SavedRoom* staged);
// A new runtime room from the staged record; the current room's instances also join the id
// map and their layers.
CRoomInstanceLists* CRoom_Deserialise(const SavedRoom& staged, const SavedValues& values, bool currentRoom);
