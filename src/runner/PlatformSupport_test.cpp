/*
 * Checks the platform services together with the Base64 and hash functions their header brings in,
 * mostly through tables of inputs and expected results. Texts allocated by the memory manager go
 * through Take, which copies and frees them. Tests that expect or rule out error reports use a
 * fixture that routes the runtime's reports into a shared list. Buffers are filled with 'x'
 * beforehand, so a byte written out of place shows up.
 */
#include "runner/PlatformSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/memory/MemoryManager.h"
#include "runtime/RuntimeHooks.h"
#include "script/RuntimeError.h"

namespace PlatformSupport_test {

namespace {
// Takes ownership of a text handed out by the memory manager.
std::string Take(char* text) {
  // A fatal assertion cannot be used in a function that returns a value, so a null is recorded as
  // a failure and a marker text is returned.
  EXPECT_NE(text, nullptr);
  if (!text) return "<null>";
  std::string s(text);
  MemFree(text);
  return s;
}

// The reporter is a plain function pointer and can carry no state, so the reports are collected at
// file level.
std::vector<std::string> g_errors;
void CaptureError(const char* text) { g_errors.emplace_back(text); }

class PlatformBase64Errors : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from an empty list, which makes the exact counts below valid.
    g_errors.clear();
    Runtime_SetErrorReporter(CaptureError);  // Base64 lives below the script module
  }
  // The reporter is taken off again, so later tests do not add to this list.
  void TearDown() override { Runtime_SetErrorReporter(nullptr); }
};
}  // namespace

TEST(PlatformEnv, PresentAbsentAndEmpty) {
  // The two bytes C3 A9 are one UTF-8 character; they must come back unchanged.
  ASSERT_EQ(setenv("KF_TEST_ENV_VALUE", "caf\xC3\xA9 = 1", 1), 0);
  EXPECT_EQ(Take(Env_GetUtf8("KF_TEST_ENV_VALUE")), "caf\xC3\xA9 = 1");
  ASSERT_EQ(setenv("KF_TEST_ENV_EMPTY", "", 1), 0);
  // A variable that is set but empty gives an empty text, while an absent one gives null.
  EXPECT_EQ(Take(Env_GetUtf8("KF_TEST_ENV_EMPTY")), "");
  // Removed first, in case the environment the tests were started in has it.
  unsetenv("KF_TEST_ENV_ABSENT");
  EXPECT_EQ(Env_GetUtf8("KF_TEST_ENV_ABSENT"), nullptr);
  EXPECT_EQ(Env_GetUtf8(""), nullptr);
  EXPECT_EQ(Env_GetUtf8(nullptr), nullptr);
  unsetenv("KF_TEST_ENV_VALUE");
  unsetenv("KF_TEST_ENV_EMPTY");
}

TEST(PlatformPath, ExecutablePathIsAbsoluteCachedAndNamesThisProgram) {
  const char* path = Runner_GetExecutablePath();
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path[0], '/');
  // Pointers are compared here, not texts: the second call must return the same storage.
  EXPECT_EQ(Runner_GetExecutablePath(), path);  // computed once
  // This ties the test to the name of the test program; renaming that program means changing this
  // text.
  EXPECT_NE(std::string(path).find("kf_runner_tests"), std::string::npos) << path;
  EXPECT_EQ(std::strchr(path, '\\'), nullptr);
}

TEST(PlatformPath, GetDirectory) {
  struct Case {
    const char* path;
    bool withSeparator;
    const char* expected;
  } cases[] = {
      {"C:\\games\\data.win", false, "C:\\games"},
      {"C:\\games\\data.win", true, "C:\\games\\"},
      {"/home/me/game/data.win", false, "/home/me/game"},
      {"/home/me/game/data.win", true, "/home/me/game/"},
      {"a/b\\c.txt", false, "a/b"},   // the last separator of either kind
      {"a\\b/c.txt", true, "a\\b/"},
      {"data.win", false, ""},
      {"data.win", true, ""},
      {"/data.win", false, ""},       // nothing before the separator
      {"/data.win", true, "/"},
      {"dir/", false, "dir"},
      {"", true, ""},
  };
  // The same path appears with and without the separator, since the flag changes the length by one
  // only when a separator was found.
  for (const Case& c : cases) {
    EXPECT_EQ(Take(Path_GetDirectory(c.path, c.withSeparator)), c.expected)
        << c.path << " with separator " << c.withSeparator;
  }
  // A null path gives an allocated empty text, not null, so callers can free the result in the
  // same way.
  EXPECT_EQ(Take(Path_GetDirectory(nullptr, true)), "");
}

// The table covers both ends of the range. For 0x80000001, taking one off and filling the lower
// bits gives 0xFFFFFFFF, and adding one wraps to 0; 0x80000000 is the largest input that still has
// an answer.
TEST(PlatformMath, NextPowerOfTwo) {
  struct Case {
    uint32_t in, out;
  } cases[] = {{0, 0},    {1, 1},       {2, 2},       {3, 4},           {5, 8},          {8, 8},
               {9, 16},   {1000, 1024}, {4095, 4096}, {4096, 4096},     {4097, 8192},
               {0x40000001u, 0x80000000u},            {0x80000000u, 0x80000000u}, {0x80000001u, 0}};
  for (const Case& c : cases) EXPECT_EQ(NextPowerOfTwo(c.in), c.out) << c.in;
}

TEST(PlatformHash, Murmur3KnownVectors) {
  struct Case {
    // A std::string carries its own length, so the input of four zero bytes is hashed as four
    // bytes and not as an empty text.
    std::string bytes;
    uint32_t seed, hash;
  } cases[] = {
      {"", 0, 0},
      {"", 1, 0x514E28B7},
      {"", 0xFFFFFFFF, 0x81F16F39},
      {std::string(4, '\0'), 0, 0x2362F9DE},
      {"\xFF\xFF\xFF\xFF", 0, 0x76293B50},
      {"\x21\x43\x65\x87", 0, 0xF55B516B},  // one whole block
      {"\x21\x43\x65", 0, 0x7E4A8634},      // tails of 3, 2 and 1 bytes
      {"\x21\x43", 0, 0xA0F7B07A},
      {"\x21", 0, 0x72661CF4},
      {"a", 0x9747B28C, 0x7FA09EA6},
      {"aaaa", 0x9747B28C, 0x5A97808A},
      {"abcd", 0x9747B28C, 0xF0478627},
      {"hello", 0, 0x248BFA47},
      {"Hello, world!", 0x9747B28C, 0x24884CBA},
      {"The quick brown fox jumps over the lazy dog", 0, 0x2E4FF723},
      {"The quick brown fox jumps over the lazy dog", 0x9747B28C, 0x2FA826CD},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Hash_Murmur3(c.bytes.data(), c.bytes.size(), c.seed), c.hash) << '"' << c.bytes << "\" seed " << c.seed;
  // A null pointer is accepted with length 0 and hashes like the empty text with the same seed.
  EXPECT_EQ(Hash_Murmur3(nullptr, 0, 1), 0x514E28B7u);
}

TEST_F(PlatformBase64Errors, Base64EncodeTable) {
  // The inputs run from 0 to 6 bytes, so every remainder of a division by 3 occurs, giving no, two
  // or one "=" at the end. The last row splits into the 6-bit values 62, 63, 62, 63, which are the
  // two signs of the alphabet.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF\xBF", "+/+/"}};
  for (const Case& c : cases) {
    char buffer[32];
    // With the buffer full of 'x', the comparison as text holds only if the encoder wrote its own
    // terminator.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_TRUE(Base64_Encode(c.in, std::strlen(c.in), buffer, sizeof buffer)) << c.in;
    EXPECT_STREQ(buffer, c.out);
  }
  // Exactly the text and its terminator fit.
  char exact[9];
  // Six bytes make two groups of four characters, and the terminator makes 9.
  EXPECT_TRUE(Base64_Encode("foobar", 6, exact, sizeof exact));
  EXPECT_STREQ(exact, "Zm9vYmFy");
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(PlatformBase64Errors, Base64EncodeTooSmallBufferReportsAndStaysInside) {
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  // "foobar" needs 8 characters and the terminator; offer 8.
  EXPECT_FALSE(Base64_Encode("foobar", 6, buffer, 8));
  // Fatal, because the next check reads the first entry.
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_EQ(g_errors[0],
            "base64_encode:: error too small a buffer passed in to base64_encode, encoded size 9, buffer size 8\n");
  // A refused call leaves an empty text behind, and nothing beyond the offered 8 bytes is touched.
  EXPECT_EQ(buffer[0], '\0');
  for (int i = 8; i < 16; ++i) EXPECT_EQ(buffer[i], 'x') << i;

  EXPECT_FALSE(Base64_Encode("f", 1, buffer, 0));
  EXPECT_FALSE(Base64_Encode("f", 1, nullptr, 10));
  // A size of zero and a null buffer are refused with one report each, which makes three with the
  // first.
  EXPECT_EQ(g_errors.size(), 3u);
  // The refused calls on this buffer changed no more than its first byte.
  EXPECT_EQ(buffer[1], 'x');
}

TEST(PlatformBase64, DecodeStopsAndPads) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"Zm9vYmFy", "foobar"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYg", "foob"},         // no "=": the last group's whole bytes
      {"Zm9vYmE", "fooba"},
      {"Zm9vY", "foo"},           // a lone character holds no whole byte
      {"Zm9v YmFy", "foo"},       // stops at the space
      {"Zm=9vYmFy", "f"},         // stops at the first "="
      {"Zm9v\nYmFy", "foo"},
      {"+/+/", "\xFB\xFF\xBF"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    const int n = Base64_Decode(c.text, buffer, sizeof buffer, false);
    // The text is built from the returned count, as the decoder was told not to terminate it.
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), c.bytes) << c.text;
    EXPECT_EQ(buffer[n], 'x') << c.text;  // no terminator unless asked
    // The size function must stop at the same characters as the decoder, since callers can use it
    // to size the buffer.
    EXPECT_EQ(Base64_DecodedSize(c.text), static_cast<int>(c.bytes.size())) << c.text;
  }
  EXPECT_EQ(Base64_DecodedSize(nullptr), 0);
}

// The same 6-byte text is decoded into smaller and smaller buffers. With termination on, the
// terminator takes one of the offered bytes: size 6 leaves room for "fooba" and size 4 for "foo".
TEST(PlatformBase64, DecodeNeverWritesPastTheBuffer) {
  struct Case {
    int size;
    bool terminate;
    std::string expected;  // bytes written inside the offered size
  } cases[] = {
      {6, false, "foobar"},
      {6, true, std::string("fooba\0", 6)},
      {4, false, "foob"},
      {4, true, std::string("foo\0", 4)},
      {1, true, std::string("\0", 1)},
      {0, true, ""},
  };
  for (const Case& c : cases) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    const int n = Base64_Decode("Zm9vYmFy", buffer, c.size, c.terminate);
    // The expected text includes the terminator but the returned count does not: for size 6 with
    // termination, 6 - 1 = 5. Size 0 has no room for a terminator, so nothing is taken off.
    EXPECT_EQ(n, static_cast<int>(c.expected.size()) - (c.terminate && c.size > 0 ? 1 : 0)) << c.size;
    EXPECT_EQ(std::string(buffer, c.expected.size()), c.expected) << c.size;
    // Everything from the offered size onwards must still hold the fill.
    for (int i = c.size; i < 16; ++i) EXPECT_EQ(buffer[i], 'x') << "size " << c.size << " index " << i;
  }
}

TEST_F(PlatformBase64Errors, Base64RoundTripsEveryByte) {
  std::vector<unsigned char> bytes(256);
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<unsigned char>(i);
  // The lengths are 0, 37, 74 and so on up to 222. As 37 leaves 1 when divided by 3, the lengths
  // go through all three padding cases in turn.
  for (size_t length = 0; length <= bytes.size(); length += 37) {
    // The exact encoded size: 37 bytes need 13 groups, so 52 characters and the terminator make
    // 53.
    std::vector<char> text((length + 2) / 3 * 4 + 1);
    ASSERT_TRUE(Base64_Encode(bytes.data(), length, text.data(), static_cast<int>(text.size())));
    ASSERT_EQ(Base64_DecodedSize(text.data()), static_cast<int>(length));
    // One byte more than the data, for the terminator asked of the decoder and checked below.
    std::vector<unsigned char> back(length + 1);
    ASSERT_EQ(Base64_Decode(text.data(), back.data(), static_cast<int>(back.size()), true), static_cast<int>(length));
    EXPECT_EQ(std::memcmp(back.data(), bytes.data(), length), 0) << length;
    EXPECT_EQ(back[length], 0);
  }
  EXPECT_TRUE(g_errors.empty());
}

TEST(PlatformMisc, ReturnFalse) { EXPECT_FALSE(ReturnFalse()); }

}  // namespace PlatformSupport_test
