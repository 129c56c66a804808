#include "runner/PlatformSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "runtime/MemoryManager.h"
#include "script/RuntimeError.h"

namespace {
char* CopyText(const char* text, size_t length) {
  char* copy = static_cast<char*>(KF_ALLOC_PLAIN(length + 1));
  if (!copy) return nullptr;
  if (length) std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

char* ReadExecutablePath() {
  // readlink does not say how long the link is: grow until it fits.
  for (size_t size = 256; size <= (size_t{1} << 20); size *= 2) {
    char* buffer = static_cast<char*>(KF_ALLOC_PLAIN(size));
    if (!buffer) break;
    const ssize_t n = readlink("/proc/self/exe", buffer, size);
    if (n < 0) {
      MemFree(buffer);
      break;
    }
    if (static_cast<size_t>(n) < size) {
      buffer[n] = '\0';
      return buffer;
    }
    MemFree(buffer);
  }
  return CopyText("", 0);
}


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

size_t Base64DataLength(const char* text) {
  size_t n = 0;
  if (text)
    while (Base64Value(static_cast<unsigned char>(text[n])) >= 0) ++n;
  return n;
}

int ClampToInt(size_t v) { return v > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(v); }
}  // namespace

char* Env_GetUtf8(const char* name) {
  if (!name || !*name) return nullptr;
  const char* value = std::getenv(name);
  if (!value) return nullptr;
  return CopyText(value, std::strlen(value));
}

const char* Runner_GetExecutablePath() {
  static const char* const path = ReadExecutablePath();
  return path ? path : "";
}

char* Path_GetDirectory(const char* path, bool withSeparator) {
  if (!path) return CopyText("", 0);
  const char* last = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') last = p;
  if (!last) return CopyText("", 0);
  const size_t length = static_cast<size_t>(last - path) + (withSeparator ? 1 : 0);
  return CopyText(path, length);
}

uint32_t NextPowerOfTwo(uint32_t a) {
  uint32_t v = a - 1;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return v + 1;
}

bool Base64_Encode(const void* data, size_t length, char* out, int outSize) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (!bytes) length = 0;
  const size_t groups = length / 3 + (length % 3 ? 1 : 0);
  const bool fits = out && outSize > 0 && groups <= (static_cast<size_t>(outSize) - 1) / 4;
  if (!fits) {
    if (out && outSize > 0) out[0] = '\0';
    const size_t encoded = groups > (SIZE_MAX - 1) / 4 ? SIZE_MAX : groups * 4 + 1;
    ReportRuntimeError(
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
  return ClampToInt(n / 4 * 3 + (n % 4 == 3 ? 2 : n % 4 == 2 ? 1 : 0));
}

bool ReturnFalse() { return false; }
