// Script properties of keyframes and of the keyframe data classes of every key type.
#include <iterator>
#include <vector>

#include "animation/AnimCurve.h"
#include "animation/Sequence.h"
#include "animation/SequencePropertyArgs.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/ValueGet.h"
#include "script/RuntimeError.h"

namespace {

using namespace seqprop;

// Gives scripts access to the properties of keyframes and of the key data inside them. Each class
// has a table of name, getter and setter, and the two bind functions at the end attach a table to
// an object through SetupNativeClass. Getters and setters share one calling form: a getter's
// optional index is argument 0, while a setter has the new value there and the index after it.
// Setters validate first and write last, so a refused value leaves the key unchanged. The
// prototype pointers here are shared by all objects bound to the same class.
ZQObjectBase* g_keyframePrototype = nullptr;
// One slot for each key class, indexed by SequenceKeyClass just like kKeyClasses.
ZQObjectBase* g_keyPrototypes[kKeyClassCount] = {};

CKeyframeBase* Frame(CInstance* self) { return SequenceProperty_Self<CKeyframeBase>(self); }

// ---------------------------------------------------------------- keyframe

RValue* GetChannels(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  // The flag tells the helper whether the whole list is wanted or a single entry.
  std::vector<ZQObjectBase*> items =
      SequenceKeyframe_ChannelKeys(Frame(self), SequenceProperty_Index(argc, args, 0) == kPropertyPlainAccess);
  // Receives the arguments again because it decides between the whole list and one entry itself.
  SequenceProperty_GetList(result, argc, args, items.data(), static_cast<int32_t>(items.size()), kIndexOutOfRange);
  return result;
}

// Replaces all channels at once. Every entry is checked before the keyframe is touched, so a bad
// entry in the middle cannot leave a half-replaced list.
RValue* SetChannels(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckWholeWrite(argc, args, "channels")) return result;
  const char* message = "Entry %d in array passed to channels property is not an keyframe channel";
  std::vector<ZQObjectBase*> items;
  // Only objects of the keyframe data kind get through, which is what makes the static_cast in the
  // loop below valid.
  if (!SequenceProperty_ObjectArray(args[0], kObjectKindKeyframeData, message, items)) return result;
  CKeyframeBase* kf = Frame(self);
  std::vector<CTrackKeyBase*> keys;
  for (ZQObjectBase* o : items) {
    auto* key = static_cast<CTrackKeyBase*>(o);
    // A key of another type would be read as this keyframe's key class later on.
    if (!kf->AcceptsKey(key)) {
      // Accepted keys are pushed one at a time, so the size of keys equals the index of the
      // refused entry: with entries 0 and 1 accepted and entry 2 refused, it reports 2.
      ReportRuntimeError(message, static_cast<int32_t>(keys.size()));
      return result;
    }
    keys.push_back(key);
  }
  // The pointer array belongs to this call and is gone after the return, so it is good only for
  // the duration of ReplaceChannels.
  kf->ReplaceChannels(keys.data(), static_cast<int32_t>(keys.size()));
  return result;
}

// Rows are script name, getter and setter. The row count is written as a literal in
// SequenceKeyframe_BindScriptClass, so adding or removing a row means changing that number too.
const NativeClassMethod kKeyframeProperties[] = {
    {"frame", GetNumber<&CKeyframeBase::m_key>, SetFloat<&CKeyframeBase::m_key>},
    {"length", GetNumber<&CKeyframeBase::m_length>, SetFloat<&CKeyframeBase::m_length>},
    {"stretch", GetNumber<&CKeyframeBase::m_stretch>, SetFlag<&CKeyframeBase::m_stretch>},
    {"disabled", GetNumber<&CKeyframeBase::m_disabled>, SetFlag<&CKeyframeBase::m_disabled>},
    {"channels", GetChannels, SetChannels},
};

// ---------------------------------------------------------------- curves of real and colour keys

template <class K>
RValue* GetCurve(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  // The last argument is the place where an index would stand: 0 in getters, 1 in setters, where
  // the value comes first. The curve is a single object, so indexed access gets no further.
  if (SequenceProperty_CheckPlain(argc, args, 0))
    SequenceProperty_SetObject(result, SequenceProperty_Self<K>(self)->GetCurve());
  return result;
}

// Takes either a curve object or the number of a curve in the curve table. The two cases use
// different helpers, so the key is told where its curve came from.
template <class K>
RValue* SetCurve(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckPlain(argc, args, 1)) return result;
  K* key = SequenceProperty_Self<K>(self);
  const RValue* v = args[0];
  // The null and kind tests must come before the cast. An object of another kind is not refused
  // here but falls through to the number conversion below.
  if (RValue_GetKind(v) == VALUE_OBJECT && v->m_pObj && v->m_pObj->m_kind == kObjectKindAnimCurve) {
    SequenceKey_SetCurveObject(key, static_cast<CAnimCurve*>(v->m_pObj));
    return result;
  }
  CAnimCurve* curve = AnimCurveTable_Get(RValueToInt32(v));
  // An unknown number is reported and the key keeps its present curve.
  if (!curve) {
    ReportRuntimeError("Invalid curve passed to curve property of keyframe channel");
    return result;
  }
  SequenceKey_SetCurveFromTable(key, curve);
  return result;
}

// Reads take m_value directly through GetNumber, but writes go through SequenceKey_SetValue
// instead of the generic SetFloat.
RValue* SetRealValue(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1))
    SequenceKey_SetValue(SequenceProperty_Self<CRealTrackKey>(self), RValueToReal(args[0]));
  return result;
}

// ---------------------------------------------------------------- colour

RValue* GetColour(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  double parts[4];
  SequenceKey_Colour(SequenceProperty_Self<CColorTrackKey>(self), parts);
  int32_t index = SequenceProperty_Index(argc, args, 0);
  // Access without an index is tested first, so that its marker value is not mistaken for an index
  // out of range. It returns all four components as an array.
  if (index == kPropertyPlainAccess) {
    SequenceProperty_SetRealArray(result, parts, 4);
  } else if (index < 0 || index > 3) {
    // Valid indices are 0 to 3; 4 or a negative index is reported and the result stays as it was.
    ReportRuntimeError("trying to access index %d from an array with 4 elements", index);
  } else {
    // The old content has to be released before the new number is written over it.
    RValue_Destroy(result);
    RValue_SetReal(result, parts[index]);
  }
  return result;
}

// Accepts an array of four components or a single number holding the whole colour.
RValue* SetColour(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckPlain(argc, args, 1)) return result;
  auto* key = SequenceProperty_Self<CColorTrackKey>(self);
  if (RValue_GetKind(args[0]) != VALUE_ARRAY) {
    // The cast to unsigned keeps the bit pattern, so a converted value of -1 becomes 0xFFFFFFFF.
    SequenceKey_SetColourWord(key, static_cast<uint32_t>(RValueToInt32(args[0])));
    return result;
  }
  // A null here covers an array that does not fit the four expected entries, so the loop below can
  // read e[0] to e[3].
  const RValue* e = SequenceProperty_FixedArray(args[0], 4);
  if (!e) {
    ReportRuntimeError("Invalid array passed to color property");
    return result;
  }
  double parts[4];
  for (int i = 0; i < 4; ++i) parts[i] = RValueToReal(&e[i]);
  SequenceKey_SetColour(key, parts);
  return result;
}

// ---------------------------------------------------------------- sequence key

RValue* GetKeySequence(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  // The key holds only a sequence index, so the object is looked up afresh on each read.
  if (SequenceProperty_CheckPlain(argc, args, 0))
    SequenceProperty_SetObject(result, CSequenceManager::GetSequence(SequenceProperty_Self<CSequenceTrackKey>(self)->m_sequence));
  return result;
}

// Accepts a sequence object or a sequence index, and in both cases stores just the index.
RValue* SetKeySequence(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckPlain(argc, args, 1)) return result;
  auto* key = SequenceProperty_Self<CSequenceTrackKey>(self);
  const RValue* v = args[0];
  if (RValue_GetKind(v) == VALUE_OBJECT && v->m_pObj && v->m_pObj->m_kind == kObjectKindSequence) {
    // An object needs no table lookup, as it carries its own index.
    key->m_sequence = static_cast<CSequence*>(v->m_pObj)->m_index;
    return result;
  }
  int32_t index = RValueToInt32(v);
  // The index must name an existing sequence before it is stored; otherwise the error is reported
  // and the old one stays.
  if (!CSequenceManager::GetSequence(index)) {
    ReportRuntimeError("Invalid sequence passed to sequence property of keyframe channel");
    return result;
  }
  key->m_sequence = index;
  return result;
}

// ---------------------------------------------------------------- text alignment: horizontal in bits 0-7, vertical in 8-15

void SetInt32Result(RValue* result, int32_t v) {
  // Releasing comes first, while m_kind still describes the old content. Once the kind has been
  // overwritten, there would be no way to tell what had to be released.
  RValue_Destroy(result);
  result->m_i32 = v;
  result->m_flags = 0;
  result->m_kind = VALUE_INT32;
}

RValue* GetAlignV(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  // The shift drops the horizontal byte: an m_alignment of 0x0201 gives 2. There is no mask, so
  // the result relies on the bits above 15 being clear.
  if (SequenceProperty_CheckPlain(argc, args, 0))
    SetInt32Result(result, SequenceProperty_Self<CTextTrackKey>(self)->m_alignment >> 8);
  return result;
}

RValue* GetAlignH(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 0)) SetInt32Result(result, SequenceProperty_Self<CTextTrackKey>(self)->AlignmentH());
  return result;
}

// Both alignments share m_alignment, so the setters use their own helpers. A plain SetInt on that
// field would replace both halves at once.
RValue* SetAlignV(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1))
    SequenceKey_SetAlignmentV(SequenceProperty_Self<CTextTrackKey>(self), RValueToInt32(args[0]));
  return result;
}

RValue* SetAlignH(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1))
    SequenceKey_SetAlignmentH(SequenceProperty_Self<CTextTrackKey>(self), RValueToInt32(args[0]));
  return result;
}

// ---------------------------------------------------------------- message events

RValue* GetEvents(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  auto* key = SequenceProperty_Self<CMessageEventKey>(self);
  int32_t index = SequenceProperty_Index(argc, args, 0);
  if (index != kPropertyPlainAccess) {
    // With no events stored, the count is 0 and every index is refused.
    if (index < 0 || index >= key->m_eventCount) {
      ReportRuntimeError(kEntryOutOfRange, index, key->m_eventCount);
      return result;
    }
    SequenceProperty_SetText(result, key->m_pEvents[index]);
    return result;
  }
  // Without an index, the whole list is returned as an array of strings.
  SequenceProperty_SetStringArray(result, key->m_pEvents, key->m_eventCount);
  return result;
}

// Replaces the whole event list; single entries cannot be written through an index.
RValue* SetEvents(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckWholeWrite(argc, args, "events")) return result;
  const RValue* v = args[0];
  // A value that is not an array is ignored without an error, and the old events stay.
  if (RValue_GetKind(v) != VALUE_ARRAY || !v->m_pArray) return result;
  const RefArray* a = v->m_pArray;
  std::vector<const char*> texts;
  for (int32_t i = 0; i < a->m_length; ++i) {
    const RValue* e = a->At(i);
    // The kind is tested first, so numbers and other values are refused, not converted to text.
    const char* text = RValue_GetKind(e) == VALUE_STRING ? ValueGetString(e) : nullptr;
    if (!text) {
      ReportRuntimeError("Entry %d in array passed to events property is not a string", i);
      return result;
    }
    // These are borrowed pointers into the script's strings. They hold only as long as the array
    // keeps those strings, which is why the list is passed on right after the loop.
    texts.push_back(text);
  }
  SequenceProperty_Self<CMessageEventKey>(self)->SetEvents(texts.data(), static_cast<int32_t>(texts.size()));
  return result;
}

// The channel row is common to all key tables, since m_channel lives in the base class
// CTrackKeyBase.
#define KF_CHANNEL \
  { "channel", GetNumber<&CTrackKeyBase::m_channel>, SetInt<&CTrackKeyBase::m_channel> }

// This key class offers nothing to scripts beyond its channel.
const NativeClassMethod kMomentKey[] = {KF_CHANNEL};
const NativeClassMethod kGraphicKey[] = {
    KF_CHANNEL,
    {"spriteIndex", GetNumber<&CGraphicTrackKey::m_spriteIndex>, SetInt<&CGraphicTrackKey::m_spriteIndex>},
};
const NativeClassMethod kAudioKey[] = {
    KF_CHANNEL,
    {"soundIndex", GetNumber<&CAudioTrackKey::m_soundIndex>, SetInt<&CAudioTrackKey::m_soundIndex>},
    {"emitterIndex", GetNumber<&CAudioTrackKey::m_emitterIndex>, SetInt<&CAudioTrackKey::m_emitterIndex>},
    {"playbackMode", GetNumber<&CAudioTrackKey::m_playbackMode>, SetInt<&CAudioTrackKey::m_playbackMode>},
};
// value and curve are separate rows over the same key, each with its own setter helper.
const NativeClassMethod kRealKey[] = {
    KF_CHANNEL,
    {"value", GetNumber<&CRealTrackKey::m_value>, SetRealValue},
    {"curve", GetCurve<CRealTrackKey>, SetCurve<CRealTrackKey>},
};
// Both spellings lead to the same functions, so a change to one row belongs in the other as well.
const NativeClassMethod kColourKey[] = {
    KF_CHANNEL,
    {"color", GetColour, SetColour},
    {"colour", GetColour, SetColour},
    {"curve", GetCurve<CColorTrackKey>, SetCurve<CColorTrackKey>},
};
const NativeClassMethod kBoolKey[] = {
    KF_CHANNEL,
    {"value", GetNumber<&CBoolTrackKey::m_value>, SetFlag<&CBoolTrackKey::m_value>},
};
const NativeClassMethod kStringKey[] = {
    KF_CHANNEL,
    {"value", GetText<&CStringTrackKey::m_value>, SetText<&CStringTrackKey::m_value>},
};
const NativeClassMethod kSequenceKey[] = {KF_CHANNEL, {"sequence", GetKeySequence, SetKeySequence}};
const NativeClassMethod kSpriteFramesKey[] = {
    KF_CHANNEL,
    {"imageIndex", GetNumber<&CSpriteFramesTrackKey::m_imageIndex>, SetInt<&CSpriteFramesTrackKey::m_imageIndex>},
};
const NativeClassMethod kInstanceKey[] = {
    KF_CHANNEL,
    {"objectIndex", GetNumber<&CInstanceTrackKey::m_objectIndex>, SetInt<&CInstanceTrackKey::m_objectIndex>},
};
// alignmentV and alignmentH are two views of the single field m_alignment, which is why they have
// their own accessors.
const NativeClassMethod kTextKey[] = {
    KF_CHANNEL,
    {"text", GetText<&CTextTrackKey::m_text>, SetText<&CTextTrackKey::m_text>},
    {"wrap", GetNumber<&CTextTrackKey::m_wrap>, SetFlag<&CTextTrackKey::m_wrap>},
    {"alignmentV", GetAlignV, SetAlignV},
    {"alignmentH", GetAlignH, SetAlignH},
    {"fontIndex", GetNumber<&CTextTrackKey::m_fontIndex>, SetInt<&CTextTrackKey::m_fontIndex>},
};
const NativeClassMethod kParticleKey[] = {
    KF_CHANNEL,
    {"particleSystemIndex", GetNumber<&CParticleTrackKey::m_particleSystemIndex>,
     SetInt<&CParticleTrackKey::m_particleSystemIndex>},
};
const NativeClassMethod kMessageEventKey[] = {KF_CHANNEL, {"events", GetEvents, SetEvents}};
#undef KF_CHANNEL

// What SetupNativeClass needs for one key class, gathered so that a single function can bind them
// all.
struct KeyClass {
  const char* name;
  const char* prototype;
  const NativeClassMethod* table;
  // Kept beside the pointer because a pointer to a table no longer knows its length.
  int count;
};
// Adjacent literals join, so "SequenceRealKeyframeData" gives the prototype name
// "SequenceRealKeyframeDataPrototype". std::size takes the row count from the array itself, so
// these tables may grow without another edit.
#define KF_KEY_CLASS(Name, table) {Name, Name "Prototype", table, static_cast<int>(std::size(table))}
// The order must follow SequenceKeyClass, because the enum value is used as the index. A swapped
// pair would compile, yet give objects accessors that cast to the wrong key type. A row too few
// would also compile and leave null names and an empty table at the end.
const KeyClass kKeyClasses[kKeyClassCount] = {
    KF_KEY_CLASS("SequenceKeyframeData", kMomentKey),
    KF_KEY_CLASS("SequenceGraphicKeyframeData", kGraphicKey),
    KF_KEY_CLASS("SequenceAudioKeyframeData", kAudioKey),
    KF_KEY_CLASS("SequenceRealKeyframeData", kRealKey),
    KF_KEY_CLASS("SequenceColourKeyframeData", kColourKey),
    KF_KEY_CLASS("SequenceBoolKeyframeData", kBoolKey),
    KF_KEY_CLASS("SequenceStringKeyframeData", kStringKey),
    KF_KEY_CLASS("SequenceSequenceKeyframeData", kSequenceKey),
    KF_KEY_CLASS("SequenceSpriteFramesKeyframeData", kSpriteFramesKey),
    KF_KEY_CLASS("SequenceInstanceKeyframeData", kInstanceKey),
    KF_KEY_CLASS("SequenceTextKeyframeData", kTextKey),
    KF_KEY_CLASS("SequenceParticleKeyframeData", kParticleKey),
    KF_KEY_CLASS("SequenceMessageEventKeyframeData", kMessageEventKey),
};
#undef KF_KEY_CLASS

}  // namespace

// The prototype is passed by address, so every keyframe shares the same slot.
void SequenceKeyframe_BindScriptClass(ZQObjectBase* keyframe) {
  keyframe->SetupNativeClass(&g_keyframePrototype, "SequenceKeyframe", "SequenceKeyframePrototype", kKeyframeProperties,
                             5);
}

// keyClass must be below kKeyClassCount, as it indexes two arrays without a check. It must also
// match the real type of key, because the accessors cast self to that type.
void SequenceKey_BindScriptClass(CTrackKeyBase* key, SequenceKeyClass keyClass) {
  const KeyClass& c = kKeyClasses[keyClass];
  key->SetupNativeClass(&g_keyPrototypes[keyClass], c.name, c.prototype, c.table, c.count);
}
