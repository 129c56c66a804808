// The collector marks a large container a part at a time: the built-ins that move, drop or
// add its elements meanwhile must leave nothing it still holds to be freed.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "library/LibraryBuiltins.h"
#include "library/LibraryTestSupport.h"
#include "library/ds/CDS_Grid.h"
#include "library/ds/CDS_List.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_GCProxy.h"
#include "library/ds/DS_Registry.h"
#include "library/ds/DsTestSupport.h"
#include "runtime/ArgGet.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/objects/ZQObject.h"
#include "script/FunctionTable.h"

namespace containermarking_test {
using namespace dstest;

namespace {

// Meant to be large enough for the marking to span several steps; RunShifts fails if it ends too
// early.
constexpr int kElements = 4000;

// Wraps o as a bare value: it takes no reference and makes nothing a root.
RValue Object(ZQObjectBase* o) {
  RValue v;
  v.m_pObj = o;
  v.m_flags = 0;
  v.m_kind = VALUE_OBJECT;
  return v;
}

class GarbageCollectorShifts : public DsTest {
 protected:
  void SetUp() override {
    DsTest::SetUp();
    // A static local, so the data structure built-ins are registered once per process however many
    // tests run.
    static const bool registered = [] {
      Builtins_Register_DataStructures();
      return true;
    }();
    (void)registered;
    libtest::RegisterAll();  // arrays, and the random group the shuffles use
  }
  void TearDown() override {
    ForgetResults();
    // A failed assertion in RunShifts can return with the target time still 0, so it is put back
    // here too.
    GC_SetTargetFrameTime(100);
    DsTest::TearDown();
  }

 public:
  // The results are no roots: they go before a collection may free what they name.
  void ForgetResults() {
    for (RValue& v : m_results) RValue_Destroy(&v);
    m_results.clear();
  }
  ZQObjectBase* Global() const { return m_global; }
  // Looks a built-in up by its script name and calls its table entry directly with an argument
  // array. The result is owned by m_results until ForgetResults; a copy, such as the one a
  // container's make function returns, is bare bits and owns no reference. An unknown name fails
  // the test and gives undefined.
  const RValue& Call(const char* name, std::vector<RValue> a) {
    const int32_t index = Function_FindBuiltin(name);
    EXPECT_GE(index, 0) << name;
    m_results.emplace_back();
    RValue& result = m_results.back();
    RValue_SetUndefined(&result);
    if (index < 0) return result;
    // Set around the call and put back, so later code sees the earlier name.
    const char* previous = ArgGet_SetCurrentName(name);
    Function_Entry(index)->function(result, nullptr, nullptr, static_cast<int>(a.size()), a.data());
    ArgGet_SetCurrentName(previous);
    return result;
  }
  // A deque because Call returns references into it: appending leaves those valid, which a vector
  // would not promise.
  std::deque<RValue> m_results;
};

ZQObjectBase* NewStruct() { return ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false); }

using Fixture = GarbageCollectorShifts;

// One kind of container: how it is made and filled, its collector object, what it holds.
struct Container {
  RValue (*make)(Fixture& f, const std::vector<ZQObjectBase*>& items);
  // The object whose m_markEpoch tells that the container itself was reached: the array's
  // collector or the structure's proxy.
  ZQObjectBase* (*collector)(const RValue& c);
  // Rebuilt from the live container on each call, so after a shift it shows what the shift left.
  std::vector<ZQObjectBase*> (*held)(const RValue& c);
};

// The structure's index in a reference value made by ds_*_create.
int32_t Index(const RValue& c) { return static_cast<int32_t>(static_cast<uint32_t>(c.m_bits)); }

// Keeps non-null objects only, so grid cells without an object and null lookups add nothing.
void AddHeld(std::vector<ZQObjectBase*>& out, const RValue* v) {
  if (v && (v->m_kind & kKindMask) == VALUE_OBJECT && v->m_pObj) out.push_back(v->m_pObj);
}

const Container kArray = {
    [](Fixture& f, const std::vector<ZQObjectBase*>& items) {
      RValue a = f.Call("array_create", {Real(0)});
      // Held by the global object, as a script's global variable holds it.
      GCOwnerScope scope(f.Global());
      // Each array case writes the same member, so a new array replaces the one before it.
      RValue_Assign(f.Global()->GetOrCreateSlotRef(ZQObject_MemberId("held", true)), &a);
      for (ZQObjectBase* o : items) f.Call("array_push", {a, Object(o)});
      return a;
    },
    [](const RValue& c) -> ZQObjectBase* { return c.m_pArray->m_pCollector; },
    [](const RValue& c) {
      std::vector<ZQObjectBase*> out;
      for (int32_t i = 0; i < c.m_pArray->m_length; ++i) AddHeld(out, &c.m_pArray->m_pElements[i]);
      return out;
    }};

const Container kList = {
    [](Fixture& f, const std::vector<ZQObjectBase*>& items) {
      RValue l = f.Call("ds_list_create", {});
      for (ZQObjectBase* o : items) f.Call("ds_list_add", {l, Object(o)});
      return l;
    },
    [](const RValue& c) -> ZQObjectBase* { return DsList_Get(Index(c))->m_pProxy; },
    [](const RValue& c) {
      std::vector<ZQObjectBase*> out;
      const CDS_List* l = DsList_Get(Index(c));
      for (int32_t i = 0; i < l->Size(); ++i) AddHeld(out, l->GetItem(i));
      return out;
    }};

const Container kMap = {
    [](Fixture& f, const std::vector<ZQObjectBase*>& items) {
      RValue m = f.Call("ds_map_create", {});
      // Keys run from 0 to 3999, which the map cases below count on.
      for (size_t i = 0; i < items.size(); ++i) f.Call("ds_map_add", {m, Real(double(i)), Object(items[i])});
      return m;
    },
    [](const RValue& c) -> ZQObjectBase* { return DsMap_Get(Index(c))->m_pProxy; },
    [](const RValue& c) {
      std::vector<ZQObjectBase*> out;
      const CDS_Map* m = DsMap_Get(Index(c));
      for (HashNode* n = m->FirstNode(); n; n = m->NextNode(n)) AddHeld(out, &static_cast<DsMapEntry*>(n->m_pData)->m_value);
      return out;
    }};

const Container kGrid = {
    [](Fixture& f, const std::vector<ZQObjectBase*>& items) {
      const double side = 64;
      RValue g = f.Call("ds_grid_create", {Real(side), Real(side)});
      // Item i goes to column i % 64 and row i / 64: item 3999 lands at 31, 62, and 96 of the 4096
      // cells get no object.
      for (size_t i = 0; i < items.size(); ++i)
        f.Call("ds_grid_set", {g, Real(double(i % 64)), Real(double(i / 64)), Object(items[i])});
      return g;
    },
    [](const RValue& c) -> ZQObjectBase* { return DsGrid_Get(Index(c))->m_pProxy; },
    [](const RValue& c) {
      std::vector<ZQObjectBase*> out;
      const CDS_Grid* g = DsGrid_Get(Index(c));
      const int64_t cells = int64_t(g->Width()) * g->Height();
      for (int64_t i = 0; i < cells; ++i) AddHeld(out, &g->m_pCells[i]);
      return out;
    }};

struct ShiftCase {
  const char* name;
  const Container* container;
  void (*shift)(Fixture& f, const RValue& c);
};

// The lambdas capture nothing, so each converts to a plain function pointer. The cases make
// elements change slots, leave or arrive; any of these could hide an object from marking that goes
// through the container by position.
const ShiftCase kShifts[] = {
    {"array_delete of the first half", &kArray, [](Fixture& f, const RValue& c) { f.Call("array_delete", {c, Real(0), Real(kElements / 2)}); }},
    {"array_shift", &kArray, [](Fixture& f, const RValue& c) { for (int i = 0; i < 50; ++i) f.Call("array_shift", {c}); }},
    {"array_pop", &kArray, [](Fixture& f, const RValue& c) { for (int i = 0; i < 50; ++i) f.Call("array_pop", {c}); }},
    {"array_insert at the front", &kArray, [](Fixture& f, const RValue& c) { f.Call("array_insert", {c, Real(0), Object(NewStruct()), Object(NewStruct())}); }},
    {"array_sort", &kArray, [](Fixture& f, const RValue& c) { f.Call("array_sort", {c, Bool(true)}); }},
    {"array_shuffle_ext", &kArray, [](Fixture& f, const RValue& c) { f.Call("array_shuffle_ext", {c}); }},
    {"array_reverse_ext", &kArray, [](Fixture& f, const RValue& c) { f.Call("array_reverse_ext", {c}); }},
    {"array_copy within the array", &kArray, [](Fixture& f, const RValue& c) {
       // Copies slots 2000 to 3999 over 0 to 1999, so the second half is held twice and the first
       // half is dropped.
       f.Call("array_copy", {c, Real(0), c, Real(kElements / 2), Real(kElements / 2)}); }},
    {"array_resize smaller", &kArray, [](Fixture& f, const RValue& c) { f.Call("array_resize", {c, Real(kElements / 3)}); }},
    {"ds_list_insert at the front", &kList, [](Fixture& f, const RValue& c) { f.Call("ds_list_insert", {c, Real(0), Object(NewStruct())}); }},
    {"ds_list_delete from the front", &kList, [](Fixture& f, const RValue& c) { for (int i = 0; i < 50; ++i) f.Call("ds_list_delete", {c, Real(0)}); }},
    {"ds_list_sort", &kList, [](Fixture& f, const RValue& c) { f.Call("ds_list_sort", {c, Bool(true)}); }},
    {"ds_list_shuffle", &kList, [](Fixture& f, const RValue& c) { f.Call("ds_list_shuffle", {c}); }},
    {"ds_map growing past its buckets", &kMap, [](Fixture& f, const RValue& c) {
       // Keys 4000 to 7999 are new, which doubles the number of entries.
       for (int i = 0; i < kElements; ++i) f.Call("ds_map_add", {c, Real(kElements + i), Object(NewStruct())}); }},
    {"ds_map_delete of half the keys", &kMap, [](Fixture& f, const RValue& c) {
       for (int i = 0; i < kElements; i += 2) f.Call("ds_map_delete", {c, Real(i)}); }},
    {"ds_grid_resize narrower", &kGrid, [](Fixture& f, const RValue& c) { f.Call("ds_grid_resize", {c, Real(40), Real(80)}); }},
};

// Runs every case of the table.
void RunShifts(Fixture& f) {
  for (const ShiftCase& k : kShifts) {
    SCOPED_TRACE(k.name);
    // Raw pointers that keep nothing alive. They are read only before the shift, since an object
    // it drops may be freed later.
    std::vector<ZQObjectBase*> items;
    for (int i = 0; i < kElements; ++i) items.push_back(NewStruct());
    const RValue c = k.container->make(f, items);
    ZQObjectBase* collector = k.container->collector(c);
    // A target of 0 is meant to end each step early, so that the marking can be caught part way.
    GC_SetTargetFrameTime(0);
    GC_SetNextGeneration(0);
    // Steps until the container is marked and some of what it holds is not yet.
    bool halfMarked = false;
    for (int step = 0; step < 1000 && !halfMarked; ++step) {
      GC_FrameCollect(-1);
      ASSERT_TRUE(GC_IsCollecting()) << "the marking ended before the container was half marked, step " << step;
      // An object carries the current epoch once it is marked; until the container does, its
      // elements are not worth checking.
      if (collector->m_markEpoch != g_GCMark.m_epoch) continue;
      for (ZQObjectBase* o : items)
        if (o->m_markEpoch != g_GCMark.m_epoch) halfMarked = true;
    }
    ASSERT_TRUE(halfMarked);
    // Runs with the container marked and at least one of its objects not, the state in which an
    // element missed by the marking would be freed.
    k.shift(f, c);
    std::vector<std::pair<ZQObjectBase*, int>> kept;
    // The table index is read now, because a freed object could not be asked for it after the
    // collection.
    for (ZQObjectBase* o : k.container->held(c)) kept.push_back({o, o->m_tableIndex});
    // With nothing held, a count of 0 lost would prove nothing.
    ASSERT_FALSE(kept.empty());
    GC_SetTargetFrameTime(100);
    // Lets the same collection finish, with a limit so that a stuck one fails below instead of
    // looping forever. The wait after it covers freeing done on the collector thread.
    for (int i = 0; i < 10000 && GC_IsCollecting(); ++i) GC_FrameCollect(-1);
    GC_WaitForThread();
    ASSERT_FALSE(GC_IsCollecting());
    size_t lost = 0;
    // Compares the pointer without following it, as o may be gone; an object counts as lost when
    // its table slot no longer names it.
    for (const auto& [o, index] : kept)
      if (GC_ObjectTable_Get(index) != o) ++lost;
    EXPECT_EQ(lost, 0u) << "of " << kept.size();
    // What the container dropped goes with the next collection.
    f.ForgetResults();
    GC_FrameCollect(4);
    GC_WaitForThread();
  }
}

// With the sweep on the collector thread, as in a game (and under TSan with the threaded suites).
class GarbageCollectorShiftsThreaded : public GarbageCollectorShifts {};
TEST_F(GarbageCollectorShiftsThreaded, NothingAContainerHoldsIsFreedWhenItsElementsMoveDuringItsMarking) {
  // Set before the thread starts, so the whole table runs with threaded freeing.
  GC_SetThreadedFreeing(true);
  GC_StartThread();
  RunShifts(*this);
}

}  // namespace
}  // namespace containermarking_test
