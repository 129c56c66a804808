// What skeletal sprites need of the runner core: game and room speed, events, instance
// lookups; and the skeleton side of the instance collision tests.
#include "runner/links/SkeletonLinks.h"

#include "drawing/sprites/CSprite.h"
#include "drawing/DrawBuiltins.h"
#include "drawing/skeleton/SkeletonSprite.h"
#include "runner/datafile/DataFileInternal.h"
#include "runner/events/EventDispatch.h"
#include "runner/instances/CInstance.h"
#include "runner/loop/MainLoop.h"
#include "runner/rooms/RoomLists.h"
#include "runtime/objects/ZQObject.h"

namespace {

constexpr int32_t kEventOther = 7;
int32_t g_eventData = -1;

// Poses with the drawing instance set, as the bounding-box computation does.
struct DrawingInstanceScope {
  CInstance* previous;
  explicit DrawingInstanceScope(CInstance* i) : previous(Draw_GetDrawingInstance()) { Draw_SetDrawingInstance(i); }
  ~DrawingInstanceScope() { Draw_SetDrawingInstance(previous); }
};

}  // namespace

int32_t Skeleton_EventData() { return g_eventData; }

void Runner_InstallSkeletons() {
  SkeletonHost host;
  host.gameSpeed = [] { return FrameTimer_GetFps(Game_SpeedTimer()); };
  host.frameRate = []() -> double {
    if (DataFile_Game().header.majorVersion > 1) return FrameTimer_GetFps(Game_SpeedTimer());
    const CRoomInstanceLists* room = Room_Current();
    return room ? room->m_speed : 30;
  };
  host.performEvent = [](CInstance* self, int32_t subtype) { PerformEvent(self, self, -1, kEventOther, subtype); };
  host.setImageIndex = [](CInstance* self, float value) { self->m_imageIndex = value; };
  host.imageSpeed = [](CInstance* self) { return self->m_imageSpeed; };
  host.findInstance = [](int32_t id) { return Instance_FindById(id); };
  host.setEventData = [](int32_t map) { g_eventData = map; };
  Skeleton_SetHost(host);
  Builtins_Register_Skeleton();
}

std::shared_ptr<CSkeletonInstance> Instance_HoldCollisionSkeleton(CInstance* i) {
  // A mask of its own: the mask's skeleton when the mask is skeletal, else none; without
  // one, the instance's own skeleton when its sprite is skeletal.
  const bool ownMask = i->m_maskIndex >= 0 && i->m_maskIndex != i->m_spriteIndex;
  std::shared_ptr<CSkeletonInstance> mask = Skeleton_HoldForMask(i, ownMask ? i->m_maskIndex : -1);
  if (ownMask) return mask;
  const CSprite* s = Sprite_Get(i->m_spriteIndex);
  if (!s || s->m_kind != SPRITE_SKELETAL || !s->m_skeleton) return nullptr;
  return Skeleton_HoldForInstance(i);
}

CSkeletonInstance* Instance_CollisionSkeleton(CInstance* i) { return Instance_HoldCollisionSkeleton(i).get(); }

CSkeletonInstance* Instance_PoseSkeleton(CInstance* i) {
  CSkeletonInstance* s = Instance_CollisionSkeleton(i);
  if (s) s->Update(i->m_imageIndex, i->m_x, i->m_y, i->m_imageXscale, i->m_imageYscale, i->m_imageAngle, nullptr, nullptr);
  return s;
}

bool Instance_SkeletonBox(CInstance* i, float out[4]) {
  // Held: animation events run while it is posed, and they may change the sprite.
  const std::shared_ptr<CSkeletonInstance> s = Instance_HoldCollisionSkeleton(i);
  if (!s) return false;
  const DrawingInstanceScope scope(i);
  return s->GetBoundingBox(out, i->m_imageIndex, i->m_x, i->m_y, i->m_imageXscale, i->m_imageYscale,
                           i->m_imageAngle, Sprite_Get(i->m_spriteIndex));
}

bool Instance_SkeletonCollide(CSkeletonInstance* k, CInstance* other) {
  if (CSkeletonInstance* ko = Instance_PoseSkeleton(other)) return k->CollideSkeleton(ko);
  const CSprite* s = Sprite_Get(other->m_maskIndex >= 0 ? other->m_maskIndex : other->m_spriteIndex);
  if (!s) return false;
  const float box[4] = {other->m_bboxLeft, other->m_bboxTop, other->m_bboxRight, other->m_bboxBottom};
  if (s->m_collisionKind == SPRITE_COLLIDE_PRECISE)
    return k->CollideSpriteMask(s, box, int32_t(other->m_imageIndex), other->m_x, other->m_y, other->m_imageXscale,
                                other->m_imageYscale, other->m_imageAngle);
  return k->CollideRectangle(box[0], box[1], box[2], box[3]);
}
