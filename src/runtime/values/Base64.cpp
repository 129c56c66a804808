/*
 * Turns bytes into Base64 text and back, in buffers the caller owns. Both directions pass 24 bits
 * at a time through one integer, as three bytes or four 6-bit characters, and handle a last
 * incomplete group apart. Encoding checks the full output size before writing, whereas decoding
 * writes what fits and drops the rest. Decoding and the size query share one scan for the end of
 * the data.
 */
#include "runtime/values/Base64.h"

#include <cstdint>

#include "runtime/RuntimeHooks.h"

namespace {
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of a Base64 character, or -1 for anything outside the alphabet (including "=").
int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Counts the leading characters inside the alphabet. The terminating 0 has no value there, so it
// ends the scan just as "=", a space or a line break does; null text counts as empty.
size_t Base64DataLength(const char* text) {
  size_t n = 0;
  if (text)
    while (Base64Value(static_cast<unsigned char>(text[n])) >= 0) ++n;
  return n;
}

int ClampToInt(size_t v) { return v > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(v); }
}  // namespace

bool Base64_Encode(const void* data, size_t length, char* out, int outSize) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (!bytes) length = 0;
  const size_t groups = length / 3 + (length % 3 ? 1 : 0);
  // Dividing the room instead of multiplying the groups avoids overflow. Four bytes make 2 groups
  // and need 9 places: size 9 gives 8 / 4 = 2 and fits, size 8 gives 7 / 4 = 1 and fails.
  const bool fits = out && outSize > 0 && groups <= (static_cast<size_t>(outSize) - 1) / 4;
  if (!fits) {
    if (out && outSize > 0) out[0] = '\0';
    const size_t encoded = groups > (SIZE_MAX - 1) / 4 ? SIZE_MAX : groups * 4 + 1;
    Runtime_ReportError(
        "base64_encode:: error too small a buffer passed in to base64_encode, encoded size %d, buffer size %d\n",
        ClampToInt(encoded), outSize);
    return false;
  }
  char* o = out;
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t v = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    *o++ = kBase64Alphabet[(v >> 18) & 63];
    *o++ = kBase64Alphabet[(v >> 12) & 63];
    *o++ = kBase64Alphabet[(v >> 6) & 63];
    *o++ = kBase64Alphabet[v & 63];
  }
  if (const size_t rest = length - i) {
    const uint32_t v = uint32_t{bytes[i]} << 16 | (rest > 1 ? uint32_t{bytes[i + 1]} << 8 : 0);
    *o++ = kBase64Alphabet[(v >> 18) & 63];
    *o++ = kBase64Alphabet[(v >> 12) & 63];
    *o++ = rest > 1 ? kBase64Alphabet[(v >> 6) & 63] : '=';
    *o++ = '=';
  }
  *o = '\0';
  return true;
}

int Base64_Decode(const char* text, void* out, int outSize, bool terminate) {
  auto* o = static_cast<uint8_t*>(out);
  if (!o || outSize <= 0) return 0;
  const size_t capacity = static_cast<size_t>(outSize) - (terminate ? 1 : 0);
  size_t written = 0;
  auto put = [&](uint32_t byte) {
    if (written < capacity) o[written++] = static_cast<uint8_t>(byte);
  };
  const size_t n = Base64DataLength(text);
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  for (; i + 4 <= n && written < capacity; i += 4) {
    const uint32_t v = uint32_t(Base64Value(t[i])) << 18 | uint32_t(Base64Value(t[i + 1])) << 12 |
                       uint32_t(Base64Value(t[i + 2])) << 6 | uint32_t(Base64Value(t[i + 3]));
    put(v >> 16);
    put((v >> 8) & 0xFF);
    put(v & 0xFF);
  }
  // A last incomplete group gives the whole bytes its characters hold; one character holds none.
  const size_t rest = n - i;
  // The first test tells running out of characters from a full buffer, which may leave whole
  // groups unread. "QUI" holds 16, 20 and 8, which give the bytes 65 and 66.
  if (i + 4 > n && rest >= 2) {
    uint32_t v = uint32_t(Base64Value(t[i])) << 18 | uint32_t(Base64Value(t[i + 1])) << 12;
    if (rest == 3) v |= uint32_t(Base64Value(t[i + 2])) << 6;
    put(v >> 16);
    if (rest == 3) put((v >> 8) & 0xFF);
  }
  if (terminate) o[written] = 0;
  return ClampToInt(written);
}

int Base64_DecodedSize(const char* text) {
  const size_t n = Base64DataLength(text);
  // Leaves out the terminator: 7 characters give 3 + 2 = 5 bytes.
  return ClampToInt(n / 4 * 3 + (n % 4 == 3 ? 2 : n % 4 == 2 ? 1 : 0));
}

