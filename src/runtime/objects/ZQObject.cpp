// Managed objects: value slots from the bucket and the slot pool, the per-kind object pools,
// members by id, and the object kinds besides the plain one.
//
// Sections, in order:
//   state                the slot bucket, the pools, member ids, the getter's results, prototypes
//   slot pool
//   object pools
//   names and services   member ids and names, method calls, the runtime's hooks
//   base                 ZQObjectBase: the member map, member shapes, member sites, lookups by name
//   named setters
//   values               a freed object's values, released on the collector's thread or listed
//   marking
//   freeing
//   allocation
//   arrays
//   object container
//   property objects
//   shared prototypes
//   native classes
//   weak references
//   method values
#include "runtime/objects/ZQObject.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "os/Mutex.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/memory/PoolSplice.h"
#include "runtime/values/RefTypes.h"
#include "runtime/RuntimeHooks.h"

// ---------------------------------------------------------------- state

namespace {

// The standalone bucket of value slots: 1 MB pages, 65535 slots each (the first 16
// bytes link the pages). Slots never go back to it; they stay in the slot pool.
constexpr size_t kSlotPageBytes = 1048576;
constexpr int kSlotsPerPage = static_cast<int>(kSlotPageBytes / sizeof(RValue)) - 1;

struct SlotBucket {
  Mutex* m_lock = nullptr;
  void* m_pages = nullptr;
  RValue* m_free = nullptr;
  int64_t m_freeCount = 0;
  int64_t m_inUse = 0;
};
SlotBucket g_slotBucket;

// Up to this many slots are taken from the bucket under one lock, so that a struct's members
// cost one lock for many slots.
constexpr int kSlotTake = 64;

// A new page cleared, its slots linked in address order from the first after the page link,
// the last one's link null. Made ahead by the memory manager's page reserve when it can.
void SlotBucket_PreparePage(void* memory) {
  std::memset(memory, 0, kSlotPageBytes);
  auto* page = static_cast<RValue*>(memory);
  for (int i = 1; i < kSlotsPerPage; ++i) page[i].m_ptr = &page[i + 1];
}

// Takes up to kSlotTake slots, linked in the bucket's order (the last one's link null);
// answers the first and how many.
RValue* SlotBucket_Take(int64_t* taken) {
  MutexLock lock(g_slotBucket.m_lock);
  if (!g_slotBucket.m_free) {
    auto* page = static_cast<RValue*>(MemoryManager_AllocPoolPage(kSlotPageBytes, SlotBucket_PreparePage));
    if (!page) throw std::bad_alloc();
    page[0].m_ptr = g_slotBucket.m_pages;
    g_slotBucket.m_pages = page;
    page[kSlotsPerPage].m_ptr = g_slotBucket.m_free;
    g_slotBucket.m_free = &page[1];
    g_slotBucket.m_freeCount += kSlotsPerPage;
  }
  RValue* first = g_slotBucket.m_free;
  RValue* last = first;
  int64_t count = 1;
  while (count < kSlotTake && last->m_ptr) {
    last = static_cast<RValue*>(last->m_ptr);
    ++count;
  }
  g_slotBucket.m_free = static_cast<RValue*>(last->m_ptr);
  last->m_ptr = nullptr;
  g_slotBucket.m_freeCount -= count;
  g_slotBucket.m_inUse += count;
  *taken = count;
  return first;
}

// The global slot pool (main thread only).
RValue* g_slotPool = nullptr;
int64_t g_pooledSlots = 0;

// Per-kind object pools (main thread only).
ZQObjectBase* g_pools[kObjectKindCount] = {};
int g_poolCounts[kObjectKindCount] = {};

// Member ids until the variable-name table takes over.
MemberIdResolver g_resolver = nullptr;
std::unordered_map<std::string, int>* g_localIds = nullptr;
int g_disposeIdCache = -2;     // "@@Dispose@@"
MethodCaller g_methodCaller = nullptr;
MemberNameResolver g_nameResolver = nullptr;
bool g_gameRunning = false;
bool (*g_callableQuery)(int64_t) = nullptr;

int LocalMemberId(const char* name, bool create) {
  if (!g_localIds) g_localIds = new std::unordered_map<std::string, int>();
  auto it = g_localIds->find(name);
  if (it != g_localIds->end()) return it->second;
  if (!create) return -1;
  int id = 100000 + static_cast<int>(g_localIds->size());
  g_localIds->emplace(name, id);
  return id;
}

int DisposeId() {
  if (g_disposeIdCache == -2 || g_disposeIdCache == -1) g_disposeIdCache = ZQObject_MemberId("@@Dispose@@", false);
  return g_disposeIdCache;
}

// Values that a property getter yields for a member read; the per-frame text arena
// of the conversions takes this role once it exists.
constexpr int kGetterResults = 64;
RValue g_getterResults[kGetterResults];
int g_getterNext = 0;
bool g_getterInit = false;

RValue* NextGetterResult() {
  if (!g_getterInit) {
    for (RValue& v : g_getterResults) RValue_SetUndefined(&v);
    g_getterInit = true;
  }
  RValue* r = &g_getterResults[g_getterNext];
  g_getterNext = (g_getterNext + 1) % kGetterResults;
  RValue_Destroy(r);
  RValue_SetUndefined(r);
  return r;
}

void NotePropertyAddress(const void* p) {
  const uint32_t bit = ZQObject_PropertyAddressBit(p);
  g_propertyAddresses[bit >> 6] |= uint64_t{1} << (bit & 63);
}

bool IsPropertyObjectValue(const RValue* v) {
  return v->m_kind == VALUE_OBJECT && v->m_pObj && ZQObject_MayBePropertyAddress(v->m_pObj) &&
         v->m_pObj->m_kind == OBJECT_KIND_PROPERTY;
}

// Calls a property object's getter for a plain member read (no index).
RValue* ReadThroughProperty(ZQObjectBase* property, ZQObjectBase* self) {
  RValue* result = NextGetterResult();
  if (!property->m_pSlots) return result;
  auto getter = reinterpret_cast<ScriptFunction>(property->m_pSlots[1].m_ptr);
  if (!getter) {
    Runtime_ReportError("Unable to get property");
    return result;
  }
  auto* owner = static_cast<ZQObjectBase*>(property->m_pSlots[0].m_ptr);
  PropertyObject_Call(getter, owner ? owner : self, 0x80000000LL, nullptr, result);
  return result;
}

ZQObjectBase* g_standardObjectPrototype = nullptr;
ZQObjectBase* g_methodPrototype = nullptr;
ZQObjectBase* g_plainStructPrototype = nullptr;
bool g_bucketLockMade = false;

}  // namespace

// ---------------------------------------------------------------- slot pool

RValue* SlotPool_Alloc() {
  RValue* slot = g_slotPool;
  if (slot) {
    g_slotPool = static_cast<RValue*>(slot->m_ptr);
    --g_pooledSlots;
  } else {
    // The rest of a take joins the empty pool in the bucket's order, handed out as one slot at
    // a time would leave it.
    int64_t taken = 0;
    slot = SlotBucket_Take(&taken);
    g_slotPool = static_cast<RValue*>(slot->m_ptr);
    g_pooledSlots += taken - 1;
  }
  return slot;
}

void SlotPool_Free(RValue* slot, SlotBatch* batch) {
  if (batch) {
    slot->m_ptr = batch->m_first;
    if (!batch->m_first) batch->m_last = slot;
    batch->m_first = slot;
    ++batch->m_count;
    return;
  }
  slot->m_ptr = g_slotPool;
  g_slotPool = slot;
  ++g_pooledSlots;
}

void SlotPool_SpliceBatch(SlotBatch* batch) {
  if (!batch->m_first) return;
  batch->m_last->m_ptr = g_slotPool;
  g_slotPool = batch->m_first;
  g_pooledSlots += batch->m_count;
  batch->m_first = batch->m_last = nullptr;
  batch->m_count = 0;
}

void SlotPool_Order() {
  if (!g_slotPool) return;
  std::vector<RValue*> pages;
  {
    MutexLock lock(g_slotBucket.m_lock);
    for (auto* pg = static_cast<RValue*>(g_slotBucket.m_pages); pg; pg = static_cast<RValue*>(pg[0].m_ptr)) pages.push_back(pg);
  }
  std::sort(pages.begin(), pages.end());
  // One bit a slot of every page (slot 0 of a page links the pages); a slot from no page keeps
  // its place at the pool's end.
  constexpr size_t kBits = kSlotsPerPage + 1;
  std::vector<uint64_t> pooled((pages.size() * kBits + 63) / 64);
  RValue* stray = nullptr;
  for (RValue* slot = g_slotPool; slot;) {
    RValue* next = static_cast<RValue*>(slot->m_ptr);
    auto at = std::upper_bound(pages.begin(), pages.end(), slot);
    if (at == pages.begin() || slot >= *(at - 1) + kBits) {
      slot->m_ptr = stray;
      stray = slot;
    } else {
      const size_t bit = size_t(at - pages.begin() - 1) * kBits + size_t(slot - *(at - 1));
      pooled[bit / 64] |= uint64_t{1} << (bit % 64);
    }
    slot = next;
  }
  RValue* list = stray;
  for (size_t w = pooled.size(); w-- > 0;)
    for (uint64_t bits = pooled[w]; bits; bits &= ~(uint64_t{1} << (63 - __builtin_clzll(bits)))) {
      const size_t bit = w * 64 + size_t(63 - __builtin_clzll(bits));
      RValue* slot = pages[bit / kBits] + bit % kBits;
      slot->m_ptr = list;
      list = slot;
    }
  g_slotPool = list;
}

int64_t GC_GetPooledSlotBytes() {
  MutexLock lock(g_slotBucket.m_lock);
  return (g_slotBucket.m_freeCount + g_pooledSlots) * static_cast<int64_t>(sizeof(RValue));
}

// ---------------------------------------------------------------- object pools

void ObjectPool_Push(ZQObjectBase* object) {
  int k = object->m_kind;
  object->m_pNext = g_pools[k];
  object->m_pPrev = nullptr;
  if (g_pools[k]) g_pools[k]->m_pPrev = object;
  g_pools[k] = object;
  ++g_poolCounts[k];
}

void ObjectPool_SpliceList(int kind, ZQObjectBase* first, ZQObjectBase* last) {
  if (!first || !last) return;
  int n = 0;
  for (ZQObjectBase* o = first; o; o = o->m_pNext) {
    ++n;
    if (o == last) break;
  }
  ObjectPool_SpliceCounted(kind, first, last, n);
}

void ObjectPool_SpliceCounted(int kind, ZQObjectBase* first, ZQObjectBase* last, int count) {
  if (!first || !last) return;
  last->m_pNext = g_pools[kind];
  if (g_pools[kind]) g_pools[kind]->m_pPrev = last;
  first->m_pPrev = nullptr;
  g_pools[kind] = first;
  g_poolCounts[kind] += count;
}

int ObjectPool_Count(int kind) { return kind >= 0 && kind < kObjectKindCount ? g_poolCounts[kind] : 0; }

static ZQObjectBase* ObjectPool_Pop(int kind) {
  ZQObjectBase* o = g_pools[kind];
  if (!o) return nullptr;
  g_pools[kind] = o->m_pNext;
  if (g_pools[kind]) g_pools[kind]->m_pPrev = nullptr;
  --g_poolCounts[kind];
  o->m_pNext = o->m_pPrev = nullptr;
  return o;
}

void ObjectPools_Order() {
  std::vector<ZQObjectBase*> objects;
  for (int k = 0; k < kObjectKindCount; ++k) {
    objects.clear();
    for (ZQObjectBase* o = g_pools[k]; o; o = o->m_pNext) objects.push_back(o);
    if (objects.size() < 2) continue;
    std::sort(objects.begin(), objects.end());
    ZQObjectBase* prev = nullptr;
    for (ZQObjectBase* o : objects) {
      o->m_pPrev = prev;
      if (prev) prev->m_pNext = o;
      prev = o;
    }
    prev->m_pNext = nullptr;
    g_pools[k] = objects.front();
  }
}

void ObjectPools_FreeAll() {
  for (int k = 0; k < kObjectKindCount; ++k)
    while (ZQObjectBase* o = ObjectPool_Pop(k)) delete o;
}

void ObjectPools_FreeSome(bool (*expired)(void* user), void* user) {
  int n = 0;
  for (int k = 0; k < kObjectKindCount; ++k) {
    while (ZQObjectBase* o = ObjectPool_Pop(k)) {
      delete o;
      if (++n % 8 == 0 && expired(user)) return;
    }
  }
}

// ---------------------------------------------------------------- names and services

void ZQObject_SetMemberIdResolver(MemberIdResolver resolver) {
  g_resolver = resolver;
  g_disposeIdCache = -2;
}

int ZQObject_MemberId(const char* name, bool create) {
  if (!name) return -1;
  return g_resolver ? g_resolver(name, create) : LocalMemberId(name, create);
}

void ZQObject_SetMemberNameResolver(MemberNameResolver resolver) { g_nameResolver = resolver; }

const char* ZQObject_MemberName(int id) {
  if (g_nameResolver) return g_nameResolver(id);
  if (!g_localIds) return nullptr;
  for (const auto& [name, local] : *g_localIds)
    if (local == id) return name.c_str();
  return nullptr;
}

void ZQObject_SetMethodCaller(MethodCaller caller) { g_methodCaller = caller; }
void ZQObject_CallMethod(ZQObjectBase* self, const RValue* method) {
  if (g_methodCaller) g_methodCaller(self, method);
}
void ZQObject_SetGameRunning(bool running) { g_gameRunning = running; }
bool ZQObject_DisposeHooksPossible() { return g_gameRunning && DisposeId() >= 0; }
void ZQObject_SetCallableIndexQuery(bool (*query)(int64_t index)) { g_callableQuery = query; }

// ---------------------------------------------------------------- base

CInstanceBase::~CInstanceBase() = default;

ZQObjectBase::ZQObjectBase(int slotCount, uint32_t defaultSlotKind)
    : m_slotCount(static_cast<uint32_t>(slotCount < 0 ? 0 : slotCount)), m_defaultSlotKind(defaultSlotKind) {
  if (!g_bucketLockMade) {
    Mutex_Create(&g_slotBucket.m_lock, "BucketMutex");
    g_bucketLockMade = true;
  }
}

ZQObjectBase::~ZQObjectBase() {
  ReleaseValues(nullptr);
  MemFree(m_pWeakRefs);
  m_pWeakRefs = nullptr;
  m_weakRefCount = 0;
}

void ZQObjectBase::RegisterWithCollector() {
  m_tableIndex = GC_ObjectTable_Add(this);
  m_generation = GC_GetNewObjectGeneration();
  m_creationEpoch = g_GCMark.m_epoch;
  m_flags = kObjExtensible;
  GCGeneration_NoteIndex(m_generation, m_tableIndex);
}

uint64_t g_propertyAddresses[64];

namespace {
// A shape: the one before it, the member it added last (at index count - 1), and the shapes
// after it by the member they add. An object whose block is full goes on in shapes marked
// full (its members past the block in pooled slots): only the first m_inBlock lie in the block.
struct MemberShape {
  uint32_t m_parent;
  int32_t m_id;  // kFullMark: the step into the full shapes, which adds no member
  uint32_t m_count;
  uint32_t m_inBlock;
  bool m_full;
  uint32_t m_lastChild;  // the child found last, tried before the others
  CHashMap<int32_t, uint32_t>* m_pChildren;
  // At depth 1: the block an object starting with this member and made without a count asks
  // for, learnt from those that filled theirs.
  int32_t m_extent;
};
constexpr int32_t kFullMark = -2;
// Past this many shapes, objects that would need a new one keep to their maps.
constexpr uint32_t kShapesMost = 1u << 16;
// A block holds at most this many values (a larger object keeps to its map past them).
constexpr int32_t kBlockMost = 61;
// An instance's first block: what 256 bytes hold.
constexpr int32_t kInstanceBlockLeast = 14;
std::vector<MemberShape>& Shapes() {
  static auto* shapes = new std::vector<MemberShape>{{0, -1, 0, 0, false, 0, nullptr, 0}, {0, -1, 0, 0, false, 0, nullptr, 0}};
  return *shapes;
}

// The shape after `shape` with `id` added, made on first use; the dictionary past kShapesMost.
uint32_t ShapeChild(uint32_t shape, int id) {
  std::vector<MemberShape>& shapes = Shapes();
  if (const uint32_t last = shapes[shape].m_lastChild; last && shapes[last].m_id == id) return last;
  if (CHashMap<int32_t, uint32_t>* children = shapes[shape].m_pChildren)
    if (uint32_t* found = children->FindValue(id)) return shapes[shape].m_lastChild = *found;
  if (shapes.size() >= kShapesMost) return kShapeDictionary;
  const auto child = static_cast<uint32_t>(shapes.size());
  const MemberShape& parent = shapes[shape];
  const bool full = parent.m_full || id == kFullMark;
  const uint32_t count = parent.m_count + (id == kFullMark ? 0 : 1);
  shapes.push_back({shape, id, count, full ? parent.m_inBlock : count, full, 0, nullptr, 0});
  if (!shapes[shape].m_pChildren) shapes[shape].m_pChildren = new CHashMap<int32_t, uint32_t>(4);
  shapes[shape].m_pChildren->Insert(id, child);
  return shapes[shape].m_lastChild = child;
}

// The map's block: the map, then as many values as the block's size holds.
struct MemberStore {
  CMemberMap m_map;
};
static_assert(sizeof(MemberStore) == kMemberStoreHeader && kMemberStoreHeader % alignof(RValue) == 0);

int32_t BlockCapacity(const ZQObjectBase* o) {
  const size_t bytes = MemSize(o->m_pMembers);
  return static_cast<int32_t>(std::min<size_t>((bytes - kMemberStoreHeader) / sizeof(RValue), kBlockMost));
}

// Whether a slot lies in the object's block (not in the slot pool).
bool InBlock(const ZQObjectBase* o, const RValue* slot) {
  const RValue* block = o->MemberBlock();
  return slot >= block && slot < block + BlockCapacity(o);
}

// The bytes of a store for about `values` values: within the memory manager's classes the
// smallest class that holds them when it leaves at most kStoreSlack bytes unused, else the
// largest class they fill (the members past it take pooled slots, so a struct takes about what
// its map and pooled slots took); past the classes the bytes asked.
constexpr size_t kStoreSlack = 32;
size_t StoreBytes(int32_t values) {
  const size_t need = kMemberStoreHeader + sizeof(RValue) * static_cast<size_t>(values);
  if (need > 512) return need;
  size_t fits = 48;
  for (size_t bytes : {48, 64, 128, 192, 256, 512}) {
    if (bytes >= need) return bytes - need <= kStoreSlack ? bytes : fits;
    fits = bytes;
  }
  return fits;
}
}  // namespace

void ZQObjectBase::CreateMemberMap(int32_t members, int32_t blockMembers) {
  if (!m_pMembers) {
    const size_t bytes = StoreBytes(std::clamp(blockMembers < 0 ? members : blockMembers, 1, kBlockMost));
    void* mem = MemAlloc(bytes, __FILE__, __LINE__, false);
    auto* store = new (mem) MemberStore{CMemberMap(CMemberMap::SizeHolding(members, 8))};
    m_pMembers = &store->m_map;
    m_pMemberTable = m_pMembers->Table();
    m_memberMask = m_pMembers->Mask();
  }
}

namespace {
// The slot for a new member `id`: the next value of the block while the object keeps a shape,
// else one from the pool (and the object keeps to its map from then on).
RValue* NewMemberSlot(ZQObjectBase* o, int id) {
  const uint32_t shape = o->m_shape & ~kShapePastBlock;
  if (shape != kShapeDictionary) {
    std::vector<MemberShape>& shapes = Shapes();
    const uint32_t count = shapes[shape].m_count;
    if (!shapes[shape].m_full && count < static_cast<uint32_t>(BlockCapacity(o))) {
      o->m_shape = ShapeChild(shape, id);
      if (o->m_shape != kShapeDictionary) return o->MemberBlock() + count;
    } else {
      uint32_t from = shape;
      if (!shapes[shape].m_full) {
        // Just full: the objects that start as this one did ask for twice as much from now on.
        uint32_t first = shape;
        while (shapes[first].m_parent != kShapeEmpty) first = shapes[first].m_parent;
        shapes[first].m_extent = std::min(std::max(shapes[first].m_extent, static_cast<int32_t>(count) * 2), kBlockMost);
        from = ShapeChild(shape, kFullMark);
      }
      o->m_shape = from != kShapeDictionary ? ShapeChild(from, id) : kShapeDictionary;
    }
  }
  if (o->m_shape != kShapeDictionary) o->m_shape |= kShapePastBlock;
  return SlotPool_Alloc();
}
// The map's probe, inlined into every lookup below: every member read and write runs it.
[[gnu::always_inline]] inline RValue* OwnSlot(const ZQObjectBase* o, int id) {
  CMemberMap::Element* e = CMemberMap::FindIn(o->m_pMemberTable, o->m_memberMask, id);
  return e ? e->value : nullptr;
}

// A member's first write: out of line, so that the lookups that find it need no stack frame.
[[gnu::noinline]] RValue* AddSlot(ZQObjectBase* o, int id) {
  if (!o->m_pMembers) {
    const uint32_t first = o->m_shape == kShapeEmpty ? ShapeChild(kShapeEmpty, id) : kShapeDictionary;
    // An instance's variables are many and its kind's other instances add them alike.
    const int32_t least = o->m_kind == OBJECT_KIND_INSTANCE ? kInstanceBlockLeast : 0;
    o->CreateMemberMap(0, std::max(least, first != kShapeDictionary ? Shapes()[first].m_extent : 0));
  }
  RValue* slot = NewMemberSlot(o, id);
  slot->m_bits = 0;
  slot->m_flags = 0;
  slot->m_kind = o->m_defaultSlotKind;
  // A map that cannot grow adds nothing; the object keeps to it.
  if (!o->m_pMembers->Insert(id, slot)) o->m_shape = kShapeDictionary;
  o->m_pMemberTable = o->m_pMembers->Table();  // the insert may have grown the table
  o->m_memberMask = o->m_pMembers->Mask();
  return slot;
}
}  // namespace

namespace {
// Where (shape, member) pairs were last found in blocks, or that the shape lacks the member (a
// shape's members are all its objects have), for the lookups that come without a site's
// memory: member id (32 bits), shape (16) and the value's byte offset in the block or
// kAbsentPair (16) in one word, so that a reader on another thread sees a whole entry or
// another. A zero word is empty (no shape is 0 there). The pair's key is the word without its
// offset: one multiply picks the entry, one xor both compares and yields the offset.
std::atomic<uint64_t> g_shapeSlots[4096];
constexpr uint64_t kAbsentPair = 0xFFFF;
inline uint64_t ShapeSlotKey(uint32_t shape, int id) { return uint64_t{static_cast<uint32_t>(id)} << 32 | uint64_t{shape} << 16; }
inline std::atomic<uint64_t>& ShapeSlotEntry(uint64_t key) { return g_shapeSlots[(key * 0x9E3779B97F4A7C15ull) >> 52]; }
int32_t ShapedIndex(const ZQObjectBase* o, const RValue* slot);

// Notes a slot the map gave that may lie in the block, or none, for the next lookup of the
// pair. Out of line (a tail call), so that the lookups around it need no stack frame.
[[gnu::noinline]] RValue* NoteShapedSlot(const ZQObjectBase* o, int id, RValue* slot) {
  const uint32_t shape = o->m_shape;
  if (shape <= 0xFFFF) {
    const int32_t index = slot ? ShapedIndex(o, slot) : -1;
    if (index >= 0 || !slot) {
      const uint64_t key = ShapeSlotKey(shape, id);
      const uint64_t offset = slot ? static_cast<uint32_t>(index) * sizeof(RValue) : kAbsentPair;
      ShapeSlotEntry(key).store(key | offset, std::memory_order_relaxed);
    }
  }
  return slot;
}

// The pair's word as noted last: the value's byte offset in the block, kAbsentPair, or above
// for a pair not noted lately (shape > kShapeEmpty).
[[gnu::always_inline]] inline uint64_t ShapedOffset(uint32_t shape, int id) {
  const uint64_t key = ShapeSlotKey(shape, id);
  return ShapeSlotEntry(key).load(std::memory_order_relaxed) ^ key;
}

// Whether a slot the map gave may lie in the block: within its most values from its start (a
// pooled slot, or none, never does).
[[gnu::always_inline]] inline bool MayLieInBlock(const RValue* block, const RValue* slot) {
  return reinterpret_cast<uintptr_t>(slot) - reinterpret_cast<uintptr_t>(block) < sizeof(RValue) * kBlockMost;
}

// OwnSlot through the pairs noted last: a hit reads the block, or answers none, without probing
// the map. A slot the probe finds outside the block (a pooled one) is noted nowhere and costs no
// more than the probe; an object without a shape or with members past its block probes at once.
// Every path ends in `answer`, or in `noted` for a slot (or none) to note first, so that a
// lookup built on it ends each in a tail call.
template <auto answer, auto noted, typename Object>
[[gnu::always_inline]] inline RValue* ShapedLookup(Object* o, int id) {
  const uint32_t shape = o->m_shape;
  if (shape <= kShapeEmpty || shape >= kShapePastBlock) [[unlikely]] return answer(o, id, OwnSlot(o, id));
  const uint64_t offset = ShapedOffset(shape, id);
  if (offset < kAbsentPair) return answer(o, id, reinterpret_cast<RValue*>(reinterpret_cast<char*>(o->MemberBlock()) + offset));
  if (offset == kAbsentPair) return answer(o, id, nullptr);
  const RValue* block = o->MemberBlock();
  RValue* slot = OwnSlot(o, id);
  if (!slot || MayLieInBlock(block, slot)) [[unlikely]] return noted(o, id, slot);
  return answer(o, id, slot);
}
[[gnu::always_inline]] inline RValue* SlotAnswer(const ZQObjectBase*, int, RValue* slot) { return slot; }
[[gnu::always_inline]] inline RValue* OwnSlotShaped(const ZQObjectBase* o, int id) { return ShapedLookup<SlotAnswer, NoteShapedSlot>(o, id); }
}  // namespace

[[gnu::flatten]] RValue* ZQObjectBase::FindSlot(int id) const { return OwnSlotShaped(this, id); }

[[gnu::flatten]] RValue* ZQObjectBase::GetSlotById(int id) {
  if (RValue* slot = OwnSlotShaped(this, id)) return slot;
  return AddSlot(this, id);
}

RValue* ZQObjectBase::GetOrCreateSlotRef(int id) { return GetSlotById(id); }

bool ZQObjectBase::RemoveMember(int id) {
  RValue* slot = id >= 0 ? OwnSlot(this, id) : nullptr;
  if (!slot) return false;
  m_pMembers->Remove(id);
  m_shape = kShapeDictionary;
  RValue_Destroy(slot);
  RValue_SetUndefined(slot);
  if (!InBlock(this, slot)) SlotPool_Free(slot, nullptr);
  return true;
}

namespace {
// Where a slot lies in a shaped object's block, when it holds one of the shape's members; -1
// otherwise.
int32_t ShapedIndex(const ZQObjectBase* o, const RValue* slot) {
  const uint32_t shape = o->m_shape;
  if (shape == kShapeDictionary || shape == kShapeEmpty || !slot) return -1;
  const RValue* block = o->MemberBlock();
  if (slot < block || slot >= block + Shapes()[shape & ~kShapePastBlock].m_inBlock) return -1;
  return static_cast<int32_t>(slot - block);
}

// Notes where a name was found: in the object's block, its map (a pooled slot), or (a member the
// object lacks) in its prototype's block. Nothing for an object that keeps to its map or what a
// getter answered.
void MemberSite_Note(const ZQObjectBase* o, int id, const RValue* slot, MemberSiteCache* site) {
  const uint32_t shape = o->m_shape;
  if (shape == kShapeDictionary || shape == kShapeEmpty) return;
  uint32_t inPrototype = MemberSiteCache::kNoShape;
  int32_t index = ShapedIndex(o, slot);
  const CMemberMap::Element* own = index < 0 ? CMemberMap::FindIn(o->m_pMemberTable, o->m_memberMask, id) : nullptr;
  if (own) {
    if (own->value != slot) return;
    index = static_cast<int32_t>(own - o->m_pMemberTable);
    inPrototype = MemberSiteCache::kMapEntry;
  } else if (index < 0) {
    const ZQObjectBase* p = o->m_pPrototype;
    if (!p) return;
    index = ShapedIndex(p, slot);
    if (index < 0) return;
    inPrototype = p->m_shape;
  }
  site->m_shape[1] = site->m_shape[0];
  site->m_index[1] = site->m_index[0];
  site->m_prototypeShape[1] = site->m_prototypeShape[0];
  site->m_shape[0] = shape;
  site->m_index[0] = static_cast<uint32_t>(index);
  site->m_prototypeShape[0] = inPrototype;
}
}  // namespace

RValue* MemberSite_FindSlow(ZQObjectBase* o, int id, MemberSiteCache* site) {
  RValue* found = o->ZQObjectBase::FindMemberInChain(id);
  MemberSite_Note(o, id, found, site);
  return found;
}

RValue* MemberSite_SlotSlow(ZQObjectBase* o, int id, MemberSiteCache* site) {
  RValue* slot = o->ZQObjectBase::GetSlotById(id);
  MemberSite_Note(o, id, slot, site);
  return slot;
}

namespace {
// A member's first write for a chain lookup that found none: out of line, a tail call.
[[gnu::noinline]] RValue* NewOwnSlot(ZQObjectBase* o, int id) { return o->GetSlotById(id); }
[[gnu::noinline]] RValue* ReadThroughPropertyOf(ZQObjectBase* o, RValue* found) { return ReadThroughProperty(found->m_pObj, o); }

// All but an own plain member: the prototypes, a new slot, a property object's getter. Kept
// out of line, so that an own member is found without loading the prototype link, which lies
// on another cache line of the object; its only calls are tail calls, so the prototype walk
// probes without a frame.
[[gnu::noinline]] RValue* FindMemberSlow(ZQObjectBase* o, int id, RValue* found) {
  for (const ZQObjectBase* p = found ? nullptr : o->m_pPrototype; p && !found; p = p->m_pPrototype) found = OwnSlot(p, id);
  if (!found) return NewOwnSlot(o, id);
  if (IsPropertyObjectValue(found)) [[unlikely]] return ReadThroughPropertyOf(o, found);
  return found;
}

// What a chain lookup answers for the own slot found (null for none).
[[gnu::always_inline]] inline RValue* ChainAnswer(ZQObjectBase* o, int id, RValue* found) {
  if (found && !IsPropertyObjectValue(found)) [[likely]] return found;
  return FindMemberSlow(o, id, found);
}

// The same once the slot is noted: out of line, so that the lookup itself needs no frame.
[[gnu::noinline]] RValue* ChainAnswerNoted(ZQObjectBase* o, int id, RValue* found) {
  return ChainAnswer(o, id, NoteShapedSlot(o, id, found));
}
}  // namespace

[[gnu::flatten]] RValue* ZQObjectBase::FindMemberInChain(int id) { return ShapedLookup<ChainAnswer, ChainAnswerNoted>(this, id); }

bool ZQObjectBase::HasMember(const char* name) const {
  RValue* slot = FindSlot(ZQObject_MemberId(name, false));
  return slot && slot->m_kind != VALUE_UNSET;
}

RValue* ZQObjectBase::GetOrCreateSlotByName(const char* name) {
  int id = ZQObject_MemberId(name, true);
  return id < 0 ? nullptr : GetSlotById(id);
}

RValue* ZQObjectBase::FindSlotByName(const char* name) const {
  int id = ZQObject_MemberId(name, false);
  return id < 0 ? nullptr : FindSlot(id);
}

// No kind overrides the slot lookup: called directly, without loading the object's table.
[[gnu::flatten]] RValue* ZQObjectBase_CallGetOrCreateSlotRef(ZQObjectBase* object, int id) { return object->ZQObjectBase::GetSlotById(id); }

// ---------------------------------------------------------------- named setters

namespace {
RValue* NamedSlotForStore(ZQObjectBase* o, const char* name) {
  if (!o->IsExtensible()) return nullptr;
  int id = ZQObject_MemberId(name, true);
  if (id < 0) return nullptr;
  RValue* slot = o->GetSlotById(id);
  if (RValue_IsRefKind(slot->m_kind)) RValue_FreeRefPre(slot);
  return slot;
}
}  // namespace

void ZQObjectBase::AddString(const char* name, const char* text, uint32_t flags) {
  if (RValue* s = NamedSlotForStore(this, name)) {
    RValue_ConstructString(s, text);
    s->m_flags = flags;
  }
}

void ZQObjectBase::AddValue(const char* name, const RValue* value, uint32_t flags) {
  if (RValue* s = NamedSlotForStore(this, name)) {
    GCOwnerScope owner(this);
    RValue_CopyConstruct(s, value);
    s->m_flags = flags;
  }
}

void ZQObjectBase::AddInt(const char* name, int32_t value, uint32_t flags) { AddReal(name, value, flags); }

void ZQObjectBase::AddReal(const char* name, double value, uint32_t flags) {
  if (RValue* s = NamedSlotForStore(this, name)) {
    s->m_real = value;
    s->m_kind = VALUE_REAL;
    s->m_flags = flags;
  }
}

void ZQObjectBase::AddObject(const char* name, ZQObjectBase* object, uint32_t flags) {
  if (RValue* s = NamedSlotForStore(this, name)) {
    s->m_pObj = object;
    s->m_kind = VALUE_OBJECT;
    s->m_flags = flags;
    GC_WriteBarrier(this, object);
  }
}

void ZQObjectBase::AddPointer(const char* name, void* pointer, uint32_t flags) {
  if (RValue* s = NamedSlotForStore(this, name)) {
    s->m_ptr = pointer;
    s->m_kind = VALUE_PTR;
    s->m_flags = flags;
  }
}

void ZQObjectBase::AddInt64(const char* name, int64_t value, uint32_t flags) {
  if (RValue* s = NamedSlotForStore(this, name)) {
    s->m_i64 = value;
    s->m_kind = VALUE_INT64;
    s->m_flags = flags;
  }
}

void ZQObjectBase::AddBool(const char* name, bool value, uint32_t flags) {
  if (RValue* s = NamedSlotForStore(this, name)) {
    s->m_real = value ? 1.0 : 0.0;
    s->m_kind = VALUE_BOOL;
    s->m_flags = flags;
  }
}

void ZQObjectBase::SetClassName(ZQObjectBase* object, const char* name) {
  if (!object || (object->m_flags & kObjClassNamed)) return;
  object->m_className = name;
  object->m_flags |= kObjClassNamed;
}

void ZQObjectBase::SetPrototype(ZQObjectBase* object, ZQObjectBase* prototype) {
  if (!object) return;
  object->m_pPrototype = prototype;
  GC_WriteBarrier(object, prototype);
}

void ZQObjectBase::LinkInheritance(ZQObjectBase* object, ZQObjectBase* child, ZQObjectBase* parent) {
  SetPrototype(object, child);
  SetPrototype(child, parent);
}

// ---------------------------------------------------------------- values

// What the collector thread leaves to the main thread's release list: arrays while they are
// counted (the frame counts them too, without atomics), and the native objects pointers own,
// which die on the main thread. String counts are atomic: the thread releases strings itself.
static bool ReleasedOnMainThread(const RValue* v) {
  uint32_t k = v->m_kind & kKindMask;
  return (k == VALUE_ARRAY && g_fCopyOnWrite) || (k == VALUE_PTR && (v->m_flags & kRVOwned));
}

// Releases a value on the collector thread when it holds nothing the main thread keeps.
static void ReleaseOnThread(RValue* v) {
  // An uncounted array's record is the frame's alone: nothing of it to release here.
  if ((v->m_kind & kKindMask) == VALUE_STRING) RValue_FreeRefPre(v);
}

// One value of a freed object: handed to the release list (true), or released here and left
// undefined.
static bool ReleaseValue(GCReleaseList* list, RValue* v, bool returnToPool) {
  if (list && ReleasedOnMainThread(v)) {
    GCReleaseList_AddSlot(list, v, returnToPool);
    return true;
  }
  uint32_t k = v->m_kind & kKindMask;
  if (list) ReleaseOnThread(v);
  else if (RValue_IsRefKind(k) || k == VALUE_PTR) RValue_FreeRefPre(v);
  RValue_SetUndefined(v);
  return false;
}

void ZQObjectBase::ReleaseValues(GCReleaseList* list) {
  if (m_pSlots) {
    // Values handed to the release list keep their block until they are released.
    bool handed = false;
    for (uint32_t i = 0; i < m_slotCapacity; ++i)
      if (ReleaseValue(list, &m_pSlots[i], false)) handed = true;
    if (handed)
      GCReleaseList_FreeLater(list, m_pSlots);
    else
      MemFree(m_pSlots);
    m_pSlots = nullptr;
    m_slotCapacity = 0;
    m_slotCount = 0;
  }
  if (m_pMembers) {
    SlotBatch* batch = list ? GCReleaseList_Batch(list) : nullptr;
    CMemberMap::Element* entries = m_pMembers->Elements();
    // Block values handed to the release list keep their block until they are released.
    bool handed = false;
    const RValue* block = MemberBlock();
    const RValue* blockEnd = block + BlockCapacity(this);
    for (int i = 0, n = m_pMembers->Size(); i < n; ++i) {
      if (!entries[i].hash) continue;
      RValue* slot = entries[i].value;
      if (slot >= block && slot < blockEnd) {
        if (ReleaseValue(list, slot, false)) handed = true;
      } else if (!ReleaseValue(list, slot, true)) {
        SlotPool_Free(slot, batch);
      }
    }
    auto* store = reinterpret_cast<MemberStore*>(m_pMembers);
    store->~MemberStore();
    if (handed)
      GCReleaseList_FreeLater(list, store);
    else
      MemFree(store);
    m_pMembers = nullptr;
    m_memberMask = 0;
    m_pMemberTable = CMemberMap::EmptyTable();
  }
  m_shape = kShapeEmpty;
  m_pPrototype = nullptr;
}

// ---------------------------------------------------------------- marking

bool ZQObjectBase::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  if (!g_GCMark.m_force && m_generation > g_GCMark.m_generationLimit) return false;
  g_GCMark.m_force = false;
  if (m_markEpoch >= g_GCMark.m_epoch) return false;
  m_markEpoch = g_GCMark.m_epoch;
  ++g_GCMark.m_markedCount;
  m_flags &= ~kObjDisposed;
  if (m_tableIndex >= 0 && m_tableIndex < bitmapBits) bitmap[m_tableIndex >> 5] |= 1u << (m_tableIndex & 31);
  if (m_pPrototype) GC_MarkStackPush(m_pPrototype, false);
  if (m_pSlots)
    for (uint32_t i = 0; i < m_slotCapacity; ++i) RValue_MarkForGC(&m_pSlots[i], this);
  if (MembersAllInBlock()) {
    // The map's table holds only these values' addresses; reading it cost a struct's marking
    // one or two more cache lines.
    const RValue* block = MemberBlock();
    for (int32_t i = 0, n = m_pMembers->Count(); i < n; ++i) RValue_MarkForGC(&block[i], this);
  } else {
    // The cached table: an object without members has the one-slot empty table.
    for (uint32_t i = 0; i <= m_memberMask; ++i)
      if (m_pMemberTable[i].hash) RValue_MarkForGC(m_pMemberTable[i].value, this);
  }
  if (m_pWeakRefs)
    for (uint32_t i = 0; i < m_weakRefCount; ++i) GC_MarkStackPush(m_pWeakRefs[i], false);
  return true;
}

bool ZQObjectBase::MarkSelf(uint32_t* bitmap, int bitmapBits) {
  if (m_markEpoch >= g_GCMark.m_epoch) return false;
  m_markEpoch = g_GCMark.m_epoch;
  if (m_tableIndex >= 0 && m_tableIndex < bitmapBits) bitmap[m_tableIndex >> 5] |= 1u << (m_tableIndex & 31);
  return true;
}

void ZQObjectBase::MarkChildren(uint32_t* bitmap, int bitmapBits) {
  auto markValue = [&](const RValue* v) {
    uint32_t k = v->m_kind & kKindMask;
    if ((k == VALUE_OBJECT || k == VALUE_ACCESSOR) && v->m_pObj) v->m_pObj->MarkSelf(bitmap, bitmapBits);
  };
  if (m_pPrototype) m_pPrototype->MarkSelf(bitmap, bitmapBits);
  if (m_pSlots)
    for (uint32_t i = 0; i < m_slotCapacity; ++i) markValue(&m_pSlots[i]);
  for (uint32_t i = 0; i <= m_memberMask; ++i)
    if (m_pMemberTable[i].hash) markValue(m_pMemberTable[i].value);
}

// ---------------------------------------------------------------- freeing

void ZQObjectBase::PreFree() {
  if (m_pWeakRefs) GC_ForgetWeakTarget(this);
  for (uint32_t i = 0; i < m_weakRefCount; ++i)
    if (m_pWeakRefs[i]) m_pWeakRefs[i]->m_pTarget = nullptr;
  MemFree(m_pWeakRefs);
  m_pWeakRefs = nullptr;
  m_weakRefCount = 0;
}

// Kinds without a pool of their own are deleted here rather than leaked.
void ZQObjectBase::Free() {
  PreFree();
  ReleaseValues(nullptr);
  if (!IsPooledKind()) delete this;
}

void ZQObjectBase::ThreadFree(GCReleaseList* list) {
  ReleaseValues(list);
  if (!IsPooledKind()) delete this;
}

RValue* ZQObjectBase::GetDisposeHook() {
  if (!g_gameRunning) return nullptr;
  int id = DisposeId();
  if (id < 0) return nullptr;
  RValue* slot = FindSlot(id);
  return slot && slot->m_kind == VALUE_OBJECT ? slot : nullptr;
}

void ZQObjectBase::AddWeakRef(CWeakRef* ref) {
  auto* grown = static_cast<CWeakRef**>(
      MemRealloc(m_pWeakRefs, sizeof(CWeakRef*) * (m_weakRefCount + 1), __FILE__, __LINE__));
  if (!grown) return;
  m_pWeakRefs = grown;
  m_pWeakRefs[m_weakRefCount++] = ref;
  GC_NoteWeakTarget(this);
  GC_WriteBarrier(this, ref);
}

// ---------------------------------------------------------------- allocation

ZQObjectBase* ZQObjectBase_Alloc(int slotCount, uint32_t defaultSlotKind, int objectKind, bool allocSlots) {
  if (objectKind < 0 || objectKind >= kObjectKindCount) objectKind = OBJECT_KIND_PLAIN;
  if (slotCount < 0) slotCount = 0;
  ZQObjectBase* o = ObjectPool_Pop(objectKind);
  if (o) {
    if (o->m_slotCapacity < static_cast<uint32_t>(slotCount)) {
      if (allocSlots && o->m_pSlots) {
        o->m_pSlots = static_cast<RValue*>(
            MemRealloc(o->m_pSlots, sizeof(RValue) * static_cast<size_t>(slotCount), __FILE__, __LINE__));
      }
      o->m_slotCapacity = static_cast<uint32_t>(slotCount);
    }
    o->m_slotCount = static_cast<uint32_t>(slotCount);
    o->m_defaultSlotKind = defaultSlotKind;
    o->m_kind = objectKind;
    o->m_pNext = o->m_pPrev = o->m_pPrototype = nullptr;
    // A reused object starts like a new one: no hooks or name left from its last life.
    o->m_className = nullptr;
    o->m_getOwnProperty = nullptr;
    o->m_deleteProperty = nullptr;
    o->m_defineOwnProperty = nullptr;
    if (defaultSlotKind != VALUE_UNDEFINED && o->m_pSlots)
      for (uint32_t i = 0; i < o->m_slotCapacity; ++i) o->m_pSlots[i].m_kind = defaultSlotKind;
  } else {
    o = new ZQObjectBase(slotCount, defaultSlotKind);
    o->m_kind = objectKind;
  }
  if (allocSlots && slotCount > 0 && !o->m_pSlots) {
    o->m_pSlots = static_cast<RValue*>(MemAlloc(sizeof(RValue) * static_cast<size_t>(slotCount), __FILE__, __LINE__, true));
    o->m_slotCapacity = static_cast<uint32_t>(slotCount);
    for (int i = 0; i < slotCount; ++i) o->m_pSlots[i].m_kind = defaultSlotKind;
  }
  o->m_tableIndex = GC_ObjectTable_Add(o);
  o->m_generation = GC_GetNewObjectGeneration();
  o->m_creationEpoch = g_GCMark.m_epoch;
  o->m_flags = kObjExtensible;
  GCGeneration_NoteIndex(o->m_generation, o->m_tableIndex);
  if (objectKind == OBJECT_KIND_PROPERTY) NotePropertyAddress(o);
  return o;
}

// ---------------------------------------------------------------- arrays

GCArrayThing::GCArrayThing() : ZQObjectBase(0, VALUE_UNSET) {
  m_kind = OBJECT_KIND_ARRAY;
  m_pArray = &m_record;
  m_pArray->m_pCollector = this;
  RegisterWithCollector();
}

GCArrayThing::~GCArrayThing() {
  if (m_pArray) {
    RefArray_NoteChange(m_pArray);  // its address may be another array's next
    ReleaseElements();
    m_pArray = nullptr;
  }
}

void GCArrayThing::ReleaseElements() {
  if (!m_pArray) return;
  RefArray_NoteChange(m_pArray);
  for (int32_t i = 0; i < m_pArray->m_length; ++i) {
    RValue* v = &m_pArray->m_pElements[i];
    uint32_t k = v->m_kind & kKindMask;
    if (RValue_IsRefKind(k) || k == VALUE_PTR) RValue_FreeRefPre(v);
  }
  MemFree(m_pArray->m_pElements);
  m_pArray->m_pElements = nullptr;
  m_pArray->m_length = 0;
}

bool GCArrayThing::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
  if (m_pArray)
    for (int32_t i = 0; i < m_pArray->m_length; ++i) RValue_MarkForGC(&m_pArray->m_pElements[i], this);
  return true;
}

void GCArrayThing::Free() {
  ReleaseValues(nullptr);
  delete this;
}

void GCArrayThing::ThreadFree(GCReleaseList* list) {
  ReleaseValues(list);
  if (m_pArray) {
    for (int32_t i = 0; i < m_pArray->m_length; ++i) {
      RValue* v = &m_pArray->m_pElements[i];
      if (ReleasedOnMainThread(v)) GCReleaseList_AddSlot(list, v, false);
      else ReleaseOnThread(v);
    }
    RefArray_NoteChange(m_pArray);
    m_pArray->m_length = 0;  // the element block lives until the main thread has released them
  }
  GCReleaseList_DeleteLater(list, this);
}

RefArray* RefArray_Create() {
  auto* thing = new GCArrayThing();
  thing->m_pArray->m_refCount = g_fCopyOnWrite ? 1 : 0;
  return thing->m_pArray;
}

void RefArray_FreeFresh(RefArray* a) {
  // Its elements let go of the arrays they hold: the fresh ones, held by nothing else, go too
  // (after their holder, their elements emptied first so that it does not release them again).
  std::vector<RefArray*> pending;
  for (;;) {
    for (int32_t i = 0; i < a->m_length; ++i) {
      RValue* e = &a->m_pElements[i];
      RefArray* child = RValue_CountedArray(e);
      if (child && RefArray_LastHolderLetGo(child)) {
        RValue_SetUndefined(e);
        pending.push_back(child);
      }
    }
    // Its thing carries the collector's view: GC_FreeObject forgets it in the queues and the
    // remembered tables should any still name it.
    GC_FreeObject(a->m_pCollector);
    if (pending.empty()) return;
    a = pending.back();
    pending.pop_back();
  }
}

bool g_fCopyOnWrite = false;
std::atomic<uint64_t> g_WatchedArrayChanges{0};

// ---------------------------------------------------------------- object container

GCObjectContainer::GCObjectContainer() : ZQObjectBase(0, VALUE_UNSET) {
  m_kind = OBJECT_KIND_CONTAINER;
  m_pSet = new CObjectSet(8);
  RegisterWithCollector();
}

GCObjectContainer::~GCObjectContainer() {
  delete m_pSet;
  m_pSet = nullptr;
}

bool GCObjectContainer::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
  CObjectSet::Element* entries = m_pSet->Elements();
  for (int i = 0, n = m_pSet->Size(); i < n; ++i)
    if (entries[i].hash) GC_MarkStackPush(entries[i].key, false);
  return true;
}

void GCObjectContainer::Free() {
  ReleaseValues(nullptr);
  delete this;
}

// Deleted on the thread's next pass, once the main thread has forgotten its address.
void GCObjectContainer::ThreadFree(GCReleaseList* list) {
  ReleaseValues(list);
  GCReleaseList_DeleteLater(list, this);
}

// ---------------------------------------------------------------- property objects

ZQObjectBase* CreatePropertyObject(ZQObjectBase* owner, ScriptFunction getter, ScriptFunction setter) {
  ZQObjectBase* p = ZQObjectBase_Alloc(3, VALUE_UNSET, OBJECT_KIND_PROPERTY, true);
  void* parts[3] = {owner, reinterpret_cast<void*>(getter), reinterpret_cast<void*>(setter)};
  for (int i = 0; i < 3; ++i) {
    p->m_pSlots[i].m_ptr = parts[i];
    p->m_pSlots[i].m_flags = 0;
    p->m_pSlots[i].m_kind = VALUE_PTR;
  }
  p->m_className = "Property";
  p->m_pPrototype = nullptr;
  GC_WriteBarrier(p, ZQObject_StandardObjectPrototype());
  p->m_getOwnProperty = JS_DefaultGetOwnProperty;
  p->m_deleteProperty = JS_DeleteProperty;
  p->m_defineOwnProperty = JS_DefineOwnProperty;
  p->m_flags |= kObjExtensible;
  return p;
}

void PropertyObject_Call(ScriptFunction accessor, ZQObjectBase* owner, int64_t index, const RValue* value,
                         RValue* result) {
  RValue arg;
  arg.m_i64 = index;
  arg.m_flags = 0;
  arg.m_kind = VALUE_INT64;
  RValue* args[2] = {value ? const_cast<RValue*>(value) : &arg, &arg};
  auto* instance = reinterpret_cast<CInstance*>(owner);
  accessor(instance, instance, result, 1, args);
}

// ---------------------------------------------------------------- shared prototypes

ZQObjectBase* ZQObject_StandardObjectPrototype() {
  if (!g_standardObjectPrototype) {
    ZQObjectBase* p = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PROTOTYPE, false);
    p->m_className = "Object";
    p->m_getOwnProperty = JS_DefaultGetOwnProperty;
    p->m_deleteProperty = JS_DeleteProperty;
    p->m_defineOwnProperty = JS_DefineOwnProperty;
    g_standardObjectPrototype = p;
    GC_AddRoot(p);
  }
  return g_standardObjectPrototype;
}

ZQObjectBase* ZQObject_MethodPrototype() {
  if (!g_methodPrototype) {
    ZQObjectBase* p = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PROTOTYPE, false);
    p->m_className = "[[Method]]";
    p->m_getOwnProperty = JS_DefaultGetOwnProperty;
    g_methodPrototype = p;
    GC_AddRoot(p);
  }
  return g_methodPrototype;
}

ZQObjectBase** ZQObject_PlainStructPrototypeVariable() { return &g_plainStructPrototype; }

namespace {
// Every native class's prototype variable, so that a heap reset leaves none dangling.
std::vector<ZQObjectBase**>& NativePrototypeVariables() {
  static std::vector<ZQObjectBase**> variables;
  return variables;
}
}  // namespace

void ZQObject_ForgetSharedPrototypes() {
  for (ZQObjectBase** v : NativePrototypeVariables()) *v = nullptr;
  NativePrototypeVariables().clear();
  g_standardObjectPrototype = nullptr;
  g_methodPrototype = nullptr;
  g_plainStructPrototype = nullptr;
}

// ---------------------------------------------------------------- native classes

void ZQObjectBase::SetupNativeClass(ZQObjectBase** prototypeVariable, const char* className,
                                    const char* prototypeClassName, const NativeClassMethod* methods,
                                    int methodCount) {
  m_flags |= kObjExtensible;
  m_getOwnProperty = JS_DefaultGetOwnProperty;
  m_deleteProperty = JS_DeleteProperty;
  m_defineOwnProperty = JS_DefineOwnProperty;
  m_className = className;
  if (!*prototypeVariable) {
    ZQObjectBase* proto = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PROTOTYPE, false);
    SetPrototype(proto, ZQObject_StandardObjectPrototype());
    proto->m_className = prototypeClassName;
    proto->m_getOwnProperty = JS_DefaultGetOwnProperty;
    for (int i = 0; i < methodCount; ++i) {
      ZQObjectBase* property = CreatePropertyObject(nullptr, methods[i].m_getter, methods[i].m_setter);
      int id = ZQObject_MemberId(methods[i].m_name, true);
      if (id < 0) continue;
      RValue* slot = proto->GetSlotById(id);
      slot->m_pObj = property;
      slot->m_kind = VALUE_OBJECT;
      GC_WriteBarrier(proto, property);
    }
    GC_AddRoot(proto);
    *prototypeVariable = proto;
    NativePrototypeVariables().push_back(prototypeVariable);
  }
  SetPrototype(this, *prototypeVariable);
}

// ---------------------------------------------------------------- weak references

CWeakRef::CWeakRef() : ZQObjectBase(0, VALUE_UNSET) {
  m_kind = OBJECT_KIND_WEAKREF;
  RegisterWithCollector();
  m_className = "WeakRef";
  m_getOwnProperty = JS_DefaultGetOwnProperty;
  m_deleteProperty = JS_DeleteProperty;
  m_defineOwnProperty = JS_DefineOwnProperty;
  AddObject("ref", CreatePropertyObject(this, WeakRef_GetRefProperty, nullptr), kRVEnumerable);
}

void CWeakRef::SetTarget(ZQObjectBase* object) {
  ZQObjectBase* old = m_pTarget;
  if (old && old != object) {
    for (uint32_t i = 0; i < old->m_weakRefCount; ++i) {
      if (old->m_pWeakRefs[i] == this) {
        old->m_pWeakRefs[i] = old->m_pWeakRefs[old->m_weakRefCount - 1];
        --old->m_weakRefCount;
        break;
      }
    }
  }
  m_pTarget = object;
}

void CWeakRef::PreFree() {
  ZQObjectBase::PreFree();
  SetTarget(nullptr);
}

void CWeakRef::Free() {
  PreFree();
  ReleaseValues(nullptr);
  delete this;
}

void CWeakRef::ThreadFree(GCReleaseList* list) {
  ReleaseValues(list);
  delete this;
}

// ---------------------------------------------------------------- method values

CScriptRef::CScriptRef() : ZQObjectBase(0, VALUE_UNSET) {
  m_kind = OBJECT_KIND_SCRIPTREF;
  RValue_SetUnset(&m_callee);
  RValue_SetUnset(&m_boundSelf);
  RegisterWithCollector();
  SetPrototype(this, ZQObject_MethodPrototype());
}

bool CScriptRef::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
  RValue_MarkForGC(&m_callee, this);
  RValue_MarkForGC(&m_boundSelf, this);
  if (m_pConstructPrototype) GC_MarkStackPush(m_pConstructPrototype, false);
  return true;
}

CScriptRef::~CScriptRef() { ReleaseOwnValues(); }

CScriptRef* ScriptRef_CopyBoundTo(const CScriptRef* method, ZQObjectBase* self) {
  auto* copy = new CScriptRef();
  copy->m_pScript = method->m_pScript;
  copy->m_pNativeEntry = method->m_pNativeEntry;
  copy->m_pFunction = method->m_pFunction;
  RValue_Copy(&copy->m_callee, &method->m_callee);
  copy->m_pConstructPrototype = method->m_pConstructPrototype;
  copy->m_pHasInstance = method->m_pHasInstance;
  copy->m_pConstruct = method->m_pConstruct;
  copy->m_name = method->m_name;
  copy->m_flags = method->m_flags;
  ZQObjectBase::SetPrototype(copy, method->m_pPrototype);
  copy->m_boundSelf.m_pObj = self;
  copy->m_boundSelf.m_flags = 0;
  copy->m_boundSelf.m_kind = VALUE_OBJECT;
  GC_WriteBarrier(copy, self);
  return copy;
}

void CScriptRef::ReleaseOwnValues() {
  RValue_Destroy(&m_callee);
  RValue_SetUnset(&m_callee);
  RValue_Destroy(&m_boundSelf);
  RValue_SetUnset(&m_boundSelf);
}

void CScriptRef::Free() {
  PreFree();
  ReleaseValues(nullptr);
  ReleaseOwnValues();
  delete this;
}

// Deleted on the thread's next pass, once the main thread has forgotten its address and
// released what the callee and the bound self hand to it.
void CScriptRef::ThreadFree(GCReleaseList* list) {
  ReleaseValues(list);
  ReleaseValue(list, &m_callee, false);
  ReleaseValue(list, &m_boundSelf, false);
  GCReleaseList_DeleteLater(list, this);
}

bool RValue_IsScriptFunction(const RValue* value) {
  uint32_t k = RValue_GetKind(value);
  if (value->m_kind == VALUE_OBJECT) return value->m_pObj && value->m_pObj->m_kind == OBJECT_KIND_SCRIPTREF;
  int64_t index;
  switch (k) {
    case VALUE_REAL:
    case VALUE_BOOL:
      index = static_cast<int64_t>(value->m_real);
      break;
    case VALUE_INT32:
      index = value->m_i32;
      break;
    case VALUE_INT64:
      index = value->m_i64;
      break;
    case VALUE_REF:
      if (static_cast<uint32_t>(value->m_i64 >> 32) != kRefScript) return false;
      index = static_cast<int32_t>(value->m_i64 & 0xFFFFFFFF);
      break;
    default:
      return false;
  }
  return index >= 0 && g_callableQuery && g_callableQuery(index);
}
