#include "os/Mutex.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
// A byte per thread whose address names the thread: no call to ask who holds a lock.
thread_local char t_self;
}  // namespace

// Allocated from the C heap: the memory manager itself takes these locks. Most are taken for
// a few instructions with nobody waiting, so the free lock is had with one atomic step and no
// library call; a waiter sleeps on the state word.
struct Mutex {
  std::atomic<uint32_t> state{0};  // 0 free, 1 held, 2 held with a waiter asleep
  std::atomic<const void*> owner{nullptr};
  uint32_t depth = 0;  // the owner's own count
};

namespace {
void LockContended(Mutex* m) {
  for (int spins = 0; spins < 64; ++spins) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    uint32_t expected = 0;
    if (m->state.load(std::memory_order_relaxed) == 0 &&
        m->state.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
      return;
  }
  // Marked as waited for, so that the holder's unlock wakes a sleeper.
  while (m->state.exchange(2, std::memory_order_acquire) != 0) m->state.wait(2, std::memory_order_relaxed);
}
}  // namespace

bool Mutex_Init(Mutex** out, const char* /*name*/) {
  void* mem = std::malloc(sizeof(Mutex));
  if (!mem) {
    *out = nullptr;
    return false;
  }
  *out = new (mem) Mutex();
  return true;
}

void Mutex_Create(Mutex** out, const char* name) { Mutex_Init(out, name); }

void Mutex_Destroy(Mutex* m) {
  if (!m) return;
  m->~Mutex();
  std::free(m);
}

bool Mutex_Lock(Mutex* m) {
  const void* self = &t_self;
  // Only this thread stores its own address here, so a match means it holds the lock.
  if (m->owner.load(std::memory_order_relaxed) == self) {
    ++m->depth;
    return true;
  }
  uint32_t expected = 0;
  if (!m->state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
    LockContended(m);
  m->owner.store(self, std::memory_order_relaxed);
  m->depth = 1;
  return true;
}

void Mutex_Unlock(Mutex* m) {
  if (--m->depth) return;
  m->owner.store(nullptr, std::memory_order_relaxed);
  if (m->state.exchange(0, std::memory_order_release) == 2) m->state.notify_one();
}
