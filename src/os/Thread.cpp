#include "os/Thread.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sched.h>

namespace {
thread_local bool t_isMainThread = false;


void* ThreadEntry(void* arg) {
  ThreadRecord* thread = static_cast<ThreadRecord*>(arg);
  t_isMainThread = false;
  thread->function(thread);
  thread->running.store(false, std::memory_order_release);
  return nullptr;
}

void ApplyPriority(pthread_t handle, int priority) {
  // Linux only lets privileged processes raise priorities; lowering is allowed.
  sched_param param{};
  switch (priority) {
    case kThreadPriorityBelowNormal:
    case kThreadPriorityNormal:
      pthread_setschedparam(handle, SCHED_OTHER, &param);
      break;
    case kThreadPriorityTimeCritical:
      param.sched_priority = sched_get_priority_max(SCHED_FIFO);
      pthread_setschedparam(handle, SCHED_FIFO, &param);  // fails quietly without rights
      break;
    default:
      break;
  }
}
}  // namespace

bool Thread_Start(ThreadRecord* thread, ThreadFunction function, void* data, const char* name, int priority) {
  thread->data = data;
  thread->function = function;
  thread->running.store(true, std::memory_order_release);
  int rc = pthread_create(&thread->handle, nullptr, ThreadEntry, thread);
  if (rc != 0) {
    thread->lastError = rc;
    thread->running.store(false);
    thread->started = false;
    return false;
  }
  thread->started = true;
  if (name) {
    char shortName[16];
    std::strncpy(shortName, name, sizeof shortName - 1);
    shortName[sizeof shortName - 1] = '\0';
    pthread_setname_np(thread->handle, shortName);
  }
  ApplyPriority(thread->handle, priority);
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
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool Tls_Alloc(TlsSlot* slot) { return pthread_key_create(slot, nullptr) == 0; }
void Tls_Set(TlsSlot slot, void* value) { pthread_setspecific(slot, value); }
void* Tls_Get(TlsSlot slot) { return pthread_getspecific(slot); }

void Thread_MarkMainThread() { t_isMainThread = true; }
bool Thread_IsMainThread() { return t_isMainThread; }
