/*
 * Owns the graphics device and its back buffer, keeps both alive through resizes and device
 * losses, and paces the presentation of frames. Display_Init makes the device, then the swap
 * chain, then the objects that live on the device; Display_Shutdown and Display_RecreateDevice
 * take them down in reverse. A frame runs from Display_BeginFrame through Display_EndFrame to
 * Display_Present, which waits for the frame's due time, presents, and replaces a lost device on
 * the spot. The functions share the state in g, while the fixed size and the driven clock are kept
 * apart from it. Times are in microseconds.
 */
#include "graphics/display/Display.h"

#include "graphics/GraphicsDevice.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/GraphicsLog.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/texture/DeviceTexture.h"
#include "os/HostWindow.h"
#include "os/Timing.h"

#include <algorithm>
#include <cmath>

namespace {

// One slot stays empty to tell a full ring from an empty one, so at most 59 durations are held.
constexpr int kRingSize = 60;

// A last or previous of -1 means that no frame has been timed yet. Display_Init puts a fresh one
// in place, so no timing carries over from an earlier display.
struct FramePacing {
  int64_t last = -1;
  int64_t previous = -1;
  // How far the frames run ahead of schedule (positive) or behind it (negative).
  // Display_WaitForFrame adds it to the next wait, so that small errors even out instead of piling
  // up.
  int64_t carried = 0;
  int64_t ring[kRingSize] = {};
  int writeIndex = 0;
  int readIndex = 0;
  int lateCount = 0;
  bool sleepFallback = false;
  // Starts at -2, so the first present that gets another monitor index counts as a change of
  // monitor.
  int lastMonitor = -2;
  int64_t waitTime = 0;
  int64_t presentWithoutWait = 0;
};

struct DisplayState {
  DisplayDeviceChoice choice = DisplayDeviceChoice::kOpenGL;
  IGraphicsDevice* device = nullptr;
  DisplayDeviceWrapper wrap = nullptr;
  HostWindow* window = nullptr;
  int swapWidth = 0;
  int swapHeight = 0;
  uint32_t flags = 0;
  bool swapChain = false;
  bool deviceReady = false;
  bool deviceLost = false;
  bool resizing = false;
  bool inFrame = false;
  bool firstPresent = true;
  bool vsync = true;
  int multisample = 0;
  unsigned multisampleMask = 0;
  bool interpolate = false;
  bool keepAspect = false;
  bool fullscreenWanted = false;
  bool fullscreenActive = false;
  int windowedWidth = 0;
  int windowedHeight = 0;
  int displayWidth = 0;
  int displayHeight = 0;
  int targetFrameRate = 60;
  int pacingInterval = 1;
  bool timingMethod = false;
  int resetCountdown = 0;
  float refreshRate = 60.0f;
  float compositionRate = 60.0f;
  // The interval last handed to the device's Present; -1 until there was one.
  int lastInterval = -1;
  FramePacing pacing;
};

DisplayState g;
int g_fixedWidth = 0, g_fixedHeight = 0;  // outlive the display state: set once per pass
int64_t* g_drivenClock = nullptr;         // a test's clock; outlives the display state too

// The durations may stay in the ring: slots are read only between readIndex and writeIndex, and
// those are written again before they are reached.
void ClearRing() {
  g.pacing.writeIndex = g.pacing.readIndex = 0;
  g.pacing.lateCount = 0;
}

// Needs a device. The states are marked dirty because a new device holds none of the state set on
// an earlier one, and deviceReady turns true last, when everything is in place.
void CreateDeviceObjects() {
  Texture_CreateDefaults();
  if (auto create = Graphics_Hooks().createDeviceObjects) create();
  if (auto dirty = Graphics_Hooks().markStatesDirty) dirty();
  g.deviceReady = true;
}

// Everything made on the device goes, in the order the owners expect.
void ReleaseDeviceObjects() {
  // Unbound first, so that the device does not still refer to surfaces freed below.
  if (g.device) {
    GpuTexture* none[4] = {};
    g.device->SetRenderTargets(none, nullptr);
  }
  if (auto flush = Graphics_Hooks().flushBatch) flush();
  if (auto surfaces = Graphics_Hooks().freeAllSurfaces) surfaces();
  if (auto release = Graphics_Hooks().releaseDeviceObjects) release();
  Texture_FreeDefaults();
  if (auto table = Graphics_Hooks().releaseTextureTable) table();
  DeviceTexture_ReleaseAllResources();
  g.deviceReady = false;
}

// The owners must have let go of their objects before, through ReleaseDeviceObjects. Clearing
// swapChain makes the next Display_CreateSwapChain take its first-time path, which measures the
// monitor again.
void DestroyDevice() {
  delete g.device;
  g.device = nullptr;
  g.swapChain = false;
}

}  // namespace

void Display_SetDeviceChoice(DisplayDeviceChoice choice) { g.choice = choice; }

// Does nothing more when a device exists, so a new choice or wrapper waits for the next one. The
// OpenGL device is made from g.window, which therefore has to be set before this call.
void Display_CreateDevice() {
  g.deviceLost = false;
  if (g.device) return;
  if (g.choice == DisplayDeviceChoice::kNull) {
    g.device = NullDevice_Create();
    if (g.device) Graphics_Log("Graphics: Using null device\n");
  } else {
    g.device = GLDevice_Create(g.window);
  }
  if (g.device && g.wrap) g.device = g.wrap(g.device);
}

void Display_SetDeviceWrapper(DisplayDeviceWrapper wrap) { g.wrap = wrap; }

// Resizes the back buffer if there is one and makes it otherwise. Size and flags are stored even
// without a device, and Display_RecreateDevice passes them in again. A size below 1 becomes 1.
void Display_CreateSwapChain(HostWindow* window, int width, int height, uint32_t flags) {
  g.window = window;
  g.swapWidth = std::max(width, 1);
  g.swapHeight = std::max(height, 1);
  g.flags = flags;
  if (!g.device) return;
  GpuTexture* none[4] = {};
  if (g.swapChain) {
    Graphics_Log("Resizing swap chain...\n");
    // Raised for the length of the resize, so that code reached from inside it can ask
    // Display_IsResizing.
    g.resizing = true;
    g.device->SetRenderTargets(none, nullptr);
    g.device->ResizeBackBuffer(g.swapWidth, g.swapHeight);
    if (g.window) {
      if (g.fullscreenWanted) {
        g.fullscreenActive = HostWindow_SetFullscreen(g.window, true);
        if (!g.fullscreenActive)
          Graphics_Log("Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n");
      } else {
        HostWindow_SetFullscreen(g.window, false);
        g.fullscreenActive = false;
      }
    }
    g.resizing = false;
  } else {
    g.device->SetRenderTargets(none, nullptr);
    g.device->Finish();
    int w = 0, h = 0;
    if (g.window && HostWindow_GetMonitorSize(g.window, &w, &h)) {
      g.displayWidth = w;
      g.displayHeight = h;
    } else {
      // No output to measure: the display is as large as what we show.
      g.displayWidth = g.swapWidth;
      g.displayHeight = g.swapHeight;
    }
    // On failure swapChain stays false, so a later call starts again from the first-time path.
    if (!g.device->ResizeBackBuffer(g.swapWidth, g.swapHeight)) return;
    g.swapChain = true;
    if (g.window && g.fullscreenWanted) {
      g.fullscreenActive = HostWindow_SetFullscreen(g.window, true);
      if (!g.fullscreenActive)
        Graphics_Log("Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n");
    }
  }
  // Both paths end with no targets bound, a viewport over the whole back buffer and an opaque
  // black picture, so nothing from before the change shows.
  g.device->SetRenderTargets(none, nullptr);
  const GpuRect full = {0, 0, g.swapWidth, g.swapHeight};
  g.device->SetViewport(full);
  const float black[4] = {0, 0, 0, 1};
  g.device->Clear(kGpuClearColour, black, 1.0f, 0, nullptr);
}

bool Display_Init(HostWindow* window, int width, int height, uint32_t flags) {
  g.window = window;
  g.fullscreenWanted = (flags & kDisplayFullScreen) != 0;
  if (g.fullscreenWanted) {
    int w = 0, h = 0;
    // Kept before width and height are overwritten with the monitor's size.
    g.windowedWidth = width;
    g.windowedHeight = height;
    if (window && HostWindow_GetMonitorSize(window, &w, &h)) {
      width = w;
      height = h;
    }
    g.fullscreenActive = true;
  } else {
    g.fullscreenActive = false;
  }
  g.multisample = 0;
  g.vsync = (flags & kDisplayVSync) != 0;
  g.pacing = FramePacing{};
  g.lastInterval = -1;
  // The device has to come first: Display_CreateSwapChain returns early without one.
  Display_CreateDevice();
  Display_CreateSwapChain(window, width, height, flags);
  // The device names its own failure; a back buffer it cannot make is said here.
  if (g.device && !g.swapChain)
    Graphics_Log("Graphics: the back buffer of %d x %d could not be made\n", g.swapWidth, g.swapHeight);
  if (g.device) CreateDeviceObjects();
  g.interpolate = (flags & kDisplayInterpolate) != 0;
  g.keepAspect = (flags & kDisplayKeepAspect) != 0;
  // Each bit stands for the sample count of its own value, so a mask of 2 + 4 + 8 allows 2, 4 and
  // 8 samples. Other bits are dropped.
  g.multisampleMask = g.device ? g.device->MultisampleMask() & (2u | 4u | 8u | 16u) : 0;
  // A device alone is not enough: without a back buffer the answer is false, although the device
  // and its objects exist until Display_Shutdown.
  return g.device != nullptr && g.swapChain;
}

void Display_Shutdown() {
  if (g.device) {
    ReleaseDeviceObjects();
    RenderTarget_Reset();
    DestroyDevice();
    g.inFrame = false;
  }
  // The runner destroys the window next; nothing may reach it through the display after that.
  g.window = nullptr;
  // A reset asked for and not yet made ends with this game: the next would free its surfaces.
  g.resetCountdown = 0;
  // So does the device choice: a counted run's null device is not the next display's.
  g.choice = DisplayDeviceChoice::kOpenGL;
}

// Builds the display again from the stored window, size and flags. The order matters: objects go
// before their device, and the render targets are applied last because Display_CreateSwapChain
// leaves none bound.
void Display_RecreateDevice() {
  Graphics_Log("Graphics: device lost, creating it again\n");
  ReleaseDeviceObjects();
  DestroyDevice();
  Display_CreateDevice();
  Display_CreateSwapChain(g.window, g.swapWidth, g.swapHeight, g.flags);
  if (g.device) {
    CreateDeviceObjects();
    RenderTarget_Apply();
    g.multisampleMask = g.device->MultisampleMask() & (2u | 4u | 8u | 16u);
  }
}

// A second call within a frame does nothing, so the screen target is not bound over a target
// chosen since.
void Display_BeginFrame() {
  if (g.inFrame || !g.device) return;
  Texture_BindStages();
  RenderTarget_Set(0, Texture_GetScreenTarget());
  g.inFrame = true;
  if (auto overlay = Graphics_Hooks().overlayBeginFrame) overlay();
}

void Display_EndFrame() {
  if (!g.inFrame) return;
  // Runs before the flush, so that whatever the overlay adds to the batch still goes out with this
  // frame.
  if (auto overlay = Graphics_Hooks().overlayEndFrame) overlay();
  if (g.device) {
    if (auto flush = Graphics_Hooks().flushBatch) flush();
    if (auto stats = Graphics_Hooks().endFrameStats) stats();
    g.inFrame = false;
  }
}

// The pointer is kept, not the value, so the variable must live until another call replaces it.
void Display_DriveClock(int64_t* micros) { g_drivenClock = micros; }

int64_t Display_Now() { return g_drivenClock ? *g_drivenClock : Timing_GetTime(); }

void Display_Wait(int64_t micros, bool spin) {
  if (!g_drivenClock) {
    Timing_Wait(micros, spin);
  } else if (micros > 0) {
    *g_drivenClock += micros;
  }
}

// Sleeps through most of the frame's remaining time, then lets the vertical blank end the wait. A
// frame that is already late, or a pacing interval below 1, skips both. The schedule is brought up
// to date on every path.
bool Display_WaitForFrame() {
  FramePacing& p = g.pacing;
  // Still -1 on the first call, which keeps the carried time from being worked out against a frame
  // that never was.
  p.previous = p.last;
  const int64_t now = Display_Now();
  if (p.last == -1) p.last = now;
  const int rate = g.targetFrameRate > 0 ? g.targetFrameRate : 60;
  const int64_t frameTime = 1000000 / rate;
  // The fallback to 60 keeps the division below from meeting zero and the bounds of the last clamp
  // in order.
  const float refresh = g.refreshRate > 0.0f ? g.refreshRate : 60.0f;
  const int64_t period = static_cast<int64_t>(1000000.0f / refresh);
  bool result = true;
  if (g.resetCountdown == 1) {
    result = false;
  } else if (g.pacingInterval < 1) {
    result = true;
  } else if (now - p.last - p.carried >= frameTime) {
    result = true;  // late: no waiting
  } else {
    // Stops 1500 microseconds short of the due time and leaves the rest to the blank. At 60 frames
    // per second, with 4000 gone and nothing carried: 16666 - 1500 - 4000 = 11166. With 15500 gone
    // the sum is -334, which the clamp turns into 0.
    float budget = static_cast<float>(frameTime) - 1500.0f - static_cast<float>(now - p.last) +
                   static_cast<float>(p.carried);
    budget = std::clamp(budget, 0.0f, 1000000.0f);
    int64_t left = static_cast<int64_t>(budget);
    // The spare time is offered for freeing queued objects first; the hook answers how much of it
    // is left to wait.
    if (auto release = Graphics_Hooks().releaseQueuedObjects) left = release(left);
    Display_Wait(left, true);
    if (!g.device || !g.device->HasOutput()) {
      Graphics_Log("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
      p.sleepFallback = true;
      ClearRing();
      result = false;
    } else {
      const int64_t start = Display_Now();
      g.device->WaitForVBlank(refresh);
      const int64_t duration = Display_Now() - start;
      // At 60 Hz the period is 16666, so a wait counts as late above 18332.
      const int64_t lateLimit = static_cast<int64_t>(1.1 * static_cast<double>(period));
      const int next = (p.writeIndex + 1) % kRingSize;
      // The ring is full: the oldest duration leaves, and its late mark with it, so lateCount
      // always matches what the ring holds.
      if (next == p.readIndex) {
        if (p.ring[p.readIndex] > lateLimit) --p.lateCount;
        p.readIndex = (p.readIndex + 1) % kRingSize;
      }
      p.ring[p.writeIndex] = duration;
      if (duration > lateLimit) ++p.lateCount;
      p.writeIndex = next;
      // Ten late waits among the last 59 end the waiting for blanks; from then on Display_Present
      // goes by the vsync setting.
      if (p.lateCount >= 10) {
        Graphics_Log("Vsync wait times out of bounds - reverting to sleep based timing\n");
        p.sleepFallback = true;
        ClearRing();
      }
      result = false;
    }
  }
  p.last = Display_Now();
  if (p.previous != -1) {
    // A 60 fps frame that took 17000 gives 0 + 0 - 17000 + 16666 = -334, so the next wait is that
    // much shorter. The limit of one refresh period keeps a long stall from being made up by a run
    // of hurried frames.
    p.carried = std::clamp(p.previous + p.carried - p.last + frameTime, -period, period);
  }
  return result;
}

// Copies the screen target to the back buffer and presents it, unless the reset countdown stands
// at 1. The wait is timed separately, so that presentWithoutWait tells what the work itself cost.
bool Display_Present() {
  if (g.firstPresent) {
    if (g.window) {
      const int times = (g.flags & kDisplayShowOnce) ? 1 : 10;
      for (int i = 0; i < times; ++i) {
        HostWindow_Show(g.window);
        HostWindow_PumpEvents();
      }
    }
    g.firstPresent = false;
  }
  const int64_t start = Display_Now();
  Graphics_BlitScreenTarget();
  // Zeroed each time, so a present that does not wait reports 0 and not the previous wait.
  g.pacing.waitTime = 0;
  if (g.resetCountdown != 1 && g.device) {
    int interval;
    if (!g.timingMethod && !g.pacing.sleepFallback) {
      const int64_t waitStart = Display_Now();
      const bool noBlank = Display_WaitForFrame();
      g.pacing.waitTime = Display_Now() - waitStart;
      // The interval is 0 only if no blank was waited for and the pacing interval is 0; a late
      // frame is still presented with 1.
      interval = !noBlank ? 1 : (g.pacingInterval != 0 ? 1 : 0);
    } else {
      interval = g.vsync ? 1 : 0;
    }
    g.lastInterval = interval;
    g.device->Present(interval);
    // Replaces g.device, so a pointer taken from Display_GetDevice before a present may be dead
    // after it.
    if (g.device->CheckLost()) Display_RecreateDevice();
  }
  g.pacing.presentWithoutWait = Display_Now() - start - g.pacing.waitTime;
  if (g.window) {
    const int monitor = HostWindow_GetMonitor(g.window);
    // A rate of 0 or less means unknown here and leaves the last known rates standing.
    const int hz = HostWindow_GetRefreshRate(g.window);
    // The compositor runs at the monitor's rate; that is its timing here.
    if (hz > 0) g.compositionRate = g.refreshRate = static_cast<float>(hz);
    if (monitor != g.pacing.lastMonitor) {
      g.pacing.lastMonitor = monitor;
      // Blank waits that failed on one monitor may work on another, so a change of monitor gives
      // them a new chance with an empty ring.
      g.pacing.sleepFallback = false;
      ClearRing();
    }
    if (hz > 0) {
      const float f = static_cast<float>(hz);
      if (std::max(f / g.refreshRate, g.refreshRate / f) > 1.01f) g.refreshRate = f;
    }
    if (!(g.compositionRate > g.refreshRate)) g.refreshRate = g.compositionRate;
  }
  return true;
}

IGraphicsDevice* Display_GetDevice() { return g.device; }
bool Display_IsDeviceReady() { return g.deviceReady; }
bool Display_IsInFrame() { return g.inFrame; }
bool Display_IsResizing() { return g.resizing; }
int Display_GetSwapChainWidth() { return g.swapWidth; }
int Display_GetSwapChainHeight() { return g.swapHeight; }
uint32_t Display_GetFlags() { return g.flags; }
HostWindow* Display_GetWindow() { return g.window; }

void Display_SetVSync(bool on) { g.vsync = on; }
bool Display_GetVSync() { return g.vsync; }
void Display_SetMultisample(int count) {
  // With a mask of 14, a count of 4 is stored and 16 becomes 0.
  g.multisample = (count > 0 && (static_cast<unsigned>(count) & g.multisampleMask) != 0) ? count : 0;
}
int Display_GetMultisample() { return g.multisample; }
unsigned Display_GetMultisampleMask() { return g.multisampleMask; }
bool Display_GetInterpolation() { return g.interpolate; }
bool Display_GetKeepAspect() { return g.keepAspect; }

// Both sides must be positive, or both are cleared; Display_GetMonitorSize relies on that when it
// tests the width alone.
void Display_SetFixedSize(int width, int height) {
  const bool fixed = width > 0 && height > 0;
  g_fixedWidth = fixed ? width : 0;
  g_fixedHeight = fixed ? height : 0;
}
// The display size is measured when the swap chain is first made, not on a resize;
// Display_GetMonitorSize asks the window afresh.
int Display_GetWidth() { return g_fixedWidth > 0 ? g_fixedWidth : g.displayWidth; }
int Display_GetHeight() { return g_fixedHeight > 0 ? g_fixedHeight : g.displayHeight; }
// A fixed size wins, then the window's monitor, then the stored display size. Either pointer may
// be null.
void Display_GetMonitorSize(int* width, int* height) {
  int w = g_fixedWidth, h = g_fixedHeight;
  if (w <= 0 && !(g.window && HostWindow_GetMonitorSize(g.window, &w, &h))) {
    w = g.displayWidth;
    h = g.displayHeight;
  }
  if (width) *width = w;
  if (height) *height = h;
}

// Stored unchecked; Display_WaitForFrame takes 0 or less as 60.
void Display_SetTargetFrameRate(int framesPerSecond) { g.targetFrameRate = framesPerSecond; }
int Display_GetTargetFrameRate() { return g.targetFrameRate; }
void Display_SetPacingInterval(int interval) { g.pacingInterval = interval; }
// When on, Display_Present skips Display_WaitForFrame and lets the vsync setting alone decide the
// interval.
void Display_SetTimingMethod(bool on) { g.timingMethod = on; }
void Display_SetResetCountdown(int countdown) { g.resetCountdown = countdown; }
int Display_GetResetCountdown() { return g.resetCountdown; }
float Display_GetRefreshRate() { return g.refreshRate; }
float Display_GetCompositionRate() { return g.compositionRate; }
// Holds until a present finds a monitor rate above 0 for the window, which replaces it.
void Display_SetRefreshRate(float hz) {
  if (hz > 0.0f) g.refreshRate = hz;
}
int64_t Display_GetWaitTime() { return g.pacing.waitTime; }
int64_t Display_GetPresentTimeWithoutWait() { return g.pacing.presentWithoutWait; }
bool Display_GetSleepFallback() { return g.pacing.sleepFallback; }
int Display_GetLateCount() { return g.pacing.lateCount; }
int Display_GetLastSyncInterval() { return g.lastInterval; }
void Display_SetFirstPresent() { g.firstPresent = true; }

void Display_SetFullscreenWanted(bool on) { g.fullscreenWanted = on; }
bool Display_GetFullscreenWanted() { return g.fullscreenWanted; }
bool Display_GetFullscreenActive() { return g.fullscreenActive; }
void Display_ClearSleepFallback() { g.pacing.sleepFallback = false; }
