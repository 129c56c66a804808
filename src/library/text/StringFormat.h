#pragma once
// Building texts from values and taking texts apart: placeholder formatting, number
// fields, ranges over arrays, splitting and trimming. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

struct RefArray;

// "{0}", "{1}" ... replaced by the argument texts; a memory-manager block.
char* String_FormatPlaceholders(const char* format, const char* const* args, int count);

// printf "%W.Df" of the number: W = whole + decimals + 1 with decimals, else whole;
// negative counts act as 0. Memory-manager block, never cut.
char* String_FormatNumber(double number, int32_t wholeDigits, int32_t decimals);

// Elements visited by the range forms over L elements: first index, count and step.
struct StringRange {
  int64_t start;
  int64_t count;
  int step;
};
// offset and length as the script gave them (length of L when absent).
StringRange String_ArrayRange(int64_t length, double offset, double count);

// Byte ranges of the pieces of text between delimiters (empty ones skipped).
struct StringPiece {
  size_t offset;
  size_t length;
};
// Splits at any of the delimiters (tried in order at each position, empty ones never
// match), at most maxSplits times.
void String_Split(const char* text, const char* const* delimiters, int count, bool removeEmpty, int32_t maxSplits,
                  std::vector<StringPiece>* pieces);

// Trims: byte offset after the leading part / byte length before the trailing part.
size_t String_TrimStartWhite(const char* text);
size_t String_TrimEndWhite(const char* text, size_t length);
// With a set of strings: -1 when an element is not a string.
int64_t String_TrimStartSet(const char* text, const RefArray* set);
int64_t String_TrimEndSet(const char* text, size_t length, const RefArray* set);

// How string_foreach calls its function value: self, other, result, function, arguments.
// The script-object model installs the full call; until then method values call their
// compiled function directly (with their bound self when they have one).
class CInstance;
struct RValue;
using StringFunctionCaller = void (*)(CInstance* self, CInstance* other, RValue* result, const RValue* function,
                                      int argc, RValue* args);
void String_SetFunctionCaller(StringFunctionCaller caller);
void String_CallFunction(CInstance* self, CInstance* other, RValue* result, const RValue* function, int argc,
                         RValue* args);
