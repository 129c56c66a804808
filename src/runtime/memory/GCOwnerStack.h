#pragma once
// The collector's owner stack and write barrier, as the inline value operations need them.
// The object whose member is being assigned sits on top while the store runs. Each thread
// has its own stack: worker threads fill async event maps while the main thread runs code.

class ZQObjectBase;

struct GCOwnerStackState {
  ZQObjectBase** m_items;
  int m_count;
  int m_capacity;
};
extern thread_local GCOwnerStackState g_GCOwnerStack;

void GCOwnerStack_Grow();

inline ZQObjectBase* GCOwnerStackTop() {
  return g_GCOwnerStack.m_count > 0 ? g_GCOwnerStack.m_items[g_GCOwnerStack.m_count - 1] : nullptr;
}
inline void GCOwnerStackPush(ZQObjectBase* object) {
  if (g_GCOwnerStack.m_count == g_GCOwnerStack.m_capacity) GCOwnerStack_Grow();
  g_GCOwnerStack.m_items[g_GCOwnerStack.m_count++] = object;
}
inline void GCOwnerStackPop(int n) {
  g_GCOwnerStack.m_count = g_GCOwnerStack.m_count > n ? g_GCOwnerStack.m_count - n : 0;
}
inline void GCOwnerStackPopOne() { GCOwnerStackPop(1); }

// Records a reference from owner to value (old-to-young, and marking in progress).
// Nothing happens when either is null.
void GC_WriteBarrier(ZQObjectBase* owner, ZQObjectBase* value);

// Pushes an owner for the scope of a member store and pops it on every exit.
class GCOwnerScope {
 public:
  explicit GCOwnerScope(ZQObjectBase* owner) { GCOwnerStackPush(owner); }
  ~GCOwnerScope() { GCOwnerStackPopOne(); }
  GCOwnerScope(const GCOwnerScope&) = delete;
  GCOwnerScope& operator=(const GCOwnerScope&) = delete;
};
