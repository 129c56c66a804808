#include "library/ds/Sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

struct Answer {
  std::mt19937* rng;
  int calls = 0;
  int throwAt = -1;
};

int RandomAnswer(void* context, const void*, const void*) {
  auto* a = static_cast<Answer*>(context);
  if (++a->calls == a->throwAt) throw std::runtime_error("comparator threw");
  static const int answers[] = {-2, -1, 0, 1, 2, -5};
  return answers[(*a->rng)() % 6];
}

int Ascending(void*, const void* a, const void* b) {
  const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Numbers within 1.5 of each other are "equal": not transitive.
int Epsilon(void*, const void* a, const void* b) {
  const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
  if (x - y > 1.5) return 1;
  if (y - x > 1.5) return -1;
  return 0;
}

int CannotOrder(void*, const void*, const void*) { return -2; }

std::vector<int> Shuffled(int n, unsigned seed) {
  std::vector<int> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), 0);
  std::mt19937 rng(seed);
  std::shuffle(v.begin(), v.end(), rng);
  return v;
}

TEST(Sort, ConsistentComparatorSortsEverySize) {
  for (int n : {0, 1, 2, 7, 8, 9, 31, 100, 1000}) {
    std::vector<int> v = Shuffled(n, 7u + static_cast<unsigned>(n));
    Sort_Elements(v.data(), v.size(), sizeof(int), Ascending, nullptr);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << n;
  }
}

TEST(Sort, EqualItemsKeepTheirOrder) {
  struct Item {
    int key, seq;
  };
  std::vector<Item> v;
  for (int i = 0; i < 50; ++i) v.push_back({i % 3, i});
  Sort_Elements(v.data(), v.size(), sizeof(Item), Ascending, nullptr);  // key is the first int
  for (size_t i = 1; i < v.size(); ++i)
    if (v[i].key == v[i - 1].key) {
      EXPECT_LT(v[i - 1].seq, v[i].seq);
    }
}

TEST(Sort, AnyAnswersGiveAPermutation) {
  std::mt19937 rng(42);
  for (int round = 0; round < 50; ++round) {
    const int n = static_cast<int>(rng() % 300);
    std::vector<int> v = Shuffled(n, static_cast<unsigned>(round));
    Answer a{&rng};
    Sort_Elements(v.data(), v.size(), sizeof(int), RandomAnswer, &a);
    std::vector<int> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < n; ++i) ASSERT_EQ(sorted[static_cast<size_t>(i)], i);
    // Bounded work: merge sort needs at most n * ceil(log2 n) + n comparisons.
    EXPECT_LE(a.calls, n * 10 + 8 * n);
  }
}

TEST(Sort, NonTransitiveEpsilonAndCannotOrder) {
  std::vector<double> v;
  for (int i = 0; i < 200; ++i) v.push_back(static_cast<double>((i * 37) % 200) * 0.5);
  std::vector<double> before = v;
  Sort_Elements(v.data(), v.size(), sizeof(double), Epsilon, nullptr);
  std::vector<double> a = v, b = before;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);

  // -2 everywhere: nothing can be ordered, nothing moves.
  std::vector<int> w = Shuffled(64, 3);
  const std::vector<int> original = w;
  Sort_Elements(w.data(), w.size(), sizeof(int), CannotOrder, nullptr);
  EXPECT_EQ(w, original);
}

TEST(Sort, ThrowingComparatorLeavesTheBlockAsItWas) {
  std::mt19937 rng(9);
  std::vector<int> v = Shuffled(500, 11);
  const std::vector<int> original = v;
  Answer a{&rng, 0, 1000};
  EXPECT_THROW(Sort_Elements(v.data(), v.size(), sizeof(int), RandomAnswer, &a), std::runtime_error);
  EXPECT_EQ(v, original);
}

int ByKey(void* context, int32_t a, int32_t b) {
  const auto* keys = static_cast<const int*>(context);
  return keys[a] < keys[b] ? -1 : keys[a] > keys[b] ? 1 : 0;
}

TEST(Sort, IndicesFollowTheirKeys) {
  const int keys[] = {5, 3, 9, 1, 3};
  int32_t order[] = {0, 1, 2, 3, 4};
  Sort_Indices(order, 5, ByKey, const_cast<int*>(keys));
  EXPECT_EQ(std::vector<int32_t>(order, order + 5), (std::vector<int32_t>{3, 1, 4, 0, 2}));
}

}  // namespace
