#pragma once
// The shared string record of string values.
#include <cstddef>
#include <cstdint>

struct RefString {
  const char* m_text;  // NUL-terminated UTF-8; null reads as the empty text
  int32_t m_refCount;
  int32_t m_length;  // bit 31: constant text, not owned by the record

  static constexpr uint32_t kConstantBit = 0x80000000u;

  const char* Text() const;
  int32_t Length() const { return static_cast<int32_t>(static_cast<uint32_t>(m_length) & ~kConstantBit); }
  bool IsConstant() const { return (static_cast<uint32_t>(m_length) & kConstantBit) != 0; }
};
static_assert(sizeof(RefString) == 16, "RefString layout");

// The one empty text handed out where an operation must return a text and has none.
extern const char g_EmptyText[1];

inline const char* RefString::Text() const { return m_text ? m_text : g_EmptyText; }

// Count +1; atomic because the collector thread may release the record at the same time.
inline void RefString_AddRef(RefString* record) {
  __atomic_fetch_add(&record->m_refCount, 1, __ATOMIC_RELAXED);
}
inline int32_t RefString_Count(const RefString* record) {
  return __atomic_load_n(&record->m_refCount, __ATOMIC_RELAXED);
}

// Drops one reference; at zero frees owned text and the record (from any thread).
void RefString_Release(RefString* record);
// New record with count 1 over constant text (not copied, never freed).
RefString* RefString_CreateConst(const char* text);
// New record with count 1 holding a private copy of the text; null on allocation failure.
RefString* RefString_CreateCopy(const char* text);
// The same over the first n bytes, or up to a NUL among them.
RefString* RefString_CreateCopyN(const char* bytes, size_t n);
// Number of string records alive (made and not yet freed); for leak checks.
int64_t RefString_LiveCount();
