/*
 * Keeps items in one growing array, so push and pop touch just its end. Pop hands its value over
 * by moving the bits and leaves real 0 behind, so a popped slot owns nothing. Clear relies on that
 * when it releases only the first m_count items before freeing the block.
 */
#include "library/ds/CDS_Stack.h"

#include "library/ds/DS_GCProxy.h"
#include "library/ds/DS_Registry.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const RValue* value) {
  if (m_count >= m_capacity) {
    m_pItems = DsValues_Grow(m_pItems, m_capacity, m_count + 16);
    m_capacity = m_count + 16;
  }
  // Needed before the store, which takes m_pProxy.
  if (DsValue_NeedsProxy(value)) DsProxy_Ensure(&m_pProxy, DS_KIND_STACK, this);
  DsValue_Store(m_pProxy, &m_pItems[m_count], value);
  ++m_count;
}

bool CDS_Stack::Pop(RValue* out) {
  if (m_count == 0) return false;
  --m_count;
  RValue_Destroy(out);
  *out = m_pItems[m_count];
  RValue_SetReal(&m_pItems[m_count], 0.0);
  return true;
}

const RValue* CDS_Stack::Top() const { return m_count ? &m_pItems[m_count - 1] : nullptr; }

void CDS_Stack::Clear() {
  for (int32_t i = 0; i < m_count; ++i) RValue_Destroy(&m_pItems[i]);
  MemFree(m_pItems);
  m_pItems = nullptr;
  m_count = m_capacity = 0;
  DsProxy_Detach(&m_pProxy);
}

void CDS_Stack::Assign(const CDS_Stack* source) {
  // Clear would otherwise wipe the source before it is copied.
  if (source == this) return;
  Clear();
  if (!source) return;
  if (source->m_pProxy) DsProxy_Ensure(&m_pProxy, DS_KIND_STACK, this);
  m_pItems = DsValues_Grow(nullptr, 0, source->m_capacity);
  m_capacity = source->m_capacity;
  for (int32_t i = 0; i < m_capacity; ++i) DsValue_Store(m_pProxy, &m_pItems[i], &source->m_pItems[i]);
  m_count = source->m_count;
}

void CDS_Stack::MarkValues() const {
  for (int32_t i = 0; i < m_count; ++i) RValue_MarkForGC(&m_pItems[i], m_pProxy);
}
