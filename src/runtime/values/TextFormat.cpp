/*
 * Measures the text with one vsnprintf pass, then writes it straight into the grown string.
 */
#include "runtime/values/TextFormat.h"

#include <cstdio>

void Text_AppendVFormat(std::string& out, const char* fmt, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, measure);
  va_end(measure);
  // A format error or empty text appends nothing.
  if (n <= 0) return;
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(n));
  va_list write;
  va_copy(write, args);
  // The extra byte is the NUL, landing on the string's own terminator.
  std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, fmt, write);
  va_end(write);
}

std::string Text_VFormat(const char* fmt, va_list args) {
  std::string text;
  Text_AppendVFormat(text, fmt, args);
  return text;
}
