/*
 * Finds the handler for an instance's event and runs it under a depth count, with the current
 * event and the error context set while it runs. A normal call goes through the checks in MayRun,
 * the lookup in RunHandler and then RunEvent; callers that already hold a handler skip the lookup,
 * and Event_PerformAsObject skips the checks. CHandlerRun keeps one handler and its compiled
 * function for a series of instances and applies the room rules to each. Timeline moments have a
 * path of their own that sets the same two contexts.
 */
#include "runner/events/EventDispatch.h"

#include "runner/events/Timeline.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/rooms/RoomLists.h"
#include "runtime/values/RValue.h"
#include "script/Code.h"
#include "script/RuntimeError.h"
#include "script/ScriptTypes.h"

int32_t g_CurrentEventObject = -1;
int32_t g_CurrentEventType = -1;
int32_t g_CurrentEventSubtype = -1;

EventDispatchState g_EventDispatch;

namespace {

int64_t g_passCounter = 0;

bool IsInstance(CInstance* p) { return p && Script_AsObject(p)->m_kind == OBJECT_KIND_INSTANCE; }

void RunEvent(CInstance* self, CInstance* other, CEvent* e, int32_t type, int32_t subtype) {
  CDepthScope depth;
  // The scope above has already counted this run, so 32 handlers can nest and the 33rd reports the
  // error. CHandlerRun::Perform tests for less than 32 before it counts, which is the same limit.
  if (g_EventDispatch.depth > kMaxEventDepth) {
    ReportRuntimeError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
    return;
  }
  // The object index is the handler's own, so for an inherited handler it can differ from self's
  // object.
  CEventScope scope(e->m_objectIndex, type, subtype);
  ErrorEventScope context(type, subtype, e->m_objectIndex);
  e->Execute(self, other);
}

// Finding the handler and running it, shared by both dispatchers.
void RunHandler(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
  CObjectClass* c = Object_Find(objectIndex);
  CEvent* e = c ? c->GetEvent(type, subtype) : nullptr;
  if (e) RunEvent(self, other, e, type, subtype);
}

// The clean-up switch and the pending-room-change rule, in the current room.
inline bool MayRunInRoom(CInstance* self, int32_t type) {
  // Clean Up follows its switch alone, so a pending room change does not stop it.
  if (type == EVENT_CLEANUP) return g_EventDispatch.cleanUpEnabled;
  if (g_EventDispatch.pendingRoom == -1) return true;
  // With room 3 pending, a persistent instance still gets Destroy but no Step; an ordinary
  // instance in a room that is not persistent gets neither.
  const bool persistent = (self->m_instFlags & kInstPersistent) || Room_Current()->m_persistent;
  const bool allowed = type == EVENT_CREATE || type == EVENT_DESTROY || type == EVENT_ALARM || type == EVENT_OTHER ||
                       type == EVENT_PRECREATE;
  return persistent && allowed;
}

// The self check, the room and the rules above.
bool MayRun(CInstance* self, int32_t type) {
  // Comes first because MayRunInRoom reads self's flags. A bad self is therefore reported even
  // when there is no current room.
  if (!IsInstance(self)) {
    ReportRuntimeError("Attempt to dispatch event on non-instance object");
    return false;
  }
  return Room_Current() && MayRunInRoom(self, type);
}

}  // namespace

int32_t Game_PendingRoom() { return g_EventDispatch.pendingRoom; }
void Game_SetPendingRoom(int32_t room) { g_EventDispatch.pendingRoom = room; }
void Event_SetCleanUpEnabled(bool enabled) { g_EventDispatch.cleanUpEnabled = enabled; }

// Returns the value before the increment: at 5 the pass gets 5 and the counter becomes 6, so an
// instance that records 6 during the pass is too new for it.
int64_t Event_NewPass() { return g_passCounter++; }
int64_t Event_PassCounter() { return g_passCounter; }
void Event_ResetPassCounter() { g_passCounter = 0; }

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
  if (MayRun(self, type)) RunHandler(self, other, objectIndex, type, subtype);
}

void Event_PerformHandler(CInstance* self, CInstance* other, CEvent* handler, int32_t type, int32_t subtype) {
  // A null handler ends here before self is looked at, so it reports no error.
  if (handler && MayRun(self, type)) RunEvent(self, other, handler, type, subtype);
}

CHandlerRun::CHandlerRun(CEvent* handler, int32_t type, int32_t subtype)
    : m_handler(handler),
      m_compiled(handler ? Code_CompiledEvent(handler->m_pCode) : nullptr),
      m_objectIndex(handler ? handler->m_objectIndex : -1),
      m_type(type),
      m_subtype(subtype),
      m_inline(m_compiled && type != EVENT_CLEANUP) {}

// Must not run twice without PutBackScopes in between: the second call would save this handler's
// own values over the outer ones. Perform guards against that with m_scoped.
void CHandlerRun::SetScopes() {
  m_saved[0] = g_CurrentEventObject, m_saved[1] = g_CurrentEventType, m_saved[2] = g_CurrentEventSubtype;
  m_saved[3] = g_ErrorContext.m_eventType, m_saved[4] = g_ErrorContext.m_eventNumber;
  m_saved[5] = g_ErrorContext.m_objectIndex;
  g_CurrentEventObject = m_objectIndex, g_CurrentEventType = m_type, g_CurrentEventSubtype = m_subtype;
  g_ErrorContext.m_eventType = m_type, g_ErrorContext.m_eventNumber = m_subtype;
  g_ErrorContext.m_objectIndex = m_objectIndex;
  m_scoped = true;
}

void CHandlerRun::PutBackScopes() {
  g_CurrentEventObject = m_saved[0], g_CurrentEventType = m_saved[1], g_CurrentEventSubtype = m_saved[2];
  g_ErrorContext.m_eventType = m_saved[3], g_ErrorContext.m_eventNumber = m_saved[4];
  g_ErrorContext.m_objectIndex = m_saved[5];
  m_scoped = false;
}

void CHandlerRun::Run(CInstance* self) {
  // Tested for each instance, since an earlier handler may have set a pending room. Perform has
  // already put the shared scopes back, so the scopes below save the outer event.
  if (!Room_Current() || !MayRunInRoom(self, m_type)) return;
  CDepthScope depth;
  if (g_EventDispatch.depth > kMaxEventDepth) {
    ReportRuntimeError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
    return;
  }
  CEventScope scope(m_objectIndex, m_type, m_subtype);
  ErrorEventScope context(m_type, m_subtype, m_objectIndex);
  // A compiled Clean Up handler comes here too, because m_inline is false for it.
  if (m_compiled)
    Code_RunCompiledEvent(m_compiled, self, self);
  else
    m_handler->Execute(self, self);
}

void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype) {
  // An uncaught script exception passes on to the frame's guard.
  PerformEvent(self, other, IsInstance(self) ? self->m_objectIndex : -1, type, subtype);
}

// Without MayRun, neither the kind of self, the current room nor the clean-up switch is checked.
// The depth limit still holds, in RunEvent.
void Event_PerformAsObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
  RunHandler(self, other, objectIndex, type, subtype);
}

void Event_PerformAll(int32_t type, int32_t subtype) {
  CRoomInstanceLists* room = Room_Current();
  // Tested once for the walk; if a handler sets a pending room midway, MayRunInRoom decides for
  // the instances that are left.
  if (!room || g_EventDispatch.pendingRoom != -1) return;
  for (CInstance* i = room->m_active.m_pFirst; i;) {
    // Read before the event, because the handler may change the instance's links.
    CInstance* next = i->m_pNextInstance;
    if (i->IsAlive()) PerformEvent(i, i, i->m_objectIndex, type, subtype);
    i = next;
  }
}

void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment) {
  // Stricter than MayRunInRoom: a pending room stops moments for persistent instances too.
  if (g_EventDispatch.pendingRoom != -1) return;
  CTimeLine* t = TimeLine_Find(timeline);
  if (!t) return;
  const MomentAction a = t->GetEvent(moment);
  if (!a) return;
  // The event number is the moment's time, not its index, and the event object is the timeline's
  // index.
  CEventScope scope(timeline, EVENT_TIMELINE, t->GetTime(moment));
  ErrorEventScope context(kErrorEventTimeline, t->GetTime(moment), timeline);
  if (Moment_IsScript(a)) {
    RValue result;
    result.m_bits = 0;
    result.m_flags = 0;
    result.m_kind = VALUE_UNDEFINED;
    // Frees the result when the script throws as well.
    struct Release {
      RValue* v;
      ~Release() { RValue_Destroy(v); }
    } release{&result};
    Script_Perform(Moment_ScriptIndex(a), self, other, 0, &result, nullptr);
  } else {
    Moment_Event(a)->Execute(self, other);
  }
}
