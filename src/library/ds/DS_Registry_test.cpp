/*
 * Exercises the registry through its public functions: slot reuse and pool lengths, proxies during
 * collection, ownership marks that form cycles, the epsilon, and the checked grid and extension
 * entry points. Pools outlive a single test, since destroying structures empties slots without
 * shortening the arrays. Tests that expect fixed indices such as 0 therefore rely on the pools
 * holding no structures when they start.
 */
#include "library/ds/DS_Registry.h"

#include <algorithm>
#include <vector>

#include "library/ds/CDS_Grid.h"
#include "library/ds/CDS_List.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/CDS_Priority.h"
#include "library/ds/CDS_Queue.h"
#include "library/ds/CDS_Stack.h"
#include "library/ds/DS_GCProxy.h"
#include "library/ds/DsTestSupport.h"
#include "runtime/values/RefArray.h"

namespace {
using namespace dstest;

class RegistryTest : public DsTest {};

TEST_F(RegistryTest, SlotsAreReusedLowestFirst) {
  // Destroying everything keeps the pool's length, so earlier tests may have left it longer.
  int32_t maxIndex = 0, lengthBefore = 0;
  // No occupied slots is the condition for the fixed indices that follow, whatever length the pool
  // has.
  EXPECT_EQ(DsList_Stats(&maxIndex, &lengthBefore), 0);
  EXPECT_EQ(DsList_Create(), 0);
  EXPECT_EQ(DsList_Create(), 1);
  EXPECT_EQ(DsList_Create(), 2);
  EXPECT_TRUE(DsList_Destroy(1));
  EXPECT_FALSE(DsList_Destroy(1));
  EXPECT_EQ(DsList_Create(), 1);
  int32_t length = 0;
  EXPECT_EQ(DsList_Stats(&maxIndex, &length), 3);
  EXPECT_EQ(maxIndex, 2);
  EXPECT_EQ(length, std::max(lengthBefore, 3));
  EXPECT_EQ(DsList_Get(3), nullptr);
  EXPECT_EQ(DsList_Get(-1), nullptr);
  // Freed out of order, the lowest comes back first, then the next, then the one past them.
  EXPECT_TRUE(DsList_Destroy(2));
  EXPECT_TRUE(DsList_Destroy(0));
  EXPECT_EQ(DsList_Create(), 0);
  // Slot 1 is still in use, so after 0 the search passes over it to reach 2.
  EXPECT_EQ(DsList_Create(), 2);
  EXPECT_EQ(DsList_Create(), 3);
  // Across many growths of the slot array, the lists stay where they were and the new slots
  // come empty.
  std::vector<CDS_List*> lists;
  for (int32_t i = 4; i < 3000; ++i) {
    ASSERT_EQ(DsList_Create(), i);
    lists.push_back(DsList_Get(i));
  }
  for (int32_t i = 4; i < 3000; ++i) ASSERT_EQ(DsList_Get(i), lists[size_t(i - 4)]);
  // One past the highest slot handed out so far: the length refuses it even where the array has
  // spare capacity.
  EXPECT_EQ(DsList_Get(std::max(lengthBefore, 3000)), nullptr);
  EXPECT_TRUE(DsList_Destroy(1500));
  EXPECT_EQ(DsList_Create(), 1500);
  // Each kind has its own pool.
  EXPECT_EQ(DsGrid_Create(1, 1), 0);
  EXPECT_EQ(DsQueue_Create(), 0);
  EXPECT_EQ(DsStack_Create(), 0);
  EXPECT_EQ(DsPriority_Create(), 0);
  EXPECT_EQ(DsMap_Create(), 0);
}

// Twenty creations outgrow the first capacity of 16, yet the length counts only slots handed out
// and stays 20 while the occupied count drops to 0. The figure holds as long as no earlier test
// made more than 20 stacks.
TEST_F(RegistryTest, PoolsKeepTheirLengthAfterDestroyAll) {
  for (int i = 0; i < 20; ++i) DsStack_Create();
  DsAll_Destroy();
  int32_t maxIndex = 0, length = 0;
  EXPECT_EQ(DsStack_Stats(&maxIndex, &length), 0);
  EXPECT_EQ(maxIndex, -1);
  EXPECT_EQ(length, 20);
  EXPECT_EQ(DsStack_Create(), 0);
}

TEST_F(RegistryTest, OnlyArraysAndObjectsMakeOneProxy) {
  CDS_List* list = DsList_Get(DsList_Create());
  RValue n = Real(1), s = Str("text");
  list->Add(&n);
  list->Add(&s);
  EXPECT_EQ(list->m_pProxy, nullptr);
  RefArray* array = RefArray_Create();
  RValue a = Array(array);
  list->Add(&a);
  DS_GCProxy* proxy = list->m_pProxy;
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->m_dsKind, DS_KIND_LIST);
  EXPECT_EQ(proxy->m_kind, OBJECT_KIND_CONTAINER);
  list->Add(&a);
  EXPECT_EQ(list->m_pProxy, proxy);
  list->Clear();
  EXPECT_EQ(list->m_pProxy, nullptr);
  // Readable through the saved pointer because detaching does not delete the proxy.
  EXPECT_EQ(proxy->m_dsKind, DS_KIND_DETACHED);
}

TEST_F(RegistryTest, ProxyKeepsHeldArraysAliveThroughACollection) {
  CDS_Grid* grid = DsGrid_Get(DsGrid_Create(2, 2));
  RefArray* kept = RefArray_Create();
  RefArray* lost = RefArray_Create();
  // Table indices and the address are noted before the collection, after which nothing may be read
  // through lost.
  const int keptIndex = kept->m_pCollector->m_tableIndex;
  const int lostIndex = lost->m_pCollector->m_tableIndex;
  ZQObjectBase* lostThing = lost->m_pCollector;
  RValue a = Array(kept);
  grid->SetCell(DS_GRID_SET, 0, 1, 1, &a);
  GC_CollectAll();
  GC_WaitForThread();
  EXPECT_EQ(GC_ObjectTable_Get(keptIndex), kept->m_pCollector);
  // The table slot may be empty or reused by then, so only the old address is ruled out.
  EXPECT_NE(GC_ObjectTable_Get(lostIndex), lostThing);
}

// A map cleared and filled again keeps its one proxy, which still holds what is stored after.
TEST_F(RegistryTest, ClearedMapKeepsItsProxyForLaterArrays) {
  CDS_Map* map = DsMap_Get(DsMap_Create());
  RValue key = Str("k"), first = Array(RefArray_Create());
  map->Set(&key, &first);
  DS_GCProxy* proxy = map->m_pProxy;
  ASSERT_NE(proxy, nullptr);
  map->Clear();
  EXPECT_EQ(map->m_pProxy, proxy);
  EXPECT_EQ(proxy->m_dsKind, DS_KIND_MAP);
  RefArray* kept = RefArray_Create();
  RValue a = Array(kept);
  map->Set(&key, &a);
  EXPECT_EQ(map->m_pProxy, proxy);
  GC_CollectAll();
  GC_WaitForThread();
  // A compaction may move it in the table: it is found by its own index.
  const DsMapEntry* held = map->Find(&key);
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(held->m_value.m_pArray, kept);
  EXPECT_EQ(GC_ObjectTable_Get(kept->m_pCollector->m_tableIndex), kept->m_pCollector);
}

// L owns M, M owns N, N owns M again: M and N are destroyed once each.
TEST_F(RegistryTest, NestedCycleIsDestroyedOnce) {
  const int32_t l = DsList_Create();
  const int32_t m = DsMap_Create();
  const int32_t n = DsList_Create();
  RValue mi = Real(m), ni = Real(n), key = Str("k");
  DsList_Get(l)->Add(&mi);
  DsList_Get(l)->Mark(0, DsMapMarkBit);
  DsMap_Get(m)->Add(&key, &ni);
  DsMap_Get(m)->MarkValue(&key, DsListMarkBit);
  DsList_Get(n)->Add(&mi);
  DsList_Get(n)->Mark(0, DsMapMarkBit);
  // Clearing L follows its mark to M, whose slot is emptied before its deletion follows the mark
  // to N; N's mark then looks up M's index and finds null. L is only cleared, so it keeps its
  // slot.
  DsList_Get(l)->Clear();
  EXPECT_EQ(DsMap_Get(m), nullptr);
  EXPECT_EQ(DsList_Get(n), nullptr);
  EXPECT_NE(DsList_Get(l), nullptr);
}

// A longer cycle through the structure being cleared, and one through two maps and two
// lists: the per-kind stamps alone would destroy the first map twice.
TEST_F(RegistryTest, LongCyclesEndAndSpareTheStartingStructure) {
  const int32_t l = DsList_Create();
  const int32_t m1 = DsMap_Create();
  const int32_t n1 = DsList_Create();
  const int32_t m2 = DsMap_Create();
  const int32_t n2 = DsList_Create();
  RValue key = Str("k");
  auto listOwns = [](int32_t list, int32_t target, uint32_t bit) {
    RValue v = Real(target);
    DsList_Get(list)->Add(&v);
    DsList_Get(list)->Mark(DsList_Get(list)->Size() - 1, bit);
  };
  auto mapOwns = [&](int32_t map, int32_t target, uint32_t bit) {
    RValue v = Real(target);
    DsMap_Get(map)->Add(&key, &v);
    DsMap_Get(map)->MarkValue(&key, bit);
  };
  listOwns(l, m1, DsMapMarkBit);
  mapOwns(m1, n1, DsListMarkBit);
  listOwns(n1, m2, DsMapMarkBit);
  mapOwns(m2, n2, DsListMarkBit);
  listOwns(n2, m1, DsMapMarkBit);
  // L stays in its slot while it is being cleared, so this mark does find it, and its non-zero
  // stamp is what keeps it from being destroyed.
  listOwns(n2, l, DsListMarkBit);
  DsList_Get(l)->Clear();
  EXPECT_NE(DsList_Get(l), nullptr);
  for (int32_t i : {m1, m2}) EXPECT_EQ(DsMap_Get(i), nullptr);
  for (int32_t i : {n1, n2}) EXPECT_EQ(DsList_Get(i), nullptr);
}

TEST_F(RegistryTest, DestroyAllSkipsMapsAlreadyGone) {
  const int32_t l = DsList_Create();
  const int32_t m = DsMap_Create();
  RValue mi = Real(m);
  DsList_Get(l)->Add(&mi);
  DsList_Get(l)->Mark(0, DsMapMarkBit);
  const int32_t reused = DsMap_Create();  // another map, not owned
  bool hookRan = false;
  // The hook is a plain function pointer, so its lambda can capture nothing; a static pointer
  // carries the address of the local flag instead.
  static bool* s_flag;
  s_flag = &hookRan;
  DsAll_SetDestroyedHook([] { *s_flag = true; });
  // Maps go first, so by the time the list is destroyed its mark names an empty slot and has no
  // effect.
  DsAll_Destroy();
  // Removed before the local flag goes out of scope, or a later destroy-all would write through a
  // stale pointer.
  DsAll_SetDestroyedHook(nullptr);
  EXPECT_TRUE(hookRan);
  EXPECT_EQ(DsMap_Get(reused), nullptr);
  EXPECT_EQ(DsList_Get(l), nullptr);
}

TEST_F(RegistryTest, PrecisionIsStoredAsAbsoluteValue) {
  Ds_SetPrecision(-0.5);
  EXPECT_EQ(DsPrecision, 0.5);
  RValue a = Real(1.0), b = Real(1.4);
  // 1.0 and 1.4 differ by 0.4, within the 0.5 just set. With 1e-08 the same pair gives -1, and
  // direction -1 flips that to 1.
  EXPECT_EQ(Ds_CompareValues(&a, &b, 1), 0);
  Ds_SetPrecision(1e-08);
  EXPECT_EQ(Ds_CompareValues(&a, &b, 1), -1);
  EXPECT_EQ(Ds_CompareValues(&a, &b, -1), 1);
}

TEST_F(RegistryTest, CheckedGridAccessorsFollowTheReleaseSwitch) {
  const int32_t g = DsGrid_Create(2, 2);
  RValue v = Real(4);
  DsGrid_SetChecked(g, 1, 1, &v);
  RValueHolder out;
  DsGrid_GetChecked(out.Get(), g, 1, 1);
  EXPECT_EQ(out->m_real, 4.0);

  // As an unsigned number -1 is 4294967295, beyond the width of 2, so it fails the upper bound.
  // The 4 read before is replaced by undefined.
  DsGrid_GetChecked(out.Get(), g, -1, 0);
  EXPECT_EQ(out->m_kind, VALUE_UNDEFINED);
  ASSERT_EQ(ConsoleLines().size(), 1u);
  EXPECT_EQ(ConsoleLines()[0], "Grid 0, index out of bounds reading [-1,0] - size is [2,2]\n");
  DsGrid_SetChecked(g, 2, 0, &v);
  EXPECT_EQ(ConsoleLines().back(), "Grid 0, index out of bounds writing [2,0] - size is [2,2]\n");
  DsGrid_GetChecked(out.Get(), 7, 0, 0);
  EXPECT_EQ(ErrorsSeen().back(), "Data structure with index does not exist.");

  // The same kinds of failure with checks off: the result is still undefined, but no line or error
  // appears.
  DsChecksOn = 0;
  Lines().clear();
  Errors().clear();
  DsGrid_GetChecked(out.Get(), g, 5, 5);
  DsGrid_SetChecked(g, 5, 5, &v);
  DsGrid_GetChecked(out.Get(), 7, 0, 0);
  EXPECT_EQ(out->m_kind, VALUE_UNDEFINED);
  EXPECT_TRUE(ConsoleLines().empty());
  EXPECT_TRUE(ErrorsSeen().empty());
}

TEST_F(RegistryTest, DirectMapAddAndServices) {
  RValue k = Str("a"), v = Real(1);
  // No map exists yet, so the lookup fails and the index shows up in the message.
  EXPECT_FALSE(DsMap_AddDirect(3, &k, &v));
  EXPECT_EQ(ErrorsSeen().back(), "Data structure with index 3, does not exist");
  const int32_t m = DsMap_Create();
  EXPECT_TRUE(DsMap_AddDirect(m, &k, &v));
  EXPECT_FALSE(DsMap_AddDirect(m, &k, &v));

  const int32_t l = DsService_ListCreate();
  // Needs more than 32 bits, so a value cut to int32_t on the way would show.
  DsService_ListAddInt64(l, 1234567890123LL);
  const int32_t inner = DsMap_Create();
  DsService_ListAddMap(l, inner);
  CDS_List* list = DsList_Get(l);
  ASSERT_EQ(list->Size(), 2);
  EXPECT_EQ(list->GetItem(0)->m_i64, 1234567890123LL);
  EXPECT_TRUE(list->IsMarked(1, DsMapMarkBit));
  const int32_t l2 = DsList_Create();
  DsService_MapAddList(m, "list", l2);
  RValue lk = Str("list");
  EXPECT_EQ(DsMap_Get(m)->Find(&lk)->m_value.m_kind & DsListMarkBit, DsListMarkBit);
  DsService_ListClear(l);
  // Clearing the list destroys the map that its second item owns; the unmarked number before it
  // owns nothing.
  EXPECT_EQ(DsMap_Get(inner), nullptr);
  DsService_MapClear(m);
  EXPECT_EQ(DsList_Get(l2), nullptr);
  DsService_MapDestroy(m);
  EXPECT_EQ(DsMap_Get(m), nullptr);
  Errors().clear();
  // Index 99 names no list, so validation reports once and the service returns without adding.
  DsService_ListAddInt64(99, 1);
  EXPECT_EQ(ErrorsSeen().size(), 1u);
}

}  // namespace
