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
  // Keeps a copy of the name; with `loadNow` reads the file (save area first, then bundle).
  explicit IniFile(const char* name, bool loadNow = true);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // Parses `length` bytes of text (which need not end with a NUL). Malformed text never fails.
  void LoadFromString(const char* text, size_t length);
  void LoadFromString(const char* text);
  // Reads the named file when no text is held yet; false when neither place has it.
  bool Load();
  // The key of that name in the first section of that name, or null.
  IniKey* FindSection(const char* section, const char* key) const;
  IniSection* GetSection(const char* section) const;
  IniSection* Sections() const { return m_sections; }

  // Creates or replaces the value (a null value stores ""); section "SYSTEM_COMMAND" is a
  // command, never stored: key "INI_FILE_FLUSH" with value "NOW" flushes at once.
  bool SetValue(const char* section, const char* key, const char* value);
  // True when something was removed.
  bool DeleteKey(const char* section, const char* key);
  bool DeleteSection(const char* section);
  // The whole text (MemFree it); when changed and named, also written to the save area.
  char* Flush();
  const char* Name() const { return m_name; }
  bool IsDirty() const { return m_dirty; }

 private:
  void Clear();
  bool AtEnd() const { return m_pos >= m_length; }
  char Peek() const { return m_text[m_pos]; }
  bool SkipSpaceAndComments();  // true when a line break was crossed
  bool ReadSection();
  bool ReadEntry();

  char* m_name = nullptr;
  IniSection* m_sections = nullptr;
  const char* m_text = nullptr;  // only while parsing
  size_t m_length = 0;
  size_t m_pos = 0;
  int m_line = 0;
  bool m_stop = false;
  bool m_dirty = false;
  bool m_loaded = false;
};
