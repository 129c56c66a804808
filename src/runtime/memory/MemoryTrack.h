#pragma once
// The memory tracking stream: while tracking is on, markers that scripts and the runner write
// (debug_event commands) are kept in order with the memory in use when they came, so a
// tracking session can be read against them. Off, writing costs one atomic load.
// Any thread.
#include <cstdint>
#include <string>
#include <vector>

struct MemoryTrackEvent {
  std::string text;
  int64_t usedBytes;  // the memory manager's bytes in use at the event
};

void MemoryTrack_SetEnabled(bool on);
bool MemoryTrack_IsEnabled();
// Records `text` (null: nothing) while tracking is on; otherwise does nothing.
void MemoryTrack_WriteEvent(const char* text);
// The events recorded since the last call, oldest first; the stream is left empty.
std::vector<MemoryTrackEvent> MemoryTrack_TakeEvents();
