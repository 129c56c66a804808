// The math built-ins: rounding, powers and logarithms, trigonometry, aggregates,
// interpolation, geometry and the comparison epsilon.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "library/LibraryBuiltins.h"
#include "library/math/MathDirect.h"
#include "runtime/ArgGet.h"
#include "runtime/values/Compare.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

using UnaryMath = double (*)(double);

// Float results widen to double here without change, so the single-precision functions below still
// return values that fit a float exactly.
void Real(RValue& result, double d) { RValue_SetReal(&result, d); }

// Ties to the even neighbour; outside the 64-bit range the result is 0.
double RoundHalfEven(double x) {
  // Taken out first, as neither NaN nor an infinity has an integer form; both are returned
  // unchanged.
  if (std::isnan(x) || std::isinf(x)) return x;
  // The bounds differ because 2^63 does not fit a signed 64-bit integer but -2^63 does. Without
  // this test llrint would get values it has no defined result for.
  if (x >= 9223372036854775808.0 || x < -9223372036854775808.0) return 0.0;
  // llrint follows the current rounding mode, which is ties to even by default: 2.5 gives 2 and
  // 3.5 gives 4. Passing through an integer also drops the sign of zero, so -0.5 gives +0.
  return static_cast<double>(std::llrint(x));
}

void F_Abs(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, Math_Abs(ArgGetReal(a, 0))); }
void F_Sign(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, Math_Sign(ArgGetReal(a, 0))); }
void F_Round(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, RoundHalfEven(ArgGetReal(a, 0))); }
void F_Floor(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, std::floor(ArgGetReal(a, 0))); }
void F_Ceil(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, std::ceil(ArgGetReal(a, 0))); }

// Keeps the sign of x, so negative whole numbers give -0.
void F_Frac(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  double x = ArgGetReal(a, 0);
  Real(r, std::copysign(x - std::trunc(x), x));
}

void F_Sqrt(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  double x = ArgGetReal(a, 0);
  // NaN needs its own test, since x < 0 is false for it and it would otherwise reach std::sqrt
  // without a report.
  if (std::isnan(x)) {
    Real(r, 0);
    ReportRuntimeError("Cannot apply sqrt to NaN");
    return;
  }
  if (x < 0) {
    // The result is stored before the report, so r already holds a real 0 when the error is
    // raised.
    Real(r, 0);
    ReportRuntimeError("Cannot apply sqrt to negative number.");
    return;
  }
  Real(r, std::sqrt(x));
}

void F_Sqr(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  double x = ArgGetReal(a, 0);
  Real(r, x * x);
}
void F_Exp(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, std::exp(ArgGetReal(a, 0))); }
// Unlike sqrt, the logarithms report no error: ln(-1) is NaN and ln(0) is minus infinity.
void F_Ln(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, std::log(ArgGetReal(a, 0))); }
// A quotient of natural logarithms, as in logn; std::log2 could differ in the last bit.
void F_Log2(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, std::log(ArgGetReal(a, 0)) / std::log(2.0)); }
void F_Log10(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, std::log10(ArgGetReal(a, 0))); }
// The base comes first: logn(2, 8) is log(8) / log(2), which is 3.
void F_Logn(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  double n = ArgGetReal(a, 0);
  double x = ArgGetReal(a, 1);
  Real(r, std::log(x) / std::log(n));
}
void F_Power(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  double x = ArgGetReal(a, 0);
  double n = ArgGetReal(a, 1);
  Real(r, std::pow(x, n));
}

void F_Sin(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, std::sin(ArgGetReal(a, 0))); }
void F_Cos(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, Math_Cos(ArgGetReal(a, 0))); }
void F_Tan(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, std::tan(ArgGetReal(a, 0))); }

// Inverse sine and cosine accept the epsilon past [-1, 1] and clamp; outside it they fail.
// The degree forms take the radians times 180, then divide by pi, as written: the last bit
// of results such as 45.000000980575535 depends on the order.
void InverseTrig(RValue& r, double x, UnaryMath f, bool degrees, const char* message) {
  double e = g_CompareEpsilon;
  // Written as a negated range test so that NaN, which fails both comparisons, takes the error
  // path too.
  if (!(x >= -1.0 - e && x <= 1.0 + e)) {
    Real(r, 0);
    ReportRuntimeError("%s", message);
    return;
  }
  // Values let through by the epsilon must be brought back to [-1, 1] before f sees them, since
  // the inverse functions return NaN beyond it: 1.000001 becomes 1, and its arccosine 0.
  x = x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
  double v = f(x);
  Real(r, degrees ? v * 180.0 / kMathPi : v);
}

// std::asin and std::acos are overloaded; these wrappers give InverseTrig one plain function of
// type UnaryMath each.
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }

// The only one of the four that reads its argument in single precision, so 0.1 enters as roughly
// 0.1000000015. Reading a double instead would change the later digits of the result.
void F_Arcsin(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  InverseTrig(r, static_cast<double>(ArgGetFloat(a, 0)), Asin, false, "Error in function arcsin().");
}
void F_Arccos(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  InverseTrig(r, ArgGetReal(a, 0), Acos, false, "Error in function arccos().");
}
// The degree forms report under the names of the radian ones, so a failing darcsin names arcsin in
// its message.
void F_Darcsin(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  InverseTrig(r, ArgGetReal(a, 0), Asin, true, "Error in function arcsin().");
}
void F_Darccos(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  InverseTrig(r, ArgGetReal(a, 0), Acos, true, "Error in function arccos().");
}
void F_Arctan(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, std::atan(ArgGetReal(a, 0))); }
// Takes y before x, in the order of std::atan2.
void F_Arctan2(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  double y = ArgGetReal(a, 0);
  double x = ArgGetReal(a, 1);
  Real(r, std::atan2(y, x));
}

// The degree forms multiply by pi before dividing by 180, in the same order as Math_DegToRad.
// Results are not snapped to whole numbers, so dsin(180) is a tiny non-zero value, unlike
// lengthdir_y.
void F_Dsin(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, std::sin(ArgGetReal(a, 0) * kMathPi / 180.0)); }
void F_Dcos(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, std::cos(ArgGetReal(a, 0) * kMathPi / 180.0)); }
void F_Dtan(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, std::tan(ArgGetReal(a, 0) * kMathPi / 180.0)); }
void F_Darctan(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Real(r, std::atan(ArgGetReal(a, 0)) * 180.0 / kMathPi);
}
void F_Darctan2(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  double y = ArgGetReal(a, 0);
  double x = ArgGetReal(a, 1);
  Real(r, std::atan2(y, x) * 180.0 / kMathPi);
}
void F_DegToRad(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, Math_DegToRad(ArgGetReal(a, 0))); }
void F_RadToDeg(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, ArgGetReal(a, 0) * 180.0 / kMathPi); }

// ---------------------------------------------------------------- aggregates

// The first argument wins ties; later ones replace it only when strictly better. `at(i)`
// gives the i-th argument, so the built-in's array and the direct call's pointers share
// the rule without a copy.
template <typename At>
void Extreme(RValue& r, int argc, At at, bool largest) {
  // Must come before at(0), which has no argument to give when the list is empty.
  if (argc <= 0) {
    Real(r, 0);
    return;
  }
  int best = 0;
  // Arguments are compared by their numbers only; their kinds matter again when the winner is
  // copied. Comparisons with NaN are false, so a NaN in first place stays chosen, while a later
  // one is passed over: max(5, NaN) gives 5.
  double bestNumber = ArgGetReal(at(0), 0);
  for (int i = 1; i < argc; ++i) {
    double n = ArgGetReal(at(i), 0);
    if (largest ? n > bestNumber : n < bestNumber) {
      best = i;
      bestNumber = n;
    }
  }
  // The copy is taken before r is released: r may be one of the arguments.
  RValue chosen;
  // Copies the winning argument itself rather than bestNumber, so its kind survives: max(1, "3",
  // 2) gives the text "3".
  RValue_CopyConstruct(&chosen, at(best));
  RValue_Destroy(&r);
  // r takes over the value held by chosen, which is why chosen is not passed to RValue_Destroy.
  r = chosen;
}

void F_Min(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  Extreme(r, argc, [a](int i) { return a + i; }, false);
}
void F_Max(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  Extreme(r, argc, [a](int i) { return a + i; }, true);
}

void F_Mean(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (argc <= 0) {
    Real(r, 0);
    return;
  }
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += ArgGetReal(a, i);
  // The sum is a double, so the division keeps its fraction: the mean of 1 and 2 is 1.5.
  Real(r, sum / argc);
}

// Exact three-way order, no epsilon.
int CompareExact(const void* x, const void* y) {
  // Only the sign of the difference is returned. Converting d itself to int would turn 0.25 into 0
  // and make unequal numbers look tied.
  double d = *static_cast<const double*>(x) - *static_cast<const double*>(y);
  if (d == 0) return 0;
  return d < 0 ? -1 : 1;
}

void F_Median(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (argc <= 0) {
    Real(r, 0);
    return;
  }
  // Calls with a handful of arguments sort on the stack.
  double local[16];
  // Stays empty for up to 16 arguments. It is declared out here because numbers may point into it
  // until the end of the function.
  std::vector<double> heap;
  double* numbers = local;
  if (argc > 16) {
    heap.resize(static_cast<size_t>(argc));
    numbers = heap.data();
  }
  // Sorting works on this copy of the numbers, so the caller's arguments keep their order.
  for (int i = 0; i < argc; ++i) numbers[i] = ArgGetReal(a, i);
  std::qsort(numbers, static_cast<size_t>(argc), sizeof(double), CompareExact);
  // With an even count this takes the upper of the two middle numbers and does not average them:
  // 4, 1, 3, 2 sorts to 1, 2, 3, 4, and index 4 / 2 holds 3.
  Real(r, numbers[argc / 2]);
}

void F_Clamp(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  double x = ArgGetReal(a, 0);
  double low = ArgGetReal(a, 1);
  double high = ArgGetReal(a, 2);
  // The upper bound is applied last, so it wins when the bounds are reversed: clamp(5, 8, 3) first
  // becomes 8, then 3.
  double v = x < low ? low : x;
  Real(r, high < v ? high : v);
}

void F_Lerp(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  double from = ArgGetReal(a, 0);
  double to = ArgGetReal(a, 1);
  double t = ArgGetReal(a, 2);
  // t is not limited to 0 to 1, so values outside it extrapolate: lerp(10, 20, 1.5) is 25.
  Real(r, from + (to - from) * t);
}

// ---------------------------------------------------------------- geometry

void F_PointDistance(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // Coordinates are narrowed to float before subtracting, so above 16777216 neighbouring whole
  // numbers can fall together and give a distance of 0.
  float dx = ArgGetFloat(a, 2) - ArgGetFloat(a, 0);
  float dy = ArgGetFloat(a, 3) - ArgGetFloat(a, 1);
  Real(r, std::sqrt(dx * dx + dy * dy));
}

// Arguments come as two whole points, x1, y1, z1 and then x2, y2, z2. From (1, 1, 1) to (3, 4, 7)
// the steps are 2, 3 and 6, and the root of 49 is 7.
void F_PointDistance3d(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  float dx = ArgGetFloat(a, 3) - ArgGetFloat(a, 0);
  float dy = ArgGetFloat(a, 4) - ArgGetFloat(a, 1);
  float dz = ArgGetFloat(a, 5) - ArgGetFloat(a, 2);
  Real(r, std::sqrt(dx * dx + dy * dy + dz * dz));
}

void F_PointDirection(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Real(r, Math_PointDirection(ArgGetFloat(a, 0), ArgGetFloat(a, 1), ArgGetFloat(a, 2), ArgGetFloat(a, 3)));
}

// The snap in Math_LengthdirX matters at right angles: the cosine of 90 degrees in float is not
// quite 0, and lengthdir_x(10, 90) would otherwise return about -0.0000004.
void F_LengthdirX(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Real(r, Math_LengthdirX(ArgGetFloat(a, 0), ArgGetFloat(a, 1)));
}

void F_LengthdirY(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Real(r, Math_LengthdirY(ArgGetFloat(a, 0), ArgGetFloat(a, 1)));
}

// The plain dot products work in double precision; the normalised ones below use float throughout.
void F_DotProduct(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  double x1 = ArgGetReal(a, 0), y1 = ArgGetReal(a, 1), x2 = ArgGetReal(a, 2), y2 = ArgGetReal(a, 3);
  Real(r, x1 * x2 + y1 * y2);
}

void F_DotProduct3d(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  double x1 = ArgGetReal(a, 0), y1 = ArgGetReal(a, 1), z1 = ArgGetReal(a, 2);
  double x2 = ArgGetReal(a, 3), y2 = ArgGetReal(a, 4), z2 = ArgGetReal(a, 5);
  Real(r, x1 * x2 + y1 * y2 + z1 * z2);
}

void F_DotProductNormalised(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  float x1 = ArgGetFloat(a, 0), y1 = ArgGetFloat(a, 1), x2 = ArgGetFloat(a, 2), y2 = ArgGetFloat(a, 3);
  float dot = x1 * x2 + y1 * y2;
  // A vector of length zero makes this 0 / 0, so the result is NaN and no error is reported.
  // Otherwise the lengths cancel out: (3, 0) and (-7, 0) give -21 / (7 * 3), which is -1.
  Real(r, dot / (std::sqrt(x2 * x2 + y2 * y2) * std::sqrt(x1 * x1 + y1 * y1)));
}

void F_DotProduct3dNormalised(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  float x1 = ArgGetFloat(a, 0), y1 = ArgGetFloat(a, 1), z1 = ArgGetFloat(a, 2);
  float x2 = ArgGetFloat(a, 3), y2 = ArgGetFloat(a, 4), z2 = ArgGetFloat(a, 5);
  float dot = x1 * x2 + y1 * y2 + z1 * z2;
  Real(r, dot / (std::sqrt(x2 * x2 + y2 * y2 + z2 * z2) * std::sqrt(x1 * x1 + y1 * y1 + z1 * z1)));
}

// The result lies in [-180, 180). The 540 in the shared formula is 360 to make the remainder
// positive plus 180 to centre it: a difference of 180 becomes 720, then 0, then -180.
void F_AngleDifference(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Real(r, Math_AngleDifference(ArgGetFloat(a, 0), ArgGetFloat(a, 1)));
}

// Changes the epsilon for the whole process, including how far past 1 InverseTrig accepts its
// argument. It leaves the result slot untouched.
void F_MathSetEpsilon(RValue&, CInstance*, CInstance*, int, RValue* a) { Compare_SetEpsilon(ArgGetReal(a, 0)); }
void F_MathGetEpsilon(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, g_CompareEpsilon); }

// Extreme releases the old result before storing the new one, so a result slot that may hold
// leftover bits has to be made undefined first. Being an argument is decided by address, not by
// value, and a negative count is treated as an empty list.
RValue* ExtremeDirect(RValue* result, int count, RValue** args, bool largest) {
  // A result that is one of the arguments holds a value to read and release; any other holds
  // nothing to release.
  if (std::find(args, args + std::max(count, 0), result) == args + std::max(count, 0)) RValue_SetUndefined(result);
  Extreme(*result, count, [args](int i) { return static_cast<const RValue*>(args[i]); }, largest);
  return result;
}

}  // namespace

RValue* Math_MinDirect(RValue* result, int count, RValue** args) { return ExtremeDirect(result, count, args, false); }
RValue* Math_MaxDirect(RValue* result, int count, RValue** args) { return ExtremeDirect(result, count, args, true); }

// The last number is the argument count. It has to cover the highest index the function reads, as
// the fixed-count functions ignore argc; -1 goes with those that loop over argc. Both spellings of
// normalised share one function.
void Builtins_Register_Math() {
  Function_Add("abs", F_Abs, 1);
  Function_Add("sign", F_Sign, 1);
  Function_Add("round", F_Round, 1);
  Function_Add("floor", F_Floor, 1);
  Function_Add("ceil", F_Ceil, 1);
  Function_Add("frac", F_Frac, 1);
  Function_Add("sqrt", F_Sqrt, 1);
  Function_Add("sqr", F_Sqr, 1);
  Function_Add("exp", F_Exp, 1);
  Function_Add("ln", F_Ln, 1);
  Function_Add("log2", F_Log2, 1);
  Function_Add("log10", F_Log10, 1);
  Function_Add("logn", F_Logn, 2);
  Function_Add("power", F_Power, 2);
  Function_Add("sin", F_Sin, 1);
  Function_Add("cos", F_Cos, 1);
  Function_Add("tan", F_Tan, 1);
  Function_Add("arcsin", F_Arcsin, 1);
  Function_Add("arccos", F_Arccos, 1);
  Function_Add("arctan", F_Arctan, 1);
  Function_Add("arctan2", F_Arctan2, 2);
  Function_Add("dsin", F_Dsin, 1);
  Function_Add("dcos", F_Dcos, 1);
  Function_Add("dtan", F_Dtan, 1);
  Function_Add("darcsin", F_Darcsin, 1);
  Function_Add("darccos", F_Darccos, 1);
  Function_Add("darctan", F_Darctan, 1);
  Function_Add("darctan2", F_Darctan2, 2);
  Function_Add("degtorad", F_DegToRad, 1);
  Function_Add("radtodeg", F_RadToDeg, 1);
  Function_Add("min", F_Min, -1);
  Function_Add("max", F_Max, -1);
  Function_Add("mean", F_Mean, -1);
  Function_Add("median", F_Median, -1);
  Function_Add("clamp", F_Clamp, 3);
  Function_Add("lerp", F_Lerp, 3);
  Function_Add("point_distance", F_PointDistance, 4);
  Function_Add("point_distance_3d", F_PointDistance3d, 6);
  Function_Add("point_direction", F_PointDirection, 4);
  Function_Add("lengthdir_x", F_LengthdirX, 2);
  Function_Add("lengthdir_y", F_LengthdirY, 2);
  Function_Add("dot_product", F_DotProduct, 4);
  Function_Add("dot_product_3d", F_DotProduct3d, 6);
  Function_Add("dot_product_normalised", F_DotProductNormalised, 4);
  Function_Add("dot_product_normalized", F_DotProductNormalised, 4);
  Function_Add("dot_product_3d_normalised", F_DotProduct3dNormalised, 6);
  Function_Add("dot_product_3d_normalized", F_DotProduct3dNormalised, 6);
  Function_Add("angle_difference", F_AngleDifference, 2);
  Function_Add("math_set_epsilon", F_MathSetEpsilon, 1);
  Function_Add("math_get_epsilon", F_MathGetEpsilon, 0);
}
