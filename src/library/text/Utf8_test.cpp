/*
 * Checks the UTF-8 walking, encoding, comparing, replacing and case-mapping functions against
 * literal byte strings, malformed input included. Two small helpers turn the cursor-writing and
 * block-returning calls into std::string, so a case is one comparison and the returned blocks get
 * freed. The tests share no state and can run in any order. The case-mapping test also needs the
 * process locale to be still "C" when it runs.
 */
#include "library/text/Utf8.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "runtime/memory/MemoryManager.h"

namespace {

// Four bytes hold the longest encoding. Nothing terminates them, so the length comes from how far
// the cursor moved.
std::string Encode(uint32_t c) {
  char bytes[4];
  char* cursor = bytes;
  UTF8_PutChar(&cursor, c);
  return std::string(bytes, static_cast<size_t>(cursor - bytes));
}

// Copies the text before freeing the block, so the caller is left with nothing to release.
std::string Take(char* block) {
  std::string s(block);
  MemFree(block);
  return s;
}

TEST(Utf8, EncodingOfEveryLengthAndOutOfRangeValues) {
  struct Case {
    uint32_t c;
    const char* bytes;
  } cases[] = {
      {0x41, "A"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, "\xF4\x90\x80\x80"},            // low 21 bits, four bytes
      {0xFFFFFFFFu, "\xF7\xBF\xBF\xBF"},          // -1
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Encode(k.c), k.bytes) << std::hex << k.c;
    EXPECT_EQ(UTF8_EncodedLength(k.c), static_cast<int>(std::string(k.bytes).size()));
    // Larger values lose their high bits in encoding and cannot round-trip: 0xFFFFFFFF becomes F7
    // BF BF BF, which holds 0x1FFFFF. 0x110000 still fits in 21 bits and is read back.
    if (k.c <= 0x1FFFFF) {
      EXPECT_EQ(UTF8_PeekChar(k.bytes), k.c) << std::hex << k.c;
    }
  }
}

TEST(Utf8, StepRuleTakesTheLeadByteAlone) {
  EXPECT_EQ(UTF8_StepLength(0x41), 1);
  EXPECT_EQ(UTF8_StepLength(0xC3), 2);
  EXPECT_EQ(UTF8_StepLength(0xE2), 3);
  EXPECT_EQ(UTF8_StepLength(0xF0), 4);
  EXPECT_EQ(UTF8_StepLength(0x80), 2);  // stray continuation byte
  EXPECT_EQ(UTF8_StepLength(0xA0), 3);
  EXPECT_EQ(UTF8_StepLength(0xF8), 3);
  EXPECT_EQ(UTF8_StepLength(0xFF), 3);
  // A sequence cut by the terminator stops on it.
  const char cut[] = "\xE2\x82";
  EXPECT_EQ(UTF8_Next(cut), cut + 2);
  const char* p = cut;
  // The reading cursor must obey the same stop as UTF8_Next, or a loop over cut text would run
  // past its end.
  UTF8_GetChar(&p);
  EXPECT_EQ(*p, '\0');
  EXPECT_EQ(UTF8_Next(p), p);
}

TEST(Utf8, LengthCountsNonContinuationBytes) {
  EXPECT_EQ(UTF8_Length(""), 0u);
  EXPECT_EQ(UTF8_Length("h\xC3\xA9llo"), 5u);
  // The four-byte character counts 1, the ASCII run with its spaces 27 and the two accented
  // letters 2, which makes 30.
  EXPECT_EQ(UTF8_Length("\xF0\x9F\x98\x80 and more than eight bytes \xC3\xA9\xC3\xA9"), 30u);
  EXPECT_EQ(UTF8_Length("\x80\x80"), 0u);
  // Whole eight-byte words of every count of continuation bytes, none to eight.
  EXPECT_EQ(UTF8_Length("abcdefghABCDEFGH"), 16u);
  EXPECT_EQ(UTF8_Length("\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80"), 0u);
  // The first eight bytes hold four continuation bytes and the last eight hold five: 4 + 3 code
  // points.
  EXPECT_EQ(UTF8_Length("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x82\xAC\xE2\x82\xAC\xC3\xA9"), 7u);
}

TEST(Utf8, BackwardStepAndFindLastOf) {
  const char* text = "a\xC3\xA9/b\\c";
  const char* end = text + std::strlen(text);
  EXPECT_EQ(UTF8_Prev(text, end), end - 1);
  EXPECT_EQ(UTF8_Prev(text, text + 3), text + 1);  // over the continuation byte
  EXPECT_EQ(UTF8_Prev(text, text), text);
  EXPECT_EQ(UTF8_FindLastOf(text, '/', '\\'), text + 5);
  EXPECT_EQ(UTF8_FindLastOf(text, '/', '/'), text + 3);
  EXPECT_EQ(UTF8_FindLastOf(text, 'x', 'y'), nullptr);
  const char* one = "a";
  EXPECT_EQ(UTF8_FindLastOf(one, 'a', 'a'), one);
}

TEST(Utf8, Comparisons) {
  EXPECT_EQ(UTF8_CompareN("abc", "abd", 2), 0);
  EXPECT_LT(UTF8_CompareN("abc", "abd", 3), 0);
  EXPECT_GT(UTF8_CompareN("b", "a", 0), 0);  // at least once
  EXPECT_EQ(UTF8_CompareN("", "", 5), 0);
  // The result is the difference of the code points, 233 - 101 = 132, not of the lead bytes.
  EXPECT_EQ(UTF8_CompareN("\xC3\xA9", "e", 1), 0xE9 - 'e');
  EXPECT_EQ(UTF8_CompareNoCase("HeLLo", "hello"), 0);
  EXPECT_EQ(UTF8_CompareNoCase("\xC3\x80x", "\xC3\xA0x"), 0);  // À and à
  EXPECT_EQ(UTF8_CompareNoCase("abc", "abd"), 'c' - 'd');
  // The shorter text yields its terminator against 'c', so the difference is 0 - 99.
  EXPECT_EQ(UTF8_CompareNoCase("ab", "abc"), -'c');
}

TEST(Utf8, ReplaceFirstAndEveryWithoutOverlap) {
  struct Case {
    const char* text;
    const char* needle;
    const char* with;
    bool all;
    const char* expected;
  } cases[] = {
      {"aaa", "aa", "b", true, "ba"},
      {"aaa", "aa", "b", false, "ba"},
      {"abcabc", "b", "XY", true, "aXYcaXYc"},
      {"abcabc", "b", "XY", false, "aXYcabc"},
      {"abc", "", "X", true, "abc"},
      {"abc", "abcd", "X", true, "abc"},
      {"h\xC3\xA9llo h\xC3\xA9llo", "\xC3\xA9", "e", true, "hello hello"},
      {"", "a", "b", true, ""},
  };
  // In "aaa" the match at offset 0 uses two bytes and the search resumes at offset 2, where one
  // 'a' is left: "ba", whether one or all are replaced.
  for (const Case& k : cases)
    EXPECT_EQ(Take(String_Replace(k.text, k.needle, k.with, k.all)), k.expected) << k.text << " " << k.needle;
  std::string big(1000, 'a');
  EXPECT_EQ(Take(String_Replace(big.c_str(), "a", "bb", true)), std::string(2000, 'b'));
}

TEST(Utf8, CaseMappingIndependentOfTheProcessLocale) {
  // The process locale stays "C"; the mapping still knows non-ASCII letters.
  EXPECT_EQ(Take(String_ToLower("\xC3\x80" "B")), "\xC3\xA0" "b");
  // The literals are split after some escapes because a hex escape takes every hex digit that
  // follows: "\x9Fe" would be read as one escape.
  EXPECT_EQ(Take(String_ToUpper("stra\xC3\x9F" "e \xC3\xA9")), "STRA\xC3\x9F" "E \xC3\x89");  // ß has no one-letter upper form
  EXPECT_EQ(Take(String_ToUpper("\xD0\xB4")), "\xD0\x94");  // Cyrillic de
  // Above U+FFFF nothing changes (Deseret capital long I stays).
  EXPECT_EQ(Take(String_ToLower("\xF0\x90\x90\x80")), "\xF0\x90\x90\x80");
  // U+0250 maps to U+2C6F: three bytes from two, both in 16 bits.
  EXPECT_EQ(Take(String_ToUpper("\xC9\x90")), "\xE2\xB1\xAF");
  // Bytes that are not UTF-8 pass through untouched.
  EXPECT_EQ(Take(String_ToLower("\x80" "A\xFF")), "\x80" "A\xFF");
  // A null locale argument only queries, so this shows that the mappings above left the process
  // locale alone.
  EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C");
}

TEST(Utf8, WhiteSpaceSet) {
  uint32_t white[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x180E, 0x2000,
                      0x2005, 0x200B, 0x200D, 0x2028, 0x2029, 0x202F, 0x205F, 0x2060, 0x3000, 0xFEFF};
  for (uint32_t c : white) EXPECT_TRUE(Unicode_IsWhiteSpaceChar(c)) << std::hex << c;
  uint32_t other[] = {0x08, 0x0E, 0x41, 0xAD, 0x200E, 0x2027, 0x3001, 0x10000};
  for (uint32_t c : other) EXPECT_FALSE(Unicode_IsWhiteSpaceChar(c)) << std::hex << c;
  EXPECT_TRUE(Unicode_IsWhiteSpace("\xE3\x80\x80x"));
}

TEST(Utf8, WideToNarrowKeepsLowBytes) {
  const uint16_t wide[] = {'a', 0x00E9, 0x0141, 'z', 0};
  char* narrow = Common_WideToNarrow(wide);
  // 0x00E9 gives the single byte E9 rather than its two-byte UTF-8 form, and 0x0141 loses its high
  // byte and becomes 0x41, 'A'.
  EXPECT_EQ(std::string(narrow), std::string("a\xE9\x41z"));
  MemFree(narrow);
}

}  // namespace
