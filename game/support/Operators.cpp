// The value operators of compiled code: kind rules, result kinds and messages.
#include <cmath>
#include <cstdint>
#include <string>

#include "game/support/kfl.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GCOwnerStack.h"
#include "runtime/values/RefStringJoin.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"

namespace {

// The kind word can hold bits beyond the kind itself, so every comparison of kinds goes through
// this mask; comparing m_kind directly could miss.
uint32_t KindOf(const RValue* v) { return v->m_kind & kKindMask; }
bool IsRealOrBool(uint32_t k) { return k == VALUE_REAL || k == VALUE_BOOL; }
double RealOf(const RValue* v) { return KindOf(v) == VALUE_REAL ? v->m_real : RValueToReal(v); }

// Destroys what the target held, since the target may be a string that becomes a number. The new
// number arrives by value, so a caller may work it out from the target's old contents in the same
// call.
void SetReal(RValue* t, double d) {
  RValue_Destroy(t);
  RValue_SetReal(t, d);
}
// Nothing is destroyed here or in SetInt64: both are used only on targets that already hold an
// integer, which own nothing to release. A call on a string target would need a destroy first, as
// SetReal does. The 64-bit field is zeroed before the 32-bit one is written, so no old high bits
// stay behind.
void SetInt32(RValue* t, int32_t n) {
  t->m_i64 = 0;
  t->m_i32 = n;
  t->m_flags = 0;
  t->m_kind = VALUE_INT32;
}
void SetInt64(RValue* t, int64_t n) {
  t->m_i64 = n;
  t->m_flags = 0;
  t->m_kind = VALUE_INT64;
}
// 32- and 64-bit arithmetic that wraps instead of overflowing.
int32_t Wrap32(int64_t n) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(n))); }
// Signed overflow is undefined in C++, so the sum is made unsigned and cast back: INT64_MAX + 1
// gives INT64_MIN.
int64_t Add64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t Sub64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t Mul64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
// Quotient and remainder where the one overflowing case (minimum by -1) wraps.
int64_t Div64(int64_t a, int64_t b) { return b == -1 ? Sub64(0, a) : a / b; }
// Any number modulo -1 is 0, so that case never reaches the % operator. A divisor of 0 is not
// tested here or in Div64; callers must rule it out first. Otherwise the sign follows the
// dividend: -7 by 3 gives -1.
int64_t Mod64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }
// A real truncated toward zero for the bitwise forms; NaN gives 0, the ends saturate.
int64_t Truncate64(double d) {
  // NaN has to go first: both comparisons below are false for it, and it would reach a cast whose
  // result is undefined.
  if (std::isnan(d)) return 0;
  // As a double this constant rounds up to 2^63, the first value too large for int64, so >=
  // catches exactly what the cast cannot hold.
  if (d >= 9223372036854775807.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(d);
}

void TypeErrorReal(const char* op, const RValue* target, double right) {
  RValue r;
  RValue_SetReal(&r, right);
  RValue_OperatorTypeError(op, target, &r);
}

// Both texts copied once into the new record: a text grown by many += copies only itself.
void AddStrings(RValue* target, const RValue* right) {
  // A null record counts as an empty text. Both texts are read before the target changes, so x +=
  // x joins the old text to itself.
  const RefString* a = target->m_pString;
  const RefString* b = right->m_pString;
  RefString* joined = RefString_CreateJoined(a ? a->Text() : "", a ? size_t(a->Length()) : 0, b ? b->Text() : "",
                                             b ? size_t(b->Length()) : 0);
  if (!joined) {
    RValue_SetString(target, nullptr);
    return;
  }
  // The join must be complete before this line, which may drop the target's old text. The release
  // after it gives up the reference from creation and leaves the target holding its own.
  RValue_SetStringRecord(target, joined);
  RefString_Release(joined);
}

// Integer divisor of 0, or a zero real of right: the remainder's error.
bool ModByZero(const RValue* right) {
  // The test is on the value as it stands, not on a truncated one: 0.5 passes as a divisor, while
  // -0.0 and false count as zero.
  switch (KindOf(right)) {
    case VALUE_INT32: return right->m_i32 == 0;
    case VALUE_INT64: return right->m_i64 == 0;
    default: return RealOf(right) == 0;
  }
}

RValue g_scratchElement;  // what a failed element write gets when the reporter returns

}  // namespace

// The reporter may return, so callers still hand back a target after this call; its value is left
// as it was.
void RValue_OperatorTypeError(const char* op, const RValue* left, const RValue* right) {
  CTextForm l, r;
  l.Append(left);
  r.Append(right);
  ReportRuntimeError("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, l.Length() ? l.Text() : "",
                     static_cast<int>(KindOf(left)), r.Length() ? r.Text() : "", static_cast<int>(KindOf(right)));
}

// The target's kind picks the rule and the right side's kind the result: int32 + int32 stays int32
// and wraps (2147483647 + 1 gives -2147483648), int32 + int64 widens to int64, and an integer +
// real becomes real. A bool target keeps its kind, since only m_real changes.
RValue* RValue_AddAssign(RValue* t, const RValue* r) {
  switch (KindOf(t)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      t->m_real += RealOf(r);
      return t;
    case VALUE_STRING:
      if (KindOf(r) == VALUE_STRING)
        AddStrings(t, r);
      else
        ReportRuntimeError("unable to add a number to string");
      return t;
    case VALUE_INT32:
      if (KindOf(r) == VALUE_REAL) {
        SetReal(t, static_cast<double>(t->m_i32) + r->m_real);
      } else if (KindOf(r) == VALUE_INT64) {
        SetInt64(t, Add64(t->m_i32, r->m_i64));
      } else {
        // Kinds other than real and int64 are converted to int32 here, a bool among them, so the
        // result stays int32. The sum is made in 64 bits, where it cannot overflow, then cut to
        // 32.
        const int32_t n = RValueToInt32(r);
        SetInt32(t, Wrap32(static_cast<int64_t>(t->m_i32) + n));
      }
      return t;
    case VALUE_INT64:
      if (KindOf(r) == VALUE_REAL)
        SetReal(t, static_cast<double>(t->m_i64) + r->m_real);
      else
        SetInt64(t, Add64(t->m_i64, RValueToInt64(r)));
      return t;
    default:
      RValue_OperatorTypeError("+=", t, r);
      return t;
  }
}

RValue* RValue_AddAssignInt(RValue* t, int32_t n) {
  switch (KindOf(t)) {
    case VALUE_REAL:
    case VALUE_BOOL: t->m_real += n; return t;
    case VALUE_STRING: ReportRuntimeError("unable to add a number to string"); return t;
    case VALUE_INT32: SetInt32(t, Wrap32(static_cast<int64_t>(t->m_i32) + n)); return t;
    case VALUE_INT64: SetInt64(t, Add64(t->m_i64, n)); return t;
    default: TypeErrorReal("+=", t, n); return t;
  }
}

// An integer target becomes real even when d is whole: int32 2 plus 3.0 is the real 5.
// RValue_AddAssignInt is the form that keeps the integer kind.
RValue* RValue_AddAssignReal(RValue* t, double d) {
  switch (KindOf(t)) {
    case VALUE_REAL:
    case VALUE_BOOL: t->m_real += d; return t;
    case VALUE_STRING: ReportRuntimeError("unable to add a number to string"); return t;
    case VALUE_INT32: SetReal(t, static_cast<double>(t->m_i32) + d); return t;
    case VALUE_INT64: SetReal(t, static_cast<double>(t->m_i64) + d); return t;
    default: TypeErrorReal("+=", t, d); return t;
  }
}

RValue* RValue_SubAssign(RValue* t, const RValue* r) {
  switch (KindOf(t)) {
    case VALUE_REAL:
    case VALUE_BOOL: t->m_real -= RealOf(r); return t;
    case VALUE_STRING: {
      // Unlike +=, which refuses a string with a number, subtraction converts the text and leaves
      // a real. The result is taken before SetReal destroys the string, which also covers a right
      // side that is the target itself.
      const double d = RValueToReal(t) - RealOf(r);
      SetReal(t, d);
      return t;
    }
    case VALUE_INT32:
      if (KindOf(r) == VALUE_REAL)
        SetReal(t, static_cast<double>(t->m_i32) - r->m_real);
      else if (KindOf(r) == VALUE_INT64)
        SetInt64(t, Sub64(t->m_i32, r->m_i64));
      else
        SetInt32(t, Wrap32(static_cast<int64_t>(t->m_i32) - RValueToInt32(r)));
      return t;
    case VALUE_INT64:
      if (KindOf(r) == VALUE_REAL)
        SetReal(t, static_cast<double>(t->m_i64) - r->m_real);
      else
        SetInt64(t, Sub64(t->m_i64, RValueToInt64(r)));
      return t;
    default: RValue_OperatorTypeError("-=", t, r); return t;
  }
}

RValue* RValue_MulAssign(RValue* t, const RValue* r) {
  const uint32_t k = KindOf(t);
  // A number times a string repeats the string, so this is tested before the switch, whose numeric
  // cases would convert the text to a number. Only this order of operands works: a string on the
  // left falls to the type error.
  if (KindOf(r) == VALUE_STRING && (IsRealOrBool(k) || k == VALUE_INT32 || k == VALUE_INT64)) {
    String_Repeat(t, r);
    return t;
  }
  switch (k) {
    case VALUE_REAL:
    case VALUE_BOOL: t->m_real *= RealOf(r); return t;
    case VALUE_INT32:
      // The product of two int32 values always fits in 64 bits, and its low half is kept: 65536 *
      // 65536 is 2^32, which gives 0.
      if (KindOf(r) == VALUE_INT32)
        SetInt32(t, Wrap32(Mul64(t->m_i32, r->m_i32)));
      else if (KindOf(r) == VALUE_INT64)
        SetInt64(t, Mul64(t->m_i32, r->m_i64));
      else
        SetReal(t, static_cast<double>(t->m_i32) * RealOf(r));
      return t;
    case VALUE_INT64:
      if (KindOf(r) == VALUE_INT32)
        SetInt64(t, Mul64(t->m_i64, r->m_i32));
      else if (KindOf(r) == VALUE_INT64)
        SetInt64(t, Mul64(t->m_i64, r->m_i64));
      else
        SetReal(t, static_cast<double>(t->m_i64) * RealOf(r));
      return t;
    default: RValue_OperatorTypeError("*=", t, r); return t;
  }
}

// Two integers divide as integers, truncating toward zero, and report a divisor of 0: 7 / 2 is 3.
// With a real on either side the division is a real one, 7 / 2.0 being 3.5, and a zero divisor
// gives infinity or NaN with no error.
RValue* RValue_DivAssign(RValue* t, const RValue* r) {
  const uint32_t rk = KindOf(r);
  switch (KindOf(t)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      if (rk == VALUE_PTR) break;
      t->m_real /= RealOf(r);
      return t;
    case VALUE_STRING: {
      const double d = RValueToReal(t) / RealOf(r);
      SetReal(t, d);
      return t;
    }
    case VALUE_INT32:
      if (rk == VALUE_INT32 || rk == VALUE_INT64) {
        const int64_t divisor = rk == VALUE_INT32 ? r->m_i32 : r->m_i64;
        if (divisor == 0) {
          ReportRuntimeError("divide by zero");
          return t;
        }
        // The divisor's kind decides the result's. The int32 minimum by -1 is 2147483648 in 64
        // bits, and Wrap32 brings it back to the minimum.
        if (rk == VALUE_INT32)
          SetInt32(t, Wrap32(Div64(t->m_i32, divisor)));
        else
          SetInt64(t, Div64(t->m_i32, divisor));
        return t;
      }
      SetReal(t, static_cast<double>(t->m_i32) / RealOf(r));
      return t;
    case VALUE_INT64:
      if (rk == VALUE_PTR) break;
      if (rk == VALUE_INT32 || rk == VALUE_INT64) {
        const int64_t divisor = rk == VALUE_INT32 ? r->m_i32 : r->m_i64;
        if (divisor == 0) {
          ReportRuntimeError("divide by zero");
          return t;
        }
        SetInt64(t, Div64(t->m_i64, divisor));
        return t;
      }
      SetReal(t, static_cast<double>(t->m_i64) / RealOf(r));
      return t;
    default: break;
  }
  RValue_OperatorTypeError("/=", t, r);
  return t;
}

RValue* RValue_ModAssign(RValue* t, const RValue* r) {
  const uint32_t k = KindOf(t), rk = KindOf(r);
  const bool known = IsRealOrBool(k) || k == VALUE_STRING || k == VALUE_INT32 || k == VALUE_INT64;
  // Kinds are checked before the zero test, because ModByZero converts a right side that is not an
  // integer. This check also lets the last switch treat its default as int64.
  if (!known || (rk == VALUE_PTR && k != VALUE_STRING)) {
    RValue_OperatorTypeError("%=", t, r);
    return t;
  }
  // A zero divisor is an error for real targets too, where /= would give infinity or NaN.
  if (ModByZero(r)) {
    ReportRuntimeError("unable to mod by 0");
    return t;
  }
  switch (k) {
    case VALUE_REAL:
    case VALUE_BOOL: t->m_real = std::fmod(t->m_real, RealOf(r)); return t;
    case VALUE_STRING: {
      const double d = std::fmod(RValueToReal(t), RealOf(r));
      SetReal(t, d);
      return t;
    }
    case VALUE_INT32:
      if (rk == VALUE_INT32)
        SetInt32(t, static_cast<int32_t>(Mod64(t->m_i32, r->m_i32)));
      else if (rk == VALUE_INT64)
        SetInt64(t, Mod64(t->m_i32, r->m_i64));
      else
        SetReal(t, std::fmod(static_cast<double>(t->m_i32), RealOf(r)));
      return t;
    default:  // int64
      if (rk == VALUE_INT32 || rk == VALUE_INT64)
        SetInt64(t, Mod64(t->m_i64, rk == VALUE_INT32 ? r->m_i32 : r->m_i64));
      else
        SetReal(t, std::fmod(static_cast<double>(t->m_i64), RealOf(r)));
      return t;
  }
}

RValue* RValue_Increment(RValue* t) {
  switch (KindOf(t)) {
    case VALUE_REAL: t->m_real += 1; return t;
    // A bool becomes a real here, while RValue_Decrement leaves its kind alone.
    case VALUE_BOOL: SetReal(t, t->m_real + 1); return t;
    case VALUE_STRING: SetReal(t, RValueToReal(t) + 1); return t;
    case VALUE_INT32: SetInt32(t, Wrap32(static_cast<int64_t>(t->m_i32) + 1)); return t;
    case VALUE_INT64: SetInt64(t, Add64(t->m_i64, 1)); return t;
    default: RValue_OperatorTypeError("++", t, t); return t;
  }
}

RValue* RValue_Decrement(RValue* t) {
  switch (KindOf(t)) {
    case VALUE_REAL:
    case VALUE_BOOL: t->m_real -= 1; return t;
    case VALUE_STRING: SetReal(t, RValueToReal(t) - 1); return t;
    case VALUE_INT32: SetInt32(t, Wrap32(static_cast<int64_t>(t->m_i32) - 1)); return t;
    case VALUE_INT64: SetInt64(t, Sub64(t->m_i64, 1)); return t;
    default: RValue_OperatorTypeError("--", t, t); return t;
  }
}

namespace {
// A real is truncated to int64, combined and stored back as a real: 6.9 & 3 is 6 & 3, which gives
// 2. For int32 both sides are sign-extended, so the high half only repeats the sign bit and
// narrowing loses nothing. Strings are not converted; they get the type error.
template <class Op>
RValue* BitwiseAssign(RValue* t, int32_t n, const char* op, Op combine) {
  switch (KindOf(t)) {
    case VALUE_REAL:
    case VALUE_BOOL: t->m_real = static_cast<double>(combine(Truncate64(t->m_real), static_cast<int64_t>(n))); return t;
    case VALUE_INT32: SetInt32(t, static_cast<int32_t>(combine(t->m_i32, n))); return t;
    case VALUE_INT64: SetInt64(t, combine(t->m_i64, static_cast<int64_t>(n))); return t;
    default: TypeErrorReal(op, t, n); return t;
  }
}
}  // namespace

RValue* RValue_OrAssignInt(RValue* t, int32_t n) {
  return BitwiseAssign(t, n, "|=", [](int64_t a, int64_t b) { return a | b; });
}
RValue* RValue_AndAssignInt(RValue* t, int32_t n) {
  return BitwiseAssign(t, n, "&=", [](int64_t a, int64_t b) { return a & b; });
}
// Flips the lowest bit, so 0 and 1 swap, and 6 becomes 7.
RValue* RValue_XorAssignOne(RValue* t) {
  return BitwiseAssign(t, 1, "^=", [](int64_t a, int64_t b) { return a ^ b; });
}

const RValue* RValue_ArrayElement(const RValue* array, int32_t index) {
  if (KindOf(array) != VALUE_ARRAY || !array->m_pArray) {
    ReportRuntimeError("trying to index variable that is not an array");
    return &g_ScriptUndefinedArgument;
  }
  RefArray* a = array->m_pArray;
  // An array without an owner takes the current one even on a read, and before the index is
  // checked, so a failed read sets it too.
  if (!a->m_pOwner) a->m_pOwner = g_pCurrentArrayOwner;
  if (index >= 0 && index < a->Length()) return a->At(index);
  ReportRuntimeError("index out of bounds request %d maximum size is %d", index, a->Length());
  return &g_ScriptUndefinedArgument;
}

// Either way one entry is pushed on the owner stack, null on failure, so its depth grows the same
// whether or not the element was found.
RValue* Array_GetElementForWrite(RValue* variable, int32_t index) {
  RValue* slot = ArrayWriteCopyOnWrite(variable, index);
  if (!slot) {
    const int32_t length = KindOf(variable) == VALUE_ARRAY && variable->m_pArray ? variable->m_pArray->Length() : 0;
    ReportRuntimeError("index out of bounds request %d maximum size is %d", index, length);
    GCOwnerStackPush(nullptr);
    // The scratch element is shared by all failed writes, so whatever the last one stored is
    // dropped first. The pointer returned is good for one write only; the next failure resets it.
    RValue_Destroy(&g_scratchElement);
    RValue_SetUndefined(&g_scratchElement);
    return &g_scratchElement;
  }
  // The array is read from the variable after the copy-on-write call, which may have changed the
  // one it holds.
  GCOwnerStackPush(variable->m_pArray ? variable->m_pArray->m_pCollector : nullptr);
  return slot;
}

// ---------------------------------------------------------------- with the statement's line

namespace kfl {

void assign_at(Op op, RValue* t, const RValue* r, int32_t line) {
  // Marked before the operator runs, so that an error raised inside it belongs to this statement's
  // line.
  mark_line(line);
  switch (op) {
    case Op::Add: RValue_AddAssign(t, r); return;
    case Op::Sub: RValue_SubAssign(t, r); return;
    case Op::Mul: RValue_MulAssign(t, r); return;
    case Op::Div: RValue_DivAssign(t, r); return;
    case Op::Mod: RValue_ModAssign(t, r); return;
  }
}

void assign_real_at(Op op, RValue* t, double d, int32_t line) {
  if (op == Op::Add) {
    mark_line(line);
    RValue_AddAssignReal(t, d);
    return;
  }
  // Only addition has a form that takes a double; the other operators get the number as a
  // temporary value, and assign_at marks the line for them.
  RValue r;
  RValue_SetReal(&r, d);
  assign_at(op, t, &r, line);
}

Value apply_at(Op op, const RValue* left, const RValue* right, int32_t line) {
  // The operator works in place, so it is given a new value made from the left operand, and that
  // operand is not assigned to. If an error is reported and the reporter returns, the result is
  // left's value.
  Value r{Ref(left)};
  assign_at(op, r.raw(), right, line);
  return r;
}

Value apply_real_at(Op op, const RValue* left, double right, int32_t line) {
  Value r{Ref(left)};
  assign_real_at(op, r.raw(), right, line);
  return r;
}

Value apply_left_at(Op op, double left, const RValue* right, int32_t line) {
  // The left number becomes a real target, so order is kept for - and /: 10 minus int32 3 is the
  // real 7.
  Value r(left);
  assign_at(op, r.raw(), right, line);
  return r;
}

void step_at(RValue* t, int step, int32_t line) {
  mark_line(line);
  // Only the sign of step counts: 5 still adds one, and 0 subtracts one.
  if (step > 0)
    RValue_Increment(t);
  else
    RValue_Decrement(t);
}

void bitwise_at(char op, RValue* t, int32_t n, int32_t line) {
  mark_line(line);
  // Any character other than '|' is taken as and.
  if (op == '|')
    RValue_OrAssignInt(t, n);
  else
    RValue_AndAssignInt(t, n);
}

// Keeps integer kinds, unlike apply_real_at: int32 2 plus 3 is int32 5, and it wraps at the end of
// its range.
Value add_int_at(const RValue* left, int32_t n, int32_t line) {
  Value r{Ref(left)};
  mark_line(line);
  RValue_AddAssignInt(r.raw(), n);
  return r;
}

}  // namespace kfl
