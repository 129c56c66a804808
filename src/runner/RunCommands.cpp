/*
 * Carries out destroy, change and room commands by running events at once and leaving the rest as
 * marks. Destroyed instances are flagged and their list is marked dirty; the room's list update
 * removes them later. Room changes, restart and game end are written to one pending value, where
 * -100 asks for the end, -200 for a restart and -400 for an end after an error. A managed
 * instance's destruction may instead be deferred and finished later.
 */
#include "runner/RunCommands.h"

#include <vector>

#include "runner/CInstance.h"
#include "runner/CObjectClass.h"
#include "runner/CRoom.h"
#include "runner/DataFile.h"
#include "runner/EventDispatch.h"
#include "runner/GameStep.h"
#include "runner/RoomLists.h"
#include "runtime/GarbageCollector.h"
#include "script/CompiledCode.h"
#include "script/Console.h"
#include "script/RuntimeError.h"
#include "script/ScriptTypes.h"

namespace {
int32_t g_destroyedCount = 0;
bool g_endCodeDone = false;  // the game-end scripts run once
bool g_endCodeRunning = false;
}  // namespace

void Instance_Destroy(CInstance* i) {
  if (!i) {
    ReportRuntimeError("not an instance");
    return;
  }
  if (i->m_instFlags & kInstDestroying) return;
  // Set before the events run, so a destroy call from inside them returns at once instead of
  // recursing.
  i->m_instFlags |= kInstDestroying;
  Event_Perform(i, i, EVENT_DESTROY, 0);
  Event_Perform(i, i, EVENT_CLEANUP, 0);
  Instance_CountRemoval(i);
}

// Runs no events and frees nothing, so pointers to the instance stay usable until the room updates
// its lists.
void Instance_CountRemoval(CInstance* i) {
  i->m_instFlags |= kInstDestroyed;
  ++g_destroyedCount;
  if (CRoomInstanceLists* room = Room_Current()) {
    if (i->m_instFlags & kInstDeactivated) room->m_deactivatedDirty = true;
    else room->m_activeDirty = true;
  }
}

int32_t Instance_DestroyedCount() { return g_destroyedCount; }

namespace {
// While this is null, no destruction is deferred.
bool (*g_deferralQuery)(CInstance*) = nullptr;
int32_t g_deferredCount = 0;
}  // namespace

void Instance_SetDestroyDeferralQuery(bool (*query)(CInstance*)) { g_deferralQuery = query; }
int32_t Instance_DeferredDestroyCount() { return g_deferredCount; }

// True means the destruction is pending and the caller must not destroy now. A repeated request
// changes nothing: if the first asked for the Destroy event and the second did not, the event
// still runs.
bool Instance_DeferDestroy(CInstance* i, bool executeEvent) {
  if (!(i->m_instFlags & kInstManaged) || !g_deferralQuery || !g_deferralQuery(i)) return false;
  if (i->m_instFlags & kInstDestroyDeferred) return true;
  i->m_instFlags |= kInstDestroyDeferred;
  if (executeEvent) i->m_instFlags |= kInstDeferredDestroyEvent;
  else i->m_instFlags &= ~kInstDeferredDestroyEvent;
  i->m_deferredDestroyFrame = Game_FrameCount();
  ++g_deferredCount;
  return true;
}

void Instance_FinishDeferredDestroy(CInstance* i) {
  if (!(i->m_instFlags & kInstDestroyDeferred)) return;
  i->m_instFlags &= ~kInstDestroyDeferred;
  // Game_ResetEndCode may have zeroed the count while this one was pending; the test keeps it from
  // going negative.
  if (g_deferredCount > 0) --g_deferredCount;
  if (i->m_instFlags & kInstDeferredDestroyEvent) {
    Instance_Destroy(i);
  } else {
    // Without the Destroy event, Clean Up still runs.
    Event_Perform(i, i, EVENT_CLEANUP, 0);
    Instance_CountRemoval(i);
  }
}

namespace {

bool CheckObject(int32_t objectIndex) {
  if (Object_Find(objectIndex)) return true;
  ReportRuntimeError("Asking to change into non-existing object: %d", objectIndex);
  return false;
}

// The active instances whose precise point test at (x, y) holds, taken before any event
// runs: events may create or destroy instances.
std::vector<CInstance*> ActiveAt(float x, float y) {
  std::vector<CInstance*> hits;
  if (CRoomInstanceLists* room = Room_Current())
    for (CInstance* i = room->m_active.m_pFirst; i; i = i->m_pNextInstance)
      if (i->CollidePoint(x, y, true)) hits.push_back(i);
  return hits;
}

}  // namespace

void Instance_DestroyAtPosition(float x, float y) {
  // If one hit's events destroy another, the destroying flag makes the later call for that one do
  // nothing.
  for (CInstance* i : ActiveAt(x, y)) Instance_Destroy(i);
}

void Instance_Change(CInstance* i, int32_t objectIndex, bool performEvents) {
  if (!CheckObject(objectIndex)) return;
  if (!i || i->m_kind != OBJECT_KIND_INSTANCE) {
    ReportRuntimeError("not an instance");
    return;
  }
  if (i->m_objectIndex == objectIndex) return;
  if (!performEvents) {
    i->SetObject(objectIndex);
    return;
  }
  // When called from the instance's own Destroy event, these two are not run again, but the change
  // and the creation events still follow.
  if (!(i->m_instFlags & kInstDestroying)) {
    Event_Perform(i, i, EVENT_DESTROY, 0);
    Event_Perform(i, i, EVENT_CLEANUP, 0);
  }
  // Stands between the event pairs so that the old object's events say goodbye and the new
  // object's events set up.
  i->SetObject(objectIndex);
  Event_Perform(i, i, EVENT_PRECREATE, 0);
  Event_Perform(i, i, EVENT_CREATE, 0);
}

void Instance_ChangeAtPosition(float x, float y, int32_t objectIndex, bool performEvents) {
  // Checked once here, so a bad index gives one report even when several instances or none are
  // hit.
  if (!CheckObject(objectIndex)) return;
  for (CInstance* i : ActiveAt(x, y)) Instance_Change(i, objectIndex, performEvents);
}

void Room_Goto(int32_t room) {
  const int32_t pending = Game_PendingRoom();
  // A requested end wins over any later room change.
  if (pending == -100 || pending == -400) {
    OutputConsole_Printf("Unable to change room when exiting the game\n");
    return;
  }
  Game_SetPendingRoom(room);
  if (!Room_Exists(room)) {
    Game_SetPendingRoom(-400);
    ReportRuntimeError("Unexisting room number: %d", room);
  }
}

void Room_GotoNext() {
  // Counts from the current room, not the pending one: calling this twice in one step still moves
  // one room ahead.
  const int32_t next = Room_Next(Room_CurrentIndex());
  if (next < 0) {
    Game_SetPendingRoom(-400);
    ReportRuntimeError("Moving to next room after the last room.");
    return;
  }
  Room_Goto(next);
}

void Room_GotoPrevious() {
  const int32_t previous = Room_Previous(Room_CurrentIndex());
  if (previous < 0) {
    Game_SetPendingRoom(-400);
    ReportRuntimeError("Moving to previous room before the first room.");
    return;
  }
  Room_Goto(previous);
}

void Game_Restart() { Game_SetPendingRoom(-200); }

void Game_RunEndCode() {
  if (!g_endCodeDone && !g_endCodeRunning) {
    g_endCodeRunning = true;
    g_endCodeDone = true;  // a script that throws does not make them run again
    // Clears the running mark even when a script throws.
    struct ClearMark {
      ~ClearMark() { g_endCodeRunning = false; }
    } clear;
    auto* global = Script_AsInstance(GC_GetGlobalObject());
    for (int32_t code : DataFile_Game().gameEndScripts) {
      const CompiledCodeEntry* e = CompiledCode_Get(code);
      if (e && e->m_event) e->m_event(global, global);
    }
  }
  // Also reached when the scripts have already run, so a repeated call just asks for the end
  // again.
  Game_SetPendingRoom(-100);
}

bool Game_EndCodeRunning() { return g_endCodeRunning; }

void Game_ResetEndCode() {
  g_endCodeDone = false;
  g_endCodeRunning = false;
  g_destroyedCount = 0;
  g_deferredCount = 0;
}
