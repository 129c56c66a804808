/*
 * Turns runtime values and C strings into plain numbers, truth values, pointers and hashes. Each
 * converter switches on the value's kind and reads the matching field; string values go through
 * the text parsers, which report nothing themselves but return false, so that the converter can
 * word its own error and return its fallback. Objects bound for a real or an integer are first
 * turned into a number and then passed through the same converter again. The two truncation
 * functions settle what out-of-range reals become, which the language leaves undefined for a plain
 * cast.
 */
#include "runtime/values/Conversions.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "runtime/values/ConversionUtil.h"
#include "runtime/containers/Hash.h"
#include "runtime/values/JSNumber.h"
#include "runtime/values/RValue.h"
#include "runtime/RuntimeHooks.h"

namespace {

// Missing record or text: the conversions treat it as "no text" and stay silent.
const char* TextOrNull(const RValue* v) { return v->m_pString ? v->m_pString->m_text : nullptr; }

bool StartsWithBinary(const char* text) { return text[0] == '0' && text[1] == 'b'; }

// The standard string-to-integer reading; true when a digit was consumed.
bool ReadInt64(const char* text, int64_t* out) {
  // Base 10 stops at the first character that is no decimal digit, so "1e3" gives 1 and "0x1A"
  // gives 0, where String_ParseNumber gives 1000 and 26.
  const char* digits = text;
  int base = 10;
  if (StartsWithBinary(text)) {
    digits = text + 2;
    base = 2;
  }
  char* end;
  long long n = std::strtoll(digits, &end, base);
  // strtoll leaves end at its start only when it found no digits; a reading of 0 is still a
  // success.
  if (end == digits) return false;
  *out = n;
  return true;
}

// A number that begins with a decimal digit (after an optional minus, or a point): the exactly
// rounded reading strtod makes in the C locale, without its locale and white-space handling
// (the model readers convert every field of every line). Hexadecimal, a plus, white space, inf,
// nan and readings out of range are left to strtod.
bool ReadPlainDecimal(const char* text, double* out) {
  const char* p = text[0] == '-' ? text + 1 : text;
  const bool digit = p[0] >= '0' && p[0] <= '9';
  // from_chars would accept "inf" and "nan" by itself, so a digit, or a point and a digit, is
  // required before it is called.
  if (!digit && !(p[0] == '.' && p[1] >= '0' && p[1] <= '9')) return false;
  // from_chars would read "0x10" as 0 and stop at the x, while strtod reads 16.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return false;
  double d = 0;
  const std::from_chars_result r = std::from_chars(text, text + std::strlen(text), d);
  // An out-of-range text such as "1e400" fails here, and the strtod call in String_ParseNumber
  // then gives infinity for it.
  if (r.ec != std::errc() || r.ptr == text) return false;
  *out = d;
  return true;
}

// Object values convert through the script-object number conversion first; a failed
// conversion leaves real 0.
void ObjectToNumber(const RValue* value, RValue* number) {
  // The preset is what the caller reads when JS_ToNumber stores nothing; its status is not looked
  // at. The caller owns the result and has to destroy it.
  RValue_SetReal(number, 0.0);
  JS_ToNumber(number, value, false);
}

}  // namespace

int64_t TruncToInt64(double d) {
  // Both bounds are exact doubles. The upper one is 2^63, one more than INT64_MAX, so it is
  // excluded. NaN fails both comparisons and drops to the fallback.
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<int64_t>(d);
  return INT64_MIN;
}

int32_t TruncToInt32(double d) {
  // The lower bound is one below INT32_MIN and exclusive because the cast drops the fraction:
  // -2147483648.9 still truncates to a valid INT32_MIN, and 2147483647.9 to INT32_MAX.
  if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
  return INT32_MIN;
}

bool String_ParseNumber(const char* text, double* out) {
  if (!text) return false;
  // Binary has to come first: the decimal readers would take the 0 of "0b101" and stop at the b. A
  // bare "0b" fails outright and is not retried as decimal.
  if (StartsWithBinary(text)) {
    char* end;
    long long n = std::strtoll(text + 2, &end, 2);
    if (end == text + 2) return false;
    *out = static_cast<double>(n);
    return true;
  }
  if (ReadPlainDecimal(text, out)) return true;
  char* end;
  double d = std::strtod(text, &end);
  if (end != text) {
    *out = d;
    return true;
  }
  // Text of a reference, such as "ref 12", gives the number after the prefix. The integer parsers
  // don't know this form, so "ref 7" converts to a real but not to an int32.
  if (std::strncmp(text, "ref ", 4) == 0) {
    d = std::strtod(text + 4, &end);
    if (end != text + 4) {
      *out = d;
      return true;
    }
  }
  return false;
}

bool String_ParseBool(const char* text, bool* out) {
  if (!text) return false;
  double d;
  // Numbers are tried before words, with the same 0.5 threshold as real values: "0.6" is true and
  // "0.5" is false. The words must match the whole text in any letter case, while a number may
  // have trailing characters.
  if (String_ParseNumber(text, &d)) {
    *out = d > 0.5;
    return true;
  }
  if (strcasecmp(text, "true") == 0) {
    *out = true;
    return true;
  }
  if (strcasecmp(text, "false") == 0) {
    *out = false;
    return true;
  }
  return false;
}

bool String_ParseInt64(const char* text, int64_t* out) { return text && ReadInt64(text, out); }

// Reads 64 bits and then clamps, so "99999999999" gives INT32_MAX. Real values outside the range
// go through TruncToInt32 instead and give INT32_MIN.
bool String_ParseInt32(const char* text, int32_t* out) {
  int64_t n;
  if (!text || !ReadInt64(text, &n)) return false;
  *out = n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<int32_t>(n);
  return true;
}

// Null text gives the initial CRC value, the same as empty text.
uint32_t Text_Crc32(const char* text) {
  return text ? Hash_Crc32(text, std::strlen(text)) : 0xFFFFFFFFu;
}

double RValueToReal(const RValue* value) {
  switch (RValue_GetKind(value)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return value->m_real;
    case VALUE_STRING: {
      const char* text = TextOrNull(value);
      if (!text) return 0.0;
      double d;
      if (String_ParseNumber(text, &d)) return d;
      Runtime_ReportError("unable to convert string \"%s\" to number", text);
      return 0.0;
    }
    case VALUE_OBJECT: {
      RValue number;
      ObjectToNumber(value, &number);
      // A result that is still an object counts as 0; without this test the call could recurse
      // without end. The result is read before it is destroyed, since destroying may release what
      // it holds.
      double d = RValue_GetKind(&number) == VALUE_OBJECT ? 0.0 : RValueToReal(&number);
      RValue_Destroy(&number);
      return d;
    }
    case VALUE_INT32:
    case VALUE_REF:
      return value->m_i32;
    case VALUE_INT64:
      return static_cast<double>(value->m_i64);
    case VALUE_UNSET:
      Runtime_ReportError("REAL argument is unset");
      return 0.0;
    default:
      Runtime_ReportError("REAL argument incorrect type %s", KindName(value));
      return 0.0;
  }
}

// Pointers are accepted here, though RValueToReal reports them as a wrong type.
int32_t RValueToInt32(const RValue* value) {
  const uint32_t kind = RValue_GetKind(value);
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return TruncToInt32(value->m_real);
    case VALUE_STRING: {
      const char* text = TextOrNull(value);
      if (!text) return 0;
      int32_t n;
      if (String_ParseInt32(text, &n)) return n;
      Runtime_ReportError("unable to convert string \"%s\" to integer", text);
      return 0;
    }
    case VALUE_ARRAY:
      Runtime_ReportError("I32 argument is array");
      return 0;
    case VALUE_UNDEFINED:
      Runtime_ReportError("I32 argument is undefined");
      return 0;
    case VALUE_PTR:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
      // Keeps the low 32 bits without clamping: 0x100000005 becomes 5.
      return static_cast<int32_t>(static_cast<uint32_t>(value->m_bits));
    case VALUE_OBJECT: {
      RValue number;
      ObjectToNumber(value, &number);
      int32_t n = RValue_GetKind(&number) == VALUE_OBJECT ? 0 : RValueToInt32(&number);
      RValue_Destroy(&number);
      return n;
    }
    case VALUE_UNSET:
      Runtime_ReportError("I32 argument is unset");
      return 0;
    default:
      Runtime_ReportError("I32 argument incorrect type %d", static_cast<int>(kind));
      return 0;
  }
}

int64_t RValueToInt64(const RValue* value) {
  const uint32_t kind = RValue_GetKind(value);
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: {
      double d = value->m_real;
      // NaN and plus infinity are picked out before the truncation, which would turn both into
      // INT64_MIN. Minus infinity and finite values out of range, such as 1e30, do get INT64_MIN.
      if (std::isnan(d)) return 0;
      if (d == HUGE_VAL) return INT64_MAX;
      return TruncToInt64(d);
    }
    case VALUE_STRING: {
      const char* text = TextOrNull(value);
      if (!text) return 0;
      int64_t n;
      if (String_ParseInt64(text, &n)) return n;
      Runtime_ReportError("unable to convert string \"%s\" to int64", text);
      return 0;
    }
    case VALUE_ARRAY:
      Runtime_ReportError("INT64 argument is array");
      return 0;
    case VALUE_UNDEFINED:
      Runtime_ReportError("I64 argument is undefined");
      return 0;
    case VALUE_PTR:
    case VALUE_INT64:
      return value->m_i64;
    case VALUE_INT32:
    case VALUE_REF:
      return value->m_i32;
    case VALUE_OBJECT: {
      RValue number;
      ObjectToNumber(value, &number);
      int64_t n = RValue_GetKind(&number) == VALUE_OBJECT ? 0 : RValueToInt64(&number);
      RValue_Destroy(&number);
      return n;
    }
    case VALUE_UNSET:
      Runtime_ReportError("I64 argument is unset");
      return 0;
    default:
      Runtime_ReportError("I64 argument incorrect type %d", static_cast<int>(kind));
      return 0;
  }
}

// Undefined is quietly false here, while the integer conversions report it. Objects are tested for
// a null pointer only and are not converted to a number.
bool RValueToBool(const RValue* value) {
  const uint32_t kind = RValue_GetKind(value);
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return value->m_real > 0.5;
    case VALUE_STRING: {
      const char* text = TextOrNull(value);
      if (!text) return false;
      bool b;
      if (String_ParseBool(text, &b)) return b;
      Runtime_ReportError("unable to convert string \"%s\" to bool", text);
      return false;
    }
    case VALUE_UNDEFINED:
      return false;
    case VALUE_ARRAY:
      Runtime_ReportError("bool argument is array");
      return false;
    case VALUE_PTR:
    case VALUE_OBJECT:
      return value->m_ptr != nullptr;
    case VALUE_INT32:
    case VALUE_REF:
      // Only positive numbers are true, so -1 is false.
      return value->m_i32 > 0;
    case VALUE_INT64:
      return value->m_i64 > 0;
    case VALUE_UNSET:
      Runtime_ReportError("bool argument is unset");
      return false;
    default:
      Runtime_ReportError("bool argument incorrect type %d", static_cast<int>(kind));
      return false;
  }
}

int64_t RValueToPtr(const RValue* value) {
  const uint32_t kind = RValue_GetKind(value);
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return TruncToInt64(value->m_real);
    case VALUE_STRING: {
      const char* text = TextOrNull(value);
      if (!text) return 0;
      // Text is read as hexadecimal with or without the prefix: "ff" gives 255. Text without
      // hexadecimal digits gives 0 and no report.
      return static_cast<int64_t>(std::strtoull(text, nullptr, 16));  // "0x" prefix accepted
    }
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_INT64:
      return value->m_i64;
    case VALUE_INT32:
    case VALUE_REF:
      return value->m_i32;
    case VALUE_UNDEFINED:
      Runtime_ReportError("PTR argument is undefined");
      return 0;
    case VALUE_UNSET:
      Runtime_ReportError("PTR argument is unset");
      return 0;
    default:
      Runtime_ReportError("PTR argument incorrect type %d", static_cast<int>(kind));
      return 0;
  }
}

// Reals hash by their truncated value, so 2.1 and 2.9 share the hash 2. A string value without a
// record hashes to 0, but a record without text to 0xFFFFFFFF.
uint32_t RValueToHash(const RValue* value) {
  switch (RValue_GetKind(value)) {
    case VALUE_REAL:
      return static_cast<uint32_t>(TruncToInt32(value->m_real));
    case VALUE_STRING:
      if (!value->m_pString) return 0;
      return Text_Crc32(value->m_pString->m_text);
    case VALUE_ARRAY:
      // Identity of the element storage: changes when the storage is reallocated.
      return value->m_pArray ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value->m_pArray->m_pElements)) : 0;
    case VALUE_UNDEFINED:
      return 1;
    case VALUE_UNSET:
      Runtime_ReportError("HASH argument is unset");
      return static_cast<uint32_t>(value->m_bits);
    default:
      return static_cast<uint32_t>(value->m_bits);
  }
}
