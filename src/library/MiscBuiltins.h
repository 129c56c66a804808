#pragma once
// What the miscellaneous built-ins need from modules the library does not link: event
// dispatch (instances), the frame timer (main loop) and resource counts of other modules.
// Each is installed by its module at start-up; without it the built-ins do what they can.
#include <cstdint>

class CInstance;

struct MiscEventHooks {
  // Runs the handler of (type, subtype) for self: of the given object class, or of self's
  // own class when objectIndex is -1 (searching the parent chain).
  void (*perform)(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
  // The event running now: its object index, type and subtype; false outside events.
  bool (*current)(int32_t* objectIndex, int32_t* type, int32_t* subtype);
  bool (*objectExists)(int32_t objectIndex);
  int32_t (*objectParent)(int32_t objectIndex);
  // Alarm n of self (-1 outside 0..11 and for a self that is no instance); setting ignores
  // the same cases.
  int32_t (*getAlarm)(CInstance* self, int32_t n);
  void (*setAlarm)(CInstance* self, int32_t n, int32_t value);
};
void Misc_SetEventHooks(const MiscEventHooks* hooks);

// Event_Inherited for compiled code.
void Event_Inherited(CInstance* self, CInstance* other);

// The frame timer's rate: set (also restarts its counters) and the frames per second.
void Misc_SetFrameTimerHooks(void (*setRate)(double fps), double (*getFps)());
double GameSpeed_GetRate();  // the rate last set (0: none)
// The game's own speed at start, which game_get_speed reports until the game sets another.
void GameSpeed_SetStartRate(double fps);

// A count for the "ResourceCounts" report, by member name ("spriteCount", "surfaceCount"...).
using ResourceCounter = int32_t (*)();
void Misc_SetResourceCounter(const char* member, ResourceCounter counter);
// The statistics of a kind with a slot table, by member prefix ("mpGrid", "partSystem", "audioEmitter"...):
// live entries, with the highest live index (-1 without) and the table's length.
using ResourceStats = int32_t (*)(int32_t* maxIndex, int32_t* length);
void Misc_SetResourceStats(const char* prefix, ResourceStats stats);

// Debug switches that debug_event sets.
struct DebugSwitches {
  bool vmTrace;
  bool badRefsIgnore;
  bool outputDebug;
  bool breakOnError;
};
DebugSwitches& Debug_Switches();
// The overlay state that show_debug_overlay and show_debug_log set.
struct DebugOverlayState {
  uint32_t flags;
  uint32_t collapsed;
  float scale;
  float alpha;
};
DebugOverlayState& DebugOverlay_State();
// Closed, not collapsed, scale 1, alpha 0.8: how every run starts.
void DebugOverlay_ResetState();
