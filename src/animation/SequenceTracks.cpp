// The kind-specific work of graphic and nested sequence tracks during evaluation; audio,
// instance and particle tracks reach the runner through the track hooks.
#include <algorithm>
#include <cmath>

#include "animation/SequenceEval.h"
#include "animation/SequenceEvents.h"
#include "runtime/memory/GarbageCollector.h"

namespace {

// Brings `v` into [0, length): with length 4, -1 gives -1 from fmod and then 3. A length that is
// zero, negative or NaN leaves `v` as it is. A tiny negative value plus the length can round up to
// the length itself, which the last line turns into 0.
float WrapFloat(float v, float length) {
  if (!(length > 0)) return v;
  float r = std::fmod(v, length);
  if (r < 0) r += length;
  return r >= length ? 0.0f : r;
}

// `t` brought into [0, length] by a loop mode; ping-pong also gives the direction.
float ApplyLoopMode(int32_t mode, float t, float length, float* direction) {
  switch (mode) {
    case kSequencePlayOnce:
      // The inner max keeps the upper bound from falling below the lower one, which std::clamp
      // does not allow.
      return std::clamp(t, 0.0f, std::max(length, 0.0f));
    case kSequenceLoop:
      return (t < 0 || t >= length) ? WrapFloat(t, length) : t;
    case kSequencePingPong: {
      if (!(length > 0)) return t;
      // Odd passes run backwards: with length 10, t = 13 wraps to 3, lies in pass 1 and becomes 7
      // with direction -1; t = 23 lies in pass 2 and stays 3 with direction 1.
      const float a = std::fabs(t);
      float r = WrapFloat(a, length);
      const bool odd = std::fmod(std::trunc(double(a) / double(length)), 2.0) != 0.0;
      if (odd) r = length - r;
      // Inside the first pass the caller's direction is left alone.
      if (direction && (t < 0 || t >= length)) *direction = odd ? -1.0f : 1.0f;
      return r;
    }
    default:
      return t;
  }
}

// Frames of the sprite's sequence per frame of this one.
float SpeedRatio(const CSequence* sprite, const CSequence* seq) {
  // Without an outer sequence, or with one of speed zero, frames are taken one to one, which also
  // avoids the division by zero.
  if (!seq || seq->m_playbackSpeed == 0) return 1;
  float r = sprite->m_playbackSpeed / seq->m_playbackSpeed;
  // A speed given per game frame is first turned into frames per second: a sprite speed of 1 at 60
  // fps in a sequence of speed 30 gives a ratio of 2.
  if (sprite->m_playbackSpeedType == kSpeedFramesPerGameFrame) {
    const SequenceTrackHooks& hooks = Sequence_TrackHooks();
    r *= static_cast<float>(hooks.targetFps ? hooks.targetFps() : 30.0);
  }
  return r;
}

using StackEntry = SequenceEvalStackEntry;

}  // namespace

float Sequence_SpriteLocalFrames(const CSequence* spriteSeq, const CSequence* seq, float frames) {
  return ApplyLoopMode(spriteSeq->m_loopmode, frames * SpeedRatio(spriteSeq, seq), spriteSeq->m_length, nullptr);
}

void SequenceTracks_Graphic(TrackEvalNode* node, CSequenceInstance* inst, CSequenceBaseTrack* track, CSequence* seq,
                            float direction, float prevHead, float head, bool evaluated) {
  // Set before the early returns, so a track without a usable key or sprite shows no sprite.
  node->spriteIndex = -1;
  const float length = seq ? seq->m_length : 0;
  IKeyframeStore* store = track->GetKeyframeStoreThroughLinks();
  const int32_t key = KeyFrameStore_FindKeyAtTime(store, head, length);
  if (key < 0) return;
  auto* k = static_cast<CGraphicTrackKey*>(KeyFrameStore_FirstChannel(store, key));
  const SequenceTrackHooks& hooks = Sequence_TrackHooks();
  if (!k || !hooks.spriteExists || !hooks.spriteExists(k->m_spriteIndex)) return;
  node->spriteIndex = k->m_spriteIndex;
  int32_t ox = 0, oy = 0, frames = 0;
  CSequence* spriteSeq = nullptr;
  if (hooks.spriteInfo) hooks.spriteInfo(k->m_spriteIndex, ox, oy, spriteSeq, frames);
  if (evaluated) {
    // The sprite's origin is added to the evaluated one unless the origin was set explicitly.
    if (!(node->otherFlags & kNodeXOriginSet)) node->xorigin += float(ox);
    if (!(node->otherFlags & kNodeYOriginSet)) node->yorigin += float(oy);
  }
  // What follows only collects the sprite's message events; a fixed image index or a single frame
  // has no playback to collect them from.
  if (!spriteSeq || (node->otherFlags & kNodeImageIndexSet) || frames < 2) return;
  if (!spriteSeq->m_pFirstTrack || spriteSeq->m_pFirstTrack->m_type != kTrackSpriteFrames) return;
  float start, len;
  bool stretch;
  KeyFrameStore_KeySpan(store, key, start, len, stretch);
  const float keyLen = KeyFrameStore_GetKeyLength(store, key, length);
  const float ratio = SpeedRatio(spriteSeq, seq);
  // Limits a head to the key's span and converts it to sprite frames: start 10, key length 20 and
  // ratio 0.5 turn head 16 into 3, and any head past 30 into 10.
  auto local = [&](float h) { return (std::min(std::max(h, start), start + keyLen) - start) * ratio; };
  float t = local(head);
  // A set image speed replaces the head-based time by the frames accumulated on the node.
  if ((node->otherFlags & kNodeImageSpeedSet) && node->integratedFrames >= 0) t = node->integratedFrames * ratio;
  t = ApplyLoopMode(spriteSeq->m_loopmode, t, spriteSeq->m_length, nullptr);
  // The node keeps no earlier local time: the previous head, taken the same way, starts the span.
  const float p = ApplyLoopMode(spriteSeq->m_loopmode, local(prevHead), spriteSeq->m_length, nullptr);
  const double fps = hooks.measuredFps ? hooks.measuredFps() : 30.0;
  Sequence_CollectMessageEvents(spriteSeq, inst ? inst->m_id : -1, fps, spriteSeq->m_playbackSpeed, direction, p, t);
}

void SequenceTracks_Sequence(CSequence* seq, CSequenceInstance* inst, TrackEvalNode* node, const float* world,
                             CSequenceBaseTrack* track, float head, float prevHead, float direction, bool full,
                             bool force, bool evaluated) {
  // A full pass first clears the nested sequence, so a head outside every key leaves none.
  // Otherwise the pass only adds origins and does not descend.
  if (full) {
    node->sequenceID = -1;
    node->sequence = nullptr;
  }
  if (!seq) return;
  IKeyframeStore* store = track->GetKeyframeStoreThroughLinks();
  if (!store) return;
  const float speed = std::fabs(seq->m_playbackSpeed);
  // A negative playback speed runs the sequence backwards, so the direction passed on is reversed.
  const float dir = seq->m_playbackSpeed < 0 ? -direction : direction;
  int32_t first[2], last[2];
  KeyFrameStore_GetCrossedKeys(store, seq->m_loopmode, speed, seq->m_length, prevHead, head, dir, false, false, first,
                               last);
  const int32_t n = store->GetKeyframeCount();
  const float whole = std::trunc(head);
  for (int r = 0; r < 2; ++r) {
    // Crossed keys come as two index ranges; a negative first index or first above last means an
    // empty one.
    if (first[r] < 0 || first[r] > last[r]) continue;
    for (int32_t i = first[r]; i <= last[r] && i < n; ++i) {
      auto* key = static_cast<CSequenceTrackKey*>(KeyFrameStore_FirstChannel(store, i));
      CSequence* nested = key ? CSequenceManager::GetSequence(key->m_sequence) : nullptr;
      // A sequence that nests itself would be evaluated without end.
      if (!nested || SequenceEvalStack_Contains(nested)) continue;
      // These entries live to the end of the iteration and so surround the evaluation of the
      // nested tracks.
      StackEntry k1(KeyFrameStore_Keyframe(store, i)), k2(key), k3(nested);
      float start, len, next;
      bool stretch, ns;
      KeyFrameStore_KeySpan(store, i, start, len, stretch);
      float span = len;
      // A stretched key lasts until the next key starts, or to the end of the sequence: a key at
      // 10 followed by one at 25 spans 15 frames.
      if (stretch) span = (KeyFrameStore_KeySpan(store, i + 1, next, len, ns) ? next : seq->m_length) - start;
      // A crossed key need not hold the head any more; only one whose span contains the head's
      // whole frame goes on.
      if (!(start <= whole && whole < start + span)) continue;
      if (!full) {
        if (evaluated) {
          if (!(node->otherFlags & kNodeXOriginSet)) node->xorigin += nested->m_xorigin;
          if (!(node->otherFlags & kNodeYOriginSet)) node->yorigin += nested->m_yorigin;
        }
        continue;
      }
      node->sequenceID = nested->m_index;
      node->sequence = nested;
      GC_WriteBarrier(node, nested);
      // Both heads become offsets from the key's start, so time before or after the key does not
      // reach the nested sequence.
      float nh = std::min(std::max(head, start), start + span) - start;
      float np = std::min(std::max(prevHead, start), start + span) - start;
      float factor = 1;
      if (seq->m_playbackSpeed != 0) {
        factor = nested->m_playbackSpeed;
        // With speeds 60 nested and 30 outside, one outer frame advances the nested sequence by 2.
        if (seq->m_playbackSpeedType == 0) factor /= seq->m_playbackSpeed;
      }
      nh *= factor;
      np *= factor;
      // The direction comes from the movement of the head; a ping-pong loop mode may then
      // overwrite it.
      float q = head < prevHead ? -1.0f : 1.0f;
      nh = ApplyLoopMode(nested->m_loopmode, nh, nested->m_length, &q);
      Sequence_EvaluateTracks(inst, nested, &node->m_pFirstChild, node, node, world, track, nested->m_pFirstTrack,
                              nh, np, q, force);
    }
  }
}
