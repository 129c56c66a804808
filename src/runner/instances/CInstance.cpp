/*
 * Keeps the state of instances and the global tables that find them: a map from id to instance, a
 * queue of object changes, and the installed hooks for sprite facts and box sizes. Instance_Create
 * builds an instance, enters it in the map and, when a room is current, leaves the object's lists
 * to that room's update. Motion and shape setters recompute what depends on the new value and mark
 * the box dirty; ComputeBoundingBox does the costly part later. SetObject switches fields at once,
 * while list membership moves when Instance_ApplyObjectChanges runs. Unlink cuts the links before
 * an instance is freed.
 */
#include "runner/instances/CInstance.h"

#include <cmath>
#include <vector>

#include "animation/Sequence.h"
#include "drawing/sprites/CSprite.h"
#include "drawing/skeleton/SkeletonSprite.h"
#include "library/math/MathDirect.h"
#include "physics/PhysicsInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/collision/Collision.h"
#include "runner/events/EventDispatch.h"
#include "runner/links/InstanceLinks.h"
#include "runner/rooms/RoomLists.h"
#include "runtime/containers/ChainedHash.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "script/InstanceDirectory.h"

namespace {

// Physics and the layers reach instances through tables the runner installs, here as the
// program starts: an instance may meet them before any room (tests make instances by hand).
[[maybe_unused]] const bool g_instanceLinks = (Runner_InstallInstanceLinks(), true);

constexpr float kSnap = 0.0001f;

// Made by the first insertion and deleted by Instance_FreeAll, so readers must expect null.
CHash<CInstance>* g_idMap = nullptr;
// Holds the last id given out, not the next one: from 100000 the first new instance gets 100001.
int32_t g_nextId = 100000;
// Holds plain pointers without owning them; m_inObjectChangeList on the instance tells whether it
// is in here, which keeps duplicates out.
std::vector<CInstance*> g_objectChanges;  // doubles its capacity when full
InstanceSpriteQuery g_sprites{nullptr, nullptr};
InstanceBBoxComputer g_bboxComputer = nullptr;

CHash<CInstance>& IdMap() {
  if (!g_idMap) g_idMap = new CHash<CInstance>(32768);
  return *g_idMap;
}

// Values within 0.0001 of an integer become it (nearest, ties to even).
float Snap(float v) {
  // 2.99995 is 0.00005 away from 3 and becomes 3; 2.9998 is 0.0002 away and stays as it is.
  const float r = std::nearbyint(v);
  return std::fabs(v - r) < kSnap ? r : v;
}

// Tests the hook before calling it, so until a query is installed each sprite index counts as
// missing, as do negative ones.
bool SpriteExists(int32_t sprite) { return g_sprites.exists && sprite >= 0 && g_sprites.exists(sprite); }

}  // namespace

// ---------------------------------------------------------------- construction

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToLists)
    : ZQObjectBase(0, VALUE_UNSET) {
  m_kind = OBJECT_KIND_INSTANCE;
  // The alarm array has no initializer in the class, so it would hold garbage without this loop.
  for (int32_t& a : m_alarms) a = -1;
  m_createCounter = Event_PassCounter();
  // m_pObject is still null here, so no earlier object is left. With addToLists the object
  // receives the instance before its position and id are set below.
  SetObjectIndex(objectIndex, addToLists);
  m_x = m_xstart = m_xprevious = x;
  m_y = m_ystart = m_yprevious = y;
  m_id = id;
  // The initial flags lack kInstPlainTransform although the default scale, angle, blend and alpha
  // qualify for it; this call brings the flag in line.
  UpdatePlainTransformFlag();
  RegisterWithCollector();
}

CInstance::~CInstance() {
  // Normally unlinked on the main thread already; then this touches nothing shared.
  Unlink();
  // The path record belongs to this instance alone, which is why CopyFrom clones it instead of
  // sharing the pointer.
  delete m_pPathTimeline;
  m_pPathTimeline = nullptr;
}

bool CInstance::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
  // This reference lives in a plain field outside the member map, so it has to be pushed by hand
  // to keep the sequence instance reachable through this one.
  if (m_pSequenceInstance) GC_MarkStackPush(m_pSequenceInstance, false);
  return true;
}

void CInstance::PreFree() {
  Physics_FreeInstanceObject(this);
  ZQObjectBase::PreFree();
}

void CInstance::Free() {
  Unlink();
  ZQObjectBase::Free();
}

void CInstance::ThreadFree(GCReleaseList* list) {
  // The room's list update unlinked it on the main thread; what is left is its own.
  ZQObjectBase::ThreadFree(list);
}

// Clears the object pointers and leaves the id map as it goes, so the destructor can call it again
// after Free and find those steps already done.
void CInstance::Unlink() {
  Physics_FreeInstanceObject(this);  // first: its body names this instance
  Instance_RemoveFromPendingLists(this);
  if (m_pRoomLists) m_pRoomLists->Detach(this);
  if (m_pObject) m_pObject->RemoveInstance(this);
  // While an object change is queued the instance still sits in the former object's lists, so
  // leaving only the current object would keep a dangling pointer there.
  if (m_pObjectBeforeChange) {
    m_pObjectBeforeChange->RemoveInstance(this);
    m_pObjectBeforeChange = nullptr;
  }
  m_pObject = nullptr;
  if (m_inIdMap) Instance_RemoveFromIdMap(this);
  RTree_RemoveInstance(this);
  Skeleton_ForgetInstance(this);
}

// ---------------------------------------------------------------- objects

void CInstance::SetObjectIndex(int32_t objectIndex, bool addToLists) {
  if (m_pObject) m_pObject->RemoveInstance(this);
  // An index of -1 is stored as object 0; SetObject has no such mapping and stores the index as
  // given.
  m_objectIndex = objectIndex == -1 ? 0 : objectIndex;
  m_pObject = Object_Find(m_objectIndex);
  // For an unknown object the index is kept, m_pObject stays null, and flags, sprite, mask and
  // depth keep their earlier values.
  if (!m_pObject) return;
  if (addToLists) m_pObject->AddInstance(this);
  m_maskIndex = m_pObject->m_maskIndex;
  m_depth = static_cast<float>(m_pObject->m_depth);
  if (m_pObject->m_flags & kObjectSolid) {
    m_instFlags |= kInstSolid | kInstBBoxDirty;
  } else {
    m_instFlags &= ~kInstSolid;
    // Only an object that is neither solid, nor colliding, nor marked to be kept in the tree gives
    // its instance a reason to leave the collision tree.
    if (!(m_pObject->m_flags & (kObjectCollides | kObjectKeepInTree))) RTree_LeaveIfNotMember(this);
  }
  if (m_pObject->m_flags & kObjectVisible) m_instFlags |= kInstVisible; else m_instFlags &= ~kInstVisible;
  if (m_pObject->m_flags & kObjectPersistent) m_instFlags |= kInstPersistent; else m_instFlags &= ~kInstPersistent;
  SetSpriteIndex(m_pObject->m_spriteIndex);
  if (m_pObject->m_flags & kObjectManaged) m_instFlags |= kInstManaged; else m_instFlags &= ~kInstManaged;
  // SetSpriteIndex returns early when the sprite is unchanged, yet the mask may be a different
  // one, so the box is marked here in any case.
  MarkBBoxDirty();
}

// Fields, flags and sprite take the new object's values at once, but the object lists stay as they
// are until ApplyObjectChange. Code that walks those lists therefore still meets the instance
// under its former object.
void CInstance::SetObject(int32_t objectIndex) {
  if (!m_inObjectChangeList) {
    g_objectChanges.push_back(this);
    m_inObjectChangeList = true;
  }
  m_instFlags |= kInstObjectChangePending;
  // Only the first change since the last update is remembered. Going from A to B to C before the
  // lists are updated keeps A here, so ApplyObjectChange removes the instance from A and adds it
  // to C, and B never lists it.
  if (!m_pObjectBeforeChange) m_pObjectBeforeChange = m_pObject;
  m_objectIndex = objectIndex;
  m_pObject = Object_Find(objectIndex);
  if (!m_pObject) return;
  m_maskIndex = m_pObject->m_maskIndex;
  if (!Room_NewFormat()) m_depth = static_cast<float>(m_pObject->m_depth);
  if (m_pObject->m_flags & kObjectSolid) {
    m_instFlags |= kInstSolid | kInstBBoxDirty;
  } else {
    m_instFlags &= ~kInstSolid;
    if (!(m_pObject->m_flags & (kObjectCollides | kObjectKeepInTree))) RTree_LeaveIfNotMember(this);
  }
  if (m_pObject->m_flags & kObjectVisible) m_instFlags |= kInstVisible; else m_instFlags &= ~kInstVisible;
  if (m_pObject->m_flags & kObjectPersistent) m_instFlags |= kInstPersistent; else m_instFlags &= ~kInstPersistent;
  SetSpriteIndex(m_pObject->m_spriteIndex);
  // Comes after the mask and sprite assignments, so the rebuilt body can be based on the new
  // object's shape.
  Physics_RebuildInstanceBody(this);
  MarkBBoxDirty();
}

void CInstance::ApplyObjectChange() {
  if (m_pObjectBeforeChange) {
    m_pObjectBeforeChange->RemoveInstance(this);
    m_pObjectBeforeChange = nullptr;
    // The object may be unknown, in which case the instance leaves the old lists and joins none.
    if (m_pObject) m_pObject->AddInstance(this);
  }
  m_instFlags &= ~kInstObjectChangePending;
}

// Assigns fields directly instead of through the setters: speed, direction and their components
// are already consistent in the source, and the box travels together with its dirty flag. The copy
// takes the source's id but is not entered in the id map here. The source must be another
// instance, since this one's members and path record are released before the source's are read.
void CInstance::CopyFrom(const CInstance* s, bool addToLists) {
  // Has to happen before m_pObject is overwritten below, or the old object would go on listing
  // this instance.
  if (m_pObject) m_pObject->RemoveInstance(this);
  // Forgets the remembered animation length, so the copied image index is not rescaled by the next
  // GetImageIndex.
  m_lastFrameCount = -1;
  m_id = s->m_id;
  m_spriteIndex = s->m_spriteIndex;
  m_spriteSeqPos = s->m_spriteSeqPos;
  m_spriteSeqPrevPos = s->m_spriteSeqPrevPos;
  m_spriteSeqSpeed = s->m_spriteSeqSpeed;
  m_imageIndex = s->m_imageIndex;
  m_imageSpeed = s->m_imageSpeed;
  m_imageXscale = s->m_imageXscale;
  m_imageYscale = s->m_imageYscale;
  m_imageAngle = s->m_imageAngle;
  m_imageAlpha = s->m_imageAlpha;
  m_imageBlend = s->m_imageBlend;
  m_maskIndex = s->m_maskIndex;
  m_depth = s->m_depth;
  m_x = s->m_x, m_y = s->m_y, m_xstart = s->m_xstart, m_ystart = s->m_ystart;
  m_xprevious = s->m_xprevious, m_yprevious = s->m_yprevious;
  m_direction = s->m_direction, m_speed = s->m_speed, m_friction = s->m_friction;
  m_gravityDirection = s->m_gravityDirection, m_gravity = s->m_gravity;
  m_hspeed = s->m_hspeed, m_vspeed = s->m_vspeed;
  m_bboxLeft = s->m_bboxLeft, m_bboxTop = s->m_bboxTop, m_bboxRight = s->m_bboxRight, m_bboxBottom = s->m_bboxBottom;
  m_objectIndex = s->m_objectIndex;
  m_pObject = s->m_pObject;
  if (m_pObject && addToLists) m_pObject->AddInstance(this);
  for (int i = 0; i < kAlarmCount; ++i) m_alarms[i] = s->m_alarms[i];
  // Members: a fresh map, each value with its own reference.
  if (m_pMembers) ReleaseValues(nullptr);
  if (s->m_pMembers) {
    s->m_pMembers->ForEach([&](auto& e) { RValue_Copy(GetSlotById(e.key), e.value); });
  }
  m_instFlags = s->m_instFlags & ~kInstInCollisionTree;  // the copy has no tree entry of its own
  delete m_pPathTimeline;
  m_pPathTimeline = s->m_pPathTimeline ? new InstancePathTimeline(*s->m_pPathTimeline) : nullptr;
  m_pCreationCode = s->m_pCreationCode;
  m_pPreCreationCode = s->m_pPreCreationCode;
  m_layer = s->m_layer;
  Skeleton_CopyInstance(this, const_cast<CInstance*>(s));
}

// ---------------------------------------------------------------- activation

void CInstance::Deactivate() {
  const uint32_t before = m_instFlags;
  CRoomInstanceLists* room = Room_Current();
  if (!(m_instFlags & kInstCreationPending) && room) room->AddPendingActivation(this);
  m_instFlags |= kInstDeactivated;
  // Both room lists are marked because an instance that changes state leaves one and enters the
  // other. Deactivating an already deactivated instance changes no flag and marks nothing.
  if (before != m_instFlags && room) room->m_activeDirty = room->m_deactivatedDirty = true;
}

void CInstance::Activate() {
  const uint32_t before = m_instFlags;
  CRoomInstanceLists* room = Room_Current();
  if ((m_instFlags & kInstCreationPending) && room) room->AddPendingActivation(this);
  if (m_instFlags & kInstDeactivated) MarkBBoxDirty();
  m_instFlags &= ~kInstDeactivated;
  if (before != m_instFlags && room) room->m_activeDirty = room->m_deactivatedDirty = true;
}

// Differs from Activate and Deactivate in that it never queues a pending activation; it only flips
// the flag and marks the room's lists.
void CInstance::SetDeactivated(bool deactivated) {
  const uint32_t before = m_instFlags;
  if (deactivated) {
    m_instFlags |= kInstDeactivated;
  } else {
    if (m_instFlags & kInstDeactivated) MarkBBoxDirty();
    m_instFlags &= ~kInstDeactivated;
  }
  if (before != m_instFlags)
    if (CRoomInstanceLists* room = Room_Current()) room->m_activeDirty = room->m_deactivatedDirty = true;
}

// ---------------------------------------------------------------- motion

void CInstance::UpdateDirectionFromComponents() {
  if (m_hspeed == 0) {
    m_direction = m_vspeed > 0 ? 270.0f : m_vspeed < 0 ? 90.0f : 0.0f;
  } else {
    const float a = std::atan2(m_vspeed, m_hspeed) * 180.0f / kMathPiF;
    m_direction = a <= 0 ? -a : 360.0f - a;
  }
  // Snapping comes before fmod: 359.99995 first becomes 360 and then wraps to 0, which keeps the
  // result below 360.
  m_direction = std::fmod(Snap(m_direction), 360.0f);
  m_speed = Snap(std::sqrt(m_hspeed * m_hspeed + m_vspeed * m_vspeed));
  MarkBBoxDirty();
}

void CInstance::UpdateComponentsFromDirection() {
  const float r = m_direction * kMathPiF / 180.0f;
  // Snapping removes the residue of the float cosine: at direction 90 and speed 4 the horizontal
  // part comes out as a tiny nonzero number and is stored as 0.
  m_hspeed = Snap(std::cos(r) * m_speed);
  m_vspeed = Snap(-std::sin(r) * m_speed);
  MarkBBoxDirty();
}

void CInstance::SetHspeed(float value) {
  if (value == m_hspeed) return;
  m_hspeed = value;
  UpdateDirectionFromComponents();
}

void CInstance::SetVspeed(float value) {
  if (value == m_vspeed) return;
  m_vspeed = value;
  UpdateDirectionFromComponents();
}

// Keeps the direction, even at speed 0, so a later nonzero speed resumes the same heading.
// Stopping through SetHspeed and SetVspeed does not.
void CInstance::SetSpeed(float value) {
  if (value == m_speed) return;
  m_speed = value;
  UpdateComponentsFromDirection();
}

void CInstance::SetDirection(float value) {
  // fmod keeps the sign of its argument: 450 becomes 90, while -90 stays -90 and needs the added
  // turn to become 270.
  float d = std::fmod(value, 360.0f);
  if (d < 0) d += 360.0f;
  m_direction = d;
  UpdateComponentsFromDirection();
}

// Friction works on the speed and refreshes the components first; gravity then adds to those
// components and derives speed and direction anew. Swapping the two would let friction brake the
// gravity just added.
void CInstance::ApplyFrictionAndGravity() {
  if (m_friction != 0) {
    const float s = m_speed;
    const float n = s > 0 ? s - m_friction : s + m_friction;
    // Friction may stop the motion but not reverse it: speed 0.3 with friction 0.5 would give -0.2
    // and is set to 0. A negative speed moves up toward zero in the same way, -3 becoming -2.5.
    if ((s > 0 && n < 0) || (s < 0 && n > 0)) {
      m_speed = 0;
      UpdateComponentsFromDirection();
    } else if (s != 0 && n != s) {
      m_speed = n;
      UpdateComponentsFromDirection();
    }
  }
  if (m_gravity != 0) {
    const float r = m_gravityDirection * kMathPiF / 180.0f;
    m_hspeed += std::cos(r) * m_gravity;
    m_vspeed -= std::sin(r) * m_gravity;
    UpdateDirectionFromComponents();
  }
}

void CInstance::AddMotion(float direction, float speed) {
  const float r = direction * kMathPiF / 180.0f;
  m_hspeed += std::cos(r) * speed;
  m_vspeed -= std::sin(r) * speed;
  UpdateDirectionFromComponents();
}

void CInstance::SetPosition(float x, float y) {
  // A skeleton's pose may have moved the box even where the position stays.
  if (x == m_x && y == m_y && !GetSkeleton()) return;
  m_x = x;
  m_y = y;
  MarkBBoxDirty();
}

// ---------------------------------------------------------------- image

void CInstance::UpdatePlainTransformFlag() {
  if (m_imageXscale == 1 && m_imageYscale == 1 && m_imageAngle == 0 && m_imageBlend == 0xFFFFFF && m_imageAlpha == 1)
    m_instFlags |= kInstPlainTransform;
  else
    m_instFlags &= ~kInstPlainTransform;
}

void CInstance::SetImageAngle(float value) {
  if (value == m_imageAngle) return;
  m_imageAngle = value;
  UpdatePlainTransformFlag();
  MarkBBoxDirty();
}

void CInstance::SetImageXscale(float value) {
  if (value == m_imageXscale) return;
  m_imageXscale = value;
  UpdatePlainTransformFlag();
  MarkBBoxDirty();
}

void CInstance::SetImageYscale(float value) {
  if (value == m_imageYscale) return;
  m_imageYscale = value;
  UpdatePlainTransformFlag();
  MarkBBoxDirty();
}

// Alpha and blend do not alter the shape, so unlike scale and angle they leave the box alone.
void CInstance::SetImageAlpha(float value) {
  m_imageAlpha = value;
  UpdatePlainTransformFlag();
}

void CInstance::SetImageBlend(uint32_t value) {
  m_imageBlend = value;
  UpdatePlainTransformFlag();
}

void CInstance::SetSpriteIndex(int32_t sprite) {
  if (sprite == m_spriteIndex) return;
  // Without this reset GetImageIndex would take the new sprite's length for a change of animation
  // and rescale the index.
  m_lastFrameCount = -1;
  m_spriteIndex = sprite;
  const int32_t n = SpriteExists(sprite) && g_sprites.frameCount ? g_sprites.frameCount(sprite) : 0;
  // An index that still fits is kept: 5.7 stays with six frames but returns to 0 with five. A
  // missing sprite counts as zero frames, so a non-negative index resets.
  if (std::trunc(m_imageIndex) >= static_cast<float>(n)) {
    m_imageIndex = 0;
    // A sequence that drives the frames starts over at its first frame key.
    IKeyframeStore* keys = Sprite_FrameKeys(Sprite_Get(sprite));
    float length = 0;
    bool stretch = false;
    if (keys && keys->GetKeyframeCount() > 0) keys->KeySpan(0, m_spriteSeqPos, length, stretch);
  }
  MarkBBoxDirty();
}

void CInstance::SetMaskIndex(int32_t mask) {
  if (mask == m_maskIndex) return;
  m_maskIndex = mask;
  MarkBBoxDirty();
}

void CInstance::ComputeBoundingBox() {
  // Without an installed computer the dirty flag stays set, so the box is still computed once one
  // arrives.
  if (!(m_instFlags & kInstBBoxDirty) || !g_bboxComputer) return;
  g_bboxComputer(this);
  m_instFlags &= ~kInstBBoxDirty;
}

bool CInstance::HasSpriteOrMask() const { return SpriteExists(m_spriteIndex) || SpriteExists(m_maskIndex); }

IKeyframeStore* Sprite_FrameKeys(const CSprite* sprite) {
  // Only the first track is looked at, and its type is checked before its keys are used; a null
  // sprite or a sprite without a sequence gives null.
  CSequenceBaseTrack* frames = sprite && sprite->m_pSequence ? sprite->m_pSequence->m_pFirstTrack : nullptr;
  return frames && frames->m_type == kTrackSpriteFrames ? frames->GetKeyframeStore() : nullptr;
}

CSkeletonInstance* CInstance::GetSkeleton() {
  // Only a skeletal sprite has one: the table lookup stays off the path of every other sprite.
  const CSprite* s = Sprite_Get(m_spriteIndex);
  return s && s->m_kind == SPRITE_SKELETAL ? Skeleton_ForInstance(this) : nullptr;
}

// A read that may write: for a skeletal sprite it can rescale the stored index and the skeleton's
// last frame.
float CInstance::GetImageIndex() {
  CSkeletonInstance* k = GetSkeleton();
  if (!k) return m_imageIndex;
  // The animation changed length since the last read: the index keeps its place in it.
  const float n = k->GetTrackFrameCount(Sprite_Get(m_spriteIndex), 0);
  if (n > 0) {
    // A remembered length of -1 means no length has been read yet, so the first read only records
    // it. Afterwards, index 5 of 20 frames becomes 10 when the animation grows to 40, the same
    // quarter of the way through.
    if (m_lastFrameCount > 0 && m_lastFrameCount != n) {
      const float ratio = n / m_lastFrameCount;
      m_imageIndex *= ratio;
      k->m_lastFrame *= ratio;
    }
    m_lastFrameCount = n;
  }
  return m_imageIndex;
}

int32_t CInstance::GetFrameCount() const {
  if (!SpriteExists(m_spriteIndex) || !g_sprites.frameCount) return 0;
  return g_sprites.frameCount(m_spriteIndex);
}

// ---------------------------------------------------------------- alarms, path and timeline

int32_t CInstance::GetAlarm(int index) const { return index >= 0 && index < kAlarmCount ? m_alarms[index] : -1; }

void CInstance::SetAlarm(int index, int32_t value) {
  if (index >= 0 && index < kAlarmCount) m_alarms[index] = value;
}

// Creates the record on demand, so a path setter also brings the timeline fields into being.
InstancePathTimeline* CInstance::PathTimeline() {
  if (!m_pPathTimeline) m_pPathTimeline = new InstancePathTimeline();
  return m_pPathTimeline;
}

// Without a record the three timeline getters return -1. A new record starts with index -1,
// position 0 and speed 1, so the position and speed read here change as soon as a path or timeline
// setter creates one.
int32_t CInstance::GetTimelineIndex() const { return m_pPathTimeline ? m_pPathTimeline->timelineIndex : -1; }
float CInstance::GetTimelinePosition() const { return m_pPathTimeline ? m_pPathTimeline->timelinePosition : -1; }
float CInstance::GetTimelineSpeed() const { return m_pPathTimeline ? m_pPathTimeline->timelineSpeed : -1; }
void CInstance::SetTimelineIndex(int32_t index) { PathTimeline()->timelineIndex = index; }
void CInstance::SetTimelinePosition(float position) { PathTimeline()->timelinePosition = position; }
void CInstance::SetTimelineSpeed(float speed) { PathTimeline()->timelineSpeed = speed; }
void CInstance::SetTimelinePrevious(float position) { PathTimeline()->timelinePrevious = position; }

void CInstance::SetTimelineRunning(bool on) {
  if (on) m_instFlags |= kInstTimelineRunning; else m_instFlags &= ~kInstTimelineRunning;
}

void CInstance::SetTimelineLoop(bool on) {
  if (on) m_instFlags |= kInstTimelineLoop; else m_instFlags &= ~kInstTimelineLoop;
}

int32_t CInstance::GetPathIndex() const { return m_pPathTimeline ? m_pPathTimeline->pathIndex : -1; }
void CInstance::SetPathIndex(int32_t index) { PathTimeline()->pathIndex = index; }
void CInstance::SetPathPosition(float p) { PathTimeline()->pathPosition = p < 0 ? 0 : p > 1 ? 1 : p; }
void CInstance::SetPathPositionPrevious(float p) { PathTimeline()->pathPositionPrevious = p < 0 ? 0 : p > 1 ? 1 : p; }
void CInstance::SetPathSpeed(float speed) { PathTimeline()->pathSpeed = speed; }
void CInstance::SetPathScale(float scale) { PathTimeline()->pathScale = scale; }
void CInstance::SetPathOrientation(float degrees) { PathTimeline()->pathOrientation = degrees; }
void CInstance::SetPathEndAction(int32_t action) { PathTimeline()->pathEndAction = action; }
void CInstance::SetPathOrigin(float x, float y) {
  PathTimeline()->pathOriginX = x;
  // The line above has already created the record, so the pointer can be used directly.
  m_pPathTimeline->pathOriginY = y;
}

// ---------------------------------------------------------------- ids and lists

CInstance* Instance_FindById(int32_t id) { return id < 0 || !g_idMap ? nullptr : g_idMap->Find(id); }

void Instance_AddToIdMap(CInstance* instance) {
  // Leaving first keeps one instance from standing in the map twice, which a single removal would
  // not undo.
  if (instance->m_inIdMap) Instance_RemoveFromIdMap(instance);
  IdMap().Insert(instance->m_id, instance);
  instance->m_inIdMap = true;
}

void Instance_RemoveFromIdMap(CInstance* instance) {
  if (!g_idMap || !instance->m_inIdMap) return;
  instance->m_inIdMap = false;
  // The map may name another instance under the same id (a copy): remove only this one.
  for (auto* n = g_idMap->FindNode(instance->m_id); n; n = n->next) {
    if (n->key != instance->m_id || n->value != instance) continue;
    if (n == g_idMap->FindNode(instance->m_id)) {
      g_idMap->Remove(instance->m_id);
    } else {
      // Not the earliest: rebuild this id's chain without it.
      std::vector<CInstance*> others;
      // Removal works by id and not by instance, so entries are taken out until none is left under
      // this id, and the others are put back in the order they were found.
      while (CInstance* f = g_idMap->Find(instance->m_id)) {
        if (f != instance) others.push_back(f);
        g_idMap->Remove(instance->m_id);
      }
      for (CInstance* o : others) g_idMap->Insert(instance->m_id, o);
    }
    // The rebuild above may have freed the node being visited, so the walk must end here and not
    // follow its next pointer.
    return;
  }
}

void Instance_SetNextId(int32_t id) { g_nextId = id; }
int32_t Instance_PeekNextId() { return g_nextId; }
int32_t Instance_TakeNextId() { return ++g_nextId; }

CInstance* Instance_Create(float x, float y, int32_t objectIndex) {
  // In a room it joins its object's lists with the room's next list update.
  CRoomInstanceLists* room = Room_Current();
  // Without a room no later list update would come, so the constructor joins the object's lists at
  // once.
  auto* inst = new CInstance(x, y, Instance_TakeNextId(), objectIndex, room == nullptr);
  Instance_AddToIdMap(inst);
  // As a root the instance survives collection even when no script value refers to it;
  // Instance_FreeAll takes the root away again.
  GC_AddRoot(inst);
  if (room) {
    inst->m_instFlags |= kInstCreationPending;
    room->AddPendingActivation(inst);
  }
  return inst;
}

int32_t Instance_ObjectChangeCount() { return static_cast<int32_t>(g_objectChanges.size()); }
CInstance* Instance_ObjectChangeAt(int32_t i) { return g_objectChanges[size_t(i)]; }

void Instance_ApplyObjectChanges() {
  std::vector<CInstance*> pending;
  // Swapping empties the queue before any change is applied, so an object change requested
  // meanwhile lands in a fresh queue for the next call and does not disturb this loop.
  pending.swap(g_objectChanges);
  for (CInstance* i : pending) {
    // Must be cleared, or the next SetObject would believe the instance still queued and not add
    // it.
    i->m_inObjectChangeList = false;
    i->ApplyObjectChange();
  }
}

void Instance_RemoveFromPendingLists(CInstance* instance) {
  if (instance->m_inObjectChangeList) {
    for (size_t i = 0; i < g_objectChanges.size(); ++i)
      if (g_objectChanges[i] == instance) {
        g_objectChanges.erase(g_objectChanges.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    instance->m_inObjectChangeList = false;
  }
  if (instance->m_inActivationList && instance->m_pRoomLists)
    instance->m_pRoomLists->RemovePendingActivation(instance);
}

void Instance_FreeAll() {
  if (!g_idMap) return;
  // Gathers the pointers first, because freeing an instance can run Unlink, which would otherwise
  // alter the map during the walk.
  std::vector<CInstance*> all;
  for (int32_t b = 0; b < g_idMap->BucketCount(); ++b)
    for (auto* n = g_idMap->BucketFirst(b); n; n = n->next) all.push_back(n->value);
  g_idMap->Clear();
  for (CInstance* i : all) {
    // The map is already empty; with the flag cleared, Unlink skips looking for this instance in
    // it.
    i->m_inIdMap = false;
    GC_RemoveRoot(i);
    GC_FreeObject(i);
  }
  delete g_idMap;
  g_idMap = nullptr;
  g_objectChanges.clear();
}

void Instance_SetSpriteQuery(const InstanceSpriteQuery* query) {
  g_sprites = query ? *query : InstanceSpriteQuery{nullptr, nullptr};
}

void Instance_SetBBoxComputer(InstanceBBoxComputer computer) { g_bboxComputer = computer; }

// ---------------------------------------------------------------- the script module's view

namespace {

// Turns null and objects of other kinds into null, which the directory's queries then report as -1
// or as no flags.
CInstance* AsInstance(ZQObjectBase* o) {
  return o && o->m_kind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(o) : nullptr;
}

class CRunnerInstanceDirectory final : public IInstanceDirectory {
 public:
  ZQObjectBase* FindInstance(int32_t id) override { return Instance_FindById(id); }
  int32_t InstanceId(ZQObjectBase* o) override {
    CInstance* i = AsInstance(o);
    return i ? i->m_id : -1;
  }
  int32_t InstanceObjectIndex(ZQObjectBase* o) override {
    CInstance* i = AsInstance(o);
    return i ? i->m_objectIndex : -1;
  }
  uint32_t InstanceFlags(ZQObjectBase* o) override {
    CInstance* i = AsInstance(o);
    return i ? i->m_instFlags : 0;
  }
  bool ForEachRoomInstance(InstanceVisitor visit, void* user) override {
    CRoomInstanceLists* room = Room_Current();
    // False means only that no room is current; a walk the visitor stops early still returns true.
    if (!room) return false;
    for (CInstance* i = room->m_active.m_pFirst; i;) {
      // Read before the visit, since the visitor may take the current instance out of the list.
      CInstance* next = i->m_pNextInstance;
      if (!visit(user, i)) break;
      i = next;
    }
    return true;
  }
  void ForEachObjectInstance(int32_t objectIndex, InstanceVisitor visit, void* user) override {
    CObjectClass* c = Object_Find(objectIndex);
    if (!c) return;
    for (auto* n = c->m_instancesRecursive.First(); n && n->element;) {
      auto* next = n->next;
      if (!visit(user, n->element)) return;
      n = next;
    }
  }
  void ForEachChangedObjectInstance(InstanceVisitor visit, void* user) override {
    // The count is read again on each turn, so instances whose change is queued during the walk
    // are visited too.
    for (int32_t i = 0; i < Instance_ObjectChangeCount(); ++i)
      if (!visit(user, Instance_ObjectChangeAt(i))) return;
  }
  void ForEachChangedActivationInstance(InstanceVisitor visit, void* user) override {
    CRoomInstanceLists* room = Room_Current();
    if (!room) return;
    for (size_t i = 0; i < room->m_pendingActivation.size(); ++i)
      if (!visit(user, room->m_pendingActivation[i])) return;
  }
  bool ObjectIsA(int32_t objectIndex, int32_t ancestorIndex) override {
    const CObjectClass* c = Object_Find(objectIndex);
    return c && c->IsA(ancestorIndex);
  }
  const char* ObjectName(int32_t objectIndex) override {
    const CObjectClass* c = Object_Find(objectIndex);
    return c ? c->m_pName : nullptr;
  }
};

// Has static lifetime, because the script module is handed its address and not a copy.
CRunnerInstanceDirectory g_directory;

}  // namespace

void Instance_InstallDirectory() { Script_SetInstanceDirectory(&g_directory); }
