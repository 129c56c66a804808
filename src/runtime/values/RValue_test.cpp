#include "runtime/values/RValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "runtime/CallStack.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/objects/ZQObject.h"
#include "runtime/values/ValueTestSupport.h"

namespace rvalue_test {
namespace {

class RValueTest : public ::testing::Test {
 protected:
  void TearDown() override { GC_Shutdown(); }
};

RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}

RValue ArrayValue(RefArray* a) {
  RValue v;
  v.m_pArray = a;
  v.m_flags = 0;
  v.m_kind = VALUE_ARRAY;
  return v;
}

RValue ObjectValue(ZQObjectBase* o) {
  RValue v;
  v.m_pObj = o;
  v.m_flags = 0;
  v.m_kind = VALUE_OBJECT;
  return v;
}

TEST_F(RValueTest, LayoutIsSixteenBytesWithKindInLowBits) {
  RValue v;
  v.m_real = 2.5;
  v.m_flags = 7;
  v.m_kind = 0x12000000u | VALUE_INT64;  // high byte is not part of the kind
  EXPECT_EQ(RValue_GetKind(&v), static_cast<uint32_t>(VALUE_INT64));
  unsigned char bytes[16];
  std::memcpy(bytes, &v, 16);
  uint32_t flags, kind;
  std::memcpy(&flags, bytes + 8, 4);
  std::memcpy(&kind, bytes + 12, 4);
  EXPECT_EQ(flags, 7u);
  EXPECT_EQ(kind, 0x1200000Au);
}

// Values declared without an initialiser, alone, in an array and as members, in a frame laid
// over a stack the bait filled: their kinds, then each result set through a release first.
struct DeclaredMembers {
  RValue one;
  RValue row[2];
};
[[gnu::noinline]] std::vector<uint32_t> DeclareAndSet() {
  RValue one;
  RValue row[3];
  DeclaredMembers members;
  asm volatile("" : : "r"(&one), "r"(row), "r"(&members) : "memory");
  RValue* const all[] = {&one, &row[0], &row[1], &row[2], &members.one, &members.row[0], &members.row[1]};
  std::vector<uint32_t> kinds;
  for (RValue* v : all) {
    kinds.push_back(RValue_GetKind(v));
    RValue_ResultReal(*v, 1);
  }
  return kinds;
}

TEST_F(RValueTest, ADeclaredValueIsUndefinedWhateverTheStackHeld) {
  valuetest::CStackBait bait;
  ASSERT_NE(bait.Array(), nullptr) << "no page for the bait array";
  for (int phase : {0, 1}) {
    bait.Reset();
    valuetest::FillStack(bait, phase);
    const std::vector<uint32_t> kinds = DeclareAndSet();
    EXPECT_EQ(kinds, std::vector<uint32_t>(7, VALUE_UNDEFINED)) << "phase " << phase;
    EXPECT_EQ(bait.Array()->m_refCount, 1) << "phase " << phase;
  }
}

// Every kind through the counting copy, the plain copy and both assignments.
TEST_F(RValueTest, ReferenceCountsOfEveryKindThroughBothCopies) {
  RValue str;
  RValue_ConstructString(&str, "hello");
  RefArray* arr = RefArray_Create();
  ZQObjectBase* obj = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  RValue arrV = ArrayValue(arr);
  arr->m_refCount = 1;  // held by arrV
  RValue objV = ObjectValue(obj);

  struct Case {
    const char* name;
    RValue value;
    int stringDelta;  // on str's count per copy
    int countingArrayDelta;
  };
  RValue i32;
  i32.m_i32 = -7;
  i32.m_flags = 0;
  i32.m_kind = VALUE_INT32;
  RValue i64;
  i64.m_i64 = 1LL << 40;
  i64.m_flags = 0;
  i64.m_kind = VALUE_INT64;
  RValue ptr;
  ptr.m_ptr = &str;
  ptr.m_flags = 0;
  ptr.m_kind = VALUE_PTR;
  RValue undef;
  RValue_SetUndefined(&undef);
  RValue unset;
  RValue_SetUnset(&unset);
  RValue boolean = Real(1.0);
  boolean.m_kind = VALUE_BOOL;
  RValue ref;
  ref.m_i64 = (static_cast<int64_t>(0x04000001) << 32) | 100001;
  ref.m_flags = 0;
  ref.m_kind = VALUE_REF;
  RValue accessor = ObjectValue(obj);
  accessor.m_kind = VALUE_ACCESSOR;
  RValue nul;
  nul.m_bits = 0;
  nul.m_flags = 0;
  nul.m_kind = VALUE_NULL;

  const Case cases[] = {
      {"real", Real(3.5), 0, 0},  {"string", str, 1, 0},       {"array", arrV, 0, 1},
      {"ptr", ptr, 0, 0},         {"undefined", undef, 0, 0},  {"object", objV, 0, 0},
      {"int32", i32, 0, 0},       {"int64", i64, 0, 0},        {"accessor", accessor, 0, 0},
      {"null", nul, 0, 0},        {"bool", boolean, 0, 0},     {"ref", ref, 0, 0},
      {"unset", unset, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int s0 = RefString_Count(str.m_pString);
    int a0 = arr->m_refCount;

    RValue counted;
    RValue_CopyConstruct(&counted, &c.value);
    EXPECT_EQ(std::memcmp(&counted, &c.value, 16), 0);
    EXPECT_EQ(RefString_Count(str.m_pString), s0 + c.stringDelta);
    EXPECT_EQ(arr->m_refCount, a0 + c.countingArrayDelta);

    RValue plain;
    RValue_Copy(&plain, &c.value);
    EXPECT_EQ(std::memcmp(&plain, &c.value, 16), 0);
    EXPECT_EQ(RefString_Count(str.m_pString), s0 + 2 * c.stringDelta);
    EXPECT_EQ(arr->m_refCount, a0 + c.countingArrayDelta);

    // Assignments over a real, then releases: everything back where it was.
    RValue assigned = Real(0);
    RValue_Assign(&assigned, &c.value);
    EXPECT_EQ(arr->m_refCount, a0 + 2 * c.countingArrayDelta);
    RValue assignedPlain = Real(0);
    RValue_AssignPlain(&assignedPlain, &c.value);
    EXPECT_EQ(arr->m_refCount, a0 + 2 * c.countingArrayDelta);
    EXPECT_EQ(RefString_Count(str.m_pString), s0 + 4 * c.stringDelta);

    RValue_Destroy(&counted);
    RValue_Destroy(&plain);
    RValue_Destroy(&assigned);
    RValue_Destroy(&assignedPlain);
    // Every release lowers an array count, whichever copy made the value.
    EXPECT_EQ(RefString_Count(str.m_pString), s0);
    EXPECT_EQ(arr->m_refCount, a0 - 2 * c.countingArrayDelta);
    arr->m_refCount = a0;
  }
  RValue_Destroy(&str);
}

TEST_F(RValueTest, SelfAssignmentAndSameArrayLeaveCountsAlone) {
  RValue s;
  RValue_ConstructString(&s, "x");
  RValue_Assign(&s, &s);
  RValue_AssignPlain(&s, &s);
  EXPECT_EQ(RefString_Count(s.m_pString), 1);

  RefArray* arr = RefArray_Create();
  RValue a = ArrayValue(arr);
  RValue b;
  RValue_CopyConstruct(&b, &a);
  arr->m_refCount = 2;
  RValue_Assign(&b, &a);  // b already holds this array
  EXPECT_EQ(arr->m_refCount, 2);
  RValue_Assign(&a, &a);
  EXPECT_EQ(arr->m_refCount, 2);
  RValue_Destroy(&s);
}

TEST_F(RValueTest, NullRecordsAreSkipped) {
  RValue s;
  s.m_pString = nullptr;
  s.m_flags = 0;
  s.m_kind = VALUE_STRING;
  RValue c;
  RValue_CopyConstruct(&c, &s);
  EXPECT_EQ(RValue_GetKind(&c), static_cast<uint32_t>(VALUE_STRING));
  EXPECT_EQ(c.m_pString, nullptr);
  RValue_Destroy(&c);
  RValue a = ArrayValue(nullptr);
  RValue_Copy(&c, &a);
  RValue_Destroy(&c);
  RValue o = ObjectValue(nullptr);
  GCOwnerScope owner(nullptr);
  RValue_CopyConstruct(&c, &o);
  EXPECT_EQ(c.m_pObj, nullptr);
}

TEST_F(RValueTest, ConstantTextIsNeverFreedOwnedTextIs) {
  static char text[] = "constant text";
  int64_t live = RefString_LiveCount();
  RValue v;
  SetConstStringValue(&v, text);
  EXPECT_TRUE(v.m_pString->IsConstant());
  EXPECT_EQ(v.m_pString->Length(), 13);
  EXPECT_EQ(v.m_pString->m_text, text);
  RValue copy;
  RValue_Copy(&copy, &v);
  EXPECT_EQ(RefString_Count(v.m_pString), 2);
  RValue_Destroy(&copy);
  RValue_Destroy(&v);  // count 0: record freed, the text untouched
  EXPECT_EQ(RefString_LiveCount(), live);
  EXPECT_STREQ(text, "constant text");

  RValue owned;
  RValue_ConstructString(&owned, "owned");
  EXPECT_FALSE(owned.m_pString->IsConstant());
  EXPECT_EQ(owned.m_pString->Length(), 5);
  EXPECT_NE(owned.m_pString->m_text, nullptr);
  RValue_Destroy(&owned);
  EXPECT_EQ(RefString_LiveCount(), live);

  RValue none;
  SetConstStringValue(&none, nullptr);
  EXPECT_EQ(none.m_pString->m_length, 0);
  EXPECT_STREQ(none.m_pString->Text(), "");
  RValue_Destroy(&none);
}

// A slice of bytes: the record holds exactly those up to a NUL among them, also when the
// bytes are the value's own text, which the new value replaces.
TEST_F(RValueTest, SetStringBytesTakesTheSliceAndMayReadTheValuesOwnText) {
  const int64_t live = RefString_LiveCount();
  struct Case {
    const char* bytes;
    size_t n;
    const char* text;
  } cases[] = {{"abcdef", 3, "abc"}, {"abc", 0, ""}, {"ab\0cd", 5, "ab"}, {"xyz", 3, "xyz"}};
  for (const Case& c : cases) {
    RValue v = Real(1);
    RValue_SetStringBytes(&v, c.bytes, c.n);
    ASSERT_EQ(RValue_GetKind(&v), static_cast<uint32_t>(VALUE_STRING)) << c.text;
    EXPECT_STREQ(v.m_pString->Text(), c.text);
    EXPECT_EQ(v.m_pString->Length(), static_cast<int32_t>(std::strlen(c.text)));
    EXPECT_FALSE(v.m_pString->IsConstant());
    RValue_Destroy(&v);
  }
  RValue own;
  RValue_ConstructString(&own, "the whole text");
  RValue_SetStringBytes(&own, own.m_pString->Text() + 4, 5);
  EXPECT_STREQ(own.m_pString->Text(), "whole");
  RValue_Destroy(&own);
  EXPECT_EQ(RefString_LiveCount(), live);
}

TEST_F(RValueTest, SetStringAndSetStringRecord) {
  RValue v = Real(1);
  RValue_SetString(&v, "abc");
  EXPECT_STREQ(v.m_pString->Text(), "abc");
  EXPECT_EQ(v.m_flags, 0u);
  RefString* rec = v.m_pString;
  RValue other = Real(0);
  RValue_SetStringRecord(&other, rec);
  EXPECT_EQ(RefString_Count(rec), 2);
  RValue_SetStringRecord(&other, rec);  // the same record again
  EXPECT_EQ(RefString_Count(rec), 2);
  RValue_SetString(&v, nullptr);
  EXPECT_EQ(RValue_GetKind(&v), static_cast<uint32_t>(VALUE_STRING));
  EXPECT_EQ(v.m_pString->m_text, nullptr);
  EXPECT_EQ(RefString_Count(rec), 1);
  RValue_Destroy(&v);
  RValue_Destroy(&other);
}

TEST_F(RValueTest, ArrayReleaseLowersCountClaimsButNeverFrees) {
  ZQObjectBase* owner = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  RefArray* arr = RefArray_Create();
  int live = GC_ObjectTable_LiveCount();
  RValue a = ArrayValue(arr);
  g_pCurrentArrayOwner = owner;
  RValue b;
  RValue_Copy(&b, &a);
  EXPECT_EQ(arr->m_pOwner, nullptr);  // the plain copy claims nothing
  RValue_Destroy(&b);
  EXPECT_EQ(arr->m_refCount, -1);
  EXPECT_EQ(arr->m_pOwner, owner);
  EXPECT_EQ(GC_ObjectTable_LiveCount(), live);
  g_pCurrentArrayOwner = nullptr;
}

TEST_F(RValueTest, CountingCopyClaimsOwnerlessArray) {
  ZQObjectBase* owner = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  ZQObjectBase* saved = nullptr;
  ArrayOwner_Save(&saved);
  g_pCurrentArrayOwner = owner;
  RefArray* arr = RefArray_Create();
  RValue a = ArrayValue(arr);
  RValue b;
  RValue_CopyConstruct(&b, &a);
  EXPECT_EQ(arr->m_refCount, 1);
  EXPECT_EQ(arr->m_pOwner, owner);
  ArrayOwner_Restore(&saved);
  EXPECT_EQ(g_pCurrentArrayOwner, nullptr);
}

TEST_F(RValueTest, OwnedPointerIsDeletedOnRelease) {
  struct Native : INativeOwned {
    explicit Native(bool* flag) : gone(flag) {}
    ~Native() override { *gone = true; }
    bool* gone;
  };
  bool gone = false;
  RValue p;
  p.m_ptr = new Native(&gone);
  p.m_flags = kRVOwned;
  p.m_kind = VALUE_PTR;
  RValue_Destroy(&p);  // not a reference kind: nothing
  EXPECT_FALSE(gone);
  RValue_FreeRefPre(&p);
  EXPECT_TRUE(gone);
}

TEST_F(RValueTest, ReadTypedSlots) {
  alignas(16) unsigned char slot[16] = {};
  RValue v;
  struct Case {
    int type;
    int width;
    uint32_t kind;
    double real;
  };
  const Case cases[] = {
      {0, 8, VALUE_REAL, 2.25}, {1, 4, VALUE_REAL, 1.5}, {2, 4, VALUE_REAL, -3},
      {3, 8, VALUE_REAL, 1e12}, {4, 4, VALUE_BOOL, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::memset(slot, 0, sizeof slot);
    if (c.type == 0) { double d = c.real; std::memcpy(slot, &d, 8); }
    if (c.type == 1) { float f = static_cast<float>(c.real); std::memcpy(slot, &f, 4); }
    if (c.type == 2 || c.type == 4) { int32_t i = static_cast<int32_t>(c.real); std::memcpy(slot, &i, 4); }
    if (c.type == 3) { int64_t i = static_cast<int64_t>(c.real); std::memcpy(slot, &i, 8); }
    v.m_flags = 0x55;
    const void* next = RValue_ReadTyped(&v, c.type, slot);
    EXPECT_EQ(static_cast<const unsigned char*>(next) - slot, c.width);
    EXPECT_EQ(v.m_kind, c.kind);
    EXPECT_EQ(v.m_real, c.real);
    EXPECT_EQ(v.m_flags, 0x55u);  // flags untouched
  }
  // Undefined: written, not advanced. 7, 8 and unknown types: nothing.
  EXPECT_EQ(RValue_ReadTyped(&v, 9, slot), slot);
  EXPECT_EQ(v.m_kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(v.m_bits, 0u);
  RValue before = Real(4);
  v = before;
  for (int type : {7, 8, 12}) {
    EXPECT_EQ(RValue_ReadTyped(&v, type, slot), slot);
    EXPECT_EQ(std::memcmp(&v, &before, 16), 0);
  }
  // Value and string slots are copied without a reference.
  RValue s;
  RValue_ConstructString(&s, "q");
  std::memcpy(slot, &s, 16);
  EXPECT_EQ(static_cast<const unsigned char*>(RValue_ReadTyped(&v, 5, slot)) - slot, 16);
  EXPECT_EQ(v.m_pString, s.m_pString);
  std::memcpy(slot, &s.m_pString, 8);
  EXPECT_EQ(static_cast<const unsigned char*>(RValue_ReadTyped(&v, 6, slot)) - slot, 8);
  EXPECT_EQ(v.m_kind, static_cast<uint32_t>(VALUE_STRING));
  EXPECT_EQ(RefString_Count(s.m_pString), 1);
  RValue_Destroy(&s);
}

TEST_F(RValueTest, KindAndRefTypeNames) {
  const std::pair<uint32_t, const char*> kinds[] = {
      {VALUE_REAL, "number"}, {VALUE_STRING, "string"}, {VALUE_ARRAY, "array"},  {VALUE_PTR, "ptr"},
      {VALUE_VEC3, "vec3"},   {VALUE_UNDEFINED, "undefined"}, {VALUE_OBJECT, "struct"}, {VALUE_INT32, "int32"},
      {VALUE_VEC4, "vec4"},   {VALUE_VEC44, "vec44"}, {VALUE_INT64, "int64"},    {VALUE_ACCESSOR, "accessor"},
      {VALUE_NULL, "null"},   {VALUE_BOOL, "bool"},   {VALUE_ITERATOR, "iterator"}, {VALUE_REF, "ref"},
      {VALUE_UNSET, "unknown"}, {16, "unknown"},
  };
  for (auto& [kind, name] : kinds) EXPECT_STREQ(KindName(kind), name) << kind;
  EXPECT_STREQ(RefTypeName(0x04000001), "instance");
  EXPECT_STREQ(RefTypeName(0x02000020), "ds_priority");
  EXPECT_STREQ(RefTypeName(0x0100000D), "particle system resource");
  EXPECT_STREQ(RefTypeName(0x12345678), "unknown");

  auto* method = new CScriptRef();
  RValue m = ObjectValue(method);
  EXPECT_STREQ(KindName(&m), "method");
  RValue st = ObjectValue(ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false));
  EXPECT_STREQ(KindName(&st), "struct");
}

TEST_F(RValueTest, HolderReleasesOnScopeExit) {
  RValue s;
  RValue_ConstructString(&s, "held");
  {
    RValueHolder h;
    RValue_Copy(h.Get(), &s);
    EXPECT_EQ(RefString_Count(s.m_pString), 2);
  }
  EXPECT_EQ(RefString_Count(s.m_pString), 1);
  RValue_Destroy(&s);
}

// String counts rise on the main thread while the collector thread releases.
TEST(RefStringThreaded, IncrementsAreNotLostAgainstReleases) {
  constexpr int kN = 20000;
  RValue s;
  RValue_ConstructString(&s, "shared");
  RefString* rec = s.m_pString;
  for (int i = 0; i < kN; ++i) RefString_AddRef(rec);
  std::thread releaser([rec] {
    for (int i = 0; i < kN; ++i) RefString_Release(rec);
  });
  RValue copies[64];
  for (int i = 0; i < kN; ++i) {
    RValue_Copy(&copies[i % 64], &s);
    RefString_AddRef(rec);  // balance the plain copy's reference below
    RValue_Destroy(&copies[i % 64]);
    RefString_Release(rec);
  }
  releaser.join();
  EXPECT_EQ(RefString_Count(rec), 1);
  RValue_Destroy(&s);
}

// Threads drop the last references of the same records at once: each record is freed once,
// by whichever release takes its count to zero.
TEST(RefStringThreaded, RacingLastReleasesFreeEachRecordOnce) {
  constexpr int kRecords = 4000, kThreads = 4;
  const int64_t before = RefString_LiveCount();
  std::vector<RefString*> records;
  for (int i = 0; i < kRecords; ++i) {
    RefString* r = RefString_CreateCopy(i % 2 ? "owned text" : "");
    ASSERT_NE(r, nullptr);
    for (int t = 1; t < kThreads; ++t) RefString_AddRef(r);
    records.push_back(r);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&records] {
      for (RefString* r : records) RefString_Release(r);
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(RefString_LiveCount(), before);
}

}  // namespace

namespace {
TEST(CallStack, PushAndPopLinkRecords) {
  CallStackRecord outer, inner;
  StackTrace_Push(&outer, "kfl_Script_outer", 0);
  StackTrace_Push(&inner, "kfl_Script_inner", 0);
  inner.m_line = 12;
  EXPECT_EQ(g_pCallStackHead, &inner);
  EXPECT_EQ(inner.m_pPrevious, &outer);
  StackTrace_Pop(&inner);
  EXPECT_EQ(g_pCallStackHead, &outer);
  StackTrace_Pop(&outer);
  EXPECT_EQ(g_pCallStackHead, nullptr);
}
}  // namespace
}  // namespace rvalue_test
