#include "library/ds/Hash.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/memory/MemoryManager.h"

namespace {

TEST(ChainedHash, SameHashKeepsBothInInsertionOrder) {
  Hash table(4);
  int a = 1, b = 2, c = 3;
  table.Insert(5, &a);
  table.Insert(2, &c);
  table.Insert(5, &b);
  EXPECT_EQ(table.Count(), 3);
  HashNode* n = table.BucketOf(5)->m_pFirst;
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->m_pData, &a);
  EXPECT_EQ(n->m_pNext->m_pData, &b);
  // Iteration: bucket 1 (hash 5) then bucket 2.
  std::vector<void*> order;
  for (HashNode* i = table.First(); i; i = table.Next(i)) order.push_back(i->m_pData);
  EXPECT_EQ(order, (std::vector<void*>{&a, &b, &c}));
  EXPECT_EQ(table.Last()->m_pData, &c);
  EXPECT_EQ(table.Previous(table.Last())->m_pData, &b);
  table.Unlink(n);
  EXPECT_EQ(table.BucketOf(5)->m_pFirst->m_pData, &b);
  EXPECT_EQ(table.Count(), 2);
  table.Clear(Hash::kClearKeep);
}

TEST(ChainedHash, ClearEmptiesEveryBucketAndFreesData) {
  Hash empty(8);
  empty.Clear(Hash::kClearFree);
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_EQ(empty.First(), nullptr);
  Hash table(8);
  for (uint32_t h = 0; h < 20; ++h) table.Insert(h * 3, MemAlloc(16, __FILE__, __LINE__, true));
  table.Clear(Hash::kClearFree);
  EXPECT_EQ(table.Count(), 0);
  for (uint32_t b = 0; b < 8; ++b) EXPECT_EQ(table.BucketOf(b)->m_pFirst, nullptr);
  EXPECT_EQ(table.BucketCount(), 8);
  // Emptied node by node, cleared again, and filled anew: only the new nodes are found.
  int a = 1, b = 2, c = 3;
  table.Insert(3, &a);
  table.Insert(11, &b);
  table.Unlink(table.First());
  table.Unlink(table.Last());
  EXPECT_EQ(table.First(), nullptr);
  EXPECT_EQ(table.Last(), nullptr);
  table.Clear(Hash::kClearKeep);
  table.Insert(6, &c);
  ASSERT_NE(table.First(), nullptr);
  EXPECT_EQ(table.First()->m_pData, &c);
  EXPECT_EQ(table.Last(), table.First());
  EXPECT_EQ(table.Next(table.First()), nullptr);
  table.Clear(Hash::kClearKeep);
  // A few nodes in the first buckets of many, two in one bucket: the walk that ends at the last
  // node still frees each and leaves no bucket pointing at one.
  Hash wide(256);
  for (uint32_t h : {1u, 2u, 258u}) wide.Insert(h, MemAlloc(16, __FILE__, __LINE__, true));
  wide.Clear(Hash::kClearFree);
  EXPECT_EQ(wide.Count(), 0);
  for (uint32_t i = 0; i < 256; ++i) {
    EXPECT_EQ(wide.BucketOf(i)->m_pFirst, nullptr);
    EXPECT_EQ(wide.BucketOf(i)->m_pLast, nullptr);
  }
}

}  // namespace
