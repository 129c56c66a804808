#include <set>
#include <thread>
#include <vector>

#include "library/ds/CDS_Map.h"
#include "library/ds/DsTestSupport.h"

namespace {
using namespace dstest;

class DsMutexThreaded : public DsTest {};

// Asynchronous producers make and fill event maps beside each other: no slot is handed
// out twice and every map holds what its producer put in.
TEST_F(DsMutexThreaded, ProducersNeverShareAMapSlot) {
  constexpr int kThreads = 4, kMaps = 200;
  std::vector<std::vector<int32_t>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &made] {
      for (int i = 0; i < kMaps; ++i) {
        const int32_t m = DsMap_CreateFromPairs(1, "id", static_cast<double>(t * 1000 + i), static_cast<const char*>(nullptr));
        DsMap_AddRealByIndex(m, "status", 1.0);
        made[static_cast<size_t>(t)].push_back(m);
      }
    });
  for (auto& th : threads) th.join();
  std::set<int32_t> all;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kMaps; ++i) {
      const int32_t m = made[static_cast<size_t>(t)][static_cast<size_t>(i)];
      all.insert(m);
      CDS_Map* map = DsMap_Get(m);
      ASSERT_NE(map, nullptr);
      RValue id = Str("id");
      EXPECT_EQ(map->Find(&id)->m_value.m_real, t * 1000 + i);
      EXPECT_EQ(map->Size(), 2);
    }
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kMaps));
}

// The lock is recursive: a holder may clear and destroy, which take it again.
TEST_F(DsMutexThreaded, HolderReentersTheLock) {
  const int32_t m = DsMap_Create();
  std::thread other([m] {
    DsMutexScope lock;
    DsMap_AddRealByIndex(m, "k", 1);
    DsMap_Get(m)->Clear();
    DsMap_Destroy(m);
  });
  other.join();
  EXPECT_EQ(DsMap_Get(m), nullptr);
}

}  // namespace
