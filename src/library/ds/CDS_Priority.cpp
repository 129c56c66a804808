/*
 * Keeps values and their priorities in two parallel arrays, where slot i of one belongs to slot i
 * of the other. Add appends, lookups scan from slot 0, and single removals go through DeleteEntry,
 * which fills the gap with the last entry, so slot order can differ from insertion order after a
 * delete. Slots from m_count up to the capacities must still hold valid values, because Clear
 * releases whole arrays. The proxy is made before the first value that needs it is stored.
 */
#include "library/ds/CDS_Priority.h"

#include "library/ds/DS_GCProxy.h"
#include "library/ds/DS_Registry.h"
#include "runtime/values/Compare.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"

CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
  // The capacities are tracked apart, so either one running out grows both arrays to m_count + 16:
  // 16 entries in 16 slots ask for 32.
  if (m_count >= m_valuesCapacity || m_count >= m_prioritiesCapacity) {
    const int32_t capacity = m_count + 16;
    m_pValues = DsValues_Grow(m_pValues, m_valuesCapacity, capacity);
    m_pPriorities = DsValues_Grow(m_pPriorities, m_prioritiesCapacity, capacity);
    if (capacity > m_valuesCapacity) m_valuesCapacity = capacity;
    if (capacity > m_prioritiesCapacity) m_prioritiesCapacity = capacity;
  }
  // Has to come before the stores, which are handed m_pProxy.
  if (DsValue_NeedsProxy(value) || DsValue_NeedsProxy(priority)) DsProxy_Ensure(&m_pProxy, DS_KIND_PRIORITY, this);
  DsValue_Store(m_pProxy, &m_pValues[m_count], value);
  DsValue_Store(m_pProxy, &m_pPriorities[m_count], priority);
  ++m_count;
}

int32_t CDS_Priority::FindValue(const RValue* value) const {
  for (int32_t i = 0; i < m_count; ++i)
    if (CompareValues(&m_pValues[i], value, DsPrecision, false) == 0) return i;
  return -1;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
  const int32_t i = FindValue(value);
  if (i < 0) return;
  if (DsValue_NeedsProxy(priority)) DsProxy_Ensure(&m_pProxy, DS_KIND_PRIORITY, this);
  DsValue_Store(m_pProxy, &m_pPriorities[i], priority);
}

const RValue* CDS_Priority::FindPriority(const RValue* value) const {
  const int32_t i = FindValue(value);
  return i < 0 ? nullptr : &m_pPriorities[i];
}

// Entry i leaves (its value moved to *result when given); the last entry takes its place.
void CDS_Priority::DeleteEntry(int32_t i, RValue* result) {
  if (result) {
    RValue_Destroy(result);
    *result = m_pValues[i];
  } else {
    RValue_Destroy(&m_pValues[i]);
  }
  RValue_Destroy(&m_pPriorities[i]);
  const int32_t last = m_count - 1;
  m_pValues[i] = m_pValues[last];
  m_pPriorities[i] = m_pPriorities[last];
  // The last entry's bits now live in slot i as well, so the old slot is overwritten without a
  // release; otherwise Clear would release the same value twice. When i is the last slot, the
  // copies above change nothing and this just empties it.
  RValue_SetReal(&m_pValues[last], 0.0);
  RValue_SetReal(&m_pPriorities[last], 0.0);
  m_count = last;
}

void CDS_Priority::DeleteValue(const RValue* value) {
  const int32_t i = FindValue(value);
  if (i >= 0) DeleteEntry(i, nullptr);
}

int32_t CDS_Priority::Extreme(bool maximum) const {
  if (m_count == 0) return -1;
  int32_t best = 0;
  for (int32_t i = 1; i < m_count; ++i) {
    const int c = CompareValues(&m_pPriorities[i], &m_pPriorities[best], DsPrecision, false);
    // Without this skip the code for "no order" would be tested by its sign as if it were one.
    if (c == COMPARE_NOT_COMPARABLE) continue;
    // The strict test keeps the earlier slot on a tie: with priorities 5, 9, 9 the maximum moves
    // from slot 0 to 1 and stays there.
    if (maximum ? c > 0 : c < 0) best = i;
  }
  return best;
}

const RValue* CDS_Priority::FindMax() const {
  const int32_t i = Extreme(true);
  return i < 0 ? nullptr : &m_pValues[i];
}
const RValue* CDS_Priority::FindMin() const {
  const int32_t i = Extreme(false);
  return i < 0 ? nullptr : &m_pValues[i];
}

void CDS_Priority::DeleteMax(RValue* result) {
  // Done before the search, so an empty queue still leaves real 0, and the release in DeleteEntry
  // then meets a plain number.
  RValue_Destroy(result);
  RValue_SetReal(result, 0.0);
  const int32_t i = Extreme(true);
  if (i >= 0) DeleteEntry(i, result);
}

void CDS_Priority::DeleteMin(RValue* result) {
  RValue_Destroy(result);
  RValue_SetReal(result, 0.0);
  const int32_t i = Extreme(false);
  if (i >= 0) DeleteEntry(i, result);
}

void CDS_Priority::Clear() {
  for (int32_t i = 0; i < m_valuesCapacity; ++i) RValue_Destroy(&m_pValues[i]);
  for (int32_t i = 0; i < m_prioritiesCapacity; ++i) RValue_Destroy(&m_pPriorities[i]);
  MemFree(m_pValues);
  MemFree(m_pPriorities);
  m_pValues = m_pPriorities = nullptr;
  m_valuesCapacity = m_prioritiesCapacity = 0;
  m_count = 0;
  DsProxy_Detach(&m_pProxy);
}

void CDS_Priority::Assign(const CDS_Priority* source) {
  // Clear would otherwise destroy the source before it is copied.
  if (source == this) return;
  Clear();
  if (!source) return;
  if (source->m_pProxy) DsProxy_Ensure(&m_pProxy, DS_KIND_PRIORITY, this);
  m_pValues = DsValues_Grow(nullptr, 0, source->m_valuesCapacity);
  m_pPriorities = DsValues_Grow(nullptr, 0, source->m_prioritiesCapacity);
  m_valuesCapacity = source->m_valuesCapacity;
  m_prioritiesCapacity = source->m_prioritiesCapacity;
  for (int32_t i = 0; i < m_valuesCapacity; ++i) DsValue_Store(m_pProxy, &m_pValues[i], &source->m_pValues[i]);
  for (int32_t i = 0; i < m_prioritiesCapacity; ++i)
    DsValue_Store(m_pProxy, &m_pPriorities[i], &source->m_pPriorities[i]);
  m_count = source->m_count;
}

void CDS_Priority::MarkValues() const {
  for (int32_t i = 0; i < m_count; ++i) RValue_MarkForGC(&m_pValues[i], m_pProxy);
  for (int32_t i = 0; i < m_count; ++i) RValue_MarkForGC(&m_pPriorities[i], m_pProxy);
}
