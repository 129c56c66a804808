#pragma once
// The runner's single allocator. Every allocation names its source file and line.
#include <cstddef>
#include <cstdint>

void* MemAlloc(size_t size, const char* file, int line, bool clear);
void* MemAllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear);
void MemFree(void* p);
void* MemRealloc(void* p, size_t size, const char* file, int line);
// The bytes a block can hold: at least what was asked for it (0 for null).
size_t MemSize(const void* p);
void* MemReallocInto(void** p, size_t size, const char* file, int line);
void* MemReallocInline(void* p, size_t size);
void* MemCalloc(size_t count, size_t size);
void* MemAllocPlain(size_t size);
char* MemStrDup(const char* text);

struct MemoryUsage {
  int64_t used;
  int64_t free;
  int64_t peak;
};

bool MemoryManager_IsOwnBlock(const void* p);
MemoryUsage MemoryManager_GetUsage();
int64_t MemoryManager_GetBucketFreeBytes();
// Where the manager's bytes lie: its size classes' blocks in use, free, and free but given
// back to the system (their pages' bytes between them), and the heap blocks of larger requests
// (the classes' pages and the value slots' pool are heap blocks too, counted apart here).
struct MemoryBreakdown {
  int64_t bucketInUse, bucketFree, bucketGivenBack, pooledFree, heapBlocks;
};
MemoryBreakdown MemoryManager_GetBreakdown();
using MemReportCallback = void (*)(void* userData, const char* name, int64_t value);
void MemReportTotals(MemReportCallback callback, void* userData, bool silent);
void MemoryManager_EnableBuckets();
// The buckets' free blocks in address order, for a new room to allocate from (room starts).
void MemoryManager_OrderFreeBlocks();
// Gives the system back the memory of the buckets' free blocks that fill whole memory pages;
// the bytes given back. A bucket whose free blocks grow by several megabytes does this by
// itself, on the page reserve's thread, once its frees pause.
int64_t MemoryManager_ReleaseFreeMemory();
// A page of a pool of the runtime's own (the value slots'): a heap block of `size` bytes made
// ready by `prepare`, ahead on the page reserve's thread when it has one, else here. Null,
// after the failure hook, when there is no memory.
void* MemoryManager_AllocPoolPage(size_t size, void (*prepare)(void* page));
// Waits until the page reserve has prepared every page asked of it and given back the free
// memory it was asked to; the pages taken from it so far (tests).
int64_t MemoryManager_SettlePageReserve();
using MemFailureHook = void (*)(const char* text);
void MemoryManager_SetFailureHook(MemFailureHook hook);

// Pools that keep blocks of their own report them here so that the usage figures count
// them as free: the value-slot pool its pooled bytes, the interpreter its stack bucket.
class CBucketBase;
using MemPooledBytesSource = int64_t (*)();
void MemoryManager_SetPooledSlotBytesSource(MemPooledBytesSource source);
void MemoryManager_SetStackBucket(CBucketBase* bucket);

// The object module's own lock of that name.
void MemoryManager_Lock();
void MemoryManager_Unlock();
// Where the usage figures and diagnostics go (the consoles install themselves); until
// then stdout and stderr. Sinks may be called from any thread.
using MemConsoleSink = void (*)(const char* text);
void MemoryManager_SetConsoles(MemConsoleSink output, MemConsoleSink diagnostic);
// Game start-up creates that lock up front; the first MemoryManager_Lock does otherwise.
void MemoryManager_CreateLock();

#define KF_ALLOC(size) MemAlloc((size), __FILE__, __LINE__, true)
#define KF_ALLOC_PLAIN(size) MemAlloc((size), __FILE__, __LINE__, false)
#define KF_REALLOC(p, size) MemRealloc((p), (size), __FILE__, __LINE__)
