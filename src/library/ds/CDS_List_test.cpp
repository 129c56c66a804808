/*
 * Exercises the list directly, and through the registry where nested maps are involved. The tests
 * pin down what a script could notice: the capacity steps, what slots show when the list is
 * extended past its end, how marks follow an item or are lost, and how many references a copy
 * takes. Errors are read back from the test support, where the reporting call returns, so the
 * list's state after an error can be checked as well.
 */
#include "library/ds/CDS_List.h"

#include "library/ds/CDS_Map.h"
#include "library/ds/DsTestSupport.h"

namespace {
using namespace dstest;

class ListTest : public DsTest {};

TEST_F(ListTest, AddGrowsBySixteenThenByAnEighth) {
  CDS_List list;
  RValue one = Real(1);
  list.Add(&one);
  // The first 128 items arrive in steps of 16. After that each step is an eighth of the capacity
  // in whole slots: 144 + 18 = 162, then 162 + 20 = 182.
  EXPECT_EQ(list.Capacity(), 16);
  for (int i = 1; i < 128; ++i) list.Add(&one);
  EXPECT_EQ(list.Capacity(), 128);
  const int expected[] = {144, 162, 182};
  for (int step : expected) {
    while (list.Size() < list.Capacity()) list.Add(&one);
    list.Add(&one);
    EXPECT_EQ(list.Capacity(), step);
  }
}

TEST_F(ListTest, InsertDeleteAndFind) {
  CDS_List list;
  RValue a = Real(1), b = Real(2), c = Str("c");
  list.Add(&a);
  list.Insert(1, &b);   // at the count: appends
  list.Insert(3, &c);   // past the count: nothing
  EXPECT_EQ(list.Size(), 2);
  list.Insert(0, &c);
  EXPECT_EQ(TextOf(list.GetItem(0)), "c");
  EXPECT_EQ(list.FindIndex(&b), 2);
  RValue near = Real(2 + 1e-9);
  EXPECT_EQ(list.FindIndex(&near), 2);  // within DsPrecision
  list.Delete(0);
  list.Delete(7);
  EXPECT_EQ(list.Size(), 2);
  EXPECT_EQ(list.FindIndex(&c), -1);
  EXPECT_EQ(list.GetItem(2), nullptr);
  EXPECT_EQ(list.GetItem(-1), nullptr);
}

TEST_F(ListTest, SetPastTheEndShowsWhatTheStorageHolds) {
  CDS_List fresh;
  RValue v = Real(7);
  // Slots 0 to 2 were never written and show the number 0 that new storage holds.
  fresh.Set(3, &v);
  ASSERT_EQ(fresh.Size(), 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fresh.GetItem(i)->m_kind, VALUE_REAL);

  CDS_List cleared;
  for (int i = 0; i < 10; ++i) cleared.Add(&v);
  cleared.Clear();
  // Clear kept the storage and left undefined in the ten used slots, so the gap shows undefined
  // and not 0.
  cleared.Set(3, &v);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cleared.GetItem(i)->m_kind, VALUE_UNDEFINED);

  CDS_List deleted;
  for (int i = 0; i < 3; ++i) deleted.Add(&v);
  // Delete resets the freed slot to 0, which the next Set past it brings back into view.
  deleted.Delete(2);
  deleted.Set(3, &v);
  EXPECT_EQ(deleted.GetItem(2)->m_kind, VALUE_REAL);
  EXPECT_EQ(deleted.GetItem(2)->m_real, 0.0);

  RValueHolder previous;
  RValue w = Real(8);
  deleted.Set(3, &w, previous.Get());
  EXPECT_EQ(previous->m_real, 7.0);

  // A negative index is reported and leaves the list at its four items.
  deleted.Set(-1, &w);
  ASSERT_FALSE(ErrorsSeen().empty());
  EXPECT_EQ(ErrorsSeen().back(), "DS_LIST index is negative (-1)\n");
  EXPECT_EQ(deleted.Size(), 4);
}

TEST_F(ListTest, ReplaceOutsideReportsAndChangesNothing) {
  CDS_List list;
  RValue v = Real(1);
  list.Add(&v);
  EXPECT_FALSE(list.Replace(1, &v));
  EXPECT_EQ(ErrorsSeen().back(), "ds_list_replace :: Trying to access an out-of-bounds index [| 1]");
  RValue s = Str("x");
  EXPECT_TRUE(list.Replace(0, &s));
  EXPECT_EQ(TextOf(list.GetItem(0)), "x");
}

TEST_F(ListTest, SortBothWaysWithEpsilonAndMarksMoving) {
  CDS_List list;
  for (double d : {3.0, 1.0, 2.0}) {
    RValue v = Real(d);
    list.Add(&v);
  }
  // The mark sits in the item's kind word, so sorting must carry it from position 0 to 2 and back.
  list.Mark(0, DsMapMarkBit);  // the 3 carries its mark
  list.Sort(true);
  EXPECT_EQ(RealOf(list.GetItem(0)), 1.0);
  EXPECT_EQ(RealOf(list.GetItem(2)), 3.0);
  EXPECT_TRUE(list.IsMarked(2, DsMapMarkBit));
  list.Sort(false);
  EXPECT_EQ(RealOf(list.GetItem(0)), 3.0);
  EXPECT_TRUE(list.IsMarked(0, DsMapMarkBit));
  // Takes the mark off again: the list's destructor would otherwise treat the 3 as the index of a
  // map to destroy.
  list.Mark(0, 0);

  // Strings and numbers together, and values that cannot be ordered: stays a permutation.
  RValue s = Str("b"), u = Undefined();
  list.Add(&s);
  list.Add(&u);
  list.Sort(true);
  EXPECT_EQ(list.Size(), 5);
  int strings = 0;
  for (int i = 0; i < 5; ++i) strings += (list.GetItem(i)->m_kind == VALUE_STRING);
  EXPECT_EQ(strings, 1);
}

TEST_F(ListTest, ShuffleKeepsTheItems) {
  CDS_List one;
  RValue v = Real(5);
  one.Add(&v);
  one.Shuffle();
  EXPECT_EQ(RealOf(one.GetItem(0)), 5.0);

  CDS_List many;
  for (int i = 0; i < 50; ++i) {
    RValue x = Real(i);
    many.Add(&x);
  }
  many.Shuffle();
  // The order is random, so the sum 1225 stands in for "nothing lost or doubled", and one item out
  // of place is enough to show that the shuffle did something.
  double sum = 0;
  bool moved = false;
  for (int i = 0; i < 50; ++i) {
    sum += RealOf(many.GetItem(i));
    moved |= RealOf(many.GetItem(i)) != i;
  }
  EXPECT_EQ(sum, 49 * 50 / 2);
  EXPECT_TRUE(moved);
}

TEST_F(ListTest, ClearDestroysMarkedMapButReplaceDropsTheMark) {
  const int32_t owner = DsList_Create();
  const int32_t m1 = DsMap_Create();
  const int32_t m2 = DsMap_Create();
  CDS_List* list = DsList_Get(owner);
  RValue i1 = Real(m1), i2 = Real(m2);
  list->Add(&i1);
  list->Add(&i2);
  list->Mark(0, DsMapMarkBit);
  list->Mark(1, DsMapMarkBit);
  RValue other = Real(0);
  // The new value comes without a mark, so the list gives up its claim on m2 and Clear destroys
  // only m1.
  list->Replace(1, &other);  // m2 is no longer owned
  list->Clear();
  EXPECT_EQ(DsMap_Get(m1), nullptr);
  EXPECT_NE(DsMap_Get(m2), nullptr);
  EXPECT_EQ(list->Size(), 0);
}

TEST_F(ListTest, AssignIsShallowAndTakesTheSourceCapacity) {
  CDS_List a, b;
  RValue s = Str("shared");
  for (int i = 0; i < 20; ++i) a.Add(&s);
  for (int i = 0; i < 40; ++i) b.Add(&s);
  // List a has grown to 32 slots and b to 48, so this takes the path that shrinks the block.
  b.Assign(&a);
  EXPECT_EQ(b.Size(), 20);
  EXPECT_EQ(b.Capacity(), a.Capacity());
  EXPECT_EQ(TextOf(b.GetItem(19)), "shared");
  // One reference for s itself and 20 for each list: the 40 that b held before have been given
  // back.
  EXPECT_EQ(s.m_pString->m_refCount, 1 + 20 + 20);
  // A null source empties the list.
  b.Assign(nullptr);
  EXPECT_EQ(b.Size(), 0);
}

}  // namespace
