// The argument checks shared by the script properties of sequences, tracks, keys and curves.
#include <vector>

#include "animation/Sequence.h"
#include "animation/SequencePropertyArgs.h"
#include "runtime/values/RefArray.h"
#include "runtime/objects/ZQObject.h"
#include "script/RuntimeError.h"

// Decodes the optional index of a property access and converts between script arrays and checked
// object lists. A getter finds the index in args[0], a setter in args[1] behind the new value, and
// the plain-access, list-read and whole-write checks all start from that number. Writes take a
// whole array: its object pointers are checked into a vector before the store or track setter sees
// them. Reads answer either the full array or one element.
int32_t SequenceProperty_Index(int argc, RValue** args, int valueArgs) {
  // Setters are called with a count of 1 and the index in the second entry.
  if (argc <= 0 || !args || !args[valueArgs]) return kPropertyPlainAccess;
  // Low 32 bits: both INT32_MIN and the unsigned 0x80000000 mark a plain access.
  return static_cast<int32_t>(static_cast<uint32_t>(args[valueArgs]->m_i64 & 0xFFFFFFFF));
}

bool SequenceProperty_CheckPlain(int argc, RValue** args, int valueArgs) {
  if (SequenceProperty_Index(argc, args, valueArgs) == kPropertyPlainAccess) return true;
  ReportRuntimeError("trying to index a property which is not an array");
  return false;
}

// All or nothing: with a wrong entry at index 1 of 3, the one pointer already collected is
// dropped, the message gets 1 as its argument and the result is false. A value that is no array
// fails without a message, while an empty array succeeds and leaves out empty.
bool SequenceProperty_ObjectArray(const RValue* value, int32_t kind, const char* message,
                                  std::vector<ZQObjectBase*>& out) {
  out.clear();
  if (RValue_GetKind(value) != VALUE_ARRAY || !value->m_pArray) return false;
  const RefArray* a = value->m_pArray;
  for (int32_t i = 0; i < a->m_length; ++i) {
    const RValue* e = a->At(i);
    if (RValue_GetKind(e) != VALUE_OBJECT || !e->m_pObj || e->m_pObj->m_kind != kind) {
      out.clear();
      ReportRuntimeError(message, i);
      return false;
    }
    out.push_back(e->m_pObj);
  }
  return true;
}

bool SequenceProperty_TrackArray(const RValue* value, std::vector<ZQObjectBase*>& out) {
  return SequenceProperty_ObjectArray(value, kObjectKindTrack, "Entry %d in array passed to tracks property is not a track", out);
}

// Returns a pointer into the array itself, not a copy, so it holds only while the array keeps its
// elements. Null means a wrong kind, no storage or a length other than count.
const RValue* SequenceProperty_FixedArray(const RValue* value, int32_t count) {
  if (RValue_GetKind(value) != VALUE_ARRAY || !value->m_pArray) return nullptr;
  const RefArray* a = value->m_pArray;
  if (!a->m_pElements || a->m_length != count) return nullptr;
  return a->m_pElements;
}

void SequenceProperty_GetList(RValue* result, int argc, RValue** args, ZQObjectBase* const* items, int32_t count,
                              const char* outOfRange) {
  int32_t index = SequenceProperty_Index(argc, args, 0);
  if (index == kPropertyPlainAccess) {
    SequenceProperty_SetObjectArray(result, items, count);
    return;
  }
  // With three items, 0 to 2 are valid; 3 or -1 reports the index and the count and leaves result
  // as it was.
  if (index < 0 || index >= count) {
    ReportRuntimeError(outOfRange, index, count);
    return;
  }
  SequenceProperty_SetObject(result, items[index]);
}

bool SequenceProperty_CheckWholeWrite(int argc, RValue** args, const char* word) {
  if (SequenceProperty_Index(argc, args, 1) == kPropertyPlainAccess) return true;
  ReportRuntimeError("Can't currently set an individual element of the %s property", word);
  return false;
}

// The sibling chain is copied into a vector first because the list read needs a contiguous block;
// chain order becomes index order, and a null first gives an empty list.
void SequenceProperty_GetTrackList(RValue* result, int argc, RValue** args, CSequenceBaseTrack* first) {
  std::vector<ZQObjectBase*> tracks;
  for (CSequenceBaseTrack* t = first; t; t = t->m_pNext) tracks.push_back(t);
  SequenceProperty_GetList(result, argc, args, tracks.data(), static_cast<int32_t>(tracks.size()), kIndexOutOfRange);
}

void SequenceProperty_SetKeyframes(IKeyframeStore* store, const RValue* value) {
  std::vector<ZQObjectBase*> items;
  const char* message = "Invalid value found in keyframe array passed to keyframes property";
  if (!SequenceProperty_ObjectArray(value, kObjectKindKeyframe, message, items)) return;
  // A keyframe of another key type would be read as the wrong key class later on.
  if (!store->SetKeyframeObjects(items.data(), static_cast<int32_t>(items.size()))) ReportRuntimeError("%s", message);
}
