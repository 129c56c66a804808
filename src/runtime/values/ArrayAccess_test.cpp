/*
 * Checks array access on real values and arrays: who gets a copy on write, how storage grows, what
 * bad indices leave behind, and when getters and setters run. The fixture supplies two owner
 * structs and captures reported errors, so a test can tell a reported message from an index error
 * that is only recorded. Tests choose the copy mode and current owner through globals, which the
 * fixture restores or resets. Most build values with the valuetest helpers and then look straight
 * into the array's fields.
 */
#include "runtime/values/ArrayAccess.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/ValueTestSupport.h"
#include "runtime/objects/ZQObject.h"

namespace arrayaccess_test {
using namespace valuetest;

namespace {

class ArrayAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests change the copy-on-write switch freely; the value found here is put back in TearDown.
    m_cow = g_fCopyOnWrite;
    g_ArrayIndexError = {false, 0, 0};
    m_a = NewStruct();
    m_b = NewStruct();
  }
  void TearDown() override {
    g_fCopyOnWrite = m_cow;
    // These globals may point at objects the shutdown below disposes of, so they are reset first
    // and the next test starts without them.
    g_pCurrentArrayOwner = nullptr;
    g_pSlotHolder = nullptr;
    GC_Shutdown();
    ReleaseTexts();
  }
  static ZQObjectBase* NewStruct() { return ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false); }
  static void Write(RValue* variable, int32_t index, double d) {
    RValue* e = ArrayWriteCopyOnWrite(variable, index);
    // A failed assertion leaves only this helper; the test that called it carries on.
    ASSERT_NE(e, nullptr);
    RValue_SetReal(e, d);
  }

  CErrorCapture m_errors;
  bool m_cow = false;
  ZQObjectBase* m_a = nullptr;
  ZQObjectBase* m_b = nullptr;
};

// The caller (owner a) passes its array to a script running for b, which writes into it.
struct PassedArray {
  RValue caller;
  RValue parameter;
};

// Leaves caller holding [1]. With copying on, parameter holds its own [99]; with it off, both hold
// the one array with 99. The current owner is still other on return.
void PassToOtherOwner(PassedArray* p, ZQObjectBase* owner, ZQObjectBase* other) {
  RValue_SetUndefined(&p->caller);
  g_pCurrentArrayOwner = owner;
  // Caller is undefined here, so this write makes the array and gives it to the current owner.
  RValue* e = ArrayWriteCopyOnWrite(&p->caller, 0);
  RValue_SetReal(e, 1);
  RValue_CopyConstruct(&p->parameter, &p->caller);  // counting copy: the array is shared now
  g_pCurrentArrayOwner = other;
  // The array has count 2 and belongs to owner, so this write by other meets both conditions for a
  // copy.
  RValue_SetReal(ArrayWriteCopyOnWrite(&p->parameter, 0), 99);
}

TEST_F(ArrayAccessTest, CopyOnWriteCopiesForAnotherOwnerOnly) {
  g_fCopyOnWrite = true;
  PassedArray p;
  PassToOtherOwner(&p, m_a, m_b);
  ASSERT_NE(p.parameter.m_pArray, p.caller.m_pArray);
  EXPECT_EQ(p.caller.m_pArray->At(0)->m_real, 1);  // the caller's array is unchanged
  EXPECT_EQ(p.parameter.m_pArray->At(0)->m_real, 99);
  EXPECT_EQ(p.parameter.m_pArray->m_pOwner, m_b);
  // The shared count of 2 was split: the copy took one and left one.
  EXPECT_EQ(p.caller.m_pArray->m_refCount, 1);
  EXPECT_EQ(p.parameter.m_pArray->m_refCount, 1);

  // The owner's own write changes its array in place, even while it is shared.
  RefArray* mine = p.caller.m_pArray;
  RValue again;
  // Raises the count to 2 again, so only ownership, and not a count of 1, can explain the write in
  // place below.
  RValue_CopyConstruct(&again, &p.caller);
  g_pCurrentArrayOwner = m_a;
  Write(&p.caller, 0, 5);
  EXPECT_EQ(p.caller.m_pArray, mine);
  EXPECT_EQ(mine->At(0)->m_real, 5);
  RValue_Destroy(&again);
  RValue_Destroy(&p.parameter);
  RValue_Destroy(&p.caller);
}

TEST_F(ArrayAccessTest, WithoutCopyOnWriteBothWritesChangeTheOneArray) {
  g_fCopyOnWrite = false;
  PassedArray p;
  PassToOtherOwner(&p, m_a, m_b);
  // With the switch off neither owner nor count matters, so the write of 99 shows through both
  // values.
  EXPECT_EQ(p.parameter.m_pArray, p.caller.m_pArray);
  EXPECT_EQ(p.caller.m_pArray->At(0)->m_real, 99);
  RValue_Destroy(&p.parameter);
  RValue_Destroy(&p.caller);
}

TEST_F(ArrayAccessTest, WritesPastTheEndGrowWithZerosAndNegativeIndicesCreateNothing) {
  RValue v = Array(RefArray_Create());
  RValue seven = Real(7);
  // The array is empty, so index 5 grows it to length 6 and elements 0 to 4 are filled with zero
  // bits.
  ArraySetValue(&v, &seven, nullptr, 5);
  RefArray* a = v.m_pArray;
  ASSERT_EQ(a->Length(), 6);
  for (int i = 0; i < 5; ++i) {
    // Zero bits must read as a real, so the kind is checked as well as the number.
    EXPECT_EQ(a->At(i)->m_kind, static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(a->At(i)->m_real, 0.0);
  }
  EXPECT_EQ(a->At(5)->m_real, 7.0);

  ArraySetValue(&v, &seven, nullptr, -1);
  EXPECT_EQ(a->Length(), 6);
  // ArraySetValue records the bad index with the length at that moment; ArrayWriteCopyOnWrite
  // below answers the same index with null alone.
  EXPECT_TRUE(g_ArrayIndexError.m_pending);
  EXPECT_EQ(g_ArrayIndexError.m_index, -1);
  EXPECT_EQ(g_ArrayIndexError.m_length, 6);
  EXPECT_EQ(ArrayWriteCopyOnWrite(&v, -1), nullptr);
  EXPECT_EQ(a->Length(), 6);

  // A first write into a non-array makes it an array.
  RValue n = Real(3);
  // The 3 is dropped: index 2 gives a new array of length 3 with 4 in its last element.
  Write(&n, 2, 4);
  ASSERT_EQ(n.m_kind, static_cast<uint32_t>(VALUE_ARRAY));
  EXPECT_EQ(n.m_pArray->Length(), 3);
  EXPECT_TRUE(m_errors.Messages().empty());
}

// Appending one element at a time must not move the whole array every time (pushing n
// elements would cost n * n / 2 copies); shrinking and growing again gives real 0, never the
// old elements' bits.
TEST_F(ArrayAccessTest, AppendingMovesTheElementsRarelyAndRegrownElementsAreZero) {
  RValue v = Array(RefArray_Create());
  RefArray* a = v.m_pArray;
  int moves = 0;
  const RValue* last = nullptr;
  for (int i = 0; i < 10000; ++i) {
    RValue x = Real(i);
    ArraySetValue(&v, &x, nullptr, i);
    // Counts the first allocation too, since last starts as null. A block extended where it stands
    // does not count as a move.
    if (a->m_pElements != last) ++moves;
    last = a->m_pElements;
  }
  ASSERT_EQ(a->Length(), 10000);
  EXPECT_EQ(a->At(9999)->m_real, 9999.0);
  // Growing by half each time reaches 10000 in about two dozen steps, which leaves slack below 40;
  // growing by one could move the block at every append.
  EXPECT_LT(moves, 40);

  ASSERT_TRUE(RefArray_SetLength(a, 3));
  // Elements 3 and 4 held 3.0 and 4.0 before the cut, so leftovers would show up in the loop
  // below.
  ASSERT_TRUE(RefArray_SetLength(a, 5));
  EXPECT_EQ(a->At(2)->m_real, 2.0);
  for (int i = 3; i < 5; ++i) {
    EXPECT_EQ(a->At(i)->m_kind, static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(a->At(i)->m_real, 0.0);
  }
  ASSERT_TRUE(RefArray_SetLength(a, 0));
  // Length 0 gives the storage back instead of keeping an empty block.
  EXPECT_EQ(a->m_pElements, nullptr);
  EXPECT_TRUE(m_errors.Messages().empty());
}

TEST_F(ArrayAccessTest, ReadsOutOfRangeAndOfNonArrays) {
  RefArray* a = RefArray_Create();
  for (int i = 0; i < 3; ++i) ArrayPush(a, Real(i));
  RValue v = Array(a);
  RValueHolder result;
  EXPECT_TRUE(GetPropertyValue(result.Get(), &v, nullptr, 2, false, false));
  EXPECT_EQ(result->m_real, 2.0);
  // The bad index is recorded with length 3 and the result becomes real 0, but no message is
  // reported here; that is left to whoever reads the record.
  EXPECT_FALSE(GetPropertyValue(result.Get(), &v, nullptr, 10, false, false));
  EXPECT_EQ(g_ArrayIndexError.m_index, 10);
  EXPECT_EQ(g_ArrayIndexError.m_length, 3);
  EXPECT_EQ(result->m_kind, static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(result->m_real, 0.0);
  EXPECT_TRUE(m_errors.Messages().empty());

  RValue number = Real(42);
  // Indexing a number reports an error and still succeeds, with the number itself as the result.
  EXPECT_TRUE(GetPropertyValue(result.Get(), &number, nullptr, 0, false, false));
  EXPECT_EQ(m_errors.Last(), "trying to index a variable which is not an array");
  EXPECT_EQ(result->m_real, 42.0);

  // The address is that of the element itself, not of a copy.
  EXPECT_EQ(Array_ElementForRead(&v, 1), a->At(1));
  EXPECT_EQ(Array_ElementForRead(&v, 3), nullptr);
  RValue unset = Unset();
  EXPECT_EQ(Array_ElementForRead(&unset, 0), nullptr);
  EXPECT_EQ(m_errors.Last(), "ARRAY argument is unset");
}

TEST_F(ArrayAccessTest, NestedWriteIntoUnsetCreatesBothArrays) {
  RValue a = Unset();
  RValueHolder slot;
  // The unset value becomes an array, grows to length 1, and its new element, a real 0, is
  // replaced by an empty array. The result is a pointer to that element.
  ASSERT_TRUE(GetPropertyValue(slot.Get(), &a, m_a, 0, true, true));  // a[0] for writing
  ASSERT_EQ(a.m_kind, static_cast<uint32_t>(VALUE_ARRAY));
  ASSERT_EQ(slot->m_kind, static_cast<uint32_t>(VALUE_PTR));
  EXPECT_EQ(g_pSlotHolder, a.m_pArray->m_pCollector);
  auto* element = static_cast<RValue*>(slot->m_ptr);
  RValue three = Real(3);
  {
    // Makes the outer array the holder while its element is written, as GetPropertyValue asks of
    // its caller.
    GCOwnerScope scope(g_pSlotHolder);
    // The inner array is empty, so index 1 grows it to 2 and leaves real 0 at index 0.
    ArraySetValue(element, &three, m_a, 1);  // [0][1] = 3
  }
  g_pSlotHolder = nullptr;
  ASSERT_EQ(a.m_pArray->Length(), 1);
  RValue* inner = a.m_pArray->At(0);
  ASSERT_EQ(inner->m_kind, static_cast<uint32_t>(VALUE_ARRAY));
  ASSERT_EQ(inner->m_pArray->Length(), 2);
  EXPECT_EQ(inner->m_pArray->At(0)->m_real, 0.0);
  EXPECT_EQ(inner->m_pArray->At(1)->m_real, 3.0);
  RValue_SetUndefined(slot.Get());  // the pointer value owns nothing
}

TEST_F(ArrayAccessTest, AssigningAnElementToAGrowingWriteReadsItFromItsNewPlace) {
  RefArray* a = RefArray_Create();
  ArrayPush(a, Text("keep"));
  RValue v = Array(a);
  // The value passed is an address inside the array's own storage, so it has to be found again at
  // the same offset after the growth.
  ArraySetValue(&v, a->At(0), nullptr, 2);  // a[2] = a[0]; the storage moves
  ASSERT_EQ(a->Length(), 3);
  ASSERT_EQ(a->At(2)->m_kind, static_cast<uint32_t>(VALUE_STRING));
  EXPECT_STREQ(a->At(2)->m_pString->Text(), "keep");
  // The same string object is shared by both elements; its text is not duplicated.
  EXPECT_EQ(a->At(2)->m_pString, a->At(0)->m_pString);
}

// Starts at a value that neither function below produces in these tests, so a call that never
// happens is noticed.
int g_lastIndex = -100;
double g_stored = 0;
RValue* GetTwice(CInstance*, CInstance*, RValue* result, int argc, RValue** args) {
  // A getter gets the index as its single argument; any other argument count shows up as -1.
  g_lastIndex = argc == 1 ? static_cast<int>(args[0]->m_i64) : -1;
  RValue_SetReal(result, 2.0 * g_lastIndex);
  return result;
}
// A setter gets the value first and the index second.
RValue* Store(CInstance*, CInstance*, RValue* result, int, RValue** args) {
  g_stored = args[0]->m_real;
  g_lastIndex = static_cast<int>(args[1]->m_i64);
  return result;
}

TEST_F(ArrayAccessTest, PropertyObjectsReadAndWriteThroughTheirFunctions) {
  RefArray* a = RefArray_Create();
  ArrayPush(a, Real(0));
  ArrayPush(a, Object(CreatePropertyObject(m_a, GetTwice, Store)));
  RValue v = Array(a);
  RValueHolder result;
  ASSERT_TRUE(GetPropertyValue(result.Get(), &v, nullptr, 1, false, false));
  EXPECT_EQ(g_lastIndex, 1);
  // Index 1 doubled by the getter, which shows the result comes from the call and not from the
  // slot.
  EXPECT_EQ(result->m_real, 2.0);

  RValue five = Real(5);
  ArraySetValue(&v, &five, nullptr, 1);
  EXPECT_EQ(g_stored, 5.0);
  EXPECT_EQ(g_lastIndex, 1);
  EXPECT_EQ(a->At(1)->m_kind, static_cast<uint32_t>(VALUE_OBJECT));  // the slot keeps the property
  EXPECT_TRUE(m_errors.Messages().empty());

  RValue readOnly = Object(CreatePropertyObject(m_a, GetTwice, nullptr));
  // There is no setter, so the error is reported and the slot is left alone.
  RValue_AssignThroughProperty(&readOnly, &five, nullptr, kNoArrayIndex);
  EXPECT_EQ(m_errors.Last(), "Unable to set property");
  RValue unbound = Object(CreatePropertyObject(nullptr, GetTwice, Store));
  // The setter exists, but neither the property nor the caller supplies an object to run it on, so
  // it is not called.
  RValue_AssignThroughProperty(&unbound, &five, nullptr, kNoArrayIndex);
  EXPECT_EQ(m_errors.Last(), "Dynamically bound property called with NULL self");
  RValue writeOnly = Object(CreatePropertyObject(m_a, nullptr, Store));
  // The read counts as done although no getter ran; only the reported message tells the
  // difference.
  EXPECT_TRUE(GetPropertyValue(result.Get(), &writeOnly, nullptr, kNoArrayIndex, false, false));
  EXPECT_EQ(m_errors.Last(), "Unable to get property");
}

TEST_F(ArrayAccessTest, NewElementsAreSetAsEachIsFromTheLastToTheFirst) {
  RefArray* inner = RefArray_Create();
  // Mixes plain numbers with a string, an array and an object, so that both counted and uncounted
  // values pass through the two paths.
  const RValue values[] = {Real(1), Text("hi"), Array(inner), Object(m_b), Undefined(), Int64(7)};
  constexpr int n = int(std::size(values));
  RValue together = Array(RefArray_Create()), oneByOne = Array(RefArray_Create());
  // The array starts empty, so after index 5 has grown it the other five are stored directly.
  RefArray_SetNewElements(&together, values, m_a, n);
  for (int i = n - 1; i >= 0; --i) RefArray_SetElement(&oneByOne, &values[i], m_a, i);
  ASSERT_EQ(together.m_pArray->Length(), n);
  ASSERT_EQ(oneByOne.m_pArray->Length(), n);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(together.m_pArray->At(i)->m_kind, oneByOne.m_pArray->At(i)->m_kind) << i;
    // Compares the raw payload, which for a string, array or object is its pointer, so both arrays
    // must refer to the same things.
    EXPECT_EQ(together.m_pArray->At(i)->m_i64, oneByOne.m_pArray->At(i)->m_i64) << i;
  }
  // The direct path must count the string just as the element-by-element one does.
  EXPECT_EQ(together.m_pArray->At(1)->m_pString->m_refCount, oneByOne.m_pArray->At(1)->m_pString->m_refCount);

  // An array that holds elements already is written one by one: a property object's setter runs.
  RefArray* held = RefArray_Create();
  ArrayPush(held, Object(CreatePropertyObject(m_a, GetTwice, Store)));
  ArrayPush(held, Real(0));
  RValue v = Array(held);
  const RValue two[] = {Real(5), Real(6)};
  g_stored = 0;
  // Index 1 is written first as a plain value, then index 0 runs Store with 5.
  RefArray_SetNewElements(&v, two, m_a, 2);
  EXPECT_EQ(g_stored, 5.0);
  EXPECT_EQ(held->At(0)->m_kind, static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_EQ(held->At(1)->m_real, 6.0);
  EXPECT_TRUE(m_errors.Messages().empty());
}

// The immutable flag leads to a report and does not stop the write, on both the runtime path and
// the element-address path.
TEST_F(ArrayAccessTest, ImmutableArraysReportAndTheWriteGoesAhead) {
  RefArray* a = RefArray_Create();
  a->m_flags |= RefArray::kFlagImmutable;
  RValue v = Array(a);
  RValue one = Real(1);
  ArraySetValue(&v, &one, nullptr, 0);
  EXPECT_EQ(m_errors.Last(), "Unable to write to immutable array");
  // The array was empty, so length 1 proves that the write took place.
  EXPECT_EQ(a->Length(), 1);
  m_errors.Clear();
  EXPECT_NE(ArrayWriteCopyOnWrite(&v, 0), nullptr);
  EXPECT_EQ(m_errors.Last(), "Unable to write to immutable array");
}

TEST_F(ArrayAccessTest, CopiesOfARange) {
  g_fCopyOnWrite = true;
  RefArray* a = RefArray_Create();
  for (int i = 0; i < 4; ++i) ArrayPush(a, Real(i));
  // Set by hand to stand for a shared array, so that the count given up by the slice can be seen:
  // 2 falls to 1.
  a->m_refCount = 2;
  // First 1 and count 2 take the elements 1 and 2 out of 0 to 3.
  RefArray* slice = RefArray_CreateCopy(a, m_b, 1, 2);
  ASSERT_EQ(slice->Length(), 2);
  EXPECT_EQ(slice->At(0)->m_real, 1.0);
  EXPECT_EQ(slice->At(1)->m_real, 2.0);
  EXPECT_EQ(slice->m_pOwner, m_b);
  EXPECT_EQ(slice->m_refCount, 1);
  EXPECT_EQ(a->m_refCount, 1);
  RefArray* whole = RefArray_CreateCopy(a, m_a, 0, 0x7FFFFFFF);
  EXPECT_EQ(whole->Length(), 4);
  EXPECT_EQ(RefArray_CreateCopy(nullptr, m_a, 0, 1), nullptr);
  RefArray* cut = RefArray_CreateCopy(a, m_a, 3, 10);  // a range past the end is cut
  EXPECT_EQ(cut->Length(), 1);
}

TEST_F(ArrayAccessTest, WholeAssignmentClaimsAnOwnerlessArray) {
  RefArray* a = RefArray_Create();
  RefArray* b = RefArray_Create();
  RValue target = Array(a);
  RValue source = Array(b);
  g_pCurrentArrayOwner = m_b;
  // Target holds an array and no index is given, so the whole value is replaced; the ownerless
  // source array goes to the current owner on the way.
  ArraySetValue(&target, &source, nullptr, kNoArrayIndex);
  EXPECT_EQ(target.m_pArray, b);
  EXPECT_EQ(b->m_pOwner, m_b);
  RValue number = Real(1);
  RValue two = Real(2);
  ArraySetValue(&number, &two, nullptr, kNoArrayIndex);  // not an array: a plain assignment
  EXPECT_EQ(number.m_real, 2.0);
}

}  // namespace
}  // namespace arrayaccess_test
