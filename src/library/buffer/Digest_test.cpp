/*
 * Checks the digest functions against known results and against each other. Two helpers run a
 * whole string through the start, feed and finish calls and turn the digest into lower-case hex,
 * which the tests compare with fixed vectors and with contexts fed piece by piece. Other tests pin
 * the state a SHA-1 context keeps after its result is taken, and the CRC register for empty,
 * negative and null input. The CRC test builds its table before the first calculation.
 */
#include "library/buffer/Digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Md5Hex(const std::string& s) {
  MD5Context c;
  MD5Init(&c);
  MD5Update(&c, reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size()));
  MD5Final(&c);
  char out[33];
  // Each call writes two digits and a zero byte that the next call overwrites; the last zero lands
  // in out[32], hence 33 characters.
  for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", c.digest[i]);
  return out;
}

std::string Sha1Hex(const std::string& s) {
  SHA1Context c;
  SHA1Reset(&c);
  SHA1Input(&c, reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size()));
  // This word cannot equal a 40-digit digest, so a failed context shows up as a mismatch in the
  // caller.
  if (!SHA1Result(&c)) return "corrupted";
  char out[41];
  for (int i = 0; i < 5; ++i) std::snprintf(out + 8 * i, 9, "%08x", c.intermediateHash[i]);
  return out;
}

struct Vector {
  std::string input, md5, sha1;
};

TEST(Digest, PublishedVectors) {
  const std::string million(1000000, 'a');
  // The lengths probe the 64-byte block: 56 bytes leave no room for the length field and need a
  // second block, 80 bytes cross a boundary, and the million bytes are exactly 15625 blocks.
  const Vector cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
      {million, "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Vector& v : cases) {
    EXPECT_EQ(Md5Hex(v.input), v.md5) << v.input.substr(0, 20);
    EXPECT_EQ(Sha1Hex(v.input), v.sha1) << v.input.substr(0, 20);
  }
}

TEST(Digest, ChunkByChunkEqualsWhole) {
  const std::string text = "The quick brown fox jumps over the lazy dog, again and again and again.";
  MD5Context m;
  MD5Init(&m);
  SHA1Context s;
  SHA1Reset(&s);
  // The text has 71 bytes, so ten pieces of 7 and one of 1 are fed; the tenth covers bytes 63 to
  // 69 and straddles the block boundary.
  for (size_t i = 0; i < text.size(); i += 7) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(7, text.size() - i));
    MD5Update(&m, reinterpret_cast<const uint8_t*>(text.data() + i), n);
    SHA1Input(&s, reinterpret_cast<const uint8_t*>(text.data() + i), n);
  }
  MD5Final(&m);
  ASSERT_TRUE(SHA1Result(&s));
  char md5[33], sha[41];
  for (int i = 0; i < 16; ++i) std::snprintf(md5 + 2 * i, 3, "%02x", m.digest[i]);
  for (int i = 0; i < 5; ++i) std::snprintf(sha + 8 * i, 9, "%08x", s.intermediateHash[i]);
  EXPECT_EQ(md5, Md5Hex(text));
  EXPECT_EQ(sha, Sha1Hex(text));
}

TEST(Digest, Sha1InputAfterResultCorrupts) {
  SHA1Context c;
  SHA1Reset(&c);
  SHA1Input(&c, reinterpret_cast<const uint8_t*>("abc"), 3);
  ASSERT_TRUE(SHA1Result(&c));
  uint32_t words[5];
  std::memcpy(words, c.intermediateHash, sizeof words);
  EXPECT_TRUE(SHA1Result(&c));  // second call: no change
  // Input after the result marks the context as corrupted but must leave the five finished words
  // as they were.
  SHA1Input(&c, reinterpret_cast<const uint8_t*>("x"), 1);
  EXPECT_FALSE(SHA1Result(&c));
  EXPECT_EQ(0, std::memcmp(words, c.intermediateHash, sizeof words));
  SHA1Input(&c, nullptr, 0);  // a zero length does nothing, even now
  SHA1Reset(&c);
  EXPECT_TRUE(SHA1Result(&c));
}

TEST(Digest, Crc32WithoutFinalInversion) {
  CRC32_InitTable();
  EXPECT_EQ(CRC32_Calc("123456789", 9), 873187033u);
  EXPECT_EQ(CRC32_Calc("123456789", 9), ~0xCBF43926u);
  EXPECT_EQ(CRC32_Calc("abc", 3), 3403398717u);
  EXPECT_EQ(CRC32_Calc("abc", 0), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_Calc("abc", -5), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_CalcString("abc"), 3403398717u);
  EXPECT_EQ(CRC32_CalcString(""), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_CalcString(nullptr), 0xFFFFFFFFu);
  // Because the register is not inverted at the end, it can be passed straight back in to go on
  // with the next byte.
  EXPECT_EQ(CRC32_Update(CRC32_Calc("ab", 2), "c", 1), 3403398717u);
}

}  // namespace
