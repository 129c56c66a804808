/*
 * Checks the stream through its public functions and its fields: byte order and hexadecimal form,
 * length-prefixed strings, short input, and inflation of a block made with zlib's compress. Tests
 * write or load bytes, seek back to 0 and read them again, since both directions share one
 * position. Texts handed out by the stream are freed with MemFree, and inflated streams with
 * Stream_Delete.
 */
#include "library/buffer/Stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/memory/MemoryManager.h"

namespace {

std::string Hex(CStream* s) {
  char* text = nullptr;
  Stream_WriteHexText(s, &text);
  // Copied into a std::string so the memory-manager text can be freed before returning; null
  // becomes an empty string.
  std::string out = text ? text : "";
  MemFree(text);
  return out;
}

TEST(Stream, ValuesAreLittleEndianAndHexIsUpperCase) {
  StreamScope s;
  Stream_WriteInt32(s.Get(), 1);
  Stream_WriteInt64(s.Get(), 2);
  EXPECT_EQ(s.Get()->m_position, 12);
  EXPECT_EQ(Hex(s.Get()), "010000000200000000000000");
  Stream_Seek(s.Get(), 0, 0);
  EXPECT_EQ(Stream_ReadInt32(s.Get()), 1);
  EXPECT_EQ(Stream_ReadInt64(s.Get()), 2);
  // Both writes grew the buffer to exactly 12 bytes, so this lands on 8.
  EXPECT_EQ(Stream_Seek(s.Get(), -4, 2), s.Get()->m_size - 4);
}

TEST(Stream, HexTextStopsAtTheFirstNonDigitPair) {
  StreamScope s;
  Stream_ReadHexText(s.Get(), "0aFfzz12");
  ASSERT_EQ(s.Get()->m_size, 2);
  EXPECT_EQ(s.Get()->m_pData[0], 0x0A);
  EXPECT_EQ(s.Get()->m_pData[1], 0xFF);
  Stream_ReadHexText(s.Get(), "");
  // An empty text is ignored and the two earlier bytes stay.
  EXPECT_EQ(s.Get()->m_size, 2);
  Stream_ReadHexText(s.Get(), "ABC");  // an odd digit is not a pair
  EXPECT_EQ(s.Get()->m_size, 1);
}

TEST(Stream, StringsAndShortReads) {
  StreamScope s;
  Stream_WriteString(s.Get(), "hello");
  Stream_WriteString(s.Get(), "");
  Stream_Seek(s.Get(), 0, 0);
  char* text = nullptr;
  Stream_ReadString(s.Get(), &text);
  EXPECT_STREQ(text, "hello");
  MemFree(text);
  Stream_ReadString(s.Get(), &text);
  // The empty string was stored as count 0, which reads back as null.
  EXPECT_EQ(text, nullptr);
  // A count larger than what is left gives only what is there.
  StreamScope t;
  // The first four bytes are the count 0x7FFFFFFF, and only "A" and "B" follow.
  Stream_ReadHexText(t.Get(), "FFFFFF7F4142");
  Stream_ReadString(t.Get(), &text);
  EXPECT_STREQ(text, "AB");
  MemFree(text);
  StreamScope u;
  Stream_ReadHexText(u.Get(), "0102");
  EXPECT_EQ(Stream_ReadInt32(u.Get()), 0);
  // Two bytes cannot fill an int32, so nothing is consumed.
  EXPECT_EQ(u.Get()->m_position, 0);
}

TEST(Stream, DecompressesALengthPrefixedBlock) {
  const std::string plain(40000, 'q');
  uLongf packedSize = compressBound(plain.size());
  std::vector<uint8_t> packed(packedSize);
  ASSERT_EQ(compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(plain.data()), plain.size()), Z_OK);
  StreamScope s;
  Stream_WriteInt32(s.Get(), static_cast<int32_t>(packedSize));
  Stream_Write(s.Get(), packed.data(), static_cast<int64_t>(packedSize));
  // A marker behind the block: reading it back later shows that exactly the stated length was
  // consumed.
  Stream_WriteInt32(s.Get(), 77);
  Stream_Seek(s.Get(), 0, 0);
  CStream* out = ZDecompressStream(s.Get());
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->m_position, 0);
  // Compares 40000 bytes and not m_size, which has grown from 16384 through 32768 to 65536 by
  // then.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out->m_pData), 40000), plain);
  Stream_Delete(out);
  EXPECT_EQ(Stream_ReadInt32(s.Get()), 77);

  Stream_Seek(s.Get(), 8, 0);
  s.Get()->m_pData[8] ^= 0xFF;  // corrupt the block
  s.Get()->m_pData[9] ^= 0xFF;
  Stream_Seek(s.Get(), 0, 0);
  EXPECT_EQ(ZDecompressStream(s.Get()), nullptr);
}

}  // namespace
