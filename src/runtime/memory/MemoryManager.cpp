// The runner's single allocator: bucket blocks for small requests, heap blocks with a
// marked header for the rest. The global operator new lives here too, so that linking
// any allocation of the runtime pulls it in.
#include "runtime/memory/MemoryManager.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "os/Mutex.h"
#include "os/Thread.h"
#include "runtime/memory/Bucket.h"

namespace {

constexpr uint32_t kHeapMarker1 = 0xDEADC0DE;
constexpr uint32_t kHeapMarker2 = 0xBAADB00B;
constexpr uint32_t kAlignedMarker = 0x1234ABCD;
constexpr uint32_t kAlignedFlag = 0x80000000u;
constexpr size_t kHeaderBytes = 32;
constexpr size_t kLargestSmallRequest = 512;
constexpr size_t kExactBucketRequest = 16384;
constexpr int kBucketClassCount = 10;
constexpr size_t kStackBlockBytes = 32768;

// Output goes to the consoles once they are installed, else to the standard streams.
std::atomic<MemConsoleSink> g_outputSink{nullptr};
std::atomic<MemConsoleSink> g_memoryDiagnosticSink{nullptr};

void EmitTo(std::atomic<MemConsoleSink>& sink, FILE* fallback, const char* format, va_list args) {
  if (MemConsoleSink s = sink.load(std::memory_order_acquire)) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    s(text);
    return;
  }
  std::vfprintf(fallback, format, args);
  std::fflush(fallback);
}

[[gnu::format(printf, 1, 2)]] void Console_Output(const char* format, ...) {
  va_list args;
  va_start(args, format);
  EmitTo(g_outputSink, stdout, format, args);
  va_end(args);
}

[[gnu::format(printf, 1, 2)]] void Console_Diagnostic(const char* format, ...) {
  va_list args;
  va_start(args, format);
  EmitTo(g_memoryDiagnosticSink, stderr, format, args);
  va_end(args);
}

// Everything here is constant-initialised: operator new can run before any constructor.
std::atomic<Mutex*> g_managerLock{nullptr};  // "MemoryManagerMutex"
std::atomic<Mutex*> g_objectLock{nullptr};   // the object module's "MemoryManagerMutex"
std::atomic<bool> g_bucketsEnabled{false};
std::atomic<bool> g_bucketsReady{false};
std::atomic<MemFailureHook> g_failureHook{nullptr};
std::atomic<MemPooledBytesSource> g_pooledSlotBytes{nullptr};
std::atomic<CBucketBase*> g_stackBucket{nullptr};

// Every thread allocates from malloc's one arena, set before any thread starts: the image
// decoders' and the rasteriser's threads each kept an arena of their own whose free memory
// stayed resident (tens of MiB, never trimmed, since malloc trims only the first arena's top
// and reuses an arena's free memory only for the threads bound to it).
[[maybe_unused]] const bool g_oneMallocArena = mallopt(M_ARENA_MAX, 1) == 1;

// Heap blocks are counted without a lock: malloc serialises what needs it, and a lock here
// was a system mutex taken on every free.
std::atomic<int64_t> g_currentBytes{0};
std::atomic<int64_t> g_peakBytes{0};

// The page table: sorted {first byte, last byte} pairs, stored as one flat run of words.
// Writers hold the manager lock; MemFree reads it without that lock under a sequence
// count, so that freeing a small block does not serialise every thread. A grown table
// leaves the old one in place for readers still inside it (tables are never returned).
struct PageTable {
  size_t capacity;                  // entries
  std::atomic<uintptr_t>* words;  // 2 x capacity, right behind this header
  PageTable* previous;              // the smaller table this one replaced, still readable
};
std::atomic<PageTable*> g_pageTable{nullptr};
std::atomic<size_t> g_pageCount{0};
std::atomic<uint32_t> g_pageSequence{0};

PageTable* NewPageTable(size_t capacity) {
  void* mem = std::malloc(sizeof(PageTable) + 2 * capacity * sizeof(std::atomic<uintptr_t>));
  if (!mem) return nullptr;
  auto* t = new (mem) PageTable{capacity, nullptr, nullptr};
  t->words = reinterpret_cast<std::atomic<uintptr_t>*>(t + 1);
  for (size_t i = 0; i < 2 * capacity; ++i) new (&t->words[i]) std::atomic<uintptr_t>(0);
  return t;
}

struct RegisteredBuckets {
  CBucket<8, 131072, 1> b8;
  CBucket<16, 262144, 1> b16;
  CBucket<32, 262144, 1> b32;
  // Between the powers of two, for the runtime's common sizes: the element blocks of
  // three-element arrays (48) and the collector objects of arrays (192), which the next power
  // of two held with a quarter of each block unused.
  CBucket<48, 262144, 1> b48;
  CBucket<64, 524288, 1> b64;
  CBucket<128, 524288, 1> b128;
  CBucket<192, 1048576, 1> b192;
  CBucket<256, 1048576, 1> b256;
  CBucket<512, 2097152, 1> b512;
  CBucket<16384, 262144, 1> b16384;
  CBucketBase* byClass[kBucketClassCount];
};
// Never destroyed: blocks are freed into the buckets until the process ends.
alignas(RegisteredBuckets) unsigned char g_bucketStorage[sizeof(RegisteredBuckets)];
RegisteredBuckets* g_buckets = nullptr;

Mutex* LazyMutex(std::atomic<Mutex*>& slot, const char* name) {
  Mutex* m = slot.load(std::memory_order_acquire);
  if (m) return m;
  Mutex* fresh = nullptr;
  if (!Mutex_Init(&fresh, name) || !fresh) MemoryManager_Fatal("MemoryManager :: cannot create a lock\n");
  if (slot.compare_exchange_strong(m, fresh, std::memory_order_acq_rel, std::memory_order_acquire)) return fresh;
  Mutex_Destroy(fresh);
  return m;
}

Mutex* ManagerLock() { return LazyMutex(g_managerLock, "MemoryManagerMutex"); }

uint32_t Load32(const void* p, ptrdiff_t offset) {
  uint32_t v;
  std::memcpy(&v, static_cast<const unsigned char*>(p) + offset, 4);
  return v;
}

bool HasHeapMarkers(const void* p) {
  return Load32(p, -20) == kHeapMarker1 && Load32(p, -16) == kHeapMarker2;
}

// The full size lives in the header's first word; the 32-bit field keeps its place for
// readers of the header layout.
size_t HeapBlockSize(const void* p) {
  uint64_t size;
  std::memcpy(&size, static_cast<const unsigned char*>(p) - kHeaderBytes, 8);
  return static_cast<size_t>(size);
}

// The heap block an aligned block was carved from, or null when `p` is not one.
void* AlignedBase(const void* p) {
  if (Load32(p, -8) != kAlignedMarker) return nullptr;
  uint32_t word = Load32(p, -4);
  if (!(word & kAlignedFlag)) return nullptr;
  auto* base = const_cast<unsigned char*>(static_cast<const unsigned char*>(p)) - (word & ~kAlignedFlag);
  return HasHeapMarkers(base) ? base : nullptr;
}

void* HeapAlloc(size_t size) {
  if (size > SIZE_MAX - kHeaderBytes) return nullptr;
  auto* raw = static_cast<unsigned char*>(std::malloc(size + kHeaderBytes));
  if (!raw) return nullptr;
  uint64_t full = size;
  auto low = static_cast<uint32_t>(size);
  std::memcpy(raw, &full, 8);
  std::memcpy(raw + 8, &low, 4);
  std::memcpy(raw + 12, &kHeapMarker1, 4);
  std::memcpy(raw + 16, &kHeapMarker2, 4);
  std::memset(raw + 20, 0, 12);
  const int64_t now = g_currentBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) + static_cast<int64_t>(size);
  int64_t peak = g_peakBytes.load(std::memory_order_relaxed);
  while (now > peak && !g_peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return raw + kHeaderBytes;
}

void HeapFree(void* heapBlock) {
  g_currentBytes.fetch_sub(static_cast<int64_t>(HeapBlockSize(heapBlock)), std::memory_order_relaxed);
  std::free(static_cast<unsigned char*>(heapBlock) - kHeaderBytes);
}

void Prefault(void* mem, size_t size);

// ---------------------------------------------------------------- The page reserve. A registered bucket's new page is faulted in, filled and linked
// before its first block goes out: most of a millisecond a megabyte, which a burst of
// allocation (a level's start makes tens of megabytes of results in one event) waited for at
// every page. A thread of its own ("PageReserve") prepares each bucket's next page after each
// one taken, so that a bucket wanting a page finds it ready; when none is, the bucket makes its
// own as before. At most one page per bucket class waits ready, and one of the value slots'
// pool (its pages are heap blocks of a megabyte, cleared and linked the same way).
class PageReserve {
 public:
  // The thread, once; a fork's child has none and its buckets make their own pages.
  void Start() {
    pthread_atfork([] { g_self->m_lock.lock(); }, [] { g_self->m_lock.unlock(); },
                   [] {
                     g_self->m_running = false;
                     g_self->m_lock.unlock();
                   });
    std::lock_guard<std::mutex> hold(m_lock);
    m_running = Thread_Start(&m_thread, [](ThreadRecord*) { g_self->Run(); }, nullptr, "PageReserve",
                             kThreadPriorityNormal);
  }
  static constexpr int kPoolSlot = kBucketClassCount;
  // Bucket class `at` has freed a good deal: it gives back what lies wholly free once its frees
  // have paused for a while (a collection frees a burst's garbage over several frames, and each
  // giving back walks the bucket's free list under its lock).
  void NoteFreeGrowth(int at) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_running) return;
    m_release[at] = true;
    m_releaseDue = std::chrono::steady_clock::now() + kReleaseDelay;
    m_wake.notify_one();
  }
  // The page prepared for bucket class `at` (or the pool) if it has `size` bytes and was
  // prepared by `prepare`, else null; the next one is asked for either way.
  void* Take(int at, size_t size, CBucketPagePrepare prepare) {
    std::lock_guard<std::mutex> hold(m_lock);
    Slot& s = m_slots[at];
    void* page = s.size == size && s.prepare == prepare ? s.ready : nullptr;
    if (page) ++m_taken;
    // A page of another kind (another pool's) is of no use to this one's next ask.
    if (s.ready && !page) HeapFree(s.ready);
    s.ready = nullptr;
    s.size = size;
    s.prepare = prepare;
    if (m_running) {
      s.wanted = true;
      m_wake.notify_one();
    }
    return page;
  }
  // Returns once every page asked for is ready (or could not be had); the pages taken so far.
  int64_t Settle() {
    std::unique_lock<std::mutex> hold(m_lock);
    m_idle.wait(hold, [&] { return !m_running || (!m_busy && NextWanted() < 0 && !ReleaseWanted()); });
    return m_taken;
  }
  static PageReserve* g_self;

 private:
  struct Slot {
    void* ready = nullptr;
    size_t size = 0;
    CBucketPagePrepare prepare = nullptr;
    bool wanted = false;
  };
  bool ReleaseWanted() const {
    for (bool r : m_release)
      if (r) return true;
    return false;
  }
  int NextWanted() const {
    for (int i = 0; i <= kPoolSlot; ++i)
      if (m_slots[i].wanted) return i;
    return -1;
  }
  void Run() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
      const int at = NextWanted();
      if (at < 0 && ReleaseWanted()) {
        if (std::chrono::steady_clock::now() < m_releaseDue) {
          m_busy = false;
          m_idle.notify_all();
          m_wake.wait_until(hold, m_releaseDue);
          continue;
        }
        bool which[kBucketClassCount];
        for (int i = 0; i < kBucketClassCount; ++i) {
          which[i] = m_release[i];
          m_release[i] = false;
        }
        m_busy = true;
        hold.unlock();
        for (int i = 0; i < kBucketClassCount; ++i)
          if (which[i]) g_buckets->byClass[i]->ReleaseFreeRuns();
        hold.lock();
        continue;
      }
      if (at < 0) {
        m_busy = false;
        m_idle.notify_all();
        m_wake.wait(hold);
        continue;
      }
      Slot& s = m_slots[at];
      s.wanted = false;
      m_busy = true;
      const size_t size = s.size;
      const CBucketPagePrepare prepare = s.prepare;
      hold.unlock();
      void* page = HeapAlloc(size);
      if (page) {
        Prefault(page, size);
        prepare(page);
      }
      hold.lock();
      if (page && !s.ready && s.size == size && s.prepare == prepare) {
        s.ready = page;
      } else if (page) {
        hold.unlock();
        HeapFree(page);
        hold.lock();
      }
    }
  }
  std::mutex m_lock;
  std::condition_variable m_wake, m_idle;
  Slot m_slots[kPoolSlot + 1];
  bool m_running = false;
  bool m_busy = false;
  static constexpr std::chrono::milliseconds kReleaseDelay{250};
  bool m_release[kBucketClassCount] = {};
  std::chrono::steady_clock::time_point m_releaseDue{};
  int64_t m_taken = 0;
  ThreadRecord m_thread;
};
PageReserve* PageReserve::g_self = nullptr;
alignas(PageReserve) unsigned char g_reserveStorage[sizeof(PageReserve)];

int ClassOf(const CBucketBase* bucket) {
  for (int i = 0; i < kBucketClassCount; ++i)
    if (g_buckets->byClass[i] == bucket) return i;
  return -1;
}

void CreateBuckets() {
  MutexLock lock(ManagerLock());
  if (g_bucketsReady.load(std::memory_order_relaxed)) return;
  if (!g_pageTable.load(std::memory_order_relaxed)) {
    PageTable* t = NewPageTable(16);
    if (!t) MemoryManager_Fatal("MemoryManager :: cannot create the page table\n");
    g_pageTable.store(t, std::memory_order_release);
  }
  auto* b = new (g_bucketStorage) RegisteredBuckets();
  CBucketBase* all[kBucketClassCount] = {&b->b8,   &b->b16,  &b->b32,  &b->b48,  &b->b64,
                                         &b->b128, &b->b192, &b->b256, &b->b512, &b->b16384};
  for (int i = 0; i < kBucketClassCount; ++i) {
    b->byClass[i] = all[i];
    all[i]->Init();
  }
  g_buckets = b;
  PageReserve::g_self = new (g_reserveStorage) PageReserve();
  PageReserve::g_self->Start();
  g_bucketsReady.store(true, std::memory_order_release);
}

void* AllocFromBuckets(size_t size, bool clear) {
  if (!g_bucketsEnabled.load(std::memory_order_acquire)) return nullptr;
  if (!g_bucketsReady.load(std::memory_order_acquire)) CreateBuckets();
  RegisteredBuckets* b = g_buckets;
  if (size > kLargestSmallRequest) return size == kExactBucketRequest ? b->b16384.Alloc(clear) : nullptr;
  switch (size <= 8 ? 0 : std::bit_width(size - 1) - 3) {
    case 0: return b->b8.Alloc(clear);
    case 1: return b->b16.Alloc(clear);
    case 2: return b->b32.Alloc(clear);
    case 3: return size <= 48 ? b->b48.Alloc(clear) : b->b64.Alloc(clear);
    case 4: return b->b128.Alloc(clear);
    case 5: return size <= 192 ? b->b192.Alloc(clear) : b->b256.Alloc(clear);
    default: return b->b512.Alloc(clear);
  }
}

// The core allocation: buckets first, then the heap. No report on failure.
void* AllocRaw(size_t size, bool clear) {
  if (void* p = AllocFromBuckets(size, clear)) return p;
  void* p = HeapAlloc(size);
  if (p && clear) std::memset(p, 0, size);
  return p;
}

void PrintFigures(const MemoryUsage& u) {
  const double mb = 1024.0 * 1024.0;
  if (u.used)
    Console_Output("Total memory used = %lld (0x%08llx) bytes %.2fMB\n", static_cast<long long>(u.used),
                   static_cast<unsigned long long>(u.used), static_cast<double>(u.used) / mb);
  if (u.free)
    Console_Output("Free memory = %lld (0x%08llx) bytes %.2fMB\n", static_cast<long long>(u.free),
                   static_cast<unsigned long long>(u.free), static_cast<double>(u.free) / mb);
  if (u.peak)
    Console_Output("Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", static_cast<long long>(u.peak),
                   static_cast<unsigned long long>(u.peak), static_cast<double>(u.peak) / mb);
}

// The figures are read with no manager lock held: reading them takes every bucket's lock,
// and a bucket holds its lock while it asks the manager for a page.
void ReportFailure(unsigned long long size) {
  MemFailureHook hook = g_failureHook.load(std::memory_order_acquire);
  if (!hook) return;
  PrintFigures(MemoryManager_GetUsage());
  char text[1024];
  std::snprintf(text, sizeof text, "Memory allocation failed: Attempting to allocate %llu bytes\n", size);
  hook(text);
}

}  // namespace

void MemoryManager_Fatal(const char* text) {
  Console_Diagnostic("%s", text);
  std::abort();
}

namespace {
// A new page is filled and split at once, touching all of it: its memory is faulted in with one
// call instead of a fault per 4 KiB (a kernel without the request faults as before).
void Prefault(void* mem, size_t size) {
#ifdef MADV_POPULATE_WRITE
  const uintptr_t from = (reinterpret_cast<uintptr_t>(mem) + 4095) & ~uintptr_t{4095};
  const uintptr_t to = (reinterpret_cast<uintptr_t>(mem) + size) & ~uintptr_t{4095};
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)mem;
  (void)size;
#endif
}
}  // namespace

CBucketPage* MemoryManager_AllocBucketPage(CBucketBase* owner, size_t size, CBucketPagePrepare prepare) {
  const int cls = g_buckets ? ClassOf(owner) : -1;
  void* mem = cls >= 0 ? PageReserve::g_self->Take(cls, size, prepare) : nullptr;
  if (!mem) {
    mem = HeapAlloc(size);
    if (!mem) return nullptr;
    Prefault(mem, size);
    prepare(mem);
  }
  auto* page = static_cast<CBucketPage*>(mem);
  page->next = nullptr;
  page->owner = owner;
  MutexLock lock(ManagerLock());
  PageTable* t = g_pageTable.load(std::memory_order_relaxed);
  size_t count = g_pageCount.load(std::memory_order_relaxed);
  if (!t || count + 1 >= t->capacity) {
    PageTable* grown = NewPageTable(t ? t->capacity * 3 / 2 : 16);
    if (!grown) {
      HeapFree(mem);
      return nullptr;
    }
    grown->previous = t;
    for (size_t i = 0; t && i < 2 * count; ++i)
      grown->words[i].store(t->words[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
    g_pageTable.store(grown, std::memory_order_release);
    t = grown;
  }
  const uintptr_t first = reinterpret_cast<uintptr_t>(mem);
  size_t at = 0;
  while (at < count && t->words[2 * at].load(std::memory_order_relaxed) <= first) ++at;
  // Odd while entries move. A reader that sees any store below also sees the odd count.
  uint32_t seq = g_pageSequence.fetch_add(1, std::memory_order_acq_rel);
  for (size_t i = 2 * count; i-- > 2 * at;)
    t->words[i + 2].store(t->words[i].load(std::memory_order_relaxed), std::memory_order_release);
  t->words[2 * at].store(first, std::memory_order_release);
  t->words[2 * at + 1].store(first + size - 1, std::memory_order_release);
  g_pageCount.store(count + 1, std::memory_order_release);
  g_pageSequence.store(seq + 2, std::memory_order_release);
  return page;
}

void MemoryManager_NoteFreeGrowth(CBucketBase* bucket) {
  const int cls = g_buckets ? ClassOf(bucket) : -1;
  if (cls >= 0) PageReserve::g_self->NoteFreeGrowth(cls);
}

void MemoryManager_GiveBack(void* p, size_t size) { madvise(p, size, MADV_DONTNEED); }

int64_t MemoryManager_ReleaseFreeMemory() {
  int64_t total = 0;
  if (g_bucketsReady.load(std::memory_order_acquire))
    for (CBucketBase* b : g_buckets->byClass) total += static_cast<int64_t>(b->ReleaseFreeRuns());
  return total;
}

CBucketBase* MemoryManager_FindBucket(const void* p) {
  const auto a = reinterpret_cast<uintptr_t>(p);
  for (;;) {
    uint32_t seq = g_pageSequence.load(std::memory_order_acquire);
    if (seq & 1) continue;  // an insert is moving entries
    PageTable* t = g_pageTable.load(std::memory_order_acquire);
    if (!t) return nullptr;
    size_t count = g_pageCount.load(std::memory_order_acquire);
    if (count > t->capacity) count = t->capacity;  // a torn read; retried below
    // First address >= p over the run first, last, first, last...: an odd position
    // means p lies inside that entry's page.
    size_t lo = 0, hi = 2 * count;
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (t->words[mid].load(std::memory_order_acquire) < a)
        lo = mid + 1;
      else
        hi = mid;
    }
    uintptr_t page = (lo < 2 * count && (lo & 1)) ? t->words[lo - 1].load(std::memory_order_acquire) : 0;
    if (g_pageSequence.load(std::memory_order_relaxed) != seq) continue;
    return page ? reinterpret_cast<const CBucketPage*>(page)->owner : nullptr;
  }
}

void* MemAlloc(size_t size, const char* /*file*/, int /*line*/, bool clear) {
  if (size == 0) return nullptr;
  void* p = AllocRaw(size, clear);
  if (!p) ReportFailure(size);
  return p;
}

void* MemAllocAligned(size_t size, size_t alignment, const char* /*file*/, int /*line*/, bool clear) {
  if (size == 0) return nullptr;
  if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > kAlignedFlag) {
    Console_Diagnostic("MemAllocAligned :: alignment %zu is not a power of two\n", alignment);
    return nullptr;
  }
  if (size > SIZE_MAX - (alignment - 1)) {
    ReportFailure(size);
    return nullptr;
  }
  // A bucket block freed is pushed as the address given: the aligned address must be the
  // block's own, so a class aligned to less than asked for (a size between two powers of two)
  // is passed over for the heap.
  const size_t need = size + alignment - 1;
  const bool between = (need > 32 && need <= 48 && alignment > 16) || (need > 128 && need <= 192 && alignment > 64);
  auto* raw = static_cast<unsigned char*>(between ? HeapAlloc(need) : AllocRaw(need, false));
  if (!raw) {
    ReportFailure(size + alignment - 1);
    return nullptr;
  }
  auto a = reinterpret_cast<uintptr_t>(raw);
  auto* p = reinterpret_cast<unsigned char*>((a + alignment - 1) & ~uintptr_t{alignment - 1});
  if (p != raw) {
    // The gap is ours: cleared so that no stale bytes pass for the heap markers.
    auto distance = static_cast<uint32_t>(p - raw);
    if (distance > 8) std::memset(raw, 0, distance - 8);
    std::memcpy(p - 8, &kAlignedMarker, 4);
    uint32_t word = distance | kAlignedFlag;
    std::memcpy(p - 4, &word, 4);
  }
  if (clear) std::memset(p, 0, size);
  // The slack past the request is cleared too: a later MemRealloc copies it as contents.
  std::memset(p + size, 0, alignment - 1 - static_cast<size_t>(p - raw));
  return p;
}

// No lock of the manager's: the block is the caller's until it is freed, the page table is
// read under its sequence count and a bucket takes its own lock.
void MemFree(void* p) {
  if (!p) return;
  if (CBucketBase* bucket = MemoryManager_FindBucket(p)) {
    bucket->Free(p);
    return;
  }
  if (HasHeapMarkers(p)) {
    HeapFree(p);
  } else if (void* base = AlignedBase(p)) {
    HeapFree(base);
  } else {
    std::free(p);
  }
}

namespace {

// The bytes a block of ours can hold.
size_t BlockSize(const void* p) {
  if (CBucketBase* bucket = MemoryManager_FindBucket(p)) return bucket->GetElementSize();
  if (HasHeapMarkers(p)) return HeapBlockSize(p);
  if (void* base = AlignedBase(p)) {
    // What the block was carved from, past the alignment gap.
    return HeapBlockSize(base) - static_cast<size_t>(static_cast<const unsigned char*>(p) - static_cast<unsigned char*>(base));
  }
  MemoryManager_Fatal("Why are we reallocing a block that we didn't alloc?!\n");
  return 0;
}

}  // namespace

size_t MemSize(const void* p) {
  if (!p) return 0;
  return BlockSize(p);
}

void* MemRealloc(void* p, size_t size, const char* file, int line) {
  if (!p) return MemAlloc(size, file, line, true);
  const size_t oldSize = BlockSize(p);
  if (size == oldSize) return p;
  if (size == 0) {
    MemFree(p);
    return nullptr;
  }
  void* fresh = MemAlloc(size, file, line, true);
  if (!fresh) return nullptr;
  std::memcpy(fresh, p, oldSize < size ? oldSize : size);
  MemFree(p);
  return fresh;
}

void* MemReallocInto(void** p, size_t size, const char* file, int line) {
  if (!p) return nullptr;
  void* result = MemRealloc(*p, size, file, line);
  // On failure the old block is still valid: keep the caller's pointer to it.
  if (result || size == 0) *p = result;
  return result;
}

void* MemReallocInline(void* p, size_t size) { return MemRealloc(p, size, __FILE__, __LINE__); }

void* MemCalloc(size_t count, size_t size) {
  size_t total;
  if (__builtin_mul_overflow(count, size, &total)) {
    ReportFailure(static_cast<unsigned long long>(SIZE_MAX));
    return nullptr;
  }
  return MemAlloc(total, __FILE__, __LINE__, true);
}

void* MemAllocPlain(size_t size) { return MemAlloc(size, __FILE__, __LINE__, false); }

char* MemStrDup(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(MemAlloc(n, __FILE__, __LINE__, false));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

bool MemoryManager_IsOwnBlock(const void* p) {
  if (!p) return false;
  if (MemoryManager_FindBucket(p)) return false;
  return HasHeapMarkers(p) || AlignedBase(p) != nullptr;
}

int64_t MemoryManager_GetBucketFreeBytes() {
  int64_t total = 0;
  if (g_bucketsReady.load(std::memory_order_acquire)) {
    for (CBucketBase* b : g_buckets->byClass)
      total += static_cast<int64_t>(b->GetFreeCount()) * b->GetElementSize() + static_cast<int64_t>(b->GetReleasedBytes());
  }
  if (CBucketBase* stack = g_stackBucket.load(std::memory_order_acquire))
    total += static_cast<int64_t>(stack->GetFreeCount()) * static_cast<int64_t>(kStackBlockBytes);
  return total;
}

MemoryBreakdown MemoryManager_GetBreakdown() {
  MemoryBreakdown b{};
  if (g_bucketsReady.load(std::memory_order_acquire))
    for (CBucketBase* c : g_buckets->byClass) {
      b.bucketInUse += static_cast<int64_t>(c->GetInUseCount()) * c->GetElementSize();
      b.bucketFree += static_cast<int64_t>(c->GetFreeCount()) * c->GetElementSize();
      b.bucketGivenBack += static_cast<int64_t>(c->GetReleasedBytes());
    }
  if (MemPooledBytesSource source = g_pooledSlotBytes.load(std::memory_order_acquire)) b.pooledFree = source();
  b.heapBlocks = g_currentBytes.load(std::memory_order_relaxed) - b.bucketInUse - b.bucketFree - b.bucketGivenBack;
  return b;
}

MemoryUsage MemoryManager_GetUsage() {
  int64_t pooled = MemoryManager_GetBucketFreeBytes();
  if (MemPooledBytesSource source = g_pooledSlotBytes.load(std::memory_order_acquire)) pooled += source();
  struct mallinfo2 heap = mallinfo2();
  auto inUse = static_cast<int64_t>(heap.uordblks + heap.hblkhd);
  MemoryUsage u{};
  u.used = inUse > pooled ? inUse - pooled : 0;
  u.free = pooled;
  u.peak = g_peakBytes.load(std::memory_order_relaxed);
  return u;
}

void MemReportTotals(MemReportCallback callback, void* userData, bool silent) {
  MemoryUsage u = MemoryManager_GetUsage();
  if (callback) {
    if (u.used) callback(userData, "totalUsed", u.used);
    if (u.free) callback(userData, "free", u.free);
    if (u.peak) callback(userData, "peakUsage", u.peak);
  }
  if (!silent) PrintFigures(u);
}

void* MemoryManager_AllocPoolPage(size_t size, void (*prepare)(void* page)) {
  if (g_bucketsReady.load(std::memory_order_acquire)) {
    if (void* ready = PageReserve::g_self->Take(PageReserve::kPoolSlot, size, prepare)) return ready;
  }
  void* mem = HeapAlloc(size);
  if (!mem) {
    ReportFailure(size);
    return nullptr;
  }
  Prefault(mem, size);
  prepare(mem);
  return mem;
}

int64_t MemoryManager_SettlePageReserve() {
  return g_bucketsReady.load(std::memory_order_acquire) ? PageReserve::g_self->Settle() : 0;
}

void MemoryManager_EnableBuckets() {
  ManagerLock();
  g_bucketsEnabled.store(true, std::memory_order_release);
}

static void OrderBucketFreeLists(bool wholePagesFirst) {
  if (!g_bucketsReady.load(std::memory_order_acquire)) return;
  for (CBucketBase* bucket : g_buckets->byClass) bucket->OrderFreeList(wholePagesFirst);
}
void MemoryManager_OrderFreeBlocks() { OrderBucketFreeLists(false); }
void MemoryManager_OrderFreeBlocksWholePagesFirst() { OrderBucketFreeLists(true); }

void MemoryManager_SetFailureHook(MemFailureHook hook) { g_failureHook.store(hook, std::memory_order_release); }
void MemoryManager_SetConsoles(MemConsoleSink output, MemConsoleSink diagnostic) {
  g_outputSink.store(output, std::memory_order_release);
  g_memoryDiagnosticSink.store(diagnostic, std::memory_order_release);
}

void MemoryManager_SetPooledSlotBytesSource(MemPooledBytesSource source) {
  g_pooledSlotBytes.store(source, std::memory_order_release);
}

void MemoryManager_SetStackBucket(CBucketBase* bucket) { g_stackBucket.store(bucket, std::memory_order_release); }

void MemoryManager_CreateLock() { LazyMutex(g_objectLock, "MemoryManagerMutex"); }
void MemoryManager_Lock() { Mutex_Lock(LazyMutex(g_objectLock, "MemoryManagerMutex")); }
void MemoryManager_Unlock() {
  if (Mutex* m = g_objectLock.load(std::memory_order_acquire)) Mutex_Unlock(m);
}

#if defined(KF_REPLACE_NEW) && KF_REPLACE_NEW
// Every object made with new starts zero-filled. A zero-byte new still needs a unique
// address, so it takes one byte.
namespace {
void* NewBlock(size_t size, size_t alignment) {
  if (size == 0) size = 1;
  for (;;) {
    void* p = alignment ? MemAllocAligned(size, alignment, __FILE__, __LINE__, true)
                        : MemAlloc(size, __FILE__, __LINE__, true);
    if (p) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}
void* NewBlockNothrow(size_t size, size_t alignment) noexcept {
  try {
    return NewBlock(size, alignment);
  } catch (...) {
    return nullptr;
  }
}
}  // namespace

void* operator new(std::size_t size) { return NewBlock(size, 0); }
void* operator new[](std::size_t size) { return NewBlock(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewBlockNothrow(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewBlockNothrow(size, 0); }
void* operator new(std::size_t size, std::align_val_t al) { return NewBlock(size, static_cast<size_t>(al)); }
void* operator new[](std::size_t size, std::align_val_t al) { return NewBlock(size, static_cast<size_t>(al)); }
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return NewBlockNothrow(size, static_cast<size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return NewBlockNothrow(size, static_cast<size_t>(al));
}
void operator delete(void* p) noexcept { MemFree(p); }
void operator delete[](void* p) noexcept { MemFree(p); }
void operator delete(void* p, std::size_t) noexcept { MemFree(p); }
void operator delete[](void* p, std::size_t) noexcept { MemFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { MemFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { MemFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { MemFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { MemFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { MemFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { MemFree(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { MemFree(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { MemFree(p); }
#endif
