#pragma once
// What the collector's last per-frame step spent its time on, for benchmarks.
#include <cstdint>

// Microseconds, except the counts.
struct GCStepProfile {
  int64_t m_total;
  int64_t m_start;       // a new collection's range and the deferral of its remembered objects
  int64_t m_marking;
  int64_t m_releases;    // the thread's last hand-over, released before the sweep
  int64_t m_sweep;       // the dispose pass and the sweep's hand-over, or the sweep itself
  int64_t m_waiting;     // for the thread to finish the sweep it was handed
  int64_t m_taking;      // the main thread's part of the thread's sweep
  int64_t m_tables;      // the remembered tables moving up a generation
  int64_t m_compaction;
  int32_t m_generation;     // of the collection under way or ended
  int32_t m_processed;      // mark entries and deferred references
  int32_t m_remembered;     // remembered objects deferred at a collection's start
  int32_t m_largestObject;  // the most references one object's mark deferred
  int32_t m_freed;          // objects of a sweep taken in the step
};
const GCStepProfile& GC_LastStepProfile();
