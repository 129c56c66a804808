/*
 * Keeps values in one contiguous block that grows ahead of the count, with each write of an item
 * going through a store that first makes sure of the collector proxy when the value needs one.
 * Slots from the count up to the capacity stay initialised and own nothing, so a later store or a
 * jump past the end can use them directly. Moves within the block shift raw values, so references
 * and nested-structure marks travel along. Clearing destroys marked nested structures under the
 * shared lock, and a stamp on the list stops cycles.
 */
#include "library/ds/CDS_List.h"

#include "library/ds/DS_GCProxy.h"
#include "library/ds/DS_Registry.h"
#include "library/ds/Sort.h"
#include "runtime/values/Compare.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "script/RuntimeError.h"

namespace {
// The context is the direction, +1 or -1, handed through from Sort.
int CompareItems(void* context, const void* a, const void* b) {
  return Ds_CompareValues(static_cast<const RValue*>(a), static_cast<const RValue*>(b), *static_cast<int*>(context));
}
}  // namespace

CDS_List::CDS_List() = default;

CDS_List::~CDS_List() {
  // The items must be released while the block still exists; Clear itself never frees it.
  Clear();
  MemFree(m_pItems);
  m_pItems = nullptr;
  m_capacity = 0;
  DsProxy_Detach(&m_pProxy);
}

void CDS_List::GrowTo(int32_t capacity) {
  m_pItems = DsValues_Grow(m_pItems, m_capacity, capacity);
  if (capacity > m_capacity) m_capacity = capacity;
}

// The proxy has to exist before the store, which is handed it. The caller has already made sure
// that the slot is within the capacity.
void CDS_List::StoreAt(int32_t index, const RValue* value) {
  if (DsValue_NeedsProxy(value)) DsProxy_Ensure(&m_pProxy, DS_KIND_LIST, this);
  DsValue_Store(m_pProxy, &m_pItems[index], value);
}

void CDS_List::Add(const RValue* value) {
  // Small lists grow by 16 slots and larger ones by an eighth: 128 becomes 144, then 162, then
  // 182.
  if (m_count == m_capacity) GrowTo(m_count + (m_capacity < 128 ? 16 : m_capacity / 8));
  StoreAt(m_count, value);
  ++m_count;
}

void CDS_List::Insert(int32_t index, const RValue* value) {
  if (index < 0 || index > m_count) return;
  if (m_count == m_capacity) GrowTo(m_count + 16);
  // Moved as raw bytes: the values keep their references and marks.
  __builtin_memmove(&m_pItems[index + 1], &m_pItems[index], sizeof(RValue) * static_cast<size_t>(m_count - index));
  // The bits left here now belong to the item one place up. A plain number takes their place, so
  // that the store does not release that item's value.
  RValue_SetReal(&m_pItems[index], 0.0);
  StoreAt(index, value);
  ++m_count;
}

void CDS_List::Set(int32_t index, const RValue* value, RValue* previous) {
  if (index < 0) {
    ReportRuntimeError("DS_LIST index is negative (%d)\n", index);
    return;
  }
  if (index >= m_count) {
    if (index >= 0x7FFFFFF0) return;  // no such list can be allocated
    // The items between the old count and index show whatever their slots hold: 0 in new storage
    // or after Delete, undefined after Clear.
    m_count = index + 1;
    if (m_count >= m_capacity) GrowTo(m_count + 16);
  }
  if (previous) {
    RValue plain = m_pItems[index];
    // The caller gets the bare value, without a mark that would claim ownership of a nested
    // structure.
    plain.m_kind &= ~kDsMarkBits;
    RValue_Assign(previous, &plain);
  }
  StoreAt(index, value);
}

bool CDS_List::Replace(int32_t index, const RValue* value) {
  if (index < 0 || index >= m_count) {
    ReportRuntimeError("ds_list_replace :: Trying to access an out-of-bounds index [| %d]", index);
    return false;
  }
  StoreAt(index, value);
  return true;
}

void CDS_List::Delete(int32_t index) {
  if (index < 0 || index >= m_count) return;
  RValue_Destroy(&m_pItems[index]);
  __builtin_memmove(&m_pItems[index], &m_pItems[index + 1], sizeof(RValue) * static_cast<size_t>(m_count - index - 1));
  --m_count;
  // The last item was moved down, so its old slot must not keep a second copy of the same
  // reference.
  RValue_SetReal(&m_pItems[m_count], 0.0);
}

int32_t CDS_List::FindIndex(const RValue* value) const {
  // A linear search that gives the first match; numbers match within DsPrecision.
  for (int32_t i = 0; i < m_count; ++i)
    if (CompareValues(&m_pItems[i], value, DsPrecision, false) == 0) return i;
  return -1;
}

void CDS_List::Clear() {
  DsMutexScope lock;
  // Stamped while clearing, so that marks leading back here are skipped.
  const uint32_t stamp = m_destroyStamp;
  if (!stamp) m_destroyStamp = ++DsDestroyCounter;
  // count is re-read: a nested destruction never touches this list, but stay in bounds.
  for (int32_t i = 0; i < m_count; ++i) {
    RValue* item = &m_pItems[i];
    Ds_DestroyNested(item);
    item->m_kind &= ~kDsMarkBits;
    RValue_Destroy(item);
    RValue_SetUndefined(item);
  }
  m_count = 0;
  // The outermost call puts back 0, so the list can be cleared again later; a nested call puts
  // back the stamp it found.
  m_destroyStamp = stamp;
  DsProxy_Detach(&m_pProxy);
}

void CDS_List::Assign(const CDS_List* source) {
  if (!source) {
    Clear();
    return;
  }
  if (source == this) return;
  const int32_t capacity = source->m_capacity;
  // A larger block is cut to the source's capacity. The slots cut off are released first, because
  // the reallocation drops their bits without a look.
  if (m_capacity > capacity) {
    for (int32_t i = capacity; i < m_capacity; ++i) RValue_Destroy(&m_pItems[i]);
    m_pItems = static_cast<RValue*>(KF_REALLOC(m_pItems, sizeof(RValue) * static_cast<size_t>(capacity)));
    m_capacity = capacity;
    if (m_count > capacity) m_count = capacity;
  } else {
    GrowTo(capacity);
  }
  if (!m_pProxy && source->m_pProxy) DsProxy_Ensure(&m_pProxy, DS_KIND_LIST, this);
  // Runs over the whole capacity, not just the count, so the slots past the count match the
  // source's as well.
  for (int32_t i = 0; i < capacity; ++i) DsValue_Store(m_pProxy, &m_pItems[i], &source->m_pItems[i]);
  m_count = source->m_count;
}

void CDS_List::Sort(bool ascending) {
  int direction = ascending ? 1 : -1;
  Sort_Elements(m_pItems, static_cast<size_t>(m_count), sizeof(RValue), CompareItems, &direction);
}

void CDS_List::Shuffle() {
  if (m_count <= 0) return;
  // Eight random swaps per item, counted in 64 bits because the product can pass the int32_t
  // range. Each swap moves whole values, so no reference count changes.
  const int64_t rounds = static_cast<int64_t>(m_count) * 8;
  for (int64_t n = 0; n < rounds; ++n) {
    const int32_t i = Ds_RandomBelow(m_count);
    const int32_t j = Ds_RandomBelow(m_count);
    const RValue t = m_pItems[i];
    m_pItems[i] = m_pItems[j];
    m_pItems[j] = t;
  }
}

bool CDS_List::Mark(int32_t index, uint32_t markBit) {
  RValue* item = GetItem(index);
  if (!item) return false;
  // Both marks are cleared before the new one is set, so passing 0 removes them.
  item->m_kind = (item->m_kind & ~kDsMarkBits) | (markBit & kDsMarkBits);
  return true;
}

bool CDS_List::IsMarked(int32_t index, uint32_t markBit) const {
  const RValue* item = GetItem(index);
  return item && (item->m_kind & markBit & kDsMarkBits) != 0;
}

void CDS_List::MarkValues() const {
  for (int32_t i = 0; i < m_count; ++i) RValue_MarkForGC(&m_pItems[i], m_pProxy);
}
