#include "runtime/memory/GarbageCollector.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/values/ArrayAccess.h"
#include "runtime/memory/GCStepProfile.h"
#include "runtime/RuntimeHooks.h"
#include "runtime/objects/ZQObject.h"

namespace {

// A game world in miniature: a global object made at load (generation 4), the root
// container, and new objects in generation 0 afterwards.
class World {
 public:
  explicit World(bool threaded) {
    GC_Init();
    GC_SetThreadedFreeing(threaded);
    GC_SetNewObjectGeneration(4);
    m_global = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    GC_InitRoots(m_global);
    GC_SetNewObjectGeneration(0);
    GC_SetTargetFrameTime(100);
    GC_FrameCollect(4);  // settle: a clean start for the generation policy
    if (threaded) GC_StartThread();
    GC_WaitForThread();
  }
  ~World() {
    GC_Shutdown();
    GC_SetThreadedFreeing(true);
    GC_SetAutomatic(true);
    ZQObject_SetGameRunning(false);
    ZQObject_SetMethodCaller(nullptr);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  ZQObjectBase* Global() const { return m_global; }

 private:
  ZQObjectBase* m_global;
};

int Id(const char* name) { return ZQObject_MemberId(name, true); }

ZQObjectBase* NewStruct() { return ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false); }

// owner.name = value, as compiled code does it: owner on the owner stack around the store.
void Store(ZQObjectBase* owner, const char* name, const RValue& value) {
  GCOwnerScope scope(owner);
  RValue_Assign(owner->GetOrCreateSlotRef(Id(name)), &value);
}
void StoreObject(ZQObjectBase* owner, const char* name, ZQObjectBase* object) {
  RValue v;
  v.m_pObj = object;
  v.m_flags = 0;
  v.m_kind = object ? VALUE_OBJECT : VALUE_UNDEFINED;
  Store(owner, name, v);
}
void StoreArray(ZQObjectBase* owner, const char* name, RefArray* array) {
  RValue v;
  v.m_pArray = array;
  v.m_flags = 0;
  v.m_kind = VALUE_ARRAY;
  Store(owner, name, v);
}
void StoreString(ZQObjectBase* owner, const char* name, const char* text) {
  RValueHolder s;
  RValue_ConstructString(s.Get(), text);
  Store(owner, name, *s.Get());
}

// Appends a value to an array (the growth built-ins come later; enough for the collector).
void ArrayPush(RefArray* a, const RValue& v) {
  a->m_pElements = static_cast<RValue*>(MemRealloc(a->m_pElements, sizeof(RValue) * (a->m_length + 1), __FILE__, __LINE__));
  GCOwnerScope scope(a->m_pCollector);
  RValue_CopyConstruct(&a->m_pElements[a->m_length++], &v);
}

bool Alive(ZQObjectBase* o, int index) { return GC_ObjectTable_Get(index) == o && o->m_tableIndex == index; }

void RunUntilIdle() {
  for (int i = 0; i < 10000 && GC_IsCollecting(); ++i) GC_FrameCollect(-1);
  GC_WaitForThread();
}

class GarbageCollectorTest : public ::testing::Test {
 protected:
  World m_world{false};
};

TEST_F(GarbageCollectorTest, UnreachableStructIsFreedReachableOneSurvives) {
  ZQObjectBase* kept = NewStruct();
  ZQObjectBase* lost = NewStruct();
  int keptIndex = kept->m_tableIndex, lostIndex = lost->m_tableIndex;
  StoreObject(m_world.Global(), "kept", kept);
  GC_FrameCollect(0);
  EXPECT_TRUE(Alive(kept, keptIndex));
  EXPECT_FALSE(Alive(lost, lostIndex));
  GC_FrameCollect(4);
  EXPECT_TRUE(Alive(kept, kept->m_tableIndex));
}

// Every member's struct survives, however its holder keeps its members: all in its block, some
// past it in pooled slots, or in its map alone once a member was removed.
TEST_F(GarbageCollectorTest, EveryMemberOfAStructKeepsItsValueAlive) {
  struct Case {
    const char* what;
    int members;
    bool reserveBlock;  // a block made for all the members, as a constructor's first struct has
    bool removeFirst;
    bool allInBlock;
  };
  for (const Case& c : {Case{"one in the block", 1, false, false, true}, Case{"a few in the block", 5, true, false, true},
                        Case{"past the block", 100, false, false, false},
                        Case{"after a removal", 5, true, true, false}}) {
    SCOPED_TRACE(c.what);
    ZQObjectBase* holder = NewStruct();
    StoreObject(m_world.Global(), "holder", holder);
    if (c.reserveBlock) holder->CreateMemberMap(0, c.members);
    std::vector<std::pair<ZQObjectBase*, int>> children;
    for (int i = 0; i < c.members; ++i) {
      ZQObjectBase* child = NewStruct();
      children.push_back({child, child->m_tableIndex});
      StoreObject(holder, ("kept" + std::to_string(i)).c_str(), child);
    }
    if (c.removeFirst) {
      ASSERT_TRUE(holder->RemoveMember(Id("kept0")));
      children.erase(children.begin());
    }
    EXPECT_EQ(holder->MembersAllInBlock(), c.allInBlock);
    ZQObjectBase* lost = NewStruct();
    const int lostIndex = lost->m_tableIndex;
    GC_FrameCollect(0);
    for (const auto& [child, index] : children) EXPECT_TRUE(Alive(child, index));
    EXPECT_FALSE(Alive(lost, lostIndex));
    StoreObject(m_world.Global(), "holder", nullptr);
    GC_FrameCollect(4);
  }
}

TEST_F(GarbageCollectorTest, YoungStructReachableOnlyFromOldStructSurvivesYoungCollection) {
  GC_SetNewObjectGeneration(2);
  ZQObjectBase* old = NewStruct();
  GC_AddRoot(old);
  GC_SetNewObjectGeneration(0);
  ZQObjectBase* young = NewStruct();
  StoreObject(old, "child", young);  // the barrier remembers the old-to-young reference
  EXPECT_TRUE(young->m_flags & kObjRemembered);
  int index = young->m_tableIndex;
  GC_FrameCollect(0);
  EXPECT_TRUE(Alive(young, index));

  // The same shape without the barrier shows what it guards against.
  ZQObjectBase* unguarded = NewStruct();
  int unguardedIndex = unguarded->m_tableIndex;
  RValue* slot = old->GetOrCreateSlotRef(Id("hidden"));
  slot->m_pObj = unguarded;
  slot->m_kind = VALUE_OBJECT;
  GC_FrameCollect(0);
  EXPECT_FALSE(Alive(unguarded, unguardedIndex));
  slot->m_kind = VALUE_UNDEFINED;
}

TEST_F(GarbageCollectorTest, ObjectMadeDuringCollectionSurvivesIt) {
  for (int i = 0; i < 2000; ++i) {
    ZQObjectBase* s = NewStruct();
    GC_AddRoot(s);
    StoreObject(s, "next", NewStruct());
  }
  GC_SetTargetFrameTime(0);
  GC_FrameCollect(-1);
  ASSERT_TRUE(GC_IsCollecting());  // marking spread over steps
  ZQObjectBase* born = NewStruct();
  int index = born->m_tableIndex;
  RunUntilIdle();
  EXPECT_TRUE(Alive(born, index));
  GC_FrameCollect(0);
  EXPECT_FALSE(Alive(born, index));  // the next collection sees it unreachable
}

TEST_F(GarbageCollectorTest, ReferenceMovedIntoMarkedObjectDuringCollectionSurvives) {
  ZQObjectBase* holder = NewStruct();  // marked early: it is a root
  GC_AddRoot(holder);
  std::vector<ZQObjectBase*> chain;
  ZQObjectBase* tail = NewStruct();
  GC_AddRoot(tail);
  for (int i = 0; i < 3000; ++i) {  // a long chain marked after the holder
    ZQObjectBase* s = NewStruct();
    StoreObject(tail, "next", s);
    tail = s;
  }
  ZQObjectBase* moved = NewStruct();
  StoreObject(tail, "item", moved);
  int index = moved->m_tableIndex;
  GC_SetTargetFrameTime(0);
  GC_FrameCollect(-1);
  ASSERT_TRUE(GC_IsCollecting());
  ASSERT_EQ(holder->m_markEpoch, g_GCMark.m_epoch);
  ASSERT_NE(moved->m_markEpoch, g_GCMark.m_epoch);
  StoreObject(holder, "item", moved);  // into a marked object ...
  StoreObject(tail, "item", nullptr);  // ... and out of the unmarked one
  RunUntilIdle();
  EXPECT_TRUE(Alive(moved, index));
}

TEST_F(GarbageCollectorTest, ModuleRootsKeepRecordsAlive) {
  ZQObjectBase* record = NewStruct();
  StoreString(record, "name", "kept by a module");
  GC_AddRoot(record);
  int index = record->m_tableIndex;
  GC_FrameCollect(0);
  GC_FrameCollect(4);
  ASSERT_TRUE(Alive(record, record->m_tableIndex));
  index = record->m_tableIndex;
  EXPECT_STREQ(record->FindSlotByName("name")->m_pString->Text(), "kept by a module");
  GC_RemoveRoot(record);
  GC_FrameCollect(4);
  EXPECT_FALSE(Alive(record, index));
}

TEST_F(GarbageCollectorTest, WeakRefIsClearedWhenTargetIsCollected) {
  ZQObjectBase* target = NewStruct();
  auto* weak = new CWeakRef();
  weak->SetTarget(target);
  target->AddWeakRef(weak);
  StoreObject(m_world.Global(), "weak", weak);
  GC_FrameCollect(0);
  EXPECT_EQ(weak->m_pTarget, nullptr);
  RValue* ref = weak->FindMemberInChain(Id("ref"));
  EXPECT_EQ(ref->m_kind, static_cast<uint32_t>(VALUE_UNDEFINED));
}

TEST_F(GarbageCollectorTest, ArraysAndNestedArraysAreFreedWithTheirElements) {
  int64_t strings = RefString_LiveCount();
  int live = GC_ObjectTable_LiveCount();
  RefArray* inner = RefArray_Create();  // swept before the arrays and struct naming it
  RefArray* outer = RefArray_Create();
  ZQObjectBase* s = NewStruct();
  RValueHolder text;
  RValue_ConstructString(text.Get(), "element");
  ArrayPush(inner, *text.Get());
  RValue innerV;
  innerV.m_pArray = inner;
  innerV.m_flags = 0;
  innerV.m_kind = VALUE_ARRAY;
  ArrayPush(outer, innerV);
  ArrayPush(outer, innerV);
  StoreArray(s, "list", outer);
  StoreArray(s, "direct", inner);
  StoreObject(m_world.Global(), "s", s);
  GC_FrameCollect(0);
  EXPECT_EQ(GC_ObjectTable_LiveCount(), live + 3);
  EXPECT_EQ(inner->m_refCount, 3);
  StoreObject(m_world.Global(), "s", nullptr);
  GC_FrameCollect(0);  // still remembered from the old global: a young collection keeps it
  EXPECT_EQ(GC_ObjectTable_LiveCount(), live + 3);
  GC_FrameCollect(4);  // struct, outer and inner go in one sweep
  EXPECT_EQ(GC_ObjectTable_LiveCount(), live);
  RValue_Destroy(text.Get());
  RValue_SetUndefined(text.Get());
  EXPECT_EQ(RefString_LiveCount(), strings);
}

// An array value for a raw store (no barrier, no count).
RValue ArrayValue(RefArray* a) {
  RValue v;
  v.m_pArray = a;
  v.m_flags = 0;
  v.m_kind = VALUE_ARRAY;
  return v;
}

// The references a marked object holds are queued later, a part per step; an object freed
// outright meanwhile (as the interpreter frees its frames) must be forgotten there too. Arrays
// are deleted when freed: a reference left behind reads freed memory.
TEST_F(GarbageCollectorTest, ObjectFreedWhileReferencesToItWaitToBeQueuedIsForgotten) {
  struct Shape {
    const char* name;
    bool fromRememberedTable;  // else from the elements of one large array
  };
  for (const Shape& shape : {Shape{"remembered by an old struct", true}, Shape{"an element of a large array", false}}) {
    SCOPED_TRACE(shape.name);
    GC_SetNewObjectGeneration(2);
    ZQObjectBase* old = NewStruct();
    GC_AddRoot(old);
    GC_SetNewObjectGeneration(0);
    RefArray* big = RefArray_Create();
    std::vector<RefArray*> arrays;
    for (int i = 0; i < 3000; ++i) {
      arrays.push_back(RefArray_Create());
      if (shape.fromRememberedTable) StoreArray(old, ("a" + std::to_string(i)).c_str(), arrays.back());
      else ArrayPush(big, ArrayValue(arrays.back()));
    }
    if (!shape.fromRememberedTable) StoreArray(old, "big", big);
    GC_SetTargetFrameTime(0);
    GC_SetNextGeneration(0);
    GC_FrameCollect(-1);
    ASSERT_TRUE(GC_IsCollecting());
    // One not yet queued or marked: its reference still waits.
    size_t victim = arrays.size();
    for (size_t i = 0; i < arrays.size() && victim == arrays.size(); ++i) {
      const ZQObjectBase* c = arrays[i]->m_pCollector;
      if (!(c->m_flags & kObjQueued) && c->m_markEpoch != g_GCMark.m_epoch) victim = i;
    }
    ASSERT_LT(victim, arrays.size());
    RValue* slot = shape.fromRememberedTable ? old->FindSlotByName(("a" + std::to_string(victim)).c_str())
                                             : &big->m_pElements[victim];
    RValue_SetUndefined(slot);
    GC_FreeObject(arrays[victim]->m_pCollector);
    std::vector<std::pair<RefArray*, int>> kept;
    for (size_t i = 0; i < arrays.size(); ++i)
      if (i != victim) kept.push_back({arrays[i], arrays[i]->m_pCollector->m_tableIndex});
    GC_SetTargetFrameTime(100);
    RunUntilIdle();
    size_t lost = 0;
    for (const auto& [a, index] : kept)
      if (GC_ObjectTable_Get(index) != a->m_pCollector) ++lost;
    EXPECT_EQ(lost, 0u);
    GC_RemoveRoot(old);
    GC_FrameCollect(4);
  }
}

// A built-in's new result held by a local: freed as soon as the local lets go of it while no
// other reference was ever made, and left to the collector the moment one was.
TEST_F(GarbageCollectorTest, FreshArrayDiesWithItsOnlyHolderAndSurvivesAnyCopy) {
  struct Case {
    const char* name;
    // What is done with the local `v` (the new array) before it is dropped; `s` is a struct
    // the global holds.
    void (*use)(RValue* v, ZQObjectBase* s);
    bool freedAtOnce;  // gone as soon as the local drops it
    bool kept;         // alive after a full collection
    int holders;       // objects the case made that hold it
  };
  const Case cases[] = {
      {"dropped unused", [](RValue*, ZQObjectBase*) {}, true, false, 0},
      {"assigned over by a number",
       [](RValue* v, ZQObjectBase*) {
         RValue n;
         RValue_SetReal(&n, 1.0);
         RValue_AssignLocal(v, &n);
       },
       true, false, 0},
      {"assigned over by another new array, which it then shares",
       [](RValue* v, ZQObjectBase*) {
         RValue other;
         RValue_SetUndefined(&other);
         RValue_ResultRealArray(other, 2);
         RValue_AssignLocal(v, &other);
         RValue_DestroyLocal(&other);
       },
       true, false, 0},
      {"assigned to itself", [](RValue* v, ZQObjectBase*) { RValue_AssignLocal(v, v); }, true, false, 0},
      {"stored into a struct member", [](RValue* v, ZQObjectBase* s) { Store(s, "m", *v); }, false, true, 0},
      {"stored into the global", [](RValue* v, ZQObjectBase*) { Store(GC_GetGlobalObject(), "g", *v); }, false, true, 0},
      {"pushed into an array",
       [](RValue* v, ZQObjectBase* s) {
         RefArray* list = RefArray_Create();
         StoreArray(s, "list", list);
         ArrayPush(list, *v);
       },
       false, true, 1},
      {"copied into a second local, dropped first",
       [](RValue* v, ZQObjectBase*) {
         RValue copy;
         RValue_CopyConstruct(&copy, v);
         RValue_DestroyLocal(&copy);
       },
       true, false, 0},
      {"copied into two more locals, both dropped first",
       [](RValue* v, ZQObjectBase*) {
         RValue copies[2];
         for (RValue& c : copies) RValue_CopyConstruct(&c, v);
         for (RValue& c : copies) RValue_DestroyLocal(&c);
       },
       false, false, 0},
      {"held by a new array that its local dropped first",
       [](RValue* v, ZQObjectBase*) {
         RValue parent;
         RValue_SetUndefined(&parent);
         RValue_ResultRealArray(parent, 1);
         {
           GCOwnerScope scope(parent.m_pArray->m_pCollector);
           RValue_Assign(parent.m_pArray->At(0), v);
         }
         RValue_DestroyLocal(&parent);
       },
       true, false, 0},
      {"copied into a struct member that is then overwritten",
       [](RValue* v, ZQObjectBase* s) {
         Store(s, "m", *v);
         RValue n;
         RValue_SetReal(&n, 0.0);
         Store(s, "m", n);  // a holder other than a local: its letting go is not counted
       },
       false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZQObjectBase* s = NewStruct();
    StoreObject(m_world.Global(), "s", s);
    GC_FrameCollect(4);
    const int live = GC_ObjectTable_LiveCount();
    RValue v;
    RValue_SetUndefined(&v);
    RValue_ResultRealArray(v, 3)[1].m_real = 42.0;
    RefArray* a = v.m_pArray;
    ZQObjectBase* thing = a->m_pCollector;
    const int index = thing->m_tableIndex;
    c.use(&v, s);
    RValue_DestroyLocal(&v);
    EXPECT_EQ(Alive(thing, index), !c.freedAtOnce);
    GC_FrameCollect(4);
    ASSERT_EQ(GC_ObjectTable_LiveCount(), live + (c.kept ? 1 + c.holders : 0));
    if (c.kept) {
      EXPECT_TRUE(Alive(thing, thing->m_tableIndex));
      EXPECT_EQ(a->At(1)->m_real, 42.0);
    }
    StoreObject(m_world.Global(), "s", nullptr);
    StoreObject(m_world.Global(), "g", nullptr);
    GC_FrameCollect(4);
  }
}

// Arrays that only a dropped array held go with it, however deep; one that something else also
// holds stays.
TEST_F(GarbageCollectorTest, ArraysOnlyAFreshArrayHeldGoWithIt) {
  const int live = GC_ObjectTable_LiveCount();
  auto fresh = [](int n) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_ResultRealArray(v, n);
    return v;
  };
  auto put = [](RValue* parent, int i, RValue* child) {  // parent[i] = child, child's local dropped
    GCOwnerScope scope(parent->m_pArray->m_pCollector);
    RValue_Assign(parent->m_pArray->At(i), child);
    RValue_DestroyLocal(child);
  };
  RValue top = fresh(3);
  RValue chain = fresh(1);
  RValue link = chain;
  for (int depth = 0; depth < 1000; ++depth) {  // chain[0][0]...: a thousand deep
    RValue next = fresh(1);
    GCOwnerScope scope(link.m_pArray->m_pCollector);
    RValue_Assign(link.m_pArray->At(0), &next);
    RefArray* n = next.m_pArray;
    RValue_DestroyLocal(&next);
    link.m_pArray = n;
  }
  put(&top, 0, &chain);
  RValue shared = fresh(2);
  shared.m_pArray->At(1)->m_real = 7.0;
  ZQObjectBase* s = NewStruct();
  StoreObject(m_world.Global(), "s", s);
  Store(s, "shared", shared);
  put(&top, 1, &shared);
  EXPECT_EQ(GC_ObjectTable_LiveCount(), live + 1004);
  RValue_DestroyLocal(&top);
  EXPECT_EQ(GC_ObjectTable_LiveCount(), live + 2) << "the struct and the array it shares";
  GC_FrameCollect(4);
  RValue* kept = s->FindSlotByName("shared");
  ASSERT_EQ(RValue_GetKind(kept), static_cast<uint32_t>(VALUE_ARRAY));
  EXPECT_EQ(kept->m_pArray->At(1)->m_real, 7.0);
  StoreObject(m_world.Global(), "s", nullptr);
  GC_FrameCollect(4);
  EXPECT_EQ(GC_ObjectTable_LiveCount(), live);
}

// A fresh array moved (not copied) into a traced place is queued by a collection there; moved back
// out into a local and dropped before the marking reaches it, it is forgotten by the queue.
TEST_F(GarbageCollectorTest, FreshArrayDroppedWhileQueuedIsForgottenByTheCollection) {
  ZQObjectBase* holder = NewStruct();
  GC_AddRoot(holder);
  ZQObjectBase* tail = holder;
  for (int i = 0; i < 3000; ++i) {  // marked over several steps
    ZQObjectBase* s = NewStruct();
    StoreObject(tail, "next", s);
    tail = s;
  }
  RValue v;
  RValue_SetUndefined(&v);
  RValue_ResultRealArray(v, 3);
  RefArray* a = v.m_pArray;
  RValue* slot = holder->GetOrCreateSlotRef(Id("moved"));
  *slot = v;  // a move: no copy, still fresh
  RValue_SetUndefined(&v);
  GC_SetTargetFrameTime(0);
  GC_FrameCollect(-1);
  ASSERT_TRUE(GC_IsCollecting());
  ASSERT_TRUE((a->m_pCollector->m_flags & kObjQueued) || a->m_pCollector->m_markEpoch == g_GCMark.m_epoch);
  ASSERT_TRUE(a->m_flags & RefArray::kFlagFresh);
  v = *slot;
  RValue_SetUndefined(slot);
  const int live = GC_ObjectTable_LiveCount();
  RValue_DestroyLocal(&v);
  EXPECT_EQ(GC_ObjectTable_LiveCount(), live - 1);
  GC_SetTargetFrameTime(100);
  RunUntilIdle();
  EXPECT_TRUE(Alive(tail, tail->m_tableIndex));
  GC_RemoveRoot(holder);
  GC_FrameCollect(4);
}

// Cycles and weak references are the collector's as before: a fresh array that a struct holds and
// that holds the struct was copied to make the cycle, so dropping the locals frees nothing early;
// a collection frees both and the weak reference to the struct dies.
TEST_F(GarbageCollectorTest, CycleThroughAFreshArrayIsLeftToTheCollection) {
  ZQObjectBase* s = NewStruct();
  auto* weak = new CWeakRef();
  weak->SetTarget(s);
  s->AddWeakRef(weak);
  StoreObject(m_world.Global(), "weak", weak);
  const int live = GC_ObjectTable_LiveCount();
  RValue v;
  RValue_SetUndefined(&v);
  RValue_ResultRealArray(v, 1);
  RefArray* a = v.m_pArray;
  {
    RValue sv;
    sv.m_pObj = s;
    sv.m_flags = 0;
    sv.m_kind = VALUE_OBJECT;
    GCOwnerScope scope(a->m_pCollector);
    RValue_Assign(a->At(0), &sv);
  }
  Store(s, "back", v);
  RValue_DestroyLocal(&v);
  EXPECT_TRUE(Alive(a->m_pCollector, a->m_pCollector->m_tableIndex));
  EXPECT_EQ(GC_ObjectTable_LiveCount(), live + 1);
  GC_FrameCollect(4);
  EXPECT_EQ(weak->m_pTarget, nullptr);
  EXPECT_EQ(GC_ObjectTable_LiveCount(), live - 1) << "the struct and the array; the weak reference stays";
  StoreObject(m_world.Global(), "weak", nullptr);
  GC_FrameCollect(4);
}

int g_disposeCount = 0;
void CountingCaller(ZQObjectBase*, const RValue*) { ++g_disposeCount; }

TEST_F(GarbageCollectorTest, DisposeMethodRunsOnceAndDelaysTheFree) {
  ZQObject_SetGameRunning(true);
  ZQObject_SetMethodCaller(CountingCaller);
  g_disposeCount = 0;
  ZQObjectBase* s = NewStruct();
  auto* method = new CScriptRef();
  StoreObject(s, "@@Dispose@@", method);
  int index = s->m_tableIndex;
  GC_FrameCollect(0);
  EXPECT_EQ(g_disposeCount, 1);
  EXPECT_TRUE(Alive(s, index));  // the collection was abandoned
  GC_FrameCollect(0);
  EXPECT_EQ(g_disposeCount, 1);
  EXPECT_FALSE(Alive(s, index));
}

TEST_F(GarbageCollectorTest, RequestedCollectionIsFullGenerationThree) {
  for (int i = 0; i < 500; ++i) GC_AddRoot(NewStruct());
  GC_SetTargetFrameTime(0);
  GC_RequestCollect();
  GC_FrameCollect(-1);
  EXPECT_FALSE(GC_IsCollecting());  // not spread over frames
  GCStats stats;
  GC_GetStats(&stats);
  EXPECT_EQ(stats.m_generationCollected, 3);
  EXPECT_EQ(stats.m_numGenerations, 5);
  EXPECT_GE(stats.m_objectsTouched, 500);
}

TEST_F(GarbageCollectorTest, OnlyGenerationTwoAndUpPromoteAndCompact) {
  std::vector<ZQObjectBase*> kept;
  for (int i = 0; i < 40; ++i) {
    ZQObjectBase* s = NewStruct();
    if (i % 2 == 0) {
      GC_AddRoot(s);
      kept.push_back(s);
    }
  }
  GC_FrameCollect(0);
  GC_FrameCollect(1);
  for (ZQObjectBase* s : kept) EXPECT_EQ(s->m_generation, 0);
  int highest = 0;
  for (ZQObjectBase* s : kept) highest = std::max(highest, s->m_tableIndex);
  GC_FrameCollect(2);
  int compactHighest = 0;
  for (ZQObjectBase* s : kept) {
    EXPECT_EQ(s->m_generation, 1);
    EXPECT_EQ(GC_ObjectTable_Get(s->m_tableIndex), s);
    compactHighest = std::max(compactHighest, s->m_tableIndex);
  }
  EXPECT_LT(compactHighest, highest);  // moved down into the holes
  ZQObjectBase* fresh = NewStruct();  // registration still works after compaction
  EXPECT_EQ(GC_ObjectTable_Get(fresh->m_tableIndex), fresh);
  // The table's own record of each entry's generation follows the promotion and the moves.
  GCStats stats;
  GC_GetStats(&stats);
  EXPECT_EQ(stats.m_objectsInGeneration[1], static_cast<int>(kept.size()));
  EXPECT_EQ(stats.m_objectsInGeneration[0], 1);
}

// A collection of generation 2 moves the remembered table of generation 0 up with the objects
// it promotes, whichever of the two tables is the larger: the young object an old one holds
// is found again by a collection of generation 1.
TEST_F(GarbageCollectorTest, RememberedObjectsMoveUpWithTheirGeneration) {
  const struct {
    int youngRemembered;
    int olderRemembered;
  } cases[] = {{1, 0}, {1, 40}, {40, 1}, {40, 40}};
  for (const auto& c : cases) {
    GC_SetNewObjectGeneration(4);
    ZQObjectBase* old = NewStruct();
    GC_AddRoot(old);
    GC_SetNewObjectGeneration(1);
    for (int i = 0; i < c.olderRemembered; ++i) StoreObject(old, ("o" + std::to_string(i)).c_str(), NewStruct());
    GC_SetNewObjectGeneration(0);
    std::vector<ZQObjectBase*> young;
    for (int i = 0; i < c.youngRemembered; ++i) {
      young.push_back(NewStruct());
      StoreObject(old, ("y" + std::to_string(i)).c_str(), young.back());
    }
    GC_FrameCollect(2);
    for (ZQObjectBase* y : young) ASSERT_EQ(y->m_generation, 1);
    GC_FrameCollect(1);
    GC_FrameCollect(0);
    for (ZQObjectBase* y : young)
      EXPECT_TRUE(Alive(y, y->m_tableIndex)) << c.youngRemembered << " young, " << c.olderRemembered << " older";
    GC_RemoveRoot(old);
    GC_FrameCollect(4);
  }
}

// A compaction spread over steps while the frame goes on storing new objects into an old one:
// every reference survives, the promoted objects are in generation 1, and the objects made
// meanwhile are in the generations' ranges, so that later collections free them.
TEST_F(GarbageCollectorTest, CompactionSpreadOverStepsKeepsReferencesAndRanges) {
  GC_SetNewObjectGeneration(4);
  ZQObjectBase* old = NewStruct();
  GC_AddRoot(old);
  GC_SetNewObjectGeneration(0);
  std::vector<ZQObjectBase*> kept;
  for (int i = 0; i < 4000; ++i) {
    ZQObjectBase* s = NewStruct();  // every other one garbage: the table has holes to fill
    if (i % 2 == 0) {
      StoreObject(old, ("k" + std::to_string(i)).c_str(), s);
      kept.push_back(s);
    }
  }
  GC_SetTargetFrameTime(0);
  GC_SetNextGeneration(2);
  std::vector<ZQObjectBase*> born;
  int compactingSteps = 0;
  for (int step = 0; step < 10000 && (step == 0 || GC_IsCollecting()); ++step) {
    GC_FrameCollect(-1);
    if (GC_IsCompacting()) ++compactingSteps;
    born.push_back(NewStruct());
    StoreObject(old, ("b" + std::to_string(step)).c_str(), born.back());
    NewStruct();
  }
  EXPECT_GT(compactingSteps, 2);
  for (ZQObjectBase* s : kept) {
    ASSERT_TRUE(Alive(s, s->m_tableIndex));
    EXPECT_EQ(s->m_generation, 1);
  }
  GC_SetTargetFrameTime(100);
  GC_FrameCollect(1);
  GC_FrameCollect(0);
  for (ZQObjectBase* s : kept) ASSERT_TRUE(Alive(s, s->m_tableIndex));
  std::vector<int> bornAt;
  for (ZQObjectBase* s : born) {
    ASSERT_TRUE(Alive(s, s->m_tableIndex));
    bornAt.push_back(s->m_tableIndex);
  }
  for (size_t i = 0; i < born.size(); ++i) StoreObject(old, ("b" + std::to_string(i)).c_str(), nullptr);
  GC_FrameCollect(4);  // the young ones stay remembered, roots of their own generations' collections
  for (size_t i = 0; i < born.size(); ++i) EXPECT_FALSE(Alive(born[i], bornAt[i])) << i;
  GC_RemoveRoot(old);
}

// The objects made while a collection is under way, over its marking and its compaction, are
// packed with the survivors instead of left above the entries the compaction emptied; those
// made during the compaction stay in generation 0.
TEST_F(GarbageCollectorTest, CompactionPacksTheObjectsMadeDuringTheCollection) {
  GC_SetNewObjectGeneration(4);
  ZQObjectBase* old = NewStruct();
  GC_AddRoot(old);
  GC_SetNewObjectGeneration(0);
  for (int i = 0; i < 4000; ++i) {
    ZQObjectBase* s = NewStruct();
    if (i % 2 == 0) StoreObject(old, ("k" + std::to_string(i)).c_str(), s);
  }
  GC_SetTargetFrameTime(0);
  GC_SetNextGeneration(2);
  std::vector<ZQObjectBase*> born;
  std::vector<ZQObjectBase*> bornCompacting;
  for (int step = 0; step < 10000 && (step == 0 || GC_IsCollecting()); ++step) {
    GC_FrameCollect(-1);
    born.push_back(NewStruct());
    StoreObject(old, ("b" + std::to_string(step)).c_str(), born.back());
    if (GC_IsCompacting()) bornCompacting.push_back(born.back());
  }
  ASSERT_FALSE(bornCompacting.empty());
  for (ZQObjectBase* s : bornCompacting) EXPECT_EQ(s->m_generation, 0);
  int highest = -1;
  for (int i = 0; i < 100000; ++i)
    if (GC_ObjectTable_Get(i)) highest = i;
  EXPECT_LT(highest, GC_ObjectTable_LiveCount() + 2);
  GC_RemoveRoot(old);
}

// Collection after collection of the older generations, each spread over steps while the frame
// makes more objects a step than a compaction step passes: every compaction still ends, and the
// table stays packed instead of each collection's range ending above the objects made during
// the last one.
TEST_F(GarbageCollectorTest, RepeatedCompactionsKeepTheTablePacked) {
  GC_SetNewObjectGeneration(4);
  ZQObjectBase* old = NewStruct();
  GC_AddRoot(old);
  GC_SetNewObjectGeneration(0);
  for (int i = 0; i < 3000; ++i) StoreObject(old, ("k" + std::to_string(i)).c_str(), NewStruct());
  GC_SetTargetFrameTime(0);
  int collections = 0;
  for (int step = 0; step < 1500; ++step) {
    if (!GC_IsCollecting()) {
      GC_SetNextGeneration(2 + step % 2);
      ++collections;
    }
    GC_FrameCollect(-1);
    for (int i = 0; i < 100; ++i) NewStruct();
  }
  GC_SetTargetFrameTime(100);
  RunUntilIdle();
  EXPECT_GT(collections, 4);
  int highest = -1;
  for (int i = 0; i < 4000000; ++i)
    if (GC_ObjectTable_Get(i)) highest = i;
  EXPECT_LT(highest, 2 * GC_ObjectTable_LiveCount());
  GC_RemoveRoot(old);
}

TEST_F(GarbageCollectorTest, DisabledCollectorDoesNothingUntilRequested) {
  GC_SetAutomatic(false);
  ZQObjectBase* lost = NewStruct();
  int index = lost->m_tableIndex;
  GC_FrameCollect(-1);
  EXPECT_TRUE(Alive(lost, index));
  GC_RequestCollect();
  GC_FrameCollect(-1);
  EXPECT_FALSE(Alive(lost, index));
}

TEST_F(GarbageCollectorTest, BusyYoungGenerationPromotesTheNextCollection) {
  GC_SetTargetFrameTime(INT64_MAX / 2);  // each step finishes its collection
  for (int i = 0; i < 1000; ++i) GC_AddRoot(NewStruct());
  for (int i = 0; i < 1000; ++i) NewStruct();
  GCStats stats;
  GC_FrameCollect(-1);
  GC_GetStats(&stats);
  EXPECT_EQ(stats.m_generationCollected, 0);
  EXPECT_EQ(stats.m_objectsCollected, 1000);
  int64_t frame = stats.m_frame;
  GC_FrameCollect(-1);
  GC_GetStats(&stats);
  EXPECT_EQ(stats.m_generationCollected, 1);
  EXPECT_EQ(stats.m_frame, frame + 1);
  EXPECT_GE(stats.m_objectsInGeneration[0], 1000);
  EXPECT_EQ(stats.m_objectsInGeneration[4], 2);  // the global object and the root container
}

TEST_F(GarbageCollectorTest, ScratchInstancesAreRootsWhileARoomIsCurrent) {
  ZQObjectBase* scratch = NewStruct();
  int index = scratch->m_tableIndex;
  GC_SetScratchRoot(0, scratch);
  GC_SetRoomCurrent(true);
  GC_FrameCollect(0);
  EXPECT_TRUE(Alive(scratch, index));
  GC_SetRoomCurrent(false);
  GC_FrameCollect(0);
  EXPECT_FALSE(Alive(scratch, index));
  GC_SetScratchRoot(0, nullptr);
}

TEST_F(GarbageCollectorTest, GameEndReleasesTheGlobalRoots) {
  ZQObjectBase* kept = NewStruct();
  StoreObject(m_world.Global(), "kept", kept);
  GC_AddRoot(NewStruct());
  GC_CollectAll();
  EXPECT_GT(GC_ObjectTable_LiveCount(), 3);
  GC_ReleaseGlobalRoots();
  GC_Reset();
  GC_CollectAll();
  EXPECT_EQ(GC_ObjectTable_LiveCount(), 0);
  EXPECT_EQ(GC_GetGlobalObject(), nullptr);
}

// ---------------------------------------------------------------- scenarios run with and without the collector thread

struct Outcome {
  int live;
  int64_t strings;
  std::vector<double> survivorValues;
  bool operator==(const Outcome& o) const {
    return live == o.live && strings == o.strings && survivorValues == o.survivorValues;
  }
};

// Frames of churn: each frame makes structs with a string and an array, keeps every
// hundredth in a rooted list and drops the others; the per-frame step runs at frame end.
Outcome Churn(bool threaded, int frames, int perFrame) {
  World world(threaded);
  int live0 = GC_ObjectTable_LiveCount();
  int64_t strings0 = RefString_LiveCount();
  ZQObjectBase* keep = NewStruct();
  GC_AddRoot(keep);
  int kept = 0;
  for (int f = 0; f < frames; ++f) {
    for (int i = 0; i < perFrame; ++i) {
      ZQObjectBase* s = NewStruct();
      StoreString(s, "tag", "short-lived");
      RValue n;
      RValue_SetReal(&n, f * perFrame + i);
      Store(s, "n", n);
      RefArray* a = RefArray_Create();
      ArrayPush(a, n);
      StoreArray(s, "data", a);
      if (i % 100 == 0) {
        std::string name = "k" + std::to_string(kept++);
        StoreObject(keep, name.c_str(), s);
      }
    }
    GC_FrameCollect(-1);
  }
  GC_CollectAll();
  Outcome out;
  out.live = GC_ObjectTable_LiveCount() - live0;
  for (int k = 0; k < kept; ++k) {
    std::string name = "k" + std::to_string(k);
    RValue* v = keep->FindSlotByName(name.c_str());
    out.survivorValues.push_back(v->m_pObj->FindSlotByName("n")->m_real);
  }
  GC_RemoveRoot(keep);
  GC_CollectAll();
  out.strings = RefString_LiveCount() - strings0;
  EXPECT_EQ(GC_ObjectTable_LiveCount(), live0);
  return out;
}

TEST(GarbageCollectorChurn, HundredThousandShortLivedStructsLeakNothing) {
  Outcome o = Churn(false, 100, 1000);
  EXPECT_EQ(o.live, 1 + 1000 * 2);  // the list, and each kept struct with its array
  EXPECT_EQ(o.strings, 0);
  ASSERT_EQ(o.survivorValues.size(), 1000u);
  EXPECT_EQ(o.survivorValues[999], 99900);
}

TEST(GarbageCollectorThreaded, HundredThousandShortLivedStructsLeakNothing) {
  Outcome o = Churn(true, 100, 1000);
  EXPECT_EQ(o.live, 1 + 1000 * 2);
  EXPECT_EQ(o.strings, 0);
}

TEST(GarbageCollectorThreaded, OutcomesMatchWithoutTheThread) {
  Outcome plain = Churn(false, 30, 500);
  Outcome threaded = Churn(true, 30, 500);
  EXPECT_TRUE(plain == threaded);
}

TEST(GarbageCollectorThreaded, SwitchingThreadedFreeingOffFreesOnMainThread) {
  World world(true);
  int live = GC_ObjectTable_LiveCount();
  for (int i = 0; i < 100; ++i) StoreString(NewStruct(), "s", "x");
  GC_SetThreadedFreeing(false);
  GC_CollectAll();  // the switch takes effect at the end of this marking
  EXPECT_FALSE(GC_GetThreadedFreeingActive());
  for (int i = 0; i < 100; ++i) NewStruct();
  GC_FrameCollect(0);
  EXPECT_EQ(GC_ObjectTable_LiveCount(), live);
}

// Objects whose values sit in a slot array (locals, argument lists) are freed by the thread
// while the frame goes on copying and dropping the very string and array they hold: each is
// released once (the array's count on the main thread, the string's atomically).
TEST(GarbageCollectorThreaded, SlotArrayValuesAreReleasedOnceWhileTheFrameCopiesThem) {
  World world(true);
  const bool copyOnWrite = g_fCopyOnWrite;
  g_fCopyOnWrite = true;  // array counts are kept only then
  const int64_t strings0 = RefString_LiveCount();
  RValueHolder text;
  RValue_ConstructString(text.Get(), "held by the frame and by the dropped objects");
  RValue list;
  list.m_pArray = RefArray_Create();
  list.m_flags = 0;
  list.m_kind = VALUE_ARRAY;
  ZQObjectBase* keep = NewStruct();
  GC_AddRoot(keep);
  Store(keep, "list", list);
  const int live = GC_ObjectTable_LiveCount();
  const int32_t listCount = list.m_pArray->m_refCount;
  for (int frame = 0; frame < 20; ++frame) {
    for (int i = 0; i < 300; ++i) {
      ZQObjectBase* o = ZQObjectBase_Alloc(2, VALUE_UNSET, OBJECT_KIND_PLAIN, true);
      GCOwnerScope scope(o);
      RValue_CopyConstruct(&o->m_pSlots[0], text.Get());
      RValue_CopyConstruct(&o->m_pSlots[1], &list);
    }
    GC_FrameCollect(0);  // waits for the last hand-over, hands these over
    for (int k = 0; k < 3000; ++k) {
      RValue a, b;
      RValue_CopyConstruct(&a, text.Get());
      RValue_CopyConstruct(&b, &list);
      RValue_Destroy(&b);
      RValue_Destroy(&a);
    }
  }
  GC_CollectAll();
  EXPECT_EQ(GC_ObjectTable_LiveCount(), live);
  EXPECT_EQ(RefString_Count(text->m_pString), 1);
  EXPECT_EQ(list.m_pArray->m_refCount, listCount);
  EXPECT_EQ(RefString_LiveCount(), strings0 + 1);
  g_fCopyOnWrite = copyOnWrite;
  GC_RemoveRoot(keep);
}

// Steps until the collection under way, its sweep on the thread included, is over.
void StepUntilIdle() {
  for (int i = 0; i < 100000 && GC_IsCollecting(); ++i) {
    GC_FrameCollect(-1);
    std::this_thread::yield();
  }
}

// The thread sweeps while the frame goes on: the collection stays under way until a later
// step takes the thread's results; meanwhile the dead entries read as gone, the frame's new
// objects (enough to grow the table the thread is reading) take no entry of the swept range,
// and the strings the dead objects held are released once.
TEST(GarbageCollectorThreaded, SweepRunsBesideTheFrameAndEndsAtALaterStep) {
  World world(true);
  const int64_t strings0 = RefString_LiveCount();
  const int live0 = GC_ObjectTable_LiveCount();
  ZQObjectBase* keep = NewStruct();
  GC_AddRoot(keep);
  std::vector<int> dead;
  for (int i = 0; i < 3000; ++i) {
    ZQObjectBase* s = NewStruct();
    StoreString(s, "tag", "dropped");
    dead.push_back(s->m_tableIndex);
  }
  GC_FrameCollect(-1);  // one step marks the few live objects and hands the sweep over
  ASSERT_TRUE(GC_IsCollecting());
  for (int index : dead) ASSERT_EQ(GC_ObjectTable_Get(index), nullptr);
  std::vector<std::pair<ZQObjectBase*, int>> born;
  for (int i = 0; i < 20000; ++i) {
    ZQObjectBase* s = NewStruct();
    StoreString(s, "tag", "born during the sweep");
    if (i % 10 == 0) {
      StoreObject(keep, ("b" + std::to_string(i)).c_str(), s);
      born.push_back({s, s->m_tableIndex});
    }
  }
  StepUntilIdle();
  ASSERT_FALSE(GC_IsCollecting());
  for (const auto& [s, index] : born) ASSERT_TRUE(Alive(s, index));
  GC_CollectAll();
  EXPECT_EQ(GC_ObjectTable_LiveCount(), live0 + 1 + int(born.size()));
  EXPECT_EQ(RefString_LiveCount(), strings0 + int64_t(born.size()));
  GC_RemoveRoot(keep);
}

// With no time to spare in a step, the main thread's part of a sweep (the strings the dead
// objects held, their table entries, the pools) goes on over several steps while the frame
// makes objects: each dead object's string is released once, the new ones keep theirs.
TEST(GarbageCollectorThreaded, ASweepTakenOverSeveralStepsReleasesEachStringOnce) {
  World world(true);
  const int64_t strings0 = RefString_LiveCount();
  const int live0 = GC_ObjectTable_LiveCount();
  ZQObjectBase* keep = NewStruct();
  GC_AddRoot(keep);
  for (int i = 0; i < 3000; ++i) StoreString(NewStruct(), "tag", "dropped");
  GC_SetTargetFrameTime(0);
  GC_FrameCollect(-1);
  std::vector<std::pair<ZQObjectBase*, int>> born;
  for (int step = 0; step < 100000 && GC_IsCollecting(); ++step) {
    ZQObjectBase* s = NewStruct();
    StoreString(s, "tag", "born");
    StoreObject(keep, ("b" + std::to_string(step)).c_str(), s);
    born.push_back({s, s->m_tableIndex});
    GC_FrameCollect(-1);
    std::this_thread::yield();
  }
  EXPECT_GT(born.size(), 2u);
  GC_SetTargetFrameTime(100);
  GC_CollectAll();
  for (const auto& [s, index] : born) {
    ASSERT_TRUE(Alive(s, s->m_tableIndex));
    const RValue* tag = s->FindSlotByName("tag");
    ASSERT_TRUE(tag && tag->m_kind == VALUE_STRING);
    EXPECT_STREQ(tag->m_pString->Text(), "born");
  }
  EXPECT_EQ(GC_ObjectTable_LiveCount(), live0 + 1 + int(born.size()));
  EXPECT_EQ(RefString_LiveCount(), strings0 + int64_t(born.size()));
  GC_RemoveRoot(keep);
}

// A game's gc_collect while the thread sweeps a young collection: the sweep is finished and
// the requested collection of generation 3 follows in the same step.
TEST(GarbageCollectorThreaded, RequestedCollectionDuringASweepIsFullGenerationThree) {
  World world(true);
  GC_SetNewObjectGeneration(3);
  std::vector<std::pair<ZQObjectBase*, int>> old;
  for (int i = 0; i < 200; ++i) {
    ZQObjectBase* s = NewStruct();
    old.push_back({s, s->m_tableIndex});
  }
  GC_SetNewObjectGeneration(0);
  for (int i = 0; i < 3000; ++i) NewStruct();
  GC_SetNextGeneration(0);
  GC_FrameCollect(-1);
  ASSERT_TRUE(GC_IsCollecting());
  GC_RequestCollect();
  GC_FrameCollect(-1);
  GC_WaitForThread();
  EXPECT_FALSE(GC_IsCollecting());
  GCStats stats;
  GC_GetStats(&stats);
  EXPECT_EQ(stats.m_generationCollected, 3);
  for (const auto& [s, index] : old) EXPECT_FALSE(Alive(s, index));
}

// A requested collection's step reports the objects it freed, whether the thread swept them or
// the main thread did.
TEST(GarbageCollectorThreaded, RequestedCollectionStepCountsWhatItFreed) {
  for (const bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "threaded" : "main thread");
    World world(threaded);
    std::vector<ZQObjectBase*> kept;
    for (int i = 0; i < 100; ++i) {
      kept.push_back(NewStruct());
      GC_AddRoot(kept.back());
    }
    for (int i = 0; i < 300; ++i) NewStruct();
    GC_RequestCollect();
    GC_FrameCollect(-1);
    EXPECT_FALSE(GC_IsCollecting());
    EXPECT_EQ(GC_LastStepProfile().m_freed, 300);
    EXPECT_EQ(GC_LastStepProfile().m_generation, 3);
    for (ZQObjectBase* s : kept) GC_RemoveRoot(s);
  }
}

// A weak reference to an object the marking found dead reads as dead at once, before the
// thread has freed the object.
TEST(GarbageCollectorThreaded, WeakReferencesDieWhenTheMarkingEnds) {
  World world(true);
  ZQObjectBase* target = NewStruct();
  auto* weak = new CWeakRef();
  weak->SetTarget(target);
  target->AddWeakRef(weak);
  StoreObject(world.Global(), "weak", weak);
  ZQObjectBase* kept = NewStruct();
  auto* alive = new CWeakRef();
  alive->SetTarget(kept);
  kept->AddWeakRef(alive);
  StoreObject(world.Global(), "alive", alive);
  StoreObject(world.Global(), "kept", kept);
  GC_FrameCollect(-1);
  ASSERT_TRUE(GC_IsCollecting());
  EXPECT_EQ(weak->m_pTarget, nullptr);
  EXPECT_EQ(alive->m_pTarget, kept);
  StepUntilIdle();
  EXPECT_EQ(alive->m_pTarget, kept);
  StoreObject(world.Global(), "kept", nullptr);
  GC_FrameCollect(4);
  EXPECT_EQ(alive->m_pTarget, nullptr);
}

// Young objects an old one refers to are remembered; when they die and the thread frees
// them, the main thread forgets them before their memory can come back as a new object, which
// the old one then holds: the new one stays alive through the young collections.
TEST(GarbageCollectorThreaded, FreedRememberedObjectsLeaveNoEntryForTheirSuccessors) {
  World world(true);
  GC_SetNewObjectGeneration(3);
  ZQObjectBase* old = NewStruct();
  GC_AddRoot(old);
  GC_SetNewObjectGeneration(0);
  for (int frame = 0; frame < 300; ++frame) {
    ZQObjectBase* child = NewStruct();
    RValue n;
    RValue_SetReal(&n, frame);
    Store(child, "n", n);
    StoreObject(old, "child", child);
    RefArray* a = RefArray_Create();
    ArrayPush(a, n);
    StoreArray(old, "list", a);
    auto* method = new CScriptRef();
    StoreObject(old, "method", method);
    for (int i = 0; i < 50; ++i) NewStruct();  // garbage beside them
    GC_FrameCollect(-1);
    if (frame % 7 == 0) StepUntilIdle();
    RValue* held = old->FindSlotByName("child");
    ASSERT_EQ(held->m_pObj, child);
    ASSERT_TRUE(Alive(child, child->m_tableIndex)) << "frame " << frame;
    ASSERT_EQ(child->FindSlotByName("n")->m_real, frame);
    ASSERT_TRUE(Alive(a->m_pCollector, a->m_pCollector->m_tableIndex)) << "frame " << frame;
    ASSERT_EQ(a->m_pElements[0].m_real, frame);
    ASSERT_TRUE(Alive(method, method->m_tableIndex)) << "frame " << frame;
  }
  StepUntilIdle();
  GC_RemoveRoot(old);
}

}  // namespace

namespace {

struct NativeRecord : INativeOwned {
  explicit NativeRecord(std::thread::id* where) : m_where(where) {}
  ~NativeRecord() override { *m_where = std::this_thread::get_id(); }
  std::thread::id* m_where;
};

// Owned native objects in a member, in a slot array and in an array's elements.
TEST(GarbageCollectorThreaded, OwnedNativeObjectsAreDeletedOnTheMainThread) {
  World world(true);
  const struct {
    const char* holder;
    RValue* (*place)();
  } cases[] = {
      {"member", [] { return NewStruct()->GetSlotById(Id("native")); }},
      {"slot array", [] { return &ZQObjectBase_Alloc(1, VALUE_UNSET, OBJECT_KIND_PLAIN, true)->m_pSlots[0]; }},
      {"method callee", [] { return &(new CScriptRef())->m_callee; }},
      {"array element",
       [] {
         RefArray* a = RefArray_Create();
         RValue none;
         RValue_SetUndefined(&none);
         ArrayPush(a, none);
         return &a->m_pElements[0];
       }},
  };
  for (const auto& c : cases) {
    std::thread::id where;
    RValue* slot = c.place();
    slot->m_ptr = new NativeRecord(&where);
    slot->m_flags = kRVOwned;
    slot->m_kind = VALUE_PTR;
    GC_CollectAll();
    EXPECT_EQ(where, std::this_thread::get_id()) << c.holder;
  }
}

}  // namespace
