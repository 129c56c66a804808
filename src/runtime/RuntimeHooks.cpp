#include "runtime/RuntimeHooks.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<RuntimeTextSink> g_errorSink{nullptr};
std::atomic<RuntimeTextSink> g_diagnosticSink{nullptr};

void Emit(std::atomic<RuntimeTextSink>& sink, const char* format, va_list args) {
  char buffer[1024];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  if (RuntimeTextSink s = sink.load(std::memory_order_acquire))
    s(buffer);
  else
    std::fputs(buffer, stderr);
}
}  // namespace

void Runtime_SetErrorReporter(RuntimeTextSink sink) { g_errorSink.store(sink, std::memory_order_release); }
void Runtime_SetDiagnosticOutput(RuntimeTextSink sink) { g_diagnosticSink.store(sink, std::memory_order_release); }

void Runtime_ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Emit(g_errorSink, format, args);
  va_end(args);
}

void Runtime_Diagnostic(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Emit(g_diagnosticSink, format, args);
  va_end(args);
}
