// Keys crossed by a step of the playhead and the pending event lists.
#include "animation/SequenceEvents.h"

#include <algorithm>
#include <vector>

#include "animation/Sequence.h"
#include "animation/SequenceEval.h"

namespace {

// Turns one step of a playhead into the event keys it passed and appends them to three
// process-wide lists that wait for the runner. A collector folds the speed's sign into the
// direction, KeyFrameStore_GetCrossedKeys splits the step into at most two index ranges, and
// Collect walks those in travel order. Nothing here empties the lists between steps except the two
// clear functions.
std::vector<PendingEvent> g_messages, g_moments, g_spriteMessages;

float KeyStart(const IKeyframeStore* s, int32_t i) {
  float start = 0, length;
  bool stretch;
  s->KeySpan(i, start, length, stretch);
  return start;
}

float KeyEnd(const IKeyframeStore* s, int32_t i) {
  float start = 0, length = 0;
  bool stretch;
  s->KeySpan(i, start, length, stretch);
  return start + length;
}

bool KeyStretched(const IKeyframeStore* s, int32_t i) {
  float start, length;
  bool stretch = false;
  s->KeySpan(i, start, length, stretch);
  return stretch;
}

// The last key whose start is <= x (or < x when not inclusive); -1 none.
int32_t LastStartingBefore(const IKeyframeStore* s, float x, bool inclusive) {
  // Relies on keys sorted by start. With starts 0, 10, 20 and x = 10 the result is 1 when
  // inclusive, else 0.
  int32_t lo = 0, hi = s->GetKeyframeCount() - 1, found = -1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const float st = KeyStart(s, mid);
    if (inclusive ? st <= x : st < x) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

// Both ends of a range are included and it may run down: first 5, last 3 pushes keys 5, 4, 3.
void Collect(const IKeyframeStore* store, const int32_t first[2], const int32_t last[2], std::vector<PendingEvent>& out,
             int64_t value) {
  for (int r = 0; r < 2; ++r) {
    if (first[r] < 0 || last[r] < 0) continue;
    const int32_t step = first[r] <= last[r] ? 1 : -1;
    for (int32_t i = first[r];; i += step) {
      if (CSequenceBaseClass* kf = store->KeyframeAt(i)) out.push_back({kf, value});
      if (i == last[r]) break;
    }
  }
}

void CollectFrom(const IKeyframeStore* store, const CSequence* seq, const CSequenceInstance* inst, double fps,
                 std::vector<PendingEvent>& out, int64_t value) {
  if (!store || store->GetKeyframeCount() == 0) return;
  double v = seq->m_playbackSpeed;
  if (seq->m_playbackSpeedType != kSpeedFramesPerGameFrame) v /= fps > 0 ? fps : 30;
  if (inst->m_speedScale != 0) v *= inst->m_speedScale;
  float d = inst->m_headDirection;
  // A negative speed becomes a flipped direction: speed -2 with direction 1 is handled as 2 with
  // -1.
  if (v < 0) {
    v = -v;
    d = -d;
  }
  int32_t first[2], last[2];
  const float speedTerm = v != 0 ? static_cast<float>(1.0 / v) : 0.0f;
  if (KeyFrameStore_GetCrossedKeys(store, seq->m_loopmode, speedTerm, seq->m_length, inst->m_prevHeadPosition,
                                   inst->m_headPosition, d, true, inst->m_wrapped, first, last))
    Collect(store, first, last, out, value);
}

}  // namespace

// Forward takes [lo, hi), backward (lo, hi], so a zero-length key on the border of two steps is
// raised once. endRule adds the far border at the sequence's own end or start, where the head
// stops or wraps. Moving 2 -> 5 takes a key at 2 and leaves one at 5 to the next step.
bool KeyFrameStore_FindKeysInRange(const IKeyframeStore* store, float a, float b, float direction, bool endRule,
                                   float end, int32_t& first, int32_t& last) {
  first = last = -1;
  if (!store || store->GetKeyframeCount() == 0) return false;
  const int32_t n = store->GetKeyframeCount();
  const float lo = std::min(a, b), hi = std::max(a, b);
  bool loIn, hiIn;
  if (direction > 0) {
    loIn = true;
    hiIn = endRule && hi == end;
  } else {
    hiIn = true;
    loIn = endRule && lo == 0;
  }
  const float firstStart = KeyStart(store, 0);
  if (firstStart > hi || (firstStart == hi && !hiIn)) return false;
  if (!KeyStretched(store, n - 1)) {
    const float lastEnd = KeyEnd(store, n - 1);
    if (lastEnd < lo || (lastEnd == lo && !loIn)) return false;
  }
  // Begin with the key already started at lo. It counts while its end lies beyond lo, so a key
  // with length can be reported by several steps.
  int32_t f = std::max(LastStartingBefore(store, lo, true), 0);
  const float fe = KeyEnd(store, f);
  if (fe < lo || (fe == lo && !loIn)) ++f;
  const int32_t l = LastStartingBefore(store, hi, hiIn);
  // A gap gives l < f: zero-length keys at 0 and 10, moving 2 -> 5, yield f = 1, l = 0.
  if (l < f || f >= n) return false;
  if (a <= b) {
    first = f;
    last = l;
  } else {
    first = l;
    last = f;
  }
  return true;
}

bool KeyFrameStore_GetCrossedKeys(const IKeyframeStore* store, int32_t loopMode, float speedTerm, float length,
                                  float p, float h, float d, bool endRule, bool wrapped, int32_t first[2],
                                  int32_t last[2]) {
  first[0] = last[0] = first[1] = last[1] = -1;
  const float L = length;
  bool any = false;
  auto range = [&](int r, float x, float y, float dir, bool rule, float end) {
    any |= KeyFrameStore_FindKeysInRange(store, x, y, dir, rule, end, first[r], last[r]);
  };
  switch (loopMode) {
    case kSequencePlayOnce:
      range(0, p, h, d, endRule, L);
      break;
    case kSequenceLoop:
      if (d > 0) {
        // Ending behind the start means a wrap even without the flag. With L = 60, 59.5 -> 0.5
        // becomes 59.5 -> 60 and 0 -> 0.5.
        if (!wrapped && p <= h) {
          range(0, p, h, d, endRule, L);
        } else {
          if (!(endRule && p == L)) range(0, p, L, d, endRule, L);
          range(1, 0, h, d, endRule, L);
        }
      } else {
        if (!wrapped && h <= p) {
          range(0, p, h, d, endRule, L);
        } else {
          if (!(endRule && p == 0)) range(0, p, 0, d, endRule, L);
          range(1, L, h, d, endRule, L);
        }
      }
      break;
    case kSequencePingPong: {
      // 0.99 of a full step. A shorter move lost distance to a bounce: at speed 2, 0.5 -> 1.5
      // covers 1, less than 1.98, so the head went 0.5 -> 0 -> 1.5.
      const float s = speedTerm > 0 ? 0.99f / speedTerm : 0.0f;
      if (d > 0) {
        if (!wrapped && p <= h && s <= h - p) {
          range(0, p, h, d, false, -1);
        } else {
          // The way in leaves out a zero-length key at 0 and the way out includes it, so the
          // turning point is raised once.
          if (!(endRule && p <= 0)) range(0, p, 0, -d, false, -1);
          range(1, 0, h, d, endRule, L);
        }
      } else {
        if (!wrapped && h <= p && s <= p - h) {
          range(0, p, h, d, false, -1);
        } else {
          if (!(endRule && p >= L)) range(0, p, L, -d, false, -1);
          range(1, L, h, d, endRule, L);
        }
      }
      break;
    }
    default:
      break;
  }
  return any;
}

void SequenceInstance_CollectMessageEvents(CSequenceInstance* inst, CSequence* seq, int32_t elementId, double fps) {
  if (inst && seq) CollectFrom(seq->m_pMessageEvents, seq, inst, fps, g_messages, elementId);
}

void SequenceInstance_CollectMomentEvents(CSequenceInstance* inst, CSequence* seq, double fps) {
  if (inst && seq) CollectFrom(seq->m_pMoments, seq, inst, fps, g_moments, inst->m_id);
}

// There is no wrapped flag among the arguments, so false is passed on and wraps and bounces are
// inferred from the positions.
void Sequence_CollectMessageEvents(CSequence* seq, int32_t id, double fps, float speedScale, float direction,
                                   float prev, float position) {
  if (!seq || !seq->m_pMessageEvents || seq->m_pMessageEvents->GetKeyframeCount() == 0) return;
  double v = seq->m_playbackSpeed;
  if (seq->m_playbackSpeedType != kSpeedFramesPerGameFrame) v /= fps > 0 ? fps : 30;
  if (speedScale != 0) v *= speedScale;
  float d = direction;
  if (v < 0) {
    v = -v;
    d = -d;
  }
  int32_t first[2], last[2];
  if (KeyFrameStore_GetCrossedKeys(seq->m_pMessageEvents, seq->m_loopmode, v != 0 ? float(1.0 / v) : 0.0f,
                                   seq->m_length, prev, position, d, true, false, first, last))
    Collect(seq->m_pMessageEvents, first, last, g_spriteMessages, id);
}

// The two positions are ignored: the collectors read them and m_wrapped from the instance, which
// must already hold this update's values.
void Sequence_CollectInstanceEvents(CSequenceInstance* inst, CSequence* seq, float, float, double fps) {
  SequenceInstance_CollectMessageEvents(inst, seq, inst->m_elementId, fps);
  SequenceInstance_CollectMomentEvents(inst, seq, fps);
}

int32_t Sequence_PendingMessageCount() { return static_cast<int32_t>(g_messages.size()); }
// Points into the vector, so the next append or clear invalidates it.
const PendingEvent* Sequence_PendingMessages() { return g_messages.data(); }
int32_t Sequence_PendingMomentCount() { return static_cast<int32_t>(g_moments.size()); }
const PendingEvent* Sequence_PendingMoments() { return g_moments.data(); }
int32_t Sequence_PendingSpriteMessageCount() { return static_cast<int32_t>(g_spriteMessages.size()); }
const PendingEvent* Sequence_PendingSpriteMessages() { return g_spriteMessages.data(); }
void Sequence_ClearPendingEvents() {
  g_messages.clear();
  g_moments.clear();
}
void Sequence_ClearSpriteMessageEvents() { g_spriteMessages.clear(); }

int32_t Sequence_MessageTexts(CSequenceBaseClass* keyframe, const char* const** texts) {
  *texts = nullptr;
  auto* kf = dynamic_cast<Keyframe<CMessageEventKey*>*>(keyframe);
  if (!kf) return 0;
  CMessageEventKey* key = nullptr;
  // The callback cannot stop the visit, so keys after the first are passed over.
  kf->ForEachKey([&](CMessageEventKey* k) {
    if (!key) key = k;
  });
  if (!key || !key->m_pEvents) return 0;
  *texts = key->m_pEvents;
  return key->m_eventCount;
}
