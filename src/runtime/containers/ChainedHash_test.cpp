#include "runtime/containers/ChainedHash.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

struct Thing {
  int id;
};

TEST(CHash, BucketIsKeyAndMaskAndNodesKeepInsertionOrder) {
  std::vector<Thing> things(6);
  CHash<Thing> h(128);
  EXPECT_EQ(h.BucketCount(), 128);
  const int32_t keys[] = {5, 133, -123, 261, 6, 100005};  // 5, 133, -123 and 261 share bucket 5
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(h.Insert(keys[i], &things[i]));
  EXPECT_EQ(h.Count(), 6);
  std::vector<int32_t> bucket5;
  for (auto* n = h.BucketFirst(5); n; n = n->next) bucket5.push_back(n->key);
  EXPECT_EQ(bucket5, (std::vector<int32_t>{5, 133, -123, 261}));
  EXPECT_EQ(h.BucketFirst(100005 & 127)->value, &things[5]);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(h.Find(keys[i]), &things[i]) << keys[i];
  EXPECT_EQ(h.Find(7), nullptr);

  // Unlink from the middle, the head and the tail of one chain.
  EXPECT_TRUE(h.Remove(-123));
  EXPECT_TRUE(h.Remove(5));
  EXPECT_TRUE(h.Remove(261));
  EXPECT_FALSE(h.Remove(261));
  ASSERT_NE(h.BucketFirst(5), nullptr);
  EXPECT_EQ(h.BucketFirst(5)->key, 133);
  EXPECT_EQ(h.BucketFirst(5)->next, nullptr);
  EXPECT_EQ(h.BucketFirst(5)->prev, nullptr);
  EXPECT_TRUE(h.Insert(9 + 128, &things[0]));  // appends after 133 again
  EXPECT_EQ(h.BucketFirst(9)->key, 137);
  EXPECT_EQ(h.Count(), 4);
  h.Clear();
  EXPECT_EQ(h.Count(), 0);
  EXPECT_EQ(h.Find(133), nullptr);
  EXPECT_EQ(h.BucketFirst(5), nullptr);
}

TEST(CHash, RepeatedKeyAnswersTheEarliestNode) {
  Thing a{1}, b{2};
  CHash<Thing> h(512);
  h.Insert(100001, &a);
  h.Insert(100001, &b);
  EXPECT_EQ(h.Count(), 2);
  EXPECT_EQ(h.Find(100001), &a);
  EXPECT_TRUE(h.Remove(100001));
  EXPECT_EQ(h.Find(100001), &b);
}

TEST(CHash, BucketCountRoundsUpToAPowerOfTwo) {
  const struct {
    int32_t asked, buckets;
  } cases[] = {{0, 1}, {-4, 1}, {1, 1}, {100, 128}, {512, 512}};
  for (const auto& c : cases) {
    CHash<Thing> h(c.asked);
    EXPECT_EQ(h.BucketCount(), c.buckets) << c.asked;
    Thing t{0};
    EXPECT_TRUE(h.Insert(-7, &t));
    EXPECT_EQ(h.Find(-7), &t);
  }
}

TEST(CHashRandom, AgreesWithStdUnorderedMapOfQueues) {
  // Repeated keys are allowed, so the model keeps each key's values in insertion order.
  std::vector<Thing> things(1 << 16);
  std::unordered_map<int32_t, std::deque<Thing*>> ref;
  CHash<Thing> h(512);
  std::mt19937 rng(2024);
  int32_t size = 0;
  for (int op = 0; op < 200000; ++op) {
    const int32_t key = static_cast<int32_t>(rng() % 5000) + ((op & 1) ? 100000 : -2500);
    const unsigned roll = rng() % 100;
    const bool filling = (op / 25000) % 2 == 0;
    if (roll < (filling ? 45u : 15u)) {
      Thing* t = &things[rng() & 0xFFFF];
      ASSERT_TRUE(h.Insert(key, t));
      ref[key].push_back(t);
      ++size;
    } else if (roll < 70) {
      auto it = ref.find(key);
      const bool present = it != ref.end() && !it->second.empty();
      ASSERT_EQ(h.Remove(key), present) << "op " << op;
      if (present) {
        it->second.pop_front();
        --size;
      }
    } else {
      auto it = ref.find(key);
      Thing* expected = (it != ref.end() && !it->second.empty()) ? it->second.front() : nullptr;
      ASSERT_EQ(h.Find(key), expected) << "op " << op << " key " << key;
    }
    ASSERT_EQ(h.Count(), size);
  }
  // Every node sits in the bucket its key names.
  int32_t walked = 0;
  for (int32_t b = 0; b < h.BucketCount(); ++b)
    for (auto* n = h.BucketFirst(b); n; n = n->next, ++walked)
      ASSERT_EQ(static_cast<uint32_t>(n->key) & 511u, static_cast<uint32_t>(b));
  EXPECT_EQ(walked, size);
}

}  // namespace
