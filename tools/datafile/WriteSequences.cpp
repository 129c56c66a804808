// The SEQN chunk: an unread word, the sequence count, a table of record offsets, then the
// records with their event keyframes, tracks (sub-tracks nested) and event functions.
#include "datafile/Format.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"

namespace DataFile {

namespace {

void Text(CChunk& c, const std::string& text) {
  if (text.empty()) c.U32(0); else c.StringRef(text);
}

// Ends with the channel count, so the caller has to write exactly k.channels.size() channels right
// after it.
void KeyframeHeader(CChunk& c, const SequenceKeyframeDef& k) {
  c.F32(k.key);
  c.F32(k.length);
  c.U32(k.stretch ? 1 : 0);
  c.U32(k.disabled ? 1 : 0);
  c.I32(int32_t(k.channels.size()));
}

// Serves both event lists. A moment stores at most its first message, while a message event stores
// them all: for "a" and "b" that is 1, "a" against 2, "a", "b".
void EventKeyframes(CChunk& c, const std::vector<SequenceKeyframeDef>& list, bool moments) {
  c.I32(int32_t(list.size()));
  for (const SequenceKeyframeDef& k : list) {
    KeyframeHeader(c, k);
    for (const SequenceKeyDef& ch : k.channels) {
      c.I32(ch.channel);
      if (moments) {
        c.I32(ch.messages.empty() ? 0 : 1);
        if (!ch.messages.empty()) Text(c, ch.messages[0]);
        continue;
      }
      c.I32(int32_t(ch.messages.size()));
      for (const std::string& m : ch.messages) Text(c, m);
    }
  }
}

// `type` is the track model's type and decides which words follow the channel number. The record
// carries no tag of its own, so the reader must know the type from the track.
void Channel(CChunk& c, int32_t type, const SequenceKeyDef& k) {
  c.I32(k.channel);
  switch (type) {
    case 2:
      c.I32(k.index);
      c.I32(k.emitter);
      c.I32(k.playbackMode);
      break;
    case 3:
    case 4:
      // Types 3 and 4 differ in this word alone, a float value or a colour.
      if (type == 3) c.F32(k.value); else c.U32(k.colour);
      c.U32(k.hasCurve ? 1 : 0);
      c.I32(k.curveId);
      // The curve id is written either way; the curve body follows inline just when hasCurve is
      // set.
      if (k.hasCurve) DataFile_WriteCurveBody(c, k.curve);
      break;
    case 5: c.U32(k.flag ? 1 : 0); break;
    case 6: Text(c, k.text); break;
    case 13: c.I32(k.imageIndex); break;
    case 17:
      Text(c, k.text);
      c.U32(k.flag ? 1 : 0);
      c.I32(k.alignment);
      c.I32(k.index);
      break;
    default: c.I32(k.index); break;  // graphic, sequence, instance, particle
  }
}

// The three list counts come first, then the lists, then this track's own keyframes.
void Track(CChunk& c, const SequenceTrackDef& t) {
  c.StringRef(Seqn::kModelPrefix + t.model);
  Text(c, t.name);
  c.I32(t.subType);
  c.I32(t.traits);
  c.U32(t.flag ? 1 : 0);
  c.I32(int32_t(t.tags.size()));
  c.I32(int32_t(t.curves.size()));
  c.I32(int32_t(t.subTracks.size()));
  for (const SequenceTagDef& tag : t.tags) {
    c.I32(tag.kind);
    // Only tags of kind 0 carry a linked track word.
    if (tag.kind == 0) c.I32(tag.linkedTrack);
  }
  for (const SequenceTrackCurveDef& curve : t.curves) {
    const std::string model = Seqn::kModelPrefix + curve.model;
    c.StringRef(model);
    // The comparison uses the prefixed name, as the constant includes the prefix. Any other model
    // writes its name and no body.
    if (model == Seqn::kEmbeddedCurveModel) DataFile_WriteCurveBody(c, curve.curve);
  }
  // Each sub-track is written whole, keyframes included, before its parent's keyframes. A track A
  // holding B gives A's head, B's head, B's keyframes, A's keyframes.
  for (const SequenceTrackDef& sub : t.subTracks) Track(c, sub);
  // Unknown models are written as they are, with no keyframe section: the reader refuses them.
  const Seqn::TrackModel* model = Seqn::FindTrackModel(t.model);
  if (!model || model->channelSize == 0) return;
  // Padding belongs to the keyframe section, so tracks that returned above don't get it.
  c.Align(4);
  if (Seqn::HasInterpolation(model->type)) c.I32(t.interpolation);
  c.I32(int32_t(t.keyframes.size()));
  for (const SequenceKeyframeDef& k : t.keyframes) {
    KeyframeHeader(c, k);
    for (const SequenceKeyDef& ch : k.channels) Channel(c, model->type, ch);
  }
}

}  // namespace

// Writes one record at the current position, with no table entry or alignment; the caller sees to
// both. Message events come before the tracks, moments at the very end.
void DataFile_WriteSequenceRecord(CChunk& c, const SequenceDef& s) {
  Text(c, s.name);
  c.I32(s.loopMode);
  c.F32(s.speed);
  c.I32(s.speedType);
  c.F32(s.length);
  c.I32(s.xorigin);
  c.I32(s.yorigin);
  c.F32(s.volume);
  EventKeyframes(c, s.messages, false);
  c.I32(int32_t(s.tracks.size()));
  for (const SequenceTrackDef& t : s.tracks) Track(c, t);
  c.I32(int32_t(s.eventFunctions.size()));
  for (const auto& [id, name] : s.eventFunctions) {
    c.I32(id);
    Text(c, name);
  }
  EventKeyframes(c, s.moments, true);
}

void DataFile_WriteSequences(CChunk& c, const GameData& game) {
  c.U32(0);
  c.U32(uint32_t(game.sequences.size()));
  const size_t table = c.Table(game.sequences.size());
  for (size_t i = 0; i < game.sequences.size(); ++i) {
    const SequenceDef& s = game.sequences[i];
    if (!s.present) continue;
    // Aligned before patching, so the table holds the record's start and not the padding's.
    c.Align(4);
    c.PatchOffset(table + 4 * i, c.Size());
    DataFile_WriteSequenceRecord(c, s);
  }
}

}  // namespace DataFile
