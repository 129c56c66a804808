/*
 * Compares two script values of possibly different kinds and gives an order, equality or "not
 * comparable". The pair of kinds selects a rule from a table built at compile time, and a switch
 * then reads the payload fields that suit that rule; kinds too large for the table are settled
 * before the lookup. The operator functions at the end pass in the shared epsilon and turn the
 * result into a bool. Ordering operators ask for error messages, equality does not.
 */
#include "runtime/values/Compare.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/values/ConversionUtil.h"
#include "runtime/values/Conversions.h"
#include "runtime/values/RValue.h"
#include "runtime/RuntimeHooks.h"

double g_CompareEpsilon = 0.00001;

void Compare_SetEpsilon(double epsilon) {
  // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
  if (!(epsilon >= 0.0 && epsilon < 1.0)) return;
  // A stored 0 would make the NaN substitute in CompareDoubles, twice the epsilon, come out as 0
  // and so as equal; the tiny positive value keeps NaN unequal.
  g_CompareEpsilon = epsilon == 0.0 ? 0.00000000001 : epsilon;
}

namespace {

// Names give the left kind, then the right. NUM is a real or bool, IDX an int32 or ref.
// R_ARR_ILLEGAL and R_UNDEF_NUMERIC serve both orders of their pair, because their result doesn't
// depend on the side.
enum Rule : uint8_t {
  R_OTHER,  // every pair without its own rule
  R_ARR_ARR,
  R_ARR_UNDEF,
  R_UNDEF_ARR,
  R_ARR_ILLEGAL,
  R_UNDEF_UNDEF,
  R_UNDEF_NUMERIC,
  R_NUM_NUM,
  R_REAL_IDX,
  R_IDX_REAL,
  R_REAL_I64,
  R_I64_REAL,
  R_I32_I32,
  R_IDX_I64,
  R_I64_IDX,
  R_I64_I64,
  R_REF_REF,
  R_IDX_BOOL,
  R_BOOL_IDX,
  R_BOOL_I64,
  R_I64_BOOL,
  R_STR_REAL,
  R_REAL_STR,
  R_STR_IDX,
  R_IDX_STR,
  R_STR_I64,
  R_I64_STR,
  R_STR_BOOL,
  R_BOOL_STR,
  R_STR_STR,
  R_ADDRESS,
};

// These kinds share a rule because both are read through m_i32; for a ref that is the index
// without its type.
constexpr bool IsIndex(uint32_t k) { return k == VALUE_INT32 || k == VALUE_REF; }
// A bool keeps its value in m_real, so it can take the same path as a real.
constexpr bool IsNumber(uint32_t k) { return k == VALUE_REAL || k == VALUE_BOOL; }
// Kinds that an array, undefined or unset meets with a rule of its own.
constexpr bool IsScalarOrObject(uint32_t k) {
  // Strings are not listed, so an array or undefined against a string falls to R_OTHER and
  // compares as 1 without a message.
  return k == VALUE_REAL || k == VALUE_OBJECT || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL ||
         k == VALUE_REF;
}

constexpr Rule RuleFor(uint32_t l, uint32_t r) {
  if (l == VALUE_ARRAY && r == VALUE_ARRAY) return R_ARR_ARR;
  if (l == VALUE_ARRAY && r == VALUE_UNDEFINED) return R_ARR_UNDEF;
  if (l == VALUE_UNDEFINED && r == VALUE_ARRAY) return R_UNDEF_ARR;
  if ((l == VALUE_ARRAY && IsScalarOrObject(r)) || (r == VALUE_ARRAY && IsScalarOrObject(l))) return R_ARR_ILLEGAL;
  if (l == VALUE_UNDEFINED && r == VALUE_UNDEFINED) return R_UNDEF_UNDEF;
  if ((l == VALUE_UNDEFINED && IsScalarOrObject(r)) || (r == VALUE_UNDEFINED && IsScalarOrObject(l)))
    return R_UNDEF_NUMERIC;
  if (IsNumber(l) && IsNumber(r)) return R_NUM_NUM;
  if (l == VALUE_REAL && IsIndex(r)) return R_REAL_IDX;
  if (IsIndex(l) && r == VALUE_REAL) return R_IDX_REAL;
  if (l == VALUE_REAL && r == VALUE_INT64) return R_REAL_I64;
  if (l == VALUE_INT64 && r == VALUE_REAL) return R_I64_REAL;
  if (l == VALUE_INT32 && r == VALUE_INT32) return R_I32_I32;
  if (IsIndex(l) && r == VALUE_INT64) return R_IDX_I64;
  if (l == VALUE_INT64 && IsIndex(r)) return R_I64_IDX;
  if (l == VALUE_INT64 && r == VALUE_INT64) return R_I64_I64;
  // An int32 against a ref matches no line here and ends as R_OTHER, so the two are never equal
  // even when the index is the same.
  if (l == VALUE_REF && r == VALUE_REF) return R_REF_REF;
  if (IsIndex(l) && r == VALUE_BOOL) return R_IDX_BOOL;
  if (l == VALUE_BOOL && IsIndex(r)) return R_BOOL_IDX;
  if (l == VALUE_BOOL && r == VALUE_INT64) return R_BOOL_I64;
  if (l == VALUE_INT64 && r == VALUE_BOOL) return R_I64_BOOL;
  if (l == VALUE_STRING && r == VALUE_REAL) return R_STR_REAL;
  if (l == VALUE_REAL && r == VALUE_STRING) return R_REAL_STR;
  if (l == VALUE_STRING && IsIndex(r)) return R_STR_IDX;
  if (IsIndex(l) && r == VALUE_STRING) return R_IDX_STR;
  if (l == VALUE_STRING && r == VALUE_INT64) return R_STR_I64;
  if (l == VALUE_INT64 && r == VALUE_STRING) return R_I64_STR;
  if (l == VALUE_STRING && r == VALUE_BOOL) return R_STR_BOOL;
  if (l == VALUE_BOOL && r == VALUE_STRING) return R_BOOL_STR;
  if (l == VALUE_STRING && r == VALUE_STRING) return R_STR_STR;
  if ((l == VALUE_PTR && r == VALUE_PTR) || (l == VALUE_OBJECT && r == VALUE_OBJECT)) return R_ADDRESS;
  return R_OTHER;
}

// One row of 16 for each left kind, one column for each right kind. The index l * 16 + r must stay
// the same here and in CompareValuesOther, and a kind above 15 must not reach it.
struct RuleTable {
  Rule m_rules[256];
  constexpr RuleTable() : m_rules() {
    for (uint32_t l = 0; l < 16; ++l)
      for (uint32_t r = 0; r < 16; ++r) m_rules[l * 16 + r] = RuleFor(l, r);
  }
};
constexpr RuleTable kRules;

// Compares instead of subtracting, so INT32_MIN against INT32_MAX gives -1 with no overflow.
template <typename T>
int Sign(T l, T r) {
  return l < r ? -1 : (r < l ? 1 : 0);
}

int CompareDoubles(double l, double r, double epsilon) {
  double d = l - r;
  // Equal infinities subtract to NaN and must count as equal. Any other NaN comes from a NaN
  // operand; with a positive epsilon the substitute lies beyond it, so the result is 1 on
  // whichever side the NaN stands.
  if (std::isnan(d)) d = (std::isinf(l) && std::isinf(r)) ? 0.0 : epsilon * 2.0;
  if (std::fabs(d) <= epsilon) return 0;
  return d < 0 ? -1 : 1;
}

// Single precision, as the float conversion of an int32 or ref index meets a real.
int CompareAsFloats(double l, double r, double epsilon) {
  // Both sides are rounded before the subtraction: 16777217 becomes 16777216 as a float and so
  // equals the index 16777216.
  float d = static_cast<float>(l) - static_cast<float>(r);
  if (std::fabs(static_cast<double>(d)) <= epsilon) return 0;
  return d < 0 ? -1 : 1;
}

// Keeps double precision, so the real 16777217 is greater than the int64 16777216. An int64 beyond
// 2^53 may still be rounded by the caller's cast. NaN fails both tests and gives 1.
int CompareWide(double l, double r, double epsilon) {
  double d = l - r;
  if (std::fabs(d) <= epsilon) return 0;
  return d < 0 ? -1 : 1;
}

const char* TextOf(const RValue* v) {
  return v->m_pString && v->m_pString->m_text ? v->m_pString->m_text : g_EmptyText;
}

// The string side read as a number; stringOnLeft keeps the order of the difference.
int StringAgainstReal(const RValue* str, double number, bool stringOnLeft, double epsilon, bool report) {
  const char* text = TextOf(str);
  double d;
  if (!String_ParseNumber(text, &d)) {
    if (report) Runtime_ReportError("unable to convert string \"%s\" to float", text);
    // Text that is no number gives 1 on either side, meaning "not equal" and no real order; the
    // flag decides only about the message.
    return 1;
  }
  return stringOnLeft ? CompareDoubles(d, number, epsilon) : CompareDoubles(number, d, epsilon);
}

bool StringAsInt64(const RValue* str, bool report, int64_t* out) {
  const char* text = TextOf(str);
  if (String_ParseInt64(text, out)) return true;
  if (report) Runtime_ReportError("unable to convert string \"%s\" to int64", text);
  return false;
}

int StringAgainstBool(const RValue* str, double b, bool stringOnLeft, bool report) {
  const char* text = TextOf(str);
  bool parsed;
  if (!String_ParseBool(text, &parsed)) {
    if (report) Runtime_ReportError("unable to convert string \"%s\" to bool", text);
    return 1;
  }
  int32_t s = parsed ? 1 : 0;
  // The bool's real payload is truncated first, so 0.9 counts as 0.
  int32_t n = TruncToInt32(b);
  return stringOnLeft ? Sign(s, n) : Sign(n, s);
}

int CompareTexts(const RValue* l, const RValue* r) {
  // Reads the pointers directly, not through TextOf, because a missing text has its own outcome:
  // against "x" it gives 1 in both orders.
  const char* lt = l->m_pString ? l->m_pString->m_text : nullptr;
  const char* rt = r->m_pString ? r->m_pString->m_text : nullptr;
  if (!lt || !rt) {
    // A missing text equals the empty text only.
    const char* present = lt ? lt : rt;
    return (!present || *present == '\0') ? 0 : 1;
  }
  int c = std::strcmp(lt, rt);  // compares as unsigned bytes
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int CompareValuesOther(const RValue* left, const RValue* right, double epsilon, bool report) {
  const uint32_t lk = RValue_GetKind(left);
  const uint32_t rk = RValue_GetKind(right);
  // One test covers both sides: the combined bits exceed 15 exactly when at least one kind does.
  if ((lk | rk) > 15) {
    if (lk == VALUE_UNSET || rk == VALUE_UNSET) {
      uint32_t other = lk == VALUE_UNSET ? rk : lk;
      // Unset against another unset value, an array, a number or an object is reported even when
      // report is false, and then counts as equal. Against other kinds, such as a string, it takes
      // the silent fallback below.
      if (other == VALUE_UNSET || other == VALUE_ARRAY || IsScalarOrObject(other)) {
        Runtime_ReportError("Cannot compare unset variables");
        return 0;
      }
    }
    return lk == VALUE_REAL ? -1 : 1;
  }
  switch (kRules.m_rules[lk * 16 + rk]) {
    case R_ARR_ARR:
      // Arrays are equal by identity, not by contents. Two null array pointers are unequal here,
      // although a null array equals undefined in the next two rules.
      return left->m_pArray && left->m_pArray == right->m_pArray ? 0 : 1;
    case R_ARR_UNDEF:
      return left->m_pArray ? 1 : 0;
    case R_UNDEF_ARR:
      return right->m_pArray ? 1 : 0;
    case R_ARR_ILLEGAL:
      if (report) Runtime_ReportError("Illegal array use");
      return 1;
    case R_UNDEF_UNDEF:
      return 0;
    case R_UNDEF_NUMERIC:
      // This is COMPARE_NOT_COMPARABLE. It is negative, so a caller that tests only for r < 0
      // would take it as less.
      return -2;
    case R_NUM_NUM:
      return CompareDoubles(left->m_real, right->m_real, epsilon);
    case R_REAL_IDX:
      return CompareAsFloats(left->m_real, right->m_i32, epsilon);
    case R_IDX_REAL:
      return CompareAsFloats(left->m_i32, right->m_real, epsilon);
    case R_REAL_I64:
      return CompareWide(left->m_real, static_cast<double>(right->m_i64), epsilon);
    case R_I64_REAL:
      return CompareWide(static_cast<double>(left->m_i64), right->m_real, epsilon);
    case R_I32_I32:
      return Sign(left->m_i32, right->m_i32);
    case R_IDX_I64:
      return Sign(static_cast<int64_t>(left->m_i32), right->m_i64);
    case R_I64_IDX:
      return Sign(left->m_i64, static_cast<int64_t>(right->m_i32));
    case R_I64_I64:
    case R_REF_REF:
      // For refs the full 64 bits are compared, so the same index under another ref type is not
      // equal.
      return Sign(left->m_i64, right->m_i64);
    case R_IDX_BOOL:
      return Sign(left->m_i32, TruncToInt32(right->m_real));
    case R_BOOL_IDX:
      return Sign(TruncToInt32(left->m_real), right->m_i32);
    case R_BOOL_I64:
      return Sign(TruncToInt64(left->m_real), right->m_i64);
    case R_I64_BOOL:
      return Sign(left->m_i64, TruncToInt64(right->m_real));
    case R_STR_REAL:
      return StringAgainstReal(left, right->m_real, true, epsilon, report);
    case R_REAL_STR:
      return StringAgainstReal(right, left->m_real, false, epsilon, report);
    case R_STR_IDX: {
      int64_t n;
      // The text is parsed as int64 and then narrowed to the 32 bits of the index. Failed parsing
      // gives 1, as in the other string rules.
      return StringAsInt64(left, report, &n) ? Sign(static_cast<int32_t>(n), right->m_i32) : 1;
    }
    case R_IDX_STR: {
      int64_t n;
      return StringAsInt64(right, report, &n) ? Sign(left->m_i32, static_cast<int32_t>(n)) : 1;
    }
    case R_STR_I64: {
      int64_t n;
      return StringAsInt64(left, report, &n) ? Sign(n, right->m_i64) : 1;
    }
    case R_I64_STR: {
      int64_t n;
      return StringAsInt64(right, report, &n) ? Sign(left->m_i64, n) : 1;
    }
    case R_STR_BOOL:
      return StringAgainstBool(left, right->m_real, true, report);
    case R_BOOL_STR:
      return StringAgainstBool(right, left->m_real, false, report);
    case R_STR_STR:
      return CompareTexts(left, right);
    case R_ADDRESS:
      if (left->m_ptr == right->m_ptr) return 0;
      // The order is reversed: the lower address is the greater value.
      return reinterpret_cast<uintptr_t>(left->m_ptr) < reinterpret_cast<uintptr_t>(right->m_ptr) ? 1 : -1;
    case R_OTHER:
    default:
      // A real on the left gives -1, everything else 1. Real against null is thus -1 and null
      // against real 1, but int32 against ref is 1 both ways.
      return lk == VALUE_REAL ? -1 : 1;
  }
}

bool Value_EqualOther(const RValue* a, const RValue* b) {
  // Failed conversions and arrays against numbers just mean "not equal" here, so no message is
  // asked for. The -2 result is not 0 and needs no test of its own.
  return CompareValuesOther(a, b, g_CompareEpsilon, false) == 0;
}
bool Value_LessOther(const RValue* a, const RValue* b) {
  const int r = CompareValuesOther(a, b, g_CompareEpsilon, true);
  return r < 0 && r != COMPARE_NOT_COMPARABLE;
}
bool Value_LessEqualOther(const RValue* a, const RValue* b) {
  const int r = CompareValuesOther(a, b, g_CompareEpsilon, true);
  return r <= 0 && r != COMPARE_NOT_COMPARABLE;
}
bool Value_GreaterOther(const RValue* a, const RValue* b) {
  // No test for COMPARE_NOT_COMPARABLE is needed here or in the next function, since -2 already
  // fails > 0 and >= 0.
  return CompareValuesOther(a, b, g_CompareEpsilon, true) > 0;
}
bool Value_GreaterEqualOther(const RValue* a, const RValue* b) {
  return CompareValuesOther(a, b, g_CompareEpsilon, true) >= 0;
}
