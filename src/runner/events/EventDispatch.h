#pragma once
// Event dispatch: runs an object's handler (own or inherited) for an instance, with the
// recursion limit, the pending-room-change rule and the current-event bookkeeping.
// Main thread only.
#include <cstdint>

#include "runner/rooms/RoomLists.h"
#include "script/Code.h"
#include "script/RuntimeError.h"
#include "script/ScriptTypes.h"

class CEvent;
class CInstance;

// The event running now (event_object, event_type, event_number); saved and restored
// around each dispatch.
extern int32_t g_CurrentEventObject;
extern int32_t g_CurrentEventType;
extern int32_t g_CurrentEventSubtype;
constexpr int kMaxEventDepth = 32;

// The dispatcher's state: the pending room (see Game_PendingRoom), whether Clean Up events
// run, and how deep handlers run inside one another. Read inline by CHandlerRun.
struct EventDispatchState {
  int32_t pendingRoom = -1;
  int32_t depth = 0;
  bool cleanUpEnabled = true;
};
extern EventDispatchState g_EventDispatch;

// One more handler running inside the others, for a scope.
struct CDepthScope {
  CDepthScope() { ++g_EventDispatch.depth; }
  ~CDepthScope() { --g_EventDispatch.depth; }
  CDepthScope(const CDepthScope&) = delete;
  CDepthScope& operator=(const CDepthScope&) = delete;
};

// Makes (object, type, subtype) the current event; the previous one comes back on every exit
// (script exceptions too).
class CEventScope {
 public:
  CEventScope(int32_t object, int32_t type, int32_t subtype)
      : m_object(g_CurrentEventObject), m_type(g_CurrentEventType), m_subtype(g_CurrentEventSubtype) {
    g_CurrentEventObject = object;
    g_CurrentEventType = type;
    g_CurrentEventSubtype = subtype;
  }
  ~CEventScope() {
    g_CurrentEventObject = m_object;
    g_CurrentEventType = m_type;
    g_CurrentEventSubtype = m_subtype;
  }
  CEventScope(const CEventScope&) = delete;
  CEventScope& operator=(const CEventScope&) = delete;

 private:
  int32_t m_object, m_type, m_subtype;
};

// Pending room value: -1 none, -100/-400 end, -200 restart, 0 and up a room.
int32_t Game_PendingRoom();
void Game_SetPendingRoom(int32_t room);
// Clean Up events are switched off during a fatal error.
void Event_SetCleanUpEnabled(bool enabled);

// The event pass counter: each pass takes a value and increments it; instances record it at
// creation and passes that began before them skip them.
int64_t Event_NewPass();
int64_t Event_PassCounter();
void Event_ResetPassCounter();

// Runs the handler that object `objectIndex` (or an ancestor) has for (type, subtype).
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// PerformEvent with the handler already found: the passes look it up once per object.
void Event_PerformHandler(CInstance* self, CInstance* other, CEvent* handler, int32_t type, int32_t subtype);
// One handler run for instance after instance of an object's own list, as the per-frame
// passes do: the handler's compiled function is found once; everything else is as
// Event_PerformHandler does it, for each instance. The list holds instances only, so the
// instance check is not repeated.
class CHandlerRun {
 public:
  CHandlerRun(CEvent* handler, int32_t type, int32_t subtype);
  ~CHandlerRun() { EndScopes(); }
  CHandlerRun(const CHandlerRun&) = delete;
  CHandlerRun& operator=(const CHandlerRun&) = delete;

  bool HasHandler() const { return m_handler != nullptr; }
  // The handler with self as self and other. The usual case runs inline: a compiled handler,
  // a current room, no room change pending, not a Clean Up event, and room to nest. The current
  // event and the error context an inline run sets stay set from one inline run to the next
  // (every handler puts back what it changes; only the pass's own walk runs between two), and
  // go back to what they were before anything else runs: a run that is not inline, EndScopes,
  // the end of the run (an exception's too). Each handler and each error report sees the
  // event and context it would see with scopes of its own, set once for all of them.
  [[gnu::always_inline]] void Perform(CInstance* self) {
    if (!m_handler) return;
    if (m_inline && g_EventDispatch.pendingRoom == -1 && Room_Current() && g_EventDispatch.depth < kMaxEventDepth) {
      if (!m_scoped) SetScopes();
      CDepthScope depth;
      Code_RunCompiledEvent(m_compiled, self, self);
    } else {
      EndScopes();
      Run(self);
    }
  }
  // Puts back the event and the context the inline runs set; before the pass runs anything
  // else than this handler.
  void EndScopes() {
    if (m_scoped) PutBackScopes();
  }

 private:
  void Run(CInstance* self);
  void SetScopes();
  void PutBackScopes();

  CEvent* m_handler;
  EventFunction m_compiled;
  int32_t m_objectIndex;
  int32_t m_type;
  int32_t m_subtype;
  bool m_inline;  // compiled, and not a Clean Up event (which has a rule of its own)
  bool m_scoped = false;
  // What the scopes replaced: the current event, then the context's event, number and object.
  int32_t m_saved[6] = {};
};
// With self's own object.
void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
// Without the pending-room-change rule.
void Event_PerformAsObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// Every alive instance of the current room, when no room change is pending.
void Event_PerformAll(int32_t type, int32_t subtype);
// Moment `moment` of timeline `timeline`, with self and other.
void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);
