#pragma once
// -watchdog <s>: a frame that runs longer than s seconds of wall time ends the process with
// exit code 3 and one line naming the frame, so a hung run cannot hold a test machine; so does
// the game's start (the data file, the game's preparation, the first room's start), watched
// from the watchdog's own start until its end is marked. A thread of its own watches, because
// a hung frame never comes back to say so; the exit waits for the line half a second at most,
// as an output nobody reads blocks it.
#include <cstdint>

// Starts watching, the game's start first (a limit of 0 or less stops it); the line and the exit
// are the default expiry, a test may give its own. The expiry's frame is 0 for the game's start.
using FrameWatchdogExpiry = void (*)(int64_t frame, double seconds);
void FrameWatchdog_Start(double seconds, FrameWatchdogExpiry expiry = nullptr);
void FrameWatchdog_Stop();
bool FrameWatchdog_IsOn();
// The main loop's frame, from the end of its wait to the end of its work.
void FrameWatchdog_FrameBegin(int64_t frame);
void FrameWatchdog_FrameEnd();
// The game's start is over (the first room has started): until frame 1 nothing is watched.
inline void FrameWatchdog_StartEnd() { FrameWatchdog_FrameEnd(); }

// "30", "0.5": the seconds a frame may take; false unless a finite number above 0.
bool FrameWatchdog_ParseSeconds(const char* text, double* seconds);
