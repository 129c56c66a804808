/*
 * Walks the instances that listen to each per-frame event and decides which of them get it. Each
 * pass takes a value from Event_NewPass before its walk, and Eligible compares it with the
 * instance's creation value, so instances made by a handler wait for a later pass. Step and alarms
 * send through OwnSender, which reuses one handler run per class, while the room and view events
 * do a full dispatch per instance. Timelines walk the room's active list instead of the object
 * lists. Queued method calls are kept under a mutex and run at the start of the asynchronous pass,
 * before finished requests are delivered.
 */
#include "runner/events/EventPasses.h"

#include <cmath>
#include <optional>
#include <vector>

#include "library/AsyncRequests.h"
#include "os/Mutex.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/events/EventDispatch.h"
#include "runner/rooms/RoomLists.h"
#include "runner/loop/StageProfile.h"
#include "runner/sequence/SequenceRoom.h"
#include "runner/events/Timeline.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "script/ScriptCall.h"
#include "script/Variables.h"


namespace {

// A pass with value 5 accepts an instance that recorded 5 and refuses one that recorded 6. The
// test is made just before each rule, so an instance flagged dead earlier in the same walk is
// skipped.
bool Eligible(const CInstance* i, int64_t pass) {
  return (i->m_instFlags & kInstDeadMask) == 0 && i->m_createCounter <= pass;
}

// Instances lie far apart in memory: the walk asks for the line a pass and a typical event
// read (flags, position: one line) a few instances ahead, so that their loads overlap
// instead of following each other.
constexpr int32_t kPrefetchDistance = 16;
void Prefetch(const CInstance* i) {
  if (i) __builtin_prefetch(&i->m_instFlags);
}

// A class's instance array, held for one walk and given back on every exit.
class PassOrderHold {
 public:
  explicit PassOrderHold(CObjectClass* c) : m_class(c), m_order(c->TakePassOrder()) {}
  ~PassOrderHold() { m_class->GiveBackPassOrder(m_order); }
  PassOrderHold(const PassOrderHold&) = delete;
  PassOrderHold& operator=(const PassOrderHold&) = delete;
  const CObjectClass::PassOrder& operator*() const { return m_order; }

 private:
  CObjectClass* m_class;
  CObjectClass::PassOrder m_order;
};

// The node after the one holding `i`; null when `i` is not in the list.
SLinkedList<CInstance>::Node* NodeAfter(const SLinkedList<CInstance>& list, const CInstance* i) {
  for (auto* n = list.First(); n; n = n->next)
    if (n->element == i) return n->next;
  return nullptr;
}

// The common pattern: for each object in the event's list, each of its own instances that
// the pass may see gets `rule`, in list order, the next one found after the rule has run.
// The walk goes through the class's array while the list stays as the array was made (passes
// only flag instances); once a rule changes the list, it goes on through the list's nodes
// from the node of the instance whose rule changed it.
template <class Rule>
void ForEachEligibleOf(int32_t type, int32_t subtype, int64_t pass, Rule&& rule) {
  // The rule may create, remove or flag instances. Newcomers can be reached through the list
  // nodes, but their creation value keeps them out of this pass.
  int32_t count = 0;
  const int32_t* objects = ObjectLists_Get(type, subtype, &count);
  for (int32_t k = 0; k < count; ++k) {
    CObjectClass* c = Object_Find(objects[k]);
    if (!c) continue;
    const PassOrderHold hold(c);
    const CObjectClass::PassOrder& order = *hold;
    const SLinkedList<CInstance>::Node* rest = nullptr;
    // The array is usable only while its change count matches the list's. A mismatch before the
    // walk starts sends the whole class through the nodes.
    if (order.changes != c->m_instances.Changes()) {
      rest = c->m_instances.First();  // no array could be made
    } else {
      for (int32_t a = 0; a < order.count; ++a) {
        // The bound keeps the look-ahead inside the array: with 20 instances, entries 16 to 19 are
        // requested at steps 0 to 3 and nothing after that.
        if (a + kPrefetchDistance < order.count) Prefetch(order.instances[a + kPrefetchDistance]);
        CInstance* i = order.instances[a];
        if (!i || !Eligible(i, pass)) continue;
        rule(i, c);
        // Compared after each rule, because going on through the array after a change could visit
        // removed instances or miss moved ones.
        if (order.changes != c->m_instances.Changes()) {
          rest = NodeAfter(c->m_instances, i);
          break;
        }
      }
    }
    // The next node is read after the rule, so the walk follows the list as the rule left it.
    for (auto* n = rest; n; n = n->next) {
      CInstance* i = n->element;
      if (i && Eligible(i, pass)) rule(i, c);
    }
  }
}
template <class Rule>
void ForEachEligible(int32_t type, int32_t subtype, int64_t pass, Rule&& rule) {
  ForEachEligibleOf(type, subtype, pass, [&](CInstance* i, CObjectClass*) { rule(i); });
}

// Sends (type, subtype) to instances class after class, with each class's handler found once
// per class; an instance whose object changed meanwhile goes through the full lookup.
class OwnSender {
 public:
  OwnSender(int32_t type, int32_t subtype) : m_type(type), m_subtype(subtype) {}
  [[gnu::always_inline]] void operator()(CInstance* i, CObjectClass* c) {
    // Both tests are needed: the first catches an instance that changed object, the second a run
    // that still belongs to the previous class.
    if (i->m_pObject == c && m_runOf == c)
      m_run->Perform(i);
    else
      Other(i, c);
  }

 private:
  // An instance of another object than its list's, or the first of a class.
  [[gnu::noinline]] void Other(CInstance* i, CObjectClass* c) {
    if (i->m_pObject != c) {
      // The shared event and context must go back first, or the full dispatch would save them as
      // the outer ones. The run itself is kept for the next instance of this class.
      if (m_run) m_run->EndScopes();
      Event_Perform(i, i, m_type, m_subtype);
      return;
    }
    // Replacing the run destroys the old one, which puts its scopes back before the new handler
    // sets any. A class without a handler gives a run whose Perform does nothing.
    m_run.emplace(c->GetEvent(m_type, m_subtype), m_type, m_subtype);
    m_runOf = c;
    m_run->Perform(i);
  }

  int32_t m_type, m_subtype;
  std::optional<CHandlerRun> m_run;
  CObjectClass* m_runOf = nullptr;
};

// ---------------------------------------------------------------- views

struct ViewShape {
  // The bounds serve the quick tests. The corners matter when rotated is set, which the new room
  // format does for each camera it can query, turned or not.
  float corner[4][2];
  float left, right, top, bottom;
  bool rotated;
};

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
float RoundHalfEven(float v) { return std::nearbyint(v); }

ViewShape ShapeOf(const CRoomViewState& v) {
  ViewShape s{};
  if (Room_NewFormat()) {
    float c[8];
    RoomCameraCornerQuery q = Room_CameraCornerQuery();
    // Without corners the shape stays zeroed and unrotated, so the tests compare against a single
    // point at the origin.
    if (!q || !q(v.camera, c)) {
      s.rotated = false;  // bounds all 0
      return s;
    }
    for (int k = 0; k < 4; ++k) s.corner[k][0] = c[2 * k], s.corner[k][1] = c[2 * k + 1];
    s.rotated = true;
  } else if (v.angle <= 1e-4f) {
    const float x = RoundHalfEven(v.x), y = RoundHalfEven(v.y);
    // The far edges round the sum, not the size: x 0.5 with width 3 gives 0 and 4, a view 4 wide.
    const float x2 = RoundHalfEven(v.x + v.width), y2 = RoundHalfEven(v.y + v.height);
    // These corners run the opposite way round from the rotated branch, so Side would give the
    // opposite sign here. Leaving rotated false keeps the edge tests away from them.
    const float c[4][2] = {{x, y}, {x2, y}, {x2, y2}, {x, y2}};
    for (int k = 0; k < 4; ++k) s.corner[k][0] = c[k][0], s.corner[k][1] = c[k][1];
    s.left = x, s.right = x2, s.top = y, s.bottom = y2;
    s.rotated = false;
    return s;
  } else {
    // Degrees to radians, negated because y grows downwards. A 100 by 50 view at the origin turned
    // by 90 keeps its centre (50, 25) and reaches from about 25 to 75 across and -25 to 75 down.
    const float t = -v.angle * 0.017453292f;
    const float cs = std::cos(t), sn = std::sin(t);
    const float cx = v.x + v.width / 2, cy = v.y + v.height / 2;
    const float hw = v.width / 2, hh = v.height / 2;
    // Starts at the bottom left and goes on to bottom right, top right and top left. Side relies
    // on this order for its sign, and the rotation keeps it.
    const float uv[4][2] = {{-hw, hh}, {hw, hh}, {hw, -hh}, {-hw, -hh}};
    for (int k = 0; k < 4; ++k) {
      s.corner[k][0] = cx + uv[k][0] * cs + uv[k][1] * sn;
      s.corner[k][1] = cy - uv[k][0] * sn + uv[k][1] * cs;
    }
    s.rotated = true;
  }
  float minX = s.corner[0][0], maxX = minX, minY = s.corner[0][1], maxY = minY;
  for (int k = 1; k < 4; ++k) {
    minX = std::fmin(minX, s.corner[k][0]), maxX = std::fmax(maxX, s.corner[k][0]);
    minY = std::fmin(minY, s.corner[k][1]), maxY = std::fmax(maxY, s.corner[k][1]);
  }
  // Cuts towards zero: -3.7 becomes -3 and 3.7 becomes 3.
  s.left = std::trunc(minX), s.right = std::trunc(maxX), s.top = std::trunc(minY), s.bottom = std::trunc(maxY);
  return s;
}

// Cross product of edge k with the point: positive outside, negative inside, 0 on the edge's line.
// For the bottom edge from (0, 50) to (100, 50), the point (10, 60) gives 10 * 100 = 1000, so it
// is outside. The & 3 joins corner 3 back to corner 0.
float Side(const ViewShape& s, int k, float px, float py) {
  const float* a = s.corner[k];
  const float* b = s.corner[(k + 1) & 3];
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  return (py - a[1]) * dx - (px - a[0]) * dy;
}

void BoxCorners(const CInstance* i, float out[4][2]) {
  const float c[4][2] = {{i->m_bboxLeft, i->m_bboxTop},
                         {i->m_bboxRight, i->m_bboxTop},
                         {i->m_bboxRight, i->m_bboxBottom},
                         {i->m_bboxLeft, i->m_bboxBottom}};
  for (int k = 0; k < 4; ++k) out[k][0] = c[k][0], out[k][1] = c[k][1];
}

// Strict comparisons, so a box that just touches a bound does not miss the view.
bool BoxMissesBounds(const CInstance* i, const ViewShape& s) {
  return i->m_bboxRight < s.left || i->m_bboxLeft > s.right || i->m_bboxBottom < s.top || i->m_bboxTop > s.bottom;
}

// Some edge has every box corner on its outer side (side >= 0).
bool BoxOutsideSomeEdge(const CInstance* i, const ViewShape& s) {
  float c[4][2];
  BoxCorners(i, c);
  for (int k = 0; k < 4; ++k) {
    bool all = true;
    for (int p = 0; p < 4 && all; ++p) all = Side(s, k, c[p][0], c[p][1]) >= 0;
    if (all) return true;
  }
  return false;
}

// A corner exactly on an edge still counts as inside, since only a positive side fails.
bool BoxInsideAllEdges(const CInstance* i, const ViewShape& s) {
  float c[4][2];
  BoxCorners(i, c);
  for (int k = 0; k < 4; ++k)
    for (int p = 0; p < 4; ++p)
      if (Side(s, k, c[p][0], c[p][1]) > 0) return false;
  return true;
}

bool PointOutsideView(const CInstance* i, const ViewShape& s) {
  if (i->m_x < s.left || i->m_x > s.right || i->m_y < s.top || i->m_y > s.bottom) return true;
  if (!s.rotated) return false;
  // A rotated view: the position must lie inside every edge too.
  for (int k = 0; k < 4; ++k)
    if (Side(s, k, i->m_x, i->m_y) > 0) return true;
  return false;
}

// ---------------------------------------------------------------- asynchronous calls

struct DeferredCall {
  RValue method;
  RValue argument;
};
// Touched only under CallMutex.
std::vector<DeferredCall> g_deferred;

Mutex* CallMutex() {
  static Mutex* mutex = [] {
    Mutex* m = nullptr;
    Mutex_Create(&m, "AsyncCallMutex");
    return m;
  }();
  return mutex;
}

// Acts on object values alone; others need no root. Each call with on true needs a matching one
// with false while the value still holds its pointer.
void KeepRooted(const RValue& v, bool on) {
  if ((v.m_kind & kKindMask) != VALUE_OBJECT || !v.m_pObj) return;
  if (on) GC_AddRoot(v.m_pObj); else GC_RemoveRoot(v.m_pObj);
}

RValue Undefined() {
  RValue v;
  v.m_bits = 0;
  v.m_flags = 0;
  v.m_kind = VALUE_UNDEFINED;
  return v;
}

}  // namespace

// ---------------------------------------------------------------- step and alarms

void HandleStep(int32_t subtype) {
  const ProfilerStageScope section(kProfileHandleStep);
  // Taken before the first handler runs and used for all the objects, so an instance created by
  // one object's Step does not get this Step through another's list.
  const int64_t pass = Event_NewPass();
  OwnSender send(EVENT_STEP, subtype);
  // The sender is passed by reference, so its current run carries over from one instance to the
  // next.
  ForEachEligibleOf(EVENT_STEP, subtype, pass, send);
}

void HandleAlarm() {
  const ProfilerStageScope section(kProfileHandleAlarm);
  // One value for all the alarms: an instance created by alarm 0's handler does not have its alarm
  // 1 counted in this pass.
  const int64_t pass = Event_NewPass();
  for (int32_t n = 0; n < kAlarmCount; ++n) {
    OwnSender send(EVENT_ALARM, n);
    ForEachEligibleOf(EVENT_ALARM, n, pass, [&](CInstance* i, CObjectClass* c) {
      // Below 0 the alarm is off. An alarm set to 2 goes to 1, then to 0 and fires; left alone, it
      // goes to -1 on the next pass without firing.
      if (i->m_alarms[n] < 0) return;
      // Counted down before the send, so a value the handler sets for the same alarm stays. Only
      // instances of objects listed for this alarm event are counted.
      if (--i->m_alarms[n] == 0) send(i, c);
    });
  }
}

// ---------------------------------------------------------------- timelines

bool Timeline_AnyRunning() {
  CRoomInstanceLists* room = Room_Current();
  if (!room) return false;
  for (CInstance* i = room->m_active.m_pFirst; i; i = i->m_pNextInstance)
    if (i->m_instFlags & kInstTimelineRunning) return true;
  return false;
}

void HandleTimeLines() {
  const int64_t pass = Event_NewPass();
  CRoomInstanceLists* room = Room_Current();
  if (!room) return;
  for (CInstance* i = room->m_active.m_pFirst; i;) {
    // Read ahead, because the moments run below may change the instance's links.
    CInstance* next = i->m_pNextInstance;
    const InstancePathTimeline* state = i->FindPathTimeline();
    if (!Eligible(i, pass) || !(i->m_instFlags & kInstTimelineRunning) || !state || state->timelineIndex < 0) {
      i = next;
      continue;
    }
    const int32_t index = state->timelineIndex;
    CTimeLine* t = TimeLine_Find(index);
    if (!t || t->GetCount() < 1) {
      i = next;
      continue;
    }
    // Copied before any moment runs, so a moment that changes position or speed does not alter the
    // range being run.
    const float p = state->timelinePosition, s = state->timelineSpeed, q = state->timelinePrevious;
    const bool loops = (i->m_instFlags & kInstTimelineLoop) != 0;
    if (s > 0) {
      // The end index is left out, and the next step starts from the same position, so a moment on
      // the border between two steps is not run twice.
      const int32_t from = t->FirstMomentFrom(p), to = t->FirstMomentFrom(static_cast<double>(p + s));
      for (int32_t k = from; k < to; ++k) TimeLine_PerformMoment(i, i, index, k);
      float position = p + s;
      // Wraps only past the last moment, and drops the overshoot: with the last moment at 60,
      // position 60 stays and 61 becomes 0. The position is written after the moments, over one
      // they may have set.
      if (loops && position > static_cast<float>(t->GetTime(t->GetCount() - 1))) position = 0;
      i->SetTimelinePosition(position);
      i->SetTimelinePrevious(p);
    } else if (s == 0) {
      // A stopped timeline whose position was moved runs the moments from the previous position up
      // to the new one. Previous then catches up, so they do not run again on the next pass.
      const int32_t from = t->FirstMomentFrom(q), to = t->FirstMomentFrom(p);
      for (int32_t k = from; k < to; ++k) TimeLine_PerformMoment(i, i, index, k);
      i->SetTimelinePrevious(p);
    } else {
      const int32_t from = t->LastMomentUpTo(p), to = t->FirstMomentFrom(static_cast<double>(p + s));
      for (int32_t k = from; k > to; --k) TimeLine_PerformMoment(i, i, index, k);
      float position = p + s;
      // Going backwards, 0 itself does not wrap; anything below it jumps to the time of the last
      // moment.
      if (loops && position < 0) position = static_cast<float>(t->GetTime(t->GetCount() - 1));
      i->SetTimelinePosition(position);
      i->SetTimelinePrevious(p);
    }
    i = next;
  }
}

// ---------------------------------------------------------------- other events

void HandleOther() {
  const ProfilerStageScope section(kProfileHandleOther);
  CRoomInstanceLists* room = Room_Current();
  if (!room) return;
  const float w = static_cast<float>(room->m_width), h = static_cast<float>(room->m_height);

  // Each group of events below takes its own value, so an instance created by an Outside Room
  // handler can take part in the boundary group.
  int64_t pass = Event_NewPass();
  ForEachEligible(EVENT_OTHER, OTHER_OUTSIDE, pass, [&](CInstance* i) {
    bool outside;
    if (i->HasSpriteOrMask()) {
      // Refreshed first because the position may have changed since the box was last computed.
      i->ComputeBoundingBox();
      outside = i->m_bboxRight < 0 || i->m_bboxLeft > w || i->m_bboxBottom < 0 || i->m_bboxTop > h;
    } else {
      outside = i->m_x < 0 || i->m_x > w || i->m_y < 0 || i->m_y > h;
    }
    if (!outside) {
      // Coming back into the room clears the mark, which lets the event fire again on the next
      // exit.
      i->m_instFlags &= ~kInstOutsideRoom;
      return;
    }
    const bool marked = (i->m_instFlags & kInstOutsideRoom) != 0;
    // The mark makes this event fire once per exit: an instance that stays outside for 100 frames
    // gets it on the first of them.
    i->m_instFlags |= kInstOutsideRoom;
    if (!marked) Event_Perform(i, i, EVENT_OTHER, OTHER_OUTSIDE);
  });

  pass = Event_NewPass();
  ForEachEligible(EVENT_OTHER, OTHER_BOUNDARY, pass, [&](CInstance* i) {
    bool crosses;
    if (i->HasSpriteOrMask()) {
      i->ComputeBoundingBox();
      // Also true for a box wholly outside: from -50 to -10 its left edge is below 0. There is no
      // mark here, so the event repeats on each pass while this holds.
      crosses = i->m_bboxLeft < 0 || i->m_bboxRight > w || i->m_bboxTop < 0 || i->m_bboxBottom > h;
    } else {
      crosses = i->m_x < 0 || i->m_x > w || i->m_y < 0 || i->m_y > h;
    }
    if (crosses) Event_Perform(i, i, EVENT_OTHER, OTHER_BOUNDARY);
  });

  if (!room->m_viewsEnabled) return;
  // Worked out before any view event is sent, so a handler that moves a view changes these tests
  // from the next frame on.
  ViewShape shapes[8];
  for (int v = 0; v < 8; ++v)
    if (room->m_views[v].visible) shapes[v] = ShapeOf(room->m_views[v]);

  pass = Event_NewPass();
  for (int v = 0; v < 8; ++v) {
    if (!room->m_views[v].visible) continue;
    const ViewShape& s = shapes[v];
    ForEachEligible(EVENT_OTHER, OTHER_OUTSIDE_VIEW0 + v, pass, [&](CInstance* i) {
      bool outside;
      if (i->HasSpriteOrMask()) {
        i->ComputeBoundingBox();
        // The cheap bounds test runs first. With the edge test it covers the side directions of
        // both rectangles, which is what it takes to tell two of them apart.
        outside = BoxMissesBounds(i, s) || (s.rotated && BoxOutsideSomeEdge(i, s));
      } else {
        outside = PointOutsideView(i, s);
      }
      // Repeats on each pass while the instance is outside this view, unlike the room event above.
      if (outside) Event_Perform(i, i, EVENT_OTHER, OTHER_OUTSIDE_VIEW0 + v);
    });
  }

  pass = Event_NewPass();
  for (int v = 0; v < 8; ++v) {
    if (!room->m_views[v].visible) continue;
    const ViewShape& s = shapes[v];
    ForEachEligible(EVENT_OTHER, OTHER_BOUNDARY_VIEW0 + v, pass, [&](CInstance* i) {
      // A bare position cannot straddle an edge, so an instance without sprite or mask gets no
      // boundary event.
      if (!i->HasSpriteOrMask()) return;
      i->ComputeBoundingBox();
      if (BoxMissesBounds(i, s)) return;
      bool send;
      if (!s.rotated) {
        // The box must lie strictly inside to be left out: with the view's left at 0, a box whose
        // left is 0 gets the event. In a rotated view, touching an edge from inside does not
        // count.
        send = !(s.left < i->m_bboxLeft && i->m_bboxRight < s.right && s.top < i->m_bboxTop &&
                 i->m_bboxBottom < s.bottom);
      } else {
        send = !BoxOutsideSomeEdge(i, s) && !BoxInsideAllEdges(i, s);
      }
      if (send) Event_Perform(i, i, EVENT_OTHER, OTHER_BOUNDARY_VIEW0 + v);
    });
  }
}

// ---------------------------------------------------------------- asynchronous events

void Async_QueueMethodCall(const RValue* method, const RValue* argument) {
  // Held until the call is stored, so HandleAsync cannot take the queue halfway through.
  MutexLock lock(CallMutex());
  DeferredCall call{Undefined(), Undefined()};
  RValue_Copy(&call.method, method);
  RValue_Copy(&call.argument, argument);
  // The copies are rooted because the collector does not otherwise learn of values held in this
  // vector.
  KeepRooted(call.method, true);
  KeepRooted(call.argument, true);
  g_deferred.push_back(call);
}

void Async_Free() {
  MutexLock lock(CallMutex());
  for (DeferredCall& c : g_deferred) {
    // The roots go first, while the values still hold the pointers that KeepRooted reads.
    KeepRooted(c.method, false);
    KeepRooted(c.argument, false);
    RValue_Destroy(&c.method);
    RValue_Destroy(&c.argument);
  }
  g_deferred.clear();
}

void HandleAsync() {
  std::vector<DeferredCall> calls;
  {
    MutexLock lock(CallMutex());
    // Takes the whole queue and lets go of the lock before any script runs. A method that queues
    // another call adds it to the emptied queue, for the next pass.
    calls.swap(g_deferred);
  }
  for (size_t k = 0; k < calls.size(); ++k) {
    DeferredCall& c = calls[k];
    RValue result = Undefined();
    RValue* args[1] = {&c.argument};
    CInstance* global = reinterpret_cast<CInstance*>(g_pGlobal);
    struct Release {
      DeferredCall* c;
      RValue* result;
      // Runs after each call, also when the method throws, so a call's roots do not outlive it.
      ~Release() {
        RValue_Destroy(result);
        KeepRooted(c->method, false);
        KeepRooted(c->argument, false);
        RValue_Destroy(&c->method);
        RValue_Destroy(&c->argument);
        // Left undefined, so the vector holds no pointer to a value already released.
        c->method = Undefined();
        c->argument = Undefined();
      }
    } release{&c, &result};
    // A queued call has no instance of its own, so the global object stands as both self and
    // other.
    CallMethodValue(global, global, &result, 1, &c.method, args);
  }
  // Set before the requests are processed, since that is where finished ones are delivered through
  // it.
  Async_SetEventFire(AsyncEvent_Dispatch);
  ProcessHttpEvents();
}

void AsyncEvent_Dispatch(int32_t subtype) {
  // Lets through 60 to 64, 66 to 75 and 80; other numbers are dropped without an error.
  if (subtype < 60 || subtype > 80 || subtype == 65 || (subtype >= 76 && subtype <= 79)) return;
  // Playing sequences hear it first.
  if (CRoomInstanceLists* room = Room_Current()) SequenceManager_PerformInstanceEvents(room->m_pLayers, 7, subtype);
  // Taken after the sequences have run, so instances they create can still receive this event.
  const int64_t pass = Event_NewPass();
  // Uses the dispatch without the room rules, so a pending room change does not hold back the
  // event.
  ForEachEligible(EVENT_OTHER, subtype, pass,
                  [&](CInstance* i) { Event_PerformAsObject(i, i, i->m_objectIndex, EVENT_OTHER, subtype); });
}
