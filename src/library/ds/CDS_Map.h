#pragma once
// Associative array behind ds_map_*: keys matched by a CRC-32 hash and CompareValues with
// DsPrecision, entries in the chained hash table in bucket order, then insertion order.
// Past a few entries per bucket, an index from the full hash to the nodes finds a key
// without walking its bucket; the table alone keeps the order.
#include <cstdint>

#include "library/ds/Hash.h"
#include "runtime/values/RValue.h"

class DS_GCProxy;

struct DsMapEntry {
  RValue m_key;
  RValue m_value;  // its kind word may carry the nested-structure marks
};
// Releases key and value and frees the entry (no nested destruction).
void DsMapEntry_Destroy(DsMapEntry* entry);

class CDS_Map {
 public:
  CDS_Map();
  explicit CDS_Map(int32_t buckets);
  ~CDS_Map();
  CDS_Map(const CDS_Map&) = delete;
  CDS_Map& operator=(const CDS_Map&) = delete;

  static uint32_t KeyHash(const RValue* key);
  DsMapEntry* Find(const RValue* key) const;
  bool Exists(const RValue* key) const { return Find(key) != nullptr; }
  bool Add(const RValue* key, const RValue* value);
  // Reports an illegal key kind and carries on. *previous gets the old value (or a copy of
  // the new one for a new key) when given; it must hold a valid value.
  void Set(const RValue* key, const RValue* value, RValue* previous = nullptr);
  bool Replace(const RValue* key, const RValue* value);
  void Delete(const RValue* key);
  int32_t Size() const { return m_table.Count(); }
  bool IsEmpty() const { return m_table.Count() == 0; }
  // Keys in iteration order; null for none.
  const RValue* FindFirst() const;
  const RValue* FindLast() const;
  const RValue* FindNext(const RValue* key) const;
  const RValue* FindPrevious(const RValue* key) const;
  // Destroys marked nested structures, frees every entry; buckets and the proxy stay. Under "DsMutex".
  void Clear();
  void Assign(const CDS_Map* source);
  // String key; a string value when text is given, else the real.
  bool AddString(const char* key, double real, const char* text);
  // Marks the value of a key as owning a nested list or map; false for a missing key.
  bool MarkValue(const RValue* key, uint32_t markBit);
  bool IsValueMarked(const RValue* key, uint32_t markBit) const;
  void MarkValues() const;

  // Clears the map, then reads its text form (current or legacy); false when nothing was read.
  bool ReadText(const char* text);
  // Appends an entry without looking for its key (the legacy text keeps repeats).
  void AddUnchecked(const RValue* key, const RValue* value);
  // Iteration: nodes whose m_pData is a DsMapEntry.
  HashNode* FirstNode() const { return m_table.First(); }
  HashNode* NextNode(const HashNode* node) const { return m_table.Next(node); }
  int32_t BucketCount() const { return m_table.BucketCount(); }

  // Another number after every change of the entries or of a value, never one that any map had
  // before: a reader may keep what it found while the stamp stays.
  uint64_t ChangeStamp() const { return m_changeStamp; }
  // For code given a value's slot to write: any key's answer may have changed.
  void NoteChange();
  // The key changes a map keeps: a power of two, so that the count's wrap keeps the ring's order.
  static constexpr uint32_t kKeptChanges = 32;
  // When the map keeps the KeyHash of every key changed since it had `stamp` (one of its own
  // stamps), calls each(hash) for them (a hash may come more than once) and answers true; false
  // when it does not (the whole map changed since: a Clear, an Assign, a slot given out, or more
  // key changes than it keeps). A key whose hash is not given still answers as at `stamp`.
  template <class Each>
  bool ChangedKeysSince(uint64_t stamp, Each each) const {
    if (stamp == m_changeStamp) return true;
    const uint32_t kept = m_keyChanges < kKeptChanges ? m_keyChanges : kKeptChanges;
    if (kept == 0 || stamp < m_keptBefore[(m_keyChanges - kept) % kKeptChanges]) return false;
    for (uint32_t i = m_keyChanges - kept; i != m_keyChanges; ++i)
      if (m_keptBefore[i % kKeptChanges] >= stamp) each(m_keptHash[i % kKeptChanges]);
    return true;
  }

  uint32_t m_destroyStamp = 0;
  DS_GCProxy* m_pProxy = nullptr;

 private:
  // Open addressing (Robin Hood, linear probes) over the table's nodes. Nodes of one hash share a
  // bucket; their order stamps follow their order in its chain, so the earliest equal key wins.
  struct IndexSlot {
    uint32_t m_hash;
    uint32_t m_order;
    HashNode* m_pNode;  // null: free
  };

  // A change of the entries of one hash: stamped and kept, the oldest kept change let go.
  void NoteKeyChange(uint32_t hash);
  void Restamp();
  HashNode* FindNode(const RValue* key, uint32_t hash) const;
  void Append(const RValue* key, const RValue* value, uint32_t hash);
  // Every table change goes through these three, so that the index stays in step.
  void Link(uint32_t hash, DsMapEntry* entry);
  void UnlinkNode(HashNode* node);
  void ClearTable();
  int32_t IndexThreshold() const;
  void BuildIndex(uint32_t capacity);
  void DropIndex();
  void IndexPut(HashNode* node, uint32_t order);
  void IndexRemove(const HashNode* node);
  uint32_t IndexHome(uint32_t hash) const { return (hash * 0x9E3779B1u) >> m_indexShift; }

  Hash m_table;
  IndexSlot* m_pIndex = nullptr;
  uint32_t m_indexMask = 0;
  uint32_t m_indexShift = 32;
  uint32_t m_nextOrder = 0;
  uint64_t m_changeStamp = 0;
  // The last key changes since the whole map last changed: the stamp each came after, its hash.
  uint32_t m_keyChanges = 0;
  uint32_t m_keptHash[kKeptChanges];
  uint64_t m_keptBefore[kKeptChanges];
};

// The text form of a map: a new memory-manager hex text (caller frees).
char* DsMap_WriteText(const CDS_Map* map);

// Entry points of other modules; each holds "DsMutex" for the lookup and the add.
bool DsMap_AddRealByIndex(int32_t map, const char* key, double value);
bool DsMap_AddBoolByIndex(int32_t map, const char* key, bool value);
// count triples (const char* key, double real, const char* text or null); the new index.
int32_t DsMap_CreateFromPairs(int count, ...);
