#pragma once
// The one comparison of two values behind the script operators and the searching,
// sorting and deduplicating built-ins. Main thread only.

#include "runtime/values/RValue.h"

enum CompareResult : int {
  COMPARE_LESS = -1,
  COMPARE_EQUAL = 0,
  COMPARE_GREATER = 1,  // also "not equal" where no order exists
  COMPARE_NOT_COMPARABLE = -2,
};

// `report` asks for messages on failed string conversions and illegal array use;
// comparing unset values is reported in any case.
// Two reals are decided inline; NaN and every other pair go to CompareValuesOther.
int CompareValuesOther(const RValue* left, const RValue* right, double epsilon, bool report);
inline int CompareValues(const RValue* left, const RValue* right, double epsilon, bool report) {
  if (((left->m_kind | right->m_kind) & kKindMask) == VALUE_REAL) {
    double d = left->m_real - right->m_real;
    if (__builtin_fabs(d) <= epsilon) return 0;
    if (d < 0) return -1;
    if (d > 0) return 1;
  }
  return CompareValuesOther(left, right, epsilon, report);
}

// The comparison epsilon of the script operators (initially 0.00001).
extern double g_CompareEpsilon;
// Sets the epsilon to a value in [0, 1); 0 stores 1e-11; anything else changes nothing.
void Compare_SetEpsilon(double epsilon);

// The script operators. Two reals whose difference is a number are decided by one comparison
// of the difference with the epsilon (no branch on the data); NaN and every other pair take
// the full comparison, out of line and cold, so that the real path runs straight through.
[[gnu::cold]] bool Value_EqualOther(const RValue* a, const RValue* b);
[[gnu::cold]] bool Value_LessOther(const RValue* a, const RValue* b);
[[gnu::cold]] bool Value_LessEqualOther(const RValue* a, const RValue* b);
[[gnu::cold]] bool Value_GreaterOther(const RValue* a, const RValue* b);
[[gnu::cold]] bool Value_GreaterEqualOther(const RValue* a, const RValue* b);
namespace CompareDetail {
inline bool BothReal(const RValue* a, const RValue* b) { return ((a->m_kind | b->m_kind) & kKindMask) == VALUE_REAL; }
}  // namespace CompareDetail
inline bool Value_Equal(const RValue* a, const RValue* b) {
  if (CompareDetail::BothReal(a, b)) {
    const double d = a->m_real - b->m_real;
    if (d == d) return __builtin_fabs(d) <= g_CompareEpsilon;
  }
  return Value_EqualOther(a, b);
}
// b - a is exactly -(a - b). A NaN difference needs no test here: the full comparison never
// orders it less (it answers equal or greater), and neither does NaN > epsilon.
inline bool Value_Less(const RValue* a, const RValue* b) {
  if (CompareDetail::BothReal(a, b)) return b->m_real - a->m_real > g_CompareEpsilon;
  return Value_LessOther(a, b);
}
inline bool Value_LessEqual(const RValue* a, const RValue* b) {
  if (CompareDetail::BothReal(a, b)) {
    const double d = a->m_real - b->m_real;
    if (d == d) return d <= g_CompareEpsilon;
  }
  return Value_LessEqualOther(a, b);
}
inline bool Value_Greater(const RValue* a, const RValue* b) {
  if (CompareDetail::BothReal(a, b)) {
    const double d = a->m_real - b->m_real;
    if (d == d) return d > g_CompareEpsilon;
  }
  return Value_GreaterOther(a, b);
}
inline bool Value_GreaterEqual(const RValue* a, const RValue* b) {
  if (CompareDetail::BothReal(a, b)) {
    const double d = a->m_real - b->m_real;
    if (d == d) return d >= -g_CompareEpsilon;
  }
  return Value_GreaterEqualOther(a, b);
}
