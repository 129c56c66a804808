#pragma once
// The microsecond clock and the frame sleep. Times are signed 64-bit microseconds since
// the clock's start-up reference.
#include <cstdint>

// Takes the start-up reference; later times count from here. The first clock read takes
// it on its own when this has not run yet.
void Timing_Init();
int64_t Timing_GetTime();
// The raw counter value (nanoseconds of the monotonic clock) taken as the reference.
int64_t Timing_GetStartCounter();

// Waits `micros` (at most 3 s; nothing when 0 or less). With `spin` the coarse sleep ends
// one sleep margin early and the rest is spent pumping messages until the time is up.
void Timing_Sleep(int64_t micros, bool spin);
void Timing_Wait(int64_t micros, bool spin);

// Sleep margin in milliseconds (default 10).
int Timing_GetSleepMargin();
void Timing_SetSleepMargin(int milliseconds);

// The message pump run while spinning; none by default (then the wait only reads the clock).
using TimingPumpFunction = void (*)();
void Timing_SetMessagePump(TimingPumpFunction pump);

// The clock the game reads (current_time, get_timer, delta_time, time sources): the
// microsecond clock, or with the fixed clock on, whole frames counted from 0 so that a run
// sees the same times however fast the machine is.
void GameClock_SetFixed(bool on);
bool GameClock_IsFixed();
// Advances the fixed clock by one frame at `framesPerSecond` (fractions carry to later frames).
void GameClock_AdvanceFrame(double framesPerSecond);
int64_t GameClock_Now();
