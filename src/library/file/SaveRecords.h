#pragma once
// Typed reads and writes of saved-game records over a byte buffer. The reader checks every
// read against the buffer: after the first failure every read gives 0 and Ok() stays false,
// so a record reader can read on and test once at its end.
#include <cstdint>
#include <string>

struct RValue;
class IBuffer;

class SaveWriter {
 public:
  explicit SaveWriter(IBuffer* buffer) : m_buffer(buffer) {}
  void S32(int32_t v);
  void U16(uint16_t v);
  void U32(uint32_t v);
  void F32(float v);
  void F64(double v);
  void U64(uint64_t v);
  void Str(const char* text);  // null: the one-character text 0x04
  void Bool(bool v) { S32(v ? 1 : 0); }
  bool Ok() const { return m_ok; }
  IBuffer* Buffer() const { return m_buffer; }

 private:
  void Put(int32_t type, const RValue* v);
  void Number(int32_t type, double v);
  IBuffer* m_buffer;
  bool m_ok = true;
};

class SaveReader {
 public:
  explicit SaveReader(IBuffer* buffer) : m_buffer(buffer) {}
  int32_t S32();
  uint16_t U16();
  uint32_t U32();
  float F32();
  double F64();
  uint64_t U64();
  std::string Str();
  bool Bool() { return S32() != 0; }
  // A count of records of at least `minBytes` bytes each; a negative count or one the bytes
  // left cannot hold fails the read and gives 0.
  int32_t Count(int32_t minBytes);
  bool Ok() const { return m_ok; }
  void Fail() { m_ok = false; }
  int64_t Remaining() const;
  IBuffer* Buffer() const { return m_buffer; }

 private:
  double Number(int32_t type);
  IBuffer* m_buffer;
  bool m_ok = true;
};

// The byte form of a runtime value: its kind word, then what the kind needs. Struct and method
// values (and the other kinds without a form) are written as their kind alone.
void RValue_WriteToBuffer(const RValue* value, SaveWriter& out);
// Reads a value record into `out` (undefined first); kinds without a form read back
// undefined. False (and the reader failed) on a cut-short or malformed record.
bool RValue_ReadFromBuffer(SaveReader& in, RValue* out);
