#pragma once
// The runner's last-resort handlers: the crash filter installed by -minidump, -fullminidump
// or -headless, the crash report written in its place of a process dump, and the handler for
// fatal errors of the runtime. All output of the crash path goes straight to the file
// descriptors (standard output, the report file): nothing in it allocates or locks.
#include <cstddef>

struct CrashInfo;
class CCrashWriter;

// What the command line decides; rebuilt in each pass before the handlers are installed.
struct CrashSettings {
  bool miniDump = false;              // crash handling on: -minidump, -fullminidump, -headless
  bool fullMiniDump = false;          // -fullminidump: the report also holds status and memory map
  bool headless = false;              // -headless
  const char* miniDumpDir = nullptr;  // -minidumpdir, or null; owned by the crash module
};

// Setters for the command-line parser and the save area. Call them on the main thread before
// Crash_InstallHandlers (a later call still takes effect for the next crash).
void Crash_ResetSettings();
void Crash_SetMiniDump(bool full);  // -minidump (false) or -fullminidump (true)
// -minidumpdir; null or empty text clears it. False (and the folder cleared) for a folder
// longer than the module keeps.
bool Crash_SetMiniDumpDir(const char* folder);
void Crash_SetHeadless(bool headless);  // also switches crash handling on
// The save-area prefix: the report folder when no -minidumpdir was given.
bool Crash_SetSaveAreaPrefix(const char* prefix);
CrashSettings Crash_GetSettings();

// Installs UnhandledExceptionFilter_Runner as the handler of fatal signals when crash
// handling is on. Returns whether it is installed.
bool Crash_InstallHandlers();

// What script execution knows of the crashed game. Both hooks run inside the crash handler:
// they may only read memory and write through the writer.
// The stack writer writes each call-stack text (innermost first) followed by "\n".
using CrashScriptStackWriter = void (*)(CCrashWriter& out);
// The name of the byte code that is running, or null when none runs.
using CrashRunningCodeQuery = const char* (*)();
void Crash_SetScriptHooks(CrashScriptStackWriter stackWriter, CrashRunningCodeQuery runningCode);

// Joins the report folder and the identifier into "<folder>/<id>.dmp" (a trailing '/' or '\'
// of the folder is kept as the one separator); an empty folder means the current directory.
// False when it does not fit.
bool Crash_MakeDumpPath(const char* folder, const char* id, char* out, size_t outSize);

// Writes a crash report with a new unique name; `info` is null outside a crash.
void CreateMiniDump(const CrashInfo* info);
// Prints what is known of the crash, writes the report when crash handling is on and ends
// the process with code 1.
[[noreturn]] void UnhandledExceptionFilter_Runner(const CrashInfo* info);
// Prints "Error type <kind> at <text> line <line> in <where>" and ends the process with code 1.
[[noreturn]] void Runtime_FatalHandler(int kind, const char* text, int line, const char* where);
