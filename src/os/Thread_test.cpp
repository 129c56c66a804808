/*
 * Tests the recursive mutex, its scoped guard and the thread wrapper with real threads. The shared
 * counters are plain integers, so they come out right only if the mutex keeps the threads apart.
 * Results are read after the joins, which order the workers' writes before the checks. Thread
 * records and shared data live on the test's stack and so have to be joined before their scope
 * ends.
 */
#include "os/Mutex.h"
#include "os/Thread.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <thread>

namespace {
// Runs `body` on four started threads over `data` and joins them.
void RunOnFourThreads(ThreadFunction body, void* data) {
  ThreadRecord threads[4];
  for (auto& t : threads) ASSERT_TRUE(Thread_Start(&t, body, data, "Test Worker Thread", kThreadPriorityNormal));
  for (auto& t : threads) Thread_Join(&t);
}
}  // namespace

TEST(MutexThreaded, RecursiveLockAndWorkerCounts) {
  Mutex* m = nullptr;
  Mutex_Create(&m, "TestMutex");
  ASSERT_NE(m, nullptr);
  {
    MutexLock a(m);
    // The guards unwind in reverse: the depth goes from 2 to 1 with the mutex still held, then to
    // 0, which frees it.
    MutexLock b(m);  // recursive on one thread
  }
  struct Shared {
    Mutex* m;
    int count;
  } shared{m, 0};
  RunOnFourThreads(
      [](ThreadRecord* self) {
        auto* s = static_cast<Shared*>(self->data);
        for (int i = 0; i < 1000; ++i) {
          MutexLock l(s->m);
          ++s->count;
        }
      },
      &shared);
  EXPECT_EQ(shared.count, 4000);
  Mutex_Destroy(m);
}

// Holders that yield while they hold the lock, some of them nested, make the others wait and
// sleep; each count still comes out whole, and nesting never lets another thread in early.
TEST(MutexThreaded, NestedHoldersKeepOthersOutWhileTheyWait) {
  Mutex* m = nullptr;
  Mutex_Create(&m, "TestMutex");
  ASSERT_NE(m, nullptr);
  struct Shared {
    Mutex* m;
    int count;
    int inside;
    bool overlapped;
  } shared{m, 0, 0, false};
  RunOnFourThreads(
      [](ThreadRecord* self) {
        auto* s = static_cast<Shared*>(self->data);
        for (int i = 0; i < 300; ++i) {
          MutexLock outer(s->m);
          // Counted once per outer lock, not per nested one, so a value other than 0 here means
          // that a second thread is inside.
          if (s->inside++ != 0) s->overlapped = true;
          // Nests 0, 1 or 2 further locks in turn. Releasing an inner one must leave the mutex
          // held, or another thread would find `inside` at 1.
          for (int depth = 0; depth < i % 3; ++depth) {
            MutexLock inner(s->m);
            ++s->count;
          }
          if (i % 8 == 0) sched_yield();
          ++s->count;
          --s->inside;
        }
      },
      &shared);
  EXPECT_FALSE(shared.overlapped);
  // Of 300 turns, 100 fall on each remainder of 3, so a thread adds 300 + 300 and the four
  // together 2400.
  EXPECT_EQ(shared.count, 4 * (300 + 100 * (0 + 1 + 2)));
  Mutex_Destroy(m);
}

TEST(Thread, MainThreadMarkerIsClearOnStartedThreads) {
  Thread_MarkMainThread();
  EXPECT_TRUE(Thread_IsMainThread());
  ThreadRecord t;
  // Starts as true, so that false can only come from the started thread.
  bool seen = true;
  ASSERT_TRUE(Thread_Start(
      &t, [](ThreadRecord* self) { *static_cast<bool*>(self->data) = Thread_IsMainThread(); }, &seen, "x", 1));
  Thread_Join(&t);
  EXPECT_FALSE(seen);
  EXPECT_FALSE(t.running.load());
}

TEST(ThreadThreaded, EveryPriorityKindStartsAndRunsItsFunction) {
  // 7 matches no priority kind: the thread keeps its inherited nice value and still runs.
  const int kinds[] = {kThreadPriorityBelowNormal, kThreadPriorityNormal, kThreadPriorityTimeCritical, 7};
  for (int kind : kinds) {
    ThreadRecord t;
    std::atomic<int> ran{0};
    ASSERT_TRUE(Thread_Start(
        &t, [](ThreadRecord* self) { static_cast<std::atomic<int>*>(self->data)->fetch_add(1); }, &ran,
        "Priority Test Thread With A Long Name", kind))
        << kind;
    Thread_Join(&t);
    EXPECT_EQ(ran.load(), 1) << kind;
    EXPECT_FALSE(t.running.load());
    EXPECT_EQ(t.lastError, 0);
    // The first join cleared `started`, so this returns before it reaches pthread_join, which must
    // not see the same handle twice.
    Thread_Join(&t);  // a second join does nothing
  }
  ThreadRecord never;
  Thread_Join(&never);  // never started: nothing to wait for
}

TEST(ThreadThreaded, TlsSlotsArePerThread) {
  TlsSlot slot;
  ASSERT_TRUE(Tls_Alloc(&slot));
  int mine = 1;
  Tls_Set(slot, &mine);
  struct Probe {
    TlsSlot slot;
    void* seenBefore;
    void* seenAfter;
    // `seenBefore` starts as a non-null pointer, so the null expected below must have been read
    // from the slot by the new thread.
    int theirs;
  } probe{slot, &mine, nullptr, 2};
  ThreadRecord t;
  ASSERT_TRUE(Thread_Start(
      &t,
      [](ThreadRecord* self) {
        auto* p = static_cast<Probe*>(self->data);
        p->seenBefore = Tls_Get(p->slot);
        Tls_Set(p->slot, &p->theirs);
        p->seenAfter = Tls_Get(p->slot);
      },
      &probe, "Tls Test", kThreadPriorityNormal));
  Thread_Join(&t);
  EXPECT_EQ(probe.seenBefore, nullptr);
  EXPECT_EQ(probe.seenAfter, &probe.theirs);
  // The worker's Tls_Set used the same key, yet this thread's value stays.
  EXPECT_EQ(Tls_Get(slot), &mine);
}

TEST(Thread, SleepOfZeroOrLessReturns) {
  Thread_Sleep(0);
  Thread_Sleep(-10);
  Thread_Sleep(1);
}

TEST(Mutex, InitReportsSuccessAndGuardReleasesEarly) {
  Mutex* m = nullptr;
  ASSERT_TRUE(Mutex_Init(&m, "InitMutex"));
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(Mutex_Lock(m));
  Mutex_Unlock(m);
  {
    MutexLock guard(m);
    guard.MutexLock_Release();
    // The first release set the guard's pointer to null. A second Mutex_Unlock would take the
    // depth below 0, where the unsigned count wraps.
    guard.MutexLock_Release();  // released once only
  }
  MutexLock none(nullptr);  // a guard without a lock takes none
  none.MutexLock_Release();
  Mutex_Destroy(m);
  Mutex_Destroy(nullptr);
}

// The count follows the CPUs the caller may run on: a thread pinned to one CPU sees one.
TEST(Thread, HardwareThreadsFollowTheAffinity) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  EXPECT_EQ(Thread_HardwareThreads(), CPU_COUNT(&all));
  int pinned = 0;
  // Affinity belongs to a thread, so a short-lived one is pinned and the test's own thread keeps
  // its CPUs.
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    // Picks the first CPU from the allowed set, since CPU 0 may not be in it.
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &all)) {
        CPU_SET(c, &one);
        break;
      }
    // If pinning fails, `pinned` stays 0 and the check below reports it.
    if (sched_setaffinity(0, sizeof(one), &one) == 0) pinned = Thread_HardwareThreads();
  }).join();
  EXPECT_EQ(pinned, 1);
}
