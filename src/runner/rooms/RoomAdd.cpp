// Rooms made by scripts: added empty, duplicated or assigned from another room. They are
// room definitions like the loaded ones and are entered the same way.
#include <deque>
#include <string>

#include "animation/Camera.h"
#include "runner/datafile/DataFile.h"
#include "runner/datafile/LoadRecords.h"
#include "runner/rooms/CRoom.h"

namespace {

// Names of the rooms made here; the room records point into it.
std::deque<std::string>& Names() {
  static std::deque<std::string> names;
  return names;
}

const char* NewName(size_t index) { return Names().emplace_back("__newroom" + std::to_string(index)).c_str(); }

// The copied fields: everything but the name and the place in the file.
RoomRecord CopyOf(const RoomRecord& source, const char* name) {
  RoomRecord r = source;
  r.name = name;
  r.fileOffset = 0;
  return r;
}

}  // namespace

int32_t Room_Add() {
  auto& rooms = DataFile_MutableGame().rooms;
  RoomRecord r;
  r.present = true;
  r.name = NewName(rooms.size());
  r.caption = "";
  r.width = 640;
  r.height = 480;
  r.speed = 30;
  r.level = 1;  // no layer list to read
  rooms.push_back(r);
  return int32_t(rooms.size() - 1);
}

int32_t Room_Duplicate(int32_t index) {
  if (!Room_Exists(index)) return -1;
  auto& rooms = DataFile_MutableGame().rooms;
  const RoomRecord copy = CopyOf(rooms[size_t(index)], NewName(rooms.size()));
  rooms.push_back(copy);
  // The copy's view cameras are shared with the source: no room end may take them.
  for (const RoomViewRecord& v : copy.views)
    if (CCamera* c = Camera_Manager().GetCamera(v.camera)) c->m_roomOwned = false;
  return int32_t(rooms.size() - 1);
}

bool Room_Assign(int32_t index, int32_t source) {
  if (!Room_Exists(index) || !Room_Exists(source)) return false;
  auto& rooms = DataFile_MutableGame().rooms;
  if (index != source) rooms[size_t(index)] = CopyOf(rooms[size_t(source)], rooms[size_t(index)].name);
  return true;
}
