/*
 * Drives the time-source services and their script built-ins through numbered frame steps, then
 * checks what fired, in which frame, and what the console printed. A step raises g_frame, adds
 * wall time and passes the delta down; an expiring source calls RecordFire, which stores the frame
 * and tag in g_fires and then runs g_onFire. Through that hook a test destroys, reconfigures or
 * cancels sources from inside a callback. The recording state is global because the script
 * callback is a plain function, so SetUp clears it before each test. Several tests expect exact
 * ids, which count up from 3 after the roots 0, 1 and 2.
 */
#include "animation/TimeSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "animation/AnimationBuiltins.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "testing/ScriptTestSupport.h"

namespace timesource_test {
namespace {

std::vector<std::string> g_console;
void CaptureConsole(const char* text) { g_console.emplace_back(text); }

// Every firing: the frame it happened in and the callback's first argument (its tag).
struct Fire {
  int frame;
  double tag;
  int argc;
};
std::vector<Fire> g_fires;
int g_frame = 0;
// Runs after the firing is recorded, so a hook that throws still leaves its entry in g_fires.
// Hooks capture test locals by reference and must be dropped before those locals are used again.
std::function<void(int argc, RValue** args)> g_onFire;

RValue* RecordFire(CInstance*, CInstance*, RValue* result, int argc, RValue** args) {
  // The tag is -1 when the callback gets no arguments or the first one is not a real. Timers made
  // by call_later hand over no arguments, so their tests look them up with FramesOf(-1).
  double tag = argc > 0 && RValue_GetKind(args[0]) == VALUE_REAL ? args[0]->m_real : -1;
  g_fires.push_back({g_frame, tag, argc});
  if (g_onFire) g_onFire(argc, args);
  return result;
}

RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}
RValue Bool(bool b) {
  RValue v;
  v.m_real = b ? 1 : 0;
  v.m_flags = 0;
  v.m_kind = VALUE_BOOL;
  return v;
}
RValue Undefined() {
  RValue v;
  RValue_SetUndefined(&v);
  return v;
}
RValue ArrayOf(std::initializer_list<double> values) {
  RefArray* a = RefArray_Create();
  // An empty list allocates no element storage and leaves the array as RefArray_Create made it.
  // Otherwise the length is set only after all elements have been written.
  if (values.size()) {
    a->m_pElements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * values.size(), __FILE__, __LINE__, true));
    int i = 0;
    for (double d : values) RValue_SetReal(&a->m_pElements[i++], d);
    a->m_length = static_cast<int32_t>(values.size());
  }
  RValue v;
  v.m_pArray = a;
  v.m_flags = 0;
  v.m_kind = VALUE_ARRAY;
  return v;
}

// Takes the value by copy so that a temporary returned by Call can be passed, since RValue_GetKind
// needs an address.
uint32_t KindOf(RValue v) { return RValue_GetKind(&v); }

int64_t g_fakeNow = 0;
int64_t FakeClock() { return g_fakeNow; }

class TimeSourceTest : public ::testing::Test {
 protected:
  // The roots must exist before a test creates sources under them, and the capture sink goes in
  // before the test body so that its console lines land in g_console. The recorders are cleared
  // last, just before the method value that most sources use as callback is built.
  void SetUp() override {
    ASSERT_TRUE(h.Prepare());
    TimeSource_Init();
    TimeSource_SetConsoleSink(CaptureConsole);
    Builtins_Register_TimeSources();
    g_console.clear();
    g_fires.clear();
    g_frame = 0;
    g_onFire = nullptr;
    MakeMethodValue(&m_method, RecordFire, nullptr);
    GC_AddRoot(m_method.m_pObj);  // the test's own reference
  }
  void TearDown() override {
    // The hook goes first: it refers to locals of a test body that has already ended. The sources
    // are deleted while the capture sink is still installed, so nothing they might print reaches
    // the real console.
    g_onFire = nullptr;
    TimeSource_Shutdown();
    TimeSource_SetConsoleSink(nullptr);
    TimeSource_SetClock(nullptr);
  }

  // One frame step of `micros` (delta time and wall clock alike).
  void Step(int64_t micros = 16667) {
    // Raised before time moves, so the first step after a reset to 0 records its firings as frame
    // 1.
    ++g_frame;
    // The wall time has to be added first: the update passes the pending time of the global and
    // call-later roots down, so in the other order their sources would see these microseconds one
    // step late.
    TimeSource_AdvanceWallClock(micros);
    TimeSource_UpdateGlobal(micros);
  }
  void Steps(int n, int64_t micros = 16667) {
    for (int i = 0; i < n; ++i) Step(micros);
  }

  // Calls a built-in through the function table as a script would. The result starts as undefined,
  // so a built-in that writes no value is seen as VALUE_UNDEFINED. A name that is not registered
  // fails the expectation and returns early, because a negative index must not reach
  // Function_Entry.
  RValue Call(const char* name, std::vector<RValue> args) {
    int32_t index = Function_FindBuiltin(name);
    EXPECT_GE(index, 0) << name;
    RValue result = Undefined();
    if (index < 0) return result;
    Function_Entry(index)->function(result, h.GlobalInstance(), h.GlobalInstance(), static_cast<int>(args.size()),
                                    args.data());
    return result;
  }
  // A source under `parent` with the test's method and [tag] as arguments.
  int32_t Make(int32_t parent, double period, int32_t units, double tag, int64_t reps = 1, int32_t expiry = 1) {
    RValue args = ArrayOf({tag});
    return TimeSource_Create(parent, period, units, &m_method, &args, reps, expiry);
  }
  // A source that fired twice in one frame would be listed twice, so comparing with an expected
  // list also catches double firing.
  std::vector<int> FramesOf(double tag) const {
    std::vector<int> frames;
    for (const Fire& f : g_fires)
      if (f.tag == tag) frames.push_back(f.frame);
    return frames;
  }
  // The cast is unchecked: pass only ids of existing configurable sources, never one of the roots
  // 0 to 2.
  CConfigurableTimeSource* Source(int32_t id) { return static_cast<CConfigurableTimeSource*>(TimeSource_Find(id)); }

  CScriptHarness h;
  RValue m_method = Undefined();
};

// ---------------------------------------------------------------- timing

TEST_F(TimeSourceTest, PeriodsRepeatsAndExpiryOverHundredFrames) {
  // One row of the timing table. Units, expiry and final state are the numeric enum values: units
  // 0 is seconds and 1 frames, expiry 0 is nearest and 1 after, final state 1 is active and 3
  // stopped. A null warning means creating the source must print nothing.
  struct Case {
    const char* name;
    int32_t units;
    double period;
    int64_t reps;
    int32_t expiry;
    int64_t frameMicros;
    // 0 means no stall, since the loop counts frames from 1. In the stall row, nine frames of
    // 20000 plus 3500000 give 3680000 at frame 10. That fires once, not three times, and keeps
    // 680000; the missing 320000 take 16 frames, so the next firing is in frame 26, and 50 more
    // frames lead to 76.
    int stallFrame;  // this frame lasts stallMicros instead
    int64_t stallMicros;
    std::vector<int> fires;
    int32_t finalState;
    const char* warning;
  };
  const char* low = "Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n";
  const char* lowFrames = "Warning: Frame-based time source period was too low and will be clipped (min: 1).\n";
  const char* fractional = "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n";
  std::vector<int> everyFrame, everySecondFrame;
  for (int f = 1; f <= 100; ++f) everyFrame.push_back(f);
  for (int f = 2; f <= 100; f += 2) everySecondFrame.push_back(f);
  // With 30000 per frame, 33 frames give 990000 and 34 give 1020000. Expiry "after" therefore
  // fires in frame 34 and carries 20000 over, which brings the next firings to 67 and 100.
  // "Nearest" fires in frame 33, as 10000 short is closer than 20000 past, and carries -10000
  // over: frame 66 is then 20000 short and frame 67 only 10000 past, so it waits for 67.
  const std::vector<Case> cases = {
      {"1 s after, 30 ms frames", 0, 1.0, -1, 1, 30000, 0, 0, {34, 67, 100}, 1, nullptr},
      {"1 s nearest fires a frame early", 0, 1.0, -1, 0, 30000, 0, 0, {33, 67, 100}, 1, nullptr},
      {"stall fires once, keeps the remainder", 0, 1.0, -1, 1, 20000, 10, 3500000, {10, 26, 76}, 1, nullptr},
      {"3 frames x3 whatever the frame time", 1, 3, 3, 1, 16667, 0, 0, {3, 6, 9}, 3, nullptr},
      {"half a second once", 0, 0.5, 1, 1, 16667, 0, 0, {30}, 3, nullptr},
      {"quarter second nearest x4", 0, 0.25, 4, 0, 16667, 0, 0, {15, 30, 45, 60}, 3, nullptr},
      {"2.7 frames act as 2", 1, 2.7, -1, 1, 16667, 0, 0, everySecondFrame, 1, fractional},
      {"0 s clipped to 1 us", 0, 0, -1, 1, 16667, 0, 0, everyFrame, 1, low},
      {"0 frames clipped to 1", 1, 0, -1, 0, 16667, 0, 0, everyFrame, 1, lowFrames},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_fires.clear();
    g_console.clear();
    g_frame = 0;
    int32_t id = Make(1, c.period, c.units, 7, c.reps, c.expiry);
    ASSERT_GE(id, 3);
    if (c.warning)
      EXPECT_EQ(g_console, std::vector<std::string>{c.warning});
    else
      EXPECT_TRUE(g_console.empty());
    EXPECT_EQ(TimeSource_GetState(id), kTimeSourceInitial);
    // If an initial source did count, this step would bring the firings forward, for example from
    // frame 3 to frame 2 in the three-frame row. The frame number is reset afterwards so that the
    // expected lists count from the start call.
    Step(c.frameMicros);  // an initial source does not count
    g_frame = 0;
    TimeSource_Start(id);
    for (int f = 1; f <= 100; ++f) Step(f == c.stallFrame ? c.stallMicros : c.frameMicros);
    EXPECT_EQ(FramesOf(7), c.fires);
    EXPECT_EQ(TimeSource_GetState(id), c.finalState);
    EXPECT_EQ(TimeSource_GetRepsCompleted(id), static_cast<int64_t>(c.fires.size()));
    // A repetition count of -1 means forever, and it is not counted down by firing.
    if (c.reps == -1) {
      EXPECT_EQ(TimeSource_GetRepsRemaining(id), -1);
    }
    if (c.finalState == kTimeSourceStopped) {
      // A source that ran out of repetitions reports 0 time remaining. One halted by
      // TimeSource_Stop before it finished reports its full period instead, as
      // StateChangesSpreadToDescendants checks.
      EXPECT_EQ(TimeSource_GetTimeRemaining(id), 0);
      EXPECT_EQ(TimeSource_GetRepsRemaining(id), 0);
    }
    TimeSource_Destroy(id);
    EXPECT_FALSE(TimeSource_Exists(id));
  }
}

TEST_F(TimeSourceTest, GlobalRootRunsOnTheInjectedWallClock) {
  TimeSource_SetClock(FakeClock);
  g_fakeNow = 1000;
  // Makes 1000 the reference, so the first tick in the loop already adds 500000 and the one-second
  // source fires in frame 2. If that tick only took the reference, the first firing would slip to
  // frame 3.
  TimeSource_SetClock(FakeClock);  // reference taken now
  int32_t wall = Make(0, 1.0, 0, 1, -1);
  int32_t game = Make(1, 1.0, 0, 2, -1);
  TimeSource_Start(wall);
  TimeSource_Start(game);
  // Wall time runs at 0.5 s per frame, game time (delta) at 0.1 s.
  for (g_frame = 1; g_frame <= 10; ++g_frame) {
    g_fakeNow += 500000;
    TimeSource_FrameTick();
    TimeSource_UpdateGlobal(100000);
  }
  EXPECT_EQ(FramesOf(1), (std::vector<int>{2, 4, 6, 8, 10}));
  EXPECT_EQ(FramesOf(2), (std::vector<int>{10}));
  // Iterations without a frame step keep their time for the next one.
  g_fakeNow += 1500000;
  // The tick only stores the 1.5 s in the root; the update hands it down even though the game
  // delta is 0. The source fires once for the whole amount and keeps 0.5 s, which leaves 0.5 s of
  // its period.
  TimeSource_FrameTick();
  g_frame = 11;
  TimeSource_UpdateGlobal(0);
  EXPECT_EQ(FramesOf(1), (std::vector<int>{2, 4, 6, 8, 10, 11}));
  EXPECT_DOUBLE_EQ(Source(wall)->GetTimeRemaining(), 0.5);
}

TEST_F(TimeSourceTest, ParentsFireBeforeChildrenAndChildrenRunUnderAPausedParent) {
  // All three have the same two-frame period, so they expire in the same pass and g_fires shows
  // the walking order: parent, then its child, then the parent's sibling. The sibling is last
  // because a source's children are handled before the next source on its own level.
  int32_t parent = Make(1, 2, 1, 1, -1);
  int32_t child = Make(parent, 2, 1, 2, -1);
  int32_t sibling = Make(1, 2, 1, 3, -1);
  TimeSource_Start(parent);  // starts the child too
  TimeSource_Start(sibling);
  EXPECT_EQ(TimeSource_GetState(child), kTimeSourceActive);
  Steps(2);
  ASSERT_EQ(g_fires.size(), 3u);
  EXPECT_EQ(g_fires[0].tag, 1);
  EXPECT_EQ(g_fires[1].tag, 2);
  EXPECT_EQ(g_fires[2].tag, 3);
  // A child started on its own runs while its parent is paused.
  TimeSource_Pause(parent);
  EXPECT_EQ(TimeSource_GetState(child), kTimeSourcePaused);
  TimeSource_Start(child);
  g_fires.clear();
  Steps(2);
  EXPECT_EQ(FramesOf(1), std::vector<int>{});
  EXPECT_EQ(FramesOf(2), std::vector<int>{4});
}

// ---------------------------------------------------------------- states

TEST_F(TimeSourceTest, StateChangesSpreadToDescendants) {
  // The period of 5 frames is longer than the 3 steps taken below, so nothing fires and every
  // state seen comes from a call, not from an expiry.
  int32_t a = Make(1, 5, 1, 1, 2);
  int32_t b = Make(a, 5, 1, 2, 2);
  int32_t c = Make(b, 5, 1, 3, 2);
  // Stop leaves initial sources initial.
  TimeSource_Stop(a);
  EXPECT_EQ(TimeSource_GetState(c), kTimeSourceInitial);
  TimeSource_Start(a);
  TimeSource_Pause(c);
  TimeSource_Pause(a);  // c, paused on its own, stays paused
  EXPECT_EQ(TimeSource_GetState(a), kTimeSourcePaused);
  EXPECT_EQ(TimeSource_GetState(b), kTimeSourcePaused);
  TimeSource_Resume(a);  // every paused descendant resumes, c included
  EXPECT_EQ(TimeSource_GetState(c), kTimeSourceActive);
  Steps(3);
  TimeSource_Stop(a);
  EXPECT_EQ(TimeSource_GetState(b), kTimeSourceStopped);
  // Three frames had been counted, so a stop that kept the elapsed time would report 2 here.
  EXPECT_EQ(TimeSource_GetTimeRemaining(b), 5);  // stop clears elapsed
  TimeSource_Reset(a);
  EXPECT_EQ(TimeSource_GetState(a), kTimeSourceInitial);
  EXPECT_EQ(TimeSource_GetState(c), kTimeSourceInitial);

  // The game root pauses and resumes the same way; its state is only recorded.
  TimeSource_Start(a);
  TimeSource_Pause(1);
  EXPECT_EQ(TimeSource_GetState(1), kTimeSourcePaused);
  EXPECT_EQ(TimeSource_GetState(b), kTimeSourcePaused);
  TimeSource_Resume(1);
  EXPECT_EQ(TimeSource_GetState(1), kTimeSourceActive);
  EXPECT_EQ(TimeSource_GetState(c), kTimeSourceActive);
}

TEST_F(TimeSourceTest, StartingAParentRestartsAFinishedChildForOneMoreFiring) {
  int32_t parent = Make(1, 100, 1, 1, -1);
  int32_t child = Make(parent, 2, 1, 2, 1);
  TimeSource_Start(parent);
  Steps(4);
  EXPECT_EQ(FramesOf(2), std::vector<int>{2});
  EXPECT_EQ(TimeSource_GetState(child), kTimeSourceStopped);
  TimeSource_Stop(child);  // finished: nothing changes
  EXPECT_EQ(TimeSource_GetTimeRemaining(child), 0);
  // The child was finished with 0 time remaining, and a restart through its parent does not clear
  // that. It therefore fires in the very next frame, 5, where a fresh count of two frames would
  // give 6, and then stops again. Starting the child directly does begin a new period, as the last
  // checks show.
  TimeSource_Start(parent);
  Steps(3);
  EXPECT_EQ(FramesOf(2), (std::vector<int>{2, 5}));
  EXPECT_EQ(TimeSource_GetState(child), kTimeSourceStopped);
  // Starting the finished source itself begins the full count again.
  TimeSource_Start(child);
  EXPECT_EQ(TimeSource_GetTimeRemaining(child), 2);
  EXPECT_EQ(TimeSource_GetRepsRemaining(child), 1);
}

// ---------------------------------------------------------------- destruction in callbacks

TEST_F(TimeSourceTest, CallbackDestroyingItsOwnSourceOnlyMarksIt) {
  int32_t id = Make(1, 1, 1, 1, -1);
  int32_t other = Make(1, 1, 1, 2, -1);
  TimeSource_Start(id);
  TimeSource_Start(other);
  bool existsInside = true;
  // Starts at a value the count cannot have, so a callback that never ran is noticed.
  int64_t countInside = -1;
  g_onFire = [&](int, RValue** args) {
    // Both sources share the hook; only the one with tag 1 may act.
    if (args[0]->m_real != 1) return;
    Call("time_source_destroy", {Real(id)});
    existsInside = TimeSource_Exists(id);
    countInside = TimeSource_Count();
  };
  Step();
  // Existence and presence in the tree differ here: a marked source no longer exists for scripts,
  // but its object must stay until its callback has returned. The end of the pass removes it, so
  // the count drops from 2 to 1.
  EXPECT_FALSE(existsInside);
  EXPECT_EQ(countInside, 2);  // still in the tree while its callback runs
  EXPECT_EQ(TimeSource_Count(), 1);
  Steps(2);
  EXPECT_EQ(FramesOf(1), std::vector<int>{1});
  EXPECT_EQ(FramesOf(2), (std::vector<int>{1, 2, 3}));
}

TEST_F(TimeSourceTest, CallbackDestroyingALaterSiblingSkipsIt) {
  int32_t first = Make(1, 1, 1, 1, -1);
  int32_t second = Make(1, 1, 1, 2, -1);
  // Starting the game root starts every source below it, which saves starting each one by id.
  TimeSource_Start(1);
  g_onFire = [&](int, RValue** args) {
    if (args[0]->m_real == 1 && TimeSource_Exists(second)) {
      Call("time_source_destroy", {Real(second)});
      EXPECT_FALSE(TimeSource_Exists(second));
    }
  };
  Step();
  EXPECT_EQ(FramesOf(1), std::vector<int>{1});
  EXPECT_TRUE(FramesOf(2).empty());
  EXPECT_TRUE(TimeSource_Exists(first));
}

// Source 20 fires after sources 0 to 19 and removes two of those plus source 21, which is still
// waiting. The first step therefore gives 39 firings and the second 37. Removing earlier siblings
// shifts the child list, so a pass that simply walked it by index would skip sources here; tag 39
// shows that the tail is still reached.
TEST_F(TimeSourceTest, CallbackDestroyingAnEarlierSiblingKeepsTheRestOfThePass) {
  std::vector<int32_t> ids;
  for (int i = 0; i < 40; ++i) ids.push_back(Make(1, 1, 1, i, -1));  // more than fit the pass's local copy
  TimeSource_Start(1);
  g_onFire = [&](int, RValue** args) {
    if (args[0]->m_real == 20) {
      Call("time_source_destroy", {Real(ids[0])});
      Call("time_source_destroy", {Real(ids[19])});
      Call("time_source_destroy", {Real(ids[21])});
    }
  };
  Step();
  EXPECT_EQ(g_fires.size(), 39u);  // all but the later one that went
  g_fires.clear();
  Step();
  EXPECT_EQ(g_fires.size(), 37u);
  EXPECT_TRUE(FramesOf(0).empty());
  EXPECT_EQ(FramesOf(39), std::vector<int>{2});
}

// The game's state machines: a parent whose callback tears down its children (one of
// them with children of its own) and builds new ones.
TEST_F(TimeSourceTest, ParentCallbackDestroysItsChildren) {
  // Frame 1 fires 10, 11 and 12. In frame 2 the parent fires first and replaces them with 20,
  // which has no time counted yet and so waits until frame 3. In frame 4 the parent again comes
  // first and removes 20 before it can fire, leaving the parent and 21, which is the final count
  // of 2.
  int32_t parent = Make(1, 2, 1, 1, -1);
  std::vector<int32_t> children = {Make(parent, 1, 1, 10, -1), Make(parent, 1, 1, 11, -1)};
  Make(children[1], 1, 1, 12, -1);
  TimeSource_Start(parent);
  int rebuilt = 0;
  g_onFire = [&](int, RValue** args) {
    if (args[0]->m_real != 1) return;
    for (size_t i = 0; i < children.size(); ++i) {
      // The second child has a child of its own, and a destroy without the recursive flag is
      // refused while children exist. After the first rebuild the list has one entry, so this
      // branch is not taken again.
      if (i == 1)
        Call("time_source_destroy", {Real(children[i]), Bool(true)});
      else
        Call("time_source_destroy", {Real(children[i])});
    }
    children = {Make(parent, 1, 1, 20 + rebuilt, -1)};
    TimeSource_Start(children[0]);
    ++rebuilt;
  };
  Steps(4);
  EXPECT_EQ(FramesOf(1), (std::vector<int>{2, 4}));
  EXPECT_EQ(FramesOf(10), std::vector<int>{1});
  EXPECT_EQ(FramesOf(11), std::vector<int>{1});
  EXPECT_EQ(FramesOf(12), std::vector<int>{1});
  // The children made in the callback are expired in the same pass after their parent.
  EXPECT_EQ(FramesOf(20), std::vector<int>{3});
  EXPECT_EQ(FramesOf(21), std::vector<int>{});
  EXPECT_EQ(TimeSource_Count(), 2);
  EXPECT_TRUE(g_console.empty());
}

// The running child sits in the middle of the destroyed tree: its parent is further up the call
// path of the pass and its grandchild has not been reached yet. The grandchild must not fire, and
// all three are gone once the step returns. The parent's period of 100 keeps it from firing
// itself.
TEST_F(TimeSourceTest, CallbackDestroyingItsAncestorTreeMarksEverything) {
  int32_t parent = Make(1, 100, 1, 1, -1);
  int32_t child = Make(parent, 1, 1, 2, -1);
  int32_t grandchild = Make(child, 1, 1, 3, -1);
  TimeSource_Start(parent);
  g_onFire = [&](int, RValue** args) {
    if (args[0]->m_real == 2) Call("time_source_destroy", {Real(parent), Bool(true)});
  };
  Step();
  EXPECT_EQ(FramesOf(2), std::vector<int>{1});
  EXPECT_TRUE(FramesOf(3).empty());
  EXPECT_FALSE(TimeSource_Exists(grandchild));
  EXPECT_EQ(TimeSource_Count(), 0);
}

// A callback that reconfigures its own source still reads the arguments it was handed,
// also after a full collection.
TEST_F(TimeSourceTest, ReconfiguringInsideTheCallbackKeepsItsArgumentsAlive) {
  int32_t id = Make(1, 1, 1, 5, -1);
  TimeSource_Start(id);
  std::vector<double> seen;
  bool done = false;
  g_onFire = [&](int argc, RValue** args) {
    if (done) return;
    // Set before anything else so that the second firing is only recorded and does not reconfigure
    // again.
    done = true;
    RValue fresh = ArrayOf({6, 7});
    TimeSource_Reconfigure(id, 1, 1, &m_method, &fresh, -1, 1);
    // The first call replaces the arguments the running callback is reading; the second replaces
    // arguments no callback has been handed. The collection that follows would free the old list
    // if the source did not hold it until the callback returns, and the loop below would then not
    // read 5.
    TimeSource_Reconfigure(id, 1, 1, &m_method, &fresh, -1, 1);
    GC_CollectAll();
    for (int i = 0; i < argc; ++i) seen.push_back(args[i]->m_real);
    TimeSource_Start(id);
  };
  Step();
  EXPECT_EQ(seen, std::vector<double>{5});
  Step();
  ASSERT_EQ(g_fires.size(), 2u);
  EXPECT_EQ(g_fires[1].tag, 6);
  EXPECT_EQ(g_fires[1].argc, 2);
}

TEST_F(TimeSourceTest, CallbackObjectLivesWhileItsSourceHoldsIt) {
  RValue method = Undefined();
  MakeMethodValue(&method, RecordFire, nullptr);  // referenced only by the source
  int32_t id = TimeSource_Create(1, 1, 1, &method, nullptr, -1, 1);
  TimeSource_Start(id);
  GC_CollectAll();
  // Counted after a full collection so that leftovers from the setup do not blur the difference
  // measured at the end.
  const int live = GC_ObjectTable_LiveCount();
  Step();
  ASSERT_EQ(g_fires.size(), 1u);
  EXPECT_EQ(g_fires[0].argc, 0);
  TimeSource_Destroy(id);
  GC_CollectAll();
  EXPECT_EQ(GC_ObjectTable_LiveCount(), live - 2);  // the proxy and the method value
}

// The error reporter throws once a game runs, and a callback may throw a script exception.
struct ScriptError {};
void ThrowingReporter(const char*) { throw ScriptError{}; }

// The fixture's usual reporter returns, so a bad argument is reported and creation carries on.
// With a reporter that throws, the call is left at the first error, and neither a child in the
// tree nor partly changed settings may remain.
TEST_F(TimeSourceTest, ErrorsThatUnwindLeaveNoHalfBuiltSourceAndNoRunningFlag) {
  RuntimeError_SetSink(ThrowingReporter);
  RValue args = ArrayOf({1});
  EXPECT_THROW(TimeSource_Create(1, 1, 1, &m_method, &args, 0, 1), ScriptError);
  EXPECT_EQ(TimeSource_Count(), 0);
  int32_t id = Make(1, 1, 1, 4, -1);
  // A failed reconfiguration changes nothing.
  EXPECT_THROW(TimeSource_Reconfigure(id, 9, 1, &m_method, nullptr, -1, 7), ScriptError);
  EXPECT_EQ(TimeSource_GetPeriod(id), 1);
  EXPECT_EQ(Source(id)->GetArgumentCount(), 1);
  RuntimeError_SetSink(nullptr);

  TimeSource_Start(id);
  g_onFire = [&](int, RValue**) {
    RValue fresh = ArrayOf({8});
    TimeSource_Reconfigure(id, 1, 1, &m_method, &fresh, -1, 1);
    TimeSource_Start(id);
    throw ScriptError{};
  };
  // The exception passes through the source's own callback run and the whole expiry pass. The
  // running flag has to be cleared on that path too, as a source believed to be running would only
  // be marked when destroyed. The next step fires with tag 8, the arguments set before the throw.
  EXPECT_THROW(Step(), ScriptError);
  EXPECT_FALSE(Source(id)->IsRunningCallback());
  g_onFire = nullptr;
  Step();
  ASSERT_EQ(g_fires.size(), 2u);
  EXPECT_EQ(g_fires[1].tag, 8);
}

// ---------------------------------------------------------------- call_later

TEST_F(TimeSourceTest, CallLaterOnceLoopingAndCancel) {
  // The first timer is 2 frames, once; the second is 1 second, looping. At 0.25 s per frame the
  // looping one fires every fourth frame, so the frames are 2 for the first and 4 and 8 for the
  // second.
  RValue once = Call("call_later", {Real(2), Real(1), m_method});
  ASSERT_EQ(RValue_GetKind(&once), VALUE_REAL);
  EXPECT_GE(once.m_real, 3);
  RValue loop = Call("call_later", {Real(1), Real(0), m_method, Bool(true)});
  // Timers made by call_later are hidden from the time_source functions: the id is valid for
  // call_cancel, yet a lookup treats it as missing.
  EXPECT_FALSE(Call("time_source_exists", {loop}).m_real);
  EXPECT_EQ(KindOf(Call("time_source_get_state", {loop})), VALUE_UNDEFINED);
  EXPECT_EQ(g_console.size(), 1u);  // the index message of the lookup above
  g_console.clear();
  // Wall time: 0.25 s per frame.
  Steps(2, 250000);
  EXPECT_EQ(FramesOf(-1), std::vector<int>{2});
  EXPECT_EQ(TimeSource_Count(), 1);  // the one-shot timer is gone
  Steps(8, 250000);
  EXPECT_EQ(FramesOf(-1), (std::vector<int>{2, 4, 8}));
  Call("call_cancel", {loop});
  Steps(8, 250000);
  EXPECT_EQ(FramesOf(-1).size(), 3u);
  EXPECT_EQ(TimeSource_Count(), 0);
  EXPECT_TRUE(g_console.empty());

  Call("call_cancel", {Real(2)});
  // This source has id 5, after the two timers 3 and 4. It does exist, but it is not a call_later
  // timer, so call_cancel answers as if the index were unknown.
  Call("call_cancel", {Real(Make(1, 1, 1, 1))});
  EXPECT_EQ(g_console, (std::vector<std::string>{"Error: Cannot destroy a built-in time source\n",
                                                 "Error: Index 5 does not correspond to an existing time source\n"}));
}

TEST_F(TimeSourceTest, CallCancelInsideItsOwnCallback) {
  RValue loop = Call("call_later", {Real(1), Real(1), m_method, Bool(true)});
  g_onFire = [&](int, RValue**) { Call("call_cancel", {loop}); };
  Steps(3);
  EXPECT_EQ(FramesOf(-1), std::vector<int>{1});
  EXPECT_EQ(TimeSource_Count(), 0);
}

// ---------------------------------------------------------------- built-ins

TEST_F(TimeSourceTest, RootsAndIds) {
  // Ids come from one counter shared by all parents, so sources under roots 1 and 0 get 3 and 4.
  // The call-later root keeps id 2 but is not reported as existing to scripts.
  EXPECT_EQ(g_GlobalTimeSource->GetId(), 0);
  EXPECT_EQ(g_GameTimeSource->GetId(), 1);
  EXPECT_EQ(g_CallLaterTimeSource->GetId(), 2);
  RValue a = Call("time_source_create", {Real(1), Real(0.5), Real(0), m_method});
  RValue b = Call("time_source_create", {Real(0), Real(0.5), Real(0), m_method});
  EXPECT_EQ(a.m_real, 3);
  EXPECT_EQ(b.m_real, 4);
  Call("time_source_destroy", {a});
  EXPECT_EQ(Call("time_source_create", {Real(1), Real(1), Real(1), m_method}).m_real, 5);  // never reused
  EXPECT_TRUE(Call("time_source_exists", {Real(0)}).m_real);
  EXPECT_TRUE(Call("time_source_exists", {Real(1)}).m_real);
  EXPECT_FALSE(Call("time_source_exists", {Real(2)}).m_real);
  EXPECT_FALSE(Call("time_source_exists", {a}).m_real);
  EXPECT_EQ(Call("time_source_get_parent", {b}).m_real, 0);
  EXPECT_EQ(Call("time_source_get_state", {Real(1)}).m_real, 1);
  RValue kids = Call("time_source_get_children", {Real(1)});
  ASSERT_EQ(RValue_GetKind(&kids), VALUE_ARRAY);
  ASSERT_EQ(kids.m_pArray->m_length, 1);
  EXPECT_EQ(kids.m_pArray->m_pElements[0].m_real, 5);
  // Both directions are 60 divided by the argument: 60 / 120 is 0.5 and 60 / 0.5 is 120. A zero
  // argument gives infinity, not an error.
  EXPECT_EQ(Call("time_bpm_to_seconds", {Real(120)}).m_real, 0.5);
  EXPECT_EQ(Call("time_seconds_to_bpm", {Real(0.5)}).m_real, 120);
  EXPECT_TRUE(std::isinf(Call("time_seconds_to_bpm", {Real(0)}).m_real));
}

TEST_F(TimeSourceTest, HalfSecondMethodRunsOnceAndStops) {
  RValue id = Call("time_source_create", {Real(1), Real(0.5), Real(0), m_method});
  EXPECT_EQ(Call("time_source_get_state", {id}).m_real, 0);
  Call("time_source_start", {id});
  // 29 frames of 16667 make 483343, still under 500000; the thirtieth makes 500010 and fires.
  Steps(29, 16667);
  EXPECT_TRUE(g_fires.empty());
  Step(16667);
  EXPECT_EQ(g_fires.size(), 1u);
  EXPECT_EQ(Call("time_source_get_state", {id}).m_real, 3);
  EXPECT_EQ(Call("time_source_get_reps_completed", {id}).m_real, 1);
  EXPECT_EQ(Call("time_source_get_period", {id}).m_real, 0.5);
  EXPECT_EQ(Call("time_source_get_units", {id}).m_real, 0);
}

// The harness collects errors and returns, so only a wrong argument count prevents creation; bad
// values are reported and a source is still made. Unit type 4 is reported twice, and it also
// causes the single console line checked after the loop. Undefined in the arguments position
// counts as not being an array.
TEST_F(TimeSourceTest, BuiltinArgumentChecksAndMessages) {
  RValue notArray = Real(3);
  RValue text;
  RValue_SetString(&text, "not a function");
  struct Case {
    std::vector<RValue> args;
    bool created;
    std::vector<std::string> errors;
  };
  const std::vector<Case> cases = {
      {{Real(1), Real(1), Real(0)}, false, {"time_source_create: 4-7 arguments are required"}},
      {std::vector<RValue>(8, Real(1)), false, {"time_source_create: 4-7 arguments are required"}},
      {{Real(1), Real(1), Real(4), m_method}, true, {"Illegal time source unit type: 4", "Illegal time source unit type: 4"}},
      {{Real(1), Real(1), Real(0), text}, true, {"Time source callback must be a method or function"}},
      {{Real(1), Real(1), Real(0), m_method, notArray}, true, {"Time source callback arguments must be an array"}},
      {{Real(1), Real(1), Real(0), m_method, Undefined(), Real(0)}, true,
       {"Time source callback arguments must be an array", "Illegal time source repetition value: 0"}},
      {{Real(1), Real(1), Real(0), m_method, ArrayOf({}), Real(-2), Real(5)}, true,
       {"Illegal time source repetition value: -2", "Illegal time source expiry type: 5"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    h.ClearErrors();
    RValue r = Call("time_source_create", cases[i].args);
    EXPECT_EQ(h.Errors(), cases[i].errors) << "case " << i;
    EXPECT_EQ(r.m_real >= 3, cases[i].created) << "case " << i;
  }
  EXPECT_EQ(g_console, std::vector<std::string>{
                           "Error: Time source units were invalid and so the period could not be validated.\n"});
  RValue_Destroy(&text);

  h.ClearErrors();
  Call("time_source_reconfigure", {Real(3), Real(1), Real(0)});
  EXPECT_EQ(h.Errors(), std::vector<std::string>{"time_source_reconfigure: 4-7 arguments are required"});
}

TEST_F(TimeSourceTest, ConsoleLinesOfMissingIdsAndRefusedRoots) {
  int32_t parent = Make(1, 1, 1, 1, -1);
  Make(parent, 1, 1, 2, -1);
  int32_t forever = Make(1, 1, 1, 3, -1);
  g_console.clear();
  EXPECT_EQ(Call("time_source_create", {Real(99), Real(1), Real(1), m_method}).m_real, -1);
  // This getter and the next two return undefined without printing, so the eight expected lines
  // belong to the other calls, in call order. The reconfigure call on a root prints the same line
  // as the reset.
  EXPECT_EQ(KindOf(Call("time_source_get_reps_remaining", {Real(forever)})), VALUE_UNDEFINED);
  EXPECT_EQ(KindOf(Call("time_source_get_parent", {Real(0)})), VALUE_UNDEFINED);
  EXPECT_EQ(KindOf(Call("time_source_get_period", {Real(1)})), VALUE_UNDEFINED);
  Call("time_source_destroy", {Real(1)});
  Call("time_source_destroy", {Real(parent)});
  Call("time_source_pause", {Real(0)});
  Call("time_source_stop", {Real(1)});
  Call("time_source_reset", {Real(0)});
  Call("time_source_reconfigure", {Real(1), Real(1), Real(1), m_method});
  EXPECT_EQ(KindOf(Call("time_source_get_children", {Real(98)})), VALUE_UNDEFINED);
  const std::vector<std::string> expected = {
      "Error: Index 99 does not correspond to an existing time source\n",
      "Error: Cannot destroy a built-in time source\n",
      "Error: Cannot destroy the time source (index 3) until its children have been destroyed\n",
      "Error: Cannot change the state of a stateless built-in time source\n",
      "Error: Cannot stop a built-in time source\n",
      "Error: Cannot reset a built-in time source\n",
      "Error: Cannot reset a built-in time source\n",
      "Error: Index 98 does not correspond to an existing time source\n",
  };
  EXPECT_EQ(g_console, expected);
  EXPECT_TRUE(TimeSource_Exists(parent));
  // The whole tree under the game root goes; the root stays.
  Call("time_source_destroy", {Real(1), Bool(true)});
  EXPECT_EQ(TimeSource_Count(), 0);
  EXPECT_TRUE(TimeSource_Exists(1));
}

}  // namespace
}  // namespace timesource_test
