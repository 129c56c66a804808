/*
 * Works out what sequence drawing needs: the key of a track at a given time, a node's final
 * colour, the render states of a mask pass and the sprite frame to show. Drawing an element is
 * left to one installed callback, and nothing is drawn until it is set. Key lookup goes from a
 * time to a key index and span, then to the first key in that keyframe. The callback and the clip
 * depth are the only state kept between calls, and the mask states depend on the depth at the time
 * they are set.
 */
#include "runner/SequenceDraw.h"

#include "animation/SequenceEval.h"
#include "runner/MainLoop.h"

namespace {
SequenceElementDrawer g_drawer = nullptr;
}  // namespace

void SequenceDraw_SetElementDrawer(SequenceElementDrawer drawer) { g_drawer = drawer; }

void SequenceDraw_DrawElement(CLayer* layer, LayerSequenceElement* element) {
  if (g_drawer && element) g_drawer(layer, element);
}

namespace seqdraw {

// Returns -1 when no key covers t, and then leaves start and span unwritten.
int32_t KeyAt(const IKeyframeStore* store, float t, float end, float* start, float* span) {
  const int32_t k = KeyFrameStore_FindKeyAtTime(store, t, end);
  if (k < 0) return -1;
  float length = 0;
  bool stretch = false;
  KeyFrameStore_KeySpan(store, k, *start, length, stretch);
  if (stretch) {
    // A stretched key lasts until the next key starts, the last one until the end.
    float next = end, nextLength = 0;
    bool nextStretch = false;
    // `next` goes in holding `end`, the value meant for the last key. A stretched key at 10 with
    // the next at 25 spans 15; as the last key with end 60 it spans 50.
    KeyFrameStore_KeySpan(store, k + 1, next, nextLength, nextStretch);
    length = next - *start;
  }
  *span = length;
  return k;
}

// Null means no store, no key at t, or a keyframe whose slots are all empty; in the last case `at`
// has been filled already.
CTrackKeyBase* KeyOfTrackAt(CSequenceBaseTrack* track, float t, float end, KeySpan* at) {
  IKeyframeStore* store = track->GetKeyframeStoreThroughLinks();
  int32_t k = store ? KeyAt(store, t, end, &at->start, &at->span) : -1;
  if (k < 0) return nullptr;
  at->keyframe = store->KeyframeObjects()[k];
  return FirstKey(store, k);
}

// The lowest filled channel slot wins. The index is not checked here, so it must come from a
// successful lookup.
CTrackKeyBase* FirstKey(const IKeyframeStore* store, int32_t i) {
  auto* kf = static_cast<const CKeyframeBase*>(store->KeyframeObjects()[i]);
  for (int32_t s = 0, n = kf->ChannelSlotCount(); s < n; ++s)
    if (CTrackKeyBase* key = kf->ChannelSlot(s)) return key;
  return nullptr;
}

void NodeColour(const LayerSequenceElement* element, const float* multiply, const float* add, uint32_t* colour,
                float* alpha) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    // A channel of 128 with multiply 0.5 and add 0.25 gives 96. Clamping comes before the cast, as
    // a negative double has no defined unsigned value.
    double channel = static_cast<double>((element->m_blend >> (8 * c)) & 0xFF) * (multiply[c] + add[c]);
    out |= static_cast<uint32_t>(std::min(255.0, std::max(0.0, channel))) << (8 * c);
  }
  *colour = out;
  *alpha = std::max(0.0f, std::min(1.0f, element->m_alpha * (multiply[3] + add[3])));
}

// Returns a reference so that callers can raise and lower the one shared depth.
int32_t& ClipDepth() {
  static int32_t depth = 0;
  return depth;
}

// Colour and depth writes are off, so the pass changes only the stencil. The alpha test drops
// fully transparent pixels, and the equal test limits the mask to pixels already at the current
// clip depth. Nothing is restored here; the caller must do that.
void SetMaskPassStates(uint32_t passOp) {
  constexpr uint32_t kCmpEqual = 3, kCmpGreater = 5;
  RenderStateManager& rs = RenderStates();
  rs.SetRenderState(kRsAlphaTestEnable, 1);
  rs.SetRenderState(kRsAlphaRef, 0);
  rs.SetRenderState(kRsAlphaFunc, kCmpGreater);
  rs.SetRenderState(kRsStencilEnable, 1);
  rs.SetRenderState(kRsStencilFunc, kCmpEqual);
  rs.SetRenderState(kRsColourWriteEnable, 0);
  rs.SetRenderState(kRsZWriteEnable, 0);
  rs.SetRenderState(kRsStencilRef, static_cast<uint32_t>(ClipDepth()));
  rs.SetRenderState(kRsStencilPass, passOp);
}

// Gives sprite frames per sequence frame. A sprite sequence of speed type 0 at 15 in a sequence at
// 30 advances 0.5; with another type, speed 0.5 at 60 fps gives 0.5 * 60 / 30 = 1. A zero sequence
// speed is never divided by.
double SpriteFrameRate(const CSprite* sprite, const CSequence* seq) {
  const double speed = seq->m_playbackSpeed;
  if (const CSequence* own = sprite->m_pSequence) {
    if (speed == 0) return 1;
    if (own->m_playbackSpeedType == 0) return own->m_playbackSpeed / speed;
    return own->m_playbackSpeed * FrameTimer_GetFps(Game_SpeedTimer()) / speed;
  }
  double rate = sprite->m_playbackSpeed == 0 ? 1 : sprite->m_playbackSpeed;
  if (sprite->m_playbackSpeedType == 0 && speed != 0) rate /= speed;
  return rate;
}

// Only the first track is looked at; -1 means it holds no sprite frames or has no key at the
// wrapped time.
int32_t SpriteSequenceFrame(const CSequence* own, double t) {
  float head = static_cast<float>(t), direction = 1;
  bool finished = false, wrapped = false;
  Sequence_WrapHeadPosition(own, head, direction, finished, wrapped);
  CSequenceBaseTrack* frames = own->m_pFirstTrack;
  if (!frames || frames->m_type != kTrackSpriteFrames) return -1;
  KeySpan at;
  auto* key = KeyAtTime<CSpriteFramesTrackKey>(frames, head, own->m_length, &at);
  return key ? key->m_imageIndex : -1;
}

// Fractions are cut towards zero and negative times count back from the end: with 8 frames, 9
// gives 1, -1 gives 7 and -8 gives 0. `frames` must be above zero.
int32_t WrapFrame(double t, int32_t frames) {
  auto n = static_cast<int64_t>(t);
  if (n >= 0) return static_cast<int32_t>(n % frames);
  int64_t r = (-n) % frames;
  return r == 0 ? 0 : static_cast<int32_t>(frames - r);
}

}  // namespace seqdraw
