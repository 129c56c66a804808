/*
 * Fills numbered placeholders and lays out number fields in new memory-manager blocks, while
 * splitting and trimming leave the text alone and report byte positions for the caller to cut at.
 * Array ranges are worked out as a start, a count and a direction, without touching the array. The
 * placeholder table is shared between calls and has to be extended before it is read. Function
 * values are called through a replaceable pointer that starts out at a direct call.
 */
#include "library/text/StringFormat.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "library/text/TextBuilder.h"
#include "library/text/Utf8.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"

namespace {

// "{k}" for every k asked so far; the table only grows (main thread only).
std::vector<std::string>& PlaceholderTable() {
  static std::vector<std::string> table;
  return table;
}

void ExtendPlaceholders(int count) {
  auto& table = PlaceholderTable();
  for (int k = static_cast<int>(table.size()); k < count; ++k) table.push_back("{" + std::to_string(k) + "}");
}

// Largest field width and precision of the number fields; beyond them the text would be
// padding or digits past any double's precision.
constexpr int32_t kMaxFieldCount = 1024;

// Call this only after AllStrings has accepted the set, because m_pString is read without looking
// at the kind. A null m_pString counts as empty text.
const char* ElementText(const RefArray* set, int32_t i) {
  const RValue* v = set->At(i);
  return v->m_pString ? v->m_pString->Text() : g_EmptyText;
}

bool AllStrings(const RefArray* set) {
  for (int32_t i = 0; i < set->Length(); ++i)
    if (RValue_GetKind(set->At(i)) != VALUE_STRING) return false;
  return true;
}

}  // namespace

char* String_FormatPlaceholders(const char* format, const char* const* args, int count) {
  if (*format == '\0') return MemStrDup("");
  if (count <= 0) return MemStrDup(format);
  ExtendPlaceholders(count);
  const auto& table = PlaceholderTable();
  CTextBuilder out(128);
  const char* mark = format;
  const char* p = format;
  while (*p != '\0') {
    bool matched = false;
    if (*p == '{') {
      for (int k = 0; k < count; ++k) {
        const std::string& placeholder = table[static_cast<size_t>(k)];
        // The closing brace is part of the comparison, so {1} cannot match the start of {10}. A
        // placeholder numbered count or above stays in the text as written.
        if (std::strncmp(p, placeholder.c_str(), placeholder.size()) == 0) {
          out.Append(mark, static_cast<size_t>(p - mark));
          out.Append(args[k] ? args[k] : "");
          // Scanning resumes after the placeholder in the format, so braces inside an inserted
          // argument are not expanded.
          p += placeholder.size();
          mark = p;
          matched = true;
          break;
        }
      }
    }
    if (!matched) p = UTF8_Next(p);
    while (*p != '\0' && *p != '{') p = UTF8_Next(p);
  }
  out.Append(mark);
  return out.Release();
}

char* String_FormatNumber(double number, int32_t wholeDigits, int32_t decimals) {
  int32_t t = wholeDigits > 0 ? (wholeDigits < kMaxFieldCount ? wholeDigits : kMaxFieldCount) : 0;
  int32_t d = decimals > 0 ? (decimals < kMaxFieldCount ? decimals : kMaxFieldCount) : 0;
  // The extra 1 is the decimal point: 3 whole digits and 2 decimals give width 6, so 3.14159 comes
  // out as two spaces and 3.14.
  int width = d > 0 ? t + d + 1 : t;
  int n = std::snprintf(nullptr, 0, "%*.*f", width, d, number);
  if (n < 0) return MemStrDup("");
  char* out = static_cast<char*>(MemAlloc(static_cast<size_t>(n) + 1, __FILE__, __LINE__, false));
  std::snprintf(out, static_cast<size_t>(n) + 1, "%*.*f", width, d, number);
  return out;
}

StringRange String_ArrayRange(int64_t length, double offset, double count) {
  double L = static_cast<double>(length);
  // A negative offset counts from the end and is held at 0: with 5 elements, -2 gives 3 and -9
  // gives 0.
  double s = offset >= 0 ? std::fmin(offset, L) : std::fmax(offset + L, 0.0);
  if (std::isnan(s)) s = 0;
  int64_t start = static_cast<int64_t>(std::trunc(s));
  StringRange range{start, 0, 1};
  double n;
  if (count >= 0) {
    n = std::fmin(count, static_cast<double>(length - start));
  } else {
    // Walking backwards visits start itself, hence start + 1 elements at most. From start 3, a
    // count of -10 yields 4 elements, 3 down to 0.
    n = std::fmin(-count, static_cast<double>(start + 1));
    range.step = -1;
  }
  range.count = std::isnan(n) || n < 0 ? 0 : static_cast<int64_t>(std::trunc(n));
  // Backwards from the end: position L holds nothing.
  if (range.step < 0 && start == length && range.count > 0) {
    // With 5 elements, offset 5 and count -3 first give start 5 and 3 steps; position 5 uses one
    // up, leaving elements 4 and 3.
    range.start = length - 1;
    range.count -= 1;
  }
  return range;
}

void String_Split(const char* text, const char* const* delimiters, int count, bool removeEmpty, int32_t maxSplits,
                  std::vector<StringPiece>* pieces) {
  const size_t length = std::strlen(text);
  const char* end = text + length;
  std::vector<size_t> lengths(static_cast<size_t>(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) lengths[static_cast<size_t>(i)] = std::strlen(delimiters[i]);
  const char* start = text;
  const char* p = text;
  int32_t splits = 0;
  auto add = [&](const char* from, const char* to) {
    if (to == from && removeEmpty) return;
    pieces->push_back({static_cast<size_t>(from - text), static_cast<size_t>(to - from)});
  };
  while (splits < maxSplits) {
    bool matched = false;
    bool fits = false;
    for (int i = 0; i < count && !matched; ++i) {
      size_t n = lengths[static_cast<size_t>(i)];
      if (n == 0 || n > static_cast<size_t>(end - p)) continue;
      fits = true;
      if (std::memcmp(p, delimiters[i], n) == 0) {
        add(start, p);
        p += n;
        start = p;
        // Splits count delimiters found, not pieces stored, so a dropped empty piece still uses
        // one up.
        ++splits;
        matched = true;
      }
    }
    if (matched) continue;
    // No non-empty delimiter fits in what remains, and later positions leave even less, so the
    // search can stop.
    if (!fits) break;
    p = UTF8_Next(p);
  }
  add(start, end);
}

size_t String_TrimStartWhite(const char* text) {
  const char* p = text;
  while (*p != '\0' && Unicode_IsWhiteSpace(p)) p = UTF8_Next(p);
  return static_cast<size_t>(p - text);
}

size_t String_TrimEndWhite(const char* text, size_t length) {
  const char* p = text;
  const char* end = text + length;
  const char* keep = text;
  while (p < end && *p != '\0') {
    bool white = Unicode_IsWhiteSpace(p);
    p = UTF8_Next(p);
    // Going forward keeps the steps on character starts. The end of the last non-white character
    // is remembered, so inner spaces survive and an all-white text gives 0.
    if (!white) keep = p < end ? p : end;
  }
  return static_cast<size_t>(keep - text);
}

int64_t String_TrimStartSet(const char* text, const RefArray* set) {
  if (!AllStrings(set)) return -1;
  size_t length = std::strlen(text);
  size_t offset = 0;
  for (bool again = true; again;) {
    again = false;
    for (int32_t i = 0; i < set->Length(); ++i) {
      const char* e = ElementText(set, i);
      size_t n = std::strlen(e);
      if (n == 0 || n > length - offset || std::memcmp(text + offset, e, n) != 0) continue;
      offset += n;
      again = true;
      // Each match restarts at the first element, so order matters: on the text ab, the set ab, a
      // removes both bytes, but the set a, ab removes only one.
      break;
    }
  }
  return static_cast<int64_t>(offset);
}

int64_t String_TrimEndSet(const char* text, size_t length, const RefArray* set) {
  if (!AllStrings(set)) return -1;
  size_t end = length;
  for (bool again = true; again;) {
    again = false;
    for (int32_t i = 0; i < set->Length(); ++i) {
      const char* e = ElementText(set, i);
      size_t n = std::strlen(e);
      if (n == 0 || n > end || std::memcmp(text + end - n, e, n) != 0) continue;
      end -= n;
      again = true;
      break;
    }
  }
  return static_cast<int64_t>(end);
}

namespace {

// A value that is not a script reference with a compiled function returns early and leaves result
// untouched.
void DirectFunctionCall(CInstance* self, CInstance* other, RValue* result, const RValue* function, int argc,
                        RValue* args) {
  if (RValue_GetKind(function) != VALUE_OBJECT || !function->m_pObj) return;
  if (function->m_pObj->m_kind != OBJECT_KIND_SCRIPTREF) return;
  auto* ref = static_cast<CScriptRef*>(function->m_pObj);
  if (!ref->m_pFunction) return;
  CInstance* target = self;
  if (RValue_GetKind(&ref->m_boundSelf) == VALUE_OBJECT && ref->m_boundSelf.m_pObj)
    target = reinterpret_cast<CInstance*>(ref->m_boundSelf.m_pObj);
  // The compiled function takes an array of pointers, while args holds the values side by side.
  std::vector<RValue*> pointers(static_cast<size_t>(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i) pointers[static_cast<size_t>(i)] = args + i;
  ref->m_pFunction(target, other, result, argc, pointers.data());
}

StringFunctionCaller g_functionCaller = DirectFunctionCall;

}  // namespace

void String_SetFunctionCaller(StringFunctionCaller caller) { g_functionCaller = caller ? caller : DirectFunctionCall; }

void String_CallFunction(CInstance* self, CInstance* other, RValue* result, const RValue* function, int argc,
                         RValue* args) {
  g_functionCaller(self, other, result, function, argc, args);
}
