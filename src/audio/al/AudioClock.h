#pragma once
// The library's two clocks, in nanoseconds of one monotonic counter: the time of the last
// mixed block (written by the mixer) and the stamp of the engine's current frame.
#include <cstdint>

int64_t AudioClock_Now();
int64_t AudioClock_LastMixTime();
void AudioClock_SetLastMixTime(int64_t ns);
int64_t AudioClock_FrameStamp();
void AudioClock_SetFrameStamp(int64_t ns);
