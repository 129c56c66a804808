#include <cmath>

#include "animation/Sequence.h"
#include "animation/SequenceEval.h"
#include "animation/SequenceEvents.h"
#include "drawing/sprites/CSprite.h"
#include "layers/Background.h"
#include "layers/Layers.h"
#include "runner/events/EventDispatch.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/rooms/CRoom.h"
#include "runner/rooms/RoomLists.h"
#include "runtime/values/Compare.h"

namespace {

constexpr int32_t kFramesPerGameFrame = 1;

// Brings an index back into 0 .. count after one step; true when it had to.
bool WrapIndex(float& index, int32_t count) {
  if (count <= 0) return false;
  if (index >= float(count)) {
    index -= float(count);
    return true;
  }
  if (index < 0) {
    index += float(count);
    return true;
  }
  return false;
}

int32_t SpriteFrames(int32_t sprite) {
  const CSprite* s = Sprite_Get(sprite);
  return s ? s->m_frameCount : 0;
}

// The playhead of a sprite whose frames a sequence drives: an instance's or a sprite element's.
struct SpritePlayhead {
  float& pos;
  float& prev;
  float& imageIndex;
  float speedScale;  // image speed (an instance's times its sequence speed factor)
  int32_t id;        // instance or element id, for the message events
};

bool AdvanceSequencePlayhead(SpritePlayhead h, const CSprite* sprite, double gameSpeed);

void AnimateElement(LayerElement* e, double gameSpeed) {
  switch (e->m_type) {
    case kLayerElementBackground: {
      LayerBackgroundData* b = static_cast<LayerBackgroundElement*>(e)->m_pBackground;
      if (!b) return;
      if (b->speedType == kFramesPerGameFrame)
        b->imageIndex += b->imageSpeed;
      else if (gameSpeed != 0)
        b->imageIndex += float(b->imageSpeed / gameSpeed);
      WrapIndex(b->imageIndex, SpriteFrames(b->sprite));
      return;
    }
    case kLayerElementSprite: {
      auto* s = static_cast<LayerSpriteElement*>(e);
      const CSprite* sprite = Sprite_Get(s->m_sprite);
      if (sprite && sprite->m_pSequence) {
        AdvanceSequencePlayhead({s->m_seqPos, s->m_seqPrevPos, s->m_imageIndex, s->m_imageSpeed, s->m_id}, sprite,
                                gameSpeed);
        return;
      }
      if (!sprite || gameSpeed == 0) return;
      const double perFrame = sprite->m_playbackSpeedType == kFramesPerGameFrame ? 1.0 : gameSpeed;
      s->m_imageIndex += float(sprite->m_playbackSpeed / perFrame * s->m_imageSpeed);
      WrapIndex(s->m_imageIndex, sprite->m_frameCount);
      return;
    }
    case kLayerElementTilemap: {
      auto* t = static_cast<LayerTilemapElement*>(e);
      const CBackground* set = Background_Get(t->m_tileset);
      if (!set || set->frameLength <= 0 || set->framesPerTile <= 0 || gameSpeed == 0) return;
      t->m_frame += float(1000000.0 / double(set->frameLength) / gameSpeed);
      t->m_frame = std::fmod(t->m_frame, float(set->framesPerTile));
      return;
    }
    default:
      return;
  }
}

// Where the frame key of `frame` starts, plus `fraction` of its span; false when no key shows it.
bool FrameKeyPosition(IKeyframeStore* keys, int32_t frame, float fraction, float* position) {
  for (int32_t k = 0, n = keys->GetKeyframeCount(); k < n; ++k) {
    const auto* key = static_cast<const CSpriteFramesTrackKey*>(KeyFrameStore_FirstChannel(keys, k));
    if (!key || key->m_imageIndex != frame) continue;
    float start = 0, length = 0;
    bool stretch = false;
    keys->KeySpan(k, start, length, stretch);
    *position = start + fraction * (length > 0 ? length : 1);
    return true;
  }
  return false;
}

// Moves the playhead; the image index shows the frame there. The message keys crossed are
// collected for the frame's sprite events. True when the playhead wrapped.
bool AdvanceSequencePlayhead(SpritePlayhead h, const CSprite* sprite, double gameSpeed) {
  CSequence* seq = sprite->m_pSequence;
  CSequenceBaseTrack* frames = seq->m_pFirstTrack;
  IKeyframeStore* keys = Sprite_FrameKeys(sprite);
  // A script that set the image index moves the playhead to that frame first (a head between
  // keys shows no frame to compare).
  const float at = keys ? SequenceSpriteFramesTrack_GetFrameAtTime(frames, h.pos) : -1;
  if (at >= 0 && std::fabs(at - h.imageIndex) > g_CompareEpsilon) {
    const float whole = std::floor(h.imageIndex);
    FrameKeyPosition(keys, static_cast<int32_t>(whole), h.imageIndex - whole, &h.pos);
  }
  double rate = seq->m_playbackSpeed;
  if (seq->m_playbackSpeedType != kSpeedFramesPerGameFrame) rate = gameSpeed != 0 ? rate / gameSpeed : 0;
  const float pos = h.pos, prev = h.prev;
  const auto raw = static_cast<float>(h.speedScale * rate);
  // Against the speed since a ping-pong end turned it: the previous position tells.
  float sense = 1;
  if (seq->m_loopmode == kSequencePingPong && prev != pos && raw != 0) sense = (pos > prev) == (raw > 0) ? 1.0f : -1.0f;
  const float step = raw * sense;
  float head = pos + step, moving = step < 0 ? -1.0f : 1.0f;
  bool finished = false, wrapped = false;
  Sequence_WrapHeadPosition(seq, head, moving, finished, wrapped);
  // After a wrap, one step back along the way it now moves, so the next step keeps that way.
  h.prev = wrapped ? head - std::fabs(step) * moving : pos;
  h.pos = head;
  if (keys) {
    const float shown = SequenceSpriteFramesTrack_GetFrameAtTime(frames, head);
    if (shown >= 0) h.imageIndex = shown;
  }
  Sequence_CollectMessageEvents(seq, h.id, gameSpeed, h.speedScale, sense, pos, head);
  // A sequence played once ends once: a head that stays at its end sends nothing more.
  return wrapped && !(finished && head == pos);
}

}  // namespace

bool Instance_AdvanceImage(CInstance* i, bool newFormat, double gameSpeed) {
  const CSprite* sprite = newFormat ? Sprite_Get(i->m_spriteIndex) : nullptr;
  if (sprite && sprite->m_pSequence) {
    const SpritePlayhead head{i->m_spriteSeqPos, i->m_spriteSeqPrevPos, i->m_imageIndex,
                              i->m_imageSpeed * i->m_spriteSeqSpeed, i->m_id};
    if (!AdvanceSequencePlayhead(head, sprite, gameSpeed)) return false;
    Event_Perform(i, i, EVENT_OTHER, OTHER_ANIMATION_END);
    return true;
  }
  if (!sprite)
    i->m_imageIndex += i->m_imageSpeed;
  else if (sprite->m_playbackSpeedType == kFramesPerGameFrame)
    i->m_imageIndex += i->m_imageSpeed * sprite->m_playbackSpeed;
  else if (gameSpeed != 0)
    i->m_imageIndex += float(i->m_imageSpeed * sprite->m_playbackSpeed / gameSpeed);
  if (!WrapIndex(i->m_imageIndex, i->GetFrameCount())) return false;
  Event_Perform(i, i, EVENT_OTHER, OTHER_ANIMATION_END);
  return true;
}

void CRoomInstanceLists::ScrollBackgrounds() {
  for (CRoomBackgroundState& b : m_backgrounds) {
    b.x += b.hspeed;
    b.y += b.vspeed;
  }
}

void CRoomInstanceLists::AnimateLayers(double gameSpeed) {
  if (!m_pLayers) return;
  for (CLayer* layer = m_pLayers->m_pFirst; layer; layer = layer->m_pNext) {
    layer->m_x += layer->m_hspeed;
    layer->m_y += layer->m_vspeed;
    for (LayerElement* e = layer->m_pFirstElement; e; e = e->m_pNext) AnimateElement(e, gameSpeed);
  }
}
