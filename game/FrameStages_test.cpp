// The game's frames measured by stage: the title room run with the profiler off leaves no
// node; profiled, each frame has its nodes (the menu's Step, compiled scripts and built-ins,
// the device finish, the time sources) and its parts partition the frame; the collision
// world's functions are told apart; and profiling changes no pixel of a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/support/FrameStages.h"
#include "game/objects/controllers/ControllerRunTestSupport.h"
#include "game/testing/Pictures.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/loop/StageProfile.h"
#include "script/CompiledCode.h"
#include "script/Profiler.h"
#include "script/ProfilerFrame.h"
#include "script/ScriptCall.h"

KFL_DECLARE(kfl_Script_colmesh_get_key);

namespace frame_stages_test {

using controller_testing::BootedGame;
using controller_testing::SaveArea;
using kfl::Value;

constexpr uint32_t Key(uint32_t kind, uint32_t id) { return (kind << 28) | id; }

struct Title {
  explicit Title(const SaveArea& a, std::vector<std::string> options = {}) : g(a, std::move(options)) {
    for (int i = 0; i < 900 && g.Game().Instances("obj_main_menu").size() != 1; ++i) EXPECT_TRUE(g.Game().Step());
    EXPECT_EQ(g.Game().Instances("obj_main_menu").size(), 1u);
  }
  ~Title() { FrameStages_Stop(); }
  Value B(const char* name, std::vector<Value> args = {}) { return g.S().Builtin(name, std::move(args)); }
  BootedGame g;
};

// The calls in the last profiled frame of the nodes that pass `test`.
template <class Test>
uint64_t FrameCalls(Test test) {
  const ProfilerFrameTimes* f = Profiler_LastFrame();
  if (!f) return 0;
  uint64_t n = 0;
  const std::vector<ProfilerNode>& nodes = Profiler_Nodes();
  for (size_t i = 0; i < nodes.size() && i < f->nodeCalls.size(); ++i) n += test(nodes[i]) ? f->nodeCalls[i] : 0;
  return n;
}
uint64_t FrameCallsOf(uint32_t key) {
  return FrameCalls([key](const ProfilerNode& n) { return n.key == key; });
}
// Whether a node of `key` hangs right under a node of `parent`.
bool Under(uint32_t key, uint32_t parent) {
  const std::vector<ProfilerNode>& nodes = Profiler_Nodes();
  for (const ProfilerNode& p : nodes)
    for (int32_t c = p.firstChild; c >= 0; c = nodes[size_t(c)].nextSibling)
      if (p.key == parent && nodes[size_t(c)].key == key) return true;
  return false;
}

void ExpectPartsPartitionTheFrame(const FrameStageTimes& t, int frame) {
  const double parts[] = {t.code, t.collision, t.events, t.drawSubmit, t.gpu, t.other};
  for (double p : parts) EXPECT_GE(p, 0) << "frame " << frame;
  EXPECT_LE(t.collision, t.code) << "frame " << frame;
  EXPECT_GT(t.frame, 0) << "frame " << frame;
  const double sum = t.code + t.events + t.drawSubmit + t.gpu + t.other;
  EXPECT_LE(std::fabs(sum - t.frame), 0.05 * t.frame) << "frame " << frame;
}

TEST(FrameStages, AProfiledTitleFrameHasItsNodesAndItsPartsPartitionIt) {
  SaveArea area;
  Title t(area);
  ASSERT_TRUE(t.g.Game().Step(3));
  EXPECT_LE(Profiler_Nodes().size(), 1u) << "profiling off: the root alone";
  FrameStageTimes times;
  EXPECT_FALSE(FrameStages_Last(times));

  FrameStages_Start();
  const CCompiledRegistration* step = CompiledCode_FindRegistered("kfl_Object_obj_main_menu_Step_0");
  ASSERT_NE(step, nullptr);
  const uint32_t stepKey = Key(kProfileCode, uint32_t(step->m_slot));
  for (int frame = 0; frame < 4; ++frame) {
    ASSERT_TRUE(t.g.Game().Step());
    ASSERT_TRUE(FrameStages_Last(times));
    ExpectPartsPartitionTheFrame(times, frame);
    EXPECT_EQ(FrameCallsOf(stepKey), 1u) << "the menu's Step, once a frame";
    EXPECT_EQ(FrameCallsOf(Key(kProfileStage, kProfileGpuFinish)), 1u) << "one device finish a frame";
    EXPECT_EQ(FrameCallsOf(Key(kProfileStage, kProfileTimeSources)), 2u) << "the frame's tick and the step's pass";
    EXPECT_GT(FrameCalls([](const ProfilerNode& n) {
                const char* name = n.key >> 28 == kProfileCode ? CompiledCode_GetName(int32_t(n.key & 0xFFFFFFF)) : nullptr;
                return name && std::string(name).rfind("kfl_Script_", 0) == 0;
              }),
              0u)
        << "compiled scripts are sections";
    EXPECT_GT(FrameCalls([](const ProfilerNode& n) { return n.key >> 28 == kProfileBuiltin; }), 0u)
        << "compiled code's built-in calls are sections";
  }
  EXPECT_TRUE(Under(stepKey, Key(kProfileStage, kProfileHandleStep)));
  EXPECT_TRUE(Under(Key(kProfileStage, kProfileTimeSources), Key(kProfileStage, PROFILE_DO_A_STEP)));
  EXPECT_TRUE(Under(Key(kProfileStage, kProfileGarbageCollect), Key(kProfileStage, PROFILE_DO_A_STEP)));

  const std::vector<FrameStageEntry> largest = FrameStages_Largest(5);
  ASSERT_EQ(largest.size(), 5u);
  for (size_t i = 0; i < largest.size(); ++i) {
    EXPECT_FALSE(largest[i].name.empty());
    EXPECT_NE(largest[i].name[0], '[') << "functions and built-ins, no runner stage";
    EXPECT_GT(largest[i].calls, 0u);
    if (i > 0) {
      EXPECT_GE(largest[i - 1].micros, largest[i].micros) << "largest first";
    }
  }
  const std::vector<FrameStageEntry> stages = FrameStages_Largest(40, FrameStageKinds::RunnerStages);
  ASSERT_FALSE(stages.empty());
  for (const FrameStageEntry& s : stages) EXPECT_EQ(s.name[0], '[') << s.name << ": runner stages only";
  EXPECT_TRUE(std::any_of(stages.begin(), stages.end(),
                          [&](const FrameStageEntry& s) { return s.name == Profiler_KeyName(Key(kProfileStage, kProfileGarbageCollect)); }))
      << "the collector is one of them";

  FrameStages_Stop();
  const size_t nodes = Profiler_Nodes().size();
  ASSERT_TRUE(t.g.Game().Step(2));
  EXPECT_FALSE(FrameStages_Last(times));
  EXPECT_EQ(Profiler_Nodes().size(), nodes) << "no section once profiling is off";
}

// A collision-world function that runs in a frame (here as a timer's callback) counts in the
// frame's collision part, which stays a part of its code.
TEST(FrameStages, TheCollisionWorldsFunctionsAreAPartOfTheCode) {
  SaveArea area;
  Title t(area);
  Value callback;
  MakeMethodValue(callback.raw(), kfl_Script_colmesh_get_key, nullptr);
  t.B("call_later", {1.0, 1.0, callback, true});
  FrameStages_Start();
  ASSERT_TRUE(t.g.Game().Step(2));
  FrameStageTimes times;
  ASSERT_TRUE(FrameStages_Last(times));
  ExpectPartsPartitionTheFrame(times, 1);
  const CCompiledRegistration* key = CompiledCode_FindRegistered("kfl_Script_colmesh_get_key");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(FrameCallsOf(Key(kProfileCode, uint32_t(key->m_slot))), 1u);
  EXPECT_GE(FrameCallsOf(Key(kProfileBuiltin, uint32_t(Function_FindBuiltin("string")))), 3u);
}

// The rule that tells the collision world's functions by their names, on the names its script
// files register and on names of the rest of the game.
TEST(FrameStages, CollisionFunctionsAreThoseOfTheCollisionFiles) {
  struct Case {
    const char* name;
    bool collision;
  } cases[] = {
      {"kfl_Script_colmesh_get_key", true},
      {"kfl_Script_ColmeshBlock", true},
      {"kfl_GlobalScript_colmesh_math", true},
      {"kfl_Script_anon_Colmesh_kfl_GlobalScript_Colmesh_17_Colmesh_kfl_GlobalScript_Colmesh", true},
      {"kfl_Script_anon_ColmeshSphere_kfl_GlobalScript_ColmeshShape_1_ColmeshSphere_kfl_GlobalScript_ColmeshShape", true},
      {"kfl_Object_obj_main_menu_Step_0", false},
      {"kfl_Script_scr_prop_actor_movable_move", false},
      {"kfl_Script_draw_line_3d", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frame_stages::IsCollisionName(c.name), c.collision) << c.name;
    EXPECT_NE(CompiledCode_FindRegistered(c.name), nullptr) << c.name << " is a name the game registers";
  }
}

// The same frame drawn by two runs, one of them profiled from the start: the same pixels. In
// the game's smallest window (640 x 360): the two frames are compared with each other, and a
// larger window only costs the software rasteriser time.
TEST(FrameStages, ProfilingChangesNoPixelOfTheFrame) {
  const auto frame = [](bool profiled, int& w, int& h) {
    SaveArea area;
    Title t(area, {"-realgraphics", "-displaysize", "854x480"});
    if (profiled) FrameStages_Start();
    EXPECT_TRUE(t.g.Game().Step(5));
    w = int(kfl::real(t.B("window_get_width")));
    h = int(kfl::real(t.B("window_get_height")));
    FrameStageTimes times;
    EXPECT_EQ(FrameStages_Last(times), profiled);
    return pictures::Screen(w, h).rgba;
  };
  int w = 0, h = 0, w2 = 0, h2 = 0;
  const std::vector<uint8_t> plain = frame(false, w, h);
  const std::vector<uint8_t> profiled = frame(true, w2, h2);
  ASSERT_EQ(plain.size(), size_t(w) * size_t(h) * 4);
  ASSERT_EQ(w2, w);
  ASSERT_EQ(h2, h);
  EXPECT_EQ(w, 640);
  bool pictured = false;  // a picture, not an empty window
  for (size_t i = 4; i < plain.size() && !pictured; i += 4) pictured = plain[i] != plain[0] || plain[i + 1] != plain[1];
  EXPECT_TRUE(pictured);
  EXPECT_TRUE(plain == profiled) << "a profiled frame draws what an unprofiled one draws";
}

}  // namespace frame_stages_test
