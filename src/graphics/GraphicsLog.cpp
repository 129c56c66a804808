#include "graphics/GraphicsLog.h"

#include "script/Console.h"
#include "script/RuntimeError.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {
GraphicsLogSink g_sink = nullptr;

std::string Format(const char* fmt, va_list args) {
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, args);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<size_t>(n));
    std::vsnprintf(text.data(), text.size() + 1, fmt, again);
  }
  va_end(again);
  return text;
}
}  // namespace

void Graphics_Log(const char* fmt, ...) {
  if (!fmt) return;
  va_list args;
  va_start(args, fmt);
  const std::string text = Format(fmt, args);
  va_end(args);
  if (g_sink) {
    g_sink(text.c_str());
    return;
  }
  OutputConsole.Write(text.c_str());
}

void Graphics_ReportDeviceError(const char* fmt, ...) {
  if (!fmt) return;
  va_list args;
  va_start(args, fmt);
  std::string text = Format(fmt, args);
  va_end(args);
  // One console line: the reporter adds its own line end.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  ReportRuntimeError("%s", text.c_str());
}

void Graphics_SetLogSink(GraphicsLogSink sink) { g_sink = sink; }
