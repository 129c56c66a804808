/*
 * Turns instances and script values into a flat run of little-endian bytes in a buffer.
 * WriteInstance puts down an instance's fixed fields and then its members; WriteMembers,
 * WriteValue, WriteArray and WriteObject call one another to follow what the members hold. All
 * bytes except patched counts go through Put, which refuses everything after the first field that
 * does not fit, so many callers ignore its result and test m_full at the end. One serializer
 * numbers the arrays and objects it meets across all its records, so a later record may point back
 * into an earlier one.
 */
#include "rollback/RollbackSerializer.h"

#include <algorithm>
#include <cstring>

#include "animation/AnimCurve.h"
#include "library/buffer/IBuffer.h"
#include "library/values/MethodValues.h"
#include "runner/instances/CInstance.h"
#include "runtime/objects/ZQObject.h"
#include "script/RuntimeError.h"
#include "script/VariableNames.h"

namespace {

// Fields are little-endian whatever the host.
void StoreLE(uint8_t* out, uint64_t v, int n) {
  // The lowest byte goes first: 0x0102 in two bytes becomes 02 01.
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Grow buffers double instead of growing by each field.
void MakeRoom(IBuffer* buffer, int32_t count) {
  // Other kinds of buffer keep their size, and Put then refuses what does not fit.
  if (buffer->m_kind != eBuffer_Grow) return;
  // Summed in 64 bits, so a position near the 32-bit limit does not overflow.
  const int64_t end = static_cast<int64_t>(buffer->m_position) + count;
  if (end <= buffer->m_size) return;
  // Starts at 64 bytes at least. At position 60 of a 64-byte buffer, 8 more bytes need 68, so the
  // size becomes 128.
  int64_t size = buffer->m_size > 64 ? buffer->m_size : 64;
  while (size < end) size *= 2;
  // Doubling has gone past what a 32-bit size can hold, so just the needed size is asked for.
  if (size > 0x7FFFFFF0) size = end;
  buffer->Resize(static_cast<int32_t>(size));
}

}  // namespace

// An index counts the distinct instances listed so far, not the place in the list: for A, null, B
// it is A 0 and B 1. A repeated id keeps its first index.
RollbackSerializer::RollbackSerializer(const std::vector<CInstance*>& instances) {
  for (CInstance* i : instances)
    if (i) m_instanceIndex.emplace(i->m_id, static_cast<int32_t>(m_instanceIndex.size()));
}

// ---------------------------------------------------------------- fields

bool RollbackSerializer::Put(IBuffer* buffer, const void* bytes, int32_t count) {
  if (m_full) return false;
  MakeRoom(buffer, count);
  // Only whole fields: a field that does not fit is not begun.
  if (static_cast<int64_t>(buffer->m_position) + count <= buffer->m_size &&
      buffer->WriteBytes(bytes, count, 1) == count)
    return true;
  // Set for good, so the error is reported once and no later, smaller field can slip in after a
  // gap.
  m_full = true;
  ReportRuntimeError("Rollback buffer is full: %d bytes could not be written at byte %d.", count,
                     buffer->m_position);
  return false;
}

bool RollbackSerializer::PutI16(IBuffer* buffer, int16_t v) {
  uint8_t b[2];
  StoreLE(b, static_cast<uint16_t>(v), 2);
  return Put(buffer, b, 2);
}

bool RollbackSerializer::PutU32(IBuffer* buffer, uint32_t v) {
  uint8_t b[4];
  StoreLE(b, v, 4);
  return Put(buffer, b, 4);
}

bool RollbackSerializer::PutF32(IBuffer* buffer, float v) {
  uint32_t u;
  // Copies the bit pattern, so negative zero and NaN come through unchanged.
  std::memcpy(&u, &v, 4);
  return PutU32(buffer, u);
}

bool RollbackSerializer::PutU64(IBuffer* buffer, uint64_t v) {
  uint8_t b[8];
  StoreLE(b, v, 8);
  return Put(buffer, b, 8);
}

bool RollbackSerializer::PutText(IBuffer* buffer, const char* text) {
  if (!text) text = "";
  // The closing zero is written too and is the only mark of the text's end, as no length goes
  // before it: "abc" takes 4 bytes.
  return Put(buffer, text, static_cast<int32_t>(std::strlen(text)) + 1);
}

// Overwrites four bytes already written and leaves the write position alone. A position outside
// the buffer is ignored.
void RollbackSerializer::PatchI32(IBuffer* buffer, int32_t position, int32_t v) {
  if (position < 0 || static_cast<int64_t>(position) + 4 > buffer->m_size) return;
  StoreLE(buffer->Data() + position, static_cast<uint32_t>(v), 4);
}

// ---------------------------------------------------------------- values

bool RollbackSerializer::WriteValue(IBuffer* buffer, CInstance* root, const RValue* value) {
  // The masked kind chooses the branch, while the whole kind word, with its other bits, is what
  // gets written.
  const uint32_t kind = value->m_kind & kKindMask;
  // When the serializer was given instances, a reference is stored as its index among them and not
  // as its id: the third listed instance is written as 2. Without a list, the number is written as
  // it is further down.
  if (kind == VALUE_REF && !m_instanceIndex.empty()) {
    auto it = m_instanceIndex.find(value->m_i32);
    if (it == m_instanceIndex.end()) return PutI32(buffer, VALUE_UNDEFINED);  // not saved: reads as undefined
    return PutU32(buffer, value->m_kind) && PutI32(buffer, it->second);
  }
  if (!PutU32(buffer, value->m_kind)) return false;
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_PTR:
    case VALUE_INT64:
      return PutU64(buffer, value->m_bits);
    case VALUE_STRING:
      return PutText(buffer, value->m_pString ? value->m_pString->Text() : "");
    case VALUE_ARRAY:
      return WriteArray(buffer, root, value);
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return true;
    case VALUE_OBJECT:
      return WriteObject(buffer, root, value->m_pObj);
    case VALUE_INT32:
    case VALUE_REF:
      return PutI32(buffer, value->m_i32);
    default:
      ReportRuntimeError("Can't serialize RValue with kind=%d (%s).", static_cast<int>(value->m_kind),
                         KindName(value->m_kind));
      return true;  // the kind word stands alone
  }
}

bool RollbackSerializer::WriteArray(IBuffer* buffer, CInstance* root, const RValue* value) {
  RefArray* a = value->m_pArray;
  if (!a) return PutU8(buffer, kRefNoRefID) && PutI32(buffer, 0);
  // True means the header says it all and no elements follow. It ignores its own write results, so
  // m_full decides the outcome.
  if (WriteReferenceHeader(buffer, root, a->m_pCollector)) return !m_full;
  if (m_depth >= kRollbackMaxDepth) {
    ReportRuntimeError("Can't serialize values nested deeper than %d levels.", kRollbackMaxDepth);
    return false;
  }
  ++m_depth;
  bool ok = PutI32(buffer, a->m_length);
  for (int32_t i = 0; ok && i < a->m_length; ++i) ok = WriteValue(buffer, root, a->At(i));
  --m_depth;
  return ok;
}

bool RollbackSerializer::WriteReferenceHeader(IBuffer* buffer, CInstance* root, ZQObjectBase* object) {
  // The instance being written is marked as the root and uses no reference number.
  if (object == root) {
    PutU8(buffer, kRefRoot);
    return true;
  }
  auto it = m_objects.find(object);
  if (it != m_objects.end()) {
    PutU8(buffer, kRefEarlier);
    PutI32(buffer, it->second);
    return true;
  }
  // Entered before the contents are written, so an object that reaches itself through its members
  // meets its own entry and is written as a back reference instead of recursing without end.
  m_objects.emplace(object, m_nextRefID);
  PutU8(buffer, kRefFirst);
  PutI32(buffer, m_nextRefID++);
  return false;
}

bool RollbackSerializer::WriteObject(IBuffer* buffer, CInstance* root, ZQObjectBase* object) {
  // The word is 1 for a null object, which ends there, and 0 when an object follows.
  if (!PutI32(buffer, object ? 0 : 1) || !object) return !m_full;
  const int32_t kind = object->m_kind;
  if (!PutI32(buffer, kind)) return false;
  // An instance inside a value is written by id and object only, never with its contents. The root
  // gets -1, so its own id does not enter the bytes here.
  if (kind == OBJECT_KIND_INSTANCE) {
    auto* instance = static_cast<CInstance*>(object);
    return PutI32(buffer, instance == root ? -1 : instance->m_id) && PutI32(buffer, instance->m_objectIndex);
  }
  if (WriteReferenceHeader(buffer, root, object)) return !m_full;
  if (m_depth >= kRollbackMaxDepth) {
    ReportRuntimeError("Can't serialize values nested deeper than %d levels.", kRollbackMaxDepth);
    return false;
  }
  ++m_depth;
  bool ok = true;
  if (kind == OBJECT_KIND_SCRIPTREF) {
    auto* method = static_cast<CScriptRef*>(object);
    // The flag written after the function index tells whether a bound value follows.
    const bool bound = method->m_boundSelf.m_kind != VALUE_UNSET;
    ok = PutI32(buffer, Method_GetFunctionIndex(method)) && PutI32(buffer, bound ? 1 : 0) &&
         (!bound || WriteValue(buffer, root, &method->m_boundSelf));
  } else if (kind == kObjectKindAnimCurve) {
    auto* curve = static_cast<CAnimCurve*>(object);
    ok = PutText(buffer, curve->m_name) && PutI32(buffer, curve->m_channelCount) &&
         PutI32(buffer, curve->m_fromGameData ? 1 : 0);
    for (int32_t c = 0; ok && c < curve->m_channelCount; ++c) ok = WriteCurveChannel(buffer, curve->m_pChannels[c]);
  } else if (kind == kObjectKindCurveChannel) {
    ok = WriteCurveChannel(buffer, static_cast<CAnimCurveChannel*>(object));
  } else if (kind == kObjectKindCurvePoint) {
    WriteCurvePoint(buffer, static_cast<CCurvePoint*>(object));
  }
  int32_t count = 0;
  // Members come after the fields of the particular kind, for every object kind that gets this
  // far.
  if (ok) ok = WriteMembers(buffer, root, object, &count);
  --m_depth;
  return ok && !m_full;
}

bool RollbackSerializer::WriteCurveChannel(IBuffer* buffer, CAnimCurveChannel* channel) {
  // A slot left empty is written as an empty channel (or point), so the counts stay true.
  if (!channel) return PutText(buffer, "") && PutI32(buffer, kCurveLinear) && PutI32(buffer, 16) && PutI32(buffer, 0);
  bool ok = PutText(buffer, channel->m_name) && PutI32(buffer, channel->m_type) &&
            PutI32(buffer, channel->m_iterations) && PutI32(buffer, channel->m_pointCount);
  for (int32_t p = 0; ok && p < channel->m_pointCount; ++p) {
    WriteCurvePoint(buffer, channel->m_pPoints[p]);
    // WriteCurvePoint returns nothing, so the full mark is the only sign that a point was cut
    // short.
    ok = !m_full;
  }
  return ok;
}

void RollbackSerializer::WriteCurvePoint(IBuffer* buffer, CCurvePoint* point) {
  if (!point) {
    // Six zeros take the same 24 bytes as a real point.
    for (int i = 0; i < 6; ++i) PutF32(buffer, 0.0f);
    return;
  }
  for (float f : {point->m_x, point->m_y, point->m_beforeX, point->m_beforeY, point->m_afterX, point->m_afterY})
    PutF32(buffer, f);
}

bool RollbackSerializer::WriteMembers(IBuffer* buffer, CInstance* root, ZQObjectBase* object, int32_t* count) {
  // The count is written as 0 and patched once the set members are known. It is kept as an offset
  // and not a pointer, so it stays right when the buffer is resized in between.
  const int32_t countAt = buffer->m_position;
  if (!PutI32(buffer, 0)) return false;
  *count = 0;
  if (!object->m_pMembers) return true;
  // Sorted by id so that equal member sets give equal bytes, whatever the table's layout.
  const size_t first = m_memberScratch.size();
  object->m_pMembers->ForEach([&](const CMemberMap::Element& e) {
    if (e.value && e.value->m_kind != VALUE_UNSET) m_memberScratch.emplace_back(e.key, e.value);
  });
  const size_t last = m_memberScratch.size();
  std::stable_sort(m_memberScratch.begin() + static_cast<std::ptrdiff_t>(first),
                   m_memberScratch.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  bool ok = true;
  for (size_t i = first; ok && i < last; ++i) {
    // Copied out and not held by reference, because writing the value may nest another call that
    // grows the list and moves its storage.
    const auto [id, value] = m_memberScratch[i];
    // The name is written and not the id, so the bytes do not depend on the number a name was
    // given.
    ok = PutText(buffer, Code_Variable_GetName(id)) && WriteValue(buffer, root, value);
  }
  m_memberScratch.resize(first);
  *count = static_cast<int32_t>(last - first);
  PatchI32(buffer, countAt, *count);
  return ok;
}

// ---------------------------------------------------------------- instance records

bool RollbackSerializer::WriteInstance(IBuffer* buffer, CInstance* instance) {
  // The bounding box is among the fields below, so a stale one is worked out first.
  if (instance->m_instFlags & kInstBBoxDirty) instance->ComputeBoundingBox();
  // Two flags are left out, so instances that differ only in these give the same word.
  PutU32(buffer, instance->m_instFlags & ~(kInstLayerManaged | kInstInCollisionTree));
  PutI32(buffer, instance->m_objectIndex);
  PutI32(buffer, instance->m_spriteIndex);
  // Fields carry no tags; their order alone tells them apart, so moving, adding or removing one
  // changes the format.
  for (float f : {instance->m_spriteSeqPos, instance->m_spriteSeqPrevPos, instance->m_spriteSeqSpeed,
                  instance->m_imageIndex, instance->m_imageSpeed, instance->m_imageXscale, instance->m_imageYscale,
                  instance->m_imageAngle, instance->m_imageAlpha})
    PutF32(buffer, f);
  PutU32(buffer, instance->m_imageBlend);
  PutI32(buffer, instance->m_maskIndex);
  PutF32(buffer, instance->m_depth);
  for (float f : {instance->m_x, instance->m_y, instance->m_xstart, instance->m_ystart, instance->m_xprevious,
                  instance->m_yprevious, instance->m_direction, instance->m_speed, instance->m_friction,
                  instance->m_gravityDirection, instance->m_gravity, instance->m_hspeed, instance->m_vspeed,
                  instance->m_bboxLeft, instance->m_bboxRight, instance->m_bboxTop, instance->m_bboxBottom})
    PutF32(buffer, f);
  PutI32(buffer, (instance->m_instFlags & kInstPersistent) ? 1 : 0);
  for (int32_t a : instance->m_alarms) PutI32(buffer, a);
  const InstancePathTimeline* pt = instance->FindPathTimeline();
  // The flag tells whether the 13 path and timeline fields, 52 bytes, follow.
  PutI32(buffer, pt ? 1 : 0);
  if (pt) {
    PutI32(buffer, pt->pathIndex);
    for (float f : {pt->pathPosition, pt->pathPositionPrevious, pt->pathSpeed, pt->pathScale, pt->pathOrientation})
      PutF32(buffer, f);
    PutI32(buffer, pt->pathEndAction);
    PutF32(buffer, pt->pathOriginX);
    PutF32(buffer, pt->pathOriginY);
    PutI32(buffer, pt->timelineIndex);
    for (float f : {pt->timelinePrevious, pt->timelinePosition, pt->timelineSpeed}) PutF32(buffer, f);
  }
  PutI16(buffer, instance->m_unnamed16);
  PutF32(buffer, instance->m_lastFrameCount);
  // Nesting is counted afresh for each record, while the reference numbers carry on from the
  // records before.
  m_depth = 0;
  int32_t count = 0;
  // The instance is passed as its own root, so members that lead back to it are marked instead of
  // followed. The results ignored above are all covered by the full mark.
  return WriteMembers(buffer, instance, instance, &count) && !m_full;
}
