// sequence_* built-ins (reading, building and changing sequences, tracks, keyframes and keys)
// and the layer_sequence_* built-ins of sequence elements.
#include "runner/sequence/SequenceBuiltins.h"

#include <vector>

#include "animation/AnimCurve.h"
#include "animation/Sequence.h"
#include "animation/SequenceProperties.h"
#include "layers/LayerArgs.h"
#include "layers/Layers.h"
#include "library/ds/CDS_Map.h"
#include "runner/sequence/SequenceDriven.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {


// Tests the value kind, then the pointer, then the object's own kind. The order matters because
// m_pObj is meaningful only for VALUE_OBJECT, and the static_casts in the callers rely on all
// three tests having passed.
bool IsObjectOfKind(const RValue* v, int32_t kind) {
  return RValue_GetKind(v) == VALUE_OBJECT && v->m_pObj && v->m_pObj->m_kind == kind;
}

// Hands over the address of argument i, so Sequence_FromValue reads it as element 0 of an array of
// its own.
CSequence* ArgGetSequence(const RValue* a, int i) { return Sequence_FromValue(&a[i]); }

// A track struct or a track id.
CSequenceBaseTrack* ArgGetTrack(const RValue* a, int i) {
  // A struct of another kind ends here with null and never reaches the number conversion below.
  if (RValue_GetKind(&a[i]) == VALUE_OBJECT)
    return IsObjectOfKind(&a[i], kObjectKindTrack) ? static_cast<CSequenceBaseTrack*>(a[i].m_pObj) : nullptr;
  // Anything that is not a struct is read as a number and looked up as a track id. An unknown id
  // gives null without an error, and the callers then leave their preset result in place.
  auto* e = TrackIdMap_Get().Find(ArgGetInt32(a, i));
  return e ? e->value : nullptr;
}

bool CountIs(const char* name, int argc, int want) {
  return LayerArgs_CountIs(name, argc, want);
}

// ---------------------------------------------------------------- sequences

void F_SequenceCreate(RValue& r, CInstance*, CInstance*, int, RValue*) {
  // The result is preset to -1 before anything can fail, so an early return still hands the script
  // a defined value. The other built-ins here follow the same pattern.
  RValue_ResultReal(r, -1);
  CSequence* seq = CSequenceManager::CreateSequence();
  if (!seq) {
    ReportRuntimeError("sequence_create() - could not create new sequence");
    return;
  }
  SequenceProperty_SetObject(&r, seq);
}

// A wrong count is reported, but only a count below one stops the function. With two arguments the
// first is still used if reporting returns. On success the script also gets -1, since nothing
// overwrites the preset.
void F_SequenceDestroy(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (argc != 1) ReportRuntimeError("sequence_destroy() - requires a sequence ID or object");
  if (argc < 1) return;
  CSequence* seq = ArgGetSequence(a, 0);
  // The membership test is needed for structs: Sequence_FromValue returns a sequence struct as it
  // is, without asking the manager whether it is still listed.
  if (!seq || !CSequenceManager::ContainsSequence(seq)) {
    ReportRuntimeError("sequence_destroy() - specified sequence not valid");
    return;
  }
  // Sequences that came with the game data are refused before DestroySequence is reached.
  if (seq->m_fromGameData) {
    ReportRuntimeError("sequence_destroy() - can't delete a sequence created in the IDE");
    return;
  }
  CSequenceManager::DestroySequence(seq);
}

// Accepts a struct, a name or an id, and returns the matching struct. Unlike sequence_destroy it
// does not ask the manager about a struct, so a sequence struct simply comes back as itself.
void F_SequenceGet(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (argc != 1) ReportRuntimeError("sequence_get() - requires a sequence ID");
  if (argc < 1) return;
  CSequence* seq = ArgGetSequence(a, 0);
  if (!seq) {
    ReportRuntimeError("sequence_get() - specified sequence not valid");
    return;
  }
  SequenceProperty_SetObject(&r, seq);
}

// Has three outcomes: -1 for a wrong argument count, otherwise 1 or 0. A struct must be of the
// sequence kind and also be listed by the manager. Other values are read as an index, with the
// quiet flag keeping ArgGetRefChecked from reporting an unknown one, so the outer Sequence_Exists
// call decides the answer.
void F_SequenceExists(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("sequence_exists", argc, 1, "sequence_exists() - requires a sequence ID or struct")) return;
  bool found;
  if (RValue_GetKind(&a[0]) == VALUE_OBJECT)
    found = IsObjectOfKind(&a[0], kObjectKindSequence) &&
            CSequenceManager::ContainsSequence(static_cast<CSequence*>(a[0].m_pObj));
  else
    found = Sequence_Exists(ArgGetRefChecked(a, 0, kRefSequence, Sequence_Exists, true));
  RValue_ResultReal(r, found ? 1 : 0);
}

// Common frame of the one-argument readers: preset -1, check the count, resolve the sequence, then
// run read, which writes the real result into r. If no sequence is found, read does not run and
// the script sees -1 with no error raised here.
template <class Read>
void SequenceGetter(RValue& r, const char* name, int argc, RValue* a, Read read) {
  RValue_ResultReal(r, -1);
  if (!CountIs(name, argc, 1)) return;
  if (CSequence* seq = ArgGetSequence(a, 0)) read(seq);
}

void F_SequenceGetLength(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  // The lambdas capture by reference, which holds because SequenceGetter calls read before it
  // returns.
  SequenceGetter(r, "sequence_get_length", argc, a, [&](CSequence* s) { RValue_ResultReal(r, s->m_length); });
}
void F_SequenceGetFps(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SequenceGetter(r, "sequence_get_fps", argc, a, [&](CSequence* s) { RValue_ResultReal(r, s->m_playbackSpeed); });
}
void F_SequenceGetLoopmode(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SequenceGetter(r, "sequence_get_loopmode", argc, a, [&](CSequence* s) { RValue_ResultReal(r, s->m_loopmode); });
}
void F_SequenceGetName(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SequenceGetter(r, "sequence_get_name", argc, a, [&](CSequence* s) { SequenceProperty_SetText(&r, s->m_name); });
}

// Counterpart of SequenceGetter for two arguments. The write callbacks below do not touch r, so a
// setter returns -1 whether or not it changed anything.
template <class Write>
void SequenceSetter(RValue& r, const char* name, int argc, RValue* a, Write write) {
  RValue_ResultReal(r, -1);
  if (!CountIs(name, argc, 2)) return;
  if (CSequence* seq = ArgGetSequence(a, 0)) write(seq);
}

void F_SequenceLength(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SequenceSetter(r, "sequence_length", argc, a, [&](CSequence* s) {
    // Read as an integer and clamped at zero: 12.7 is stored as 12 and -5 as 0, although the field
    // itself is a float.
    int32_t v = ArgGetInt32(a, 1);
    s->m_length = static_cast<float>(v < 0 ? 0 : v);
  });
}
void F_SequenceFps(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SequenceSetter(r, "sequence_fps", argc, a, [&](CSequence* s) {
    float v = ArgGetFloat(a, 1);
    // The comparison is written so that NaN, for which v > 0 is false, becomes 0 just like a
    // negative speed. Fractions are kept, so 29.5 stays 29.5.
    s->m_playbackSpeed = v > 0 ? v : 0;
  });
}
void F_SequenceLoopmode(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SequenceSetter(r, "sequence_loopmode", argc, a, [&](CSequence* s) { s->m_loopmode = ArgGetInt32(a, 1); });
}
void F_SequenceName(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SequenceSetter(r, "sequence_name", argc, a, [&](CSequence* s) { SequenceProperty_ReplaceText(s->m_name, &a[1]); });
}

// Follows the m_pNext chain of one level and does not descend into sub-tracks; scripts reach those
// through sequence_track_get_tracks. A null first track gives an empty array. The ids are the
// numbers ArgGetTrack accepts back.
void ResultTrackIds(RValue& r, const CSequenceBaseTrack* first) {
  std::vector<double> ids;
  for (const CSequenceBaseTrack* t = first; t; t = t->m_pNext) ids.push_back(t->m_trackId);
  SequenceProperty_SetRealArray(&r, ids.data(), static_cast<int32_t>(ids.size()));
}

void F_SequenceGetTracks(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SequenceGetter(r, "sequence_get_tracks", argc, a, [&](CSequence* s) { ResultTrackIds(r, s->m_pFirstTrack); });
}

void F_SequenceGetObjects(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SequenceGetter(r, "sequence_get_objects", argc, a, [&](CSequence* s) {
    // Kept in a local so that the buffer behind data() lives until the result array has been
    // filled from it.
    std::vector<int32_t> objects = s->GetObjects();
    SequenceProperty_SetRefArray(&r, kRefObject, objects.data(), static_cast<int32_t>(objects.size()));
  });
}

// ---------------------------------------------------------------- tracks

template <class Read>
void TrackGetter(RValue& r, double preset, const char* name, int argc, RValue* a, Read read) {
  // The preset varies because it is also the answer for a track that cannot be resolved: 0 for the
  // keyframe count and the sub-track list, -1 for name, type and curves.
  RValue_ResultReal(r, preset);
  if (!CountIs(name, argc, 1)) return;
  if (CSequenceBaseTrack* t = ArgGetTrack(a, 0)) read(t);
}

void F_TrackGetName(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  TrackGetter(r, -1, "sequence_track_get_name", argc, a,
              [&](CSequenceBaseTrack* t) { SequenceProperty_SetText(&r, t->m_name); });
}
void F_TrackGetType(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  TrackGetter(r, -1, "sequence_track_get_type", argc, a, [&](CSequenceBaseTrack* t) { RValue_ResultReal(r, t->m_type); });
}
void F_TrackGetNumKeyframes(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  TrackGetter(r, 0, "sequence_track_get_numkeyframes", argc, a, [&](CSequenceBaseTrack* t) {
    // The store may be null, which counts as zero keyframes.
    IKeyframeStore* store = t->GetKeyframeStoreThroughLinks();
    RValue_ResultReal(r, store ? store->GetKeyframeCount() : 0);
  });
}
void F_TrackGetTracks(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  TrackGetter(r, 0, "sequence_track_get_tracks", argc, a,
              [&](CSequenceBaseTrack* t) { ResultTrackIds(r, t->m_pFirstSubTrack); });
}
void F_TrackGetAnimcurves(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  TrackGetter(r, -1, "sequence_track_get_animcurves", argc, a, [&](CSequenceBaseTrack* t) {
    std::vector<int32_t> ids;
    // An empty slot is written as -1 and not skipped, so position i in the array still corresponds
    // to slot i of the track.
    for (int32_t i = 0; i < t->m_ownedCurveCount; ++i) ids.push_back(t->m_pOwnedCurves[i] ? t->m_pOwnedCurves[i]->m_id : -1);
    SequenceProperty_SetRefArray(&r, kRefAnimCurve, ids.data(), static_cast<int32_t>(ids.size()));
  });
}

// The curve a real key names, as the id the map reports.
int32_t CurveIndexOf(const CSequenceBaseTrack* t, const CRealTrackKey* key) {
  // No curve at all: the id is unset and the key is not marked as embedded. An embedded key goes
  // on to the search below even when its id is -1.
  if (key->m_curveId == -1 && !key->m_embeddedCurve) return -1;
  if (key->m_embeddedCurve) {
    // An embedded id is looked for among the track's own curves and not in the global table. If
    // none of them carries it, the result is -1.
    for (int32_t i = 0; i < t->m_ownedCurveCount; ++i)
      if (t->m_pOwnedCurves[i] && t->m_pOwnedCurves[i]->m_id == key->m_curveId) return key->m_curveId;
    return -1;
  }
  CAnimCurve* c = AnimCurveTable_Get(key->m_curveId);
  return c ? c->m_id : -1;
}

// One entry of the map built below. For numbers, text stays null; string entries carry 0 in real
// and a non-null text.
struct MapEntry {
  const char* key;
  double real;
  const char* text;
};

// Resolves the track, its keyframe store, the keyframe and then a key, and finally turns the
// fields into a ds_map whose id is returned. The map is created last, so the failure paths return
// -1 without leaving a map behind.
void F_TrackGetKeyframe(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!CountIs("sequence_track_get_keyframe", argc, 2)) return;
  CSequenceBaseTrack* t = ArgGetTrack(a, 0);
  if (!t) return;
  int32_t index = ArgGetInt32(a, 1);
  IKeyframeStore* store = t->GetKeyframeStoreThroughLinks();
  // Must come before KeyframeObjects() is indexed. With 5 keyframes, 0 to 4 pass, while -1 and 5
  // return -1.
  if (!store || index < 0 || index >= store->GetKeyframeCount()) return;
  auto* kf = static_cast<CKeyframeBase*>(store->KeyframeObjects()[index]);
  CTrackKeyBase* key = nullptr;
  // Stops at the first channel that holds a key, since !key is part of the loop condition. Keys in
  // later channels are not reported, and a keyframe with no key at all gives -1.
  for (int32_t i = 0, n = kf->ChannelSlotCount(); i < n && !key; ++i) key = kf->ChannelSlot(i);
  if (!key) return;
  // Nine is the exact maximum: these four common entries plus the five that a text track adds. A
  // track type with more fields needs a larger array and a longer call at the end. Entries left
  // out of the initializer are zeroed.
  MapEntry e[9] = {{"key", kf->m_key, nullptr},
                   {"length", kf->m_length, nullptr},
                   {"stretch", kf->m_stretch ? 1.0 : 0.0, nullptr},
                   {"disabled", kf->m_disabled ? 1.0 : 0.0, nullptr}};
  int n = 4;
  // Appends at n and advances it; there is no bounds check, so the array size above has to cover
  // the largest case.
  auto add = [&](const char* k, double v, const char* text = nullptr) { e[n++] = {k, v, text}; };
  // The static_casts below take the key class from the track type alone, so each case has to name
  // the class that tracks of that type store.
  switch (t->m_type) {
    case kTrackGraphic:
      add("sprite_index", static_cast<CGraphicTrackKey*>(key)->m_spriteIndex);
      break;
    case kTrackAudio: {
      auto* k = static_cast<CAudioTrackKey*>(key);
      add("sound_index", k->m_soundIndex);
      add("emitter_index", k->m_emitterIndex);
      add("mode", k->m_playbackMode);
      break;
    }
    case kTrackReal: {
      auto* k = static_cast<CRealTrackKey*>(key);
      add("value", k->m_value);
      add("curve_index", CurveIndexOf(t, k));
      break;
    }
    case kTrackColour:
      add("value", static_cast<CColorTrackKey*>(key)->m_colour);
      break;
    case kTrackBool:
      add("value", static_cast<CBoolTrackKey*>(key)->m_value ? 1 : 0);
      break;
    case kTrackString: {
      const char* text = static_cast<CStringTrackKey*>(key)->m_value;
      // Null becomes an empty string because a null text pointer would make the entry look like
      // the number 0.
      add("value", 0, text ? text : "");
      break;
    }
    case kTrackSequence:
      add("sequence_index", static_cast<CSequenceTrackKey*>(key)->m_sequence);
      break;
    case kTrackInstance:
      add("object_index", static_cast<CInstanceTrackKey*>(key)->m_objectIndex);
      break;
    case kTrackText: {
      auto* k = static_cast<CTextTrackKey*>(key);
      add("text", 0, k->m_text ? k->m_text : "");
      add("wrap", k->m_wrap ? 1 : 0);
      add("alignmentV", k->AlignmentV());
      add("alignmentH", k->AlignmentH());
      add("font_index", k->m_fontIndex);
      break;
    }
    case kTrackParticle:
      add("particle_index", static_cast<CParticleTrackKey*>(key)->m_particleSystemIndex);
      break;
    // Types without a case, such as group, clip mask and sprite frames tracks, keep the -1 result.
    default:
      return;
  }
  // All nine triples are passed every time, and n says how many count. A bool track has n = 5, so
  // e[5] to e[8] go along with null keys.
  int32_t map = DsMap_CreateFromPairs(n, e[0].key, e[0].real, e[0].text, e[1].key, e[1].real, e[1].text, e[2].key,
                                      e[2].real, e[2].text, e[3].key, e[3].real, e[3].text, e[4].key, e[4].real,
                                      e[4].text, e[5].key, e[5].real, e[5].text, e[6].key, e[6].real, e[6].text,
                                      e[7].key, e[7].real, e[7].text, e[8].key, e[8].real, e[8].text);
  RValue_ResultReal(r, map);
}

// ---------------------------------------------------------------- constructors

const char* TrackModelOfType(int32_t type) {
  // These strings select the class in SequenceTrack_CreateByModel and are not display text. Two
  // clip mask names break the usual pattern, so none of them should be derived from another.
  switch (type) {
    case kTrackGraphic: return "GraphicTrack";
    case kTrackAudio: return "AudioTrack";
    case kTrackReal: return "RealTrack";
    case kTrackColour: return "ColourTrack";
    case kTrackBool: return "BoolTrack";
    case kTrackString: return "StringTrack";
    case kTrackSequence: return "SequenceTrack";
    case kTrackClipMask: return "ClipMaskTrack";
    case kTrackClipMaskMask: return "ClipMask_Mask";
    case kTrackClipMaskSubject: return "ClipMask_Subject";
    case kTrackGroup: return "GroupTrack";
    case kTrackSpriteFrames: return "SpriteFramesTrack";
    case kTrackInstance: return "InstanceTrack";
    case kTrackText: return "TextTrack";
    case kTrackParticle: return "ParticleTrack";
    default: return nullptr;
  }
}

// The two event key types have keys but no entry in TrackModelOfType. They share one switch with
// the track types in WithKeyClass, so their values must differ from the track constants used
// there.
constexpr int32_t kKeyTypeMessageEvent = 15;
constexpr int32_t kKeyTypeMoment = 16;

// Calls make.template operator()<Key>() with the key class of a keyframe type; null for others.
template <class Make>
ZQObjectBase* WithKeyClass(int32_t type, Make make) {
  // The null pointers are type tags: make deduces the key class from the parameter type and never
  // dereferences the value. Group and clip mask types have no case, so sequence_track_new accepts
  // them while the two keyframe constructors report an unsupported type.
  switch (type) {
    case kTrackGraphic: return make(static_cast<CGraphicTrackKey*>(nullptr));
    case kTrackAudio: return make(static_cast<CAudioTrackKey*>(nullptr));
    case kTrackReal: return make(static_cast<CRealTrackKey*>(nullptr));
    case kTrackColour: return make(static_cast<CColorTrackKey*>(nullptr));
    case kTrackBool: return make(static_cast<CBoolTrackKey*>(nullptr));
    case kTrackString: return make(static_cast<CStringTrackKey*>(nullptr));
    case kTrackSequence: return make(static_cast<CSequenceTrackKey*>(nullptr));
    case kTrackSpriteFrames: return make(static_cast<CSpriteFramesTrackKey*>(nullptr));
    case kTrackInstance: return make(static_cast<CInstanceTrackKey*>(nullptr));
    case kTrackText: return make(static_cast<CTextTrackKey*>(nullptr));
    case kTrackParticle: return make(static_cast<CParticleTrackKey*>(nullptr));
    case kKeyTypeMessageEvent: return make(static_cast<CMessageEventKey*>(nullptr));
    case kKeyTypeMoment: return make(static_cast<CMomentEventKey*>(nullptr));
    default: return nullptr;
  }
}

// Creates a track that stands alone; nothing here attaches it to a sequence or a parent track.
void F_TrackNew(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (argc != 1) ReportRuntimeError("sequencetrack_new() - requires a type parameter");
  if (argc < 1) return;
  CSequenceBaseTrack* t = SequenceTrack_CreateByModel(TrackModelOfType(ArgGetInt32(a, 0)));
  if (!t) {
    ReportRuntimeError("Unsupported track type");
    return;
  }
  SequenceProperty_SetObject(&r, t);
}

void F_KeyframeNew(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (argc != 1) ReportRuntimeError("sequencekeyframe_new() - requires a type parameter");
  if (argc < 1) return;
  // Strips the pointer from the tag type and adds it again as the template argument: type
  // kTrackReal creates a Keyframe<CRealTrackKey*>.
  ZQObjectBase* kf = WithKeyClass(ArgGetInt32(a, 0), [](auto* tag) -> ZQObjectBase* {
    return new Keyframe<std::remove_pointer_t<decltype(tag)>*>();
  });
  if (!kf) {
    ReportRuntimeError("Unsupported keyframe type");
    return;
  }
  SequenceProperty_SetObject(&r, kf);
}

void F_KeyframeDataNew(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (argc != 1) ReportRuntimeError("sequencekeyframedata_new() - requires a type parameter");
  if (argc < 1) return;
  // Same dispatch as in F_KeyframeNew, but the key class itself is created: kTrackReal gives a
  // CRealTrackKey, the data that a keyframe holds in a channel.
  ZQObjectBase* key = WithKeyClass(ArgGetInt32(a, 0), [](auto* tag) -> ZQObjectBase* {
    return new std::remove_pointer_t<decltype(tag)>();
  });
  if (!key) {
    ReportRuntimeError("Unsupported keyframe type");
    return;
  }
  SequenceProperty_SetObject(&r, key);
}

void F_InstanceOverrideObject(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!CountIs("sequence_instance_override_object", argc, 3)) return;
  // Only a sequence instance struct is accepted, not an id. A wrong struct and an instance whose
  // sequence is no longer found both leave seq null and end in the same error.
  auto* inst = IsObjectOfKind(&a[0], kObjectKindSequenceInstance) ? static_cast<CSequenceInstance*>(a[0].m_pObj) : nullptr;
  CSequence* seq = inst ? CSequenceManager::GetSequence(inst->m_sequence) : nullptr;
  if (!seq) {
    ReportRuntimeError("sequence_instance_override_object() - specified sequence instance is not valid");
    return;
  }
  // With quiet set, ArgGetRef skips its range test, so INT32_MAX has no effect here. A reference
  // to something other than an object gives -1 without a report.
  int32_t object = ArgGetRef(a, 1, kRefObject, INT32_MAX, nullptr, true);
  int32_t replacement = ArgGetInt32(a, 2);
  // The sequence has to be on the evaluation stack while PrepareInstances runs. The guard is
  // declared after the push, so its destructor undoes a push that has taken place, also when the
  // call leaves by an exception.
  SequenceEvalStack_Push(seq);
  struct Pop {
    ~Pop() { SequenceEvalStack_Pop(); }
  } pop;
  SequenceInstance_PrepareInstances(inst, seq->m_pFirstTrack, object, replacement, -1);
}

}  // namespace

// Accepts three forms. A struct is returned as it is or refused by kind, a string is matched by
// name, and the rest is read as an id or reference. Strings are tested before numbers, so "12"
// means a sequence named 12 and not id 12. The lookup is quiet about unknown ids, and callers have
// to handle null.
CSequence* Sequence_FromValue(const RValue* v) {
  if (RValue_GetKind(v) == VALUE_OBJECT)
    return IsObjectOfKind(v, kObjectKindSequence) ? static_cast<CSequence*>(v->m_pObj) : nullptr;
  if (RValue_GetKind(v) == VALUE_STRING) return CSequenceManager::FindSequenceByName(ArgGetString(v, 0));
  return CSequenceManager::GetSequence(ArgGetRefChecked(v, 0, kRefSequence, Sequence_Exists, true));
}

// Makes the functions callable from scripts. The last number is the argument count; apart from
// sequence_create, the functions also test argc themselves, so both places have to change
// together.
void Builtins_Register_SequenceFunctions() {
  Function_Add("sequence_length", F_SequenceLength, 2);
  Function_Add("sequence_fps", F_SequenceFps, 2);
  Function_Add("sequence_loopmode", F_SequenceLoopmode, 2);
  Function_Add("sequence_name", F_SequenceName, 2);
  Function_Add("sequence_get_length", F_SequenceGetLength, 1);
  Function_Add("sequence_get_fps", F_SequenceGetFps, 1);
  Function_Add("sequence_get_loopmode", F_SequenceGetLoopmode, 1);
  Function_Add("sequence_get_name", F_SequenceGetName, 1);
  Function_Add("sequence_get_tracks", F_SequenceGetTracks, 1);
  Function_Add("sequence_track_get_name", F_TrackGetName, 1);
  Function_Add("sequence_track_get_type", F_TrackGetType, 1);
  Function_Add("sequence_track_get_animcurves", F_TrackGetAnimcurves, 1);
  Function_Add("sequence_track_get_numkeyframes", F_TrackGetNumKeyframes, 1);
  Function_Add("sequence_track_get_keyframe", F_TrackGetKeyframe, 2);
  Function_Add("sequence_track_get_tracks", F_TrackGetTracks, 1);
  Function_Add("sequence_create", F_SequenceCreate, 0);
  Function_Add("sequence_destroy", F_SequenceDestroy, 1);
  Function_Add("sequence_get", F_SequenceGet, 1);
  Function_Add("sequence_exists", F_SequenceExists, 1);
  Function_Add("sequence_keyframe_new", F_KeyframeNew, 1);
  Function_Add("sequence_keyframedata_new", F_KeyframeDataNew, 1);
  Function_Add("sequence_track_new", F_TrackNew, 1);
  Function_Add("sequence_get_objects", F_SequenceGetObjects, 1);
  Function_Add("sequence_instance_override_object", F_InstanceOverrideObject, 3);
}
