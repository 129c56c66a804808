/*
 * Wraps POSIX threads around a ThreadRecord that the caller owns. Thread_Start fills the record
 * and passes it to ThreadEntry, which sets the new thread's priority, runs the function and then
 * clears `running`. The record has to outlive the thread, because ThreadEntry writes to it last;
 * Thread_Join marks the point after which it may go. The sleep, slot and CPU-count helpers keep no
 * state in the record.
 */
#include "os/Thread.h"

#include <sched.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {
thread_local bool t_isMainThread = false;

// The kinds are levels inside the normal scheduling class, so they map to the thread's
// nice value; raising it needs rights and then fails quietly, lowering always works.
void ApplyPriority(int priority) {
  int delta = 0;
  switch (priority) {
    case kThreadPriorityBelowNormal: delta = 2; break;
    case kThreadPriorityNormal: delta = 0; break;
    case kThreadPriorityTimeCritical: delta = -10; break;
    default: return;  // unchanged
  }
  const id_t tid = static_cast<id_t>(gettid());
  // -1 is also a legal nice value, so errno, cleared first, tells a failure from a reading.
  errno = 0;
  const int base = getpriority(PRIO_PROCESS, 0);
  if (base == -1 && errno != 0) return;
  // The step is relative to the nice value the thread inherited: from 0, time-critical asks for
  // -10 and below-normal for 2.
  setpriority(PRIO_PROCESS, tid, base + delta);
}

void* ThreadEntry(void* arg) {
  ThreadRecord* thread = static_cast<ThreadRecord*>(arg);
  t_isMainThread = false;
  ApplyPriority(thread->priority);
  thread->function(thread);
  // Released after the function's writes, so a thread that reads false with acquire order also
  // sees its results.
  thread->running.store(false, std::memory_order_release);
  return nullptr;
}
}  // namespace

bool Thread_Start(ThreadRecord* thread, ThreadFunction function, void* data, const char* name, int priority) {
  thread->data = data;
  thread->function = function;
  thread->priority = priority;
  thread->lastError = 0;
  // Set before the thread exists; set afterwards, it could overwrite the false of a function that
  // had already finished.
  thread->running.store(true, std::memory_order_release);
  int rc = pthread_create(&thread->handle, nullptr, ThreadEntry, thread);
  if (rc != 0) {
    // pthread_create returns its error code and does not set errno.
    thread->lastError = rc;
    thread->running.store(false, std::memory_order_release);
    thread->started = false;
    return false;
  }
  thread->started = true;
  if (name) {
    // The system keeps 15 characters; the name only helps debuggers.
    char shortName[16];
    std::strncpy(shortName, name, sizeof shortName - 1);
    shortName[sizeof shortName - 1] = '\0';
    pthread_setname_np(thread->handle, shortName);
  }
  return true;
}

void Thread_Join(ThreadRecord* thread) {
  if (!thread->started) return;
  pthread_join(thread->handle, nullptr);
  thread->started = false;
}

void Thread_Sleep(int milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  timespec ts{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // nanosleep writes the time left back into `ts`, so a signal does not restart the full wait.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool Tls_Alloc(TlsSlot* slot) { return pthread_key_create(slot, nullptr) == 0; }
void Tls_Set(TlsSlot slot, void* value) { pthread_setspecific(slot, value); }
void* Tls_Get(TlsSlot slot) { return pthread_getspecific(slot); }

void Thread_MarkMainThread() { t_isMainThread = true; }
bool Thread_IsMainThread() { return t_isMainThread; }

int Thread_HardwareThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}
