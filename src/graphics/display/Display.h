#pragma once
// The display: the device, the swap chain (our back buffer and, with a window, the copy to
// it), presentation with frame pacing, device-loss recovery and the display facts the
// rest of the runner reads. Main thread only.
#include <cstdint>

struct HostWindow;
class IGraphicsDevice;

// DisplayFlags bits.
enum DisplayFlagBits : uint32_t {
  kDisplayFullScreen = 1u << 0,
  kDisplayVSync = 1u << 1,
  kDisplayInterpolate = 1u << 3,
  kDisplayKeepAspect = 1u << 4,
  kDisplayShowOnce = 1u << 14,
};

// Which device Display_CreateDevice makes: OpenGL (in the window, or headless over EGL when
// there is none) or the null device.
enum class DisplayDeviceChoice { kOpenGL, kNull };
void Display_SetDeviceChoice(DisplayDeviceChoice choice);
// Test and bench support: `wrap` is put around every device made from now on, taking it
// over, so that the calls reaching the device can be watched (see ForwardingGraphicsDevice).
// A device in use stays bare: what was made on it (frozen vertex buffers) belongs to that
// device. Null makes later devices bare again.
using DisplayDeviceWrapper = IGraphicsDevice* (*)(IGraphicsDevice* device);
void Display_SetDeviceWrapper(DisplayDeviceWrapper wrap);

// `window` may be null: then the device is headless. False when no device could be made.
bool Display_Init(HostWindow* window, int width, int height, uint32_t flags);
void Display_Shutdown();
void Display_CreateDevice();
void Display_CreateSwapChain(HostWindow* window, int width, int height, uint32_t flags);
void Display_RecreateDevice();
void Display_BeginFrame();
void Display_EndFrame();
// True when no vertical blank was waited for.
bool Display_WaitForFrame();
// The pacing's clock: the microsecond clock, and its sleeps, unless a test drives a clock of
// its own: then `micros` is the time, and every pacing wait (the null device's blank waits
// among them) adds its length to it at once instead of sleeping. Null: the microsecond clock.
void Display_DriveClock(int64_t* micros);
int64_t Display_Now();
void Display_Wait(int64_t micros, bool spin);
bool Display_Present();

IGraphicsDevice* Display_GetDevice();
bool Display_IsDeviceReady();
bool Display_IsInFrame();
bool Display_IsResizing();
int Display_GetSwapChainWidth();
int Display_GetSwapChainHeight();
uint32_t Display_GetFlags();
HostWindow* Display_GetWindow();

void Display_SetVSync(bool on);
bool Display_GetVSync();
// Stored when non-zero and sharing a bit with the supported mask, else 0.
void Display_SetMultisample(int count);
int Display_GetMultisample();
unsigned Display_GetMultisampleMask();
bool Display_GetInterpolation();
bool Display_GetKeepAspect();

int Display_GetWidth();
int Display_GetHeight();
void Display_GetMonitorSize(int* width, int* height);
// A display size fixed from outside (the runner's -displaysize) that every back end reports;
// 0 by 0 measures the display again.
void Display_SetFixedSize(int width, int height);

// Pacing inputs other parts own (frame rate, pacing interval, timing method, reset
// countdown) and its outputs (refresh and composition rate, wait and present times).
void Display_SetTargetFrameRate(int framesPerSecond);
int Display_GetTargetFrameRate();
void Display_SetPacingInterval(int interval);
void Display_SetTimingMethod(bool on);
void Display_SetResetCountdown(int countdown);
int Display_GetResetCountdown();
float Display_GetRefreshRate();
float Display_GetCompositionRate();
void Display_SetRefreshRate(float hz);
int64_t Display_GetWaitTime();
int64_t Display_GetPresentTimeWithoutWait();
// Sleep-based timing after vertical-blank waits failed, and the late waits in the ring.
bool Display_GetSleepFallback();
int Display_GetLateCount();
int Display_GetLastSyncInterval();
// Set again when the runner restarts a game.
void Display_SetFirstPresent();

// The full-screen state the next swap chain takes (the mode logic sets it), and whether the
// window really is full screen.
void Display_SetFullscreenWanted(bool on);
bool Display_GetFullscreenWanted();
bool Display_GetFullscreenActive();
void Display_ClearSleepFallback();
