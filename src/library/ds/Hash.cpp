/*
 * Keeps each bucket as a doubly linked chain with first and last pointers, so appending and
 * unlinking need no search. A node stores its hash, from which Unlink, Next and Previous work out
 * its bucket again. The node count must match what is linked, because Clear, First and Last rely
 * on it to stop early.
 */
#include "library/ds/Hash.h"

#include "library/ds/CDS_Map.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"

// The mask reaches every bucket just when bucketCount is a power of two: 8 gives mask 7, but 6
// gives mask 5, which selects 0, 1, 4 and 5 alone.
Hash::Hash(int32_t bucketCount) : m_mask(bucketCount > 0 ? bucketCount - 1 : 0) {
  m_pBuckets = static_cast<Bucket*>(KF_ALLOC(sizeof(Bucket) * (static_cast<size_t>(m_mask) + 1)));
}

Hash::~Hash() {
  // Frees the nodes but leaves their data, so an owner wanting that released calls Clear with
  // another mode first.
  Clear(kClearKeep);
  MemFree(m_pBuckets);
}

// Equal hashes are not looked for; a duplicate simply joins the end of its chain.
HashNode* Hash::Insert(uint32_t hash, void* data) {
  auto* n = static_cast<HashNode*>(KF_ALLOC_PLAIN(sizeof(HashNode)));
  Bucket* b = BucketOf(hash);
  n->m_pPrev = b->m_pLast;
  n->m_pNext = nullptr;
  n->m_hash = hash;
  n->m_pData = data;
  if (b->m_pLast)
    b->m_pLast->m_pNext = n;
  else
    b->m_pFirst = n;
  b->m_pLast = n;
  ++m_count;
  return n;
}

void Hash::Unlink(HashNode* node) {
  Bucket* b = BucketOf(node->m_hash);
  if (node->m_pPrev)
    node->m_pPrev->m_pNext = node->m_pNext;
  else
    b->m_pFirst = node->m_pNext;
  if (node->m_pNext)
    node->m_pNext->m_pPrev = node->m_pPrev;
  else
    b->m_pLast = node->m_pPrev;
  MemFree(node);
  --m_count;
}

void Hash::Clear(int mode) {
  // The walk ends with the last node: the buckets past it are empty already (a map of a few
  // entries, cleared after each use, has hundreds).
  int32_t left = m_count;
  for (int32_t i = 0; left > 0 && i <= m_mask; ++i) {
    HashNode* n = m_pBuckets[i].m_pFirst;
    m_pBuckets[i].m_pFirst = m_pBuckets[i].m_pLast = nullptr;
    while (n) {
      --left;
      // Read before the node is freed below.
      HashNode* next = n->m_pNext;
      switch (mode) {
        case kClearMapEntry:
          DsMapEntry_Destroy(static_cast<DsMapEntry*>(n->m_pData));
          break;
        case kClearFree:
          MemFree(n->m_pData);
          break;
        case kClearValue:
          if (n->m_pData) RValue_Destroy(static_cast<RValue*>(n->m_pData));
          MemFree(n->m_pData);
          break;
        default:
          break;
      }
      MemFree(n);
      n = next;
    }
  }
  m_count = 0;
}

// Nothing linked means every bucket is empty: the walks over them are skipped.
HashNode* Hash::First() const {
  if (m_count == 0) return nullptr;
  for (int32_t i = 0; i <= m_mask; ++i)
    if (m_pBuckets[i].m_pFirst) return m_pBuckets[i].m_pFirst;
  return nullptr;
}

HashNode* Hash::Last() const {
  if (m_count == 0) return nullptr;
  for (int32_t i = m_mask; i >= 0; --i)
    if (m_pBuckets[i].m_pLast) return m_pBuckets[i].m_pLast;
  return nullptr;
}

// The node must still be linked, so fetch the next one before unlinking it. With 8 buckets, hash
// 21 sits in bucket 5, and the search goes on at 6.
HashNode* Hash::Next(const HashNode* node) const {
  if (node->m_pNext) return node->m_pNext;
  for (int32_t i = static_cast<int32_t>(node->m_hash & static_cast<uint32_t>(m_mask)) + 1; i <= m_mask; ++i)
    if (m_pBuckets[i].m_pFirst) return m_pBuckets[i].m_pFirst;
  return nullptr;
}

HashNode* Hash::Previous(const HashNode* node) const {
  if (node->m_pPrev) return node->m_pPrev;
  for (int32_t i = static_cast<int32_t>(node->m_hash & static_cast<uint32_t>(m_mask)) - 1; i >= 0; --i)
    if (m_pBuckets[i].m_pLast) return m_pBuckets[i].m_pLast;
  return nullptr;
}
