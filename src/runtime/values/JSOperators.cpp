// Conversions to primitives and the equality and relational operators of script objects.
#include "runtime/values/JSOperators.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "runtime/values/Conversions.h"
#include "runtime/values/RValue.h"
#include "runtime/RuntimeHooks.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"

namespace {

constexpr double kTwo32 = 4294967296.0;

// Decides what may stand as the result of a conversion to a primitive. Objects, unset values and
// raw pointers fall to the default and are refused.
bool IsPrimitiveKind(uint32_t k) {
  switch (k) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_REF:
      return true;
    default:
      return false;
  }
}

// Bool is left out on purpose of the callers: loose equality converts it in a step of its own, and
// strict equality adds it explicitly.
bool IsNumberKind(uint32_t k) { return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_REF; }
bool IsIntegerKind(uint32_t k) { return k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_REF; }

int64_t IntegerOf(const RValue* v) {
  switch (v->m_kind & kKindMask) {
    case VALUE_INT64:
      return v->m_i64;
    default:
      return v->m_i32;  // int32 and a ref's index
  }
}

// Integer kinds live in other fields than reals and bools, so the kind has to be checked before
// m_real is read.
double NumberOf(const RValue* v) {
  uint32_t k = v->m_kind & kKindMask;
  if (IsIntegerKind(k)) return static_cast<double>(IntegerOf(v));
  return v->m_real;  // real and bool
}

// Numeric equality of two number or bool kinds: integers exactly, else as doubles.
bool NumbersEqual(const RValue* a, const RValue* b) {
  // Going through double would merge neighbours above 2^53: 9007199254740993 and 9007199254740992
  // differ as integers but become the same double.
  if (IsIntegerKind(a->m_kind & kKindMask) && IsIntegerKind(b->m_kind & kKindMask)) return IntegerOf(a) == IntegerOf(b);
  double x = NumberOf(a), y = NumberOf(b);
  return !std::isnan(x) && !std::isnan(y) && x == y;
}

// A string value without a text reads as the empty string, so callers can pass the result straight
// to strcmp and strlen.
const char* OperandText(const RValue* v) { return v->m_pString && v->m_pString->m_text ? v->m_pString->m_text : ""; }

// Releases the old content of out first. As out may be an operand, everything needed from the
// operands must have been read before this call.
void SetRealOut(RValue* out, double d) {
  RValue_Destroy(out);
  RValue_SetReal(out, d);
}

// Reads one UTF-8 code point; continuation bytes are not validated.
uint32_t NextCodePoint(const unsigned char*& p) {
  uint32_t c = *p++;
  int more = 0;
  if ((c & 0xE0) == 0xC0) {
    c &= 0x1F;
    more = 1;
  } else if ((c & 0xF0) == 0xE0) {
    c &= 0x0F;
    more = 2;
  } else if ((c & 0xF8) == 0xF0) {
    c &= 0x07;
    more = 3;
  }
  // Stops early at a terminator inside a sequence, leaving p on it so that the caller's end check
  // still works.
  for (; more > 0 && *p; --more) c = (c << 6) | (*p++ & 0x3Fu);
  return c;
}

// Looks a conversion method up and runs it on the object. 0 and a primitive in out; 1 when
// there is no callable method or its result is not primitive; 2 when unwinding.
int TryMethod(ZQObjectBase* object, const char* name, RValue* out) {
  RValue found;
  JS_GetProperty(object, &found, name);
  RValueHolder viaGetter;
  const RValue* method = &found;
  if (RValue_IsAccessorObject(&found)) {
    Accessor_Get(object, viaGetter.Get(), &found);
    // The getter's outcome is not returned as a status here, so a throw inside it has to be picked
    // up from the unwinding state before its result is used.
    if (ScriptObject_IsUnwinding()) return JS_STATUS_UNWINDING;
    // From here on the getter's result is treated as the method; viaGetter keeps it alive until
    // the call is over.
    method = viaGetter.Get();
  }
  if ((method->m_kind & kKindMask) == VALUE_UNSET || !JS_IsCallable(method)) return JS_STATUS_FAILED;
  RValueHolder result;
  // The object is passed as both instances, so the method sees itself as self, and it gets no
  // arguments.
  int status = CallFunctionValue(object, object, result.Get(), method, 0, nullptr);
  if (status == JS_STATUS_UNWINDING) return status;
  if (!IsPrimitiveKind(result->m_kind & kKindMask)) return JS_STATUS_FAILED;
  // out is replaced only once the result is known to be primitive. With status 1 or 2 it keeps its
  // former value, which lets a caller try another method or return at once.
  RValue_Destroy(out);
  RValue_Copy(out, result.Get());
  return JS_STATUS_OK;
}

int AbstractEquals(RValue* out, const RValue* left, const RValue* right, int depth);

// Converts one side and compares again; message on failure.
int EqualsAfter(RValue* out, const RValue* left, const RValue* right, bool convertLeft, bool toPrimitive,
                const char* failure, int depth) {
  const RValue* side = convertLeft ? left : right;
  RValueHolder converted;
  int status;
  if (toPrimitive) {
    status = F_JS_ToPrimitive(converted.Get(), side, JS_HINT_NUMBER);
    if (status == JS_STATUS_FAILED && convertLeft) status = F_JS_ToPrimitive(converted.Get(), side, JS_HINT_NUMBER);
  } else {
    // JS_ToNumber writes nothing for kinds that have no number, so the 0 must be in place
    // beforehand.
    RValue_SetReal(converted.Get(), 0.0);
    status = JS_ToNumber(converted.Get(), side, false);
  }
  // Unwinding is passed on before the error report, so a script exception does not also raise a
  // conversion error.
  if (status == JS_STATUS_UNWINDING) return status;
  if (status != JS_STATUS_OK) {
    Runtime_ReportError("%s", failure);
    return JS_STATUS_FAILED;
  }
  return convertLeft ? AbstractEquals(out, converted.Get(), right, depth + 1)
                     : AbstractEquals(out, left, converted.Get(), depth + 1);
}

// Compares directly when the kinds allow it, otherwise converts one side through EqualsAfter and
// starts over. An object whose valueOf gives 5 against the text "5" first becomes 5 == "5", then 5
// == 5, and ends with 1 at depth 2.
int AbstractEquals(RValue* out, const RValue* left, const RValue* right, int depth) {
  const uint32_t lk = left->m_kind & kKindMask, rk = right->m_kind & kKindMask;
  bool equal = false;
  if (depth > 8) {
    equal = false;  // objects whose primitives are objects again: not equal
  } else if (IsNumberKind(lk) && IsNumberKind(rk)) {
    // Must come before the same-kind test, because int32, int64, real and ref count as one family
    // here: int64 5 equals real 5.
    equal = NumbersEqual(left, right);
  } else if (lk == rk) {
    switch (lk) {
      case VALUE_STRING:
        equal = std::strcmp(OperandText(left), OperandText(right)) == 0;
        break;
      case VALUE_UNDEFINED:
      case VALUE_NULL:
        equal = true;
        break;
      case VALUE_OBJECT:
        // Objects are compared by identity; two structs with the same contents are not equal.
        equal = left->m_pObj == right->m_pObj;
        break;
      case VALUE_BOOL:
        equal = left->m_real == right->m_real;
        break;
      default:
        equal = false;
        break;
    }
  } else if ((lk == VALUE_UNDEFINED || lk == VALUE_NULL) && (rk == VALUE_UNDEFINED || rk == VALUE_NULL)) {
    equal = true;
  } else if (IsNumberKind(lk) && rk == VALUE_STRING) {
    return EqualsAfter(out, left, right, false, false, "Failed to convert right-hand-side of == to a number.", depth);
  } else if (lk == VALUE_STRING && IsNumberKind(rk)) {
    return EqualsAfter(out, left, right, true, false, "Failed to convert left-hand-side of == to a number.", depth);
  } else if (lk == VALUE_BOOL) {
    return EqualsAfter(out, left, right, true, false, "Failed to convert left-hand-side of == to a number.", depth);
  } else if (rk == VALUE_BOOL) {
    return EqualsAfter(out, left, right, false, false, "Failed to convert right-hand-side of == to a number.", depth);
  } else if ((IsNumberKind(lk) || lk == VALUE_STRING) && rk == VALUE_OBJECT) {
    return EqualsAfter(out, left, right, false, true, "Failed to convert right-hand-side of == to a primitive.", depth);
  } else if (lk == VALUE_OBJECT && (IsNumberKind(rk) || rk == VALUE_STRING)) {
    return EqualsAfter(out, left, right, true, true, "Failed to convert left-hand-side of == to a primitive.", depth);
  }
  // Pairs that match no branch above arrive here with equal still false. That is why null == 0
  // gives 0, although null converts to the number 0 elsewhere.
  SetRealOut(out, equal ? 1.0 : 0.0);
  return JS_STATUS_OK;
}

// Constructs the string in out without releasing anything, so out has to be a fresh value;
// JS_ToString passes its local result.
void NumberText(RValue* out, const RValue* value) {
  char text[kNumberTextMax];
  uint32_t k = value->m_kind & kKindMask;
  if (IsIntegerKind(k)) {
    // Integers are printed directly, not by way of a double, so 9007199254740993 keeps its last
    // digit.
    std::snprintf(text, sizeof text, "%" PRId64, IntegerOf(value));
  } else {
    double d = value->m_real;
    if (std::isnan(d))
      std::strcpy(text, "NaN");
    else if (std::isinf(d))
      std::strcpy(text, d < 0 ? "-Infinity" : "Infinity");
    else if (d == 0.0)
      std::strcpy(text, "0");
    else
      NumberToText(text, d);
  }
  RValue_ConstructString(out, text);
}

}  // namespace

int F_JS_ToPrimitive(RValue* out, const RValue* value, int hint) {
  uint32_t k = value->m_kind & kKindMask;
  if (IsPrimitiveKind(k)) {
    // When out is the value itself there is nothing to do, and destroying it before the copy would
    // release the very text to be copied.
    if (out != value) {
      RValue_Destroy(out);
      RValue_Copy(out, value);
    }
    return JS_STATUS_OK;
  }
  // An object kind with a null pointer does not get in here and ends in the error report below.
  if (k == VALUE_OBJECT && value->m_pObj) {
    ZQObjectBase* object = value->m_pObj;  // out may be the value itself
    return JS_DefaultValue(object, out, hint);
  }
  Runtime_ReportError("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(k));
  return JS_STATUS_FAILED;
}

// Tries valueOf and toString in an order set by the hint and the class. String order falls back
// from toString to valueOf and returns 1 when neither gives a primitive. Number order tries
// valueOf alone and settles for NaN with status 0, so a struct without a usable valueOf compares
// as NaN instead of raising an error.
int JS_DefaultValue(ZQObjectBase* object, RValue* out, int hint) {
  if (!object) return JS_STATUS_FAILED;
  const bool numberHint = hint == 0 || hint == 7 || hint == 10;
  const bool isDate = object->m_className && std::strcmp(object->m_className, "Date") == 0;
  // A number hint wins even for a Date. Other hints, such as 3, give string order for a Date and
  // number order for the remaining classes.
  const bool numberOrder = numberHint || (hint != JS_HINT_STRING && !isDate);
  if (numberOrder) {
    int status = TryMethod(object, "valueOf", out);
    if (status == JS_STATUS_UNWINDING || status == JS_STATUS_OK) return status;
    SetRealOut(out, std::numeric_limits<double>::quiet_NaN());
    return JS_STATUS_OK;
  }
  int status = TryMethod(object, "toString", out);
  // Only "no usable method" moves on to valueOf; a result or an unwinding exception is returned as
  // it is.
  if (status != JS_STATUS_FAILED) return status;
  return TryMethod(object, "valueOf", out);
}

int JS_ToString(RValue* out, const RValue* value) {
  const uint32_t k = value->m_kind & kKindMask;
  if (k == VALUE_OBJECT) {
    RValueHolder primitive;
    int status = F_JS_ToPrimitive(primitive.Get(), value, JS_HINT_STRING);
    if (status != JS_STATUS_OK) return status;
    // Recurses one level at most, since status 0 from F_JS_ToPrimitive means that a primitive was
    // stored.
    return JS_ToString(out, primitive.Get());
  }
  // The text is built in a local and out is released only afterwards, so JS_ToString(&v, &v) still
  // reads a live operand.
  RValue result;
  switch (k) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
      NumberText(&result, value);
      break;
    case VALUE_STRING:
      RValue_Copy(&result, value);
      break;
    case VALUE_UNDEFINED:
      RValue_ConstructString(&result, "undefined");
      break;
    case VALUE_NULL:
      RValue_ConstructString(&result, "null");
      break;
    case VALUE_BOOL:
      RValue_ConstructString(&result, value->m_real != 0.0 ? "true" : "false");
      break;
    default:
      RValue_ConstructString(&result, "[[unknown]]");
      break;
  }
  RValue_Destroy(out);
  *out = result;  // the reference moves to out
  return JS_STATUS_OK;
}

// Works on the kind and stored value alone and never calls a script method, so an object is true
// whatever its valueOf would return.
bool JS_ToBoolean(const RValue* value) {
  switch (value->m_kind & kKindMask) {
    case VALUE_REAL: {
      double d = value->m_real;
      return d != 0.0 && !std::isnan(d);
    }
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
      return IntegerOf(value) != 0;
    case VALUE_OBJECT:
      return true;
    case VALUE_STRING:
      // Only emptiness counts, so the text "0" is true.
      return OperandText(value)[0] != '\0';
    case VALUE_BOOL:
      return value->m_real != 0.0;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return false;
    default:
      Runtime_ReportError("unhandled type (%d) for JS_ToBoolean", static_cast<int>(value->m_kind & kKindMask));
      return false;
  }
}

namespace {
// Starts from 0 so that kinds without a number convert to 0, and widens the int64 that hexadecimal
// text such as "0xFFFFFFFF" produces, since the callers calculate in doubles.
int ToNumberForInteger(const RValue* value, double* d) {
  RValue n;
  RValue_SetReal(&n, 0.0);
  int status = JS_ToNumber(&n, value, false);
  *d = (n.m_kind & kKindMask) == VALUE_INT64 ? static_cast<double>(n.m_i64) : n.m_real;
  return status;
}
}  // namespace

// Truncates, reduces modulo 2^32 and shifts the upper half down to negative values. On any status
// other than 0, out is left untouched.
int JS_ToInt32(RValue* out, const RValue* value) {
  double d;
  int status = ToNumberForInteger(value, &d);
  if (status != JS_STATUS_OK) return status;
  double r = 0.0;
  // fmod of an infinity is NaN, so infinities and NaN are kept out and give 0.
  if (std::isfinite(d) && d != 0.0) {
    // 2147483648 stays as it is here and has 2^32 subtracted below, giving -2147483648. -1.5
    // becomes -1, then 4294967295, then -1 again.
    double m = std::fmod(std::trunc(d), kTwo32);
    if (m < 0) m += kTwo32;
    if (m >= kTwo32 / 2) m -= kTwo32;
    r = m;
  }
  SetRealOut(out, r);
  return JS_STATUS_OK;
}

// The same reduction as JS_ToInt32 without the final shift, so results run from 0 to 4294967295
// and -1 gives 4294967295.
int JS_ToUint32(RValue* out, const RValue* value) {
  double d;
  int status = ToNumberForInteger(value, &d);
  if (status != JS_STATUS_OK) return status;
  double r = 0.0;
  if (std::isfinite(d) && d != 0.0) {
    double m = std::fmod(std::trunc(d), kTwo32);
    if (m < 0) m += kTwo32;
    r = m;
  }
  SetRealOut(out, r);
  return JS_STATUS_OK;
}

int JS_AbstractEquals(RValue* out, const RValue* left, const RValue* right) {
  // Operands may be out itself: work on views that the result cannot disturb.
  RValueHolder l, r;
  RValue_Copy(l.Get(), left);
  RValue_Copy(r.Get(), right);
  return AbstractEquals(out, l.Get(), r.Get(), 0);
}

// Compares without converting or calling script code. Numbers and bools form one group compared by
// value, so real 1 and bool true are strictly equal, as are int64 3 and real 3. Outside that group
// the kinds must match, and null differs from undefined.
bool JS_StrictEquals(const RValue* left, const RValue* right) {
  const uint32_t lk = left->m_kind & kKindMask, rk = right->m_kind & kKindMask;
  const bool ln = IsNumberKind(lk) || lk == VALUE_BOOL, rn = IsNumberKind(rk) || rk == VALUE_BOOL;
  if (ln && rn) return NumbersEqual(left, right);
  if (lk != rk) return false;
  switch (lk) {
    case VALUE_STRING:
      return std::strcmp(OperandText(left), OperandText(right)) == 0;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return true;
    case VALUE_OBJECT:
      return left->m_pObj == right->m_pObj;
    default:
      return false;
  }
}

// leftFirst only sets which operand is converted first, which scripts can observe through their
// valueOf methods. The question answered stays left < right.
int JS_RelationalCompare(RValue* out, const RValue* left, const RValue* right, bool leftFirst) {
  RValueHolder pl, pr;
  int status;
  if (leftFirst) {
    status = F_JS_ToPrimitive(pl.Get(), left, JS_HINT_NUMBER);
    if (status == JS_STATUS_OK) status = F_JS_ToPrimitive(pr.Get(), right, JS_HINT_NUMBER);
  } else {
    status = F_JS_ToPrimitive(pr.Get(), right, JS_HINT_NUMBER);
    if (status == JS_STATUS_OK) status = F_JS_ToPrimitive(pl.Get(), left, JS_HINT_NUMBER);
  }
  if (status == JS_STATUS_UNWINDING) return status;
  if (status != JS_STATUS_OK) {
    Runtime_ReportError("Comparison failed to convert left argument to primitive value.");
    return JS_STATUS_FAILED;
  }
  // Texts are compared as texts only when both sides are strings; "10" against 9 goes on to the
  // numeric part.
  if ((pl->m_kind & kKindMask) == VALUE_STRING && (pr->m_kind & kKindMask) == VALUE_STRING) {
    const char* a = OperandText(pl.Get());
    const char* b = OperandText(pr.Get());
    size_t la = std::strlen(a), lb = std::strlen(b);
    double less;
    // Also covers equal texts. Once both prefix tests have failed, the texts differ at some byte
    // before either one ends.
    if (la >= lb && std::strncmp(a, b, lb) == 0) {
      less = 0.0;  // the right is a prefix of the left
    } else if (la < lb && std::strncmp(a, b, la) == 0) {
      less = 1.0;
    } else {
      less = 1.0;
      const auto* p = reinterpret_cast<const unsigned char*>(a);
      const auto* q = reinterpret_cast<const unsigned char*>(b);
      for (;;) {
        if (!*p || !*q) {
          Runtime_ReportError("I don't think we should get here...");
          break;
        }
        // Ordering goes by code point: C3 A9 reads as 233 and "z" as 122, so the accented letter
        // is not less.
        uint32_t cp = NextCodePoint(p), cq = NextCodePoint(q);
        if (cp != cq) {
          less = cp < cq ? 1.0 : 0.0;
          break;
        }
      }
    }
    SetRealOut(out, less);
    return JS_STATUS_OK;
  }
  RValue nl, nr;
  // Presets for kinds that JS_ToNumber leaves unwritten; undefined and null are written as 0 by
  // it, so undefined < 1 gives 1.
  RValue_SetReal(&nl, 0.0);
  RValue_SetReal(&nr, 0.0);
  status = JS_ToNumber(&nl, pl.Get(), false);
  if (status == JS_STATUS_OK) status = JS_ToNumber(&nr, pr.Get(), false);
  if (status != JS_STATUS_OK) return status;
  // Hexadecimal text can come back as an int64, whose bits must not be read through m_real.
  double x = (nl.m_kind & kKindMask) == VALUE_INT64 ? static_cast<double>(nl.m_i64) : nl.m_real;
  double y = (nr.m_kind & kKindMask) == VALUE_INT64 ? static_cast<double>(nr.m_i64) : nr.m_real;
  // Undefined is kept apart from 0 because the answer to both a < b and its opposite is no; a
  // caller that negates the result has to test for it first.
  if (std::isnan(x) || std::isnan(y)) {
    RValue_Destroy(out);
    RValue_SetUndefined(out);
    return JS_STATUS_OK;
  }
  double less;
  if (x == y || x == HUGE_VAL)
    less = 0.0;
  else if (y == HUGE_VAL)
    less = 1.0;
  else if (y == -HUGE_VAL)
    less = 0.0;
  else if (x == -HUGE_VAL)
    less = 1.0;
  else
    less = x < y ? 1.0 : 0.0;
  SetRealOut(out, less);
  return JS_STATUS_OK;
}

// Stricter than JS_StrictEquals in that the kinds must match exactly: int64 3 and real 3 are not
// the same value. Reals use plain ==, so NaN is not the same as itself.
bool JS_SameValue(const RValue* a, const RValue* b) {
  const uint32_t ak = a->m_kind & kKindMask;
  if (ak != (b->m_kind & kKindMask)) return false;
  switch (ak) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
      return IsIntegerKind(ak) ? IntegerOf(a) == IntegerOf(b) : a->m_real == b->m_real;
    case VALUE_STRING:
      return std::strcmp(OperandText(a), OperandText(b)) == 0;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return true;
    case VALUE_OBJECT:
      return a->m_pObj == b->m_pObj;
    default:
      return false;
  }
}
