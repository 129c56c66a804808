#pragma once
// Tells the engine which sounds ended on which source, and whether they were stopped.
// One process-wide instance with its own lock, never held together with the context lock.
#include <cstdint>
#include <vector>

struct AudioEndRecord {
  int32_t voiceId;
  int32_t soundId;
  bool wasStopped;
};

void TrackPlay(int32_t source, int32_t voiceId, int32_t soundId);
void TrackStopped(int32_t source);
void SourcesEnded(const int32_t* ids, int32_t count);
void CollectEnded();
void FlushTracker();
int32_t EndedCount();
// Moves every ready record, in order, to the end of `out`.
void TakeEnded(std::vector<AudioEndRecord>& out);
