/*
 * Stamps sequence objects from one global counter and keeps the stack of objects being evaluated.
 * Construction and MarkChanged stamp an object and then advance the counter, so Refresh can skip
 * Recompute until something is stamped again. The stack array grows on push and is not shrunk on
 * pop.
 */
#include "animation/SequenceBase.h"

#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"

int32_t g_SequenceChangeCounter = 1;

namespace {

struct EvalStack {
  int32_t count = 0;
  int32_t capacity = 0;
  ZQObjectBase** entries = nullptr;
};
EvalStack g_evalStack;

}  // namespace

CSequenceBaseClass::CSequenceBaseClass() : ZQObjectBase(0, 0xFFFFFF) {
  RegisterWithCollector();
  m_kind = 0;
  m_changeStamp = g_SequenceChangeCounter;
  m_checkStamp = g_SequenceChangeCounter;
  // Leaves the check stamp one behind the counter, so the first Refresh runs Recompute.
  ++g_SequenceChangeCounter;
}

CSequenceBaseClass::~CSequenceBaseClass() = default;

void CSequenceBaseClass::Free() {
  ReleaseValues(nullptr);
  delete this;
}

void CSequenceBaseClass::ThreadFree(GCReleaseList* list) {
  ReleaseValues(list);
  delete this;
}

bool CSequenceBaseClass::Refresh(int32_t stamp) {
  // Recompute goes before the comparison, so a change stamp it raises counts in the result.
  if (m_checkStamp < g_SequenceChangeCounter) {
    Recompute();
    m_checkStamp = g_SequenceChangeCounter;
  }
  return stamp < m_changeStamp;
}

int32_t CSequenceBaseClass::MarkChanged() {
  m_changeStamp = g_SequenceChangeCounter;
  return ++g_SequenceChangeCounter;
}

void SequenceEvalStack_Push(ZQObjectBase* object) {
  EvalStack& s = g_evalStack;
  if (s.count == s.capacity) {
    // Capacity runs 1, 2, 4, 8; the first push reallocates from null.
    int32_t grown = s.capacity ? s.capacity * 2 : 1;
    s.entries = static_cast<ZQObjectBase**>(
        MemRealloc(s.entries, sizeof(ZQObjectBase*) * static_cast<size_t>(grown), __FILE__, __LINE__));
    s.capacity = grown;
  }
  s.entries[s.count++] = object;
}

void SequenceEvalStack_Pop() {
  if (g_evalStack.count > 0) --g_evalStack.count;
}

int32_t SequenceEvalStack_Count() { return g_evalStack.count; }

ZQObjectBase* SequenceEvalStack_At(int32_t index) {
  return index >= 0 && index < g_evalStack.count ? g_evalStack.entries[index] : nullptr;
}

bool SequenceEvalStack_Contains(const ZQObjectBase* object) {
  for (int32_t i = 0; i < g_evalStack.count; ++i)
    if (g_evalStack.entries[i] == object) return true;
  return false;
}
