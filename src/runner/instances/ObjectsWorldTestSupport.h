#pragma once
// Test world for object classes, instances and event passes: a script harness whose compiled
// event functions log what ran, object records made in code, one current room.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "runner/datafile/DataFile.h"
#include "runner/datafile/LoadRecords.h"
#include "runner/events/EventDispatch.h"
#include "runner/events/EventPasses.h"
#include "runner/events/Timeline.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/rooms/RoomLists.h"
#include "script/CompiledCode.h"
#include "testing/ScriptTestSupport.h"

namespace objtest {

// "<event name>:<instance id>" per run handler, in order.
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// A compiled event function that logs its own name and self's id.
#define OBJTEST_EVENT(fn)                                                          \
  inline void fn(CInstance* self, CInstance*) {                                    \
    objtest::Log().push_back(std::string(#fn) + ":" + std::to_string(self->m_id)); \
  }

class World {
 public:
  World() {
    Log().clear();
    DataFile_SetLogSink([](LoadConsole, const char*) {});
    Instance_InstallDirectory();
    Room_SetCurrent(&m_room);
    Room_SetNewFormat(false);  // a game run before in this process may have left it on
    m_room.m_width = 640;
    m_room.m_height = 480;
    Event_ResetPassCounter();
    Game_SetPendingRoom(-1);
    Instance_SetNextId(100000);
  }
  ~World() { Reset(); }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  void Reset() {
    Instance_FreeAll();
    Object_Free();
    TimeLine_Free();
    Room_SetCurrent(nullptr);
    Instance_SetSpriteQuery(nullptr);
    Instance_SetBBoxComputer(nullptr);
    Room_SetNewFormat(false);
    DataFile_SetLogSink(nullptr);
  }

  // Registers an event function under `name` (before Prepare).
  void Event(const char* name, EventFunction f) { m_harness.AddEvent(name, f); }
  bool Prepare() { return m_harness.Prepare(); }
  static int32_t Code(const char* name) { return CompiledCode_IndexOf(name); }

  ObjectRecord& Object(int32_t index, const char* name, int32_t parent = -1) {
    if (m_game.objects.size() <= size_t(index)) m_game.objects.resize(size_t(index) + 1);
    ObjectRecord& o = m_game.objects[size_t(index)];
    o.present = true;
    o.name = Keep(name);
    o.parent = parent;
    return o;
  }
  void On(int32_t object, int32_t type, uint32_t subtype, const char* code) {
    m_game.objects[size_t(object)].events.push_back({type, subtype, Code(code)});
  }
  void Load() {
    Object_Init();
    ASSERT_TRUE(Object_Load(m_game));
    ObjectLists_Build();
  }
  LoadedGameData& Game() { return m_game; }

  // An instance that is active in the room at once.
  CInstance* Make(int32_t object, float x = 0, float y = 0) {
    CInstance* i = Instance_Create(x, y, object);
    m_room.UpdateActiveLists();
    return i;
  }
  void UpdateLists() {
    m_room.UpdateActiveLists();
    Instance_ApplyObjectChanges();
  }

  CRoomInstanceLists& Room() { return m_room; }
  CScriptHarness& Harness() { return m_harness; }

 private:
  const char* Keep(const char* text) { return m_texts.emplace_back(text).c_str(); }
  CScriptHarness m_harness;
  LoadedGameData m_game;
  CRoomInstanceLists m_room;
  std::deque<std::string> m_texts;
};

}  // namespace objtest
