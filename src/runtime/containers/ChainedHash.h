#pragma once
// Chained hash with a fixed power-of-two bucket count; the integer key is its own hash.
// Holds tables keyed by small sequential ids (instances, surfaces, vertex formats).
// A key may be inserted more than once: lookups and removals take the earliest node.
#include <cstdint>

#include "runtime/memory/MemoryManager.h"

template <class T>
class CHash {
 public:
  struct Node {
    Node* prev;
    Node* next;
    int32_t key;
    T* value;
  };
  struct Bucket {
    Node* first;
    Node* last;
  };

  // The bucket count is rounded up to a power of two (at least 1).
  explicit CHash(int32_t bucketCount) {
    uint32_t n = 1;
    while (n < static_cast<uint32_t>(bucketCount > 0 ? bucketCount : 1) && n < (1u << 30)) n <<= 1;
    m_buckets = static_cast<Bucket*>(MemAlloc(n * sizeof(Bucket), __FILE__, __LINE__, true));
    m_mask = m_buckets ? static_cast<int32_t>(n - 1) : -1;
  }
  ~CHash() {
    Clear();
    MemFree(m_buckets);
  }
  CHash(const CHash&) = delete;
  CHash& operator=(const CHash&) = delete;

  // Appends at the end of the key's bucket. False when no node could be allocated.
  bool Insert(int32_t key, T* value) {
    if (!m_buckets) return false;
    Node* n = static_cast<Node*>(MemAlloc(sizeof(Node), __FILE__, __LINE__, false));
    if (!n) return false;
    Bucket& b = m_buckets[static_cast<uint32_t>(key) & static_cast<uint32_t>(m_mask)];
    n->prev = b.last;
    n->next = nullptr;
    n->key = key;
    n->value = value;
    if (b.last)
      b.last->next = n;
    else
      b.first = n;
    b.last = n;
    ++m_count;
    return true;
  }

  Node* FindNode(int32_t key) const {
    if (!m_buckets) return nullptr;
    for (Node* n = m_buckets[static_cast<uint32_t>(key) & static_cast<uint32_t>(m_mask)].first; n;
         n = n->next)
      if (n->key == key) return n;
    return nullptr;
  }
  T* Find(int32_t key) const {
    Node* n = FindNode(key);
    return n ? n->value : nullptr;
  }

  // Unlinks and frees the first node with the key; the value is the caller's.
  bool Remove(int32_t key) {
    Node* n = FindNode(key);
    if (!n) return false;
    Bucket& b = m_buckets[static_cast<uint32_t>(key) & static_cast<uint32_t>(m_mask)];
    if (n->prev)
      n->prev->next = n->next;
    else
      b.first = n->next;
    if (n->next)
      n->next->prev = n->prev;
    else
      b.last = n->prev;
    MemFree(n);
    --m_count;
    return true;
  }

  // Frees every node; values are left to their owners.
  void Clear() {
    for (int32_t i = 0; i <= m_mask; ++i) {
      Node* n = m_buckets[i].first;
      while (n) {
        Node* next = n->next;
        MemFree(n);
        n = next;
      }
      m_buckets[i].first = m_buckets[i].last = nullptr;
    }
    m_count = 0;
  }

  int32_t Count() const { return m_count; }
  int32_t BucketCount() const { return m_mask + 1; }
  // Bucket walk for owners that must visit every value (game-end clean-up, saves).
  Node* BucketFirst(int32_t bucket) const { return m_buckets[bucket].first; }

 private:
  Bucket* m_buckets = nullptr;
  int32_t m_mask = -1;
  int32_t m_count = 0;
};
