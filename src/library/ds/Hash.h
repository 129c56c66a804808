#pragma once
// Chained hash table with a fixed bucket count. Callers hash their keys themselves and
// walk one bucket to find an entry; the table never compares keys. Iteration order is
// bucket order, then insertion order within a bucket.
#include <cstdint>

struct HashNode {
  HashNode* m_pPrev;
  HashNode* m_pNext;
  uint32_t m_hash;
  void* m_pData;
};

class Hash {
 public:
  struct Bucket {
    HashNode* m_pFirst;
    HashNode* m_pLast;
  };
  // How Clear disposes of each node's data.
  enum ClearMode : int { kClearKeep = 0, kClearMapEntry = 1, kClearFree = 2, kClearValue = 3 };

  // bucketCount - 1 is the mask; counts below 1 become 1.
  explicit Hash(int32_t bucketCount);
  ~Hash();
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  HashNode* Insert(uint32_t hash, void* data);
  // Links the node's neighbours past it, frees the node, count - 1; the data is the caller's.
  void Unlink(HashNode* node);
  void Clear(int mode);

  Bucket* BucketOf(uint32_t hash) const { return &m_pBuckets[hash & static_cast<uint32_t>(m_mask)]; }
  HashNode* First() const;
  HashNode* Last() const;
  HashNode* Next(const HashNode* node) const;
  HashNode* Previous(const HashNode* node) const;
  int32_t Count() const { return m_count; }
  int32_t BucketCount() const { return m_mask + 1; }

 private:
  Bucket* m_pBuckets;
  int32_t m_mask;
  int32_t m_count = 0;
};
