/*
 * Runs the math built-ins by name through the shared fixture and calls the inline and direct forms
 * from C++, expecting the same results from both routes. Most checks are tables of name, arguments
 * and expected number, so a new case is usually one more row. Separate tests cover what such a
 * table cannot show: reported errors, the sign of zero, the kind of value min and max return, and
 * results written over an argument. The comparison epsilon is process-wide and is reset after each
 * fixture test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "library/LibraryTestSupport.h"
#include "library/math/MathDirect.h"
#include "runtime/values/Compare.h"

using namespace valuetest;

namespace {

class MathBuiltins : public libtest::BuiltinTest {
 protected:
  // The epsilon test ends with 0.5 in force, which would widen the accepted range of the inverse
  // functions in the tests that follow.
  void TearDown() override {
    g_CompareEpsilon = 0.00001;
    BuiltinTest::TearDown();
  }
};

// One row of a table: the built-in's name, its arguments and the number it should return.
struct Case {
  const char* name;
  std::vector<RValue> args;
  double expected;
};

TEST_F(MathBuiltins, RoundingAndSigns) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<Case> cases = {
      {"round", {Real(0.5)}, 0},        {"round", {Real(1.5)}, 2},          {"round", {Real(2.5)}, 2},
      {"round", {Real(3.5)}, 4},        {"round", {Real(-0.5)}, 0},         {"round", {Real(-2.5)}, -2},
      {"round", {Real(-2.6)}, -3},      {"round", {Real(2.4999)}, 2},       {"round", {Real(inf)}, inf},
      {"round", {Real(-inf)}, -inf},    {"round", {Real(1e19)}, 0},         {"round", {Real(-1e300)}, 0},
      {"round", {Real(4503599627370497.0)}, 4503599627370497.0},
      {"floor", {Real(-1.5)}, -2},      {"ceil", {Real(-1.5)}, -1},         {"frac", {Real(-1.25)}, -0.25},
      {"frac", {Real(3.75)}, 0.75},     {"abs", {Real(-3)}, 3},             {"sign", {Real(-4)}, -1},
      {"sign", {Real(-0.0)}, 0},        {"sign", {Real(std::nan(""))}, -1}, {"sign", {Real(0.1)}, 1},
      {"sqr", {Real(-3)}, 9},           {"sqrt", {Real(16)}, 4},            {"exp", {Real(0)}, 1},
      {"ln", {Real(1)}, 0},             {"log2", {Real(8)}, 3},             {"log10", {Real(1000)}, 3},
      {"logn", {Real(2), Real(8)}, 3},  {"power", {Real(2), Real(10)}, 1024},
      {"clamp", {Real(5), Real(0), Real(3)}, 3},    {"clamp", {Real(-1), Real(0), Real(3)}, 0},
      {"lerp", {Real(10), Real(20), Real(0.25)}, 12.5},
      {"mean", {Real(1), Real(2), Real(6)}, 3},     {"mean", {}, 0},
      {"median", {Real(4), Real(1), Real(3), Real(2)}, 3}, {"median", {Real(5), Real(1), Real(3)}, 3},
      {"median", {}, 0},
      {"degtorad", {Real(180)}, 3.141592653589793}, {"radtodeg", {Real(3.141592653589793)}, 180},
      {"dcos", {Real(0)}, 1},           {"darctan2", {Real(1), Real(1)}, 45},
      {"dot_product", {Real(1), Real(2), Real(3), Real(4)}, 11},
      {"dot_product_3d", {Real(1), Real(2), Real(3), Real(4), Real(5), Real(6)}, 32},
      {"dot_product_normalised", {Real(2), Real(0), Real(0), Real(5)}, 0},
      {"dot_product_normalized", {Real(3), Real(0), Real(-7), Real(0)}, -1},
      {"dot_product_3d_normalised", {Real(0), Real(0), Real(2), Real(0), Real(0), Real(9)}, 1},
  };
  // Twenty-one numbers, given from 20 down to 0, take median past its 16 stack slots into the
  // vector. Sorted, index 21 / 2 = 10 holds 10; unsorted it would hold 10 as well, so the order
  // itself is checked by the shorter rows.
  Case many = {"median", {}, 10};  // more arguments than fit the stack copy
  for (int i = 20; i >= 0; --i) many.args.push_back(Real(i));
  cases.push_back(many);
  for (Case& k : cases) {
    const RValue& r = CallV(k.name, k.args);
    // Reading m_real only means something for a real, so a result of another kind stops the test
    // here.
    ASSERT_EQ(RValue_GetKind(&r), VALUE_REAL) << k.name;
    // This comparison allows a few units in the last place and treats +0 and -0 as equal, which is
    // why signs of zero are checked apart below.
    EXPECT_DOUBLE_EQ(r.m_real, k.expected) << k.name << "(" << (k.args.empty() ? 0 : k.args[0].m_real) << ")";
  }
  EXPECT_TRUE(std::signbit(Num("frac", {Real(-3)})));  // -0 for negative whole numbers
  EXPECT_FALSE(std::signbit(Num("abs", {Real(-0.0)})));
  // Undefined logarithms and zero-length vectors give NaN quietly; the empty error list at the end
  // confirms it.
  EXPECT_TRUE(std::isnan(Num("ln", {Real(-1)})));
  EXPECT_TRUE(std::isnan(Num("dot_product_normalised", {Real(0), Real(0), Real(0), Real(0)})));
  EXPECT_TRUE(m_errors.Messages().empty());
}

// Each failing call must both return 0 and leave its message. The NaN rows matter because NaN
// passes a simple "less than" or "greater than" test unnoticed.
TEST_F(MathBuiltins, DomainErrors) {
  struct Error {
    const char* name;
    double x;
    const char* message;
  } errors[] = {
      {"sqrt", -1, "Cannot apply sqrt to negative number."},
      {"sqrt", std::nan(""), "Cannot apply sqrt to NaN"},
      {"arcsin", 1.1, "Error in function arcsin()."},
      {"darcsin", -1.1, "Error in function arcsin()."},
      {"arccos", 2, "Error in function arccos()."},
      {"darccos", 1.1, "Error in function arccos()."},
      {"arccos", std::nan(""), "Error in function arccos()."},
  };
  for (const Error& e : errors) {
    // Emptied for each row, so that Last() cannot return the message of the row before.
    m_errors.Clear();
    EXPECT_EQ(Num(e.name, {Real(e.x)}), 0.0) << e.name;
    EXPECT_EQ(m_errors.Last(), e.message) << e.name;
  }
  m_errors.Clear();
  // Within the epsilon past 1 the argument is clamped.
  EXPECT_EQ(Num("darccos", {Real(1.000001)}), 0.0);
  // Clamped to -1, whose arcsine is minus half pi, or -90 degrees.
  EXPECT_DOUBLE_EQ(Num("darcsin", {Real(-1.000001)}), -90.0);
  // arcsin narrows its argument to float first, but 1.000001 remains above 1 there and is still
  // clamped.
  EXPECT_DOUBLE_EQ(Num("arcsin", {Real(1.000001)}), 3.141592653589793 / 2);
  EXPECT_TRUE(m_errors.Messages().empty());
}

// Angles run anticlockwise while y grows down the screen. From the origin to (1, -1), up and to
// the right, atan2 gives -45, which is negated to 45; to (1, 1) it gives 45, which becomes 360 -
// 45 = 315.
TEST_F(MathBuiltins, Geometry) {
  std::vector<Case> cases = {
      {"point_direction", {Real(0), Real(0), Real(1), Real(-1)}, 45},
      {"point_direction", {Real(0), Real(0), Real(0), Real(5)}, 270},
      {"point_direction", {Real(0), Real(0), Real(0), Real(-5)}, 90},
      {"point_direction", {Real(3), Real(3), Real(3), Real(3)}, 0},
      {"point_direction", {Real(0), Real(0), Real(-2), Real(0)}, 180},
      {"point_direction", {Real(0), Real(0), Real(2), Real(0)}, 0},
      {"point_direction", {Real(0), Real(0), Real(1), Real(1)}, 315},
      {"lengthdir_x", {Real(10), Real(90)}, 0},
      {"lengthdir_y", {Real(10), Real(90)}, -10},
      {"lengthdir_x", {Real(10), Real(180)}, -10},
      {"lengthdir_y", {Real(10), Real(0)}, 0},
      {"angle_difference", {Real(10), Real(350)}, 20},
      {"angle_difference", {Real(180), Real(0)}, -180},
      {"angle_difference", {Real(350), Real(10)}, -20},
      {"angle_difference", {Real(720), Real(0)}, 0},
      {"point_distance", {Real(0), Real(0), Real(3), Real(4)}, 5},
      {"point_distance_3d", {Real(1), Real(1), Real(1), Real(3), Real(4), Real(7)}, 7},
  };
  for (Case& k : cases) EXPECT_DOUBLE_EQ(CallV(k.name, k.args).m_real, k.expected) << k.name;
  // lengthdir_x(10, 60) is 5 in float, nothing to snap; 45 degrees keeps its fraction.
  EXPECT_NEAR(Num("lengthdir_x", {Real(10), Real(45)}), 7.0710678, 1e-6);
  // A float survives the trip through float unchanged, while a result computed in double would
  // almost surely lose digits, so this shows the work is done in single precision.
  EXPECT_EQ(static_cast<float>(Num("lengthdir_x", {Real(10), Real(45)})), Num("lengthdir_x", {Real(10), Real(45)}));
}

// A zero result keeps the sign its formula gives: -a for a direction of +0, minus length times
// sin(0), a snap of a tiny negative value. No text form shows it ("0"); division would.
TEST_F(MathBuiltins, ZeroResultsKeepTheSignOfTheirFormula) {
  // Local to this test, it hides the outer Case and records the expected sign instead of a number.
  struct Case {
    const char* name;
    std::vector<RValue> args;
    bool negative;
  };
  std::vector<Case> cases = {
      {"point_direction", {Real(0), Real(0), Real(2), Real(0)}, true},    // atan2(+0, 2) = +0, then -a
      {"point_direction", {Real(0), Real(0), Real(2), Real(-0.0)}, false},  // atan2(-0, 2) = -0
      {"point_direction", {Real(3), Real(3), Real(3), Real(3)}, false},   // the same point
      {"lengthdir_y", {Real(10), Real(0)}, true},
      {"lengthdir_y", {Real(-10), Real(0)}, false},
      {"lengthdir_y", {Real(10), Real(180)}, false},  // sin of pi as a float is just below 0
      {"lengthdir_y", {Real(10), Real(360)}, true},
      {"lengthdir_x", {Real(10), Real(90)}, true},    // cos of a float half pi is just below 0
      {"lengthdir_x", {Real(10), Real(270)}, false},
  };
  for (Case& k : cases) {
    const double v = CallV(k.name, k.args).m_real;
    // Passes for either zero, since -0.0 equals 0.0; the signbit check on the next line tells them
    // apart.
    EXPECT_EQ(v, 0.0) << k.name;
    EXPECT_EQ(std::signbit(v), k.negative) << k.name << " " << k.args[1].m_real;
  }
}

TEST(MathDirect, SnapOnlyJustPastWholeNumbers) {
  EXPECT_EQ(Math_SnapWhole(2.00005f), 2.0f);
  EXPECT_EQ(Math_SnapWhole(-2.00005f), -2.0f);
  EXPECT_EQ(Math_SnapWhole(1.99995f), 1.99995f);
  EXPECT_EQ(Math_LengthdirX(10, 90), 0.0f);
  EXPECT_EQ(Math_LengthdirY(10, 90), -10.0f);
  EXPECT_EQ(Math_PointDirection(0, 0, 1, -1), 45.0f);
  EXPECT_EQ(Math_PointDirection(0, 0, 0, 0), 0.0f);
  EXPECT_EQ(Math_AngleDifference(10, 350), 20.0f);
  EXPECT_EQ(Math_Sign(std::nan("")), -1.0);
  EXPECT_EQ(Math_DegToRad(90), 3.141592653589793 / 2);
  EXPECT_EQ(Math_Cos(0), 1.0);
  EXPECT_EQ(Math_Abs(-2), 2.0);
}

TEST_F(MathBuiltins, MinMaxKeepTheWinningArgument) {
  // The text competes as the number 3 but comes back as text, since the winning argument is
  // copied, not its number.
  const RValue& largest = Call("max", {Real(1), Text("3"), Real(2)});
  ASSERT_EQ(RValue_GetKind(&largest), VALUE_STRING);
  EXPECT_STREQ(largest.m_pString->Text(), "3");
  EXPECT_EQ(Num("max", {}), 0.0);
  EXPECT_EQ(Num("min", {}), 0.0);
  EXPECT_EQ(Num("min", {Real(4), Real(-2), Real(7)}), -2.0);
  // Both arguments equal 1, so only the kind of the result shows which of them was kept.
  const RValue& tie = Call("min", {Int32(1), Real(1)});  // the first wins ties
  EXPECT_EQ(RValue_GetKind(&tie), VALUE_INT32);

  RValue a = Real(5), b = Text("9"), c = Real(-1);
  RValue* args[] = {&a, &b, &c};
  RValue out;
  Math_MaxDirect(&out, 3, args);
  EXPECT_EQ(RValue_GetKind(&out), VALUE_STRING);
  // The direct forms do not release what an unrelated result slot holds, so the text has to be
  // released before out is used again.
  RValue_Destroy(&out);
  Math_MinDirect(&out, 3, args);
  EXPECT_EQ(out.m_real, -1.0);
  // With no arguments out cannot be one of them, so it is simply overwritten with 0.
  Math_MinDirect(&out, 0, args);
  EXPECT_EQ(out.m_real, 0.0);
}

// x = max(x, 5): a direct call whose result is one of its arguments reads that argument
// before writing the result, and releases the value it replaces exactly once.
TEST_F(MathBuiltins, DirectMinMaxIntoOneOfTheirArguments) {
  struct Case {
    const char* what;
    bool largest;
    // Also the index at which the result is looked up after the call.
    int aliased;  // the argument that is also the result
    std::vector<double> numbers;
    double want;
  };
  const Case cases[] = {
      {"max into the first, it wins", true, 0, {10, 5}, 10},
      {"max into the first, the other wins", true, 0, {1, 5}, 5},
      {"min into the second, it wins", false, 1, {7, -3, 4}, -3},
      {"min into the last, another wins", false, 2, {7, -3, 4}, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled completely before any address is taken: a later push_back could move the elements and
    // leave the pointers in args dangling.
    std::vector<RValue> values;
    for (double d : c.numbers) values.push_back(Real(d));
    std::vector<RValue*> args;
    for (RValue& v : values) args.push_back(&v);
    RValue* result = args[size_t(c.aliased)];
    (c.largest ? Math_MaxDirect : Math_MinDirect)(result, int(args.size()), args.data());
    ASSERT_EQ(RValue_GetKind(result), uint32_t(VALUE_REAL));
    EXPECT_EQ(result->m_real, c.want);
  }
  // A text result in the argument's place: the text the argument held is released, the
  // winner's kept (the leak check sees both).
  RValueHolder x, five;
  RValue_SetString(x.Get(), "12");
  RValue_SetReal(five.Get(), 5);
  RValue* args[] = {x.Get(), five.Get()};
  // The text wins with 12 against 5 and is also the slot being overwritten. Releasing it before
  // copying would read a value already given up.
  Math_MaxDirect(x.Get(), 2, args);
  ASSERT_EQ(RValue_GetKind(x.Get()), uint32_t(VALUE_STRING));
  EXPECT_STREQ(x->m_pString->Text(), "12");
  // Now 5 wins, so the text in x is released and replaced by a real.
  Math_MinDirect(x.Get(), 2, args);
  EXPECT_EQ(RValue_GetKind(x.Get()), uint32_t(VALUE_REAL));
  EXPECT_EQ(x->m_real, 5.0);
}

TEST_F(MathBuiltins, Epsilon) {
  EXPECT_EQ(Num("math_get_epsilon", {}), 0.00001);
  Call("math_set_epsilon", {Real(0)});
  // Zero is not stored as given; the smallest epsilon that results is 1e-11.
  EXPECT_EQ(Num("math_get_epsilon", {}), 1e-11);
  Call("math_set_epsilon", {Real(1)});
  Call("math_set_epsilon", {Real(-1)});
  Call("math_set_epsilon", {Real(std::nan(""))});
  // After 1, -1 and NaN in turn, the value read is still 1e-11.
  EXPECT_EQ(Num("math_get_epsilon", {}), 1e-11);
  Call("math_set_epsilon", {Real(0.5)});
  // Reads the variable directly, showing that the built-in and the C++ code share one epsilon.
  EXPECT_EQ(g_CompareEpsilon, 0.5);
  // The wider epsilon widens the inverse-cosine range too.
  EXPECT_EQ(Num("darccos", {Real(1.4)}), 0.0);
  EXPECT_TRUE(m_errors.Messages().empty());
}

}  // namespace
