/*
 * Maps small integer indices to buffers for the whole process. A slot goes from null to a reserved
 * marker to a buffer pointer, and back to null when freed. Slot changes run under one mutex, while
 * lookups read the published table through atomics alone. Growth publishes a larger copy and
 * retires the old table, so a reader that already loaded the old pointer still reads live memory.
 * A buffer freed with loads pending waits in the detached list until its last release deletes it.
 */
#include "library/buffer/BufferTable.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "library/LibraryConsole.h"
#include "library/buffer/IBuffer.h"
#include "os/Mutex.h"
#include "runtime/memory/MemoryManager.h"
#include "script/RuntimeError.h"

namespace {

// A reserved slot: taken for allocations, empty for lookups.
IBuffer* const kReserved = reinterpret_cast<IBuffer*>(uintptr_t{1});

// Array and length sit behind one pointer, so a reader cannot pair a new count with an older,
// shorter array.
struct Table {
  std::atomic<IBuffer*>* slots;
  int32_t count;
};

// Published whole so that a lookup on another thread never sees a freed array; old arrays
// are kept until the table is freed.
std::atomic<Table*> g_table{nullptr};
// Both lists live as long as the process: destroyed at exit, they would drop the only
// pointers to what they hold while other threads may still look buffers up.
std::vector<Table*>& g_retired = *new std::vector<Table*>;
// Buffers freed while loads were pending, deleted when the last load ends.
std::vector<IBuffer*>& g_detached = *new std::vector<IBuffer*>;
// Null until BufferTable_Init runs; the table's own operations never take it.
Mutex* g_bufferMutex = nullptr;

// Made on first use, which may be on any thread that creates a buffer.
Mutex* AllocMutex() {
  // C++ initialises a local static once even when threads race here, so they all share one mutex.
  static Mutex* const made = [] {
    Mutex* m = nullptr;
    Mutex_Init(&m, "Buffer_Alloc");
    return m;
  }();
  return made;
}

// Caller holds "Buffer_Alloc".
void DeleteOrDetach(IBuffer* b) {
  // Callers empty the slot first, so a later lookup cannot find the buffer.
  if (b->m_pendingLoads > 0)
    g_detached.push_back(b);
  else
    delete b;
}

}  // namespace

void BufferTable_Init() {
  AllocMutex();
  if (!g_bufferMutex) Mutex_Init(&g_bufferMutex, "g_pBufferMutex");
}

Mutex* BufferTable_BufferMutex() { return g_bufferMutex; }

namespace {

// Caller holds "Buffer_Alloc".
int32_t ReserveSlot() {
  Table* t = g_table.load(std::memory_order_acquire);
  if (t) {
    // Scanning from 0 gives the lowest free index; the reserved marker is non-null, so a slot
    // still being filled is skipped.
    for (int32_t i = 0; i < t->count; ++i) {
      if (!t->slots[i].load(std::memory_order_relaxed)) {
        t->slots[i].store(kReserved, std::memory_order_release);
        return i;
      }
    }
  }
  const int32_t old = t ? t->count : 0;
  if (old >= kByteBufferEnd) return -1;
  // Capacities run 32, 64, 128 and so on, capped at kByteBufferEnd.
  const int32_t count = old ? std::min(old * 2, kByteBufferEnd) : std::min(32, kByteBufferEnd);
  Table* grown = new Table{static_cast<std::atomic<IBuffer*>*>(
                               MemAlloc(sizeof(std::atomic<IBuffer*>) * static_cast<size_t>(count), __FILE__,
                                        __LINE__, true)),
                           count};
  // Relaxed copies are enough: writers hold the lock, and readers cannot see this array before the
  // release store below.
  for (int32_t i = 0; i < count; ++i)
    grown->slots[i].store(i < old ? t->slots[i].load(std::memory_order_relaxed) : nullptr, std::memory_order_relaxed);
  // Every earlier slot was taken, so the first new one is the lowest free.
  grown->slots[old].store(kReserved, std::memory_order_relaxed);
  g_table.store(grown, std::memory_order_release);
  if (t) g_retired.push_back(t);
  return old;
}

}  // namespace

int32_t Buffer_AllocSlot() {
  int32_t index;
  {
    MutexLock lock(AllocMutex());
    index = ReserveSlot();
  }
  // Reported after the lock is dropped, so the report does not run with "Buffer_Alloc" held.
  if (index < 0) ReportRuntimeError("Too many buffers: all %d buffer indices are in use", kByteBufferEnd);
  return index;
}

void Buffer_StoreSlot(int32_t index, IBuffer* buffer) {
  MutexLock lock(AllocMutex());
  Table* t = g_table.load(std::memory_order_acquire);
  if (!t || index < 0 || index >= t->count) {
    delete buffer;
    return;
  }
  // Release pairs with the acquire in Buffer_Get, so a reader that finds the pointer sees a fully
  // constructed buffer.
  t->slots[index].store(buffer, std::memory_order_release);
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
  const int32_t index = Buffer_AllocSlot();
  if (index < 0) return index;
  IBuffer* b = nullptr;
  switch (kind) {
    case eBuffer_Fixed:
    case eBuffer_Grow:
    case eBuffer_Wrap:
    case eBuffer_VBuffer:
      b = new Buffer_Standard(size, kind, alignment);
      break;
    case eBuffer_Fast:
      b = new Buffer_Fast(size, kind, alignment);
      break;
    default:
      break;
  }
  Buffer_StoreSlot(index, b);  // null empties the reserved slot
  if (!b)
    ReportRuntimeError(
        "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
  return index;
}

int32_t Buffer_CreateFromData(void* block, int32_t size, bool owns, int32_t kind, int32_t alignment) {
  const int32_t index = Buffer_AllocSlot();
  // Index -1 is not checked here: Buffer_StoreSlot deletes the buffer and -1 is returned.
  IBuffer* b;
  if (kind == eBuffer_Fast) {
    b = new Buffer_Fast(size, kind, alignment);
    // The block write copies the bytes and leaves the position after them; the other kinds are
    // built on the block itself.
    b->WriteBlock(eBuffer_U8, block, size);
  } else {
    b = new Buffer_Standard(block, size, kind, alignment, owns);
  }
  b->m_usedSize = b->m_size;
  Buffer_StoreSlot(index, b);
  return index;
}

IBuffer* Buffer_Get(int32_t index) {
  Table* t = g_table.load(std::memory_order_acquire);
  if (!t || index < 0 || index >= t->count) return nullptr;
  IBuffer* b = t->slots[index].load(std::memory_order_acquire);
  return b == kReserved ? nullptr : b;
}

void Buffer_Free(int32_t index) {
  MutexLock lock(AllocMutex());
  Table* t = g_table.load(std::memory_order_acquire);
  if (!t || index < 0 || index >= t->count) return;
  IBuffer* b = t->slots[index].load(std::memory_order_acquire);
  // The creator will still store into a reserved slot; emptying it would let two creators get the
  // same number.
  if (b == kReserved) return;
  t->slots[index].store(nullptr, std::memory_order_release);
  if (b) DeleteOrDetach(b);
}

void Buffer_FreeAll() {
  MutexLock lock(AllocMutex());
  Table* t = g_table.load(std::memory_order_acquire);
  if (!t) return;
  for (int32_t i = 0; i < t->count; ++i) {
    IBuffer* b = t->slots[i].load(std::memory_order_acquire);
    if (b == kReserved) continue;
    t->slots[i].store(nullptr, std::memory_order_release);
    if (b) DeleteOrDetach(b);
  }
  // Needs a moment when no other thread can still be reading a retired array. The current table
  // stays at its grown size.
  for (Table* old : g_retired) {
    MemFree(old->slots);
    delete old;
  }
  g_retired.clear();
}

// Takes no lock, so the result is a snapshot. `count` receives the capacity, and `highest` is -1
// when nothing is live.
int32_t Buffer_CountLive(int32_t* highest, int32_t* count) {
  Table* t = g_table.load(std::memory_order_acquire);
  int32_t live = 0, top = -1;
  const int32_t n = t ? t->count : 0;
  for (int32_t i = 0; i < n; ++i) {
    if (Buffer_Get(i)) {
      ++live;
      top = i;
    }
  }
  if (highest) *highest = top;
  if (count) *count = n;
  return live;
}

int32_t Buffer_WriteByIndex(int32_t index, int32_t type, const RValue* value) {
  IBuffer* b = Buffer_Get(index);
  if (!b) {
    ReportRuntimeError("Illegal Buffer Index %d", index);
    return -1;
  }
  return b->Write(type, value);
}

int32_t Buffer_WriteBlockByIndex(int32_t index, const void* bytes, int32_t count) {
  IBuffer* b = Buffer_Get(index);
  if (!b) {
    ReportRuntimeError("Illegal Buffer Index %d", index);
    return -1;
  }
  return b->WriteBlock(eBuffer_U8, bytes, count);
}

void Buffer_AddPendingLoad(IBuffer* buffer) {
  if (buffer) ++buffer->m_pendingLoads;
}

void Buffer_ReleasePendingLoad(IBuffer* buffer) {
  if (!buffer) return;
  MutexLock lock(AllocMutex());
  if (--buffer->m_pendingLoads < 0) LibraryConsole_Print("Decrementing buffer ref count to less than zero\n");
  if (buffer->m_pendingLoads > 0) return;
  // Only a detached buffer is deleted here; one still in the table stays. Freed with two loads
  // pending, it survives the first release (count 1) and goes at the second (count 0).
  for (size_t i = 0; i < g_detached.size(); ++i) {
    if (g_detached[i] == buffer) {
      g_detached.erase(g_detached.begin() + static_cast<std::ptrdiff_t>(i));
      delete buffer;
      return;
    }
  }
}

int32_t Buffer_CreateHeld(const void* bytes, int32_t size, IBuffer** held) {
  *held = nullptr;
  int32_t index;
  {
    MutexLock lock(AllocMutex());
    index = ReserveSlot();
  }
  if (index < 0) return -1;
  IBuffer* b = new Buffer_Standard(size, eBuffer_Grow, 1);
  // A buffer smaller than requested counts as a failed allocation.
  if (size > 0 && b->m_size < size) {
    delete b;
    Buffer_StoreSlot(index, nullptr);  // gives the number back
    return -1;
  }
  if (size > 0) std::memcpy(b->Data(), bytes, static_cast<size_t>(size));
  b->m_usedSize = size > 0 ? size : 0;
  b->m_pendingLoads = 1;
  Buffer_StoreSlot(index, b);
  *held = b;
  return index;
}

void Buffer_FreeHeld(int32_t index, IBuffer* held) {
  if (!held) return;
  MutexLock lock(AllocMutex());
  Table* t = g_table.load(std::memory_order_acquire);
  // A script may have freed the index and another buffer may have taken it, so the slot is emptied
  // only if it still holds this one.
  if (t && index >= 0 && index < t->count && t->slots[index].load(std::memory_order_acquire) == held) {
    t->slots[index].store(nullptr, std::memory_order_release);
    DeleteOrDetach(held);  // detached: the use count is still raised
  }
  // This locks "Buffer_Alloc" again on the same thread, so the mutex must be recursive.
  Buffer_ReleasePendingLoad(held);
}

// Looks only at the detached list, so the answer has meaning only for a buffer the caller keeps
// alive with a pending load.
bool Buffer_IsInTable(const IBuffer* buffer) {
  MutexLock lock(AllocMutex());
  for (const IBuffer* b : g_detached)
    if (b == buffer) return false;
  return buffer != nullptr;
}
