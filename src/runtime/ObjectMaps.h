#pragma once
// Open-addressing maps with Robin Hood probing for the object module: member maps
// (member id -> value slot) and object sets (object -> object). Kept behind these two
// names so that they can move onto the runtime's shared hash map without touching callers.
#include <cstdint>
#include <cstring>

#include "runtime/MemoryManager.h"

struct RValue;
class ZQObjectBase;

namespace objmap {

inline uint32_t HashInt(int32_t key) {
  uint32_t h = (static_cast<uint32_t>(key) * 0x9E3779B1u + 1u) & 0x7FFFFFFFu;
  return h ? h : 1u;  // a zero hash marks an empty entry; keys are compared as well
}
inline uint32_t HashPtr(const void* p) {
  auto v = static_cast<uint64_t>(reinterpret_cast<intptr_t>(p) >> 6) * 7u + 1u;
  uint32_t h = static_cast<uint32_t>(v) & 0x7FFFFFFFu;
  return h ? h : 1u;  // a zero hash marks an empty entry
}

template <typename K, typename V, uint32_t (*Hash)(K)>
class TRobinMap {
 public:
  struct Entry {
    V value;
    K key;
    uint32_t hash;  // 0: empty
  };

  explicit TRobinMap(int initialSize) { Init(initialSize); }
  ~TRobinMap() { MemFree(m_entries); }
  TRobinMap(const TRobinMap&) = delete;
  TRobinMap& operator=(const TRobinMap&) = delete;

  int Size() const { return m_size; }
  int Count() const { return m_count; }
  Entry* Entries() const { return m_entries; }

  Entry* Find(K key) const {
    uint32_t h = Hash(key);
    int pos = static_cast<int>(h) & m_mask;
    for (int dist = 0;; ++dist) {
      Entry& e = m_entries[pos];
      if (e.hash == 0) return nullptr;
      if (dist > Distance(pos, e.hash)) return nullptr;
      if (e.hash == h && e.key == key) return &e;
      pos = (pos + 1) & m_mask;
    }
  }

  // Inserts or replaces.
  void Insert(K key, V value) {
    if (m_count > m_threshold) Rebuild(m_size * 2);
    InsertNoGrow(key, value, Hash(key));
  }

  bool Remove(K key) {
    Entry* e = Find(key);
    if (!e) return false;
    int pos = static_cast<int>(e - m_entries);
    for (;;) {
      int next = (pos + 1) & m_mask;
      Entry& n = m_entries[next];
      if (n.hash == 0 || Distance(next, n.hash) == 0) break;
      m_entries[pos] = n;
      pos = next;
    }
    m_entries[pos].hash = 0;
    --m_count;
    return true;
  }

  // Rebuilds at the next power of two covering count / 0.6, not below minimum.
  void Shrink(int minimum) {
    int c = static_cast<int>(static_cast<float>(m_count) * 1.6666666f);
    int target = NextPow2(c > minimum ? c : minimum);
    if (m_size >= target) Rebuild(target);
  }

  // Empties the table, keeping its size.
  void Clear() {
    std::memset(static_cast<void*>(m_entries), 0, sizeof(Entry) * static_cast<size_t>(m_size));
    m_count = 0;
  }

 private:
  static int NextPow2(int v) {
    v -= 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
  }
  int Distance(int pos, uint32_t hash) const { return (pos + m_size - (static_cast<int>(hash) & m_mask)) & m_mask; }

  void Init(int size) {
    m_size = size < 1 ? 1 : NextPow2(size);
    m_mask = m_size - 1;
    m_count = 0;
    m_threshold = static_cast<int>(static_cast<float>(m_size) * 0.6f);
    m_entries = static_cast<Entry*>(MemAlloc(sizeof(Entry) * static_cast<size_t>(m_size), __FILE__, __LINE__, true));
  }

  void Rebuild(int newSize) {
    Entry* old = m_entries;
    int oldSize = m_size;
    Init(newSize);
    for (int i = 0; i < oldSize; ++i)
      if (old[i].hash) InsertNoGrow(old[i].key, old[i].value, old[i].hash);
    MemFree(old);
  }

  void InsertNoGrow(K key, V value, uint32_t h) {
    ++m_count;
    int pos = static_cast<int>(h) & m_mask;
    int dist = 0;
    for (;;) {
      Entry& e = m_entries[pos];
      if (e.hash == 0) {
        e.value = value;
        e.key = key;
        e.hash = h;
        return;
      }
      int own = Distance(pos, e.hash);
      if (own < dist) {
        Entry displaced = e;
        e.value = value;
        e.key = key;
        e.hash = h;
        value = displaced.value;
        key = displaced.key;
        h = displaced.hash;
        dist = own;
      } else if (own == dist && e.hash == h && e.key == key) {
        e.value = value;
        --m_count;
        return;
      }
      ++dist;
      pos = (pos + 1) & m_mask;
    }
  }

  int m_size = 0;
  int m_count = 0;
  int m_mask = 0;
  int m_threshold = 0;
  Entry* m_entries = nullptr;
};

inline uint32_t HashObject(ZQObjectBase* p) { return HashPtr(p); }

}  // namespace objmap

// Member id -> pooled value slot.
using CMemberMap = objmap::TRobinMap<int32_t, RValue*, objmap::HashInt>;
// Set of objects (key and value are the same pointer).
using CObjectSet = objmap::TRobinMap<ZQObjectBase*, ZQObjectBase*, objmap::HashObject>;
