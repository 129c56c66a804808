#pragma once
// Priority queue behind ds_priority_*: unsorted entries (value, priority); every query
// scans them, the earliest of equal extremes wins.
#include <cstdint>

struct RValue;
class DS_GCProxy;

class CDS_Priority {
 public:
  CDS_Priority() = default;
  virtual ~CDS_Priority();
  CDS_Priority(const CDS_Priority&) = delete;
  CDS_Priority& operator=(const CDS_Priority&) = delete;

  void Add(const RValue* value, const RValue* priority);
  void ChangePriority(const RValue* value, const RValue* priority);
  // The priority slot of the first equal value, or null.
  const RValue* FindPriority(const RValue* value) const;
  void DeleteValue(const RValue* value);
  // The value slot of the extreme entry, or null when empty.
  const RValue* FindMax() const;
  const RValue* FindMin() const;
  // *result (a valid value) becomes real 0, then the value of the extreme entry.
  void DeleteMax(RValue* result);
  void DeleteMin(RValue* result);
  int32_t Size() const { return m_count; }
  bool DsCount_IsZero() const { return m_count == 0; }
  void Clear();
  void Assign(const CDS_Priority* source);
  // Text form: a new memory-manager hex text; reading is refused (false, nothing changed)
  // for a version outside the accepted range, counts that the text cannot hold, or an array
  // nested deeper than the writer writes.
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);
  void MarkValues() const;

  int32_t m_count = 0;
  int32_t m_valuesCapacity = 0;
  RValue* m_pValues = nullptr;
  int32_t m_prioritiesCapacity = 0;
  RValue* m_pPriorities = nullptr;
  DS_GCProxy* m_pProxy = nullptr;

 private:
  int32_t FindValue(const RValue* value) const;
  int32_t Extreme(bool maximum) const;
  void DeleteEntry(int32_t index, RValue* result);
};
