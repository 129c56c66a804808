#pragma once
// Growable arrays of plain entries. The storage is exactly `Length()` entries from the memory
// manager. The owning forms release an entry when it leaves the array: cOwningArrayDelete
// deletes it, cOwningArrayFree hands it back to the memory manager; cArray only empties it.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "runtime/memory/MemoryManager.h"

struct CArrayReleaseNone {};
struct CArrayReleaseDelete {
  template <class T>
  static void Release(T* p) { delete p; }
};
struct CArrayReleaseFree {
  template <class T>
  static void Release(T* p) { MemFree(const_cast<void*>(static_cast<const void*>(p))); }
};

template <class T, class Releaser = CArrayReleaseNone>
class cArray {
  static_assert(std::is_trivially_copyable_v<T>, "cArray holds plain entries");

 public:
  cArray() = default;
  ~cArray() { Clear(); }
  cArray(const cArray&) = delete;
  cArray& operator=(const cArray&) = delete;
  cArray(cArray&& o) noexcept : m_length(o.m_length), m_data(o.m_data) {
    o.m_length = 0;
    o.m_data = nullptr;
  }
  cArray& operator=(cArray&& o) noexcept {
    if (this != &o) {
      Clear();
      m_length = o.m_length;
      m_data = o.m_data;
      o.m_length = 0;
      o.m_data = nullptr;
    }
    return *this;
  }

  // Entries from n on are released; new entries are empty; 0 frees the storage.
  // A negative length counts as 0. False (nothing changed) when growing was refused.
  bool SetLength(int64_t n) {
    if (n <= 0) {
      Clear();
      return true;
    }
    if (n == m_length) return true;
    if (n > m_length) {
      if (static_cast<uint64_t>(n) > SIZE_MAX / sizeof(T)) return false;
      void* p = m_data ? MemRealloc(m_data, static_cast<size_t>(n) * sizeof(T), __FILE__, __LINE__)
                       : MemAlloc(static_cast<size_t>(n) * sizeof(T), __FILE__, __LINE__, false);
      if (!p) return false;
      m_data = static_cast<T*>(p);
      std::memset(static_cast<void*>(m_data + m_length), 0,
                  static_cast<size_t>(n - m_length) * sizeof(T));
      m_length = n;
      return true;
    }
    for (int64_t i = n; i < m_length; ++i) ReleaseAt(i);
    // A refused shrink keeps the larger block, which is still valid storage.
    if (void* p = MemRealloc(m_data, static_cast<size_t>(n) * sizeof(T), __FILE__, __LINE__))
      m_data = static_cast<T*>(p);
    m_length = n;
    return true;
  }

  // Releases every entry and frees the storage.
  void Clear() {
    for (int64_t i = 0; i < m_length; ++i) ReleaseAt(i);
    MemFree(m_data);
    m_data = nullptr;
    m_length = 0;
  }

  // Releases one entry and empties its slot; false for an index outside the array.
  bool Delete(int64_t index) {
    if (index < 0 || index >= m_length) return false;
    ReleaseAt(index);
    return true;
  }

  int64_t Length() const { return m_length; }
  T* Data() const { return m_data; }
  T& operator[](int64_t i) { return m_data[i]; }
  const T& operator[](int64_t i) const { return m_data[i]; }

 private:
  void ReleaseAt(int64_t i) {
    T& slot = m_data[i];
    if constexpr (!std::is_same_v<Releaser, CArrayReleaseNone>) {
      if (slot) Releaser::Release(slot);
    }
    slot = T{};
  }

  int64_t m_length = 0;
  T* m_data = nullptr;
};

template <class T>
using cOwningArrayDelete = cArray<T, CArrayReleaseDelete>;
template <class T>
using cOwningArrayFree = cArray<T, CArrayReleaseFree>;
