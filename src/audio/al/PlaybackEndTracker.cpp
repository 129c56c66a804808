/*
 * Keeps a record for each play and hands it back once the sound has ended. TrackPlay queues the
 * record under its source, SourcesEnded and TrackStopped note the source id as due, CollectEnded
 * moves due records to the ready list, and TakeEnded empties that list. Each call holds the one
 * lock throughout.
 */
#include "audio/al/PlaybackEndTracker.h"

#include <algorithm>
#include <deque>
#include <map>

#include "os/Mutex.h"

namespace {
struct Tracker {
  Mutex* lock = nullptr;
  // Oldest play first: a source can be played again before its earlier record is collected.
  std::map<int32_t, std::deque<AudioEndRecord>> pending;
  std::deque<int32_t> ended;
  std::vector<AudioEndRecord> ready;
  Tracker() { Mutex_Create(&lock, "PlaybackEndTracker"); }
};

Tracker& TheTracker() {
  static Tracker* tracker = new Tracker();  // lives for the process: the device thread may outlast statics
  return *tracker;
}

// True when pending[source] still has a record not yet marked due.
bool HasUndueRecord(Tracker& t, int32_t source) {
  auto it = t.pending.find(source);
  size_t pendingCount = it == t.pending.end() ? 0 : it->second.size();
  // One entry in ended accounts for one pending record, so repeated ids are counted.
  size_t due = size_t(std::count(t.ended.begin(), t.ended.end(), source));
  return due < pendingCount;
}
}  // namespace

void TrackPlay(int32_t source, int32_t voiceId, int32_t soundId) {
  Tracker& t = TheTracker();
  MutexLock hold(t.lock);
  t.pending[source].push_back({voiceId, soundId, false});
}

void TrackStopped(int32_t source) {
  Tracker& t = TheTracker();
  MutexLock hold(t.lock);
  if (!HasUndueRecord(t, source)) return;
  t.pending[source].back().wasStopped = true;
  t.ended.push_back(source);
}

void SourcesEnded(const int32_t* ids, int32_t count) {
  if (!ids) return;
  Tracker& t = TheTracker();
  MutexLock hold(t.lock);
  // A repeated report adds nothing: with one pending record and ids 7, 7, the first passes as 0 <
  // 1 and the second fails as 1 < 1.
  for (int32_t i = 0; i < count; ++i)
    if (HasUndueRecord(t, ids[i])) t.ended.push_back(ids[i]);
}

void CollectEnded() {
  Tracker& t = TheTracker();
  MutexLock hold(t.lock);
  for (int32_t source : t.ended) {
    auto it = t.pending.find(source);
    if (it == t.pending.end() || it->second.empty()) continue;
    t.ready.push_back(it->second.front());
    it->second.pop_front();
    if (it->second.empty()) t.pending.erase(it);
  }
  t.ended.clear();
}

void FlushTracker() {
  Tracker& t = TheTracker();
  MutexLock hold(t.lock);
  // Records still pending are not lost: they become ready, marked as stopped.
  for (auto& [source, records] : t.pending) {
    for (AudioEndRecord r : records) {
      r.wasStopped = true;
      t.ready.push_back(r);
    }
  }
  t.pending.clear();
  t.ended.clear();
}

int32_t EndedCount() {
  Tracker& t = TheTracker();
  MutexLock hold(t.lock);
  return int32_t(t.ready.size());
}

void TakeEnded(std::vector<AudioEndRecord>& out) {
  Tracker& t = TheTracker();
  MutexLock hold(t.lock);
  out.insert(out.end(), t.ready.begin(), t.ready.end());
  t.ready.clear();
}
