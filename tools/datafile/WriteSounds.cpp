// The sound chunks: SOND (the sounds), AGRP (the audio groups), AUDO (group 0's sound data),
// the audio-group files of the other groups, and the generated WAV images tests play.
#include <cmath>
#include <cstring>

#include "datafile/Format.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"

namespace DataFile {

namespace {

// DataIndices, WriteAudioData and DataFile_WriteAudioGroups all filter with this test. They have
// to agree, or the entry numbers in SOND would point at the wrong sound data.
bool HasData(const SoundDef& s) { return s.present && s.kind != Sond::kKindStreamed && !s.data.empty(); }

// Entry number of every sound within its group's data; -1 for none.
std::vector<int32_t> DataIndices(const GameData& game) {
  std::vector<int32_t> indices;
  // The next free entry number of each group, grown as groups turn up. Sounds with data in groups
  // 0, 1, 0 get the numbers 0, 0, 1.
  std::vector<int32_t> next;
  for (const SoundDef& s : game.sounds) {
    if (!HasData(s)) {
      indices.push_back(-1);
      continue;
    }
    // Must come before the casts below, where a negative group would turn into a huge size. Sounds
    // without data never get this far.
    if (s.group < 0) throw CWriteError("sound " + s.name + ": negative audio group");
    if (size_t(s.group) >= next.size()) next.resize(size_t(s.group) + 1, 0);
    indices.push_back(next[size_t(s.group)]++);
  }
  return indices;
}

// The AUDO payload of one group. In a chunk of the game file the entry offsets are resolved by
// the form writer; in an audio-group file (`chunk` null) they are positions in `w`, which holds
// that file from its first byte.
void WriteAudioData(CByteWriter& w, const GameData& game, int32_t group, CChunk* chunk) {
  // Collected in the order of game.sounds, the same order DataIndices counts in, so an entry's
  // position here is its number there.
  std::vector<const SoundDef*> entries;
  for (const SoundDef& s : game.sounds)
    if (HasData(s) && s.group == group) entries.push_back(&s);
  size_t start = w.Size();
  w.U32(uint32_t(entries.size()));
  size_t table = w.Size();
  // Room for the offsets, filled in one by one as the position of each entry becomes known.
  w.Zeros(4 * entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // Pad first and take the position afterwards, so that the offset points at the length word and
    // not at padding. In an audio-group file with two sounds the first entry is at 28; if it holds
    // 5 bytes it ends at 37 and the second starts at 40. The stored length stays 5.
    w.Align(4);
    size_t at = w.Size();
    if (chunk)
      chunk->PatchOffset(table + 4 * i, at - start);
    else
      w.PatchU32(table + 4 * i, uint32_t(at));
    const std::vector<uint8_t>& bytes = entries[i]->data;
    w.U32(uint32_t(bytes.size()));
    w.Bytes(bytes.data(), bytes.size());
  }
}

// Overwrites four existing bytes, lowest first; it does not grow the vector.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

// The form must already hold the SOND and AUDO chunks when there are sounds, and AGRP when there
// are groups, since the results of Find are dereferenced directly.
void WriteSounds(CFormWriter& form, const GameData& game) {
  if (!game.sounds.empty()) {
    std::vector<int32_t> indices = DataIndices(game);
    CChunk& c = *form.Find(Tag::SOND);
    c.U32(uint32_t(game.sounds.size()));
    size_t table = c.Table(game.sounds.size());
    for (size_t i = 0; i < game.sounds.size(); ++i) {
      const SoundDef& s = game.sounds[i];
      // An absent sound keeps its place in the table but gets no record, so the indices of later
      // sounds don't shift.
      if (!s.present) continue;
      c.PatchOffset(table + 4 * i, c.Size());
      c.StringRef(s.name);
      c.U32(s.kind);
      c.U32(0);
      c.StringRef(s.name);
      c.F32(float(s.seconds));
      c.F32(s.gain);
      c.U32(0);
      c.I32(s.group);
      c.I32(indices[i]);  // -1 without data: no entry can match it
    }
    // The AUDO chunk is passed twice: as the writer that takes the bytes and as the chunk whose
    // offsets are patched.
    WriteAudioData(*form.Find(Tag::AUDO), game, 0, form.Find(Tag::AUDO));
  }
  if (!game.audioGroups.empty()) {
    CChunk& c = *form.Find(Tag::AGRP);
    c.U32(uint32_t(game.audioGroups.size()));
    size_t table = c.Table(game.audioGroups.size());
    for (size_t i = 0; i < game.audioGroups.size(); ++i) {
      c.PatchOffset(table + 4 * i, c.Size());
      c.StringRef(game.audioGroups[i]);
    }
  }
}

// Starts at 1 because group 0 goes into the game file's AUDO chunk. Groups without data are
// skipped, so each file carries its group number: if only group 3 has data, the result is a single
// pair with 3 in it.
std::vector<std::pair<int32_t, std::vector<uint8_t>>> DataFile_WriteAudioGroups(const GameData& game) {
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> files;
  for (size_t g = 1; g < game.audioGroups.size(); ++g) {
    bool any = false;
    for (const SoundDef& s : game.sounds) any = any || (HasData(s) && s.group == int32_t(g));
    if (!any) continue;
    CByteWriter w;
    w.Bytes("FORM", 4);
    // This length and the AUDO one are written as zero and patched once the payload is complete.
    w.U32(0);
    w.Bytes("AUDO", 4);
    w.U32(0);
    WriteAudioData(w, game, int32_t(g), nullptr);
    // Done before the lengths are computed, so both of them include the padding.
    w.Align(kChunkAlign);
    std::vector<uint8_t> bytes = w.Bytes();
    PutU32(bytes, 4, uint32_t(bytes.size() - kFormHeaderSize));
    PutU32(bytes, Audo::kFileChunkSize, uint32_t(bytes.size() - Audo::kFileChunkData));
    files.emplace_back(int32_t(g), std::move(bytes));
  }
  return files;
}

std::vector<uint8_t> DataFile_MakeWav(int32_t channels, int32_t rate, const std::vector<int16_t>& samples) {
  if (channels <= 0 || rate <= 0) throw CWriteError("WAV data needs channels and a sample rate");
  CByteWriter w;
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  w.Bytes("RIFF", 4);
  // The RIFF length leaves out its own 8-byte header, hence 44 - 8 = 36. For 100 samples the data
  // is 200 bytes, this field 236 and the whole image 244.
  w.U32(36 + dataBytes);
  w.Bytes("WAVE", 4);
  w.Bytes("fmt ", 4);
  w.U32(16);
  // Format 1 is integer PCM. With several channels the samples are expected interleaved, frame by
  // frame.
  w.U16(1);
  w.U16(uint16_t(channels));
  w.U32(uint32_t(rate));
  w.U32(uint32_t(rate) * uint32_t(channels) * 2);
  w.U16(uint16_t(channels * 2));
  w.U16(16);
  w.Bytes("data", 4);
  w.U32(dataBytes);
  for (int16_t v : samples) w.U16(uint16_t(v));
  return w.Bytes();
}

namespace {
// Clamping comes before scaling, so loud input saturates instead of wrapping. -1.0 gives -32767,
// so -32768 is never produced.
int16_t ToSample(double v) { return int16_t(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 32767.0)); }
size_t FrameCount(double seconds, int32_t rate) {
  // Written as !(seconds > 0) so that NaN is refused as well. The upper limit bounds the
  // allocation made from the result.
  if (!(seconds > 0) || rate <= 0 || seconds * rate > 1e8) throw CWriteError("generated sound of a bad length");
  return size_t(std::lround(seconds * rate));
}
}  // namespace

std::vector<int16_t> DataFile_ToneSamples(double frequency, double seconds, int32_t rate, double amplitude) {
  std::vector<int16_t> samples(FrameCount(seconds, rate));
  // The phase is computed from the index each time, so rounding errors don't add up over a long
  // tone. At 1000 Hz and a rate of 8000, sample 2 is a quarter period in and has the full
  // amplitude.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = ToSample(amplitude * std::sin(2.0 * M_PI * frequency * double(i) / rate));
  return samples;
}

std::vector<int16_t> DataFile_NoiseSamples(uint32_t seed, double seconds, int32_t rate, double amplitude) {
  std::vector<int16_t> samples(FrameCount(seconds, rate));
  // The xorshift steps below would stay at zero forever from a zero state. Seeds 0 and 1 therefore
  // give the same noise; any seed repeats exactly.
  uint32_t x = seed ? seed : 1u;
  for (int16_t& s : samples) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Dividing by 2^31 and subtracting 1 maps the 32-bit state to the range -1 to 1, with
    // 0x80000000 giving 0.
    s = ToSample(amplitude * (double(x) / 2147483648.0 - 1.0));
  }
  return samples;
}

std::vector<uint8_t> DataFile_MakeTone(double frequency, double seconds, int32_t rate, double amplitude) {
  return DataFile_MakeWav(1, rate, DataFile_ToneSamples(frequency, seconds, rate, amplitude));
}

std::vector<uint8_t> DataFile_MakeNoise(uint32_t seed, double seconds, int32_t rate, double amplitude) {
  return DataFile_MakeWav(1, rate, DataFile_NoiseSamples(seed, seconds, rate, amplitude));
}

}  // namespace DataFile
