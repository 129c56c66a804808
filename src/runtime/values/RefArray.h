#pragma once
// The array record of array values. Arrays are freed only by the collector, through
// their collector object; the count and the owner serve copy-on-write.
#include <atomic>
#include <cstdint>

struct RValue;
class ZQObjectBase;

struct RefArray {
  ZQObjectBase* m_pCollector;  // its GCArrayThing, which represents it to the collector
  RValue* m_pElements;         // m_length values, memory-manager block; null when empty
  ZQObjectBase* m_pOwner;      // instance or struct that created or last claimed it
  int32_t m_refCount;          // sharing count for copy-on-write, not a lifetime
  uint32_t m_flags;            // kFlagImmutable, kFlagWatched, kFlagFresh
  int32_t m_length;

  static constexpr uint32_t kFlagImmutable = 0x1;
  // A reader keeps a copy of what the array holds: every change to it is counted (below).
  static constexpr uint32_t kFlagWatched = 0x2;
  // The holders of a built-in's new array while every copy of its reference went through the
  // value copies: one (kFlagFresh) or two (kFlagTwoHolders); neither once there were more. A
  // copy counts up (RValue_CopyRefPost, RValue_AddRef), a local of compiled code letting go
  // counts down, other holders letting go do not: the count is never below the real one. So
  // an array a local drops while it has one holder has no other, and is freed at once instead
  // of waiting with the rest of a long event's garbage for the collector; arrays it alone held
  // go with it.
  static constexpr uint32_t kFlagFresh = 0x4;
  static constexpr uint32_t kFlagTwoHolders = 0x8;
  static constexpr uint32_t kHolderFlags = kFlagFresh | kFlagTwoHolders;

  RValue* At(int32_t index) const;  // no checks; defined with RValue
  int32_t Length() const { return m_length; }
};
static_assert(sizeof(RefArray) == 40, "RefArray layout");

// Changes to watched arrays so far (their elements, length, storage or life): a copy made when
// the count was n holds while it is still n. Every path that writes an array counts it here.
extern std::atomic<uint64_t> g_WatchedArrayChanges;
inline void RefArray_NoteChange(const RefArray* a) {
  if (a && (a->m_flags & RefArray::kFlagWatched)) g_WatchedArrayChanges.fetch_add(1, std::memory_order_relaxed);
}

// The process-wide copy-on-write switch (from the game options).
extern bool g_fCopyOnWrite;

// New empty array owned by nobody (count 1 with copy-on-write on, else 0), registered
// with the collector through its collector object.
RefArray* RefArray_Create();

// A copy of the reference: one holder more.
inline void RefArray_NoteCopy(RefArray* a) {
  if (a->m_flags & RefArray::kHolderFlags)
    a->m_flags ^= (a->m_flags & RefArray::kFlagFresh) ? RefArray::kHolderFlags : RefArray::kFlagTwoHolders;
}
// A holder lets go: true when it was the one holder (the caller frees the array), else one
// holder fewer.
inline bool RefArray_LastHolderLetGo(RefArray* a) {
  if (a->m_flags & RefArray::kFlagFresh) return true;
  a->m_flags ^= RefArray::kHolderFlags;  // two holders: one now
  return false;
}
// Frees a fresh array whose one holder lets go of it (RValue_DestroyLocal), with the fresh
// arrays among its elements.
void RefArray_FreeFresh(RefArray* a);

// Sets the length to length elements (below 0: none), keeping the first ones; new elements
// are zero bits, that is real 0. Elements past the new length must be released already.
// The block keeps room to spare, so growing one element at a time costs amortised constant
// time. False, with the array unchanged, when memory runs out.
bool RefArray_SetLength(RefArray* a, int32_t length);
