/*
 * Reads little-endian values, records and texts out of one chunk of a loaded file, with a bounds
 * check before the bytes are touched. Positions count from the start of the reader, while offsets
 * stored in the file count from the start of the file; At and Text turn the latter into a reader
 * or a pointer. Readers made from one another share a context, and with it one error text: after
 * the first failure further reads give 0 or null, so callers may read several fields and check
 * once.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "datafile/Format.h"
#include "runner/datafile/DataFile.h"

std::string Chunk_TagText(uint32_t tag) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    char c = char(tag >> (8 * i));
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

CChunkReader::CChunkReader(ChunkContext* context, size_t begin, size_t end)
    : m_context(context), m_begin(begin), m_end(end) {}

// Keeps the first failure, since later ones tend to follow from it. The result is false in either
// case, so a caller can return it directly.
bool CChunkReader::Fail(size_t pos, const char* fmt, ...) {
  if (!m_context->error->empty()) return false;
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  char head[64];
  std::snprintf(head, sizeof head, "%s at offset %zu: ", Chunk_TagText(Tag()).c_str(),
                m_begin + pos);
  *m_context->error = std::string(head) + text;
  return false;
}

bool CChunkReader::Need(size_t pos, size_t width) {
  if (Failed()) return false;
  // Subtracts instead of adding pos and width, whose sum could wrap. With 10 bytes, position 8 and
  // width 4, 4 > 2 fails.
  if (pos > Size() || width > Size() - pos)
    return Fail(pos, "reading %zu bytes runs past the end of the chunk (%zu bytes from %zu)", width,
                Size(), m_begin);
  return true;
}

uint8_t CChunkReader::U8(size_t pos) { return Need(pos, 1) ? m_context->file[m_begin + pos] : 0; }

uint16_t CChunkReader::U16(size_t pos) {
  if (!Need(pos, 2)) return 0;
  const uint8_t* p = m_context->file + m_begin + pos;
  return uint16_t(p[0] | p[1] << 8);
}

uint32_t CChunkReader::U32(size_t pos) {
  if (!Need(pos, 4)) return 0;
  const uint8_t* p = m_context->file + m_begin + pos;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t CChunkReader::FileU32(size_t fileOffset) {
  if (Failed()) return 0;
  if (fileOffset > m_context->fileSize || m_context->fileSize - fileOffset < 4) {
    Fail(0, "file offset %zu lies outside the file", fileOffset);
    return 0;
  }
  const uint8_t* p = m_context->file + fileOffset;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t CChunkReader::U64(size_t pos) {
  if (!Need(pos, 8)) return 0;
  return U32(pos) | uint64_t(U32(pos + 4)) << 32;
}

float CChunkReader::F32(size_t pos) {
  uint32_t bits = U32(pos);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Points into the loaded image itself, so writing through it changes the file in memory.
uint8_t* CChunkReader::Bytes(size_t pos, size_t length) {
  if (!Need(pos, length)) return nullptr;
  return m_context->file + m_begin + pos;
}

// Divides the room left instead of multiplying count by width, so a huge count cannot overflow. A
// width of 0 lets any count pass.
bool CChunkReader::Fits(size_t pos, uint64_t count, size_t width) {
  if (Failed()) return false;
  if (pos > Size() || (width && count > (Size() - pos) / width))
    return Fail(pos, "%llu entries of %zu bytes do not fit in the chunk",
                static_cast<unsigned long long>(count), width);
  return true;
}

// The new reader runs to the end of the chunk, not of the record. On failure it is empty and sits
// at the chunk's end.
CChunkReader CChunkReader::At(uint32_t offset) {
  size_t at = offset;
  if (!Failed() && (at < m_context->begin || at > m_context->end)) {
    Fail(0, "offset %u points outside the chunk (%zu to %zu)", offset, m_context->begin,
         m_context->end);
  }
  if (Failed()) return CChunkReader(m_context, m_context->end, m_context->end);
  return CChunkReader(m_context, at, m_context->end);
}

const char* CChunkReader::Text(uint32_t offset) {
  // Offset 0 means no text and is not an error.
  if (offset == 0 || Failed()) return nullptr;
  const ChunkInfo* strg = m_context->strings;
  size_t at = offset;
  if (!strg) {
    Fail(0, "text offset %u with no STRG chunk in the file", offset);
    return nullptr;
  }
  const size_t begin = strg->offset, end = strg->offset + strg->size;
  if (at < begin + DataFile::Strg::kEntryTextOffset || at >= end) {
    Fail(0, "text offset %u lies outside the STRG chunk", offset);
    return nullptr;
  }
  const uint8_t* f = m_context->file;
  size_t lengthAt = at - 4;
  uint32_t length = uint32_t(f[lengthAt]) | uint32_t(f[lengthAt + 1]) << 8 |
                    uint32_t(f[lengthAt + 2]) << 16 | uint32_t(f[lengthAt + 3]) << 24;
  // The length word sits just before the text. The length must be less than the room left, so that
  // the terminating zero is tested inside the chunk.
  if (length >= end - at || f[at + length] != 0) {
    Fail(0, "text at offset %u does not end within the STRG chunk", offset);
    return nullptr;
  }
  return reinterpret_cast<const char*>(f + at);
}
