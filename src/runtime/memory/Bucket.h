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
// A registered bucket's free blocks have grown by a good deal since it last gave memory back:
// the manager has it give back what lies wholly free once the freeing has settled. Called under
// the bucket's lock; takes no bucket lock.
void MemoryManager_NoteFreeGrowth(CBucketBase* bucket);
// The registered buckets' free blocks ordered as OrderFreeList(true) orders them, for a new
// room to allocate from (room starts).
void MemoryManager_OrderFreeBlocksWholePagesFirst();
// Lets the system drop the memory of [p, p + size) (whole memory pages); it reads as zero after.
void MemoryManager_GiveBack(void* p, size_t size);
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
  // Gives the system back the memory pages that hold free blocks only; the bytes given back.
  virtual size_t ReleaseFreeRuns() = 0;

  uint32_t GetFreeCount() {
    BucketLockScope lock(m_lock);
    return m_freeCount;
  }
  uint32_t GetInUseCount() {
    BucketLockScope lock(m_lock);
    return m_inUseCount;
  }
  // Free bytes given back to the system, kept apart from the free list until needed again.
  size_t GetReleasedBytes() {
    BucketLockScope lock(m_lock);
    return m_releasedBytes;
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
  // The runs given back (their first addresses, plain malloc), taken up again before a new page.
  uintptr_t* m_released = nullptr;
  size_t m_releasedCount = 0, m_releasedCapacity = 0, m_releasedBytes = 0;
  // Free bytes at which the manager is told of the growth next.
  size_t m_noteFreeAt = kFreeGrowthStep;
  static constexpr size_t kFreeGrowthStep = size_t{8} << 20;
};

template <uint32_t kElementSize, uint32_t kPageSize, int kRegistered>
class CBucket final : public CBucketBase {
  // Blocks are aligned to the largest power of two that divides their size (the size itself for a
  // power of two), and at least to 16 bytes past the 8-byte class.
  static constexpr uint32_t kAlign = kElementSize & (~kElementSize + 1);
  static_assert(kElementSize >= sizeof(void*) && (kAlign >= 16 || kAlign == kElementSize),
                "element size must hold a link and keep blocks aligned for any object");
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
    m_releasedCount = 0;
    m_releasedBytes = 0;
    m_noteFreeAt = kFreeGrowthStep;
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
    if (kRegistered && size_t{m_freeCount} * kElementSize >= m_noteFreeAt) {
      m_noteFreeAt = size_t{m_freeCount} * kElementSize + kFreeGrowthStep;
      MemoryManager_NoteFreeGrowth(this);
    }
    return true;
  }

  void OrderFreeList(bool wholePagesFirst = false) override {
    BucketLockScope lock(m_lock);
    WithFreeMap([&](CBucketPage* const* pages, size_t count, uint64_t* free, size_t words) {
      // whole: the free blocks whose memory page has no block in use (every block when a
      // block fills a page or more).
      uint64_t* whole = wholePagesFirst ? static_cast<uint64_t*>(std::calloc(words, sizeof(uint64_t))) : nullptr;
      if (whole) {
        MarkWholePages(pages, count, free, whole);
        for (size_t w = 0; w < words; ++w) free[w] &= ~whole[w];
      }
      // The blocks of whole pages go first.
      void* rest = ListFromBits(pages, free, words, nullptr);
      m_freeList = whole ? ListFromBits(pages, whole, words, rest) : rest;
      std::free(whole);
    });
  }

  // After a burst of garbage is freed its pages stay resident, mostly free: the memory pages
  // (inside a page, past its header) whose blocks are all free are given back to the system, and
  // their blocks leave the free list until the bucket has no other free block.
  size_t ReleaseFreeRuns() override {
    BucketLockScope lock(m_lock);
    size_t released = 0;
    WithFreeMap([&](CBucketPage* const* pages, size_t count, uint64_t* free, size_t words) {
      constexpr size_t kRunBlocks = kGiveBytes / kElementSize;
      for (size_t p = 0; p < count; ++p) {
        const uintptr_t first = First(pages[p]);
        const uintptr_t end = first + size_t{kBlocksPerPage} * kElementSize;
        uintptr_t from = 0, to = 0;  // runs in a row, given back in one call
        uintptr_t start = first;  // the first block that begins a memory page
        while (start % 4096 != 0 && start < end) start += kElementSize;
        for (uintptr_t at = start; at + kGiveBytes <= end; at += kGiveBytes) {
          const size_t bit = p * kBlocksPerPage + (at - first) / kElementSize;
          if (!AllSet(free, bit, bit + kRunBlocks) || !KeepReleased(at)) continue;
          for (size_t b = bit; b < bit + kRunBlocks; ++b) free[b / 64] &= ~(uint64_t{1} << (b % 64));
          m_freeCount -= static_cast<uint32_t>(kRunBlocks);
          released += kGiveBytes;
          if (at != to) {
            GiveBack(from, to);
            from = at;
          }
          to = at + kGiveBytes;
        }
        GiveBack(from, to);
      }
      m_freeList = ListFromBits(pages, free, words, nullptr);
    });
    m_releasedBytes += released;
    m_noteFreeAt = size_t{m_freeCount} * kElementSize + kFreeGrowthStep;
    return released;
  }

  // A block of kElementSize bytes, zeroed when `clear`; null when no page can be had.
  void* Alloc(bool clear) {
    BucketLockScope lock(m_lock);
    if (!m_freeList && !TakeReleased() && !AddPage()) return nullptr;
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
  // What is given back at a time: memory pages that begin and end on block boundaries (three
  // pages for blocks of three times a power of two).
  static constexpr uintptr_t kGiveBytes = kElementSize >= 4096 ? kElementSize : kElementSize / kAlign * 4096;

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
        // A block across a memory page's end counts with the page it begins in.
        const size_t end = std::min<size_t>(kBlocksPerPage, i + std::max<size_t>(1, (kRunBytes - at % kRunBytes + kElementSize - 1) / kElementSize));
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

  // Calls f(pages in address order, their count, a bit per block set for the free ones, the
  // bitmap's words) under the caller's lock; nothing when the bucket has no free block or the
  // maps cannot be had. Plain malloc: the manager's own allocation could come back to this lock.
  template <class F>
  void WithFreeMap(F f) {
    size_t count = 0;
    for (const CBucketPage* pg = m_pages; pg; pg = pg->next) ++count;
    if (count == 0 || !m_freeList) return;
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
      f(pages, count, free, words);
    }
    std::free(pages);
    std::free(free);
  }

  // The blocks whose bits are set, linked in address order ahead of `tail`.
  static void* ListFromBits(CBucketPage* const* pages, const uint64_t* bits, size_t words, void* tail) {
    void* list = tail;
    for (size_t w = words; w-- > 0;)
      for (uint64_t left = bits[w]; left; left &= ~(uint64_t{1} << (63 - __builtin_clzll(left)))) {
        const size_t bit = w * 64 + static_cast<size_t>(63 - __builtin_clzll(left));
        void* b = reinterpret_cast<void*>(First(pages[bit / kBlocksPerPage]) + (bit % kBlocksPerPage) * size_t{kElementSize});
        std::memcpy(b, &list, sizeof(void*));
        list = b;
      }
    return list;
  }

  // Notes a run as given back; false when the note cannot be kept (the run stays on the list).
  bool KeepReleased(uintptr_t at) {
    if (m_releasedCount == m_releasedCapacity) {
      const size_t grown = m_releasedCapacity ? m_releasedCapacity * 2 : 1024;
      auto* more = static_cast<uintptr_t*>(std::realloc(m_released, grown * sizeof(uintptr_t)));
      if (!more) return false;
      m_released = more;
      m_releasedCapacity = grown;
    }
    m_released[m_releasedCount++] = at;
    return true;
  }

  static void GiveBack(uintptr_t from, uintptr_t to) {
    if (to > from) MemoryManager_GiveBack(reinterpret_cast<void*>(from), to - from);
  }

  // A run given back becomes free blocks again (reading as zero bytes where the system dropped
  // its memory); false when there is none.
  bool TakeReleased() {
    if (m_releasedCount == 0) return false;
    constexpr size_t kRunBlocks = kGiveBytes / kElementSize;
    const uintptr_t at = m_released[--m_releasedCount];
    for (size_t i = 0; i + 1 < kRunBlocks; ++i) {
      const uintptr_t next = at + (i + 1) * kElementSize;
      std::memcpy(reinterpret_cast<void*>(at + i * kElementSize), &next, sizeof(void*));
    }
    std::memcpy(reinterpret_cast<void*>(at + (kRunBlocks - 1) * kElementSize), &m_freeList, sizeof(void*));
    m_freeList = reinterpret_cast<void*>(at);
    m_freeCount += static_cast<uint32_t>(kRunBlocks);
    m_releasedBytes -= kGiveBytes;
    return true;
  }

  static void* NextOf(void* b) {
    void* next;
    std::memcpy(&next, b, sizeof(void*));
    return next;
  }

  // The page's first block: the first one aligned to kAlign after the header.
  static uintptr_t First(const CBucketPage* page) {
    return (reinterpret_cast<uintptr_t>(page) + sizeof(CBucketPage) + kAlign - 1) & ~uintptr_t{kAlign - 1};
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
