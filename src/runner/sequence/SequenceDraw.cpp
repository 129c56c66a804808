/*
 * Holds the parts of sequence drawing that do not depend on the node class, and the hook through
 * which room drawing reaches the templates of the header. KeyOfTrackAt resolves a track to its key
 * at the playhead and NodeColour mixes the node's colour with the element's; the key then leads to
 * a sprite frame, a set of driven instances or a particle system. The world matrix, the render
 * states, the clip depth and the evaluation stack are shared with the callers, so a function that
 * replaces the world matrix here puts it back before it returns.
 */
#include "runner/sequence/SequenceDraw.h"

#include "animation/SequenceEval.h"
#include "drawing/nineslice/CNineSliceData.h"
#include "layers/Particles.h"
#include "runner/instances/CInstance.h"
#include "runner/loop/MainLoop.h"
#include "runner/rooms/RoomDraw.h"

namespace {
// Set from outside because the drawer is a template instantiated for a node class that is not
// known here.
SequenceElementDrawer g_drawer = nullptr;
}  // namespace

void SequenceDraw_SetElementDrawer(SequenceElementDrawer drawer) { g_drawer = drawer; }

void SequenceDraw_DrawElement(CLayer* layer, LayerSequenceElement* element) {
  if (g_drawer && element) g_drawer(layer, element);
}

namespace seqdraw {

// When no key covers `t`, the result is -1 and neither `start` nor `span` is written, so the
// result has to be tested before they are used.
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
    KeyFrameStore_KeySpan(store, k + 1, next, nextLength, nextStretch);
    // A stretched key at 3 with the next key at 7 spans 4, whatever length it stores itself.
    length = next - *start;
  }
  *span = length;
  return k;
}

CTrackKeyBase* KeyOfTrackAt(CSequenceBaseTrack* track, float t, float end, KeySpan* at) {
  IKeyframeStore* store = track->GetKeyframeStoreThroughLinks();
  int32_t k = store ? KeyAt(store, t, end, &at->start, &at->span) : -1;
  if (k < 0) return nullptr;
  // Handed back beside the channel key because a nested sequence pushes both on the evaluation
  // stack.
  at->keyframe = store->KeyframeObjects()[k];
  return FirstKey(store, k);
}

CTrackKeyBase* FirstKey(const IKeyframeStore* store, int32_t i) {
  auto* kf = static_cast<const CKeyframeBase*>(store->KeyframeObjects()[i]);
  // Slots can be empty, so the first filled one counts rather than slot 0. The index `i` is not
  // checked here.
  for (int32_t s = 0, n = kf->ChannelSlotCount(); s < n; ++s)
    if (CTrackKeyBase* key = kf->ChannelSlot(s)) return key;
  return nullptr;
}

void NodeColour(const LayerSequenceElement* element, const float* multiply, const float* add, uint32_t* colour,
                float* alpha) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    // The added part is scaled by the element's colour too: a channel of 200 with multiply 0.5 and
    // add 0.25 gives 150. Clamping before the cast keeps a sum outside 0 to 255 from spilling into
    // the neighbouring channel.
    double channel = static_cast<double>((element->m_blend >> (8 * c)) & 0xFF) * (multiply[c] + add[c]);
    out |= static_cast<uint32_t>(std::min(255.0, std::max(0.0, channel))) << (8 * c);
  }
  *colour = out;
  *alpha = std::max(0.0f, std::min(1.0f, element->m_alpha * (multiply[3] + add[3])));
}

int32_t& ClipDepth() {
  // One depth for all elements, handed out by reference: DrawClipMask raises it around each
  // drawing of a mask and must lower it again, or later masks would compare against the wrong
  // reference.
  static int32_t depth = 0;
  return depth;
}

void SetMaskPassStates(uint32_t passOp) {
  constexpr uint32_t kCmpEqual = 3, kCmpGreater = 5;
  RenderStateManager& rs = RenderStates();
  // With the reference at 0, fully transparent pixels fail the alpha test and so leave no mark in
  // the stencil; the mask takes the shape of what is drawn, not of its rectangles.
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

double SpriteFrameRate(const CSprite* sprite, const CSequence* seq) {
  const double speed = seq->m_playbackSpeed;
  if (const CSequence* own = sprite->m_pSequence) {
    // A sequence that stands still gives nothing to divide by, so the rate falls back to 1.
    if (speed == 0) return 1;
    // A sprite sequence at 30 inside a sequence at 60 advances 0.5 frames per frame. The other
    // speed type counts per game frame and is first multiplied by the game's frame rate.
    if (own->m_playbackSpeedType == 0) return own->m_playbackSpeed / speed;
    return own->m_playbackSpeed * FrameTimer_GetFps(Game_SpeedTimer()) / speed;
  }
  // A sprite speed of 0 counts as 1 here, and speed type 0 then divides it by the sequence's
  // speed: 15 in a sequence at 60 gives 0.25.
  double rate = sprite->m_playbackSpeed == 0 ? 1 : sprite->m_playbackSpeed;
  if (sprite->m_playbackSpeedType == 0 && speed != 0) rate /= speed;
  return rate;
}

int32_t SpriteSequenceFrame(const CSequence* own, double t, float direction) {
  float head = static_cast<float>(t);
  bool finished = false, wrapped = false;
  // Moves `head` into the sprite sequence's range in place; the key lookup below relies on the
  // wrapped value.
  Sequence_WrapHeadPosition(own, head, direction, finished, wrapped);
  CSequenceBaseTrack* frames = own->m_pFirstTrack;
  if (!frames || frames->m_type != kTrackSpriteFrames) return -1;
  KeySpan at;
  auto* key = KeyAtTime<CSpriteFramesTrackKey>(frames, head, own->m_length, &at);
  return key ? key->m_imageIndex : -1;
}

int32_t WrapFrame(double t, int32_t frames) {
  // The cast drops the fraction towards zero, so -0.5 is frame 0. With 4 frames, 5 gives 1, -1
  // gives 3 and -4 gives 0. `frames` must not be 0; DrawGraphic calls this for two frames or more.
  auto n = static_cast<int64_t>(t);
  if (n >= 0) return static_cast<int32_t>(n % frames);
  int64_t r = (-n) % frames;
  return r == 0 ? 0 : static_cast<int32_t>(frames - r);
}

void DrawSprite(CSprite* sprite, int32_t frame, const CLayer* layer, const float* m, uint32_t colour, float alpha) {
  const float lx = layer ? layer->m_x : 0, ly = layer ? layer->m_y : 0;
  const auto xo = static_cast<float>(sprite->m_xOrigin), yo = static_cast<float>(sprite->m_yOrigin);
  // Lengths of the matrix's first two rows, so they are never negative: a mirrored node keeps its
  // flip in the matrix and only the size is taken out.
  float sx = std::hypot(m[0], m[1]), sy = std::hypot(m[4], m[5]);
  const auto unscaled = [](float s) { return s >= 0.999f && s <= 1.001f; };
  if (!(sprite->m_nineSlice && sprite->m_nineSlice->enabled) || (unscaled(sx) && unscaled(sy))) {
    sprite->Draw(static_cast<float>(frame), xo + lx, yo + ly, 1, 1, 0, colour, alpha);
    return;
  }
  // The node's scale moves from the world matrix into the slices' target size; a node squashed
  // to nothing has no size to take out.
  if (!(sx > 0) || !(sy > 0)) return;
  Matrix saved, world;
  Graphics_GetMatrix(kMatrixWorld, &saved);
  world = saved;
  // The node matrix was multiplied in before the world matrix, so its scale sits in the first two
  // rows and dividing those removes it without touching the translation.
  for (int c = 0; c < 4; ++c) {
    world.m[c] /= sx;
    world.m[4 + c] /= sy;
  }
  Graphics_SetMatrix(kMatrixWorld, world);
  // The origin is scaled by hand because the matrix no longer does it: an origin of 8 at scale 2
  // has to land at 16.
  sprite->Draw(static_cast<float>(frame), xo * sx + lx, yo * sy + ly, sx, sy, 0, colour, alpha);
  Graphics_SetMatrix(kMatrixWorld, saved);
}

void DrawInstances(const LayerSequenceElement* element, CSequenceBaseTrack* track, float head, const CSequence* seq) {
  IKeyframeStore* store = track->GetKeyframeStoreThroughLinks();
  const int32_t k = store ? KeyFrameStore_FindKeyAtTime(store, head, seq->m_length) : -1;
  CSequenceInstance* inst = CSequenceManager::GetInstance(element->m_instance);
  if (k < 0 || !inst) return;
  // The driven instances are stored under the path on the evaluation stack. The caller has pushed
  // the track; the keyframe goes on here and the channel key in the loop, and without either the
  // lookup below would miss.
  StackEntry keyEntry(KeyFrameStore_Keyframe(store, k));
  // The instances stand in the room: their own position is the whole transform.
  Matrix saved, identity;
  Graphics_GetMatrix(kMatrixWorld, &saved);
  Matrix_Identity(&identity);
  Graphics_SetMatrix(kMatrixWorld, identity);
  constexpr int32_t kMaxChannels = 64;
  CTrackKeyBase* keys[kMaxChannels];
  const int32_t channels = KeyFrameStore_Channels(store, k, keys, kMaxChannels);
  constexpr uint32_t kNotDrawn = kInstDeadMask | kInstDeactivated;
  for (int32_t c = 0; c < channels; ++c) {
    StackEntry value(keys[c]);
    auto it = inst->m_driven.find(SequenceEvalStack_Copy());
    CInstance* i = it != inst->m_driven.end() && it->second.instanceId >= 0 ? Instance_FindById(it->second.instanceId)
                                                                             : nullptr;
    // An instance without kInstDrawnBySequence is left to its layer, which keeps it from being
    // drawn twice.
    if (i && (i->m_instFlags & kInstDrawnBySequence) && (i->m_instFlags & kInstVisible) &&
        !(i->m_instFlags & kNotDrawn))
      Room_DrawInstance(i);
  }
  Graphics_SetMatrix(kMatrixWorld, saved);
}

void DrawParticleSystem(const LayerSequenceElement* element, CSequenceBaseTrack* track, float head,
                        const CSequence* seq, uint32_t colour, float alpha) {
  CSequenceInstance* inst = CSequenceManager::GetInstance(element->m_instance);
  if (!inst) return;
  KeySpan at;
  const auto* key = KeyAtTime<CParticleTrackKey>(track, head, seq->m_length, &at);
  const int32_t id = track->m_trackId;
  auto made = inst->m_particleChannels.find(id);
  // The key recorded at the last draw tells whether the playhead has moved to another key, or off
  // the keys altogether; the old system is destroyed then, before its handle is overwritten.
  if (made != inst->m_particleChannels.end() && made->second != key) {
    auto old = inst->m_particles.find(id);
    if (old != inst->m_particles.end() && old->second != -1) ParticleSystem_Destroy(old->second);
    inst->m_particles[id] = -1;
  }
  // A reference into the map, so the assignments below store the new handle, or -1, for the next
  // draw.
  int32_t& system = inst->m_particles.try_emplace(id, -1).first->second;
  if (system == -1) {
    const int32_t resource = key ? key->m_particleSystemIndex : -1;
    if (resource != -1) system = ParticleSystem_CreateFromResource(resource, -1, false);
    if (CParticleSystem* ps = ParticleSystem_Get(system)) {
      // The track steps it during evaluation and draws it here; its layer does neither.
      ps->automaticDraw = ps->automaticUpdate = false;
    } else {
      // Leaving -1 behind makes the next draw try again instead of drawing with a handle that
      // leads to no system.
      system = -1;
      inst->m_particleChannels[id] = key;
      return;
    }
  }
  ParticleSystem_Draw(system, colour, alpha);
  inst->m_particleChannels[id] = key;
}

}  // namespace seqdraw
