#pragma once
// Named recursive mutexes: the runner's only lock type. The name is a label at the
// call site ("g_pBufferMutex", "DsMutex", ...) and is not stored.

struct Mutex;

void Mutex_Create(Mutex** out, const char* name);
bool Mutex_Init(Mutex** out, const char* name);
void Mutex_Destroy(Mutex* m);
bool Mutex_Lock(Mutex* m);
void Mutex_Unlock(Mutex* m);

// Scoped lock over a handle that may be null (then nothing is taken), so that an
// exception passing through releases the lock.
class MutexLock {
 public:
  explicit MutexLock(Mutex* m) : m_(m) {
    if (m_) Mutex_Lock(m_);
  }
  ~MutexLock() { MutexLock_Release(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void MutexLock_Release() {
    if (m_) Mutex_Unlock(m_);
    m_ = nullptr;
  }

 private:
  Mutex* m_;
};
