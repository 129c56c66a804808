#pragma once
// The main loop's tick: the frame timer, the wait that paces the frame (vertical blanks when
// the refresh rate is a small whole multiple of the frame rate, else sleeping with the sleep
// margin), frames per second, and the frame itself under "g_pBufferMutex". Main thread only.
#include <cstdint>

struct Mutex;

// The buffer lock, made on first use; native extensions take it between frames.
extern Mutex* g_pBufferMutex;
void BufferMutex_Create();
// Frames that hold the buffer lock now (0 between ticks, also after an exception).
int BufferLock_HeldCount();

// The running flag: on while the main loop should go on.
bool Runner_IsRunning();
void Runner_SetRunning(bool on);

struct FrameTimer {
  int64_t total = 0;
  int64_t last = 0;
  bool paused = false;
  double rate = 0;
  int64_t delta = 0;
};
double FrameTimer_GetFps(const FrameTimer& t);
void FrameTimer_Reset(FrameTimer& t);
void FrameTimer_SetRate(FrameTimer& t, double rate);
void FrameTimer_Tick(FrameTimer& t);
// The timer that drives the game speed in the newer data format.
FrameTimer& Game_SpeedTimer();

// How one frame is paced.
struct FramePacing {
  int32_t swapInterval;
  int64_t wait;  // microseconds left to sleep
};
// wait: the sleep the frame needs; `fromRate`: the target came from a rate or a room.
FramePacing MainLoop_ComputePacing(float refreshRate, int32_t target, bool fromRate, bool vsyncOn,
                                   bool sleepOnly, bool vsyncUnavailable, int64_t wait);

// What the tick needs to know of the game; set at run start.
void MainLoop_SetNewFormat(bool newFormat);
// The current room's speed for the older data format (0: no room).
void MainLoop_SetRoomSpeedQuery(int32_t (*roomSpeed)());
void MainLoop_SetTimingEnabled(bool on);    // the debugger turns waiting off
void MainLoop_SetSleepOnly(bool on);        // display_set_timing_method
// After `frames` frames the game ends as a game end would (-1: never).
void MainLoop_SetFrameLimit(int32_t frames);
// Frame start and second start to now, fps and frame count 0.
void MainLoop_ResetTiming();
int32_t MainLoop_Fps();
int32_t MainLoop_TargetFrameRate();
int64_t MainLoop_TickCount();
// The frame of this run being run, from 1: a frame that changes room counts, as `-frames` counts
// it, though the game's own frame count skips it.
int64_t MainLoop_RunFrame();

// Deletes pooled freed objects until `budgetMicros` is used up (the clock is read after every
// eight); returns the time left of the budget.
int64_t ObjectPools_Trim(int64_t budgetMicros);

// One iteration of the main loop; an exception escaping it is reported as unhandled.
int32_t MainLoop_Tick();
// The same, letting exceptions out (the buffer lock is released first).
int32_t MainLoop_TickUnguarded();
// Acts on the pending room value; true when the main loop must end.
bool Game_HandleRoomChange();
