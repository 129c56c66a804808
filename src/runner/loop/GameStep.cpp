/*
 * Runs one game frame as a chain of stages, each handed to a replaceable runner function.
 * Game_Step measures the time since the previous frame, takes a queued load, then goes through
 * input, update, drawing with scrolling, and collection, unless an installed driver takes over the
 * whole step. A pending room change cuts the frame short: the update checks for it between stages,
 * and drawing and collection check again before they begin. The runner, the driver, the time marks
 * and the frame count are file globals without a lock.
 */
#include "runner/loop/GameStep.h"

#include "audio/video/Video.h"
#include "graphics/display/Display.h"
#include "graphics/state/RenderState.h"
#include "input/overlay/DebugOverlay.h"
#include "os/Timing.h"
#include "runner/events/EventDispatch.h"
#include "runner/loop/InputStages.h"
#include "runner/loop/StageProfile.h"
#include "runner/rooms/CRoom.h"
#include "runner/saves/SaveGame.h"
#include "runtime/memory/GarbageCollector.h"

namespace {

GameStageRunner g_runner = Game_DefaultStageRunner;
GameStepDriver g_driver = nullptr;
bool g_stopWhenInactive = false;
bool (*g_windowActive)() = nullptr;
int64_t g_lastStepStart = 0;
int64_t g_deltaTime = 0;
int64_t g_frameCount = 0;

// Input, Draw, Scroll, Collect and UpdateActiveLists are absent because the frame functions below
// run them outside this loop.
constexpr GameStage kUpdateOrder[] = {
    GameStage::PrepareInstances, GameStage::BeginStep, GameStage::Networking, GameStage::Timelines,
    GameStage::TimeSources,      GameStage::Alarms,    GameStage::Keyboard,   GameStage::Gamepad,
    GameStage::Mouse,            GameStage::Step,      GameStage::Motion,     GameStage::Other,
    GameStage::Async,            GameStage::Collision, GameStage::EndStep,    GameStage::Particles,
};

// The profiler section of a stage that has none inside it; -1 for those that measure
// themselves (steps, alarms, mouse, motion, other events, collisions, particles, drawing).
int32_t StageSection(GameStage stage) {
  switch (stage) {
    case GameStage::PrepareInstances: return kProfilePrepareInstances;
    case GameStage::Networking: return kProfileNetworking;
    case GameStage::Timelines: return kProfileTimeLines;
    case GameStage::TimeSources: return kProfileTimeSources;
    case GameStage::Keyboard:
    case GameStage::Gamepad: return kProfileKeyboard;
    case GameStage::Async: return kProfileAsync;
    case GameStage::Input: return kProfileInput;
    case GameStage::Scroll: return kProfileScrollBackgrounds;
    case GameStage::Collect: return kProfileGarbageCollect;
    default: return -1;
  }
}

// The scope has to stay alive across the runner call, since the section is measured until its
// destructor runs. A stage with section -1 goes straight to the runner, so its time is not counted
// twice.
void RunStage(GameStage stage) {
  const int32_t section = StageSection(stage);
  if (section < 0) {
    g_runner(stage);
    return;
  }
  const ProfilerStageScope profile(static_cast<uint32_t>(section));  // one flag test when off
  g_runner(stage);
}

}  // namespace


const char* GameStage_Name(GameStage stage) {
  switch (stage) {
    case GameStage::PrepareInstances: return "PrepareInstances";
    case GameStage::BeginStep: return "BeginStep";
    case GameStage::Networking: return "Networking";
    case GameStage::Timelines: return "Timelines";
    case GameStage::TimeSources: return "TimeSources";
    case GameStage::Alarms: return "Alarms";
    case GameStage::Keyboard: return "Keyboard";
    case GameStage::Gamepad: return "Gamepad";
    case GameStage::Mouse: return "Mouse";
    case GameStage::Step: return "Step";
    case GameStage::Motion: return "Motion";
    case GameStage::Other: return "Other";
    case GameStage::Async: return "Async";
    case GameStage::Collision: return "Collision";
    case GameStage::EndStep: return "EndStep";
    case GameStage::Particles: return "Particles";
    case GameStage::Input: return "Input";
    case GameStage::Draw: return "Draw";
    case GameStage::Scroll: return "Scroll";
    case GameStage::Collect: return "Collect";
    case GameStage::UpdateActiveLists: return "UpdateActiveLists";
  }
  // Reached only by a number that is no enumerator, such as 0 or 17.
  return "?";
}

// Null restores the default, so g_runner always holds a function and is called without a check.
void Game_SetStageRunner(GameStageRunner runner) { g_runner = runner ? runner : Game_DefaultStageRunner; }
GameStageRunner Game_GetStageRunner() { return g_runner; }

void Game_DefaultStageRunner(GameStage stage) {
  if (stage == GameStage::Collect) {
    GC_FrameCollect(-1);
    return;
  }
  // Scroll does not return here: after the video update it falls through to the room, which has
  // its own part of the stage. Input stages end at the next line and never reach the room.
  if (stage == GameStage::Scroll) Video_Update();
  if (InputStages_Run(stage)) return;
  Room_RunStage(stage);
}

void Step_SetDriver(GameStepDriver driver) { g_driver = driver; }

void UpdateActiveLists() {
  const ProfilerStageScope section(kProfileUpdateActiveLists);
  g_runner(GameStage::UpdateActiveLists);
}

void Game_Update() {
  for (GameStage stage : kUpdateOrder) {
    RunStage(stage);
    // PrepareInstances goes on to BeginStep even with a room already pending. If Alarms sets one,
    // the lists are still updated, then Keyboard through Particles are skipped.
    if (stage == GameStage::PrepareInstances || stage == GameStage::Particles) continue;
    UpdateActiveLists();
    if (Game_PendingRoom() != -1) return;
  }
}

void Frame_RunInput() {
  DebugSectionScope section(0xFF00FF00u, "IO&Zoqo");
  RunStage(GameStage::Input);
}

void Frame_DrawAndScroll() {
  // Tested once, before drawing. A room change requested while drawing still lets Scroll run and
  // the frame be counted; Frame_CollectGarbage then sees it and does nothing.
  if (Game_PendingRoom() != -1) return;
  {
    DebugSectionScope section(0xFF00FFFFu, "Draw");
    g_runner(GameStage::Draw);
    UpdateActiveLists();
  }
  {
    DebugSectionScope section(0xFF008080u, "Scroll");
    RunStage(GameStage::Scroll);
    UpdateActiveLists();
  }
  ++g_frameCount;
}

void Frame_CollectGarbage() {
  if (Game_PendingRoom() != -1) return;
  DebugSectionScope section(0xFFFF0000u, "Garbage Collector");
  RunStage(GameStage::Collect);
}

void Game_Step() {
  if (g_driver) {
    g_driver();
    return;
  }
  Frame_Begin();
  // A queued load replaces the game once delta_time is measured, before the frame's input.
  GameLoad_ProcessQueued();
  Frame_RunInput();
  // Input has run by now, but update, drawing, collection and the frame count are all skipped.
  // Without a query function the window counts as active.
  if (g_stopWhenInactive && g_windowActive && !g_windowActive()) return;
  {
    DebugSectionScope section(0xFF0000FFu, "Update");
    Game_Update();
  }
  Frame_DrawAndScroll();
  Frame_CollectGarbage();
}

void Frame_Begin() {
  const int64_t now = GameClock_Now();
  // Starts at 1000000 and 1016667 give 16667. The mark begins at 0, so the first delta is the
  // whole clock reading unless Game_SetLastStepStart was called before.
  g_deltaTime = now - g_lastStepStart;
  g_lastStepStart = now;
  { DebugSectionScope marker(0xFFFF0000u, "Garbage Collector"); }
  // Every state is sent to the device again: nothing a frame set is taken as already there.
  if (Display_GetDevice()) RenderStates().ResetFrame();
}

void Game_SetStopWhenInactive(bool on, bool (*windowActive)()) {
  g_stopWhenInactive = on;
  g_windowActive = windowActive;
}

int64_t Game_DeltaTime() { return g_deltaTime; }
void Game_SetLastStepStart(int64_t micros) { g_lastStepStart = micros; }
int64_t Game_FrameCount() { return g_frameCount; }
void Game_SetFrameCount(int64_t count) { g_frameCount = count; }
