#pragma once
// Growable array of values behind ds_list_*. Items may carry the nested-structure marks.
#include <cstdint>
#include <memory>

#include "runtime/values/RValue.h"

class DS_GCProxy;

// What a reader derives from a list's items and keeps beside it, dropped with the list; the
// reader itself tells whether it still matches the items.
struct CDS_ListAside {
  virtual ~CDS_ListAside() = default;
};

class CDS_List {
 public:
  CDS_List();
  virtual ~CDS_List();
  CDS_List(const CDS_List&) = delete;
  CDS_List& operator=(const CDS_List&) = delete;

  void Add(const RValue* value);
  // 0 <= index <= count; any other index does nothing.
  void Insert(int32_t index, const RValue* value);
  // Grows the list to index + 1 when needed; previous content copied to *previous first.
  void Set(int32_t index, const RValue* value, RValue* previous = nullptr);
  // False (after the runtime error) outside 0 to count-1.
  bool Replace(int32_t index, const RValue* value);
  void Delete(int32_t index);
  int32_t FindIndex(const RValue* value) const;
  // The item's slot (its kind word may carry marks), or null outside 0 to count-1.
  RValue* GetItem(int32_t index) const { return index >= 0 && index < m_count ? &m_pItems[index] : nullptr; }
  int32_t Size() const { return m_count; }
  bool DsCount_IsZero() const { return m_count == 0; }
  // Destroys marked nested structures, releases every item; storage stays. Under "DsMutex".
  void Clear();
  void Assign(const CDS_List* source);
  void Sort(bool ascending);
  void Shuffle();
  // Marks an item as owning the nested list or map its number names (DsListMarkBit or
  // DsMapMarkBit); false outside the list.
  bool Mark(int32_t index, uint32_t markBit);
  bool IsMarked(int32_t index, uint32_t markBit) const;
  // Marks what the list holds (the proxy's mark operation).
  void MarkValues() const;
  // Text form: a new memory-manager hex text; reading is refused (false, nothing changed)
  // for a version outside the accepted range, counts that the text cannot hold, or an array
  // nested deeper than the writer writes.
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);
  int32_t Capacity() const { return m_capacity; }

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  RValue* m_pItems = nullptr;
  uint32_t m_destroyStamp = 0;
  DS_GCProxy* m_pProxy = nullptr;
  std::unique_ptr<CDS_ListAside> m_pAside;

 private:
  void GrowTo(int32_t capacity);
  void StoreAt(int32_t index, const RValue* value);
};
