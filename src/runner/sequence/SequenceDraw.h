#pragma once
// Drawing a sequence element from its instance's evaluation nodes: the track list walked in
// step with the node list, each node's matrix put before the world matrix, graphic tracks
// drawn with their frame timing, the instances and particle systems the tracks drive. Written
// over the node fields by name; the node class's owner instantiates it
// (SequenceDraw_SetElementDrawer(SequenceDraw_Element<TrackEvalNode>)).
// Main thread only.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "animation/Sequence.h"
#include "drawing/sprites/CSprite.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/state/RenderState.h"
#include "layers/Layers.h"
#include "runner/sequence/SequenceDrawText.h"
#include "runner/sequence/SequenceRoom.h"

// Room drawing's sequence-element case; null draws nothing.
using SequenceElementDrawer = void (*)(CLayer* layer, LayerSequenceElement* element);
void SequenceDraw_SetElementDrawer(SequenceElementDrawer drawer);
void SequenceDraw_DrawElement(CLayer* layer, LayerSequenceElement* element);

namespace seqdraw {

// The keyframe of `store` covering `t` (a stretched key reaches the next key's start), -1 none.
int32_t KeyAt(const IKeyframeStore* store, float t, float end, float* start, float* span);
// The first channel key of keyframe `i`.
CTrackKeyBase* FirstKey(const IKeyframeStore* store, int32_t i);
// The colour and alpha of a node drawn by `element`: element colour x (multiply + add).
void NodeColour(const LayerSequenceElement* element, const float* multiply, const float* add, uint32_t* colour,
                float* alpha);
// Frames of a sprite per frame of `seq`: from the sprite's own sequence when it carries one.
double SpriteFrameRate(const CSprite* sprite, const CSequence* seq);
// The frame a sprite's own sequence shows `t` frames in, played in `direction` (+1 or -1):
// its first track's sprite-frames key covering the wrapped time, else -1.
int32_t SpriteSequenceFrame(const CSequence* own, double t, float direction);
// The frame of a sprite of `frames` frames `t` frames into its key: wrapped into 0 .. frames - 1.
int32_t WrapFrame(double t, int32_t frames);
// A graphic track's sprite at its origin under the node matrix `m`; nine-slice sprites take the
// node's scale as their size instead of having their slices scaled.
void DrawSprite(CSprite* sprite, int32_t frame, const CLayer* layer, const float* m, uint32_t colour, float alpha);

// The key of `track` at `t` (through its links) when it is of class `Key`, with its keyframe.
struct KeySpan {
  ZQObjectBase* keyframe = nullptr;
  float start = 0, span = 0;
};
CTrackKeyBase* KeyOfTrackAt(CSequenceBaseTrack* track, float t, float end, KeySpan* at);
template <class Key>
Key* KeyAtTime(CSequenceBaseTrack* track, float t, float end, KeySpan* at) {
  return dynamic_cast<Key*>(KeyOfTrackAt(track, t, end, at));
}

// On the evaluation stack for the scope.
struct StackEntry {
  explicit StackEntry(ZQObjectBase* object) { SequenceEvalStack_Push(object); }
  ~StackEntry() { SequenceEvalStack_Pop(); }
  StackEntry(const StackEntry&) = delete;
  StackEntry& operator=(const StackEntry&) = delete;
};

// Keeps the world matrix and puts `m` before it for the scope.
class WorldScope {
 public:
  explicit WorldScope(const float* m) {
    Graphics_GetMatrix(kMatrixWorld, &saved_);
    Matrix local, out;
    std::copy(m, m + 16, local.m);
    Matrix_Multiply(&out, local, saved_);
    Graphics_SetMatrix(kMatrixWorld, out);
  }
  ~WorldScope() { Graphics_SetMatrix(kMatrixWorld, saved_); }
  WorldScope(const WorldScope&) = delete;
  WorldScope& operator=(const WorldScope&) = delete;

 private:
  Matrix saved_;
};

template <class Node>
void DrawGraphic(CLayer* layer, LayerSequenceElement* element, Node* node, CSequenceBaseTrack* track, float head,
                 float prevHead, const CSequence* seq) {
  KeySpan at;
  auto* key = KeyAtTime<CGraphicTrackKey>(track, head, seq->m_length, &at);
  const float start = at.start, span = at.span;
  CSprite* sprite = key ? Sprite_Get(key->m_spriteIndex) : nullptr;
  if (!sprite) return;
  int32_t frame = 0;
  if (sprite->m_frameCount >= 2) {
    double lt = std::min(std::max(head, start), start + span) - start;
    double rate = SpriteFrameRate(sprite, seq);
    double t = rate * lt;
    if ((node->otherFlags & 4) && node->integratedFrames >= 0) t = node->integratedFrames * rate;
    if (node->otherFlags & 8)
      frame = std::clamp(static_cast<int32_t>(node->imageindex), 0, sprite->m_frameCount - 1);
    else if (sprite->m_pSequence)
      frame = SpriteSequenceFrame(sprite->m_pSequence, t, prevHead > head ? -1.0f : 1.0f);
    else
      frame = WrapFrame(t, sprite->m_frameCount);
  }
  uint32_t colour;
  float alpha;
  NodeColour(element, node->colormultiply, node->coloradd, &colour, &alpha);
  DrawSprite(sprite, frame, layer, node->matrix, colour, alpha);
}

// The driven instances of the instance-track key at the head, in room space.
void DrawInstances(const LayerSequenceElement* element, CSequenceBaseTrack* track, float head, const CSequence* seq);

// The particle system of a particle track: made for the key at the head, replaced when the key
// changes, drawn in the node's colour.
void DrawParticleSystem(const LayerSequenceElement* element, CSequenceBaseTrack* track, float head,
                        const CSequence* seq, uint32_t colour, float alpha);
template <class Node>
void DrawParticles(const LayerSequenceElement* element, Node* node, CSequenceBaseTrack* track, float head,
                   const CSequence* seq) {
  uint32_t colour;
  float alpha;
  NodeColour(element, node->colormultiply, node->coloradd, &colour, &alpha);
  DrawParticleSystem(element, track, head, seq, colour, alpha);
}

template <class Node>
void DrawTrackList(CLayer* layer, LayerSequenceElement* element, Node* node, CSequenceBaseTrack* first, float head,
                   float prevHead, const CSequence* seq);

// Clip masks nest: the stencil reference is the nesting depth.
int32_t& ClipDepth();
// The states a mask pass sets: stencil equal to the depth, alpha test on, no colour or depth.
void SetMaskPassStates(uint32_t passOp);

// Each track of a list with its node; parameter tracks have none.
template <class Node, class Visit>
void ForEachWithNode(CSequenceBaseTrack* first, Node* node, Visit visit) {
  for (CSequenceBaseTrack* t = first; t; t = t->m_pNext) {
    if (t->m_type >= kTrackReal && t->m_type <= kTrackString) continue;
    if (t->FindTag(kTagDisable)) continue;
    visit(t, node);
    if (node) node = node->m_pNext;
  }
}

template <class Node>
void DrawClipMask(CLayer* layer, LayerSequenceElement* element, Node* node, CSequenceBaseTrack* track, float head,
                  float prevHead, const CSequence* seq) {
  CSequenceBaseTrack *mask = nullptr, *subject = nullptr;
  Node *maskNode = nullptr, *subjectNode = nullptr;
  ForEachWithNode(track->m_pFirstSubTrack, node->m_pFirstChild, [&](CSequenceBaseTrack* t, Node* n) {
    if (t->m_type == kTrackClipMaskMask && !mask) mask = t, maskNode = n;
    if (t->m_type == kTrackClipMaskSubject && !subject) subject = t, subjectNode = n;
  });
  RenderStateManager& rs = RenderStates();
  int32_t& depth = ClipDepth();
  auto drawPart = [&](CSequenceBaseTrack* part, Node* partNode) {
    if (!part) return;
    StackEntry entry(part);
    DrawTrackList(layer, element, partNode ? partNode->m_pFirstChild : nullptr, part->m_pFirstSubTrack, head,
                  prevHead, seq);
  };
  constexpr uint32_t kOpKeep = 1, kOpIncrement = 7, kOpDecrement = 8;
  if (depth == 0) rs.PushStates();
  SetMaskPassStates(kOpIncrement);
  ++depth;
  drawPart(mask, maskNode);
  --depth;
  if (depth == 0)
    for (int state : {kRsColourWriteEnable, kRsZWriteEnable, kRsAlphaTestEnable, kRsAlphaRef, kRsAlphaFunc})
      rs.SetRenderState(state, rs.PeekPrevState(state));
  rs.SetRenderState(kRsStencilRef, static_cast<uint32_t>(depth + 1));
  rs.SetRenderState(kRsStencilPass, kOpKeep);
  drawPart(subject, subjectNode);
  SetMaskPassStates(kOpDecrement);
  ++depth;
  drawPart(mask, maskNode);
  --depth;
  if (depth == 0) rs.PopStates(false);
}

// A nested sequence at its own head: the key's local times (head and previous head) at the
// nested sequence's rate, played in the direction the outer head moved.
template <class Node>
void DrawSequence(CLayer* layer, LayerSequenceElement* element, Node* node, CSequenceBaseTrack* track, float head,
                  float prevHead, const CSequence* seq) {
  KeySpan at;
  auto* key = KeyAtTime<CSequenceTrackKey>(track, head, seq->m_length, &at);
  CSequence* nested = key ? CSequenceManager::GetSequence(key->m_sequence) : nullptr;
  if (!nested) return;
  StackEntry keyEntry(at.keyframe), valueEntry(key), sequenceEntry(nested);
  const float start = at.start, span = at.span;
  float whole = std::trunc(head);
  if (whole < start || whole >= start + span) return;
  const auto localTime = [&](float h) { return std::min(std::max(h, start), start + span - 1) - start; };
  float rate = 1;
  if (seq->m_playbackSpeed != 0)
    rate = seq->m_playbackSpeedType == 0 ? nested->m_playbackSpeed / seq->m_playbackSpeed : nested->m_playbackSpeed;
  if (node->otherFlags & 4) rate *= node->imagespeed;
  float localHead = localTime(head) * rate, direction = head < prevHead ? -1.0f : 1.0f;
  const float localPrev = localTime(prevHead) * rate;
  bool finished = false, wrapped = false;
  Sequence_WrapHeadPosition(nested, localHead, direction, finished, wrapped);
  DrawTrackList(layer, element, node->m_pFirstChild, nested->m_pFirstTrack, localHead, localPrev, nested);
}

// One list of tracks with its nodes: parameter tracks have no node; a disabled track is passed
// over with its node, an invisible one too (it still has a node).
template <class Node>
void DrawTrackList(CLayer* layer, LayerSequenceElement* element, Node* node, CSequenceBaseTrack* first, float head,
                   float prevHead, const CSequence* seq) {
  for (CSequenceBaseTrack* t = first; t; t = t->m_pNext) {
    if (t->m_type >= kTrackReal && t->m_type <= kTrackString) continue;
    bool enabled = !t->FindTag(kTagDisable), visible = !t->FindTag(kTagInvisible);
    if (enabled && visible) {
      StackEntry entry(t);
      if (node && t->m_type != kTrackClipMaskMask && t->m_type != kTrackClipMaskSubject) {
        WorldScope world(node->matrix);
        if (t->m_type == kTrackGraphic) DrawGraphic(layer, element, node, t, head, prevHead, seq);
        if (t->m_type == kTrackClipMask) DrawClipMask(layer, element, node, t, head, prevHead, seq);
        if (t->m_type == kTrackSequence) DrawSequence(layer, element, node, t, head, prevHead, seq);
        if (t->m_type == kTrackInstance) DrawInstances(element, t, head, seq);
        if (t->m_type == kTrackText) SequenceTrack_DrawText(element, t, head, seq, TextValues(*node));
        if (t->m_type == kTrackParticle) DrawParticles(element, node, t, head, seq);
        if (t->m_pFirstSubTrack)
          DrawTrackList(layer, element, node->m_pFirstChild, t->m_pFirstSubTrack, head, prevHead, seq);
      }
    } else if (!enabled) {
      continue;  // a disabled track was given no node
    }
    if (node) node = node->m_pNext;
  }
}

}  // namespace seqdraw

// The whole element, evaluated again first when a script changed it since its update: its
// placement before the world matrix (unless it is the identity), the sequence's origin, the tracks.
template <class Node>
void SequenceDraw_Element(CLayer* layer, LayerSequenceElement* element) {
  Sequence_UpdateElement(element, true);
  CSequenceInstance* inst = CSequenceManager::GetInstance(element->m_instance);
  CSequence* seq = inst ? CSequenceManager::GetSequence(inst->m_sequence) : nullptr;
  if (!seq || !inst->m_pEvalNodes) return;
  std::optional<seqdraw::WorldScope> placed, origin;
  if (element->m_x != 0 || element->m_y != 0 || element->m_angle != 0 || element->m_xscale != 1 ||
      element->m_yscale != 1) {
    Matrix placement;
    Matrix_Build(&placement, element->m_x, element->m_y, 0, 0, 0, element->m_angle, element->m_xscale,
                 element->m_yscale, 1);
    placed.emplace(placement.m);
  }
  if (seq->m_xorigin != 0 || seq->m_yorigin != 0) {
    Matrix shift;
    Matrix_Identity(&shift);
    shift.m[12] = -seq->m_xorigin;
    shift.m[13] = -seq->m_yorigin;
    origin.emplace(shift.m);
  }
  seqdraw::StackEntry entry(seq);
  seqdraw::DrawTrackList(layer, element, static_cast<Node*>(inst->m_pEvalNodes), seq->m_pFirstTrack,
                         inst->m_headPosition, inst->m_prevHeadPosition, seq);
}
