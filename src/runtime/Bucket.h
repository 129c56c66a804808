#pragma once
// Fixed-size block allocators. The memory manager owns eight registered buckets (their
// pages are heap blocks entered in its page table, so MemFree finds them); other modules
// own standalone buckets that only they reach.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sched.h>

class CBucketBase;

// Every page starts with this header; the blocks follow it.
struct CBucketPage {
  CBucketPage* next;
  CBucketBase* owner;
};

// What a bucket does to a new page before taking it: fills it past its header and links its
// blocks. It may run on another thread, on a page no bucket has yet.
using CBucketPagePrepare = void (*)(void* page);
// A page for a registered bucket: a heap block of the manager whose header names `owner`,
// prepared and already entered in the page table. Null when the system is out of memory.
CBucketPage* MemoryManager_AllocBucketPage(CBucketBase* owner, size_t size, CBucketPagePrepare prepare);
// The registered bucket whose page holds `p`, or null.
CBucketBase* MemoryManager_FindBucket(const void* p);
// The registered buckets' free blocks ordered as OrderFreeList(true) orders them, for a new
// room to allocate from (room starts).
void MemoryManager_OrderFreeBlocksWholePagesFirst();
// Prints `text` on the diagnostic console and stops the process.
[[noreturn]] void MemoryManager_Fatal(const char* text);

// A bucket's lock ("BucketMutex"): held for a few instructions around a free-list link, so one
// atomic word serves where a system mutex costs several times as much on every allocation; a
// holder descheduled meanwhile is waited for by yielding. Never taken twice by one thread.
class BucketLock {
 public:
  void lock() {
    if (!m_held.exchange(true, std::memory_order_acquire)) return;
    LockContended();
  }
  void unlock() { m_held.store(false, std::memory_order_release); }

 private:
  void LockContended() {
    for (int spins = 0;;) {
      while (m_held.load(std::memory_order_relaxed)) {
        if (spins < 128) {
          ++spins;
#if defined(__x86_64__) || defined(__i386__)
          __builtin_ia32_pause();
#endif
        } else {
          sched_yield();
        }
      }
      if (!m_held.exchange(true, std::memory_order_acquire)) return;
    }
  }
  std::atomic<bool> m_held{false};
};

class BucketLockScope {
 public:
  explicit BucketLockScope(BucketLock& lock) : m_lock(lock) { m_lock.lock(); }
  ~BucketLockScope() { m_lock.unlock(); }
  BucketLockScope(const BucketLockScope&) = delete;
  BucketLockScope& operator=(const BucketLockScope&) = delete;

 private:
  BucketLock& m_lock;
};

class CBucketBase {
 public:
  virtual void Init() = 0;
  virtual void CheckFreeList() = 0;
  virtual uint32_t GetElementSize() const = 0;
  virtual bool Free(void* block) = 0;
  // Relinks the free blocks in address order. A free list hands back the last block freed
  // first, so after a few rooms have come and gone a room's data lies scattered over every
  // page the earlier rooms freed (each level's frames grew slower); in address order the
  // next allocations fill the pages in turn, as fresh pages do. With `wholePagesFirst` the
  // blocks of memory pages (4 KiB) holding no block in use come first, in address order, and
  // the rest after them: blocks a room leaves alive (the game may hold its data until the
  // next room replaces it) would otherwise spread the next room's data over every page they
  // hold.
  virtual void OrderFreeList(bool wholePagesFirst = false) = 0;

  uint32_t GetFreeCount() {
    BucketLockScope lock(m_lock);
    return m_freeCount;
  }
  uint32_t GetInUseCount() {
    BucketLockScope lock(m_lock);
    return m_inUseCount;
  }

 protected:
  CBucketBase() = default;
  ~CBucketBase() = default;
  CBucketBase(const CBucketBase&) = delete;
  CBucketBase& operator=(const CBucketBase&) = delete;

  CBucketPage* m_pages = nullptr;
  void* m_freeList = nullptr;  // linked through the first 8 bytes of each free block
  uint32_t m_inUseCount = 0;
  uint32_t m_freeCount = 0;
  BucketLock m_lock;
};

template <uint32_t kElementSize, uint32_t kPageSize, int kRegistered>
class CBucket final : public CBucketBase {
  static_assert(kElementSize >= sizeof(void*) && (kElementSize & (kElementSize - 1)) == 0,
                "element size must be a power of two that holds a link");
  static_assert(kPageSize / kElementSize >= 2, "a page holds at least one block");

 public:
  static constexpr size_t kPageBytes = size_t{kPageSize} + kElementSize + sizeof(CBucketPage);
  static constexpr uint32_t kBlocksPerPage = kPageSize / kElementSize - 1;

  CBucket() = default;

  void Init() override {
    m_pages = nullptr;
    m_freeList = nullptr;
    m_inUseCount = 0;
    m_freeCount = 0;
  }

  void CheckFreeList() override {
    BucketLockScope lock(m_lock);
    for (void* b = m_freeList; b; b = NextOf(b)) {
      if (!InPage(b)) MemoryManager_Fatal("CBucket::CheckFreeList :: free block outside every page\n");
    }
  }

  uint32_t GetElementSize() const override { return kElementSize; }

  bool Free(void* block) override {
    BucketLockScope lock(m_lock);
    if (!kRegistered && !InPage(block)) return false;
    std::memcpy(block, &m_freeList, sizeof(void*));
    m_freeList = block;
    ++m_freeCount;
    --m_inUseCount;
    return true;
  }

  void OrderFreeList(bool wholePagesFirst = false) override {
    BucketLockScope lock(m_lock);
    size_t count = 0;
    for (const CBucketPage* pg = m_pages; pg; pg = pg->next) ++count;
    if (count == 0 || !m_freeList) return;
    // Plain malloc: the manager's own allocation could come back to this bucket's lock.
    auto** pages = static_cast<CBucketPage**>(std::malloc(count * sizeof(CBucketPage*)));
    const size_t words = (count * kBlocksPerPage + 63) / 64;
    auto* free = static_cast<uint64_t*>(std::calloc(words, sizeof(uint64_t)));
    if (pages && free) {
      size_t n = 0;
      for (CBucketPage* pg = m_pages; pg; pg = pg->next) pages[n++] = pg;
      std::sort(pages, pages + count);
      for (void* b = m_freeList; b; b = NextOf(b)) {
        CBucketPage* const* at = std::upper_bound(pages, pages + count, b,
                                                  [](const void* x, const CBucketPage* pg) { return x < pg; });
        const auto page = static_cast<size_t>(at - pages) - 1;
        const size_t bit = page * kBlocksPerPage + (reinterpret_cast<uintptr_t>(b) - First(pages[page])) / kElementSize;
        free[bit / 64] |= uint64_t{1} << (bit % 64);
      }
      // whole: the free blocks whose memory page has no block in use (every block when a
      // block fills a page or more).
      uint64_t* whole = wholePagesFirst ? static_cast<uint64_t*>(std::calloc(words, sizeof(uint64_t))) : nullptr;
      if (whole) MarkWholePages(pages, count, free, whole);
      // Built from the highest address down: the blocks of the second pass come first.
      void* list = nullptr;
      for (int pass = whole ? 0 : 1; pass < 2; ++pass)
        for (size_t w = words; w-- > 0;)
          for (uint64_t bits = whole ? (pass == 1 ? whole[w] : free[w] & ~whole[w]) : free[w]; bits;
               bits &= ~(uint64_t{1} << (63 - __builtin_clzll(bits)))) {
            const size_t bit = w * 64 + static_cast<size_t>(63 - __builtin_clzll(bits));
            void* b = reinterpret_cast<void*>(First(pages[bit / kBlocksPerPage]) + (bit % kBlocksPerPage) * size_t{kElementSize});
            std::memcpy(b, &list, sizeof(void*));
            list = b;
          }
      m_freeList = list;
      std::free(whole);
    }
    std::free(pages);
    std::free(free);
  }

  // A block of kElementSize bytes, zeroed when `clear`; null when no page can be had.
  void* Alloc(bool clear) {
    BucketLockScope lock(m_lock);
    if (!m_freeList && !AddPage()) return nullptr;
    void* b = m_freeList;
    m_freeList = NextOf(b);
    ++m_inUseCount;
    --m_freeCount;
    if (clear) std::memset(b, 0, kElementSize);
    return b;
  }

 private:
  // Memory pages of 4 KiB; a block of a page or more is a run of its own.
  static constexpr uintptr_t kRunBytes = kElementSize > 4096 ? kElementSize : 4096;

  // The bits of word w that lie in [from, to).
  static uint64_t Mask(size_t w, size_t from, size_t to) {
    const size_t lo = std::max(from, w * 64) - w * 64, hi = std::min(to, w * 64 + 64) - w * 64;
    return (hi == 64 ? ~uint64_t{0} : (uint64_t{1} << hi) - 1) & ~((uint64_t{1} << lo) - 1);
  }
  static bool AllSet(const uint64_t* bits, size_t from, size_t to) {
    for (size_t w = from / 64; w * 64 < to; ++w)
      if ((bits[w] & Mask(w, from, to)) != Mask(w, from, to)) return false;
    return true;
  }
  static void SetAll(uint64_t* bits, size_t from, size_t to) {
    for (size_t w = from / 64; w * 64 < to; ++w) bits[w] |= Mask(w, from, to);
  }

  // Sets in `whole` the bits of `free` whose blocks share their memory page with no block of
  // this bucket in use. `pages` are in address order, so a memory page's blocks have bits in a
  // row, also where it holds the end of one page and the start of the next.
  static void MarkWholePages(CBucketPage* const* pages, size_t count, const uint64_t* free, uint64_t* whole) {
    struct Run {
      uintptr_t page;
      size_t from, to;
      bool free;
    } run{~uintptr_t{0}, 0, 0, false};
    for (size_t p = 0; p < count; ++p) {
      const uintptr_t first = First(pages[p]);
      const size_t base = p * kBlocksPerPage;
      for (size_t i = 0; i < kBlocksPerPage;) {
        const uintptr_t at = first + i * kElementSize;
        const size_t end = std::min<size_t>(kBlocksPerPage, i + (kRunBytes - at % kRunBytes) / kElementSize);
        const bool allFree = AllSet(free, base + i, base + end);
        if (at / kRunBytes == run.page) {
          run.to = base + end;
          run.free = run.free && allFree;
        } else {
          if (run.free) SetAll(whole, run.from, run.to);
          run = {at / kRunBytes, base + i, base + end, allFree};
        }
        i = end;
      }
    }
    if (run.free) SetAll(whole, run.from, run.to);
  }

  static void* NextOf(void* b) {
    void* next;
    std::memcpy(&next, b, sizeof(void*));
    return next;
  }

  // The page's first block: the first one aligned to the block size after the header.
  static uintptr_t First(const CBucketPage* page) {
    return (reinterpret_cast<uintptr_t>(page) + sizeof(CBucketPage) + kElementSize - 1) & ~uintptr_t{kElementSize - 1};
  }

  bool InPage(const void* b) const {
    auto a = reinterpret_cast<uintptr_t>(b);
    for (const CBucketPage* pg = m_pages; pg; pg = pg->next) {
      auto start = reinterpret_cast<uintptr_t>(pg);
      if (a >= start + sizeof(CBucketPage) && a < start + kPageBytes) return true;
    }
    return false;
  }

  // A new page filled with 0x78 past its header, its blocks linked in address order and the
  // last one's link null.
  static void PreparePage(void* page) {
    auto* bytes = static_cast<unsigned char*>(page);
    std::memset(bytes + sizeof(CBucketPage), 0x78, kPageBytes - sizeof(CBucketPage));
    const uintptr_t first = First(static_cast<const CBucketPage*>(page));
    for (uint32_t i = 0; i + 1 < kBlocksPerPage; ++i) {
      const uintptr_t next = first + size_t{i + 1} * kElementSize;
      std::memcpy(reinterpret_cast<void*>(first + size_t{i} * kElementSize), &next, sizeof(void*));
    }
    const void* none = nullptr;
    std::memcpy(reinterpret_cast<void*>(first + size_t{kBlocksPerPage - 1} * kElementSize), &none, sizeof(void*));
  }

  bool AddPage() {
    CBucketPage* page;
    if constexpr (kRegistered != 0) {
      page = MemoryManager_AllocBucketPage(this, kPageBytes, &PreparePage);
    } else {
      page = static_cast<CBucketPage*>(::operator new(kPageBytes, std::nothrow));
      if (page) {
        page->owner = this;
        PreparePage(page);
      }
    }
    if (!page) return false;
    page->next = m_pages;
    m_pages = page;
    // Its blocks go out in address order, before whatever the free list held.
    const uintptr_t first = First(page);
    std::memcpy(reinterpret_cast<void*>(first + size_t{kBlocksPerPage - 1} * kElementSize), &m_freeList, sizeof(void*));
    m_freeList = reinterpret_cast<void*>(first);
    m_freeCount += kBlocksPerPage;
    return true;
  }
};
