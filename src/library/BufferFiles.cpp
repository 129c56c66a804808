/*
 * Turns names into paths and moves whole files between disk and memory. The save and bundle calls
 * resolve the name first, through the installed hook or else through the built-in check, and go to
 * the disk only when a path came back. The hooks and the list of allowed folders are shared by all
 * calls, so a change applies to every later one. Reading and writing by full path skip the name
 * check, so their callers must have resolved the path already.
 */
#include "library/BufferFiles.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/MemoryManager.h"
#include "script/Console.h"

namespace {

constexpr size_t kPathCapacity = 2048;

BufferFilePathHook g_savePath = nullptr;
BufferFilePathHook g_bundlePath = nullptr;
void (*g_allowSave)(const char*) = nullptr;
std::vector<std::string> g_allowedSaveFolders;  // newest first

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The file is opened as well as looked up, so one that cannot be read counts as missing.
bool FileExists(const char* path) {
  struct stat info;
  if (!path[0] || ::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;  // folders are not files
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Makes every folder on the way to the file.
void MakeParentFolders(const char* path) {
  char part[kPathCapacity];
  const size_t n = std::strlen(path);
  if (n >= sizeof part) return;
  // Starts at 1 so that a leading slash does not produce an empty folder name. For "saves/a/b.dat"
  // this makes "saves", then "saves/a"; the last part is the file and is left alone.
  for (size_t i = 1; i < n; ++i) {
    if (!IsSeparator(path[i])) continue;
    std::memcpy(part, path, i);
    part[i] = 0;
    // An existing folder is the normal case. After any other error the deeper folders cannot be
    // made either, and the open that follows reports the failure.
    if (::mkdir(part, 0755) != 0 && errno != EEXIST) return;
  }
}

}  // namespace

// Walks the parts of the name and counts the depth; the text itself is copied unchanged. "a/../b"
// goes 1, 0, 1 and passes, while "a/../../b" reaches -1, below the floor of 0, and is refused.
bool BufferFile_SafeRelativePath(char* out, size_t capacity, const char* name) {
  if (!out || capacity == 0) return false;
  out[0] = 0;
  if (!name || !name[0]) return false;
  const char* p = name;
  int depth = 0, floor = 0;
  if (IsSeparator(name[0]) || name[1] == ':') {  // absolute: only inside an allowed folder
    const std::string* folder = nullptr;
    for (const std::string& f : g_allowedSaveFolders)
      if (!folder && !f.empty() && strncasecmp(name, f.c_str(), f.size()) == 0) folder = &f;
    if (!folder) return false;
    p += folder->size();
    depth = floor = 1;  // ".." may not climb out of it
  }
  while (*p) {
    const char* start = p;
    while (*p && !IsSeparator(*p)) ++p;
    const size_t len = static_cast<size_t>(p - start);
    if (len == 2 && start[0] == '.' && start[1] == '.') {
      if (--depth < floor) return false;
    } else if (len > 0 && !(len == 1 && start[0] == '.')) {
      ++depth;
    }
    while (IsSeparator(*p)) ++p;
  }
  const size_t n = std::strlen(name);
  // A name that does not fit is refused, not cut, since a shortened name would point at another
  // file.
  if (n + 1 > capacity) return false;
  std::memcpy(out, name, n + 1);
  return true;
}

void BufferFile_AllowSaveDirectory(const char* folder) {
  if (!folder || !folder[0]) return;
  // An installed hook takes over completely; the list here serves only the built-in check.
  if (g_allowSave) {
    g_allowSave(folder);
    return;
  }
  g_allowedSaveFolders.insert(g_allowedSaveFolders.begin(), folder);
}

void BufferFile_SetHooks(const BufferFileHooks* hooks) {
  g_savePath = hooks ? hooks->savePath : nullptr;
  g_bundlePath = hooks ? hooks->bundlePath : nullptr;
  g_allowSave = hooks ? hooks->allowSaveDirectory : nullptr;
}

bool BufferFile_SavePath(char* out, size_t capacity, const char* name) {
  if (out && capacity) out[0] = 0;
  const bool ok = g_savePath ? g_savePath(out, capacity, name) : BufferFile_SafeRelativePath(out, capacity, name);
  // Cleared again because a hook may have written part of a path before it refused.
  if (!ok && out && capacity) out[0] = 0;
  return ok && out && out[0];
}

bool BufferFile_BundlePath(char* out, size_t capacity, const char* name) {
  if (out && capacity) out[0] = 0;
  const bool ok =
      g_bundlePath ? g_bundlePath(out, capacity, name) : BufferFile_SafeRelativePath(out, capacity, name);
  if (!ok && out && capacity) out[0] = 0;
  return ok && out && out[0];
}

bool BufferFile_ExistsInSave(const char* name) {
  char path[kPathCapacity];
  return BufferFile_SavePath(path, sizeof path, name) && FileExists(path);
}

bool BufferFile_ExistsInBundle(const char* name) {
  char path[kPathCapacity];
  return BufferFile_BundlePath(path, sizeof path, name) && FileExists(path);
}

uint8_t* BufferFile_ReadWhole(const char* fullPath, int32_t* size) {
  if (!fullPath || !fullPath[0]) return nullptr;
  FILE* f = std::fopen(fullPath, "rb");
  if (!f) return nullptr;
  uint8_t* data = nullptr;
  struct stat info;
  // Only regular files are measured, as a folder can open for reading without having a usable
  // length.
  if (::fstat(::fileno(f), &info) == 0 && S_ISREG(info.st_mode) && std::fseek(f, 0, SEEK_END) == 0) {
    const long length = std::ftell(f);
    // The limit keeps the length within int32_t, even with the extra zero byte added.
    if (length >= 0 && length < 0x7FFFFFFF && std::fseek(f, 0, SEEK_SET) == 0) {
      data = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(length) + 1, __FILE__, __LINE__, false));
      const size_t got = std::fread(data, 1, static_cast<size_t>(length), f);
      // The terminator follows the bytes actually read, which can be fewer than the measured
      // length.
      data[got] = 0;
      if (size) *size = static_cast<int32_t>(got);
    }
  }
  std::fclose(f);
  return data;
}

uint8_t* BufferFile_ReadSave(const char* name, int32_t* size) {
  char path[kPathCapacity];
  if (!BufferFile_SavePath(path, sizeof path, name)) return nullptr;
  return BufferFile_ReadWhole(path, size);
}

uint8_t* BufferFile_ReadBundle(const char* name, int32_t* size) {
  char path[kPathCapacity];
  if (!BufferFile_BundlePath(path, sizeof path, name)) return nullptr;
  return BufferFile_ReadWhole(path, size);
}

bool BufferFile_WriteSave(const char* name, const void* data, int32_t length) {
  char path[kPathCapacity];
  if (!BufferFile_SavePath(path, sizeof path, name)) return false;
  MakeParentFolders(path);
  return BufferFile_WriteWhole(path, data, length);
}

// With null data or a length of 0 the file is still created or emptied, and that counts as
// success.
bool BufferFile_WriteWhole(const char* path, const void* data, int32_t length) {
  errno = 0;
  FILE* f = std::fopen(path, "wb");
  bool ok = f != nullptr;
  int reason = errno;
  if (ok && data && length > 0 && std::fwrite(data, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length)) {
    ok = false;
    reason = errno;
  }
  // Buffered bytes may reach the disk only at the close, so its result counts as well. The check
  // of `ok` keeps the reason of an earlier failed write.
  if (f && std::fclose(f) != 0 && ok) {
    ok = false;
    reason = errno;
  }
  if (!ok) DiagnosticConsole_Printf("WARN Could not write file '%s': %s\n", path, std::strerror(reason ? reason : EIO));
  return ok;
}
