/*
 * Gives the runner small services over the operating system: environment values, the executable's
 * path, folder names and a power-of-two helper. Returned texts pass through CopyText, except the
 * executable's path, which is read once and then shared.
 */
#include "runner/PlatformSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "runtime/memory/MemoryManager.h"
#include "script/RuntimeError.h"

namespace {
// The length leaves out the terminator, which is added here; the result is null when the
// allocation fails.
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
    // readlink adds no terminator and cuts silently, so a full buffer may be a cut path: 256 bytes
    // read into 256 means another try with 512.
    if (static_cast<size_t>(n) < size) {
      buffer[n] = '\0';
      return buffer;
    }
    MemFree(buffer);
  }
  return CopyText("", 0);
}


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
  // For "/data.win" the separator is at offset 0, giving length 0 without it and 1 with it.
  const size_t length = static_cast<size_t>(last - path) + (withSeparator ? 1 : 0);
  return CopyText(path, length);
}

uint32_t NextPowerOfTwo(uint32_t a) {
  // Taking one off first lets a power of two map to itself. 5 becomes 4, the shifts fill it to 7,
  // and adding one gives 8; 0 wraps round and back to 0.
  uint32_t v = a - 1;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return v + 1;
}

bool ReturnFalse() { return false; }
