#pragma once
// Short tasks on a pool of "Job Worker Thread" workers or on a queue the main thread
// drains in the spare time of each frame. A task may hold a task token (a counted
// number that lives while tasks hold it) and may depend on tokens: it does not start
// while any of them still exists.
#include <atomic>
#include <cstdint>

struct Mutex;
struct JobWorker;
struct JobTokenMap;

using JobFunction = void (*)(void* argument);

class JobManager {
 public:
  JobManager() = default;
  // Stops and joins the workers; tasks still queued are freed without running.
  ~JobManager();
  JobManager(const JobManager&) = delete;
  JobManager& operator=(const JobManager&) = delete;

  // Creates the workers (max(1, hardware threads - 2) for a negative count, else exactly
  // that many; 0 leaves only the main queue), the main queue and the token map. Once.
  void Init(int workerCount = -1);
  // Starts "Job Worker Thread" on every worker. Once.
  void StartThreads();
  // Sets every worker's stop flag and joins it. Safe to call more than once.
  void StopThreads();

  // `unused` is a word callers pass as 0. `token` is -1 for none. Returns the task id,
  // or -1 when the function is null or the task cannot be queued.
  int64_t SubmitTask(JobFunction function, intptr_t unused, void* argument, int32_t token,
                     const int32_t* dependencies, int32_t dependencyCount, bool mainQueue);

  int32_t CreateToken();
  void AcquireTaskToken(int32_t token);
  void ReleaseTaskToken(int32_t token);

  // Runs main-queue tasks until none is queued or the budget (microseconds) has passed;
  // runs at least one when any is queued. Returns the microseconds left, never negative.
  int64_t RunMainQueue(int64_t budgetMicroseconds);

  int GetWorkerCount() const { return workerCount_; }
  static int WorkerCountFor(int hardwareThreads);

 private:
  friend struct JobWorker;
  friend struct JobManagerTestPeer;

  bool TokenExists(int32_t token);

  JobWorker** workers_ = nullptr;
  int workerCount_ = 0;
  JobWorker* mainQueue_ = nullptr;
  std::atomic<int32_t> nextToken_{0};
  JobTokenMap* tokens_ = nullptr;
  Mutex* lock_ = nullptr;
};

// The runner's job manager, made at game start-up; null until then.
extern JobManager* g_pJobManager;

// The token messages go through this hook when one is set, else to stderr. The hook
// may be called on any thread.
using JobManagerMessageHook = void (*)(const char* text);
JobManagerMessageHook JobManager_SetMessageHook(JobManagerMessageHook hook);
