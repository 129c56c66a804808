#pragma once
// A growable byte text for the built-ins that build their result piece by piece. The
// block comes from the memory manager and stays NUL-terminated.
#include <cstddef>
#include <cstdint>
#include <cstring>

class CTextBuilder {
 public:
  explicit CTextBuilder(size_t reserve = 0);
  ~CTextBuilder();
  CTextBuilder(const CTextBuilder&) = delete;
  CTextBuilder& operator=(const CTextBuilder&) = delete;

  void Append(const char* bytes, size_t n);
  void Append(const char* text) { Append(text, std::strlen(text)); }
  void PutChar(uint32_t c);
  // Drops everything after the first n bytes.
  void Truncate(size_t n);
  size_t Length() const { return m_length; }
  const char* Text() const;
  // Hands the block to the caller (free with MemFree); the builder is empty afterwards.
  char* Release();

 private:
  void Reserve(size_t needed);

  char* m_data = nullptr;
  size_t m_length = 0;
  size_t m_capacity = 0;
};
