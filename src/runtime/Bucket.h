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

// A page for a registered bucket: a heap block of the manager whose header names `owner`,
// already entered in the page table. Null when the system is out of memory.
CBucketPage* MemoryManager_AllocBucketPage(CBucketBase* owner, size_t size);
// The registered bucket whose page holds `p`, or null.
CBucketBase* MemoryManager_FindBucket(const void* p);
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
  // next allocations fill the pages in turn, as fresh pages do.
  virtual void OrderFreeList() = 0;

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

  void OrderFreeList() override {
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
      void* list = nullptr;
      for (size_t w = words; w-- > 0;)
        for (uint64_t bits = free[w]; bits; bits &= ~(uint64_t{1} << (63 - __builtin_clzll(bits)))) {
          const size_t bit = w * 64 + static_cast<size_t>(63 - __builtin_clzll(bits));
          void* b = reinterpret_cast<void*>(First(pages[bit / kBlocksPerPage]) + (bit % kBlocksPerPage) * size_t{kElementSize});
          std::memcpy(b, &list, sizeof(void*));
          list = b;
        }
      m_freeList = list;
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

  bool AddPage() {
    CBucketPage* page;
    if constexpr (kRegistered != 0) {
      page = MemoryManager_AllocBucketPage(this, kPageBytes);
    } else {
      page = static_cast<CBucketPage*>(::operator new(kPageBytes, std::nothrow));
      if (page) page->owner = this;
    }
    if (!page) return false;
    auto* bytes = reinterpret_cast<unsigned char*>(page);
    std::memset(bytes + sizeof(CBucketPage), 0x78, kPageBytes - sizeof(CBucketPage));
    page->next = m_pages;
    m_pages = page;
    const uintptr_t first = First(page);
    // Pushed last to first so that the page is handed out in address order.
    for (uint32_t i = kBlocksPerPage; i-- > 0;) {
      void* b = reinterpret_cast<void*>(first + size_t{i} * kElementSize);
      std::memcpy(b, &m_freeList, sizeof(void*));
      m_freeList = b;
    }
    m_freeCount += kBlocksPerPage;
    return true;
  }
};
