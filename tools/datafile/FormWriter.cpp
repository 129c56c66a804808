/*
 * Builds the file in two stages: chunks collect bytes with zeros where a reference belongs, and
 * CFormWriter::Finish puts the real positions in. Each placeholder leaves a Fixup naming its
 * target by chunk and position or by string index, since file positions depend on the sizes of the
 * chunks before. Finish fills STRG first, then settles where each chunk lies, patches the
 * references and joins the chunks behind the FORM header.
 */
#include "datafile/FormWriter.h"

#include <cstring>
#include <limits>

#include "datafile/Format.h"

namespace DataFile {

void CByteWriter::U16(uint16_t v) {
  U8(uint8_t(v));
  U8(uint8_t(v >> 8));
}

void CByteWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i)));
}

void CByteWriter::U64(uint64_t v) {
  U32(uint32_t(v));
  U32(uint32_t(v >> 32));
}

void CByteWriter::F32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  U32(bits);
}

void CByteWriter::Bytes(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  m_bytes.insert(m_bytes.end(), p, p + size);
}

void CByteWriter::Align(size_t alignment) {
  while (m_bytes.size() % alignment != 0) m_bytes.push_back(0);
}

void CByteWriter::PatchU32(size_t at, uint32_t v) {
  // Compares the room left rather than at + 4, which could wrap around for a huge position.
  if (at > m_bytes.size() || m_bytes.size() - at < 4)
    throw CWriteError("patch at " + std::to_string(at) + " lies outside the data");
  for (int i = 0; i < 4; ++i) m_bytes[at + i] = uint8_t(v >> (8 * i));
}

uint32_t CStringPool::Add(std::string_view text) {
  if (text.find('\0') != std::string_view::npos)
    throw CWriteError("a string of the data file cannot hold a NUL character");
  std::string key(text);
  auto it = m_index.find(key);
  if (it != m_index.end()) return it->second;
  uint32_t index = uint32_t(m_texts.size());
  m_texts.push_back(key);
  m_index.emplace(std::move(key), index);
  return index;
}

void CChunk::StringRef(std::string_view text) {
  uint32_t index = m_strings->Add(text);
  // Size() is taken before U32 writes the placeholder, so it is the placeholder's own position.
  m_fixups.push_back({Size(), RefKind::String, nullptr, index});
  U32(0);
}

void CChunk::PatchStringRef(size_t at, std::string_view text) {
  // Throws if the four bytes are not there, before a fixup is recorded.
  PatchU32(at, 0);
  m_fixups.push_back({at, RefKind::String, nullptr, m_strings->Add(text)});
}

void CChunk::OffsetRef(const CChunk& target, size_t pos) {
  m_fixups.push_back({Size(), RefKind::Offset, &target, pos});
  U32(0);
}

void CChunk::PatchOffset(size_t at, const CChunk& target, size_t pos) {
  PatchU32(at, 0);  // checks that the placeholder exists
  m_fixups.push_back({at, RefKind::Offset, &target, pos});
}

size_t CChunk::Table(size_t count) {
  size_t at = Size();
  Zeros(4 * count);
  return at;
}

CFormWriter::CFormWriter() = default;
CFormWriter::~CFormWriter() = default;

CChunk& CFormWriter::AddChunk(uint32_t tag) {
  // Chunks sit behind pointers, so growing the vector moves none of them; callers and fixups hold
  // their addresses.
  m_chunks.push_back(std::make_unique<CChunk>(tag, &m_strings));
  return *m_chunks.back();
}

CChunk* CFormWriter::Find(uint32_t tag) {
  for (auto& c : m_chunks)
    if (c->Tag() == tag) return c.get();
  return nullptr;
}

// Table entries point at the length word, while textPos keeps where the characters start, which
// string references need. For "ab" and "c" the count and table take 12 bytes, the entries start at
// 12 and 20, and the texts at 16 and 24.
void CFormWriter::FillStrings(CChunk& strg, std::vector<size_t>& textPos) {
  if (strg.Size() != 0) throw CWriteError("the STRG chunk is filled from the string pool only");
  size_t count = m_strings.Count();
  strg.U32(uint32_t(count));
  size_t table = strg.Table(count);
  textPos.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const std::string& text = m_strings.Text(uint32_t(i));
    strg.Align(4);  // keeps every length word aligned
    strg.PatchOffset(table + 4 * i, strg.Size());
    strg.U32(uint32_t(text.size()));
    textPos[i] = strg.Size();
    strg.Bytes(text.data(), text.size());
    strg.U8(0);
  }
}

std::vector<uint8_t> CFormWriter::Finish() {
  if (m_finished) throw CWriteError("the data file was already finished");
  // Set before the steps that can fail, so a Finish that throws cannot be run again on
  // half-patched chunks.
  m_finished = true;
  CChunk* strg = Find(Tag::STRG);
  std::vector<size_t> textPos;
  if (strg)
    FillStrings(*strg, textPos);
  else if (m_strings.Count() != 0)
    throw CWriteError("strings are referenced but the file has no STRG chunk");

  // Layout: every chunk's data padded to kChunkAlign.
  size_t offset = kFormHeaderSize;
  for (auto& c : m_chunks) {
    // Padding goes at the end, so positions already recorded stay right, and it counts in the
    // chunk's size.
    c->Align(kChunkAlign);
    c->m_fileOffset = offset + kChunkHeaderSize;
    offset = c->m_fileOffset + c->Size();
  }
  // Checked before patching, where positions are cut to 32 bits.
  if (offset > std::numeric_limits<uint32_t>::max())
    throw CWriteError("the data file would exceed 4 GiB");

  for (auto& c : m_chunks) {
    for (const CChunk::Fixup& f : c->m_fixups) {
      size_t target;
      if (f.kind == CChunk::RefKind::String) {
        target = strg->m_fileOffset + textPos.at(f.pos);
      } else {
        // The target is looked up by address before its size is read, as it may belong to another
        // writer. A position equal to the size, one past the last byte, is accepted.
        bool owned = false;
        for (auto& o : m_chunks) owned = owned || o.get() == f.target;
        if (!owned || f.pos > f.target->Size())
          throw CWriteError("a reference in " + DataFile_TagText(c->Tag()) +
                            " points outside the data file");
        target = f.target->m_fileOffset + f.pos;
      }
      c->PatchU32(f.at, uint32_t(target));
    }
  }

  CByteWriter file;
  file.U32(Tag::FORM);
  file.U32(uint32_t(offset - kFormHeaderSize));
  for (auto& c : m_chunks) {
    file.U32(c->Tag());
    file.U32(uint32_t(c->Size()));
    file.Bytes(c->Bytes().data(), c->Size());
  }
  return file.Bytes();
}

// Takes the lowest byte first, the order in which U32 writes the tag.
std::string DataFile_TagText(uint32_t tag) {
  std::string text;
  for (int i = 0; i < 4; ++i) text += char(tag >> (8 * i));
  return text;
}

}  // namespace DataFile
