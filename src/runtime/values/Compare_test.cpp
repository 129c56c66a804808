/*
 * Checks the results, error messages and operators of the value comparison. Most tests list pairs
 * of values with the expected result in a table, run it with reporting on and then require that no
 * message was captured; pairs that do report are checked one by one. Another test holds the inline
 * operators against the full comparison over a grid of reals. The fixture restores the global
 * epsilon after each test, so tests may change it freely.
 */
#include "runtime/values/Compare.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RefTypes.h"
#include "runtime/values/ValueTestSupport.h"
#include "runtime/objects/ZQObject.h"

namespace Compare_test {

using namespace valuetest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Passed explicitly to CompareValues, which doesn't read the global epsilon; only the operators
// do.
constexpr double kEps = 0.00001;

class CompareTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends the test body early, so a changed epsilon cannot reach the next
  // test.
  void TearDown() override {
    g_CompareEpsilon = 0.00001;
    GC_Shutdown();
    ReleaseTexts();
  }
  // GoogleTest builds a new fixture object for each test, so every test starts with its own
  // capture.
  CErrorCapture m_errors;
};

// The sides are kept apart because order matters: many pairs give another result when swapped, and
// some give 1 both ways.
struct Case {
  const char* what;
  RValue left;
  RValue right;
  int result;
};

// EXPECT lets the remaining rows run after a mismatch, and the row's label names the one that
// failed.
void RunTable(const Case* cases, size_t count, bool report) {
  for (size_t i = 0; i < count; ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(CompareValues(&c.left, &c.right, kEps, report), c.result) << c.what;
  }
}

// The first row differs by about 5.6e-17 and is equal, while 1 and 1.00002 differ by twice the
// epsilon. Pairs of reals are decided inline in CompareValues, except those with a NaN difference,
// such as infinity against itself, which go on to CompareValuesOther. The rows with 16777217 show
// that an int32 meets a real in single precision but an int64 in double.
TEST_F(CompareTest, NumbersWithTheEpsilon) {
  const Case cases[] = {
      {"0.1 + 0.2 vs 0.3", Real(0.1 + 0.2), Real(0.3), 0},
      {"1 vs 1.00002", Real(1), Real(1.00002), -1},
      {"1.00002 vs 1", Real(1.00002), Real(1), 1},
      {"within epsilon", Real(1), Real(1.000009), 0},
      {"NaN vs NaN", Real(kNaN), Real(kNaN), 1},
      {"NaN vs 1", Real(kNaN), Real(1), 1},
      {"inf vs inf", Real(kInf), Real(kInf), 0},
      {"-inf vs inf", Real(-kInf), Real(kInf), -1},
      {"-inf vs -inf", Real(-kInf), Real(-kInf), 0},
      {"bool vs real", Bool(1), Real(1), 0},
      {"bool vs bool", Bool(0), Bool(1), -1},
      {"real 16777217 vs int32", Real(16777217), Int32(16777216), 0},  // single precision
      {"real 16777217 vs int64", Real(16777217), Int64(16777216), 1},
      {"int32 vs real", Int32(3), Real(2.5), 1},
      {"real vs ref", Real(7), Ref(kRefInstance, 7), 0},
      {"int64 vs real", Int64(5), Real(5.000001), 0},
      {"int32 vs int32", Int32(-4), Int32(9), -1},
      {"int32 vs int64", Int32(-1), Int64(-1), 0},
      {"int64 vs ref", Int64(100002), Ref(kRefInstance, 100001), 1},
      {"ref vs ref same", Ref(kRefInstance, 3), Ref(kRefInstance, 3), 0},
      {"ref vs ref other type", Ref(kRefSprite, 3), Ref(kRefInstance, 3), -1},
      {"int32 vs ref never equal", Int32(3), Ref(kRefInstance, 3), 1},
      {"ref vs int32 never equal", Ref(kRefInstance, 3), Int32(3), 1},
      {"int32 vs bool", Int32(1), Bool(1), 0},
      {"bool vs int32", Bool(0.9), Int32(0), 0},  // the bool is truncated
      {"bool vs int64", Bool(1), Int64(2), -1},
      {"int32 extremes", Int32(INT32_MIN), Int32(INT32_MAX), -1},  // no overflowing difference
  };
  RunTable(cases, std::size(cases), true);
  // Reporting was on, so this also proves that none of the pairs above counts as an error.
  EXPECT_TRUE(m_errors.Messages().empty());
}

// A value made with VALUE_ARRAY and 0 has no array behind it: it equals undefined, but not another
// such value. Kind 0x20 lies beyond the 16 by 16 rule table and gets the fallback, which is -1
// because the left side is a real.
TEST_F(CompareTest, UndefinedUnsetAndArrays) {
  RefArray* a = RefArray_Create();
  RefArray* b = RefArray_Create();
  const Case cases[] = {
      {"undefined vs undefined", Undefined(), Undefined(), 0},
      {"undefined vs 0", Undefined(), Real(0), -2},
      {"0 vs undefined", Real(0), Undefined(), -2},
      {"undefined vs string", Undefined(), Text(""), 1},
      {"real vs null", Real(0), Make(VALUE_NULL, 0), -1},
      {"null vs real", Make(VALUE_NULL, 0), Real(0), 1},
      {"array vs itself", Array(a), Array(a), 0},
      {"two arrays", Array(a), Array(b), 1},
      {"two missing arrays", Make(VALUE_ARRAY, 0), Make(VALUE_ARRAY, 0), 1},
      {"array vs undefined", Array(a), Undefined(), 1},
      {"missing array vs undefined", Undefined(), Make(VALUE_ARRAY, 0), 0},
      {"array vs string", Array(a), Text("x"), 1},
      {"unset vs string", Unset(), Text("x"), 1},
      {"real vs unset-like garbage kind", Real(1), Make(0x20, 0), -1},
  };
  RunTable(cases, std::size(cases), true);
  EXPECT_TRUE(m_errors.Messages().empty());

  // Arrays against numbers: illegal in ordering comparisons, never equal.
  RValue arr = Array(a), one = Real(1);
  EXPECT_EQ(CompareValues(&arr, &one, kEps, false), 1);
  EXPECT_TRUE(m_errors.Messages().empty());
  // Value_Equal passes report as false and stays silent; Value_Less below passes true, and so the
  // same kinds of operand leave a message.
  EXPECT_FALSE(Value_Equal(&arr, &one));
  EXPECT_TRUE(m_errors.Messages().empty());
  EXPECT_FALSE(Value_Less(&one, &arr));
  EXPECT_EQ(m_errors.Last(), "Illegal array use");

  // Unset against a number is reported whatever `report` says and counts as equal.
  m_errors.Clear();
  RValue unset = Unset();
  EXPECT_EQ(CompareValues(&unset, &one, kEps, false), 0);
  EXPECT_EQ(CompareValues(&arr, &unset, kEps, false), 0);
  EXPECT_EQ(CompareValues(&unset, &unset, kEps, false), 0);
  // Three messages for three calls with report false: each comparison reported once.
  ASSERT_EQ(m_errors.Messages().size(), 3u);
  EXPECT_EQ(m_errors.Last(), "Cannot compare unset variables");

  // undefined < 0 and undefined > 0 are both false.
  RValue undef = Undefined(), zero = Real(0);
  // All of these get -2 from the full comparison. Less and less-or-equal have to exclude it by
  // name, because it is below 0.
  EXPECT_FALSE(Value_Less(&undef, &zero));
  EXPECT_FALSE(Value_LessEqual(&undef, &zero));
  EXPECT_FALSE(Value_Greater(&undef, &zero));
  EXPECT_FALSE(Value_GreaterEqual(&undef, &zero));
  EXPECT_FALSE(Value_Equal(&undef, &zero));
}

// A string against a number is read as a number, so 10 is greater than "9", though as text "10"
// would sort first. Two strings compare by unsigned bytes: "a" (97) is above "B" (66), and the
// byte 0xC3 (195) is above "z" (122), where a signed char would put it below.
TEST_F(CompareTest, StringsInEqualityAndOrdering) {
  // A string value without a string record behind it; it should behave as empty text, and as
  // unequal to any other text.
  RValue noRecord = Make(VALUE_STRING, 0);
  const Case cases[] = {
      {"'10' vs 10", Text("10"), Real(10), 0},
      {"10 vs '9'", Real(10), Text("9"), 1},
      {"'apple' vs 'banana'", Text("apple"), Text("banana"), -1},
      {"'a' vs 'B' unsigned", Text("a"), Text("B"), 1},
      {"high byte", Text("\xC3\xA9"), Text("z"), 1},
      {"equal texts", Text("same"), Text("same"), 0},
      {"missing vs empty", noRecord, Text(""), 0},
      {"missing vs text", noRecord, Text("x"), 1},
      {"text vs missing", Text("x"), noRecord, 1},
      {"missing vs missing", noRecord, noRecord, 0},
      {"'0b11' vs int32 3", Text("0b11"), Int32(3), 0},
      {"int32 vs '5'", Int32(4), Text("5"), -1},
      {"ref vs '7'", Ref(kRefInstance, 7), Text("7"), 0},
      {"'9000000000' vs int64", Text("9000000000"), Int64(9000000001LL), -1},
      {"'TRUE' vs bool 1", Text("TRUE"), Bool(1), 0},
      {"bool 0 vs 'true'", Bool(0), Text("true"), -1},
      {"'inf' vs inf", Text("inf"), Real(kInf), 0},
  };
  RunTable(cases, std::size(cases), true);
  EXPECT_TRUE(m_errors.Messages().empty()) << m_errors.Last();

  // Each row makes one of the three conversions fail: to float, to int64 and to bool. The result
  // must be 1 with and without reporting; only the message may differ.
  struct Failure {
    RValue left;
    RValue right;
    const char* message;
  } failures[] = {
      {Text("abc"), Real(1), "unable to convert string \"abc\" to float"},
      {Int32(1), Text("x"), "unable to convert string \"x\" to int64"},
      {Text("maybe"), Bool(1), "unable to convert string \"maybe\" to bool"},
  };
  for (const Failure& f : failures) {
    // The previous row left its message behind, which would break the check for silence below.
    m_errors.Clear();
    EXPECT_EQ(CompareValues(&f.left, &f.right, kEps, false), 1);  // equality: silent
    EXPECT_TRUE(m_errors.Messages().empty());
    EXPECT_EQ(CompareValues(&f.left, &f.right, kEps, true), 1);
    EXPECT_EQ(m_errors.Last(), f.message);
  }
}

TEST_F(CompareTest, ObjectsAndPointersByIdentity) {
  ZQObjectBase* s1 = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  ZQObjectBase* s2 = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  // Allocation order says nothing about addresses, so the two objects are sorted by address first.
  // The rows can then state that the lower one is the greater.
  ZQObjectBase* lo = s1 < s2 ? s1 : s2;
  ZQObjectBase* hi = s1 < s2 ? s2 : s1;
  // Elements of one array have rising addresses, so &cells[0] is surely the lower pointer and must
  // give 1. The struct row below uses one address under two kinds, which still is not equal.
  int cells[2];
  const Case cases[] = {
      {"same struct", Object(s1), Object(s1), 0},
      {"lower address orders greater", Object(lo), Object(hi), 1},
      {"higher address orders less", Object(hi), Object(lo), -1},
      {"pointers", Ptr(&cells[0]), Ptr(&cells[1]), 1},
      {"same pointer", Ptr(&cells[0]), Ptr(&cells[0]), 0},
      {"struct vs pointer", Object(s1), Ptr(s1), 1},
      {"real vs pointer", Real(0), Ptr(nullptr), -1},
  };
  RunTable(cases, std::size(cases), true);
  EXPECT_TRUE(m_errors.Messages().empty());
}

// The operators decide two reals inline; every pair of these reals must answer as the full
// comparison does (NaN, the infinities, signed zeros, the epsilon's edges, the tiny and huge).
TEST_F(CompareTest, OperatorsOnRealsAnswerAsTheFullComparison) {
  // Sixteen values give 256 ordered pairs, and three epsilons make 768 rounds of five operators.
  // The values around 1 and around 0 sit on or near the edge of kEps, where <= and < would part.
  const double reals[] = {0.0,  -0.0, 1.0,   1.0 + kEps, 1.0 - kEps, 1.0 + 2 * kEps, -1.0, kEps, -kEps,
                          1e-300, 1e300, -1e300, kInf,  -kInf,      kNaN,       -kNaN};
  for (const double epsilon : {kEps, 0.1, 1e-11}) {
    // The operators read the global, while the full comparison gets its epsilon as an argument;
    // both must be the same for the answers to match.
    g_CompareEpsilon = epsilon;
    for (const double l : reals)
      for (const double r : reals) {
        const RValue a = Real(l), b = Real(r);
        // Called directly because CompareValues would decide most of these pairs inline itself and
        // so would not exercise the full path.
        const int full = CompareValuesOther(&a, &b, epsilon, false);
        // std::to_string prints six decimals, so 1e-300 and the epsilon 1e-11 both show as
        // 0.000000 in a failure message.
        const std::string what = std::to_string(l) + " vs " + std::to_string(r) + " epsilon " + std::to_string(epsilon);
        EXPECT_EQ(Value_Equal(&a, &b), full == 0) << what;
        // A plain sign test is enough here, since two reals never give COMPARE_NOT_COMPARABLE.
        EXPECT_EQ(Value_Less(&a, &b), full < 0) << what;
        EXPECT_EQ(Value_LessEqual(&a, &b), full <= 0) << what;
        EXPECT_EQ(Value_Greater(&a, &b), full > 0) << what;
        EXPECT_EQ(Value_GreaterEqual(&a, &b), full >= 0) << what;
      }
  }
}

TEST_F(CompareTest, EpsilonSetter) {
  Compare_SetEpsilon(0.1);
  EXPECT_EQ(g_CompareEpsilon, 0.1);
  // The values differ by 0.05: equal under the epsilon 0.1, unequal once it has become 1e-11.
  RValue a = Real(1), b = Real(1.05);
  EXPECT_TRUE(Value_Equal(&a, &b));
  Compare_SetEpsilon(0);
  EXPECT_EQ(g_CompareEpsilon, 1e-11);
  Compare_SetEpsilon(1.0);  // outside [0, 1): unchanged
  // Both rejected calls come before the check, so the 1e-11 stored for 0 has to survive the upper
  // bound and a negative value.
  Compare_SetEpsilon(-0.5);
  EXPECT_EQ(g_CompareEpsilon, 1e-11);
  EXPECT_FALSE(Value_Equal(&a, &b));
}

}  // namespace

}  // namespace Compare_test
