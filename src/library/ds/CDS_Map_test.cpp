/*
 * Checks CDS_Map against answers worked out apart from it: a CRC computed bit by bit, a table of
 * operations with the stamps and hashes they must give, and a plain reference model. For the
 * model, a key is a number: KeyValue turns it into an RValue for the map and KeyNumber turns a
 * stored key back. A step of a mutation case goes to the map and to MapModel with the same key and
 * value, in the same order, and ExpectMatches then compares the two. The last tests go through the
 * registry to cover creation by index, nested list marks and string reference counts.
 */
#include "library/ds/CDS_Map.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/ds/CDS_List.h"
#include "library/ds/DS_Registry.h"
#include "library/ds/DsTestSupport.h"
#include "runtime/memory/MemoryManager.h"

namespace {
using namespace dstest;

class MapTest : public DsTest {};

// Reflected CRC-32, a bit at a time and without the final inversion, so no input at all leaves the
// start value 0xFFFFFFFF. That is the hash the empty string key is expected to have.
uint32_t Crc(const void* data, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc;
}

// The number 1 in four kinds must hash as the eight bytes of the double 1.0, which is what lets a
// lookup by int32 find an entry added by real. Text hashes its bytes without the terminator, so
// "1" is hashed as one byte, and undefined gives 0.
TEST_F(MapTest, KeyHashesFollowTheKind) {
  const double one = 1.0;
  RValue r = Real(1), i = Int32(1), i64 = Int64(1), b = Bool(1), s = Str("1"), u = Undefined(), e = Str("");
  EXPECT_EQ(CDS_Map::KeyHash(&r), Crc(&one, 8));
  EXPECT_EQ(CDS_Map::KeyHash(&i), Crc(&one, 8));
  EXPECT_EQ(CDS_Map::KeyHash(&i64), Crc(&one, 8));
  EXPECT_EQ(CDS_Map::KeyHash(&b), Crc(&one, 8));
  EXPECT_EQ(CDS_Map::KeyHash(&s), Crc("1", 1));
  EXPECT_EQ(CDS_Map::KeyHash(&e), 0xFFFFFFFFu);
  EXPECT_EQ(CDS_Map::KeyHash(&u), 0u);
}

TEST_F(MapTest, NumericKeysOfAnyKindAreOneKeyTextIsAnother) {
  CDS_Map map;
  RValue r = Real(1), i = Int32(1), s = Str("1"), v1 = Real(10), v2 = Real(20);
  EXPECT_TRUE(map.Add(&r, &v1));
  EXPECT_FALSE(map.Add(&i, &v2));  // exists: value kept
  EXPECT_EQ(map.Find(&r)->m_value.m_real, 10.0);
  EXPECT_TRUE(map.Add(&s, &v2));
  EXPECT_EQ(map.Size(), 2);
  RValue near = Real(1 + 1e-12);  // other bits, other hash: another key
  EXPECT_FALSE(map.Exists(&near));
}

// Replace answers whether the key was there, but stores the value either way. Set goes further on
// a key it has: it takes over the new key too, so the entry added under the real 2 ends up with an
// int32 key while the size stays 2.
TEST_F(MapTest, ReplaceAndSet) {
  CDS_Map map;
  RValue k = Str("k"), v = Real(1), w = Real(2);
  EXPECT_FALSE(map.Replace(&k, &v));  // missing: added
  EXPECT_EQ(map.Size(), 1);
  EXPECT_TRUE(map.Replace(&k, &w));
  EXPECT_EQ(map.Find(&k)->m_value.m_real, 2.0);

  RValue two = Real(2), twoInt = Int32(2);
  map.Add(&two, &v);
  // Set requires a valid value in the previous slot, so the slot is a holder and not a raw RValue.
  RValueHolder previous;
  map.Set(&twoInt, &w, previous.Get());
  EXPECT_EQ(previous->m_real, 1.0);
  EXPECT_EQ(map.Size(), 2);
  EXPECT_EQ(map.Find(&two)->m_key.m_kind, VALUE_INT32);

  RValue fresh = Str("new");
  map.Set(&fresh, &v, previous.Get());
  EXPECT_EQ(previous->m_real, 1.0);
  EXPECT_EQ(map.Size(), 3);

  RValue null = Make(VALUE_NULL, 0);
  map.Set(&null, &v);
  ASSERT_FALSE(ErrorsSeen().empty());
  EXPECT_EQ(ErrorsSeen()[0], "Illegal key type for ds_map");
}

TEST_F(MapTest, EveryChangeGivesANewStampAndReadsKeepIt) {
  // A reader keeps what it found while the stamp stays: each change must move it, to a number
  // no map had before, and no read may. A reader lets go of only the keys told since its stamp:
  // every change of a key's entries must tell its hash, and a change of the whole map, or more
  // key changes than are kept, must tell nothing.
  RValue k = Str("k"), other = Str("other"), one = Real(1), oneInt = Int32(1), v = Real(1), w = Real(2);
  // The hashes are taken from KeyHash itself, since this test is about which keys are told and not
  // how they hash.
  const uint32_t hk = CDS_Map::KeyHash(&k), ho = CDS_Map::KeyHash(&other), h1 = CDS_Map::KeyHash(&one);
  // Makes an operation of n key changes, all to the one key. The count is captured by value
  // because the returned function outlives this call's parameter; the keys are captured by
  // reference and live as long as the test.
  const auto sets = [&](uint32_t n) {
    return [&, n](CDS_Map& m) {
      for (uint32_t i = 0; i < n; ++i) {
        RValue x = Real(i);
        m.Set(&k, &x);
      }
    };
  };
  // A row: whether the operation must move the stamp, whether ChangedKeysSince must still answer
  // for the stamp taken before it, and the hashes it must then give, in ascending order. When
  // nothing is told the list stays empty and is not compared.
  struct Case {
    const char* what;
    std::function<void(CDS_Map&)> op;
    bool changes;
    bool told;
    std::vector<uint32_t> hashes;
  };
  const std::vector<Case> cases = {
      {"Add of a new key", [&](CDS_Map& m) { m.Add(&other, &v); }, true, true, {ho}},
      {"Add of a key it has", [&](CDS_Map& m) { m.Add(&k, &w); }, false, true, {}},
      {"AddUnchecked", [&](CDS_Map& m) { m.AddUnchecked(&other, &v); }, true, true, {ho}},
      {"AddUnchecked of a key it has", [&](CDS_Map& m) { m.AddUnchecked(&k, &w); }, true, true, {hk}},
      {"Set of a key it has", [&](CDS_Map& m) { m.Set(&k, &w); }, true, true, {hk}},
      {"Set of a new key", [&](CDS_Map& m) { m.Set(&other, &w); }, true, true, {ho}},
      {"Set of a number of another kind", [&](CDS_Map& m) {
         // Two changes of one hash: the int32 1 hashes as the real 1, so h1 is expected twice,
         // once for the Add and once for the Set.
         m.Add(&one, &v);
         m.Set(&oneInt, &w);
       }, true, true, {h1, h1}},
      {"Replace of a key it has", [&](CDS_Map& m) { m.Replace(&k, &w); }, true, true, {hk}},
      {"Replace of a new key", [&](CDS_Map& m) { m.Replace(&other, &w); }, true, true, {ho}},
      {"Delete", [&](CDS_Map& m) { m.Delete(&k); }, true, true, {hk}},
      {"Delete of a missing key", [&](CDS_Map& m) { m.Delete(&other); }, false, true, {}},
      {"MarkValue", [&](CDS_Map& m) { m.MarkValue(&k, DsListMarkBit); }, true, true, {hk}},
      {"MarkValue of a missing key", [&](CDS_Map& m) { m.MarkValue(&other, DsListMarkBit); }, false, true, {}},
      {"as many key changes as are kept", sets(CDS_Map::kKeptChanges), true, true,
       std::vector<uint32_t>(CDS_Map::kKeptChanges, hk)},
      {"one key change more", sets(CDS_Map::kKeptChanges + 1), true, false, {}},
      {"Clear", [&](CDS_Map& m) { m.Clear(); }, true, false, {}},
      {"Clear, then a key added", [&](CDS_Map& m) {
         // The later Add is kept as a key change, but its kept stamp is newer than the one taken
         // before the Clear. The map must therefore answer false and not name the added key alone,
         // which would hide that k is gone.
         m.Clear();
         m.Add(&other, &v);
       }, true, false, {}},
      {"Assign", [&](CDS_Map& m) {
         CDS_Map from;
         from.Add(&k, &v);
         m.Assign(&from);
       }, true, false, {}},
      {"ReadText", [&](CDS_Map& m) {
         CDS_Map from;
         from.Add(&k, &w);
         char* text = DsMap_WriteText(&from);
         m.ReadText(text);
         MemFree(text);
       }, true, false, {}},
      {"NoteChange", [&](CDS_Map& m) { m.NoteChange(); }, true, false, {}},
      {"a key changed, then NoteChange", [&](CDS_Map& m) {
         // The deleted key's hash must not be told on its own here, as the change of the whole map
         // after it may have altered the answer for other keys.
         m.Delete(&k);
         m.NoteChange();
       }, true, false, {}},
      {"the reads", [&](CDS_Map& m) {
         m.Find(&k);
         m.Exists(&other);
         m.FindFirst();
         m.FindNext(&k);
         m.FindLast();
         m.IsValueMarked(&k, DsListMarkBit);
         m.Size();
       }, false, true, {}},
  };
  // Stamps gathered over the maps of all the cases. A new map must not start on a number an
  // earlier one had, or a reader holding that number would take old findings for current ones.
  std::vector<uint64_t> seen;
  for (const Case& c : cases) {
    CDS_Map map;
    // The operations start from a map holding just k, which is why k serves as the key it has and
    // other as the new or missing one.
    map.Add(&k, &v);
    const uint64_t before = map.ChangeStamp();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), before), 0) << c.what << ": a new map's stamp was had before";
    seen.push_back(before);
    c.op(map);
    std::vector<uint32_t> told;
    EXPECT_EQ(map.ChangedKeysSince(before, [&](uint32_t h) { told.push_back(h); }), c.told) << c.what;
    // Sorted so that the comparison does not depend on the order in which the hashes were told.
    std::sort(told.begin(), told.end());
    if (c.told) {
      EXPECT_EQ(told, c.hashes) << c.what;
    }
    if (!c.changes) {
      EXPECT_EQ(map.ChangeStamp(), before) << c.what;
      continue;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), map.ChangeStamp()), 0) << c.what;
    seen.push_back(map.ChangeStamp());
  }
}

TEST_F(MapTest, ChangedKeysSinceAStampAreOnlyThoseAfterIt) {
  RValue k = Str("k"), other = Str("other"), v = Real(1);
  const uint32_t hk = CDS_Map::KeyHash(&k), ho = CDS_Map::KeyHash(&other);
  // Collects the hashes told since a stamp, in the order they come. An answer of false becomes the
  // single marker 0xDEAD, which keeps it apart from a true answer with no hashes.
  const auto told = [](const CDS_Map& m, uint64_t stamp) {
    std::vector<uint32_t> hashes;
    if (!m.ChangedKeysSince(stamp, [&](uint32_t h) { hashes.push_back(h); })) hashes.assign(1, 0xDEAD);
    return hashes;
  };
  // Made before the other map, so its stamp is lower than the one kept with that map's first key
  // change, and the map has to refuse it.
  CDS_Map older;
  const uint64_t another = older.ChangeStamp();
  CDS_Map map;
  const uint64_t made = map.ChangeStamp();
  map.Add(&k, &v);
  const uint64_t added = map.ChangeStamp();
  map.Add(&other, &v);
  EXPECT_EQ(told(map, made), (std::vector<uint32_t>{hk, ho}));
  EXPECT_EQ(told(map, added), std::vector<uint32_t>{ho});
  EXPECT_EQ(told(map, map.ChangeStamp()), std::vector<uint32_t>{});
  EXPECT_EQ(told(map, another), std::vector<uint32_t>{0xDEAD}) << "a stamp from before the map";
  // Past the ring's end, a stamp still within it is told its changes alone.
  for (uint32_t i = 0; i < CDS_Map::kKeptChanges - 2; ++i) map.Set(&k, &v);
  // With 32 changes kept, the two adds and these 30 sets fill the ring exactly. Since the first
  // add there have been 31 changes: the add of other and the 30 sets.
  EXPECT_EQ(told(map, added).size(), CDS_Map::kKeptChanges - 1);
  // The 33rd change pushes out the first add. The stamp from before that add is now too old, while
  // the one right after it is still the oldest kept, so it gets the full 32 hashes, the last being
  // this delete's.
  map.Delete(&other);
  EXPECT_EQ(told(map, made), std::vector<uint32_t>{0xDEAD});
  EXPECT_EQ(told(map, added).size(), CDS_Map::kKeptChanges);
  EXPECT_EQ(told(map, added).back(), ho);
  // The 34th change pushes out the add of other as well, so the stamp taken just before that add
  // can no longer be answered.
  map.Delete(&k);
  EXPECT_EQ(told(map, added), std::vector<uint32_t>{0xDEAD});
}

TEST_F(MapTest, IterationIsBucketThenInsertionOrder) {
  CDS_Map map(1);  // one bucket: insertion order
  std::vector<RValue> keys = {Str("c"), Str("a"), Str("b")};
  RValue v = Real(0);
  for (auto& k : keys) map.Add(&k, &v);
  EXPECT_EQ(TextOf(map.FindFirst()), "c");
  EXPECT_EQ(TextOf(map.FindNext(&keys[0])), "a");
  EXPECT_EQ(TextOf(map.FindNext(&keys[1])), "b");
  EXPECT_EQ(map.FindNext(&keys[2]), nullptr);
  EXPECT_EQ(map.FindPrevious(&keys[0]), nullptr);
  EXPECT_EQ(TextOf(map.FindPrevious(&keys[2])), "a");
  EXPECT_EQ(TextOf(map.FindLast()), "b");
  RValue missing = Str("zz");
  EXPECT_EQ(map.FindNext(&missing), nullptr);

  // 256 buckets: bucket order by the low hash bits.
  CDS_Map wide;
  for (auto& k : keys) wide.Add(&k, &v);
  std::vector<uint32_t> buckets;
  // Each step looks its key up afresh, passing a pointer to the key stored in the map. The low
  // eight bits of a hash pick one of the 256 buckets, so they may not decrease along the walk.
  for (const RValue* k = wide.FindFirst(); k; k = wide.FindNext(k)) buckets.push_back(CDS_Map::KeyHash(k) & 255);
  ASSERT_EQ(buckets.size(), 3u);
  EXPECT_TRUE(std::is_sorted(buckets.begin(), buckets.end()));
  map.Delete(&keys[1]);
  EXPECT_EQ(TextOf(map.FindNext(&keys[0])), "b");
  EXPECT_EQ(map.Size(), 2);

  // Over many keys, a whole walk each way visits every key once, one the reverse of the other; a
  // key given as the other number kind finds its neighbours, and a repeated key (the legacy text
  // keeps repeats) steps from its first entry.
  CDS_Map many(64);
  // 3000 keys over 64 buckets come to about 47 a bucket, well past the few at which lookups turn
  // to the index.
  std::vector<RValue> reals;
  for (int i = 0; i < 3000; ++i) reals.push_back(Real(i));
  for (auto& k : reals) many.Add(&k, &v);
  std::vector<double> forward, backward;
  for (const RValue* k = many.FindFirst(); k; k = many.FindNext(k)) forward.push_back(k->m_real);
  for (const RValue* k = many.FindLast(); k; k = many.FindPrevious(k)) backward.push_back(k->m_real);
  ASSERT_EQ(forward.size(), reals.size());
  EXPECT_TRUE(std::equal(forward.begin(), forward.end(), backward.rbegin()));
  std::sort(forward.begin(), forward.end());
  // No equal neighbours after sorting means no key was visited twice; with the size check above,
  // none can have been missed either.
  EXPECT_EQ(std::adjacent_find(forward.begin(), forward.end()), forward.end());
  RValue sevenInt = Int32(7);
  // Makes sure there is a next key at all, as the pointer comparison below would also hold between
  // two nulls.
  ASSERT_NE(many.FindNext(&reals[7]), nullptr);
  EXPECT_EQ(many.FindNext(&sevenInt), many.FindNext(&reals[7]));
  EXPECT_EQ(many.FindPrevious(&sevenInt), many.FindPrevious(&reals[7]));
  CDS_Map repeats(1);
  RValue other = Str("x");
  // The chain is c, x, c. Stepping from the first c gives x after it and nothing before it;
  // stepping from the last would give the reverse.
  repeats.AddUnchecked(&keys[0], &v);
  repeats.AddUnchecked(&other, &v);
  repeats.AddUnchecked(&keys[0], &v);
  EXPECT_EQ(TextOf(repeats.FindNext(&keys[0])), "x");
  EXPECT_EQ(repeats.FindPrevious(&keys[0]), nullptr);
}

// The reference model of a map: entries in insertion order; iteration is that order sorted
// (stably) by bucket, and of equal keys the first inserted is the one found.
constexpr int kCollide = 1000000;  // keys from here on: texts whose CRC-32s pair up
// Two pairs of equal CRC-32: plumless with buckeroo, and codding with gnu. Key kCollide + n is the
// n-th text, so the partners of a pair have neighbouring numbers.
const char* const kCollidingTexts[] = {"plumless", "buckeroo", "codding", "gnu"};

// Key i: the text "k<i>" for multiples of 3, else the real i / 2; from kCollide on, the texts.
bool IsTextKey(int i) { return i >= kCollide || i % 3 == 0; }

// Holds the RValue of a key number for as long as a map call needs it. Key 7 is the real 3.5, key
// 12 the text "k12".
class KeyValue {
 public:
  explicit KeyValue(int i) {
    // Tested first because IsTextKey is true for these numbers too, and the next branch would make
    // "k1000000" of them.
    if (i >= kCollide)
      RValue_SetString(m_v.Get(), kCollidingTexts[i - kCollide]);
    else if (IsTextKey(i))
      RValue_SetString(m_v.Get(), ("k" + std::to_string(i)).c_str());
    else
      RValue_SetReal(m_v.Get(), i * 0.5);
  }
  const RValue* Get() const { return m_v.Get(); }

 private:
  RValueHolder m_v;
};

// The inverse of KeyValue: 3.5 gives 7 and "k12" gives 12. Halves are exact in a double, so the
// cast cuts nothing off. The colliding texts are compared first, since they have no number after
// their first letter.
int KeyNumber(const RValue* v) {
  if ((v->m_kind & kKindMask) != VALUE_STRING) return static_cast<int>(v->m_real * 2);
  const std::string text = TextOf(v);
  for (int i = 0; i < 4; ++i)
    if (text == kCollidingTexts[i]) return kCollide + i;
  return std::atoi(text.c_str() + 1);
}

// Lists handed to Rebuild may leave the hash at 0, because AddUnchecked works it out again from
// the key.
struct ModelEntry {
  int key;
  double value;
  uint32_t hash = 0;
};

// Entries are appended and deletion merely marks them dead, so the positions held in m_live stay
// right until a Clear. The bucket count must be a power of two, as the bucket is taken with a
// mask: 64 buckets give the mask 63.
class MapModel {
 public:
  explicit MapModel(uint32_t buckets) : m_mask(buckets - 1) {}
  // The pointer goes into m_entries and is good only until the next add. A key whose entries were
  // all deleted keeps an empty list, so both an absent and an empty list mean missing.
  const ModelEntry* Find(int key) const {
    auto it = m_live.find(key);
    return it == m_live.end() || it->second.empty() ? nullptr : &m_entries[it->second.front()];
  }
  void AddUnchecked(int key, double value) {
    // The size before the append is the position the new entry is about to get.
    m_live[key].push_back(m_entries.size());
    m_entries.push_back({key, value, CDS_Map::KeyHash(KeyValue(key).Get())});
    m_alive.push_back(true);
  }
  void Add(int key, double value) {
    if (!Find(key)) AddUnchecked(key, value);
  }
  // Writes to the first live entry and leaves its position alone, so setting a key must not move
  // it in the iteration. Later repeats keep their values.
  void Set(int key, double value) {
    auto it = m_live.find(key);
    if (it == m_live.end() || it->second.empty())
      AddUnchecked(key, value);
    else
      m_entries[it->second.front()].value = value;
  }
  // Takes away the first live entry only. If a key lives at positions 3 and 9, deleting it makes 9
  // the one found, and a second delete is needed to remove the key.
  void Delete(int key) {
    auto it = m_live.find(key);
    if (it == m_live.end() || it->second.empty()) return;
    m_alive[it->second.front()] = false;
    it->second.erase(it->second.begin());
  }
  void Clear() {
    m_entries.clear();
    m_alive.clear();
    m_live.clear();
  }
  std::vector<ModelEntry> Order() const {
    std::vector<ModelEntry> order;
    for (size_t i = 0; i < m_entries.size(); ++i)
      if (m_alive[i]) order.push_back(m_entries[i]);
    // The sort must be stable: entries of one bucket have to stay in insertion order, and equal
    // keys share a hash and so a bucket.
    std::stable_sort(order.begin(), order.end(), [this](const ModelEntry& a, const ModelEntry& b) {
      return (a.hash & m_mask) < (b.hash & m_mask);
    });
    return order;
  }
  // The same entries re-added in the given order (all of them, or the first of equal keys).
  void Rebuild(const std::vector<ModelEntry>& order, bool checked) {
    // The given list must not be the model's own storage, which is emptied here; Order returns a
    // copy, so its result can be passed.
    Clear();
    for (const ModelEntry& e : order) checked ? Add(e.key, e.value) : AddUnchecked(e.key, e.value);
  }

 private:
  uint32_t m_mask;
  std::vector<ModelEntry> m_entries;
  std::vector<bool> m_alive;
  std::unordered_map<int, std::vector<size_t>> m_live;  // a key's live entries, first first
};

// The map's order, lookups, steps and size all as the model has them.
void ExpectMatches(const CDS_Map& map, const MapModel& model, const std::string& where) {
  // The fatal checks here leave just this function, so a caller that must stop has to ask
  // HasFatalFailure afterwards.
  SCOPED_TRACE(where);
  const std::vector<ModelEntry> order = model.Order();
  ASSERT_EQ(map.Size(), static_cast<int32_t>(order.size()));
  size_t at = 0;
  for (HashNode* n = map.FirstNode(); n; n = map.NextNode(n), ++at) {
    const auto* e = static_cast<const DsMapEntry*>(n->m_pData);
    // Guards the indexing of order below, should the map's walk run longer than its size says.
    ASSERT_LT(at, order.size());
    ASSERT_EQ(KeyNumber(&e->m_key), order[at].key) << "at " << at;
    ASSERT_EQ(e->m_value.m_real, order[at].value) << "at " << at;
  }
  ASSERT_EQ(at, order.size());
  std::unordered_map<int, size_t> first;
  // emplace keeps the first position given for a key. For a repeated key that is the entry
  // inserted first, the one that lookups and steps must start from.
  for (size_t i = 0; i < order.size(); ++i) first.emplace(order[i].key, i);
  for (const auto& [id, i] : first) {
    KeyValue key(order[i].key);
    const DsMapEntry* e = map.Find(key.Get());
    ASSERT_NE(e, nullptr) << id;
    ASSERT_EQ(e->m_value.m_real, order[i].value) << id;
    const RValue* next = map.FindNext(key.Get());
    const RValue* previous = map.FindPrevious(key.Get());
    // Here -1 stands for no neighbour, which cannot be mistaken for a key since the steps add no
    // negative numbers.
    ASSERT_EQ(next ? KeyNumber(next) : -1, i + 1 < order.size() ? order[i + 1].key : -1) << id;
    ASSERT_EQ(previous ? KeyNumber(previous) : -1, i > 0 ? order[i - 1].key : -1) << id;
  }
  // Keys that may be missing, compared with the model's answer. The colliding texts matter most:
  // after the last case's final step buckeroo and codding are present, so plumless and gnu must be
  // missing although their hashes are in the map. Stored values start at 1, which leaves -1 free
  // to mean missing.
  const std::vector<int> probes = {-2, -4, -6, 7, 12, 999, 30000, kCollide, kCollide + 1, kCollide + 3};
  for (int i : probes) {
    KeyValue key(i);
    const ModelEntry* want = model.Find(i);
    const DsMapEntry* got = map.Find(key.Get());
    ASSERT_EQ(got ? got->m_value.m_real : -1.0, want ? want->value : -1.0) << i;
  }
}

// The old text form: per entry a flag (1: the key is text, 2: the value is), then key and value
// as hex (text bytes, or the real's bits from the top).
std::string LegacyText(const std::vector<ModelEntry>& entries) {
  // Key 3 with the value 1.0 becomes "1:6b33:3ff0000000000000," and key 4, the real 2.0, becomes
  // "0:4000000000000000:3ff0000000000000,". Values are always reals here, so flag 2 is not used.
  std::string text;
  for (const ModelEntry& e : entries) {
    // Sixteen hex digits of a double and the terminator.
    char field[17];
    const KeyValue key(e.key);
    text += IsTextKey(e.key) ? "1:" : "0:";
    if (IsTextKey(e.key)) {
      // Read as unsigned so that a byte above 0x7f would print as two digits and not as a
      // sign-extended int.
      for (unsigned char c : TextOf(key.Get())) {
        std::snprintf(field, sizeof field, "%02x", c);
        text += field;
      }
    } else {
      uint64_t bits;
      std::memcpy(&bits, &key.Get()->m_real, sizeof bits);
      std::snprintf(field, sizeof field, "%016llx", static_cast<unsigned long long>(bits));
      text += field;
    }
    uint64_t bits;
    std::memcpy(&bits, &e.value, sizeof bits);
    std::snprintf(field, sizeof field, "%016llx", static_cast<unsigned long long>(bits));
    text += ":" + std::string(field) + ",";
  }
  return text;
}

enum class MapOp { kAdd, kAddUnchecked, kSet, kDelete, kClear, kAssignThrough, kReadText, kReadLegacy };

// The keys run from `from` up to but not including `to`, so {kDelete, 0, 40, 3} deletes 0, 3 and
// so on to 39. Steps on the whole map leave both ends at 0, and no key is visited.
struct MapStep {
  MapOp op;
  int from = 0, to = 0, stride = 1;
  uint32_t buckets = 0;  // kAssignThrough: the copy's buckets
};

struct MapCase {
  const char* name;
  uint32_t buckets;
  std::vector<MapStep> steps;
};

TEST_F(MapTest, MutationsKeepOrderAndLookupsAsTheModel) {
  using O = MapOp;
  // The ranges overlap on purpose. In the small case the delete takes the 14 text keys below 40;
  // adding 0 to 59 then brings those back at the end of their buckets, adds 20 new ones and must
  // leave the other 26 with their old values. Other cases grow and shrink the map far enough to
  // build and drop the index, or put repeated and colliding keys through it.
  const std::vector<MapCase> cases = {
      {"small",
       256,
       {{O::kAdd, 0, 40},
        {O::kDelete, 0, 40, 3},
        {O::kAdd, 0, 60},
        {O::kSet, 10, 50, 2},
        {O::kReadText},
        {O::kClear},
        {O::kAdd, 5, 20}}},
      {"across the index's threshold both ways",
       256,
       {{O::kAdd, 0, 700},
        {O::kDelete, 0, 650},
        {O::kAdd, 0, 300},
        {O::kAdd, 300, 900},
        {O::kAddUnchecked, 100, 140},
        {O::kDelete, 100, 120},
        {O::kAssignThrough, 0, 0, 1, 1},
        {O::kReadLegacy, 0, 600, 2}}},
      {"large",
       256,
       {{O::kAdd, 0, 4000},
        {O::kDelete, 0, 4000, 2},
        {O::kAdd, 0, 2000},
        {O::kSet, 0, 4000, 7},
        {O::kAddUnchecked, 500, 900, 3},
        {O::kDelete, 500, 900, 6},
        {O::kAssignThrough, 0, 0, 1, 64},
        {O::kReadText},
        {O::kClear},
        {O::kAdd, 0, 1000}}},
      {"one bucket, repeats from the legacy text",
       1,
       {{O::kAdd, 0, 300},
        {O::kReadLegacy, 0, 200},
        {O::kDelete, 0, 200, 2},
        {O::kDelete, 0, 200, 4},
        {O::kAdd, 250, 400},
        {O::kAssignThrough, 0, 0, 1, 256},
        {O::kClear},
        {O::kReadLegacy, 0, 40}}},
      {"colliding hashes",
       64,
       {{O::kAdd, kCollide, kCollide + 4},
        {O::kAdd, 0, 500},
        {O::kAddUnchecked, kCollide, kCollide + 4},
        {O::kDelete, kCollide, kCollide + 2},
        {O::kSet, kCollide, kCollide + 4},
        {O::kDelete, kCollide, kCollide + 4},
        {O::kDelete, 0, 500},
        {O::kAdd, kCollide + 1, kCollide + 3}}},
  };
  RValue one = Str("plumless"), other = Str("buckeroo");
  // The colliding case shows nothing unless the two texts really share a hash, so that is settled
  // first.
  ASSERT_EQ(CDS_Map::KeyHash(&one), CDS_Map::KeyHash(&other));
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    CDS_Map map(static_cast<int32_t>(c.buckets));
    MapModel model(c.buckets);
    // Raised for each value made, so no two entries of a case are given the same one, and a lookup
    // that lands on the wrong repeat shows up by its value.
    double serial = 0;
    int stepIndex = 0;
    for (const MapStep& step : c.steps) {
      // A legacy text that repeats every key it names: each key twice, with other values.
      std::vector<ModelEntry> legacy;
      for (int i = step.from; i < step.to; i += step.stride) {
        const int key = i;
        KeyValue k(key);
        RValue v = Real(++serial);
        switch (step.op) {
          case O::kAdd:
            map.Add(k.Get(), &v);
            model.Add(key, v.m_real);
            break;
          case O::kAddUnchecked:
            map.AddUnchecked(k.Get(), &v);
            model.AddUnchecked(key, v.m_real);
            break;
          case O::kSet:
            map.Set(k.Get(), &v);
            model.Set(key, v.m_real);
            break;
          case O::kDelete:
            map.Delete(k.Get());
            model.Delete(key);
            break;
          case O::kReadLegacy:
            legacy.push_back({key, v.m_real});
            break;
          default:
            break;
        }
      }
      if (step.op == O::kReadLegacy) {
        // The count is fixed before the loop, as the loop itself lengthens the list. Keys 0 to 199
        // give 400 entries, the second 200 with new values, so the first of each pair must be the
        // one found.
        for (size_t i = 0, n = legacy.size(); i < n; ++i) legacy.push_back({legacy[i].key, ++serial});
        ASSERT_TRUE(map.ReadText(LegacyText(legacy).c_str()));
        // Rebuilt without a check for equal keys, because the legacy text keeps its repeats.
        model.Rebuild(legacy, false);
      } else if (step.op == O::kClear) {
        map.Clear();
        model.Clear();
      } else if (step.op == O::kReadText) {
        char* text = DsMap_WriteText(&map);
        ASSERT_TRUE(map.ReadText(text));
        MemFree(text);
        // The current text form is expected to keep just the first of equal keys, hence the
        // checked rebuild, in the order the map was walked.
        model.Rebuild(model.Order(), true);
      } else if (step.op == O::kAssignThrough) {
        // Copies through a map of another bucket count and back. An Assign adds in the source's
        // iteration order, so the trip can reorder a bucket: a one-bucket map sent through 256
        // buckets returns in bucket order and not in its old insertion order. The model is rebuilt
        // twice to follow the same path.
        CDS_Map copy(static_cast<int32_t>(step.buckets));
        copy.Assign(&map);
        MapModel copied(step.buckets);
        copied.Rebuild(model.Order(), false);
        ExpectMatches(copy, copied, "the copy");
        map.Assign(&copy);
        model.Rebuild(copied.Order(), false);
      }
      ExpectMatches(map, model, "after step " + std::to_string(stepIndex++));
      // Stops at the first step that differs, as later ones would fail merely by following from
      // it.
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(MapTest, BadBucketCountsStayInRange) {
  // Zero, a negative count and two that are no power of two. 300 keys must all be held, and the
  // last one found, whatever number of buckets the map settles on.
  for (int32_t buckets : {0, -5, 3, 100}) {
    CDS_Map map(buckets);
    for (int i = 0; i < 300; ++i) {
      RValue k = Real(i), v = Real(i);
      map.Add(&k, &v);
    }
    EXPECT_EQ(map.Size(), 300);
    RValue k = Real(299);
    EXPECT_EQ(map.Find(&k)->m_value.m_real, 299.0);
  }
}

TEST_F(MapTest, CreateFromPairsKeepsTheFirst) {
  // Arguments after the count are not converted, so the reals must be written as doubles and a
  // null text needs its pointer type. The real 0.0 is passed over for "b", which has a text.
  const int32_t m = DsMap_CreateFromPairs(3, "a", 1.0, static_cast<const char*>(nullptr), "a", 2.0,
                                          static_cast<const char*>(nullptr), "b", 0.0, "text");
  CDS_Map* map = DsMap_Get(m);
  ASSERT_NE(map, nullptr);
  RValue a = Str("a"), b = Str("b");
  EXPECT_EQ(map->Size(), 2);
  EXPECT_EQ(map->Find(&a)->m_value.m_real, 1.0);
  EXPECT_EQ(TextOf(&map->Find(&b)->m_value), "text");
  EXPECT_TRUE(DsMap_AddRealByIndex(m, "r", 5));
  EXPECT_TRUE(DsMap_AddBoolByIndex(m, "flag", true));
  // An index with no map and a null key are both answered with false.
  EXPECT_FALSE(DsMap_AddRealByIndex(m + 1, "r", 5));
  EXPECT_FALSE(DsMap_AddRealByIndex(m, nullptr, 5));
  RValue flag = Str("flag");
  EXPECT_EQ(map->Find(&flag)->m_value.m_kind, VALUE_BOOL);
}

// The mark is copied along with the value, so two maps claim the same list. Whichever is cleared
// first destroys it, and the other must cope with a list that is already gone.
TEST_F(MapTest, ClearingACopyDestroysTheListTheSourceStillNames) {
  const int32_t list = DsList_Create();
  const int32_t source = DsMap_Create();
  RValue k = Str("l"), v = Real(list);
  DsMap_Get(source)->Add(&k, &v);
  DsMap_Get(source)->MarkValue(&k, DsListMarkBit);
  CDS_Map copy;
  copy.Assign(DsMap_Get(source));
  EXPECT_TRUE(copy.IsValueMarked(&k, DsListMarkBit));
  EXPECT_FALSE(copy.IsValueMarked(&k, DsMapMarkBit));
  RValueHolder out;
  // The copied-out kind is compared whole, without masking, so a mark bit left in it would fail
  // the check.
  DsValue_CopyOut(out.Get(), &copy.Find(&k)->m_value);
  EXPECT_EQ(out->m_kind, VALUE_REAL);  // a script never sees the mark
  EXPECT_EQ(out->m_real, list);
  copy.Clear();
  EXPECT_EQ(DsList_Get(list), nullptr);
  EXPECT_EQ(copy.Size(), 0);
  // The source's clear now finds the slot empty.
  DsMap_Get(source)->Clear();
  EXPECT_EQ(DsMap_Get(source)->Size(), 0);
}

TEST_F(MapTest, StringReferencesAreCountedAndReleased) {
  RValue k = Str("key"), v = Str("value");
  {
    // The inner scope ends the life of both maps before the final counts. The value goes from 2
    // references (the local and the map) to 3 with the copy, back to 2 after the Delete, and to 1
    // when the copy is destroyed.
    CDS_Map map;
    map.Add(&k, &v);
    EXPECT_EQ(k.m_pString->m_refCount, 2);
    CDS_Map copy;
    copy.Assign(&map);
    EXPECT_EQ(v.m_pString->m_refCount, 3);
    map.Delete(&k);
    EXPECT_EQ(v.m_pString->m_refCount, 2);
  }
  EXPECT_EQ(k.m_pString->m_refCount, 1);
  EXPECT_EQ(v.m_pString->m_refCount, 1);
}

}  // namespace
