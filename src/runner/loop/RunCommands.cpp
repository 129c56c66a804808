/*
 * Carries out script requests to destroy, change or create instances and to leave the room or the
 * game. Destruction runs its events at once but only marks the instance and flags a room list as
 * dirty, so the instance stays linked until the room's own sweep. Room changes likewise only store
 * a pending value, where -100 asks for the end, -200 for a restart and -400 marks a failed
 * request. The creation functions differ in placement and share RunCreation, which fixes the order
 * of events. The counters and end-script marks are file-wide and are cleared by Game_ResetEndCode.
 */
#include "runner/loop/RunCommands.h"

#include <vector>

#include "layers/Layers.h"
#include "physics/PhysicsInstance.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/rooms/CRoom.h"
#include "runner/events/EventDispatch.h"
#include "runner/loop/GameStep.h"
#include "runner/ManagedRollback.h"
#include "runner/rooms/RoomLists.h"
#include "runner/datafile/DataFile.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/memory/GCOwnerStack.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/objects/ObjectMaps.h"
#include "script/CompiledCode.h"
#include "script/Debugger.h"
#include "script/Console.h"
#include "script/RuntimeError.h"
#include "script/ScriptTypes.h"
#include "script/Variables.h"

namespace {
// A running total, not the number waiting for removal: compare two readings to learn how many went
// in between.
int32_t g_destroyedCount = 0;
bool g_endCodeDone = false;  // the game-end scripts run once
bool g_endCodeRunning = false;
}  // namespace

void Instance_Destroy(CInstance* i) {
  if (!i) {
    ReportRuntimeError("not an instance");
    return;
  }
  // The mark goes up before the events, so a Destroy event that destroys its own instance returns
  // here instead of recursing. Nothing in this file takes it down again.
  if (i->m_instFlags & kInstDestroying) return;
  i->m_instFlags |= kInstDestroying;
  Event_Perform(i, i, EVENT_DESTROY, 0);
  Event_Perform(i, i, EVENT_CLEANUP, 0);
  Instance_CountRemoval(i);
}

// Does not test for an earlier call: the caller must see to it that this runs once for an
// instance, or the count rises twice.
void Instance_CountRemoval(CInstance* i) {
  i->m_instFlags |= kInstDestroyed;
  ++g_destroyedCount;
  // Only the chain that holds the instance is flagged. With no current room there is no list to
  // flag, and the mark and the count are all that happens.
  if (CRoomInstanceLists* room = Room_Current()) {
    if (i->m_instFlags & kInstDeactivated) room->m_deactivatedDirty = true;
    else room->m_activeDirty = true;
  }
}

int32_t Instance_DestroyedCount() { return g_destroyedCount; }

namespace {
bool (*g_deferralQuery)(CInstance*) = nullptr;
// Instances now carrying kInstDestroyDeferred: raised when the mark goes on, lowered when it comes
// off.
int32_t g_deferredCount = 0;
}  // namespace

void Instance_SetDestroyDeferralQuery(bool (*query)(CInstance*)) { g_deferralQuery = query; }
int32_t Instance_DeferredDestroyCount() { return g_deferredCount; }

bool Instance_DeferDestroy(CInstance* i, bool executeEvent) {
  if (!(i->m_instFlags & kInstManaged) || !g_deferralQuery || !g_deferralQuery(i)) return false;
  // A repeated request counts as deferred but changes nothing, so the first request's frame and
  // choice of event stand.
  if (i->m_instFlags & kInstDestroyDeferred) return true;
  i->m_instFlags |= kInstDestroyDeferred;
  // Both branches write the flag, because Instance_FinishDeferredDestroy leaves it set and an old
  // value must not decide a new deferral.
  if (executeEvent) i->m_instFlags |= kInstDeferredDestroyEvent;
  else i->m_instFlags &= ~kInstDeferredDestroyEvent;
  i->m_deferredDestroyFrame = Run_RollbackFrame();
  ++g_deferredCount;
  return true;
}

void Instance_ForgetDeferredDestroy(CInstance* i) {
  if (!(i->m_instFlags & kInstDestroyDeferred)) return;
  i->m_instFlags &= ~(kInstDestroyDeferred | kInstDeferredDestroyEvent);
  // Game_ResetEndCode may have zeroed the count while this instance still carried the mark, so the
  // count stops at zero rather than going negative.
  if (g_deferredCount > 0) --g_deferredCount;
}

void Instance_FinishDeferredDestroy(CInstance* i) {
  if (!(i->m_instFlags & kInstDestroyDeferred)) return;
  // The mark comes off before any event runs, so a nested call from one of those events finds
  // nothing pending.
  i->m_instFlags &= ~kInstDestroyDeferred;
  if (g_deferredCount > 0) --g_deferredCount;
  if (i->m_instFlags & kInstDeferredDestroyEvent) {
    Instance_Destroy(i);
  } else {
    // Without its Destroy event the instance still gets Clean Up, and is then counted as
    // Instance_Destroy would count it.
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
  // With no current room the result is empty, and the position commands do nothing.
  if (CRoomInstanceLists* room = Room_Current())
    for (CInstance* i = room->m_active.m_pFirst; i; i = i->m_pNextInstance)
      if (i->CollidePoint(x, y, true)) hits.push_back(i);
  return hits;
}

}  // namespace

void Instance_DestroyAtPosition(float x, float y) {
  // If the events of one hit destroy a later one, that later one is still in the copied list; its
  // kInstDestroying mark makes the second call return at once.
  for (CInstance* i : ActiveAt(x, y)) Instance_Destroy(i);
}

void Instance_Change(CInstance* i, int32_t objectIndex, bool performEvents) {
  if (!CheckObject(objectIndex)) return;
  if (!i || i->m_kind != OBJECT_KIND_INSTANCE) {
    ReportRuntimeError("not an instance");
    return;
  }
  // Changing to the object the instance already has runs no events, even when performEvents is
  // true.
  if (i->m_objectIndex == objectIndex) return;
  if (!performEvents) {
    i->SetObject(objectIndex);
    return;
  }
  // During destruction these two events have run or are running, so a change made from inside a
  // Destroy event must not start them again.
  if (!(i->m_instFlags & kInstDestroying)) {
    Event_Perform(i, i, EVENT_DESTROY, 0);
    Event_Perform(i, i, EVENT_CLEANUP, 0);
  }
  i->SetObject(objectIndex);
  Event_Perform(i, i, EVENT_PRECREATE, 0);
  Event_Perform(i, i, EVENT_CREATE, 0);
}

void Instance_ChangeAtPosition(float x, float y, int32_t objectIndex, bool performEvents) {
  // Tested here as well as in Instance_Change, so a bad index is reported even when no instance is
  // at the point.
  if (!CheckObject(objectIndex)) return;
  for (CInstance* i : ActiveAt(x, y)) Instance_Change(i, objectIndex, performEvents);
}

namespace {

constexpr uint32_t kInstSequenceFlags = kInstMadeBySequence | kInstInSequence | kInstSequenceControlled;

// Pre-Create, the struct's members, Create. A managed creation the guard forbids is reported
// once the instance is made: a caught report leaves it in the room.
CInstance* RunCreation(CInstance* i, ZQObjectBase* sequenceInstance, ZQObjectBase* variables) {
  // Kept from before the events, since these may change the instance's object and the report is
  // about the one created.
  const int32_t object = i->m_objectIndex;
  // Set ahead of Pre-Create, so the first event already sees that a sequence made the instance.
  if (sequenceInstance) i->m_instFlags |= kInstSequenceFlags;
  Event_Perform(i, i, EVENT_PRECREATE, 0);
  // Placed between the two events so that struct values replace what Pre-Create set and Create can
  // already read them.
  if (variables) Instance_ApplyStructVariables(i, variables);
  Event_Perform(i, i, EVENT_CREATE, 0);
  i->m_instFlags |= kInstCreated;
  ManagedChangeGuard_ReportCreate(object);
  return i;
}

bool CheckCreatedObject(int32_t object) {
  if (Object_Exists(object)) return true;
  ReportRuntimeError("Creating instance for non-existing object: %d", object);
  return false;
}

// Expects a layer that was found in `layers`; both callers test for null first. The instance takes
// its depth from the layer.
CInstance* CreateOn(CLayerRoom* layers, CLayer* layer, int32_t object, float x, float y,
                    ZQObjectBase* sequenceInstance, ZQObjectBase* variables) {
  CInstance* i = Instance_Create(x, y, object);
  SetupInstancePhysicsShape(i);
  i->m_depth = static_cast<float>(layer->m_depth);
  LayerManager_AddInstanceToLayer(layers, layer, i);
  return RunCreation(i, sequenceInstance, variables);
}

}  // namespace

CInstance* Instance_CreateDepth(int32_t object, float x, float y, float depth, ZQObjectBase* sequenceInstance,
                                ZQObjectBase* variables) {
  CRoomInstanceLists* room = Room_Current();
  // The room is tested first, so without a room the call returns null and does not report an
  // unknown object.
  if (!room || !CheckCreatedObject(object)) return nullptr;
  CInstance* i = Instance_Create(x, y, object);
  SetupInstancePhysicsShape(i);
  i->m_depth = depth;
  i->m_layer = -1;
  LayerManager_AddInstance(room->Layers(), i);
  return RunCreation(i, sequenceInstance, variables);
}

CInstance* Instance_CreateOnLayerId(int32_t object, float x, float y, int32_t layerId,
                                    ZQObjectBase* sequenceInstance, ZQObjectBase* variables) {
  CRoomInstanceLists* room = Room_Current();
  if (!room || !CheckCreatedObject(object)) return nullptr;
  CLayer* layer = LayerManager_GetLayer(room->Layers(), layerId);
  // An unknown id only prints to the console, whereas an unknown name in
  // Instance_CreateOnLayerName raises a runtime error.
  if (!layer) {
    OutputConsole_Printf("Specified layer does not exist\n");
    return nullptr;
  }
  return CreateOn(room->Layers(), layer, object, x, y, sequenceInstance, variables);
}

CInstance* Instance_CreateOnLayerName(int32_t object, float x, float y, const char* layerName,
                                      ZQObjectBase* sequenceInstance, ZQObjectBase* variables) {
  CRoomInstanceLists* room = Room_Current();
  if (!room || !CheckCreatedObject(object)) return nullptr;
  CLayer* layer = LayerManager_FindLayerByName(room->Layers(), layerName);
  if (!layer) {
    ReportRuntimeError("instance_create_layer :: specified layer \"%s\" does not exist", layerName ? layerName : "");
    return nullptr;
  }
  return CreateOn(room->Layers(), layer, object, x, y, sequenceInstance, variables);
}

void Instance_ApplyStructVariables(CInstance* instance, ZQObjectBase* variables) {
  if (!instance || !variables || !variables->m_pMembers) return;
  std::vector<int32_t> ids;  // slot order; the writes may grow the maps
  variables->m_pMembers->ForEach([&](const CMemberMap::Element& e) { ids.push_back(e.key); });
  for (int32_t id : ids) {
    // Looked up again for each id, because the writes in this loop may have moved or removed the
    // slot.
    RValue* member = variables->FindSlot(id);
    if (!member) continue;
    SetInstanceVariable(instance, id, kNoArrayIndex, member);
    ZQObjectBase* m = RValue_GetKind(member) == VALUE_OBJECT ? member->m_pObj : nullptr;
    auto* method = m && m->m_kind == OBJECT_KIND_SCRIPTREF ? static_cast<CScriptRef*>(m) : nullptr;
    // Only a method bound to this very struct is rebound. One bound to another object keeps its
    // target, and the plain copy made above stands.
    if (!method || RValue_GetKind(&method->m_boundSelf) != VALUE_OBJECT || method->m_boundSelf.m_pObj != variables)
      continue;
    // The instance gets its own copy of the method, bound to it; the struct's follows.
    CScriptRef* rebound = ScriptRef_CopyBoundTo(method, instance);
    RValue value;
    value.m_pObj = rebound;
    value.m_flags = 0;
    value.m_kind = VALUE_OBJECT;
    SetInstanceVariable(instance, id, kNoArrayIndex, &value);
    method->m_boundSelf.m_pObj = instance;
    // The bound object was written directly into the field, so the collector has to be told of the
    // new reference here.
    GC_WriteBarrier(method, instance);
  }
}

void Room_Goto(int32_t room) {
  const int32_t pending = Game_PendingRoom();
  // A pending restart (-200) does not refuse the change; the new room simply replaces it.
  if (pending == -100 || pending == -400) {
    OutputConsole_Printf("Unable to change room when exiting the game\n");
    return;
  }
  Game_SetPendingRoom(room);
  if (!Room_Exists(room)) {
    // Stored before the report, since a report may throw and leave this function.
    Game_SetPendingRoom(-400);
    ReportRuntimeError("Unexisting room number: %d", room);
  }
}

void Room_GotoNext() {
  // Follows the room order, not the index plus one; a negative result means that no room follows.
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

void Game_Restart() {
  Game_SetPendingRoom(-200);
  const GameHeaderRecord& header = DataFile_Game().header;
  if (header.majorVersion >= 2 && header.debugDisabled == 0) Debug_QueueMessage(2, "Game restarted");
}

void Game_RunEndCode() {
  if (!g_endCodeDone && !g_endCodeRunning) {
    g_endCodeRunning = true;
    g_endCodeDone = true;  // a script that throws does not make them run again
    // The destructor clears the running mark both at the normal end and when a script throws.
    struct ClearMark {
      ~ClearMark() { g_endCodeRunning = false; }
    } clear;
    auto* global = Script_AsInstance(GC_GetGlobalObject());
    for (int32_t code : DataFile_Game().gameEndScripts) Room_RunCode(code, global, global);
  }
  // Also reached when the scripts have already run, so a second request still leaves -100 pending.
  Game_SetPendingRoom(-100);
}

bool Game_EndCodeRunning() { return g_endCodeRunning; }

void Game_ResetEndCode() {
  g_endCodeDone = false;
  g_endCodeRunning = false;
  g_destroyedCount = 0;
  g_deferredCount = 0;
}
