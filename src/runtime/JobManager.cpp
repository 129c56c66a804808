/*
 * Runs small jobs on worker threads or on a queue that the caller of RunMainQueue drains.
 * SubmitTask picks a queue, takes a reference on the task's token and pushes; RunOne takes the
 * first task whose dependency tokens are gone, runs it, then drops its token and frees it. The
 * workers share the token map, guarded by the manager's lock, while each queue has a lock of its
 * own. Locks nest from queue to manager, never the other way round. Init must come before
 * StartThreads, and all threads are joined before anything is freed.
 */
#include "runtime/JobManager.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "os/Mutex.h"
#include "os/Thread.h"
#include "runtime/containers/HashMap.h"
#include "runtime/memory/MemoryManager.h"

JobManager* g_pJobManager = nullptr;

namespace {

std::atomic<JobManagerMessageHook> g_messageHook{nullptr};
std::atomic<int64_t> g_nextTaskId{0};

constexpr uint32_t kInitialRingCapacity = 8;
constexpr int kMaxSampledWorkers = 8;
constexpr int32_t kStateBusy = 1;
constexpr int32_t kStateIdle = 2;

// Stands in for the runtime error reporter until it exists. Never throws: these
// messages come from worker threads and from under the manager's lock.
[[gnu::format(printf, 1, 2)]] void JobManager_Report(const char* format, ...) {
  // Longer messages are cut to 1023 characters and stay terminated.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Loaded once into a local, so a hook cleared by another thread between the test and the call
  // cannot turn into a null call.
  if (JobManagerMessageHook hook = g_messageHook.load(std::memory_order_acquire)) {
    hook(text);
  } else {
    std::fputs(text, stderr);
  }
}

int64_t NowMicroseconds() {
  using namespace std::chrono;
  // The steady clock never runs backwards, so budgets are unaffected by changes to the system
  // time.
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Allocated raw and freed without a destructor, so fields must stay plain data and SubmitTask must
// set each one. The task owns its `dependencies` array; `argument` is only passed on and is never
// freed here.
struct JobTask {
  int64_t id;
  JobFunction function;
  intptr_t unused;
  void* argument;
  int32_t token;
  int32_t* dependencies;
  int32_t dependencyCount;
};

void Task_Free(JobTask* task) {
  if (!task) return;
  MemFree(task->dependencies);
  MemFree(task);
}

// A worker's thread: the system thread plus the stop flag it polls under "TermMutex". An idle
// worker waits on `wake` (a push or the stop): a sleep of its own would wake it thousands of
// times a second, on cores the drawing's threads need.
struct JobThread {
  ThreadRecord record;
  Mutex* termMutex = nullptr;
  bool stop = false;
  std::mutex wakeMutex;
  std::condition_variable wake;

  // Taking and dropping the mutex before notifying closes a gap: a worker that has just found its
  // wait condition false still holds the mutex until it sleeps, so the notification cannot fall
  // between the check and the sleep.
  void Wake() {
    { std::lock_guard<std::mutex> l(wakeMutex); }
    wake.notify_all();
  }
};

}  // namespace

struct JobTokenMap {
  // Token number to holder count. An entry is present exactly while the token exists, and the
  // manager's lock guards the map.
  CHashMap<int32_t, int32_t> counts{128};
};

// The waiting tasks fill `queued` slots from `head`, wrapping at `capacity`. Ring, head, tail and
// capacity are touched under `lock`; `queued` is also written under it but is atomic, so that
// submitters and the worker loop can read it without locking. The task being run is no longer
// counted in it.
struct JobWorker {
  JobThread* thread = nullptr;
  JobTask** ring = nullptr;
  uint32_t head = 0;
  uint32_t tail = 0;
  std::atomic<uint32_t> queued{0};
  uint32_t capacity = 0;
  uint32_t peak = 0;
  int32_t index = -1;
  std::atomic<int32_t> state{kStateIdle};
  std::atomic<int64_t> currentTask{-1};
  Mutex* lock = nullptr;
  JobManager* owner = nullptr;

  bool Push(JobTask* task);
  bool RunOne();
  bool StopRequested();
  static void ThreadMain(ThreadRecord* record);
};

namespace {

JobWorker* Worker_Create(JobManager* owner, int32_t index, bool withThread) {
  void* mem = KF_ALLOC(sizeof(JobWorker));
  if (!mem) return nullptr;
  auto* worker = new (mem) JobWorker();
  worker->owner = owner;
  worker->index = index;
  Mutex_Create(&worker->lock, "JobWorker");
  // If this allocation fails the capacity stays 0, and the first Push tries again with a ring of
  // 2.
  worker->ring = static_cast<JobTask**>(KF_ALLOC(kInitialRingCapacity * sizeof(JobTask*)));
  worker->capacity = worker->ring ? kInitialRingCapacity : 0;
  if (withThread) {
    void* threadMem = KF_ALLOC(sizeof(JobThread));
    if (threadMem) {
      worker->thread = new (threadMem) JobThread();
      Mutex_Create(&worker->thread->termMutex, "TermMutex");
    }
  }
  return worker;
}

// The thread must have been joined.
void Worker_Destroy(JobWorker* worker) {
  if (!worker) return;
  for (uint32_t i = 0, n = worker->queued.load(); i < n; ++i) {
    // With head 6, capacity 8 and 3 tasks queued this frees slots 6, 7 and 0. An empty queue never
    // reaches the modulo, so a capacity of 0 does no harm.
    Task_Free(worker->ring[(worker->head + i) % worker->capacity]);
  }
  MemFree(worker->ring);
  if (worker->thread) {
    Mutex_Destroy(worker->thread->termMutex);
    worker->thread->~JobThread();
    MemFree(worker->thread);
  }
  Mutex_Destroy(worker->lock);
  worker->~JobWorker();
  MemFree(worker);
}

}  // namespace

bool JobWorker::Push(JobTask* task) {
  MutexLock l(lock);
  uint32_t count = queued.load(std::memory_order_relaxed);
  // One slot is always left free. A full ring would have tail equal to head, and the wrap test
  // below could not tell it from an unwrapped one. A ring of 8 therefore grows when the eighth
  // task arrives.
  if (capacity == 0 || count >= capacity - 1) {
    uint32_t oldCapacity = capacity;
    uint32_t newCapacity = oldCapacity ? oldCapacity * 2 : 2;
    auto* grown = static_cast<JobTask**>(KF_ALLOC(size_t{newCapacity} * sizeof(JobTask*)));
    // The old ring is untouched at this point, so a failed push loses nothing and the caller still
    // owns the task.
    if (!grown) return false;
    if (oldCapacity) std::memcpy(grown, ring, oldCapacity * sizeof(JobTask*));
    if (tail < head) {
      // Wrapped: the entries before the tail follow on past the old end.
      std::memcpy(grown + oldCapacity, grown, tail * sizeof(JobTask*));
      // Example: capacity 8, head 3, tail 2 holds slots 3 to 7, then 0 and 1. The last two are
      // copied to 8 and 9 and the tail becomes 10, so the tasks run on unbroken from 3 to 9.
      tail += oldCapacity;
    }
    MemFree(ring);
    ring = grown;
    capacity = newCapacity;
  }
  ring[tail] = task;
  tail = (tail + 1) % capacity;
  queued.store(count + 1, std::memory_order_release);
  peak = std::max(peak, count + 1);
  // Called with the queue's lock held. That cannot deadlock with the worker's wait, which reads
  // `queued` without taking this lock.
  if (thread) thread->Wake();
  return true;
}

bool JobWorker::RunOne() {
  // A cheap way out without the lock; the count is read again under it below.
  if (queued.load(std::memory_order_acquire) == 0) return false;
  JobTask* task = nullptr;
  {
    MutexLock l(lock);
    uint32_t count = queued.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t pos = (head + i) % capacity;
      JobTask* candidate = ring[pos];
      bool runnable = true;
      if (candidate->dependencyCount > 0) {
        // Held for the whole check of one task, because TokenExists does not lock by itself.
        MutexLock managerLock(owner->lock_);
        for (int32_t d = 0; d < candidate->dependencyCount && runnable; ++d) {
          runnable = !owner->TokenExists(candidate->dependencies[d]);
        }
      }
      if (!runnable) continue;
      // The task at the head fills the gap, so the head can move on by one. With A and B blocked
      // and C runnable, A, B, C becomes B, A: blocked tasks may change places among themselves.
      // When the head itself is runnable this line changes nothing.
      ring[pos] = ring[head];
      ring[head] = nullptr;
      task = candidate;
      head = (head + 1) % capacity;
      queued.store(count - 1, std::memory_order_release);
      break;
    }
  }
  if (!task) return false;

  // Released and freed even when the task throws, so its dependants are not held up.
  struct Finish {
    JobWorker* worker;
    JobTask* task;
    ~Finish() {
      // The token goes only after the function has returned or thrown, so a dependant cannot start
      // while a holder is still running.
      if (task->token != -1) worker->owner->ReleaseTaskToken(task->token);
      worker->currentTask.store(-1, std::memory_order_release);
      Task_Free(task);
    }
  } finish{this, task};
  currentTask.store(task->id, std::memory_order_release);
  // Runs with no lock held, so a task may submit further tasks or use tokens.
  task->function(task->argument);
  return true;
}

bool JobWorker::StopRequested() {
  MutexLock l(thread->termMutex);
  return thread->stop;
}

void JobWorker::ThreadMain(ThreadRecord* record) {
  // Must match the pointer that StartThreads passes to Thread_Start.
  auto* worker = static_cast<JobWorker*>(record->data);
  while (!worker->StopRequested()) {
    bool ran = false;
    if (worker->queued.load(std::memory_order_acquire) > 0) {
      worker->state.store(kStateBusy, std::memory_order_relaxed);
      ran = worker->RunOne();
    } else {
      worker->state.store(kStateIdle, std::memory_order_relaxed);
    }
    if (ran) continue;
    // Tasks waiting for others' tokens are looked at again soon; with none queued the worker
    // waits for a push.
    std::unique_lock<std::mutex> l(worker->thread->wakeMutex);
    // True here means that the queued tasks were blocked, or that one arrived just now. Releasing
    // a token wakes nobody, hence the retry after 250 microseconds; an empty queue waits up to 100
    // milliseconds.
    const bool waiting = worker->queued.load(std::memory_order_acquire) > 0;
    worker->thread->wake.wait_for(l, std::chrono::microseconds(waiting ? 250 : 100000), [&] {
      // A push ends only the wait on an empty queue. While blocked tasks are queued the count is
      // already above 0 and would end each wait at once, making the worker spin.
      return (!waiting && worker->queued.load(std::memory_order_acquire) > 0) || worker->StopRequested();
    });
  }
}

JobManagerMessageHook JobManager_SetMessageHook(JobManagerMessageHook hook) {
  // Returns the hook that was set before, so a caller can put it back.
  return g_messageHook.exchange(hook, std::memory_order_acq_rel);
}

int JobManager::WorkerCountFor(int hardwareThreads) { return std::max(1, hardwareThreads - 2); }

JobManager::~JobManager() {
  // A running task may still submit to another worker or release a token, so every thread has to
  // end before the first queue is freed.
  StopThreads();
  for (int i = 0; i < workerCount_; ++i) Worker_Destroy(workers_[i]);
  MemFree(workers_);
  Worker_Destroy(mainQueue_);
  if (tokens_) {
    tokens_->~JobTokenMap();
    MemFree(tokens_);
  }
  Mutex_Destroy(lock_);
}

void JobManager::Init(int workerCount) {
  // The lock doubles as the mark that Init has run; later calls do nothing.
  if (lock_) return;
  if (workerCount < 0) workerCount = WorkerCountFor(Thread_HardwareThreads());
  Mutex_Create(&lock_, "JobManager");
  void* mapMem = KF_ALLOC(sizeof(JobTokenMap));
  if (mapMem) {
    tokens_ = new (mapMem) JobTokenMap();
  }
  if (workerCount > 0) {
    workers_ = static_cast<JobWorker**>(KF_ALLOC(size_t(workerCount) * sizeof(JobWorker*)));
  }
  if (workers_) {
    for (int i = 0; i < workerCount; ++i) {
      JobWorker* worker = Worker_Create(this, i, true);
      if (!worker) break;
      // Counted one at a time, so after a failed allocation the list is shorter but holds no null
      // entries.
      workers_[workerCount_++] = worker;
    }
  }
  // Without a thread, Push has nobody to wake; its tasks run only inside RunMainQueue.
  mainQueue_ = Worker_Create(this, -1, false);
}

void JobManager::StartThreads() {
  for (int i = 0; i < workerCount_; ++i) {
    JobThread* thread = workers_[i]->thread;
    if (!thread || thread->record.started) continue;
    Thread_Start(&thread->record, &JobWorker::ThreadMain, workers_[i], "Job Worker Thread",
                 kThreadPriorityNormal);
  }
}

void JobManager::StopThreads() {
  for (int i = 0; i < workerCount_; ++i) {
    JobThread* thread = workers_[i]->thread;
    if (!thread) continue;
    {
      // Released before Wake. The worker takes the wake mutex first and this one inside it, so
      // holding both here in the opposite order could deadlock.
      MutexLock l(thread->termMutex);
      thread->stop = true;
    }
    thread->Wake();
    Thread_Join(&thread->record);
  }
}

int64_t JobManager::SubmitTask(JobFunction function, intptr_t unused, void* argument, int32_t token,
                               const int32_t* dependencies, int32_t dependencyCount, bool mainQueue) {
  if (!function || !mainQueue_) return -1;

  JobWorker* target = mainQueue_;
  if (workerCount_ > 0 && !mainQueue) {
    int samples = std::min(workerCount_, kMaxSampledWorkers);
    JobWorker* best = nullptr;
    uint32_t bestQueued = 0;
    for (int s = 0; s < samples; ++s) {
      // Up to 8 workers are looked at in order. With more, 8 random draws stand in for a full
      // scan, and the same worker may be drawn twice.
      JobWorker* worker = workerCount_ > kMaxSampledWorkers ? workers_[std::rand() % workerCount_] : workers_[s];
      uint32_t queued = worker->queued.load(std::memory_order_acquire);
      if (queued == 0) {
        best = worker;
        break;
      }
      // Ties keep the earlier worker: lengths 3, 1, 1 choose the second.
      if (!best || queued < bestQueued) {
        best = worker;
        bestQueued = queued;
      }
    }
    target = best;
  }

  auto* task = static_cast<JobTask*>(KF_ALLOC(sizeof(JobTask)));
  if (!task) return -1;
  if (!dependencies || dependencyCount < 0) dependencyCount = 0;
  task->id = g_nextTaskId.fetch_add(1, std::memory_order_relaxed);
  task->function = function;
  task->unused = unused;
  task->argument = argument;
  task->token = token;
  task->dependencies = nullptr;
  task->dependencyCount = 0;
  // Must come before Push: a worker could otherwise run the task and release the token before it
  // was acquired. A token that does not exist is reported, but the task is still queued.
  if (token != -1) AcquireTaskToken(token);
  if (dependencyCount > 0) {
    task->dependencies = static_cast<int32_t*>(KF_ALLOC(size_t(dependencyCount) * sizeof(int32_t)));
    if (!task->dependencies) {
      // Running it without its dependencies could run it too early.
      if (token != -1) ReleaseTaskToken(token);
      Task_Free(task);
      return -1;
    }
    // Copied, so the caller's array may go away as soon as this returns.
    std::memcpy(task->dependencies, dependencies, size_t(dependencyCount) * sizeof(int32_t));
    task->dependencyCount = dependencyCount;
  }
  // Read before Push, since by the time Push returns a worker may have run and freed the task.
  int64_t id = task->id;
  if (!target->Push(task)) {
    if (token != -1) ReleaseTaskToken(token);
    Task_Free(task);
    return -1;
  }
  return id;
}

bool JobManager::TokenExists(int32_t token) {
  // The caller must hold the manager's lock.
  return tokens_ && tokens_->counts.Find(token) != nullptr;
}

int32_t JobManager::CreateToken() {
  if (!lock_ || !tokens_) return -1;
  MutexLock l(lock_);
  for (;;) {
    int32_t token = nextToken_.load(std::memory_order_relaxed);
    // Unsigned arithmetic avoids signed overflow: after 2147483647 the result turns negative and
    // numbering restarts at 0.
    int32_t next = static_cast<int32_t>(static_cast<uint32_t>(token) + 1u);
    nextToken_.store(next < 0 ? 0 : next, std::memory_order_relaxed);
    // After the numbers wrap, a long-lived token may still hold a number: skip it
    // rather than reset its count.
    if (token >= 0 && !TokenExists(token)) {
      // The count of 1 is the creator's own reference. Dependants stay blocked until the creator
      // releases it, even if all tasks holding the token have finished.
      tokens_->counts.Insert(token, 1);
      return token;
    }
  }
}

void JobManager::AcquireTaskToken(int32_t token) {
  MutexLock l(lock_);
  int32_t* count = tokens_ ? tokens_->counts.FindValue(token) : nullptr;
  if (!count) {
    JobManager_Report("JobManager::AcquireTaskToken() - token %d doesn't exist\n", token);
    return;
  }
  ++*count;
}

void JobManager::ReleaseTaskToken(int32_t token) {
  MutexLock l(lock_);
  int32_t* count = tokens_ ? tokens_->counts.FindValue(token) : nullptr;
  if (!count) {
    JobManager_Report("JobManager::ReleaseTaskToken() - token %d doesn't exist\n", token);
    return;
  }
  // The last holder removes the entry instead of storing 0, since mere presence in the map is what
  // blocks dependants.
  if (*count == 1) {
    tokens_->counts.Remove(token);
  } else if (*count < 1) {
    JobManager_Report(
        "JobManager::ReleaseTaskToken() - token %d has invalid refcount %d - have you missed an acquire?\n", token,
        *count - 1);
  } else {
    --*count;
  }
}

int64_t JobManager::RunMainQueue(int64_t budgetMicroseconds) {
  if (budgetMicroseconds < 0) budgetMicroseconds = 0;
  if (!mainQueue_ || mainQueue_->queued.load(std::memory_order_acquire) == 0) return budgetMicroseconds;
  int64_t start = NowMicroseconds();
  // The budget is tested after each attempt, so a budget of 0 still allows one. A task is never
  // cut short and may overrun. When only blocked tasks are left, the loop keeps trying until the
  // budget is spent, as a worker may release their token meanwhile.
  do {
    mainQueue_->state.store(kStateBusy, std::memory_order_relaxed);
    mainQueue_->RunOne();
  } while (mainQueue_->queued.load(std::memory_order_acquire) > 0 && NowMicroseconds() - start < budgetMicroseconds);
  if (mainQueue_->queued.load(std::memory_order_acquire) == 0) {
    mainQueue_->state.store(kStateIdle, std::memory_order_relaxed);
  }
  // A budget of 1000 with 300 used returns 700; with 1200 used it returns 0.
  return std::max<int64_t>(0, budgetMicroseconds - (NowMicroseconds() - start));
}
