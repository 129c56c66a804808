/*
 * Checks the priority queue, queue and stack through their fields as well as their methods, so
 * slot positions and compaction are pinned down along with results. Popped values land in a holder
 * whose old value the next pop releases. String reference counts show that moving a value out of a
 * slot neither leaks nor doubles it.
 */
#include "library/ds/CDS_Priority.h"
#include "library/ds/CDS_Queue.h"
#include "library/ds/CDS_Stack.h"
#include "library/ds/DsTestSupport.h"

namespace {
using namespace dstest;

class SequenceTest : public DsTest {};

TEST_F(SequenceTest, PriorityTiesGoToTheEarliestEntry) {
  CDS_Priority q;
  RValue a = Str("a"), b = Str("b"), c = Str("c"), p5 = Real(5), p9 = Real(9);
  q.Add(&a, &p5);
  q.Add(&b, &p9);
  q.Add(&c, &p9);
  EXPECT_EQ(TextOf(q.FindMax()), "b");
  EXPECT_EQ(TextOf(q.FindMin()), "a");
  RValueHolder out;
  q.DeleteMin(out.Get());
  EXPECT_EQ(TextOf(out.Get()), "a");
  EXPECT_EQ(TextOf(&q.m_pValues[0]), "c");  // the last entry moved into the gap
  // b and c tie at 9, but c now sits in slot 0 ahead of b, so it goes first.
  q.DeleteMax(out.Get());
  EXPECT_EQ(TextOf(out.Get()), "c");
  EXPECT_EQ(q.Size(), 1);

  CDS_Priority empty;
  q.DeleteMax(out.Get());
  // out holds b at this point, so this shows an empty queue replacing the old value with real 0.
  empty.DeleteMax(out.Get());
  EXPECT_EQ(out->m_kind, VALUE_REAL);
  EXPECT_EQ(out->m_real, 0);
  EXPECT_EQ(empty.FindMax(), nullptr);
}

TEST_F(SequenceTest, PriorityChangeFindAndDeleteTheFirstOccurrence) {
  CDS_Priority q;
  RValue x = Real(1), y = Real(2), p1 = Real(1), p2 = Real(2), p7 = Real(7);
  q.Add(&x, &p1);
  q.Add(&y, &p2);
  q.Add(&x, &p2);
  // x is in slots 0 and 2; only the first gets priority 7.
  q.ChangePriority(&x, &p7);
  EXPECT_EQ(q.m_pPriorities[0].m_real, 7);
  EXPECT_EQ(q.m_pPriorities[2].m_real, 2);
  EXPECT_EQ(q.FindPriority(&y)->m_real, 2);
  q.DeleteValue(&x);
  EXPECT_EQ(q.Size(), 2);
  EXPECT_EQ(q.m_pPriorities[0].m_real, 2);  // the last entry took its place
  RValue none = Real(9);
  EXPECT_EQ(q.FindPriority(&none), nullptr);
  CDS_Priority copy;
  copy.Assign(&q);
  EXPECT_EQ(copy.Size(), 2);
  q.Clear();
  EXPECT_TRUE(q.DsCount_IsZero());
}

TEST_F(SequenceTest, QueueCompactsWhenHeadPassesHalf) {
  CDS_Queue q;
  for (int i = 0; i < 40; ++i) {
    RValue v = Real(i);
    q.Enqueue(&v);
  }
  RValueHolder out;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(q.Dequeue(out.Get()));
  EXPECT_EQ(q.m_head, 20);
  EXPECT_EQ(q.m_tail, 40);
  // After 20 dequeues head 20 is not above 40 / 2; this one makes it 21 and triggers the move.
  ASSERT_TRUE(q.Dequeue(out.Get()));
  EXPECT_EQ(out->m_real, 20);
  EXPECT_EQ(q.m_head, 0);
  EXPECT_EQ(q.m_tail, 19);
  EXPECT_EQ(q.Size(), 19);
  EXPECT_EQ(q.Head()->m_real, 21);
  EXPECT_EQ(q.Tail()->m_real, 39);

  CDS_Queue copy;
  copy.Assign(&q);
  EXPECT_EQ(copy.Size(), 19);
  q.Clear();
  EXPECT_EQ(q.Size(), 0);
  EXPECT_FALSE(q.Dequeue(out.Get()));
  EXPECT_EQ(q.m_head, q.m_tail);
  RValue v = Real(1);
  q.Enqueue(&v);
  // Clear put the capacity back to 0, so one enqueue asks for 0 + 16.
  EXPECT_EQ(q.m_capacity, 16);
  EXPECT_EQ(q.Head()->m_real, 1);
}

TEST_F(SequenceTest, QueueStringsAreReleasedOnceWhateverTheOrder) {
  RValue s = Str("held");
  {
    CDS_Queue q;
    for (int i = 0; i < 50; ++i) q.Enqueue(&s);
    RValueHolder out;
    for (int i = 0; i < 30; ++i) q.Dequeue(out.Get());
    // One for s, 20 still queued, one in out. The 26th dequeue moved 24 values to the front on the
    // way without changing the count.
    EXPECT_EQ(s.m_pString->m_refCount, 1 + 20 + 1);
  }
  EXPECT_EQ(s.m_pString->m_refCount, 1);
}

TEST_F(SequenceTest, StackPopHandsBackTheTopAndReusesTheSlot) {
  CDS_Stack st;
  RValueHolder out;
  EXPECT_FALSE(st.Pop(out.Get()));
  RValue s = Str("x"), n = Real(2);
  st.Push(&s);
  st.Push(&n);
  EXPECT_EQ(st.Top()->m_real, 2);
  ASSERT_TRUE(st.Pop(out.Get()));
  EXPECT_EQ(out->m_real, 2);
  st.Push(&s);
  EXPECT_EQ(st.Size(), 2);
  // Held by s, the bottom slot and the reused top slot.
  EXPECT_EQ(s.m_pString->m_refCount, 3);
  ASSERT_TRUE(st.Pop(out.Get()));
  EXPECT_EQ(TextOf(out.Get()), "x");
  CDS_Stack copy;
  copy.Assign(&st);
  EXPECT_EQ(TextOf(copy.Top()), "x");
  st.Clear();
  copy.Clear();
  // out still owns a reference from the last pop, which must go before the count can be 1.
  RValue_Destroy(out.Get());
  RValue_SetReal(out.Get(), 0);
  EXPECT_EQ(s.m_pString->m_refCount, 1);
}

}  // namespace
