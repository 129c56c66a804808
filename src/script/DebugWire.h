#pragma once
// The debugger's little-endian reply writer and its bounds-checked request reader.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class DebugWriter {
 public:
  void U8(uint8_t v) { m_bytes.push_back(v); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void S32(int32_t v) { Raw(&v, 4); }
  void U64(uint64_t v) { Raw(&v, 8); }
  void F32(float v) { Raw(&v, 4); }
  void F64(double v) { Raw(&v, 8); }
  // u32 length + 1, then the text and its NUL; "<null>" for a missing text.
  void String(const char* text) {
    if (!text) text = "<null>";
    const size_t n = std::strlen(text);
    U32(static_cast<uint32_t>(n + 1));
    Raw(text, n + 1);
  }
  void Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    m_bytes.insert(m_bytes.end(), b, b + n);
  }
  // A u32 placeholder; Patch writes the count there later.
  size_t Placeholder() {
    U32(0);
    return m_bytes.size() - 4;
  }
  void Patch(size_t at, uint32_t v) { std::memcpy(m_bytes.data() + at, &v, 4); }
  size_t Size() const { return m_bytes.size(); }
  const uint8_t* Data() const { return m_bytes.data(); }
  void Clear() { m_bytes.clear(); }
  std::vector<uint8_t>& Bytes() { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

// Reads what arrived and nothing beyond: a read past the end gives 0 and marks the reader
// failed, so a truncated request is noticed once and never read past.
class DebugReader {
 public:
  DebugReader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
  uint32_t U32() { return Get<uint32_t>(); }
  int32_t S32() { return Get<int32_t>(); }
  uint64_t U64() { return Get<uint64_t>(); }
  double F64() { return Get<double>(); }
  // u32 n, then n bytes the sender ended with a NUL; the text up to the first NUL.
  std::string String() {
    const uint32_t n = U32();
    if (m_failed || n > Remaining()) {
      m_failed = true;
      m_pos = m_size;
      return {};
    }
    const char* p = reinterpret_cast<const char*>(m_bytes + m_pos);
    m_pos += n;
    return std::string(p, strnlen(p, n));
  }
  const uint8_t* Bytes(size_t n) {
    if (m_failed || n > Remaining()) {
      m_failed = true;
      m_pos = m_size;
      return nullptr;
    }
    const uint8_t* p = m_bytes + m_pos;
    m_pos += n;
    return p;
  }
  size_t Remaining() const { return m_size - m_pos; }
  bool Failed() const { return m_failed; }

 private:
  template <typename T>
  T Get() {
    T v{};
    if (const uint8_t* p = Bytes(sizeof(T))) std::memcpy(&v, p, sizeof(T));
    return v;
  }
  const uint8_t* m_bytes;
  size_t m_size;
  size_t m_pos = 0;
  bool m_failed = false;
};
