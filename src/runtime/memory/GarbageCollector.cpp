// The collector. Sections, in order:
//   state                              the mark state, release lists, generations, the collector's state
//   the table, queues and generations  phase timing, the object table, bitmaps, deferral, the next generation
//   compaction
//   a collection's steps               marking steps, the end of a collection, doomed weak targets
//   sweeping                           on the collector's thread or beside the frame, finishing
//   the thread's work                  freeing listed objects, the thread's loop, generations reset
//   owner stack, barrier               the owner stack's growth, the write barrier
//   table                              the object table's entries
//   life cycle                         roots at start, reset, shutdown
//   roots
//   weak references
//   marking
//   collections                        frame collections, full collections, freeing, releases
//   release list
//   switches
//   thread                             starting, stopping and waiting for the collector's thread
//   statistics
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/GCStepProfile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <semaphore>
#include <thread>
#include <typeinfo>
#include <vector>

#include "os/Mutex.h"
#include "os/Thread.h"
#include "os/Timing.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/memory/PoolSplice.h"
#include "runtime/values/RefArray.h"
#include "runtime/RuntimeHooks.h"
#include "runtime/objects/ZQObject.h"

// ---------------------------------------------------------------- state

GCMarkState g_GCMark = {1, 0, kGCGenerations, false};
thread_local GCOwnerStackState g_GCOwnerStack = {nullptr, 0, 0};

struct GCReleaseList {
  RValue** m_slots = nullptr;
  uint8_t* m_returnToPool = nullptr;
  int m_count = 0;
  int m_capacity = 0;
  SlotBatch m_batch = {nullptr, nullptr, 0};
  ZQObjectBase** m_arrays = nullptr;  // array collector objects to delete in the next pass
  int m_arrayCount = 0;
  int m_arrayCapacity = 0;
  void** m_blocks = nullptr;  // slot arrays of freed objects, holding listed slots
  int m_blockCount = 0;
  int m_blockCapacity = 0;
};

namespace {

int64_t NowMicros() { return Timing_GetTime(); }

template <typename T>
bool GrowArray(T*& items, int& capacity, int needed) {
  if (needed <= capacity) return true;
  int c = capacity ? capacity : 1;
  while (c < needed) c *= 2;
  auto* grown = static_cast<T*>(MemRealloc(items, sizeof(T) * static_cast<size_t>(c), __FILE__, __LINE__));
  if (!grown) return false;
  items = grown;
  capacity = c;
  return true;
}

struct GCGeneration {
  CObjectSet* m_remembered = nullptr;
  ZQObjectBase** m_roots = nullptr;
  int m_rootCount = 0;
  int m_rootCapacity = 0;
  int m_number = 0;
  int m_lowIndex = INT_MAX;
  int m_highIndex = -1;
  int m_lastFrame = -1;
  uint32_t m_baselineMarked = 0;
  uint32_t m_baselineFreed = 0;
  uint32_t m_lastMarked = 0;
  uint32_t m_lastFreed = 0;
  float m_freedRatio = 4096.0f;
  int64_t m_time = 0;
};

struct MarkEntry {
  void* m_ptr;
  uint8_t m_isValue;
  uint8_t m_forced;
};

// A reference an object being marked holds, taken without reading the object it names (a
// cache miss each, milliseconds for a container of thousands) and queued later, a part per
// clock check. What the container holds meanwhile needs no care: it is marked already, so
// every store into it goes through the barrier, and an element moved or dropped was taken.
enum DeferredKind : uint8_t { kDeferObject, kDeferForced, kDeferArray };
struct DeferredRef {
  void* m_ptr;  // an object, or the array record of an array value
  uint8_t m_kind;
};

// Tuning.
constexpr int kClockCheckInterval = 32;
constexpr double kGrowthFactor = 3.0;
constexpr double kSmoothing = 0.02;
constexpr double kSurvivorGrowthLimit = 2.0;
constexpr uint32_t kSmallCollection = 200;
constexpr int64_t kQuickCollection = 500;
constexpr double kFreedPerMarkedLimit = 4.0;
constexpr double kFreedRatioDrop = 0.5;
constexpr float kFreedRatioGrowth = 1.1f;
constexpr double kTimeRatioLimit = 2.0;
constexpr int kScratchRoots = 3;
// Mend of the step policy: a step's marking stops past this many target frame times even
// below its quota (which follows the live count's growth and asked for ten milliseconds and
// more of a night frame), and a compaction (which moved a hundred thousand objects in one
// frame) moves objects for as long a step; both go on in the next steps.
constexpr int64_t kStepBudgetFactor = 10;
// Entries one object may queue before the marking reads the clock again.
constexpr int kLargeObjectQueue = 256;

// The sweep handed to the collector thread: the range and the marking's results as they were
// when the marking ended. Written before the request, read by the thread after it.
struct SweepOrder {
  ZQObjectBase* const* m_table;
  const uint8_t* m_generationOf;
  const uint32_t* m_bitmap;
  int m_bitmapBits;
  int m_start;
  int m_end;
  int m_gen;
};

// What the thread's sweep leaves to the main thread; read once the thread is done.
struct SweepResults {
  int* m_freed = nullptr;  // table indices of the objects it freed, ascending
  int m_freedCount = 0;
  int m_freedCapacity = 0;
  // Freed objects still in remembered tables (of generations up to their own, given beside).
  ZQObjectBase** m_remembered = nullptr;
  int m_rememberedCount = 0;
  int m_rememberedCapacity = 0;
  uint8_t* m_rememberedGen = nullptr;
  int m_rememberedGenCapacity = 0;
  int m_forgotten = 0;  // how many of them the main thread has taken out so far
  int m_stage = 0;      // the main thread's part: 0 forgetting, 1 releases, 2 its own objects, 3 taken
  int m_mainTaken = 0;  // how many of its own objects it has taken out so far
  ZQObjectBase** m_main = nullptr;  // dead objects whose release belongs to the main thread
  int m_mainCount = 0;
  int m_mainCapacity = 0;
  int* m_wrong = nullptr;  // {index field, position} of entries in the wrong slot
  int m_wrongCount = 0;
  int m_wrongCapacity = 0;
};

struct GCState {
  // Object table.
  ZQObjectBase** m_table = nullptr;
  // Each entry's generation beside the table: the sweeps pass over old objects without
  // reading them (a cache miss each, on a table of hundreds of thousands).
  uint8_t* m_generationOf = nullptr;
  int m_capacity = 0;
  int m_live = 0;
  int m_hint = 0;
  int* m_freeStack = nullptr;
  int m_freeCount = 0;
  int m_freeCapacity = 0;

  GCGeneration m_gens[kGCGenerations];

  MarkEntry* m_markList = nullptr;
  int m_markCount = 0;
  int m_markCapacity = 0;
  int m_resume = 0;

  DeferredRef* m_deferred = nullptr;  // taken in order when the mark list is empty
  int m_deferredNext = 0;
  int m_deferredCount = 0;
  int m_deferredCapacity = 0;
  bool m_deferring = false;  // an object's mark is under way: its references are deferred

  uint32_t* m_bitmap = nullptr;
  int m_bitmapWords = 0;

  bool m_automatic = true;
  bool m_requested = false;
  bool m_threadedSetting = true;
  bool m_threadedActive = true;
  bool m_inProgress = false;
  bool m_completedThisFrame = false;
  bool m_headless = false;
  bool m_roomCurrent = false;
  int m_nextGeneration = 0;
  int m_lastCompleted = 0;
  int m_frameCounter = 0;
  int m_newGeneration = 0;
  int64_t m_targetFrameTime = 100;

  int m_collectGen = 0;
  int m_rangeStart = 0;
  int m_rangeEnd = 0;
  bool m_prevLiveKnown = false;
  int m_prevLive = 0;
  double m_quotaAverage = 0.0;

  ZQObjectBase* m_global = nullptr;
  GCObjectContainer* m_rootContainer = nullptr;
  ZQObjectBase* m_scratch[kScratchRoots] = {};
  ZQObjectBase** m_constructing = nullptr;
  int m_constructingCount = 0;
  int m_constructingCapacity = 0;
  void (*m_instanceRootRemoved)(ZQObjectBase*) = nullptr;

  // Hand-over to the collector thread.
  ZQObjectBase** m_toFree = nullptr;
  int m_toFreeCount = 0;
  int m_toFreeCapacity = 0;
  int m_handed = 0;
  std::atomic<uint32_t> m_request{0};
  std::atomic<uint32_t> m_done{0};
  ZQObjectBase* m_threadPoolFirst[kObjectKindCount] = {};
  ZQObjectBase* m_threadPoolLast[kObjectKindCount] = {};
  int m_threadPoolCount[kObjectKindCount] = {};
  GCReleaseList m_release;
  std::atomic<int64_t> m_collectionTime{0};
  std::atomic<double> m_gameSpeed{60.0};

  // A compaction under way, spread over steps: its next entry, the lowest entry that may be
  // empty, and its last entry.
  bool m_compacting = false;
  int m_cursor = 0;
  int m_compactNext = 0;
  int m_compactHigh = -1;
  int m_compactAhead = 0;    // no empty entry lies between the cursor and this one
  int m_compactAbove = -1;   // the highest entry above its last one taken meanwhile
  // A sweep under way on the thread (the collection stays in progress until it is taken).
  bool m_sweeping = false;
  bool m_orderHanded = false;  // the last request carries the sweep order
  SweepOrder m_order = {};
  SweepResults m_swept;
  // Table arrays replaced while the thread reads the old ones: freed once it is done.
  void** m_retired = nullptr;
  int m_retiredCount = 0;
  int m_retiredCapacity = 0;
  // Objects that weak references point at.
  CObjectSet* m_weakTargets = nullptr;

  ThreadRecord m_thread;
  Mutex* m_termMutex = nullptr;
  std::atomic<bool> m_stop{false};
  bool m_threadStarted = false;
};

GCState g;

// ---------------------------------------------------------------- the table, queues and generations

GCStepProfile g_profile = {};
int64_t g_phaseStart = 0;
// Adds the time since the last phase ended to `phase`.
void Phase(int64_t& phase) {
  const int64_t now = NowMicros();
  phase += now - g_phaseStart;
  g_phaseStart = now;
}

bool Threaded() { return g.m_threadedActive && g.m_threadStarted; }

bool InRange(int index) { return g.m_inProgress && index >= g.m_rangeStart && index < g.m_rangeEnd; }
bool MarkedNow(const ZQObjectBase* o) { return o->m_markEpoch == g_GCMark.m_epoch; }

void EnsureTable() {
  if (g.m_table) return;
  g.m_capacity = 128;
  g.m_table = static_cast<ZQObjectBase**>(MemAlloc(sizeof(ZQObjectBase*) * 128, __FILE__, __LINE__, true));
  g.m_generationOf = static_cast<uint8_t*>(MemAlloc(128, __FILE__, __LINE__, true));
  g.m_freeCapacity = 128;
  g.m_freeStack = static_cast<int*>(MemAlloc(sizeof(int) * 128, __FILE__, __LINE__, false));
  for (int i = 0; i < 128; ++i) g.m_freeStack[i] = 127 - i;
  g.m_freeCount = 128;
  for (int i = 0; i < kGCGenerations; ++i) {
    if (!g.m_gens[i].m_remembered) g.m_gens[i].m_remembered = new CObjectSet(16);
    g.m_gens[i].m_number = i;
  }
}

// False when the stack is full: it drops the index, which registration finds by scanning.
bool PushFreeIndex(int index) {
  if (g.m_freeCount >= g.m_freeCapacity) return false;
  g.m_freeStack[g.m_freeCount++] = index;
  return true;
}

void TableRemove(ZQObjectBase* o) {
  const int index = o->m_tableIndex;
  if (index < 0 || index >= g.m_capacity || g.m_table[index] != o) {
    o->m_tableIndex = -1;
    return;
  }
  g.m_table[index] = nullptr;
  // The hint is where a scan for an empty entry resumes: an index the stack keeps needs none,
  // and one lowered to it would have every scan walk the live entries above it again (objects
  // freed one by one, as compiled code's scratch arrays are, while the stack runs dry).
  if (!PushFreeIndex(index) && index < g.m_hint) g.m_hint = index;
  --g.m_live;
  o->m_tableIndex = -1;
}

void RemoveFromRemembered(ZQObjectBase* o, int upToGeneration) {
  for (int k = 0; k <= upToGeneration && k < kGCGenerations; ++k) g.m_gens[k].m_remembered->Remove(o);
}

// A freed object may still sit on the mark list of an unfinished collection.
void ForgetQueued(ZQObjectBase* o) {
  if (!(o->m_flags & kObjQueued)) return;
  for (int i = g.m_resume; i < g.m_markCount; ++i)
    if (!g.m_markList[i].m_isValue && g.m_markList[i].m_ptr == o) g.m_markList[i].m_ptr = nullptr;
  o->m_flags &= ~kObjQueued;
}

void SizeBitmap(bool clearAll) {
  int words = (g.m_capacity + 31) / 32;
  if (words > g.m_bitmapWords) {
    auto* b = static_cast<uint32_t*>(MemRealloc(g.m_bitmap, sizeof(uint32_t) * static_cast<size_t>(words), __FILE__, __LINE__));
    if (!b) return;
    std::memset(b + g.m_bitmapWords, 0, sizeof(uint32_t) * static_cast<size_t>(words - g.m_bitmapWords));
    g.m_bitmap = b;
    g.m_bitmapWords = words;
  }
  if (clearAll && g.m_bitmap) std::memset(g.m_bitmap, 0, sizeof(uint32_t) * static_cast<size_t>(g.m_bitmapWords));
}

bool BitSet(int index) { return index < g.m_bitmapWords * 32 && (g.m_bitmap[index >> 5] >> (index & 31)) & 1u; }

// The passes over the range touch each unmarked object once, a cache miss each: the object some
// entries ahead is fetched meanwhile (both lines of its header).
constexpr int kFetchAhead = 16;
void FetchAhead(int index, int gen) {
  if (index >= g.m_rangeEnd || BitSet(index) || g.m_generationOf[index] > gen) return;
  if (const ZQObjectBase* o = g.m_table[index]) {
    __builtin_prefetch(o);
    __builtin_prefetch(reinterpret_cast<const char*>(o) + 64);
  }
}

void ClearDoomedWeakTargets(int gen);
void HandSweep(int gen);
// Releases the listed values, from the last, until the deadline (none when negative); true when
// all are released.
bool ProcessReleases(int64_t deadline);
void EndCollection(int gen, int frame, int64_t stepStart, bool full);

int64_t StepBudget() { return std::min<int64_t>(g.m_targetFrameTime, INT64_MAX / 4 / kStepBudgetFactor) * kStepBudgetFactor; }

void AbandonCollection() {
  g.m_deferredNext = g.m_deferredCount = 0;  // never flagged: nothing to undo
  g.m_inProgress = false;
  g.m_rangeStart = g.m_rangeEnd = 0;
  g_GCMark.m_generationLimit = kGCGenerations;
}

void QueueForced(ZQObjectBase* o) {
  if (!(o->m_flags & kObjQueued) && !MarkedNow(o)) GC_MarkStackPush(o, true);
}

// False when the list could not grow: the caller queues at once instead.
bool Defer(void* ptr, DeferredKind kind) {
  if (!GrowArray(g.m_deferred, g.m_deferredCapacity, g.m_deferredCount + 1)) return false;
  g.m_deferred[g.m_deferredCount++] = {ptr, kind};
  return true;
}

bool AnyDeferred() { return g.m_deferredNext < g.m_deferredCount; }

// Queues the next deferred reference, fetching the object of one some entries further on
// meanwhile.
void QueueDeferred() {
  const DeferredRef d = g.m_deferred[g.m_deferredNext++];
  if (g.m_deferredNext + kFetchAhead < g.m_deferredCount) __builtin_prefetch(g.m_deferred[g.m_deferredNext + kFetchAhead].m_ptr);
  if (g.m_deferredNext == g.m_deferredCount) g.m_deferredNext = g.m_deferredCount = 0;
  if (d.m_kind == kDeferArray) GC_MarkStackPush(static_cast<RefArray*>(d.m_ptr)->m_pCollector, false);
  else GC_MarkStackPush(static_cast<ZQObjectBase*>(d.m_ptr), d.m_kind == kDeferForced);
}

// Frees one swept object on the main thread. Array collector objects only release their
// elements here; they are deleted after the sweep, so that releasing a later object's
// reference to an array freed earlier in the same sweep still finds its record.
void SweepFree(ZQObjectBase* o, ZQObjectBase**& deferred, int& deferredCount, int& deferredCapacity) {
  if (o->m_kind != OBJECT_KIND_ARRAY) {
    GC_FreeObject(o);
    return;
  }
  ForgetQueued(o);
  TableRemove(o);
  o->m_generation = 0;
  o->ReleaseValues(nullptr);
  static_cast<GCArrayThing*>(o)->ReleaseElements();
  if (GrowArray(deferred, deferredCapacity, deferredCount + 1))
    deferred[deferredCount++] = o;
  else
    delete o;
}

void ChooseNextGeneration(int gen) {
  GCGeneration& G = g.m_gens[gen];
  bool promote = false;
  if (G.m_baselineMarked == 0) {
    promote = false;
  } else if (G.m_lastMarked <= kSmallCollection && G.m_time <= kQuickCollection) {
    promote = false;
  } else {
    int64_t base = static_cast<int64_t>(G.m_baselineMarked) - G.m_baselineFreed;
    int64_t survivors = static_cast<int64_t>(G.m_lastMarked) - G.m_lastFreed;
    if (base > 0 && static_cast<double>(survivors) / static_cast<double>(base) > kSurvivorGrowthLimit) promote = true;
    if (!promote && gen < 3 && G.m_lastMarked > 0) {
      float r = G.m_freedRatio;
      if (r == 0.0f) {
        promote = true;
      } else if (r > 0.0f) {
        double f = static_cast<double>(G.m_lastFreed) / G.m_lastMarked;
        G.m_freedRatio *= kFreedRatioGrowth;
        if (f < kFreedPerMarkedLimit && f / r < kFreedRatioDrop) promote = true;
      }
    }
    if (!promote && (gen == 1 || gen == 2) && g.m_gens[gen - 1].m_time > 0 &&
        static_cast<double>(G.m_time) / static_cast<double>(g.m_gens[gen - 1].m_time) > kTimeRatioLimit)
      promote = true;
  }
  if (!promote) {
    g.m_nextGeneration = 0;
    return;
  }
  g.m_nextGeneration = gen + 1;
  if (g.m_nextGeneration >= 4) {
    g.m_nextGeneration = 3;
    g.m_gens[3].m_baselineMarked = g.m_gens[3].m_lastMarked;
  }
}

// The generation an object has once the compaction under way has passed it: the remembered
// tables describe those already.
int FinalGeneration(const ZQObjectBase* o) {
  int i = o->m_tableIndex;
  if (g.m_compacting && i >= g.m_cursor && i <= g.m_compactHigh && o->m_generation < g.m_collectGen - 1)
    return o->m_generation + 1;
  return o->m_generation;
}

// ---------------------------------------------------------------- compaction

// The compaction packs every live entry, of every generation: packing only the collected
// generations' ranges left the objects made during a compaction above them, and each
// collection's range then began where the last one's ended.
void StartCompaction() {
  int low = INT_MAX, high = -1;
  for (GCGeneration& G : g.m_gens) {
    low = std::min(low, G.m_lowIndex);
    high = std::max(high, G.m_highIndex);
    G.m_lowIndex = INT_MAX;
    G.m_highIndex = -1;
  }
  if (high >= g.m_capacity) high = g.m_capacity - 1;
  g.m_compacting = true;
  g.m_cursor = low;
  g.m_compactNext = low;
  g.m_compactHigh = high;
  g.m_compactAhead = low;
  g.m_compactAbove = -1;
  // New objects stay out of the entries the compaction has still to pass.
  g.m_rangeStart = low <= high ? low : 0;
  g.m_rangeEnd = low <= high ? high + 1 : 0;
}

// Compacts from the cursor until the deadline (none when negative); true when it is done.
bool CompactPart(int64_t deadline) {
  const int high = g.m_compactHigh;
  int next = g.m_compactNext;
  int m = g.m_cursor;
  for (int sinceClock = 0; m <= high; ++m) {
    if (deadline >= 0 && ++sinceClock == 256) {
      sinceClock = 0;
      if (NowMicros() >= deadline) break;
    }
    if (m + kFetchAhead <= high)
      if (ZQObjectBase* ahead = g.m_table[m + kFetchAhead]) __builtin_prefetch(&ahead->m_generation, 1);
    ZQObjectBase* o = g.m_table[m];
    if (!o) continue;
    int generation = g.m_generationOf[m];
    if (generation < g.m_collectGen - 1) generation = ++o->m_generation;
    while (next < m && g.m_table[next]) ++next;
    int at = m;
    if (next < m) {
      g.m_table[next] = o;
      g.m_table[m] = nullptr;
      o->m_tableIndex = next;
      at = next;
    }
    next = at + 1;
    GCGeneration_NoteIndex(generation, at);
  }
  g.m_cursor = m;
  g.m_compactNext = next;
  if (m <= high) return false;
  g.m_compacting = false;
  g.m_freeCount = 0;
  // Every object it passed lies below `next` now: the ranges noted at entries it emptied end
  // there, or at the objects taken above it.
  const int last = std::max(next - 1, g.m_compactAbove);
  for (GCGeneration& G : g.m_gens) {
    G.m_highIndex = std::min(G.m_highIndex, last);
    if (G.m_lowIndex > G.m_highIndex) {
      G.m_lowIndex = INT_MAX;
      G.m_highIndex = -1;
    }
  }
  if (g.m_rangeStart < g.m_rangeEnd) g.m_hint = std::min(next, g.m_capacity - 1);
  return true;
}

// ---------------------------------------------------------------- a collection's steps

// One step of a collection of generations 0 to gen.
void CollectionStep(int gen, int frame, bool full) {
  int64_t stepStart = NowMicros();
  EnsureTable();
  bool starting = !g.m_inProgress;
  SizeBitmap(starting);
  int bitmapBits = g.m_bitmapWords * 32;
  GCGeneration& G = g.m_gens[std::min(std::max(gen, 0), kGCGenerations - 1)];

  if (starting) {
    if (gen > 4 || gen < 0) return;
    ++g_GCMark.m_epoch;
    g.m_collectGen = gen;
    G.m_time = 0;
    int lo = INT_MAX, hi = -1;
    for (int k = 0; k <= gen; ++k) {
      lo = std::min(lo, g.m_gens[k].m_lowIndex);
      hi = std::max(hi, g.m_gens[k].m_highIndex);
    }
    g.m_rangeStart = hi < 0 ? 0 : lo;
    g.m_rangeEnd = hi < 0 ? 0 : std::min(hi + 1, g.m_capacity);
    for (int i = g.m_resume; i < g.m_markCount; ++i)
      if (!g.m_markList[i].m_isValue && g.m_markList[i].m_ptr)
        static_cast<ZQObjectBase*>(g.m_markList[i].m_ptr)->m_flags &= ~kObjQueued;
    g.m_markCount = 0;
    g.m_resume = 0;
    g.m_inProgress = true;
    g_GCMark.m_markedCount = 0;
    g_GCMark.m_generationLimit = gen;
    g.m_deferredNext = g.m_deferredCount = 0;
    // The remembered objects are deferred too: a table of tens of thousands, each object a
    // cache miss, took up to a millisecond of this step when queued here.
    GrowArray(g.m_deferred, g.m_deferredCapacity, G.m_remembered->Count());
    CObjectSet::Element* e = G.m_remembered->Elements();
    for (int i = 0, n = G.m_remembered->Size(); i < n; ++i)
      if (e[i].hash && !Defer(e[i].key, kDeferForced)) QueueForced(e[i].key);
    g_profile.m_remembered = g.m_deferredCount;
  }
  Phase(g_profile.m_start);

  // Roots of this step.
  G.m_rootCount = 0;
  if (g.m_roomCurrent)
    for (ZQObjectBase* s : g.m_scratch)
      if (s && GrowArray(G.m_roots, G.m_rootCapacity, G.m_rootCount + 1)) G.m_roots[G.m_rootCount++] = s;
  for (int i = 0; i < G.m_rootCount; ++i) QueueForced(G.m_roots[i]);
  for (int i = 0; i < g.m_constructingCount; ++i) QueueForced(g.m_constructing[i]);

  // Step quota from the growth of the live count.
  int quota = 0;
  if (g.m_prevLiveKnown) {
    double growth = std::max(0, g.m_live - g.m_prevLive) * kGrowthFactor;
    g.m_quotaAverage = growth * kSmoothing + (1.0 - kSmoothing) * g.m_quotaAverage;
  }
  quota = static_cast<int>(g.m_quotaAverage);
  g.m_prevLive = g.m_live;
  g.m_prevLiveKnown = true;

  // Marking.
  // The quota and the clock's interval count mark entries; queueing a deferred reference, a
  // part of such an entry's work, reads the clock less often.
  int processed = 0, queued = 0;
  int deferredSinceClock = 0;  // a large object defers many at once: the clock is read after it
  while (g.m_resume < g.m_markCount || AnyDeferred()) {
    bool interval;
    if (g.m_resume == g.m_markCount) {
      QueueDeferred();
      interval = ++queued % (4 * kClockCheckInterval) == 0;
    } else {
      interval = ++processed % kClockCheckInterval == 0;
      if (g.m_resume + kFetchAhead < g.m_markCount) __builtin_prefetch(g.m_markList[g.m_resume + kFetchAhead].m_ptr);
      // Half as far ahead, an object fetched then: what its marking reads next, its block (the
      // values a struct's block holds lie in no other object's lines) and, unless all its
      // members lie there, its member table.
      if (g.m_resume + kFetchAhead / 2 < g.m_markCount) {
        const MarkEntry& soon = g.m_markList[g.m_resume + kFetchAhead / 2];
        if (soon.m_ptr && !soon.m_isValue) {
          const auto* o = static_cast<const ZQObjectBase*>(soon.m_ptr);
          if (o->MembersAllInBlock()) {
            __builtin_prefetch(o->m_pMembers);
          } else {
            __builtin_prefetch(o->m_pMemberTable);
          }
          if (o->m_pMembers) __builtin_prefetch(o->MemberBlock());
        }
      }
      MarkEntry entry = g.m_markList[g.m_resume++];
      if (entry.m_ptr) {
        if (entry.m_isValue) {
          RValue_MarkForGC(static_cast<RValue*>(entry.m_ptr), nullptr);
        } else {
          auto* o = static_cast<ZQObjectBase*>(entry.m_ptr);
          if (entry.m_forced) g_GCMark.m_force = true;
          g.m_deferring = true;
          const int before = g.m_deferredCount;
          o->MarkForGC(g.m_bitmap, bitmapBits);
          g.m_deferring = false;
          deferredSinceClock += g.m_deferredCount - before;
          g_profile.m_largestObject = std::max(g_profile.m_largestObject, g.m_deferredCount - before);
          g_GCMark.m_force = false;
          o->m_flags &= ~kObjQueued;
        }
      }
    }
    if (!full && (interval || deferredSinceClock > kLargeObjectQueue)) {
      deferredSinceClock = 0;
      const int64_t spent = NowMicros() - stepStart;
      if ((interval && processed >= quota && spent > g.m_targetFrameTime) || spent > StepBudget()) {
        G.m_time += spent;
        g_profile.m_processed = processed;
        Phase(g_profile.m_marking);
        return;
      }
    }
  }
  g_profile.m_processed = processed;
  Phase(g_profile.m_marking);

  // Wait for the collector thread's previous hand-over.
  if (Threaded()) {
    if (g.m_done.load(std::memory_order_acquire) != g.m_request.load(std::memory_order_relaxed)) {
      if (!full) {
        G.m_time += NowMicros() - stepStart;
        return;
      }
      GC_WaitForThread();
    }
    GC_RunDisposeHooks();
    const bool released = ProcessReleases(full ? -1 : stepStart + StepBudget());
    Phase(g_profile.m_releases);
    if (!released) {
      G.m_time += NowMicros() - stepStart;
      return;
    }
  }
  g.m_threadedActive = g.m_threadedSetting;
  g_GCMark.m_generationLimit = kGCGenerations;

  // Dispose pass: an unreachable object with "@@Dispose@@" gets it called once, and the
  // collection is abandoned so that whatever the method kept stays alive.
  bool disposed = false;
  const bool hooks = ZQObject_DisposeHooksPossible();
  for (int i = g.m_rangeStart; i < g.m_rangeEnd && hooks; ++i) {
    FetchAhead(i + kFetchAhead, gen);
    if (BitSet(i) || g.m_generationOf[i] > gen) continue;
    ZQObjectBase* o = g.m_table[i];
    if (!o || (o->m_flags & kObjDisposed)) continue;
    RValue* hook = o->GetDisposeHook();
    if (hook && hook->m_kind != VALUE_UNSET) {
      ZQObject_CallMethod(o, hook);
      o->m_flags |= kObjDisposed;
      disposed = true;
    }
  }
  if (disposed) {
    AbandonCollection();
    return;
  }

  G.m_lastFreed = 0;
  if (Threaded()) {
    // The thread sweeps; the range stays reserved until the main thread has its results.
    ClearDoomedWeakTargets(gen);
    HandSweep(gen);
    G.m_time += NowMicros() - stepStart;
    Phase(g_profile.m_sweep);
    return;
  }

  // Sweep on the main thread.
  ZQObjectBase** deferred = nullptr;
  int deferredCount = 0, deferredCapacity = 0;
  for (int i = g.m_rangeStart; i < g.m_rangeEnd; ++i) {
    FetchAhead(i + kFetchAhead, gen);
    if (BitSet(i) || g.m_generationOf[i] > gen) continue;
    ZQObjectBase* o = g.m_table[i];
    if (!o) continue;
    if (o->m_tableIndex != i) Runtime_Diagnostic("Entry in wrong slot - entry = %d, actual = %d\n", o->m_tableIndex, i);
    if (o->m_flags & kObjRemembered) RemoveFromRemembered(o, gen);
    SweepFree(o, deferred, deferredCount, deferredCapacity);
    ++G.m_lastFreed;
  }
  for (int i = 0; i < deferredCount; ++i) delete deferred[i];
  MemFree(deferred);
  g_profile.m_freed += static_cast<int32_t>(G.m_lastFreed);
  Phase(g_profile.m_sweep);
  EndCollection(gen, frame, stepStart, full);
}

void CompleteCollection(int gen, int frame, int64_t stepStart);

// The end of every collection that freed objects: the remembered tables move up, the older
// collections compact the table (over several steps unless full), the baseline and the
// statistics.
void EndCollection(int gen, int frame, int64_t stepStart, bool full) {
  // Remembered tables move up with the generations they describe: the smaller one is poured
  // into the larger, which becomes the older generation's. Their objects carry the remembered
  // flag already.
  for (int k = gen - 2; k >= 0; --k) {
    CObjectSet*& young = g.m_gens[k].m_remembered;
    CObjectSet*& old = g.m_gens[k + 1].m_remembered;
    if (young->Count() > old->Count()) std::swap(young, old);
    CObjectSet::Element* e = young->Elements();
    for (int i = 0, n = young->Count() > 0 ? young->Size() : 0; i < n; ++i)
      if (e[i].hash) old->Insert(e[i].key, e[i].key);
    HashMap_Clear(young);
  }
  Phase(g_profile.m_tables);

  if (gen >= 2) {
    StartCompaction();
    const bool compacted = CompactPart(full ? -1 : stepStart + StepBudget());
    Phase(g_profile.m_compaction);
    if (!compacted) {
      g.m_gens[gen].m_time += NowMicros() - stepStart;
      return;
    }
  }
  CompleteCollection(gen, frame, stepStart);
}

// The baseline and the statistics of a collection that is over.
void CompleteCollection(int gen, int frame, int64_t stepStart) {
  GCGeneration& G = g.m_gens[gen];
  uint32_t marked = g_GCMark.m_markedCount;
  if (G.m_lastFrame == -1) {
    G.m_baselineMarked = marked;
    G.m_baselineFreed = G.m_lastFreed;
  } else if (G.m_lastFrame < frame - 1) {
    for (int k = gen + 1; k < kGCGenerations; ++k) {
      if (g.m_gens[k].m_lastFrame > G.m_lastFrame) {
        G.m_baselineMarked = marked;
        G.m_freedRatio = marked < 1 ? 4096.0f : static_cast<float>(G.m_lastFreed) / static_cast<float>(marked);
      }
    }
  }
  G.m_lastFrame = frame;
  G.m_lastMarked = marked;
  G.m_time += NowMicros() - stepStart;
  g.m_completedThisFrame = true;
  g.m_inProgress = false;
  g.m_rangeStart = g.m_rangeEnd = 0;
}

bool ThreadCaughtUp() { return g.m_done.load(std::memory_order_acquire) == g.m_request.load(std::memory_order_relaxed); }

// Ends the collector thread's sleep early: the main thread is about to wait for its pass (a
// full collection, the game's end). Sleeping out its interval there, up to most of a frame,
// kept a level's first frame waiting on a thread with nothing to do yet.
std::binary_semaphore g_threadWake{0};
std::atomic<bool> g_wakeAsked{false};  // a release is outstanding: the semaphore holds at most one
void WakeThread() {
  if (!g_wakeAsked.exchange(true, std::memory_order_acq_rel)) g_threadWake.release();
}
void WaitForThreadPass() {
  if (ThreadCaughtUp()) return;
  WakeThread();
  while (!ThreadCaughtUp()) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

// A collection's dead objects with weak references to them: the references die when the
// marking ends, before the frame can read them, rather than when the thread reaches them.
void ClearDoomedWeakTargets(int gen) {
  CObjectSet* targets = g.m_weakTargets;
  if (!targets || targets->Count() == 0) return;
  std::vector<ZQObjectBase*> doomed;
  CObjectSet::Element* e = targets->Elements();
  for (int i = 0, n = targets->Size(); i < n; ++i) {
    if (!e[i].hash) continue;
    int index = e[i].key->m_tableIndex;
    if (InRange(index) && !BitSet(index) && g.m_generationOf[index] <= gen) doomed.push_back(e[i].key);
  }
  for (ZQObjectBase* o : doomed) o->ZQObjectBase::PreFree();
}

// ---------------------------------------------------------------- sweeping

// Gives the sweep of the collection's range to the collector thread, with the marking's
// results as they are now.
void HandSweep(int gen) {
  g.m_order = {g.m_table, g.m_generationOf, g.m_bitmap, g.m_bitmapWords * 32, g.m_rangeStart, g.m_rangeEnd, gen};
  g.m_swept.m_freedCount = g.m_swept.m_rememberedCount = g.m_swept.m_mainCount = g.m_swept.m_wrongCount = 0;
  g.m_swept.m_forgotten = g.m_swept.m_stage = g.m_swept.m_mainTaken = 0;
  g.m_orderHanded = true;
  g.m_sweeping = true;
  g.m_request.fetch_add(1, std::memory_order_release);
}

// The objects whose freeing may run entirely beside the frame: the plain classes, without
// weak references. The others (instances, engine classes, weak references) keep their
// main-thread release and are freed as before.
bool FreedBesideTheFrame(const ZQObjectBase* o) {
  if (o->m_pWeakRefs) return false;
  const std::type_info& t = typeid(*o);
  if (t == typeid(ZQObjectBase)) return o->IsPooledKind();
  return t == typeid(GCArrayThing) || t == typeid(CScriptRef) || t == typeid(GCObjectContainer);
}

void ThreadFreeAndPool(ZQObjectBase* o);

// The collector thread's sweep of the order's range. Pooled objects reach the main pools and
// the others are deleted only after the main thread has taken them out of its remembered
// tables, so that no new object can meet an old entry of its address.
void SweepOnThread() {
  const SweepOrder& w = g.m_order;
  SweepResults& r = g.m_swept;
  auto unmarked = [&](int i) { return !(i < w.m_bitmapBits && (w.m_bitmap[i >> 5] >> (i & 31)) & 1u) && w.m_generationOf[i] <= w.m_gen; };
  for (int i = w.m_start; i < w.m_end; ++i) {
    int ahead = i + kFetchAhead;
    if (ahead < w.m_end && unmarked(ahead))
      if (const ZQObjectBase* a = w.m_table[ahead]) {
        __builtin_prefetch(a);
        __builtin_prefetch(reinterpret_cast<const char*>(a) + 64);
      }
    if (!unmarked(i)) continue;
    ZQObjectBase* o = w.m_table[i];
    if (!o) continue;
    if (o->m_tableIndex != i && GrowArray(r.m_wrong, r.m_wrongCapacity, r.m_wrongCount + 2)) {
      r.m_wrong[r.m_wrongCount++] = o->m_tableIndex;
      r.m_wrong[r.m_wrongCount++] = i;
    }
    if (!FreedBesideTheFrame(o)) {
      if (GrowArray(r.m_main, r.m_mainCapacity, r.m_mainCount + 1)) r.m_main[r.m_mainCount++] = o;
      continue;
    }
    if (!GrowArray(r.m_freed, r.m_freedCapacity, r.m_freedCount + 1)) continue;  // left for a later sweep
    r.m_freed[r.m_freedCount++] = i;
    if ((o->m_flags & kObjRemembered) && GrowArray(r.m_remembered, r.m_rememberedCapacity, r.m_rememberedCount + 1) &&
        GrowArray(r.m_rememberedGen, r.m_rememberedGenCapacity, r.m_rememberedCount + 1)) {
      r.m_rememberedGen[r.m_rememberedCount] = w.m_generationOf[i];
      r.m_remembered[r.m_rememberedCount++] = o;
    }
    o->PreFree();
    o->m_className = nullptr;
    o->m_flags = kObjExtensible;
    o->m_tableIndex = -1;
    ThreadFreeAndPool(o);
  }
}

// The main thread's part of a sweep the thread has done, until the deadline (none when
// negative): its diagnostics, the release list, the table entries, and the objects it left to
// the main thread; true when it is all taken. The collection's range stays reserved until the
// collection ends.
bool TakeSweep(int gen, int64_t deadline) {
  GCGeneration& G = g.m_gens[gen];
  SweepResults& r = g.m_swept;
  if (r.m_stage == 0) {
    for (int k = 0; k + 1 < r.m_wrongCount; k += 2)
      Runtime_Diagnostic("Entry in wrong slot - entry = %d, actual = %d\n", r.m_wrong[k], r.m_wrong[k + 1]);
    GC_RunDisposeHooks();
    r.m_stage = 1;
  }
  if (r.m_stage == 1) {
    if (!ProcessReleases(deadline)) return false;
    // The compaction of the older collections rebuilds the free indices.
    const bool pushFree = gen < 2;
    for (int k = 0; k < r.m_freedCount; ++k) {
      int i = r.m_freed[k];
      g.m_table[i] = nullptr;
      if (pushFree) PushFreeIndex(i);
    }
    if (r.m_freedCount > 0) g.m_hint = std::min(g.m_hint, r.m_freed[0]);
    g.m_live -= r.m_freedCount;
    r.m_stage = 2;
  }
  if (r.m_stage == 2) {
    for (int& k = r.m_mainTaken; k < r.m_mainCount; ++k) {
      if (deadline >= 0 && k % 32 == 31 && NowMicros() >= deadline) return false;
      ZQObjectBase* o = r.m_main[k];
      if (o->m_flags & kObjRemembered) RemoveFromRemembered(o, gen);
      o->PreFree();
      o->m_className = nullptr;
      o->m_flags = kObjExtensible;
      TableRemove(o);
      if (GrowArray(g.m_toFree, g.m_toFreeCapacity, g.m_toFreeCount + 1)) g.m_toFree[g.m_toFreeCount++] = o;
    }
    G.m_lastFreed = static_cast<uint32_t>(r.m_freedCount + r.m_mainCount);
    g_profile.m_freed += r.m_freedCount + r.m_mainCount;
    for (int k = 0; k < g.m_retiredCount; ++k) MemFree(g.m_retired[k]);
    g.m_retiredCount = 0;
    g.m_orderHanded = false;
    r.m_stage = 3;
    if (g.m_toFreeCount > 0) {
      g.m_handed = g.m_toFreeCount;
      g.m_request.fetch_add(1, std::memory_order_release);
    } else {
      g.m_collectionTime.store(0, std::memory_order_relaxed);
    }
  }
  return true;
}

// A collection is over: the policy chooses the next one.
void CountCollection(int gen) {
  g.m_lastCompleted = gen;
  ChooseNextGeneration(std::clamp(gen, 0, kGCGenerations - 1));
  ++g.m_frameCounter;
}

// Takes the freed objects out of the remembered tables until the deadline (none when negative);
// true when all are out. An object is only in the tables of generations up to its own.
bool ForgetRemembered(int64_t deadline) {
  SweepResults& r = g.m_swept;
  for (int& k = r.m_forgotten; k < r.m_rememberedCount; ++k) {
    if (deadline >= 0 && k % 64 == 63 && NowMicros() >= deadline) return false;
    RemoveFromRemembered(r.m_remembered[k], r.m_rememberedGen[k]);
  }
  return true;
}

// Takes the sweep the thread has, waiting for the thread when it is not done; unless full, the
// remembered tables are cleaned, the sweep taken and the table compacted over as many steps as
// their budgets ask, the end of the collection beginning a step of its own.
void FinishSweep(bool full) {
  if (!g.m_sweeping) return;
  SweepResults& r = g.m_swept;
  int64_t start = NowMicros();
  if (r.m_stage < 3) {
    WaitForThreadPass();
    const int64_t waited = NowMicros();
    g_profile.m_waiting += waited - start;
    start = waited;
  }
  const int64_t deadline = full ? -1 : start + StepBudget();
  int gen = g.m_collectGen;
  if (r.m_stage < 3) {
    g_phaseStart = start;
    const bool taken = ForgetRemembered(deadline) && TakeSweep(gen, deadline);
    Phase(g_profile.m_taking);
    g.m_gens[gen].m_time += NowMicros() - start;
    if (!taken || !full) return;
    start = NowMicros();
  }
  g.m_sweeping = false;
  g_phaseStart = start;
  EndCollection(gen, g.m_frameCounter, start, full);
  if (!g.m_inProgress) CountCollection(gen);
}

// One more part of the compaction under way (all of it when full).
void ContinueCompaction(bool full) {
  if (!g.m_compacting) return;
  int64_t start = NowMicros();
  int gen = g.m_collectGen;
  g_phaseStart = start;
  const bool compacted = CompactPart(full ? -1 : start + StepBudget());
  Phase(g_profile.m_compaction);
  if (!compacted) {
    g.m_gens[gen].m_time += NowMicros() - start;
    return;
  }
  CompleteCollection(gen, g.m_frameCounter, start);
  CountCollection(gen);
}

// Ends whatever part of a collection is left after its marking.
void FinishCollection() {
  FinishSweep(true);
  ContinueCompaction(true);
}

// ---------------------------------------------------------------- the thread's work

void ThreadFreeAndPool(ZQObjectBase* o) {
  int kind = o->m_kind;
  bool pooled = o->IsPooledKind();
  o->ThreadFree(&g.m_release);
  if (!pooled) return;
  o->m_pNext = g.m_threadPoolFirst[kind];
  o->m_pPrev = nullptr;
  if (g.m_threadPoolFirst[kind]) g.m_threadPoolFirst[kind]->m_pPrev = o;
  else g.m_threadPoolLast[kind] = o;
  g.m_threadPoolFirst[kind] = o;
  ++g.m_threadPoolCount[kind];
}

// The objects the previous pass listed for deletion: arrays, method values and containers.
void DeleteListedObjects() {
  for (int i = g.m_release.m_arrayCount - 1; i >= 0; --i) {
    ZQObjectBase* o = g.m_release.m_arrays[i];
    if (!o) {
      Runtime_Diagnostic("NULL array found in free list\n");
      continue;
    }
    if (o->m_kind == OBJECT_KIND_ARRAY && !static_cast<GCArrayThing*>(o)->m_pArray)
      Runtime_Diagnostic("Array in free list is malformed\n");
    delete o;
  }
  g.m_release.m_arrayCount = 0;
}

void ThreadMain(ThreadRecord* /*thread*/) {
  int64_t previousPass = -1;
  double sleep = 0.0;
  while (!g.m_stop.load(std::memory_order_acquire)) {
    int64_t now = NowMicros();
    bool pending = g.m_done.load(std::memory_order_relaxed) != g.m_request.load(std::memory_order_acquire);
    int64_t deadline = -1;
    if (previousPass >= 0) {
      double fps = std::max(1.0, g.m_gameSpeed.load(std::memory_order_relaxed));
      auto frame = static_cast<int64_t>(1000000.0 / fps);
      int64_t period = pending ? now - previousPass : frame;
      deadline = now + std::min({period, frame, static_cast<int64_t>(40000)});
    }
    if (pending) {
      DeleteListedObjects();
      for (int i = 0; i < g.m_handed; ++i) ThreadFreeAndPool(g.m_toFree[i]);
      if (g.m_orderHanded) SweepOnThread();
      g.m_done.fetch_add(1, std::memory_order_release);
    }
    previousPass = now;
    if (deadline >= 0) {
      g.m_collectionTime.store(NowMicros() - now, std::memory_order_relaxed);
      double left = static_cast<double>(deadline - NowMicros());
      double d = left * 0.7;
      sleep = sleep <= d ? sleep + (left - sleep) * 0.02 : d;
      if (sleep < 0) sleep = 0;
      // A wake asked for while the pass ran is not kept for a later sleep.
      const bool woken = sleep >= 1 ? g_threadWake.try_acquire_for(std::chrono::microseconds(static_cast<int64_t>(sleep)))
                                    : g_threadWake.try_acquire();
      if (woken) g_wakeAsked.store(false, std::memory_order_release);
    }
  }
}

void ResetGenerations() {
  for (GCGeneration& G : g.m_gens) {
    if (G.m_remembered) HashMap_Clear(G.m_remembered);
    G.m_rootCount = 0;
    G.m_lowIndex = INT_MAX;
    G.m_highIndex = -1;
    G.m_lastFrame = -1;
    G.m_baselineMarked = G.m_baselineFreed = G.m_lastMarked = G.m_lastFreed = 0;
    G.m_freedRatio = 4096.0f;
  }
}

}  // namespace

// ---------------------------------------------------------------- owner stack, barrier

namespace {
// Frees a thread's owner stack when the thread ends.
struct OwnerStackRelease {
  ~OwnerStackRelease() {
    MemFree(g_GCOwnerStack.m_items);
    g_GCOwnerStack = {nullptr, 0, 0};
  }
};
}  // namespace

void GCOwnerStack_Grow() {
  if (!g_GCOwnerStack.m_items) {
    static thread_local OwnerStackRelease release;
    (void)release;
  }
  GrowArray(g_GCOwnerStack.m_items, g_GCOwnerStack.m_capacity, g_GCOwnerStack.m_capacity + 1);
}

void GC_WriteBarrier(ZQObjectBase* owner, ZQObjectBase* value) {
  if (!owner || !value) return;
  bool queued = false;
  const bool marking = g.m_inProgress && !g.m_sweeping && !g.m_compacting;
  if (marking && InRange(value->m_tableIndex) && !MarkedNow(value) && value->m_generation <= g.m_collectGen &&
      (MarkedNow(owner) || !InRange(owner->m_tableIndex))) {
    GC_MarkStackPush(value, false);
    queued = true;
  }
  // While a compaction is under way the tables already describe the generations it gives.
  const int vg = FinalGeneration(value), og = FinalGeneration(owner);
  if (vg < og) {
    value->m_flags |= kObjRemembered;
    g.m_gens[vg].m_remembered->Insert(value, value);
    if (!queued && marking && InRange(value->m_tableIndex) && !MarkedNow(value) &&
        value->m_generation <= g.m_collectGen)
      GC_MarkStackPush(value, false);
    for (int k = vg + 1; k < og && k < kGCGenerations; ++k) {
      owner->m_flags |= kObjRemembered;
      g.m_gens[k].m_remembered->Insert(owner, owner);
    }
  }
}

// ---------------------------------------------------------------- table

namespace {
// A larger copy of one of the table's arrays. While the thread sweeps it reads the old one,
// which is kept until the sweep is taken.
template <typename T>
T* GrowTableArray(T* items, int oldCount, int newCount) {
  if (!g.m_sweeping) return static_cast<T*>(MemRealloc(items, sizeof(T) * static_cast<size_t>(newCount), __FILE__, __LINE__));
  if (!GrowArray(g.m_retired, g.m_retiredCapacity, g.m_retiredCount + 1)) return nullptr;
  auto* fresh = static_cast<T*>(MemAlloc(sizeof(T) * static_cast<size_t>(newCount), __FILE__, __LINE__, false));
  if (!fresh) return nullptr;
  std::memcpy(static_cast<void*>(fresh), items, sizeof(T) * static_cast<size_t>(oldCount));
  g.m_retired[g.m_retiredCount++] = const_cast<void*>(static_cast<const void*>(items));
  return fresh;
}
int TableTake(ZQObjectBase* object, int index) {
  g.m_table[index] = object;
  g.m_generationOf[index] = static_cast<uint8_t>(g.m_newGeneration);
  ++g.m_live;
  return index;
}
}  // namespace

int GC_ObjectTable_Add(ZQObjectBase* object) {
  EnsureTable();
  // The entries a compaction has emptied behind its cursor take new objects first: they stay
  // packed with the survivors. Then the empty entries it has still to pass, which it packs
  // with the rest: above its last entry, each collection's range would end above the objects
  // made during the last one.
  if (g.m_compacting) {
    if (g.m_compactNext < g.m_cursor && !g.m_table[g.m_compactNext]) return TableTake(object, g.m_compactNext++);
    int& ahead = g.m_compactAhead;
    ahead = std::max(ahead, g.m_cursor);
    while (ahead <= g.m_compactHigh && g.m_table[ahead]) ++ahead;
    if (ahead <= g.m_compactHigh) return TableTake(object, ahead++);
  }
  int reserved = g.m_inProgress ? g.m_rangeEnd - g.m_rangeStart : 0;
  if (g.m_capacity - reserved <= g.m_live) {
    int oldCap = g.m_capacity;
    int newCap = (g.m_capacity + reserved) * 3 / 2;
    auto* t = GrowTableArray(g.m_table, oldCap, newCap);
    auto* s = static_cast<int*>(MemRealloc(g.m_freeStack, sizeof(int) * static_cast<size_t>(newCap), __FILE__, __LINE__));
    auto* gens = GrowTableArray(g.m_generationOf, oldCap, newCap);
    if (t) g.m_table = t;
    if (s) g.m_freeStack = s;
    if (gens) g.m_generationOf = gens;
    if (t && s && gens) {
      std::memset(static_cast<void*>(g.m_table + oldCap), 0, sizeof(ZQObjectBase*) * static_cast<size_t>(newCap - oldCap));
      std::memset(g.m_generationOf + oldCap, 0, static_cast<size_t>(newCap - oldCap));
      g.m_capacity = newCap;
      g.m_freeCapacity = newCap;
      for (int i = newCap - 1; i >= oldCap; --i) PushFreeIndex(i);
    }
  }
  int index = -1;
  while (g.m_freeCount > 0) {
    int i = g.m_freeStack[--g.m_freeCount];
    if (i < g.m_capacity && !InRange(i) && !g.m_table[i]) {
      index = i;
      break;
    }
  }
  if (index < 0) {
    int start = std::min(std::max(g.m_hint, 0), g.m_capacity - 1);
    for (int n = 0; n < g.m_capacity; ++n) {
      int i = (start + n) % g.m_capacity;
      if (InRange(i)) {
        n += g.m_rangeEnd - i - 1;  // the reserved range is passed over in one jump
        continue;
      }
      if (!g.m_table[i]) {
        index = i;
        break;
      }
    }
    if (index < 0) return -1;  // only when the table could not grow
    g.m_hint = index;
  }
  if (g.m_compacting && index > g.m_compactHigh) g.m_compactAbove = std::max(g.m_compactAbove, index);
  return TableTake(object, index);
}

int GC_ObjectTable_LiveCount() { return g.m_live; }
ZQObjectBase* GC_ObjectTable_Get(int index) {
  if (index < 0 || index >= g.m_capacity) return nullptr;
  // An entry the thread is sweeping is gone already.
  if (g.m_sweeping && InRange(index) && !BitSet(index) && g.m_generationOf[index] <= g.m_collectGen) return nullptr;
  return g.m_table[index];
}

void GCGeneration_NoteIndex(int generation, int index) {
  if (generation < 0 || generation >= kGCGenerations || index < 0) return;
  if (index < g.m_capacity) g.m_generationOf[index] = static_cast<uint8_t>(generation);
  GCGeneration& G = g.m_gens[generation];
  G.m_lowIndex = std::min(G.m_lowIndex, index);
  G.m_highIndex = std::max(G.m_highIndex, index);
}

int GC_GetNewObjectGeneration() { return g.m_newGeneration; }
void GC_SetNewObjectGeneration(int generation) { g.m_newGeneration = std::clamp(generation, 0, kGCGenerations - 1); }

// ---------------------------------------------------------------- life cycle

void GC_Init() { EnsureTable(); }

void GC_InitRoots(ZQObjectBase* globalObject) {
  EnsureTable();
  if (!g.m_rootContainer) g.m_rootContainer = new GCObjectContainer();
  g.m_global = globalObject;
  if (globalObject) {
    bool extensible = globalObject->IsExtensible();
    globalObject->m_flags |= kObjExtensible;
    globalObject->AddObject("ObjectContainer", g.m_rootContainer, 0);
    if (!extensible) globalObject->m_flags &= ~kObjExtensible;
    globalObject->m_flags |= kObjRemembered;
    g.m_gens[4].m_remembered->Insert(globalObject, globalObject);
  }
}

ZQObjectBase* GC_GetGlobalObject() { return g.m_global; }
GCObjectContainer* GC_GetRootContainer() { return g.m_rootContainer; }

void GC_Reset() {
  if (Threaded() || g.m_sweeping || g.m_compacting) GC_WaitForThread();
  g.m_nextGeneration = 0;
  g.m_frameCounter = 0;
  ResetGenerations();
  // Objects that outlive the reset keep their generations: their indices stay within
  // reach of later sweeps.
  for (int i = 0; i < g.m_capacity; ++i)
    if (ZQObjectBase* o = g.m_table[i]) GCGeneration_NoteIndex(o->m_generation, i);
}

void GC_ReleaseGlobalRoots() {
  if (Threaded() || g.m_sweeping || g.m_compacting) GC_WaitForThread();
  if (g.m_global) RemoveFromRemembered(g.m_global, g.m_global->m_generation);
  g.m_global = nullptr;
  g.m_rootContainer = nullptr;
  ZQObject_ForgetSharedPrototypes();
}

void GC_Shutdown() {
  FinishCollection();
  GC_StopThread();
  AbandonCollection();
  g.m_markCount = g.m_resume = 0;
  // Everything is released first and deleted afterwards: values may name arrays freed here.
  int n = 0;
  auto** all = static_cast<ZQObjectBase**>(MemAlloc(sizeof(ZQObjectBase*) * static_cast<size_t>(g.m_live + 1), __FILE__, __LINE__, false));
  for (int i = 0; i < g.m_capacity && all; ++i)
    if (ZQObjectBase* o = g.m_table[i]) all[n++] = o;
  for (int i = 0; i < n; ++i) {
    all[i]->PreFree();
    all[i]->m_flags &= ~kObjQueued;
    TableRemove(all[i]);
  }
  for (int i = 0; i < n; ++i) {
    all[i]->ReleaseValues(nullptr);
    if (all[i]->m_kind == OBJECT_KIND_ARRAY) static_cast<GCArrayThing*>(all[i])->ReleaseElements();
  }
  for (int i = 0; i < n; ++i) delete all[i];
  MemFree(all);
  ObjectPools_FreeAll();
  g.m_global = nullptr;
  g.m_rootContainer = nullptr;
  for (ZQObjectBase*& s : g.m_scratch) s = nullptr;
  ZQObject_ForgetSharedPrototypes();
  ResetGenerations();
  g.m_nextGeneration = 0;
  g.m_frameCounter = 0;
  g.m_requested = false;
  g.m_prevLiveKnown = false;
  g.m_quotaAverage = 0.0;
  g.m_threadedActive = g.m_threadedSetting;
  g_GCOwnerStack.m_count = 0;
  g_pCurrentArrayOwner = nullptr;
  // Every index is free again, lowest on top.
  g.m_freeCount = 0;
  for (int i = g.m_capacity - 1; i >= 0; --i) PushFreeIndex(i);
  g.m_hint = 0;
}

// ---------------------------------------------------------------- roots

void GC_AddRoot(ZQObjectBase* object) {
  if (!object) return;
  if (!g.m_rootContainer) g.m_rootContainer = new GCObjectContainer();
  g.m_rootContainer->m_pSet->Insert(object, object);
  GC_WriteBarrier(g.m_rootContainer, object);
}

void GC_RemoveRoot(ZQObjectBase* object) {
  if (!object || !g.m_rootContainer) return;
  if (object->m_kind == OBJECT_KIND_INSTANCE && g.m_instanceRootRemoved) g.m_instanceRootRemoved(object);
  CObjectSet* set = g.m_rootContainer->m_pSet;
  set->Remove(object);
  if (set->Count() * 4 < set->Size()) set->Shrink(8);
}

void GC_SetScratchRoot(int which, ZQObjectBase* object) {
  if (which >= 0 && which < kScratchRoots) g.m_scratch[which] = object;
}
bool GC_PushConstructing(ZQObjectBase* object) {
  if (!GrowArray(g.m_constructing, g.m_constructingCapacity, g.m_constructingCount + 1)) return false;
  g.m_constructing[g.m_constructingCount++] = object;
  return true;
}
void GC_PopConstructing() {
  if (g.m_constructingCount > 0) --g.m_constructingCount;
}
void GC_SetRoomCurrent(bool current) { g.m_roomCurrent = current; }
void GC_SetInstanceRootRemovedHook(void (*hook)(ZQObjectBase* instance)) { g.m_instanceRootRemoved = hook; }

// ---------------------------------------------------------------- weak references

void GC_NoteWeakTarget(ZQObjectBase* object) {
  if (!g.m_weakTargets) g.m_weakTargets = new CObjectSet(16);
  g.m_weakTargets->Insert(object, object);
}

void GC_ForgetWeakTarget(ZQObjectBase* object) {
  if (g.m_weakTargets) g.m_weakTargets->Remove(object);
}

// ---------------------------------------------------------------- marking

void GC_MarkStackPush(ZQObjectBase* object, bool forced) {
  if (!object) return;
  if (g.m_deferring && Defer(object, forced ? kDeferForced : kDeferObject)) return;
  if ((object->m_flags & kObjQueued) || MarkedNow(object)) return;
  if (!forced && object->m_generation > g_GCMark.m_generationLimit) return;
  if (!GrowArray(g.m_markList, g.m_markCapacity, g.m_markCount + 1)) return;
  object->m_flags |= kObjQueued;
  g.m_markList[g.m_markCount++] = {object, 0, static_cast<uint8_t>(forced ? 1 : 0)};
}

void RValue_MarkForGC(const RValue* value, ZQObjectBase* /*owner*/) {
  switch (value->m_kind & kKindMask) {
    case VALUE_ARRAY:
      if (!value->m_pArray) break;
      if (!g.m_deferring || !Defer(value->m_pArray, kDeferArray)) GC_MarkStackPush(value->m_pArray->m_pCollector, false);
      break;
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
      if (value->m_pObj) GC_MarkStackPush(value->m_pObj, false);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- collections

namespace {
void FrameCollect(int generation);
}

void GC_FrameCollect(int generation) {
  g_profile = {};
  const int64_t start = NowMicros();
  g_phaseStart = start;
  FrameCollect(generation);
  g_profile.m_total = NowMicros() - start;
  g_profile.m_generation = g.m_collectGen;
}

const GCStepProfile& GC_LastStepProfile() { return g_profile; }

namespace {
void FrameCollect(int generation) {
  EnsureTable();
  g.m_completedThisFrame = false;
  bool full = g.m_requested || generation >= 0;
  // The sweep and compaction of a collection whose marking is over go on first; a full
  // collection finishes them.
  // What a full step collects is chosen before the collection under way ends and chooses its own.
  const int wanted = generation >= 0 ? generation : g.m_nextGeneration;
  if (g.m_compacting || (g.m_sweeping && (full || g.m_swept.m_stage == 3 || ThreadCaughtUp()))) {
    if (full) FinishCollection();
    else if (g.m_compacting) ContinueCompaction(false);
    else FinishSweep(false);
    if (!full) return;
  }
  if (!g.m_automatic && !g.m_requested) return;
  if (g.m_sweeping) return;
  if (full && g.m_inProgress) AbandonCollection();
  g.m_requested = false;
  int gen;
  if (!g.m_inProgress) {
    gen = full ? wanted : g.m_nextGeneration;
    for (int k = 0; k < gen && k < kGCGenerations; ++k) {
      CObjectSet* t = g.m_gens[k].m_remembered;
      if (t->Size() > 16 && t->Count() * 16 < t->Size()) t->Shrink(16);
    }
  } else {
    gen = g.m_collectGen;
  }
  CollectionStep(gen, g.m_frameCounter, full);
  if (g.m_sweeping) {
    if (full) FinishCollection();  // counted there
    return;
  }
  if (g.m_inProgress) return;  // marking or compaction goes on
  CountCollection(gen);
}

}  // namespace

void GC_CollectAll() {
  if (g.m_headless) return;
  bool automatic = g.m_automatic;
  g.m_automatic = true;
  GC_FrameCollect(4);
  if (Threaded() || g.m_sweeping || g.m_compacting) GC_WaitForThread();
  g.m_automatic = automatic;
}

void GC_RequestCollect() {
  g.m_requested = true;
  g.m_nextGeneration = 3;
}

bool GC_IsCollecting() { return g.m_inProgress; }
bool GC_IsCompacting() { return g.m_compacting; }

void GC_SetNextGeneration(int generation) {
  if (!g.m_inProgress) g.m_nextGeneration = std::clamp(generation, 0, kGCGenerations - 1);
}

void GC_RemoveFromGenerations(ZQObjectBase* object) {
  if (object) RemoveFromRemembered(object, FinalGeneration(object));
}

void GC_FreeObject(ZQObjectBase* object) {
  if (!object) return;
  // A deferred reference may name it: they are all queued first, which flags them, so that
  // the queue forgets this one.
  while (AnyDeferred()) QueueDeferred();
  ForgetQueued(object);
  if (object->m_flags & kObjRemembered) RemoveFromRemembered(object, kGCGenerations - 1);
  if (object->m_kind == OBJECT_KIND_SCRIPTREF) {
    TableRemove(object);
    object->PreFree();
    delete object;
    return;
  }
  if (object->m_tableIndex >= 0) TableRemove(object);
  object->m_generation = 0;
  if (object->m_kind == OBJECT_KIND_PLAIN && !object->m_pSlots) {
    int id = ZQObject_MemberId("dispose", false);
    if (id >= 0) {
      RValue* found = nullptr;
      for (ZQObjectBase* p = object; p && !found; p = p->m_pPrototype) found = p->FindSlot(id);
      if (found && found->m_kind == VALUE_OBJECT && RValue_IsScriptFunction(found)) ZQObject_CallMethod(object, found);
    }
  }
  object->m_className = nullptr;
  object->m_pPrototype = nullptr;
  object->m_flags = kObjExtensible;
  bool pooled = object->IsPooledKind();
  object->Free();
  if (pooled) ObjectPool_Push(object);
}

void GC_RunDisposeHooks() {
  // Nothing fills the dispose queue; the sweep's own dispose pass calls the hooks.
}

void GC_ProcessDecRefList() { ProcessReleases(-1); }

namespace {
bool ProcessReleases(int64_t deadline) {
  GCReleaseList& r = g.m_release;
  while (r.m_count > 0) {
    if (deadline >= 0 && r.m_count % 256 == 0 && NowMicros() >= deadline) return false;
    const int i = --r.m_count;
    RValue* slot = r.m_slots[i];
    switch (slot->m_kind & kKindMask) {
      case VALUE_STRING:
        if (slot->m_pString) RefString_Release(slot->m_pString);
        break;
      case VALUE_ARRAY:
        if (g_fCopyOnWrite && slot->m_pArray) --slot->m_pArray->m_refCount;
        break;
      case VALUE_PTR:
        RValue_FreeRefPre(slot);  // an owned native object
        break;
      default:
        Runtime_Diagnostic("Invalid rval found in decref list\n");
        break;
    }
    RValue_SetUnset(slot);
    if (r.m_returnToPool[i]) SlotPool_Free(slot, &r.m_batch);
  }
  // The freed objects' slot arrays, one free each: tens of thousands after an older collection.
  while (r.m_blockCount > 0) {
    if (deadline >= 0 && r.m_blockCount % 64 == 0 && NowMicros() >= deadline) return false;
    MemFree(r.m_blocks[--r.m_blockCount]);
  }
  // The pools take the thread's objects once the values they held are released.
  for (int k = 0; k < kObjectKindCount; ++k) {
    if (g.m_threadPoolFirst[k] && g.m_threadPoolLast[k])
      ObjectPool_SpliceCounted(k, g.m_threadPoolFirst[k], g.m_threadPoolLast[k], g.m_threadPoolCount[k]);
    g.m_threadPoolFirst[k] = g.m_threadPoolLast[k] = nullptr;
    g.m_threadPoolCount[k] = 0;
  }
  SlotPool_SpliceBatch(&r.m_batch);
  g.m_toFreeCount = 0;
  g.m_handed = 0;
  return true;
}
}  // namespace

// ---------------------------------------------------------------- release list

void GCReleaseList_AddSlot(GCReleaseList* list, RValue* slot, bool returnToPool) {
  if (!GrowArray(list->m_slots, list->m_capacity, list->m_count + 1)) return;
  auto* flags = static_cast<uint8_t*>(MemRealloc(list->m_returnToPool, static_cast<size_t>(list->m_capacity), __FILE__, __LINE__));
  if (!flags) return;
  list->m_returnToPool = flags;
  list->m_slots[list->m_count] = slot;
  list->m_returnToPool[list->m_count] = returnToPool ? 1 : 0;
  ++list->m_count;
}

SlotBatch* GCReleaseList_Batch(GCReleaseList* list) { return &list->m_batch; }

void GCReleaseList_DeleteLater(GCReleaseList* list, ZQObjectBase* object) {
  if (GrowArray(list->m_arrays, list->m_arrayCapacity, list->m_arrayCount + 1))
    list->m_arrays[list->m_arrayCount++] = object;
}

void GCReleaseList_FreeLater(GCReleaseList* list, void* block) {
  if (GrowArray(list->m_blocks, list->m_blockCapacity, list->m_blockCount + 1))
    list->m_blocks[list->m_blockCount++] = block;
}

// ---------------------------------------------------------------- switches

void GC_SetAutomatic(bool on) { g.m_automatic = on; }
bool GC_GetAutomatic() { return g.m_automatic; }
void GC_SetThreadedFreeing(bool on) { g.m_threadedSetting = on; }
bool GC_GetThreadedFreeingActive() { return g.m_threadedActive; }
void GC_SetTargetFrameTime(int64_t microseconds) { g.m_targetFrameTime = microseconds < 0 ? 0 : microseconds; }
int64_t GC_GetTargetFrameTime() { return g.m_targetFrameTime; }
void GC_SetHeadless(bool headless) { g.m_headless = headless; }
void GC_SetGameSpeed(double framesPerSecond) { g.m_gameSpeed.store(framesPerSecond, std::memory_order_relaxed); }

// ---------------------------------------------------------------- thread

void GC_StartThread() {
  if (g.m_threadStarted) return;
  if (!g.m_termMutex) Mutex_Create(&g.m_termMutex, "TermMutex");
  NowMicros();  // the clock takes its reference here, before a second thread reads it
  MutexLock lock(g.m_termMutex);
  g.m_stop.store(false, std::memory_order_release);
  g.m_threadStarted = Thread_Start(&g.m_thread, ThreadMain, nullptr, "GC Thread", kThreadPriorityNormal);
}

void GC_StopThread() {
  if (!g.m_threadStarted) return;
  GC_WaitForThread();
  {
    MutexLock lock(g.m_termMutex);
    g.m_stop.store(true, std::memory_order_release);
  }
  WakeThread();
  Thread_Join(&g.m_thread);
  g.m_threadStarted = false;
  DeleteListedObjects();  // the thread would have deleted them on its next pass
}

void GC_WaitForThread() {
  FinishCollection();
  if (g.m_threadStarted) WaitForThreadPass();
  GC_RunDisposeHooks();
  GC_ProcessDecRefList();
}

// ---------------------------------------------------------------- statistics

void GC_GetStats(GCStats* s) {
  const GCGeneration& G = g.m_gens[std::clamp(g.m_lastCompleted, 0, kGCGenerations - 1)];
  bool done = g.m_completedThisFrame;
  s->m_objectsTouched = done ? G.m_lastMarked : 0;
  s->m_objectsCollected = done ? G.m_lastFreed : 0;
  s->m_traversalTime = done ? G.m_time : 0;
  s->m_collectionTime = g.m_collectionTime.load(std::memory_order_relaxed);
  s->m_frame = g.m_frameCounter;
  s->m_generationCollected = g.m_lastCompleted;
  s->m_numGenerations = kGCGenerations;
  for (int& c : s->m_objectsInGeneration) c = 0;
  for (int i = 0; i < g.m_capacity; ++i)
    if (g.m_table[i] && g.m_generationOf[i] < kGCGenerations) ++s->m_objectsInGeneration[g.m_generationOf[i]];
}

int GC_LivePageCount() {
  if (g.m_sweeping || g.m_compacting) GC_WaitForThread();
  std::vector<uintptr_t> pages;
  pages.reserve(static_cast<size_t>(g.m_live) * 2);
  for (int i = 0; i < g.m_capacity; ++i) {
    const ZQObjectBase* o = g.m_table[i];
    if (!o) continue;
    pages.push_back(reinterpret_cast<uintptr_t>(o) >> 12);
    if (o->m_kind != OBJECT_KIND_ARRAY) continue;
    if (const RefArray* a = static_cast<const GCArrayThing*>(o)->m_pArray; a && a->m_pElements)
      pages.push_back(reinterpret_cast<uintptr_t>(a->m_pElements) >> 12);
  }
  std::sort(pages.begin(), pages.end());
  return static_cast<int>(std::unique(pages.begin(), pages.end()) - pages.begin());
}
