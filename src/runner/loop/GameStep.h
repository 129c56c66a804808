#pragma once
// One game frame: input, the update stages in their fixed order with the early stop on a
// pending room change, drawing, scrolling and the per-frame collection; and the pending
// room value the frame acts on afterwards. Main thread only.
#include <cstdint>

// The pending room value (Game_PendingRoom, Game_SetPendingRoom) lives with the dispatcher.
#include "runner/events/EventDispatch.h"

// The work of a frame, in the order Game_Step runs it. Update stages are numbered as
// Game_Update runs them; the list update and the early stop follow each from BeginStep on.
enum class GameStage : int32_t {
  PrepareInstances = 1,  // previous positions, image advance
  BeginStep = 2,
  Networking = 3,
  Timelines = 4,
  TimeSources = 5,
  Alarms = 6,
  Keyboard = 7,
  Gamepad = 8,
  Mouse = 9,
  Step = 10,
  Motion = 11,
  Other = 12,
  Async = 13,
  Collision = 14,
  EndStep = 15,
  Particles = 16,
  Input = 20,   // before the update: input and pause events
  Draw = 21,    // destroyed-instance removal and the room drawing
  Scroll = 22,  // background scrolling and video
  Collect = 23, // the per-frame collection
  UpdateActiveLists = 24,
};
const char* GameStage_Name(GameStage stage);

// What runs each stage; the room and event modules install theirs. The default runs the
// current room's stages.
using GameStageRunner = void (*)(GameStage stage);
void Game_SetStageRunner(GameStageRunner runner);
GameStageRunner Game_GetStageRunner();
void Game_DefaultStageRunner(GameStage stage);

// A replacing step driver (rollback): when set, Game_Step calls it instead. The driver has no
// load stage: a queued saved-game load waits for the first step without one.
using GameStepDriver = void (*)();
void Step_SetDriver(GameStepDriver driver);
// The start of every frame, the driver's too: delta_time, the profiler marker, the render
// states sent again.
void Frame_Begin();
// The pieces of a frame a driver runs itself: input and system events; drawing and scrolling
// (which count the frame); the per-frame collection. The last two do nothing while a room
// change is pending.
void Frame_RunInput();
void Frame_DrawAndScroll();
void Frame_CollectGarbage();

void Game_Step();
void Game_Update();
void UpdateActiveLists();

// Stops the update stage while the game window is not active (game option).
void Game_SetStopWhenInactive(bool on, bool (*windowActive)());

// Microseconds between the starts of the last two steps (delta_time).
int64_t Game_DeltaTime();
void Game_SetLastStepStart(int64_t micros);
// Frames drawn since the run started.
int64_t Game_FrameCount();
void Game_SetFrameCount(int64_t count);
