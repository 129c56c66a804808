/*
 * Turns a fatal signal into a call of an installed callback, then lets the signal's default action
 * end the process, and offers functions for writing a report on the way. CrashHandler_Install
 * covers the process and its calling thread; other threads prepare and release their own signal
 * stack, because that stack belongs to one thread. The handler lets one thread claim the crash,
 * fills a CrashInfo from the signal context and passes it on. Report text goes through
 * CCrashWriter's fixed buffer straight to a file descriptor, since heap and stdio may be unusable
 * after a crash.
 */
#include "os/CrashHandler.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace {
constexpr int kFatalSignals[] = {SIGSEGV, SIGILL, SIGABRT, SIGBUS, SIGFPE};
// Room for the callback's report writing and the unwinder, also in instrumented builds.
constexpr size_t kAltStackSize = 256 * 1024;
// A fault this close to the stack pointer is taken for a stack overflow.
constexpr uintptr_t kOverflowWindow = 64 * 1024;
// Call stacks deeper than this are cut off at the outer end, as backtrace starts with the
// innermost frame.
constexpr int kMaxFrames = 64;

std::atomic<CrashCallback> g_callback{nullptr};
std::atomic<bool> g_installed{false};
// The first thread to crash owns the report; any other one waits for the process to end.
std::atomic<int> g_crashingThread{0};

// Start of the whole mapping, guard page included, and not the address given to sigaltstack. It is
// null while this thread has no mapping made here, which tells CrashHandler_ReleaseThread to leave
// a foreign stack alone.
thread_local void* t_altStack = nullptr;
thread_local size_t t_altStackMapped = 0;

void* ContextInstruction(const void* context) {
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
  if (!uc) return nullptr;
#if defined(__x86_64__)
  return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<void*>(uc->uc_mcontext.pc);
#else
  return nullptr;
#endif
}

// Returns 0 without a context or on another architecture, and OnFatalSignal then skips its stack
// overflow test.
uintptr_t ContextStackPointer(const void* context) {
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
  if (!uc) return 0;
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.sp);
#else
  return 0;
#endif
}

void OnFatalSignal(int signal, siginfo_t* si, void* context) {
  const int saved = errno;
  const int tid = static_cast<int>(gettid());
  int expected = 0;
  // A failed exchange puts the owner's id into expected. If that is this very thread, the handler
  // was entered again from its own report and must go on; waiting would block the process on
  // itself. The id is not cleared afterwards, as the process is about to end.
  if (!g_crashingThread.compare_exchange_strong(expected, tid) && expected != tid) {
    // Another thread is already reporting and will end the process.
    for (;;) pause();
  }
  CrashInfo info;
  info.signal = signal;
  info.signalCode = si ? si->si_code : 0;
  info.faultAddress = si ? si->si_addr : nullptr;
  info.instructionAddress = ContextInstruction(context);
  info.threadId = tid;
  const uintptr_t sp = ContextStackPointer(context);
  const uintptr_t fault = reinterpret_cast<uintptr_t>(info.faultAddress);
  // A null fault address is left out, so a null dereference is not measured against the stack.
  // With the stack pointer at 0x20000 and a fault at 0x1fff8 the distance is 8, which counts as an
  // overflow; the window works in both directions.
  if (signal == SIGSEGV && sp != 0 && fault != 0) {
    const uintptr_t distance = fault > sp ? fault - sp : sp - fault;
    info.stackOverflow = distance <= kOverflowWindow;
  }
  if (CrashCallback callback = g_callback.load(std::memory_order_acquire)) callback(&info);

  // The callback came back: let the signal's default action end the process. A fault
  // repeats when the instruction runs again; a sent signal is raised once more and arrives
  // when this handler returns.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signal, &dfl, nullptr);
  // Codes of zero or below mark signals sent by a process, such as the one from abort, and
  // returning would not bring those back. The signal is blocked while the handler runs, so the
  // raised one stays pending until the return.
  if (!si || si->si_code <= 0) raise(signal);
  errno = saved;
}

// Without a separate stack, a handler for a stack overflow would have no room to run. A thread
// that already has a large enough one keeps it, so repeated calls map nothing new.
bool SetAltStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
      current.ss_size >= kAltStackSize) {
    return true;  // ours or someone's big enough
  }
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t mapped = kAltStackSize + page;
  void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return false;
  mprotect(base, page, PROT_NONE);  // guard page: an overflow of the handler itself faults
  stack_t ss{};
  // Stacks grow downwards on the supported processors, so the guard page lies at the low end and
  // the usable part begins one page above it.
  ss.ss_sp = static_cast<char*>(base) + page;
  ss.ss_size = kAltStackSize;
  ss.ss_flags = 0;
  if (sigaltstack(&ss, nullptr) != 0) {
    munmap(base, mapped);
    return false;
  }
  // The old mapping goes only after the kernel has accepted the new one, so a signal does not land
  // on unmapped memory in between.
  if (t_altStack) munmap(t_altStack, t_altStackMapped);
  t_altStack = base;
  t_altStackMapped = mapped;
  return true;
}

size_t TextLength(const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Copies a file (from /proc) into the writer; false when it cannot be opened.
bool CopyFile(CCrashWriter& out, const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1024];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.Bytes(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

// Advances the caller's state as it goes, so two calls in a row yield different values from one
// seed.
uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
}  // namespace

// The callback is stored before the handlers are registered, so a crash right after registration
// finds it. With a null callback, the handler goes straight to the default action.
bool CrashHandler_Install(CrashCallback callback) {
  g_callback.store(callback, std::memory_order_release);
  // The first call of backtrace loads the unwinder, which allocates: do it now, not in a crash.
  void* warm[2];
  backtrace(warm, 2);
  if (!SetAltStack()) return false;
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  // SA_ONSTACK moves the handler to the alternate stack, and SA_SIGINFO supplies the fault address
  // and context it reads.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // All the fatal signals are blocked while the handler runs, so a second one does not interrupt a
  // report halfway.
  for (int s : kFatalSignals) sigaddset(&action.sa_mask, s);
  bool ok = true;
  // The call stands to the left of the && so that all signals are registered even after one has
  // failed. The result is true only if each call succeeded.
  for (int s : kFatalSignals) ok = sigaction(s, &action, nullptr) == 0 && ok;
  g_installed.store(ok, std::memory_order_release);
  return ok;
}

bool CrashHandler_IsInstalled() { return g_installed.load(std::memory_order_acquire); }

bool CrashHandler_PrepareThread() { return SetAltStack(); }

void CrashHandler_ReleaseThread() {
  if (!t_altStack) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  // Switched off before the memory is unmapped; in the other order a signal could arrive on a
  // stack that no longer exists.
  sigaltstack(&off, nullptr);
  munmap(t_altStack, t_altStackMapped);
  t_altStack = nullptr;
  t_altStackMapped = 0;
}

const char* CrashHandler_SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    default: return "signal";
  }
}

// Writes 36 characters and the terminator, so the array needs room for 37.
void CrashHandler_MakeUuid(char (&text)[kCrashUuidTextSize]) {
  unsigned char bytes[16];
  size_t got = 0;
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    while (got < sizeof bytes) {
      const ssize_t n = read(fd, bytes + got, sizeof bytes - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    close(fd);
  }
  if (got < sizeof bytes) {
    // No random source: time, process and a counter still make the name unique here.
    static std::atomic<uint64_t> counter{0};
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t state = static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
    state ^= static_cast<uint64_t>(getpid()) << 32;
    state ^= counter.fetch_add(1) * 0xD1B54A32D192ED03ull;
    const uint64_t a = SplitMix(state), b = SplitMix(state);
    std::memcpy(bytes, &a, 8);
    std::memcpy(bytes + 8, &b, 8);
  }
  // Sets the version 4 and variant bits of a random UUID, for either source of the bytes. A byte 6
  // of 0xAB becomes 0x4B, and a byte 8 of 0xFF becomes 0xBF.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static const char kDigits[] = "0123456789abcdef";
  size_t pos = 0;
  for (size_t i = 0; i < sizeof bytes; ++i) {
    // Dashes in front of bytes 4, 6, 8 and 10 give the usual groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text[pos++] = '-';
    text[pos++] = kDigits[bytes[i] >> 4];
    text[pos++] = kDigits[bytes[i] & 0xF];
  }
  text[pos] = '\0';
}

// Input longer than the buffer is passed through in pieces. If a flush fails, the rest of this
// input is dropped, and the reason stays readable through Error().
CCrashWriter& CCrashWriter::Bytes(const char* data, size_t length) {
  while (length > 0) {
    if (m_length == sizeof m_buffer && !Flush()) return *this;
    size_t n = sizeof m_buffer - m_length;
    if (n > length) n = length;
    std::memcpy(m_buffer + m_length, data, n);
    m_length += n;
    data += n;
    length -= n;
  }
  return *this;
}

CCrashWriter& CCrashWriter::Text(const char* text) {
  if (!text) text = "(null)";
  return Bytes(text, TextLength(text));
}

CCrashWriter& CCrashWriter::Dec(long long value) {
  char digits[24];
  int n = 0;
  // Work on the negative side so that the smallest value needs no special case.
  long long v = value < 0 ? value : -value;
  do {
    digits[n++] = static_cast<char>('0' - v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) digits[n++] = '-';
  char text[24];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  return Bytes(text, static_cast<size_t>(n));
}

CCrashWriter& CCrashWriter::Hex(uint64_t value, int minDigits) {
  static const char kDigits[] = "0123456789abcdef";
  char text[16];
  int n = 0;
  for (int shift = 60; shift >= 0; shift -= 4) {
    const int digit = static_cast<int>((value >> shift) & 0xF);
    // Skips leading zeros down to minDigits places. 0x1f with a minimum of 4 gives 001f, and 0
    // with a minimum of 1 gives a single 0.
    if (n == 0 && digit == 0 && shift / 4 >= minDigits) continue;
    text[n++] = kDigits[digit];
  }
  return Bytes(text, static_cast<size_t>(n));
}

CCrashWriter& CCrashWriter::Pointer(const void* p) {
  Text("0x");
  return Hex(reinterpret_cast<uintptr_t>(p), 1);
}

// Repeats after partial writes and interruptions. The first error is kept, and the buffer is
// emptied even on failure, so later text is tried afresh instead of blocking on bytes that cannot
// be written.
bool CCrashWriter::Flush() {
  size_t done = 0;
  while (done < m_length) {
    const ssize_t n = write(m_fd, m_buffer + done, m_length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (m_error == 0) m_error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  const bool all = done == m_length;
  m_length = 0;
  return all;
}

int CrashHandler_WriteBacktrace(int fd, int skip) {
  void* frames[kMaxFrames];
  int count = backtrace(frames, kMaxFrames);
  // The caller counts its own frames and this one is added here. With 20 frames and a skip of 1,
  // two are left out and 18 are written. backtrace_symbols_fd is used because it does not
  // allocate.
  ++skip;  // this function
  if (skip >= count) return 0;
  backtrace_symbols_fd(frames + skip, count - skip, fd);
  return count - skip;
}

// Returns 0 or the first write error of its own text. Failures while writing the call stack are
// not part of that value. A null info means that a report was asked for without a crash.
int CrashHandler_WriteReport(int fd, const char* id, const CrashInfo* info, bool full) {
  int error = 0;
  {
    CCrashWriter out(fd);
    out.Text("Crash report\nid: ").Text(id).Text("\n");
    if (info) {
      out.Text("signal: ").Dec(info->signal).Text(" ").Text(CrashHandler_SignalName(info->signal));
      if (info->stackOverflow) out.Text(" (stack overflow)");
      out.Text("\nsignal code: ").Dec(info->signalCode);
      out.Text("\nfault address: ").Pointer(info->faultAddress);
      out.Text("\ninstruction address: ").Pointer(info->instructionAddress);
      out.Text("\nthread: ").Dec(info->threadId).Text("\n");
    } else {
      out.Text("signal: none (report requested)\nthread: ").Dec(static_cast<long long>(gettid())).Text("\n");
    }
    out.Text("process: ").Dec(static_cast<long long>(getpid())).Text("\n");
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    out.Text("time: ").Dec(static_cast<long long>(now.tv_sec)).Text("\n");
    char exe[1024];
    // readlink adds no terminator, so one byte is held back for it. On failure the name becomes an
    // empty string.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = '\0';
    out.Text("executable: ").Text(exe).Text("\n");
    out.Text("dump: ").Text(full ? "full" : "normal").Text("\n");
    out.Text("call stack:\n");
    // The call stack is written directly to the descriptor, so buffered text must go out first or
    // it would appear after the frames.
    out.Flush();
    error = out.Error();
  }
  CrashHandler_WriteBacktrace(fd, 1);
  if (full) {
    CCrashWriter out(fd);
    out.Text("process status:\n");
    if (!CopyFile(out, "/proc/self/status")) out.Text("(not available)\n");
    out.Text("memory map:\n");
    if (!CopyFile(out, "/proc/self/maps")) out.Text("(not available)\n");
    out.Flush();
    if (error == 0) error = out.Error();
  }
  return error;
}

// Asks the kernel, through the descriptor's link in /proc, which file it belongs to. A negative
// descriptor becomes a large unsigned number that names no link, so the lookup fails.
bool CrashHandler_FilePath(int fd, char* out, size_t outSize) {
  if (!out || outSize == 0) return false;
  char link[64];
  {
    // "/proc/self/fd/" and the number, written by hand: no stdio here.
    const char prefix[] = "/proc/self/fd/";
    size_t pos = sizeof prefix - 1;
    std::memcpy(link, prefix, pos);
    char digits[16];
    int n = 0;
    unsigned v = static_cast<unsigned>(fd);
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) link[pos++] = digits[--n];
    link[pos] = '\0';
  }
  const ssize_t n = readlink(link, out, outSize);
  // A result that fills the whole buffer may be cut short and leaves no room for the terminator,
  // so it counts as failure. A path of 8 characters needs an outSize of at least 9.
  if (n <= 0 || static_cast<size_t>(n) >= outSize) {
    out[0] = '\0';
    return false;
  }
  out[n] = '\0';
  return true;
}
