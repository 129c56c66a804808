#pragma once
// Threads with names, thread-local slots and the main-thread marker.
#include <atomic>
#include <cstdint>
#include <pthread.h>

struct ThreadRecord;
using ThreadFunction = void (*)(ThreadRecord* thread);

struct ThreadRecord {
  pthread_t handle{};
  int lastError = 0;
  std::atomic<bool> running{false};
  void* data = nullptr;
  ThreadFunction function = nullptr;
  int priority = 1;
  bool started = false;
};

enum ThreadPriority { kThreadPriorityBelowNormal = 0, kThreadPriorityNormal = 1, kThreadPriorityTimeCritical = 2 };

// Starts `function(thread)` on a new thread named `name` (cut to what the system allows).
bool Thread_Start(ThreadRecord* thread, ThreadFunction function, void* data, const char* name, int priority);
// Waits without a time-out for the thread to end.
void Thread_Join(ThreadRecord* thread);
void Thread_Sleep(int milliseconds);
// The hardware threads this process may run on: its CPU affinity (what taskset or a container's
// CPU set leaves it), not every core of the machine.
int Thread_HardwareThreads();

using TlsSlot = pthread_key_t;
bool Tls_Alloc(TlsSlot* slot);
void Tls_Set(TlsSlot slot, void* value);
void* Tls_Get(TlsSlot slot);

// The main-thread marker: set once by game start-up on the main thread, clear on every
// thread started through Thread_Start.
void Thread_MarkMainThread();
bool Thread_IsMainThread();
