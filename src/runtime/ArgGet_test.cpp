/*
 * Exercises the argument getters by laying out small RValue arrays and reading them by position.
 * Each check pairs the value a getter gives with the state of a captured error list, so a silent
 * fallback and a reported one are told apart. The fixture sets the running built-in's name, which
 * prefixes the reports, and its teardown undoes shared runtime state: the name, the two hooks, the
 * string arena and the collector. The arena, reference and script-index checks also pin chunk
 * sizes, validity tests and alignment.
 */
#include "runtime/ArgGet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/JSNumber.h"
#include "runtime/values/RefTypes.h"
#include "runtime/memory/StringArena.h"
#include "runtime/values/ValueTestSupport.h"
#include "runtime/objects/ZQObject.h"

using namespace valuetest;

namespace {


class ArgGetTest : public ::testing::Test {
 protected:
  // The setter hands back the name it replaces, which is kept so that teardown can put it back.
  void SetUp() override { m_previousName = ArgGet_SetCurrentName("draw_thing"); }
  // The name and the hooks outlive a single test, so a test may install a method maker or a number
  // hook without clearing it; the next one starts with neither.
  void TearDown() override {
    ArgGet_SetCurrentName(m_previousName);
    ArgGet_SetMethodMaker(nullptr);
    JS_SetObjectToNumberHook(nullptr);
    StringArena_Shutdown();
    GC_Shutdown();
    ReleaseTexts();
  }
  CErrorCapture m_errors;
  const char* m_previousName = nullptr;
};

// Only the first argument is a Real and is decided inline in the header; the others reach
// ArgGetRealOther. 1LL << 40 is a power of two, so the double holds it exactly and the comparison
// needs no tolerance.
TEST_F(ArgGetTest, NumbersFromEveryAcceptedKind) {
  RValue args[] = {Real(2.5), Bool(1), Int32(-3), Ref(kRefSprite, 4), Int64(1LL << 40), Text("12"), Text("12px"),
                   Text("0x10")};
  EXPECT_EQ(ArgGetReal(args, 0), 2.5);
  EXPECT_EQ(ArgGetReal(args, 1), 1.0);
  EXPECT_EQ(ArgGetReal(args, 2), -3.0);
  EXPECT_EQ(ArgGetReal(args, 3), 4.0);
  EXPECT_EQ(ArgGetReal(args, 4), 1099511627776.0);
  EXPECT_EQ(ArgGetReal(args, 5), 12.0);             // digit-first text goes through the number conversion
  EXPECT_TRUE(std::isnan(ArgGetReal(args, 6)));     // which refuses trailing letters
  EXPECT_EQ(ArgGetReal(args, 7), 16.0);
  EXPECT_EQ(ArgGetInt64(args, 7), 16);
  EXPECT_EQ(ArgGetFloat(args, 0), 2.5f);
  // This covers the NaN from "12px" too: text starting with a digit counts as an accepted kind
  // even when its conversion fails, so the caller sees NaN and no report.
  EXPECT_TRUE(m_errors.Messages().empty());
}

// Positions in these messages are one-based, so index 1 reads "argument 2". The suffix in brackets
// differs by getter and is part of the compared text.
TEST_F(ArgGetTest, WrongKindsReportWithTheBuiltinNameAndOneBasedPosition) {
  RValue args[] = {Real(0), Text("abc"), Undefined(), Make(VALUE_ARRAY, 0), Text("-5"), Make(VALUE_NULL, 0)};
  struct Case {
    // Captureless lambdas convert to this one pointer type and widen each result to double, so a
    // single loop can compare them all.
    double (*get)(const RValue*, int);
    int index;
    const char* message;
  } cases[] = {
      {ArgGetReal, 1, "draw_thing argument 2 incorrect type (string) expecting a Number (ZQGR)"},
      {ArgGetReal, 2, "draw_thing argument 3 incorrect type (undefined) expecting a Number (ZQGR)"},
      {ArgGetReal, 4, "draw_thing argument 5 incorrect type (string) expecting a Number (ZQGR)"},
      {[](const RValue* a, int i) -> double { return ArgGetFloat(a, i); }, 3,
       "draw_thing argument 4 incorrect type (array) expecting a Number (ZQGF)"},
      {[](const RValue* a, int i) -> double { return ArgGetInt32(a, i); }, 1,
       "draw_thing argument 2 incorrect type (string) expecting a Number (ZQGI32)"},
      {[](const RValue* a, int i) -> double { return ArgGetUint32(a, i); }, 2,
       "draw_thing argument 3 incorrect type (undefined) expecting a Number (ZQGU32)"},
      {[](const RValue* a, int i) -> double { return static_cast<double>(ArgGetInt64(a, i)); }, 5,
       "draw_thing argument 6 incorrect type (null) expecting a Number"},
      {[](const RValue* a, int i) -> double { return ArgGetBool(a, i); }, 1,
       "draw_thing argument 2 incorrect type (string) expecting a Boolean (ZQGB)"},
      {[](const RValue* a, int i) -> double { return ArgGetPtr(a, i) ? 1 : 0; }, 0,
       "draw_thing argument 1 incorrect type (number) expecting a Pointer"},
      {[](const RValue* a, int i) -> double { return static_cast<double>(ArgGetPtrOrInt(a, i)) + 1; }, 1,
       "draw_thing argument 2 incorrect type (string) expecting a Number or Pointer"},
  };
  for (const Case& c : cases) {
    m_errors.Clear();
    // ArgGetPtrOrInt falls back to -1 and its lambda adds 1, giving 0 like the others. The pointer
    // lambda maps null to 0.
    EXPECT_EQ(c.get(args, c.index), 0.0) << c.message;  // every fallback (PtrOrInt's -1 shifted)
    ASSERT_EQ(m_errors.Messages().size(), 1u) << c.message;
    EXPECT_EQ(m_errors.Last(), c.message);
  }
  // A negative number in text is a Float but not a Real.
  m_errors.Clear();
  // The same "-5" made ArgGetReal report above: text with a leading sign is refused there but
  // converted here.
  EXPECT_EQ(ArgGetFloat(args, 4), -5.0f);
  EXPECT_TRUE(m_errors.Messages().empty());
}

// Out-of-range numbers wrap or saturate without a report, so callers get no signal from the error
// list. The expected values depend on the width of the getter, not only on the argument.
TEST_F(ArgGetTest, IntegerWidthsTruncateAsTheirMachineConversions) {
  RValue args[] = {Real(3000000000.0), Real(-1.0), Real(-3.9), Real(5e9), Int64(0x1FFFFFFFFLL), Ref(kRefSound, -2),
                   Real(std::numeric_limits<double>::quiet_NaN())};
  // 3000000000 does not fit in 32 signed bits; 3000000000 - 4294967296 = -1294967296 is what
  // remains.
  EXPECT_EQ(ArgGetInt32(args, 0), static_cast<int32_t>(3000000000LL - (1LL << 32)));  // low 32 bits
  EXPECT_EQ(RValueToInt32(&args[0]), INT32_MIN);  // the general conversion differs
  EXPECT_EQ(ArgGetInt32(args, 2), -3);
  EXPECT_EQ(ArgGetUint32(args, 1), 0xFFFFFFFFu);
  // 5000000000 - 4294967296 leaves 705032704.
  EXPECT_EQ(ArgGetUint32(args, 3), static_cast<uint32_t>(5000000000LL));
  // All 32 low bits of 0x1FFFFFFFF are set, so the unsigned getter gives 4294967295 and the signed
  // one -1, while the 64-bit getter keeps the whole value.
  EXPECT_EQ(ArgGetUint32(args, 4), 0xFFFFFFFFu);
  EXPECT_EQ(ArgGetInt32(args, 4), -1);
  EXPECT_EQ(ArgGetInt64(args, 4), 0x1FFFFFFFFLL);
  EXPECT_EQ(ArgGetInt64(args, 5), -2);
  EXPECT_EQ(ArgGetInt64(args, 2), -3);
  // NaN has no integer value; the result expected here is the smallest int64, not 0.
  EXPECT_EQ(ArgGetInt64(args, 6), INT64_MIN);
  EXPECT_EQ(ArgGetPtrOrInt(args, 3), 5000000000LL);
  EXPECT_EQ(ArgGetPtrOrInt(args, 5), -2);
  EXPECT_TRUE(m_errors.Messages().empty());
}

// A Real of 0.5 is false and 0.6 is true, yet a Bool holding 0.2 is true, so the two kinds are not
// judged by the same threshold. A null object and undefined give false without a report.
TEST_F(ArgGetTest, BoolsAndPointers) {
  int anchor;
  RValue args[] = {Real(0.6), Real(0.5), Bool(0.2), Int32(1), Int64(0), Ptr(&anchor), Object(nullptr), Undefined()};
  bool expected[] = {true, false, true, true, false, true, false, false};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ArgGetBool(args, i), expected[i]) << i;
  EXPECT_EQ(ArgGetPtr(args, 5), &anchor);
  EXPECT_EQ(ArgGetPtrOrInt(args, 5), static_cast<int64_t>(reinterpret_cast<intptr_t>(&anchor)));
  EXPECT_TRUE(m_errors.Messages().empty());
}

TEST_F(ArgGetTest, StringsFromEveryKindLiveInTheFrameArena) {
  RefArray* array = RefArray_Create();
  ArrayPush(array, Text("x"));
  RValue args[] = {Text("plain"), Bool(1), Bool(0), Real(0.1), Int32(7), Array(array), Undefined(),
                   Make(VALUE_STRING, 0), Ref(kRefSprite, 3), Make(VALUE_NULL, 0), Unset()};
  // Compares addresses, not characters: the result points into the argument's string, so it is
  // tied to that string rather than to the arena.
  EXPECT_EQ(ArgGetString(args, 0), args[0].m_pString->m_text);  // a string's own text, no copy
  EXPECT_STREQ(ArgGetString(args, 1), "1");
  EXPECT_STREQ(ArgGetString(args, 2), "0");
  // A fractional number is written with two decimals, while the Int32 below has none.
  EXPECT_STREQ(ArgGetString(args, 3), "0.10");
  EXPECT_STREQ(ArgGetString(args, 4), "7");
  EXPECT_STREQ(ArgGetString(args, 5), "[ \"x\" ]");
  EXPECT_STREQ(ArgGetString(args, 6), "undefined");
  // A string value with no payload fails the header's inline test and reaches ArgGetStringOther,
  // which gives empty text silently. Null and unset values below also give empty text, but with a
  // report.
  EXPECT_STREQ(ArgGetString(args, 7), "");
  EXPECT_STREQ(ArgGetString(args, 8), "ref sprite 3");
  EXPECT_TRUE(m_errors.Messages().empty());
  EXPECT_STREQ(ArgGetString(args, 9), "");
  EXPECT_EQ(m_errors.Last(), "draw_thing argument 10 incorrect type (null) expecting a String (ZQGS)");
  EXPECT_STREQ(ArgGetString(args, 10), "");
  EXPECT_EQ(m_errors.Last(), "draw_thing argument 11 incorrect type (unknown) expecting a String (ZQGS)");
}

TEST_F(ArgGetTest, ArenaChunksGrowAndTheBaseTakesTheFramesDemand) {
  // Drops whatever the arena held, so the sizes below start from an empty base.
  StringArena_Shutdown();
  char* first = static_cast<char*>(StringArena_Alloc(100));  // first chunk: 150 bytes
  std::memset(first, 'a', 100);
  char* second = static_cast<char*>(StringArena_Alloc(50));
  EXPECT_EQ(second, first + 100);  // byte-granular, same chunk
  // 100 + 50 bytes used up the 150-byte chunk. The next chunk is half as large again, 225 bytes,
  // and the earlier one stays in place.
  char* third = static_cast<char*>(StringArena_Alloc(10));  // chunk is full: 225 bytes now
  std::memset(third, 'c', 10);
  EXPECT_EQ(first[99], 'a');  // older texts stay valid until the reset
  EXPECT_EQ(StringArena_BaseSize(), 0u);
  StringArena_Reset();
  // The base becomes as large as the newest chunk, 225 bytes, rather than the 160 bytes requested.
  EXPECT_EQ(StringArena_BaseSize(), 225u);
  char* again = static_cast<char*>(StringArena_Alloc(200));
  char* more = static_cast<char*>(StringArena_Alloc(25));
  EXPECT_EQ(more, again + 200);  // the whole frame fits in the base now
  StringArena_Reset();
  EXPECT_EQ(StringArena_BaseSize(), 225u);
  EXPECT_EQ(StringArena_Alloc(1), again);  // the cursor returns to the start of the base

  // A text longer than any chunk so far.
  std::string big(5000, 'z');
  RValue arg = Text(big.c_str());
  RefArray* array = RefArray_Create();
  ArrayPush(array, arg);
  RValue args[] = {Array(array)};
  // The six extra characters are the array's decoration, as in [ "x" ]: two brackets, two spaces
  // and two quotes, so 5006 in all.
  EXPECT_EQ(std::strlen(ArgGetString(args, 0)), big.size() + 6);
}

TEST_F(ArgGetTest, ArraysAndStructs) {
  RefArray* array = RefArray_Create();
  RefArray* frozen = RefArray_Create();
  frozen->m_flags |= RefArray::kFlagImmutable;
  ZQObjectBase* s = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  ZQObjectBase* instance = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_INSTANCE, false);
  RValue args[] = {Array(array), Array(frozen), Real(1), Object(s), Object(instance), Object(nullptr)};
  EXPECT_EQ(ArgGetArray(args, 0, true), array);
  EXPECT_EQ(ArgGetArray(args, 1, false), frozen);
  EXPECT_TRUE(m_errors.Messages().empty());
  // The same frozen array was accepted just above; only the last parameter makes the getter refuse
  // it and give null.
  EXPECT_EQ(ArgGetArray(args, 1, true), nullptr);
  EXPECT_EQ(m_errors.Last(), "draw_thing :: argument 1 cannot be an immutable array");  // zero-based
  EXPECT_EQ(ArgGetArray(args, 2, false), nullptr);
  EXPECT_EQ(m_errors.Last(), "draw_thing :: argument 2 is not an array");

  m_errors.Clear();
  EXPECT_EQ(ArgGetStruct(args, 3), s);
  EXPECT_TRUE(m_errors.Messages().empty());
  // An instance is an object value as well, so the refusal rests on the object's own kind, and the
  // message still calls it a struct.
  EXPECT_EQ(ArgGetStruct(args, 4), nullptr);
  EXPECT_EQ(m_errors.Last(), "draw_thing argument 5 incorrect type (struct) needs to be a struct");
  EXPECT_EQ(ArgGetStruct(args, 5), nullptr);
  RValue highBits = args[3];
  highBits.m_kind |= 0x01000000;  // the getter wants the kind word exactly
  EXPECT_EQ(ArgGetStruct(&highBits, 0), nullptr);

  m_errors.Clear();
  ReportNeedsInstance(reinterpret_cast<CInstance*>(instance));
  EXPECT_TRUE(m_errors.Messages().empty());
  ReportNeedsInstance(reinterpret_cast<CInstance*>(s));
  EXPECT_EQ(m_errors.Last(), "draw_thing() must be called in an instance context");
}

// Ignores its input and succeeds with 7, a result that can only have come through the hook.
int ValueOfSeven(RValue* out, const RValue*, bool) {
  RValue_SetReal(out, 7.0);
  return JS_STATUS_OK;
}

TEST_F(ArgGetTest, ObjectsGoThroughTheNumberConversion) {
  ZQObjectBase* s = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  RValue args[] = {Object(s)};
  EXPECT_TRUE(std::isnan(ArgGetReal(args, 0)));  // a struct without valueOf
  JS_SetObjectToNumberHook(ValueOfSeven);
  EXPECT_EQ(ArgGetReal(args, 0), 7.0);
  EXPECT_EQ(ArgGetInt32(args, 0), 7);
  EXPECT_EQ(ArgGetInt64(args, 0), 7);
  // The general conversion uses the same hook, so getters and conversion agree on objects.
  EXPECT_EQ(RValueToReal(args), 7.0);
  EXPECT_TRUE(m_errors.Messages().empty());
}

TEST_F(ArgGetTest, ReferencesCheckTypeAndRange) {
  // Only null or non-null matters in the table; entry 1 is the empty one.
  void* table[] = {&table, nullptr, &table};
  RValue args[] = {Ref(kRefSprite, 2), Ref(kRefSound, 0), Real(1), Real(5), Ref(kRefSprite, 1)};
  EXPECT_EQ(ArgGetRef(args, 0, kRefSprite, 3, table, false), 2);
  // With a null table no entry is looked up, so index 1 passes here, although the table's entry 1
  // is empty and is reported further down.
  EXPECT_EQ(ArgGetRef(args, 2, kRefSprite, 3, nullptr, false), 1);  // a plain number is an index
  EXPECT_TRUE(m_errors.Messages().empty());

  // A wrong type yields -1, and that result is then reported as an invalid reference as well,
  // hence two messages for one call.
  EXPECT_EQ(ArgGetRef(args, 1, kRefSprite, 3, table, false), -1);
  ASSERT_EQ(m_errors.Messages().size(), 2u);
  EXPECT_EQ(m_errors.Messages()[0], "draw_thing argument 2 incorrect type (sound) expecting a sprite");
  EXPECT_EQ(m_errors.Messages()[1], "draw_thing argument 2 invalid reference to (sprite)");

  m_errors.Clear();
  // An index of the right type is returned even when it is reported as out of range, so a result
  // other than -1 does not prove that the reference is valid.
  EXPECT_EQ(ArgGetRef(args, 3, kRefSprite, 3, table, false), 5);
  EXPECT_EQ(m_errors.Last(), "draw_thing argument 4 invalid reference to (sprite)");
  m_errors.Clear();
  EXPECT_EQ(ArgGetRef(args, 4, kRefSprite, 3, table, false), 1);  // empty table entry
  EXPECT_EQ(m_errors.Last(), "draw_thing argument 5 invalid reference to (sprite)");
  m_errors.Clear();
  EXPECT_EQ(ArgGetRef(args, 1, kRefSprite, 3, table, true), -1);
  EXPECT_TRUE(m_errors.Messages().empty());

  auto even = [](int32_t index) { return index % 2 == 0; };
  EXPECT_EQ(ArgGetRefChecked(args, 0, kRefSprite, even, false), 2);
  EXPECT_TRUE(m_errors.Messages().empty());
  EXPECT_EQ(ArgGetRefChecked(args, 4, kRefSprite, even, false), 1);
  EXPECT_EQ(m_errors.Last(), "draw_thing argument 5 invalid reference to (sprite)");
  m_errors.Clear();
  // A null check function accepts the index 1 that the even test has just rejected.
  EXPECT_EQ(ArgGetRefChecked(args, 4, kRefSprite, nullptr, false), 1);
  EXPECT_TRUE(m_errors.Messages().empty());
}

bool ScriptExists(int64_t index) { return index == 100003; }
// Stores index + 1, so a made value cannot be mistaken for the argument it came from: 100003
// becomes 100004.
void MakeMethod(RValue* out, double index) {
  RValue_SetReal(out, index);
  out->m_kind = VALUE_INT64;  // stands in for the method value
  out->m_i64 = static_cast<int64_t>(index) + 1;
}

TEST_F(ArgGetTest, FunctionsFromMethodValuesAndScriptIndices) {
  ZQObject_SetCallableIndexQuery(ScriptExists);
  ArgGet_SetMethodMaker(MakeMethod);
  auto* method = new CScriptRef();
  RValue args[] = {Object(method), Real(100003), Real(100004), Text("f")};
  // A method value is passed through by address; nothing is made for it.
  EXPECT_EQ(ArgGetFunction(args, 0, nullptr, nullptr), &args[0]);
  const RValue* made = ArgGetFunction(args, 1, nullptr, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, &args[1]);
  // The arena hands out single bytes, so the getter has to align the RValue it places there; 16
  // bytes is the boundary expected.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(made) % 16, 0u);
  EXPECT_EQ(made->m_i64, 100004);
  EXPECT_TRUE(m_errors.Messages().empty());
  // 100004 is a number but the query knows only 100003, so it is refused. Like the array messages,
  // this one counts positions from zero.
  EXPECT_EQ(ArgGetFunction(args, 2, nullptr, nullptr), nullptr);
  EXPECT_EQ(m_errors.Last(), "draw_thing :: argument 2 is neither a method or a function");
  EXPECT_EQ(ArgGetFunction(args, 3, nullptr, nullptr), nullptr);
  EXPECT_EQ(m_errors.Last(), "draw_thing :: argument 3 is neither a method or a function");
  // The fixture's teardown does not reset this query, so the test has to do it before it ends.
  ZQObject_SetCallableIndexQuery(nullptr);
}

}  // namespace
