#pragma once
// Host crash handling: fatal signals are caught on an alternate stack and handed to one
// callback. Everything here that a callback may use is async-signal-safe: no allocation,
// no stdio, no locks; only open/read/write/mkdir and friends.
#include <cstddef>
#include <cstdint>

// What the host knows about a fatal signal.
struct CrashInfo {
  int signal = 0;                       // SIGSEGV, SIGILL, SIGABRT, SIGBUS or SIGFPE
  int signalCode = 0;                   // si_code
  void* faultAddress = nullptr;         // si_addr: the bad address of a memory fault
  void* instructionAddress = nullptr;   // where the thread was stopped, when known
  bool stackOverflow = false;           // a memory fault just below the stack pointer
  int threadId = 0;
};

// Runs on the faulting thread's alternate stack with the fatal signals blocked. It must only
// use async-signal-safe calls and is expected to end the process; if it returns, the signal's
// default action ends it.
using CrashCallback = void (*)(const CrashInfo* info);

// Installs the handlers for SIGSEGV, SIGILL, SIGABRT, SIGBUS and SIGFPE and an alternate
// stack for the calling thread. Installing again only replaces the callback.
bool CrashHandler_Install(CrashCallback callback);
bool CrashHandler_IsInstalled();
// The alternate stack is per thread: a thread that must survive its own stack overflow long
// enough to report it calls this once after it starts, and the release before it ends.
bool CrashHandler_PrepareThread();
void CrashHandler_ReleaseThread();

// Short signal name ("SIGSEGV"), or "signal" for others.
const char* CrashHandler_SignalName(int signal);

// A new random identifier in the 8-4-4-4-12 form (version 4), lower-case, 0-terminated.
constexpr size_t kCrashUuidTextSize = 37;
void CrashHandler_MakeUuid(char (&text)[kCrashUuidTextSize]);

// Buffered formatted output to a file descriptor without allocation. Failed writes are
// remembered, the first error number is kept.
class CCrashWriter {
 public:
  explicit CCrashWriter(int fd) : m_fd(fd) {}
  ~CCrashWriter() { Flush(); }
  CCrashWriter(const CCrashWriter&) = delete;
  CCrashWriter& operator=(const CCrashWriter&) = delete;

  CCrashWriter& Text(const char* text);  // null writes "(null)"
  CCrashWriter& Bytes(const char* data, size_t length);
  CCrashWriter& Dec(long long value);
  CCrashWriter& Hex(uint64_t value, int minDigits);  // lower-case, no prefix
  CCrashWriter& Pointer(const void* p);               // "0x" and the hex digits
  bool Flush();
  bool Ok() const { return m_error == 0; }
  int Error() const { return m_error; }
  int Fd() const { return m_fd; }

 private:
  int m_fd;
  int m_error = 0;
  size_t m_length = 0;
  char m_buffer[256];
};

// Writes the native call stack of the calling thread, one frame a line, skipping the
// innermost `skip` frames. Returns the number of frames written.
int CrashHandler_WriteBacktrace(int fd, int skip);

// Writes the text crash report that stands in for a process dump: identifier, signal, fault
// and instruction addresses, process and thread, executable, call stack; with `full` also
// the process status and its memory map. `info` may be null (a report asked for outside a
// crash). Returns 0 on success or the first error number.
int CrashHandler_WriteReport(int fd, const char* id, const CrashInfo* info, bool full);

// Copies the path of an open file into `out` (through /proc), 0-terminated; false when it
// cannot be found or does not fit.
bool CrashHandler_FilePath(int fd, char* out, size_t outSize);
