/*
 * Keeps the one current room and drives it. Room_Start builds the instance lists from the room's
 * record, creates the instances and runs their code; Room_RunStage then maps each frame stage to
 * an event pass or to work on the active list, and Room_End frees everything again. The index and
 * the list pointer are shared by all of these functions, and a null list pointer means that no
 * room is running. Room_Switch joins the two halves and is the way to change rooms while one is
 * current.
 */
#include "runner/CRoom.h"

#include <cstring>
#include <vector>

#include "animation/TimeSource.h"

#include "runner/CInstance.h"
#include "runner/CObjectClass.h"
#include "runner/DataFile.h"
#include "runner/EventDispatch.h"
#include "runner/EventPasses.h"
#include "runner/MainLoop.h"
#include "runner/RoomLists.h"
#include "runtime/GarbageCollector.h"
#include "script/CompiledCode.h"
#include "script/RuntimeError.h"
#include "script/ScriptTypes.h"

namespace {

int32_t g_room = -1;
CRoomInstanceLists* g_lists = nullptr;

// A missing entry, or one without an event function, is skipped silently.
void RunCode(int32_t codeIndex, CInstance* self, CInstance* other) {
  const CompiledCodeEntry* e = CompiledCode_Get(codeIndex);
  if (e && e->m_event) e->m_event(self, other);
}

// The next pointer is read before the callback runs, so the callback may take its own instance out
// of the list. Instances no longer alive stay linked but are passed over.
template <class Fn>
void ForEachActive(Fn&& fn) {
  if (!g_lists) return;
  for (CInstance* i = g_lists->m_active.m_pFirst; i;) {
    CInstance* next = i->m_pNextInstance;
    if (i->IsAlive()) fn(i);
    i = next;
  }
}

// Friction, gravity and the move by the speeds; paths belong to the path module.
void MoveInstances() {
  // An instance whose create counter is above this pass number was made after the pass began, so
  // it does not move until the next frame.
  const int64_t pass = Event_NewPass();
  ForEachActive([&](CInstance* i) {
    if (i->m_createCounter > pass) return;
    // Runs before the move, so this frame's step already uses the changed speeds. An instance with
    // both speeds at 0 skips SetPosition.
    i->ApplyFrictionAndGravity();
    if (i->m_hspeed != 0 || i->m_vspeed != 0) i->SetPosition(i->m_x + i->m_hspeed, i->m_y + i->m_vspeed);
  });
}

}  // namespace

int32_t Room_CurrentIndex() { return g_room; }
int32_t Room_InstanceCount() { return g_lists ? g_lists->m_active.m_count : 0; }

bool Room_Exists(int32_t index) {
  const LoadedGameData& game = DataFile_Game();
  return index >= 0 && static_cast<size_t>(index) < game.rooms.size() &&
         game.rooms[static_cast<size_t>(index)].present;
}

const char* Room_GetName(int32_t index) {
  return Room_Exists(index) ? DataFile_Game().rooms[static_cast<size_t>(index)].name : nullptr;
}

// The comparison is case-sensitive, and records that are not present or have no name are skipped.
int32_t Room_FindByName(const char* name) {
  if (!name) return -1;
  const LoadedGameData& game = DataFile_Game();
  for (size_t i = 0; i < game.rooms.size(); ++i) {
    const char* n = game.rooms[i].name;
    if (game.rooms[i].present && n && std::strcmp(n, name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t Room_First() {
  // The room order may name rooms that are not present, so the first usable one is taken, not
  // simply the first entry.
  for (int32_t r : DataFile_Game().header.roomOrder)
    if (Room_Exists(r)) return r;
  return -1;
}

bool Room_Start(int32_t index) {
  if (!Room_Exists(index)) return false;
  const RoomRecord& room = DataFile_Game().rooms[static_cast<size_t>(index)];
  // Set before any room code runs, so that code asking for the current index gets the new room.
  g_room = index;
  g_lists = new CRoomInstanceLists();
  g_lists->m_width = room.width;
  g_lists->m_height = room.height;
  g_lists->m_persistent = room.persistent;
  Room_SetCurrent(g_lists);
  GC_SetRoomCurrent(true);
  std::vector<std::pair<CInstance*, const RoomInstanceRecord*>> made;
  for (const RoomInstanceRecord& r : room.instances) {
    // A record whose object does not exist is dropped, and the rest of the room still loads.
    if (!Object_Exists(r.object)) continue;
    CInstance* i = Instance_Create(static_cast<float>(r.x), static_cast<float>(r.y), r.object);
    made.emplace_back(i, &r);
  }
  // All instances exist and are listed before the first event runs, so a Create event can reach
  // instances that come later in the record order.
  g_lists->UpdateActiveLists();
  for (auto& [inst, r] : made) {
    // The order for each instance is pre-create code, Create event, creation code, so the last can
    // override what the Create event set. One instance finishes all three before the next begins.
    if (r->preCreateCode >= 0) RunCode(r->preCreateCode, inst, inst);
    Event_Perform(inst, inst, EVENT_CREATE, 0);
    if (r->creationCode >= 0) RunCode(r->creationCode, inst, inst);
  }
  if (room.creationCode >= 0) {
    // The room's code belongs to no instance, so the global object serves as both self and other.
    auto* global = Script_AsInstance(GC_GetGlobalObject());
    RunCode(room.creationCode, global, global);
  }
  g_lists->UpdateActiveLists();
  return true;
}

void Room_End() {
  if (g_lists) {
    // The current-room pointer is cleared before the delete, so nothing can reach the freed lists
    // through it.
    Room_SetCurrent(nullptr);
    delete g_lists;
    g_lists = nullptr;
  }
  // Nothing is persistent yet: every instance goes with its room.
  Instance_FreeAll();
  GC_SetRoomCurrent(false);
  g_room = -1;
}

bool Room_Switch(int32_t index) {
  // Checked before the old room is left: a bad index reports an error and the current room keeps
  // running.
  if (!Room_Exists(index)) {
    ReportRuntimeError("Unable to find room index %d", index);
    return false;
  }
  Room_End();
  return Room_Start(index);
}

void Room_RunStage(GameStage stage) {
  if (!g_lists) return;
  switch (stage) {
    case GameStage::PrepareInstances:
      ForEachActive([](CInstance* i) {
        i->m_xprevious = i->m_x;
        i->m_yprevious = i->m_y;
      });
      break;
    case GameStage::BeginStep: HandleStep(STEP_BEGIN); break;
    case GameStage::Timelines:
      // The pass is skipped when no timeline runs.
      if (Timeline_AnyRunning()) HandleTimeLines();
      break;
    case GameStage::TimeSources: TimeSource_UpdateGlobal(Game_SpeedTimer().delta); break;
    case GameStage::Alarms: HandleAlarm(); break;
    case GameStage::Step: HandleStep(STEP_NORMAL); break;
    case GameStage::Motion: MoveInstances(); break;
    case GameStage::Other: HandleOther(); break;
    case GameStage::Async: HandleAsync(); break;
    case GameStage::EndStep: HandleStep(STEP_END); break;
    case GameStage::Draw: g_lists->RemoveDestroyedInstances(); break;
    case GameStage::UpdateActiveLists:
      // The lists are brought up to date first, and only then are pending object changes applied.
      g_lists->UpdateActiveLists();
      Instance_ApplyObjectChanges();
      break;
    default:
      break;
  }
}
