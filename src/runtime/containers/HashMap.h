#pragma once
// Open-addressing hash map with Robin Hood probing over a power-of-two table. Holds object
// members, the collector's tables and most name lookups, so it stays small and branch-light.
// Keys and values are plain data (ints, pointers); the map never frees what a value points to.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "runtime/containers/Hash.h"
#include "runtime/memory/MemoryManager.h"

// Key traits: Hash gives the full 32-bit hash, Equal compares two keys.
template <class K>
struct CHashKeyTraits;

template <>
struct CHashKeyTraits<int32_t> {
  static uint32_t Hash(int32_t k) { return Hash_Int(k); }
  static bool Equal(int32_t a, int32_t b) { return Hash_IntEqual(a, b); }
};

template <>
struct CHashKeyTraits<int64_t> {
  static uint32_t Hash(int64_t k) { return Hash_Int64(k); }
  static bool Equal(int64_t a, int64_t b) { return a == b; }
};

template <class T>
struct CHashKeyTraits<T*> {
  static uint32_t Hash(const T* k) { return Hash_PointerShift(k); }
  static bool Equal(const T* a, const T* b) { return Hash_PtrEqual(a, b); }
};

// Zero-terminated text keys, compared byte-wise. The map stores the pointer, not a copy.
struct CHashTextKey {
  static uint32_t Hash(const char* k) { return Hash_CString(k); }
  static bool Equal(const char* a, const char* b) {
    return a == b || (a && b && std::strcmp(a, b) == 0);
  }
};

template <class K, class V, class Traits = CHashKeyTraits<K>>
class CHashMap {
  static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>,
                "CHashMap holds plain keys and values");

 public:
  // hash == 0 marks an empty slot; a live slot holds the key's hash with bit 31 cleared.
  struct Element {
    V value;
    K key;
    uint32_t hash;
  };
  // Called with (address of the key, element) when an insert replaces a key and on removal.
  using ElementCallback = void (*)(K* key, Element* element);

  CHashMap() = default;
  explicit CHashMap(int32_t size) { Init(size); }
  ~CHashMap() { FreeElements(m_elements); }
  CHashMap(const CHashMap&) = delete;
  CHashMap& operator=(const CHashMap&) = delete;

  // Allocates a zeroed table of `size` slots (rounded up to a power of two). Drops any
  // previous contents. False when the memory manager refused the table.
  bool Init(int32_t size);

  // Inserts or replaces. False only when the table could not grow and is full.
  bool Insert(K key, V value);
  // The smallest size of at least `minimum` whose table takes `count` keys without a rebuild.
  static int32_t SizeHolding(int32_t count, int32_t minimum) {
    int32_t size = RoundUpPow2(minimum);
    while (size < (1 << 30) && ThresholdFor(size) + 1 < count) size *= 2;
    return size;
  }

  Element* Find(K key) const { return FindIn(m_elements, static_cast<uint32_t>(m_mask), key); }
  // The probe over a table and mask kept by a holder beside its own fields (the object's
  // member lookup), which saves loading the map first. Valid until the next insert. Always
  // inlined: the member lookups' probes must not become calls as their callers grow.
  [[gnu::always_inline]] static inline Element* FindIn(Element* table, uint32_t mask, K key);
  Element* Table() const { return m_elements; }
  uint32_t Mask() const { return static_cast<uint32_t>(m_mask); }
  // What Table() is before the first insert: one empty slot, so a probe needs no test.
  static Element* EmptyTable() {
    static Element s_empty{};
    return &s_empty;
  }
  V* FindValue(K key) const {
    Element* e = Find(key);
    return e ? &e->value : nullptr;
  }

  // Removes the key when present (element callback first), closing the gap by back-shift.
  bool Remove(K key);
  bool Delete(K key) { return Remove(key); }

  // Rebuilds at the next power of two at or above max(count * 5/3, minimum) when that is
  // not larger than the current size.
  void Shrink(int32_t minimum);

  void SetElementCallback(ElementCallback callback) { m_elementCallback = callback; }

  int32_t Count() const { return m_count; }
  int32_t Size() const { return m_size; }
  int32_t GrowThreshold() const { return m_growThreshold; }
  // Slot array of Size() entries; skip those whose hash is 0.
  Element* Elements() const { return m_size ? m_elements : nullptr; }

  template <class F>
  void ForEach(F&& f) const {
    for (int32_t i = 0; i < m_size; ++i)
      if (m_elements[i].hash != 0) f(m_elements[i]);
  }

 private:
  static uint32_t HashOf(K key) {
    uint32_t h = Traits::Hash(key) & 0x7FFFFFFFu;
    return h + (h == 0);  // 0 means empty: the rare key hashing to it moves to 1
  }
  static void FreeElements(Element* e) {
    if (e != EmptyTable()) MemFree(e);
  }
  static Element* AllocElements(int32_t size) {
    return static_cast<Element*>(
        MemAlloc(static_cast<size_t>(size) * sizeof(Element), __FILE__, __LINE__, true));
  }
  static int32_t ThresholdFor(int32_t size) {
    return static_cast<int32_t>(static_cast<float>(size) * 0.6f);
  }
  static int32_t RoundUpPow2(int32_t v) {
    if (v <= 1) return 1;
    if (v > (1 << 30)) return 1 << 30;
    uint32_t x = static_cast<uint32_t>(v) - 1;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return static_cast<int32_t>(x + 1);
  }
  // Places a key known to be absent (rebuilds).
  void PlaceUnique(Element item);
  bool Rebuild(int32_t newSize);

  int32_t m_size = 0;
  int32_t m_count = 0;
  int32_t m_mask = 0;
  int32_t m_growThreshold = -1;  // -1 until Init: the first insert sets the table up
  Element* m_elements = EmptyTable();
  ElementCallback m_elementCallback = nullptr;
};

using CHashMap12 = CHashMap<int32_t, int32_t>;
using CHashMapStr = CHashMap<const char*, int32_t, CHashTextKey>;

template <class K, class V, class Traits>
bool CHashMap<K, V, Traits>::Init(int32_t size) {
  size = RoundUpPow2(size);
  Element* fresh = AllocElements(size);
  if (!fresh) return false;
  FreeElements(m_elements);
  m_elements = fresh;
  m_size = size;
  m_mask = size - 1;
  m_count = 0;
  m_growThreshold = ThresholdFor(size);
  return true;
}

template <class K, class V, class Traits>
bool CHashMap<K, V, Traits>::Rebuild(int32_t newSize) {
  Element* fresh = AllocElements(newSize);
  if (!fresh) return false;
  Element* old = m_elements;
  const int32_t oldSize = m_size;
  m_elements = fresh;
  m_size = newSize;
  m_mask = newSize - 1;
  m_growThreshold = ThresholdFor(newSize);
  for (int32_t i = 0; i < oldSize; ++i)
    if (old[i].hash != 0) PlaceUnique(old[i]);
  FreeElements(old);
  return true;
}

template <class K, class V, class Traits>
void CHashMap<K, V, Traits>::PlaceUnique(Element item) {
  Element* const e = m_elements;
  const uint32_t mask = static_cast<uint32_t>(m_mask);
  uint32_t pos = item.hash & mask;
  uint32_t dist = 0;
  for (;;) {
    Element& slot = e[pos];
    if (slot.hash == 0) {
      slot = item;
      return;
    }
    const uint32_t own = (pos - slot.hash) & mask;
    if (own < dist) {
      Element t = slot;
      slot = item;
      item = t;
      dist = own;
    }
    ++dist;
    pos = (pos + 1) & mask;
  }
}

template <class K, class V, class Traits>
bool CHashMap<K, V, Traits>::Insert(K key, V value) {
  if (m_count > m_growThreshold) [[unlikely]] {
    const bool grown = m_size == 0 ? Init(8) : (m_size < (1 << 30) && Rebuild(m_size * 2));
    // Without a bigger table, go on while a free slot is left.
    if (!grown && m_count + 1 >= m_size) return false;
  }
  ++m_count;
  Element* const e = m_elements;
  const uint32_t mask = static_cast<uint32_t>(m_mask);
  const uint32_t h = HashOf(key);
  uint32_t pos = h & mask;
  uint32_t dist = 0;
  for (;;) {
    Element& slot = e[pos];
    if (slot.hash == 0) {
      slot.value = value;
      slot.key = key;
      slot.hash = h;
      return true;
    }
    const uint32_t own = (pos - slot.hash) & mask;
    if (own < dist) {
      // Rich slot: the new key takes it; the displaced one is unique, so no more matching.
      Element displaced = slot;
      slot.value = value;
      slot.key = key;
      slot.hash = h;
      dist = own + 1;
      pos = (pos + 1) & mask;
      Element* const base = e;
      for (;;) {
        Element& s = base[pos];
        if (s.hash == 0) {
          s = displaced;
          return true;
        }
        const uint32_t o = (pos - s.hash) & mask;
        if (o < dist) {
          Element t = s;
          s = displaced;
          displaced = t;
          dist = o;
        }
        ++dist;
        pos = (pos + 1) & mask;
      }
    }
    if (own == dist && slot.hash == h && Traits::Equal(slot.key, key)) {
      if (m_elementCallback) m_elementCallback(&slot.key, &slot);
      slot.value = value;
      slot.key = key;
      --m_count;
      return true;
    }
    ++dist;
    pos = (pos + 1) & mask;
  }
}

template <class K, class V, class Traits>
[[gnu::always_inline]] inline typename CHashMap<K, V, Traits>::Element* CHashMap<K, V, Traits>::FindIn(
    Element* const e, const uint32_t mask, K key) {
  const uint32_t h = HashOf(key);
  uint32_t pos = h & mask;
  uint32_t dist = 0;
  for (;;) {
    Element& slot = e[pos];
    if (slot.hash == 0) return nullptr;
    if (slot.hash == h && Traits::Equal(slot.key, key)) return &slot;
    if (((pos - slot.hash) & mask) < dist) return nullptr;
    ++dist;
    pos = (pos + 1) & mask;
  }
}

template <class K, class V, class Traits>
bool CHashMap<K, V, Traits>::Remove(K key) {
  Element* found = Find(key);
  if (!found) return false;
  if (m_elementCallback) m_elementCallback(&found->key, found);
  Element* const e = m_elements;
  const uint32_t mask = static_cast<uint32_t>(m_mask);
  uint32_t pos = static_cast<uint32_t>(found - e);
  for (;;) {
    const uint32_t next = (pos + 1) & mask;
    const Element& n = e[next];
    if (n.hash == 0 || ((next - n.hash) & mask) == 0) break;
    e[pos] = n;
    pos = next;
  }
  e[pos].hash = 0;
  --m_count;
  return true;
}

template <class K, class V, class Traits>
void CHashMap<K, V, Traits>::Shrink(int32_t minimum) {
  const int32_t c = static_cast<int32_t>(static_cast<float>(m_count) * 1.6666666f);
  const int32_t target = RoundUpPow2(c > minimum ? c : minimum);
  if (m_size < target) return;
  Rebuild(target);  // on refusal the old table stays as it is
}
