#pragma once
// Sequence events: which keyframes a step of the playhead crosses (forward, backward, across
// loop wraps and ping-pong bounces), the pending message and moment lists, and their dispatch.
// Main thread only.
#include <cstdint>

class IKeyframeStore;
class CSequence;
class CSequenceInstance;
class CSequenceBaseClass;

// Keys crossed moving from a to b; the range runs in the order the head passed them.
bool KeyFrameStore_FindKeysInRange(const IKeyframeStore* store, float a, float b, float direction, bool endRule,
                                   float end, int32_t& first, int32_t& last);
// Up to two ranges (an absent one is -1, -1) crossed by the step prev -> head.
bool KeyFrameStore_GetCrossedKeys(const IKeyframeStore* store, int32_t loopMode, float speedTerm, float length,
                                  float prev, float head, float direction, bool endRule, bool wrapped,
                                  int32_t first[2], int32_t last[2]);

struct PendingEvent {
  CSequenceBaseClass* keyframe;
  int64_t value;  // element or instance id; for moments the sequence instance's id
};

// The collectors of one update of an instance.
void SequenceInstance_CollectMessageEvents(CSequenceInstance* inst, CSequence* seq, int32_t elementId, double fps);
void SequenceInstance_CollectMomentEvents(CSequenceInstance* inst, CSequence* seq, double fps);
// Sprites that carry a sequence.
void Sequence_CollectMessageEvents(CSequence* seq, int32_t id, double fps, float speedScale, float direction,
                                   float prev, float position);

// The collectEvents hook of playback.
void Sequence_CollectInstanceEvents(CSequenceInstance* inst, CSequence* seq, float head, float prevHead, double fps);

// Pending lists (the runner dispatches and empties them).
int32_t Sequence_PendingMessageCount();
const PendingEvent* Sequence_PendingMessages();
int32_t Sequence_PendingMomentCount();
const PendingEvent* Sequence_PendingMoments();
int32_t Sequence_PendingSpriteMessageCount();
const PendingEvent* Sequence_PendingSpriteMessages();
void Sequence_ClearPendingEvents();
void Sequence_ClearSpriteMessageEvents();
// The texts of a message keyframe's first channel (count; null texts for none).
int32_t Sequence_MessageTexts(CSequenceBaseClass* keyframe, const char* const** texts);
