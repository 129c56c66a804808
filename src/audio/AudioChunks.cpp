#include "audio/AudioChunks.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/AudioSystem.h"
#include "datafile/Format.h"
#include "library/file/LoadSave.h"
#include "script/Console.h"

namespace {

namespace Sond = DataFile::Sond;
namespace Audo = DataFile::Audo;

// Bounded little-endian reads over one file image; the first failure is kept.
class Reader {
 public:
  Reader(const AudioChunkView& view, std::string& error) : m_view(view), m_error(error) {}

  bool Failed() const { return !m_error.empty(); }
  bool Fail(const char* what, size_t at) {
    if (m_error.empty()) {
      char text[160];
      std::snprintf(text, sizeof text, "%s at offset %zu", what, at);
      m_error = text;
    }
    return false;
  }
  // A word at a file offset that must lie in [lo, hi).
  uint32_t U32In(size_t at, size_t lo, size_t hi, const char* what) {
    if (at < lo || at > hi || hi - at < 4) {
      Fail(what, at);
      return 0;
    }
    uint32_t v = 0;
    std::memcpy(&v, m_view.file + at, 4);
    return v;
  }
  uint32_t ChunkU32(size_t pos, const char* what) { return U32In(m_view.begin + pos, m_view.begin, m_view.end, what); }
  uint32_t FileU32(size_t at, const char* what) { return U32In(at, 0, m_view.fileSize, what); }
  float FileF32(size_t at, const char* what) {
    uint32_t bits = FileU32(at, what);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // The count word at the chunk start and its offset table, which must fit the chunk.
  uint32_t Table(const char* what) {
    uint32_t n = ChunkU32(0, what);
    if (!Failed() && uint64_t(n) * 4 > m_view.end - m_view.begin - 4) {
      Fail("offset table larger than its chunk", m_view.begin);
      return 0;
    }
    return n;
  }
  uint32_t Entry(uint32_t i) { return ChunkU32(4 + 4 * size_t(i), "offset table entry"); }
  // A zero-terminated text at a file offset, null for 0; it must end inside the file.
  const char* Text(uint32_t offset) {
    if (offset == 0) return nullptr;
    if (offset >= m_view.fileSize || !std::memchr(m_view.file + offset, 0, m_view.fileSize - offset)) {
      Fail("text outside the file", offset);
      return nullptr;
    }
    return reinterpret_cast<const char*>(m_view.file + offset);
  }
  // An audio data entry (u32 length, the bytes) that must lie inside the file.
  const uint8_t* DataEntry(uint32_t offset) {
    uint32_t length = FileU32(offset, "audio data entry");
    if (Failed()) return nullptr;
    if (uint64_t(length) > m_view.fileSize - offset - 4) {
      Fail("audio data entry longer than its file", offset);
      return nullptr;
    }
    return m_view.file + offset;
  }
  bool RecordFits(uint32_t offset, size_t width) {
    if (offset < 8 || offset > m_view.fileSize || m_view.fileSize - offset < width) return Fail("record outside the file", offset);
    return true;
  }

 private:
  const AudioChunkView& m_view;
  std::string& m_error;
};

bool GiveEntries(Reader& r, int32_t group) {
  uint32_t n = r.Table("AUDO entry count");
  for (uint32_t i = 0; i < n && !r.Failed(); ++i) {
    uint32_t offset = r.Entry(i);
    const uint8_t* data = offset ? r.DataEntry(offset) : nullptr;
    if (!r.Failed()) ZQAL_SetSoundData(group, int32_t(i), data);
  }
  return !r.Failed();
}

}  // namespace

bool SOND_Load(const AudioChunkView& chunk, std::string& error) {
  // With audio off only the lengths are kept: a game times things by its sounds' lengths
  // even when it plays none of them.
  const bool off = Audio_IsDisabled();
  std::vector<float> lengths;
  Reader r(chunk, error);
  uint32_t n = r.Table("SOND record count");
  for (uint32_t i = 0; i < n && !r.Failed(); ++i) {
    uint32_t at = r.Entry(i);
    if (r.Failed()) break;
    if (at == 0) continue;
    if (!r.RecordFits(at, Sond::kRecordSize)) break;
    AudioSoundEntry e{};
    e.length = r.FileF32(at + Sond::kOffLength, "sound length");
    if (off) {
      lengths.push_back(r.Failed() ? 0.0f : e.length);
      continue;
    }
    e.kind = r.FileU32(at + Sond::kOffKind, "sound kind");
    e.name = r.Text(r.FileU32(at + Sond::kOffFileName, "sound name"));
    e.gain = r.FileF32(at + Sond::kOffGain, "sound gain");
    e.group = int32_t(r.FileU32(at + Sond::kOffGroup, "sound group"));
    e.indexInGroup = int32_t(r.FileU32(at + Sond::kOffDataIndex, "sound data index"));
    if (r.Failed()) break;
    char path[1024] = {};
    if (e.kind == Sond::kKindStreamed) {
      LoadSave_BundlePath(path, sizeof path, e.name ? e.name : "");
      if (!path[0] || !LoadSave_Exists(path)) {
        // The record keeps its index, so that every later sound keeps its own.
        // A loading failure that leaves the game playable: a console line, not an error that
        // would end a game without a display.
        DiagnosticConsole_Printf("Failed to find streamed sound with path '%s'\n", path[0] ? path : (e.name ? e.name : ""));
        e.missing = true;
      }
      e.path = path;
    }
    ZQAL_AddSound(e);
  }
  if (off) {
    Audio_KeepLengthsWhileOff(std::move(lengths));
    return false;
  }
  return !r.Failed();
}

bool AGRP_Load(const AudioChunkView& chunk, std::string& error) {
  if (Audio_IsDisabled()) return false;
  Reader r(chunk, error);
  uint32_t n = r.Table("AGRP record count");
  for (uint32_t i = 0; i < n && !r.Failed(); ++i) {
    uint32_t at = r.Entry(i);
    // A record of offset 0 still takes its index: the groups after it keep theirs.
    const char* name = at ? r.Text(r.FileU32(at, "group name")) : nullptr;
    if (!r.Failed()) ZQAL_AddGroup(name);
  }
  return !r.Failed();
}

bool AUDO_Load(const AudioChunkView& chunk, int32_t group, std::string& error) {
  if (Audio_IsDisabled()) return false;
  Reader r(chunk, error);
  return GiveEntries(r, group);
}

bool Audio_LoadGroupImage(int32_t group, std::vector<uint8_t>&& image, const char* name) {
  const size_t size = image.size();
  uint32_t chunkSize = 0;
  if (size >= Audo::kFileChunkData) std::memcpy(&chunkSize, image.data() + Audo::kFileChunkSize, 4);
  if (size < Audo::kFileChunkData + 4 || std::memcmp(image.data() + Audo::kFileChunkTag, "AUDO", 4) != 0 ||
      chunkSize == 0 || chunkSize > size - Audo::kFileChunkData) {
    std::printf("Format error loading %s\n", name);
    return false;
  }
  // Checked before the entries are given out: a refused load must leave no pointer into it.
  if (!ZQAL_GroupCanLoad(group)) return false;
  std::string error;
  const size_t end = Audo::kFileChunkData + size_t(chunkSize);
  AudioChunkView view{image.data(), size, Audo::kFileChunkData, end};
  Reader r(view, error);
  if (!GiveEntries(r, group)) {
    // Nothing may keep pointing into an image that is about to go.
    std::string ignore;
    Reader clear(view, ignore);
    uint32_t n = clear.Table("");
    for (uint32_t i = 0; i < n && !clear.Failed(); ++i) ZQAL_SetSoundData(group, int32_t(i), nullptr);
    std::printf("Format error loading %s: %s\n", name, error.c_str());
    return false;
  }
  return ZQAL_GroupStartLoad(group, std::move(image));
}
