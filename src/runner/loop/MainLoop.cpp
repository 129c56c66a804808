#include "runner/loop/MainLoop.h"

#include <cmath>

#include "animation/TimeSource.h"
#include "drawing/DrawBuiltins.h"
#include "graphics/display/Display.h"
#include "graphics/display/DisplayModes.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/texture/TextureLoadManager.h"
#include "input/overlay/DebugOverlay.h"
#include "library/buffer/BufferTable.h"
#include "os/Mutex.h"
#include "os/Timing.h"
#include "runner/rooms/CRoom.h"
#include "runner/loop/FrameWatchdog.h"
#include "runner/loop/GameStep.h"
#include "runner/loop/StageProfile.h"
#include "script/Debugger.h"
#include "script/Profiler.h"
#include "runner/Runner.h"
#include "runtime/JobManager.h"
#include "runtime/objects/ZQObject.h"
#include "runtime/memory/StringArena.h"
#include "script/ScriptException.h"

Mutex* g_pBufferMutex = nullptr;

namespace {

bool g_running = false;
int g_held = 0;
FrameTimer g_speedTimer;
bool g_newFormat = true;
int32_t (*g_roomSpeed)() = nullptr;
bool g_timing = true;
bool g_sleepOnly = false;
int32_t g_frameLimit = -1;
int32_t g_framesRun = 0;
int64_t g_runFrame = 0;  // the frames this run has begun, numbered as captures are
int64_t g_lastTick = 0, g_frameStart = 0, g_secondStart = 0;
int32_t g_framesThisSecond = 0, g_fps = 0, g_target = 60;
int64_t g_tickCount = 0;

// Holds the buffer lock for a frame; an exception leaving the scope releases it.
class BufferLock {
 public:
  BufferLock() {
    BufferMutex_Create();
    Mutex_Lock(g_pBufferMutex);
    m_taken = true;
    ++g_held;
  }
  ~BufferLock() { Release(); }
  BufferLock(const BufferLock&) = delete;
  BufferLock& operator=(const BufferLock&) = delete;
  void Release() {
    if (!m_taken) return;
    m_taken = false;
    --g_held;
    Mutex_Unlock(g_pBufferMutex);
  }

 private:
  bool m_taken = false;
};

// The target and whether it came from a rate or a room speed.
int32_t TargetFrameRate(bool* fromRate) {
  *fromRate = true;
  if (g_newFormat) {
    if (g_speedTimer.rate > 0) return static_cast<int32_t>(FrameTimer_GetFps(g_speedTimer));
    *fromRate = false;
    return 60;
  }
  int32_t speed = g_roomSpeed ? g_roomSpeed() : 0;
  if (!g_roomSpeed || Room_CurrentIndex() < 0) {
    *fromRate = false;
    return 60;
  }
  return speed < 1 ? 1 : speed;
}

// The frame's work under the watchdog (the frame numbers count from 1, as captures do).
struct FrameWatch {
  explicit FrameWatch(int64_t frame) { FrameWatchdog_FrameBegin(frame); }
  ~FrameWatch() { FrameWatchdog_FrameEnd(); }
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;
};

void TickDebugger() {
  const ProfilerStageScope profile(kProfileTickDebugger);
  Debug_Tick();
}

}  // namespace

// One "g_pBufferMutex" for the whole runner: the buffer table's, which extensions take too.
void BufferMutex_Create() {
  if (!g_pBufferMutex) {
    BufferTable_Init();
    g_pBufferMutex = BufferTable_BufferMutex();
  }
}
int BufferLock_HeldCount() { return g_held; }

bool Runner_IsRunning() { return g_running; }
void Runner_SetRunning(bool on) { g_running = on; }

double FrameTimer_GetFps(const FrameTimer& t) {
  if (t.rate > 0) return t.rate;
  if (t.delta <= 0) return 30;
  return 1000000.0 / static_cast<double>(t.delta);
}

void FrameTimer_Reset(FrameTimer& t) {
  t.total = 0;
  t.last = t.rate > 0 ? Timing_GetTime() : 0;
  t.delta = 0;
  t.paused = false;
}

void FrameTimer_SetRate(FrameTimer& t, double rate) {
  t.rate = rate;
  FrameTimer_Reset(t);
}

void FrameTimer_Tick(FrameTimer& t) {
  const int64_t next = t.rate > 0 ? t.last + static_cast<int64_t>(1000000.0 / t.rate) : Timing_GetTime();
  t.delta = next - t.last;
  t.last = next;
  if (!t.paused) t.total += t.delta;
}

FrameTimer& Game_SpeedTimer() { return g_speedTimer; }

FramePacing MainLoop_ComputePacing(float refreshRate, int32_t target, bool fromRate, bool vsyncOn,
                                   bool sleepOnly, bool vsyncUnavailable, int64_t wait) {
  FramePacing p{vsyncOn ? 1 : 0, wait};
  if (sleepOnly || vsyncUnavailable) {
    p.swapInterval = -1;  // left as it was
    return p;
  }
  if (fromRate && target > 0) {
    const float ratio = refreshRate / static_cast<float>(target);
    // Nearest whole number, ties to the lower.
    float n = std::floor(ratio);
    if (ratio - n > 0.5f) n += 1;
    if (std::fabs(ratio - n) < 0.1f && n < 5) {
      if (static_cast<int32_t>(n) > p.swapInterval) p.swapInterval = static_cast<int32_t>(n);
      p.wait = 0;
    }
  }
  return p;
}

void MainLoop_SetNewFormat(bool newFormat) { g_newFormat = newFormat; }
void MainLoop_SetRoomSpeedQuery(int32_t (*roomSpeed)()) { g_roomSpeed = roomSpeed; }
void MainLoop_SetTimingEnabled(bool on) { g_timing = on; }
void MainLoop_SetSleepOnly(bool on) { g_sleepOnly = on; }
void MainLoop_SetFrameLimit(int32_t frames) {
  g_frameLimit = frames;
  g_framesRun = 0;
  g_runFrame = 0;
}

void MainLoop_ResetTiming() {
  const int64_t now = Timing_GetTime();
  g_frameStart = now;
  g_secondStart = now;
  g_lastTick = now;
  g_fps = 0;
  g_framesThisSecond = 0;
}

int32_t MainLoop_Fps() { return g_fps; }
int32_t MainLoop_TargetFrameRate() { return g_target; }
int64_t MainLoop_TickCount() { return g_tickCount; }
int64_t MainLoop_RunFrame() { return g_runFrame; }

int64_t ObjectPools_Trim(int64_t budgetMicros) {
  struct Budget {
    int64_t start, budget;
  } b{Timing_GetTime(), budgetMicros};
  ObjectPools_FreeSome([](void* user) {
    const auto* p = static_cast<const Budget*>(user);
    return Timing_GetTime() - p->start >= p->budget;
  }, &b);
  const int64_t left = budgetMicros - (Timing_GetTime() - b.start);
  return left > 0 ? left : 0;
}

namespace {
// A profiled frame waits for the device to finish what the frame submitted, so that the
// device's time is a section of its own and not spread over later frames' submits.
void FinishOnDevice() {
  IGraphicsDevice* device = Display_GetDevice();
  if (!device) return;
  const ProfilerStageScope profile(kProfileGpuFinish);
  device->Finish();
}
}  // namespace

int32_t MainLoop_TickUnguarded() {
  // Texts made for the last frame's calls are dead by now.
  StringArena_Reset();
  Profiler_FrameStart();
  const int64_t now = Timing_GetTime();
  g_lastTick = now;
  if (now < g_frameStart) g_frameStart = now;
  const bool fixedClock = GameClock_IsFixed();
  if (fixedClock) {
    bool unused = true;
    GameClock_AdvanceFrame(TargetFrameRate(&unused));
  }
  if (g_newFormat) FrameTimer_Tick(g_speedTimer);
  {
    const ProfilerStageScope profile(kProfileTimeSources);
    TimeSource_FrameTick();
  }
  bool fromRate = true;
  g_target = TargetFrameRate(&fromRate);
  Display_SetTargetFrameRate(g_target);
  float waitF = 1000000.0f / static_cast<float>(g_target) - static_cast<float>(g_lastTick - g_frameStart);
  if (Profiler_IsActive()) waitF -= static_cast<float>(Profiler_PreviousFrameOverhead());
  if (waitF < 0) waitF = 0;
  if (waitF > 1000000.0f) waitF = 1000000.0f;
  int64_t wait = static_cast<int64_t>(waitF);
  if (g_newFormat && g_speedTimer.rate <= 0) wait = 0;
  if (fixedClock) {
    Display_SetPacingInterval(0);  // as fast as the machine goes: no frame wait, no blank wait
    // Main-thread jobs still get the frame's worth of time they would have had in the wait.
    if (g_pJobManager) g_pJobManager->RunMainQueue(static_cast<int64_t>(1000000.0f / static_cast<float>(g_target)));
  } else if (g_timing) {
    const FramePacing p = MainLoop_ComputePacing(Display_GetRefreshRate(), g_target, fromRate, Display_GetVSync(),
                                                 g_sleepOnly, Display_GetSleepFallback(), wait);
    if (p.swapInterval >= 0) Display_SetPacingInterval(p.swapInterval);
    wait = p.wait;
    DebugSectionScope section(0xFF804040u, "TimingWait");
    const ProfilerStageScope profile(PROFILE_ROOM_SPEED_SYNC);
    if (g_pJobManager) wait = g_pJobManager->RunMainQueue(wait);
    // Freed structs wait in their pools until idle frame time deletes them.
    if (wait > 0) wait = ObjectPools_Trim(wait);
    Timing_Wait(wait, true);
  }
  if (!g_running) {
    Profiler_FrameEnd();
    return 60;
  }
  const int64_t frameNow = Timing_GetTime();
  g_frameStart = frameNow;
  if (frameNow < g_secondStart) g_secondStart = frameNow;
  if (frameNow / 1000000 > g_secondStart / 1000000) {
    g_fps = g_framesThisSecond;
    g_framesThisSecond = 0;
    g_secondStart = frameNow;
  }
  ++g_framesThisSecond;

  const FrameWatch watch(Game_FrameCount() + 1);
  BufferLock lock;
  {
    const ProfilerStageScope profile(kProfileSoundTick);
    Runner_AudioUpdate();
  }
  if (Debug_IsPaused()) {
    // The debugger holds the game: no step, but its requests are still answered.
    Profiler_FrameEnd();
    TickDebugger();
    lock.Release();
    ++g_tickCount;
    return g_target;
  }
  const int countdown = Display_GetResetCountdown();
  if (countdown > 1) {
    Display_SetResetCountdown(countdown - 1);
    Display_ApplyPendingWindowSize();
  } else if (countdown == 1) {
    Graphics_ResetDisplay();
    Display_SetResetCountdown(0);
  }
  ++g_runFrame;
  Start_Frame();
  TextureLoadManager::Update();
  Profiler_StepStart();
  Game_Step();
  Profiler_StepEnd();
  Runner_InputEndFrame();
  End_Frame(Game_PendingRoom() < 0 && Draw_GetDrawEventEnabled());
  if (Profiler_IsActive()) FinishOnDevice();
  Profiler_FrameEnd();
  // The frame limit ends the game like game_end, after a room change this frame asked for.
  const bool limitReached = g_frameLimit >= 0 && ++g_framesRun >= g_frameLimit;
  if (limitReached && Game_PendingRoom() == -1) Game_SetPendingRoom(-100);
  if (Game_HandleRoomChange()) return 60;
  if (limitReached) {
    Game_SetPendingRoom(-100);
    Game_HandleRoomChange();
    return 60;
  }
  TickDebugger();
  lock.Release();
  ++g_tickCount;
  bool unused = true;
  g_target = TargetFrameRate(&unused);
  return g_target;
}

int32_t MainLoop_Tick() {
  int32_t result = 60;
  Exception_Guard([&] { result = MainLoop_TickUnguarded(); });
  return result;
}
