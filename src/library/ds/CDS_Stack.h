#pragma once
// Stack behind ds_stack_*: the top is item count-1.
#include <cstdint>

struct RValue;
class DS_GCProxy;

class CDS_Stack {
 public:
  CDS_Stack() = default;
  virtual ~CDS_Stack();
  CDS_Stack(const CDS_Stack&) = delete;
  CDS_Stack& operator=(const CDS_Stack&) = delete;

  void Push(const RValue* value);
  // False when empty. Otherwise *out (a valid value) is released and receives the top
  // value, whose slot becomes real 0.
  bool Pop(RValue* out);
  const RValue* Top() const;
  int32_t Size() const { return m_count; }
  bool DsCount_IsZero() const { return m_count == 0; }
  void Clear();
  void Assign(const CDS_Stack* source);
  // Text form: a new memory-manager hex text; reading is refused (false, nothing changed)
  // for a version outside the accepted range, counts that the text cannot hold, or an array
  // nested deeper than the writer writes.
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);
  void MarkValues() const;

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  RValue* m_pItems = nullptr;
  DS_GCProxy* m_pProxy = nullptr;
};
