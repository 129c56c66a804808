// The instance record of a saved game.
#include "library/file/SaveRecords.h"
#include "runner/instances/CObjectClass.h"
#include "runner/saves/SaveGameRecords.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/memory/GCOwnerStack.h"
#include "runtime/objects/ObjectMaps.h"

namespace {

// CInstance_Serialise uses this test for both its count and its output, so the count written and
// the number of entries agree.
bool Saved(const RValue* v) { return v && RValue_GetKind(v) != VALUE_UNSET; }

}  // namespace

// The record has no tags or field names, so CInstance_ReadRecord has to read the same types in the
// same order. A field added here needs a matching read at the same place there.
void CInstance_Serialise(CInstance* i, SaveWriter& out) {
  // This comes before the first write because the box sides go into the record further down, and
  // the call may also change the flags word written next.
  if (i->m_instFlags & kInstBBoxDirty) i->ComputeBoundingBox();
  out.S32(i->m_id);
  out.U32(i->m_instFlags);
  out.S32(i->m_objectIndex);
  out.S32(i->m_spriteIndex);
  for (float f : {i->m_imageIndex, i->m_imageSpeed, i->m_imageXscale, i->m_imageYscale, i->m_imageAngle, i->m_imageAlpha})
    out.F32(f);
  out.U32(i->m_imageBlend);
  out.S32(i->m_maskIndex);
  out.F32(i->m_depth);
  for (float f : {i->m_x, i->m_y, i->m_xstart, i->m_ystart, i->m_xprevious, i->m_yprevious, i->m_direction, i->m_speed,
                  i->m_friction, i->m_gravityDirection, i->m_gravity, i->m_hspeed, i->m_vspeed, i->m_bboxLeft,
                  i->m_bboxRight, i->m_bboxTop, i->m_bboxBottom})
    out.F32(f);
  // The bit is also part of the flags word, but CInstance_Deserialise lets this separate value
  // decide.
  out.Bool((i->m_instFlags & kInstPersistent) != 0);
  for (int32_t a : i->m_alarms) out.S32(a);
  const InstancePathTimeline* pt = i->FindPathTimeline();
  // The presence value tells the reader whether the path and timeline block follows. An instance
  // without that state writes only the false.
  out.Bool(pt != nullptr);
  if (pt) {
    out.S32(pt->pathIndex);
    for (float f : {pt->pathPosition, pt->pathPositionPrevious, pt->pathSpeed, pt->pathScale, pt->pathOrientation})
      out.F32(f);
    out.S32(pt->pathEndAction);
    out.F32(pt->pathOriginX);
    out.F32(pt->pathOriginY);
    out.S32(pt->timelineIndex);
    // The reader takes timelinePrevious from this place, so the zero keeps the fields after it
    // aligned.
    out.F32(0);
    out.F32(pt->timelinePosition);
    out.F32(pt->timelineSpeed);
  }
  out.S32(i->m_layer);
  // The count has to precede the entries, so the members are walked twice. With three members of
  // which one is unset, n is 2 and two pairs of id and value follow.
  int32_t n = 0;
  if (i->m_pMembers) i->m_pMembers->ForEach([&](const CMemberMap::Element& e) { n += Saved(e.value); });
  out.S32(n);
  if (i->m_pMembers)
    i->m_pMembers->ForEach([&](const CMemberMap::Element& e) {
      if (!Saved(e.value)) return;
      out.S32(e.key);
      RValue_WriteToBuffer(e.value, out);
    });
}

// Fills a plain record and creates no instance. The caller learns from the result whether the
// reader was still good at the end; after false, the record may be partly filled.
bool CInstance_ReadRecord(SaveReader& in, SavedValues& values, SavedInstance* s) {
  s->id = in.S32();
  s->flags = in.U32();
  s->objectIndex = in.S32();
  s->spriteIndex = in.S32();
  for (float* f : {&s->imageIndex, &s->imageSpeed, &s->imageXscale, &s->imageYscale, &s->imageAngle, &s->imageAlpha})
    *f = in.F32();
  s->imageBlend = in.U32();
  s->maskIndex = in.S32();
  s->depth = in.F32();
  for (float* f : {&s->x, &s->y, &s->xstart, &s->ystart, &s->xprevious, &s->yprevious, &s->direction, &s->speed,
                   &s->friction, &s->gravityDirection, &s->gravity, &s->hspeed, &s->vspeed, &s->bboxLeft,
                   &s->bboxRight, &s->bboxTop, &s->bboxBottom})
    *f = in.F32();
  s->persistent = in.Bool();
  for (int32_t& a : s->alarms) a = in.S32();
  s->hasPathTimeline = in.Bool();
  if (s->hasPathTimeline) {
    InstancePathTimeline& pt = s->pathTimeline;
    pt.pathIndex = in.S32();
    for (float* f : {&pt.pathPosition, &pt.pathPositionPrevious, &pt.pathSpeed, &pt.pathScale, &pt.pathOrientation})
      *f = in.F32();
    pt.pathEndAction = in.S32();
    pt.pathOriginX = in.F32();
    pt.pathOriginY = in.F32();
    pt.timelineIndex = in.S32();
    pt.timelinePrevious = in.F32();
    pt.timelinePosition = in.F32();
    pt.timelineSpeed = in.F32();
  }
  s->layer = in.S32();
  const int32_t n = in.Count(8);  // an id and a kind word at least
  s->variables.reserve(size_t(n));
  for (int32_t k = 0; k < n && in.Ok(); ++k) {
    const int32_t id = in.S32();
    // Only the result of values.Read is kept with the id. CInstance_Deserialise later hands it to
    // values.At to get the value itself.
    const int32_t value = values.Read(in);
    // A negative id marks the whole read as failed, so the pair is not stored, the loop ends and
    // the function returns false.
    if (id < 0) in.Fail();
    if (in.Ok()) s->variables.emplace_back(id, value);
  }
  return in.Ok();
}

// The fields are assigned after SetObjectIndex, so the saved ones win over anything that call
// takes from the object.
CInstance* CInstance_Deserialise(const SavedInstance& s, const SavedValues& values, bool currentRoom) {
  auto* i = new CInstance(s.x, s.y, s.id, -1, false);
  // The layer-managed bit describes the new instance, so it stays as the constructor left it,
  // while the other bits come from the save.
  i->m_instFlags = (s.flags & ~kInstLayerManaged) | (i->m_instFlags & kInstLayerManaged);
  // The second argument is true only for an instance of the current room that was not saved as
  // deactivated.
  i->SetObjectIndex(s.objectIndex, currentRoom && !(s.flags & kInstDeactivated));
  i->m_lastFrameCount = -1;
  i->m_spriteIndex = s.spriteIndex;
  i->m_imageIndex = s.imageIndex;
  i->m_imageSpeed = s.imageSpeed;
  i->m_imageXscale = s.imageXscale;
  i->m_imageYscale = s.imageYscale;
  i->m_imageAngle = s.imageAngle;
  i->m_imageAlpha = s.imageAlpha;
  i->m_imageBlend = s.imageBlend;
  i->m_maskIndex = s.maskIndex;
  i->m_depth = s.depth;
  i->m_x = s.x;
  i->m_y = s.y;
  i->m_xstart = s.xstart;
  i->m_ystart = s.ystart;
  i->m_xprevious = s.xprevious;
  i->m_yprevious = s.yprevious;
  // Motion is written straight to the fields. SetHspeed and its relatives would derive speed and
  // direction anew from partly restored components.
  i->m_direction = s.direction;
  i->m_speed = s.speed;
  i->m_friction = s.friction;
  i->m_gravityDirection = s.gravityDirection;
  i->m_gravity = s.gravity;
  i->m_hspeed = s.hspeed;
  i->m_vspeed = s.vspeed;
  i->m_bboxLeft = s.bboxLeft;
  i->m_bboxRight = s.bboxRight;
  i->m_bboxTop = s.bboxTop;
  i->m_bboxBottom = s.bboxBottom;
  if (s.persistent) i->m_instFlags |= kInstPersistent; else i->m_instFlags &= ~kInstPersistent;
  for (int a = 0; a < kAlarmCount; ++a) i->m_alarms[a] = s.alarms[a];
  if (s.hasPathTimeline) {
    const InstancePathTimeline& pt = s.pathTimeline;
    // The setters create the path and timeline state on demand, so they run only if the saved
    // instance had one.
    i->SetPathIndex(pt.pathIndex);
    i->SetPathPosition(pt.pathPosition);
    i->SetPathPositionPrevious(pt.pathPositionPrevious);
    i->SetPathSpeed(pt.pathSpeed);
    i->SetPathScale(pt.pathScale);
    i->SetPathOrientation(pt.pathOrientation);
    i->SetPathEndAction(pt.pathEndAction);
    i->SetPathOrigin(pt.pathOriginX, pt.pathOriginY);
    i->SetTimelineIndex(pt.timelineIndex);
    i->SetTimelinePrevious(pt.timelinePrevious);
    i->SetTimelinePosition(pt.timelinePosition);
    i->SetTimelineSpeed(pt.timelineSpeed);
  }
  i->m_layer = s.layer;
  // Scale, angle and alpha were assigned without their setters, so the flag that depends on them
  // is brought up to date here.
  i->UpdatePlainTransformFlag();
  i->MarkBBoxDirty();
  // Declared ahead of the loop so that the scope is still open while the variables are stored into
  // their slots.
  GCOwnerScope owner(i);
  for (const auto& [id, value] : s.variables) ArraySetValue(i->GetSlotById(id), values.At(value), i, kNoArrayIndex);
  return i;
}
