#include "library/ds/Sort.h"

#include <cstring>

#include "runtime/memory/MemoryManager.h"

namespace {

// Frees its block on every exit, so that a throwing comparator leaks nothing.
class CScratch {
 public:
  explicit CScratch(size_t bytes) : m_p(bytes ? MemAlloc(bytes, __FILE__, __LINE__, false) : nullptr) {}
  ~CScratch() { MemFree(m_p); }
  CScratch(const CScratch&) = delete;
  CScratch& operator=(const CScratch&) = delete;
  void* Get() const { return m_p; }

 private:
  void* m_p;
};

// True when b must come before a. Only a result strictly below 0 reorders, so any answer
// keeps the merge a permutation.
inline bool Before(SortIndexCompare compare, void* context, int32_t b, int32_t a) {
  const int r = compare(context, b, a);
  return r < 0 && r != -2;
}

// Bottom-up merge sort: the number of steps depends on count only, never on the answers.
void MergeSort(int32_t* order, int32_t* scratch, int32_t count, SortIndexCompare compare, void* context) {
  // Short runs by insertion, bounded by the run length.
  constexpr int32_t kRun = 8;
  for (int32_t start = 0; start < count; start += kRun) {
    const int32_t end = start + kRun < count ? start + kRun : count;
    for (int32_t i = start + 1; i < end; ++i) {
      const int32_t item = order[i];
      int32_t j = i;
      while (j > start && Before(compare, context, item, order[j - 1])) {
        order[j] = order[j - 1];
        --j;
      }
      order[j] = item;
    }
  }
  int32_t* from = order;
  int32_t* to = scratch;
  for (int64_t width = kRun; width < count; width *= 2) {
    for (int64_t lo = 0; lo < count; lo += 2 * width) {
      const int64_t mid = lo + width < count ? lo + width : count;
      const int64_t hi = lo + 2 * width < count ? lo + 2 * width : count;
      int64_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) to[k++] = Before(compare, context, from[j], from[i]) ? from[j++] : from[i++];
      while (i < mid) to[k++] = from[i++];
      while (j < hi) to[k++] = from[j++];
    }
    int32_t* t = from;
    from = to;
    to = t;
  }
  if (from != order) std::memcpy(order, from, sizeof(int32_t) * static_cast<size_t>(count));
}

struct ElementContext {
  const unsigned char* m_base;
  size_t m_size;
  SortCompare m_compare;
  void* m_context;
};

int CompareElements(void* context, int32_t a, int32_t b) {
  auto* c = static_cast<ElementContext*>(context);
  return c->m_compare(c->m_context, c->m_base + static_cast<size_t>(a) * c->m_size,
                      c->m_base + static_cast<size_t>(b) * c->m_size);
}

}  // namespace

void Sort_Indices(int32_t* order, int32_t count, SortIndexCompare compare, void* context) {
  if (!order || count < 2 || !compare) return;
  CScratch scratch(sizeof(int32_t) * static_cast<size_t>(count));
  auto* tmp = static_cast<int32_t*>(scratch.Get());
  // A throw mid-merge leaves order[] untouched: work on a copy and write back at the end.
  CScratch work(sizeof(int32_t) * static_cast<size_t>(count));
  auto* w = static_cast<int32_t*>(work.Get());
  std::memcpy(w, order, sizeof(int32_t) * static_cast<size_t>(count));
  MergeSort(w, tmp, count, compare, context);
  std::memcpy(order, w, sizeof(int32_t) * static_cast<size_t>(count));
}

void Sort_Elements(void* base, size_t count, size_t elementSize, SortCompare compare, void* context) {
  if (!base || count < 2 || elementSize == 0 || !compare || count > 0x7FFFFFFFu) return;
  const auto n = static_cast<int32_t>(count);
  CScratch orderBlock(sizeof(int32_t) * count);
  auto* order = static_cast<int32_t*>(orderBlock.Get());
  for (int32_t i = 0; i < n; ++i) order[i] = i;
  ElementContext c{static_cast<const unsigned char*>(base), elementSize, compare, context};
  Sort_Indices(order, n, CompareElements, &c);
  // Every comparison is done: move the elements into their places in one pass.
  CScratch copy(elementSize * count);
  auto* dst = static_cast<unsigned char*>(copy.Get());
  for (int32_t i = 0; i < n; ++i) std::memcpy(dst + static_cast<size_t>(i) * elementSize, c.m_base + static_cast<size_t>(order[i]) * elementSize, elementSize);
  std::memcpy(base, dst, elementSize * count);
}
