// Keyed timelines and the animation state: tracks, looping, crossfades and events.
#include <algorithm>
#include <cmath>

#include "drawing/skeleton/Skeleton.h"

namespace {

// The index of the last key at or before `time` (0 before the first).
size_t KeyAt(const std::vector<float>& times, float time) {
  // upper_bound finds the first key later than `time`, so the key before it is the one in force;
  // of several keys at the same time, the last wins. With keys at 0, 0.5 and 1, a time of 0.5
  // gives index 1. The times must be sorted.
  const auto it = std::upper_bound(times.begin(), times.end(), time);
  return it == times.begin() ? 0 : size_t(it - times.begin()) - 1;
}

// Turns linear progress x between two keys into eased progress. The control points' x values need
// to lie within 0 to 1, so that bx rises with t and the bisection has a single answer.
float BezierY(const spCurve& c, float x) {
  // Solve x(t) by bisection; the curve runs from (0, 0) to (1, 1).
  float lo = 0, hi = 1, t = x;
  // Each pass halves the interval that holds t; after 24 passes it is about 6e-8 wide, close to
  // what a float can resolve near 1.
  for (int i = 0; i < 24; ++i) {
    t = (lo + hi) / 2;
    const float u = 1 - t;
    const float bx = 3 * u * u * t * c.cx1 + 3 * u * t * t * c.cx2 + t * t * t;
    (bx < x ? lo : hi) = t;
  }
  const float u = 1 - t;
  return 3 * u * u * t * c.cy1 + 3 * u * t * t * c.cy2 + t * t * t;
}

// The keyed values at `time`, `width` of them, written to `out`.
void Sample(const spTimeline& tl, float time, float* out) {
  const size_t n = tl.times.size();
  const size_t w = size_t(tl.width);
  // Reading times[0] needs at least one key, which is why the callers return early on an empty
  // timeline. Up to the first key, that key's values are held.
  if (time <= tl.times[0] || n == 1) {
    for (size_t k = 0; k < w; ++k) out[k] = tl.values[k];
    return;
  }
  const size_t i = KeyAt(tl.times, time);
  // From the last key onwards there is no next key to blend towards, so its values are held.
  if (i + 1 >= n) {
    for (size_t k = 0; k < w; ++k) out[k] = tl.values[i * w + k];
    return;
  }
  const spCurve& c = tl.curves[i];
  // KeyAt leaves times[i] <= time < times[i + 1], so the divisor is above zero even where keys
  // share a time. On a linear curve, keys at 1 and 3 with values 10 and 20 give p = 0.25 and a
  // result of 12.5 at time 1.5.
  float p = (time - tl.times[i]) / (tl.times[i + 1] - tl.times[i]);
  if (c.type == SP_CURVE_STEPPED) p = 0;
  else if (c.type == SP_CURVE_BEZIER) p = BezierY(c, p);
  for (size_t k = 0; k < w; ++k) {
    const float a = tl.values[i * w + k], b = tl.values[(i + 1) * w + k];
    out[k] = a + (b - a) * p;
  }
}

float Mix(float from, float to, float alpha) { return from + (to - from) * alpha; }

// Keys are relative to the setup pose: added for rotation, translation and shear, multiplied for
// scale. `fromSetup` picks the start of the blend: the setup value, or whatever an earlier track
// or the entry being faded out has left on the bone. Only local values change here, so world
// transforms must be updated afterwards.
struct BoneTimeline : spTimeline {
  using spTimeline::spTimeline;
  void apply(spSkeleton* s, float, float time, std::vector<spEvent>*, float alpha, bool fromSetup) const override {
    // A negative target becomes a huge size_t, so this one comparison rejects it too.
    if (times.empty() || size_t(target) >= s->bones.size()) return;
    spBone* b = s->bones[size_t(target)].get();
    const spBoneData* d = b->data;
    float v[2];
    Sample(*this, time, v);
    switch (type) {
      case SP_TIMELINE_ROTATE: {
        const float base = fromSetup ? d->rotation : b->rotation;
        float delta = d->rotation + v[0] - base;
        // Brings delta into -180 up to but not including 180. From 170 to -170 the raw delta is
        // -340; floor(-160 / 360) is -1, so it becomes 20 and the bone turns through 180 rather
        // than almost all the way back.
        delta -= 360 * std::floor((delta + 180) / 360);  // the short way round
        b->rotation = base + delta * alpha;
        break;
      }
      case SP_TIMELINE_TRANSLATE:
        b->x = Mix(fromSetup ? d->x : b->x, d->x + v[0], alpha);
        b->y = Mix(fromSetup ? d->y : b->y, d->y + v[1], alpha);
        break;
      case SP_TIMELINE_SCALE:
        b->scaleX = Mix(fromSetup ? d->scaleX : b->scaleX, d->scaleX * v[0], alpha);
        b->scaleY = Mix(fromSetup ? d->scaleY : b->scaleY, d->scaleY * v[1], alpha);
        break;
      case SP_TIMELINE_SHEAR:
        b->shearX = Mix(fromSetup ? d->shearX : b->shearX, d->shearX + v[0], alpha);
        b->shearY = Mix(fromSetup ? d->shearY : b->shearY, d->shearY + v[1], alpha);
        break;
      default:
        break;
    }
  }
};

// Unlike bone keys, colour keys are absolute: the setup colour serves only as a possible start of
// the blend and is not combined with the key.
struct ColorTimeline : spTimeline {
  using spTimeline::spTimeline;
  void apply(spSkeleton* s, float, float time, std::vector<spEvent>*, float alpha, bool fromSetup) const override {
    if (times.empty() || size_t(target) >= s->slots.size()) return;
    spSlot* slot = s->slots[size_t(target)].get();
    float v[4];
    Sample(*this, time, v);
    const spColor from = fromSetup ? slot->data->color : slot->color;
    slot->color = {Mix(from.r, v[0], alpha), Mix(from.g, v[1], alpha), Mix(from.b, v[2], alpha),
                   Mix(from.a, v[3], alpha)};
  }
};

struct AttachmentTimeline : spTimeline {
  using spTimeline::spTimeline;
  void apply(spSkeleton* s, float, float time, std::vector<spEvent>*, float alpha, bool) const override {
    // Attachments switch only once the crossfade is past its middle.
    if (times.empty() || size_t(target) >= s->slots.size() || alpha < 0.5f) return;
    spSlot* slot = s->slots[size_t(target)].get();
    // Before the first key the slot shows its setup attachment. An empty name hides the slot, and
    // a name found in neither the active nor the default skin gives null, which hides it as well.
    const std::string& name = time < times[0] ? slot->data->attachmentName : names[KeyAt(times, time)];
    slot->attachment = name.empty() ? nullptr : spSkeleton_getAttachmentForSlotIndex(s, target, name.c_str());
  }
};

struct EventTimeline : spTimeline {
  using spTimeline::spTimeline;
  // Keys in (lastTime, time]; a lastTime below 0 also takes keys at 0.
  void apply(spSkeleton*, float lastTime, float time, std::vector<spEvent>* events, float, bool) const override {
    if (!events) return;
    for (size_t i = 0; i < times.size(); ++i)
      if ((times[i] > lastTime || (lastTime < 0 && times[i] >= 0)) && times[i] <= time)
        events->push_back(eventKeys[i]);
  }
};

// Applies every timeline at one moment. Pose timelines need only `time`; event timelines need the
// span since the last call, and a null `events` turns them off.
void ApplyAnimation(const spAnimation* a, spSkeleton* s, float last, float time, bool loop,
                    std::vector<spEvent>* events, float alpha, bool fromSetup) {
  if (loop && a->duration > 0) {
    time = std::fmod(time, a->duration);
    // A negative `last` is kept, since EventTimeline reads it as "not yet run" and then also takes
    // keys at 0.
    if (last > 0) last = std::fmod(last, a->duration);
  }
  for (const auto& tl : a->timelines) {
    if (tl->type != SP_TIMELINE_EVENT) {
      tl->apply(s, last, time, nullptr, alpha, fromSetup);
    } else if (events) {
      // With a duration of 2, going from 1.8 to 2.3 wraps to last = 1.8 and time = 0.3. The first
      // call takes keys in (1.8, 2], the second those from 0 to 0.3, so events come out in playing
      // order.
      if (loop && last > time) {  // passed the loop point
        tl->apply(s, last, a->duration, events, alpha, fromSetup);
        tl->apply(s, -1, time, events, alpha, fromSetup);
      } else {
        tl->apply(s, last, time, events, alpha, fromSetup);
      }
    }
  }
}

// An entry owns the one it fades from, so the whole chain goes with it. The link is read before
// the delete, and null is accepted.
void DisposeEntry(spTrackEntry* e) {
  while (e) {
    spTrackEntry* from = e->mixingFrom;
    delete e;
    e = from;
  }
}

}  // namespace

std::unique_ptr<spTimeline> spTimeline_create(spTimelineType type) {
  switch (type) {
    case SP_TIMELINE_ROTATE:
    case SP_TIMELINE_TRANSLATE:
    case SP_TIMELINE_SCALE:
    case SP_TIMELINE_SHEAR: {
      auto t = std::make_unique<BoneTimeline>(type);
      // Sample writes `width` floats into the fixed arrays of apply, so the width must not exceed
      // them. Attachment and event timelines never call Sample and need no width here.
      t->width = type == SP_TIMELINE_ROTATE ? 1 : 2;
      return t;
    }
    case SP_TIMELINE_COLOR: {
      auto t = std::make_unique<ColorTimeline>(type);
      t->width = 4;
      return t;
    }
    case SP_TIMELINE_ATTACHMENT:
      return std::make_unique<AttachmentTimeline>(type);
    case SP_TIMELINE_EVENT:
      return std::make_unique<EventTimeline>(type);
  }
  return nullptr;
}

// ---------------------------------------------------------------- state data

spAnimationStateData* spAnimationStateData_create(spSkeletonData* data) {
  auto* d = new spAnimationStateData();
  d->skeletonData = data;
  return d;
}
void spAnimationStateData_dispose(spAnimationStateData* d) { delete d; }

void spAnimationStateData_setMix(spAnimationStateData* d, const spAnimation* from, const spAnimation* to, float dur) {
  // The pair is ordered: a mix from walk to run says nothing about run to walk. Setting a pair
  // again replaces its duration.
  d->mixes[{from, to}] = dur;
}

void spAnimationStateData_setMixByName(spAnimationStateData* d, const char* from, const char* to, float duration) {
  const spAnimation* a = spSkeletonData_findAnimation(d->skeletonData, from);
  const spAnimation* b = spSkeletonData_findAnimation(d->skeletonData, to);
  // An unknown name leaves the table unchanged, without any report.
  if (a && b) spAnimationStateData_setMix(d, a, b, duration);
}

float spAnimationStateData_getMix(const spAnimationStateData* d, const spAnimation* from, const spAnimation* to) {
  const auto it = d->mixes.find({from, to});
  return it == d->mixes.end() ? d->defaultMix : it->second;
}

// ---------------------------------------------------------------- state

spAnimationState* spAnimationState_create(spAnimationStateData* data) {
  auto* s = new spAnimationState();
  s->data = data;
  // The state owns this animation, and entries on any track may point to it; it is freed only in
  // dispose.
  s->emptyAnimation = new spAnimation();
  s->emptyAnimation->name = "<empty>";
  return s;
}

void spAnimationState_dispose(spAnimationState* s) {
  if (!s) return;
  for (spTrackEntry* e : s->tracks) DisposeEntry(e);
  delete s->emptyAnimation;
  delete s;
}

spTrackEntry* spAnimationState_getCurrent(const spAnimationState* s, int track) {
  // The sign is tested before the cast. Null means either no such track or an empty one.
  return track >= 0 && size_t(track) < s->tracks.size() ? s->tracks[size_t(track)] : nullptr;
}

float spTrackEntry_getAnimationTime(const spTrackEntry* e) {
  const float d = e->animation ? e->animation->duration : 0;
  // trackTime keeps growing and is wrapped only when read: at 5 with a duration of 2, a looping
  // entry is at 1 and a non-looping one stays at 2. The duration test keeps fmod from dividing by
  // zero.
  if (e->loop) return d > 0 ? std::fmod(e->trackTime, d) : 0;
  return std::min(e->trackTime, d);
}

void spAnimationState_update(spAnimationState* s, float delta) {
  delta *= s->timeScale;
  for (spTrackEntry* e : s->tracks) {
    if (!e) continue;
    const float d = delta * e->timeScale;
    e->trackTime += d;
    // Walks down the chain of fades. Each outgoing entry plays on at its own timeScale, while the
    // fade itself runs on the state's time alone.
    for (spTrackEntry* to = e; to->mixingFrom; to = to->mixingFrom) {
      spTrackEntry* from = to->mixingFrom;
      from->trackTime += delta * from->timeScale;
      to->mixTime += delta;
      if (to->mixTime >= to->mixDuration) {
        // Frees `from` together with everything it was fading from. The link must be cleared so
        // apply does not read a freed entry, and the break is needed because the loop step would
        // otherwise follow that null link.
        DisposeEntry(from);
        to->mixingFrom = nullptr;
        break;
      }
    }
  }
}

int spAnimationState_apply(spAnimationState* s, spSkeleton* skeleton) {
  std::vector<spEvent> events;
  int applied = 0;
  for (size_t t = 0; t < s->tracks.size(); ++t) {
    spTrackEntry* e = s->tracks[t];
    if (!e || !e->animation) continue;
    applied = 1;
    const bool first = applied == 1 && t == 0;
    float alpha = e->alpha;
    if (spTrackEntry* from = e->mixingFrom) {
      // The outgoing entry is posed first at full strength and without events; the new one is then
      // laid over it with rising alpha, 0.25 when 0.1 of a 0.4 fade has passed.
      ApplyAnimation(from->animation, skeleton, from->animationLast, from->trackTime, from->loop, nullptr, 1, first);
      from->animationLast = from->trackTime;
      alpha = e->mixDuration > 0 ? std::min(1.0f, e->mixTime / e->mixDuration) : 1;
    }
    // Events only forwards in time; a rewound track fires nothing.
    const bool forwards = e->trackTime >= e->trackLast;
    events.clear();
    // Only track 0 outside a crossfade blends from the setup pose. Higher tracks blend from what
    // lower tracks left, and during a fade the start must be the pose `from` has just written, or
    // it would be lost.
    ApplyAnimation(e->animation, skeleton, e->animationLast, e->trackTime, e->loop, forwards ? &events : nullptr, alpha,
                   first && !e->mixingFrom);
    e->animationLast = e->trackTime;
    e->trackLast = e->trackTime;
    // The events live in a vector local to this call, so a listener must copy what it wants to
    // keep.
    if (s->listener)
      for (spEvent& ev : events) s->listener(s, SP_ANIMATION_EVENT, e, &ev);
  }
  return applied;
}

namespace {
spTrackEntry* SetEntry(spAnimationState* s, int track, spAnimation* a, bool loop, float mixDuration, bool useMix) {
  // A refused call leaves the track as it was, which is also how an unknown animation name ends.
  if (track < 0 || !a) return nullptr;
  if (size_t(track) >= s->tracks.size()) s->tracks.resize(size_t(track) + 1, nullptr);
  spTrackEntry* current = s->tracks[size_t(track)];
  auto* e = new spTrackEntry();
  e->animation = a;
  e->loop = loop;
  e->trackIndex = track;
  e->mixDuration = useMix ? (current && current->animation ? spAnimationStateData_getMix(s->data, current->animation, a) : 0)
                          : mixDuration;
  // With a fade the new entry takes ownership of the current one until update ends the mix.
  // Without one the current entry is freed at once, and pointers a caller kept to it are no longer
  // valid.
  if (current && e->mixDuration > 0) {
    e->mixingFrom = current;
  } else {
    DisposeEntry(current);
  }
  s->tracks[size_t(track)] = e;
  return e;
}
}  // namespace

spTrackEntry* spAnimationState_setAnimation(spAnimationState* s, int track, spAnimation* a, int loop) {
  return SetEntry(s, track, a, loop != 0, 0, true);
}

spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* s, int track, const char* name, int loop) {
  return spAnimationState_setAnimation(s, track, spSkeletonData_findAnimation(s->data->skeletonData, name), loop);
}

spTrackEntry* spAnimationState_setEmptyAnimation(spAnimationState* s, int track, float mixDuration) {
  return SetEntry(s, track, s->emptyAnimation, false, mixDuration, false);
}

void spAnimationState_clearTrack(spAnimationState* s, int track) {
  if (track < 0 || size_t(track) >= s->tracks.size()) return;
  // Drops the entry and any fade at once. The pose already on the skeleton stays, and the null
  // keeps the other track indices in place.
  DisposeEntry(s->tracks[size_t(track)]);
  s->tracks[size_t(track)] = nullptr;
}
