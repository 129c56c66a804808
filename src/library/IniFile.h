#pragma once
// INI text: sections of key and value pairs. Section and key names are exact byte strings.
// Both lists are newest first, as parsing puts each section and key at the front.
#include <cstddef>

struct IniKey {
  IniKey* next;
  char* key;
  char* value;
};

struct IniSection {
  IniSection* next;
  IniKey* keys;
  char* name;
};

class IniFile {
 public:
  IniFile();
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // Parses `length` bytes of text (which need not end with a NUL). Malformed text never fails.
  void LoadFromString(const char* text, size_t length);
  // The key of that name in the first section of that name, or null.
  IniKey* FindSection(const char* section, const char* key) const;
  IniSection* GetSection(const char* section) const;
  IniSection* Sections() const { return m_sections; }

 private:
  void Clear();
  bool AtEnd() const { return m_pos >= m_length; }
  char Peek() const { return m_text[m_pos]; }
  bool SkipSpaceAndComments();  // true when a line break was crossed
  bool ReadSection();
  bool ReadEntry();

  IniSection* m_sections = nullptr;
  const char* m_text = nullptr;  // only while parsing
  size_t m_length = 0;
  size_t m_pos = 0;
  int m_line = 0;
  bool m_stop = false;
};
