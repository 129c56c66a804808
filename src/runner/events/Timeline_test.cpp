/*
 * Tests timelines at four levels: the moment list alone, the table of timelines, the frame pass
 * that runs moments on instances, and the timeline built-ins called by name. A last test sends
 * timelines through the description parser, the writer and the loader. The fixture loads three
 * slots, one of them missing, and a handler that logs the event state it sees. Pass tests set up a
 * player instance, run frames and compare the logged steps with the expected ones.
 */
#include "runner/events/Timeline.h"

#include <gtest/gtest.h>

#include "datafile/Description.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"
#include "runner/datafile/DataFile.h"
#include "runner/instances/ObjectsWorldTestSupport.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefString.h"
#include "runtime/RuntimeHooks.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

using objtest::Log;
using objtest::World;
using Lines = std::vector<std::string>;

namespace {

// The moment, the current event, and what a runtime error would name (type/moment/time line).
void ev_moment(CInstance* self, CInstance*) {
  // The step must come first in the line, because Frame() keeps just the text before the first
  // colon. The rest lets a test compare the current event with the error context.
  const ErrorContext& e = g_ErrorContext;
  Log().push_back(std::to_string(g_CurrentEventSubtype) + ":" + std::to_string(self->m_id) + ":" +
                  std::to_string(g_CurrentEventType) + "/" + std::to_string(g_CurrentEventObject) + " error " +
                  std::to_string(e.m_eventType) + "/" + std::to_string(e.m_eventNumber) + "/" +
                  std::to_string(e.m_objectIndex));
}

// Slot 1 is left as resize() made it and stands for a gap in the table, which differs from slot 2,
// a timeline that exists but is empty.
struct Timelines : World {
  // Timeline 0: moments 0, 1 and 5; timeline 1 missing; timeline 2 without moments.
  Timelines() {
    Event("ev_moment", ev_moment);
    EXPECT_TRUE(Prepare());
    Object(0, "obj_player");
    Load();
    Game().timelines.resize(3);
    TimelineRecord& t = Game().timelines[0];
    t.present = true;
    t.name = "tl_intro";
    for (int32_t step : {0, 1, 5}) t.moments.push_back({step, Code("ev_moment")});
    Game().timelines[2].present = true;
    // Init throws away whatever table an earlier test left behind, so the counts and new indexes
    // in each test start from these three slots.
    TimeLine_Init();
    EXPECT_TRUE(TimeLine_Load(Game()));
  }
  // Makes an instance on timeline 0 at position 0, already running. Tests that need another
  // timeline, position or state change it afterwards.
  CInstance* Player(float speed, bool loop) {
    CInstance* i = Make(0);
    i->SetTimelineIndex(0);
    i->SetTimelinePosition(0);
    i->SetTimelineSpeed(speed);
    i->SetTimelineRunning(true);
    i->SetTimelineLoop(loop);
    return i;
  }
  // The moments (steps) run in one pass.
  Lines Frame() {
    // Runs one pass and empties the log, so each call reports its own moments and nothing from the
    // frame before.
    HandleTimeLines();
    Lines steps;
    for (const std::string& l : Log()) steps.push_back(l.substr(0, l.find(':')));
    Log().clear();
    return steps;
  }
};

}  // namespace

TEST(Timeline, MomentLookups) {
  CTimeLine t;
  for (int32_t step : {0, 10, 20}) t.InsertMoment(step, 7);
  struct Case {
    double x;
    int32_t first, last;
  };
  // For steps 0, 10 and 20, x = 5 falls between two moments: the first from there is 1 and the
  // last up to there is 0. An exact hit such as 10 gives the same index both ways, and 25 gives
  // the count, 3, as the first.
  const Case cases[] = {{-5, 0, -1}, {5, 1, 0}, {10, 1, 1}, {25, 3, 2}, {20, 2, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(t.FirstMomentFrom(c.x), c.first) << c.x;
    EXPECT_EQ(t.LastMomentUpTo(c.x), c.last) << c.x;
  }
  CTimeLine empty;
  EXPECT_EQ(empty.FirstMomentFrom(3), 0);
  EXPECT_EQ(empty.LastMomentUpTo(3), -1);
  EXPECT_EQ(t.GetTime(-1), 0);
  // Index 3 is one past the end.
  EXPECT_EQ(t.GetEvent(3), 0u);
  EXPECT_EQ(t.FindMoment(10), 1);
  EXPECT_EQ(t.FindMoment(11), -1);
  EXPECT_TRUE(Moment_IsScript(t.GetEvent(0)));
  EXPECT_EQ(Moment_ScriptIndex(t.GetEvent(0)), 7);
}

TEST(Timeline, InsertAndDeleteMoments) {
  CTimeLine t;
  for (int32_t step : {0, 10, 20}) t.InsertMoment(step, 1);
  t.InsertMoment(15, 2);
  // The fifth moment outgrows the first capacity of 4, so this insert also covers moving to larger
  // arrays. The -3 after it takes the path for a step before the first moment.
  t.InsertMoment(25, 3);
  t.InsertMoment(-3, 4);
  t.InsertMoment(10, 9);  // a moment at that step exists: unchanged
  std::vector<int32_t> steps;
  for (int32_t k = 0; k < t.GetCount(); ++k) steps.push_back(t.GetTime(k));
  EXPECT_EQ(steps, (std::vector<int32_t>{-3, 0, 10, 15, 20, 25}));
  // Place 2 holds step 10; script 1 and not 9 shows that the repeated insert left the action
  // alone.
  EXPECT_EQ(Moment_ScriptIndex(t.GetEvent(2)), 1);
  EXPECT_EQ(Moment_ScriptIndex(t.GetEvent(3)), 2);

  CTimeLine u;
  // Each script index equals its step, so after a deletion one can see that the action moved
  // together with its time.
  for (int32_t step : {0, 10, 20}) u.InsertMoment(step, step);
  u.DeleteMoment(15);  // none there
  EXPECT_EQ(u.GetCount(), 3);
  EXPECT_EQ(u.GetTime(1), 10);
  u.DeleteMoment(10);
  EXPECT_EQ(u.GetCount(), 3);  // the list keeps its length
  EXPECT_EQ(u.GetTime(1), 20);
  EXPECT_EQ(Moment_ScriptIndex(u.GetEvent(1)), 20);
  EXPECT_EQ(u.GetEvent(2), 0u);  // the emptied last moment does nothing
  u.Clear();
  EXPECT_EQ(u.GetCount(), 0);
}

TEST(Timeline, TableNamesAddAndDelete) {
  Timelines w;
  EXPECT_EQ(TimeLine_Count(), 3);
  EXPECT_EQ(TimeLine_CountExisting(), 2);
  EXPECT_FALSE(TimeLine_Exists(1));
  EXPECT_STREQ(TimeLine_GetName(0), "tl_intro");
  EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
  EXPECT_STREQ(TimeLine_GetName(9), "<undefined>");
  EXPECT_EQ(TimeLine_FindByName("tl_intro"), 0);
  EXPECT_EQ(TimeLine_FindByName("TL_INTRO"), -1);
  EXPECT_EQ(TimeLine_Add(), 3);
  EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");
  EXPECT_FALSE(TimeLine_Delete(1));
  // The slots go from intro, gap, empty timeline, new timeline to gap, empty timeline, new
  // timeline, gap. The checks below read that layout.
  EXPECT_TRUE(TimeLine_Delete(0));
  // Later time lines move down; the table keeps its length.
  EXPECT_EQ(TimeLine_Count(), 4);
  EXPECT_FALSE(TimeLine_Exists(0));  // slot 1 was empty
  EXPECT_TRUE(TimeLine_Exists(1));
  EXPECT_STREQ(TimeLine_GetName(2), "__newtimeline3");
  EXPECT_FALSE(TimeLine_Exists(3));
  // Adding appends at the table's length and does not refill the gaps at 0 and 3.
  EXPECT_EQ(TimeLine_Add(), 4);
  // Preparing has to step over the gaps, which hold no timeline object.
  EXPECT_TRUE(TimeLine_Prepare());
}

TEST(Timeline, MomentsRunOnTheRightFrames) {
  Timelines w;
  CInstance* i = w.Player(1, false);
  // At speed 1 a frame starting at position p runs the moment at p itself, so step 0 runs in the
  // first frame and step 5 in the sixth. Seven frames leave the position at 7, past the last
  // moment, as this player does not loop.
  const std::vector<Lines> want = {{"0"}, {"1"}, {}, {}, {}, {"5"}, {}};
  for (size_t f = 0; f < want.size(); ++f) EXPECT_EQ(w.Frame(), want[f]) << "frame " << f + 1;
  EXPECT_EQ(i->GetTimelinePosition(), 7);

  // The moment runs as event type 100000 of the time line, numbered by its step.
  i->SetTimelinePosition(5);
  // Called directly because Frame() would cut the line down to its step and clear the log.
  HandleTimeLines();
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0], "5:" + std::to_string(i->m_id) + ":100000/0 error 100000/5/0");
  Log().clear();
}

// Each block builds its own world, so instances and positions don't carry over from one case to
// the next.
TEST(Timeline, LoopingReversedAndStoppedTimelines) {
  {
    Timelines w;
    CInstance* i = w.Player(1, true);
    for (int f = 0; f < 6; ++f) w.Frame();
    EXPECT_EQ(i->GetTimelinePosition(), 0);  // 6 is beyond 5: back to 0
    EXPECT_EQ(w.Frame(), Lines{"0"});
  }
  {
    Timelines w;
    CInstance* i = w.Player(-2, true);
    i->SetTimelinePosition(5);
    // Backwards the moments run from last(p) down to, not including, first(p + s).
    EXPECT_EQ(w.Frame(), Lines{});  // last(5) = 2 down to first(3) + 1 = 3
    EXPECT_EQ(i->GetTimelinePosition(), 3);
    EXPECT_EQ(w.Frame(), Lines{});  // last(3) = 1 down to first(1) + 1 = 2
    EXPECT_EQ(i->GetTimelinePosition(), 1);
    EXPECT_EQ(w.Frame(), (Lines{"1"}));  // last(1) = 1 down to first(-1) + 1 = 1
    EXPECT_EQ(i->GetTimelinePosition(), 5);  // -1 below 0: the last moment's time
    // One pass now spans 5 down to -1. Moments run in descending order, and step 0 is left out
    // because first(-1) = 0 is the excluded end.
    i->SetTimelineSpeed(-6);
    EXPECT_EQ(w.Frame(), (Lines{"5", "1"}));  // last(5) = 2 down to first(-1) + 1 = 1
  }
  {
    Timelines w;
    CInstance* i = w.Player(0, false);
    // With speed 0 the pass still covers the way from the previous position to the current one:
    // from 0 to 2 it runs steps 0 and 1. The second frame finds no distance left and runs nothing.
    i->SetTimelinePrevious(0);
    i->SetTimelinePosition(2);  // moved by the game: the moments in between run
    EXPECT_EQ(w.Frame(), (Lines{"0", "1"}));
    EXPECT_EQ(w.Frame(), Lines{});
    EXPECT_EQ(i->GetTimelinePosition(), 2);
  }
  {
    Timelines w;
    CInstance* stopped = w.Player(1, false);
    stopped->SetTimelineRunning(false);
    CInstance* empty = w.Player(1, false);
    empty->SetTimelineIndex(2);  // no moments
    CInstance* missing = w.Player(1, false);
    missing->SetTimelineIndex(1);
    // Two of the three instances are flagged as running, though one has an empty timeline and the
    // other a missing one; the answer is still true.
    EXPECT_TRUE(Timeline_AnyRunning());
    EXPECT_EQ(w.Frame(), Lines{});
    EXPECT_EQ(stopped->GetTimelinePosition(), 0);
    EXPECT_EQ(empty->GetTimelinePosition(), 0);
    // A pending room change runs no moment.
    CInstance* i = w.Player(1, false);
    // The position is expected to move from 0 to 1 even so, without step 0 being run. The pending
    // room is put back to -1 below because it outlives this test.
    Game_SetPendingRoom(1);
    EXPECT_EQ(w.Frame(), Lines{});
    EXPECT_EQ(i->GetTimelinePosition(), 1);
    Game_SetPendingRoom(-1);
  }
}

namespace {

RValue Num(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}

// A built-in called by name as compiled code calls it.
RValue CallBuiltin(const char* name, std::vector<RValue> args) {
  // Registration is done once per process; finding timeline_add tells that an earlier call has
  // already done it.
  if (Function_FindBuiltin("timeline_add") < 0) Builtins_Register_Timelines();
  const int32_t index = Function_FindBuiltin(name);
  EXPECT_GE(index, 0) << name;
  RValue r;
  // The result starts as undefined, so a built-in that sets nothing hands back a defined value.
  RValue_SetUndefined(&r);
  if (index >= 0) Function_Entry(index)->function(r, nullptr, nullptr, int(args.size()), args.data());
  return r;
}
// Reads the number without checking the kind, so it suits just the built-ins that return a real.
double Real(const char* name, std::vector<RValue> args) { return CallBuiltin(name, std::move(args)).m_real; }
std::string Name(double index) {
  RValue r = CallBuiltin("timeline_get_name", {Num(index)});
  // The text is copied before the value is destroyed, since the characters belong to the string
  // the value refers to.
  std::string text = RValue_GetKind(&r) == VALUE_STRING && r.m_pString ? r.m_pString->m_text : "<not a string>";
  RValue_Destroy(&r);
  return text;
}

// Lives outside the test because the output callback captures nothing and can reach only globals.
std::string g_console;

}  // namespace

TEST(Timeline, BuiltinsReadAndChangeTheTable) {
  Timelines w;  // 0 tl_intro (0, 1, 5), 1 missing, 2 empty
  EXPECT_EQ(Real("timeline_exists", {Num(0)}), 1);
  EXPECT_EQ(Real("timeline_exists", {Num(1)}), 0);
  EXPECT_EQ(Real("timeline_exists", {Num(9)}), 0);
  EXPECT_EQ(Name(0), "tl_intro");
  EXPECT_EQ(Name(9), "<undefined>");
  EXPECT_TRUE(w.Harness().Errors().empty());  // the quiet readers

  struct Case {
    double index;
    double size, maxMoment;
  };
  // A gap answers -1 to both questions and an empty timeline answers 0, so a script can tell them
  // apart. Timeline 0 has three moments, the last at step 5.
  for (const Case& c : {Case{0, 3, 5}, Case{1, -1, -1}, Case{2, 0, 0}}) {
    EXPECT_EQ(Real("timeline_size", {Num(c.index)}), c.size) << c.index;
    EXPECT_EQ(Real("timeline_max_moment", {Num(c.index)}), c.maxMoment) << c.index;
  }
  EXPECT_TRUE(w.Harness().Errors().empty());  // an empty slot inside the table is no error
  EXPECT_EQ(Real("timeline_max_moment", {Num(7)}), -1);
  ASSERT_EQ(w.Harness().Errors().size(), 1u);  // outside the table: the reference error
  // Cleared so that the later check for exactly one error counts the failed delete alone.
  w.Harness().ClearErrors();

  RValue added = CallBuiltin("timeline_add", {});
  EXPECT_EQ(RValue_GetKind(&added), uint32_t(VALUE_REF));
  // The result is a reference and not a plain number: m_i32 carries the table index, and the upper
  // half of m_bits is checked separately. The calls below pass this reference where others pass a
  // number.
  EXPECT_EQ(added.m_i32, 3);
  EXPECT_EQ(uint32_t(added.m_bits >> 32), 0x01000008u);
  EXPECT_EQ(Name(3), "__newtimeline3");
  // The steps arrive out of order and each script is the step plus 100, so the list ends as -3,
  // 10, 20 with scripts 97, 110, 120.
  for (double step : {20.0, 10.0, -3.0, 10.0})
    CallBuiltin("timeline_moment_add_script", {added, Num(step), Num(step + 100)});
  EXPECT_EQ(Real("timeline_size", {added}), 3);  // the second 10 keeps the first one's script
  EXPECT_EQ(Real("timeline_max_moment", {added}), 20);
  // The pointer is kept across the clears below, which are expected to change this object's lists
  // and not replace the object.
  const CTimeLine* t = TimeLine_Find(3);
  EXPECT_EQ(t->GetTime(0), -3);
  EXPECT_EQ(Moment_ScriptIndex(t->GetEvent(1)), 110);
  CallBuiltin("timeline_moment_clear", {added, Num(15)});  // no moment there
  CallBuiltin("timeline_moment_clear", {added, Num(-3)});
  EXPECT_EQ(Real("timeline_size", {added}), 3);  // the list keeps its length
  // Removing -3 moves 10 to the front while the count stays 3.
  EXPECT_EQ(t->GetTime(0), 10);
  CallBuiltin("timeline_clear", {added});
  EXPECT_EQ(Real("timeline_size", {added}), 0);
  EXPECT_EQ(Real("timeline_max_moment", {added}), 0);

  Runtime_SetDiagnosticOutput([](const char* text) { g_console += text; });
  CallBuiltin("timeline_moment_add", {Num(0), Num(1), Num(2)});
  // Taken off before the checks, so later messages can't add to g_console.
  Runtime_SetDiagnosticOutput(nullptr);
  EXPECT_EQ(g_console, "timeline_moment_add :: deprecated function\n");
  // Still three moments: the deprecated call printed its message and changed nothing in timeline
  // 0.
  EXPECT_EQ(Real("timeline_size", {Num(0)}), 3);

  EXPECT_EQ(Real("timeline_delete", {Num(1)}), 0);
  ASSERT_EQ(w.Harness().Errors().size(), 1u);
  EXPECT_EQ(w.Harness().Errors()[0], "Trying to delete non-existing timeline.");
  // Deleting slot 0 moves the added timeline from 3 to 2 and leaves slot 3 empty, which the next
  // checks confirm.
  EXPECT_EQ(Real("timeline_delete", {Num(0)}), 1);
  EXPECT_EQ(Name(2), "__newtimeline3");  // later time lines move down
  EXPECT_EQ(Real("timeline_exists", {Num(3)}), 0);
  EXPECT_EQ(CallBuiltin("timeline_add", {}).m_i32, 4);  // the table kept its length
}

TEST(Timeline, TheTimelineChunkRoundTripsThroughTheWriterAndLoader) {
  const char* json = R"({
    "header": { "format_version": 17 },
    "timelines": [
      { "name": "tl_a", "moments": [ { "step": 0, "code": "ev_one" }, { "step": 12, "code": "ev_two" } ] },
      { "name": "tl_gap", "index": 2 }
    ]
  })";
  DataFile::GameData g = DataFile::Description_Parse(json, "game.json");
  // The explicit index 2 on tl_gap leaves slot 1 unused, so two descriptions give three entries.
  ASSERT_EQ(g.timelines.size(), 3u);
  EXPECT_FALSE(g.timelines[1].present);
  std::vector<uint8_t> bytes = DataFile::DataFile_Write(g);
  std::vector<std::string> names = DataFile::DataFile_CodeNames(g);
  // Code names are numbered in the order the moments use them: ev_one is 0 and ev_two is 1. That
  // is why the moment at step 12 must come back with code index 1.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "ev_one");

  DataFile_SetLogSink([](LoadConsole, const char*) {});
  DataFile_ClearChunkLoaders();
  DataFile_SetImage(bytes.data(), bytes.size());
  ASSERT_TRUE(DataFile_LoadHeader() && LoadGameData()) << DataFile_LastError();
  const LoadedGameData& d = DataFile_Game();
  ASSERT_EQ(d.timelines.size(), 3u);
  EXPECT_TRUE(d.timelines[0].present);
  EXPECT_STREQ(d.timelines[0].name, "tl_a");
  ASSERT_EQ(d.timelines[0].moments.size(), 2u);
  EXPECT_EQ(d.timelines[0].moments[1].step, 12);
  EXPECT_EQ(d.timelines[0].moments[1].codeIndex, 1);
  EXPECT_FALSE(d.timelines[1].present);
  EXPECT_TRUE(d.timelines[2].present);
  EXPECT_TRUE(d.timelines[2].moments.empty());
  // Comes after the checks, because d refers to the loaded data being freed here.
  Game_FreeLoadedData();
  DataFile_SetLogSink(nullptr);

  // Steps out of order are refused on both sides.
  EXPECT_THROW(DataFile::Description_Parse(R"({"timelines": [ { "name": "t", "moments": [
      { "step": 3, "code": "a" }, { "step": 3, "code": "b" } ] } ]})", "game.json"),
               DataFile::CDescriptionError);
  // Built by hand so that it skips the parser and reaches the writer's own check. The parser case
  // above repeats step 3, which shows that equal steps are refused too, while this one goes down
  // from 4 to 2.
  DataFile::GameData bad;
  bad.timelines.push_back({true, "t", {{4, "a"}, {2, "b"}}});
  EXPECT_THROW(DataFile::DataFile_Write(bad), DataFile::CWriteError);
}
