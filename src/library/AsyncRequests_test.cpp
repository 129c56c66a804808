/*
 * Drives the request list from the outside: a test posts events or builds records by hand, runs
 * ProcessHttpEvents as a frame would, then reads what was fired through EventMaps_TakeFired. The
 * fixture puts counting test maps in place of the real ones, so a test can also check that no map
 * outlives its event. The final test stands outside the fixture and works on the default
 * data-structure maps.
 */
#include "library/AsyncRequests.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "library/buffer/BufferTable.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "library/buffer/BufferTestSupport.h"
#include "library/buffer/IBuffer.h"

using namespace buffertest;

namespace {

class AsyncRequests : public ::testing::Test {
 protected:
  void SetUp() override { EventMaps_Install(); }
  void TearDown() override {
    // The list is emptied while the test maps are still installed, because a record takes its own
    // maps with it when it goes.
    Async_FreeAll();
    EventMaps_Uninstall();
  }
};

TEST_F(AsyncRequests, PostedEventsArriveInPostingOrderAndTheirMapsGo) {
  const int32_t m1 = EventMaps_Make({{"n", 1}});
  const int32_t m2 = EventMaps_Make({{"n", 2}});
  Async_PostMapEvent(m1, 75);
  Async_PostMapEvent(m2, 62);
  EXPECT_EQ(Async_CountRecords(), 2);
  ProcessHttpEvents();
  const auto fired = EventMaps_TakeFired();
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0].subtype, 75);
  EXPECT_EQ(fired[0].map, m1);
  EXPECT_EQ(fired[0].pairs[0].second, 1);
  EXPECT_EQ(fired[1].subtype, 62);
  EXPECT_EQ(fired[1].map, m2);
  EXPECT_EQ(EventMaps_Live(), 0);
  EXPECT_EQ(Async_CountRecords(), 0);
  EXPECT_EQ(Async_GetLoadMap(), -1);
}

TEST_F(AsyncRequests, SubtypesThatAreNotDeliveredStillDestroyTheirRecord) {
  struct Case {
    int32_t subtype;
    bool fired;
  };
  // Covers both ends of the delivered range (59 and 60, 80 and 81), gaps inside it (65, 76, 79)
  // and a negative subtype.
  const Case cases[] = {{59, false}, {60, true}, {65, false}, {72, true},  {75, true},
                        {76, false}, {79, false}, {80, true},  {81, false}, {-1, false}};
  for (const Case& c : cases) {
    // A fresh map for every case, so the zero live count below proves that the map of an
    // undelivered event is destroyed too.
    Async_PostMapEvent(EventMaps_Make({}), c.subtype);
    ProcessHttpEvents();
    EXPECT_EQ(EventMaps_TakeFired().size(), c.fired ? 1u : 0u) << c.subtype;
    EXPECT_EQ(Async_IsDeliveredSubtype(c.subtype), c.fired) << c.subtype;
    EXPECT_EQ(EventMaps_Live(), 0) << c.subtype;
    EXPECT_EQ(Async_CountRecords(), 0);
  }
  Async_PostMapEvent(12345, 72);  // a map that does not exist: delivered, cleaned up
  ProcessHttpEvents();
  EXPECT_EQ(EventMaps_TakeFired().size(), 1u);
  EXPECT_EQ(Async_CountRecords(), 0);
}

TEST_F(AsyncRequests, EveryRecordTakesAnIdAndPollsRunUntilFinished) {
  // Static because the poll callback is a plain function pointer and its lambda can capture
  // nothing; reset by hand so that a repeated run starts from zero.
  static int polls = 0;
  polls = 0;
  HTTP_REQ_CONTEXT* a = new HTTP_REQ_CONTEXT(
      "http://example.invalid/", 16,
      [](HTTP_REQ_CONTEXT* r, void*, int32_t* map) -> int32_t {
        *map = EventMaps_Make({{"id", static_cast<double>(r->m_id)}});
        return 62;
      },
      nullptr, nullptr, true);
  a->m_poll = [](HTTP_REQ_CONTEXT* r) {
    if (++polls == 3) r->m_state = eAsync_Finished;
  };
  EXPECT_EQ(a->m_state, eAsync_Made);
  EXPECT_EQ(a->m_httpStatus, 200);
  EXPECT_EQ(a->m_contentLength, -1);
  // The last of the 16 bytes asked for, so the 0xFF fill is seen to reach the end of the data.
  EXPECT_EQ(a->m_pData[15], 0xFF);
  EXPECT_GE(a->m_responseHeaders, 0);  // a map of its own
  const int32_t firstId = a->m_id;
  Async_PostMapEvent(EventMaps_Make({}), 75);
  HTTP_REQ_CONTEXT* b = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, false);  // at the head
  EXPECT_EQ(b->m_id, firstId + 2);  // the posted event took one in between
  b->m_active = 0;
  // The list is now b, a, posted event. The walk skips b, polls a (1), delivers the posted event,
  // starts over and polls a again (2). The next pass makes the third poll, which finishes the
  // record, and delivers it in that same pass.
  ProcessHttpEvents();
  EXPECT_EQ(polls, 2);  // the walk starts again from the head after each delivery
  auto fired = EventMaps_TakeFired();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].subtype, 75);
  ProcessHttpEvents();
  fired = EventMaps_TakeFired();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].pairs[0].second, firstId);
  EXPECT_EQ(Async_CountRecords(), 1);  // the inactive record stays
  Async_FreeAll();
  EXPECT_EQ(EventMaps_Live(), 0);  // its response-headers map went with it
}

TEST_F(AsyncRequests, BufferEventsFreeTheirBuffer) {
  const int32_t index = Buffer_Create(8, eBuffer_Fixed, 1);
  Async_PostMapBufferEvent(EventMaps_Make({{"b", 1}}), index, 72);
  // A negative index means there is no buffer to free; the event is still delivered, which makes
  // two.
  Async_PostMapBufferEvent(EventMaps_Make({}), -1, 72);
  ASSERT_NE(Buffer_Get(index), nullptr);
  ProcessHttpEvents();
  EXPECT_EQ(Buffer_Get(index), nullptr);
  EXPECT_EQ(EventMaps_TakeFired().size(), 2u);
}

TEST_F(AsyncRequests, WithoutMapsNothingBreaks) {
  // All members are null, so creating a map yields -1, and the event must still fire with that
  // index.
  const AsyncMapHooks none{};
  Async_SetMapHooks(&none);
  Async_PostMapEvent(AsyncMap_CreateFromPairs(0, nullptr), 72);
  ProcessHttpEvents();
  const auto fired = EventMaps_TakeFired();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].map, -1);
}

using AsyncRequestsThreaded = AsyncRequests;

TEST_F(AsyncRequestsThreaded, PostingFromWorkerThreads) {
  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) Async_PostMapEvent(EventMaps_Make({{"t", t}, {"i", i}}), 68);
    });
  }
  int delivered = 0;
  std::vector<int> lastOf(kThreads, -1);
  bool ordered = true;
  // Threads interleave freely, so only the order within one thread is checked: its `i` values must
  // keep rising. The first pair of an event names the thread, the second its counter.
  auto drain = [&] {
    ProcessHttpEvents();
    for (const FiredEvent& e : EventMaps_TakeFired()) {
      const int t = static_cast<int>(e.pairs[0].second), i = static_cast<int>(e.pairs[1].second);
      if (i <= lastOf[t]) ordered = false;
      lastOf[t] = i;
      ++delivered;
    }
  };
  // Drains while the workers are still posting, so that posting and the pass really overlap.
  while (delivered < kThreads * kEach) {
    drain();
    std::this_thread::yield();
    if (delivered >= kThreads * kEach) break;
  }
  for (std::thread& t : threads) t.join();
  // The loop stopped at 200 deliveries; one more drain would push the count past 200 if an event
  // had been delivered twice.
  drain();
  EXPECT_EQ(delivered, kThreads * kEach);
  EXPECT_TRUE(ordered);
  EXPECT_EQ(EventMaps_Live(), 0);
}

}  // namespace

TEST(AsyncRequestsDsMaps, EventMapsAreDataStructureMapsByDefault) {
  // Null brings back the default hooks, which is why the index can be looked up with DsMap_Get
  // below.
  Async_SetMapHooks(nullptr);
  const AsyncMapPair pairs[] = {{"id", 7.0, nullptr}, {"status", 0.0, "ok"}};
  const int32_t map = AsyncMap_CreateFromPairs(2, pairs);
  ASSERT_GE(map, 0);
  ASSERT_TRUE(AsyncMap_Exists(map));
  CDS_Map* ds = DsMap_Get(map);
  ASSERT_NE(ds, nullptr);
  EXPECT_EQ(ds->Size(), 2);
  AsyncMap_Destroy(map);
  EXPECT_FALSE(AsyncMap_Exists(map));
}
