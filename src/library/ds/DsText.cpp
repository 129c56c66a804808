// Text forms of the data structures: a record of int32 headers and encoded values in a
// memory stream, handed out as hexadecimal text. Readers parse the whole record into
// temporary values first, so a refused text leaves the structure as it was.
#include "library/ds/DsText.h"

#include <cstring>
#include <initializer_list>

#include "library/buffer/Stream.h"
#include "library/ds/CDS_Grid.h"
#include "library/ds/CDS_List.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/CDS_Priority.h"
#include "library/ds/CDS_Queue.h"
#include "library/ds/CDS_Stack.h"
#include "library/ds/DS_Registry.h"
#include "library/values/ValueRecord.h"
#include "runtime/BuiltinName.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "script/RuntimeError.h"

namespace {

// Arrays inside this many arrays are written as undefined, and a text holding one is refused:
// a hostile text must not exhaust the stack, and the reader cannot step over what it does not read.
constexpr int kMaxDepth = 64;

int64_t Left(const CStream* s) {
  return s->m_position >= 0 && s->m_position < s->m_size ? s->m_size - s->m_position : 0;
}

// Bytes every value needs at least in a mode; counts above Left / this are refused.
int64_t MinValueBytes(int mode) { return mode == DS_READ_LEGACY ? 16 : 4; }

bool CountFits(const CStream* s, int64_t count, int mode) {
  return count >= 0 && count <= Left(s) / MinValueBytes(mode);
}

void SetStringTaken(RValue* v, char* text) {
  RValue_Destroy(v);
  RValue_ConstructString(v, text ? text : "");
  MemFree(text);
}

bool ReadValue(CStream* s, RValue* value, int mode, int depth);

// Parsed values, released on every exit.
struct TempValues {
  RValue* m_p = nullptr;
  int64_t m_n = 0;
  explicit TempValues(int64_t n) : m_n(n) {
    m_p = static_cast<RValue*>(KF_ALLOC(sizeof(RValue) * static_cast<size_t>(n > 0 ? n : 1)));
    for (int64_t i = 0; i < n; ++i) RValue_SetUndefined(&m_p[i]);
  }
  ~TempValues() {
    for (int64_t i = 0; i < m_n; ++i) RValue_Destroy(&m_p[i]);
    MemFree(m_p);
  }
  TempValues(const TempValues&) = delete;
  TempValues& operator=(const TempValues&) = delete;
  // False as soon as a value is refused; the text is then refused whole.
  bool ReadAll(CStream* s, int mode, int depth = 0) {
    for (int64_t i = 0; i < m_n; ++i)
      if (!ReadValue(s, &m_p[i], mode, depth)) return false;
    return true;
  }
  // The values as the elements of *out, an array; highest index first, so it grows once.
  void MoveInto(RValue* out) {
    for (int64_t i = m_n - 1; i >= 0; --i) ArraySetValue(out, &m_p[i], nullptr, static_cast<int32_t>(i));
  }
};

// Reads length values into a new array value; false, leaving undefined, when one is refused.
bool ReadArrayRow(CStream* s, RValue* out, int mode, int depth) {
  int64_t length = Stream_ReadInt32(s);
  if (length < 0) length = 0;
  if (length > Left(s) / MinValueBytes(mode)) length = Left(s) / MinValueBytes(mode);
  RValue_Destroy(out);
  RValue_SetUndefined(out);
  if (length == 0) {
    out->m_pArray = RefArray_Create();
    out->m_kind = VALUE_ARRAY;
    return true;
  }
  TempValues temp(length);
  if (!temp.ReadAll(s, mode, depth + 1)) return false;
  temp.MoveInto(out);
  return true;
}

// An array of arrays of rows count rows.
bool ReadArrayRows(CStream* s, RValue* out, int64_t rows, int mode, int depth) {
  if (rows < 0) rows = 0;
  if (rows > Left(s) / 4) rows = Left(s) / 4;
  RValue_Destroy(out);
  RValue_SetUndefined(out);
  if (rows == 0) {
    out->m_pArray = RefArray_Create();
    out->m_kind = VALUE_ARRAY;
    return true;
  }
  TempValues temp(rows);
  for (int64_t r = 0; r < rows; ++r)
    if (!ReadArrayRow(s, &temp.m_p[r], mode, depth + 1)) return false;
  temp.MoveInto(out);
  return true;
}

// False, leaving undefined, for an array inside kMaxDepth arrays.
bool ReadValue(CStream* s, RValue* value, int mode, int depth) {
  RValue_Destroy(value);
  RValue_SetUndefined(value);
  const int32_t kind = Stream_ReadInt32(s);
  if (mode == DS_READ_LEGACY) {
    // Kind, real and string; the string part is what comes back.
    Stream_ReadDouble(s);
    char* text = nullptr;
    Stream_ReadString(s, &text);
    SetStringTaken(value, text);
    return true;
  }
  if (mode == DS_READ_OLDEST) {
    switch (kind) {
      case VALUE_REAL: RValue_SetReal(value, Stream_ReadDouble(s)); return true;
      case VALUE_STRING: {
        char* text = nullptr;
        Stream_ReadString(s, &text);
        SetStringTaken(value, text);
        return true;
      }
      case VALUE_ARRAY: return depth < kMaxDepth && ReadArrayRows(s, value, Stream_ReadInt32(s), mode, depth);
      default: return true;
    }
  }
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      value->m_real = Stream_ReadDouble(s);
      value->m_flags = 0;
      value->m_kind = static_cast<uint32_t>(kind);
      return true;
    case VALUE_STRING: {
      char* text = nullptr;
      Stream_ReadString(s, &text);
      SetStringTaken(value, text);
      return true;
    }
    case VALUE_ARRAY: {
      if (depth >= kMaxDepth) return false;
      if (mode != DS_READ_MIDDLE) return ReadArrayRow(s, value, mode, depth);
      const int32_t rows = Stream_ReadInt32(s);
      return rows == 1 ? ReadArrayRow(s, value, mode, depth) : ReadArrayRows(s, value, rows, mode, depth);
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
      value->m_i64 = Stream_ReadInt64(s);
      value->m_flags = 0;
      value->m_kind = static_cast<uint32_t>(kind);
      return true;
    case VALUE_INT32:
      value->m_i64 = 0;
      value->m_i32 = Stream_ReadInt32(s);
      value->m_flags = 0;
      value->m_kind = VALUE_INT32;
      return true;
    case VALUE_UNDEFINED: return true;
    default: DsConsole_Print("Attempting to ReadValue for unsupported type %d\n", kind); return true;
  }
}

// Stores the parsed values into fresh storage by the store rule.
void StoreAll(DS_GCProxy** proxy, DsKind kind, void* structure, RValue* slots, const TempValues& values) {
  for (int64_t i = 0; i < values.m_n; ++i) {
    if (DsValue_NeedsProxy(&values.m_p[i])) DsProxy_Ensure(proxy, kind, structure);
    DsValue_StoreNew(*proxy, &slots[i], &values.m_p[i]);
  }
}

RValue* NewSlots(int64_t n) {
  return n > 0 ? DsValues_Grow(nullptr, 0, static_cast<int32_t>(n)) : nullptr;
}

// Writes one form: its version, its header and then its values, as hexadecimal text.
template <class Values>
char* WriteForm(int32_t version, std::initializer_list<int32_t> header, Values values) {
  StreamScope s;
  Stream_WriteInt32(s.Get(), version);
  for (int32_t field : header) Stream_WriteInt32(s.Get(), field);
  values(s.Get());
  char* text = nullptr;
  Stream_WriteHexText(s.Get(), &text);
  return text;
}

void WriteRun(CStream* s, const RValue* items, int32_t count) {
  for (int32_t i = 0; i < count; ++i) DsValue_Write(s, &items[i]);
}

// One form being read: its stream and the mode its version names.
class FormReader {
 public:
  // Opens a text, refused without one or outside versions first..first+2, and reads its header.
  bool Open(const char* text, int32_t first, bool legacy, std::initializer_list<int32_t*> header) {
    if (!text) return false;
    Stream_ReadHexText(m_s.Get(), text);
    const int32_t version = Stream_ReadInt32(m_s.Get());
    if (version < first || version > first + 2) return false;
    m_mode = DsText_Mode(version, legacy);
    for (int32_t* field : header) *field = Stream_ReadInt32(m_s.Get());
    return true;
  }
  // Whether count more values can be in what is left.
  bool Fits(int64_t count) { return CountFits(m_s.Get(), count, m_mode); }
  // False when the values hold an array nested too deep: the text is refused.
  [[nodiscard]] bool Read(TempValues& values) { return values.ReadAll(m_s.Get(), m_mode); }

 private:
  StreamScope m_s;
  int m_mode = 0;
};

}  // namespace

// An array that cannot be written (inside itself, or nested too deep) is written as undefined
// and reported, so that the record still reads.
void DsValue_Write(CStream* s, const RValue* value) {
  WalkValueRecord(
      value, kMaxDepth,
      [s](const RValue* v) {
        const uint32_t kind = RValue_GetKind(v);
        Stream_WriteInt32(s, static_cast<int32_t>(kind));
        switch (kind) {
          case VALUE_REAL:
          case VALUE_BOOL: Stream_WriteDouble(s, v->m_real); break;
          case VALUE_STRING: Stream_WriteString(s, v->m_pString ? v->m_pString->m_text : nullptr); break;
          case VALUE_PTR:
          case VALUE_INT64:
          case VALUE_REF: Stream_WriteInt64(s, v->m_i64); break;
          case VALUE_INT32: Stream_WriteInt32(s, v->m_i32); break;
          case VALUE_UNDEFINED: break;
          default: DsConsole_Print("Attempting to WriteValue for unsupported type %d\n", v->m_kind); break;
        }
      },
      [s](int32_t length) {
        Stream_WriteInt32(s, VALUE_ARRAY);
        Stream_WriteInt32(s, length);
      },
      [s](const char* why) {
        Stream_WriteInt32(s, VALUE_UNDEFINED);
        ReportRuntimeError("%s :: %s, written as undefined", ArgGet_CurrentName(), why);
      });
}

bool DsValue_Read(CStream* s, RValue* value, int mode) { return ReadValue(s, value, mode, 0); }

char* CDS_Stack::WriteText() const {
  return WriteForm(103, {m_count}, [this](CStream* s) { WriteRun(s, m_pItems, m_count); });
}

bool CDS_Stack::ReadText(const char* text, bool legacy) {
  FormReader form;
  int32_t count = 0;
  if (!form.Open(text, 101, legacy, {&count}) || !form.Fits(count)) return false;
  TempValues values(count);
  if (!form.Read(values)) return false;
  Clear();
  m_pItems = NewSlots(count);
  m_capacity = m_count = count;
  StoreAll(&m_pProxy, DS_KIND_STACK, this, m_pItems, values);
  return true;
}

char* CDS_Queue::WriteText() const {
  return WriteForm(203, {m_tail, m_head, m_capacity}, [this](CStream* s) { WriteRun(s, m_pItems, m_capacity); });
}

bool CDS_Queue::ReadText(const char* text, bool legacy) {
  FormReader form;
  int32_t tail = 0, head = 0, capacity = 0;
  if (!form.Open(text, 201, legacy, {&tail, &head, &capacity})) return false;
  // A header that would put head or tail outside the storage is refused.
  if (head < 0 || head > tail || tail > capacity || !form.Fits(capacity)) return false;
  TempValues values(capacity);
  if (!form.Read(values)) return false;
  Clear();
  if (capacity > m_storageSlots) {
    m_pItems = DsValues_Grow(m_pItems, m_storageSlots, capacity);
    m_storageSlots = capacity;
  }
  for (int32_t i = 0; i < capacity; ++i) RValue_SetReal(&m_pItems[i], 0);
  m_tail = tail;
  m_head = head;
  m_capacity = capacity;
  StoreAll(&m_pProxy, DS_KIND_QUEUE, this, m_pItems, values);
  return true;
}

char* CDS_List::WriteText() const {
  return WriteForm(303, {m_count}, [this](CStream* s) { WriteRun(s, m_pItems, m_count); });
}

bool CDS_List::ReadText(const char* text, bool legacy) {
  FormReader form;
  int32_t count = 0;
  if (!form.Open(text, 301, legacy, {&count}) || !form.Fits(count)) return false;
  TempValues values(count);
  if (!form.Read(values)) return false;
  Clear();
  if (count > m_capacity) GrowTo(count);
  m_count = count;
  StoreAll(&m_pProxy, DS_KIND_LIST, this, m_pItems, values);
  return true;
}

char* CDS_Priority::WriteText() const {
  return WriteForm(503, {m_count}, [this](CStream* s) {
    WriteRun(s, m_pPriorities, m_count);
    WriteRun(s, m_pValues, m_count);
  });
}

bool CDS_Priority::ReadText(const char* text, bool legacy) {
  FormReader form;
  int32_t count = 0;
  if (!form.Open(text, 501, legacy, {&count}) || !form.Fits(static_cast<int64_t>(count) * 2)) return false;
  TempValues priorities(count);
  TempValues values(count);
  if (!form.Read(priorities) || !form.Read(values)) return false;
  Clear();
  m_pPriorities = NewSlots(count);
  m_pValues = NewSlots(count);
  m_prioritiesCapacity = m_valuesCapacity = m_count = count;
  StoreAll(&m_pProxy, DS_KIND_PRIORITY, this, m_pPriorities, priorities);
  StoreAll(&m_pProxy, DS_KIND_PRIORITY, this, m_pValues, values);
  return true;
}

char* CDS_Grid::WriteText() const {
  return WriteForm(603, {m_width, m_height}, [this](CStream* s) {
    if (m_pCells)
      for (int32_t x = 0; x < m_width; ++x)
        for (int32_t y = 0; y < m_height; ++y) DsValue_Write(s, Cell(x, y));
  });
}

bool CDS_Grid::ReadText(const char* text, bool legacy) {
  FormReader form;
  int32_t width = 0, height = 0;
  if (!form.Open(text, 601, legacy, {&width, &height})) return false;
  if (width < 0 || height < 0) return false;
  const int64_t cells = static_cast<int64_t>(width) * height;
  if (!form.Fits(cells)) return false;
  TempValues values(cells);
  if (!form.Read(values)) return false;
  SetSize(width, height);
  // The record is column by column; storage is row by row.
  int64_t i = 0;
  for (int32_t x = 0; x < width; ++x)
    for (int32_t y = 0; y < height; ++y, ++i) {
      if (DsValue_NeedsProxy(&values.m_p[i])) DsProxy_Ensure(&m_pProxy, DS_KIND_GRID, this);
      DsValue_StoreNew(m_pProxy, Cell(x, y), &values.m_p[i]);
    }
  return true;
}

char* DsMap_WriteText(const CDS_Map* map) {
  return WriteForm(403, {map->Size()}, [map](CStream* s) {
    for (HashNode* n = map->FirstNode(); n; n = map->NextNode(n)) {
      const auto* e = static_cast<const DsMapEntry*>(n->m_pData);
      DsValue_Write(s, &e->m_key);
      DsValue_Write(s, &e->m_value);
    }
  });
}

namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// One field of the old map form, from *p to ':', ',' or the end; a string or a real.
void LegacyField(const char** p, bool isString, RValue* out) {
  const char* start = *p;
  while (**p && **p != ':' && **p != ',') ++*p;
  const size_t n = static_cast<size_t>(*p - start);
  if (isString) {
    char* text = static_cast<char*>(KF_ALLOC(n / 2 + 1));
    for (size_t i = 0; i + 1 < n; i += 2) text[i / 2] = static_cast<char>(Hex(start[i]) << 4 | Hex(start[i + 1]));
    RValue_Destroy(out);
    RValue_ConstructString(out, text);
    MemFree(text);
    return;
  }
  uint64_t bits = 0;
  for (size_t i = 0; i < n && i < 16; ++i) bits = bits << 4 | static_cast<uint64_t>(Hex(start[i]));
  // A short field holds the pattern's first digits; an empty one holds none, and reads as 0.
  if (n > 0 && n < 16) bits <<= 4 * (16 - n);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  RValue_Destroy(out);
  RValue_SetReal(out, d);
}

}  // namespace

bool CDS_Map::ReadText(const char* text) {
  Clear();
  if (!text || !text[0] || !text[1]) return false;
  if (text[1] == ':') {
    const char* p = text;
    while (*p) {
      const int flag = *p - '0';
      ++p;
      if (*p) ++p;  // the separator
      RValueHolder key, value;
      LegacyField(&p, (flag & 1) != 0, key.Get());
      if (*p == ':') ++p;
      LegacyField(&p, (flag & 2) != 0, value.Get());
      AddUnchecked(key.Get(), value.Get());
      while (*p && *p != ',') ++p;
      if (*p == ',') ++p;
    }
    return true;
  }
  FormReader form;
  int32_t count = 0;
  if (!form.Open(text, 401, false, {&count}) || !form.Fits(static_cast<int64_t>(count) * 2)) return false;
  // Key, value, key, ...; a refused text adds none of them.
  TempValues pairs(static_cast<int64_t>(count) * 2);
  if (!form.Read(pairs)) return false;
  for (int64_t i = 0; i < pairs.m_n; i += 2) Add(&pairs.m_p[i], &pairs.m_p[i + 1]);
  return true;
}
