/*
 * Exercises the job manager's ordering, token counting, messages and shut-down. One fixture
 * creates no workers and drains the main queue by hand, so each step has a single possible
 * outcome; the other runs real worker threads and polls for results with a time-out. Both route
 * token messages into a shared list, which tests empty and compare with the expected text. In the
 * threaded tests, data that tasks write to is declared before the manager, so it outlives the
 * joined workers.
 */
#include "runtime/JobManager.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "os/Thread.h"

// A friend of the manager. It moves the token counter close to its limit, which would otherwise
// take over two thousand million calls to reach.
struct JobManagerTestPeer {
  static void SetNextToken(JobManager& m, int32_t token) { m.nextToken_.store(token); }
};

namespace {

// Needed because token messages can come from worker threads.
std::mutex g_messagesLock;
std::vector<std::string> g_messages;

void CaptureMessage(const char* text) {
  std::lock_guard<std::mutex> l(g_messagesLock);
  g_messages.emplace_back(text);
}

std::vector<std::string> TakeMessages() {
  std::lock_guard<std::mutex> l(g_messagesLock);
  // Empties the list as it returns it, so each check sees only the messages since the last one.
  return std::exchange(g_messages, {});
}

std::string Format(const char* format, int a) {
  char text[256];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

// These two must match the manager's formats character for character, including the line break.
const char* const kMissingOnRelease = "JobManager::ReleaseTaskToken() - token %d doesn't exist\n";
const char* const kMissingOnAcquire = "JobManager::AcquireTaskToken() - token %d doesn't exist\n";

// Polls until `done` holds; false after the time-out so a fault fails instead of hanging.
template <typename Pred>
bool WaitFor(Pred done, int timeoutMs = 10000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    // The condition is tested before the clock, so one that already holds succeeds even with no
    // time left.
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Main-queue tasks append their tag here (main thread only).
struct OrderLog {
  std::vector<int> order;
  struct Entry {
    OrderLog* log;
    int tag;
  };
  std::vector<Entry> entries;
  explicit OrderLog(int count) {
    // Tasks keep pointers to these entries, and each entry points back to its log. Reserving up
    // front keeps the addresses fixed; the log itself must not be copied or moved once tasks have
    // been submitted.
    entries.reserve(count);
    for (int i = 0; i < count; ++i) entries.push_back({this, i});
  }
  void* Arg(int tag) { return &entries[tag]; }
  static void Run(void* arg) {
    auto* e = static_cast<Entry*>(arg);
    e->log->order.push_back(e->tag);
  }
};

class JobManagerMainQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = JobManager_SetMessageHook(CaptureMessage);
    // Drops anything left over from an earlier test.
    TakeMessages();
    jobs_.Init(0);  // main queue only: everything below runs deterministically
  }
  void TearDown() override { JobManager_SetMessageHook(previous_); }

  int64_t Submit(OrderLog& log, int tag, int32_t token = -1, std::vector<int32_t> deps = {}) {
    // The list of dependencies dies when this helper returns, which is fine because SubmitTask
    // copies it.
    return jobs_.SubmitTask(&OrderLog::Run, 0, log.Arg(tag), token, deps.data(),
                            static_cast<int32_t>(deps.size()), true);
  }

  JobManagerMessageHook previous_ = nullptr;
  JobManager jobs_;
};

}  // namespace

TEST(JobManager, WorkerCountFromHardwareThreads) {
  // Two threads are left free, but there is never less than one worker: 3 gives 1, 4 gives 2, and
  // 0 is raised from -2 to 1.
  const struct {
    int hardware, workers;
  } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 6}, {32, 30}};
  for (const auto& c : cases) EXPECT_EQ(JobManager::WorkerCountFor(c.hardware), c.workers) << c.hardware;
}

TEST_F(JobManagerMainQueue, RefusesNullFunctionAndUninitialisedManager) {
  int32_t token = jobs_.CreateToken();
  // The null function is refused before the token is touched, so its count is still 1 afterwards.
  EXPECT_EQ(jobs_.SubmitTask(nullptr, 0, nullptr, token, nullptr, 0, true), -1);
  jobs_.ReleaseTaskToken(token);  // the refused task took no reference: this removes it
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(jobs_.RunMainQueue(1000), 1000);

  // Without Init there is no main queue: submitting is refused, even with a valid function, and
  // the budget comes back unspent.
  JobManager bare;
  OrderLog log(1);
  EXPECT_EQ(bare.SubmitTask(&OrderLog::Run, 0, log.Arg(0), -1, nullptr, 0, false), -1);
  EXPECT_EQ(bare.RunMainQueue(5), 5);
}

TEST_F(JobManagerMainQueue, NoWorkersSendsEverythingToTheMainQueueInOrderAcrossGrowth) {
  OrderLog log(40);
  std::vector<int64_t> ids;
  // The ring starts with 8 slots. These fill 0 to 4, and the three runs below move the head to 3.
  // Tasks 5 to 9 then take slots 5, 6, 7, 0 and 1, which makes 7 queued, so task 10 forces a
  // growth while the ring is wrapped.
  for (int i = 0; i < 5; ++i) ids.push_back(Submit(log, i));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(jobs_.RunMainQueue(0), 0);  // one task per call
  EXPECT_EQ(log.order, (std::vector<int>{0, 1, 2}));
  // The ring has wrapped by now; growing it must keep the order.
  for (int i = 5; i < 40; ++i) ids.push_back(Submit(log, i, -1, {}));
  // Ten seconds is far more than the tasks need, so time left over shows that the loop ended
  // because the queue was empty.
  EXPECT_GT(jobs_.RunMainQueue(10'000'000), 0);
  ASSERT_EQ(log.order.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(log.order[i], i);
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);
  // Ids come from one counter shared by all managers in the process, so the first one here need
  // not be 0.
  EXPECT_GE(ids[0], 0);
  EXPECT_EQ(jobs_.RunMainQueue(0), 0);
}

TEST_F(JobManagerMainQueue, BlockedTaskIsPassedOverUntilItsTokenGoes) {
  OrderLog log(3);
  int32_t token = jobs_.CreateToken();
  Submit(log, 0, -1, {token});
  Submit(log, 1);
  // Task 0 is passed over and task 1 runs in the same attempt.
  EXPECT_EQ(jobs_.RunMainQueue(0), 0);
  EXPECT_EQ(log.order, (std::vector<int>{1}));
  EXPECT_EQ(jobs_.RunMainQueue(0), 0);  // still blocked
  EXPECT_EQ(log.order, (std::vector<int>{1}));

  jobs_.ReleaseTaskToken(token);
  Submit(log, 2, -1, {987654});  // a token that never existed does not hold a task back
  // One call with a large budget runs both: task 0 kept its place ahead of the newer task 2.
  jobs_.RunMainQueue(10'000'000);
  EXPECT_EQ(log.order, (std::vector<int>{1, 0, 2}));
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(JobManagerMainQueue, FollowUpWaitsForEveryHolderOfItsToken) {
  OrderLog log(4);
  // The count goes from 1 to 3 with the two holders, then to 2 when the producer lets go. Tasks 1
  // and 2 bring it to 0.
  int32_t token = jobs_.CreateToken();
  Submit(log, 0, -1, {token});  // queued first, runs last
  Submit(log, 1, token);
  Submit(log, 2, token);
  Submit(log, 3, -1, {token});
  jobs_.ReleaseTaskToken(token);  // the producer's own reference
  for (int i = 0; i < 4; ++i) jobs_.RunMainQueue(0);
  // Each run swaps the blocked task 0 into the freed slot: 0, 1, 2, 3 becomes 0, 2, 3 and then 0,
  // 3. Once the token is gone, 0 therefore runs before 3.
  EXPECT_EQ(log.order, (std::vector<int>{1, 2, 0, 3}));
  EXPECT_TRUE(TakeMessages().empty());
  jobs_.ReleaseTaskToken(token);  // gone by now
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{Format(kMissingOnRelease, token)}));
}

TEST_F(JobManagerMainQueue, TokenMessages) {
  int32_t token = jobs_.CreateToken();
  jobs_.ReleaseTaskToken(token);
  EXPECT_TRUE(TakeMessages().empty());
  // The first release removed the token, so this one finds nothing and reports it.
  jobs_.ReleaseTaskToken(token);
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{Format(kMissingOnRelease, token)}));

  // A task given a missing token is queued all the same; its release at the end reports too.
  OrderLog log(1);
  // The number was never created. Submitting reports the failed acquire but still returns a valid
  // id.
  EXPECT_GE(Submit(log, 0, 4242), 0);
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{Format(kMissingOnAcquire, 4242)}));
  jobs_.RunMainQueue(0);
  EXPECT_EQ(log.order, (std::vector<int>{0}));
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{Format(kMissingOnRelease, 4242)}));
}

TEST_F(JobManagerMainQueue, TokenNumbersWrapToZeroAndSkipLiveOnes) {
  int32_t first = jobs_.CreateToken();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(jobs_.CreateToken(), 1);
  // The next token takes the largest number and the counter goes back to 0.
  JobManagerTestPeer::SetNextToken(jobs_, INT_MAX);
  EXPECT_EQ(jobs_.CreateToken(), INT_MAX);
  // 0 and 1 are still held: the next free number is 2, and 0 keeps its count of 1.
  EXPECT_EQ(jobs_.CreateToken(), 2);
  jobs_.ReleaseTaskToken(first);
  // The release above took the count from 1 to gone, so only this second one may report. A count
  // raised by the wrap would have kept it silent.
  jobs_.ReleaseTaskToken(first);
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{Format(kMissingOnRelease, first)}));
}

TEST_F(JobManagerMainQueue, ThrowingTaskStillReleasesItsToken) {
  int32_t token = jobs_.CreateToken();
  EXPECT_GE(jobs_.SubmitTask([](void*) { throw std::runtime_error("task failed"); }, 0, nullptr, token, nullptr, 0,
                             true),
            0);
  // Leaves the throwing task as the only holder, so the follow-up can run only if unwinding
  // releases the token.
  jobs_.ReleaseTaskToken(token);
  OrderLog log(1);
  Submit(log, 0, -1, {token});
  // The exception passes through RunMainQueue to its caller, which ends that call after one task.
  EXPECT_THROW(jobs_.RunMainQueue(0), std::runtime_error);
  jobs_.RunMainQueue(0);
  EXPECT_EQ(log.order, (std::vector<int>{0}));
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(JobManagerMainQueue, QueuedTasksAreFreedUnrunAtDestruction) {
  OrderLog log(2);
  {
    JobManager jobs;
    jobs.Init(0);
    int32_t token = jobs.CreateToken();
    // Blocked for good, since the creator's reference is never released.
    jobs.SubmitTask(&OrderLog::Run, 0, log.Arg(0), -1, &token, 1, true);
    // Asks for a worker, but with none it lands in the main queue as well. It could run, yet
    // nothing drains the queue before the manager goes.
    jobs.SubmitTask(&OrderLog::Run, 0, log.Arg(1), token, nullptr, 0, false);
  }
  EXPECT_TRUE(log.order.empty());
}

// ---------------------------------------------------------------- with worker threads

namespace {

// `gate` holds tasks back until a test opens it; `done` counts those that got through.
struct Probe {
  std::atomic<int> done{0};
  std::atomic<bool> gate{false};
};

// Each test makes its own manager, because the number of workers and the moment of shut-down
// differ.
class JobManagerThreaded : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = JobManager_SetMessageHook(CaptureMessage);
    TakeMessages();
  }
  void TearDown() override { JobManager_SetMessageHook(previous_); }
  JobManagerMessageHook previous_ = nullptr;
};

}  // namespace

TEST_F(JobManagerThreaded, TasksRunOnNamedWorkersAndMainQueueOnTheMainThread) {
  // Marks the test's own thread, which is the one that drains the main queue below.
  Thread_MarkMainThread();
  constexpr int kTasks = 60;
  struct Slot {
    char name[16] = {};
    // Starts as true, so a worker's slot passes only if the task really wrote false.
    bool onMain = true;
    std::atomic<bool> ran{false};
  } slots[kTasks];
  JobManager jobs;
  jobs.Init(3);
  ASSERT_EQ(jobs.GetWorkerCount(), 3);
  jobs.StartThreads();
  auto record = [](void* arg) {
    auto* s = static_cast<Slot*>(arg);
    pthread_getname_np(pthread_self(), s->name, sizeof s->name);
    s->onMain = Thread_IsMainThread();
    // Stored last with release order and read with acquire, so a thread that sees `ran` set also
    // sees the name and the flag.
    s->ran.store(true, std::memory_order_release);
  };
  for (int i = 0; i < kTasks; ++i) {
    // Every third task goes to the main queue: 20 there and 40 to the workers.
    ASSERT_GE(jobs.SubmitTask(record, 0, &slots[i], -1, nullptr, 0, i % 3 == 0), 0);
  }
  ASSERT_TRUE(WaitFor([&] {
    // Must be part of the polling, since nothing else runs main-queue tasks.
    jobs.RunMainQueue(1000);
    for (auto& s : slots)
      if (!s.ran.load(std::memory_order_acquire)) return false;
    return true;
  }));
  for (int i = 0; i < kTasks; ++i) {
    if (i % 3 == 0) {
      EXPECT_TRUE(slots[i].onMain) << i;
    } else {
      EXPECT_FALSE(slots[i].onMain) << i;
      EXPECT_STREQ(slots[i].name, "Job Worker Thre") << i;  // the system keeps 15 characters
    }
  }
}

TEST_F(JobManagerThreaded, ConcurrentSubmittersEachTaskRunsOnce) {
  constexpr int kSubmitters = 4, kPerSubmitter = 300;
  // One worker, a few (sampled in order) and more than eight (sampled at random).
  for (int workers : {1, 4, 10}) {
    SCOPED_TRACE(workers);
    // One counter per task, 1200 in all, so a lost task and a task run twice cannot cancel out.
    std::vector<std::atomic<int>> runs(kSubmitters * kPerSubmitter);
    JobManager jobs;
    jobs.Init(workers);
    ASSERT_EQ(jobs.GetWorkerCount(), workers);
    jobs.StartThreads();
    std::vector<std::thread> submitters;
    std::atomic<int> refused{0};
    for (int s = 0; s < kSubmitters; ++s) {
      submitters.emplace_back([&, s] {
        for (int i = 0; i < kPerSubmitter; ++i) {
          auto bump = [](void* arg) { static_cast<std::atomic<int>*>(arg)->fetch_add(1); };
          if (jobs.SubmitTask(bump, 0, &runs[s * kPerSubmitter + i], -1, nullptr, 0, false) < 0) ++refused;
        }
      });
    }
    for (auto& t : submitters) t.join();
    EXPECT_EQ(refused.load(), 0);
    // Shows only that each task ran at least once.
    ASSERT_TRUE(WaitFor([&] {
      for (auto& r : runs)
        if (r.load() == 0) return false;
      return true;
    }));
    // With the workers joined no count can change any more, so the check for exactly one is final.
    jobs.StopThreads();
    for (auto& r : runs) EXPECT_EQ(r.load(), 1);
  }
}

TEST_F(JobManagerThreaded, FollowUpOnWorkersSeesEveryHolderFinished) {
  constexpr int kHolders = 24;
  Probe probe;
  // -1 means the follow-up has not run; any other value is the number of finished holders it saw.
  std::atomic<int> seenByFollowUp{-1};
  struct FollowUp {
    Probe* probe;
    std::atomic<int>* seen;
  } followUp{&probe, &seenByFollowUp};
  JobManager jobs;
  jobs.Init(3);
  jobs.StartThreads();
  int32_t token = jobs.CreateToken();
  auto holder = [](void* arg) {
    auto* p = static_cast<Probe*>(arg);
    // Keeps the holders unfinished until the follow-up is queued. After the time-out the task goes
    // on anyway, so a failed test can still join its workers.
    WaitFor([p] { return p->gate.load(); });
    p->done.fetch_add(1);
  };
  for (int i = 0; i < kHolders; ++i) ASSERT_GE(jobs.SubmitTask(holder, 0, &probe, token, nullptr, 0, false), 0);
  // The count drops from 25 to 24, leaving just the holders.
  jobs.ReleaseTaskToken(token);
  auto follow = [](void* arg) {
    auto* f = static_cast<FollowUp*>(arg);
    f->seen->store(f->probe->done.load());
  };
  ASSERT_GE(jobs.SubmitTask(follow, 0, &followUp, -1, &token, 1, false), 0);
  // A token that was never created must not block a task on the workers either.
  int32_t never = 55555;
  std::atomic<bool> unblocked{false};
  ASSERT_GE(jobs.SubmitTask([](void* arg) { static_cast<std::atomic<bool>*>(arg)->store(true); }, 0, &unblocked,
                            -1, &never, 1, false),
            0);
  probe.gate.store(true);
  ASSERT_TRUE(WaitFor([&] { return seenByFollowUp.load() >= 0 && unblocked.load(); }));
  // A holder's token is released after its function returns, so all 24 increments come before the
  // follow-up starts.
  EXPECT_EQ(seenByFollowUp.load(), kHolders);
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(JobManagerThreaded, TokensCreatedAndReleasedAcrossThreads) {
  constexpr int kTasks = 200;
  std::atomic<int> done{0};
  JobManager jobs;
  jobs.Init(4);
  jobs.StartThreads();
  for (int i = 0; i < kTasks; ++i) {
    int32_t token = jobs.CreateToken();
    ASSERT_GE(jobs.SubmitTask([](void* arg) { static_cast<std::atomic<int>*>(arg)->fetch_add(1); }, 0, &done,
                              token, nullptr, 0, false),
              0);
    // The task may finish before or after this. Each side owns one of the two references, so
    // whichever comes second removes the token and neither reports.
    jobs.ReleaseTaskToken(token);
  }
  ASSERT_TRUE(WaitFor([&] { return done.load() == kTasks; }));
  // A task raises `done` before its token is released. Joining first makes sure that the last
  // releases have happened before the messages are checked.
  jobs.StopThreads();
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(JobManagerThreaded, ShutDownWaitsForTheRunningTaskAndFreesTheRest) {
  Probe probe;
  std::atomic<bool> started{false}, finished{false};
  struct Long {
    std::atomic<bool>* started;
    std::atomic<bool>* finished;
  } longTask{&started, &finished};
  {
    JobManager jobs;
    jobs.Init(2);
    jobs.StartThreads();
    // Never released, so the task depending on it stays queued until the manager is destroyed.
    int32_t token = jobs.CreateToken();
    ASSERT_GE(jobs.SubmitTask(
                  [](void* arg) {
                    auto* t = static_cast<Long*>(arg);
                    t->started->store(true);
                    // Long enough for the destructor to begin while the task is still running.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    t->finished->store(true);
                  },
                  0, &longTask, -1, nullptr, 0, false),
              0);
    // Never runnable: freed by the shut-down.
    ASSERT_GE(jobs.SubmitTask([](void* arg) { static_cast<Probe*>(arg)->done.fetch_add(1); }, 0, &probe, -1, &token,
                              1, false),
              0);
    // Without this the stop could arrive before a worker took the task, which would then be freed
    // without running.
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
  }
  // True only if the destructor waited for the running task.
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(probe.done.load(), 0);
}
