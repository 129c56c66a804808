// Script properties of tracks: the ten common ones, interpolation of parameter tracks, and
// the mask and subject of clip-mask tracks.
#include <vector>

#include "animation/Sequence.h"
#include "animation/SequencePropertyArgs.h"
#include "runtime/values/ValueGet.h"
#include "script/RuntimeError.h"

namespace {

using namespace seqprop;

// Gives each track its script properties, with the table chosen by track type when the track is
// bound. All tables start with the same ten rows; real and colour tracks add interpolation, and
// clip-mask tracks add mask and subject. The accessors turn the calling object into a track,
// refuse an index where the property is no list, and pass changes to the track code. Real and
// colour tracks share a table but keep separate prototype variables.
ZQObjectBase* g_trackPrototype = nullptr;
ZQObjectBase* g_realTrackPrototype = nullptr;
ZQObjectBase* g_colourTrackPrototype = nullptr;
ZQObjectBase* g_clipMaskTrackPrototype = nullptr;

CSequenceBaseTrack* Track(CInstance* self) { return SequenceProperty_Self<CSequenceBaseTrack>(self); }

RValue* SetTrackName(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1)) SequenceTrack_SetName(Track(self), ValueGetString(args[0]));
  return result;
}

RValue* GetSubTracks(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  SequenceProperty_GetTrackList(result, argc, args, Track(self)->m_pFirstSubTrack);
  return result;
}

// Mirrors the tracks property of a sequence: an indexed write is refused, and the present
// subtracks stay unless each entry of the new array is a track.
RValue* SetSubTracks(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckWholeWrite(argc, args, "tracks")) return result;
  std::vector<ZQObjectBase*> items;
  if (SequenceProperty_TrackArray(args[0], items)) SequenceTrack_SetSubTracks(Track(self), items);
  return result;
}

// The test function is a template argument, so visible and enabled share this code and each
// instance fits the plain getter signature of the tables.
template <bool (*Is)(const CSequenceBaseTrack*)>
RValue* GetShown(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 0)) RValue_SetReal(result, Is(Track(self)) ? 1 : 0);
  return result;
}

template <void (*Set)(CSequenceBaseTrack*, bool)>
RValue* SetShown(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1)) Set(Track(self), RValueToBool(args[0]));
  return result;
}

// Linked is not stored as a flag here: it is 1 whenever the track has a linked track, so this and
// linkedTrack cannot disagree.
RValue* GetLinked(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 0)) RValue_SetReal(result, SequenceTrack_LinkedTrack(Track(self)) ? 1 : 0);
  return result;
}

RValue* GetLinkedTrack(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 0)) SequenceProperty_SetObject(result, SequenceTrack_LinkedTrack(Track(self)));
  return result;
}

RValue* GetKeyframes(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  // Reads and writes find the store by the same call, so an assignment lands in the store that a
  // read shows.
  IKeyframeStore* store = Track(self)->GetKeyframeStoreThroughLinks();
  // This comes before any look at the index, so without a store even an indexed read answers -1.
  if (!store) {
    RValue_Destroy(result);
    RValue_SetReal(result, -1);
    return result;
  }
  SequenceProperty_GetList(result, argc, args, store->KeyframeObjects(), store->GetKeyframeCount(), kIndexOutOfRange);
  return result;
}

RValue* SetKeyframes(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckWholeWrite(argc, args, "keyframes")) return result;
  IKeyframeStore* store = Track(self)->GetKeyframeStoreThroughLinks();
  // There is no value to fall back on for a write, so a missing store is reported here.
  if (!store) {
    ReportRuntimeError("Track data is corrupted");
    return result;
  }
  SequenceProperty_SetKeyframes(store, args[0]);
  return result;
}

// Treats self as a parameter track, so it belongs only in a table bound to such tracks; here that
// is the one for real and colour tracks.
RValue* SetInterpolation(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1))
    SequenceTrack_SetInterpolation(SequenceProperty_Self<CSequenceParameterTrack>(self), RValueToInt32(args[0]));
  return result;
}

// The subtrack is found by its type, not by its position, so reordering subtracks of other types
// does not change what mask or subject returns.
template <int32_t type>
RValue* GetTypedSubTrack(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 0))
    SequenceProperty_SetObject(result, SequenceTrack_FirstSubTrackOfType(Track(self), type));
  return result;
}

template <int32_t type>
RValue* SetTypedSubTrack(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckPlain(argc, args, 1)) return result;
  const RValue* v = args[0];
  // The order of the tests matters: the value must be an object, not null and of the track kind
  // before the cast that reads m_type. A subject track assigned to mask passes the first three and
  // fails the last, and the message then names the mask.
  if (RValue_GetKind(v) != VALUE_OBJECT || !v->m_pObj || v->m_pObj->m_kind != kObjectKindTrack ||
      static_cast<CSequenceBaseTrack*>(v->m_pObj)->m_type != type) {
    ReportRuntimeError("Attempting to set %s track to an invalid value", type == kTrackClipMaskMask ? "mask" : "subject");
    return result;
  }
  // The type is not passed along, so the new track's own m_type, checked above, is all that says
  // which subtrack it replaces.
  SequenceTrack_ReplaceTypedSubTrack(Track(self), static_cast<CSequenceBaseTrack*>(v->m_pObj));
  return result;
}

// The ten rows end without a comma, so each table can use them alone or add its own rows behind
// them. A row added here lengthens all three tables, and the counts in
// SequenceTrack_BindScriptClass must follow.
#define KF_COMMON_TRACK_PROPERTIES                                                                          \
  {"type", GetNumber<&CSequenceBaseTrack::m_type>, nullptr},                                                \
      {"name", GetText<&CSequenceBaseTrack::m_name>, SetTrackName},                                              \
      {"subType", GetNumber<&CSequenceBaseTrack::m_subType>, nullptr},                                      \
      {"traits", GetInt32<&CSequenceBaseTrack::m_traits>, SetInt<&CSequenceBaseTrack::m_traits>},           \
      {"tracks", GetSubTracks, SetSubTracks},                                                                     \
      {"visible", GetShown<SequenceTrack_IsVisible>, SetShown<SequenceTrack_SetVisible>},                   \
      {"enabled", GetShown<SequenceTrack_IsEnabled>, SetShown<SequenceTrack_SetEnabled>},                   \
      {"linked", GetLinked, nullptr}, {"linkedTrack", GetLinkedTrack, nullptr},                             \
      {"keyframes", GetKeyframes, SetKeyframes}

const NativeClassMethod kTrackProperties[] = {KF_COMMON_TRACK_PROPERTIES};
const NativeClassMethod kParameterTrackProperties[] = {
    KF_COMMON_TRACK_PROPERTIES,
    {"interpolation", GetNumber<&CSequenceParameterTrack::m_interpolation>, SetInterpolation},
};
const NativeClassMethod kClipMaskTrackProperties[] = {
    KF_COMMON_TRACK_PROPERTIES,
    {"mask", GetTypedSubTrack<kTrackClipMaskMask>, SetTypedSubTrack<kTrackClipMaskMask>},
    {"subject", GetTypedSubTrack<kTrackClipMaskSubject>, SetTypedSubTrack<kTrackClipMaskSubject>},
};
#undef KF_COMMON_TRACK_PROPERTIES

}  // namespace

// m_type must hold its final value before this call, because it picks both the prototype variable
// and the table. The counts are 10 common rows, 11 with interpolation and 12 with mask and
// subject.
void SequenceTrack_BindScriptClass(CSequenceBaseTrack* track) {
  switch (track->m_type) {
    case kTrackReal:
      track->SetupNativeClass(&g_realTrackPrototype, "SequenceRealTrack", "SequenceRealTrackPrototype",
                              kParameterTrackProperties, 11);
      break;
    case kTrackColour:
      track->SetupNativeClass(&g_colourTrackPrototype, "SequenceColourTrack", "SequenceColourPrototype",
                              kParameterTrackProperties, 11);
      break;
    case kTrackClipMask:
      track->SetupNativeClass(&g_clipMaskTrackPrototype, "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype",
                              kClipMaskTrackProperties, 12);
      break;
    default:
      // Types without extra properties share one prototype variable and the common table.
      track->SetupNativeClass(&g_trackPrototype, "SequenceTrack", "SequenceTrackPrototype", kTrackProperties, 10);
      break;
  }
}
