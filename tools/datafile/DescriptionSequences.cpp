// The "sequences" part of a description: one object per sequence slot (null leaves a hole).
// Tracks name their model without the "KF" prefix ("RealTrack", "GraphicTrack", ...) and nest
// their sub-tracks; a key carries the fields of its track's kind.
#include <initializer_list>

#include "datafile/DescriptionReader.h"
#include "datafile/Format.h"

namespace DataFile {
namespace {

// Turns nested JSON into SequenceDef values level by level: Sequence reads its tracks through
// Track, and Track its keyframes through Frame and Channel. Frame is shared with event keyframes,
// which differ in how a channel is read. Each level checks its keys before reading them.
class CSequenceReader : public CJsonReader {
 public:
  using CJsonReader::CJsonReader;

  // A null entry becomes a sequence marked as not present instead of being skipped, so later
  // sequences keep their slot numbers: reading [null, {...}] into an empty game puts the object at
  // slot 1.
  void ReadAll(Json* list, GameData& game) const {
    const size_t n = Array(list, "sequences");
    for (size_t i = 0; i < n; ++i) {
      Json* e = json_object_array_get_idx(list, i);
      SequenceDef s;
      if (e) s = Sequence(e, "sequences[" + std::to_string(i) + "]");
      else s.present = false;
      game.sequences.push_back(std::move(s));
    }
  }

  SequenceDef Sequence(Json* e, const std::string& p) const {
    SequenceDef s;
    Object(e, p, {"name", "loop_mode", "speed", "speed_type", "length", "xorigin", "yorigin", "volume", "messages",
                "moments", "tracks", "events"});
    Text(e, p, "name", s.name);
    Int(e, p, "loop_mode", s.loopMode);
    Float(e, p, "speed", s.speed);
    Int(e, p, "speed_type", s.speedType);
    Float(e, p, "length", s.length);
    Int(e, p, "xorigin", s.xorigin);
    Int(e, p, "yorigin", s.yorigin);
    Float(e, p, "volume", s.volume);
    List(e, p, "messages", s.messages, [&](Json* k, const std::string& kp) { return EventFrame(k, kp, false); });
    List(e, p, "moments", s.moments, [&](Json* k, const std::string& kp) { return EventFrame(k, kp, true); });
    List(e, p, "tracks", s.tracks, [&](Json* t, const std::string& tp) { return Track(t, tp); });
    List(e, p, "events", s.eventFunctions, [&](Json* f, const std::string& fp) {
      Object(f, fp, {"id", "function"});
      std::pair<int32_t, std::string> out{0, {}};
      Int(f, fp, "id", out.first);
      Text(f, fp, "function", out.second);
      return out;
    });
    return s;
  }

 private:
  // Keyframe fields shared by event and track keyframes; the channels are read by `channel`.
  template <typename F>
  SequenceKeyframeDef Frame(Json* k, const std::string& p, std::initializer_list<const char*> keys, F&& channel) const {
    // Frame itself reads key, length, stretch, disabled and channels, so the list passed in has to
    // name them.
    Object(k, p, keys);
    SequenceKeyframeDef f;
    Float(k, p, "key", f.key);
    Float(k, p, "length", f.length);
    Bool(k, p, "stretch", f.stretch);
    Bool(k, p, "disabled", f.disabled);
    List(k, p, "channels", f.channels, channel);
    return f;
  }

  // Reads a keyframe whose channels carry messages. A moment's channel names one function, which
  // is stored as the single message; other channels give a list of texts. So a moment with the
  // function "f" ends up with the messages {"f"}.
  SequenceKeyframeDef EventFrame(Json* k, const std::string& p, bool moment) const {
    return Frame(k, p, {"key", "length", "stretch", "disabled", "channels"}, [&](Json* c, const std::string& cp) {
      SequenceKeyDef key;
      if (moment) {
        Object(c, cp, {"channel", "function"});
        std::string function;
        Text(c, cp, "function", function);
        // An empty or missing function adds no message, rather than one empty text.
        if (!function.empty()) key.messages = {function};
      } else {
        Object(c, cp, {"channel", "messages"});
        List(c, cp, "messages", key.messages, [&](Json* m, const std::string& mp) {
          if (!json_object_is_type(m, json_type_string)) Fail(mp, "expected a string");
          // Built from the pointer alone, so a message ends at its first NUL, unlike the texts
          // read with Text.
          return std::string(json_object_get_string(m));
        });
      }
      Int(c, cp, "channel", key.channel);
      return key;
    });
  }

  // Reads a curve written out in place, either in a keyframe channel or in a track's curves. The
  // path passed in is the curve's own, so a bad point is reported under a place such as
  // curve.channels[0].points[2].
  CurveDef Curve(Json* c, const std::string& p) const {
    Object(c, p, {"channels"});
    CurveDef curve;
    List(c, p, "channels", curve.channels, [&](Json* ch, const std::string& chp) {
      Object(ch, chp, {"name", "type", "iterations", "points"});
      CurveChannel out;
      Text(ch, chp, "name", out.name);
      Int(ch, chp, "type", out.type);
      Int(ch, chp, "iterations", out.iterations);
      List(ch, chp, "points", out.points, [&](Json* pt, const std::string& pp) {
        Object(pt, pp, {"x", "y", "before_x", "before_y", "after_x", "after_y"});
        CurvePoint point;
        Float(pt, pp, "x", point.x);
        Float(pt, pp, "y", point.y);
        Float(pt, pp, "before_x", point.beforeX);
        Float(pt, pp, "before_y", point.beforeY);
        Float(pt, pp, "after_x", point.afterX);
        Float(pt, pp, "after_y", point.afterY);
        return point;
      });
      return out;
    });
    return curve;
  }

  // Takes the keys of the different track kinds together; it is not told the track's model, so a
  // key that belongs to another kind is accepted.
  SequenceKeyDef Channel(Json* c, const std::string& p) const {
    Object(c, p, {"channel", "index", "image_index", "emitter", "playback_mode", "value", "colour", "flag", "alignment",
                "text", "curve_id", "curve"});
    SequenceKeyDef k;
    Int(c, p, "channel", k.channel);
    Int(c, p, "index", k.index);
    Int(c, p, "image_index", k.imageIndex);
    Int(c, p, "emitter", k.emitter);
    Int(c, p, "playback_mode", k.playbackMode);
    Float(c, p, "value", k.value);
    // Read as an integer, so a colour text such as "0xFF0000FF" is refused here.
    Int(c, p, "colour", k.colour);
    Bool(c, p, "flag", k.flag);
    Int(c, p, "alignment", k.alignment);
    Text(c, p, "text", k.text);
    Int(c, p, "curve_id", k.curveId);
    if (Json* curve = Get(c, "curve")) {
      k.hasCurve = true;
      k.curve = Curve(curve, p + ".curve");
    }
    return k;
  }

  SequenceTrackDef Track(Json* t, const std::string& p) const {
    Object(t, p, {"model", "name", "sub_type", "traits", "flag", "tags", "curves", "tracks", "interpolation", "keyframes"});
    SequenceTrackDef track;
    Text(t, p, "model", track.model);
    // Checked before the rest of the track's fields, so a wrong model is reported ahead of errors
    // in its keyframes or sub-tracks.
    if (!Seqn::FindTrackModel(track.model)) Fail(p + ".model", "unknown track model \"" + track.model + "\"");
    Text(t, p, "name", track.name);
    Int(t, p, "sub_type", track.subType);
    Int(t, p, "traits", track.traits);
    Bool(t, p, "flag", track.flag);
    Int(t, p, "interpolation", track.interpolation);
    List(t, p, "tags", track.tags, [&](Json* g, const std::string& gp) {
      Object(g, gp, {"kind", "track"});
      SequenceTagDef tag;
      Int(g, gp, "kind", tag.kind);
      Int(g, gp, "track", tag.linkedTrack);
      return tag;
    });
    List(t, p, "curves", track.curves, [&](Json* c, const std::string& cp) {
      SequenceTrackCurveDef own;
      own.curve = Curve(c, cp);
      return own;
    });
    // Track calls itself here, and the path grows with the depth:
    // sequences[0].tracks[1].tracks[0].
    List(t, p, "tracks", track.subTracks, [&](Json* s, const std::string& sp) { return Track(s, sp); });
    List(t, p, "keyframes", track.keyframes, [&](Json* k, const std::string& kp) {
      return Frame(k, kp, {"key", "length", "stretch", "disabled", "channels"},
                   [&](Json* c, const std::string& cp) { return Channel(c, cp); });
    });
    return track;
  }

};

}  // namespace

// Appends to the game's sequences. Unlike the layer and particle readers, this does not skip a
// null list: it fails with "expected an array".
void Description_ReadSequences(json_object* sequences, const std::string& file, GameData& game) {
  CSequenceReader(file).ReadAll(sequences, game);
}

// Reads one sequence on its own; path says where it stands and begins the location in error
// messages. A null sequence fails here instead of becoming a hole, since ReadAll is what makes
// holes.
SequenceDef Description_ReadSequence(json_object* sequence, const std::string& file, const std::string& path) {
  return CSequenceReader(file).Sequence(sequence, path);
}

}  // namespace DataFile
