/*
 * Drives the debug, collector, game speed, overlay, event and alarm builtins by name, then checks
 * return values, captured standard output, recorded errors or debugger state. The event and alarm
 * tests install a table of plain functions as hooks; their answers are fixed or kept in
 * g_performed and g_alarms, so no real instance is needed. The fixture empties the first list,
 * while the alarm test fills the second itself. Stats callbacks, the debugger registration and
 * memory tracking are process-wide, so the tests that change them put them back before they end.
 */
#include <gtest/gtest.h>

#include <string>

#include "library/LibraryBuiltins.h"
#include "library/LibraryTestSupport.h"
#include "library/MiscBuiltins.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryTrack.h"
#include "runtime/objects/ZQObject.h"
#include "script/Console.h"
#include "script/Debugger.h"

using namespace valuetest;

namespace {


// One dispatch as the hook received it, without the two instance pointers, which RecordPerform
// ignores.
struct PerformCall {
  int32_t object, type, subtype;
};
// Kept in order of arrival: OverlayAndEvents finds its two dispatches by index.
std::vector<PerformCall> g_performed;
void RecordPerform(CInstance*, CInstance*, int32_t object, int32_t type, int32_t subtype) {
  g_performed.push_back({object, type, subtype});
}
// Fixed answer: object 4, type 3, subtype 0. Together with Parent, which gives 2 for any object,
// it makes event_inherited dispatch type 3 to object 2.
bool CurrentEvent(int32_t* object, int32_t* type, int32_t* subtype) {
  *object = 4;
  *type = 3;
  *subtype = 0;
  return true;
}
bool Exists(int32_t object) { return object == 4; }
int32_t Parent(int32_t) { return 2; }
// Slots 0 to 11. Static storage starts at 0, so a test that expects unset alarms to read -1 has to
// fill the array first.
int32_t g_alarms[12];
int32_t GetAlarm(CInstance*, int32_t n) { return n >= 0 && n < 12 ? g_alarms[n] : -1; }
// An index outside 0 to 11 is dropped here and reads as -1 in GetAlarm, so neither function
// touches memory past the array.
void SetAlarm(CInstance*, int32_t n, int32_t value) {
  if (n >= 0 && n < 12) g_alarms[n] = value;
}

class MiscBuiltins : public libtest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    g_performed.clear();
  }
  // The hook table is a local of the test body and is gone by now, so the hooks are removed first.
  // The speed is reset while the base fixture is still up.
  void TearDown() override {
    Misc_SetEventHooks(nullptr);
    Call("game_set_speed", {Real(0), Real(0)});
    BuiltinTest::TearDown();
  }
  // Returns -12345 for an absent member, which keeps it apart from a real 0 or -1. The value must
  // hold an object, since m_pObj is followed unchecked.
  double Member(const RValue& s, const char* name) {
    RValue* slot = s.m_pObj->FindSlotByName(name);
    return slot ? RValueToReal(slot) : -12345;
  }
};

// The debugger hears show_debug_message and debug_event only from a game whose header's first
// byte is 0.
TEST_F(MiscBuiltins, DebuggerCopiesNeedTheHeadersFirstByteZero) {
  struct Case {
    const char* builtin;
    const char* text;
    bool tellDebugger;
    int32_t queued;
  };
  const Case cases[] = {
      {"show_debug_message", "hello", true, 1},
      {"show_debug_message", "hello", false, 0},
      {"debug_event", "OutputDebugOn", true, 1},
      {"debug_event", "OutputDebugOn", false, 0},
  };
  ASSERT_TRUE(Debug_CreateServer("127.0.0.1", 0, false, false));
  Debug_SetNewerDataFormat(true);
  // The message builtin also prints, so the output is captured and thrown away to keep it out of
  // the test log.
  testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    Builtins_Register_Misc(2, c.tellDebugger);
    // Messages from earlier cases may still be queued, so each case compares the growth of the
    // queue and not its length.
    const int32_t before = Debug_QueuedMessageCount();
    Call(c.builtin, {Text(c.text)});
    EXPECT_EQ(Debug_QueuedMessageCount() - before, c.queued) << c.builtin << " " << c.tellDebugger;
  }
  testing::internal::GetCapturedStdout();
  // Registers again with the default second argument, because the last case left it false.
  Builtins_Register_Misc(2);
  Debug_DestroyServer();
}

TEST_F(MiscBuiltins, DebugMessagesAndTheirPieces) {
  testing::internal::CaptureStdout();
  // A lone argument is printed as it is, braces included. Only when more arguments follow do {0}
  // and {1} take their values, so the third call prints "1-x".
  Call("show_debug_message", {Text("a {0}")});
  Call("show_debug_message", {Real(2.5)});
  Call("show_debug_message", {Text("{0}-{1}"), Real(1), Text("x")});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a {0}\n2.50\n1-x\n");
  std::string longer(1025, 'b');
  testing::internal::CaptureStdout();
  Call("show_debug_message", {Text(longer.c_str())});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), longer + "\n");
  // The error carries the name string_build_ext, not that of the builtin called, and the message
  // text must match exactly.
  Call("show_debug_message_ext", {Real(1), Real(2)});
  EXPECT_EQ(m_errors.Last(), "string_build_ext :: argument 0 is not a string");
}

TEST_F(MiscBuiltins, DebugEventCommandsAndResourceCounts) {
  Misc_SetResourceCounter("spriteCount", [] { return 7; });
  const RValue& counts = Call("debug_event", {Text("ResourceCounts"), Bool(1)});
  ASSERT_EQ(RValue_GetKind(&counts), VALUE_OBJECT);
  // These members are checked for presence only, whatever their number. The value of spriteCount
  // is known because its counter was set above.
  for (const char* m : {"listCount", "mapMaxIndex", "queueArrayAllocatedSize", "gridCount", "priorityCount",
                        "stackCount", "mpGridCount", "bufferCount", "audioEmitterCount", "partSystemCount",
                        "partTypeCount", "surfaceCount", "partEmitterCount", "timeSourceCount", "pathCount",
                        "fontCount", "roomCount", "timelineCount"})
    EXPECT_NE(Member(counts, m), -12345) << m;
  EXPECT_EQ(Member(counts, "spriteCount"), 7);
  // A kind with a slot table reports its own highest index and table length.
  Misc_SetResourceStats("mpGrid", [](int32_t* maxIndex, int32_t* length) {
    *maxIndex = 9;
    *length = 16;
    return 2;
  });
  // The callback returns the count and hands back the other two numbers through its pointers, so
  // 2, 9 and 16 must arrive under three separate member names.
  const RValue& grids = Call("debug_event", {Text("ResourceCounts"), Bool(1)});
  EXPECT_EQ(Member(grids, "mpGridCount"), 2);
  EXPECT_EQ(Member(grids, "mpGridMaxIndex"), 9);
  EXPECT_EQ(Member(grids, "mpGridArrayAllocatedSize"), 16);
  Misc_SetResourceStats("mpGrid", nullptr);
  Misc_SetResourceStats("audioEmitter", [](int32_t* maxIndex, int32_t* length) {
    *maxIndex = 4;
    *length = 8;
    return 3;
  });
  const RValue& audio = Call("debug_event", {Text("ResourceCounts"), Bool(1)});
  EXPECT_EQ(Member(audio, "audioEmitterCount"), 3);
  EXPECT_EQ(Member(audio, "audioEmitterMaxIndex"), 4);
  EXPECT_EQ(Member(audio, "audioEmitterArrayAllocatedSize"), 8);
  Misc_SetResourceStats("audioEmitter", nullptr);
  // An unknown command still gives an object, but an empty one; its member table may be null,
  // which counts as zero members.
  const RValue& unknown = Call("debug_event", {Text("NoSuchCommand")});
  EXPECT_EQ(unknown.m_pObj->m_pMembers ? unknown.m_pObj->m_pMembers->Count() : 0, 0);
  Call("debug_event", {Text("VMTraceOn")});
  EXPECT_TRUE(Debug_Switches().vmTrace);
  Call("debug_event", {Text("VMTraceOff")});
  EXPECT_FALSE(Debug_Switches().vmTrace);
  const RValue& mem = Call("debug_event", {Text("GetUsedMem")});
  EXPECT_NE(mem.m_pObj->FindSlotByName("usedMem"), nullptr);
  // Every command is a marker of the memory tracking stream while tracking is on.
  MemoryTrack_TakeEvents();
  // Older events were drained just before, so the single mark expected below can only come from
  // this command.
  MemoryTrack_SetEnabled(true);
  Call("debug_event", {Text("level loaded")});
  MemoryTrack_SetEnabled(false);
  const std::vector<MemoryTrackEvent> marks = MemoryTrack_TakeEvents();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].text, "level loaded");
}

TEST_F(MiscBuiltins, CollectorAndGameSpeed) {
  // A negative target is held at 0, and the result is read as a 64-bit integer.
  Call("gc_target_frame_time", {Real(-5)});
  const RValue& t = Call("gc_get_target_frame_time", {});
  EXPECT_EQ(t.m_i64, 0);
  Call("gc_enable", {Bool(0)});
  EXPECT_EQ(Num("gc_is_enabled", {}), 0);
  Call("gc_enable", {Bool(1)});
  const RValue& stats = Call("gc_get_stats", {});
  EXPECT_EQ(Member(stats, "num_generations"), 5);
  RValue* gens = stats.m_pObj->FindSlotByName("num_objects_in_generation");
  ASSERT_NE(gens, nullptr);
  EXPECT_EQ(gens->m_pArray->Length(), 5);
  // The second argument picks the unit: 0 for frames per second, 1 for microseconds per frame. 30
  // frames per second reads back as 1000000 / 30 = 33333.33 microseconds.
  Call("game_set_speed", {Real(30), Real(1)});
  EXPECT_NEAR(Num("game_get_speed", {Real(0)}), 33333.333, 0.01);
  Call("game_set_speed", {Real(60), Real(0)});
  EXPECT_NEAR(Num("game_get_speed", {Real(1)}), 16666.666, 0.01);
  // A refused speed must leave the earlier one in force, hence the 60 read back below.
  Call("game_set_speed", {Real(-1), Real(0)});
  EXPECT_EQ(m_errors.Last(), "game_set_speed() - game time can't run backwards");
  EXPECT_EQ(Num("game_get_speed", {Real(0)}), 60);
}

TEST_F(MiscBuiltins, OverlayAndEvents) {
  // The requested scale of 10 is limited to 4.
  Call("show_debug_overlay", {Bool(1), Bool(0), Real(10)});
  EXPECT_EQ(Num("is_debug_overlay_open", {}), 1);
  EXPECT_EQ(DebugOverlay_State().scale, 4.0f);
  EXPECT_EQ(DebugOverlay_State().collapsed & 2u, 0u);
  Call("show_debug_overlay", {Bool(0)});
  EXPECT_EQ(Num("is_debug_overlay_open", {}), 0);
  // Has to run before the hooks are installed, as the error appears only without them.
  Call("event_inherited", {});
  EXPECT_EQ(m_errors.Last(), "Attempt to dispatch event on non-instance object");
  MiscEventHooks hooks{RecordPerform, CurrentEvent, Exists, Parent, GetAlarm, SetAlarm};
  Misc_SetEventHooks(&hooks);
  // User event 3 is dispatched as type 7, subtype 10 + 3 = 13.
  Call("event_user", {Real(3)});
  Call("event_inherited", {});
  ASSERT_EQ(g_performed.size(), 2u);
  EXPECT_EQ(g_performed[0].type, 7);
  EXPECT_EQ(g_performed[0].subtype, 13);
  EXPECT_EQ(g_performed[1].object, 2);
  EXPECT_EQ(g_performed[1].type, 3);
}

TEST_F(MiscBuiltins, AlarmsOfTheCallingInstance) {
  EXPECT_EQ(Num("alarm_get", {Real(0)}), -1);  // no instances to hold alarms
  for (int32_t& a : g_alarms) a = -1;
  MiscEventHooks hooks{RecordPerform, CurrentEvent, Exists, Parent, GetAlarm, SetAlarm};
  Misc_SetEventHooks(&hooks);
  Call("alarm_set", {Real(3), Real(7)});
  EXPECT_EQ(Num("alarm_get", {Real(3)}), 7);
  // Index 12 is one past the last slot. Slot 11 is read afterwards to show that its neighbour kept
  // the -1 from the fill.
  Call("alarm_set", {Real(12), Real(5)});
  EXPECT_EQ(Num("alarm_get", {Real(12)}), -1);
  EXPECT_EQ(Num("alarm_get", {Real(11)}), -1);
}

}  // namespace
