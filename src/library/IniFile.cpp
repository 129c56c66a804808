/*
 * Turns INI text into linked lists of sections and keys in one forward pass, then answers lookups
 * by walking those lists. LoadFromString drives the pass: ReadSection opens a section, and
 * ReadEntry adds keys to the newest one until the next "[" or the end. The text is only borrowed
 * during the pass; each node owns copies of its strings, which Clear frees.
 */
#include "library/IniFile.h"

#include <cstdint>
#include <cstring>

#include "runtime/MemoryManager.h"

namespace {

char* CopyText(const char* text, size_t length) {
  char* copy = static_cast<char*>(KF_ALLOC_PLAIN(length + 1));
  if (length) std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

// The comment marks count as skippable too, so trimming a key's end also drops them: "a ;=1" gives
// the key "a".
bool IsSkippable(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#' || c == ';'; }

}  // namespace

IniFile::IniFile() = default;

IniFile::~IniFile() { Clear(); }

void IniFile::Clear() {
  while (IniSection* s = m_sections) {
    m_sections = s->next;
    while (IniKey* k = s->keys) {
      s->keys = k->next;
      MemFree(k->key);
      MemFree(k->value);
      MemFree(k);
    }
    MemFree(s->name);
    MemFree(s);
  }
}

bool IniFile::SkipSpaceAndComments() {
  bool crossed = false;
  while (!AtEnd() && IsSkippable(Peek())) {
    char c = Peek();
    if (c == '#' || c == ';') {
      while (!AtEnd() && Peek() != '\r' && Peek() != '\n') ++m_pos;
      if (!AtEnd()) {
        if (Peek() == '\r' && m_pos + 1 < m_length && m_text[m_pos + 1] == '\n') ++m_pos;
        ++m_pos;
      }
      ++m_line;
      crossed = true;
      continue;
    }
    // Only the line feed counts outside comments, so "\r\n" is one line and not two.
    if (c == '\n') {
      ++m_line;
      crossed = true;
    }
    ++m_pos;
  }
  return crossed;
}

bool IniFile::ReadSection() {
  SkipSpaceAndComments();
  while (!AtEnd() && Peek() != '[') ++m_pos;
  if (AtEnd()) return false;
  size_t start = ++m_pos;
  while (!AtEnd() && Peek() != ']') ++m_pos;
  if (AtEnd()) return false;  // a "[" without "]" ends the parse
  IniSection* s = static_cast<IniSection*>(KF_ALLOC(sizeof(IniSection)));
  s->name = CopyText(m_text + start, m_pos - start);
  s->keys = nullptr;
  // Going to the front means that a later section of the same name hides the earlier one in
  // GetSection.
  s->next = m_sections;
  m_sections = s;
  ++m_pos;
  return true;
}

// Needs an open section, as the key goes into m_sections. False has three meanings that
// LoadFromString tells apart: a "[" or the end was reached, no "=" is left (m_stop), or a key
// without a value was dropped.
bool IniFile::ReadEntry() {
  SkipSpaceAndComments();
  if (AtEnd() || Peek() == '[') return false;
  size_t keyStart = m_pos;
  // The search covers all the remaining text, not just this line, so null means that no entry can
  // follow.
  const void* eq = std::memchr(m_text + m_pos, '=', m_length - m_pos);
  if (!eq) {
    m_stop = true;
    return false;
  }
  size_t eqPos = static_cast<size_t>(static_cast<const char*>(eq) - m_text);
  size_t keyEnd = eqPos;
  while (keyEnd > keyStart && IsSkippable(m_text[keyEnd - 1])) --keyEnd;
  m_pos = eqPos + 1;
  if (SkipSpaceAndComments()) return false;  // the value is on another line: the key is dropped
  size_t valueStart, valueEnd;
  if (!AtEnd() && (Peek() == '"' || Peek() == '\'')) {
    char quote = Peek();
    // A quoted value may hold "#" and ";". It ends at the same quote or the line's end, and the
    // rest of the line is ignored.
    valueStart = ++m_pos;
    while (!AtEnd() && Peek() != quote && Peek() != '\r' && Peek() != '\n') ++m_pos;
    valueEnd = m_pos;
    while (!AtEnd() && Peek() != '\r' && Peek() != '\n') ++m_pos;
  } else {
    valueStart = m_pos;
    while (!AtEnd() && Peek() != '\r' && Peek() != '\n' && Peek() != '#' && Peek() != ';') ++m_pos;
    valueEnd = m_pos;
    // "a = 1 2 ; note" gives "1 2": the scan stopped at ";", and the blank before it goes here.
    while (valueEnd > valueStart && (m_text[valueEnd - 1] == ' ' || m_text[valueEnd - 1] == '\t'))
      --valueEnd;
  }
  IniKey* k = static_cast<IniKey*>(KF_ALLOC(sizeof(IniKey)));
  k->key = CopyText(m_text + keyStart, keyEnd - keyStart);
  k->value = CopyText(m_text + valueStart, valueEnd - valueStart);
  k->next = m_sections->keys;
  m_sections->keys = k;
  return true;
}

void IniFile::LoadFromString(const char* text, size_t length) {
  m_text = text ? text : "";
  m_length = text ? length : 0;
  m_pos = 0;
  m_line = 1;
  m_stop = false;
  // Skips a UTF-8 byte order mark, which would otherwise stand before the first "[".
  if (m_length > 2 && uint8_t(m_text[0]) == 0xEF && uint8_t(m_text[1]) == 0xBB)
    m_pos = uint8_t(m_text[2]) == 0xBF ? 3 : 0;
  if (ReadSection()) {
    while (!AtEnd() && !m_stop) {
      if (ReadEntry()) continue;
      if (m_stop) break;
      // After a dropped key, as in "a=" followed by the line "b=2", neither test holds and the
      // loop goes on with "b".
      if (!AtEnd() && Peek() == '[') {
        if (!ReadSection()) break;
      }
    }
  }
  m_text = nullptr;
  m_length = 0;
}

IniSection* IniFile::GetSection(const char* section) const {
  for (IniSection* s = m_sections; s; s = s->next)
    if (std::strcmp(s->name, section) == 0) return s;
  return nullptr;
}

IniKey* IniFile::FindSection(const char* section, const char* key) const {
  IniSection* s = GetSection(section);
  if (!s) return nullptr;
  for (IniKey* k = s->keys; k; k = k->next)
    if (std::strcmp(k->key, key) == 0) return k;
  return nullptr;
}
