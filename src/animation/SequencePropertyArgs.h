#pragma once
// Reading the argument lists of the sequence classes' script properties: the element-index
// argument (INT32_MIN for a plain access), list-valued reads and whole-list writes, the checks
// of array values, and getters and setters of plain fields made from a member pointer.
#include <cstdint>
#include <vector>

#include "animation/SequenceProperties.h"
#include "runtime/values/Conversions.h"

class IKeyframeStore;

constexpr int32_t kPropertyPlainAccess = INT32_MIN;

// The element index of a getter (`valueArgs` 0) or setter (1) call.
int32_t SequenceProperty_Index(int argc, RValue** args, int valueArgs);
// True for a plain access; otherwise reports "trying to index a property which is not an array".
bool SequenceProperty_CheckPlain(int argc, RValue** args, int valueArgs);
// A list getter: a new array of object values, or the one element of an indexed read
// (out of range: `outOfRange`, formatted with the index and the count).
constexpr const char* kEntryOutOfRange = "Trying to access entry %d in an array with %d elements";
constexpr const char* kIndexOutOfRange = "trying to access index %d from an array with %d elements";
void SequenceProperty_GetList(RValue* result, int argc, RValue** args, ZQObjectBase* const* items, int32_t count,
                              const char* outOfRange = kEntryOutOfRange);
// A list setter given an element index: "Can't currently set an individual element of the
// <word> property". True when the write may go on.
bool SequenceProperty_CheckWholeWrite(int argc, RValue** args, const char* word);
// The objects of an array value when every element is an object of `kind`. Not an array:
// false without a message; a bad element: `message` (formatted with its position) and false.
bool SequenceProperty_ObjectArray(const RValue* value, int32_t kind, const char* message,
                                  std::vector<ZQObjectBase*>& out);
// The tracks of a `tracks` write (object kind 10, "Entry %d in array passed to tracks property
// is not a track").
bool SequenceProperty_TrackArray(const RValue* value, std::vector<ZQObjectBase*>& out);
// A `tracks` read of the list from `first` along the next links.
void SequenceProperty_GetTrackList(RValue* result, int argc, RValue** args, CSequenceBaseTrack* first);
// The elements of an array value with element storage and exactly `count` elements.
const RValue* SequenceProperty_FixedArray(const RValue* value, int32_t count);
// A keyframe list write once the index and the store are checked: non-arrays ignored, every
// element a keyframe of the store's key type ("Invalid value found in keyframe array passed to
// keyframes property"), then the list in the order given.
void SequenceProperty_SetKeyframes(IKeyframeStore* store, const RValue* value);

namespace seqprop {
template <class C, class F>
C ClassOf(F C::*);
template <auto M>
using Class = decltype(ClassOf(M));

// Numbers and flags read as reals.
template <auto M>
RValue* GetNumber(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 0))
    RValue_SetReal(result, static_cast<double>(SequenceProperty_Self<Class<M>>(self)->*M));
  return result;
}
template <auto M>
RValue* GetInt32(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 0)) {
    RValue_Destroy(result);
    result->m_i32 = static_cast<int32_t>(SequenceProperty_Self<Class<M>>(self)->*M);
    result->m_flags = 0;
    result->m_kind = VALUE_INT32;
  }
  return result;
}
template <auto M>
RValue* GetText(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 0)) SequenceProperty_SetText(result, SequenceProperty_Self<Class<M>>(self)->*M);
  return result;
}
template <auto M>
RValue* SetFloat(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1))
    SequenceProperty_Self<Class<M>>(self)->*M = static_cast<float>(RValueToReal(args[0]));
  return result;
}
template <auto M>
RValue* SetInt(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1)) SequenceProperty_Self<Class<M>>(self)->*M = RValueToInt32(args[0]);
  return result;
}
template <auto M>
RValue* SetFlag(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1)) SequenceProperty_Self<Class<M>>(self)->*M = RValueToBool(args[0]);
  return result;
}
template <auto M>
RValue* SetText(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1))
    SequenceProperty_ReplaceText(SequenceProperty_Self<Class<M>>(self)->*M, args[0]);
  return result;
}
}  // namespace seqprop
