// Track evaluation: parameter point lists and their lookups, the evaluation-node tree and its
// matrices. The kind-specific work of tracks is in SequenceTracks.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "animation/AnimCurve.h"
#include "animation/SequenceEval.h"
#include "animation/SequenceEvalNodeProperties.h"
#include "runtime/memory/GarbageCollector.h"
#include "script/ScriptCall.h"

namespace {

// Kept out of the creation masks, because the origin is zeroed at each parameter evaluation and
// must be written again each time.
constexpr uint32_t kOriginBit = ParamBit(kParamOrigin);
// Sizes the key buffer in ChannelKey and bounds the channel index in ChannelPoints, so the two
// limits stay equal.
constexpr int32_t kMaxChannels = 64;

// Relies on the parameter track types lying next to each other in the enum, from kTrackReal to
// kTrackString; a type inserted between them would count as a parameter.
bool IsParameterType(int32_t type) { return type >= kTrackReal && type <= kTrackString; }

// Tests a half-open span: a key at 10 with length 5 covers 10 but not 15. If it is stretched and
// the next key starts at 30, it covers times up to but not including 30. An index outside the
// store covers nothing.
bool KeyCovers(const IKeyframeStore* store, int32_t i, float t) {
  float start, length;
  bool stretch;
  if (!store->KeySpan(i, start, length, stretch) || t < start) return false;
  if (!stretch) return t < start + length;
  float next, nl;
  bool ns;
  if (!store->KeySpan(i + 1, next, nl, ns)) return true;
  return t < next;
}

// Row-major product for row vectors, so a is applied before b. The sum is built in a local array,
// which lets callers pass the same matrix as input and output.
void MatMul(const float* a, const float* b, float* out) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = s;
    }
  std::memcpy(out, r, sizeof(r));
}

void Identity(float* m) {
  std::memset(m, 0, sizeof(float) * 16);
  m[0] = m[5] = m[10] = m[15] = 1;
}

CTrackKeyBase* ChannelKey(const IKeyframeStore* store, int32_t i, int32_t c, CTrackKeyBase*& first) {
  CTrackKeyBase* keys[kMaxChannels];
  // The count is cut to the buffer's size, so a larger return value cannot lead the loop past the
  // array.
  int32_t n = std::min(store->ChannelKeys(i, keys, kMaxChannels), kMaxChannels);
  // Handed back even when channel c has no key, so that the caller can fall back on it.
  first = n > 0 ? keys[0] : nullptr;
  for (int32_t j = 0; j < n; ++j)
    if (keys[j]->m_channel == c) return keys[j];
  return nullptr;
}

// The curve a key names, reporting a missing one; null for a key without a curve.
template <class Key>
CAnimCurve* KeyCurve(const Key* key, bool& named) {
  // Tells a key without a curve from one whose curve cannot be found: BuildChannel uses the stored
  // value for the former and skips the latter. Id 0 counts as a curve.
  named = (key->m_embeddedCurve && key->m_pCurve) || key->m_curveId >= 0;
  if (!named) return nullptr;
  CAnimCurve* curve = key->GetCurve();
  if (!curve) DebugConsolePrintf("Could not find anim curve.\n");
  return curve;
}

void AppendCurve(std::vector<ParamPoint>& pts, CAnimCurve* curve, int32_t c, float start, float span, float factor) {
  if (curve->m_channelCount <= 0) return;
  // A channel past the curve's last one reads the last: with two channels, c = 3 uses channel 1.
  CAnimCurveChannel* ch = curve->m_pChannels[std::min(c, curve->m_channelCount - 1)];
  if (!ch) return;
  // The samples may be out of date, so they are brought up to date before the loop reads their
  // count and values.
  if (ch->NeedsResample()) ch->Resample();
  // Sample x is a fraction of the span: with start 10 and span 20, x = 0.5 lands at time 20.
  for (int32_t i = 0; i < ch->m_sampleCount; ++i)
    pts.push_back({start + span * ch->m_pSamples[i].x, factor * ch->m_pSamples[i].y});
}

// Flattens the keyframes into a list of time and value points for one channel. A constant key adds
// a point at its start and, when it is longer than one frame, a second with the same value near
// its end, so interpolation holds the value before moving on. A curve key adds its samples
// instead. The lookups expect the points in time order, which follows from keyframes in order of
// start.
void BuildChannel(CSequenceParameterTrack* track, IKeyframeStore* store, int32_t c, float L) {
  const bool colour = track->m_type == kTrackColour;
  std::vector<ParamPoint>& pts = track->m_points[static_cast<size_t>(c)];
  pts.clear();
  const int32_t n = store->GetKeyframeCount();
  for (int32_t i = 0; i < n; ++i) {
    float start, length, next = 0, nl;
    bool stretch, ns;
    store->KeySpan(i, start, length, stretch);
    // False from the span query means there is no next keyframe; next then stays 0 and must not be
    // used.
    const bool last = !store->KeySpan(i + 1, next, nl, ns);
    CTrackKeyBase* first = nullptr;
    CTrackKeyBase* key = ChannelKey(store, i, c, first);
    bool named = false;
    CAnimCurve* curve = nullptr;
    float value = 0;
    if (colour) {
      // Any colour key holds all four components, so the first key can stand in for a missing
      // channel.
      if (!key) key = first;
      if (!key) continue;
      auto* ck = static_cast<CColorTrackKey*>(key);
      curve = KeyCurve(ck, named);
      // Maps channels in the order alpha, red, green, blue to bytes with red lowest. For
      // 0x800000FF, channel 0 gives 128/255 and channel 1 gives 1.
      static const int kByte[4] = {3, 0, 1, 2};
      value = static_cast<float>((ck->m_colour >> (8 * kByte[std::min(c, 3)])) & 0xFF) / 255.0f;
    } else {
      if (!key) {
        if (!first) continue;
        auto* fk = static_cast<CRealTrackKey*>(first);
        // For real tracks the first key can stand in only when it names a curve, since a curve may
        // hold several channels; a plain value belongs to its own channel.
        if (!((fk->m_embeddedCurve && fk->m_pCurve) || fk->m_curveId >= 0)) continue;
        key = first;
      }
      auto* rk = static_cast<CRealTrackKey*>(key);
      curve = KeyCurve(rk, named);
      value = rk->m_value;
    }
    if (named) {
      // A missing curve makes the key add no points, so its neighbours' points carry across the
      // gap.
      if (!curve) continue;
      // Curves are laid over a whole number of frames. A stretched key runs to the next start, and
      // the last one to L + 1: start 50 with L = 59 gives a span of 10.
      float span = std::trunc(length);
      if (stretch) {
        if (last) {
          if (L + 1 <= 0) continue;
          span = std::trunc(L + 1 - start);
        } else if (next > start) {
          span = std::trunc(next - start);
        }
      }
      // Colour curves hold 0 to 255, so their samples are scaled to the 0 to 1 range of plain
      // colour keys.
      AppendCurve(pts, curve, c, start, span, colour ? 1.0f / 255.0f : 1.0f);
      continue;
    }
    pts.push_back({start, value});
    // A colour held from 10 to a next key at 20 gets its second point at 19, so a linear track
    // blends over the last frame. A real value gets it at 20, which makes a step there.
    const float shorten = colour ? 1.0f : 0.0f;
    if (!stretch) {
      if (length > 1) pts.push_back({start + length - shorten, value});
    } else if (!last) {
      if (next - start > 1) pts.push_back({next - shorten, value});
    } else if (L + 1 - start > 1) {
      pts.push_back({L + 1, value});
    }
  }
  // The count doubles as state for ChannelPoints: -1 for a channel nobody asked for, 0 for one
  // without points, above 0 for a usable list.
  track->m_built[static_cast<size_t>(c)] = static_cast<int32_t>(pts.size());
}

// The points of channel c, rebuilt when stale; null when there are none.
const std::vector<ParamPoint>* ChannelPoints(CSequenceParameterTrack* track, int32_t c, float L) {
  // Checked before the index is cast to size_t, where a negative channel would turn into a huge
  // one.
  if (c < 0 || c >= kMaxChannels || track->FindTag(kTagDisable)) return nullptr;
  IKeyframeStore* store = track->GetKeyframeStoreThroughLinks();
  if (!store || store->GetKeyframeCount() == 0) return nullptr;
  const size_t sc = static_cast<size_t>(c);
  bool rebuild = track->m_built.size() <= sc || track->m_built[sc] <= 0;
  // The store is asked only after the global counter has moved, so repeated lookups with nothing
  // changed cost one comparison.
  if (!rebuild && track->m_pointsCheckStamp < g_SequenceChangeCounter) {
    track->m_pointsCheckStamp = g_SequenceChangeCounter;
    rebuild = store->Refresh(track->m_pointsNewestStamp);
  }
  if (rebuild) {
    const size_t old = track->m_built.size();
    if (old <= sc) {
      // Channels skipped over are marked -1 and stay unbuilt: a first request for channel 2 gives
      // -1, -1 and then 0 for the requested one.
      track->m_built.resize(sc + 1, -1);
      track->m_points.resize(sc + 1);
    }
    track->m_built[sc] = 0;
    // All channels requested so far are rebuilt together, because they share one pair of stamps;
    // refreshing only this one would make the others look current.
    for (size_t k = 0; k < track->m_built.size(); ++k)
      if (track->m_built[k] != -1) BuildChannel(track, store, static_cast<int32_t>(k), L);
    track->m_pointsNewestStamp = std::max(track->m_pointsNewestStamp, store->m_changeStamp);
    track->m_pointsCheckStamp = g_SequenceChangeCounter;
  }
  // The caller gets a pointer into the track's own vectors, valid only until a later call rebuilds
  // or resizes them.
  const std::vector<ParamPoint>& pts = track->m_points[sc];
  return pts.empty() ? nullptr : &pts;
}

// Index of the last point at or before t (t within the list's range).
size_t PointBefore(const std::vector<ParamPoint>& pts, float t) {
  // Finds the first point strictly after t and steps back one. Among points at equal times the
  // last wins: with times 10, 20, 20 and 30, t = 20 gives index 2, the value after the step.
  auto it = std::upper_bound(pts.begin(), pts.end(), t, [](float x, const ParamPoint& p) { return x < p.t; });
  return it == pts.begin() ? 0 : static_cast<size_t>(it - pts.begin()) - 1;
}

}  // namespace

// ---------------------------------------------------------------- kinds and nodes

int32_t Sequence_ParamKindOfName(const char* name) {
  if (!name) return kParamNone;
  // Several spellings share one kind, such as image_angle with rotation and image_blend with
  // blend_multiply. The numbers are SequenceParamKind values and also bit positions in 32-bit
  // masks, so a new kind must stay below 32.
  static const struct {
    const char* name;
    int32_t kind;
  } kNames[] = {
      {"position", 14},        {"scale", 15},          {"gain", 5},
      {"pitch", 6},            {"falloff", 7},         {"rotation", 8},
      {"blend_add", 9},        {"blend_multiply", 10}, {"mask", 12},
      {"subject", 13},         {"origin", 16},         {"image_speed", 17},
      {"image_index", 18},     {"image_angle", 8},     {"image_blend", 10},
      {"frameSize", 20},       {"characterSpacing", 21}, {"lineSpacing", 22},
      {"paragraphSpacing", 23}, {"frame_size", 20},    {"character_spacing", 21},
      {"line_spacing", 22},    {"paragraph_spacing", 23},
  };
  for (const auto& n : kNames)
    if (strcasecmp(n.name, name) == 0) return n.kind;
  return kParamNone;
}

void SequenceTrack_UpdateSubType(CSequenceBaseTrack* track) {
  if (track) track->m_subType = Sequence_ParamKindOfName(track->m_name);
}

TrackEvalNode::TrackEvalNode() {
  m_kind = kObjectKindEvalNode;
  InitValues();
  SequenceEvalNode_BindScriptClass(this);
  // Instances' activeTracks list the nodes; there are none to list before the first one.
  static const bool lister = (SequenceProperty_SetNodeLister(SequenceEvalNode_ListSiblings<TrackEvalNode>), true);
  (void)lister;
}

void TrackEvalNode::InitValues() {
  std::memset(matrix, 0, sizeof(matrix));
  // A head other than -1 differs from this, so the node's first visit evaluates its parameters.
  lastHead = -1;
  posx = posy = rotation = 0;
  scalex = scaley = 1;
  for (int i = 0; i < 4; ++i) {
    colormultiply[i] = 1;
    coloradd[i] = 0;
  }
  xorigin = yorigin = 0;
  gain = pitch = 1;
  falloff = 0;
  imageindex = 0;
  imagespeed = 1;
  spriteIndex = emitterIndex = soundIndex = instanceID = sequenceID = 0;
  sequence = nullptr;
  frameSizeX = frameSizeY = 0;
}

bool TrackEvalNode::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  // Parents and children point at each other, so the links are pushed only when the base accepts
  // the node; otherwise the marking would go round in circles.
  if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
  for (ZQObjectBase* o : {static_cast<ZQObjectBase*>(m_pTrack), static_cast<ZQObjectBase*>(m_pNext),
                          static_cast<ZQObjectBase*>(m_pParent), static_cast<ZQObjectBase*>(m_pFirstChild),
                          static_cast<ZQObjectBase*>(sequence)})
    if (o) GC_MarkStackPush(o, false);
  return true;
}

// Each step multiplies on the right, so a point passes through them in the written order. With
// origin (8, 8), scale 2, no rotation and position (100, 50), the point (10, 8) becomes (2, 0),
// then (4, 0), then (104, 50).
void TrackEvalNode::BuildLocalMatrix() {
  Identity(matrix);
  float step[16];
  if (xorigin != 0 || yorigin != 0) {
    Identity(step);
    step[12] = -xorigin;
    step[13] = -yorigin;
    MatMul(matrix, step, matrix);
  }
  Identity(step);
  step[0] = scalex;
  step[5] = scaley;
  MatMul(matrix, step, matrix);
  // Converts degrees to radians. At 90 degrees (1, 0) goes to (0, -1), which is upwards where y
  // grows downwards.
  const float r = rotation * 0.017453292f;
  const float c = std::cos(r), s = std::sin(r);
  Identity(step);
  step[0] = c;
  step[1] = -s;
  step[4] = s;
  step[5] = c;
  MatMul(matrix, step, matrix);
  Identity(step);
  step[12] = posx;
  step[13] = posy;
  MatMul(matrix, step, matrix);
}

// ---------------------------------------------------------------- key lookups

bool KeyFrameStore_KeySpan(const IKeyframeStore* store, int32_t i, float& start, float& length, bool& stretch) {
  return store && store->KeySpan(i, start, length, stretch);
}

CSequenceBaseClass* KeyFrameStore_Keyframe(const IKeyframeStore* store, int32_t i) {
  return store ? store->KeyframeAt(i) : nullptr;
}

int32_t KeyFrameStore_Channels(const IKeyframeStore* store, int32_t i, CTrackKeyBase** out, int32_t max) {
  // The result is the number of entries written at most, even if the store reports more keys than
  // fit.
  return store ? std::min(store->ChannelKeys(i, out, max), max) : 0;
}

CTrackKeyBase* KeyFrameStore_FirstChannel(const IKeyframeStore* store, int32_t i) {
  CTrackKeyBase* key = nullptr;
  return KeyFrameStore_Channels(store, i, &key, 1) > 0 ? key : nullptr;
}

int32_t KeyFrameStore_FindKeyAtTime(const IKeyframeStore* store, float t, float end) {
  if (!store) return -1;
  const int32_t n = store->GetKeyframeCount();
  if (n <= 0) return -1;
  int32_t lo = 0, hi = n - 1;
  // A binary search that needs keyframes sorted by start. It can end with lo equal to hi and that
  // key untested, hence the check after the loop.
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (KeyCovers(store, mid, t)) return mid;
    float start, length;
    bool stretch;
    store->KeySpan(mid, start, length, stretch);
    // The right end is not allowed below lo, which keeps it from reaching -1 when t lies before
    // the first key.
    if (t < start)
      hi = mid - 1 < lo ? lo : mid - 1;
    else
      lo = mid + 1;
  }
  if (KeyCovers(store, lo, t)) return lo;
  float start, length;
  bool stretch;
  store->KeySpan(lo, start, length, stretch);
  // Spans exclude their end, so a head resting on the end of the sequence would find nothing. With
  // end 60, a last key at 50 of length 10 is still returned for t = 60.
  if (lo == n - 1 && t == end && !stretch && start + length == end) return lo;
  return -1;
}

float KeyFrameStore_GetKeyLength(const IKeyframeStore* store, int32_t key, float end) {
  float start, length, next, nl;
  bool stretch, ns;
  if (!KeyFrameStore_KeySpan(store, key, start, length, stretch)) return 0;
  if (!stretch) return length;
  if (!store->KeySpan(key + 1, next, nl, ns)) next = end;
  // A stretched key at 10 with the next one at 30 gives 19, the offset of its last whole frame.
  return next - start - 1;
}

// ---------------------------------------------------------------- parameters

bool SequenceParameterTrack_EvaluateChannel(CSequenceParameterTrack* track, int32_t c, float t, float L, float& out) {
  if (!track) return false;
  const std::vector<ParamPoint>* list = ChannelPoints(track, c, L);
  if (!list) return false;
  const std::vector<ParamPoint>& pts = *list;
  // Outside the list the nearest end value holds, so the search below runs only for times strictly
  // inside it.
  if (t <= pts.front().t) {
    out = pts.front().v;
    return true;
  }
  if (t >= pts.back().t) {
    out = pts.back().v;
    return true;
  }
  const size_t i = PointBefore(pts, t);
  out = pts[i].v;
  // Mode 1 is linear and other modes hold the earlier point. Between (0, 0) and (10, 5), t = 4
  // gives 2 in linear mode and 0 otherwise.
  if (track->m_interpolation == 1 && i + 1 < pts.size()) {
    const float dt = pts[i + 1].t - pts[i].t;
    const float f = dt > 0 ? (t - pts[i].t) / dt : 0.0f;
    out = pts[i].v + f * (pts[i + 1].v - pts[i].v);
  }
  return true;
}

bool SequenceParameterTrack_IntegrateChannel(CSequenceParameterTrack* track, int32_t c, float from, float to, float L,
                                             float& out) {
  if (!track) return false;
  const std::vector<ParamPoint>* list = ChannelPoints(track, c, L);
  if (!list) return false;
  const std::vector<ParamPoint>& pts = *list;
  const double d = double(to) - double(from);
  // An empty interval succeeds with 0, unlike a track without points, which returns false.
  if (d <= 0) {
    out = 0;
    return true;
  }
  if (pts.size() == 1) {
    out = static_cast<float>(d * pts[0].v);
    return true;
  }
  double total = 0;
  const double a = from, b = to;
  // Before the first point and after the last the end values hold.
  if (a < pts.front().t) total += (std::min<double>(b, pts.front().t) - a) * pts.front().v;
  // For linear points (0, 2) and (10, 4) over 5 to 15, this adds 5 * 4 = 20; the segment loop adds
  // 5 * 3.5 = 17.5, making 37.5.
  if (b > pts.back().t) total += (b - std::max<double>(a, pts.back().t)) * pts.back().v;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const double t0 = pts[i].t, t1 = pts[i + 1].t;
    const double lo = std::max(a, t0), hi = std::min(b, t1);
    // Skips segments outside the interval and those of zero length, where two points mark a step.
    if (hi <= lo) continue;
    if (track->m_interpolation == 1 && t1 > t0) {
      const double slope = (pts[i + 1].v - pts[i].v) / (t1 - t0);
      const double vlo = pts[i].v + slope * (lo - t0), vhi = pts[i].v + slope * (hi - t0);
      // Interval times the mean of its two end values, which is exact for a straight line.
      total += (hi - lo) * (vlo + vhi) * 0.5;
    } else {
      total += (hi - lo) * pts[i].v;
    }
  }
  out = total < 0 ? 0.0f : static_cast<float>(total);
  return true;
}

bool SequenceRealTrack_Evaluate(CSequenceBaseTrack* track, int32_t c, float t, float L, float& out) {
  // The type test also guards the downcast, as only these two types are treated as parameter
  // tracks with points.
  if (!track || (track->m_type != kTrackReal && track->m_type != kTrackColour)) return false;
  return SequenceParameterTrack_EvaluateChannel(static_cast<CSequenceParameterTrack*>(track), c, t, L, out);
}

bool SequenceColorTrack_Evaluate(CSequenceBaseTrack* track, float t, float L, uint32_t& out) {
  if (!track || (track->m_type != kTrackReal && track->m_type != kTrackColour)) return false;
  uint32_t bytes[4];  // alpha, red, green, blue
  // All four channels must have a value; if one fails, the function returns false with out
  // unchanged.
  for (int32_t c = 0; c < 4; ++c) {
    float v;
    if (!SequenceParameterTrack_EvaluateChannel(static_cast<CSequenceParameterTrack*>(track), c, t, L, v))
      return false;
    // The fraction is cut, not rounded: 0.5 gives 127 and 1.0 gives 255.
    const double scaled = std::trunc(double(v) * 255.0);
    // Limited as an unsigned number, so an undershoot below 0 gives 255 too.
    const uint32_t u = scaled >= 0 ? static_cast<uint32_t>(std::min(scaled, 4294967295.0)) : 0xFFFFFFFFu;
    bytes[c] = std::min<uint32_t>(u, 255);
  }
  // Packs red into the lowest byte and alpha into the highest, the order
  // SequenceTrack_EvaluateParameters unpacks.
  out = bytes[1] | bytes[2] << 8 | bytes[3] << 16 | bytes[0] << 24;
  return true;
}

float SequenceSpriteFramesTrack_GetFrameAtTime(CSequenceBaseTrack* track, float t) {
  if (!track) return -1;
  // The link is followed before the type test, so it is the linked track that must hold sprite
  // frames and supply the keys.
  CSequenceBaseTrack* linked = track->GetLinkedTrack();
  if (!linked || linked->m_type != kTrackSpriteFrames) return -1;
  IKeyframeStore* store = linked->GetKeyframeStore();
  if (!store) return -1;
  int32_t r = -1;
  // Unlike KeyFrameStore_FindKeyAtTime this has no exception for the end of the sequence: exactly
  // at the end of an unstretched last key the answer is -1.
  for (int32_t lo = 0, hi = store->GetKeyframeCount() - 1; lo <= hi;) {
    const int32_t mid = (lo + hi) / 2;
    if (KeyCovers(store, mid, t)) {
      r = mid;
      break;
    }
    float s, l;
    bool st;
    store->KeySpan(mid, s, l, st);
    if (t < s)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  if (r < 0) return -1;
  float rs, rl, qs = 0, ql;
  bool rst, qst;
  store->KeySpan(r, rs, rl, rst);
  const bool hasQ = store->KeySpan(r + 1, qs, ql, qst);
  auto* kr = static_cast<CSpriteFramesTrackKey*>(KeyFrameStore_FirstChannel(store, r));
  auto* kq = hasQ ? static_cast<CSpriteFramesTrackKey*>(KeyFrameStore_FirstChannel(store, r + 1)) : nullptr;
  if (kr && kq) {
    const float span = qs - rs;
    const float fr = float(kr->m_imageIndex), fq = float(kq->m_imageIndex);
    // Runs evenly from this key's image to the next one's: image 2 at 10 and image 3 at 20 give
    // 2.5 at t = 15. The guard avoids dividing by zero when both keys start together.
    return span > 0 ? fr + (t - rs) / span * (fq - fr) : fr;
  }
  if (kr) {
    // The last key advances by one image over its length, so image 3 at 20 with length 10 gives
    // 3.5 at 25. A length of 0 counts as one frame, which also keeps the divisor from being zero.
    const float end = rl == 0 ? rs + 1 : rs + rl;
    return float(kr->m_imageIndex) + (t - rs) / (end - rs);
  }
  if (kq) return float(kq->m_imageIndex);
  return -1;
}

void SequenceTrack_EvaluateParameters(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* node,
                                      uint32_t inherited) {
  // Origin, mask and flags start afresh, while the other fields keep their last value unless a
  // sub-track writes them below.
  node->xorigin = node->yorigin = 0;
  node->setMask = 0;
  node->otherFlags = 0;
  // A set bit in w holds back sub-tracks with the creation flag. A normal gain track clears bit
  // 0x20, and this is remembered in creationMask. Once that track is disabled, a flagged gain
  // track can write its value at the next evaluation and raises the bit in w again.
  uint32_t w = inherited & node->creationMask & ~kOriginBit;
  for (CSequenceBaseTrack* s = track->m_pFirstSubTrack; s; s = s->m_pNext) {
    if (!IsParameterType(s->m_type) || s->FindTag(kTagDisable)) continue;
    const int32_t k = s->m_subType;
    // Keeps the shift in ParamBit within 32 bits.
    if (k < 0 || k > 31) continue;
    const uint32_t bit = ParamBit(k);
    if (!s->m_creationFlag) {
      w &= ~bit;
    } else {
      // The set-mask test lets a value already written in this pass by an earlier sub-track win
      // over the creation one.
      if ((w & bit) || (node->setMask & bit)) continue;
      w |= bit;
    }
    // The sub-track's own name and flags decide what is written, while the values come from the
    // track it links to.
    CSequenceBaseTrack* src = s->GetLinkedTrack();
    if (!src) continue;
    const bool real = src->m_type == kTrackReal;
    float v0 = 0, v1 = 0;
    uint32_t colour = 0;
    bool ok = false;
    switch (k) {
      case kParamGain:
      case kParamPitch:
      case kParamFalloff:
      case kParamImageIndex:
      case kParamCharacterSpacing:
      case kParamLineSpacing:
      case kParamParagraphSpacing:
        ok = real && SequenceRealTrack_Evaluate(src, 0, head, length, v0);
        break;
      case kParamImageSpeed:
        ok = real && SequenceRealTrack_Evaluate(src, 0, head, length, v0);
        // Cleared even if the evaluation fails, so an old sum is not taken for the current key; -1
        // stands for no sum.
        node->integratedFrames = -1;
        break;
      case kParamFrameSize:
        ok = real && SequenceRealTrack_Evaluate(src, 0, head, length, v0) &&
             SequenceRealTrack_Evaluate(src, 1, head, length, v1);
        break;
      case kParamRotation:
        ok = SequenceRealTrack_Evaluate(src, 0, head, length, v0);
        break;
      case kParamBlendAdd:
      case kParamBlendMultiply:
        ok = true;
        // Without a usable colour the neutral one is taken, 0 for adding and all ones for
        // multiplying, and the parameter still counts as set.
        if (!SequenceColorTrack_Evaluate(src, head, length, colour)) colour = k == kParamBlendAdd ? 0 : 0xFFFFFFFFu;
        break;
      case kParamPosition:
      case kParamScale:
      case kParamOrigin:
        ok = SequenceRealTrack_Evaluate(src, 0, head, length, v0) &&
             SequenceRealTrack_Evaluate(src, 1, head, length, v1);
        break;
      // Mask, subject and unrecognised names end here with ok false, so they write no value and
      // raise no set-mask bit.
      default:
        break;
    }
    if (!ok) continue;
    switch (k) {
      case kParamGain: node->gain = v0; break;
      case kParamPitch: node->pitch = v0; break;
      case kParamFalloff: node->falloff = v0; break;
      case kParamRotation: node->rotation = v0; break;
      case kParamBlendAdd:
      case kParamBlendMultiply: {
        float* dst = k == kParamBlendAdd ? node->coloradd : node->colormultiply;
        // Byte 0 is red, so the loop fills the node's order of red, green, blue, alpha directly:
        // 0xFF0000FF gives 1, 0, 0, 1.
        for (int i = 0; i < 4; ++i) dst[i] = static_cast<float>((colour >> (8 * i)) & 0xFF) / 255.0f;
        break;
      }
      case kParamPosition: node->posx = v0, node->posy = v1; break;
      case kParamScale: node->scalex = v0, node->scaley = v1; break;
      case kParamOrigin: node->xorigin = v0, node->yorigin = v1; break;
      case kParamImageSpeed: {
        node->imagespeed = v0;
        node->otherFlags |= kNodeImageSpeedSet;
        // Adds up the speed from the start of the key under the head, so a changing speed gives
        // the right frame. A constant speed of 2 with a key at 10 and the head at 25 gives 30
        // frames. If no key covers the head, the value stays -1.
        if (track->m_type == kTrackGraphic || track->m_type == kTrackInstance) {
          IKeyframeStore* store = track->GetKeyframeStoreThroughLinks();
          const int32_t key = KeyFrameStore_FindKeyAtTime(store, head, length);
          float start, len, frames;
          bool st;
          if (key >= 0 && KeyFrameStore_KeySpan(store, key, start, len, st) &&
              SequenceParameterTrack_IntegrateChannel(static_cast<CSequenceParameterTrack*>(src), 0, start, head,
                                                      length, frames))
            node->integratedFrames = frames;
        }
        break;
      }
      case kParamImageIndex:
        node->imageindex = v0;
        node->otherFlags |= kNodeImageIndexSet;
        break;
      case kParamFrameSize: node->frameSizeX = v0, node->frameSizeY = v1; break;
      case kParamCharacterSpacing: node->characterSpacing = v0; break;
      case kParamLineSpacing: node->lineSpacing = v0; break;
      case kParamParagraphSpacing: node->paragraphSpacing = v0; break;
      default: break;
    }
    node->setMask |= bit;
  }
  // Carries the bits to the node's next evaluation; a bit cleared in the inherited mask is cleared
  // here too.
  node->creationMask = inherited & w & ~kOriginBit;
}

// ---------------------------------------------------------------- trees

namespace {

// A parameter only the parent has is copied. When both have it, transforms and text values keep
// the child's, blend multiply, gain, pitch, falloff and image speed multiply, and blend add and
// image index add up: gain 0.8 under 0.5 gives 0.4. Parameter evaluation clears the mask and
// rewrites the values behind its bits, so products do not pile up from frame to frame.
void InheritFromParent(TrackEvalNode* node, const TrackEvalNode* parent) {
  const uint32_t own = node->setMask, theirs = parent->setMask;
  auto take = [&](int32_t kind, auto copy, auto combine) {
    const uint32_t bit = ParamBit(kind);
    if (!(theirs & bit)) return;
    if (own & bit)
      combine();
    else
      copy();
  };
  auto none = [] {};
  take(kParamPosition, [&] { node->posx = parent->posx, node->posy = parent->posy; }, none);
  take(kParamRotation, [&] { node->rotation = parent->rotation; }, none);
  take(kParamScale, [&] { node->scalex = parent->scalex, node->scaley = parent->scaley; }, none);
  take(kParamOrigin, [&] { node->xorigin = parent->xorigin, node->yorigin = parent->yorigin; }, none);
  take(kParamBlendMultiply, [&] { std::memcpy(node->colormultiply, parent->colormultiply, sizeof(float) * 4); },
       [&] { for (int i = 0; i < 4; ++i) node->colormultiply[i] *= parent->colormultiply[i]; });
  take(kParamBlendAdd, [&] { std::memcpy(node->coloradd, parent->coloradd, sizeof(float) * 4); },
       [&] { for (int i = 0; i < 4; ++i) node->coloradd[i] += parent->coloradd[i]; });
  take(kParamGain, [&] { node->gain = parent->gain; }, [&] { node->gain *= parent->gain; });
  take(kParamPitch, [&] { node->pitch = parent->pitch; }, [&] { node->pitch *= parent->pitch; });
  take(kParamFalloff, [&] { node->falloff = parent->falloff; }, [&] { node->falloff *= parent->falloff; });
  take(kParamImageSpeed, [&] { node->imagespeed = parent->imagespeed; }, [&] { node->imagespeed *= parent->imagespeed; });
  take(kParamImageIndex, [&] { node->imageindex = parent->imageindex; }, [&] { node->imageindex += parent->imageindex; });
  take(kParamFrameSize, [&] { node->frameSizeX = parent->frameSizeX, node->frameSizeY = parent->frameSizeY; }, none);
  take(kParamCharacterSpacing, [&] { node->characterSpacing = parent->characterSpacing; }, none);
  take(kParamLineSpacing, [&] { node->lineSpacing = parent->lineSpacing; }, none);
  take(kParamParagraphSpacing, [&] { node->paragraphSpacing = parent->paragraphSpacing; }, none);
  // The union passes a grandparent's parameters on through a node that has none of its own.
  node->setMask = own | theirs;
}

using StackEntry = SequenceEvalStackEntry;

}  // namespace

void SequenceTracks_Graphic(TrackEvalNode* node, CSequenceInstance* inst, CSequenceBaseTrack* track, CSequence* seq,
                            float direction, float prevHead, float head, bool evaluated);
// Called twice per visit: with full false before the node's matrix is built, and with full true
// once its world matrix is known.
void SequenceTracks_Sequence(CSequence* seq, CSequenceInstance* inst, TrackEvalNode* node, const float* world,
                             CSequenceBaseTrack* track, float head, float prevHead, float direction, bool full,
                             bool force, bool evaluated);

// Walks a list of tracks and a chain of nodes in step, creating nodes where the chain ends. Each
// track has its parameters evaluated, its matrix built, the parent's values merged in, its type's
// work done and its sub-tracks visited, in that order. Nodes go to tracks by position, and skipped
// tracks take none.
void Sequence_EvaluateTracks(CSequenceInstance* inst, CSequence* seq, TrackEvalNode** slot, ZQObjectBase* owner,
                             TrackEvalNode* parent, const float* world, CSequenceBaseTrack* parentTrack,
                             CSequenceBaseTrack* first, float head, float prevHead, float direction, bool force) {
  const float length = seq ? seq->m_length : 0;
  const SequenceTrackHooks& hooks = Sequence_TrackHooks();
  for (CSequenceBaseTrack* t = first; t; t = t->m_pNext) {
    if (IsParameterType(t->m_type) || t->FindTag(kTagDisable)) continue;
    // Stays on the stack through this track's hooks and sub-tracks, and is popped when the
    // iteration ends.
    StackEntry entry(t);
    TrackEvalNode* node = *slot;
    if (!node) {
      node = new TrackEvalNode();
      node->m_pParent = parent;
      if (parent) GC_WriteBarrier(node, parent);
      *slot = node;
      // The owner is whichever object holds the slot: the one passed in for the first node, the
      // previous sibling afterwards. The barrier must name that object.
      GC_WriteBarrier(owner, node);
    }
    node->m_pTrack = t;
    GC_WriteBarrier(node, t);
    // Slot and owner move on together; advancing only one would report the next link under the
    // wrong object.
    slot = &node->m_pNext;
    owner = node;

    bool evaluated = false;
    // With the head at rest the parameters and the local matrix are left alone, so values a script
    // wrote to the node stay in place.
    if (force || head != node->lastHead) {
      // A bit is clear only where the parent has the parameter set and its creation bit is down;
      // there a child's creation track is no longer held back.
      const uint32_t inherited =
          parent ? ((~parent->setMask) | parent->creationMask) : 0xFFFFFFFFu;
      SequenceTrack_EvaluateParameters(t, head, length, node, inherited);
      node->lastHead = head;
      evaluated = true;
    }
    if (t->m_type == kTrackGraphic) SequenceTracks_Graphic(node, inst, t, seq, direction, prevHead, head, evaluated);
    if (t->m_type == kTrackSequence)
      SequenceTracks_Sequence(seq, inst, node, world, t, head, prevHead, direction, false, force, evaluated);
    if (evaluated) {
      node->BuildLocalMatrix();
      if (parent) {
        // Undoes the parent's origin shift, so the child is placed from the parent's position.
        // With parent origin (8, 8) and position (100, 50), a child at (0, 0) moves to (8, 8) and
        // ends at (100, 50) instead of (92, 42). Bit 0 of the parent track's traits turns this
        // off.
        if (!(parentTrack && (parentTrack->m_traits & 1))) {
          float move[16];
          Identity(move);
          move[12] = parent->xorigin;
          move[13] = parent->yorigin;
          MatMul(node->matrix, move, node->matrix);
        }
        // Must come after the matrix is built. The parent's transform already reaches the child
        // through world, so building from the copied position, rotation or scale would apply it
        // twice.
        InheritFromParent(node, parent);
      }
    }
    float nodeWorld[16];
    // Computed on each visit, evaluated or not, because world can change while the head rests.
    MatMul(node->matrix, world, nodeWorld);
    switch (t->m_type) {
      case kTrackAudio:
        if (hooks.audioTrack) hooks.audioTrack(seq, inst, node, nodeWorld, t, head, prevHead, direction);
        break;
      case kTrackSequence:
        SequenceTracks_Sequence(seq, inst, node, nodeWorld, t, head, prevHead, direction, true, evaluated, evaluated);
        break;
      case kTrackInstance:
        if (hooks.instanceTrack) hooks.instanceTrack(seq, inst, node, nodeWorld, t, head);
        break;
      case kTrackParticle:
        if (hooks.particleTrack) hooks.particleTrack(inst, nodeWorld, t, head, length);
        break;
      default:
        break;
    }
    // Passing evaluated as force makes the children follow whenever this node was evaluated, since
    // what they inherit may have changed.
    if (t->m_pFirstSubTrack)
      Sequence_EvaluateTracks(inst, seq, &node->m_pFirstChild, node, node, nodeWorld, t, t->m_pFirstSubTrack, head,
                              prevHead, direction, evaluated);
  }
}

void Sequence_EvaluateInstance(CSequenceInstance* inst, CSequence* seq, const float* matrix, float head,
                               float prevHead, float direction) {
  if (!inst || !seq) return;
  // Works on a local copy of the first-node pointer, because the walk needs a typed slot. A tree
  // made in this pass therefore becomes visible on the instance only after the walk.
  auto* nodes = static_cast<TrackEvalNode*>(inst->m_pEvalNodes);
  Sequence_EvaluateTracks(inst, seq, &nodes, inst, nullptr, matrix, nullptr, seq->m_pFirstTrack, head, prevHead,
                          direction, false);
  inst->m_pEvalNodes = nodes;
}

SequenceTrackHooks& Sequence_TrackHooks() {
  // Created on the first call and shared from then on. The reference lets the runner fill in hooks
  // that later evaluations read.
  static SequenceTrackHooks hooks;
  return hooks;
}
