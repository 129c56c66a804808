#include "library/LibraryConsole.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {
std::atomic<LibraryConsoleSink> g_sink{nullptr};
}  // namespace

void LibraryConsole_Print(const char* fmt, ...) {
  if (!fmt) return;
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<size_t>(n));
    std::vsnprintf(text.data(), text.size() + 1, fmt, again);
  }
  va_end(again);
  if (LibraryConsoleSink sink = g_sink.load(std::memory_order_acquire)) {
    sink(text.c_str());
    return;
  }
  std::fputs(text.c_str(), stdout);
}

void LibraryConsole_SetSink(LibraryConsoleSink sink) { g_sink.store(sink, std::memory_order_release); }
