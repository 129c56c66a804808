/*
 * Walks, measures, compares and rewrites NUL-terminated UTF-8 text, mostly one code point at a
 * time. Decoding goes through UTF8_PeekChar, and replacing or case mapping collects bytes in a
 * CTextBuilder whose released block belongs to the caller. Case work opens a CUserLocaleScope,
 * which takes its locales from a per-thread cache and switches the thread's C locale until the
 * scope ends.
 */
#include "library/text/Utf8.h"

#include <locale.h>
#include <wctype.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "library/text/TextBuilder.h"
#include "runtime/memory/MemoryManager.h"

const char* UTF8_Skip(const char* p, int64_t count, int64_t* skipped) {
  int64_t done = 0;
  while (done < count && *p != '\0') {
    p = UTF8_Next(p);
    ++done;
  }
  if (skipped) *skipped = done;
  return p;
}

const char* UTF8_Prev(const char* start, const char* p) {
  if (p <= start) return start;
  --p;
  while (p > start && UTF8_IsContinuation(static_cast<unsigned char>(*p))) --p;
  return p;
}

int UTF8_EncodedLength(uint32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  return 4;
}

// Writes one to four bytes and no terminator, then moves the cursor, so the caller provides room
// for four. 0xE9 is split into 3 and 0x29 and becomes C3 A9.
void UTF8_PutChar(char** cursor, uint32_t c) {
  auto* out = reinterpret_cast<unsigned char*>(*cursor);
  if (c < 0x80) {
    *out++ = static_cast<unsigned char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<unsigned char>(0xC0 | ((c >> 6) & 0x1F));
    *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<unsigned char>(0xE0 | ((c >> 12) & 0x0F));
    *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<unsigned char>(0xF0 | ((c >> 18) & 0x07));
    *out++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  }
  *cursor = reinterpret_cast<char*>(out);
}

uint32_t UTF8_PeekChar(const char* p) {
  auto* b = reinterpret_cast<const unsigned char*>(p);
  int n = UTF8_StepLength(b[0]);
  // Followers cut short by the terminator decode as zero bits.
  uint32_t f[3] = {0, 0, 0};
  for (int i = 1; i < n && b[i - 1] != 0; ++i) {
    if (b[i] == 0) break;
    f[i - 1] = b[i] & 0x3Fu;
  }
  switch (n) {
    case 1:
      return b[0];
    case 2:
      return (b[0] & 0x1Fu) << 6 | f[0];
    case 3:
      // For the bytes E2 82 AC the parts are 2, 2 and 0x2C, which join to 0x20AC.
      return (b[0] & 0x0Fu) << 12 | f[0] << 6 | f[1];
    default:
      return (b[0] & 0x07u) << 18 | f[0] << 12 | f[1] << 6 | f[2];
  }
}

uint32_t UTF8_GetChar(const char** cursor) {
  uint32_t c = UTF8_PeekChar(*cursor);
  *cursor = UTF8_Next(*cursor);
  return c;
}

size_t UTF8_LengthN(const char* text, size_t bytes) {
  auto* b = reinterpret_cast<const unsigned char*>(text);
  size_t count = 0;
  size_t i = 0;
  // Eight bytes at a time: a byte is a continuation byte when its top bits are 10.
  for (; i + 8 <= bytes; i += 8) {
    uint64_t w;
    std::memcpy(&w, b + i, 8);
    // Shifting left by one puts each byte's bit 6 under its bit 7, so bit 7 is kept only where the
    // byte starts with 10: of C3 A9, only A9 is marked. Bits that cross into the next byte land in
    // its bit 0 and are masked off.
    uint64_t continuation = (w & ~(w << 1)) & 0x8080808080808080ull;
    // One bit per byte, summed into the top byte by the multiply: the baseline target has no
    // population-count instruction, and the library call it would make costs more.
    count += 8 - static_cast<size_t>(((continuation >> 7) * 0x0101010101010101ull) >> 56);
  }
  for (; i < bytes; ++i) count += UTF8_IsContinuation(b[i]) ? 0 : 1;
  return count;
}

size_t UTF8_Length(const char* text) { return UTF8_LengthN(text, std::strlen(text)); }

int UTF8_CompareN(const char* a, const char* b, int n) {
  // A count of 0 or less still compares the first character.
  int rounds = n > 1 ? n : 1;
  for (int i = 0; i < rounds; ++i) {
    uint32_t ca = UTF8_GetChar(&a);
    uint32_t cb = UTF8_GetChar(&b);
    if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
    if (ca == 0) return 0;
  }
  return 0;
}

int UTF8_CompareNoCase(const char* a, const char* b) {
  CUserLocaleScope locale;
  for (;;) {
    uint32_t ca = UTF8_GetChar(&a);
    uint32_t cb = UTF8_GetChar(&b);
    // Folding decides only whether the loop goes on; the value returned is the difference of the
    // unfolded code points, 98 - 65 = 33 for b against A.
    if (locale.ToLower(ca) != locale.ToLower(cb) || ca == 0) return static_cast<int>(ca) - static_cast<int>(cb);
  }
}

const char* UTF8_FindLastOf(const char* text, char c1, char c2) {
  const char* p = text + std::strlen(text);
  for (;;) {
    // The scan starts on the terminator, which must not count as a hit when c1 or c2 is 0. Only
    // the first byte of a character is compared, so c1 and c2 should be ASCII.
    if (*p != '\0' && (*p == c1 || *p == c2)) return p;
    if (p == text) return nullptr;
    p = UTF8_Prev(text, p);
  }
}

char* Common_WideToNarrow(const uint16_t* text) {
  size_t n = 0;
  while (text[n]) ++n;
  char* out = static_cast<char*>(MemAlloc(n + 1, "Files/Base/Common", __LINE__, false));
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(text[i] & 0xFF);
  out[n] = '\0';
  return out;
}

char* String_Replace(const char* text, const char* needle, const char* replacement, bool all) {
  size_t n = std::strlen(needle);
  // An empty needle would match everywhere without moving p, so the text is copied as it is.
  if (n == 0) return MemStrDup(text);
  size_t replacementLength = std::strlen(replacement);
  CTextBuilder out(256);
  const char* copied = text;
  const char* p = text;
  while (*p != '\0') {
    if (std::strncmp(p, needle, n) == 0) {
      out.Append(copied, static_cast<size_t>(p - copied));
      out.Append(replacement, replacementLength);
      p += n;
      copied = p;
      if (!all) break;
    } else {
      p = UTF8_Next(p);
    }
    while (*p != '\0' && *p != needle[0]) p = UTF8_Next(p);
  }
  out.Append(copied);
  return out.Release();
}

namespace {

char* MapCase(const char* text, bool toUpper) {
  CUserLocaleScope locale;
  CTextBuilder out(std::strlen(text) + 1);
  const char* p = text;
  while (*p != '\0') {
    const char* start = p;
    uint32_t c = UTF8_GetChar(&p);
    uint32_t mapped = toUpper ? locale.ToUpper(c) : locale.ToLower(c);
    if (mapped == c)
      out.Append(start, static_cast<size_t>(p - start));  // unchanged bytes, also for odd sequences
    else
      out.PutChar(mapped);
  }
  return out.Release();
}

// The built-in UTF-8 locale of the C library, kept for the process.
locale_t FallbackCaseLocale() {
  // The locale is asked for once. The result can be null, and it is shared between threads, so no
  // cache may free it.
  static locale_t fallback = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return fallback;
}

}  // namespace

char* String_ToLower(const char* text) { return MapCase(text, false); }
char* String_ToUpper(const char* text) { return MapCase(text, true); }

namespace {

// The variables that decide the user's default locale.
std::string LocaleEnvironmentKey() {
  static const char* const kNames[] = {"LC_ALL",     "LC_CTYPE",    "LC_TIME",     "LC_COLLATE",
                                       "LC_NUMERIC", "LC_MONETARY", "LC_MESSAGES", "LANG"};
  std::string key;
  for (const char* name : kNames) {
    const char* value = std::getenv(name);
    key += value ? value : "";
    // The newline keeps each value in its own place: C in LC_ALL and C in LC_CTYPE give different
    // keys.
    key += '\n';
  }
  return key;
}

// The user's default locale, made once per thread and again only when the environment
// that names it changes.
struct UserLocaleCache {
  std::string key;
  locale_t locale = static_cast<locale_t>(nullptr);
  locale_t caseLocale = static_cast<locale_t>(nullptr);
  ~UserLocaleCache() {
    // The case locale is not freed here, because it is either the same handle as locale or the
    // shared fallback.
    if (locale) freelocale(locale);
  }
};

const UserLocaleCache& UserLocale() {
  thread_local UserLocaleCache cache;
  std::string key = LocaleEnvironmentKey();
  if (cache.locale && cache.key == key) return cache;
  if (cache.locale) freelocale(cache.locale);
  // The empty name picks the locale from the environment and fails if that locale is not
  // installed, hence the plain C one next.
  locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  if (!user) user = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  cache.locale = user;
  cache.key = key;
  // The locale itself serves for case mapping if it turns 0xC0, a capital A with grave, into 0xE0,
  // its small form.
  cache.caseLocale = user;
  // A locale without case tables beyond ASCII ("C", "POSIX") maps by the UTF-8 one.
  if (!user || towlower_l(0xC0, user) != 0xE0) {
    if (locale_t fallback = FallbackCaseLocale()) cache.caseLocale = fallback;
  }
  return cache;
}

}  // namespace

CUserLocaleScope::CUserLocaleScope() {
  const UserLocaleCache& user = UserLocale();
  m_locale = user.locale;
  m_caseLocale = user.caseLocale;
  // uselocale changes only the calling thread and returns the handle in force before, which the
  // destructor puts back. Nested scopes must therefore end in reverse order.
  if (m_locale) m_previous = uselocale(static_cast<locale_t>(m_locale));
}

CUserLocaleScope::~CUserLocaleScope() {
  if (m_locale) uselocale(static_cast<locale_t>(m_previous));
}

// Only code points of 16 bits are mapped, and only to code points of 16 bits.
uint32_t CUserLocaleScope::ToLower(uint32_t c) const {
  auto loc = static_cast<locale_t>(m_caseLocale);
  // The class test comes first, so a character the locale does not call upper case is returned
  // unchanged. 0x10400 is also returned as it is, being above 0xFFFF.
  if (c > 0xFFFF || !loc || !iswupper_l(static_cast<wint_t>(c), loc)) return c;
  auto mapped = static_cast<uint32_t>(towlower_l(static_cast<wint_t>(c), loc));
  return mapped <= 0xFFFF ? mapped : c;
}

uint32_t CUserLocaleScope::ToUpper(uint32_t c) const {
  auto loc = static_cast<locale_t>(m_caseLocale);
  if (c > 0xFFFF || !loc || !iswlower_l(static_cast<wint_t>(c), loc)) return c;
  auto mapped = static_cast<uint32_t>(towupper_l(static_cast<wint_t>(c), loc));
  return mapped <= 0xFFFF ? mapped : c;
}

bool Unicode_IsWhiteSpaceChar(uint32_t c) {
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return true;
  if (c < 0x85) return false;
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x180E:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x2060:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      // This range takes in the zero-width characters 0x200B to 0x200D, which like 0x2060 and
      // 0xFEFF lack Unicode's White_Space property but count as white here.
      return c >= 0x2000 && c <= 0x200D;
  }
}

bool Unicode_IsWhiteSpace(const char* p) { return Unicode_IsWhiteSpaceChar(UTF8_PeekChar(p)); }
