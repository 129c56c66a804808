/*
 * Exercises the script-object conversions and comparisons through their public functions, mostly
 * with tables of operands and expected results. The fixture starts the script-object runtime for
 * each test and afterwards clears the process-wide callbacks, so that nothing leaks into the next
 * test. Small native functions stand in for script methods and are attached to structs as valueOf
 * or toString. Captured runtime errors are checked next to the results, because a conversion that
 * gives NaN or unwinds must stay silent while an unsupported kind must report.
 */
#include "runtime/values/JSOperators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/values/ValueTestSupport.h"

using namespace valuetest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class JSOperatorsTest : public ::testing::Test {
 protected:
  // Has to run before a test creates a struct or converts an object, as both rely on the
  // script-object runtime.
  void SetUp() override { ScriptObject_Init(); }
  void TearDown() override {
    // These callbacks are global state; a query left installed would still answer in a later test.
    RValueToString_SetFunctionCaller(nullptr);
    JS_SetObjectToNumberHook(nullptr);
    ScriptObject_SetUnwindingQuery(nullptr);
    ScriptObject_SetInstanceIdQuery(nullptr);
    ReleaseTexts();
    GC_Shutdown();
  }
  static ZQObjectBase* NewStruct() {
    // The local value is not released. The caller gets a bare pointer and releases nothing itself;
    // the collector is shut down at the end of each test.
    RValue v = Undefined();
    JS_NewObject(&v);
    return v.m_pObj;
  }
  // A struct whose method `name` returns value.
  static ZQObjectBase* WithMethod(const char* name, NativeEntry entry) {
    ZQObjectBase* s = NewStruct();
    s->AddObject(name, JS_NewBuiltinFunction(entry, 0, false), 7);
    return s;
  }
  static std::string StringOf(const RValue& v) {
    // The holder releases the resulting string when the helper returns, which is why the text is
    // copied into a std::string.
    RValueHolder out;
    EXPECT_EQ(JS_ToString(out.Get(), &v), 0);
    EXPECT_EQ(out->m_kind, static_cast<uint32_t>(VALUE_STRING));
    return out->m_pString ? out->m_pString->m_text : "";
  }
  // Starts from real 0 and drops the status, so it suits cases judged by value or kind. Tests that
  // care about the status call JS_ToNumber directly.
  static RValue NumberOf(const RValue& v, bool preferInt64 = false) {
    RValue out = Real(0);
    JS_ToNumber(&out, &v, preferInt64);
    return out;
  }
  static double Equals(const RValue& a, const RValue& b) {
    // -1 is neither possible answer, so a comparison that failed to write its result would show
    // up.
    RValue out = Real(-1);
    EXPECT_EQ(JS_AbstractEquals(&out, &a, &b), 0);
    return out.m_real;
  }
  CErrorCapture m_errors;
};

void ReturnFive(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 5); }
// A text, and a different number from ReturnFive, so the result tells which of the two methods
// ran.
void ReturnText(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_ConstructString(&result, "7"); }
// Returns the object it was called on, which is not a primitive, and so drives the path where a
// method exists but its result is refused.
void ReturnStruct(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  result.m_pObj = reinterpret_cast<ZQObjectBase*>(self);
  result.m_kind = VALUE_OBJECT;
}
// The function that the GetValueOf getter hands out; a test must set it before the getter can run.
CScriptRef* g_valueOf = nullptr;
void GetValueOf(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result.m_pObj = g_valueOf;
  result.m_flags = 0;
  result.m_kind = VALUE_OBJECT;
}
bool g_unwinding = false;
// Simulates a throwing method by raising a flag. It takes effect only while a test has installed
// an unwinding query that reads the flag.
void Throws(RValue&, CInstance*, CInstance*, int, RValue*) { g_unwinding = true; }

TEST_F(JSOperatorsTest, ToNumberOfTextsAndObjects) {
  EXPECT_EQ(NumberOf(Text("  12  ")).m_real, 12);
  EXPECT_TRUE(std::isnan(NumberOf(Text("12px")).m_real));
  EXPECT_EQ(NumberOf(Text("0x1F")).m_real, 31);
  // 4294967295 is above INT32_MAX, so the result keeps the int64 kind even though preferInt64 is
  // false.
  RValue big = NumberOf(Text("0xFFFFFFFF"));
  EXPECT_EQ(big.m_kind, static_cast<uint32_t>(VALUE_INT64));
  EXPECT_EQ(big.m_i64, 4294967295LL);
  EXPECT_EQ(NumberOf(Text("-Infinity")).m_real, -HUGE_VAL);
  EXPECT_EQ(NumberOf(Text("")).m_real, 0);

  EXPECT_TRUE(std::isnan(NumberOf(Object(NewStruct())).m_real));  // no valueOf
  EXPECT_EQ(NumberOf(Object(WithMethod("valueOf", ReturnFive))).m_real, 5);
  // valueOf gives the text "7", which is a primitive but not yet a number and still has to be
  // converted.
  EXPECT_EQ(NumberOf(Object(WithMethod("valueOf", ReturnText))).m_real, 7);
  EXPECT_TRUE(std::isnan(NumberOf(Object(WithMethod("valueOf", ReturnStruct))).m_real));  // not primitive

  ZQObjectBase* instance = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_INSTANCE, false);
  // Instances convert through their id, which this query supplies, and not through valueOf.
  ScriptObject_SetInstanceIdQuery([](ZQObjectBase*) { return 100005.0; });
  EXPECT_EQ(NumberOf(Object(instance)).m_real, 100005);
  // Texts and objects that become NaN are ordinary results and report nothing.
  EXPECT_TRUE(m_errors.Messages().empty());
}

// Follows JS_DefaultValue through both method orders, the Date exception, the fallback, a getter,
// the standard toString and finally a throwing method.
TEST_F(JSOperatorsTest, DefaultValueOrderDependsOnHintAndClass) {
  // With valueOf giving 5 and toString giving "7", each result reveals which method was tried
  // first.
  ZQObjectBase* both = WithMethod("valueOf", ReturnFive);
  both->AddObject("toString", JS_NewBuiltinFunction(ReturnText, 0, false), 7);
  RValueHolder out;
  EXPECT_EQ(JS_DefaultValue(both, out.Get(), JS_HINT_NUMBER), 0);
  EXPECT_EQ(out->m_real, 5);
  EXPECT_EQ(JS_DefaultValue(both, out.Get(), JS_HINT_STRING), 0);
  EXPECT_STREQ(out->m_pString->m_text, "7");
  both->m_className = "Date";
  EXPECT_EQ(JS_DefaultValue(both, out.Get(), 3), 0);  // dates: string order for other hints
  EXPECT_EQ(out->m_kind, static_cast<uint32_t>(VALUE_STRING));
  // 7 is one of the number hints, so even a Date answers with valueOf here.
  EXPECT_EQ(JS_DefaultValue(both, out.Get(), 7), 0);
  EXPECT_EQ(out->m_real, 5);

  // String order falls back to valueOf; neither giving a primitive fails.
  ZQObjectBase* onlyValue = WithMethod("valueOf", ReturnFive);
  ZQObjectBase::SetPrototype(onlyValue, nullptr);  // no inherited toString
  EXPECT_EQ(JS_DefaultValue(onlyValue, out.Get(), JS_HINT_STRING), 0);
  EXPECT_EQ(out->m_real, 5);
  // Without a prototype there is no method to find at all, so string order runs out of candidates
  // and returns 1.
  ZQObjectBase* bare = NewStruct();
  ZQObjectBase::SetPrototype(bare, nullptr);
  EXPECT_EQ(JS_DefaultValue(bare, out.Get(), JS_HINT_STRING), 1);

  // valueOf behind an accessor: the getter yields the method, which is then called.
  g_valueOf = JS_NewBuiltinFunction(ReturnFive, 0, false);
  // An accessor is an object of its own whose first slot holds the getter. TryMethod has to run
  // that getter to obtain the function and then call the function.
  ZQObjectBase* accessor = ZQObjectBase_Alloc(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR, true);
  accessor->m_pSlots[0].m_pObj = JS_NewBuiltinFunction(GetValueOf, 0, false);
  accessor->m_pSlots[0].m_kind = VALUE_ACCESSOR;
  ZQObjectBase* viaAccessor = NewStruct();
  viaAccessor->AddObject("valueOf", accessor, 7);
  EXPECT_EQ(NumberOf(Object(viaAccessor)).m_real, 5);

  // A struct prints through the standard toString.
  ZQObjectBase* s = NewStruct();
  s->AddReal("a", 1, 7);
  EXPECT_EQ(StringOf(Object(s)), "{ a : 1 }");
  ZQObjectBase* named = NewStruct();  // called directly, strings are still quoted
  RValue x = Text("x");
  named->AddValue("b", &x, 7);
  EXPECT_EQ(StringOf(Object(named)), "{ b : \"x\" }");
  // The struct now contains itself; the expected text shows that printing stops with a warning in
  // place of endless recursion.
  named->AddObject("b", named, 7);
  EXPECT_EQ(StringOf(Object(named)), "{ b : \"Warning: recursive struct found\" }");

  // A method that throws: status 2 passes through every layer.
  g_unwinding = false;
  ScriptObject_SetUnwindingQuery([] { return g_unwinding; });
  RValue thrower = Object(WithMethod("valueOf", Throws));
  RValue n = Real(0);
  EXPECT_EQ(JS_ToNumber(&n, &thrower, false), 2);
  RValue cmp = Real(0);
  RValue one = Real(1);
  // The real on the left makes the right side go through F_JS_ToPrimitive, and the 2 has to come
  // back through EqualsAfter without being turned into 1.
  EXPECT_EQ(JS_AbstractEquals(&cmp, &one, &thrower), 2);
  EXPECT_EQ(JS_RelationalCompare(&cmp, &thrower, &one, true), 2);
  // Unwinding returns ahead of the error reports, so none may have been captured.
  EXPECT_TRUE(m_errors.Messages().empty());
}

TEST_F(JSOperatorsTest, ToPrimitiveCopiesPrimitivesAndRejectsOtherKinds) {
  RValueHolder out;
  RValue t = Text("keep");
  EXPECT_EQ(F_JS_ToPrimitive(out.Get(), &t, JS_HINT_NUMBER), 0);
  EXPECT_STREQ(out->m_pString->m_text, "keep");
  // A raw pointer is neither a primitive nor an object, so it reaches the error report, which
  // names its kind number 3.
  RValue p = Ptr(nullptr);
  EXPECT_EQ(F_JS_ToPrimitive(out.Get(), &p, JS_HINT_NUMBER), 1);
  EXPECT_EQ(m_errors.Last(), "unhandled type for F_JS_ToPrimitive (3)");
}

TEST_F(JSOperatorsTest, ToStringOfEveryKind) {
  struct Case {
    RValue value;
    const char* text;
  };
  // The table includes an integer that no double can hold, 2^53 + 1, to show that integers are
  // printed without passing through one, and -0.0, which loses its sign.
  const Case cases[] = {
      {Real(0.1), "0.1"},         {Real(100), "100"},          {Real(1e21), "1e+21"},
      {Real(-0.0), "0"},          {Real(kNaN), "NaN"},         {Real(-HUGE_VAL), "-Infinity"},
      {Bool(1), "true"},          {Bool(0), "false"},          {Int32(-7), "-7"},
      {Int64(9007199254740993LL), "9007199254740993"},         {Undefined(), "undefined"},
      {Make(VALUE_NULL, 0), "null"}, {Text("as is"), "as is"}, {Ptr(nullptr), "[[unknown]]"},
  };
  for (const Case& c : cases) EXPECT_EQ(StringOf(c.value), c.text) << c.text;
  // Would fail if JS_ToString released out before it had copied the text.
  RValue self = Text("same");  // out may be the operand itself
  EXPECT_EQ(JS_ToString(&self, &self), 0);
  EXPECT_STREQ(self.m_pString->m_text, "same");
}

TEST_F(JSOperatorsTest, BooleanAndIntegerConversions) {
  EXPECT_FALSE(Of(JS_ToBoolean, Real(kNaN)));
  EXPECT_FALSE(Of(JS_ToBoolean, Real(0)));
  EXPECT_TRUE(Of(JS_ToBoolean, Int64(1LL << 40)));
  EXPECT_TRUE(Of(JS_ToBoolean, Object(NewStruct())));
  EXPECT_FALSE(Of(JS_ToBoolean, Text("")));
  // A text is true whenever it is not empty, even if it reads as the number 0.
  EXPECT_TRUE(Of(JS_ToBoolean, Text("0")));
  EXPECT_FALSE(Of(JS_ToBoolean, Make(VALUE_NULL, 0)));
  // Checked before the pointer case, which is the one expected to report an error.
  EXPECT_TRUE(m_errors.Messages().empty());
  EXPECT_FALSE(Of(JS_ToBoolean, Ptr(nullptr)));
  EXPECT_EQ(m_errors.Last(), "unhandled type (3) for JS_ToBoolean");

  struct Case {
    double in, int32, uint32;
  };
  // Each row holds the input, then the signed and the unsigned result. For -1.5 truncation gives
  // -1, which wraps to 4294967295 unsigned; 4294967297 is 2^32 + 1 and leaves 1 in both; 1e300 is
  // a multiple of 2^32 and leaves 0.
  const Case cases[] = {
      {2147483648.0, -2147483648.0, 2147483648.0},
      {-1.5, -1, 4294967295.0},
      {4294967297.0, 1, 1},
      {-1, -1, 4294967295.0},
      {kNaN, 0, 0},
      {HUGE_VAL, 0, 0},
      {1e300, 0, 0},
  };
  for (const Case& c : cases) {
    RValue in = Real(c.in);
    // -99 appears in no row, so an unwritten result cannot pass by chance.
    RValue out = Real(-99);
    EXPECT_EQ(JS_ToInt32(&out, &in), 0);
    EXPECT_EQ(out.m_real, c.int32) << c.in;
    EXPECT_EQ(JS_ToUint32(&out, &in), 0);
    EXPECT_EQ(out.m_real, c.uint32) << c.in;
  }
}

// Covers every pairing that needs a conversion step as well as the direct ones, with null against
// 0 as a case that must not convert.
TEST_F(JSOperatorsTest, LooseEquality) {
  ZQObjectBase* s = NewStruct();
  ZQObjectBase* five = WithMethod("valueOf", ReturnFive);
  struct Case {
    RValue a, b;
    double expected;
  };
  const Case cases[] = {
      {Undefined(), Make(VALUE_NULL, 0), 1}, {Text("1"), Real(1), 1},        {Int64(5), Real(5), 1},
      {Real(kNaN), Real(kNaN), 0},           {Text("a"), Text("a"), 1},      {Object(s), Object(s), 1},
      {Object(s), Object(NewStruct()), 0},   {Bool(1), Real(1), 1},          {Real(0), Bool(0), 1},
      {Real(5), Object(five), 1},            {Object(five), Text("5"), 1},   {Undefined(), Real(0), 0},
      {Ref(0x1000006, 3), Int32(3), 1},      {Make(VALUE_NULL, 0), Real(0), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Equals(c.a, c.b), c.expected) << KindName(&c.a) << " " << KindName(&c.b);
  EXPECT_TRUE(m_errors.Messages().empty());

  RValue out = Real(7);
  // The object's valueOf returns the object itself. JS_DefaultValue turns that into NaN with
  // status 0, so the comparison ends as 1 == NaN, gives 0 and is not an error.
  RValue left = Real(1);
  RValue weird = Object(s);
  ZQObjectBase::SetPrototype(s, nullptr);
  s->AddObject("valueOf", JS_NewBuiltinFunction(ReturnStruct, 0, false), 7);
  EXPECT_EQ(JS_AbstractEquals(&out, &left, &weird), 0);  // no primitive valueOf: NaN, not equal
  EXPECT_EQ(out.m_real, 0);
}

TEST_F(JSOperatorsTest, StrictEqualityAndSameValue) {
  // Two structs with equal contents, to show that both functions compare objects by identity.
  ZQObjectBase* a = NewStruct();
  ZQObjectBase* b = NewStruct();
  a->AddReal("x", 1, 7);
  b->AddReal("x", 1, 7);
  struct Case {
    RValue l, r;
    bool strict, same;
  };
  // The last two columns are the strict and the same-value result. They part where the kinds
  // differ but the numbers agree, as with int64 3 and real 3.
  const Case cases[] = {
      {Real(1), Bool(1), true, false},       {Int32(7), Int32(7), true, true},
      {Object(a), Object(b), false, false},  {Object(a), Object(a), true, true},
      {Real(kNaN), Real(kNaN), false, false}, {Text("s"), Text("s"), true, true},
      {Text("1"), Real(1), false, false},    {Undefined(), Undefined(), true, true},
      {Undefined(), Make(VALUE_NULL, 0), false, false}, {Bool(1), Bool(1), true, false},
      {Int64(3), Real(3), true, false},      {Ptr(nullptr), Ptr(nullptr), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JS_StrictEquals(&c.l, &c.r), c.strict) << KindName(&c.l) << " " << KindName(&c.r);
    EXPECT_EQ(JS_SameValue(&c.l, &c.r), c.same) << KindName(&c.l) << " " << KindName(&c.r);
  }
}

TEST_F(JSOperatorsTest, RelationalComparison) {
  struct Case {
    RValue l, r;
    int expected;  // 1, 0, or -1 for undefined
  };
  ZQObjectBase* five = WithMethod("valueOf", ReturnFive);
  // The text "x" converts to NaN and gives undefined, while the text "10" converts to 10 and is
  // compared with 9 as a number. C3 A9 decodes to 233, above the 122 of "z".
  const Case cases[] = {
      {Text("ab"), Text("abc"), 1},   {Text("abc"), Text("ab"), 0},     {Text("b"), Text("a"), 0},
      {Text("a"), Text("b"), 1},      {Text("\xC3\xA9"), Text("z"), 0}, {Real(kNaN), Real(1), -1},
      {Real(1), Text("x"), -1},       {Real(1), Real(2), 1},            {Real(2), Real(1), 0},
      {Real(-0.0), Real(0), 0},       {Real(HUGE_VAL), Real(HUGE_VAL), 0}, {Real(1), Real(HUGE_VAL), 1},
      {Real(-HUGE_VAL), Real(1), 1},  {Real(1), Real(-HUGE_VAL), 0},    {Object(five), Real(6), 1},
      {Text("10"), Real(9), 0},       {Undefined(), Real(1), 1},
  };
  for (const Case& c : cases) {
    // -5 is no expected value, so a row cannot pass on the preset.
    RValue out = Real(-5);
    EXPECT_EQ(JS_RelationalCompare(&out, &c.l, &c.r, true), 0);
    if (c.expected < 0)
      EXPECT_EQ(out.m_kind, static_cast<uint32_t>(VALUE_UNDEFINED)) << KindName(&c.l);
    else
      EXPECT_EQ(out.m_real, c.expected) << KindName(&c.l) << " " << KindName(&c.r);
  }
  RValue out = Real(0);
  RValue p = Ptr(nullptr);
  RValue one = Real(1);
  // With leftFirst false the right operand is converted first and succeeds; the pointer on the
  // left then fails, which gives status 1 and the report.
  EXPECT_EQ(JS_RelationalCompare(&out, &p, &one, false), 1);
  EXPECT_EQ(m_errors.Last(), "Comparison failed to convert left argument to primitive value.");
}

}  // namespace
