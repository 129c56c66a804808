/*
 * Converts script values to numbers and doubles to text. JS_ToNumber picks a route by the value's
 * kind: texts go through TextToNumber, objects through a process-wide hook kept in a file-level
 * pointer, and the other kinds it handles become a real on the spot. The text route skips Unicode
 * white space at both ends and yields NaN when anything else is left over. NumberToText goes the
 * other way, does not use the hook, and lays out the shortest round-trip digits itself.
 */
#include "runtime/values/JSNumber.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "runtime/values/RValue.h"

namespace {

JSObjectToNumberHook g_objectToNumber = nullptr;

// Overwrites out without releasing what it held, so out must not own a string or object reference
// at this point.
void SetReal(RValue* out, double d) {
  out->m_real = d;
  out->m_flags = 0;
  out->m_kind = VALUE_REAL;
}

// Byte length of the white-space character at p, 0 when p is not white space. Texts are
// UTF-8; continuation bytes are not validated.
size_t SpaceLength(const char* p) {
  auto c = static_cast<unsigned char>(p[0]);
  if (c == ' ' || (c >= 9 && c <= 13)) return 1;
  if (c < 0x80) return 0;
  uint32_t cp;
  size_t n;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1Fu;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0Fu;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07u;
  } else {
    return 0;
  }
  for (size_t i = 1; i < n; ++i) {
    // A text cut off inside a sequence ends here, which keeps the loop from reading past the
    // terminator.
    if (p[i] == '\0') return 0;
    // Each continuation byte adds six bits: C2 A0 starts with 2, then (2 << 6) | 0x20 gives 0xA0,
    // the no-break space.
    cp = (cp << 6) | (static_cast<unsigned char>(p[i]) & 0x3Fu);
  }
  // Unicode space separators, line and paragraph separators.
  bool space = cp == 0x00A0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
               cp == 0x202F || cp == 0x205F || cp == 0x3000;
  return space ? n : 0;
}

const char* SkipSpace(const char* p) {
  while (size_t n = SpaceLength(p)) p += n;
  return p;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void TextToNumber(RValue* out, const char* text, bool preferInt64) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const char* p = SkipSpace(text);
  // Empty or all-blank text counts as 0, not as NaN.
  if (*p == '\0') {
    SetReal(out, 0.0);
    return;
  }
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    if (HexDigit(*p) < 0) {
      SetReal(out, nan);
      return;
    }
    uint64_t bits = 0;
    for (int d; (d = HexDigit(*p)) >= 0; ++p) bits = (bits << 4) | static_cast<uint64_t>(d);
    if (*SkipSpace(p) != '\0') {
      SetReal(out, nan);
      return;
    }
    // 0x7FFFFFFF still becomes a real, while 0x80000000 is above INT32_MAX and becomes an int64,
    // so callers must check the kind before they read the result.
    if (preferInt64 || bits > static_cast<uint64_t>(INT32_MAX)) {
      out->m_i64 = static_cast<int64_t>(bits);
      out->m_flags = 0;
      out->m_kind = VALUE_INT64;
    } else {
      SetReal(out, static_cast<double>(bits));
    }
    return;
  }
  double d;
  const char* end;
  const char* sign = (*p == '+' || *p == '-') ? p + 1 : p;
  if (std::strncmp(sign, "Infinity", 8) == 0) {
    d = *p == '-' ? -HUGE_VAL : HUGE_VAL;
    end = sign + 8;
  } else if (*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) {
    char* e;
    d = std::strtod(p, &e);
    end = e;
    // strtod consumed nothing, as with a lone "+" or ".", so there is no number to return.
    if (end == p) {
      SetReal(out, nan);
      return;
    }
  } else {
    SetReal(out, nan);
    return;
  }
  // Only white space may follow the number: "12  " gives 12, but "12px" leaves "px" and gives NaN.
  SetReal(out, *SkipSpace(end) == '\0' ? d : nan);
}

}  // namespace

void JS_SetObjectToNumberHook(JSObjectToNumberHook hook) { g_objectToNumber = hook; }

int JS_ToNumber(RValue* out, const RValue* value, bool preferInt64) {
  switch (RValue_GetKind(value)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      SetReal(out, value->m_real);
      return JS_STATUS_OK;
    case VALUE_STRING: {
      const RefString* s = value->m_pString;
      TextToNumber(out, s ? s->Text() : g_EmptyText, preferInt64);
      return JS_STATUS_OK;
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      SetReal(out, 0.0);
      return JS_STATUS_OK;
    case VALUE_INT32:
    case VALUE_REF:
      SetReal(out, static_cast<double>(value->m_i32));
      return JS_STATUS_OK;
    case VALUE_INT64:
      SetReal(out, static_cast<double>(value->m_i64));
      return JS_STATUS_OK;
    case VALUE_OBJECT:
      if (g_objectToNumber) return g_objectToNumber(out, value, preferInt64);
      SetReal(out, std::numeric_limits<double>::quiet_NaN());
      return JS_STATUS_OK;
    default:
      return JS_STATUS_OK;
  }
}

size_t NumberToText(char* buffer, double number) {
  if (std::isnan(number)) {
    std::memcpy(buffer, "NaN", 4);
    return 3;
  }
  if (std::isinf(number)) {
    const char* t = number < 0 ? "-Infinity" : "Infinity";
    size_t n = std::strlen(t);
    std::memcpy(buffer, t, n + 1);
    return n;
  }
  // Catches -0.0 as well, which therefore prints without a sign.
  if (number == 0.0) {
    std::memcpy(buffer, "0", 2);
    return 1;
  }
  // Shortest round-trip digits d1.d2..dk e x: the value is 0.d1..dk times 10 to (x + 1).
  char sci[40];
  // The absolute value is formatted because the sign is written separately further down.
  auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(number), std::chars_format::scientific);
  char digits[24];
  int k = 0;
  const char* p = sci;
  for (; p < res.ptr && *p != 'e'; ++p)
    if (*p != '.') digits[k++] = *p;
  while (k > 1 && digits[k - 1] == '0') --k;  // never happens for shortest output; kept safe
  int exp10 = 0;
  // from_chars accepts a leading '-' but not a '+', so the '+' has to be stepped over.
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, exp10);
  // n is the position of the decimal point within the digits: 123.45 has digits 12345 and n = 3,
  // 1500 has digits 15 and n = 4 (two zeros appended), 0.05 has digit 5 and n = -1 (one zero after
  // the point).
  const int n = exp10 + 1;

  char* out = buffer;
  if (number < 0) *out++ = '-';
  // At the small end, 1e-6 has n = -5 and prints as 0.000001, while 1e-7 has n = -6 and takes the
  // exponent form.
  if (n < -5 || n > k + 20) {
    *out++ = digits[0];
    if (k > 1) {
      *out++ = '.';
      std::memcpy(out, digits + 1, static_cast<size_t>(k - 1));
      out += k - 1;
    }
    *out++ = 'e';
    *out++ = n - 1 >= 0 ? '+' : '-';
    // The limit stops one byte short of the buffer's end to keep room for the terminator.
    auto r = std::to_chars(out, buffer + kNumberTextMax - 1, n - 1 >= 0 ? n - 1 : -(n - 1));
    out = r.ptr;
  } else if (n > 0) {
    for (int i = 0; i < k; ++i) {
      if (i == n) *out++ = '.';
      *out++ = digits[i];
    }
    for (int i = k; i < n; ++i) *out++ = '0';
  } else {
    *out++ = '0';
    *out++ = '.';
    for (int i = 0; i < -n; ++i) *out++ = '0';
    std::memcpy(out, digits, static_cast<size_t>(k));
    out += k;
  }
  *out = '\0';
  return static_cast<size_t>(out - buffer);
}
