#pragma once
// Code-point walking of the runtime's UTF-8 text. Nothing is validated: the length of a
// code point comes from its lead byte alone, stray continuation bytes count as lead bytes,
// and every walk stops at the terminator. Positions seen by scripts count from 1.
#include <cstddef>
#include <cstdint>

// Bytes of the code point whose lead byte is b (1 to 4).
inline int UTF8_StepLength(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xF8) == 0xF0) return 4;
  return (b & 0x20) ? 3 : 2;
}

inline bool UTF8_IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// One code point forward, never past the terminator.
inline const char* UTF8_Next(const char* p) {
  int n = UTF8_StepLength(static_cast<unsigned char>(*p));
  if (*p == '\0') return p;
  for (int i = 1; i < n; ++i)
    if (p[i] == '\0') return p + i;
  return p + n;
}

// Skips up to count code points; stops on the terminator. *skipped (when given) receives
// how many were skipped.
const char* UTF8_Skip(const char* p, int64_t count, int64_t* skipped = nullptr);

// One code point back (one byte, then over continuation bytes), never before start.
const char* UTF8_Prev(const char* start, const char* p);

// Writes the encoding of c (low 21 bits for values past U+10FFFF) and advances the cursor.
void UTF8_PutChar(char** cursor, uint32_t c);
// Encoded length of c.
int UTF8_EncodedLength(uint32_t c);
uint32_t UTF8_GetChar(const char** cursor);
uint32_t UTF8_PeekChar(const char* p);
// Code points in the text: bytes that are not continuation bytes.
size_t UTF8_Length(const char* text);
size_t UTF8_LengthN(const char* text, size_t bytes);

// Compares code point by code point, at least once and at most max(n, 1) times.
int UTF8_CompareN(const char* a, const char* b, int n);
// Compares after lower-casing each code point with the user's wide-character mapping.
int UTF8_CompareNoCase(const char* a, const char* b);
// The last code point equal to c1 or c2 (ASCII), or null.
const char* UTF8_FindLastOf(const char* text, char c1, char c2);

// Bytes of 16-bit units, low byte each (no conversion of non-ASCII units); memory manager.
char* Common_WideToNarrow(const uint16_t* text);

// First (all false) or every (all true) occurrence of needle replaced; memory manager block.
char* String_Replace(const char* text, const char* needle, const char* replacement, bool all);

// Case mapping of whole texts by the user's locale; memory manager blocks. Code points
// above U+FFFF pass unchanged.
char* String_ToLower(const char* text);
char* String_ToUpper(const char* text);

// White space of the trim built-ins, read at a text pointer.
bool Unicode_IsWhiteSpace(const char* p);
bool Unicode_IsWhiteSpaceChar(uint32_t c);

// The user's default locale made current for this thread for the scope, so that the
// process-wide locale stays "C" and other threads never see a changed one. When the
// user's default has no wide-character case tables (a plain "C" environment), case
// mapping falls back to the built-in UTF-8 locale.
class CUserLocaleScope {
 public:
  CUserLocaleScope();
  ~CUserLocaleScope();
  CUserLocaleScope(const CUserLocaleScope&) = delete;
  CUserLocaleScope& operator=(const CUserLocaleScope&) = delete;

  // Wide-character case mapping and classification for code points up to U+FFFF.
  uint32_t ToLower(uint32_t c) const;
  uint32_t ToUpper(uint32_t c) const;

 private:
  void* m_locale = nullptr;      // locale_t of the user's default (cached, not owned)
  void* m_previous = nullptr;    // the thread's locale before the scope
  void* m_caseLocale = nullptr;  // locale_t used for case mapping (not owned)
};
