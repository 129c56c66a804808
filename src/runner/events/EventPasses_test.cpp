#include "runner/events/EventPasses.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "graphics/GraphicsHooks.h"
#include "input/overlay/DebugOverlay.h"
#include "library/AsyncRequests.h"
#include "runner/Runner.h"
#include "runner/instances/ObjectsWorldTestSupport.h"
#include "runtime/values/RValue.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/Variables.h"

namespace EventPasses_test {

using objtest::Log;
using objtest::World;
using Lines = std::vector<std::string>;

namespace {

OBJTEST_EVENT(ev_begin)
OBJTEST_EVENT(ev_step)
OBJTEST_EVENT(ev_end)
OBJTEST_EVENT(ev_alarm0)
OBJTEST_EVENT(ev_alarm5)
OBJTEST_EVENT(ev_outside)
OBJTEST_EVENT(ev_boundary)
OBJTEST_EVENT(ev_outside_view)
OBJTEST_EVENT(ev_boundary_view)
OBJTEST_EVENT(ev_async)
OBJTEST_EVENT(ev_async65)
OBJTEST_EVENT(ev_moment_a)
OBJTEST_EVENT(ev_moment_b)
OBJTEST_EVENT(ev_moment_c)
OBJTEST_EVENT(ev_child_only)

// Step makes one new instance of object 0 the first time it runs.
bool g_spawn = false;
void ev_spawning_step(CInstance* self, CInstance*) {
  Log().push_back("spawn_step:" + std::to_string(self->m_id));
  if (g_spawn) {
    g_spawn = false;
    Instance_Create(0, 0, 0);
  }
}

// Step: the first time it runs, an instance of its own object joins the lists at once with a
// creation counter every pass accepts (as an instance restored from a save has one of its
// own), and then an End Step pass runs inside this pass.
bool g_join = false;
void ev_joining_step(CInstance* self, CInstance*) {
  Log().push_back("join_step:" + std::to_string(self->m_id));
  if (!g_join) return;
  g_join = false;
  CRoomInstanceLists* room = Room_Current();
  Room_SetCurrent(nullptr);  // without a room, creation joins the lists at once
  CInstance* joined = Instance_Create(0, 0, self->m_objectIndex);
  Room_SetCurrent(room);
  joined->m_createCounter = 0;
  HandleStep(STEP_END);
}

// Records the current-event bookkeeping, the event a runtime error would name, and async_load.
void ev_bookkeeping(CInstance* self, CInstance*) {
  const ErrorContext& e = g_ErrorContext;
  Log().push_back("book:" + std::to_string(self->m_id) + ":" + std::to_string(g_CurrentEventObject) + "/" +
                  std::to_string(g_CurrentEventType) + "/" + std::to_string(g_CurrentEventSubtype) + " error " +
                  GetEventName(e.m_eventType, e.m_eventNumber) + " of " + std::to_string(e.m_objectIndex) +
                  " load " + std::to_string(Async_GetLoadMap()));
}

// Records the bookkeeping around a dispatch of obj_listener's Other 62 as itself; throws once
// when asked.
bool g_throwFromNesting = false;
void ev_nesting(CInstance* self, CInstance* other) {
  ev_bookkeeping(self, other);
  PerformEvent(self, other, 3, EVENT_OTHER, 62);
  ev_bookkeeping(self, other);
  if (g_throwFromNesting) {
    g_throwFromNesting = false;
    throw std::runtime_error("out of the pass");
  }
}

// Calls itself through the dispatcher without end.
void ev_recurse(CInstance* self, CInstance* other) {
  Log().push_back("recurse");
  PerformEvent(self, other, self->m_objectIndex, EVENT_OTHER, 10);
}

struct Passes : World {
  // 0 steps of every kind, alarms 0 and 5; 1 child of 0 with its own Begin Step;
  // 2 room and view events; 3 async events; 4 bookkeeping and recursion; 5 a step that
  // grows its own list; 6 a step that dispatches another event.
  Passes() {
    Event("ev_begin", ev_begin);
    Event("ev_step", ev_step);
    Event("ev_end", ev_end);
    Event("ev_alarm0", ev_alarm0);
    Event("ev_alarm5", ev_alarm5);
    Event("ev_outside", ev_outside);
    Event("ev_boundary", ev_boundary);
    Event("ev_outside_view", ev_outside_view);
    Event("ev_boundary_view", ev_boundary_view);
    Event("ev_async", ev_async);
    Event("ev_async65", ev_async65);
    Event("ev_moment_a", ev_moment_a);
    Event("ev_moment_b", ev_moment_b);
    Event("ev_moment_c", ev_moment_c);
    Event("ev_child_only", ev_child_only);
    Event("ev_spawning_step", ev_spawning_step);
    Event("ev_bookkeeping", ev_bookkeeping);
    Event("ev_recurse", ev_recurse);
    Event("ev_joining_step", ev_joining_step);
    Event("ev_nesting", ev_nesting);
    EXPECT_TRUE(Prepare());
    Object(0, "obj_stepper");
    Object(1, "obj_child", 0);
    Object(2, "obj_roamer");
    Object(3, "obj_listener");
    Object(4, "obj_meta");
    Object(5, "obj_joiner");
    Object(6, "obj_nester");
    On(0, EVENT_STEP, STEP_BEGIN, "ev_begin");
    On(0, EVENT_STEP, STEP_NORMAL, "ev_spawning_step");
    On(0, EVENT_STEP, STEP_END, "ev_end");
    On(0, EVENT_ALARM, 0, "ev_alarm0");
    On(0, EVENT_ALARM, 5, "ev_alarm5");
    On(1, EVENT_STEP, STEP_BEGIN, "ev_child_only");
    On(2, EVENT_OTHER, OTHER_OUTSIDE, "ev_outside");
    On(2, EVENT_OTHER, OTHER_BOUNDARY, "ev_boundary");
    On(2, EVENT_OTHER, OTHER_OUTSIDE_VIEW0 + 1, "ev_outside_view");
    On(2, EVENT_OTHER, OTHER_BOUNDARY_VIEW0 + 1, "ev_boundary_view");
    On(3, EVENT_OTHER, 62, "ev_bookkeeping");
    On(3, EVENT_OTHER, 70, "ev_async");
    On(3, EVENT_OTHER, 65, "ev_async65");
    On(4, EVENT_OTHER, 10, "ev_recurse");
    On(4, EVENT_STEP, STEP_NORMAL, "ev_bookkeeping");
    On(5, EVENT_STEP, STEP_NORMAL, "ev_joining_step");
    On(5, EVENT_STEP, STEP_END, "ev_end");
    On(6, EVENT_STEP, STEP_NORMAL, "ev_nesting");
    Load();
  }
  Lines Take() {
    Lines out;
    out.swap(Log());
    return out;
  }
};

}  // namespace

TEST(EventPasses, StepPassesRunEachSubtypeThroughInheritance) {
  Passes w;
  CInstance* a = w.Make(0);  // 100001
  w.Make(1);                 // 100002: Begin Step of its own, the rest inherited
  w.Make(2);                 // no step events
  HandleStep(STEP_BEGIN);
  HandleStep(STEP_NORMAL);
  HandleStep(STEP_END);
  EXPECT_EQ(w.Take(), (Lines{"ev_begin:100001", "ev_child_only:100002", "spawn_step:100001", "spawn_step:100002",
                             "ev_end:100001", "ev_end:100002"}));
  // Dead instances are skipped: destroyed, deactivated, deferred destroy.
  for (uint32_t flag : {kInstDestroyed, kInstDeactivated, kInstDestroyDeferred}) {
    a->m_instFlags |= flag;
    HandleStep(STEP_END);
    EXPECT_EQ(w.Take(), (Lines{"ev_end:100002"})) << flag;
    a->m_instFlags &= ~flag;
  }
}

TEST(EventPasses, AnInstanceMadeDuringAPassWaitsForTheNextPass) {
  Passes w;
  w.Make(0);
  g_spawn = true;
  HandleStep(STEP_NORMAL);
  EXPECT_EQ(w.Take(), (Lines{"spawn_step:100001"}));
  w.UpdateLists();  // the new one joins the lists
  HandleStep(STEP_END);
  EXPECT_EQ(w.Take(), (Lines{"ev_end:100001", "ev_end:100002"}));

  // Even when it is in the object's lists already, the pass counter keeps it out of a pass
  // that began before it was made.
  CRoomInstanceLists* room = &w.Room();
  Room_SetCurrent(nullptr);  // without a room, creation joins the lists at once
  CInstance* late = Instance_Create(0, 0, 0);
  Room_SetCurrent(room);
  late->m_createCounter = Event_PassCounter() + 1;  // as if made during the pass about to run
  HandleStep(STEP_END);
  EXPECT_EQ(w.Take(), (Lines{"ev_end:100001", "ev_end:100002"}));
  HandleStep(STEP_END);
  EXPECT_EQ(w.Take(), (Lines{"ev_end:100001", "ev_end:100002", "ev_end:100003"}));
}

// A pass walks the object's list as it stands when it reaches each place: an instance that
// joins during the pass and that the pass may see runs after the others, and a pass inside
// the pass walks the whole list too.
TEST(EventPasses, APassFollowsItsListAsItGrows) {
  Passes w;
  CInstance* first = w.Make(5);
  w.Make(5);
  HandleStep(STEP_END);  // the list as it was, walked once before
  EXPECT_EQ(w.Take(), (Lines{"ev_end:100001", "ev_end:100002"}));
  g_join = true;
  HandleStep(STEP_NORMAL);
  EXPECT_EQ(w.Take(), (Lines{"join_step:100001", "ev_end:100001", "ev_end:100002", "ev_end:100003",
                             "join_step:100002", "join_step:100003"}));
  HandleStep(STEP_END);
  EXPECT_EQ(w.Take(), (Lines{"ev_end:100001", "ev_end:100002", "ev_end:100003"}));
  first->m_instFlags |= kInstDestroyed;
  w.UpdateLists();  // the destroyed one leaves the lists
  HandleStep(STEP_END);
  EXPECT_EQ(w.Take(), (Lines{"ev_end:100002", "ev_end:100003"}));
}

TEST(EventPasses, AlarmsCountDownAndFireAtZero) {
  Passes w;
  CInstance* a = w.Make(0);
  CInstance* b = w.Make(0);
  a->SetAlarm(0, 1);  // fires in the next alarm pass
  b->SetAlarm(0, 0);  // never fires: becomes -1
  a->SetAlarm(5, 3);
  a->SetAlarm(3, 1);  // no alarm 3 event: not in that list, not counted
  HandleAlarm();
  EXPECT_EQ(w.Take(), (Lines{"ev_alarm0:100001"}));
  EXPECT_EQ(a->GetAlarm(0), 0);
  EXPECT_EQ(b->GetAlarm(0), -1);
  HandleAlarm();
  EXPECT_TRUE(w.Take().empty());
  EXPECT_EQ(a->GetAlarm(0), -1);
  HandleAlarm();
  EXPECT_EQ(w.Take(), (Lines{"ev_alarm5:100001"}));
  EXPECT_EQ(a->GetAlarm(3), 1);
}

TEST(EventPasses, OutsideRoomOncePerLeavingBoundaryEveryFrame) {
  Passes w;
  CInstance* i = w.Make(2, 100, 100);
  const int32_t id = i->m_id;
  auto at = [&](float x) {
    i->SetPosition(x, 100);
    HandleOther();
    return w.Take();
  };
  const std::string out = "ev_outside:" + std::to_string(id), edge = "ev_boundary:" + std::to_string(id);
  EXPECT_EQ(at(100), Lines{});
  EXPECT_EQ(at(-5), (Lines{out, edge}));
  EXPECT_EQ(at(-6), (Lines{edge}));  // still outside: no second Outside Room
  EXPECT_EQ(at(50), Lines{});
  EXPECT_EQ(at(641), (Lines{out, edge}));  // left again
  EXPECT_EQ(at(640), Lines{});             // on the edge is inside

  // With a sprite the box decides: straddling the right edge is a boundary every frame.
  static const InstanceSpriteQuery sprites{[](int32_t s) { return s == 0; }, [](int32_t) { return 1; }};
  Instance_SetSpriteQuery(&sprites);
  Instance_SetBBoxComputer([](CInstance* inst) {
    inst->m_bboxLeft = inst->m_x - 8, inst->m_bboxRight = inst->m_x + 8;
    inst->m_bboxTop = inst->m_y - 8, inst->m_bboxBottom = inst->m_y + 8;
  });
  i->SetSpriteIndex(0);
  EXPECT_EQ(at(636), (Lines{edge}));
  EXPECT_EQ(at(637), (Lines{edge}));
  EXPECT_EQ(at(647), (Lines{edge}));  // the box still reaches back in
  EXPECT_EQ(at(646), (Lines{edge}));
  EXPECT_EQ(at(660), (Lines{out, edge}));
}

TEST(EventPasses, ViewEventsFollowTheViewShape) {
  Passes w;
  static const InstanceSpriteQuery sprites{[](int32_t s) { return s == 0; }, [](int32_t) { return 1; }};
  Instance_SetSpriteQuery(&sprites);
  Instance_SetBBoxComputer([](CInstance* inst) {
    inst->m_bboxLeft = inst->m_x - 5, inst->m_bboxRight = inst->m_x + 5;
    inst->m_bboxTop = inst->m_y - 5, inst->m_bboxBottom = inst->m_y + 5;
  });
  CInstance* i = w.Make(2, 100, 100);
  i->SetSpriteIndex(0);
  const std::string id = std::to_string(i->m_id);
  CRoomInstanceLists& room = w.Room();
  room.m_viewsEnabled = true;
  room.m_views[1] = {true, 0, 0, 200, 200, 0, -1};
  auto at = [&](float x, float y) {
    i->SetPosition(x, y);
    HandleOther();
    Lines all = w.Take(), views;
    for (const std::string& l : all)
      if (l.find("_view") != std::string::npos) views.push_back(l);
    return views;
  };
  EXPECT_EQ(at(100, 100), Lines{});
  EXPECT_EQ(at(198, 100), (Lines{"ev_boundary_view:" + id}));
  EXPECT_EQ(at(300, 100), (Lines{"ev_outside_view:" + id}));

  // -30 degrees counts as not rotated: the plain rectangle.
  room.m_views[1].angle = -30;
  EXPECT_EQ(at(100, 100), Lines{});
  EXPECT_EQ(at(198, 100), (Lines{"ev_boundary_view:" + id}));
  // 30 degrees: rotated corners and edges. The centre stays inside; a box near a corner of
  // the bounds is outside the rotated edges.
  room.m_views[1].angle = 30;
  EXPECT_EQ(at(100, 100), Lines{});
  EXPECT_EQ(at(-30, -30), (Lines{"ev_outside_view:" + id}));
  // Straddling a rotated edge: the top-centre of the unrotated view lies on no edge, so walk
  // out from the centre until the box crosses one.
  bool sawBoundary = false;
  for (float y = 100; y > -100 && !sawBoundary; y -= 2) {
    Lines l = at(100, y);
    sawBoundary = l == Lines{"ev_boundary_view:" + id};
    if (!l.empty() && !sawBoundary) ADD_FAILURE() << "outside before the boundary at y " << y;
  }
  EXPECT_TRUE(sawBoundary);
  // An invisible view sends nothing.
  room.m_views[1].visible = false;
  EXPECT_EQ(at(300, 100), Lines{});
}

TEST(EventPasses, AsyncEventsAndTheRequestList) {
  Passes w;
  CInstance* a = w.Make(3);
  CInstance* dead = w.Make(3);
  dead->m_instFlags |= kInstDestroyed;
  AsyncEvent_Dispatch(65);
  AsyncEvent_Dispatch(77);
  AsyncEvent_Dispatch(59);
  EXPECT_TRUE(w.Take().empty());
  Async_SetLoadMap(7);
  AsyncEvent_Dispatch(70);
  EXPECT_EQ(w.Take(), (Lines{"ev_async:" + std::to_string(a->m_id)}));
  Async_SetLoadMap(-1);

  // Async events run while a room change is pending.
  Game_SetPendingRoom(3);
  AsyncEvent_Dispatch(70);
  EXPECT_EQ(w.Take().size(), 1u);
  Game_SetPendingRoom(-1);

  // A posted event reaches the instances through the frame's pass with its map in
  // async_load; the map goes after the event.
  const AsyncMapPair pairs[] = {{"id", 5.0, nullptr}};
  const int32_t map = AsyncMap_CreateFromPairs(1, pairs);
  ASSERT_GE(map, 0);
  Async_PostMapEvent(map, 70);
  HandleAsync();
  EXPECT_EQ(w.Take(), (Lines{"ev_async:" + std::to_string(a->m_id)}));
  EXPECT_EQ(Async_GetLoadMap(), -1);
  EXPECT_FALSE(AsyncMap_Exists(map));
  HandleAsync();  // delivered once
  EXPECT_TRUE(w.Take().empty());
  Async_FreeAll();
  Async_Free();
}

namespace {
int g_deferredCalls = 0;
double g_deferredArgument = 0;
RValue* DeferredTarget(CInstance*, CInstance*, RValue* result, int argc, RValue** args) {
  ++g_deferredCalls;
  if (argc == 1) g_deferredArgument = args[0]->m_real;
  return result;
}
}  // namespace

TEST(EventPasses, DeferredMethodCallsRunOnceInOrder) {
  Passes w;
  RValue method, argument;
  method.m_kind = VALUE_UNDEFINED;
  method.m_flags = 0;
  method.m_bits = 0;
  MakeMethodValue(&method, DeferredTarget, nullptr);
  argument.m_kind = VALUE_REAL;
  argument.m_flags = 0;
  argument.m_real = 4.5;
  g_deferredCalls = 0;
  Async_QueueMethodCall(&method, &argument);
  RValue_Destroy(&method);
  HandleAsync();
  HandleAsync();
  EXPECT_EQ(g_deferredCalls, 1);
  EXPECT_EQ(g_deferredArgument, 4.5);
  Async_Free();
}

namespace {
std::vector<std::string> g_pressed;
RValue* PressedA(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args) {
  const bool global = self == reinterpret_cast<CInstance*>(g_pGlobal) && other == self;
  g_pressed.push_back("a:" + std::to_string(argc == 1 ? args[0]->m_real : -1) + (global ? ":global" : ""));
  return result;
}
RValue* PressedB(CInstance*, CInstance*, RValue* result, int argc, RValue** args) {
  g_pressed.push_back("b:" + std::to_string(argc == 1 ? args[0]->m_real : -1));
  return result;
}
}  // namespace

TEST(EventPasses, OverlayButtonsPressedInOneFrameRunInPressOrderWithTheArgumentZero) {
  Passes w;
  const GraphicsHooks graphics = Graphics_Hooks();
  const DebugOverlayHooks overlay = DebugOverlay_Hooks();
  Runner_LinkOverlay(0);
  ASSERT_NE(DebugOverlay_Hooks().deferCall, nullptr);
  RValue a, b;
  RValue_SetUndefined(&a);
  RValue_SetUndefined(&b);
  MakeMethodValue(&a, PressedA, nullptr);
  MakeMethodValue(&b, PressedB, nullptr);
  g_pressed.clear();
  DebugOverlay_Hooks().deferCall(&a);
  DebugOverlay_Hooks().deferCall(&b);
  RValue_Destroy(&a);
  RValue_Destroy(&b);
  EXPECT_TRUE(g_pressed.empty());  // nothing runs before the asynchronous pass
  HandleAsync();
  EXPECT_EQ(g_pressed, (std::vector<std::string>{"a:0.000000:global", "b:0.000000"}));
  Graphics_Hooks() = graphics;
  DebugOverlay_Hooks() = overlay;
  Async_Free();
}

TEST(EventPasses, DispatchBookkeepingRecursionAndPendingRoomChanges) {
  Passes w;
  CInstance* m = w.Make(4);
  const std::string id = std::to_string(m->m_id);
  const ErrorContext before = g_ErrorContext;
  HandleStep(STEP_NORMAL);
  EXPECT_EQ(w.Take(), (Lines{"book:" + id + ":4/3/0 error  Step Event0 of 4 load -1"}));
  EXPECT_EQ(g_CurrentEventType, -1);
  // A dispatch by hand names its event too; both put the error context back.
  Event_Perform(m, m, EVENT_STEP, 0);
  EXPECT_EQ(w.Take(), (Lines{"book:" + id + ":4/3/0 error  Step Event0 of 4 load -1"}));
  EXPECT_EQ(g_ErrorContext.m_eventType, before.m_eventType);
  EXPECT_EQ(g_ErrorContext.m_objectIndex, before.m_objectIndex);

  // Recursion: the 33rd nested dispatch reports and runs nothing.
  w.Harness().ClearErrors();
  Event_Perform(m, m, EVENT_OTHER, 10);
  EXPECT_EQ(w.Take().size(), 32u);
  ASSERT_EQ(w.Harness().Errors().size(), 1u);
  EXPECT_NE(w.Harness().Errors()[0].find(
                "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting"),
            std::string::npos);

  // A pending room change lets only persistent instances run, and only some event types.
  Game_SetPendingRoom(2);
  HandleStep(STEP_NORMAL);
  Event_Perform(m, m, EVENT_OTHER, 10);
  EXPECT_TRUE(w.Take().empty());
  m->m_instFlags |= kInstPersistent;
  HandleStep(STEP_NORMAL);
  EXPECT_TRUE(w.Take().empty());  // Step is not among them
  Event_PerformAsObject(m, m, 4, EVENT_STEP, 0);  // runs regardless
  EXPECT_EQ(w.Take().size(), 1u);
  Game_SetPendingRoom(-1);

  // A non-instance self is an error.
  w.Harness().ClearErrors();
  PerformEvent(w.Harness().GlobalInstance(), nullptr, 4, EVENT_STEP, 0);
  ASSERT_EQ(w.Harness().Errors().size(), 1u);
  EXPECT_NE(w.Harness().Errors()[0].find("Attempt to dispatch event on non-instance object"), std::string::npos);
  // Without a room nothing runs.
  Room_SetCurrent(nullptr);
  Event_Perform(m, m, EVENT_STEP, 0);
  EXPECT_TRUE(w.Take().empty());
}

// Instance after instance of a pass, each handler sees its own event and object, also after an
// event it dispatched itself; after the pass, and after an exception out of it, the current
// event and the error context are back as they were.
TEST(EventPasses, EachInstanceOfAPassSeesItsOwnEventAndTheContextComesBack) {
  Passes w;
  std::vector<std::string> ids;
  for (int object : {4, 4, 6, 6, 4}) ids.push_back(std::to_string(w.Make(object)->m_id));
  const ErrorContext before = g_ErrorContext;
  const int32_t event[3] = {g_CurrentEventObject, g_CurrentEventType, g_CurrentEventSubtype};
  const std::string step = std::string(" error ") + GetEventName(EVENT_STEP, 0);
  const std::string other = std::string(" error ") + GetEventName(EVENT_OTHER, 62);
  auto own = [&](size_t k, int object) {
    return "book:" + ids[k] + ":" + std::to_string(object) + "/3/0" + step + " of " + std::to_string(object) + " load -1";
  };
  auto nested = [&](size_t k) { return "book:" + ids[k] + ":3/" + std::to_string(EVENT_OTHER) + "/62" + other + " of 3 load -1"; };
  const Lines expected = {own(0, 4), own(1, 4), own(4, 4), own(2, 6), nested(2), own(2, 6), own(3, 6), nested(3), own(3, 6)};
  HandleStep(STEP_NORMAL);
  EXPECT_EQ(w.Take(), expected);
  auto back = [&] {
    EXPECT_EQ(g_CurrentEventObject, event[0]);
    EXPECT_EQ(g_CurrentEventType, event[1]);
    EXPECT_EQ(g_CurrentEventSubtype, event[2]);
    EXPECT_EQ(g_ErrorContext.m_eventType, before.m_eventType);
    EXPECT_EQ(g_ErrorContext.m_eventNumber, before.m_eventNumber);
    EXPECT_EQ(g_ErrorContext.m_objectIndex, before.m_objectIndex);
  };
  back();
  g_throwFromNesting = true;
  EXPECT_THROW(HandleStep(STEP_NORMAL), std::runtime_error);
  EXPECT_EQ(w.Take(), Lines(expected.begin(), expected.begin() + 6));
  back();
}

}  // namespace EventPasses_test
