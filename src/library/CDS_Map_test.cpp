/*
 * Fixes the behaviour of the map that scripts depend on: which keys count as equal, what adding,
 * replacing and setting do to an existing entry, and in which order a walk visits the keys.
 * Further tests cover ownership, both of lists that a marked value names and of counted strings.
 * Most tests use CDS_Map objects directly; those about pairs and marked lists also go through the
 * index functions.
 */
#include "library/CDS_Map.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "library/CDS_List.h"
#include "library/DsTestUtil.h"

namespace {
using namespace dstest;

class MapTest : public DsTest {};

// A bitwise CRC-32 written separately from the map, to compare its hashes against. It leaves out
// the usual final inversion, so empty input returns the start value 0xFFFFFFFF.
uint32_t Crc(const void* data, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc;
}

TEST_F(MapTest, KeyHashesFollowTheKind) {
  const double one = 1.0;
  // The four number kinds must all hash as the eight bytes of the double 1.0, or Int32(1) would
  // not find an entry stored under Real(1). Text hashes its characters without the terminator.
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

TEST_F(MapTest, ReplaceAndSet) {
  CDS_Map map;
  RValue k = Str("k"), v = Real(1), w = Real(2);
  EXPECT_FALSE(map.Replace(&k, &v));  // missing: added
  EXPECT_EQ(map.Size(), 1);
  EXPECT_TRUE(map.Replace(&k, &w));
  EXPECT_EQ(map.Find(&k)->m_value.m_real, 2.0);

  RValue two = Real(2), twoInt = Int32(2);
  map.Add(&two, &v);
  RValueHolder previous;
  // The Int32 key finds the entry stored under Real(2). Set hands back the old value and replaces
  // the key along with the value, so the size stays 2 and the stored kind becomes VALUE_INT32.
  map.Set(&twoInt, &w, previous.Get());
  EXPECT_EQ(previous->m_real, 1.0);
  EXPECT_EQ(map.Size(), 2);
  EXPECT_EQ(map.Find(&two)->m_key.m_kind, VALUE_INT32);

  RValue fresh = Str("new");
  map.Set(&fresh, &v, previous.Get());
  EXPECT_EQ(previous->m_real, 1.0);
  EXPECT_EQ(map.Size(), 3);

  // A null value cannot be a key; the attempt is reported as an error.
  RValue null = Make(VALUE_NULL, 0);
  map.Set(&null, &v);
  ASSERT_FALSE(ErrorsSeen().empty());
  EXPECT_EQ(ErrorsSeen()[0], "Illegal key type for ds_map");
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
  for (const RValue* k = wide.FindFirst(); k; k = wide.FindNext(k)) buckets.push_back(CDS_Map::KeyHash(k) & 255);
  ASSERT_EQ(buckets.size(), 3u);
  EXPECT_TRUE(std::is_sorted(buckets.begin(), buckets.end()));
  // With "a" gone from the middle, the step from "c" must lead straight to "b".
  map.Delete(&keys[1]);
  EXPECT_EQ(TextOf(map.FindNext(&keys[0])), "b");
  EXPECT_EQ(map.Size(), 2);

  // Over many keys, a whole walk each way visits every key once, one the reverse of the other; a
  // key given as the other number kind finds its neighbours, and a repeated key (the legacy text
  // keeps repeats) steps from its first entry.
  CDS_Map many(64);
  std::vector<RValue> reals;
  for (int i = 0; i < 3000; ++i) reals.push_back(Real(i));
  for (auto& k : reals) many.Add(&k, &v);
  std::vector<double> forward, backward;
  for (const RValue* k = many.FindFirst(); k; k = many.FindNext(k)) forward.push_back(k->m_real);
  for (const RValue* k = many.FindLast(); k; k = many.FindPrevious(k)) backward.push_back(k->m_real);
  ASSERT_EQ(forward.size(), reals.size());
  // Compared before the sort below, which destroys the order of the walk.
  EXPECT_TRUE(std::equal(forward.begin(), forward.end(), backward.rbegin()));
  std::sort(forward.begin(), forward.end());
  // In sorted order a repeat would sit next to its twin. No repeats among 3000 visits to 3000 keys
  // means that each was visited once.
  EXPECT_EQ(std::adjacent_find(forward.begin(), forward.end()), forward.end());
  RValue sevenInt = Int32(7);
  // Key 7 must have a successor, or the next comparison could pass with null on both sides.
  ASSERT_NE(many.FindNext(&reals[7]), nullptr);
  EXPECT_EQ(many.FindNext(&sevenInt), many.FindNext(&reals[7]));
  EXPECT_EQ(many.FindPrevious(&sevenInt), many.FindPrevious(&reals[7]));
  CDS_Map repeats(1);
  RValue other = Str("x");
  // AddUnchecked does not look for an existing key, so the bucket holds c, x, c. Stepping from the
  // first c gives x forwards and nothing backwards; from the second it would be the other way
  // round.
  repeats.AddUnchecked(&keys[0], &v);
  repeats.AddUnchecked(&other, &v);
  repeats.AddUnchecked(&keys[0], &v);
  EXPECT_EQ(TextOf(repeats.FindNext(&keys[0])), "x");
  EXPECT_EQ(repeats.FindPrevious(&keys[0]), nullptr);
}

TEST_F(MapTest, BadBucketCountsStayInRange) {
  // Zero and -5 give no bucket at all, and 3 and 100 are not powers of two, which choosing a
  // bucket by the low hash bits needs. The map must still store and find everything.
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
  // A pair is three arguments: key, number and text, with the number used when the text is null.
  // The second "a" is dropped, leaving two entries with 1.0 under "a".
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
  EXPECT_FALSE(DsMap_AddRealByIndex(m + 1, "r", 5));
  EXPECT_FALSE(DsMap_AddRealByIndex(m, nullptr, 5));
  RValue flag = Str("flag");
  EXPECT_EQ(map->Find(&flag)->m_value.m_kind, VALUE_BOOL);
}

TEST_F(MapTest, ClearingACopyDestroysTheListTheSourceStillNames) {
  const int32_t list = DsList_Create();
  const int32_t source = DsMap_Create();
  RValue k = Str("l"), v = Real(list);
  DsMap_Get(source)->Add(&k, &v);
  // The mark turns a plain number into a reference to a list. Clearing the map then destroys that
  // list too.
  DsMap_Get(source)->MarkValue(&k, DsListMarkBit);
  CDS_Map copy;
  // Assign copies the value with its mark but not the list, so both maps now name the same one.
  copy.Assign(DsMap_Get(source));
  EXPECT_TRUE(copy.IsValueMarked(&k, DsListMarkBit));
  EXPECT_FALSE(copy.IsValueMarked(&k, DsMapMarkBit));
  RValueHolder out;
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
    CDS_Map map;
    map.Add(&k, &v);
    // One reference is held by the local `k`, the other by the key stored in the map.
    EXPECT_EQ(k.m_pString->m_refCount, 2);
    CDS_Map copy;
    copy.Assign(&map);
    // Held by the local, by `map` and by `copy`; the delete below gives up only the one in `map`.
    EXPECT_EQ(v.m_pString->m_refCount, 3);
    map.Delete(&k);
    EXPECT_EQ(v.m_pString->m_refCount, 2);
  }
  // Both maps are gone at the end of the block, so only the references of the locals remain.
  EXPECT_EQ(k.m_pString->m_refCount, 1);
  EXPECT_EQ(v.m_pString->m_refCount, 1);
}

}  // namespace
