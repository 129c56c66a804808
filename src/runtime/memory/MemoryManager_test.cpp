#include "runtime/memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/memory/Bucket.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

class MemoryManagerTest : public testing::Test {
 protected:
  // The buckets and their page reserve start with the first small block: a test that runs
  // first finds them as any later one does.
  void SetUp() override {
    MemoryManager_EnableBuckets();
    MemFree(MemAlloc(8, __FILE__, __LINE__, false));
  }
};

void* Alloc(size_t size, bool clear = true) { return MemAlloc(size, __FILE__, __LINE__, clear); }

bool AllBytes(const void* p, size_t from, size_t to, unsigned char value) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = from; i < to; ++i)
    if (b[i] != value) return false;
  return true;
}

// The element size of the registered bucket holding `p`; 0 for a heap block.
uint32_t ClassOf(const void* p) {
  CBucketBase* b = MemoryManager_FindBucket(p);
  return b ? b->GetElementSize() : 0;
}

TEST_F(MemoryManagerTest, ZeroBytesAndNull) {
  EXPECT_EQ(Alloc(0), nullptr);
  EXPECT_EQ(MemAllocAligned(0, 64, __FILE__, __LINE__, true), nullptr);
  EXPECT_EQ(MemAllocPlain(0), nullptr);
  EXPECT_EQ(MemStrDup(nullptr), nullptr);
  EXPECT_FALSE(MemoryManager_IsOwnBlock(nullptr));
  MemFree(nullptr);
}

TEST_F(MemoryManagerTest, RequestSizesPickBucketOrHeap) {
  struct Case {
    size_t size;
    uint32_t bucketClass;  // 0: heap block
  } cases[] = {{1, 8},     {8, 8},     {9, 16},     {16, 16},   {17, 32},      {33, 48},   {48, 48},
               {49, 64},   {100, 128}, {129, 192},  {192, 192}, {193, 256},    {300, 512}, {512, 512},
               {513, 0},   {16383, 0}, {16385, 0},  {100000, 0}, {16384, 16384}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    auto* p = static_cast<unsigned char*>(Alloc(c.size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ClassOf(p), c.bucketClass);
    EXPECT_EQ(MemoryManager_IsOwnBlock(p), c.bucketClass == 0);
    EXPECT_TRUE(AllBytes(p, 0, c.size, 0));
    std::memset(p, 0xA5, c.size);
    if (c.bucketClass) {
      // aligned to the largest power of two dividing the class
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (c.bucketClass & (~c.bucketClass + 1)), 0u);
    } else {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    }
    MemFree(p);
  }
}

TEST_F(MemoryManagerTest, ReallocFollowsTheBlockSize) {
  // Null grows into a zeroed block; 0 bytes frees.
  auto* p = static_cast<unsigned char*>(MemRealloc(nullptr, 40, __FILE__, __LINE__));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllBytes(p, 0, 40, 0));
  EXPECT_EQ(MemRealloc(p, 0, __FILE__, __LINE__), nullptr);

  // A 10-byte request counts as its 16-byte class: 16 keeps it, 12 moves it.
  auto* small = static_cast<unsigned char*>(Alloc(10));
  std::memcpy(small, "abcdefghij", 10);
  EXPECT_EQ(MemRealloc(small, 16, __FILE__, __LINE__), small);
  auto* moved = static_cast<unsigned char*>(MemRealloc(small, 12, __FILE__, __LINE__));
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, small);
  EXPECT_EQ(std::memcmp(moved, "abcdefghij", 10), 0);
  EXPECT_EQ(ClassOf(moved), 16u);

  // Bucket to heap and back keeps the contents; the grown tail is zero.
  auto* big = static_cast<unsigned char*>(MemRealloc(moved, 5000, __FILE__, __LINE__));
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(MemoryManager_IsOwnBlock(big));
  EXPECT_EQ(std::memcmp(big, "abcdefghij", 10), 0);
  EXPECT_TRUE(AllBytes(big, 12, 5000, 0));
  EXPECT_EQ(MemRealloc(big, 5000, __FILE__, __LINE__), big);
  auto* back = static_cast<unsigned char*>(MemRealloc(big, 5, __FILE__, __LINE__));
  EXPECT_EQ(std::memcmp(back, "abcde", 5), 0);
  EXPECT_EQ(ClassOf(back), 8u);

  // MemReallocInto writes the result back.
  void* slot = back;
  EXPECT_EQ(MemReallocInto(&slot, 700, __FILE__, __LINE__), slot);
  EXPECT_NE(slot, back);
  EXPECT_EQ(std::memcmp(slot, "abcde", 5), 0);
  EXPECT_EQ(MemReallocInto(&slot, 0, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(slot, nullptr);
}

TEST_F(MemoryManagerTest, FreshUnclearedBucketBlockReadsFill) {
  // Use up the 16384-byte class so that the next block comes from a new page.
  std::vector<void*> blocks{Alloc(16384, false)};
  CBucketBase* bucket = MemoryManager_FindBucket(blocks[0]);
  ASSERT_NE(bucket, nullptr);
  // (free memory given back to the system counts: it is taken up before a new page)
  while ((bucket->GetFreeCount() != 0 || bucket->GetReleasedBytes() != 0) && blocks.size() < 100000)
    blocks.push_back(Alloc(16384, false));
  void* fresh = Alloc(16384, false);
  ASSERT_NE(fresh, nullptr);
  blocks.push_back(fresh);
  EXPECT_EQ(bucket->GetFreeCount(), 14u);
  EXPECT_TRUE(AllBytes(fresh, 8, 16384, 0x78));
  EXPECT_FALSE(MemoryManager_IsOwnBlock(fresh));
  for (void* b : blocks) MemFree(b);
}

// A bucket's next page is prepared ahead on the reserve's thread: once it is ready, the bucket
// takes that page when its own run out, and the page reads as one made on the spot would.
TEST_F(MemoryManagerTest, ABucketsNextPageComesPreparedAndReadsAsAFreshOne) {
  for (size_t size : {8, 64, 256, 512, 16384}) {
    SCOPED_TRACE(size);
    std::vector<void*> blocks{Alloc(size, false)};
    CBucketBase* bucket = MemoryManager_FindBucket(blocks[0]);
    ASSERT_NE(bucket, nullptr);
    // Up to the last free block, then the reserve's page asked for by the last take is ready.
    while ((bucket->GetFreeCount() != 0 || bucket->GetReleasedBytes() != 0) && blocks.size() < 1000000)
      blocks.push_back(Alloc(size, false));
    const int64_t taken = MemoryManager_SettlePageReserve();
    unsigned char* fresh[3];
    for (unsigned char*& f : fresh) f = static_cast<unsigned char*>(Alloc(size, false));
    EXPECT_EQ(MemoryManager_SettlePageReserve(), taken + 1);
    for (size_t i = 0; i < std::size(fresh); ++i) {
      ASSERT_NE(fresh[i], nullptr);
      EXPECT_EQ(MemoryManager_FindBucket(fresh[i]), bucket);
      EXPECT_TRUE(AllBytes(fresh[i], 8, size, 0x78));
      // Handed out in address order, as a page made on the spot is.
      if (i > 0) {
        EXPECT_EQ(fresh[i], fresh[i - 1] + size);
      }
      blocks.push_back(fresh[i]);
    }
    for (void* b : blocks) MemFree(b);
  }
}

// A pool's page is a heap block its own function prepared: ahead on the reserve's thread once
// one was asked for, on the spot otherwise, never one prepared for another kind of page.
TEST_F(MemoryManagerTest, APoolsPageIsPreparedByItsOwnFunctionAheadOrOnTheSpot) {
  constexpr size_t kBytes = 65536;
  auto fillA = [](void* page) { std::memset(page, 0x5A, kBytes); };
  auto fillB = [](void* page) { std::memset(page, 0x33, kBytes); };
  void* first = MemoryManager_AllocPoolPage(kBytes, fillA);
  const int64_t taken = MemoryManager_SettlePageReserve();
  void* ahead = MemoryManager_AllocPoolPage(kBytes, fillA);
  EXPECT_EQ(MemoryManager_SettlePageReserve(), taken + 1);
  void* other = MemoryManager_AllocPoolPage(kBytes, fillB);
  EXPECT_EQ(MemoryManager_SettlePageReserve(), taken + 1);
  struct Case {
    void* page;
    unsigned char fill;
  } cases[] = {{first, 0x5A}, {ahead, 0x5A}, {other, 0x33}};
  for (const Case& c : cases) {
    ASSERT_NE(c.page, nullptr);
    EXPECT_TRUE(MemoryManager_IsOwnBlock(c.page));
    EXPECT_TRUE(AllBytes(c.page, 0, kBytes, c.fill));
    MemFree(c.page);
  }
}

TEST_F(MemoryManagerTest, IsOwnBlockKnowsHeapAndAlignedBlocksOnly) {
  void* heap = Alloc(1000);
  void* bucket = Alloc(100);
  void* aligned = MemAllocAligned(2000, 256, __FILE__, __LINE__, true);
  alignas(16) unsigned char foreign[64] = {};
  EXPECT_TRUE(MemoryManager_IsOwnBlock(heap));
  EXPECT_FALSE(MemoryManager_IsOwnBlock(bucket));
  EXPECT_TRUE(MemoryManager_IsOwnBlock(aligned));
  EXPECT_FALSE(MemoryManager_IsOwnBlock(foreign + 32));
  MemFree(heap);
  MemFree(bucket);
  MemFree(aligned);
}

TEST_F(MemoryManagerTest, AlignedBlocks) {
  for (size_t alignment : {8u, 16u, 32u, 64u, 256u, 4096u}) {
    for (size_t size : {10u, 40u, 60u, 150u, 300u, 5000u}) {
      SCOPED_TRACE(testing::Message() << size << " aligned to " << alignment);
      auto* p = static_cast<unsigned char*>(MemAllocAligned(size, alignment, __FILE__, __LINE__, true));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
      EXPECT_TRUE(AllBytes(p, 0, size, 0));
      std::memset(p, 0x5A, size);
      // A block that was aligned by moving can still be resized.
      if (size == 5000) {
        auto* q = static_cast<unsigned char*>(MemRealloc(p, 6000, __FILE__, __LINE__));
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(AllBytes(q, 0, size, 0x5A));
        EXPECT_TRUE(AllBytes(q, size, 6000, 0));
        p = q;
      }
      uint32_t marker;  // the aligned-block marker: the address was moved up from the block's
      std::memcpy(&marker, p - 8, 4);
      MemFree(p);
      // A moved address never goes back to a bucket as if it were a block of its own (the next
      // block handed out would overlap its neighbour).
      void* q = Alloc(size + alignment - 1, false);
      if (marker == 0x1234ABCD && ClassOf(q)) {
        EXPECT_NE(q, p);
      }
      MemFree(q);
    }
  }
  EXPECT_EQ(MemAllocAligned(64, 3, __FILE__, __LINE__, true), nullptr);
  EXPECT_EQ(MemAllocAligned(64, 0, __FILE__, __LINE__, true), nullptr);
}

TEST_F(MemoryManagerTest, HelpersCopyAndClear) {
  char* s = MemStrDup("bucket text");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "bucket text");
  MemFree(s);
  auto* c = static_cast<unsigned char*>(MemCalloc(30, 20));
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(AllBytes(c, 0, 600, 0));
  MemFree(c);
  void* r = MemReallocInline(nullptr, 24);
  EXPECT_NE(r, nullptr);
  MemFree(r);
}

TEST_F(MemoryManagerTest, OperatorNewIsZeroFilled) {
#if !(defined(KF_REPLACE_NEW) && KF_REPLACE_NEW)
  GTEST_SKIP() << "operator new is not replaced in this build";
#else
  for (size_t size : {24u, 600u, 16384u, 70000u}) {
    SCOPED_TRACE(size);
    // Dirty a block of that size first so that a recycled block would show.
    char* dirty = new char[size];
    std::memset(dirty, 0x6B, size);
    delete[] dirty;
    char* p = new char[size];
    EXPECT_TRUE(AllBytes(p, 0, size, 0));
    delete[] p;
    auto* q = new (std::nothrow) char[size];
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(AllBytes(q, 0, size, 0));
    delete[] q;
  }
  struct alignas(128) Wide {
    unsigned char bytes[200];
  };
  auto* w = new Wide;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 128, 0u);
  EXPECT_TRUE(AllBytes(w->bytes, 0, sizeof w->bytes, 0));
  delete w;
  char* empty = new char[0];
  EXPECT_NE(empty, nullptr);
  delete[] empty;
#endif
}

std::vector<std::pair<std::string, int64_t>> g_reported;
void Collect(void* userData, const char* name, int64_t value) {
  EXPECT_EQ(userData, &g_reported);
  g_reported.emplace_back(name, value);
}
int64_t PooledSlots() { return 1600; }

TEST_F(MemoryManagerTest, UsageFigures) {
  // A block larger than the peak so far raises the peak by at least its size.
  int64_t peakBefore = MemoryManager_GetUsage().peak;
  void* big = Alloc(static_cast<size_t>(peakBefore) + (1 << 20), false);
  ASSERT_NE(big, nullptr);
  EXPECT_GE(MemoryManager_GetUsage().peak, peakBefore + (1 << 20));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_GE(MemoryManager_GetUsage().used, peakBefore + (1 << 20));
#endif
  MemFree(big);

  // A 512-byte block leaves and rejoins its bucket's free bytes.
  void* b = Alloc(512);
  int64_t held = MemoryManager_GetBucketFreeBytes();
  MemFree(b);
  EXPECT_EQ(MemoryManager_GetBucketFreeBytes() - held, 512);

  // Pools of other modules count as free.
  int64_t freeBefore = MemoryManager_GetUsage().free;
  MemoryManager_SetPooledSlotBytesSource(PooledSlots);
  EXPECT_EQ(MemoryManager_GetUsage().free - freeBefore, 1600);
  MemoryManager_SetPooledSlotBytesSource(nullptr);

  static CBucket<32768, 1048576, 0> stack;
  stack.Init();
  void* frame = stack.Alloc(false);
  ASSERT_NE(frame, nullptr);
  int64_t bucketBefore = MemoryManager_GetBucketFreeBytes();
  MemoryManager_SetStackBucket(&stack);
  EXPECT_EQ(MemoryManager_GetBucketFreeBytes() - bucketBefore, 30 * 32768);
  MemoryManager_SetStackBucket(nullptr);
  EXPECT_TRUE(stack.Free(frame));
}

// Where the bytes lie: a small block in its class's blocks in use, then free; a large one in
// the heap blocks while held (give or take a block header). The large one is measured from after
// the small one: should the small one take its bucket's prepared page, the reserve prepares the
// next, a heap block of its own until the bucket takes it.
TEST_F(MemoryManagerTest, TheBreakdownFollowsEachKindOfBlock) {
  auto settled = [] {
    MemoryManager_SettlePageReserve();
    return MemoryManager_GetBreakdown();
  };
  const MemoryBreakdown before = settled();
  void* small = Alloc(512);
  ASSERT_NE(small, nullptr);
  const MemoryBreakdown smallHeld = settled();
  void* large = Alloc(size_t{3} << 20);
  ASSERT_NE(large, nullptr);
  const MemoryBreakdown held = settled();
  EXPECT_EQ(held.bucketInUse - before.bucketInUse, 512);
  EXPECT_NEAR(double(held.heapBlocks - smallHeld.heapBlocks), double(int64_t{3} << 20), 4096);
  MemFree(small);
  MemFree(large);
  const MemoryBreakdown after = settled();
  EXPECT_EQ(after.bucketInUse, before.bucketInUse);
  EXPECT_EQ(after.bucketFree + after.bucketGivenBack, held.bucketFree + held.bucketGivenBack + 512);
  EXPECT_NEAR(double(after.heapBlocks), double(held.heapBlocks - (int64_t{3} << 20)), 4096);
}

// Another thread's blocks come from malloc's one arena, whose free memory every thread reuses.
TEST_F(MemoryManagerTest, OtherThreadsAllocateFromTheOneMallocArena) {
  std::thread([] {
    void* p = std::malloc(size_t{1} << 20);
    ASSERT_NE(p, nullptr);
    std::memset(p, 1, size_t{1} << 20);
    std::free(p);
  }).join();
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  malloc_info(0, out);
  std::fclose(out);
  const std::string info(text, size);
  std::free(text);
  EXPECT_NE(info.find("<heap nr=\"0\">"), std::string::npos) << info;
  EXPECT_EQ(info.find("<heap nr=\"1\">"), std::string::npos) << info;
}

TEST_F(MemoryManagerTest, ReportTotalsNamesEachFigure) {
  // Buckets in place and no allocation between reading the figures and checking them.
  MemFree(Alloc(64));
  g_reported.clear();
  g_reported.reserve(8);
  MemoryUsage u = MemoryManager_GetUsage();
  MemReportTotals(Collect, &g_reported, true);
  std::vector<std::string> names;
  for (auto& [name, value] : g_reported) {
    names.push_back(name);
    EXPECT_GT(value, 0) << name;
    if (name == "peakUsage") {
      EXPECT_EQ(value, u.peak);
    }
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "free"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "peakUsage"), names.end());

  testing::internal::CaptureStdout();
  u = MemoryManager_GetUsage();
  MemReportTotals(nullptr, nullptr, false);
  std::string out = testing::internal::GetCapturedStdout();
  char peakLine[200];
  std::snprintf(peakLine, sizeof peakLine, "Peak memory used = %lld (0x%08llx) bytes %.2fMB\n",
                static_cast<long long>(u.peak), static_cast<unsigned long long>(u.peak),
                static_cast<double>(u.peak) / (1024.0 * 1024.0));
  EXPECT_NE(out.find(peakLine), std::string::npos) << out;
  EXPECT_NE(out.find("Free memory = "), std::string::npos) << out;

  testing::internal::CaptureStdout();
  MemReportTotals(nullptr, nullptr, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

std::string g_failureText;
void OnFailure(const char* text) { g_failureText = text; }

TEST_F(MemoryManagerTest, FailureCallsTheHook) {
  MemFree(Alloc(1000));  // a peak to print
  MemoryManager_SetFailureHook(OnFailure);
  testing::internal::CaptureStdout();
  g_failureText.clear();
  EXPECT_EQ(Alloc(SIZE_MAX - 8), nullptr);
  EXPECT_EQ(g_failureText, "Memory allocation failed: Attempting to allocate 18446744073709551607 bytes\n");
  g_failureText.clear();
  EXPECT_EQ(MemCalloc(SIZE_MAX / 2, 4), nullptr);
  EXPECT_NE(g_failureText.find("Memory allocation failed"), std::string::npos);
  g_failureText.clear();
  EXPECT_EQ(MemAllocAligned(SIZE_MAX - 40, 64, __FILE__, __LINE__, false), nullptr);
  EXPECT_NE(g_failureText.find("Memory allocation failed"), std::string::npos);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Peak memory used = "), std::string::npos) << out;
  MemoryManager_SetFailureHook(nullptr);

  // A failed MemReallocInto leaves the caller's block in place.
  void* keep = Alloc(64);
  void* slot = keep;
  EXPECT_EQ(MemReallocInto(&slot, SIZE_MAX - 8, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(slot, keep);
  MemFree(keep);
}

TEST(MemoryManagerBucket, StandaloneBucketKeepsToItsPages) {
  static CBucket<64, 65536, 0> bucket;
  bucket.Init();
  EXPECT_EQ(bucket.GetElementSize(), 64u);
  auto* a = static_cast<unsigned char*>(bucket.Alloc(false));
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(AllBytes(a, 8, 64, 0x78));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
  auto* b = static_cast<unsigned char*>(bucket.Alloc(true));
  EXPECT_TRUE(AllBytes(b, 0, 64, 0));
  EXPECT_EQ(bucket.GetInUseCount(), 2u);
  EXPECT_EQ(bucket.GetFreeCount(), 65536u / 64 - 1 - 2);

  alignas(64) unsigned char foreign[128];
  EXPECT_FALSE(bucket.Free(foreign + 64));
  EXPECT_EQ(bucket.GetInUseCount(), 2u);
  EXPECT_TRUE(bucket.Free(a));
  EXPECT_TRUE(bucket.Free(b));
  EXPECT_EQ(bucket.GetInUseCount(), 0u);
  bucket.CheckFreeList();
  // Last freed is the next handed out.
  EXPECT_EQ(bucket.Alloc(false), b);
  EXPECT_TRUE(bucket.Free(b));
}

// Blocks freed in any order come back lowest address first, each once, and no block in use
// among them; pages follow each other by address whatever order they were added in.
TEST(MemoryManagerBucket, OrderedFreeListHandsOutAddressOrder) {
  static CBucket<64, 4096, 0> bucket;  // 63 blocks a page
  bucket.Init();
  bucket.OrderFreeList();  // nothing yet
  std::vector<void*> blocks;
  for (int i = 0; i < 200; ++i) blocks.push_back(bucket.Alloc(false));
  std::vector<void*> kept, freed;
  for (size_t i = 0; i < blocks.size(); ++i) (i % 3 == 0 ? kept : freed).push_back(blocks[i]);
  // freed in a scrambled order
  for (size_t i = 0; i < freed.size(); ++i) std::swap(freed[i], freed[(i * 7919) % freed.size()]);
  for (void* b : freed) EXPECT_TRUE(bucket.Free(b));
  const uint32_t free = bucket.GetFreeCount();
  bucket.OrderFreeList();
  bucket.CheckFreeList();
  EXPECT_EQ(bucket.GetFreeCount(), free);
  std::vector<void*> again;
  for (uint32_t i = 0; i < free; ++i) again.push_back(bucket.Alloc(false));
  EXPECT_TRUE(std::is_sorted(again.begin(), again.end(), std::less<void*>()));
  EXPECT_EQ(std::adjacent_find(again.begin(), again.end()), again.end());
  std::sort(freed.begin(), freed.end(), std::less<void*>());
  EXPECT_TRUE(std::includes(again.begin(), again.end(), freed.begin(), freed.end(), std::less<void*>()));
  for (void* b : kept) EXPECT_FALSE(std::binary_search(again.begin(), again.end(), b, std::less<void*>()));
  EXPECT_EQ(bucket.GetFreeCount(), 0u);
  for (void* b : again) bucket.Free(b);
  for (void* b : kept) bucket.Free(b);
}

// Ordered with the whole pages first, the free blocks of memory pages that hold no block in use
// come first, lowest address first, and the blocks beside one in use after them, lowest first;
// with none in use that is plain address order.
TEST(MemoryManagerBucket, WholePagesComeFirstThenTheRestInAddressOrder) {
  struct Case {
    const char* what;
    size_t keepEvery;  // 0: none kept
  };
  const Case cases[] = {{"none kept", 0}, {"a few kept", 200}, {"a block kept in every memory page", 3}};
  static CBucket<64, 16384, 0> buckets[std::size(cases)];  // 255 blocks a page
  for (size_t c = 0; c < std::size(cases); ++c) {
    CBucket<64, 16384, 0>& bucket = buckets[c];
    const Case& k = cases[c];
    bucket.Init();
    std::vector<void*> blocks;
    for (int i = 0; i < 600; ++i) blocks.push_back(bucket.Alloc(false));
    std::vector<void*> kept, freed;
    for (size_t i = 0; i < blocks.size(); ++i) (k.keepEvery && i % k.keepEvery == 7 % k.keepEvery ? kept : freed).push_back(blocks[i]);
    for (size_t i = 0; i < freed.size(); ++i) std::swap(freed[i], freed[(i * 7919) % freed.size()]);
    for (void* b : freed) EXPECT_TRUE(bucket.Free(b));
    auto page = [](const void* b) { return reinterpret_cast<uintptr_t>(b) >> 12; };
    std::vector<uintptr_t> held;
    for (void* b : kept) held.push_back(page(b));
    std::sort(held.begin(), held.end());
    auto isHeld = [&](const void* b) { return std::binary_search(held.begin(), held.end(), page(b)); };
    const uint32_t free = bucket.GetFreeCount();
    bucket.OrderFreeList(true);
    bucket.CheckFreeList();
    EXPECT_EQ(bucket.GetFreeCount(), free) << k.what;
    std::vector<void*> again;
    for (uint32_t i = 0; i < free; ++i) again.push_back(bucket.Alloc(false));
    const auto rest = std::partition_point(again.begin(), again.end(), [&](void* b) { return !isHeld(b); });
    EXPECT_TRUE(std::none_of(rest, again.end(), [&](void* b) { return !isHeld(b); })) << k.what;
    EXPECT_TRUE(std::is_sorted(again.begin(), rest, std::less<void*>())) << k.what;
    EXPECT_TRUE(std::is_sorted(rest, again.end(), std::less<void*>())) << k.what;
    if (k.keepEvery == 0) {
      EXPECT_EQ(rest, again.end());
    } else if (k.keepEvery == 200) {
      // the allocated blocks' pages without one kept come ahead of those with one
      EXPECT_GT(rest - again.begin(), 0) << k.what;
      EXPECT_LT(rest - again.begin(), again.end() - again.begin()) << k.what;
    }
    std::vector<void*> sorted = again;
    std::sort(sorted.begin(), sorted.end(), std::less<void*>());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << k.what;
    std::sort(freed.begin(), freed.end(), std::less<void*>());
    EXPECT_TRUE(std::includes(sorted.begin(), sorted.end(), freed.begin(), freed.end(), std::less<void*>())) << k.what;
    for (void* b : kept) EXPECT_FALSE(std::binary_search(sorted.begin(), sorted.end(), b, std::less<void*>())) << k.what;
    EXPECT_EQ(bucket.GetFreeCount(), 0u) << k.what;
    for (void* b : again) bucket.Free(b);
    for (void* b : kept) bucket.Free(b);
  }
}

// Whether the memory page holding `p` is resident.
bool Resident(const void* p) {
  const auto page = reinterpret_cast<uintptr_t>(p) & ~uintptr_t{4095};
  unsigned char in = 0;
  EXPECT_EQ(mincore(reinterpret_cast<void*>(page), 4096, &in), 0);
  return in & 1;
}

// The memory pages (4 KiB) that runs of adjacent blocks of `freed` (of `size` bytes) cover whole.
std::vector<uintptr_t> CoveredPages(std::vector<void*> freed, size_t size) {
  std::sort(freed.begin(), freed.end(), std::less<void*>());
  std::vector<uintptr_t> pages;
  for (size_t i = 0; i < freed.size();) {
    const auto start = reinterpret_cast<uintptr_t>(freed[i]);
    uintptr_t end = start + size;
    for (++i; i < freed.size() && reinterpret_cast<uintptr_t>(freed[i]) == end; ++i) end += size;
    for (uintptr_t page = (start + 4095) / 4096 * 4096; page + 4096 <= end; page += 4096) pages.push_back(page);
  }
  return pages;
}

template <uint32_t kSize>
void GiveBackAndTakeUp() {
  struct Case {
    const char* what;
    size_t keepEvery;  // 0: none kept
  };
  const Case cases[] = {{"none kept", 0}, {"a few kept", 500}, {"a block kept in every memory page", 5}};
  static CBucket<kSize, 65536, 0> buckets[std::size(cases)];
  constexpr size_t kPerPage = 65536 / kSize - 1;
  for (size_t c = 0; c < std::size(cases); ++c) {
    CBucket<kSize, 65536, 0>& bucket = buckets[c];
    const Case& k = cases[c];
    SCOPED_TRACE(testing::Message() << kSize << "-byte blocks, " << k.what);
    bucket.Init();
    std::vector<void*> blocks;
    for (size_t i = 0; i < 4 * kPerPage; ++i) {  // four whole pages
      blocks.push_back(bucket.Alloc(false));
      std::memset(blocks.back(), 0x5A, kSize);
    }
    std::vector<void*> kept, freed;
    for (size_t i = 0; i < blocks.size(); ++i) (k.keepEvery && i % k.keepEvery == 3 ? kept : freed).push_back(blocks[i]);
    for (size_t i = 0; i < freed.size(); ++i) std::swap(freed[i], freed[(i * 7919) % freed.size()]);
    for (void* b : freed) EXPECT_TRUE(bucket.Free(b));
    const uint32_t free = bucket.GetFreeCount();
    const std::vector<uintptr_t> covered = CoveredPages(freed, kSize);

    const size_t released = bucket.ReleaseFreeRuns();
    bucket.CheckFreeList();
    // Every memory page whose blocks are all free, except where a block across its edge is not
    // given back with it (blocks of three times a power of two go back three pages at a time).
    EXPECT_LE(released, covered.size() * 4096);
    EXPECT_GE(released, covered.size() * 4096 * 3 / 4);
    EXPECT_EQ(released % 4096, 0u);
    EXPECT_EQ(bucket.GetReleasedBytes(), released);
    EXPECT_EQ(size_t{bucket.GetFreeCount()} * kSize + released, size_t{free} * kSize);
    if (k.keepEvery == 5) EXPECT_EQ(released, 0u);
    else EXPECT_GT(released, 0u);
    EXPECT_GE(static_cast<size_t>(std::count_if(covered.begin(), covered.end(), [](uintptr_t p) { return !Resident(reinterpret_cast<void*>(p)); })) * 4096, released);
    for (void* b : kept) EXPECT_TRUE(AllBytes(b, 0, kSize, 0x5A));

    std::vector<void*> again;
    for (uint32_t i = 0; i < free; ++i) {
      again.push_back(bucket.Alloc(true));
      ASSERT_NE(again.back(), nullptr);
      EXPECT_TRUE(AllBytes(again.back(), 0, kSize, 0));
      std::memset(again.back(), 0x3C, kSize);
    }
    EXPECT_EQ(bucket.GetReleasedBytes(), 0u);
    std::sort(again.begin(), again.end(), std::less<void*>());
    EXPECT_EQ(std::adjacent_find(again.begin(), again.end()), again.end());
    std::sort(freed.begin(), freed.end(), std::less<void*>());
    EXPECT_TRUE(std::includes(again.begin(), again.end(), freed.begin(), freed.end(), std::less<void*>()));
    for (void* b : kept) {
      EXPECT_FALSE(std::binary_search(again.begin(), again.end(), b, std::less<void*>()));
      EXPECT_TRUE(AllBytes(b, 0, kSize, 0x5A));
    }
    for (void* b : again) bucket.Free(b);
    for (void* b : kept) bucket.Free(b);
  }
}

// Memory pages holding free blocks only go back to the system, the blocks in use keep what they
// hold, and the blocks given back come out again (before any new page) as writable blocks, each
// once; for a power of two and for a size between two.
TEST(MemoryManagerBucket, FreeMemoryPagesAreGivenBackAndTakenUpAgain) {
  GiveBackAndTakeUp<256>();
  GiveBackAndTakeUp<192>();
}

// A burst of small blocks freed (a level start's garbage once collected) goes back to the
// system by itself once the frees pause, and is handed out again afterwards.
TEST_F(MemoryManagerTest, ABurstFreedIsGivenBackByItself) {
  constexpr size_t kBlocks = (size_t{48} << 20) / 256;
  std::vector<void*> burst;
  burst.reserve(kBlocks);
  for (size_t i = 0; i < kBlocks; ++i) {
    burst.push_back(Alloc(200, false));
    ASSERT_NE(burst.back(), nullptr);
    std::memset(burst.back(), 0x11, 200);
  }
  void* survivor = Alloc(200, false);
  std::memset(survivor, 0x22, 200);
  const std::vector<uintptr_t> covered = CoveredPages(burst, 256);
  ASSERT_GT(covered.size(), kBlocks / 32);
  const int64_t freeBefore = MemoryManager_GetUsage().free;
  for (void* b : burst) MemFree(b);
  MemoryManager_SettlePageReserve();
  // Given back memory still counts as the buckets' free memory.
  EXPECT_GE(MemoryManager_GetUsage().free - freeBefore, static_cast<int64_t>(kBlocks * 256));
  const auto gone = std::count_if(covered.begin(), covered.end(), [](uintptr_t p) { return !Resident(reinterpret_cast<void*>(p)); });
  EXPECT_GE(static_cast<size_t>(gone), covered.size() * 95 / 100);
  EXPECT_TRUE(AllBytes(survivor, 0, 200, 0x22));
  for (void*& b : burst) {
    b = Alloc(200, true);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(AllBytes(b, 0, 200, 0));
  }
  std::vector<void*> sorted = burst;
  std::sort(sorted.begin(), sorted.end(), std::less<void*>());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  for (void* b : burst) MemFree(b);
  MemFree(survivor);
  MemoryManager_ReleaseFreeMemory();
}

TEST_F(MemoryManagerTest, OrderedFreeBlocksComeBackLowestFirst) {
  void* blocks[64];
  for (void*& b : blocks) b = Alloc(40, false);
  for (int i = 0; i < 64; ++i) MemFree(blocks[(i * 37) % 64]);
  MemoryManager_OrderFreeBlocks();
  void* again[64];
  for (void*& b : again) b = Alloc(40, false);
  EXPECT_TRUE(std::is_sorted(again, again + 64, std::less<void*>()));
  EXPECT_LE(again[0], *std::min_element(blocks, blocks + 64, std::less<void*>()));
  for (void* b : again) MemFree(b);
}

TEST(MemoryManagerDeathTest, ReallocOfAForeignBlockStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  alignas(16) static unsigned char foreign[64] = {};
  EXPECT_DEATH(MemRealloc(foreign + 32, 100, __FILE__, __LINE__),
               "Why are we reallocing a block that we didn't alloc\\?!");
}

TEST(MemoryManagerDeathTest, FreeListOutsideThePagesStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A registered bucket trusts its caller; the check catches a stray block.
  static CBucket<64, 65536, 1> bucket;
  bucket.Init();
  alignas(64) static unsigned char stray[64];
  bucket.Free(stray);
  EXPECT_DEATH(bucket.CheckFreeList(), "outside every page");
}

TEST(MemoryManagerThreaded, ConcurrentAllocFreeKeepsBlocksApart) {
  MemoryManager_EnableBuckets();
  constexpr int kThreads = 8;
  constexpr int kRounds = 3000;
  constexpr size_t kSizes[] = {1, 8, 12, 16, 24, 40, 64, 100, 200, 256, 400, 512, 513, 2000, 16384, 20000};
  std::atomic<int> faults{0};
  std::atomic<bool> done{false};
  // Blocks handed from each thread to the next, freed there.
  std::vector<std::vector<void*>> handOver(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      struct Live {
        unsigned char* p;
        size_t size;
      };
      std::vector<Live> live;
      uint32_t seed = 2654435761u * static_cast<uint32_t>(t + 1);
      auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
      };
      const auto mark = static_cast<unsigned char>(t + 1);
      for (int i = 0; i < kRounds; ++i) {
        uint32_t r = next();
        if (live.size() < 64 && (r & 3) != 0) {
          size_t size = kSizes[r % std::size(kSizes)];
          auto* p = static_cast<unsigned char*>(MemAlloc(size, __FILE__, __LINE__, (r & 16) != 0));
          if (!p) {
            ++faults;
            continue;
          }
          std::memset(p, mark, size);
          live.push_back({p, size});
        } else if (!live.empty()) {
          size_t at = r % live.size();
          Live l = live[at];
          if (!AllBytes(l.p, 0, l.size, mark)) ++faults;
          if ((r & 8) != 0) {
            size_t size = kSizes[(r >> 4) % std::size(kSizes)];
            auto* q = static_cast<unsigned char*>(MemRealloc(l.p, size, __FILE__, __LINE__));
            if (!q || !AllBytes(q, 0, std::min(size, l.size), mark)) ++faults;
            std::memset(q, mark, size);
            live[at] = {q, size};
          } else {
            MemFree(l.p);
            live[at] = live.back();
            live.pop_back();
          }
        }
      }
      for (Live& l : live) {
        if (!AllBytes(l.p, 0, l.size, mark)) ++faults;
        handOver[t].push_back(l.p);
      }
    });
  }
  // The figures are read while the buckets grow.
  std::thread reporter([&] {
    while (!done.load()) {
      MemReportTotals(nullptr, nullptr, true);
      MemoryManager_GetUsage();
    }
  });
  for (std::thread& th : threads) th.join();
  threads.clear();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (void* p : handOver[(t + 1) % kThreads]) MemFree(p);
    });
  }
  for (std::thread& th : threads) th.join();
  done = true;
  reporter.join();
  EXPECT_EQ(faults.load(), 0);
}

TEST(MemoryManagerThreaded, OwnerLookupWhileThePageTableGrows) {
  MemoryManager_EnableBuckets();
  constexpr int kGrowers = 4;
  constexpr int kBigBlocks = 60;  // 15 a page: four new pages per grower at least
  std::atomic<int> faults{0};
  std::atomic<int> growing{kGrowers};
  std::vector<std::vector<void*>> held(kGrowers);
  std::vector<std::thread> threads;
  for (int t = 0; t < kGrowers; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kBigBlocks; ++i) {
        void* p = MemAlloc(16384, __FILE__, __LINE__, false);
        if (!p || ClassOf(p) != 16384) ++faults;
        held[t].push_back(p);
      }
      --growing;
    });
  }
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const size_t size = 8u << t;
      do {
        for (int i = 0; i < 200; ++i) {
          void* p = MemAlloc(size, __FILE__, __LINE__, false);
          if (!p || ClassOf(p) != size) ++faults;
          MemFree(p);
        }
      } while (growing.load() > 0);
    });
  }
  for (std::thread& th : threads) th.join();
  for (auto& blocks : held) {
    for (void* p : blocks) {
      if (ClassOf(p) != 16384) ++faults;
      MemFree(p);
    }
  }
  EXPECT_EQ(faults.load(), 0);
}

}  // namespace
