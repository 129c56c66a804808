/*
 * Keeps the crash settings and turns a fatal signal into console output, a report file and exit
 * code 1. The setters fill atomics and fixed buffers while the runner starts;
 * Crash_InstallHandlers then registers UnhandledExceptionFilter_Runner. On a crash the filter
 * prints the script state through the hooks, writes the native backtrace to standard error and
 * calls CreateMiniDump, which picks the folder, builds the path and hands the open descriptor to
 * CrashHandler_WriteReport. Runtime_FatalHandler is a separate way out that writes no report.
 */
#include "runner/Crash.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/CrashHandler.h"

namespace {
// Counts the terminator, so the longest text kept is 4095 bytes.
constexpr size_t kPathSize = 4096;

std::atomic<bool> g_miniDump{false};
std::atomic<bool> g_fullMiniDump{false};
std::atomic<bool> g_headlessReport{false};
// Plain buffers: the crash path reads them without locks, so they are only written on the
// main thread while the runner starts.
char g_miniDumpDir[kPathSize] = {};
char g_saveAreaPrefix[kPathSize] = {};

std::atomic<CrashScriptStackWriter> g_stackWriter{nullptr};
std::atomic<CrashRunningCodeQuery> g_runningCode{nullptr};

// Text that is too long clears the buffer instead of being cut, because a cut path would name a
// different folder.
bool StoreText(char (&buffer)[kPathSize], const char* text) {
  if (!text || !*text) {
    buffer[0] = '\0';
    return true;
  }
  const size_t n = std::strlen(text);
  if (n >= kPathSize) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, text, n + 1);
  return true;
}

const char* ReportFolder() { return g_miniDumpDir[0] ? g_miniDumpDir : g_saveAreaPrefix; }

// Creates the report folder itself (one level); an existing folder is fine, anything else
// shows when the file cannot be created.
void MakeFolder(const char* folder) {
  if (!folder[0]) return;
  mkdir(folder, 0755);
}
}  // namespace

// The save-area prefix and the script hooks keep their values across a reset.
void Crash_ResetSettings() {
  g_miniDump.store(false);
  g_fullMiniDump.store(false);
  g_headlessReport.store(false);
  g_miniDumpDir[0] = '\0';
}

// A plain request leaves the full flag alone, so the order of the two options does not matter.
void Crash_SetMiniDump(bool full) {
  g_miniDump.store(true);
  if (full) g_fullMiniDump.store(true);
}

bool Crash_SetMiniDumpDir(const char* folder) { return StoreText(g_miniDumpDir, folder); }

// Passing false clears the headless flag but leaves crash handling on if it was on before.
void Crash_SetHeadless(bool headless) {
  g_headlessReport.store(headless);
  if (headless) g_miniDump.store(true);
}

bool Crash_SetSaveAreaPrefix(const char* prefix) { return StoreText(g_saveAreaPrefix, prefix); }

CrashSettings Crash_GetSettings() {
  CrashSettings s;
  s.miniDump = g_miniDump.load();
  s.fullMiniDump = g_fullMiniDump.load();
  s.headless = g_headlessReport.load();
  // Points into the module's buffer, so the text changes with the next Crash_SetMiniDumpDir or
  // reset.
  s.miniDumpDir = g_miniDumpDir[0] ? g_miniDumpDir : nullptr;
  return s;
}

bool Crash_InstallHandlers() {
  if (!g_miniDump.load() && !g_headlessReport.load()) return false;
  return CrashHandler_Install(UnhandledExceptionFilter_Runner);
}

void Crash_SetScriptHooks(CrashScriptStackWriter stackWriter, CrashRunningCodeQuery runningCode) {
  g_stackWriter.store(stackWriter);
  g_runningCode.store(runningCode);
}

bool Crash_MakeDumpPath(const char* folder, const char* id, char* out, size_t outSize) {
  if (!out || outSize == 0) return false;
  out[0] = '\0';
  if (!folder) folder = "";
  if (!id) return false;
  size_t folderLength = 0;
  while (folder[folderLength]) ++folderLength;
  size_t idLength = 0;
  while (id[idLength]) ++idLength;
  const bool hasSeparator = folderLength > 0 && (folder[folderLength - 1] == '/' || folder[folderLength - 1] == '\\');
  const size_t separator = folderLength > 0 && !hasSeparator ? 1 : 0;
  const char suffix[] = ".dmp";
  // "/tmp/d" with "id" gives 6 + 1 + 2 + 4 = 13, which needs a buffer of 14 for the terminator.
  const size_t total = folderLength + separator + idLength + sizeof suffix - 1;
  if (total >= outSize) return false;
  std::memcpy(out, folder, folderLength);
  size_t pos = folderLength;
  // A Windows-style trailing separator would be part of the file name here.
  if (hasSeparator) out[pos - 1] = '/';
  if (separator) out[pos++] = '/';
  std::memcpy(out + pos, id, idLength);
  pos += idLength;
  std::memcpy(out + pos, suffix, sizeof suffix);
  return true;
}

void CreateMiniDump(const CrashInfo* info) {
  char id[kCrashUuidTextSize];
  CrashHandler_MakeUuid(id);
  {
    CCrashWriter out(STDOUT_FILENO);
    out.Text("CreateMiniDump called...\n").Text("minidump - ").Text(id).Text("\n");
  }
  const char* folder = ReportFolder();
  // The longest case fits: 4095 for the folder, 1 separator, 36 for the identifier, 4 for ".dmp"
  // and the terminator make 4137 of 4160 bytes.
  char path[kPathSize + 64];
  if (!Crash_MakeDumpPath(folder, id, path, sizeof path)) {
    CCrashWriter out(STDOUT_FILENO);
    out.Text("CreateFile ").Text(folder).Text("/").Text(id).Text(".dmp failed. Error: ").Dec(ENAMETOOLONG).Text(" \n");
    return;
  }
  MakeFolder(folder);
  const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Saved first, since the writes that print the message can change errno.
    const int error = errno;
    CCrashWriter out(STDOUT_FILENO);
    out.Text("CreateFile ").Text(path).Text(" failed. Error: ").Dec(error).Text(" \n");
    return;
  }
  const int error = CrashHandler_WriteReport(fd, id, info, g_fullMiniDump.load());
  char finalPath[sizeof path];
  if (!CrashHandler_FilePath(fd, finalPath, sizeof finalPath)) std::memcpy(finalPath, path, sizeof path);
  CCrashWriter out(STDOUT_FILENO);
  if (error == 0) {
    out.Text("Minidump created.\n");
  } else {
    out.Text("MiniDumpWriteDump failed. Error: ").Dec(error).Text(" \n");
  }
  out.Text("Minidump filepath is ").Text(finalPath).Text(".\n");
  out.Flush();
  close(fd);
}

void UnhandledExceptionFilter_Runner(const CrashInfo* info) {
  {
    // The writer sits in its own block because _exit runs no destructors, and so its text precedes
    // the backtrace and the report.
    CCrashWriter out(STDOUT_FILENO);
    out.Text("\n").Text("Exception detected during headless!\n").Text("KFL stack frame is!\n");
    if (CrashScriptStackWriter writeStack = g_stackWriter.load()) writeStack(out);
    if (CrashRunningCodeQuery runningCode = g_runningCode.load()) {
      if (const char* name = runningCode()) out.Text("Failing function is\n").Text(name).Text("\n");
    }
  }
  {
    CCrashWriter err(STDERR_FILENO);
    err.Text("Call stack:\n");
  }
  CrashHandler_WriteBacktrace(STDERR_FILENO, 1);
  // Checked again at crash time, as the setting may have changed since the handlers were
  // installed.
  if (g_miniDump.load()) CreateMiniDump(info);
  {
    // The error reporter formats and may throw; neither is possible here, so the line goes
    // out the way the reporter shows it.
    CCrashWriter out(STDOUT_FILENO);
    // SIGSEGV, 11, prints as 0000000b; without crash data the code is 00000000.
    out.Text("ERROR!!! :: Exception happened code=").Hex(info ? static_cast<unsigned>(info->signal) : 0u, 8);
    out.Text(" address=").Pointer(info ? info->instructionAddress : nullptr).Text("\n");
  }
  _exit(1);
}

void Runtime_FatalHandler(int kind, const char* text, int line, const char* where) {
  // _exit does not flush stdio, so text still buffered would be lost without this.
  std::fflush(stdout);
  {
    CCrashWriter out(STDOUT_FILENO);
    out.Text("Error type ").Dec(kind).Text(" at ").Text(text).Text(" line ").Dec(line).Text(" in ").Text(where);
  }
  _exit(1);
}
