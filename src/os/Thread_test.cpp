#include "os/Mutex.h"
#include "os/Thread.h"

#include <gtest/gtest.h>

TEST(MutexThreaded, RecursiveLockAndWorkerCounts) {
  Mutex* m = nullptr;
  Mutex_Create(&m, "TestMutex");
  ASSERT_NE(m, nullptr);
  {
    MutexLock a(m);
    MutexLock b(m);  // recursive on one thread
  }
  struct Shared {
    Mutex* m;
    int count;
  } shared{m, 0};
  ThreadRecord threads[4];
  for (auto& t : threads) {
    ASSERT_TRUE(Thread_Start(
        &t,
        [](ThreadRecord* self) {
          auto* s = static_cast<Shared*>(self->data);
          for (int i = 0; i < 1000; ++i) {
            MutexLock l(s->m);
            ++s->count;
          }
        },
        &shared, "Test Worker Thread", kThreadPriorityNormal));
  }
  for (auto& t : threads) Thread_Join(&t);
  EXPECT_EQ(shared.count, 4000);
  Mutex_Destroy(m);
}

TEST(Thread, MainThreadMarkerIsClearOnStartedThreads) {
  Thread_MarkMainThread();
  EXPECT_TRUE(Thread_IsMainThread());
  ThreadRecord t;
  bool seen = true;
  ASSERT_TRUE(Thread_Start(
      &t, [](ThreadRecord* self) { *static_cast<bool*>(self->data) = Thread_IsMainThread(); }, &seen, "x", 1));
  Thread_Join(&t);
  EXPECT_FALSE(seen);
  EXPECT_FALSE(t.running.load());
}
