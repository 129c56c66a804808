// The value operators of compiled code, as one table: kinds in, kind and value or message out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "game/support/kfl.h"
#include "runtime/values/RValue.h"
#include "script/LanguageRuntime.h"
#include "script/ScriptException.h"
#include "testing/ScriptTestSupport.h"

namespace Operators_test {

namespace {

using kfl::Value;

// The one-letter makers fix the kind of an operand, which decides the kind of the answer: I(5)
// plus I(1), L(1) or R(1) is an int32, an int64 or a real.
Value R(double d) { return Value(d); }
Value I(int32_t n) { return kfl::int32(n); }
Value L(int64_t n) { return kfl::int64(n); }
Value B(bool b) { return Value(b); }
// A fresh Value is undefined and holds nothing, so the string can be constructed over it without a
// release.
Value S(const char* t) {
  Value v;
  RValue_ConstructString(v.raw(), t);
  return v;
}
Value U() { return Value(); }
// Unset is another kind than the undefined of U(): comparing undefined with 0 gives an answer,
// comparing unset with 0 raises an error.
Value Unset() {
  Value v;
  RValue_SetUnset(v.raw());
  return v;
}
// A null pointer value, filled in field by field. The error text of the real / pointer case shows
// it as null, type 3.
Value P() {
  Value v;
  v.raw()->m_ptr = nullptr;
  v.raw()->m_kind = VALUE_PTR;
  return v;
}

// The kind goes into the text beside the value, so a right number of the wrong kind fails too. A
// bool is printed from its real field, which is how true + 1 can read "bool 2".
std::string Describe(const RValue* v) {
  char buf[64];
  switch (RValue_GetKind(v)) {
    // Seventeen significant digits tell any two different doubles apart, so a rounding difference
    // cannot hide in the text.
    case VALUE_REAL: std::snprintf(buf, sizeof buf, "real %.17g", v->m_real); return buf;
    case VALUE_BOOL: std::snprintf(buf, sizeof buf, "bool %.17g", v->m_real); return buf;
    case VALUE_INT32: return "int32 " + std::to_string(v->m_i32);
    case VALUE_INT64: return "int64 " + std::to_string(v->m_i64);
    case VALUE_STRING: return std::string("string ") + kfl::text(kfl::Ref(v));
    case VALUE_UNDEFINED: return "undefined";
    // A kind without a case of its own still gives a text, so the failed expectation names the
    // kind that came out.
    default: return "kind " + std::to_string(RValue_GetKind(v));
  }
}

// What an operation answers: the result described, or "error: <message>".
std::string Outcome(const std::function<std::string()>& op) {
  // Whatever the operation throws must be thrown inside this block, which is why the tables hold
  // lambdas and not finished values.
  try {
    return op();
  } catch (const ZQKFLException& e) {
    Exception_FinishCatch();
    return std::string("error: ") + e.MemberText("message");
  }
}

// gtest builds a new fixture object for each test, so the tests share no harness.
class CompiledOperators : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLanguageFunctions();
    // Outcome reads messages from exceptions, so runtime errors have to arrive as exceptions for
    // the error rows to match.
    h.SetErrorsThrow(true);
  }
  CScriptHarness h;
};

// Rows cover the rules by pairs of kinds: two int32s stay int32 and wrap, an int64 on either side
// of + makes the sum int64, and a real beside an int32 makes the answer real.
TEST_F(CompiledOperators, ArithmeticTable) {
  using kfl::add_int;
  struct Case {
    const char* what;
    // Run by the loop below, under Outcome. An expression evaluated while the table is built would
    // throw outside the catch.
    std::function<Value()> op;
    const char* want;
  };
  // 2147483647 * 2 is 4294967294, which is -2 in 32 bits. The smallest int32 is spelled
  // -2147483647 - 1 because C++ has no negative literals and 2147483648 does not fit an int. A
  // remainder takes the sign of the left side: -7 % 2 is -1. Order matters for strings: 3 * "ab"
  // repeats the text while "ab" * 3 is refused, and "12" - 2 converts where "12" + 2 does not.
  // Real 5 / real 0 is infinity, but an integer divided by int32 0 is an error.
  const Case cases[] = {
      {"int32 max + int32 1 wraps", [] { return I(2147483647) + I(1); }, "int32 -2147483648"},
      {"int32 max + real 1", [] { return I(2147483647) + R(1); }, "real 2147483648"},
      {"int32 max += int 1", [] { return add_int(I(2147483647), 1); }, "int32 -2147483648"},
      {"int32 + int64", [] { return I(5) + L(1); }, "int64 6"},
      {"int64 + int32", [] { return L(5) + I(1); }, "int64 6"},
      {"int32 + string number", [] { return I(5) + S("2"); }, "int32 7"},
      {"bool + 1 stays bool", [] { return B(true) + R(1); }, "bool 2"},
      {"string + string", [] { return S("12") + S("3"); }, "string 123"},
      {"string + real", [] { return S("12") + R(2); }, "error: unable to add a number to string"},
      {"string += int", [] { return add_int(S("12"), 2); }, "error: unable to add a number to string"},
      {"undefined + real", [] { return U() + R(1); }, "error: invalid type for += lhs=undefined (type=5), rhs=1 (type=0)"},
      {"string - real", [] { return S("12") - R(2); }, "real 10"},
      {"int32 - int32", [] { return I(-2147483647 - 1) - I(1); }, "int32 2147483647"},
      {"int32 7 / int32 2", [] { return I(7) / I(2); }, "int32 3"},
      {"int32 7 / real 2", [] { return I(7) / R(2); }, "real 3.5"},
      {"int32 min / int32 -1 wraps", [] { return I(-2147483647 - 1) / I(-1); }, "int32 -2147483648"},
      {"real 5 / real 0", [] { return R(5) / R(0); }, "real inf"},
      {"int32 5 / int32 0", [] { return I(5) / I(0); }, "error: divide by zero"},
      {"int64 5 / int32 0", [] { return L(5) / I(0); }, "error: divide by zero"},
      {"real / pointer", [] { return R(5) / P(); }, "error: invalid type for /= lhs=5 (type=0), rhs=null (type=3)"},
      {"int32 -7 % int32 2", [] { return I(-7) % I(2); }, "int32 -1"},
      {"real -7.5 % 2", [] { return R(-7.5) % R(2); }, "real -1.5"},
      {"string 7 % 2", [] { return S("7") % R(2); }, "real 1"},
      {"real % 0", [] { return R(5) % R(0); }, "error: unable to mod by 0"},
      {"int32 % int32 0", [] { return I(5) % I(0); }, "error: unable to mod by 0"},
      {"int64 % int64 0", [] { return L(5) % L(0); }, "error: unable to mod by 0"},
      {"int32 % real 0", [] { return I(5) % R(0); }, "error: unable to mod by 0"},
      {"bool % int32 0", [] { return B(true) % I(0); }, "error: unable to mod by 0"},
      {"string % 0", [] { return S("5") % R(0); }, "error: unable to mod by 0"},
      {"int32 min % -1", [] { return I(-2147483647 - 1) % I(-1); }, "int32 0"},
      {"real 3 * string ab", [] { return R(3) * S("ab"); }, "string ababab"},
      {"real 0 * string ab", [] { return R(0) * S("ab"); }, "string "},
      {"int32 2 * string ab", [] { return I(2) * S("ab"); }, "string abab"},
      {"string ab * real 3", [] { return S("ab") * R(3); }, "error: invalid type for *= lhs=ab (type=1), rhs=3 (type=0)"},
      {"int32 * int32 wraps", [] { return I(2147483647) * I(2); }, "int32 -2"},
      {"int32 * real", [] { return I(3) * R(0.5); }, "real 1.5"},
      {"-real 2", [] { return -R(2); }, "real -2"},
      {"-real 0 keeps the sign of zero", [] { return -R(0); }, "real -0"},
  };
  // EXPECT and not ASSERT, so one wrong row does not hide the rows after it. The Value that op
  // answers lives until the end of the full expression, long enough for Describe to build its own
  // string.
  for (const Case& c : cases)
    EXPECT_EQ(Outcome([&] { return Describe(c.op().raw()); }), c.want) << c.what;
}

// ++ and -- treat a bool differently: ++ turns it into a real, -- keeps it a bool, even at -1.
TEST_F(CompiledOperators, IncrementsAndBitwiseForms) {
  struct Case {
    const char* what;
    std::function<Value()> op;
    const char* want;
  };
  // The bit rows in binary: 5.9 is cut to 5, and 101 | 010 is 111, or 7; true is 1, and 01 | 10 is
  // 11, or 3; 101 & 110 is 100, or 4; 11 ^ 01 is 10, or 2. In the post increment row the old 1 and
  // the new 2 add up to 3; a v++ that answered the new value would give 4.
  const Case cases[] = {
      {"bool true ++", [] { Value v = B(true); return ++v; }, "real 2"},
      {"bool false ++", [] { Value v = B(false); return ++v; }, "real 1"},
      {"bool true --", [] { Value v = B(true); return --v; }, "bool 0"},
      {"bool false --", [] { Value v = B(false); return --v; }, "bool -1"},
      {"string ++", [] { Value v = S("4"); return ++v; }, "real 5"},
      {"int32 max ++", [] { Value v = I(2147483647); return ++v; }, "int32 -2147483648"},
      {"post increment answers the value before", [] { Value v = R(1); Value before = v++; return before + v; }, "real 3"},
      {"undefined ++", [] { Value v = U(); return ++v; }, "error: invalid type for ++ lhs=undefined (type=5), rhs=undefined (type=5)"},
      {"real 5.9 |= 2", [] { Value v = R(5.9); return v |= 2; }, "real 7"},
      {"bool |= 2 keeps the kind", [] { Value v = B(true); return v |= 2; }, "bool 3"},
      {"int32 &= 6", [] { Value v = I(5); return v &= 6; }, "int32 4"},
      {"int64 |= -1", [] { Value v = L(4); return v |= -1; }, "int64 -1"},
      {"real ^= 1", [] { Value v = R(3); RValue_XorAssignOne(v.raw()); return v; }, "real 2"},
      {"string |= 1", [] { Value v = S("a"); return v |= 1; }, "error: invalid type for |= lhs=a (type=1), rhs=1 (type=0)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Outcome([&] { return Describe(c.op().raw()); }), c.want) << c.what;
}

// The rows for 1 bracket the epsilon: 1.000001 counts as equal to 1 and 1.00002 does not. Inside
// it < is false and <= is true.
TEST_F(CompiledOperators, ComparisonsWithTheEpsilon) {
  struct Case {
    const char* what;
    std::function<bool()> op;
    const char* want;
  };
  using namespace kfl;
  // Undefined equals undefined, but against 0 it is neither equal nor less nor greater-or-equal.
  // In doubles 0.1 + 0.2 is 0.30000000000000004, so that row passes by the epsilon alone. A string
  // of digits compares as its number, while "ab" is simply unequal to 0 and raises nothing.
  const Case cases[] = {
      {"undefined == 0", [] { return eq(U(), R(0)); }, "false"},
      {"undefined != 0", [] { return ne(U(), R(0)); }, "true"},
      {"undefined < 0", [] { return lt(U(), R(0)); }, "false"},
      {"undefined >= 0", [] { return ge(U(), R(0)); }, "false"},
      {"undefined == undefined", [] { return eq(U(), U()); }, "true"},
      {"0.1 + 0.2 == 0.3", [] { return eq(R(0.1) + R(0.2), 0.3); }, "true"},
      {"1 == 1.00002", [] { return eq(R(1), 1.00002); }, "false"},
      {"1 < 1.000001 (within the epsilon)", [] { return lt(R(1), 1.000001); }, "false"},
      {"1 <= 1.000001", [] { return le(R(1), 1.000001); }, "true"},
      {"int32 3 == real 3", [] { return eq(I(3), 3.0); }, "true"},
      {"string 12 == real 12", [] { return eq(S("12"), 12.0); }, "true"},
      {"string ab != real 0", [] { return ne(S("ab"), 0.0); }, "true"},
      {"strings by bytes", [] { return lt(S("abc"), S("abd")); }, "true"},
      {"unset == 0", [] { return eq(Unset(), R(0)); }, "error: Cannot compare unset variables"},
  };
  // The bool becomes a word so that answers and error messages can be compared in the same column.
  for (const Case& c : cases)
    EXPECT_EQ(Outcome([&] { return std::string(c.op() ? "true" : "false"); }), c.want) << c.what;
}

TEST_F(CompiledOperators, ArrayElements) {
  Value array;
  Value none;
  // Writing index 2 first makes the length 3, which is the maximum size both bounds messages below
  // report.
  kfl::set_at(array, 2, R(7));  // a variable without an array becomes one
  // A write below the length replaces an element and leaves the size at 3.
  kfl::set_at(array, 0, S("a"));
  EXPECT_EQ(Describe(kfl::at(array, 2).raw()), "real 7");
  // The first index past the end: valid ones run from 0 to 2.
  EXPECT_EQ(Outcome([&] { return Describe(kfl::at(array, 3).raw()); }),
            "error: index out of bounds request 3 maximum size is 3");
  EXPECT_EQ(Outcome([&] { return Describe(kfl::at(array, -1).raw()); }),
            "error: index out of bounds request -1 maximum size is 3");
  // Reading does not make an array out of a number, as writing made one out of the undefined
  // variable above.
  EXPECT_EQ(Outcome([&] { return Describe(kfl::at(R(1), 0).raw()); }),
            "error: trying to index variable that is not an array");
  EXPECT_EQ(Outcome([&] { return std::string(kfl::lt(array, R(1)) ? "true" : "false"); }), "error: Illegal array use");
}

// A compound operator has to find its error before it writes the left side. A script that catches
// the error goes on using that variable.
TEST_F(CompiledOperators, ErrorsLeaveTheTargetAsItWas) {
  Value v = S("12");
  EXPECT_EQ(Outcome([&] { return Describe((v += 2.0).raw()); }), "error: unable to add a number to string");
  EXPECT_EQ(Describe(v.raw()), "string 12");
  Value n = kfl::int32(5);
  // The divisor must be an integer kind here, since a real divided by real 0 answers infinity.
  EXPECT_EQ(Outcome([&] { return Describe((n /= kfl::int32(0)).raw()); }), "error: divide by zero");
  EXPECT_EQ(Describe(n.raw()), "int32 5");
}

// + and += on other kinds than two reals: the same value on both sides, results of results and
// errors keep every target and every count right.
TEST_F(CompiledOperators, AdditionsKeepTargetsAndCounts) {
  // Compared with the count after the block, so records that were alive before the test do not
  // matter.
  const int64_t live = RefString_LiveCount();
  {
    Value s = S("ab");
    // Both sides are one record: an append that released or moved the left text before reading the
    // right would lose it.
    s += s;
    EXPECT_EQ(Describe(s.raw()), "string abab");
    // From here s and kept share a record, so the next += has to give s a record of its own and
    // leave kept reading "abab".
    Value kept = s;  // a second holder of the record
    s += S("c");
    EXPECT_EQ(Describe(s.raw()), "string ababc");
    EXPECT_EQ(Describe(kept.raw()), "string abab");
    // One holder is left once s has moved to its new record. A count of 2 would mean that s never
    // let go of the old one.
    EXPECT_EQ(RefString_Count(kept.raw()->m_pString), 1);
    // Both operands of the middle + are temporaries: "abab-" and "xabab".
    Value chain = (kept + S("-")) + (S("x") + kept);
    EXPECT_EQ(Describe(chain.raw()), "string abab-xabab");
    // The temporaries died at the end of the statement above, so a higher count would be a
    // reference left behind.
    EXPECT_EQ(RefString_Count(kept.raw()->m_pString), 1);
    Value n = I(5);
    n += n;
    EXPECT_EQ(Describe(n.raw()), "int32 10");
  }
  // The block has closed and its Values are gone: a higher count is a leaked record, a lower one a
  // record released twice.
  EXPECT_EQ(RefString_LiveCount(), live);
  // Errors leave the target and its count as they were.
  Value kept = S("abab");
  EXPECT_EQ(Outcome([&] { return Describe((kept += R(2)).raw()); }), "error: unable to add a number to string");
  EXPECT_EQ(Describe(kept.raw()), "string abab");
  EXPECT_EQ(Outcome([&] { return Describe((kept + R(2)).raw()); }), "error: unable to add a number to string");
  EXPECT_EQ(RefString_Count(kept.raw()->m_pString), 1);
  Value u = U();
  // The message quotes the text of kept, and building it must not leave a reference behind, which
  // the count below checks.
  EXPECT_EQ(Outcome([&] { return Describe((u += kept).raw()); }),
            "error: invalid type for += lhs=undefined (type=5), rhs=abab (type=1)");
  EXPECT_EQ(Describe(u.raw()), "undefined");
  EXPECT_EQ(RefString_Count(kept.raw()->m_pString), 1);
}

// A text grown piece by piece, from empty and constant texts, holds every piece in order.
TEST_F(CompiledOperators, GrowingTextsKeepEveryPiece) {
  const int64_t live = RefString_LiveCount();
  {
    Value text = S("");
    std::string want;
    // Each i divisible by 3, starting with 0, adds an empty piece: 100 of the 300 appends must
    // change nothing, the first of them on an empty text.
    for (int i = 0; i < 300; ++i) {
      const std::string piece = i % 3 ? "**Section " + std::to_string(i) + "**\n\n" : "";
      text += S(piece.c_str());
      want += piece;
    }
    EXPECT_EQ(Describe(text.raw()), "string " + want);
    // Describe reads the text as a C string, so a wrong stored length could pass the line above.
    // This compares the length itself.
    EXPECT_EQ(text.raw()->m_pString->Length(), static_cast<int32_t>(want.size()));
    Value constant;
    // The record is put into the slot by hand, since S() would build the string by another path.
    constant.raw()->m_pString = RefString_CreateConst("const ");
    constant.raw()->m_kind = VALUE_STRING;
    // A constant text must not be extended in place: the append has to leave the variable with a
    // record that is not constant.
    constant += S("copy");
    EXPECT_EQ(Describe(constant.raw()), "string const copy");
    EXPECT_FALSE(constant.raw()->m_pString->IsConstant());
  }
  // Holds if the records dropped while the text grew, and the constant's replacement, were
  // released.
  EXPECT_EQ(RefString_LiveCount(), live);
}

}  // namespace

}  // namespace Operators_test
