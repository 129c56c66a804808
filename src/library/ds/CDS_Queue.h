#pragma once
// Queue behind ds_queue_*: values are items head to tail-1, oldest first.
#include <cstdint>

struct RValue;
class DS_GCProxy;

class CDS_Queue {
 public:
  CDS_Queue() = default;
  virtual ~CDS_Queue();
  CDS_Queue(const CDS_Queue&) = delete;
  CDS_Queue& operator=(const CDS_Queue&) = delete;

  void Enqueue(const RValue* value);
  // False when empty. Otherwise *out (a valid value) is released and receives the oldest
  // value, whose slot becomes real 0; the storage is compacted when head passes half.
  bool Dequeue(RValue* out);
  const RValue* Head() const;
  const RValue* Tail() const;
  int32_t Size() const { return m_tail - m_head; }
  bool IsEmpty() const { return m_head == m_tail; }
  void Clear();
  void Assign(const CDS_Queue* source);
  // Text form: a new memory-manager hex text; reading is refused (false, nothing changed)
  // for a version outside the accepted range, counts that the text cannot hold, or an array
  // nested deeper than the writer writes.
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);
  void MarkValues() const;

  int32_t m_tail = 0;
  int32_t m_head = 0;
  int32_t m_capacity = 0;
  RValue* m_pItems = nullptr;
  DS_GCProxy* m_pProxy = nullptr;
  int32_t m_storageSlots = 0;  // slots of m_pItems, which outlives a clear
};
