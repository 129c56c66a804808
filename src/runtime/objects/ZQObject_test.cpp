/*
 * Exercises the object runtime through ZQObjectBase: member slots and maps, prototype lookup with
 * property getters, the object and slot pools, weak references, callable checks and lookups that
 * remember shapes. The fixture captures reported errors during each test and shuts the collector
 * down after it, so tests may leave objects unfreed. Member ids come from names through Id or are
 * raw numbers from 100000 up. Many checks compare slot addresses as well as values, because a
 * lookup must yield the stored slot itself, not an equal one elsewhere. Pools and live counts are
 * shared state, so several tests measure a change against a count taken beforehand.
 */
#include "runtime/objects/ZQObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runtime/memory/GarbageCollector.h"
#include "runtime/RuntimeHooks.h"

namespace zqobject_test {
namespace {

// Filled by CaptureError and emptied in SetUp, so its size is the number of errors the current
// test has caused. The text is copied, since the reporter passes only a pointer.
std::vector<std::string> g_errors;
void CaptureError(const char* text) { g_errors.emplace_back(text); }

// Installs the error capture before a test and undoes the hooks afterwards. A test that needs its
// own member id resolver can set one and leave the reset to TearDown.
class ZQObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_errors.clear();
    Runtime_SetErrorReporter(CaptureError);
  }
  // The resolver is reset even when the test set none, so one test's ids cannot leak into the
  // next. The reporter goes first, which means an error raised during GC_Shutdown is no longer
  // recorded.
  void TearDown() override {
    Runtime_SetErrorReporter(nullptr);
    ZQObject_SetMemberIdResolver(nullptr);
    GC_Shutdown();
  }
  // No inline slots are asked for, so members live in the map, and VALUE_UNSET is the kind a fresh
  // slot starts with. OBJECT_KIND_PLAIN is one of the pooled kinds, so the address may be that of
  // an object freed earlier.
  static ZQObjectBase* NewStruct() { return ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false); }
  // Passing true makes an id for a name not seen before. Checks that must not create one call
  // ZQObject_MemberId with false instead.
  static int Id(const char* name) { return ZQObject_MemberId(name, true); }
};

// Creating a slot and having a member are separate states: the slot exists after the first call,
// but HasMember stays false until a value of another kind replaces VALUE_UNSET.
TEST_F(ZQObjectTest, NewMemberIsUnsetUntilAssigned) {
  ZQObjectBase* s = NewStruct();
  EXPECT_EQ(s->m_flags, static_cast<uint32_t>(kObjExtensible));
  EXPECT_GE(s->m_tableIndex, 0);
  RValue* slot = ZQObjectBase_CallGetOrCreateSlotRef(s, Id("hp"));
  EXPECT_EQ(slot->m_kind, static_cast<uint32_t>(VALUE_UNSET));
  EXPECT_FALSE(s->HasMember("hp"));
  RValue_SetReal(slot, 10);
  EXPECT_TRUE(s->HasMember("hp"));
  // The same address is expected, so a pointer kept from the creating call still writes to the
  // member that later lookups read.
  EXPECT_EQ(s->FindSlotByName("hp"), slot);
  EXPECT_EQ(s->FindSlotByName("never_named"), nullptr);
  EXPECT_EQ(ZQObject_MemberId("never_named", false), -1);  // looking up creates no id
}

// Callers hold slot pointers across later insertions. Two hundred members force the map to grow,
// and each pointer taken on the way must still be the one FindSlot returns, so growth may move map
// entries but not the slots they point to.
TEST_F(ZQObjectTest, SlotPointersStayValidWhileTheMapGrows) {
  ZQObjectBase* s = NewStruct();
  std::vector<RValue*> slots;
  for (int i = 0; i < 200; ++i) {
    RValue* slot = s->GetSlotById(100000 + i);
    RValue_SetReal(slot, i);
    slots.push_back(slot);
  }
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(s->FindSlot(100000 + i), slots[i]);
    EXPECT_EQ(slots[i]->m_real, i);
  }
  EXPECT_EQ(s->m_pMembers->Count(), 200);
}

TEST_F(ZQObjectTest, AMapMadeForItsMembersTakesThemWithoutARebuild) {
  // The sizes include zero, neighbours such as 5 and 6 or 10 and 11, and a large one, because a
  // capacity that is rounded up goes wrong most easily just past a step.
  for (int n : {0, 5, 6, 10, 11, 20, 100}) {
    ZQObjectBase* s = NewStruct();
    s->CreateMemberMap(n);
    // A rebuild would allocate another table, so an unchanged address after n insertions shows
    // that the map was large enough from the start.
    const CMemberMap::Element* table = s->m_pMemberTable;
    for (int i = 0; i < n; ++i) RValue_SetReal(s->GetSlotById(100000 + i), i);
    EXPECT_EQ(s->m_pMemberTable, table) << n;
    // The upper bound keeps the map from being made wastefully large: at most 8 entries for n = 0,
    // 20 for n = 5 and 44 for n = 11.
    EXPECT_LE(s->m_pMembers->Size(), std::max(8, 4 * n)) << n;
    for (int i = 0; i < n; ++i) {
      ASSERT_NE(s->FindSlot(100000 + i), nullptr) << n;
      EXPECT_EQ(s->FindSlot(100000 + i)->m_real, i) << n;
    }
    s->CreateMemberMap(2 * n);  // the map there stays
    EXPECT_EQ(s->m_pMemberTable, table) << n;
  }
}

// The chain is leaf, mid, base. "name" is held by both mid and leaf and "speed" by base alone, so
// one lookup stops at once and the other walks two links.
TEST_F(ZQObjectTest, PrototypeChainLookup) {
  ZQObjectBase* base = NewStruct();
  ZQObjectBase* mid = NewStruct();
  ZQObjectBase* leaf = NewStruct();
  ZQObjectBase::SetPrototype(mid, base);
  ZQObjectBase::SetPrototype(leaf, mid);
  RValue_SetReal(base->GetSlotById(Id("speed")), 3);
  RValue_SetReal(mid->GetSlotById(Id("name")), 1);
  RValue_SetReal(leaf->GetSlotById(Id("name")), 2);

  EXPECT_EQ(leaf->FindMemberInChain(Id("name"))->m_real, 2);  // own wins
  // Inherited members are not copied down: the result is the slot in base, so writing through this
  // pointer would change the value for every object that inherits it.
  EXPECT_EQ(leaf->FindMemberInChain(Id("speed")), base->FindSlot(Id("speed")));
  RValue* created = leaf->FindMemberInChain(Id("missing"));  // a new own slot
  EXPECT_EQ(created, leaf->FindSlot(Id("missing")));
  EXPECT_EQ(created->m_kind, static_cast<uint32_t>(VALUE_UNSET));
  // The slot made for a missing name belongs to the object the lookup began at. Had it been put on
  // base, other objects with that prototype would see it too.
  EXPECT_EQ(base->FindSlot(Id("missing")), nullptr);
}

// Getter used wherever a test needs a property. It yields 7 when self is a plain object, while a
// property object passed as self would give -1 and fail the caller's check.
RValue* GetSeven(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  EXPECT_EQ(argc, 1);
  // The absent index is passed as positive 2147483648 in 64 bits, not as a negative 32-bit number,
  // so the comparison has to be made on m_i64.
  EXPECT_EQ(args[0]->m_i64, 0x80000000LL);  // no index
  RValue_SetReal(result, reinterpret_cast<ZQObjectBase*>(self)->m_kind == OBJECT_KIND_PLAIN ? 7 : -1);
  return result;
}

TEST_F(ZQObjectTest, PropertyFoundInChainYieldsItsGetterValue) {
  ZQObjectBase* proto = NewStruct();
  ZQObjectBase* s = NewStruct();
  ZQObjectBase::SetPrototype(s, proto);
  ZQObjectBase* prop = CreatePropertyObject(nullptr, GetSeven, nullptr);
  EXPECT_EQ(prop->m_kind, OBJECT_KIND_PROPERTY);
  EXPECT_STREQ(prop->m_className, "Property");
  proto->AddObject("seven", prop, 0);
  // The property object sits on the prototype while the read starts at s. The caller receives the
  // getter's result, not the stored VALUE_OBJECT.
  RValue* v = s->FindMemberInChain(Id("seven"));
  EXPECT_EQ(RValue_GetKind(v), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(v->m_real, 7);

  ZQObjectBase* noGetter = CreatePropertyObject(nullptr, nullptr, nullptr);
  proto->AddObject("broken", noGetter, 0);
  s->FindMemberInChain(Id("broken"));
  // A size of exactly one also proves that the successful read of "seven" above reported nothing.
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_EQ(g_errors[0], "Unable to get property");
}

// Where a member is found along the chain decides what a read yields: the nearest holder wins,
// whether it holds a plain value or a property object, and a missing member becomes an own slot.
TEST_F(ZQObjectTest, ChainReadTakesTheNearestHolder) {
  enum Held { kNone, kPlain, kProperty };
  struct Case {
    const char* name;
    Held own, proto;
    double expected;  // what the read yields; 0 for a new unset slot
  };
  // An own plain value is 1, a prototype's plain value 2 and a getter's result 7, so the number
  // read tells which holder answered. For example, an own property over a prototype's plain value
  // must give 7, not 2.
  const Case cases[] = {
      {"own plain", kPlain, kNone, 1},
      {"own property", kProperty, kNone, 7},
      {"prototype plain", kNone, kPlain, 2},
      {"prototype property", kNone, kProperty, 7},
      {"own property over prototype plain", kProperty, kPlain, 7},
      {"own plain over prototype property", kPlain, kProperty, 1},
      {"nowhere", kNone, kNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZQObjectBase* proto = NewStruct();
    ZQObjectBase* s = NewStruct();
    ZQObjectBase::SetPrototype(s, proto);
    // The case label becomes part of the member name, so each case works with a member id of its
    // own.
    const std::string name = std::string("chain ") + c.name;
    auto hold = [&](ZQObjectBase* o, Held h, double plain) {
      if (h == kPlain) o->AddReal(name.c_str(), plain, 0);
      if (h == kProperty) o->AddObject(name.c_str(), CreatePropertyObject(nullptr, GetSeven, nullptr), 0);
    };
    hold(s, c.own, 1);
    hold(proto, c.proto, 2);
    RValue* v = s->FindMemberInChain(Id(name.c_str()));
    // With no holder there is no number to compare, so this case checks where the new slot was
    // made and that the prototype stayed without one, then skips the value check.
    if (c.own == kNone && c.proto == kNone) {
      EXPECT_EQ(v, s->FindSlot(Id(name.c_str())));
      EXPECT_EQ(RValue_GetKind(v), static_cast<uint32_t>(VALUE_UNSET));
      EXPECT_EQ(proto->FindSlot(Id(name.c_str())), nullptr);
      continue;
    }
    ASSERT_EQ(RValue_GetKind(v), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(v->m_real, c.expected);
  }
  EXPECT_TRUE(g_errors.empty());
}

// Structs held in members read as themselves and property objects through their getters, with
// enough of both that some structs lie where the table of property addresses cannot tell them
// apart and the object's own kind must.
TEST_F(ZQObjectTest, MembersTellStructsFromPropertyObjects) {
  ZQObjectBase* holder = NewStruct();
  std::vector<ZQObjectBase*> structs;
  for (int i = 0; i < 300; ++i)
    holder->AddObject(("p" + std::to_string(i)).c_str(), CreatePropertyObject(nullptr, GetSeven, nullptr), 0);
  for (int i = 0; i < 2000; ++i) {
    structs.push_back(NewStruct());
    holder->AddObject(("s" + std::to_string(i)).c_str(), structs.back(), 0);
  }
  for (int i = 0; i < 300; ++i) {
    RValue* v = holder->FindMemberInChain(Id(("p" + std::to_string(i)).c_str()));
    ASSERT_EQ(RValue_GetKind(v), static_cast<uint32_t>(VALUE_REAL)) << i;
    EXPECT_EQ(v->m_real, 7);
  }
  for (int i = 0; i < 2000; ++i) {
    RValue* v = holder->FindMemberInChain(Id(("s" + std::to_string(i)).c_str()));
    ASSERT_EQ(RValue_GetKind(v), static_cast<uint32_t>(VALUE_OBJECT)) << i;
    // Comparing the pointer as well as the kind catches a struct that was taken for a property or
    // swapped with another one.
    EXPECT_EQ(v->m_pObj, structs[size_t(i)]) << i;
  }
}

// One member of each kind is stored through its named setter and read back. String record counts
// show whether overwriting releases the old record and whether AddValue shares one.
TEST_F(ZQObjectTest, NamedSettersStoreTheirKindsAndReleaseOldValues) {
  ZQObjectBase* s = NewStruct();
  ZQObjectBase* other = NewStruct();
  // Other strings may be alive already, so the check is relative: two AddString calls on the same
  // member must add one record, not two.
  int64_t liveStrings = RefString_LiveCount();
  s->AddString("a", "text", kRVWritable);
  s->AddString("a", "replaced", kRVWritable);  // the first record is freed
  EXPECT_EQ(RefString_LiveCount(), liveStrings + 1);
  s->AddReal("b", 1.5, 0);
  s->AddInt("c", -4, 0);
  s->AddBool("d", true, 0);
  s->AddInt64("e", 1LL << 50, 0);
  int dummy = 0;
  s->AddPointer("f", &dummy, 0);
  s->AddObject("g", other, 0);
  RValue src;
  RValue_ConstructString(&src, "shared");
  s->AddValue("h", &src, kRVEnumerable);
  // AddValue does not duplicate the text. The local value and member "h" both refer to one record,
  // hence a count of 2.
  EXPECT_EQ(RefString_Count(src.m_pString), 2);

  struct Case {
    const char* name;
    uint32_t kind;
  };
  // AddInt has no kind of its own in storage: -4 is kept as VALUE_REAL. AddInt64 keeps
  // VALUE_INT64.
  const Case cases[] = {{"a", VALUE_STRING}, {"b", VALUE_REAL}, {"c", VALUE_REAL},   {"d", VALUE_BOOL},
                        {"e", VALUE_INT64},  {"f", VALUE_PTR},  {"g", VALUE_OBJECT}, {"h", VALUE_STRING}};
  for (const Case& c : cases) {
    RValue* v = s->FindSlotByName(c.name);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(v->m_kind, c.kind) << c.name;
  }
  EXPECT_STREQ(s->FindSlotByName("a")->m_pString->Text(), "replaced");
  EXPECT_EQ(s->FindSlotByName("a")->m_flags, static_cast<uint32_t>(kRVWritable));
  EXPECT_EQ(s->FindSlotByName("c")->m_real, -4);
  // A boolean's payload is stored as a real, so true reads as 1.0 through m_real even though the
  // kind is VALUE_BOOL.
  EXPECT_EQ(s->FindSlotByName("d")->m_real, 1.0);
  EXPECT_EQ(s->FindSlotByName("g")->m_pObj, other);

  // Once the flag is cleared the setters drop overwrites as well as additions: "b" stays 1.5
  // rather than 99, and "z" is never created.
  s->m_flags &= ~kObjExtensible;  // ignored from now on
  s->AddReal("b", 99, 0);
  s->AddReal("z", 1, 0);
  EXPECT_EQ(s->FindSlotByName("b")->m_real, 1.5);
  EXPECT_EQ(s->FindSlotByName("z"), nullptr);
  // Gives back the local value's reference. Member "h" keeps its own.
  RValue_Destroy(&src);
}

// The first name stays and later calls have no effect. A null object is accepted and ignored.
TEST_F(ZQObjectTest, ClassNameIsSetOnce) {
  ZQObjectBase* s = NewStruct();
  ZQObjectBase::SetClassName(s, "Enemy");
  ZQObjectBase::SetClassName(s, "Other");
  ZQObjectBase::SetClassName(nullptr, "Ignored");
  EXPECT_STREQ(s->m_className, "Enemy");
}

TEST_F(ZQObjectTest, EveryKindAllocatesAndOnlyCommonKindsArePooled) {
  for (int kind = 0; kind < kObjectKindCount; ++kind) {
    ZQObjectBase* o = ZQObjectBase_Alloc(0, VALUE_UNSET, kind, false);
    EXPECT_EQ(o->m_kind, kind);
    // These two fields are dirtied on purpose, so that the checks after reuse can tell a reset
    // object from one that merely came back.
    o->m_className = "Old";
    o->m_getOwnProperty = JS_DefaultGetOwnProperty;
    int live = GC_ObjectTable_LiveCount();
    GC_FreeObject(o);
    EXPECT_EQ(GC_ObjectTable_LiveCount(), live - 1);
    bool pooled = kind == OBJECT_KIND_PLAIN || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY;
    // The expected count of 1 relies on the pool for this kind being empty beforehand. Other kinds
    // must leave their pool at 0 after the free.
    EXPECT_EQ(ObjectPool_Count(kind), pooled ? 1 : 0) << kind;
    if (pooled) {
      ZQObjectBase* again = ZQObjectBase_Alloc(0, VALUE_UNSET, kind, false);
      EXPECT_EQ(again, o);  // the pooled object comes back
      EXPECT_EQ(again->m_flags, static_cast<uint32_t>(kObjExtensible));
      EXPECT_GE(again->m_tableIndex, 0);
      EXPECT_EQ(again->m_className, nullptr);
      EXPECT_EQ(again->m_getOwnProperty, nullptr);
    }
  }
}

// Slots and pooled objects freed in any order come back lowest address first once their pools
// are ordered, each once; a slot from outside the slot pages comes back after them.
TEST_F(ZQObjectTest, OrderedPoolsHandOutAddressOrder) {
  std::vector<RValue*> slots;
  for (int i = 0; i < 300; ++i) slots.push_back(SlotPool_Alloc());
  std::vector<RValue*> freed = slots;
  // Scrambles the order in which slots are freed. At i = 1 the partner is 7919 % 300 = 119.
  // Swapping only reorders, so each slot still appears once whatever the indices are.
  for (size_t i = 0; i < freed.size(); ++i) std::swap(freed[i], freed[(i * 7919) % freed.size()]);
  // A slot on the stack lies outside the slot pages and doubles as the end marker for the loop
  // below. It must be taken back out before this function returns, or the pool would keep a
  // pointer to a dead local.
  RValue stray{};
  SlotPool_Free(&stray, nullptr);
  for (RValue* v : freed) SlotPool_Free(v, nullptr);
  SlotPool_Order();
  std::vector<RValue*> again;  // up to the stray: the pool may hold slots of earlier cases
  // The stray is removed from the pool by the call that ends the loop and is not put into the
  // list. The limit of 1000000 stops the loop if the stray never turns up.
  for (RValue* v = SlotPool_Alloc(); v != &stray && again.size() < 1000000; v = SlotPool_Alloc()) again.push_back(v);
  EXPECT_TRUE(std::is_sorted(again.begin(), again.end(), std::less<RValue*>()));
  // In a sorted list equal addresses are neighbours, so finding no equal pair means that no slot
  // was handed out twice.
  EXPECT_EQ(std::adjacent_find(again.begin(), again.end()), again.end());
  std::sort(freed.begin(), freed.end(), std::less<RValue*>());
  // The pool may have held more than the 300 slots freed here, so the test asks for a subset.
  // std::includes needs both ranges sorted, which is why freed is sorted first.
  EXPECT_TRUE(std::includes(again.begin(), again.end(), freed.begin(), freed.end(), std::less<RValue*>()));
  for (RValue* v : again) SlotPool_Free(v, nullptr);

  std::vector<ZQObjectBase*> objects;
  for (int i = 0; i < 50; ++i) objects.push_back(ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false));
  // 17 and 50 share no factor, so the order 0, 17, 34, 1, 18 and so on visits each object once. A
  // step sharing a factor with 50 would free some objects twice.
  for (size_t i = 0; i < objects.size(); ++i) GC_FreeObject(objects[(i * 17) % objects.size()]);
  ObjectPools_Order();
  std::vector<ZQObjectBase*> back;
  // The count is read once at the start, because each allocation in the body lowers it.
  for (int n = ObjectPool_Count(OBJECT_KIND_PLAIN); n > 0; --n)
    back.push_back(ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false));
  EXPECT_EQ(ObjectPool_Count(OBJECT_KIND_PLAIN), 0);
  EXPECT_TRUE(std::is_sorted(back.begin(), back.end(), std::less<ZQObjectBase*>()));
  std::sort(objects.begin(), objects.end(), std::less<ZQObjectBase*>());
  EXPECT_TRUE(std::includes(back.begin(), back.end(), objects.begin(), objects.end(), std::less<ZQObjectBase*>()));
  for (ZQObjectBase* o : back) GC_FreeObject(o);
}

// One object goes through the pool twice. Its capacity rises from 2 to 6 when more slots are
// wanted and stays 6 when only 3 are, while the slot count and default kind follow the latest
// request.
TEST_F(ZQObjectTest, PooledObjectReuseKeepsOrRaisesSlotCapacity) {
  ZQObjectBase* o = ZQObjectBase_Alloc(2, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  EXPECT_EQ(o->m_slotCount, 2u);
  GC_FreeObject(o);
  ZQObjectBase* big = ZQObjectBase_Alloc(6, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  ASSERT_EQ(big, o);
  EXPECT_EQ(big->m_slotCapacity, 6u);
  GC_FreeObject(big);
  ZQObjectBase* small = ZQObjectBase_Alloc(3, VALUE_UNDEFINED, OBJECT_KIND_PLAIN, false);
  ASSERT_EQ(small, o);
  EXPECT_EQ(small->m_slotCapacity, 6u);
  EXPECT_EQ(small->m_slotCount, 3u);
  EXPECT_EQ(small->m_defaultSlotKind, static_cast<uint32_t>(VALUE_UNDEFINED));
  // A member slot also starts with the object's default kind, so after this reuse it is
  // VALUE_UNDEFINED, not the VALUE_UNSET of the earlier allocations.
  EXPECT_EQ(small->GetSlotById(Id("n"))->m_kind, static_cast<uint32_t>(VALUE_UNDEFINED));
}

// Members past a struct's block take pooled slots (a map made for one member has a block of one).
TEST_F(ZQObjectTest, MemberSlotsAreRecycledThroughThePool) {
  ZQObjectBase* s = NewStruct();
  s->CreateMemberMap(1);
  // This member takes the only place in the block, which pushes "a" and "b" out to pooled slots.
  RValue_SetReal(s->GetSlotById(Id("in_block")), 1);
  RValue* a = s->GetSlotById(Id("a"));
  RValue* b = s->GetSlotById(Id("b"));
  RValue_ConstructString(a, "freed with the object");
  int64_t pooledBefore = GC_GetPooledSlotBytes();
  int64_t strings = RefString_LiveCount();
  GC_FreeObject(s);
  EXPECT_EQ(RefString_LiveCount(), strings - 1);
  // The two slots for "a" and "b" return at 16 bytes each, 32 in all. The slot inside the block is
  // not counted as pooled.
  EXPECT_EQ(GC_GetPooledSlotBytes(), pooledBefore + 2 * 16);
  ZQObjectBase* t = NewStruct();
  t->CreateMemberMap(1);
  RValue_SetReal(t->GetSlotById(Id("in_block")), 1);
  RValue* c = t->GetSlotById(Id("c"));
  RValue* d = t->GetSlotById(Id("d"));
  // The pool promises no order here, so either slot may come back first, but not the same one
  // twice.
  EXPECT_TRUE((c == a || c == b) && (d == a || d == b) && c != d);
  // One of the recycled slots held a string, so a slot has to be cleared before it is handed out
  // again.
  EXPECT_EQ(c->m_kind, static_cast<uint32_t>(VALUE_UNSET));
  // The reused object looks its members up in its own table, not in the freed one.
  ASSERT_EQ(t, s);
  EXPECT_EQ(t->FindSlot(Id("a")), nullptr);
  EXPECT_EQ(t->FindMemberInChain(Id("c")), c);
}

// Slots come from the bucket many under one lock: past several such takes each slot is handed
// out once, and the pooled bytes fall by one slot an allocation (rising only by a new page).
TEST_F(ZQObjectTest, SlotsTakenFromTheBucketInBatchesAreCountedAndUnique) {
  std::vector<RValue*> slots;
  for (int i = 0; i < 1000; ++i) {
    const int64_t before = GC_GetPooledSlotBytes();
    slots.push_back(SlotPool_Alloc());
    const int64_t after = GC_GetPooledSlotBytes();
    // When a new page was added the count rises and its size is not known here, so only
    // allocations that left the count no higher are checked.
    if (after <= before) {
      EXPECT_EQ(after, before - 16) << "allocation " << i;
    }
  }
  std::vector<RValue*> sorted = slots;
  std::sort(sorted.begin(), sorted.end(), std::less<RValue*>());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  const int64_t held = GC_GetPooledSlotBytes();
  for (RValue* v : slots) SlotPool_Free(v, nullptr);
  // Frees add no pages, so the change is exact: 1000 slots of 16 bytes make 16000.
  EXPECT_EQ(GC_GetPooledSlotBytes(), held + 1000 * 16);
}

// Supplies a getter for the method table. The test inspects the property objects without reading
// through them, so it need not set a result.
RValue* GetterA(CInstance*, CInstance*, RValue* r, int, RValue**) { return r; }

// Resolver with one fixed id: "x" is 5, and other names are numbered from 100000 in the order they
// are created. An unknown name gives -1 and is not recorded when create is false.
int BuiltinAwareResolver(const char* name, bool create) {
  if (std::string(name) == "x") return 5;  // a built-in variable
  // The list outlives the call, so a name keeps its id. The index is the id's offset, which means
  // entries may be appended but not reordered or removed.
  static std::vector<std::string> names;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return 100000 + static_cast<int>(i);
  if (!create) return -1;
  names.emplace_back(name);
  return 100000 + static_cast<int>(names.size()) - 1;
}

TEST_F(ZQObjectTest, NativeClassSharesOnePrototypeOfPropertyObjects) {
  ZQObject_SetMemberIdResolver(BuiltinAwareResolver);
  static const NativeClassMethod kMethods[] = {{"x", GetterA, nullptr}, {"size", GetterA, nullptr}};
  ZQObjectBase* proto = nullptr;
  ZQObjectBase* a = NewStruct();
  ZQObjectBase* b = NewStruct();
  // The shared pointer is null at first, so this call builds the prototype and stores it there.
  // The second call finds it set and links b to the same object without building another.
  a->SetupNativeClass(&proto, "Sprite", "SpritePrototype", kMethods, 2);
  ZQObjectBase* first = proto;
  b->SetupNativeClass(&proto, "Sprite", "SpritePrototype", kMethods, 2);
  ASSERT_NE(proto, nullptr);
  EXPECT_EQ(proto, first);
  EXPECT_EQ(a->m_pPrototype, proto);
  EXPECT_EQ(b->m_pPrototype, proto);
  EXPECT_STREQ(a->m_className, "Sprite");
  EXPECT_STREQ(proto->m_className, "SpritePrototype");
  EXPECT_EQ(proto->m_kind, OBJECT_KIND_PROTOTYPE);
  EXPECT_EQ(proto->m_pPrototype, ZQObject_StandardObjectPrototype());
  // The property is filed under id 5, the one the resolver gives, not under a number from the
  // 100000 range.
  RValue* x = proto->FindSlot(5);  // the built-in variable id
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->m_kind, static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_EQ(x->m_pObj->m_kind, OBJECT_KIND_PROPERTY);
  EXPECT_NE(proto->FindSlotByName("size"), nullptr);
  // The prototype is entered among the collector's roots, so it does not depend on an instance to
  // keep it alive.
  EXPECT_TRUE(GC_GetRootContainer()->m_pSet->Find(proto) != nullptr);
}

// Links both sides: the reference knows its target, and the target lists the reference. Without
// the second step, freeing the target could not clear the pointer held here.
CWeakRef* NewWeakRef(ZQObjectBase* target) {
  auto* w = new CWeakRef();
  w->SetTarget(target);
  target->AddWeakRef(w);
  return w;
}

// The target is read the way a program would, as a member named "ref" found through the lookup
// chain, so the getter behind it runs too.
RValue ReadRef(CWeakRef* w) {
  RValue* v = w->FindMemberInChain(ZQObject_MemberId("ref", true));
  return *v;
}

TEST_F(ZQObjectTest, WeakRefsReadTheirTargetUntilItIsFreed) {
  ZQObjectBase* target = NewStruct();
  CWeakRef* w1 = NewWeakRef(target);
  CWeakRef* w2 = NewWeakRef(target);
  EXPECT_EQ(w1->m_kind, OBJECT_KIND_WEAKREF);
  EXPECT_STREQ(w1->m_className, "WeakRef");
  // Both references are listed on the target, and the later checks show that freeing it clears
  // each of them, not just the first or last.
  EXPECT_EQ(target->m_weakRefCount, 2u);
  RValue r = ReadRef(w1);
  EXPECT_EQ(r.m_kind, static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_EQ(r.m_pObj, target);
  GC_FreeObject(target);
  EXPECT_EQ(w1->m_pTarget, nullptr);
  EXPECT_EQ(w2->m_pTarget, nullptr);
  // A dead reference reads as VALUE_UNDEFINED, which differs from the VALUE_UNSET that a missing
  // member would give.
  EXPECT_EQ(ReadRef(w1).m_kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(ReadRef(w2).m_kind, static_cast<uint32_t>(VALUE_UNDEFINED));
}

TEST_F(ZQObjectTest, WeakRefRetargetAndFreeLeaveNoDanglingEntries) {
  ZQObjectBase* a = NewStruct();
  ZQObjectBase* b = NewStruct();
  CWeakRef* w = NewWeakRef(a);
  // SetTarget takes the reference off a's list but does not enter it on b's, so the caller has to
  // follow it with AddWeakRef.
  w->SetTarget(b);
  b->AddWeakRef(w);
  EXPECT_EQ(a->m_weakRefCount, 0u);
  EXPECT_EQ(b->m_weakRefCount, 1u);
  // Freeing the reference must also remove it from b's list. Otherwise freeing b on the last line
  // would write to an object that is already gone.
  GC_FreeObject(w);  // the target forgets it
  EXPECT_EQ(b->m_weakRefCount, 0u);
  GC_FreeObject(b);
}

TEST_F(ZQObjectTest, WeakRefWithIndexReportsError) {
  ZQObjectBase* t = NewStruct();
  CWeakRef* w = NewWeakRef(t);
  RValue index;
  index.m_i64 = 3;
  index.m_flags = 0;
  index.m_kind = VALUE_INT64;
  RValue* args[1] = {&index};
  RValue result;
  RValue_SetUndefined(&result);
  // The getter is called directly because FindMemberInChain has no way to pass an index. Here the
  // index is 3 rather than the marker for none, so an error must be reported.
  WeakRef_GetRefProperty(reinterpret_cast<CInstance*>(w), nullptr, &result, 1, args);
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_EQ(g_errors[0], "trying to index a property which is not an array");
}

// Says which function indices exist: those below 10, and 100003. Since -1 is below 10 as well, the
// false expected for it in the test must come from RValue_IsScriptFunction refusing negative
// indices itself.
bool SmallIndicesExist(int64_t index) { return index < 10 || index == 100003; }

TEST_F(ZQObjectTest, ScriptFunctionTest) {
  auto* m = new CScriptRef();
  EXPECT_EQ(m->m_kind, OBJECT_KIND_SCRIPTREF);
  EXPECT_EQ(m->m_pPrototype, ZQObject_MethodPrototype());
  EXPECT_EQ(m->m_callee.m_kind, static_cast<uint32_t>(VALUE_UNSET));
  RValue v;
  v.m_pObj = m;
  v.m_flags = 0;
  v.m_kind = VALUE_OBJECT;
  EXPECT_TRUE(RValue_IsScriptFunction(&v));
  v.m_pObj = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  EXPECT_FALSE(RValue_IsScriptFunction(&v));

  ZQObject_SetCallableIndexQuery(SmallIndicesExist);
  struct Case {
    uint32_t kind;
    int64_t payload;
    bool expected;
  };
  // A numeric kind counts as a function when its index exists, so 100003 passes and 100004 does
  // not. For VALUE_REF the upper 32 bits matter too: index 3 exists, yet the value with 0x01000001
  // above it is refused.
  const Case cases[] = {
      {VALUE_INT32, 3, true},    {VALUE_INT32, -1, false},  {VALUE_INT64, 100003, true},
      {VALUE_INT64, 100004, false}, {VALUE_REF, (0x01000006LL << 32) | 100003, true},
      {VALUE_REF, (0x01000001LL << 32) | 3, false}, {VALUE_STRING, 0, false},
  };
  for (const Case& c : cases) {
    RValue x;
    x.m_i64 = c.payload;
    if (c.kind == VALUE_INT32) x.m_i32 = static_cast<int32_t>(c.payload);
    x.m_flags = 0;
    x.m_kind = c.kind;
    EXPECT_EQ(RValue_IsScriptFunction(&x), c.expected) << c.kind << " " << c.payload;
  }
  RValue real;
  RValue_SetReal(&real, 4);
  EXPECT_TRUE(RValue_IsScriptFunction(&real));
  // TearDown does not reset this query, so the test has to do it or later tests would still use
  // SmallIndicesExist.
  ZQObject_SetCallableIndexQuery(nullptr);
}

// Defining returns a status code, while reading and deleting write their answer into out. Deleting
// reports 1.0 for success and 0.0 for refusal.
TEST_F(ZQObjectTest, DefaultHooksReadDefineAndDelete) {
  ZQObjectBase* s = NewStruct();
  RValue v;
  RValue_SetReal(&v, 8);
  v.m_flags = kRVWritable;
  EXPECT_EQ(JS_DefineOwnProperty(s, "w", &v, false), 1);
  RValue out;
  JS_DefaultGetOwnProperty(s, &out, "w");
  EXPECT_EQ(out.m_real, 8);
  // The flags stored with the member travel back with its value. The refused deletion just below
  // depends on them, because "w" was defined without kRVConfigurable.
  EXPECT_EQ(out.m_flags, static_cast<uint32_t>(kRVWritable));
  JS_DeleteProperty(s, &out, "w", false);
  EXPECT_EQ(out.m_real, 0.0);  // not configurable
  v.m_flags = kRVConfigurable;
  JS_DefineOwnProperty(s, "c", &v, false);
  JS_DeleteProperty(s, &out, "c", false);
  EXPECT_EQ(out.m_real, 1.0);
  EXPECT_FALSE(s->HasMember("c"));  // deleted members stay in the map as unset
  s->m_flags &= ~kObjExtensible;
  // Adding to an object that is no longer extensible gives 2, against the 1 of a successful
  // definition.
  EXPECT_EQ(JS_DefineOwnProperty(s, "new", &v, true), 2);
}

// Members as the map holds them: (id, value) in the map's order.
std::vector<std::pair<int, double>> MapContents(const ZQObjectBase* o) {
  std::vector<std::pair<int, double>> out;
  if (o->m_pMembers) o->m_pMembers->ForEach([&](const CMemberMap::Element& e) { out.emplace_back(e.key, e.value->m_real); });
  return out;
}

enum Op { kWrite, kRead, kRemove };
// One operation of a script that is run on two structs side by side. The value matters only for
// kWrite.
struct Step {
  Op op;
  const char* name;
  double value;
};

// Thirty members written and read back: past a block of one, their map entries crowd.
std::vector<Step> ManyPastTheBlock() {
  // The steps keep bare pointers into these strings. A static list lives on after the return,
  // whereas a local one would leave every name dangling.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (int i = 0; i < 30; ++i) n.push_back("many" + std::to_string(i));
    return n;
  }();
  std::vector<Step> steps;
  // The list's growing size supplies the values, so many0 gets 1 and many29 gets 30.
  for (const std::string& n : names) steps.push_back({kWrite, n.c_str(), static_cast<double>(steps.size() + 1)});
  for (const std::string& n : names) steps.push_back({kRead, n.c_str(), 0});
  return steps;
}

// A struct read and written through a member's remembered shapes answers as one read and
// written through its map alone: the same slots, the same values, the same members in the same
// order, in its shaped form (members in its block and past it, in maps of two sizes) and in the
// dictionary form (after a removal).
TEST_F(ZQObjectTest, RememberedShapesAnswerAsTheMap) {
  struct Case {
    const char* label;
    int hint;  // members the map is made for (a constructor's last struct)
    std::vector<Step> steps;
    int secondHint = 0;  // the second round's map, when not as the first's: its entries lie elsewhere
  };
  const std::vector<Case> cases = {
      {"shaped, read back", 3, {{kWrite, "a", 1}, {kWrite, "b", 2}, {kWrite, "c", 3}, {kRead, "b", 0}, {kRead, "a", 0}, {kWrite, "b", 5}, {kRead, "b", 0}}},
      {"past the block", 1, {{kWrite, "a", 1}, {kWrite, "b", 2}, {kWrite, "c", 3}, {kWrite, "d", 4}, {kRead, "a", 0}, {kRead, "d", 0}}},
      {"a removal", 4, {{kWrite, "a", 1}, {kWrite, "b", 2}, {kRead, "a", 0}, {kRemove, "a", 0}, {kRead, "b", 0}, {kWrite, "a", 7}, {kRead, "a", 0}}},
      {"added after a hit", 4, {{kWrite, "a", 1}, {kRead, "a", 0}, {kWrite, "b", 2}, {kRead, "a", 0}, {kRead, "b", 0}, {kRead, "c", 0}}},
      {"no map made ahead", 0, {{kWrite, "c", 1}, {kWrite, "a", 2}, {kRead, "c", 0}, {kRead, "a", 0}, {kRemove, "c", 0}, {kRead, "c", 0}}},
      {"past the block, maps of two sizes", 1, ManyPastTheBlock(), 200},
      {"past the block, the map grown after a hit", 1,
       {{kWrite, "a", 1}, {kWrite, "b", 2}, {kRead, "b", 0}, {kWrite, "c", 3}, {kWrite, "d", 4}, {kWrite, "e", 5}, {kWrite, "f", 6},
        {kWrite, "g", 7}, {kWrite, "h", 8}, {kWrite, "i", 9}, {kWrite, "j", 10}, {kRead, "b", 0}, {kWrite, "b", 11}, {kRead, "j", 0}}},
      {"past the block, then a removal", 1,
       {{kWrite, "a", 1}, {kWrite, "b", 2}, {kWrite, "c", 3}, {kRead, "c", 0}, {kRemove, "b", 0}, {kRead, "c", 0}, {kWrite, "b", 4}, {kRead, "b", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::map<std::string, MemberSiteCache> sites;  // one a name, shared by both structs of each round
    // Looks the cache up by name and makes an empty one at first use, so each name acts as one
    // place in a program that meets different structs.
    auto site = [&](const char* name) { return &sites[name]; };
    // Two rounds: the second meets shapes the first left in the sites.
    for (int round = 0; round < 2; ++round) {
      ZQObjectBase* viaSites = NewStruct();
      ZQObjectBase* viaMap = NewStruct();
      // For the case with a second hint of 200, round 0 makes the map for 1 member and round 1 for
      // 200. The block is sized by the first hint both times, so only the position of the map
      // entries changes.
      const int hint = round == 1 && c.secondHint > 0 ? c.secondHint : c.hint;
      // With a hint of 0 no map is made ahead, and the first write has to create it.
      if (hint > 0) {
        // The block as the first round's: the same shapes, whatever the map's size.
        viaSites->CreateMemberMap(hint, c.hint);
        viaMap->CreateMemberMap(hint, c.hint);
      }
      for (const Step& step : c.steps) {
        const int id = Id(step.name);
        if (step.op == kWrite) {
          // The same write goes to both structs, once through the cache and once through the map,
          // so any later difference comes from the cached path.
          RValue_SetReal(ZQObject_SlotAt(viaSites, id, site(step.name)), step.value);
          RValue_SetReal(viaMap->GetSlotById(id), step.value);
        } else if (step.op == kRead) {
          // A read may name a member that is not there, such as "c" in the case added after a hit.
          // Both lookups then make an unset own slot, so the two structs still hold the same
          // members.
          RValue* got = ZQObject_FindMemberAt(viaSites, id, site(step.name));
          EXPECT_EQ(got, viaSites->FindSlot(id)) << step.name;
          EXPECT_EQ(RValue_GetKind(got), RValue_GetKind(viaMap->FindMemberInChain(id))) << step.name;
          if (RValue_GetKind(got) == VALUE_REAL) {
            EXPECT_EQ(got->m_real, viaMap->FindSlot(id)->m_real) << step.name;
          }
        } else {
          EXPECT_TRUE(viaSites->RemoveMember(id));
          EXPECT_TRUE(viaMap->RemoveMember(id));
          // A removal puts the struct into the dictionary form for good within these scripts, so
          // the later steps check that the sites no longer answer from a shape they remembered.
          EXPECT_EQ(viaSites->m_shape, kShapeDictionary);
        }
      }
      EXPECT_EQ(MapContents(viaSites), MapContents(viaMap));
      // Plain objects are pooled, so the next round can receive the same addresses. A site must
      // therefore recognise a struct by its shape, not by where it lies.
      GC_FreeObject(viaSites);
      GC_FreeObject(viaMap);
    }
  }
}

// What a remembered shape must not answer: a prototype's member (the struct has its own shape,
// without it), a property object's getter, a struct whose map another shape built.
TEST_F(ZQObjectTest, RememberedShapesLeaveTheChainAndGettersToTheLookup) {
  // The three sites outlive both rounds and are used again on the struct at the end, so each meets
  // shapes remembered from earlier objects.
  MemberSiteCache speedSite, sevenSite, nameSite;
  ZQObjectBase* proto = NewStruct();
  RValue_SetReal(proto->GetSlotById(Id("speed")), 3);
  ZQObjectBase* prop = CreatePropertyObject(nullptr, GetSeven, nullptr);
  for (int round = 0; round < 2; ++round) {
    ZQObjectBase* s = NewStruct();
    s->CreateMemberMap(2);
    ZQObjectBase::SetPrototype(s, proto);
    RValue_SetReal(ZQObject_SlotAt(s, Id("name"), &nameSite), 1);
    s->AddObject("seven", prop, 0);
    // The struct has no "speed" of its own, so the answer has to be the prototype's own slot, in
    // the second round as in the first.
    EXPECT_EQ(ZQObject_FindMemberAt(s, Id("speed"), &speedSite), proto->FindSlot(Id("speed")));
    RValue* seven = ZQObject_FindMemberAt(s, Id("seven"), &sevenSite);
    ASSERT_EQ(RValue_GetKind(seven), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(seven->m_real, 7);
    EXPECT_EQ(ZQObject_FindMemberAt(s, Id("name"), &nameSite), s->FindSlot(Id("name")));
  }
  // Another order of the same names is another shape: the site finds the member where it is.
  ZQObjectBase* other = NewStruct();
  other->CreateMemberMap(2);
  RValue_SetReal(other->GetSlotById(Id("seven")), 4);
  RValue_SetReal(other->GetSlotById(Id("name")), 5);
  // The earlier structs gained "name" first and "seven" second; here the order is reversed. A site
  // that reused the old position would return the 4 of "seven" instead of 5.
  EXPECT_EQ(ZQObject_FindMemberAt(other, Id("name"), &nameSite)->m_real, 5);
  // This site last met a property object under "seven". Now the member is a plain value, and the
  // slot itself is returned with its 4.
  EXPECT_EQ(ZQObject_SlotAt(other, Id("seven"), &sevenSite)->m_real, 4);
}

// A member a struct lacks is none of its own however often it is looked up (the lookups after
// the first answer from its shape), the prototype's through the chain, and its own once added.
TEST_F(ZQObjectTest, AShapeAnswersForTheMembersItLacks) {
  ZQObjectBase* proto = NewStruct();
  RValue_SetReal(proto->GetSlotById(Id("speed")), 3);
  for (int round = 0; round < 2; ++round) {  // the second meets the pairs the first noted
    SCOPED_TRACE(round);
    ZQObjectBase* s = NewStruct();
    s->CreateMemberMap(4);
    ZQObjectBase::SetPrototype(s, proto);
    RValue_SetReal(s->GetSlotById(Id("name")), 1);
    // The first pass can note that the shape lacks "speed", and the second can answer from that
    // note. FindSlot must stay null while the chain lookup still reaches the prototype.
    for (int look = 0; look < 2; ++look) {
      EXPECT_EQ(s->FindSlot(Id("speed")), nullptr);
      EXPECT_EQ(s->FindMemberInChain(Id("speed")), proto->FindSlot(Id("speed")));
    }
    // Adding the member must put the struct beyond the noted absence. From here the own value 5
    // hides the prototype's 3, which stays unchanged.
    RValue_SetReal(s->GetSlotById(Id("speed")), 5);
    EXPECT_EQ(s->FindMemberInChain(Id("speed"))->m_real, 5);
    EXPECT_EQ(s->FindSlot(Id("speed"))->m_real, 5);
    EXPECT_EQ(proto->FindSlot(Id("speed"))->m_real, 3);
    GC_FreeObject(s);
  }
}

}  // namespace
}  // namespace zqobject_test
