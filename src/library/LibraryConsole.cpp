/*
 * Formats console lines and passes each to the installed sink, or to standard output while there
 * is none. The sink is held in an atomic, so it can be replaced while other threads print.
 */
#include "library/LibraryConsole.h"

#include "runtime/values/TextFormat.h"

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
  const std::string text = Text_VFormat(fmt, args);
  va_end(args);
  if (LibraryConsoleSink sink = g_sink.load(std::memory_order_acquire)) {
    // The text is freed after this call, so a sink that keeps it must copy it.
    sink(text.c_str());
    return;
  }
  std::fputs(text.c_str(), stdout);
}

void LibraryConsole_SetSink(LibraryConsoleSink sink) { g_sink.store(sink, std::memory_order_release); }
