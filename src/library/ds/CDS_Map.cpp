/*
 * Stores key and value pairs in a chained hash table and, once the chains get long, adds a second
 * open-addressed index over the same nodes to keep lookups short. The table owns the order of
 * iteration; the index only speeds up finding and can be dropped or rebuilt at any time. Entries
 * are linked and unlinked through one pair of functions that keeps the table, the index and the
 * change record in step. Each change takes a new stamp from a counter shared by all maps, and the
 * hashes of the latest single-key changes are kept beside it.
 */
#include "library/ds/CDS_Map.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <utility>

#include "library/ds/DS_GCProxy.h"
#include "library/ds/DS_Registry.h"
#include "runtime/values/Compare.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/containers/Hash.h"
#include "script/RuntimeError.h"

namespace {

// Reflected CRC-32, initial value 0xFFFFFFFF, no final inversion.
uint32_t Crc32Bytes(const void* data, size_t length) { return Hash_Crc32(data, length); }

// Hashes the bits of the number, so only identical bits hash alike: 0.0 and -0.0 are different
// keys.
uint32_t Crc32Real(double d) { return Crc32Bytes(&d, sizeof d); }

// Buckets: the count asked for, at least 1; the mask keeps every bucket index in range.
int32_t BucketsFor(int32_t buckets) {
  if (buckets < 1) return 1;
  return buckets > (1 << 24) ? (1 << 24) : buckets;
}

// The kind is masked first, so marks in the kind word do not matter.
bool IllegalKeyKind(const RValue* key) {
  const uint32_t k = key->m_kind & kKindMask;
  return k > 15 || k == VALUE_VEC3 || k == VALUE_VEC4 || k == VALUE_VEC44 || k == VALUE_ACCESSOR || k == VALUE_NULL ||
         k == VALUE_ITERATOR;
}

bool KeysEqual(const RValue* a, const RValue* b) { return CompareValues(a, b, DsPrecision, false) == 0; }

const RValue* KeyOf(const HashNode* n) { return &static_cast<const DsMapEntry*>(n->m_pData)->m_key; }

// The index's slots: a power of two at least twice the entries; it grows past three quarters.
constexpr uint32_t kIndexMinSlots = 64;
// With 513 entries at least 1026 slots are wanted, which gives 2048; anything up to 32 entries
// gets the minimum of 64.
uint32_t IndexSlotsFor(int32_t count) {
  uint32_t slots = kIndexMinSlots;
  while (slots < 0x80000000u && slots < static_cast<uint32_t>(count) * 2u) slots <<= 1;
  return slots;
}
// Widened to 64 bits so that neither product can overflow. With 2048 slots the limit is 1536
// entries, and the next one doubles the index.
bool IndexFull(int32_t count, uint32_t slots) { return static_cast<uint64_t>(count) * 4 > uint64_t{slots} * 3; }

}  // namespace

// The entry must already be out of the table and the index, since both reach it through its node.
void DsMapEntry_Destroy(DsMapEntry* entry) {
  if (!entry) return;
  RValue_Destroy(&entry->m_key);
  RValue_Destroy(&entry->m_value);
  MemFree(entry);
}

CDS_Map::CDS_Map() : CDS_Map(256) {}
CDS_Map::CDS_Map(int32_t buckets) : m_table(BucketsFor(buckets)) { NoteChange(); }

namespace {
// Initialised at compile time, so it is ready even for a map constructed during another file's
// static initialisation.
std::atomic<uint64_t> g_mapChanges{0};
}  // namespace

// Relaxed order is enough: the counter only has to hand out distinct numbers, and orders no other
// memory. The first stamp is 1.
void CDS_Map::Restamp() { m_changeStamp = g_mapChanges.fetch_add(1, std::memory_order_relaxed) + 1; }

void CDS_Map::NoteChange() {
  // Forgets the kept hashes, because a change to the whole map cannot be described key by key.
  m_keyChanges = 0;
  Restamp();
}

void CDS_Map::NoteKeyChange(uint32_t hash) {
  // The kept changes form a ring that overwrites the oldest. Each one pairs the key's hash with
  // the stamp the map had before that change, so the entry must be written before Restamp replaces
  // the stamp.
  const uint32_t at = m_keyChanges++ % kKeptChanges;
  m_keptHash[at] = hash;
  m_keptBefore[at] = m_changeStamp;
  Restamp();
}

CDS_Map::~CDS_Map() {
  Clear();
  DsProxy_Detach(&m_pProxy);
}

// Chains of two nodes on average cost no more than a probe of the index.
int32_t CDS_Map::IndexThreshold() const {
  const int32_t buckets = m_table.BucketCount();
  // A table of 256 buckets gets its index with the 513th entry; very small tables wait for the
  // 17th.
  return buckets < 8 ? 16 : buckets * 2;
}

void CDS_Map::DropIndex() {
  MemFree(m_pIndex);
  m_pIndex = nullptr;
  m_indexMask = 0;
  m_indexShift = 32;
}

// Stamps the nodes afresh in iteration order, which within a bucket is chain order.
void CDS_Map::BuildIndex(uint32_t capacity) {
  DropIndex();
  // An empty slot is one with a null node, so the probes rely on this storage starting out zeroed.
  m_pIndex = static_cast<IndexSlot*>(KF_ALLOC(sizeof(IndexSlot) * capacity));
  m_indexMask = capacity - 1;
  m_indexShift = 32;
  // Leaves 32 minus the base-2 logarithm of the capacity: 26 for 64 slots, 21 for 2048.
  for (uint32_t c = capacity; c > 1; c >>= 1) --m_indexShift;
  uint32_t order = 0;
  for (HashNode* n = m_table.First(); n; n = m_table.Next(n)) IndexPut(n, order++);
  m_nextOrder = order;
}

// Robin Hood insertion: of two entries that want a slot, the one further from its home gets it and
// the other moves on. An entry carried 3 slots that meets one only 1 slot from home takes its
// place, and the search goes on with the displaced entry at distance 1. The loop ends only at an
// empty slot, which the three-quarter limit guarantees.
void CDS_Map::IndexPut(HashNode* node, uint32_t order) {
  IndexSlot carried{node->m_hash, order, node};
  uint32_t distance = 0;
  for (uint32_t i = IndexHome(carried.m_hash);; i = (i + 1) & m_indexMask, ++distance) {
    IndexSlot& slot = m_pIndex[i];
    if (!slot.m_pNode) {
      slot = carried;
      return;
    }
    const uint32_t theirs = (i - IndexHome(slot.m_hash)) & m_indexMask;
    if (theirs < distance) {
      std::swap(carried, slot);
      distance = theirs;
    }
  }
}

// Shifts the run after the slot back by one, so that no probe stops early.
void CDS_Map::IndexRemove(const HashNode* node) {
  uint32_t i = IndexHome(node->m_hash);
  for (; m_pIndex[i].m_pNode != node; i = (i + 1) & m_indexMask)
    if (!m_pIndex[i].m_pNode) return;
  for (;;) {
    const uint32_t j = (i + 1) & m_indexMask;
    const IndexSlot& next = m_pIndex[j];
    // An entry already in its home slot must not move to an earlier one, where a probe from its
    // home would miss it; it ends the run just as an empty slot does.
    if (!next.m_pNode || ((j - IndexHome(next.m_hash)) & m_indexMask) == 0) break;
    m_pIndex[i] = next;
    i = j;
  }
  m_pIndex[i].m_pNode = nullptr;
}

void CDS_Map::Link(uint32_t hash, DsMapEntry* entry) {
  // Every way of linking an entry passes here, so the change is recorded once for all of them.
  NoteKeyChange(hash);
  HashNode* n = m_table.Insert(hash, entry);
  const int32_t count = m_table.Count();
  if (!m_pIndex) {
    // The node is in the table by now, so a rebuild picks it up and it needs no separate IndexPut.
    // That holds for the two rebuilds below as well.
    if (count > IndexThreshold()) BuildIndex(IndexSlotsFor(count));
  } else if (IndexFull(count, m_indexMask + 1)) {
    BuildIndex((m_indexMask + 1) * 2);
  } else if (m_nextOrder == UINT32_MAX) {
    // The order numbers are used up: a rebuild at the same size starts them again from 0 and keeps
    // the relative order within each chain.
    BuildIndex(m_indexMask + 1);
  } else {
    // A later node gets a higher number, so among equal keys the earlier one keeps winning the
    // lookup.
    IndexPut(n, m_nextOrder++);
  }
}

void CDS_Map::UnlinkNode(HashNode* node) {
  NoteKeyChange(node->m_hash);
  // The index finds its slot by the node's hash and address, so this comes before the table lets
  // go of the node.
  if (m_pIndex) IndexRemove(node);
  m_table.Unlink(node);
  // The index goes only at half the size that creates it, so adding and deleting around the
  // threshold does not rebuild it each time.
  if (m_pIndex && m_table.Count() < IndexThreshold() / 2) DropIndex();
}

void CDS_Map::ClearTable() {
  NoteChange();
  // The index points at the nodes, so it must be gone before they are.
  DropIndex();
  m_table.Clear(Hash::kClearMapEntry);
  m_nextOrder = 0;
}

// Keys that are to match must hash alike, because a lookup compares hashes before values. Numeric
// kinds without a case of their own are therefore converted to a real first, so int32 3 finds real
// 3.0.
uint32_t CDS_Map::KeyHash(const RValue* key) {
  switch (key->m_kind & kKindMask) {
    case VALUE_REAL:
      return Crc32Real(key->m_real);
    case VALUE_STRING: {
      const char* text = key->m_pString ? key->m_pString->m_text : nullptr;
      // A missing text hashes like an empty one, since the CRC of no bytes is its initial value.
      return text ? Crc32Bytes(text, std::strlen(text)) : 0xFFFFFFFFu;
    }
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR:
      // Hashes the reference, not the content: two separate arrays with the same elements are
      // different keys.
      return Crc32Bytes(&key->m_bits, sizeof key->m_bits);
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
      return 0;
    default: {
      RValue plain = *key;
      plain.m_kind &= kKindMask;
      return Crc32Real(RValueToReal(&plain));
    }
  }
}

// The first node in chain order whose hash is the key's and whose key equals it, as the bucket
// walk finds it: among the index's candidates, the lowest stamp.
HashNode* CDS_Map::FindNode(const RValue* key, uint32_t hash) const {
  if (m_pIndex) {
    HashNode* best = nullptr;
    uint32_t bestOrder = 0;
    for (uint32_t i = IndexHome(hash), distance = 0;; i = (i + 1) & m_indexMask, ++distance) {
      const IndexSlot& slot = m_pIndex[i];
      // An entry with this hash would have displaced one that sits closer to its home than the
      // probe has come, so such a slot ends the search just as an empty one does. A match does not
      // end it, as an equal key with a lower number may still follow.
      if (!slot.m_pNode || ((i - IndexHome(slot.m_hash)) & m_indexMask) < distance) return best;
      if (slot.m_hash == hash && (!best || slot.m_order < bestOrder) && KeysEqual(KeyOf(slot.m_pNode), key)) {
        best = slot.m_pNode;
        bestOrder = slot.m_order;
      }
    }
  }
  // Both tests count: reals that differ by less than DsPrecision usually have different hashes and
  // so remain separate keys.
  for (HashNode* n = m_table.BucketOf(hash)->m_pFirst; n; n = n->m_pNext)
    if (n->m_hash == hash && KeysEqual(&static_cast<DsMapEntry*>(n->m_pData)->m_key, key)) return n;
  return nullptr;
}

DsMapEntry* CDS_Map::Find(const RValue* key) const {
  HashNode* n = FindNode(key, KeyHash(key));
  return n ? static_cast<DsMapEntry*>(n->m_pData) : nullptr;
}

// Does not look for an equal key; the callers do that, or accept a second one.
void CDS_Map::Append(const RValue* key, const RValue* value, uint32_t hash) {
  if (DsValue_NeedsProxy(key) || DsValue_NeedsProxy(value)) DsProxy_Ensure(&m_pProxy, DS_KIND_MAP, this);
  auto* e = static_cast<DsMapEntry*>(KF_ALLOC_PLAIN(sizeof(DsMapEntry)));
  // The entry is fresh memory with no old value to release, hence the stores for new slots.
  DsValue_StoreNew(m_pProxy, &e->m_key, key);
  // Marks count only on the value, which is where Clear looks for nested structures.
  e->m_key.m_kind &= ~kDsMarkBits;
  DsValue_StoreNew(m_pProxy, &e->m_value, value);
  Link(hash, e);
}

bool CDS_Map::Add(const RValue* key, const RValue* value) {
  const uint32_t hash = KeyHash(key);
  if (FindNode(key, hash)) return false;
  Append(key, value, hash);
  return true;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* previous) {
  if (IllegalKeyKind(key)) ReportRuntimeError("Illegal key type for ds_map");
  const uint32_t hash = KeyHash(key);
  HashNode* n = FindNode(key, hash);
  if (!n) {
    // For a new key there is no earlier value, and the caller gets the value now being stored.
    if (previous) RValue_Assign(previous, value);
    Append(key, value, hash);
    return;
  }
  auto* e = static_cast<DsMapEntry*>(n->m_pData);
  if (previous) {
    // Copied out before the store below overwrites it, and without its marks.
    RValue plain = e->m_value;
    plain.m_kind &= ~kDsMarkBits;
    RValue_Assign(previous, &plain);
  }
  if (DsValue_NeedsProxy(key) || DsValue_NeedsProxy(value)) DsProxy_Ensure(&m_pProxy, DS_KIND_MAP, this);
  // The new key may be of another kind with the same number (int32 for real): same hash.
  DsValue_Store(m_pProxy, &e->m_key, key);
  e->m_key.m_kind &= ~kDsMarkBits;
  DsValue_Store(m_pProxy, &e->m_value, value);
  NoteKeyChange(hash);
}

// Unlike Set, this keeps the stored key as it is when the key exists. False means that the pair
// was added.
bool CDS_Map::Replace(const RValue* key, const RValue* value) {
  const uint32_t hash = KeyHash(key);
  HashNode* n = FindNode(key, hash);
  if (!n) {
    Append(key, value, hash);
    return false;
  }
  auto* e = static_cast<DsMapEntry*>(n->m_pData);
  if (DsValue_NeedsProxy(value)) DsProxy_Ensure(&m_pProxy, DS_KIND_MAP, this);
  DsValue_Store(m_pProxy, &e->m_value, value);
  NoteKeyChange(hash);
  return true;
}

void CDS_Map::Delete(const RValue* key) {
  HashNode* n = FindNode(key, KeyHash(key));
  if (!n) return;
  // The entry is fetched while the node is still linked, since the node is not to be used after
  // the unlinking.
  auto* e = static_cast<DsMapEntry*>(n->m_pData);
  UnlinkNode(n);
  DsMapEntry_Destroy(e);
}

const RValue* CDS_Map::FindFirst() const {
  HashNode* n = m_table.First();
  return n ? &static_cast<DsMapEntry*>(n->m_pData)->m_key : nullptr;
}

const RValue* CDS_Map::FindLast() const {
  HashNode* n = m_table.Last();
  return n ? &static_cast<DsMapEntry*>(n->m_pData)->m_key : nullptr;
}

// The key's own node, then its neighbour in iteration order (bucket by bucket, each bucket's chain
// in order): equal keys share a bucket, so the first equal one in the chain is the first in
// iteration order. A walk from the first node made a whole iteration quadratic.
const RValue* CDS_Map::FindNext(const RValue* key) const {
  const HashNode* n = FindNode(key, KeyHash(key));
  const HashNode* next = n ? m_table.Next(n) : nullptr;
  return next ? &static_cast<DsMapEntry*>(next->m_pData)->m_key : nullptr;
}

const RValue* CDS_Map::FindPrevious(const RValue* key) const {
  const HashNode* n = FindNode(key, KeyHash(key));
  const HashNode* before = n ? m_table.Previous(n) : nullptr;
  return before ? &static_cast<DsMapEntry*>(before->m_pData)->m_key : nullptr;
}

void CDS_Map::Clear() {
  DsMutexScope lock;
  const uint32_t stamp = m_destroyStamp;
  // A non-zero stamp tells the nested destruction that this map is already being cleared, so a map
  // that contains itself does not recurse without end.
  if (!stamp) m_destroyStamp = ++DsDestroyCounter;
  // Past the last entry the walk stops, without a look through the empty buckets after it.
  int32_t left = m_table.Count();
  for (HashNode* n = m_table.First(); n; n = --left > 0 ? m_table.Next(n) : nullptr) {
    auto* e = static_cast<DsMapEntry*>(n->m_pData);
    Ds_DestroyNested(&e->m_value);
    e->m_value.m_kind &= ~kDsMarkBits;
    RValue_Destroy(&e->m_key);
    RValue_Destroy(&e->m_value);
    // ClearTable still has to dispose of the entries, so they must not show references that have
    // just been released.
    RValue_SetUndefined(&e->m_key);
    RValue_SetUndefined(&e->m_value);
  }
  ClearTable();
  m_destroyStamp = stamp;
  // The proxy stays: a map cleared and filled again on each use (a ray cast's cache) would
  // make, root and drop a collector object every time.
}

void CDS_Map::Assign(const CDS_Map* source) {
  // A null source leaves the map as it is, whereas a list assigned from null is emptied.
  if (!source || source == this) return;
  ClearTable();
  if (!m_pProxy && source->m_pProxy) DsProxy_Ensure(&m_pProxy, DS_KIND_MAP, this);
  for (HashNode* n = source->m_table.First(); n; n = source->m_table.Next(n)) {
    auto* from = static_cast<DsMapEntry*>(n->m_pData);
    auto* e = static_cast<DsMapEntry*>(KF_ALLOC_PLAIN(sizeof(DsMapEntry)));
    DsValue_StoreNew(m_pProxy, &e->m_key, &from->m_key);
    DsValue_StoreNew(m_pProxy, &e->m_value, &from->m_value);
    // Linked in the source's iteration order, so equal keys keep their order among themselves.
    Link(KeyHash(&e->m_key), e);
  }
}

// The text wins when there is one, and the number is used only without it. A null key becomes the
// empty string.
bool CDS_Map::AddString(const char* key, double real, const char* text) {
  RValueHolder k, v;
  RValue_SetString(k.Get(), key ? key : "");
  if (text)
    RValue_SetString(v.Get(), text);
  else
    RValue_SetReal(v.Get(), real);
  return Add(k.Get(), v.Get());
}

bool CDS_Map::MarkValue(const RValue* key, uint32_t markBit) {
  const uint32_t hash = KeyHash(key);
  HashNode* n = FindNode(key, hash);
  if (!n) return false;
  auto* e = static_cast<DsMapEntry*>(n->m_pData);
  e->m_value.m_kind = (e->m_value.m_kind & ~kDsMarkBits) | (markBit & kDsMarkBits);
  // A mark changes what the map owns, so it counts as a change of the key even though the value
  // stays the same.
  NoteKeyChange(hash);
  return true;
}

bool CDS_Map::IsValueMarked(const RValue* key, uint32_t markBit) const {
  const DsMapEntry* e = Find(key);
  return e && (e->m_value.m_kind & markBit & kDsMarkBits) != 0;
}

void CDS_Map::MarkValues() const {
  for (HashNode* n = m_table.First(); n; n = m_table.Next(n)) {
    auto* e = static_cast<DsMapEntry*>(n->m_pData);
    RValue_MarkForGC(&e->m_key, m_pProxy);
    RValue_MarkForGC(&e->m_value, m_pProxy);
  }
}

namespace {
bool AddByIndex(int32_t map, const char* key, const RValue* value) {
  // Held from the lookup to the end of the addition, so the map found by index is still the one
  // being filled.
  DsMutexScope lock;
  CDS_Map* m = DsMap_Get(map);
  if (!m || !key) return false;
  RValueHolder k;
  RValue_SetString(k.Get(), key);
  m->Add(k.Get(), value);
  // True says that the map and the key were there; a key already present keeps its old value.
  return true;
}
}  // namespace

bool DsMap_AddRealByIndex(int32_t map, const char* key, double value) {
  RValue v;
  RValue_SetReal(&v, value);
  return AddByIndex(map, key, &v);
}

bool DsMap_AddBoolByIndex(int32_t map, const char* key, bool value) {
  RValue v;
  RValue_SetReal(&v, value ? 1.0 : 0.0);
  // The number stays in the real field, and only the kind says that it is a boolean.
  v.m_kind = VALUE_BOOL;
  return AddByIndex(map, key, &v);
}

// Takes count groups of three: key, number, text or null. Nothing converts arguments passed
// through the ellipsis, so the number must be written as a double: 1.0, not 1.
int32_t DsMap_CreateFromPairs(int count, ...) {
  auto* map = new CDS_Map(256);
  va_list args;
  va_start(args, count);
  for (int i = 0; i < count; ++i) {
    const char* key = va_arg(args, const char*);
    const double real = va_arg(args, double);
    const char* text = va_arg(args, const char*);
    map->AddString(key, real, text);
  }
  va_end(args);
  return DsMap_Adopt(map);
}

// Saves the lookup, so the caller must know that the key is new. Otherwise both entries stay, and
// Find gives the earlier one.
void CDS_Map::AddUnchecked(const RValue* key, const RValue* value) { Append(key, value, KeyHash(key)); }
