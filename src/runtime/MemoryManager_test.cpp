#include "runtime/MemoryManager.h"

#include <gtest/gtest.h>

TEST(MemoryManager, HeapBlockRoundTrip) {
  void* p = MemAlloc(100, __FILE__, __LINE__, true);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(MemoryManager_IsOwnBlock(p));
  EXPECT_EQ(MemAlloc(0, __FILE__, __LINE__, true), nullptr);
  MemFree(p);
  MemFree(nullptr);
}
