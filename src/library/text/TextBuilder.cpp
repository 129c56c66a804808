/*
 * Collects bytes in one growing block and keeps a NUL after the last of them. Appending asks for
 * room for the new bytes plus that NUL, and growth may move the block, so a pointer from Text()
 * must not be kept across an append. Releasing resets the fields, after which the builder can be
 * filled again.
 */
#include "library/text/TextBuilder.h"

#include "library/text/Utf8.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RefString.h"

CTextBuilder::CTextBuilder(size_t reserve) {
  if (reserve > 0) Reserve(reserve);
}

CTextBuilder::~CTextBuilder() {
  if (m_data) MemFree(m_data);
}

// Grows to the larger of twice the size and the size needed.
void CTextBuilder::Reserve(size_t needed) {
  if (needed <= m_capacity && m_data) return;
  size_t grown = m_capacity * 2 > needed ? m_capacity * 2 : needed;
  m_data = static_cast<char*>(MemRealloc(m_data, grown, __FILE__, __LINE__));
  if (m_capacity == 0) m_data[0] = '\0';
  m_capacity = grown;
}

void CTextBuilder::Append(const char* bytes, size_t n) {
  Reserve(m_length + n + 1);
  if (n) std::memcpy(m_data + m_length, bytes, n);
  m_length += n;
  m_data[m_length] = '\0';
}

void CTextBuilder::PutChar(uint32_t c) {
  char bytes[4];
  char* cursor = bytes;
  UTF8_PutChar(&cursor, c);
  Append(bytes, static_cast<size_t>(cursor - bytes));
}

void CTextBuilder::Truncate(size_t n) {
  if (n >= m_length) return;
  m_length = n;
  m_data[n] = '\0';
}

const char* CTextBuilder::Text() const { return m_data ? m_data : g_EmptyText; }

char* CTextBuilder::Release() {
  // Even an empty builder must hand over a block that MemFree accepts, not g_EmptyText.
  Reserve(1);
  char* block = m_data;
  m_data = nullptr;
  m_length = 0;
  m_capacity = 0;
  return block;
}
