#pragma once
// The library's two clocks, in nanoseconds of one monotonic counter: the time of the last
// mixed block (written by the mixer) and the stamp of the engine's current frame.
#include <cstdint>

int64_t AudioClock_Now();
// A clock in place of the monotonic counter (null: the counter again), for outputs that the
// game pulls frame by frame: every audio time then follows the game's frames.
using AudioClockSource = int64_t (*)();
void AudioClock_SetSource(AudioClockSource source);
int64_t AudioClock_LastMixTime();
void AudioClock_SetLastMixTime(int64_t ns);
int64_t AudioClock_FrameStamp();
void AudioClock_SetFrameStamp(int64_t ns);
