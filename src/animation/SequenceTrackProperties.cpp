// Script properties of tracks: the ten common ones, interpolation of parameter tracks, and
// the mask and subject of clip-mask tracks.
#include <vector>

#include "animation/Sequence.h"
#include "animation/SequenceEval.h"
#include "animation/SequenceProperties.h"
#include "runtime/GarbageCollector.h"
#include "script/RuntimeError.h"

namespace {

using namespace seqprop;

ZQObjectBase* g_trackPrototype = nullptr;
ZQObjectBase* g_realTrackPrototype = nullptr;
ZQObjectBase* g_colourTrackPrototype = nullptr;
ZQObjectBase* g_clipMaskTrackPrototype = nullptr;

CSequenceBaseTrack* Track(CInstance* self) { return SequenceProperty_Self<CSequenceBaseTrack>(self); }

RValue* SetName(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckPlain(argc, args, 1)) return result;
  CSequenceBaseTrack* t = Track(self);
  SequenceProperty_ReplaceText(t->m_name, args[0]);
  SequenceTrack_UpdateSubType(t);
  return result;
}

RValue* GetTracks(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  SequenceProperty_GetTrackList(result, argc, args, Track(self)->m_pFirstSubTrack);
  return result;
}

RValue* SetTracks(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckWholeWrite(argc, args, "tracks")) return result;
  std::vector<ZQObjectBase*> items;
  if (!SequenceProperty_TrackArray(args[0], items)) return result;
  CSequenceBaseTrack* t = Track(self);
  t->m_pFirstSubTrack = t->m_pLastSubTrack = nullptr;
  for (size_t i = items.size(); i-- > 0;) SequenceTrack_AddSubTrackFront(t, static_cast<CSequenceBaseTrack*>(items[i]));
  return result;
}

// Shown exactly when the track has no tag of `kind`.
template <int32_t kind>
RValue* GetUntagged(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 0)) RValue_SetReal(result, Track(self)->FindTag(kind) ? 0 : 1);
  return result;
}

template <int32_t kind, class Tag>
RValue* SetUntagged(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckPlain(argc, args, 1)) return result;
  CSequenceBaseTrack* t = Track(self);
  bool on = RValueToBool(args[0]);
  if (on == (t->FindTag(kind) == nullptr)) return result;
  if (!t->m_pTags) t->m_pTags = new CHashMap<int32_t, TrackTag*>(8);
  if (on) {
    delete t->FindTag(kind);
    t->m_pTags->Remove(kind);
  } else {
    t->AddTag(new Tag());
  }
  return result;
}

CSequenceBaseTrack* LinkedTrack(CSequenceBaseTrack* t) {
  CSequenceBaseTrack* linked = t->GetLinkedTrack();
  return linked != t ? linked : nullptr;
}

RValue* GetLinked(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 0)) RValue_SetReal(result, LinkedTrack(Track(self)) ? 1 : 0);
  return result;
}

RValue* GetLinkedTrack(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 0)) SequenceProperty_SetObject(result, LinkedTrack(Track(self)));
  return result;
}

RValue* GetKeyframes(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  IKeyframeStore* store = Track(self)->GetKeyframeStoreThroughLinks();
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
  if (!store) {
    ReportRuntimeError("Track data is corrupted");
    return result;
  }
  SequenceProperty_SetKeyframes(store, args[0]);
  return result;
}

RValue* SetInterpolation(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckPlain(argc, args, 1)) return result;
  int32_t v = RValueToInt32(args[0]);
  if (v == 0 || v == 1)
    SequenceProperty_Self<CSequenceParameterTrack>(self)->m_interpolation = v;
  else
    SequenceProperty_Console("Trying to set interpolation property of track to out-of-bounds value %f\n",
                             static_cast<double>(v));
  return result;
}

CSequenceBaseTrack* FirstSubTrackOfType(const CSequenceBaseTrack* t, int32_t type) {
  for (CSequenceBaseTrack* s = t->m_pFirstSubTrack; s; s = s->m_pNext)
    if (s->m_type == type) return s;
  return nullptr;
}

template <int32_t type>
RValue* GetTypedSubTrack(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 0)) SequenceProperty_SetObject(result, FirstSubTrackOfType(Track(self), type));
  return result;
}

template <int32_t type>
RValue* SetTypedSubTrack(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckPlain(argc, args, 1)) return result;
  const RValue* v = args[0];
  if (RValue_GetKind(v) != VALUE_OBJECT || !v->m_pObj || v->m_pObj->m_kind != kObjectKindTrack ||
      static_cast<CSequenceBaseTrack*>(v->m_pObj)->m_type != type) {
    ReportRuntimeError("Attempting to set %s track to an invalid value", type == kTrackClipMaskMask ? "mask" : "subject");
    return result;
  }
  CSequenceBaseTrack* t = Track(self);
  auto* track = static_cast<CSequenceBaseTrack*>(v->m_pObj);
  CSequenceBaseTrack* old = FirstSubTrackOfType(t, type);
  if (old == track) return result;
  if (!old) {
    SequenceTrack_AddSubTrackFront(t, track);
    return result;
  }
  track->m_pPrev = old->m_pPrev;
  track->m_pNext = old->m_pNext;
  (old->m_pPrev ? old->m_pPrev->m_pNext : t->m_pFirstSubTrack) = track;
  (old->m_pNext ? old->m_pNext->m_pPrev : t->m_pLastSubTrack) = track;
  old->m_pPrev = old->m_pNext = nullptr;
  old->m_pParent = nullptr;
  track->m_pParent = t;
  GC_WriteBarrier(t, track);
  return result;
}

#define KF_COMMON_TRACK_PROPERTIES                                                                    \
  {"type", GetNumber<&CSequenceBaseTrack::m_type>, nullptr},                                          \
      {"name", GetText<&CSequenceBaseTrack::m_name>, SetName},                                        \
      {"subType", GetNumber<&CSequenceBaseTrack::m_subType>, nullptr},                                \
      {"traits", GetInt32<&CSequenceBaseTrack::m_traits>, SetInt<&CSequenceBaseTrack::m_traits>},     \
      {"tracks", GetTracks, SetTracks},                                                               \
      {"visible", GetUntagged<kTagInvisible>, SetUntagged<kTagInvisible, TagInvisible>},              \
      {"enabled", GetUntagged<kTagDisable>, SetUntagged<kTagDisable, TagDisable>},                    \
      {"linked", GetLinked, nullptr}, {"linkedTrack", GetLinkedTrack, nullptr},                       \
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

void SequenceProperty_GetTrackList(RValue* result, int argc, RValue** args, CSequenceBaseTrack* first) {
  std::vector<ZQObjectBase*> tracks;
  for (CSequenceBaseTrack* t = first; t; t = t->m_pNext) tracks.push_back(t);
  SequenceProperty_GetList(result, argc, args, tracks.data(), static_cast<int32_t>(tracks.size()), kIndexOutOfRange);
}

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
      track->SetupNativeClass(&g_trackPrototype, "SequenceTrack", "SequenceTrackPrototype", kTrackProperties, 10);
      break;
  }
}
