/*
 * Runs the text built-ins by their script names and compares result, value kind and reported
 * message with fixed expectations. Most tests are tables of rows holding a name, arguments and an
 * expected value, which one loop sends through CallV; single cases use Call, Str or Num. Messages
 * collect in m_errors for the length of a test, so a test that counts them clears the earlier ones
 * first. Non-ASCII text is spelled as UTF-8 byte escapes, which makes the difference between byte
 * positions and code point positions visible in the rows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "library/LibraryTestSupport.h"
#include "library/text/StringFormat.h"
#include "runtime/objects/ZQObject.h"

using namespace valuetest;

namespace {

class StringBuiltins : public libtest::BuiltinTest {
 protected:
  // Pushes the items in the order given onto a fresh script array. An empty list gives an array of
  // length zero, which the split and placeholder tests pass as a valid array argument with nothing
  // in it.
  RValue ArrayOf(std::initializer_list<RValue> items) {
    RefArray* array = RefArray_Create();
    for (const RValue& v : items) ArrayPush(array, v);
    return Array(array);
  }
};

struct TextCase {
  const char* name;
  std::vector<RValue> args;
  std::string expected;
};

// Results are compared exactly, without a tolerance, so a row must expect a number that a double
// holds exactly; the rows here use whole numbers.
struct NumberCase {
  const char* name;
  std::vector<RValue> args;
  double expected;
};

// Positions count from 1. Length and ord functions count code points while the byte functions
// count bytes, so the same five-letter word with one accented letter has length 5 and byte length
// 6. A number is measured by its text form: 2.5 becomes "2.50", hence length 4. Past the end,
// string_ord_at gives 0 one place after the last code point and -1 beyond that, whereas
// string_byte_at stays on the last byte.
TEST_F(StringBuiltins, CodePointAccess) {
  std::vector<NumberCase> numbers = {
      {"string_length", {Text("h\xC3\xA9llo")}, 5},
      {"string_byte_length", {Text("h\xC3\xA9llo")}, 6},
      {"string_length", {Real(12)}, 2},
      {"string_length", {Real(2.5)}, 4},
      {"string_ord_at", {Text("h\xC3\xA9llo"), Real(2)}, 233},
      {"string_ord_at", {Text("abc"), Real(4)}, 0},
      {"string_ord_at", {Text("abc"), Real(5)}, -1},
      {"string_ord_at", {Text("abc"), Real(-7)}, 'a'},
      {"string_byte_at", {Text("abc"), Real(10)}, 99},
      {"string_byte_at", {Text("abc"), Real(-3)}, 97},
      {"string_byte_at", {Text("\xC3\xA9"), Real(2)}, 0xA9},
      {"string_byte_at", {Text(""), Real(1)}, 0},
      {"ord", {Text("\xF0\x90\x80\x80")}, 0x10000},
      {"ord", {Text("")}, 0},
  };
  // The kind is asserted before m_real is read, because that field means a number only for kinds
  // that store one. A failed assertion ends the whole test, not just the row.
  for (NumberCase& k : numbers) {
    const RValue& r = CallV(k.name, k.args);
    ASSERT_EQ(RValue_GetKind(&r), VALUE_REAL) << k.name;
    EXPECT_EQ(r.m_real, k.expected) << k.name << " " << ArgGetString(k.args.data(), 0);
  }
  // Position 0 reads the first code point, and positions past the end give an empty text.
  // ansi_char keeps the low byte of its argument: 0x141 becomes 0x41, which is "A", and 256
  // becomes 0, which leaves nothing. chr encodes a whole code point instead, so 233 takes two
  // bytes and 0x10000 four.
  std::vector<TextCase> texts = {
      {"string_char_at", {Text("h\xC3\xA9llo"), Real(2)}, "\xC3\xA9"},
      {"string_char_at", {Text("abc"), Real(0)}, "a"},
      {"string_char_at", {Text("abc"), Real(4)}, ""},
      {"string_char_at", {Text("abc"), Real(9)}, ""},
      {"string_char_at", {Text("a\xE2\x82"), Real(2)}, "\xE2\x82"},  // cut at the terminator
      {"string_char_at", {Text("abc"), Real(2.9)}, "b"},              // truncated
      {"chr", {Real(0x10000)}, "\xF0\x90\x80\x80"},
      {"chr", {Real(233)}, "\xC3\xA9"},
      {"chr", {Real(0)}, ""},
      {"ansi_char", {Real(0x41)}, "A"},
      {"ansi_char", {Real(0x141)}, "A"},
      {"ansi_char", {Real(256)}, ""},
  };
  // Here the kind check also protects the loop itself, since m_pString is followed to reach the
  // text.
  for (TextCase& k : texts) {
    const RValue& r = CallV(k.name, k.args);
    ASSERT_EQ(RValue_GetKind(&r), VALUE_STRING) << k.name;
    EXPECT_EQ(std::string(r.m_pString->Text()), k.expected) << k.name;
  }
}

// Only the low byte of the value is stored: 0x158 becomes 0x58, the letter X. A position outside
// the text returns it unchanged and reports an error, both after the end and at 0.
TEST_F(StringBuiltins, SetByteAt) {
  EXPECT_EQ(Str("string_set_byte_at", {Text("abc"), Real(2), Real(0x158)}), "aXc");
  EXPECT_TRUE(m_errors.Messages().empty());
  EXPECT_EQ(Str("string_set_byte_at", {Text("abc"), Real(4), Real(65)}), "abc");
  EXPECT_EQ(m_errors.Last(), "string_set_byte_at : index beyond end of string");
  // Without this the message for position 4 would still be in the list, and the count of one below
  // would not show that position 0 reported by itself.
  m_errors.Clear();
  EXPECT_EQ(Str("string_set_byte_at", {Text("abc"), Real(0), Real(65)}), "abc");
  EXPECT_EQ(m_errors.Messages().size(), 1u);
}

TEST_F(StringBuiltins, Search) {
  // Results are code point positions from 1, with 0 for not found. The ext forms add a starting
  // position: in "banana", searching "a" forward from 3 finds 4, and backward from 3 finds 2.
  // Counting lets matches overlap, so "aa" occurs three times in "aaaa". An empty pattern counts
  // the code points of the text. A lone continuation byte does not match inside a longer code
  // point.
  std::vector<NumberCase> cases = {
      {"string_pos", {Text(""), Text("abc")}, 1},
      {"string_pos", {Text("abcd"), Text("abc")}, 0},
      {"string_pos", {Text("\xC3\xA9"), Text("a\xC3\xA9\xC3\xA9")}, 2},
      {"string_pos", {Text("c"), Text("abc")}, 3},
      {"string_pos", {Text("."), Real(0.5)}, 2},
      {"string_last_pos", {Text("\xC3\xA9"), Text("a\xC3\xA9\xC3\xA9")}, 3},
      {"string_last_pos", {Text("a"), Text("abc")}, 1},
      {"string_last_pos", {Text("x"), Text("abc")}, 0},
      {"string_last_pos", {Text("a"), Text("")}, 0},
      {"string_pos_ext", {Text("a"), Text("banana"), Real(3)}, 4},
      {"string_pos_ext", {Text("a"), Text("banana"), Real(-1)}, 0},
      {"string_pos_ext", {Text("b"), Text("banana"), Real(0)}, 1},
      {"string_pos_ext", {Text("b"), Text("banana"), Real(2)}, 0},
      {"string_last_pos_ext", {Text("a"), Text("banana"), Real(3)}, 2},
      {"string_last_pos_ext", {Text("n"), Text("banana"), Real(99)}, 5},
      {"string_last_pos_ext", {Text("b"), Text("banana"), Real(0)}, 0},
      {"string_last_pos_ext", {Text("b"), Text("banana"), Real(1)}, 1},
      {"string_last_pos_ext", {Text("a"), Text("banana"), Real(-2)}, 0},
      {"string_count", {Text("aa"), Text("aaaa")}, 3},
      {"string_count", {Text(""), Text("abc")}, 3},
      {"string_count", {Text("\xC3\xA9"), Text("\xC3\xA9x\xC3\xA9")}, 2},
      {"string_count", {Text("abc"), Text("ab")}, 0},
      // Separators at the ends, repeats, empty texts, code points of several bytes
      {"string_pos", {Text(" "), Text("v 1.5 -2")}, 2},
      {"string_pos", {Text(" "), Text("v")}, 0},
      {"string_pos", {Text(" "), Text(" v")}, 1},
      {"string_pos", {Text(" "), Text("")}, 0},
      {"string_pos", {Text(""), Text("")}, 1},
      {"string_pos", {Text("//"), Text("1/2//3")}, 4},
      {"string_pos", {Text("\xA9"), Text("\xC3\xA9")}, 0},
      {"string_pos", {Text("b"), Text("\xE2\x82\xAC" "b")}, 2},
      {"string_last_pos", {Text(" "), Text("a b c ")}, 6},
      {"string_last_pos", {Text("a "), Text("a a a")}, 3},
      {"string_last_pos", {Text(""), Text("abc")}, 3},
      {"string_last_pos", {Text("\xA9"), Text("\xC3\xA9")}, 0},
      {"string_count", {Text(" "), Text("v 1 2 3")}, 3},
      {"string_count", {Text(" "), Text(" a ")}, 2},
      {"string_count", {Text(" "), Text("")}, 0},
      {"string_count", {Text(""), Text("")}, 0},
      {"string_count", {Text("/"), Text("1//3")}, 2},
      {"string_count", {Text("//"), Text("1///3")}, 2},
      {"string_count", {Text("\xA9"), Text("\xC3\xA9")}, 0},
      {"string_count", {Text("a"), Text("\xC3\xA9" "a\xE2\x82\xAC")}, 1},
      {"string_count", {Text("a"), Text("a\xE2\x82")}, 1},
  };
  // Both texts go into the failure message because many rows share a built-in name and differ only
  // in their arguments.
  for (NumberCase& k : cases) {
    const RValue& r = CallV(k.name, k.args);
    EXPECT_EQ(r.m_real, k.expected) << k.name << "(" << ArgGetString(k.args.data(), 0) << ", "
                                    << ArgGetString(k.args.data(), 1) << ")";
  }
}

TEST_F(StringBuiltins, Editing) {
  // The built-ins treat a start of 0 differently: string_copy reads it as 1 and returns "he",
  // while string_delete removes nothing. Replacement runs left to right without overlap, so "aaa"
  // with "aa" replaced by "b" gives "ba". In string_hash_to_newline a backslash directly before
  // the hash is used up and keeps the hash; with two backslashes the second is used up and the
  // first remains.
  std::vector<TextCase> cases = {
      {"string_copy", {Text("hello"), Real(2), Real(3)}, "ell"},
      {"string_copy", {Text("hello"), Real(0), Real(2)}, "he"},
      {"string_copy", {Text("hello"), Real(9), Real(2)}, ""},
      {"string_copy", {Text("hello"), Real(4), Real(99)}, "lo"},
      {"string_copy", {Text("hello"), Real(2), Real(-1)}, ""},
      {"string_copy", {Text("h\xC3\xA9llo"), Real(2), Real(2)}, "\xC3\xA9l"},
      {"string_delete", {Text("hello"), Real(0), Real(2)}, "hello"},
      {"string_delete", {Text("hello"), Real(2), Real(99)}, "h"},
      {"string_delete", {Text("hello"), Real(2), Real(0)}, "hello"},
      {"string_delete", {Text("hello"), Real(9), Real(1)}, "hello"},
      {"string_delete", {Text("h\xC3\xA9llo"), Real(2), Real(1)}, "hllo"},
      {"string_insert", {Text("X"), Text("abc"), Real(0)}, "Xabc"},
      {"string_insert", {Text("X"), Text("abc"), Real(99)}, "abcX"},
      {"string_insert", {Text("X"), Text("\xC3\xA9\xC3\xA9"), Real(2)}, "\xC3\xA9X\xC3\xA9"},
      {"string_replace", {Text("aaa"), Text("a"), Text("b")}, "baa"},
      {"string_replace", {Text("abc"), Text(""), Text("b")}, "abc"},
      {"string_replace_all", {Text("aaa"), Text("aa"), Text("b")}, "ba"},
      {"string_replace_all", {Text("a  b"), Text("  "), Text(" ")}, "a b"},
      {"string_replace_all", {Text("a b"), Text("  "), Text(" ")}, "a b"},
      {"string_replace", {Text("abc"), Text("x"), Text("y")}, "abc"},
      {"string_replace_all", {Real(12), Text("x"), Text("y")}, "12"},
      {"string_delete", {Text("v 1 2"), Real(1), Real(2)}, "1 2"},
      {"string_repeat", {Text("ab"), Real(3)}, "ababab"},
      {"string_repeat", {Text("ab"), Real(0)}, ""},
      {"string_repeat", {Text("ab"), Real(-2)}, ""},
      {"string_repeat", {Real(7), Real(2)}, "77"},
      {"string_lower", {Text("\xC3\x80" "B")}, "\xC3\xA0" "b"},
      {"string_upper", {Text("abc\xC3\xA9")}, "ABC\xC3\x89"},
      {"string_upper", {Text("\xF0\x90\x90\xA8")}, "\xF0\x90\x90\xA8"},
      {"string_digits", {Text("a1\xC3\xA9" "2")}, "12"},
      {"string_letters", {Text("a\xC3\xA9")}, "a"},
      {"string_lettersdigits", {Text("a-1_\xC3\xA9Z")}, "a1Z"},
      {"string_hash_to_newline", {Text("a#b")}, "a\r\nb"},
      {"string_hash_to_newline", {Text("a\\#b")}, "a#b"},
      {"string_hash_to_newline", {Text("\\\\#")}, "\\#"},
      {"string_hash_to_newline", {Text("\\x#")}, "\\x\r\n"},
  };
  for (TextCase& k : cases) {
    // Numbers may stand in the first argument as well; they are turned into text before the edit,
    // so repeating 7 twice gives "77".
    const RValue& r = CallV(k.name, k.args);
    ASSERT_EQ(RValue_GetKind(&r), VALUE_STRING) << k.name;
    EXPECT_EQ(std::string(r.m_pString->Text()), k.expected) << k.name << "(" << ArgGetString(k.args.data(), 0) << ")";
  }
}

// Prefix and suffix tests answer with the boolean kind, whose value is still read from m_real as 1
// or 0. An empty prefix matches, and a suffix longer than the text does not.
TEST_F(StringBuiltins, PrefixSuffixAndUndefinedResults) {
  const RValue& starts = Call("string_starts_with", {Text("abc"), Text("")});
  EXPECT_EQ(RValue_GetKind(&starts), VALUE_BOOL);
  EXPECT_EQ(starts.m_real, 1.0);
  EXPECT_EQ(Num("string_starts_with", {Text("abc"), Text("ab")}), 1.0);
  EXPECT_EQ(Num("string_starts_with", {Text("abc"), Text("b")}), 0.0);
  EXPECT_EQ(Num("string_ends_with", {Text("ab"), Text("abc")}), 0.0);
  EXPECT_EQ(Num("string_ends_with", {Text("abc"), Text("bc")}), 1.0);
  EXPECT_EQ(RValue_GetKind(&Call("zqAsm", {Text("nop")})), VALUE_UNDEFINED);
}

TEST_F(StringBuiltins, NumberTextForms) {
  // A whole real prints without decimals, other finite reals with two. Near 1e20 neighbouring
  // doubles lie 16384 apart, so adding 50000 lands on the third step, 49152. In string_format the
  // field is whole digits plus decimals, plus one for the point: 5 and 2 make eight characters,
  // four of them spaces before "3.14". Longer numbers are not cut, negative widths count as zero,
  // and a text argument passes through unchanged.
  std::vector<TextCase> cases = {
      {"string", {Real(5)}, "5"},
      {"string", {Real(2.5)}, "2.50"},
      {"string", {Real(1.0 / 3.0)}, "0.33"},
      {"string", {Real(0.001)}, "0.00"},
      {"string", {Real(-0.5)}, "-0.50"},
      {"string", {Real(1e20)}, "100000000000000000000.00"},  // beyond 64 bits: never "whole"
      {"string", {Real(1e20 + 0.5e5)}, "100000000000000049152.00"},
      {"string", {Real(9007199254740993.0)}, "9007199254740992"},
      {"string", {Real(2.675)}, "2.67"},  // the double just below 2.675
      {"string", {Real(-7)}, "-7"},
      {"string", {Real(std::nan(""))}, "NaN"},
      {"string", {Real(INFINITY)}, "inf"},
      {"string", {Real(-INFINITY)}, "-inf"},
      {"string", {Bool(1)}, "1"},
      {"string", {Int64(int64_t{1} << 62)}, "4611686018427387904"},
      {"string", {Int32(-12)}, "-12"},
      {"string", {Undefined()}, "undefined"},
      {"string", {Real(5), Text("ignored")}, "5"},
      // Right-aligned number fields: whole digits, decimals.
      {"string_format", {Real(3.14159), Real(5), Real(2)}, "    3.14"},
      {"string_format", {Real(7), Real(3), Real(0)}, "  7"},
      {"string_format", {Real(-1), Real(0), Real(0)}, "-1"},
      {"string_format", {Real(2.5), Real(0), Real(0)}, "2"},  // printf rounding, ties to even
      {"string_format", {Real(3.5), Real(0), Real(0)}, "4"},
      {"string_format", {Real(1234.5678), Real(2), Real(1)}, "1234.6"},
      {"string_format", {Real(0.125), Real(1), Real(2)}, "0.12"},
      {"string_format", {Real(-0.5), Real(4), Real(3)}, "  -0.500"},
      {"string_format", {Real(12), Real(-3), Real(-2)}, "12"},
      {"string_format", {Text("kept"), Real(9), Real(2)}, "kept"},
  };
  for (TextCase& k : cases) {
    const RValue& r = CallV(k.name, k.args);
    ASSERT_EQ(RValue_GetKind(&r), VALUE_STRING) << k.name;
    EXPECT_EQ(std::string(r.m_pString->Text()), k.expected) << k.name << "(" << ArgGetString(k.args.data(), 0) << ")";
  }
  EXPECT_EQ(Str("string_format", {Real(1), Real(2000), Real(0)}).size(), 1024u);  // capped, never past a buffer
}

// A number n in braces stands for the n-th value after the template, counted from 0. An index
// without a value, or a brace that is not closed, stays in the text as written. Doubled braces are
// no escape: only the inner pair is replaced, so the outer braces remain around the 7.
TEST_F(StringBuiltins, Placeholders) {
  EXPECT_EQ(Str("string", {Text("{0} and {1} and {0}"), Real(1), Text("x")}), "1 and x and 1");
  EXPECT_EQ(Str("string", {Text("{2}"), Real(1)}), "{2}");
  EXPECT_EQ(Str("string", {Text("{0}")}), "{0}");
  EXPECT_EQ(Str("string", {Text("{{0}}"), Real(7)}), "{7}");
  EXPECT_EQ(Str("string", {Text("v={0}"), Real(0.5)}), "v=0.50");
  EXPECT_EQ(Str("string", {Text(""), Real(0.5)}), "");
  EXPECT_EQ(Str("string", {Text("\xC3\xA9{0}\xC3\xA9{1"), Text("x"), Text("y")}), "\xC3\xA9x\xC3\xA9{1");
  // Twelve values make indices 10 and 11 valid, which shows that both digits are read as one index
  // and not as 1 followed by a stray digit.
  std::vector<RValue> many = {Text("{10}|{1}|{11}")};
  for (int i = 0; i < 12; ++i) many.push_back(Real(i));
  EXPECT_EQ(std::string(CallV("string", many).m_pString->Text()), "10|1|11");
  // string_ext takes its values from an array instead of from further arguments. Its template is
  // not converted: a number there is reported and gives undefined, although string itself accepts
  // one.
  EXPECT_EQ(Str("string_ext", {Text("{1}{0}"), ArrayOf({Text("a"), Real(2)})}), "2a");
  EXPECT_EQ(RValue_GetKind(&Call("string_ext", {Real(1), ArrayOf({})})), VALUE_UNDEFINED);
  EXPECT_EQ(m_errors.Last(), "string_ext :: argument 0 is not a string");
  EXPECT_EQ(RValue_GetKind(&Call("string_ext", {Text("x"), Real(1)})), VALUE_UNDEFINED);
  EXPECT_EQ(m_errors.Last(), "string_ext :: argument 1 is not an array");
}

TEST_F(StringBuiltins, ConcatAndJoin) {
  EXPECT_EQ(Str("string_concat", {Text("a"), Real(1), Text("\xC3\xA9")}), "a1\xC3\xA9");
  // Concatenating nothing is an error with an undefined result, while joining nothing further down
  // gives an empty text, because the separator alone is a valid call.
  EXPECT_EQ(RValue_GetKind(&Call("string_concat", {})), VALUE_UNDEFINED);
  EXPECT_EQ(m_errors.Last(), "string_concat :: needs at least 1 argument to operate on");
  EXPECT_EQ(Str("string_join", {Text(","), Real(1), Real(2), Real(3)}), "1,2,3");
  EXPECT_EQ(Str("string_join", {Text(",")}), "");
  EXPECT_EQ(Str("string_join", {Text(", "), Text("x")}), "x");

  // One array serves all the rows, so a built-in that changed its argument would break the rows
  // after it.
  RValue abc = ArrayOf({Text("a"), Text("b"), Text("c")});
  // The range is an offset and a count. A negative offset counts from the end and a negative count
  // walks backward: -1 and -2 visit "c" then "b". An offset past the end stops one place after the
  // last element, and that place uses up one step, so 5 and -2 give only "c" and 5 and -1 give
  // nothing. Fractions are cut: 1.7 and 1.9 mean one element from index 1.
  struct RangeCase {
    std::vector<RValue> range;
    const char* concat;
    const char* joined;
  } ranges[] = {
      {{}, "abc", "a-b-c"},
      {{Real(1)}, "bc", "b-c"},
      {{Real(-1), Real(-2)}, "cb", "c-b"},
      {{Real(5), Real(-2)}, "c", "c"},
      {{Real(5), Real(-1)}, "", ""},
      {{Real(5), Real(2)}, "", ""},
      {{Real(0), Real(2)}, "ab", "a-b"},
      {{Real(-9), Real(9)}, "abc", "a-b-c"},
      {{Real(1.7), Real(1.9)}, "b", "b"},
  };
  for (RangeCase& k : ranges) {
    std::vector<RValue> concatArgs = {abc};
    concatArgs.insert(concatArgs.end(), k.range.begin(), k.range.end());
    EXPECT_EQ(std::string(CallV("string_concat_ext", concatArgs).m_pString->Text()), k.concat);
    // Joining takes the separator first, which moves the array and its range one argument to the
    // right; both built-ins must still choose the same elements.
    std::vector<RValue> joinArgs = {Text("-"), abc};
    joinArgs.insert(joinArgs.end(), k.range.begin(), k.range.end());
    EXPECT_EQ(std::string(CallV("string_join_ext", joinArgs).m_pString->Text()), k.joined);
  }
  m_errors.Clear();
  EXPECT_EQ(RValue_GetKind(&Call("string_concat_ext", {Text("a")})), VALUE_UNDEFINED);
  // Both built-ins report under one shared name, and only the argument number tells them apart: 0
  // for concat, 1 for join, where the separator comes first.
  EXPECT_EQ(m_errors.Last(), "string_build_ext :: argument 0 is not an array");
  EXPECT_EQ(RValue_GetKind(&Call("string_join_ext", {Text(","), Text("a")})), VALUE_UNDEFINED);
  EXPECT_EQ(m_errors.Last(), "string_build_ext :: argument 1 is not an array");
  EXPECT_EQ(Str("string_join_ext", {Text(",")}), "");
}

// After the text and the delimiter come a flag that drops empty pieces and a limit on the number
// of splits. With a limit of 1, "a,,b," is cut once and the remainder ",b," stays whole.
TEST_F(StringBuiltins, Split) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(Texts(Call("string_split", {Text("a,,b,"), Text(",")})), (Pieces{"a", "", "b", ""}));
  EXPECT_EQ(Texts(Call("string_split", {Text("a,,b,"), Text(","), Bool(1)})), (Pieces{"a", "b"}));
  EXPECT_EQ(Texts(Call("string_split", {Text("a,,b,"), Text(","), Bool(0), Real(1)})), (Pieces{"a", ",b,"}));
  EXPECT_EQ(Texts(Call("string_split", {Text(",a"), Text(","), Bool(1), Real(1)})), (Pieces{"a"}));
  EXPECT_EQ(Texts(Call("string_split", {Text(""), Text(",")})), (Pieces{""}));
  EXPECT_EQ(Texts(Call("string_split", {Text(""), Text(","), Bool(1)})), (Pieces{}));
  EXPECT_EQ(Texts(Call("string_split", {Text("a\xC3\xA9" "b\xC3\xA9"), Text("\xC3\xA9")})), (Pieces{"a", "b", ""}));
  EXPECT_EQ(Texts(Call("string_split", {Text("a::b"), Text("::")})), (Pieces{"a", "b"}));
  EXPECT_EQ(Texts(Call("string_split", {Text("abc"), Text("abcd")})), (Pieces{"abc"}));
  // An empty delimiter or no splits at all: the first argument itself, unconverted.
  EXPECT_EQ(Texts(Call("string_split", {Text("a,b"), Text("")})), (Pieces{"a,b"}));
  EXPECT_EQ(Texts(Call("string_split", {Text("a,b"), Text(","), Bool(0), Real(0)})), (Pieces{"a,b"}));
  // The piece is still a number because nothing was split, and Texts shows it as "<number>". With
  // a real delimiter the value is turned into text first, so 1.5 becomes "1.50" and splits into
  // "1" and "50".
  EXPECT_EQ(Texts(Call("string_split", {Real(5), Text("")})), (Pieces{"<number>"}));
  EXPECT_EQ(Texts(Call("string_split", {Real(1.5), Text(".")})), (Pieces{"1", "50"}));

  // With several delimiters, the place in the text decides which cut comes first. In "a b,c" the
  // space is cut although the comma is listed before it, and a limit of 1 leaves "b,c" together.
  EXPECT_EQ(Texts(Call("string_split_ext", {Text("a-b_c"), ArrayOf({Text("-"), Text("_")})})), (Pieces{"a", "b", "c"}));
  EXPECT_EQ(Texts(Call("string_split_ext", {Text("abc"), ArrayOf({Text("ab"), Text("a")})})), (Pieces{"", "c"}));
  EXPECT_EQ(Texts(Call("string_split_ext", {Text("abc"), ArrayOf({Text("")})})), (Pieces{"abc"}));
  EXPECT_EQ(Texts(Call("string_split_ext", {Real(7), ArrayOf({})})), (Pieces{"7"}));  // the whole text
  EXPECT_EQ(Texts(Call("string_split_ext", {Text("a b,c"), ArrayOf({Text(","), Text(" ")}), Bool(0), Real(1)})),
            (Pieces{"a", "b,c"}));
  // Unlike the join and trim built-ins, a bad delimiter list here gives an empty array with the
  // message, not undefined.
  const RValue& bad = Call("string_split_ext", {Text("a"), Text("-")});
  EXPECT_EQ(RValue_GetKind(&bad), VALUE_ARRAY);
  EXPECT_EQ(bad.m_pArray->Length(), 0);
  EXPECT_EQ(m_errors.Last(), "string_split_ext :: argument 1 is not an array");
}

TEST_F(StringBuiltins, Trim) {
  // The blanks around the words mix an ideographic space, tabs, plain spaces and a zero-width
  // space, so trimming must decode code points. The space between x and y has to survive.
  std::string wrapped = "\xE3\x80\x80\t x y\xE2\x80\x8B \t\xE3\x80\x80";
  EXPECT_EQ(Str("string_trim", {Text(wrapped.c_str())}), "x y");
  EXPECT_EQ(Str("string_trim_start", {Text(wrapped.c_str())}), "x y\xE2\x80\x8B \t\xE3\x80\x80");
  EXPECT_EQ(Str("string_trim_end", {Text(wrapped.c_str())}), "\xE3\x80\x80\t x y");
  EXPECT_EQ(Str("string_trim", {Text("\xC2\xAD" "a ")}), "\xC2\xAD" "a");  // soft hyphen stays
  EXPECT_EQ(Str("string_trim", {Text(" \t ")}), "");
  EXPECT_EQ(Str("string_trim_end", {Text("   ")}), "");
  // A second argument replaces the blanks by a list of texts that are stripped again and again
  // until none fits. Each entry is matched whole, so "ab" is removed as a unit from both ends of
  // "abXab". An empty entry strips nothing and does not keep the loop going.
  EXPECT_EQ(Str("string_trim_start", {Text("xxyxa"), ArrayOf({Text("x"), Text("y")})}), "a");
  EXPECT_EQ(Str("string_trim_end", {Text("axyx"), ArrayOf({Text(""), Text("x"), Text("y")})}), "a");
  EXPECT_EQ(Str("string_trim", {Text("abXab"), ArrayOf({Text("ab")})}), "X");
  EXPECT_EQ(Str("string_trim", {Text("abab"), ArrayOf({Text("ab")})}), "");
  EXPECT_TRUE(m_errors.Messages().empty());

  // Whole messages are written out per built-in, since the spacing before the colons differs
  // between them and the comparison is exact.
  struct Bad {
    const char* name;
    const char* countMessage;
    const char* elementMessage;
  } bad[] = {
      {"string_trim_start", "string_trim_start:: function expects either 1 or 2 arguments",
       "string_trim_start :: argument1 should be an array of strings"},
      {"string_trim_end", "string_trim_end :: function expects either 1 or 2 arguments",
       "string_trim_end :: argument1 should be an array of strings"},
      {"string_trim", "string_trim :: function expects either 1 or 2 arguments",
       "string_trim :: argument1 should be an array of strings"},
  };
  for (const Bad& k : bad) {
    EXPECT_EQ(RValue_GetKind(&Call(k.name, {})), VALUE_UNDEFINED);
    EXPECT_EQ(m_errors.Last(), k.countMessage);
    // The list is also wrong here, yet the count message is expected: the number of arguments is
    // checked before the elements are.
    EXPECT_EQ(RValue_GetKind(&Call(k.name, {Text("x"), ArrayOf({Text("x"), Real(1)}), Real(2)})), VALUE_UNDEFINED);
    EXPECT_EQ(m_errors.Last(), k.countMessage);
    EXPECT_EQ(RValue_GetKind(&Call(k.name, {Text("xa"), ArrayOf({Text("x"), Real(1)})})), VALUE_UNDEFINED);
    EXPECT_EQ(m_errors.Last(), k.elementMessage);
    EXPECT_EQ(RValue_GetKind(&Call(k.name, {Text("xa"), Real(1)})), VALUE_UNDEFINED);
    EXPECT_EQ(m_errors.Last(), std::string(k.name) + " :: argument 1 is not an array");
  }
}

// string_foreach: records the calls of a compiled function.
std::vector<std::pair<std::string, double>> g_visits;
// Stands in for a compiled function and takes the code point text and its position. A call with
// another number of arguments is not recorded, so it shows up as a missing visit in the
// comparison.
RValue* RecordVisit(CInstance*, CInstance*, RValue* result, int argc, RValue** args) {
  if (argc == 2) g_visits.emplace_back(args[0]->m_pString->Text(), args[1]->m_real);
  return result;
}

TEST_F(StringBuiltins, ForeachWalksForwardAndBackward) {
  auto* method = new CScriptRef();
  method->m_pFunction = RecordVisit;
  RValue function = Object(method);
  using Visits = std::vector<std::pair<std::string, double>>;
  // Offsets count from 1 here, unlike the array ranges, and the second number is again a count
  // whose sign gives the direction. An offset of 9 on three code points stops at 4, and a backward
  // walk does visit that place, with an empty text, before it reaches "c".
  struct Case {
    std::vector<RValue> range;
    Visits expected;
  } cases[] = {
      {{}, {{"a", 1}, {"\xC3\xA9", 2}, {"c", 3}}},
      {{Real(-1), Real(-3)}, {{"c", 3}, {"\xC3\xA9", 2}, {"a", 1}}},
      {{Real(2)}, {{"\xC3\xA9", 2}, {"c", 3}}},
      {{Real(0), Real(1)}, {{"a", 1}}},
      {{Real(9), Real(-2)}, {{"", 4}, {"c", 3}}},
      {{Real(2), Real(0)}, {}},
      {{Real(3), Real(-9)}, {{"c", 3}, {"\xC3\xA9", 2}, {"a", 1}}},
  };
  for (Case& k : cases) {
    // The list is global and grows with each call, so it is emptied for each row.
    g_visits.clear();
    std::vector<RValue> args = {Text("a\xC3\xA9" "c"), function};
    args.insert(args.end(), k.range.begin(), k.range.end());
    EXPECT_EQ(RValue_GetKind(&CallV("string_foreach", args)), VALUE_UNDEFINED);
    EXPECT_EQ(g_visits, k.expected) << k.range.size();
  }
  g_visits.clear();
  Call("string_foreach", {Text("abc"), Real(3)});  // not a function: reported, nothing called
  EXPECT_TRUE(g_visits.empty());
  EXPECT_EQ(m_errors.Last(), "string_foreach :: argument 1 is neither a method or a function");
}

}  // namespace
