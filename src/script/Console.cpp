/*
 * Formats log lines and hands each one to several sinks. The console objects and the C-style
 * functions all end in EmitLine, which holds one recursive lock while it serves standard output,
 * the debugger forward, the hook, stderr and a log file. A flag passed along picks which of the
 * two log files is used, and the loader's entry points first test whether they are switched on.
 * Paths and the mirror switch are guarded by that same lock, while the format flag and the
 * callbacks are atomics. TErrStreamConsole stands apart: it only collects text in a heap buffer.
 */
#include "script/Console.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "runtime/JobManager.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/RuntimeHooks.h"
#include "script/RuntimeError.h"

TConsole OutputConsole(false);
TConsole DiagnosticConsole(true);
TLoaderConsole LoaderConsole;

namespace {
constexpr size_t kLineBytes = 4096;
constexpr size_t kErrStreamBytes = 16384;
constexpr uint32_t kErrStreamInitial = 102400;

struct LogSettings {
  std::string outputPath;
  std::string debugOutputPath;
  bool mirror = false;
};

// Lines come from the main, worker and collector threads: one lock keeps each line whole
// on every sink and serialises the log-file appends.
std::recursive_mutex& ConsoleLock() {
  // Recursive because the forward and the hook run with the lock held: a callback that logs a line
  // itself would deadlock on a plain mutex.
  static std::recursive_mutex lock;
  return lock;
}
LogSettings& Settings() {
  static LogSettings settings;
  return settings;
}
std::atomic<bool> g_newerFormat{false};
std::atomic<ConsoleLogHookFn> g_logHook{nullptr};
std::atomic<ConsoleLogHookFn> g_debuggerForward{nullptr};

// Opening and closing for each line puts the text in the file before the next line starts and lets
// a changed path take effect at once. The mode creates a missing file but not a missing directory.
void AppendToFile(const std::string& path, const char* text) {
  if (path.empty()) return;
  FILE* f = std::fopen(path.c_str(), "a+");
  if (!f) return;  // skipped for this line
  std::fputs(text, f);
  std::fclose(f);
}

void PrintNormalised(const char* text) {
  for (const char* p = text; *p; ++p) {
    // Reading p[1] stays in bounds because at the last character it is the terminator. LF CR LF
    // prints two LFs: the first two characters form a pair and the last stands alone. A lone CR is
    // printed unchanged.
    if ((p[0] == '\r' && p[1] == '\n') || (p[0] == '\n' && p[1] == '\r')) {
      std::fputc('\n', stdout);
      ++p;
    } else {
      std::fputc(*p, stdout);
    }
  }
}

void EmitLine(bool debugLog, const char* format, va_list args) {
  if (!format) return;
  std::lock_guard<std::recursive_mutex> guard(ConsoleLock());
  const bool newer = g_newerFormat.load(std::memory_order_relaxed);
  va_list again;
  // vfprintf uses up args, so the second formatting pass needs its own copy.
  va_copy(again, args);
  // The older format prints here at full length, straight from the arguments. The newer one waits
  // until the line has been cut and normalises it below.
  if (!newer) std::vfprintf(stdout, format, args);
  char line[kLineBytes];
  // The cut applies to the forward, the hook, the mirror and the file in both formats: of 5000
  // characters they receive the first 4095.
  std::vsnprintf(line, sizeof line, format, again);
  va_end(again);
  // Callbacks come before the file write, so a line logged from inside one lands in the log file
  // ahead of the line that caused it.
  if (ConsoleLogHookFn forward = g_debuggerForward.load(std::memory_order_acquire)) forward(line);
  if (ConsoleLogHookFn hook = g_logHook.load(std::memory_order_acquire)) hook(line);
  const LogSettings& s = Settings();
  if (s.mirror) std::fputs(line, stderr);
  AppendToFile(debugLog ? s.debugOutputPath : s.outputPath, line);
  if (newer) PrintNormalised(line);
  std::fflush(stdout);
}

void FormatAndEmit(bool debugLog, const char* format, ...) __attribute__((format(printf, 2, 3)));
void FormatAndEmit(bool debugLog, const char* format, ...) {
  va_list args;
  va_start(args, format);
  EmitLine(debugLog, format, args);
  va_end(args);
}

// The hooks take plain function pointers, so these small functions stand between them and the
// console objects. The ones that print use Write, which keeps percent signs in finished text
// literal.
void ReportFromRuntime(const char* text) { ReportRuntimeErrorText(text); }
void DiagnosticSink(const char* text) { DiagnosticConsole.Write(text); }
void JobMessageSink(const char* text) { DiagnosticConsole.Write(text); }
void MemoryOutputSink(const char* text) { OutputConsole.Write(text); }
void MemoryDiagnosticSink(const char* text) { DiagnosticConsole.Write(text); }
}  // namespace

tagIConsole::~tagIConsole() = default;
bool tagIConsole::ReturnTrue() { return true; }

void TConsole::Output(const char* format, ...) {
  va_list args;
  va_start(args, format);
  EmitLine(m_debugLog, format, args);
  va_end(args);
}

void TConsole::Write(const char* text) {
  if (text) FormatAndEmit(m_debugLog, "%s", text);
}

void DummyConsole::Output(const char*, ...) {}

void TLoaderConsole::Output(const char* format, ...) {
  // Tested before any formatting, so a silent loader line costs one atomic load.
  if (!IsActive()) return;
  va_list args;
  va_start(args, format);
  EmitLine(true, format, args);
  va_end(args);
}

void TLoaderConsole::SetActive(bool active) { __atomic_store_n(&m_active, active, __ATOMIC_RELEASE); }
bool TLoaderConsole::IsActive() const { return __atomic_load_n(&m_active, __ATOMIC_ACQUIRE); }

TErrStreamConsole::TErrStreamConsole() : m_capacity(kErrStreamInitial) {
  // The buffer must hold a terminated string from the start, because Append measures it with
  // strlen.
  m_text = static_cast<char*>(KF_ALLOC(m_capacity));
  m_text[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() { MemFree(m_text); }

void TErrStreamConsole::Output(const char* format, ...) {
  if (!format) return;
  // Kept separate from the buffer in Append. With a shared one, Append would format the text onto
  // itself, which vsnprintf does not allow.
  static char shared[kErrStreamBytes];  // main thread only
  va_list args;
  va_start(args, format);
  std::vsnprintf(shared, sizeof shared, format, args);
  va_end(args);
  Append("%s", shared);
}

// The returned address holds only until a later call grows the buffer, since reallocation may move
// it. Text beyond 16383 characters is cut.
const char* TErrStreamConsole::Append(const char* format, ...) {
  static char shared[kErrStreamBytes];  // main thread only
  if (!format) return m_text + std::strlen(m_text);
  va_list args;
  va_start(args, format);
  std::vsnprintf(shared, sizeof shared, format, args);
  va_end(args);
  const size_t used = std::strlen(m_text);
  const size_t added = std::strlen(shared);
  // With 96006 characters used and 16001 to add, 112009 exceeds 102400, so the capacity becomes
  // 102400 + 16001 + 1024 = 119425. Growing by more than the added length always leaves room for
  // the terminator.
  if (used + added + 2 >= m_capacity) {
    m_capacity += static_cast<uint32_t>(added + 1024);
    m_text = static_cast<char*>(KF_REALLOC(m_text, m_capacity));
  }
  std::memcpy(m_text + used, shared, added + 1);
  return m_text + used;
}

void OutputConsole_Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  EmitLine(false, format, args);
  va_end(args);
}

void DiagnosticConsole_Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  EmitLine(true, format, args);
  va_end(args);
}

void LoaderConsole_Printf(const char* format, ...) {
  if (!LoaderConsole.IsActive()) return;
  va_list args;
  va_start(args, format);
  EmitLine(true, format, args);
  va_end(args);
}

void OutputConsole_Write(const char* text) { OutputConsole.Write(text); }
void DiagnosticConsole_Write(const char* text) { DiagnosticConsole.Write(text); }

void Console_SetOutputLog(const char* path) {
  std::lock_guard<std::recursive_mutex> guard(ConsoleLock());
  Settings().outputPath = path ? path : "";
}

void Console_SetDebugOutputLog(const char* path) {
  {
    std::lock_guard<std::recursive_mutex> guard(ConsoleLock());
    Settings().debugOutputPath = path ? path : "";
  }
  // Switched on after the path is stored, so a loader line that gets through finds its log file
  // already set.
  LoaderConsole.SetActive(path && *path);
}

void Console_SetDebugStringMirror(bool on) {
  std::lock_guard<std::recursive_mutex> guard(ConsoleLock());
  Settings().mirror = on;
}

void Console_SetNewerDataFormat(bool on) { g_newerFormat.store(on, std::memory_order_relaxed); }
bool Console_GetNewerDataFormat() { return g_newerFormat.load(std::memory_order_relaxed); }
void Console_SetLogHook(ConsoleLogHookFn hook) { g_logHook.store(hook, std::memory_order_release); }
void Console_SetDebuggerForward(ConsoleLogHookFn append) { g_debuggerForward.store(append, std::memory_order_release); }

void Console_InstallHooks() {
  Runtime_SetErrorReporter(ReportFromRuntime);
  Runtime_SetDiagnosticOutput(DiagnosticSink);
  JobManager_SetMessageHook(JobMessageSink);
  MemoryManager_SetConsoles(MemoryOutputSink, MemoryDiagnosticSink);
}
