#pragma once
// Where the value and object modules send their messages. The error reporter and the
// consoles install themselves here at start-up; until then messages go to stderr.

using RuntimeTextSink = void (*)(const char* text);

// Runtime errors ("trying to index a property which is not an array", ...).
void Runtime_SetErrorReporter(RuntimeTextSink sink);
void Runtime_ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Diagnostics of the runtime (the collector's consistency messages).
void Runtime_SetDiagnosticOutput(RuntimeTextSink sink);
void Runtime_Diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));
