#include <gtest/gtest.h>

#include <vector>

#include "runtime/values/Array.h"
#include "runtime/containers/LinkedList.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/containers/PointerList.h"

namespace {

struct Counted {
  static inline int deleted = 0;
  virtual ~Counted() { ++deleted; }
  int tag = 0;
};
struct Derived : Counted {
  static inline int derivedDeleted = 0;
  ~Derived() override { ++derivedDeleted; }
};

template <class L>
std::vector<int> Tags(const L& list) {
  std::vector<int> out;
  for (auto* n = list.First(); n; n = n->next) out.push_back(n->element->tag);
  // The backward links must tell the same story.
  std::vector<int> back;
  for (auto* n = list.Last(); n; n = n->prev) back.insert(back.begin(), n->element->tag);
  EXPECT_EQ(out, back);
  EXPECT_EQ(static_cast<int32_t>(out.size()), list.Count());
  return out;
}

TEST(SLinkedList, AddAppendsAndRemoveUnlinksTheFirstMatch) {
  Counted items[4];
  for (int i = 0; i < 4; ++i) items[i].tag = i;
  SLinkedList<Counted> list;
  for (Counted& c : items) list.Add(&c);
  list.Add(&items[1]);  // a second node for the same element
  EXPECT_EQ(Tags(list), (std::vector<int>{0, 1, 2, 3, 1}));

  const struct {
    int remove;
    bool found;
    std::vector<int> after;
  } steps[] = {
      {1, true, {0, 2, 3, 1}},  // middle: the first node only
      {0, true, {2, 3, 1}},     // head
      {1, true, {2, 3}},        // tail
      {1, false, {2, 3}},       // absent
      {2, true, {3}},
      {3, true, {}},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(list.Remove(&items[s.remove]), s.found) << s.remove;
    EXPECT_EQ(Tags(list), s.after);
  }
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Last(), nullptr);
  list.Add(&items[2]);
  EXPECT_EQ(Tags(list), (std::vector<int>{2}));
  list.Clear();  // plain list: elements stay alive
  EXPECT_EQ(list.Count(), 0);
}

TEST(SLinkedList, OwningClearDeletesThroughTheVirtualDestructor) {
  Counted::deleted = 0;
  Derived::derivedDeleted = 0;
  {
    SLinkedList<Counted, true> list;
    list.Add(new Counted);
    list.Add(new Derived);
    list.Add(new Derived);
    list.Clear();
    EXPECT_EQ(Counted::deleted, 3);
    EXPECT_EQ(Derived::derivedDeleted, 2);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
    list.Add(new Counted);  // left for the destructor
  }
  EXPECT_EQ(Counted::deleted, 4);
}

TEST(cArray, SetLengthZeroFillsGrowthAndFreesAtZero) {
  cArray<int32_t> a;
  EXPECT_EQ(a.Length(), 0);
  EXPECT_EQ(a.Data(), nullptr);
  ASSERT_TRUE(a.SetLength(3));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], 0);
  a[0] = 7;
  a[2] = 9;
  ASSERT_TRUE(a.SetLength(6));
  EXPECT_EQ(a[0], 7);
  EXPECT_EQ(a[2], 9);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(a[i], 0);
  ASSERT_TRUE(a.SetLength(2));
  EXPECT_EQ(a.Length(), 2);
  EXPECT_EQ(a[0], 7);
  ASSERT_TRUE(a.SetLength(4));  // re-grown entries are empty, not the old values
  EXPECT_EQ(a[2], 0);
  EXPECT_TRUE(a.Delete(0));
  EXPECT_EQ(a[0], 0);
  EXPECT_FALSE(a.Delete(4));
  EXPECT_FALSE(a.Delete(-1));
  EXPECT_TRUE(a.SetLength(0));
  EXPECT_EQ(a.Length(), 0);
  EXPECT_EQ(a.Data(), nullptr);
  EXPECT_TRUE(a.SetLength(-5));
  EXPECT_EQ(a.Length(), 0);
}

TEST(cArray, OwningFormsReleaseEntriesThatLeave) {
  Counted::deleted = 0;
  {
    cOwningArrayDelete<Counted*> rooms;
    rooms.SetLength(4);
    rooms[0] = new Counted;
    rooms[1] = new Derived;
    rooms[3] = new Counted;  // slot 2 stays empty
    rooms.SetLength(2);      // deletes slot 3
    EXPECT_EQ(Counted::deleted, 1);
    EXPECT_TRUE(rooms.Delete(1));
    EXPECT_EQ(rooms[1], nullptr);
    EXPECT_EQ(Counted::deleted, 2);
    EXPECT_FALSE(rooms.Delete(2));
    rooms.SetLength(3);
    EXPECT_EQ(rooms[2], nullptr);
  }  // destructor deletes slot 0
  EXPECT_EQ(Counted::deleted, 3);

  // Blocks handed to a freeing array go back to the memory manager (the leak checker sees it).
  cOwningArrayFree<char*> names;
  names.SetLength(3);
  names[0] = static_cast<char*>(MemAlloc(16, __FILE__, __LINE__, true));
  names[2] = MemStrDup("timeline_0");
  names.SetLength(1);
  EXPECT_EQ(names.Length(), 1);
  names.Clear();
  EXPECT_EQ(names.Data(), nullptr);

  cArray<Counted*> plain;  // non-owning: entries are only forgotten
  Counted kept;
  plain.SetLength(1);
  plain[0] = &kept;
  plain.Clear();
  EXPECT_EQ(Counted::deleted, 3);
}

TEST(PointerList, AddUniqueReturnsTheExistingIndexAndGrows) {
  SPointerList list{};
  int cells[20];
  for (int i = 0; i < 20; ++i) EXPECT_EQ(PointerList_AddUnique(&list, &cells[i]), i);
  EXPECT_EQ(list.count, 20);
  EXPECT_GE(list.capacity, 20);
  EXPECT_EQ(list.capacity & (list.capacity - 1), 0);  // doubled each time
  EXPECT_EQ(PointerList_AddUnique(&list, &cells[0]), 0);
  EXPECT_EQ(PointerList_AddUnique(&list, &cells[13]), 13);
  EXPECT_EQ(PointerList_AddUnique(&list, nullptr), 20);
  EXPECT_EQ(PointerList_AddUnique(&list, nullptr), 20);
  EXPECT_EQ(list.count, 21);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(list.items[i], &cells[i]);
  EXPECT_EQ(PointerList_AddUnique(nullptr, &cells[0]), -1);
  MemFree(list.items);
}

}  // namespace
