#pragma once
// The engine side of the sequence classes' script properties: the results they hand back, the
// typed setters behind them, and what they read from other stages. The argument lists are read
// in the binding files (SequencePropertyArgs.h).
#include <cstdint>
#include <vector>

#include "runtime/values/Conversions.h"
#include "runtime/values/RValue.h"

class ZQObjectBase;
class CInstance;
class CSequence;
class CSequenceInstance;
class CSequenceBaseTrack;
class CSequenceParameterTrack;
class CKeyframeBase;
class CTrackKeyBase;
class CRealTrackKey;
class CColorTrackKey;
class CTextTrackKey;
class CAnimCurve;

// A new array of copies of the texts.
void SequenceProperty_SetStringArray(RValue* result, char* const* texts, int32_t count);
// A new array of references of `type` to these indices.
void SequenceProperty_SetRefArray(RValue* result, uint32_t type, const int32_t* indices, int32_t count);
// A new array of reals.
void SequenceProperty_SetRealArray(RValue* result, const double* values, int32_t count);
// A new array of object values (null entries: the real -1).
void SequenceProperty_SetObjectArray(RValue* result, ZQObjectBase* const* items, int32_t count);
// Replaces `field` (memory manager) with a copy of the text (null: empty).
void SequenceProperty_ReplaceText(char*& field, const char* text);
// The same with the value's text form.
void SequenceProperty_ReplaceText(char*& field, const RValue* value);
void SequenceProperty_SetText(RValue* result, const char* text);
void SequenceProperty_SetObject(RValue* result, ZQObjectBase* object);  // null: the real -1
// A console line, formatted.
void SequenceProperty_Console(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What the instance properties read from other stages: the evaluation node chain (first and
// its siblings, in order) and the map behind `event_data`.
using SequenceNodeLister = void (*)(ZQObjectBase* first, std::vector<ZQObjectBase*>& out);
void SequenceProperty_SetNodeLister(SequenceNodeLister lister);
void SequenceInstance_SetEventDataSource(int32_t (*source)());
// The id of the current room's sequence element that plays an instance (`cached` is tried
// first), else -1.
using SequenceElementFinder = int32_t (*)(int32_t instanceId, int32_t cached);
void SequenceInstance_SetElementFinder(SequenceElementFinder finder);

// Sequences. Loop mode (0-2) and speed type (0-1) out of range keep the old value with a
// console line; a negative length or a volume not above 0 stores 0.
void Sequence_SetLoopMode(CSequence* seq, int32_t mode);
void Sequence_SetPlaybackSpeedType(CSequence* seq, int32_t type);
void Sequence_SetLength(CSequence* seq, double length);
void Sequence_SetVolume(CSequence* seq, double volume);
// Replaces the track list with these, in order; their parent links stay.
void Sequence_SetTracks(CSequence* seq, const std::vector<ZQObjectBase*>& tracks);

// Sequence instances. The head is clamped to [0, the sequence's length]; a direction of 0
// keeps the old one; the element id is looked up again (and kept) on every read.
void SequenceInstance_SetSequence(CSequenceInstance* inst, CSequence* seq);
void SequenceInstance_SetHead(CSequenceInstance* inst, double head);
void SequenceInstance_SetDirection(CSequenceInstance* inst, double direction);
void SequenceInstance_SetVolume(CSequenceInstance* inst, double volume);
void SequenceInstance_ActiveTracks(CSequenceInstance* inst, std::vector<ZQObjectBase*>& out);
int32_t SequenceInstance_FindElementId(CSequenceInstance* inst);
int32_t SequenceInstance_EventData();

// Tracks. A rename updates the subtype; visible and enabled are the absence of their tags.
void SequenceTrack_SetName(CSequenceBaseTrack* track, const char* name);
void SequenceTrack_SetSubTracks(CSequenceBaseTrack* track, const std::vector<ZQObjectBase*>& tracks);
bool SequenceTrack_IsVisible(const CSequenceBaseTrack* track);
bool SequenceTrack_IsEnabled(const CSequenceBaseTrack* track);
void SequenceTrack_SetVisible(CSequenceBaseTrack* track, bool on);
void SequenceTrack_SetEnabled(CSequenceBaseTrack* track, bool on);
// The track this one is linked to, when another one.
CSequenceBaseTrack* SequenceTrack_LinkedTrack(CSequenceBaseTrack* track);
// Only 0 and 1 are kept; anything else leaves a console line.
void SequenceTrack_SetInterpolation(CSequenceParameterTrack* track, int32_t interpolation);
CSequenceBaseTrack* SequenceTrack_FirstSubTrackOfType(const CSequenceBaseTrack* track, int32_t type);
// Puts `sub` in the place of the first subtrack of its type, or in front when there is none.
void SequenceTrack_ReplaceTypedSubTrack(CSequenceBaseTrack* track, CSequenceBaseTrack* sub);

// Keys and keyframes. The channel keys of a keyframe, by channel when `byChannel`, else in slot
// order. A curve given as an object is kept embedded when it has no id (else by id); a value
// or colour write drops the curve. Colours are [alpha, red, green, blue] in 0-1.
std::vector<ZQObjectBase*> SequenceKeyframe_ChannelKeys(CKeyframeBase* keyframe, bool byChannel);
void SequenceKey_SetCurveObject(CRealTrackKey* key, CAnimCurve* curve);
void SequenceKey_SetCurveObject(CColorTrackKey* key, CAnimCurve* curve);
void SequenceKey_SetCurveFromTable(CRealTrackKey* key, CAnimCurve* curve);
void SequenceKey_SetCurveFromTable(CColorTrackKey* key, CAnimCurve* curve);
void SequenceKey_SetValue(CRealTrackKey* key, double value);
void SequenceKey_Colour(const CColorTrackKey* key, double parts[4]);
void SequenceKey_SetColour(CColorTrackKey* key, const double parts[4]);
void SequenceKey_SetColourWord(CColorTrackKey* key, uint32_t word);
void SequenceKey_SetAlignmentV(CTextTrackKey* key, int32_t v);
void SequenceKey_SetAlignmentH(CTextTrackKey* key, int32_t h);

template <class T>
T* SequenceProperty_Self(CInstance* self) {
  return static_cast<T*>(reinterpret_cast<ZQObjectBase*>(self));
}
