// Values, member lookup and the per-frame collection, each against the plain way.
#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"

namespace {

// Times the runtime's value copies, member lookups and garbage collections next to plain C++ loops
// over comparable data. Benchmarks that allocate objects first go through SetUpWorld, so they
// share one collector and its settings for the whole process. Each of them therefore roots what it
// builds and removes that root before returning. Setup sits outside the timed loops or between
// PauseTiming and ResumeTiming, and most benchmarks report items processed so that their rates can
// be compared.
constexpr int kValues = 1024;

// Guarded by a static flag because the library may call a benchmark function several times while
// it settles on an iteration count, and the collector must be started only once.
void SetUpWorld() {
  static bool done = false;
  if (done) return;
  done = true;
  GC_Init();
  GC_SetThreadedFreeing(false);
  // The object given to GC_InitRoots is allocated while new objects go to generation 4. The
  // setting goes back to 0 straight after, so the objects the benchmarks allocate start in
  // generation 0.
  GC_SetNewObjectGeneration(4);
  GC_InitRoots(ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false));
  GC_SetNewObjectGeneration(0);
}

// ---------------------------------------------------------------- copy, assign, release

void BM_PlainDoubleCopy(benchmark::State& state) {
  std::vector<double> src(kValues, 1.5), dst(kValues);
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) dst[i] = src[i];
    // Without these two lines the compiler could see that dst is never read and drop the copy
    // loop.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_PlainDoubleCopy);

// The same copy of 16-byte tagged records (payload, flags, kind): what a value copy moves.
struct PlainTagged {
  double payload;
  uint32_t flags, kind;
};
void BM_PlainTaggedCopy(benchmark::State& state) {
  std::vector<PlainTagged> src(kValues, PlainTagged{1.5, 0, 0}), dst(kValues);
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) dst[i] = src[i];
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_PlainTaggedCopy);

void BM_RValueRealCountingCopy(benchmark::State& state) {
  std::vector<RValue> src(kValues), dst(kValues);
  for (RValue& v : src) RValue_SetReal(&v, 1.5);
  for (auto _ : state) {
    // From the second iteration on, this constructs over values that were never released. That
    // works here because a real holds nothing counted.
    for (int i = 0; i < kValues; ++i) RValue_CopyConstruct(&dst[i], &src[i]);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_RValueRealCountingCopy);

// Adds a release of each copy to the benchmark above, so the difference between the two results is
// the cost of RValue_Destroy on a real.
void BM_RValueRealCountingCopyAndRelease(benchmark::State& state) {
  std::vector<RValue> src(kValues), dst(kValues);
  for (RValue& v : src) RValue_SetReal(&v, 1.5);
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) RValue_CopyConstruct(&dst[i], &src[i]);
    for (int i = 0; i < kValues; ++i) RValue_Destroy(&dst[i]);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_RValueRealCountingCopyAndRelease);

void BM_RValueRealAssign(benchmark::State& state) {
  std::vector<RValue> src(kValues), dst(kValues);
  for (RValue& v : src) RValue_SetReal(&v, 1.5);
  // Assignment replaces a value that is already there, so the targets must hold valid values
  // before the first pass.
  for (RValue& v : dst) RValue_SetReal(&v, 0);
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) RValue_Assign(&dst[i], &src[i]);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_RValueRealAssign);

void BM_RValueStringPlainCopyAndRelease(benchmark::State& state) {
  RValue s;
  RValue_ConstructString(&s, "a shared string");
  std::vector<RValue> dst(kValues);
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) RValue_Copy(&dst[i], &s);
    // Every copy is released in the iteration that made it, so the next pass can construct into
    // dst again without leaving string references behind.
    for (int i = 0; i < kValues; ++i) RValue_Destroy(&dst[i]);
    benchmark::ClobberMemory();
  }
  RValue_Destroy(&s);
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_RValueStringPlainCopyAndRelease);

void BM_RValueObjectAssignWithBarrier(benchmark::State& state) {
  SetUpWorld();
  ZQObjectBase* owner = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  ZQObjectBase* target = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  GC_AddRoot(owner);
  RValue src;
  src.m_pObj = target;
  src.m_flags = 0;
  src.m_kind = VALUE_OBJECT;
  std::vector<RValue> dst(kValues);
  for (RValue& v : dst) RValue_SetUndefined(&v);
  for (auto _ : state) {
    // The scope names owner as the object being written to. It is opened once an iteration, so its
    // cost is spread over 1024 assignments.
    GCOwnerScope scope(owner);
    for (int i = 0; i < kValues; ++i) RValue_Assign(&dst[i], &src);
    benchmark::ClobberMemory();
  }
  GC_RemoveRoot(owner);
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_RValueObjectAssignWithBarrier);

// ---------------------------------------------------------------- member lookup along a prototype chain

struct Chain {
  std::vector<ZQObjectBase*> objects;  // [0] the object, the last holds the member
  // Id of the member that only the last object holds, and the one the lookup searches for.
  int id;
};

// Links each new object as the prototype of the one before it, so a lookup from the front passes
// depth - 1 objects before it finds the member. depth must be at least 1, because front() and
// back() are used unchecked. The caller removes the root from the front object.
Chain MakeChain(int depth) {
  SetUpWorld();
  Chain c;
  for (int i = 0; i < depth; ++i) {
    ZQObjectBase* o = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    // Ids start 100 apart per object, so with 12 members none repeats along the chain: object 2
    // gets 200200 to 200211.
    for (int m = 0; m < 12; ++m) RValue_SetReal(o->GetSlotById(200000 + i * 100 + m), m);  // other members
    if (i > 0) ZQObjectBase::SetPrototype(c.objects.back(), o);
    c.objects.push_back(o);
  }
  // Only the front is rooted; the others hang from it through their prototype links.
  GC_AddRoot(c.objects.front());
  c.id = ZQObject_MemberId("bench_member", true);
  RValue_SetReal(c.objects.back()->GetSlotById(c.id), 42);
  return c;
}

void BM_MemberLookupChain(benchmark::State& state) {
  Chain c = MakeChain(static_cast<int>(state.range(0)));
  ZQObjectBase* o = c.objects.front();
  for (auto _ : state) benchmark::DoNotOptimize(o->FindMemberInChain(c.id));
  GC_RemoveRoot(o);
}
BENCHMARK(BM_MemberLookupChain)->Arg(1)->Arg(4);

void BM_UnorderedMapLookupChain(benchmark::State& state) {
  int depth = static_cast<int>(state.range(0));
  std::vector<std::unordered_map<int, RValue*>> maps(depth);
  static RValue slot;
  for (int i = 0; i < depth; ++i)
    for (int m = 0; m < 12; ++m) maps[i][200000 + i * 100 + m] = &slot;
  // The key lies outside the filler ids, which start at 200000, and is only in the last map: at
  // depth 4 the loop below misses three times and then hits.
  maps.back()[100001] = &slot;
  for (auto _ : state) {
    RValue* found = nullptr;
    for (int i = 0; i < depth && !found; ++i) {
      auto it = maps[i].find(100001);
      if (it != maps[i].end()) found = it->second;
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_UnorderedMapLookupChain)->Arg(1)->Arg(4);

// ---------------------------------------------------------------- a frame collection with 100,000 live structs

constexpr int kLive = 100000;

void BM_CollectYoung100kLive(benchmark::State& state) {
  SetUpWorld();
  ZQObjectBase* list = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  GC_AddRoot(list);
  for (int i = 0; i < kLive; ++i) {
    ZQObjectBase* s = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    RValue_SetReal(s->GetSlotById(100000), i);
    GCOwnerScope scope(list);
    RValue v;
    v.m_pObj = s;
    v.m_flags = 0;
    v.m_kind = VALUE_OBJECT;
    RValue_CopyConstruct(list->GetSlotById(300000 + i), &v);
  }
  for (auto _ : state) GC_FrameCollect(0);  // full young collection: marks all 100,001
  // The root goes first, since a rooted list would keep its 100,000 structs alive through the
  // collection that follows.
  GC_RemoveRoot(list);
  GC_FrameCollect(4);
  state.SetItemsProcessed(state.iterations() * kLive);
}
BENCHMARK(BM_CollectYoung100kLive)->Unit(benchmark::kMillisecond);

// Returns a list that is already rooted; the caller must remove the root. Slot 300000 + i holds
// struct i, whose member 100000 is the number i, and BM_MemberReadManyObjects relies on both ids.
ZQObjectBase* MakeLiveStructs() {
  ZQObjectBase* list = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  GC_AddRoot(list);
  for (int i = 0; i < kLive; ++i) {
    ZQObjectBase* s = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    RValue_SetReal(s->GetSlotById(100000), i);
    GCOwnerScope scope(list);
    RValue v;
    v.m_pObj = s;
    v.m_flags = 0;
    v.m_kind = VALUE_OBJECT;
    RValue_CopyConstruct(list->GetSlotById(300000 + i), &v);
  }
  return list;
}

// ---------------------------------------------------------------- an own member of each of 100,000 structs, in shuffled order (each read a cold object),
// called directly as compiled code reads a member, against plain structs of the same size
// read through shuffled pointers.

std::vector<int> ShuffledOrder(int n) {
  std::vector<int> order(static_cast<size_t>(n));
  // A fixed seed gives the same permutation on each call, so the object and plain read benchmarks
  // visit their items in the same order.
  uint32_t seed = 12345;
  for (int i = 0; i < n; ++i) order[size_t(i)] = i;
  for (int i = n - 1; i > 0; --i) {
    seed = seed * 1664525u + 1013904223u;
    // Position i swaps with one from 0 to i, itself included: for i = 4 the partner is seed % 5.
    std::swap(order[size_t(i)], order[seed % uint32_t(i + 1)]);
  }
  return order;
}

void BM_MemberReadManyObjects(benchmark::State& state) {
  SetUpWorld();
  ZQObjectBase* list = MakeLiveStructs();
  std::vector<ZQObjectBase*> objects;
  for (int i : ShuffledOrder(kLive)) objects.push_back(list->FindSlot(300000 + i)->m_pObj);
  for (auto _ : state) {
    double sum = 0;
    // The qualified name rules out virtual dispatch. The result is used without a null test
    // because MakeLiveStructs wrote member 100000 into every struct.
    for (ZQObjectBase* o : objects) sum += o->ZQObjectBase::FindMemberInChain(100000)->m_real;
    benchmark::DoNotOptimize(sum);
  }
  GC_RemoveRoot(list);
  GC_FrameCollect(4);
  state.SetItemsProcessed(state.iterations() * kLive);
}
BENCHMARK(BM_MemberReadManyObjects)->Unit(benchmark::kMicrosecond);

void BM_PlainReadManyObjects(benchmark::State& state) {
  struct Plain {
    double x;
    // Pads the struct to the size of ZQObjectBase, so both benchmarks step over objects of equal
    // size.
    char rest[sizeof(ZQObjectBase) - sizeof(double)];
  };
  std::vector<std::unique_ptr<Plain>> plain;
  for (int i = 0; i < kLive; ++i) plain.push_back(std::make_unique<Plain>(Plain{double(i), {}}));
  std::vector<Plain*> objects;
  for (int i : ShuffledOrder(kLive)) objects.push_back(plain[size_t(i)].get());
  for (auto _ : state) {
    double sum = 0;
    for (Plain* o : objects) sum += o->x;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kLive);
}
BENCHMARK(BM_PlainReadManyObjects)->Unit(benchmark::kMicrosecond);

// The per-frame step over 100,000 new live structs: the first collection's marking is
// spread over frames within the 100 microsecond target.
void BM_FrameStepsFirstCollection100kLive(benchmark::State& state) {
  SetUpWorld();
  // The target stays set in the collector after this benchmark returns, so
  // BM_FrameStepSteady100kLive sets its own and does not depend on run order.
  GC_SetTargetFrameTime(100);
  int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GC_FrameCollect(4);  // a clean start: nothing in progress
    ZQObjectBase* list = MakeLiveStructs();
    state.ResumeTiming();
    // The step comes before the test because nothing is in progress yet; testing first would end
    // the loop with no step taken.
    do {
      GC_FrameCollect(-1);
      ++steps;
    } while (GC_IsCollecting());
    state.PauseTiming();
    GC_RemoveRoot(list);
    GC_FrameCollect(4);
    state.ResumeTiming();
  }
  state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
  // An inverted rate is measured time divided by steps, in seconds: 0.3 s over 3000 steps gives
  // 0.0001, printed as 100u.
  state.counters["us_per_step"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameStepsFirstCollection100kLive)->Unit(benchmark::kMillisecond)->Iterations(3);

// Once the 100,000 survivors have been promoted, the per-frame young collection is cheap.
void BM_FrameStepSteady100kLive(benchmark::State& state) {
  SetUpWorld();
  GC_SetTargetFrameTime(100);
  ZQObjectBase* list = MakeLiveStructs();
  for (int i = 0; i < 3; ++i) GC_FrameCollect(2);  // promote and compact the survivors
  // Nothing is allocated inside the loop, so each step meets only the structs already collected
  // over above.
  for (auto _ : state) GC_FrameCollect(-1);
  GC_RemoveRoot(list);
  GC_FrameCollect(4);
}
BENCHMARK(BM_FrameStepSteady100kLive)->Unit(benchmark::kMicrosecond);

// Baseline: the same graph as plain nodes, one mark pass with a visited flag and a work list.
void BM_PlainMark100kNodes(benchmark::State& state) {
  struct Node {
    std::vector<Node*> children;
    double value = 0;
    // Number of the last pass that visited the node. Raising the pass number unmarks all nodes at
    // once, with no clearing sweep.
    uint32_t epoch = 0;
  };
  // Sized once and never grown, because the children lists keep pointers into it. Node 0 plays the
  // list, the rest its structs.
  std::vector<Node> nodes(kLive + 1);
  for (int i = 1; i <= kLive; ++i) nodes[0].children.push_back(&nodes[i]);
  uint32_t epoch = 0;
  std::vector<Node*> work;
  for (auto _ : state) {
    ++epoch;
    work.clear();
    work.push_back(&nodes[0]);
    // The work list grows while it is walked, so it is read by index and its size is tested again
    // each time; an iterator would be invalidated by push_back.
    for (size_t i = 0; i < work.size(); ++i) {
      Node* n = work[i];
      if (n->epoch == epoch) continue;
      n->epoch = epoch;
      for (Node* c : n->children) work.push_back(c);
    }
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * kLive);
}
BENCHMARK(BM_PlainMark100kNodes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
