// The string built-ins: code-point access, search, editing, case, filters, conversion,
// formatting, joining, splitting, trimming and the per-code-point walk.
#include <climits>
#include <cstring>
#include <vector>

#include "library/LibraryBuiltins.h"
#include "library/text/StringFormat.h"
#include "library/text/TextBuilder.h"
#include "library/text/Utf8.h"
#include "runtime/ArgGet.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GCOwnerStack.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// Takes a length because the bytes are often a slice from the middle of a longer text, with no
// terminator at its end.
void SetBytes(RValue& result, const char* bytes, size_t n) { RValue_SetStringBytes(&result, bytes, n); }

// Takes a memory-manager block.
void SetOwned(RValue& result, char* block) {
  RValue_SetString(&result, block);
  // The block is gone after this call, so a caller must neither use nor free it again.
  MemFree(block);
}

// A new array of n undefined elements owned by the current owner, held by result.
RefArray* NewArray(RValue& result, size_t n) {
  RefArray* array = RefArray_Create();
  array->m_pOwner = g_pCurrentArrayOwner;
  if (n > 0) {
    array->m_pElements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * n, __FILE__, __LINE__, false));
    // Callers construct their values over these slots later. Until then each slot must already be
    // a valid value, in case the array is destroyed half filled.
    for (size_t i = 0; i < n; ++i) RValue_SetUndefined(array->m_pElements + i);
    array->m_length = static_cast<int32_t>(n);
  }
  // The old value is released before the fields are overwritten by hand, otherwise whatever it
  // held would leak.
  RValue_Destroy(&result);
  result.m_pArray = array;
  result.m_flags = 0;
  result.m_kind = VALUE_ARRAY;
  return array;
}

// Turns a script position, counted from 1, into the number of code points to step over: 5 gives 4,
// while 1, 0 and -3 all give 0.
int64_t SkipCount(int32_t position) { return position > 1 ? static_cast<int64_t>(position) - 1 : 0; }

// ---------------------------------------------------------------- code points and bytes

void F_StringLength(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Counts non-continuation bytes, whereas the positional built-ins step by lead byte. The two can
  // disagree on malformed text: "\x80\x80" has length 0, yet string_char_at at position 1 returns
  // both bytes.
  RValue_SetReal(&result, static_cast<double>(UTF8_Length(ArgGetString(args, 0))));
}

void F_StringByteLength(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetReal(&result, static_cast<double>(std::strlen(ArgGetString(args, 0))));
}

void F_StringCharAt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* text = ArgGetString(args, 0);
  int64_t want = SkipCount(ArgGetInt32(args, 1));
  int64_t skipped = 0;
  const char* p = UTF8_Skip(text, want, &skipped);
  // Fewer steps than asked means the position lies beyond the terminator. One past the last code
  // point gets through: for "abc" and position 4 all three steps succeed, p is on the terminator
  // and the slice below has zero bytes.
  if (skipped < want) {
    RValue_SetString(&result, "");
    return;
  }
  SetBytes(result, p, static_cast<size_t>(UTF8_Next(p) - p));
}

void F_StringOrdAt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* text = ArgGetString(args, 0);
  int64_t want = SkipCount(ArgGetInt32(args, 1));
  int64_t skipped = 0;
  const char* p = UTF8_Skip(text, want, &skipped);
  // The same rule as in string_char_at decides what is past the end. For "abc", position 4 reads
  // the terminator, and -1 starts at position 5.
  RValue_SetReal(&result, skipped < want ? -1.0 : static_cast<double>(UTF8_PeekChar(p)));
}

void F_StringByteAt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* text = ArgGetString(args, 0);
  int64_t length = static_cast<int64_t>(std::strlen(text));
  int64_t i = SkipCount(ArgGetInt32(args, 1));
  // Positions here count bytes, and one past the end is pulled back to the last byte: for "abc"
  // and position 10, i goes from 9 to 2 and the result is 99. The cast to unsigned char below
  // keeps bytes from 0x80 up positive.
  if (i > length - 1) i = length - 1;
  // An empty text has no byte to give: 0.
  RValue_SetReal(&result, i < 0 ? 0.0 : static_cast<double>(static_cast<unsigned char>(text[i])));
}

void F_StringSetByteAt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* text = ArgGetString(args, 0);
  // Widened before the subtraction, since the lowest 32-bit position minus 1 would overflow.
  int64_t i = static_cast<int64_t>(ArgGetInt32(args, 1)) - 1;
  int32_t value = ArgGetInt32(args, 2);
  size_t length = std::strlen(text);
  char* copy = MemStrDup(text);
  if (i < 0 || static_cast<size_t>(i) >= length) {
    // The unchanged text becomes the result and the block is released before the error is
    // reported, so both are settled even if the report does not return.
    SetOwned(result, copy);
    ReportRuntimeError("string_set_byte_at : index beyond end of string");
    return;
  }
  // Only the low byte is stored, so 321 writes 65. A low byte of 0 becomes a terminator and ends
  // the text at that position.
  copy[i] = static_cast<char>(value & 0xFF);
  SetOwned(result, copy);
}

// ---------------------------------------------------------------- search

double ForwardSearch(const char* needle, const char* text, int64_t skip, int64_t counter) {
  // Returns the position of the first match, or 0. The caller passes as counter the position that
  // skip leads to, so the result refers to the whole text and not to the part searched.
  size_t n = std::strlen(needle);
  size_t length = std::strlen(text);
  // Compares byte lengths. It also keeps length - n below from wrapping, as both are unsigned.
  if (n > length) return 0;
  const char* p = UTF8_Skip(text, skip);
  // An empty needle matches where the search starts, even if that is past the end: a start of 9 in
  // "abc" gives 9.
  if (n == 0) return static_cast<double>(counter);
  const char* last = text + (length - n);
  // Stopping at last keeps memcmp inside the text. As n is at least 1 here, last lies before the
  // terminator, where UTF8_Next would stand still and the loop would not end. For "lo" in "hello",
  // last is offset 3 and the match there is reported as 4.
  while (p <= last) {
    if (*p == *needle && std::memcmp(p, needle, n) == 0) return static_cast<double>(counter);
    p = UTF8_Next(p);
    ++counter;
  }
  return 0;
}

// Walks towards the start of the text and returns the position of the first match met, or 0. The
// counter must be the position of p on entry. A match may reach beyond the starting point, because
// only its first code point has to lie at or before it.
double BackwardSearch(const char* needle, const char* text, const char* p, int64_t counter) {
  size_t n = std::strlen(needle);
  for (;;) {
    // strncmp stops at the terminator, so the needle may be longer than what is left of the text.
    // For "bc" in "abcabc" from the last code point, counter 6 fails on 'c' and counter 5 matches.
    if ((n == 0 || *p == *needle) && std::strncmp(p, needle, n) == 0) return static_cast<double>(counter);
    // Tested after the comparison so that the first code point is tried too, and before the step
    // because UTF8_Prev stays at the start and the loop would go on forever.
    if (p == text) return 0;
    p = UTF8_Prev(text, p);
    --counter;
  }
}

void F_StringPos(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* needle = ArgGetString(args, 0);
  const char* text = ArgGetString(args, 1);
  RValue_SetReal(&result, ForwardSearch(needle, text, 0, 1));
}

void F_StringPosExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* needle = ArgGetString(args, 0);
  const char* text = ArgGetString(args, 1);
  int32_t start = ArgGetInt32(args, 2);
  // A negative start finds nothing, while 0 searches from the first code point like 1. For "a" in
  // "banana" from 3, two code points are skipped, the counter begins at 3 and the result is 4.
  RValue_SetReal(&result, start < 0 ? 0.0 : ForwardSearch(needle, text, SkipCount(start), start > 1 ? start : 1));
}

void F_StringLastPos(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* needle = ArgGetString(args, 0);
  const char* text = ArgGetString(args, 1);
  size_t length = std::strlen(text);
  // An empty text gives 0 even for an empty needle, unlike string_pos, which gives 1 for that
  // pair.
  if (std::strlen(needle) > length || length == 0) {
    RValue_SetReal(&result, 0);
    return;
  }
  // The number of code points in the text is also the position of the last one, which is what the
  // counter must start with.
  const char* p = UTF8_Prev(text, text + length);
  RValue_SetReal(&result, BackwardSearch(needle, text, p, static_cast<int64_t>(UTF8_LengthN(text, length))));
}

void F_StringLastPosExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* needle = ArgGetString(args, 0);
  const char* text = ArgGetString(args, 1);
  int32_t start = ArgGetInt32(args, 2);
  size_t length = std::strlen(text);
  if (start < 0 || std::strlen(needle) > length) {
    RValue_SetReal(&result, 0);
    return;
  }
  const char* p = UTF8_Skip(text, SkipCount(start));
  // A start past the end leaves p on the terminator, whose position is one more than the length:
  // for "abc" and a start of 10 the counter is 4, and the first step back reaches 'c' with 3.
  int64_t counter = *p == '\0' ? static_cast<int64_t>(UTF8_LengthN(text, length)) + 1 : start;
  RValue_SetReal(&result, BackwardSearch(needle, text, p, counter));
}

void F_StringCount(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* needle = ArgGetString(args, 0);
  const char* text = ArgGetString(args, 1);
  // Each code-point start is tried, so overlapping matches count: "aa" occurs twice in "aaa". An
  // empty needle counts once per code point, 3 for "abc".
  size_t n = std::strlen(needle);
  double count = 0;
  // The first byte is compared in place: a library call per code point was most of the cost.
  for (const char* p = text; *p != '\0'; p = UTF8_Next(p))
    if ((n == 0 || *p == *needle) && std::strncmp(p, needle, n) == 0) ++count;
  RValue_SetReal(&result, count);
}

// ---------------------------------------------------------------- editing

void F_StringCopy(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* text = ArgGetString(args, 0);
  // A position below 1 is moved to 1 without shortening the count: -2 and 3 on "hello" give "hel".
  int64_t want = SkipCount(ArgGetInt32(args, 1));
  int32_t count = ArgGetInt32(args, 2);
  int64_t skipped = 0;
  const char* p = UTF8_Skip(text, want, &skipped);
  if (skipped < want) {
    RValue_SetString(&result, "");
    return;
  }
  // Zero or a negative count gives an empty text, and a count beyond the end takes the rest, as
  // the skip stops on the terminator.
  const char* end = UTF8_Skip(p, count > 0 ? count : 0);
  SetBytes(result, p, static_cast<size_t>(end - p));
}

void F_StringDelete(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* text = ArgGetString(args, 0);
  int32_t position = ArgGetInt32(args, 1);
  int32_t count = ArgGetInt32(args, 2);
  // Unlike string_copy, a position below 1 is not moved to the start: the text comes back whole.
  if (position < 1 || count < 1) {
    RValue_SetString(&result, text);
    return;
  }
  int64_t skipped = 0;
  const char* from = UTF8_Skip(text, position - 1, &skipped);
  if (skipped < position - 1) {
    RValue_SetString(&result, text);
    return;
  }
  // Marks the end of the cut, at the latest on the terminator. For "hello", position 2 and count
  // 3, from is offset 1 and to is offset 4, which leaves "h" and "o".
  const char* to = UTF8_Skip(from, count);
  if (from == text) {  // a cut from the start is the rest, copied once
    SetBytes(result, to, std::strlen(to));
    return;
  }
  CTextBuilder out(std::strlen(text) + 1);
  out.Append(text, static_cast<size_t>(from - text));
  out.Append(to);
  SetBytes(result, out.Text(), out.Length());
}

void F_StringInsert(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* insertion = ArgGetString(args, 0);
  const char* text = ArgGetString(args, 1);
  // A position past the end leaves p on the terminator, so the insertion is appended. With
  // position 3, "X" goes into "abc" as "abXc".
  const char* p = UTF8_Skip(text, SkipCount(ArgGetInt32(args, 2)));
  CTextBuilder out(std::strlen(text) + std::strlen(insertion) + 1);
  out.Append(text, static_cast<size_t>(p - text));
  out.Append(insertion);
  out.Append(p);
  RValue_SetString(&result, out.Text());
}

// A string holding no match of a non-empty needle is its own result: the same record, not a
// copy (no byte offset matches, so no code-point start does).
bool KeepUnreplaced(RValue& result, RValue* args, const char* text, const char* needle) {
  // Only a string argument has a record to share. An empty needle must leave here too, since
  // strstr finds it in every text; String_Replace then handles it.
  if (RValue_GetKind(&args[0]) != VALUE_STRING || !args[0].m_pString || *needle == '\0') return false;
  if (std::strstr(text, needle)) return false;
  RValue_SetStringRecord(&result, args[0].m_pString);
  return true;
}

void F_StringReplace(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* text = ArgGetString(args, 0);
  const char* needle = ArgGetString(args, 1);
  const char* replacement = ArgGetString(args, 2);
  if (KeepUnreplaced(result, args, text, needle)) return;
  SetOwned(result, String_Replace(text, needle, replacement, false));
}

void F_StringReplaceAll(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* text = ArgGetString(args, 0);
  const char* needle = ArgGetString(args, 1);
  const char* replacement = ArgGetString(args, 2);
  if (KeepUnreplaced(result, args, text, needle)) return;
  SetOwned(result, String_Replace(text, needle, replacement, true));
}

void F_StringRepeat(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The text gets its own holder because result carries the repeat count into String_Repeat and
  // the repeated text out of it.
  RValueHolder text;
  if (RValue_GetKind(args) == VALUE_STRING)
    RValue_Copy(text.Get(), args);
  else
    RValue_SetString(text.Get(), ArgGetString(args, 0));
  RValue_SetReal(&result, ArgGetInt32(args, 1));
  String_Repeat(&result, text.Get());
}

void F_StringLower(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SetOwned(result, String_ToLower(ArgGetString(args, 0)));
}

void F_StringUpper(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SetOwned(result, String_ToUpper(ArgGetString(args, 0)));
}

// Plain byte ranges, so the answer does not depend on any locale and a byte from 0x80 up is no
// letter.
bool IsAsciiLetter(unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
bool IsAsciiDigit(unsigned char b) { return b >= '0' && b <= '9'; }

// Keeps the code points whose lead byte is in a chosen class. The loop moves by whole code points,
// so an accented letter is dropped with all its bytes.
void Filter(RValue& result, const char* text, bool letters, bool digits) {
  CTextBuilder out(std::strlen(text) + 1);
  for (const char* p = text; *p != '\0';) {
    const char* next = UTF8_Next(p);
    auto b = static_cast<unsigned char>(*p);
    if ((letters && IsAsciiLetter(b)) || (digits && IsAsciiDigit(b))) out.Append(p, static_cast<size_t>(next - p));
    p = next;
  }
  RValue_SetString(&result, out.Text());
}

void F_StringLetters(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Filter(result, ArgGetString(args, 0), true, false);
}
void F_StringDigits(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Filter(result, ArgGetString(args, 0), false, true);
}
void F_StringLettersDigits(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Filter(result, ArgGetString(args, 0), true, true);
}

void F_StringStartsWith(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* text = ArgGetString(args, 0);
  const char* prefix = ArgGetString(args, 1);
  size_t n = std::strlen(prefix);
  // The length test comes first because memcmp must not read beyond a shorter text. An empty
  // prefix always matches.
  RValue_ResultBool(result, std::strlen(text) >= n && std::memcmp(text, prefix, n) == 0);
}

void F_StringEndsWith(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* text = ArgGetString(args, 0);
  const char* suffix = ArgGetString(args, 1);
  size_t n = std::strlen(suffix);
  size_t length = std::strlen(text);
  // The comparison is on bytes and does not check that the suffix begins at a code-point start: a
  // lone continuation byte matches the end of an accented letter.
  RValue_ResultBool(result, length >= n && std::memcmp(text + length - n, suffix, n) == 0);
}

void F_StringHashToNewline(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* text = ArgGetString(args, 0);
  // Each '#' can grow into two bytes, hence twice the length and one more for the terminator.
  CTextBuilder out(std::strlen(text) * 2 + 1);
  bool backslash = false;
  for (const char* p = text; *p != '\0';) {
    const char* next = UTF8_Next(p);
    if (*p == '#') {
      if (backslash) {
        // The backslash is already in the output when the '#' arrives, so it is taken back: a\#b#c
        // becomes a#b, a line break and c.
        out.Truncate(out.Length() - 1);
        out.Append("#", 1);
      } else {
        out.Append("\r\n", 2);
      }
      backslash = false;
    } else {
      out.Append(p, static_cast<size_t>(next - p));
      // Only the code point directly before matters and a doubled backslash is no special case: of
      // two backslashes before '#', the first stays and the second is removed.
      backslash = *p == '\\';
    }
    p = next;
  }
  RValue_SetString(&result, out.Text());
}

void F_Chr(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Four bytes for the longest encoding and one for the terminator. A negative argument becomes a
  // large unsigned value, so -1 also takes four bytes, and 0 gives an empty text.
  char bytes[5];
  char* cursor = bytes;
  UTF8_PutChar(&cursor, static_cast<uint32_t>(ArgGetInt32(args, 0)));
  *cursor = '\0';
  RValue_SetString(&result, bytes);
}

void F_AnsiChar(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // One raw byte, not an encoded code point: 233 gives the single byte E9, which is not valid
  // UTF-8 by itself, where chr gives two bytes.
  char bytes[2] = {static_cast<char>(ArgGetInt32(args, 0) & 0xFF), '\0'};
  RValue_SetString(&result, bytes);
}

void F_Ord(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetReal(&result, static_cast<double>(UTF8_PeekChar(ArgGetString(args, 0))));
}

void F_ZqAsm(RValue&, CInstance*, CInstance*, int, RValue* args) {
  char* copy = MemStrDup(ArgGetString(args, 0));
  MemFree(copy);
}

// ---------------------------------------------------------------- conversion and formatting

// Argument texts stay valid for the call: strings are the values' own, others in the arena.
std::vector<const char*> TextsOf(RValue* values, int first, int count) {
  std::vector<const char*> texts;
  // Guards the unsigned conversion: a count below first would turn into a huge size. With a count
  // of 0 the loop does not touch values, which may then be null.
  texts.reserve(static_cast<size_t>(count > first ? count - first : 0));
  for (int i = first; i < count; ++i) texts.push_back(ArgGetString(values, i));
  return texts;
}

void F_String(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc <= 0) {
    RValue_SetString(&result, "");
    return;
  }
  // Placeholders are filled only when a string is followed by at least one argument. Otherwise the
  // first argument alone is turned into text, and the arguments after it are ignored.
  if (argc >= 2 && args[0].m_kind == VALUE_STRING) {
    const char* format = ArgGetString(args, 0);
    std::vector<const char*> texts = TextsOf(args, 1, argc);
    SetOwned(result, String_FormatPlaceholders(format, texts.data(), static_cast<int>(texts.size())));
    return;
  }
  CTextForm text(256);
  text.Append(args);
  RValue_SetString(&result, text.Text());
}

void F_StringExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  if (args[0].m_kind != VALUE_STRING) {
    ReportRuntimeError("string_ext :: argument 0 is not a string");
    return;
  }
  if (RValue_GetKind(args + 1) != VALUE_ARRAY) {
    ReportRuntimeError("string_ext :: argument 1 is not an array");
    return;
  }
  const char* format = ArgGetString(args, 0);
  RefArray* array = args[1].m_pArray;
  // An array value without an array object counts as empty, so the format is then processed with
  // no texts.
  int32_t n = array ? array->Length() : 0;
  std::vector<const char*> texts = TextsOf(n > 0 ? array->m_pElements : nullptr, 0, n);
  SetOwned(result, String_FormatPlaceholders(format, texts.data(), n));
}

void F_StringFormat(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  if (args[0].m_kind == VALUE_STRING) {
    // A string comes back as it is; the width and decimals are not even read.
    RValue_SetString(&result, ArgGetString(args, 0));
    return;
  }
  double number = ArgGetReal(args, 0);
  int32_t whole = ArgGetInt32(args, 1);
  int32_t decimals = ArgGetInt32(args, 2);
  SetOwned(result, String_FormatNumber(number, whole, decimals));
}

void F_StringConcat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) {
    ReportRuntimeError("string_concat :: needs at least 1 argument to operate on");
    return;
  }
  CTextBuilder out(64);
  for (int i = 0; i < argc; ++i) out.Append(ArgGetString(args, i));
  RValue_SetString(&result, out.Text());
}

// Texts of the range's elements, each followed by the delimiter (the last one removed).
void JoinRange(RValue& result, RefArray* array, int argc, RValue* args, int rangeArg, const char* delimiter) {
  int64_t length = array ? array->Length() : 0;
  // rangeArg is the index of the optional offset, with the optional count right after it. Without
  // them the range covers the whole array. The index is 1 for string_concat_ext and 2 for
  // string_join_ext, whose delimiter takes the first place.
  double offset = argc > rangeArg ? ArgGetReal(args, rangeArg) : 0.0;
  double count = argc > rangeArg + 1 ? ArgGetReal(args, rangeArg + 1) : static_cast<double>(length);
  StringRange range = String_ArrayRange(length, offset, count);
  CTextBuilder out(64);
  size_t delimiterLength = delimiter ? std::strlen(delimiter) : 0;
  // The step can be negative, so i is moved by it and k does the counting: a start of 2, a count
  // of 2 and a step of -1 join element 2 and then element 1.
  for (int64_t k = 0, i = range.start; k < range.count; ++k, i += range.step) {
    out.Append(ArgGetString(array->m_pElements, static_cast<int>(i)));
    if (delimiter) out.Append(delimiter, delimiterLength);
  }
  // With no element written there is no delimiter to remove, and the unsigned subtraction would
  // wrap.
  if (range.count > 0 && delimiter) out.Truncate(out.Length() - delimiterLength);
  RValue_SetString(&result, out.Text());
}

void F_StringConcatExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1 || RValue_GetKind(args) != VALUE_ARRAY) {
    ReportRuntimeError("string_build_ext :: argument 0 is not an array");
    return;
  }
  JoinRange(result, args[0].m_pArray, argc, args, 1, nullptr);
}

void F_StringJoin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2) {
    RValue_SetString(&result, "");
    return;
  }
  const char* delimiter = ArgGetString(args, 0);
  size_t delimiterLength = std::strlen(delimiter);
  CTextBuilder out(64);
  for (int i = 1; i < argc; ++i) {
    out.Append(ArgGetString(args, i));
    out.Append(delimiter, delimiterLength);
  }
  // At least one value was appended, because argc is 2 or more here, so there is a last delimiter
  // to remove: "1, 2, " loses its final two bytes.
  out.Truncate(out.Length() - delimiterLength);
  RValue_SetString(&result, out.Text());
}

void F_StringJoinExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2) {
    RValue_SetString(&result, "");
    return;
  }
  const char* delimiter = ArgGetString(args, 0);
  if (RValue_GetKind(args + 1) != VALUE_ARRAY) {
    ReportRuntimeError("string_build_ext :: argument 1 is not an array");
    return;
  }
  JoinRange(result, args[1].m_pArray, argc, args, 2, delimiter);
}

// ---------------------------------------------------------------- splitting

// `single`: string_split, whose empty delimiter also gives the first argument itself.
void SplitInto(RValue& result, RValue* args, int argc, const char* const* delimiters, int count, bool single) {
  bool removeEmpty = argc > 2 ? ArgGetBool(args, 2) : false;
  int32_t maxSplits = argc > 3 ? ArgGetInt32(args, 3) : INT32_MAX;
  const char* text = ArgGetString(args, 0);
  // The single flag is tested before the list is read, because string_split_ext may pass an empty
  // one. A limit of 0 or less ends here only if the script passed it.
  if ((argc > 3 && maxSplits <= 0) || (single && delimiters[0][0] == '\0')) {
    RefArray* array = NewArray(result, 1);
    GCOwnerScope owner(array->m_pCollector);
    // Copies the argument as a value and not as text, so a number that is not split stays a number
    // in the array.
    RValue_CopyConstruct(array->m_pElements, args);
    return;
  }
  std::vector<StringPiece> pieces;
  String_Split(text, delimiters, count, removeEmpty, maxSplits, &pieces);
  RefArray* array = NewArray(result, pieces.size());
  CTextBuilder piece(64);
  // Runs from the last piece to the first. Testing before the decrement lets the unsigned index
  // reach 0 without wrapping, and an empty list is skipped.
  for (size_t i = pieces.size(); i-- > 0;) {
    piece.Truncate(0);
    // A piece is an offset and a length inside text with no terminator of its own, so it passes
    // through the builder, which is emptied and reused for each one.
    piece.Append(text + pieces[i].offset, pieces[i].length);
    RValue_ConstructString(array->m_pElements + i, piece.Text());
  }
}

void F_StringSplit(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // A missing delimiter acts as an empty one, so the result is an array holding the first
  // argument.
  const char* delimiter = argc > 1 ? ArgGetString(args, 1) : "";
  SplitInto(result, args, argc, &delimiter, 1, true);
}

void F_StringSplitExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2 || RValue_GetKind(args + 1) != VALUE_ARRAY) {
    // The result is already an empty array when the error is reported.
    NewArray(result, 0);
    ReportRuntimeError("string_split_ext :: argument 1 is not an array");
    return;
  }
  RefArray* set = args[1].m_pArray;
  int32_t n = set ? set->Length() : 0;
  std::vector<const char*> delimiters = TextsOf(n > 0 ? set->m_pElements : nullptr, 0, n);
  SplitInto(result, args, argc, delimiters.data(), n, false);
}

// ---------------------------------------------------------------- trimming

enum TrimSide { kTrimStart = 1, kTrimEnd = 2, kTrimBoth = 3 };

// Works out the byte range [from, to) that survives and copies it once. With one argument white
// space is removed, with two the strings of the given array; side tells which ends to treat.
void Trim(RValue& result, int argc, RValue* args, int side, const char* countMessage, const char* elementMessage) {
  if (argc != 1 && argc != 2) {
    ReportRuntimeError("%s", countMessage);
    return;
  }
  const char* text = ArgGetString(args, 0);
  size_t length = std::strlen(text);
  size_t from = 0;
  size_t to = length;
  if (argc == 1) {
    if (side & kTrimStart) from = String_TrimStartWhite(text);
    // The end is measured from the new start, so that to cannot fall below from when everything is
    // trimmed. For " ab ", from is 1, the remaining three bytes keep 2, and to is 3.
    if (side & kTrimEnd) to = from + String_TrimEndWhite(text + from, length - from);
  } else {
    RefArray* set = ArgGetArray(args, 1, false);
    if (!set) return;
    if (side & kTrimStart) {
      int64_t offset = String_TrimStartSet(text, set);
      // A negative offset signals an array element that cannot be used. It must be caught before
      // the cast, which would make it a huge size.
      if (offset < 0) {
        ReportRuntimeError("%s", elementMessage);
        return;
      }
      from = static_cast<size_t>(offset);
    }
    if (side & kTrimEnd) {
      int64_t end = String_TrimEndSet(text + from, length - from, set);
      if (end < 0) {
        ReportRuntimeError("%s", elementMessage);
        return;
      }
      to = from + static_cast<size_t>(end);
    }
  }
  SetBytes(result, text + from, to - from);
}

void F_StringTrimStart(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Trim(result, argc, args, kTrimStart, "string_trim_start:: function expects either 1 or 2 arguments",
       "string_trim_start :: argument1 should be an array of strings");
}
void F_StringTrimEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Trim(result, argc, args, kTrimEnd, "string_trim_end :: function expects either 1 or 2 arguments",
       "string_trim_end :: argument1 should be an array of strings");
}
void F_StringTrim(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Trim(result, argc, args, kTrimBoth, "string_trim :: function expects either 1 or 2 arguments",
       "string_trim :: argument1 should be an array of strings");
}

// ---------------------------------------------------------------- per code point

// The two arguments of one call, released on every exit (the call may throw).
struct CCallArgs {
  RValue v[2];
  // Both values are made valid at once, so the destructor may run on them even if filling them in
  // fails halfway.
  CCallArgs() {
    RValue_SetUndefined(&v[0]);
    RValue_SetUndefined(&v[1]);
  }
  ~CCallArgs() {
    RValue_Destroy(&v[0]);
    RValue_Destroy(&v[1]);
  }
  // A copy would release the same two values a second time.
  CCallArgs(const CCallArgs&) = delete;
  CCallArgs& operator=(const CCallArgs&) = delete;
};

// Calls a function with each code point of a range and its position. The starts are fixed before
// the first call and lie in a private copy, so nothing the function does to the script's variables
// can shift the walk.
void F_StringForeach(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (argc < 2) return;
  const char* text = ArgGetString(args, 0);
  const RValue* function = ArgGetFunction(args, 1, self, other);
  if (!function) return;
  // The function may free the argument's text: walk a private copy.
  CTextBuilder copy(std::strlen(text) + 1);
  copy.Append(text);
  text = copy.Text();
  // The function value is held for the whole walk, so that replacing the variable it came from
  // during a call does not end its life early.
  RValueHolder functionValue;
  RValue_CopyConstruct(functionValue.Get(), function);

  const int64_t N = static_cast<int64_t>(UTF8_Length(text));
  double p = argc > 2 ? ArgGetReal(args, 2) : 1.0;
  // Positions count from 1 and the range from 0. A start of 0 is not shifted, so it means the
  // first code point just as 1 does, and negative starts go to String_ArrayRange unchanged.
  if (p > 0) p -= 1;
  double count = argc > 3 ? ArgGetReal(args, 3) : static_cast<double>(N);
  StringRange range = String_ArrayRange(N, p, count);
  // String_ArrayRange steps back off the end; here that start passes the empty text.
  if (range.step < 0 && range.start == N - 1 && p >= static_cast<double>(N)) {
    // For "abc" and a start of 4 going backwards, p is 3 and the range begins at 2. Moving it to 3
    // with one more call makes the first call receive an empty text and position 4.
    range.start = N;
    range.count += 1;
  }
  if (range.count <= 0) return;

  // Starts of the code points up to the start, by the forward step rule.
  std::vector<const char*> starts;
  starts.reserve(static_cast<size_t>(range.start) + 1);
  const char* cursor = text;
  // Leaves cursor on the starting code point and its index as the last entry of starts. A backward
  // walk only goes down from there, so its lookups stay inside the table.
  for (int64_t i = 0; i < range.start; ++i) {
    starts.push_back(cursor);
    cursor = UTF8_Next(cursor);
  }
  starts.push_back(cursor);

  int64_t position = range.start;
  for (int64_t k = 0; k < range.count; ++k) {
    const char* at;
    if (range.step > 0) {
      at = cursor;
      cursor = UTF8_Next(cursor);
    } else {
      // Looked up rather than found with UTF8_Prev, because the two rules differ on malformed
      // text: in "\x80" "a" the forward step takes both bytes as one, while a step back from the
      // end stops at 'a'.
      at = starts[static_cast<size_t>(position)];
    }
    // A fresh pair for each call, released at the end of the pass, so a value the function changed
    // or kept does not reach the next call.
    CCallArgs call;
    SetBytes(call.v[0], at, static_cast<size_t>(UTF8_Next(at) - at));
    RValue_SetReal(&call.v[1], static_cast<double>(position + 1));
    // What the function returns is dropped, so it cannot end the walk early.
    RValueHolder ignored;
    String_CallFunction(self, other, ignored.Get(), functionValue.Get(), 2, call.v);
    position += range.step;
  }
}

}  // namespace

// Binds each script name to its handler with its argument count. Handlers given a fixed count
// ignore argc and read their arguments directly, so lowering a count here means changing the
// handler too.
void Builtins_Register_Strings() {
  Function_Add("string_length", F_StringLength, 1);
  Function_Add("string_byte_length", F_StringByteLength, 1);
  Function_Add("string_char_at", F_StringCharAt, 2);
  Function_Add("string_ord_at", F_StringOrdAt, 2);
  Function_Add("string_byte_at", F_StringByteAt, 2);
  Function_Add("string_set_byte_at", F_StringSetByteAt, 3);
  Function_Add("string_pos", F_StringPos, 2);
  Function_Add("string_pos_ext", F_StringPosExt, 3);
  Function_Add("string_last_pos", F_StringLastPos, 2);
  Function_Add("string_last_pos_ext", F_StringLastPosExt, 3);
  Function_Add("string_count", F_StringCount, 2);
  Function_Add("string_copy", F_StringCopy, 3);
  Function_Add("string_delete", F_StringDelete, 3);
  Function_Add("string_insert", F_StringInsert, 3);
  Function_Add("string_replace", F_StringReplace, 3);
  Function_Add("string_replace_all", F_StringReplaceAll, 3);
  Function_Add("string_repeat", F_StringRepeat, 2);
  Function_Add("string_lower", F_StringLower, 1);
  Function_Add("string_upper", F_StringUpper, 1);
  Function_Add("string_letters", F_StringLetters, 1);
  Function_Add("string_digits", F_StringDigits, 1);
  Function_Add("string_lettersdigits", F_StringLettersDigits, 1);
  Function_Add("string_starts_with", F_StringStartsWith, 2);
  Function_Add("string_ends_with", F_StringEndsWith, 2);
  Function_Add("string_hash_to_newline", F_StringHashToNewline, 1);
  Function_Add("chr", F_Chr, 1);
  Function_Add("ansi_char", F_AnsiChar, 1);
  Function_Add("ord", F_Ord, 1);
  Function_Add("zqAsm", F_ZqAsm, 1);

  // The handlers registered with -1 take argc and decide by it which optional arguments were
  // passed.
  Function_Add("string", F_String, -1);
  Function_Add("string_ext", F_StringExt, 2);
  Function_Add("string_format", F_StringFormat, 3);
  Function_Add("string_concat", F_StringConcat, -1);
  Function_Add("string_concat_ext", F_StringConcatExt, -1);
  Function_Add("string_join", F_StringJoin, -1);
  Function_Add("string_join_ext", F_StringJoinExt, -1);
  Function_Add("string_split", F_StringSplit, -1);
  Function_Add("string_split_ext", F_StringSplitExt, -1);
  Function_Add("string_trim_start", F_StringTrimStart, -1);
  Function_Add("string_trim_end", F_StringTrimEnd, -1);
  Function_Add("string_trim", F_StringTrim, -1);
  Function_Add("string_foreach", F_StringForeach, -1);
}
