/*
 * Checks the value conversions, the text parsers, the number-to-text routines and the text form of
 * values, mostly through tables of inputs and expected results. The fixture captures reported
 * errors, so a test can demand an exact message or prove that a conversion stayed silent. Later
 * tests build arrays and structs on the collected heap to exercise quoting, recursion marks, the
 * depth limit and buffer growth. The fixture's teardown then resets the function caller, shuts the
 * collector down and releases the test texts, in that order.
 */
#include "runtime/values/Conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/JSNumber.h"
#include "runtime/values/ValueTestSupport.h"
#include "runtime/objects/ZQObject.h"

namespace Conversions_test {

using namespace valuetest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class ConversionsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The installed caller is shared by the whole process, so it is cleared to keep one test's
    // choice from reaching the next.
    RValueToString_SetFunctionCaller(nullptr);
    GC_Shutdown();
    ReleaseTexts();
  }
  // Returns a copy, because the buffer belongs to the local CTextForm and is freed when this
  // function returns, or when the reporter throws out of Append.
  static std::string TextForm(const RValue& v) {
    CTextForm text;
    text.Append(&v);
    return text.Text();
  }
  CErrorCapture m_errors;
};

// Covers the number forms in the order the parser tries them: binary, decimal, the remaining
// strtod forms, then "ref ". Trailing characters are accepted, but "0b" without a binary digit
// fails although it starts with a readable 0.
TEST_F(ConversionsTest, ParseNumberReadsBinaryDecimalHexAndRef) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"12", true, 12},     {"  12abc", true, 12}, {"0b101", true, 5}, {"0b", false, 0},
      {"0x1A", true, 26},   {"-2.5e1", true, -25}, {"ref 12", true, 12}, {"ref x", false, 0},
      {"abc", false, 0},    {"", false, 0},        {"inf", true, kInf},
  };
  for (const Case& c : cases) {
    // No row expects -1, so a parser that returns true without storing a number is caught.
    double d = -1;
    EXPECT_EQ(String_ParseNumber(c.text, &d), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(d, c.value) << c.text;
    }
  }
  // Checked apart from the table because NaN compares unequal to itself.
  double d;
  EXPECT_TRUE(String_ParseNumber("nan", &d));
  EXPECT_TRUE(std::isnan(d));
}

// Decimal texts read as strtod reads them, to the last bit, however they end.
TEST_F(ConversionsTest, ParseNumberReadsDecimalsAsStrtodDoes) {
  const char* texts[] = {"0.1", "-0", "-0.0", "1e", "1e+", "1E-2x", "1.", ".5", "-.5", "-", ".", "-.", "1e400",
                         "-1e400", "1e-400", "4.9e-324", "2.2250738585072011e-308", "0x10", "-0x10", "0X1p3", "+5",
                         "12abc", "1_000", "00012", "0.30000000000000004", "9007199254740993",
                         "123456789012345678901234567890", "1.5/2/3", "7 8", "-12.75 3", "-0b11", "1e5.5"};
  for (const char* text : texts) {
    char* end = nullptr;
    const double expected = std::strtod(text, &end);
    double d = -1;
    ASSERT_EQ(String_ParseNumber(text, &d), end != text) << text;
    if (end != text) {
      // Compares bytes, not values, since 0.0 == -0.0 would hide a lost sign in "-0".
      EXPECT_EQ(std::memcmp(&d, &expected, sizeof d), 0) << text << ": " << d << " against " << expected;
    }
  }
}

// The integer parsers skip leading white space and ignore what follows the digits, so " -42x"
// gives -42. They refuse the "ref " form that String_ParseNumber takes.
TEST_F(ConversionsTest, ParseIntegersAndBools) {
  int32_t i32 = 0;
  int64_t i64 = 0;
  EXPECT_TRUE(String_ParseInt32("0b101", &i32));
  EXPECT_EQ(i32, 5);
  EXPECT_TRUE(String_ParseInt32(" -42x", &i32));
  EXPECT_EQ(i32, -42);
  EXPECT_TRUE(String_ParseInt32("99999999999", &i32));  // clamped to the width
  EXPECT_EQ(i32, INT32_MAX);
  EXPECT_FALSE(String_ParseInt32("ref 7", &i32));
  EXPECT_TRUE(String_ParseInt64("99999999999", &i64));
  EXPECT_EQ(i64, 99999999999LL);
  EXPECT_FALSE(String_ParseInt64("x1", &i64));

  struct Case {
    const char* text;
    bool ok;
    bool value;
  } bools[] = {{"TRUE", true, true}, {"False", true, false}, {"0.6", true, true}, {"0.5", true, false},
               {"no", false, false}, {"", false, false}};
  for (const Case& c : bools) {
    // Starts from the opposite of the expected value, so the row passes only when the parser
    // writes its answer.
    bool b = !c.value;
    EXPECT_EQ(String_ParseBool(c.text, &b), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(b, c.value) << c.text;
    }
  }
}

// Goes through the kinds that convert without a report first, then those that give 0 with a
// message. A string value without a record belongs to the silent group, unlike a string whose text
// is no number.
TEST_F(ConversionsTest, ToRealOfEveryKind) {
  EXPECT_EQ(Of(RValueToReal, Real(2.5)), 2.5);
  EXPECT_EQ(Of(RValueToReal, Bool(1)), 1.0);
  EXPECT_EQ(Of(RValueToReal, Int32(-7)), -7.0);
  EXPECT_EQ(Of(RValueToReal, Int64(1LL << 40)), 1099511627776.0);
  EXPECT_EQ(Of(RValueToReal, Ref(0x01000001, 9)), 9.0);
  EXPECT_EQ(Of(RValueToReal, Text("0b101")), 5.0);
  EXPECT_EQ(Of(RValueToReal, Text("ref 7")), 7.0);
  EXPECT_TRUE(m_errors.Messages().empty());
  RValue noRecord = Make(VALUE_STRING, 0);
  EXPECT_EQ(RValueToReal(&noRecord), 0.0);  // silent
  EXPECT_TRUE(m_errors.Messages().empty());

  struct Case {
    RValue value;
    const char* message;
  } failures[] = {
      {Text("abc"), "unable to convert string \"abc\" to number"},
      {Unset(), "REAL argument is unset"},
      {Undefined(), "REAL argument incorrect type undefined"},
      {Make(VALUE_ARRAY, 0), "REAL argument incorrect type array"},
      {Make(VALUE_NULL, 0), "REAL argument incorrect type null"},
  };
  for (const Case& c : failures) {
    // Cleared for each row, so Last() can't return the message of the row before.
    m_errors.Clear();
    EXPECT_EQ(RValueToReal(&c.value), 0.0);
    EXPECT_EQ(m_errors.Last(), c.message);
  }
}

// Reals drop their fraction toward zero, and whatever the width can't hold, NaN included, gives
// INT32_MIN. A 64-bit integer is cut to its low half instead: 0x100000005 keeps 5.
TEST_F(ConversionsTest, ToInt32TruncatesAndGivesLowestOutsideTheRange) {
  EXPECT_EQ(Of(RValueToInt32, Real(-3.9)), -3);
  EXPECT_EQ(Of(RValueToInt32, Real(3000000000.0)), INT32_MIN);
  EXPECT_EQ(Of(RValueToInt32, Real(kNaN)), INT32_MIN);
  EXPECT_EQ(Of(RValueToInt32, Int64(0x100000005LL)), 5);  // low 32 bits
  EXPECT_EQ(Of(RValueToInt32, Text("0b101")), 5);
  EXPECT_TRUE(m_errors.Messages().empty());
  struct Case {
    RValue value;
    const char* message;
  } failures[] = {
      {Text("ref 7"), "unable to convert string \"ref 7\" to integer"},
      {Make(VALUE_ARRAY, 0), "I32 argument is array"},
      {Undefined(), "I32 argument is undefined"},
      {Unset(), "I32 argument is unset"},
      {Make(VALUE_VEC3, 0), "I32 argument incorrect type 4"},
      {Make(VALUE_NULL, 0), "I32 argument incorrect type 12"},
  };
  // The last two rows pin the kind numbers 4 and 12 in the message, so renumbering the kinds
  // breaks this test.
  for (const Case& c : failures) {
    m_errors.Clear();
    EXPECT_EQ(RValueToInt32(&c.value), 0);
    EXPECT_EQ(m_errors.Last(), c.message);
  }
}

// NaN and plus infinity have answers of their own, 0 and INT64_MAX, while 1e30 falls back to
// INT64_MIN like minus infinity. The message texts are pinned exactly, including "INT64" for
// arrays and "I64" for the other kinds.
TEST_F(ConversionsTest, ToInt64HandlesInfinitiesAndNaN) {
  EXPECT_EQ(Of(RValueToInt64, Real(kNaN)), 0);
  EXPECT_EQ(Of(RValueToInt64, Real(kInf)), INT64_MAX);
  EXPECT_EQ(Of(RValueToInt64, Real(-kInf)), INT64_MIN);
  EXPECT_EQ(Of(RValueToInt64, Real(1e30)), INT64_MIN);
  EXPECT_EQ(Of(RValueToInt64, Real(-2.7)), -2);
  EXPECT_EQ(Of(RValueToInt64, Int32(-5)), -5);
  EXPECT_EQ(Of(RValueToInt64, Ref(0x04000001, -1)), -1);  // sign-extended
  EXPECT_EQ(Of(RValueToInt64, Text("123456789012")), 123456789012LL);
  EXPECT_TRUE(m_errors.Messages().empty());
  EXPECT_EQ(Of(RValueToInt64, Text("x")), 0);
  EXPECT_EQ(m_errors.Last(), "unable to convert string \"x\" to int64");
  EXPECT_EQ(Of(RValueToInt64, Make(VALUE_ARRAY, 0)), 0);
  EXPECT_EQ(m_errors.Last(), "INT64 argument is array");
  EXPECT_EQ(Of(RValueToInt64, Undefined()), 0);
  EXPECT_EQ(m_errors.Last(), "I64 argument is undefined");
  EXPECT_EQ(Of(RValueToInt64, Make(VALUE_ITERATOR, 0)), 0);
  EXPECT_EQ(m_errors.Last(), "I64 argument incorrect type 14");
}

TEST_F(ConversionsTest, ToBoolOfEveryKind) {
  // Only its address is used, as a pointer that is not null; the value is never read.
  int anchor;
  struct Case {
    RValue value;
    bool expected;
  } cases[] = {
      {Real(0.6), true},       {Real(0.5), false},         {Bool(1), true},     {Text("TRUE"), true},
      {Text("0"), false},      {Undefined(), false},       {Ptr(&anchor), true}, {Ptr(nullptr), false},
      {Int32(1), true},        {Int32(-1), false},         {Int64(2), true},     {Object(nullptr), false},
  };
  for (const Case& c : cases) EXPECT_EQ(RValueToBool(&c.value), c.expected);
  // Proves that undefined, the null pointer and the null object are false without a report. The
  // kinds that do report are checked one by one below.
  EXPECT_TRUE(m_errors.Messages().empty());
  EXPECT_FALSE(Of(RValueToBool, Text("no")));
  EXPECT_EQ(m_errors.Last(), "unable to convert string \"no\" to bool");
  EXPECT_FALSE(Of(RValueToBool, Make(VALUE_ARRAY, 0)));
  EXPECT_EQ(m_errors.Last(), "bool argument is array");
  EXPECT_FALSE(Of(RValueToBool, Unset()));
  EXPECT_EQ(m_errors.Last(), "bool argument is unset");
  EXPECT_FALSE(Of(RValueToBool, Make(VALUE_NULL, 0)));
  EXPECT_EQ(m_errors.Last(), "bool argument incorrect type 12");
}

// Pointer texts are hexadecimal even without a prefix, so "ff" gives 255. The hash part fixes the
// special results: 0 for a missing string record or array, 1 for undefined, and 0x80000000 for
// NaN, which is INT32_MIN seen as unsigned.
TEST_F(ConversionsTest, ToPtrAndHash) {
  EXPECT_EQ(Of(RValueToPtr, Text("0x1F")), 0x1F);
  EXPECT_EQ(Of(RValueToPtr, Text("ff")), 0xFF);
  EXPECT_EQ(Of(RValueToPtr, Real(12.9)), 12);
  EXPECT_EQ(Of(RValueToPtr, Int32(-1)), -1);
  EXPECT_EQ(Of(RValueToPtr, Undefined()), 0);
  EXPECT_EQ(m_errors.Last(), "PTR argument is undefined");
  EXPECT_EQ(Of(RValueToPtr, Make(VALUE_NULL, 0)), 0);
  EXPECT_EQ(m_errors.Last(), "PTR argument incorrect type 12");

  m_errors.Clear();
  // CRC-32 without the final inversion: the standard check value 0xCBF43926, inverted.
  EXPECT_EQ(Of(RValueToHash, Text("123456789")), ~0xCBF43926u);
  EXPECT_EQ(Of(RValueToHash, Make(VALUE_STRING, 0)), 0u);
  // A record that exists but holds no text. It hashes to the initial CRC value, while the missing
  // record two lines up hashes to 0.
  RefString empty{nullptr, 1, 0};
  RValue noText = Make(VALUE_STRING, 0);
  noText.m_pString = &empty;
  EXPECT_EQ(RValueToHash(&noText), 0xFFFFFFFFu);
  EXPECT_EQ(Of(RValueToHash, Real(kNaN)), 0x80000000u);
  EXPECT_EQ(Of(RValueToHash, Real(-2.5)), static_cast<uint32_t>(-2));
  EXPECT_EQ(Of(RValueToHash, Undefined()), 1u);
  EXPECT_EQ(Of(RValueToHash, Make(VALUE_ARRAY, 0)), 0u);
  EXPECT_TRUE(m_errors.Messages().empty());
  EXPECT_EQ(Of(RValueToHash, Unset()), 0u);
  EXPECT_EQ(m_errors.Last(), "HASH argument is unset");
}

// The script-object rule is stricter than String_ParseNumber: the whole text must be a number, so
// "12px" is NaN, while empty or blank text is 0. In the last row the literal is split before the
// 7, because a hexadecimal escape takes in every hex digit that follows it.
TEST_F(ConversionsTest, JSToNumberOfTexts) {
  struct Case {
    const char* text;
    double value;  // NaN for no number
  } cases[] = {
      {" 12 ", 12},     {"12px", kNaN},      {"0x1F", 31},  {"", 0},          {"   ", 0},
      {"-Infinity", -kInf}, {"+Infinity", kInf}, {".5", 0.5}, {"abc", kNaN},  {"0x", kNaN},
      {"\xC2\xA0" "7\xE2\x80\xA8", 7},  // no-break space and line separator
  };
  for (const Case& c : cases) {
    RValue out = Real(0);
    RValue in = Text(c.text);
    EXPECT_EQ(JS_ToNumber(&out, &in, false), JS_STATUS_OK);
    // Stops the test on a wrong kind, because m_real is read next and would mean nothing for an
    // integer.
    ASSERT_EQ(out.m_kind, static_cast<uint32_t>(VALUE_REAL)) << c.text;
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(out.m_real)) << c.text;
    else
      EXPECT_EQ(out.m_real, c.value) << c.text;
  }
  // With false as the last argument, 0x1F above came back as a real, but 0xFFFFFFFF comes back as
  // an int64. With true, even the small 0x10 does.
  RValue out = Real(0);
  RValue hex = Text("0xFFFFFFFF");
  JS_ToNumber(&out, &hex, false);
  EXPECT_EQ(out.m_kind, static_cast<uint32_t>(VALUE_INT64));
  EXPECT_EQ(out.m_i64, 4294967295LL);
  RValue small = Text("0x10");
  JS_ToNumber(&out, &small, true);
  EXPECT_EQ(out.m_kind, static_cast<uint32_t>(VALUE_INT64));
  EXPECT_EQ(out.m_i64, 16);
}

// The rows sit on both sides of the change of layout: 1e20 is written out and 1e21 gets an
// exponent, as 0.000001 is written out and 1e-7 is not. Minus zero loses its sign.
TEST_F(ConversionsTest, NumberToTextShortestDigitsInEitherLayout) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {100, "100"},
      {-0.0, "0"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {1e-7, "1e-7"},
      {0.000001, "0.000001"},
      {1.5e-7, "1.5e-7"},
      {123.456, "123.456"},
      {-2.5, "-2.5"},
      {std::ldexp(1.0, 70), "1180591620717411300000"},  // 17 digits and five zeros
      {9007199254740993.0, "9007199254740992"},           // beyond 2^53: the nearest double
      {std::ldexp(1.0, 60), "1152921504606847000"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {kNaN, "NaN"},
      {-kInf, "-Infinity"},
  };
  for (const Case& c : cases) {
    char text[kNumberTextMax];
    size_t n = NumberToText(text, c.value);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(n, std::strlen(c.text));
    // NaN would fail the comparison even after a correct reading, so only finite values make the
    // round trip. Minus zero passes because it equals the 0 read back.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::strtod(text, nullptr), c.value) << c.text;  // round trip
    }
  }
}

// Whole reals print without decimals and other reals with two, so 0.1 gives "0.10". Null and vec3
// values add nothing and stay silent, while an unset value adds nothing but reports.
TEST_F(ConversionsTest, TextFormOfScalars) {
  int anchor;
  char address[32];
  // The expected pointer text is sixteen uppercase hexadecimal digits, padded with zeros and
  // without a prefix.
  std::snprintf(address, sizeof address, "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&anchor)));
  struct Case {
    RValue value;
    std::string text;
  } cases[] = {
      {Real(0.1), "0.10"},
      {Real(3), "3"},
      {Real(-0.0), "0"},
      {Real(-2.5), "-2.50"},
      {Real(2.675), "2.67"},  // the double just below 2.675
      {Real(std::ldexp(1.0, 62)), "4611686018427387904"},
      {Real(kNaN), "NaN"},
      {Real(kInf), "inf"},
      {Real(-kInf), "-inf"},
      {Text("plain"), "plain"},
      {Make(VALUE_STRING, 0), ""},
      {Ptr(nullptr), "null"},
      {Ptr(&anchor), address},
      {Undefined(), "undefined"},
      {Object(nullptr), "null"},
      {Int32(-12), "-12"},
      {Int64(-1234567890123LL), "-1234567890123"},
      {Bool(0), "0"},
      {Bool(1), "1"},
      {Ref(0x04000001, 100005), "ref instance 100005"},
      {Ref(0x7, 3), "ref unknown 3"},
      {Make(VALUE_NULL, 0), ""},
      {Make(VALUE_VEC3, 0), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TextForm(c.value), c.text);
  // 1e300 is no int64: every fixed-point digit of the double, then two zero decimals.
  std::string big = TextForm(Real(1e300));
  // 1e300 has 301 digits before the point, and ".00" makes 304.
  EXPECT_EQ(big.size(), 304u);
  EXPECT_EQ(big.substr(0, 16), "1000000000000000");
  EXPECT_EQ(big.substr(301), ".00");
  EXPECT_TRUE(m_errors.Messages().empty());
  EXPECT_EQ(TextForm(Unset()), "");
  EXPECT_EQ(m_errors.Last(), "STRING argument is unset");
}

// The recursion mark is for an array that is still being printed, not for one that was printed
// before. So the second copy of a prints in full, and only outer inside itself becomes the mark.
// An array value without storage prints the same mark, and an empty array keeps both inner spaces.
TEST_F(ConversionsTest, TextFormOfArraysQuotesStringsAndGuardsRecursion) {
  RefArray* a = RefArray_Create();
  ArrayPush(a, Text("a"));
  ArrayPush(a, Real(1));
  EXPECT_EQ(TextForm(Array(a)), "[ \"a\",1 ]");

  RefArray* outer = RefArray_Create();
  ArrayPush(outer, Array(a));
  ArrayPush(outer, Array(a));  // the same array twice is not a recursion
  ArrayPush(outer, Array(outer));
  EXPECT_EQ(TextForm(Array(outer)),
            "[ [ \"a\",1 ],[ \"a\",1 ],\"Warning: recursive array found\" ]");
  EXPECT_EQ(TextForm(Make(VALUE_ARRAY, 0)), "\"Warning: recursive array found\"");
  EXPECT_EQ(TextForm(Array(RefArray_Create())), "[  ]");
  EXPECT_TRUE(m_errors.Messages().empty());
}

// Puts the call it received into its result: "got1" means one argument holding the integer 1, and
// "got-1" any other argument count.
RValue* GetElementText(CInstance*, CInstance*, RValue* result, int argc, RValue** args) {
  char text[32];
  std::snprintf(text, sizeof text, "got%lld", argc == 1 ? static_cast<long long>(args[0]->m_i64) : -1LL);
  RValue_SetString(result, text);
  return result;
}

// The property sits at index 1, and "got1" shows that its getter was called with that index. The
// returned string is quoted like an ordinary element.
TEST_F(ConversionsTest, ArrayElementHoldingAPropertyReadsThroughItsGetter) {
  RefArray* a = RefArray_Create();
  ArrayPush(a, Real(5));
  ArrayPush(a, Object(CreatePropertyObject(nullptr, GetElementText, nullptr)));
  EXPECT_EQ(TextForm(Array(a)), "[ 5,\"got1\" ]");
}

// toString of the test structs: "{ " the text form of member "inner" " }".
RValue* StructText(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  auto* object = reinterpret_cast<ZQObjectBase*>(self);
  std::string text = "{ ";
  if (const RValue* inner = object->FindSlotByName("inner")) {
    CTextForm form;
    form.Append(inner);
    text += form.Text();
  }
  text += " }";
  RValue_SetString(result, text.c_str());
  return result;
}

// The struct has no toString of its own and reaches the method through its prototype. The member
// "inner" is then replaced step by step: a string, the struct itself, and an array that holds the
// struct.
TEST_F(ConversionsTest, TextFormOfStructsCallsToStringAndGuardsRecursion) {
  auto* method = new CScriptRef();
  method->m_pFunction = StructText;
  ZQObjectBase* proto = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PROTOTYPE, false);
  proto->AddObject("toString", method, 6);
  ZQObjectBase* s = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  ZQObjectBase::SetPrototype(s, proto);

  RValue text = Text("hi");
  s->AddValue("inner", &text, 7);
  EXPECT_EQ(TextForm(Object(s)), "{ \"hi\" }");  // strings inside a struct are quoted

  // The struct now holds itself: toString prints "inner", which is the struct still being printed,
  // so the mark takes its place.
  s->AddObject("inner", s, 7);
  EXPECT_EQ(TextForm(Object(s)), "{ \"Warning: recursive struct found\" }");

  // Arrays and structs nest: the array inside the struct holds the struct again.
  RefArray* a = RefArray_Create();
  ArrayPush(a, Object(s));
  RValue arrayValue = Array(a);
  s->AddValue("inner", &arrayValue, 7);
  // The same cycle is entered from both ends. The mark names the container that is met a second
  // time, which is the one the printing started from.
  EXPECT_EQ(TextForm(Array(a)), "[ { \"Warning: recursive array found\" } ]");
  EXPECT_EQ(TextForm(Object(s)), "{ [ \"Warning: recursive struct found\" ] }");

  // No callable toString: nothing is added.
  ZQObjectBase* bare = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  EXPECT_EQ(TextForm(Object(bare)), "");
  // A member named toString that holds a number can't be called, and the result is empty text
  // without a report.
  bare->AddReal("toString", 1, 7);
  EXPECT_EQ(TextForm(Object(bare)), "");
  EXPECT_TRUE(m_errors.Messages().empty());
}

// Nesting prints as it always did to 10,000 containers deep, without a machine-stack frame per
// level; deeper, the container past the limit prints as a marker. A million deep is built,
// printed and collected with no overflow of the stack.
TEST_F(ConversionsTest, DeepNestingPrintsToItsLimitThenAMarker) {
  constexpr int kLimit = 10000;
  const std::string marker = "\"Warning: nesting too deep\"";
  struct Case {
    int depth;
    int printed;  // arrays printed before the marker, or all of them
  } cases[] = {{1, 1}, {kLimit, kLimit}, {kLimit + 1, kLimit}, {1000000, kLimit}};
  // Depths 10,000 and 10,001 lie on either side of the limit. In the second, 10,000 arrays print
  // and the innermost, which holds the 7, becomes the marker.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    // Object counts are compared with this starting count, so the test doesn't depend on what was
    // alive before.
    const int live = GC_ObjectTable_LiveCount();
    RefArray* inner = RefArray_Create();
    ArrayPush(inner, Real(7));
    // Wraps from the inside out, so after the loop the variable inner names the outermost array.
    for (int i = 1; i < c.depth; ++i) {
      RefArray* outer = RefArray_Create();
      ArrayPush(outer, Array(inner));
      inner = outer;
    }
    std::string expected;
    for (int i = 0; i < c.printed; ++i) expected += "[ ";
    expected += c.printed == c.depth ? "7" : marker;
    for (int i = 0; i < c.printed; ++i) expected += " ]";
    const std::string text = TextForm(Array(inner));
    EXPECT_EQ(text.size(), expected.size());
    // Compares inside EXPECT_TRUE so that a failure prints 40 characters from each end instead of
    // two texts of over 40,000.
    EXPECT_TRUE(text == expected) << "starts " << text.substr(0, 40) << ", ends " << text.substr(text.size() - 40);
    EXPECT_EQ(GC_ObjectTable_LiveCount(), live + c.depth);
    // The local pointer doesn't keep the arrays alive, so the count must fall back by the full
    // depth, a million in the last row.
    GC_CollectAll();  // nothing holds them
    EXPECT_EQ(GC_ObjectTable_LiveCount(), live);
  }
  EXPECT_TRUE(m_errors.Messages().empty());
}

// A reporter that throws, as the error reporter does once a game runs.
struct ThrownReport {};
void ThrowingReporter(const char*) { throw ThrownReport{}; }

// The unset element makes the reporter throw while the array is being printed. The printing state
// has to be undone on that way out as well, or a later print would take the array for one still in
// progress.
TEST_F(ConversionsTest, TextFormStateRecoversWhenTheReporterThrows) {
  RefArray* a = RefArray_Create();
  ArrayPush(a, Unset());
  Runtime_SetErrorReporter(ThrowingReporter);
  EXPECT_THROW(TextForm(Array(a)), ThrownReport);
  // Put back before the second print, where the unset element reports again and the message has to
  // be captured, not thrown.
  Runtime_SetErrorReporter(CaptureError);
  RefArray* b = RefArray_Create();
  ArrayPush(b, Array(a));
  // The array is not left in the visited set: it prints again, not as a recursion.
  EXPECT_EQ(TextForm(Array(b)), "[ [  ] ]");
  EXPECT_EQ(m_errors.Last(), "STRING argument is unset");
}

// Calls the function directly with a null buffer and zero capacity. Ten texts of 20 characters
// leave the cursor at 200, and the terminator needs one more byte.
TEST_F(ConversionsTest, BufferGrowsAndStaysTerminated) {
  char* buffer = nullptr;
  size_t capacity = 0, cursor = 0;
  RValue long_text = Text("0123456789abcdefghij");
  for (int i = 0; i < 10; ++i) RValueToString(&cursor, &buffer, &capacity, &long_text);
  EXPECT_EQ(cursor, 200u);
  EXPECT_GE(capacity, 201u);
  EXPECT_EQ(std::strlen(buffer), 200u);
  EXPECT_EQ(std::string(buffer, 20), "0123456789abcdefghij");
  // No CTextForm owns this buffer, so the test returns it to the memory manager that grew it.
  MemFree(buffer);
}

// Short fixed pieces ("undefined", ",", "null") grow the text as long ones do: a logarithmic
// number of times, not once a piece, which made a large array's text quadratic.
TEST_F(ConversionsTest, ALargeArrayGrowsItsTextLogarithmically) {
  struct Case {
    RValue element;
    const char* piece;
  } cases[] = {{Undefined(), "undefined"}, {Ptr(nullptr), "null"}, {Bool(1), "1"}, {Real(kInf), "inf"}};
  constexpr int kCount = 100000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.piece);
    RefArray* a = RefArray_Create();
    // Fills the storage directly instead of pushing 100,000 elements. Plain copies are enough
    // because these kinds hold no counted reference.
    a->m_pElements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * kCount, __FILE__, __LINE__, false));
    for (int i = 0; i < kCount; ++i) a->m_pElements[i] = c.element;  // no counted kinds
    a->m_length = kCount;
    // The counter runs from process start, so only the difference belongs to this array.
    const int64_t before = RValueToString_Growths();
    const std::string text = TextForm(Array(a));
    const int64_t growths = RValueToString_Growths() - before;
    // Two brackets with their spaces make 4 characters, and there is one comma fewer than
    // elements. For "undefined" that is 4 + 900,000 + 99,999 = 1,000,003.
    EXPECT_EQ(text.size(), 4 + kCount * std::strlen(c.piece) + (kCount - 1));
    EXPECT_EQ(text.substr(0, 2 + std::strlen(c.piece) + 1), std::string("[ ") + c.piece + ",");
    EXPECT_GE(growths, 1);
    // Doubling reaches a million bytes in about 20 steps, so 24 leaves some room, while growing
    // once per piece would take 100,000.
    EXPECT_LE(growths, 24) << "about log2 of the text's length";
  }
}

// The target starts as a number and ends as a string. A zero or negative count, or an empty text,
// still gives a string value, with empty text.
TEST_F(ConversionsTest, StringRepeat) {
  struct Case {
    RValue count;
    const char* text;
    const char* expected;
  } cases[] = {
      {Real(3), "ab", "ababab"}, {Real(0), "ab", ""}, {Int32(-2), "ab", ""}, {Bool(1), "x", "x"}, {Real(4), "", ""},
  };
  for (const Case& c : cases) {
    RValueHolder target;
    *target.Get() = c.count;
    RValue text = Text(c.text);
    String_Repeat(target.Get(), &text);
    // Checked first because m_pString may only be read when the target really became a string.
    ASSERT_EQ(target->m_kind, static_cast<uint32_t>(VALUE_STRING));
    EXPECT_STREQ(target->m_pString->Text(), c.expected);
  }
}

// The minus sign appears in radix 10 only; in radix 16, -1 shows its 32 bits as "ffffffff".
// INT32_MIN is included because its positive counterpart doesn't fit an int32, so an
// implementation that simply negates would overflow.
TEST_F(ConversionsTest, ItoaInRadices) {
  char text[40];
  EXPECT_STREQ(Itoa(255, text, 16), "ff");
  EXPECT_STREQ(Itoa(-42, text, 10), "-42");
  EXPECT_STREQ(Itoa(-1, text, 16), "ffffffff");
  EXPECT_STREQ(Itoa(5, text, 2), "101");
  EXPECT_STREQ(Itoa(INT32_MIN, text, 10), "-2147483648");
  EXPECT_STREQ(Itoa(0, text, 36), "0");
}

}  // namespace

}  // namespace Conversions_test
