#include "graphics/GraphicsLog.h"

#include "runtime/values/TextFormat.h"
#include "script/Console.h"
#include "script/RuntimeError.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {
GraphicsLogSink g_sink = nullptr;

}  // namespace

void Graphics_Log(const char* fmt, ...) {
  if (!fmt) return;
  va_list args;
  va_start(args, fmt);
  const std::string text = Text_VFormat(fmt, args);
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
  std::string text = Text_VFormat(fmt, args);
  va_end(args);
  // One console line: the reporter adds its own line end.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  ReportRuntimeError("%s", text.c_str());
}

void Graphics_SetLogSink(GraphicsLogSink sink) { g_sink = sink; }
