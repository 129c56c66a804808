#include "runtime/containers/HashMap.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

static_assert(sizeof(CHashMap<int32_t, void*>::Element) == 16);
static_assert(sizeof(CHashMap<void*, void*>::Element) == 24);
static_assert(sizeof(CHashMap12::Element) == 12);
static_assert(sizeof(CHashMapStr::Element) == 24);

namespace {

struct HashCase {
  int32_t key;
  uint32_t full;    // 1 - key * 0x61C8864F
  uint32_t masked;  // what the map stores
};

TEST(Hash, IntMatchesFormulaOnKeyTable) {
  const HashCase cases[] = {
      {0, 0x1u, 0x1u},
      {1, 0x9E3779B2u, 0x1E3779B2u},
      {2, 0x3C6EF363u, 0x3C6EF363u},
      {-1, 0x61C88650u, 0x61C88650u},
      {-2, 0xC3910C9Fu, 0x43910C9Fu},
      {7, 0x538453D8u, 0x538453D8u},
      {100, 0xCDAB8925u, 0x4DAB8925u},
      {12345, 0xA12B486Au, 0x212B486Au},
      {INT_MAX, 0xE1C88650u, 0x61C88650u},
      {INT_MIN, 0x80000001u, 0x1u},
      {0x40000000, 0x40000001u, 0x40000001u},
      {-123456789, 0x8015477Cu, 0x0015477Cu},
  };
  for (const HashCase& c : cases) {
    EXPECT_EQ(Hash_Int(c.key), c.full) << c.key;
    EXPECT_EQ(Hash_Int(c.key) & 0x7FFFFFFFu, c.masked) << c.key;
    EXPECT_EQ(Hash_Int(c.key), static_cast<uint32_t>(c.key) * 0x9E3779B1u + 1u) << c.key;
  }
}

TEST(Hash, Int64AndPointerFormulas) {
  const struct {
    int64_t key;
    uint32_t hash;
  } wide[] = {{0, 0x1u}, {1, 0x9E3779BAu}, {-1, 0x61C88647u}, {(3ll << 32) | 7, 0xD163C912u},
              {0x123456789ABCDEF0ll, 0x565019A1u}};
  for (const auto& c : wide) EXPECT_EQ(Hash_Int64(c.key), c.hash) << c.key;

  const struct {
    uintptr_t address;
    uint32_t hash;
  } ptrs[] = {{0, 0x1u}, {0x40, 0x8u}, {0x1000, 0x1C1u}, {0x7FFF12345640ull, 0xE5FDB970u}};
  for (const auto& c : ptrs)
    EXPECT_EQ(Hash_PointerShift(reinterpret_cast<const void*>(c.address)), c.hash) << c.address;
}

TEST(Hash, CStringIsMurmur3WithSeedZero) {
  const struct {
    const char* text;
    uint32_t hash;
  } cases[] = {
      {"", 0x00000000u},
      {"test", 0xBA6BD213u},
      {"Hello, world!", 0xC0363E43u},
      {"The quick brown fox jumps over the lazy dog", 0x2E4FF723u},
      {"abc", 0xB3DD93FAu},  // tail of three bytes
  };
  for (const auto& c : cases) EXPECT_EQ(Hash_CString(c.text), c.hash) << c.text;
  EXPECT_EQ(Hash_CString(nullptr), Hash_CString(""));
}

using IntMap = CHashMap<int32_t, void*>;

void* P(intptr_t v) { return reinterpret_cast<void*>(v); }

// Robin Hood invariant: every slot between a live entry's home and its place is live and
// no closer to its own home than the probe offset there. A gap left by removal breaks it.
template <class Map>
::testing::AssertionResult ProbeRunsIntact(const Map& m) {
  const auto* e = m.Elements();
  const uint32_t mask = static_cast<uint32_t>(m.Size() - 1);
  int32_t live = 0;
  for (uint32_t pos = 0; pos < static_cast<uint32_t>(m.Size()); ++pos) {
    if (e[pos].hash == 0) continue;
    ++live;
    if (e[pos].hash & 0x80000000u) return ::testing::AssertionFailure() << "bit 31 set at " << pos;
    const uint32_t d = (pos - e[pos].hash) & mask;
    for (uint32_t j = 1; j <= d; ++j) {
      const uint32_t q = (pos - j) & mask;
      if (e[q].hash == 0) return ::testing::AssertionFailure() << "gap at " << q;
      if (((q - e[q].hash) & mask) < d - j)
        return ::testing::AssertionFailure() << "richer entry at " << q << " before " << pos;
    }
  }
  if (live != m.Count()) return ::testing::AssertionFailure() << live << " live vs " << m.Count();
  return ::testing::AssertionSuccess();
}

TEST(CHashMap, SizeEightHoldsFiveAndDoublesOnTheSixth) {
  IntMap m(8);
  EXPECT_EQ(m.Size(), 8);
  EXPECT_EQ(m.GrowThreshold(), 4);
  for (int k = 1; k <= 5; ++k) ASSERT_TRUE(m.Insert(k, P(k)));
  EXPECT_EQ(m.Size(), 8);
  EXPECT_EQ(m.Count(), 5);
  ASSERT_TRUE(m.Insert(6, P(6)));
  EXPECT_EQ(m.Size(), 16);
  EXPECT_EQ(m.GrowThreshold(), 9);
  EXPECT_EQ(m.Count(), 6);
  for (int k = 1; k <= 6; ++k) {
    ASSERT_NE(m.Find(k), nullptr) << k;
    EXPECT_EQ(m.Find(k)->value, P(k));
  }
  EXPECT_TRUE(ProbeRunsIntact(m));
}

struct CallbackLog {
  static inline std::vector<std::pair<int32_t, void*>> seen;
  static void Record(int32_t* key, IntMap::Element* e) { seen.emplace_back(*key, e->value); }
};

TEST(CHashMap, ReplaceAndRemoveCallTheCallbackOnTheOldEntry) {
  CallbackLog::seen.clear();
  IntMap m(8);
  m.SetElementCallback(&CallbackLog::Record);
  m.Insert(42, P(1));
  m.Insert(7, P(2));
  EXPECT_TRUE(CallbackLog::seen.empty());
  m.Insert(42, P(3));
  EXPECT_EQ(m.Count(), 2);
  ASSERT_EQ(CallbackLog::seen.size(), 1u);
  EXPECT_EQ(CallbackLog::seen[0], std::make_pair(42, P(1)));
  EXPECT_EQ(m.Find(42)->value, P(3));

  EXPECT_TRUE(m.Remove(42));
  ASSERT_EQ(CallbackLog::seen.size(), 2u);
  EXPECT_EQ(CallbackLog::seen[1], std::make_pair(42, P(3)));
  EXPECT_FALSE(m.Remove(42));  // missing: nothing happens
  EXPECT_EQ(CallbackLog::seen.size(), 2u);
  EXPECT_EQ(m.Count(), 1);
  EXPECT_EQ(m.Find(42), nullptr);
  EXPECT_EQ(*m.FindValue(7), P(2));
}

// Identity-style hash to place keys by hand: the hash is key >> 4, so 16 keys share one.
struct PlacedKey {
  static uint32_t Hash(int32_t k) { return static_cast<uint32_t>(k) >> 4; }
  static bool Equal(int32_t a, int32_t b) { return a == b; }
};
using PlacedMap = CHashMap<int32_t, int32_t, PlacedKey>;

TEST(CHashMap, RemovalShiftsTheRunBack) {
  PlacedMap m(16);
  // Run at home 1: keys 0x10, 0x11, 0x12 in slots 1..3, then 0x30 (home 3) pushed to slot 4.
  for (int32_t k : {0x10, 0x11, 0x12, 0x30, 0x50}) m.Insert(k, k);
  const auto* e = m.Elements();
  EXPECT_EQ(e[1].key, 0x10);
  EXPECT_EQ(e[4].key, 0x30);
  EXPECT_EQ(e[5].key, 0x50);
  ASSERT_TRUE(m.Remove(0x10));
  EXPECT_EQ(e[1].key, 0x11);
  EXPECT_EQ(e[2].key, 0x12);
  EXPECT_EQ(e[3].key, 0x30);  // back at its home
  EXPECT_EQ(e[4].hash, 0u);    // the shift ends here
  EXPECT_EQ(e[5].key, 0x50);  // at its home: never moves back
  for (int32_t k : {0x11, 0x12, 0x30, 0x50}) EXPECT_NE(m.Find(k), nullptr) << k;
  EXPECT_TRUE(ProbeRunsIntact(m));
}

TEST(CHashMap, LookupStopsAtACloserEntryEvenInAFullTable) {
  // Size 2 holds two entries (threshold 1): nothing empty to stop on, only the distance rule.
  PlacedMap m(2);
  m.Insert(0x00, 1);
  m.Insert(0x10, 2);
  ASSERT_EQ(m.Count(), 2);
  ASSERT_EQ(m.Size(), 2);
  EXPECT_EQ(m.Find(0x20), nullptr);  // home 0, both entries at their homes
  EXPECT_EQ(m.Find(0x30), nullptr);
  EXPECT_EQ(m.Find(0x01), nullptr);  // same hash as 0x00, different key
  EXPECT_FALSE(m.Remove(0x21));
  m.Insert(0x20, 3);  // grows first
  EXPECT_EQ(m.Size(), 4);
  EXPECT_TRUE(ProbeRunsIntact(m));
}

TEST(CHashMap, KeysSharingAMaskedHashStayApart) {
  // 0 and INT_MIN differ by 2^31; 0xF174D0AF and 0x7174D0AF hash to 0 once bit 31 is cleared,
  // which would read as an empty slot.
  const int32_t zeroHash1 = static_cast<int32_t>(0xF174D0AFu);
  const int32_t zeroHash2 = static_cast<int32_t>(0x7174D0AFu);
  ASSERT_EQ(Hash_Int(zeroHash1) & 0x7FFFFFFFu, 0u);
  ASSERT_EQ(Hash_Int(zeroHash2) & 0x7FFFFFFFu, 0u);
  IntMap m(8);
  const int32_t keys[] = {0, INT_MIN, zeroHash1, zeroHash2, -1, INT_MAX};
  for (int32_t k : keys) m.Insert(k, P(k & 0xFFFF));
  EXPECT_EQ(m.Count(), 6);
  for (int32_t k : keys) {
    ASSERT_NE(m.Find(k), nullptr) << k;
    EXPECT_EQ(m.Find(k)->value, P(k & 0xFFFF)) << k;
  }
  EXPECT_TRUE(m.Remove(zeroHash1));
  EXPECT_TRUE(m.Remove(0));
  EXPECT_EQ(m.Find(zeroHash1), nullptr);
  EXPECT_EQ(m.Find(0), nullptr);
  EXPECT_NE(m.Find(zeroHash2), nullptr);
  EXPECT_NE(m.Find(INT_MIN), nullptr);
  EXPECT_TRUE(ProbeRunsIntact(m));
}

TEST(CHashMap, UninitialisedMapIsEmptyAndSetsItselfUpOnInsert) {
  IntMap m;
  EXPECT_EQ(m.Find(3), nullptr);
  EXPECT_FALSE(m.Remove(3));
  m.Shrink(8);
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Elements(), nullptr);
  EXPECT_TRUE(m.Insert(3, P(9)));
  EXPECT_EQ(m.Size(), 8);
  EXPECT_EQ(m.Find(3)->value, P(9));
}

TEST(CHashMap, ShrinkRebuildsAtTheTargetSize) {
  CallbackLog::seen.clear();
  IntMap m(1024);
  m.SetElementCallback(&CallbackLog::Record);
  for (int k = 0; k < 10; ++k) m.Insert(k * 1000, P(k + 1));
  m.Shrink(16);  // int(10 * 1.6666666) = 16
  EXPECT_EQ(m.Size(), 16);
  EXPECT_EQ(m.GrowThreshold(), 9);
  EXPECT_EQ(m.Count(), 10);
  EXPECT_TRUE(CallbackLog::seen.empty());  // entries move, none is released
  for (int k = 0; k < 10; ++k) EXPECT_EQ(m.Find(k * 1000)->value, P(k + 1));
  EXPECT_TRUE(ProbeRunsIntact(m));

  m.Shrink(64);  // target above the current size: unchanged
  EXPECT_EQ(m.Size(), 16);
  m.Insert(-5, P(1));  // count 10 > threshold 9
  EXPECT_EQ(m.Size(), 32);

  IntMap roots(64);
  roots.Shrink(8);
  EXPECT_EQ(roots.Size(), 8);
  IntMap tiny(64);
  tiny.Insert(1, P(1));
  tiny.Shrink(0);
  EXPECT_EQ(tiny.Size(), 1);  // full one-slot table still answers
  EXPECT_EQ(tiny.Find(2), nullptr);
  EXPECT_TRUE(tiny.Insert(2, P(2)));
  EXPECT_EQ(tiny.Find(1)->value, P(1));
}

TEST(CHashMap, InitRoundsSizeUpToAPowerOfTwo) {
  const struct {
    int32_t asked, size;
  } cases[] = {{-3, 1}, {0, 1}, {1, 1}, {3, 4}, {8, 8}, {100, 128}};
  for (const auto& c : cases) {
    IntMap m(c.asked);
    EXPECT_EQ(m.Size(), c.size) << c.asked;
  }
}

TEST(CHashMapStr, ComparesTextNotPointers) {
  CHashMapStr m(8);
  std::string a = "image_speed", b = "image_speed", c = "image_index";
  m.Insert(a.c_str(), 1);
  m.Insert(c.c_str(), 2);
  ASSERT_NE(m.Find(b.c_str()), nullptr);
  EXPECT_EQ(m.Find(b.c_str())->value, 1);
  m.Insert(b.c_str(), 5);  // same text: replaces, now keyed by b's pointer
  EXPECT_EQ(m.Count(), 2);
  EXPECT_EQ(m.Find(a.c_str())->key, b.c_str());
  EXPECT_EQ(m.Find("image_"), nullptr);
  EXPECT_EQ(m.Find(""), nullptr);
  EXPECT_TRUE(m.Remove("image_index"));
  EXPECT_EQ(m.Count(), 1);
}

template <class Map>
auto ValueOf(int v) {
  using V = decltype(Map::Element::value);
  if constexpr (std::is_pointer_v<V>)
    return reinterpret_cast<V>(static_cast<intptr_t>(v));
  else
    return static_cast<V>(v);
}

// Drives a map and std::unordered_map with the same random inserts, finds, removes and
// occasional shrinks, checking every answer and, now and then, the whole table.
template <class Map, class MakeKey>
void RunAgainstReference(Map& m, MakeKey makeKey, int keyRange, uint32_t seed, bool shrinks) {
  std::unordered_map<int, int> ref;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> keyDist(0, keyRange - 1);
  std::uniform_int_distribution<int> opDist(0, 99);
  int grewTo = m.Size();
  int shrunk = 0;
  for (int op = 0; op < 200000; ++op) {
    const int k = keyDist(rng);
    const int roll = opDist(rng);
    // Phases of mostly inserting and mostly removing, so the table grows and drains.
    const bool filling = (op / 20000) % 2 == 0;
    if (roll < (filling ? 50 : 20)) {
      const int v = static_cast<int>(rng() & 0xFFFFFF) + 1;
      ASSERT_TRUE(m.Insert(makeKey(k), ValueOf<Map>(v)));
      ref[k] = v;
    } else if (roll < 75) {
      const bool removed = m.Remove(makeKey(k));
      ASSERT_EQ(removed, ref.erase(k) == 1) << "op " << op << " key " << k;
    } else if (roll < 99 || !shrinks) {
      auto* e = m.Find(makeKey(k));
      auto it = ref.find(k);
      ASSERT_EQ(e != nullptr, it != ref.end()) << "op " << op << " key " << k;
      if (e) {
        ASSERT_EQ(e->value, ValueOf<Map>(it->second)) << "op " << op;
      }
    } else if (m.Count() * 4 < m.Size()) {
      const int32_t before = m.Size();
      m.Shrink(8);
      shrunk += m.Size() < before;
    }
    if (m.Size() > grewTo) grewTo = m.Size();
    ASSERT_EQ(m.Count(), static_cast<int32_t>(ref.size())) << "op " << op;
    if (op % 5000 == 0) {
      ASSERT_TRUE(ProbeRunsIntact(m)) << "op " << op;
      for (const auto& [key, value] : ref) {
        auto* e = m.Find(makeKey(key));
        ASSERT_NE(e, nullptr) << key;
        ASSERT_EQ(e->value, ValueOf<Map>(value));
      }
    }
  }
  EXPECT_GE(grewTo, 1024);  // the run went through several doublings
  if (shrinks) {
    EXPECT_GT(shrunk, 0);
  }
  EXPECT_TRUE(ProbeRunsIntact(m));
}

TEST(CHashMapRandom, IntKeysAgreeWithStdUnorderedMap) {
  IntMap m(8);
  RunAgainstReference(m, [](int k) { return static_cast<int32_t>(k * 2654435761u); }, 4096,
                      12345u, true);
}

TEST(CHashMapRandom, IntToIntAgreesWithStdUnorderedMap) {
  CHashMap12 m(16);
  // Dense small keys, as the job tokens and slot tables use.
  RunAgainstReference(m, [](int k) { return k; }, 3000, 777u, true);
}

TEST(CHashMapRandom, PointerKeysAgreeWithStdUnorderedMap) {
  std::vector<long long> cells(4096);
  CHashMap<const long long*, void*> m(8);
  RunAgainstReference(m, [&](int k) { return static_cast<const long long*>(&cells[k]); }, 4096,
                      99u, true);
}

TEST(CHashMapRandom, Int64KeysAgreeWithStdUnorderedMap) {
  CHashMap<int64_t, void*> m(8);
  RunAgainstReference(m, [](int k) { return (static_cast<int64_t>(k % 16) << 32) | (k / 16); },
                      4096, 4242u, true);
}

TEST(CHashMapRandom, TextKeysAgreeWithStdUnorderedMap) {
  // Inserted and looked-up texts live in separate copies: the map must compare bytes.
  std::vector<std::string> a, b;
  for (int i = 0; i < 4096; ++i) a.push_back("member_" + std::to_string(i * 7919));
  b = a;
  std::mt19937 pick(5);
  CHashMapStr m(8);
  RunAgainstReference(
      m, [&](int k) { return (pick() & 1) ? a[k].c_str() : b[k].c_str(); }, 4096, 31337u, true);
}

}  // namespace
