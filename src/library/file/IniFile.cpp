/*
 * Parses INI text into linked lists of sections and keys, answers lookups, edits the lists and
 * writes them out again. LoadFromString drives the parse: ReadSection opens a section, then
 * ReadEntry adds keys to it until the next "[" or the end, both moving the shared cursor m_pos.
 * Names and values are copied, so the source text may be freed after parsing. Edits only mark the
 * object dirty; Flush turns the lists into text and saves them.
 */
#include "library/file/IniFile.h"

#include <cstdint>
#include <cstring>

#include "library/file/LoadSave.h"
#include "runtime/memory/MemoryManager.h"

namespace {

char* CopyText(const char* text, size_t length) {
  char* copy = static_cast<char*>(KF_ALLOC_PLAIN(length + 1));
  if (length) std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

// The comment signs count as skippable too, so trimming a key's end with this turns "key ;" into
// "key".
bool IsSkippable(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#' || c == ';'; }

}  // namespace

IniFile::IniFile() = default;

IniFile::IniFile(const char* name, bool loadNow) : m_name(name ? MemStrDup(name) : nullptr) {
  if (loadNow) Load();
}

// Nothing is flushed here: changes not yet written are lost with the object.
IniFile::~IniFile() {
  Clear();
  if (m_name) MemFree(m_name);
}

// Parsing any text sets m_loaded, so after LoadFromString this returns true without touching a
// file. A failed read leaves it unset, and a later call tries again.
bool IniFile::Load() {
  if (m_loaded || !m_name) return m_loaded;
  int32_t size = 0;
  uint8_t* text = LoadSave_ReadSaveFile(m_name, &size);
  if (!text) text = LoadSave_ReadBundleFile(m_name, &size);
  if (!text) return false;
  LoadFromString(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
  MemFree(text);
  return true;
}

void IniFile::LoadFromString(const char* text) { LoadFromString(text ? text : "", text ? std::strlen(text) : 0); }

bool IniFile::SetValue(const char* section, const char* key, const char* value) {
  if (!section) section = "";
  if (!key) key = "";
  // Set ahead of the command test, so the flush command writes a named file even when no value has
  // changed.
  m_dirty = true;
  if (std::strcmp(section, "SYSTEM_COMMAND") == 0) {
    if (std::strcmp(key, "INI_FILE_FLUSH") == 0 && value && std::strcmp(value, "NOW") == 0) MemFree(Flush());
    return true;
  }
  IniKey* k = FindSection(section, key);
  if (!k) {
    IniSection* s = GetSection(section);
    if (!s) {
      s = static_cast<IniSection*>(KF_ALLOC(sizeof(IniSection)));
      s->name = MemStrDup(section);
      s->keys = nullptr;
      s->next = m_sections;
      m_sections = s;
    }
    k = static_cast<IniKey*>(KF_ALLOC(sizeof(IniKey)));
    k->key = MemStrDup(key);
    k->value = nullptr;
    k->next = s->keys;
    s->keys = k;
  }
  // Copied before the old value is freed, because the caller may pass the very pointer that
  // k->value holds.
  char* copy = MemStrDup(value ? value : "");
  if (k->value) MemFree(k->value);
  k->value = copy;
  return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
  IniSection* s = section ? GetSection(section) : nullptr;
  if (!s || !key) return false;
  // Walking the links rather than the nodes lets the first key be unlinked just like a later one.
  for (IniKey** link = &s->keys; *link; link = &(*link)->next) {
    if (std::strcmp((*link)->key, key) != 0) continue;
    IniKey* k = *link;
    *link = k->next;
    MemFree(k->key);
    MemFree(k->value);
    MemFree(k);
    m_dirty = true;
    return true;
  }
  return false;
}

bool IniFile::DeleteSection(const char* section) {
  if (!section) return false;
  for (IniSection** link = &m_sections; *link; link = &(*link)->next) {
    if (std::strcmp((*link)->name, section) != 0) continue;
    IniSection* s = *link;
    *link = s->next;
    while (IniKey* k = s->keys) {
      s->keys = k->next;
      MemFree(k->key);
      MemFree(k->value);
      MemFree(k);
    }
    MemFree(s->name);
    MemFree(s);
    m_dirty = true;
    return true;
  }
  return false;
}

char* IniFile::Flush() {
  // Counts the final NUL, then 4 per section for "[", "]", CR and LF, and 5 per key for "=", two
  // quotes, CR and LF. One section "s" with k=v gives 1 + 5 + 7 = 13: 12 characters and the NUL. A
  // bare value uses two fewer. Any change to what is put below must be matched here, as put checks
  // no bounds.
  size_t total = 1;
  for (IniSection* s = m_sections; s; s = s->next) {
    total += std::strlen(s->name) + 4;
    for (IniKey* k = s->keys; k; k = k->next) total += std::strlen(k->key) + std::strlen(k->value) + 5;
  }
  char* text = static_cast<char*>(KF_ALLOC_PLAIN(total));
  char* p = text;
  auto put = [&p](const char* t) {
    const size_t n = std::strlen(t);
    std::memcpy(p, t, n);
    p += n;
  };
  for (IniSection* s = m_sections; s; s = s->next) {
    put("[");
    put(s->name);
    put("]\r\n");
    for (IniKey* k = s->keys; k; k = k->next) {
      put(k->key);
      // In double quotes, as the reader takes a value back whole; one that holds a double quote
      // would come back cut there, so it goes in single quotes, or bare when it holds both (a
      // value that was read holding both was read bare).
      const char* quote = !std::strchr(k->value, '"') ? "\"" : !std::strchr(k->value, '\'') ? "'" : "";
      put("=");
      put(quote);
      put(k->value);
      put(quote);
      put("\r\n");
    }
  }
  *p = 0;
  if (m_dirty && m_name) {
    // A failed write keeps the changes marked so that a later flush can retry.
    if (LoadSave_WriteSaveFile(m_name, text, static_cast<int32_t>(p - text))) m_dirty = false;
  }
  return text;
}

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
    // A CR is passed as plain space, so CR LF counts as one line.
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
  s->next = m_sections;
  m_sections = s;
  ++m_pos;
  return true;
}

// False means one of four things: the end, a "[" ahead, a key dropped for want of a value on its
// line, or no "=" left, which also sets m_stop. LoadFromString tells them apart by the cursor and
// that flag.
bool IniFile::ReadEntry() {
  SkipSpaceAndComments();
  if (AtEnd() || Peek() == '[') return false;
  size_t keyStart = m_pos;
  // Bounded by the length, since the text need not end with a NUL.
  const void* eq = std::memchr(m_text + m_pos, '=', m_length - m_pos);
  if (!eq) {
    m_stop = true;
    return false;
  }
  size_t eqPos = static_cast<size_t>(static_cast<const char*>(eq) - m_text);
  // A NUL in a file ends a key's or a bare value's text there: trimmed at that end, it is the
  // text the written file reads back as.
  size_t keyEnd = keyStart + strnlen(m_text + keyStart, eqPos - keyStart);
  while (keyEnd > keyStart && IsSkippable(m_text[keyEnd - 1])) --keyEnd;
  // In "k=\r\nn=1" the skip below crosses the line break and stops at "n", so k is dropped and the
  // next call reads n=1.
  m_pos = eqPos + 1;
  if (SkipSpaceAndComments()) return false;  // the value is on another line: the key is dropped
  size_t valueStart, valueEnd;
  // Inside quotes "#" and ";" are ordinary characters. The value ends at the matching quote or the
  // line's end, and whatever follows the quote on that line is ignored.
  if (!AtEnd() && (Peek() == '"' || Peek() == '\'')) {
    char quote = Peek();
    valueStart = ++m_pos;
    while (!AtEnd() && Peek() != quote && Peek() != '\r' && Peek() != '\n') ++m_pos;
    valueEnd = m_pos;
    while (!AtEnd() && Peek() != '\r' && Peek() != '\n') ++m_pos;
  } else {
    // For "v  # c" the scan stops at "#" and the trim leaves "v"; the comment itself is skipped by
    // the next call.
    valueStart = m_pos;
    while (!AtEnd() && Peek() != '\r' && Peek() != '\n' && Peek() != '#' && Peek() != ';') ++m_pos;
    valueEnd = valueStart + strnlen(m_text + valueStart, m_pos - valueStart);
    while (valueEnd > valueStart && (m_text[valueEnd - 1] == ' ' || m_text[valueEnd - 1] == '\t'))
      --valueEnd;
  }
  IniKey* k = static_cast<IniKey*>(KF_ALLOC(sizeof(IniKey)));
  k->key = CopyText(m_text + keyStart, keyEnd - keyStart);
  k->value = CopyText(m_text + valueStart, valueEnd - valueStart);
  // Needs a section to exist, which holds because LoadFromString reads entries only after
  // ReadSection has succeeded. The section being read is at the front.
  k->next = m_sections->keys;
  m_sections->keys = k;
  return true;
}

// Sections already held are kept, so a second parse adds to them.
void IniFile::LoadFromString(const char* text, size_t length) {
  m_text = text ? text : "";
  m_length = text ? length : 0;
  m_pos = 0;
  m_line = 1;
  m_stop = false;
  if (m_length > 2 && uint8_t(m_text[0]) == 0xEF && uint8_t(m_text[1]) == 0xBB)
    m_pos = uint8_t(m_text[2]) == 0xBF ? 3 : 0;
  if (ReadSection()) {
    while (!AtEnd() && !m_stop) {
      // Each round ends the loop or moves the cursor: even a dropped key leaves it past its "=".
      if (ReadEntry()) continue;
      if (m_stop) break;
      if (!AtEnd() && Peek() == '[') {
        if (!ReadSection()) break;
      }
    }
  }
  m_text = nullptr;
  m_length = 0;
  m_loaded = true;
}

IniSection* IniFile::GetSection(const char* section) const {
  if (!section) return nullptr;
  for (IniSection* s = m_sections; s; s = s->next)
    if (std::strcmp(s->name, section) == 0) return s;
  return nullptr;
}

// Only the front-most section of that name is searched. After parsing "[a] x=1" and then a second
// "[a] y=2", y is found and x is not.
IniKey* IniFile::FindSection(const char* section, const char* key) const {
  IniSection* s = GetSection(section);
  if (!s || !key) return nullptr;
  for (IniKey* k = s->keys; k; k = k->next)
    if (std::strcmp(k->key, key) == 0) return k;
  return nullptr;
}
