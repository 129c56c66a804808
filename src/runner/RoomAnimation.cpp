/*
 * Moves a room's animation on by one step each time it is called. Instances advance their image
 * through Instance_AdvanceImage, which also sends the animation end event; the room methods scroll
 * the old-style backgrounds and walk the layers, moving each layer and animating its elements.
 * Speeds count either per game frame or per second, the latter divided by the game speed. The
 * image indexes share one wrapping helper, which keeps the fraction.
 */
#include <cmath>

#include "drawing/CSprite.h"
#include "layers/Background.h"
#include "layers/Layers.h"
#include "runner/CInstance.h"
#include "runner/CObjectClass.h"
#include "runner/CRoom.h"
#include "runner/EventDispatch.h"
#include "runner/RoomLists.h"

namespace {

// Any other speed type is treated as a rate per second.
constexpr int32_t kFramesPerGameFrame = 1;

// Brings an index back into 0 .. count after one step; true when it had to.
bool WrapIndex(float& index, int32_t count) {
  if (count <= 0) return false;
  // The count is taken off, not reset to 0, so the rhythm holds: 3.25 of 3 frames becomes 0.25.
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
  // A missing sprite counts as 0 frames, for which WrapIndex leaves the index alone.
  return s ? s->m_frameCount : 0;
}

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
      if (!sprite || gameSpeed == 0) return;
      // A playback speed of 15 per second at game speed 60 moves the image by 0.25 each frame,
      // times the element's own speed.
      const double perFrame = sprite->m_playbackSpeedType == kFramesPerGameFrame ? 1.0 : gameSpeed;
      s->m_imageIndex += float(sprite->m_playbackSpeed / perFrame * s->m_imageSpeed);
      WrapIndex(s->m_imageIndex, sprite->m_frameCount);
      return;
    }
    case kLayerElementTilemap: {
      auto* t = static_cast<LayerTilemapElement*>(e);
      const CBackground* set = Background_Get(t->m_tileset);
      if (!set || set->frameLength <= 0 || set->framesPerTile <= 0 || gameSpeed == 0) return;
      // A frame length of 100000 means 10 tile frames a second, so about 0.167 per game frame at
      // game speed 60.
      t->m_frame += float(1000000.0 / double(set->frameLength) / gameSpeed);
      t->m_frame = std::fmod(t->m_frame, float(set->framesPerTile));
      return;
    }
    default:
      return;
  }
}

}  // namespace

bool Instance_AdvanceImage(CInstance* i, bool newFormat, double gameSpeed) {
  // Without the new format, or without a sprite, the image speed is used directly as frames per
  // step.
  const CSprite* sprite = newFormat ? Sprite_Get(i->m_spriteIndex) : nullptr;
  if (!sprite)
    i->m_imageIndex += i->m_imageSpeed;
  else if (sprite->m_playbackSpeedType == kFramesPerGameFrame)
    i->m_imageIndex += i->m_imageSpeed * sprite->m_playbackSpeed;
  else if (gameSpeed != 0)
    i->m_imageIndex += float(i->m_imageSpeed * sprite->m_playbackSpeed / gameSpeed);
  if (!WrapIndex(i->m_imageIndex, i->GetFrameCount())) return false;
  // Sent after the wrap, so the handler sees the index already back in range.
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
    // Layer speeds are per call and are not scaled by the game speed, unlike the per-second speeds
    // of the elements.
    layer->m_x += layer->m_hspeed;
    layer->m_y += layer->m_vspeed;
    for (LayerElement* e = layer->m_pFirstElement; e; e = e->m_pNext) AnimateElement(e, gameSpeed);
  }
}
