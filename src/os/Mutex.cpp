#include "os/Mutex.h"

#include <cstdlib>
#include <mutex>
#include <new>

// Allocated from the C heap: the memory manager itself takes these locks.
struct Mutex {
  std::recursive_mutex m;
};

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
  m->m.lock();
  return true;
}

void Mutex_Unlock(Mutex* m) { m->m.unlock(); }
