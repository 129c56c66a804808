// The "sounds" and "audio_groups" parts of a description. Sound data is generated: a tone or
// a noise, written as 16-bit mono WAV, or as Ogg Vorbis for the compressed kinds (102, 103).
#include <cmath>

#include "datafile/DescriptionReader.h"
#include "datafile/Format.h"

namespace DataFile {
namespace {

// Groups and Sounds each append one list to the game; Number, Text and Generated serve them. The
// path handed down, such as "sounds[3].tone", is what an error message names.
class CSoundReader : public CJsonReader {
 public:
  using CJsonReader::CJsonReader;

  // A missing key gives the fallback without a range check. Both ends of the range are allowed,
  // and a number written as a string is refused.
  double Number(json_object* o, const std::string& path, const char* key, double fallback, double lo, double hi) const {
    json_object* v = Get(o, key);
    if (!v) return fallback;
    if (!json_object_is_type(v, json_type_int) && !json_object_is_type(v, json_type_double))
      Fail(path + "." + key, "expected a number");
    double d = json_object_get_double(v);
    // The test is negated so that NaN fails too: each comparison with NaN is false, while d < lo
    // || d > hi would let it through.
    if (!(d >= lo && d <= hi)) Fail(path + "." + key, "out of range");
    return d;
  }

  // There is no fallback here: a missing key fails just like a value of another type. An empty
  // string is accepted.
  std::string Text(json_object* o, const std::string& path, const char* key) const {
    json_object* v = Get(o, key);
    if (!v || !json_object_is_type(v, json_type_string)) Fail(path + "." + key, "expected a string");
    return json_object_get_string(v);
  }

  // The permitted keys depend on the kind: "seed" belongs to a noise and "frequency" to a tone,
  // while the other three are shared.
  std::vector<uint8_t> Generated(json_object* g, const std::string& path, bool noise, bool ogg) const {
    if (noise)
      ObjectNamingKey(g, path, {"seed", "seconds", "rate", "amplitude"});
    else
      ObjectNamingKey(g, path, {"frequency", "seconds", "rate", "amplitude"});
    double seconds = Number(g, path, "seconds", 0.25, 1e-4, 600.0);
    // The cast drops a fraction, so 22050.9 becomes 22050. The range check has already run, so the
    // value fits.
    int32_t rate = int32_t(Number(g, path, "rate", 44100, 1000, 192000));
    double amplitude = Number(g, path, "amplitude", 0.5, 0.0, 1.0);
    // The upper limit for the seed is the largest 32-bit unsigned value, which a double holds
    // exactly, so the cast cannot overflow.
    std::vector<int16_t> samples =
        noise ? DataFile_NoiseSamples(uint32_t(Number(g, path, "seed", 1, 0, 4294967295.0)), seconds, rate, amplitude)
              : DataFile_ToneSamples(Number(g, path, "frequency", 440, 1, 96000), seconds, rate, amplitude);
    return ogg ? DataFile_MakeOgg(1, rate, samples) : DataFile_MakeWav(1, rate, samples);
  }

  void Sounds(json_object* list, GameData& game) const {
    size_t n = Array(list, "sounds");
    for (size_t i = 0; i < n; ++i) {
      json_object* e = json_object_array_get_idx(list, i);
      std::string p = "sounds[" + std::to_string(i) + "]";
      SoundDef s;
      // json-c hands a JSON null back as a null pointer, so this comes before any key is read. The
      // slot is still pushed, which keeps the index of each later sound equal to its place in the
      // list.
      if (!e) {  // null: a hole in the sound list
        s.present = false;
        game.sounds.push_back(std::move(s));
        continue;
      }
      ObjectNamingKey(e, p, {"name", "kind", "gain", "group", "tone", "noise"});
      s.name = Text(e, p, "name");
      s.kind = uint32_t(Number(e, p, "kind", Sond::kKindWav, 0, 103));
      s.gain = float(Number(e, p, "gain", 1.0, 0.0, 1000.0));
      // Only the plain range is checked here. Whether the group exists is decided in
      // Description_ReadSounds, once both lists are in.
      s.group = int32_t(Number(e, p, "group", 0, 0, 1000000));
      json_object* tone = Get(e, "tone");
      json_object* noise = Get(e, "noise");
      if (tone && noise) Fail(p, "a sound is a tone or a noise, not both");
      if (s.kind == Sond::kKindStreamed && (tone || noise)) Fail(p, "a streamed sound has no data here");
      const bool ogg = s.kind == Sond::kKindCompressed || s.kind == Sond::kKindDecompress;
      // At most one of these two lines runs, since giving both was refused above. With neither,
      // s.data stays as constructed.
      if (tone) s.data = Generated(tone, p + ".tone", false, ogg);
      if (noise) s.data = Generated(noise, p + ".noise", true, ogg);
      game.sounds.push_back(std::move(s));
    }
  }

  void Groups(json_object* list, GameData& game) const {
    size_t n = Array(list, "audio_groups");
    for (size_t i = 0; i < n; ++i) {
      json_object* e = json_object_array_get_idx(list, i);
      // Unlike a sound, a group cannot be null, so the list has no holes and a sound's "group" is
      // simply a position in it.
      if (!e || !json_object_is_type(e, json_type_string)) Fail("audio_groups[" + std::to_string(i) + "]", "expected a string");
      game.audioGroups.push_back(json_object_get_string(e));
    }
  }

};

}  // namespace

// Either section may be null and is then skipped. The group check waits until both are read: with
// two groups, 0 and 1 pass and 2 fails. Group 0 is accepted even when no groups are listed.
void Description_ReadSounds(json_object* sounds, json_object* groups, const std::string& file, GameData& game) {
  CSoundReader reader(file);
  if (groups) reader.Groups(groups, game);
  if (sounds) reader.Sounds(sounds, game);
  for (size_t i = 0; i < game.sounds.size(); ++i)
    if (game.sounds[i].present && game.sounds[i].group > 0 && size_t(game.sounds[i].group) >= game.audioGroups.size())
      reader.Fail("sounds[" + std::to_string(i) + "].group", "no such audio group");
}

}  // namespace DataFile
