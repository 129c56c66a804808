/*
 * Emulates stdio-style files on a block of memory that holds the whole content. File_Open loads
 * the content, reads and writes then work on the block at one shared position, and File_Close
 * stores a writable handle through LoadSave_WriteSaveFile. Nothing written is stored before that
 * close, so a handle that is never closed loses its changes. The string views returned by the line
 * readers point into the block and stay valid only until a write moves it or the handle is closed.
 */
#include "library/file/FileHandle.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "library/file/LoadSave.h"
#include "runtime/memory/MemoryManager.h"

namespace {

// Takes ownership of data, which File_Close frees. The position, name and flags are not set here,
// so they count on the allocation being zeroed.
FileHandle* NewHandle(uint8_t* data, int64_t size) {
  FileHandle* h = static_cast<FileHandle*>(MemAlloc(sizeof(FileHandle), __FILE__, __LINE__, true));
  h->data = data;
  h->capacity = size;
  h->used = size;
  return h;
}

// Grows by doubling: from a capacity of 100, an end of 250 gives 400. The limit keeps the size
// within the int32_t that File_Close passes on.
bool Reserve(FileHandle* h, int64_t end) {
  if (end <= h->capacity) return true;
  if (end > 0x7fffffffLL) return false;
  int64_t cap = h->capacity < 64 ? 64 : h->capacity;
  while (cap < end) cap *= 2;
  h->data = static_cast<uint8_t*>(KF_REALLOC(h->data, static_cast<size_t>(cap)));
  // A failed read can leave the position past the end, and a later write there skips bytes.
  // Clearing the new tail makes those bytes zero.
  std::memset(h->data + h->capacity, 0, static_cast<size_t>(cap - h->capacity));
  h->capacity = cap;
  return true;
}

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

FileHandle* File_Open(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  const bool t = std::strchr(mode, 't'), r = std::strchr(mode, 'r'), w = std::strchr(mode, 'w'),
             a = std::strchr(mode, 'a'), plus = std::strchr(mode, '+');
  FileHandle* h = nullptr;
  // A missing file fails for plain "r", but "a" and "r+" go on to a new empty handle below. The
  // bundle is tried before the save area.
  if (r || a) {
    int32_t size = 0;
    uint8_t* block = LoadSave_ReadBundleFile(path, &size);
    if (!block) block = LoadSave_ReadSaveFile(path, &size);
    if (block) {
      uint8_t* copy = static_cast<uint8_t*>(KF_ALLOC_PLAIN(static_cast<size_t>(size) + 1));
      std::memcpy(copy, block, static_cast<size_t>(size));
      MemFree(block);
      h = NewHandle(copy, size);
      // Only the position skips the UTF-8 mark; its bytes stay in the block and are written back
      // on close.
      if (t && size > 2 && copy[0] == 0xEF && copy[1] == 0xBB && copy[2] == 0xBF) h->position = 3;
    }
  }
  if (w || a || plus) {
    if (h && a) h->position = h->used;
    if (!h || !(r || a)) {
      if (h) File_Close(h);
      h = NewHandle(nullptr, 0);
    }
    h->name = MemStrDup(path);
    h->write = true;
  }
  if (!h) return nullptr;
  h->text = t;
  return h;
}

bool File_Close(FileHandle* h) {
  if (!h) return false;
  bool ok = true;
  // A writable handle is stored even if nothing was written, so opening with "w" and closing
  // leaves an empty file.
  if (h->write && h->name) ok = LoadSave_WriteSaveFile(h->name, h->data, static_cast<int32_t>(h->used));
  if (h->name) MemFree(h->name);
  if (h->data) MemFree(h->data);
  MemFree(h);
  return ok;
}

FileHandle* File_OpenFromText(const char* text) {
  const size_t n = text ? std::strlen(text) : 0;
  uint8_t* copy = static_cast<uint8_t*>(KF_ALLOC_PLAIN(n + 1));
  if (n) std::memcpy(copy, text, n);
  copy[n] = 0;
  FileHandle* h = NewHandle(copy, static_cast<int64_t>(n));
  h->text = true;
  return h;
}

int File_GetChar(FileHandle* h) {
  if (!h) return -1;
  if (h->position >= h->used || h->position < 0) {
    // The position moves past the end even on failure, so stepping back by one afterwards returns
    // to the end, not to the last byte.
    ++h->position;
    return -1;
  }
  return h->data[h->position++];
}

// Stops before the break without consuming it, so a second call returns an empty view at the same
// place. In "ab\r\ncd" the first call gives "ab"; File_ReadThroughLine then takes "\r\n", and the
// next call gives "cd".
std::string_view File_ReadToLineBreak(FileHandle* h) {
  if (!h) return {};
  const int64_t from = h->position;
  if (from < 0 || from >= h->used) {
    ++h->position;
    return {};
  }
  const char* begin = reinterpret_cast<const char*>(h->data + from);
  const size_t left = static_cast<size_t>(h->used - from);
  size_t n = 0;
  while (n < left && begin[n] != '\r' && begin[n] != '\n') ++n;
  h->position = from + static_cast<int64_t>(n) + (n == left ? 1 : 0);
  return {begin, n};
}

std::string_view File_ReadThroughLine(FileHandle* h) {
  if (!h || h->position < 0 || h->position >= h->used) return {};
  const char* begin = reinterpret_cast<const char*>(h->data + h->position);
  const size_t left = static_cast<size_t>(h->used - h->position);
  const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', left));
  const size_t n = lf ? static_cast<size_t>(lf - begin) + 1 : left;
  h->position += static_cast<int64_t>(n);
  return {begin, n};
}

// Returns bytes, not items: 3 items of 4 bytes with 10 bytes left return 10.
size_t File_Read(void* data, size_t size, size_t count, FileHandle* h) {
  if (!h || !data || size == 0 || h->position >= h->used || h->position < 0) return 0;
  const size_t avail = static_cast<size_t>(h->used - h->position);
  const size_t want = size * count > avail ? avail : size * count;
  std::memcpy(data, h->data + h->position, want);
  h->position += static_cast<int64_t>(want);
  return want;
}

// Writes everything or nothing and returns bytes. It does not look at h->write, so changes to a
// read-only handle stay in memory and are dropped on close.
size_t File_Write(const void* data, size_t size, size_t count, FileHandle* h) {
  if (!h || !data || size == 0 || count == 0 || h->position < 0) return 0;
  const size_t n = size * count;
  if (!Reserve(h, h->position + static_cast<int64_t>(n))) return 0;
  std::memcpy(h->data + h->position, data, n);
  h->position += static_cast<int64_t>(n);
  if (h->position > h->used) h->used = h->position;
  return n;
}

int File_ReadReal(FileHandle* h, double* out) {
  if (out) *out = 0;
  if (!h) return 0;
  if (h->position < 0) h->position = 0;
  while (h->position < h->used && IsSpace(h->data[h->position])) ++h->position;
  if (h->position >= h->used) return 0;
  // Parse a bounded copy so that strtod never reads past the data: the bytes up to the next
  // white space or NUL, where strtod stops anyway (the rest of the file copied per number made
  // a whole read quadratic).
  int64_t end_of_token = h->position;
  while (end_of_token < h->used && h->data[end_of_token] != 0 && !IsSpace(h->data[end_of_token])) ++end_of_token;
  const std::string token(reinterpret_cast<const char*>(h->data + h->position),
                          static_cast<size_t>(end_of_token - h->position));
  char* end = nullptr;
  const double d = std::strtod(token.c_str(), &end);
  const int used = static_cast<int>(end - token.c_str());
  // A return of 0 tells a missing number from a real 0. The position then rests on the offending
  // text, past any white space. For "12abc" the result is 2 and the position stops at 'a'.
  if (used <= 0) return 0;
  if (out) *out = d;
  h->position += used;
  return used;
}

int64_t File_WriteText(FileHandle* h, const char* text) {
  if (!h || !text) return 0;
  std::string s;
  bool lone = false;
  for (const char* p = text; *p; ++p) {
    // Only a '\n' without a '\r' before it gains one: "a\nb" is written as 4 bytes, while "a\r\nb"
    // stays as it is.
    if (*p == '\n' && (p == text || p[-1] != '\r')) {
      s += '\r';
      lone = true;
    }
    s += *p;
  }
  const std::string& out = lone ? s : std::string(text);
  return static_cast<int64_t>(File_Write(out.data(), 1, out.size(), h));
}

// From the end (whence 2) the offset is subtracted, unlike fseek: with 10 bytes, an offset of 4
// lands on 6. Results are clamped to 0 through used, and an unknown whence moves nothing.
int64_t File_Seek(FileHandle* h, int64_t offset, int whence) {
  if (!h) return 0;
  int64_t p = h->position;
  if (whence == 0) p = offset < 0 ? 0 : offset;
  else if (whence == 1) p = h->position + offset;
  else if (whence == 2) p = h->used - offset;
  else return h->position;
  if (p < 0) p = 0;
  if (p > h->used) p = h->used;
  h->position = p;
  return p;
}

int64_t File_Tell(const FileHandle* h) { return h ? h->position : 0; }

// A null handle counts as being at the end, so read loops stop on it.
bool File_AtEnd(const FileHandle* h) { return !h || h->position >= h->used; }

bool File_AtLineEnd(const FileHandle* h) {
  // This test also guards the access below against a null handle and a position past the data.
  if (File_AtEnd(h)) return true;
  const uint8_t c = h->data[h->position];
  return c == '\r' || c == '\n';
}
