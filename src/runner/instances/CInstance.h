#pragma once
// Instances: live copies of object classes. A managed object of kind 1; setters keep the
// derived motion state consistent at once and only mark the bounding box out of date.
// Main thread only.
#include <cstdint>

#include "runtime/objects/ZQObject.h"

class CObjectClass;
class CRoomInstanceLists;
class CCode;
class CSkeletonInstance;
class CPhysicsObject;
struct GCReleaseList;

// Instance flags.
constexpr uint32_t kInstDestroyed = 0x1;
constexpr uint32_t kInstDeactivated = 0x2;
constexpr uint32_t kInstCreated = 0x4;
constexpr uint32_t kInstBBoxDirty = 0x8;
constexpr uint32_t kInstVisible = 0x10;
constexpr uint32_t kInstSolid = 0x20;
constexpr uint32_t kInstPersistent = 0x40;
constexpr uint32_t kInstDestroying = 0x80;  // the Destroy event has been sent
constexpr uint32_t kInstListMark = 0x100;
constexpr uint32_t kInstPreciseBox = 0x200;
constexpr uint32_t kInstLayerManaged = 0x400;
constexpr uint32_t kInstTimelineRunning = 0x800;
constexpr uint32_t kInstTimelineLoop = 0x1000;
constexpr uint32_t kInstOutsideRoom = 0x2000;
constexpr uint32_t kInstPlainTransform = 0x4000;
constexpr uint32_t kInstInCollisionTree = 0x8000;
constexpr uint32_t kInstMadeBySequence = 0x10000;
constexpr uint32_t kInstInSequence = 0x20000;
constexpr uint32_t kInstObjectChangePending = 0x40000;
constexpr uint32_t kInstCreationPending = 0x80000;
constexpr uint32_t kInstDestroyDeferred = 0x100000;
constexpr uint32_t kInstManaged = 0x200000;
constexpr uint32_t kInstDeferredDestroyEvent = 0x400000;
constexpr uint32_t kInstSequenceControlled = 0x800000;
constexpr uint32_t kInstDrawnBySequence = 0x1000000;
constexpr uint32_t kInstDeadMask = 0x100003;  // any set: not alive

constexpr int kAlarmCount = 12;

// A link of one of the collision module's circular intrusive lists; unlinked it points at
// itself.
struct CollisionLink {
  CollisionLink* next = this;
  CollisionLink* prev = this;
  void* list = nullptr;
  CInstance* owner = nullptr;
  CollisionLink() = default;
  CollisionLink(const CollisionLink&) = delete;
  CollisionLink& operator=(const CollisionLink&) = delete;
};

// Owned by the instance, made by the first setter that needs it.
struct InstancePathTimeline {
  int32_t pathIndex = -1;
  float pathPosition = 0, pathPositionPrevious = 0, pathSpeed = 0, pathScale = 0, pathOrientation = 0;
  int32_t pathEndAction = 0;
  float pathOriginX = 0, pathOriginY = 0;
  int32_t timelineIndex = -1;
  float timelinePrevious = 0;  // position before the last timeline step
  float timelinePosition = 0;
  float timelineSpeed = 1;
};

// Instances start on a cache line, and what every event pass reads of each instance (the
// creation counter, the object, the flags) shares one line with the position most events
// touch: a pass over thousands of instances costs one line each.
class alignas(64) CInstance : public ZQObjectBase {
 public:
  // Defaults, then the object (joining its lists when asked), position, id; registered with
  // the collector and stamped with the current event pass value.
  CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToLists);
  ~CInstance() override;

  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override;
  void Free() override;
  void ThreadFree(GCReleaseList* list) override;
  void PreFree() override;

  bool IsAlive() const { return (m_instFlags & kInstDeadMask) == 0; }
  bool IsDestroyed() const { return (m_instFlags & (kInstDestroyed | kInstDestroyDeferred)) != 0; }

  void SetObjectIndex(int32_t objectIndex, bool addToLists);
  void SetObject(int32_t objectIndex);  // queued change, applied by ApplyObjectChange
  void ApplyObjectChange();
  void CopyFrom(const CInstance* source, bool addToLists);
  // Leaves the room's pending lists and its object's lists before it is freed.
  void Unlink();

  void Activate();
  void Deactivate();
  void SetDeactivated(bool deactivated);

  // Motion.
  void SetPosition(float x, float y);
  void SetHspeed(float value);
  void SetVspeed(float value);
  void SetSpeed(float value);
  void SetDirection(float value);
  void UpdateDirectionFromComponents();
  void UpdateComponentsFromDirection();
  void ApplyFrictionAndGravity();
  void AddMotion(float direction, float speed);

  // Image.
  void SetImageAngle(float value);
  void SetImageXscale(float value);
  void SetImageYscale(float value);
  void SetImageAlpha(float value);
  void SetImageBlend(uint32_t value);
  void UpdatePlainTransformFlag();
  void SetSpriteIndex(int32_t sprite);
  void SetMaskIndex(int32_t mask);
  float GetImageIndex();
  int32_t GetFrameCount() const;
  // The skeleton of a skeletal sprite, made on first use; null for any other sprite.
  CSkeletonInstance* GetSkeleton();

  // Alarms 0 to 11; others read -1 and are not written.
  int32_t GetAlarm(int index) const;
  void SetAlarm(int index, int32_t value);

  // Path-and-timeline state; reads give the defaults while the record does not exist.
  InstancePathTimeline* PathTimeline();  // made when missing
  const InstancePathTimeline* FindPathTimeline() const { return m_pPathTimeline; }
  int32_t GetTimelineIndex() const;
  float GetTimelinePosition() const;
  float GetTimelineSpeed() const;
  void SetTimelineIndex(int32_t index);
  void SetTimelinePosition(float position);
  void SetTimelineSpeed(float speed);
  void SetTimelinePrevious(float position);
  bool GetTimelineRunning() const { return (m_instFlags & kInstTimelineRunning) != 0; }
  bool GetTimelineLoop() const { return (m_instFlags & kInstTimelineLoop) != 0; }
  void SetTimelineRunning(bool on);
  void SetTimelineLoop(bool on);
  int32_t GetPathIndex() const;
  void SetPathIndex(int32_t index);
  void SetPathPosition(float position);  // clamped to [0, 1]
  void SetPathPositionPrevious(float position);
  void SetPathSpeed(float speed);
  void SetPathScale(float scale);
  void SetPathOrientation(float degrees);
  void SetPathEndAction(int32_t action);
  void SetPathOrigin(float x, float y);

  // Bounding box out of date and collision entry dirty.
  void MarkBBoxDirty() {
    m_instFlags |= kInstBBoxDirty;
    MarkCollisionDirty();
  }
  // Collision bookkeeping (CollisionTree.cpp): the box-dirty and candidate lists.
  void MarkCollisionDirty();
  void AddCollisionCandidate();

  // Collision tests (Collision.cpp); the box is brought up to date first.
  bool CollidePoint(float x, float y, bool precise);
  bool CollideRectangle(float x1, float y1, float x2, float y2, bool precise);
  bool CollideLine(float x1, float y1, float x2, float y2, bool precise);
  bool CollideEllipse(float x1, float y1, float x2, float y2, bool precise);
  // Corners (left, top), (right, top), (right, bottom), (left, bottom) of the mask box, x then y.
  void GetOrientedRect(float out[8]);

  // Paths (InstancePath.cpp).
  void StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
  // True when this step reached an end of the path while moving.
  bool AdvancePath();

  // Queries at another position and movement commands (InstanceQueries.cpp).
  CInstance* InstancePlace(float x, float y, int32_t target, int32_t list);
  bool PlaceMeeting(float x, float y, int32_t target);
  bool PlaceFree(float x, float y);
  bool PlaceEmpty(float x, float y, int32_t target);
  void MoveBounce(bool advanced, bool all);
  void MoveContact(float direction, float maxDistance, bool all);
  void MoveOutside(float direction, float maxDistance, bool all);
  void MoveTowardsPoint(float x, float y, float speed);
  void MoveSnap(float h, float v);
  // Recomputes the box when it is out of date (through the installed box computer).
  void ComputeBoundingBox();
  // Whether a sprite or a collision mask that exists gives it a box.
  bool HasSpriteOrMask() const;

  int64_t m_createCounter = 0;
  CObjectClass* m_pObject = nullptr;
  CPhysicsObject* m_pPhysicsObject = nullptr;  // owned; null without physics
  ZQObjectBase* m_pSequenceInstance = nullptr;  // the sequence instance that drives it, if any
  uint32_t m_instFlags = kInstDrawnBySequence;
  float m_x = 0, m_y = 0;
  int32_t m_id = 0;
  int32_t m_objectIndex = 0;
  int32_t m_spriteIndex = -1;
  // Where a sprite whose frames a sequence drives stands in that sequence, where it stood one
  // animation step earlier, and the multiplier of image_speed there.
  float m_spriteSeqPos = 0, m_spriteSeqPrevPos = 0, m_spriteSeqSpeed = 1;
  float m_imageIndex = 0, m_imageSpeed = 1, m_imageXscale = 1, m_imageYscale = 1, m_imageAngle = 0, m_imageAlpha = 1;
  uint32_t m_imageBlend = 0xFFFFFF;
  float m_xstart = 0, m_ystart = 0, m_xprevious = 0, m_yprevious = 0;
  float m_direction = 0, m_speed = 0, m_friction = 0, m_gravityDirection = 270, m_gravity = 0;
  float m_hspeed = 0, m_vspeed = 0;
  float m_bboxLeft = 0, m_bboxTop = 0, m_bboxRight = 0, m_bboxBottom = 0;
  int32_t m_alarms[kAlarmCount];
  int64_t m_deferredDestroyFrame = -1;
  InstancePathTimeline* m_pPathTimeline = nullptr;
  CCode* m_pCreationCode = nullptr;
  CCode* m_pPreCreationCode = nullptr;
  CObjectClass* m_pObjectBeforeChange = nullptr;
  int32_t m_layer = -1;
  int32_t m_maskIndex = -1;
  int16_t m_unnamed16 = 2;
  CInstance* m_pNextInstance = nullptr;  // links in the room's active or deactivated list
  CInstance* m_pPrevInstance = nullptr;
  float m_depth = 0;
  float m_lastFrameCount = -1;
  int32_t m_collisionStamp = -1;
  bool m_inObjectChangeList = false;
  bool m_inIdMap = false;
  CRoomInstanceLists* m_pRoomLists = nullptr;  // the room whose lists hold it
  bool m_inActivationList = false;
  uint8_t m_roomList = 0;  // 0 none, 1 the room's active list, 2 its deactivated list
  CollisionLink m_dirtyLink;
  CollisionLink m_candidateLink;
};

// ---------------------------------------------------------------- The instance-id map.
CInstance* Instance_FindById(int32_t id);
void Instance_AddToIdMap(CInstance* instance);
void Instance_RemoveFromIdMap(CInstance* instance);
// Ids for new instances count up from here (the game header's next instance id).
void Instance_SetNextId(int32_t id);
int32_t Instance_PeekNextId();  // the counter as it stands (the last id given out)
int32_t Instance_TakeNextId();

// Makes an instance of an object at (x, y) with a new id: joins the id map, the collector's
// roots and the current room as creation pending (the room's next list update makes it
// active and puts it in its object's lists; without a room it joins them at once). No event
// runs (the run commands send Create).
CInstance* Instance_Create(float x, float y, int32_t objectIndex);

// The instances whose object change is queued, in order.
int32_t Instance_ObjectChangeCount();
CInstance* Instance_ObjectChangeAt(int32_t i);
// Applies every queued object change and empties the list (the room's list update).
void Instance_ApplyObjectChanges();
// Removes a freed instance from the pending lists (object change, activation).
void Instance_RemoveFromPendingLists(CInstance* instance);

// Deletes every instance the id map still names and empties it (game end).
void Instance_FreeAll();

// The frame keys of a sprite whose frames a sequence drives (its sequence's first track is a
// sprite-frames track); null for any other sprite.
class CSprite;
class IKeyframeStore;
IKeyframeStore* Sprite_FrameKeys(const CSprite* sprite);

// Sprite facts the image setters need, installed by the sprite module; without it no
// sprite exists.
struct InstanceSpriteQuery {
  bool (*exists)(int32_t sprite);
  int32_t (*frameCount)(int32_t sprite);
};
void Instance_SetSpriteQuery(const InstanceSpriteQuery* query);
// Computes an instance's bounding box from its sprite or mask, installed by the collision
// module; without it an out-of-date box keeps its values.
using InstanceBBoxComputer = void (*)(CInstance* instance);
void Instance_SetBBoxComputer(InstanceBBoxComputer computer);

// The directory the script module reads instances through, installed on first use.
void Instance_InstallDirectory();
