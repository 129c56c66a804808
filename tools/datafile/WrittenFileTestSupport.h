#pragma once
// Test-side view of a written data file: bounds-checked little-endian reads and the chunk walk.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/FormWriter.h"

struct TestFile {
  std::vector<uint8_t> bytes;
  struct Chunk {
    uint32_t tag;
    size_t data;  // file offset of the data
    uint32_t size;
  };
  std::vector<Chunk> chunks;

  explicit TestFile(std::vector<uint8_t> b) : bytes(std::move(b)) {
    size_t at = DataFile::kFormHeaderSize;
    while (at + DataFile::kChunkHeaderSize <= bytes.size()) {
      Chunk c{U32(at), at + DataFile::kChunkHeaderSize, U32(at + 4)};
      chunks.push_back(c);
      at = c.data + c.size;
    }
    EXPECT_EQ(at, bytes.size()) << "chunks do not end with the file";
  }

  uint32_t U32(size_t at) const {
    if (at + 4 > bytes.size()) {
      ADD_FAILURE() << "read at " << at << " outside the file";
      return 0;
    }
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  }
  int32_t I32(size_t at) const { return int32_t(U32(at)); }
  uint64_t U64(size_t at) const { return U32(at) | uint64_t(U32(at + 4)) << 32; }
  float F32(size_t at) const {
    uint32_t bits = U32(at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  // A string reference: the NUL-terminated text, checked against the length word before it.
  std::string Str(size_t offset) const {
    if (offset < 4 || offset >= bytes.size()) {
      ADD_FAILURE() << "string offset " << offset << " outside the file";
      return {};
    }
    std::string s;
    for (size_t i = offset; i < bytes.size() && bytes[i]; ++i) s += char(bytes[i]);
    EXPECT_EQ(U32(offset - 4), s.size()) << "length word of \"" << s << "\"";
    return s;
  }
  // String named by the word at `at`.
  std::string StrAt(size_t at) const { return Str(U32(at)); }

  const Chunk& Find(uint32_t tag) const {
    for (const Chunk& c : chunks)
      if (c.tag == tag) return c;
    ADD_FAILURE() << "no chunk " << DataFile::DataFile_TagText(tag);
    static const Chunk none{0, 0, 0};
    return none;
  }
  size_t Data(uint32_t tag) const { return Find(tag).data; }
  // Offset stored in slot i of a "count, offsets" table at `at`.
  size_t Entry(size_t at, size_t i) const {
    EXPECT_LT(i, U32(at));
    return U32(at + 4 + 4 * i);
  }
};
