/*
 * Keeps six kinds of data structure in arrays of pointers, so other code names a structure by its
 * slot index. A structure is built, placed in the lowest empty slot and found again by a
 * bounds-checked lookup; its slot is emptied before it is deleted. List and map creation and
 * destruction run under one recursive mutex, because deleting one of them can come back here
 * through its marked values to delete others. Arrays and objects held by a structure stay alive
 * through its proxy, a collector root that passes marking on to the structure.
 */
#include "library/ds/DS_Registry.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "library/ds/CDS_Grid.h"
#include "library/ds/CDS_List.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/CDS_Priority.h"
#include "library/ds/CDS_Queue.h"
#include "library/ds/CDS_Stack.h"
#include "library/ds/DS_GCProxy.h"
#include "os/Mutex.h"
#include "runtime/values/ValueGet.h"
#include "runtime/values/Compare.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "script/RuntimeError.h"

double DsPrecision = 1e-08;
uint8_t DsChecksOn = 1;
// Raised before use, so the first stamp handed out is 2; a stamp of 0 on a structure means no
// destruction is under way.
uint32_t DsDestroyCounter = 1;
uint32_t DsMapDestroyStamp = 1;
uint32_t DsListDestroyStamp = 1;

namespace {

// Slots below m_length have been handed out at some time and may be null again; those from there
// to m_capacity are allocated and null. The length does not shrink, so an index once handed out
// stays within bounds.
struct DsPool {
  void** m_pSlots;
  int32_t m_length;
  int32_t m_capacity;
  int32_t m_firstFree;  // no slot below it is empty: the search for the lowest starts there
};
DsPool g_listPool, g_mapPool, g_gridPool, g_queuePool, g_stackPool, g_priorityPool;

void (*g_destroyedHook)() = nullptr;
std::atomic<void (*)(const char*)> g_consoleSink{nullptr};
int32_t (*g_randomSource)(int32_t) = nullptr;
// Must not be zero: the xorshift steps in Ds_RandomBelow would turn zero into zero for good.
uint32_t g_randomState = 0x2545F491u;

Mutex* DsMutexHandle() {
  static Mutex* m = [] {
    Mutex* created = nullptr;
    Mutex_Create(&created, "DsMutex");
    return created;
  }();
  return m;
}

// Returns the index of an empty slot, which the caller then fills. With slots 0 to 2 filled and 1
// emptied, m_firstFree is 1, so slot 1 is returned and m_firstFree becomes 2.
int32_t NewSlot(DsPool* pool) {
  for (int32_t i = pool->m_firstFree; i < pool->m_length; ++i)
    if (!pool->m_pSlots[i]) {
      pool->m_firstFree = i + 1;
      return i;
    }
  pool->m_firstFree = pool->m_length + 1;
  if (pool->m_length >= pool->m_capacity) {
    // Mend: the array grows by half again rather than by 16 slots, or a million lists (the
    // collision world's grid) copied the array sixty thousand times. No index changes.
    const int64_t grown = int64_t{pool->m_length} + std::max<int64_t>(16, pool->m_length / 2);
    // Capacities run 16, 32, 48, 72, 108. The sum is made in 64 bits, so the cap at INT32_MAX
    // applies before anything can overflow.
    const int32_t capacity = static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX));
    pool->m_pSlots = static_cast<void**>(KF_REALLOC(pool->m_pSlots, sizeof(void*) * static_cast<size_t>(capacity)));
    // Reallocation leaves the added part unset, while NewSlot and Lookup read null as empty.
    for (int32_t i = pool->m_capacity; i < capacity; ++i) pool->m_pSlots[i] = nullptr;
    pool->m_capacity = capacity;
  }
  return pool->m_length++;
}

// Empties a slot for reuse, lowest first.
void Vacate(DsPool* pool, int32_t index) {
  pool->m_pSlots[index] = nullptr;
  // The minimum keeps the start right whatever the order of freeing: emptying 2 and then 0 leaves
  // it at 0.
  pool->m_firstFree = std::min(pool->m_firstFree, index);
}

int32_t Place(DsPool* pool, void* structure) {
  const int32_t index = NewSlot(pool);
  pool->m_pSlots[index] = structure;
  return index;
}

void* Lookup(const DsPool& pool, int32_t index) {
  // Checked against the length, not the capacity. An index out of range and an emptied slot both
  // give null, so callers need one test.
  if (index < 0 || index >= pool.m_length) return nullptr;
  return pool.m_pSlots[index];
}

int32_t Stats(const DsPool& pool, int32_t* maxIndex, int32_t* length) {
  int32_t used = 0, highest = -1;
  for (int32_t i = 0; i < pool.m_length; ++i)
    if (pool.m_pSlots[i]) {
      ++used;
      highest = i;
    }
  if (maxIndex) *maxIndex = highest;
  if (length) *length = pool.m_length;
  return used;
}

// Destroys a list or map whose slot the caller has already emptied.
void DeleteList(CDS_List* list) { delete list; }
void DeleteMap(CDS_Map* map) { delete map; }

template <class T>
bool DestroyPlain(DsPool* pool, int32_t index) {
  auto* s = static_cast<T*>(Lookup(*pool, index));
  if (!s) return false;
  Vacate(pool, index);
  delete s;
  return true;
}

// The slot index a marked value names; -1 when its payload is no number.
int32_t MarkedIndex(const RValue* item) {
  double d;
  switch (item->m_kind & kKindMask) {
    case VALUE_REAL:
    case VALUE_BOOL: d = item->m_real; break;
    case VALUE_INT32: return item->m_i32;
    case VALUE_REF: return static_cast<int32_t>(static_cast<uint32_t>(item->m_i64));  // ds_map_add_list of a ref
    case VALUE_INT64: d = static_cast<double>(item->m_i64); break;
    default: return -1;
  }
  // The range test comes before the cast, since converting a double that does not fit int32_t is
  // undefined. NaN fails the comparison and gives -1, 3.7 is cut to 3, and 2147483648.0 is just
  // out of range.
  return d >= -1.0 && d < 2147483648.0 ? static_cast<int32_t>(d) : -1;
}

// Validates an index the way a built-in argument is validated (reports when invalid).
int32_t ServiceIndex(int32_t index, uint32_t type, const DsPool& pool) {
  // Wraps the bare number in a typed reference so that ValueGetRef can check it against the pool.
  // The lookup afterwards gives -1 for an empty slot, so callers test only for a negative result.
  RValue ref;
  RValue_SetRef(&ref, type, index);
  const int32_t i = ValueGetRef(&ref, type, pool.m_length, pool.m_pSlots, false);
  return Lookup(pool, i) ? i : -1;
}

}  // namespace

// ---------------------------------------------------------------- lock, settings, hooks

void DsMutex_Lock() { Mutex_Lock(DsMutexHandle()); }
void DsMutex_Unlock() { Mutex_Unlock(DsMutexHandle()); }

void Ds_SetPrecision(double epsilon) { DsPrecision = std::fabs(epsilon); }

void DsConsole_SetSink(void (*sink)(const char* text)) { g_consoleSink.store(sink); }

void DsConsole_Print(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // One load serves both the test and the call, so a sink changed in between cannot make the
  // pointer null.
  if (auto sink = g_consoleSink.load()) {
    sink(buffer);
    return;
  }
  std::fputs(buffer, stdout);
}

void Ds_SetRandomSource(int32_t (*below)(int32_t n)) { g_randomSource = below; }

int32_t Ds_RandomBelow(int32_t n) {
  if (g_randomSource && n >= 1) {
    // Drawn even for one item, so a seed repeats every later draw as well.
    const int32_t r = g_randomSource(n);
    return r < 0 || r >= n ? 0 : r;  // a faulty source must not index outside the structure
  }
  if (n <= 1) return 0;
  g_randomState ^= g_randomState << 13;
  g_randomState ^= g_randomState >> 17;
  g_randomState ^= g_randomState << 5;
  return static_cast<int32_t>(g_randomState % static_cast<uint32_t>(n));
}

int Ds_CompareValues(const RValue* a, const RValue* b, int direction) {
  const int r = CompareValues(a, b, DsPrecision, false);
  // Returned before the multiplication, or direction -1 would turn -2 into 2 and callers would
  // miss it.
  if (r == COMPARE_NOT_COMPARABLE) return r;
  return r * direction;
}

// ---------------------------------------------------------------- store rule and proxy

bool DsValue_NeedsProxy(const RValue* value) {
  const uint32_t k = value->m_kind & kKindMask;
  return k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR;
}

void DsProxy_Ensure(DS_GCProxy** proxy, DsKind kind, void* structure) {
  if (*proxy) return;
  auto* p = new DS_GCProxy(kind, structure);
  GC_AddRoot(p);
  *proxy = p;
}

void DsProxy_Detach(DS_GCProxy** proxy) {
  DS_GCProxy* p = *proxy;
  if (!p) return;
  *proxy = nullptr;
  // The link to the structure is cut before the root is removed, so a later mark finds nothing to
  // walk and the destructor does not write into a structure that may be gone. The proxy is not
  // deleted here.
  p->m_dsKind = DS_KIND_DETACHED;
  p->m_pStructure = nullptr;
  GC_RemoveRoot(p);
}

void DsValue_Store(DS_GCProxy* proxy, RValue* slot, const RValue* value) {
  // Both kinds matter: writing a number over a held array still has to release the array.
  if (!RValue_EitherIsRefKind(slot->m_kind, value->m_kind)) {
    *slot = *value;  // nothing counted, no barrier to run
    return;
  }
  GCOwnerScope scope(proxy);
  RValue_Assign(slot, value);
}

void DsValue_StoreNew(DS_GCProxy* proxy, RValue* slot, const RValue* value) {
  // Only the source is examined, because fresh storage holds no value yet; an assignment would try
  // to release whatever bytes lie there.
  if (!RValue_IsRefKind(value->m_kind)) {
    *slot = *value;
    return;
  }
  GCOwnerScope scope(proxy);
  RValue_CopyConstruct(slot, value);
}

void DsValue_CopyOut(RValue* out, const RValue* held) {
  // A bitwise copy that takes no count of its own, so the marks come off without touching the held
  // value. Left on, they would make the script's copy look like an owner of the nested structure.
  RValue plain = *held;
  plain.m_kind &= ~kDsMarkBits;
  RValue_Assign(out, &plain);
}

// Does not shrink: a smaller or equal count returns the array as it was. Growth may move the
// array, so the caller must keep the returned pointer.
RValue* DsValues_Grow(RValue* items, int32_t oldCount, int32_t newCount) {
  if (newCount <= oldCount) return items;
  auto* grown = static_cast<RValue*>(KF_REALLOC(items, sizeof(RValue) * static_cast<size_t>(newCount)));
  // New slots need a valid value because DsValue_Store reads a slot's kind before writing. A
  // negative old count is taken as 0.
  for (int32_t i = oldCount < 0 ? 0 : oldCount; i < newCount; ++i) RValue_SetReal(&grown[i], 0.0);
  return grown;
}

DS_GCProxy::DS_GCProxy(DsKind kind, void* structure) : ZQObjectBase(0, VALUE_UNSET), m_dsKind(kind), m_pStructure(structure) {
  // Set before registration, so the collector meets the proxy with its final kind.
  m_kind = OBJECT_KIND_CONTAINER;
  RegisterWithCollector();
}

// The collector may free a proxy that is still attached (process end): the structure
// must not keep the address.
DS_GCProxy::~DS_GCProxy() {
  if (!m_pStructure) return;
  switch (m_dsKind) {
    case DS_KIND_MAP: static_cast<CDS_Map*>(m_pStructure)->m_pProxy = nullptr; break;
    case DS_KIND_LIST: static_cast<CDS_List*>(m_pStructure)->m_pProxy = nullptr; break;
    case DS_KIND_STACK: static_cast<CDS_Stack*>(m_pStructure)->m_pProxy = nullptr; break;
    case DS_KIND_QUEUE: static_cast<CDS_Queue*>(m_pStructure)->m_pProxy = nullptr; break;
    case DS_KIND_GRID: static_cast<CDS_Grid*>(m_pStructure)->m_pProxy = nullptr; break;
    case DS_KIND_PRIORITY: static_cast<CDS_Priority*>(m_pStructure)->m_pProxy = nullptr; break;
    default: break;
  }
}

bool DS_GCProxy::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
  // A detached proxy is marked itself but leads nowhere.
  if (!m_pStructure) return true;
  switch (m_dsKind) {
    case DS_KIND_MAP: static_cast<CDS_Map*>(m_pStructure)->MarkValues(); break;
    case DS_KIND_LIST: static_cast<CDS_List*>(m_pStructure)->MarkValues(); break;
    case DS_KIND_STACK: static_cast<CDS_Stack*>(m_pStructure)->MarkValues(); break;
    case DS_KIND_QUEUE: static_cast<CDS_Queue*>(m_pStructure)->MarkValues(); break;
    case DS_KIND_GRID: static_cast<CDS_Grid*>(m_pStructure)->MarkValues(); break;
    case DS_KIND_PRIORITY: static_cast<CDS_Priority*>(m_pStructure)->MarkValues(); break;
    default: break;
  }
  return true;
}

// ---------------------------------------------------------------- pools

int32_t DsList_NewSlot() {
  DsMutexScope lock;
  return NewSlot(&g_listPool);
}
int32_t DsMap_NewSlot() {
  DsMutexScope lock;
  return NewSlot(&g_mapPool);
}

int32_t DsList_Create() { return DsList_Adopt(new CDS_List()); }
int32_t DsMap_Create(int32_t buckets) { return DsMap_Adopt(new CDS_Map(buckets)); }
int32_t DsList_Adopt(CDS_List* list) {
  DsMutexScope lock;
  return Place(&g_listPool, list);
}
int32_t DsMap_Adopt(CDS_Map* map) {
  DsMutexScope lock;
  return Place(&g_mapPool, map);
}
int32_t DsGrid_Create(int32_t width, int32_t height) { return Place(&g_gridPool, new CDS_Grid(width, height)); }
int32_t DsQueue_Create() { return Place(&g_queuePool, new CDS_Queue()); }
int32_t DsStack_Create() { return Place(&g_stackPool, new CDS_Stack()); }
int32_t DsPriority_Create() { return Place(&g_priorityPool, new CDS_Priority()); }

CDS_List* DsList_Get(int32_t index) { return static_cast<CDS_List*>(Lookup(g_listPool, index)); }
CDS_Map* DsMap_Get(int32_t index) {
  // Held for the lookup only. A caller that must keep the map from being destroyed while using it
  // holds its own DsMutexScope around both steps, as DsService_MapClear does.
  DsMutexScope lock;
  return static_cast<CDS_Map*>(Lookup(g_mapPool, index));
}
CDS_Grid* DsGrid_Get(int32_t index) { return static_cast<CDS_Grid*>(Lookup(g_gridPool, index)); }
CDS_Queue* DsQueue_Get(int32_t index) { return static_cast<CDS_Queue*>(Lookup(g_queuePool, index)); }
CDS_Stack* DsStack_Get(int32_t index) { return static_cast<CDS_Stack*>(Lookup(g_stackPool, index)); }
CDS_Priority* DsPriority_Get(int32_t index) { return static_cast<CDS_Priority*>(Lookup(g_priorityPool, index)); }

// The array can move when its pool grows, so a pointer from GetPool should be fetched again after
// a structure of that kind is created.
#define KF_DS_POOL_ACCESS(Name, pool)                                  \
  void* const* Name##_GetPool(int32_t* length) {                       \
    if (length) *length = pool.m_length;                               \
    return pool.m_pSlots;                                              \
  }                                                                    \
  int32_t Name##_Stats(int32_t* maxIndex, int32_t* length) { return Stats(pool, maxIndex, length); }
KF_DS_POOL_ACCESS(DsList, g_listPool)
KF_DS_POOL_ACCESS(DsMap, g_mapPool)
KF_DS_POOL_ACCESS(DsGrid, g_gridPool)
KF_DS_POOL_ACCESS(DsQueue, g_queuePool)
KF_DS_POOL_ACCESS(DsStack, g_stackPool)
KF_DS_POOL_ACCESS(DsPriority, g_priorityPool)
#undef KF_DS_POOL_ACCESS

// The slot is emptied before the structure is destroyed, so that marks leading back to it
// during its destruction find nothing to destroy.
bool DsList_Destroy(int32_t index) {
  // Deleting the list may reach Ds_DestroyNested, which takes the same mutex again on this thread.
  DsMutexScope lock;
  auto* list = static_cast<CDS_List*>(Lookup(g_listPool, index));
  if (!list) return false;
  Vacate(&g_listPool, index);
  DeleteList(list);
  return true;
}

bool DsMap_Destroy(int32_t index) {
  DsMutexScope lock;
  auto* map = static_cast<CDS_Map*>(Lookup(g_mapPool, index));
  if (!map) return false;
  Vacate(&g_mapPool, index);
  DeleteMap(map);
  return true;
}

bool DsGrid_Destroy(int32_t index) { return DestroyPlain<CDS_Grid>(&g_gridPool, index); }
bool DsQueue_Destroy(int32_t index) { return DestroyPlain<CDS_Queue>(&g_queuePool, index); }
bool DsStack_Destroy(int32_t index) { return DestroyPlain<CDS_Stack>(&g_stackPool, index); }
bool DsPriority_Destroy(int32_t index) { return DestroyPlain<CDS_Priority>(&g_priorityPool, index); }

void DsAll_SetDestroyedHook(void (*hook)()) { g_destroyedHook = hook; }

void DsAll_Destroy() {
  DsMutexScope lock;
  // Destroying one entry may empty other slots through its marks; their turn then finds null and
  // returns false. Lengths stay the same meanwhile, so the loops still cover each pool.
  for (int32_t i = 0; i < g_mapPool.m_length; ++i) DsMap_Destroy(i);
  for (int32_t i = 0; i < g_listPool.m_length; ++i) DsList_Destroy(i);
  for (int32_t i = 0; i < g_stackPool.m_length; ++i) DsStack_Destroy(i);
  for (int32_t i = 0; i < g_queuePool.m_length; ++i) DsQueue_Destroy(i);
  for (int32_t i = 0; i < g_gridPool.m_length; ++i) DsGrid_Destroy(i);
  for (int32_t i = 0; i < g_priorityPool.m_length; ++i) DsPriority_Destroy(i);
  if (g_destroyedHook) g_destroyedHook();
}

// ---------------------------------------------------------------- nested destruction

// A structure being cleared or destroyed carries a non-zero stamp until it is done; marks
// that lead back to it are skipped, so cycles end and nothing is destroyed twice.
void Ds_DestroyNested(const RValue* item) {
  // An unmarked number owns nothing, even when it happens to equal a slot index in use.
  const uint32_t marks = item->m_kind & kDsMarkBits;
  if (!marks) return;
  DsMutexScope lock;
  const int32_t index = MarkedIndex(item);
  if (marks & DsMapMarkBit) {
    auto* map = static_cast<CDS_Map*>(Lookup(g_mapPool, index));
    // A map being cleared is still in its slot, so the lookup alone cannot stop a mark that leads
    // back to it; the stamp does.
    if (map && map->m_destroyStamp == 0) {
      DsMapDestroyStamp = ++DsDestroyCounter;
      map->m_destroyStamp = DsMapDestroyStamp;
      Vacate(&g_mapPool, index);
      DeleteMap(map);
    }
  } else if (marks & DsListMarkBit) {
    auto* list = static_cast<CDS_List*>(Lookup(g_listPool, index));
    if (list && list->m_destroyStamp == 0) {
      DsListDestroyStamp = ++DsDestroyCounter;
      list->m_destroyStamp = DsListDestroyStamp;
      Vacate(&g_listPool, index);
      DeleteList(list);
    }
  }
}

// ---------------------------------------------------------------- direct entry points

namespace {
bool GridCheck(int32_t grid, int32_t x, int32_t y, bool write, CDS_Grid** out) {
  CDS_Grid* g = DsGrid_Get(grid);
  if (!DsChecksOn) {
    *out = g && g->Cell(x, y) ? g : nullptr;
    return *out != nullptr;
  }
  if (!g) {
    ReportRuntimeError("Data structure with index does not exist.");
    return false;
  }
  // Unsigned comparison: negative coordinates fail too.
  if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(g->Width()) ||
      static_cast<uint32_t>(y) >= static_cast<uint32_t>(g->Height()) || !g->HasCells()) {
    // Bad coordinates only print a line, where a missing grid raises a runtime error. In a 2 by 2
    // grid, x = -1 becomes 4294967295 and fails the test above.
    DsConsole_Print(write ? "Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n"
                          : "Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n",
                    grid, x, y, g->Width(), g->Height());
    return false;
  }
  *out = g;
  return true;
}
}  // namespace

void DsGrid_GetChecked(RValue* result, int32_t grid, int32_t x, int32_t y) {
  // The result becomes undefined first, so a failed check leaves it that way. It must hold a valid
  // value on entry, because that value is released here.
  RValue_Destroy(result);
  RValue_SetUndefined(result);
  CDS_Grid* g = nullptr;
  if (!GridCheck(grid, x, y, false, &g)) return;
  RValue_CopyConstruct(result, g->Cell(x, y));
}

void DsGrid_SetChecked(int32_t grid, int32_t x, int32_t y, const RValue* value) {
  CDS_Grid* g = nullptr;
  if (!GridCheck(grid, x, y, true, &g)) return;
  DsGrid_CellOp(g->m_pProxy, DS_GRID_SET, g->Cell(x, y), value);
}

bool DsMap_AddDirect(int32_t map, const RValue* key, const RValue* value) {
  DsMutexScope lock;
  auto* m = static_cast<CDS_Map*>(Lookup(g_mapPool, map));
  if (!m) {
    ReportRuntimeError("Data structure with index %d, does not exist", map);
    return false;
  }
  return m->Add(key, value);
}

// ---------------------------------------------------------------- extension services

int32_t DsService_ListCreate() { return DsList_Create(); }

void DsService_ListAddInt64(int32_t list, int64_t value) {
  const int32_t i = ServiceIndex(list, kDsRefList, g_listPool);
  if (i < 0) return;
  RValue v;
  // Filled in field by field to keep all 64 bits; going through a real would round large values
  // beyond 2 to the 53rd.
  v.m_i64 = value;
  v.m_flags = 0;
  v.m_kind = VALUE_INT64;
  DsList_Get(i)->Add(&v);
}

void DsService_ListAddMap(int32_t list, int32_t map) {
  const int32_t i = ServiceIndex(list, kDsRefList, g_listPool);
  if (i < 0) return;
  // Adding and marking share one lock, so no other holder of the mutex can act between them. The
  // map index is stored as a real, which MarkedIndex later turns back into a slot index.
  DsMutexScope lock;
  CDS_List* l = DsList_Get(i);
  RValue v;
  RValue_SetReal(&v, static_cast<double>(map));
  l->Add(&v);
  l->Mark(l->Size() - 1, DsMapMarkBit);
}

void DsService_ListClear(int32_t list) {
  const int32_t i = ServiceIndex(list, kDsRefList, g_listPool);
  if (i < 0) return;
  DsMutexScope lock;
  DsList_Get(i)->Clear();
}

void DsService_MapAddList(int32_t map, const char* key, int32_t list) {
  const int32_t m = ServiceIndex(map, kDsRefMap, g_mapPool);
  if (m < 0) return;
  DsMutexScope lock;
  if (ServiceIndex(list, kDsRefList, g_listPool) < 0) return;
  CDS_Map* target = DsMap_Get(m);
  RValueHolder k;
  RValue_SetString(k.Get(), key ? key : "");
  // Leaves before adding: a refused insertion followed by MarkValue would put the list mark on the
  // older value, so an existing 7 would come to own list 7.
  if (target->Exists(k.Get())) return;
  RValue v;
  RValue_SetReal(&v, static_cast<double>(list));
  target->Add(k.Get(), &v);
  target->MarkValue(k.Get(), DsListMarkBit);
}

void DsService_MapClear(int32_t map) {
  const int32_t m = ServiceIndex(map, kDsRefMap, g_mapPool);
  if (m < 0) return;
  DsMutexScope lock;
  DsMap_Get(m)->Clear();
}

// Goes straight to DsMap_Destroy, so an unknown index is ignored without the report that
// DsService_MapClear gives.
void DsService_MapDestroy(int32_t map) {
  DsMutexScope lock;
  DsMap_Destroy(map);
}
