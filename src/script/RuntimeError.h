#pragma once
// The runtime error reporter: every runtime error of the runner and game code ends here.

void ReportRuntimeError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Test hook: when set, the finished text goes to `sink` instead of the console. Null restores it.
using RuntimeErrorSink = void (*)(const char* text);
void RuntimeError_SetSink(RuntimeErrorSink sink);
