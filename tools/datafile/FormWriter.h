#pragma once
// Building blocks of a game data file: little-endian bytes, the string pool that becomes STRG,
// chunks whose offsets are resolved once the whole file is laid out, and the FORM container.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace DataFile {

// Everything the writer refuses (bad references, sizes out of range) is reported with this.
class CWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CByteWriter {
 public:
  void U8(uint8_t v) { m_bytes.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void I32(int32_t v) { U32(uint32_t(v)); }
  void U64(uint64_t v);
  void F32(float v);
  void Bytes(const void* data, size_t size);
  void Zeros(size_t count) { m_bytes.resize(m_bytes.size() + count, 0); }
  void Align(size_t alignment);
  void PatchU32(size_t at, uint32_t v);

  size_t Size() const { return m_bytes.size(); }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

// Texts of the STRG chunk. Equal texts share one entry; the index is the entry's position in the
// string table (what byte code's string operands refer to).
class CStringPool {
 public:
  uint32_t Add(std::string_view text);
  size_t Count() const { return m_texts.size(); }
  const std::string& Text(uint32_t index) const { return m_texts.at(index); }

 private:
  std::vector<std::string> m_texts;
  std::unordered_map<std::string, uint32_t> m_index;
};

class CChunk;

// One chunk's data. Offsets to places in this or another chunk, and references to strings, are
// written as placeholders and filled in by CFormWriter::Finish.
class CChunk : public CByteWriter {
 public:
  CChunk(uint32_t tag, CStringPool* strings) : m_tag(tag), m_strings(strings) {}
  uint32_t Tag() const { return m_tag; }

  // Reference to the first character of a pooled text.
  void StringRef(std::string_view text);
  void PatchStringRef(size_t at, std::string_view text);
  // Offset of position `pos` of this chunk's data / of `target`'s data.
  void OffsetRef(size_t pos) { OffsetRef(*this, pos); }
  void OffsetRef(const CChunk& target, size_t pos);
  // Same, for a placeholder already written at `at` (forward references such as offset tables).
  void PatchOffset(size_t at, size_t pos) { PatchOffset(at, *this, pos); }
  void PatchOffset(size_t at, const CChunk& target, size_t pos);
  // A table of `count` zero placeholders; returns the position of the first.
  size_t Table(size_t count);

 private:
  friend class CFormWriter;
  enum class RefKind { Offset, String };
  struct Fixup {
    size_t at;
    RefKind kind;
    const CChunk* target;
    size_t pos;  // data position in target, or string index
  };
  uint32_t m_tag;
  CStringPool* m_strings;
  std::vector<Fixup> m_fixups;
  size_t m_fileOffset = 0;  // of the data, set by Finish
};

// The FORM file: chunks in the order they were added, STRG filled from the pool at the end.
class CFormWriter {
 public:
  CFormWriter();
  ~CFormWriter();
  CFormWriter(const CFormWriter&) = delete;
  CFormWriter& operator=(const CFormWriter&) = delete;

  CStringPool& Strings() { return m_strings; }
  // The returned chunk stays valid for the writer's lifetime. A STRG chunk is left empty by the
  // caller; Finish writes the pool into it.
  CChunk& AddChunk(uint32_t tag);
  CChunk* Find(uint32_t tag);
  // Lays the chunks out, resolves every reference and returns the file (once).
  std::vector<uint8_t> Finish();

 private:
  void FillStrings(CChunk& strg, std::vector<size_t>& textPos);

  CStringPool m_strings;
  std::vector<std::unique_ptr<CChunk>> m_chunks;
  bool m_finished = false;
};

// Tag to its four letters, for messages.
std::string DataFile_TagText(uint32_t tag);

}  // namespace DataFile
