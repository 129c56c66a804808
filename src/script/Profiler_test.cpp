#include "script/Profiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "bench/support/FrameStages.h"
#include "os/Timing.h"
#include "script/FunctionTable.h"
#include "script/ProfilerFrame.h"
#include "script/ScriptCall.h"
#include "script/VMTestSupport.h"
#include "testing/TempFolder.h"

namespace {

int64_t g_now = 1000;
int64_t FakeNow() { return g_now; }

// Advances the fake clock from inside a built-in, so the built-in's section gets the time.
void F_Work(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  g_now += argc > 0 ? static_cast<int64_t>(args[0].m_real) : 1;
  RValue_SetReal(&result, 0);
}

class ProfilerTest : public VMFixture {
 protected:
  void SetUp() override {
    VMFixture::SetUp();
    Function_Add("tst_work", F_Work, 1);
    Profiler_SetClock(FakeNow);
    m_dir = kftest::MakeTempFolder("kfprof");
    m_file = m_dir + "/profile.txt";
  }
  void TearDown() override {
    Profiler_Free();
    Profiler_SetClock(nullptr);
    std::remove(m_file.c_str());
    rmdir(m_dir.c_str());
    VMFixture::TearDown();
  }
  std::string ReadReport() {
    std::ifstream in(m_file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string m_dir, m_file;
};

// Compiled code's built-in calls are sections as the interpreter's are, with their own time and
// the count of calls; outside a profiled frame they are none.
TEST_F(ProfilerTest, ABuiltinCalledByIndexIsASectionOfItsOwn) {
  const int index = Function_FindBuiltin("tst_work");
  ASSERT_GE(index, 0);
  RValue a, r;
  RValue_SetReal(&a, 40);
  RValue_SetUndefined(&r);
  RValue* args[1] = {&a};
  auto calls = [&] {
    uint64_t n = 0, total = 0;
    for (const ProfilerNode& node : Profiler_Nodes())
      if (node.key == static_cast<uint32_t>(index)) n += node.calls, total += node.total;
    return std::make_pair(n, total);
  };
  Profiler_Start(m_file.c_str(), 0);
  CallBuiltinByIndex(nullptr, nullptr, &r, 1, index, args);  // before any frame
  EXPECT_EQ(calls().first, 0u);
  Profiler_FrameStart();
  Profiler_StepStart();
  CallBuiltinByIndex(nullptr, nullptr, &r, 1, index, args);
  CallBuiltinByIndex(nullptr, nullptr, &r, 1, index, args);
  Profiler_StepEnd();
  Profiler_FrameEnd();
  EXPECT_EQ(calls(), std::make_pair(uint64_t{2}, uint64_t{80}));
}

TEST_F(ProfilerTest, ABuiltinCalledFromTwoScriptsIsOneReportLine) {
  // Two byte-code scripts call the same built-in for different times.
  LoadScripts({{"kfl_Script_slow", With("push.d 300\n conv.d.v\n call.i {tst_work} 1\n ret.v\n", {"tst_work"})},
               {"kfl_Script_fast", With("push.d 100\n conv.d.v\n call.i {tst_work} 1\n ret.v\n", {"tst_work"})}});
  Profiler_SetGameFile("game.win");
  Profiler_Start(m_file.c_str(), 0);
  for (int frame = 0; frame < 2; ++frame) {
    Profiler_FrameStart();
    Profiler_StepStart();
    EXPECT_EQ(Run("call.i 100000 0\n popz.v\n call.i 100001 0\n ret.v\n"), "real:0");
    Profiler_StepEnd();
    Profiler_FrameEnd();
  }
  // The tree keeps the built-in under each script: two nodes of the same key.
  int builtinNodes = 0;
  for (const ProfilerNode& n : Profiler_Nodes())
    if (n.key == static_cast<uint32_t>(Function_FindBuiltin("tst_work"))) ++builtinNodes;
  EXPECT_EQ(builtinNodes, 2);
  EXPECT_FALSE(std::ifstream(m_file).good());  // interval 0: nothing before the end
  Profiler_DumpAtEnd();
  const std::string report = ReadReport();
  char line[256];
  std::string expected = "game.win (Win32)\n\n";
  std::snprintf(line, sizeof line, "%-30s %d\n", "Frame Count:", 2);
  expected += line;
  std::snprintf(line, sizeof line, "%-30s %d\n", "Frame total ms:", 0);
  expected += line;
  std::snprintf(line, sizeof line, "%-30s %.2f\n", "Average frame time(ms):", 0.4);
  expected += line;
  std::snprintf(line, sizeof line, "%-30s %.2f\n", "Average step time(ms):", 0.4);
  expected += line;
  expected += "\n";
  std::snprintf(line, sizeof line, "%-50s %-12s %-12s %s\n", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  expected += line;
  const auto entry = [&](const char* name, double total, double calls) {
    std::snprintf(line, sizeof line, "%-50s %-12.3f %-12.3f %.3f\n", name, total / 2 * 0.001, total / calls * 0.001, calls / 2);
    expected += line;
  };
  entry("[DoAStep]", 800, 2);
  entry("tst_work", 800, 4);  // one line for both callers, largest total first
  entry("kfl_Script_slow", 600, 2);
  entry("kfl_Script_fast", 200, 2);
  EXPECT_EQ(report, expected);
}

// Event and room code in byte code runs through Code_Execute with no call frame of its own:
// the run is still a section named by its code, holding what it calls.
TEST_F(ProfilerTest, ATopLevelByteCodeRunIsASectionOfItsCode) {
  LoadScripts({{"kfl_Script_top", With("push.d 300\n conv.d.v\n call.i {tst_work} 1\n ret.v\n", {"tst_work"})}});
  Profiler_SetGameFile("game.win");
  Profiler_Start(m_file.c_str(), 0);
  Profiler_FrameStart();
  Profiler_StepStart();
  CInstance* global = Script_AsInstance(m_harness->Global());
  RValueHolder result;
  EXPECT_TRUE(Code_Execute(global, global, Script_GetByIndex(0)->GetCode(), result.Get(), 0));
  Profiler_StepEnd();
  Profiler_FrameEnd();
  Profiler_DumpAtEnd();
  const std::string report = ReadReport();
  char line[256];
  std::snprintf(line, sizeof line, "%-50s %-12.3f %-12.3f %.3f\n", "kfl_Script_top", 0.3, 0.3, 1.0);
  EXPECT_NE(report.find(line), std::string::npos) << report;
  std::snprintf(line, sizeof line, "%-50s %-12.3f %-12.3f %.3f\n", "tst_work", 0.3, 0.3, 1.0);
  EXPECT_NE(report.find(line), std::string::npos) << report;
}

TEST_F(ProfilerTest, PausedFramesAreNotCountedAndRecordsRestart) {
  Profiler_Start(nullptr, 0);
  std::vector<uint8_t> reply;
  Profiler_WriteDebugRecord(reply);
  ASSERT_EQ(reply.size(), 4u);  // no frame yet: a single 0
  Profiler_SetEnabled(true);
  Profiler_FrameStart();
  g_now += 250;
  Profiler_FrameEnd();
  Profiler_SetPaused(true);
  Profiler_FrameStart();
  EXPECT_FALSE(Profiler_IsActive());
  Profiler_FrameEnd();
  EXPECT_EQ(Profiler_FrameCount(), 1u);
  reply.clear();
  Profiler_WriteDebugRecord(reply);
  // frames, three times, node count 1 (only the root: no node entries), no samples.
  ASSERT_EQ(reply.size(), 4u + 12u + 4u + 4u);
  int32_t frames, nodes;
  float frameMs;
  std::memcpy(&frames, reply.data(), 4);
  std::memcpy(&frameMs, reply.data() + 4, 4);
  std::memcpy(&nodes, reply.data() + 16, 4);
  EXPECT_EQ(frames, 1);
  EXPECT_FLOAT_EQ(frameMs, 0.25f);
  EXPECT_EQ(nodes, 1);
  EXPECT_EQ(Profiler_FrameCount(), 0u);  // counting starts again
}

TEST_F(ProfilerTest, PushFindsTheChildAndSubtractsItsOwnTime) {
  Profiler_Start(m_file.c_str(), 0);
  Profiler_FrameStart();
  Profiler::Push(kProfileStage, 4);
  g_now += 10;
  Profiler::Pop();
  Profiler::Push(kProfileStage, 4);
  g_now += 5;
  Profiler::Pop();
  Profiler_FrameEnd();
  ASSERT_EQ(Profiler_Nodes().size(), 2u);
  EXPECT_EQ(Profiler_Nodes()[1].calls, 2u);
  EXPECT_EQ(Profiler_Nodes()[1].total, 15u);
  EXPECT_STREQ(Profiler_StageName(26), "End_Frame");
  // The runner's further sections follow the table under names of their own.
  const std::pair<uint32_t, const char*> further[] = {
      {kProfileGpuFinish, "GPUFinish"},     {kProfileTimeSources, "HandleTimeSources"},
      {kProfileTimeLines, "HandleTimeLines"}, {kProfilePrepareInstances, "PrepareInstances"},
      {kProfileNetworking, "HandleNetworking"}, {kProfileKeyboard, "HandleKeyboard"},
      {kProfileAsync, "HandleAsync"},       {kProfileInput, "ProcessInput"},
      {kProfileGarbageCollect, "GarbageCollect"}, {kProfileScrollBackgrounds, "ScrollBackgrounds"},
  };
  for (const auto& [id, name] : further) EXPECT_STREQ(Profiler_StageName(id), name) << id;
  EXPECT_STREQ(Profiler_StageName(kProfileScrollBackgrounds + 1), "?");
  EXPECT_STREQ(Profiler_PlatformName(19), "?");
  // A report path that cannot be opened is logged and profiling goes on.
  Profiler_Start((m_dir + "/missing/profile.txt").c_str(), 0);
  Profiler_DumpAtEnd();
}

// Children found before a fresh start are not found after it: the same section then is a node of
// the new tree, under the parent it runs in.
TEST_F(ProfilerTest, AStartedAgainTreeFindsNoChildOfTheOldOne) {
  Profiler_Start(m_file.c_str(), 0);
  Profiler_FrameStart();
  Profiler::Push(kProfileStage, 4);
  Profiler::Pop();
  Profiler_FrameEnd();
  Profiler_Start(m_file.c_str(), 0);
  Profiler_FrameStart();
  for (uint32_t id : {5u, 4u, 5u}) {
    Profiler::Push(kProfileStage, id);
    Profiler::Push(kProfileStage, 4);  // the same key under another parent is a node of its own
    g_now += 1;
    Profiler::Pop();
    Profiler::Pop();
  }
  Profiler_FrameEnd();
  const std::vector<ProfilerNode>& n = Profiler_Nodes();
  ASSERT_EQ(n.size(), 5u);
  const uint32_t stage = kProfileStage << 28;
  EXPECT_EQ(n[1].key, stage | 5);
  EXPECT_EQ(n[1].calls, 2u);
  EXPECT_EQ(n[2].key, stage | 4);
  EXPECT_EQ(n[2].calls, 2u);
  EXPECT_EQ(n[3].key, stage | 4);
  EXPECT_EQ(n[3].calls, 1u);
  EXPECT_EQ(n[4].key, stage | 4);
  EXPECT_EQ(n[4].calls, 1u);
  EXPECT_EQ(n[0].firstChild, 1);
  EXPECT_EQ(n[1].nextSibling, 3);
  EXPECT_EQ(n[1].firstChild, 2);
  EXPECT_EQ(n[3].firstChild, 4);
}

// Without a test clock the profiler reads its own counter: its sections still count in the
// runner's microseconds (a wrong rate would make a section of 20 ms read as some other length).
TEST_F(ProfilerTest, TheRunnersClockCountsSectionsInItsMicroseconds) {
  Profiler_SetClock(nullptr);
  Profiler_Start(m_file.c_str(), 0);
  Profiler_FrameStart();
  Profiler::Push(kProfileStage, 4);
  const int64_t start = Timing_GetTime();
  while (Timing_GetTime() - start < 20000) {
  }
  Profiler::Pop();
  Profiler_FrameEnd();
  ASSERT_EQ(Profiler_Nodes().size(), 2u);
  EXPECT_GE(Profiler_Nodes()[1].total, 19000u);
  EXPECT_LE(Profiler_Nodes()[1].total, 30000u);  // a descheduled moment after the wait may add some
  // What the profiler's own sections cost is left out of the section around them, and no more:
  // the wait inside keeps its time, however many sections ran before it.
  Profiler_FrameStart();
  Profiler::Push(kProfileStage, 5);
  for (int i = 0; i < 2000; ++i) {
    Profiler::Push(kProfileStage, 6);
    Profiler::Pop();
  }
  const int64_t waitStart = Timing_GetTime();
  while (Timing_GetTime() - waitStart < 20000) {
  }
  Profiler::Pop();
  Profiler_FrameEnd();
  const std::vector<ProfilerNode>& nodes = Profiler_Nodes();
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[3].calls, 2000u);
  EXPECT_GE(nodes[2].total - nodes[3].total, 19000u);
  EXPECT_LE(nodes[2].total, 30000u);
}

// A kept frame: each node's time and calls in that frame alone, sections closed between two
// frames in neither; and the breakdown that gives each node's own time to one part.
TEST_F(ProfilerTest, AKeptFrameGivesEachNodeItsOwnTimeAndThePartsPartitionIt) {
  LoadScripts({{"kfl_Script_colmesh_probe", "ret.v\n"}, {"kfl_Object_o_Draw_0", "ret.v\n"}});
  Function_Add("draw_tst_quad", F_Work, 1);
  const auto builtin = [](const char* name) { return static_cast<uint32_t>(Function_FindBuiltin(name)); };
  const auto section = [](uint32_t kind, uint32_t id, int64_t own, const std::function<void()>& inner = {}) {
    Profiler::Push(kind, id);
    g_now += own;
    if (inner) inner();
    Profiler::Pop();
  };
  FrameStages_Start();
  const auto frame = [&] {
    Profiler_FrameStart();
    g_now += 5;  // outside any section: other
    Profiler_StepStart();
    g_now += 3;  // the step's own passes: events
    section(kProfileStage, kProfileHandleStep, 2, [&] {
      section(kProfileCode, 0, 7, [&] { section(kProfileBuiltin, builtin("tst_work"), 4); });  // collision code
    });
    section(kProfileStage, kProfileDrawRoom, 6, [&] {
      section(kProfileCode, 1, 8, [&] {
        section(kProfileBuiltin, builtin("draw_tst_quad"), 9);                // drawing
        section(kProfileStage, kProfileComputeBoundingBox, 1);               // asked for by code
      });
    });
    section(kProfileStage, kProfileGarbageCollect, 10);
    Profiler_StepEnd();
    section(kProfileStage, kProfileGpuFinish, 20);
    Profiler_FrameEnd();
  };
  frame();
  FrameStageTimes t;
  ASSERT_TRUE(FrameStages_Last(t));
  EXPECT_EQ(t.frame, 75);
  EXPECT_EQ(t.code, 7 + 4 + 8 + 1);
  EXPECT_EQ(t.collision, 7 + 4);
  EXPECT_EQ(t.events, 3 + 2);
  EXPECT_EQ(t.drawSubmit, 6 + 9);
  EXPECT_EQ(t.gpu, 20);
  EXPECT_EQ(t.other, 5 + 10);
  // A section after the frame's end belongs to no frame; the second frame repeats the first.
  section(kProfileStage, kProfileTickDebugger, 50);
  frame();
  const ProfilerFrameTimes* f = Profiler_LastFrame();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->number, 2u);
  EXPECT_EQ(f->frame, 75u);
  const std::vector<ProfilerNode>& nodes = Profiler_Nodes();
  for (size_t i = 1; i < nodes.size(); ++i) {
    const bool between = nodes[i].key == ((kProfileStage << 28) | kProfileTickDebugger);
    EXPECT_EQ(f->nodeCalls[i], between ? 0u : 1u) << i;
    if (nodes[i].key == ((kProfileStage << 28) | kProfileGpuFinish)) {
      EXPECT_EQ(f->nodeTimes[i], 20u);
    }
    if (between) {
      EXPECT_EQ(f->nodeTimes[i], 0u);
    }
  }
  ASSERT_TRUE(FrameStages_Last(t));
  EXPECT_EQ(t.other, 5 + 10);
  // Own times over both frames, functions and built-ins only, largest first.
  const std::vector<FrameStageEntry> largest = FrameStages_Largest(3);
  ASSERT_EQ(largest.size(), 3u);
  const char* names[] = {"draw_tst_quad", "kfl_Object_o_Draw_0", "kfl_Script_colmesh_probe"};
  const double micros[] = {18, 16, 14};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(largest[i].name, names[i]);
    EXPECT_EQ(largest[i].calls, 2u);
    EXPECT_EQ(largest[i].micros, micros[i]);
  }
  FrameStages_Stop();
  EXPECT_EQ(Profiler_LastFrame(), nullptr);
  Profiler_FrameStart();
  EXPECT_FALSE(Profiler_IsActive());
  Profiler_FrameEnd();
  EXPECT_FALSE(FrameStages_Last(t));
}

// Each section is taken to cost the profiler 4 ticks, more than most of these take: no section
// outlasts the one around it and the parts still sum to the frame (they summed to three times
// the frame when a section cheaper than the estimate read as ending before it started).
TEST_F(ProfilerTest, SectionsCheaperThanTheirEstimatedCostStillPartitionTheFrame) {
  FrameStages_Start();
  Profiler_SetSectionCost(4);
  const auto section = [](uint32_t id, int64_t own, const std::function<void()>& inner = {}) {
    Profiler::Push(kProfileStage, id);
    g_now += own;
    if (inner) inner();
    Profiler::Pop();
  };
  Profiler_FrameStart();
  Profiler_StepStart();
  g_now += 1;
  section(kProfileHandleStep, 1, [&] {
    for (int i = 0; i < 6; ++i) section(kProfileComputeBoundingBox, i % 3);
  });
  section(kProfileGarbageCollect, 30);
  Profiler_StepEnd();
  section(kProfileGpuFinish, 2);
  g_now += 3;
  Profiler_FrameEnd();
  FrameStageTimes t;
  ASSERT_TRUE(FrameStages_Last(t));
  EXPECT_GT(t.frame, 0);
  EXPECT_EQ(t.code + t.events + t.drawSubmit + t.gpu + t.other, t.frame);
  const std::vector<ProfilerNode>& nodes = Profiler_Nodes();
  const ProfilerFrameTimes* f = Profiler_LastFrame();
  ASSERT_NE(f, nullptr);
  uint64_t top = 0;
  for (size_t n = 0; n < nodes.size(); ++n) {
    uint64_t children = 0;
    for (int32_t c = nodes[n].firstChild; c >= 0; c = nodes[size_t(c)].nextSibling) children += f->nodeTimes[size_t(c)];
    if (n == 0) top = children;
    else EXPECT_LE(children, f->nodeTimes[n]) << "node " << n;
  }
  EXPECT_LE(top, f->frame);
  Profiler_SetSectionCost(0);
}

}  // namespace
