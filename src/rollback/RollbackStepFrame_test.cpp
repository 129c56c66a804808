// The frame driver's stages, one runner frame at a time: which stages run before the game
// starts, while the session waits, once it runs, and after the game has ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/Layers.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "rollback/RollbackBackend.h"
#include "rollback/RollbackBuiltins.h"
#include "rollback/RollbackDriver.h"
#include "rollback/RollbackInput.h"
#include "rollback/RollbackSession.h"
#include "os/Timing.h"
#include "runner/events/EventPasses.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/loop/GameStep.h"
#include "runner/ManagedRollback.h"
#include "runner/instances/ObjectsWorldTestSupport.h"
#include "runner/loop/RunCommands.h"
#include "runner/saves/SaveGame.h"
#include "runner/builtins/BuiltinVariables.h"
#include "runtime/values/ValueTestSupport.h"
#include "script/FunctionTable.h"

namespace RollbackStepFrame_test {

std::vector<std::string> g_stages;
int g_made = 0, g_steps = 0;

// The stages by name; only the Step stage runs events.
void RecordStage(GameStage stage) {
  if (stage == GameStage::UpdateActiveLists) return;
  g_stages.push_back(GameStage_Name(stage));
  if (stage == GameStage::Step) HandleStep(STEP_NORMAL);
}

// The controller's step makes a managed player each frame.
void ControllerStep(CInstance*, CInstance*) {
  ++g_steps;
  if (Instance_CreateDepth(0, 0, 0, 0, nullptr, nullptr)) ++g_made;
}

class DriverWorld : public objtest::World {
 public:
  DriverWorld() {
    Event("sf_step", ControllerStep);
    EXPECT_TRUE(Prepare());
    Object(0, "obj_player").managed = true;
    Object(1, "obj_control");
    On(1, 3, 0, "sf_step");
    Load();
    InitRollbackFunctions();
    InitRollbackVariables();
    Rollback_State() = RollbackSessionState{};
    Rollback_SetResumeTime(0);
    LayerManager_AddLayer(Room().Layers(), 0, "Instances");
    Make(1);
    Game_SetStageRunner(RecordStage);
    g_made = g_steps = 0;
  }
  ~DriverWorld() {
    Game_SetStageRunner(nullptr);
    Room_RemoveManagedInstances(&Room());  // off their layer before the room's layers go
    if (Rollback_Session() || Rollback_State().created) Rollback_ResetSession();
    Rollback_State() = RollbackSessionState{};
    RollbackInput_Free();
    g_RandomSeedReadOnly = false;
  }
  static void Call(const char* name, std::vector<RValue> args = {}) {
    RValue result = gametest::Call(name, std::move(args));
    RValue_Destroy(&result);
  }
  // One runner frame; the stages it ran, and its console text into `out`.
  std::vector<std::string> Frame(std::string* out = nullptr) {
    g_stages.clear();
    testing::internal::CaptureStdout();
    Game_Step();
    const std::string text = testing::internal::GetCapturedStdout();
    if (out) *out = text;
    return g_stages;
  }
  const std::vector<std::string>& Errors() { return Harness().Errors(); }
};

RValue Num(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}

const std::vector<std::string> kGameFrame = {"Input",  "PrepareInstances", "BeginStep", "Networking", "Timelines",
                                             "TimeSources", "Alarms", "Keyboard", "Gamepad", "Mouse", "Step",
                                             "Motion", "Other", "Async", "Collision", "EndStep", "Particles",
                                             "Draw", "Scroll", "Collect"};

}  // namespace RollbackStepFrame_test

using RollbackStepFrame_test::DriverWorld;
using RollbackStepFrame_test::Num;

TEST(RollbackStepFrame, ManualStartForbidsManagedChangesUntilTheGameStarts) {
  DriverWorld w;
  w.Call("rollback_use_manual_start");
  w.Call("rollback_define_player", {Num(0)});
  w.Call("rollback_create_game", {Num(1), Num(0)});
  // Before the start the game's events still run every frame; making a managed instance is
  // reported, and the instance is still made.
  EXPECT_EQ(w.Frame(), RollbackStepFrame_test::kGameFrame);
  EXPECT_EQ(RollbackStepFrame_test::g_steps, 1);
  EXPECT_EQ(RollbackStepFrame_test::g_made, 1);
  EXPECT_EQ(w.Errors(), std::vector<std::string>{"Unable to create managed object during draw or destroy event and "
                                                 "before the rollback start event. Managed object can't be changed "
                                                 "before the game has started"});
  EXPECT_FALSE(Rollback_State().running);

  w.Harness().ClearErrors();
  w.Call("rollback_start_game");
  std::string out;
  EXPECT_EQ(w.Frame(&out), RollbackStepFrame_test::kGameFrame);
  EXPECT_TRUE(Rollback_State().running);
  EXPECT_EQ(out,
            "Game is running! You are player 0.\n"
            "Creating 1 player objects in room.\n"
            "Creating player object for player 0.\n");
  // The player object, and the controller's managed instance of the game frame.
  EXPECT_EQ(RollbackStepFrame_test::g_made, 2);
  EXPECT_NE(Rollback_State().playerObjects.at(0), -1);
  EXPECT_EQ(Rollback_State().currentFrame, 1);
  EXPECT_TRUE(w.Errors().empty());
}

// The first running frame delivers the Rollback Start event on a stack left full of an
// array's bits: its struct is made in a value of its own, and the array keeps its count.
TEST(RollbackStepFrame, TheStartEventLeavesTheArrayWhoseBitsTheStackHeldAlone) {
  DriverWorld w;
  valuetest::CStackBait bait;
  ASSERT_NE(bait.Array(), nullptr) << "no page for the bait array";
  for (int phase : {0, 1}) {
    bait.Reset();
    w.Call("rollback_create_game", {Num(1), Num(0)});
    testing::internal::CaptureStdout();
    valuetest::FillStack(bait, phase);  // where the frame's calls will lie
    Game_Step();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Rollback_State().running) << "phase " << phase;
    EXPECT_EQ(bait.Array()->m_refCount, 1) << "phase " << phase;
    EXPECT_EQ(bait.Array()->m_pOwner, nullptr) << "phase " << phase;
    EXPECT_EQ(RValue_GetKind(&Rollback_State().eventParam), uint32_t(VALUE_OBJECT)) << "phase " << phase;
    w.Call("rollback_leave_game");
    w.Frame();  // the reset
  }
  EXPECT_TRUE(w.Errors().empty());
}

TEST(RollbackStepFrame, AWaitingSessionRunsNoUpdateAndNoDraw) {
  DriverWorld w;
  w.Call("rollback_create_game", {Num(1), Num(0)});
  w.Frame();
  const int64_t frame = Rollback_State().currentFrame;
  Rollback_SetResumeTime(Timing_GetTime() + 60000000);
  EXPECT_EQ(w.Frame(), std::vector<std::string>{"Collect"});
  EXPECT_EQ(Rollback_State().currentFrame, frame);
  // Once the time has come the frames run again.
  Rollback_SetResumeTime(1);
  EXPECT_EQ(w.Frame(), RollbackStepFrame_test::kGameFrame);
  EXPECT_EQ(Rollback_ResumeTime(), 0);
  EXPECT_EQ(Rollback_State().currentFrame, frame + 1);
}

TEST(RollbackStepFrame, LeavingResetsAtTheNextFrameAndTheFrameAfterIsTheRunnersOwn) {
  DriverWorld w;
  w.Call("rollback_create_game", {Num(2)});
  w.Frame();
  EXPECT_TRUE(Rollback_State().running);
  w.Call("rollback_leave_game");
  std::string out;
  EXPECT_TRUE(w.Frame(&out).empty());
  EXPECT_EQ(out, "Resetting the game state\n");
  EXPECT_EQ(Rollback_Session(), nullptr);
  EXPECT_EQ(Rollback_State().mode, kRollbackNoGame);
  EXPECT_FALSE(g_RandomSeedReadOnly);
  const int steps = RollbackStepFrame_test::g_steps;
  EXPECT_EQ(w.Frame(&out), RollbackStepFrame_test::kGameFrame);
  EXPECT_EQ(out, "");
  EXPECT_EQ(RollbackStepFrame_test::g_steps, steps + 1);
}

TEST(RollbackStepFrame, AQueuedLoadWaitsForTheFirstFrameAfterTheMatch) {
  DriverWorld w;
  Game_Globals().score = 5;
  const int32_t save = Buffer_Create(1024, eBuffer_Grow, 1);
  ASSERT_TRUE(GameSave_ToBuffer(Buffer_Get(save)));
  Game_Globals().score = 9;
  w.Call("rollback_create_game", {Num(1), Num(0)});
  ASSERT_TRUE(GameLoad_QueueBuffer(save));
  // The driver has no load stage: the match runs on the game as it is.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(w.Frame(), RollbackStepFrame_test::kGameFrame) << frame;
    EXPECT_TRUE(GameLoad_IsQueued()) << frame;
    EXPECT_EQ(Game_Globals().score, 9) << frame;
  }
  w.Call("rollback_leave_game");
  EXPECT_TRUE(w.Frame().empty());  // the reset, still driven
  EXPECT_TRUE(GameLoad_IsQueued());
  EXPECT_EQ(w.Frame(), RollbackStepFrame_test::kGameFrame);
  EXPECT_FALSE(GameLoad_IsQueued());
  EXPECT_EQ(Game_Globals().score, 5);
  Buffer_Free(save);
}
