// First cut: heap blocks with the manager's header only. The bucket allocators replace
// the small-block path.
#include "runtime/MemoryManager.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
constexpr uint32_t kMarker1 = 0xDEADC0DE;
constexpr uint32_t kMarker2 = 0xBAADB00B;
constexpr size_t kHeader = 32;
std::mutex g_lock;
int64_t g_current = 0, g_peak = 0;
MemFailureHook g_hook = nullptr;
std::recursive_mutex g_objectLock;

bool HasMarkers(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  uint32_t m1, m2;
  std::memcpy(&m1, b - 20, 4);
  std::memcpy(&m2, b - 16, 4);
  return m1 == kMarker1 && m2 == kMarker2;
}
uint32_t HeaderSize(const void* p) {
  uint32_t s;
  std::memcpy(&s, static_cast<const uint8_t*>(p) - 24, 4);
  return s;
}
}  // namespace

void* MemAlloc(size_t size, const char*, int, bool clear) {
  if (size == 0 || size > SIZE_MAX - kHeader) return nullptr;
  auto* raw = static_cast<uint8_t*>(std::malloc(size + kHeader));
  if (!raw) {
    if (g_hook) g_hook("Memory allocation failed");
    return nullptr;
  }
  std::memset(raw, 0, 8);
  uint32_t s = static_cast<uint32_t>(size);
  std::memcpy(raw + 8, &s, 4);
  std::memcpy(raw + 12, &kMarker1, 4);
  std::memcpy(raw + 16, &kMarker2, 4);
  {
    std::lock_guard<std::mutex> l(g_lock);
    g_current += static_cast<int64_t>(size);
    if (g_current > g_peak) g_peak = g_current;
  }
  void* p = raw + kHeader;
  if (clear) std::memset(p, 0, size);
  return p;
}

void* MemAllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear) {
  (void)size; (void)alignment; (void)file; (void)line; (void)clear;
  return nullptr;
}

void MemFree(void* p) {
  if (!p) return;
  if (HasMarkers(p)) {
    {
      std::lock_guard<std::mutex> l(g_lock);
      g_current -= HeaderSize(p);
    }
    std::free(static_cast<uint8_t*>(p) - kHeader);
    return;
  }
  std::free(p);
}

void* MemRealloc(void* p, size_t size, const char* file, int line) {
  if (!p) return MemAlloc(size, file, line, true);
  if (size == 0) {
    MemFree(p);
    return nullptr;
  }
  size_t old = HeaderSize(p);
  if (old == size) return p;
  void* n = MemAlloc(size, file, line, true);
  if (!n) return nullptr;
  std::memcpy(n, p, old < size ? old : size);
  MemFree(p);
  return n;
}

void* MemReallocInto(void** p, size_t size, const char* file, int line) {
  *p = MemRealloc(*p, size, file, line);
  return *p;
}
void* MemReallocInline(void* p, size_t size) { return MemRealloc(p, size, __FILE__, __LINE__); }
void* MemCalloc(size_t count, size_t size) { return MemAlloc(count * size, __FILE__, __LINE__, true); }
void* MemAllocPlain(size_t size) { return MemAlloc(size, __FILE__, __LINE__, false); }
char* MemStrDup(const char* text) {
  size_t n = std::strlen(text) + 1;
  auto* c = static_cast<char*>(MemAlloc(n, __FILE__, __LINE__, false));
  if (c) std::memcpy(c, text, n);
  return c;
}

bool MemoryManager_IsOwnBlock(const void* p) { return p && HasMarkers(p); }
MemoryUsage MemoryManager_GetUsage() {
  std::lock_guard<std::mutex> l(g_lock);
  return {g_current, 0, g_peak};
}
int64_t MemoryManager_GetBucketFreeBytes() { return 0; }
void MemReportTotals(MemReportCallback, void*, bool) {}
void MemoryManager_EnableBuckets() {}
void MemoryManager_SetFailureHook(MemFailureHook hook) { g_hook = hook; }
void MemoryManager_Lock() { g_objectLock.lock(); }
void MemoryManager_Unlock() { g_objectLock.unlock(); }
