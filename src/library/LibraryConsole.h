#pragma once
// Console lines of the library ("LOAD: checking file ...", "inflate failed ..."). They go to
// standard output until the runner's console takes over through the sink.

void LibraryConsole_Print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

using LibraryConsoleSink = void (*)(const char* text);
// Null restores standard output.
void LibraryConsole_SetSink(LibraryConsoleSink sink);
