#pragma once
// Console lines of the graphics layer. Progress lines go to the OutputConsole; device failures are
// reported as errors. Both can be captured by tests.

void Graphics_Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// One line for a failed device call; the caller carries on.
void Graphics_ReportDeviceError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Test hook: when set, progress lines go to `sink` instead of the console. Null restores it.
using GraphicsLogSink = void (*)(const char* text);
void Graphics_SetLogSink(GraphicsLogSink sink);
