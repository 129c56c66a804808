/*
 * Stores the queue as a window, m_head up to m_tail, that slides up one block as values leave at
 * the front and arrive at the back. Dequeue moves the window back to slot 0 once more than half of
 * the used part is spent. m_capacity counts the slots that hold valid values, while m_storageSlots
 * counts those allocated, so Clear can set the first to 0 and keep the block for Enqueue or
 * Assign.
 */
#include "library/ds/CDS_Queue.h"

#include "library/ds/DS_GCProxy.h"
#include "library/ds/DS_Registry.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"

CDS_Queue::~CDS_Queue() {
  Clear();
  // Clear keeps the block, so it is freed here.
  MemFree(m_pItems);
  m_pItems = nullptr;
  m_storageSlots = 0;
}

void CDS_Queue::Enqueue(const RValue* value) {
  if (m_tail >= m_capacity) {
    const int32_t capacity = m_tail + 16;
    // The block kept by a clear is reused; slots past the old capacity start as real 0.
    if (capacity > m_storageSlots) {
      m_pItems = DsValues_Grow(m_pItems, m_storageSlots, capacity);
      m_storageSlots = capacity;
    }
    for (int32_t i = m_capacity; i < capacity; ++i) RValue_SetReal(&m_pItems[i], 0.0);
    m_capacity = capacity;
  }
  if (DsValue_NeedsProxy(value)) DsProxy_Ensure(&m_pProxy, DS_KIND_QUEUE, this);
  DsValue_Store(m_pProxy, &m_pItems[m_tail], value);
  ++m_tail;
}

bool CDS_Queue::Dequeue(RValue* out) {
  if (m_head == m_tail) return false;
  RValue_Destroy(out);
  *out = m_pItems[m_head];
  // The bits moved to out, so the slot must stop owning them.
  RValue_SetReal(&m_pItems[m_head], 0.0);
  ++m_head;
  // With 40 values the 21st dequeue makes head 21 > 20: 19 values move to slot 0, and slots 19 to
  // 39 are reset without a release, since what they held has moved or left.
  if (m_head > 16 && m_head > m_tail / 2) {
    const int32_t n = m_tail - m_head;
    __builtin_memmove(&m_pItems[0], &m_pItems[m_head], sizeof(RValue) * static_cast<size_t>(n));
    for (int32_t i = n; i < m_tail; ++i) RValue_SetReal(&m_pItems[i], 0.0);
    m_tail = n;
    m_head = 0;
  }
  return true;
}

const RValue* CDS_Queue::Head() const { return m_head == m_tail ? nullptr : &m_pItems[m_head]; }
const RValue* CDS_Queue::Tail() const { return m_head == m_tail ? nullptr : &m_pItems[m_tail - 1]; }

void CDS_Queue::Clear() {
  for (int32_t i = 0; i < m_capacity; ++i) {
    RValue_Destroy(&m_pItems[i]);
    RValue_SetUndefined(&m_pItems[i]);
  }
  m_head = m_tail = 0;
  m_capacity = 0;
  DsProxy_Detach(&m_pProxy);
}

void CDS_Queue::Assign(const CDS_Queue* source) {
  if (source == this) return;
  Clear();
  if (!source) return;
  if (source->m_pProxy) DsProxy_Ensure(&m_pProxy, DS_KIND_QUEUE, this);
  if (source->m_capacity > m_storageSlots) {
    m_pItems = DsValues_Grow(m_pItems, m_storageSlots, source->m_capacity);
    m_storageSlots = source->m_capacity;
  }
  m_capacity = source->m_capacity;
  for (int32_t i = 0; i < m_capacity; ++i) DsValue_Store(m_pProxy, &m_pItems[i], &source->m_pItems[i]);
  m_head = source->m_head;
  m_tail = source->m_tail;
}

void CDS_Queue::MarkValues() const {
  for (int32_t i = m_head; i < m_tail; ++i) RValue_MarkForGC(&m_pItems[i], m_pProxy);
}
