#include "library/buffer/BufferFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/memory/MemoryManager.h"
#include "script/Console.h"

namespace {

constexpr size_t kPathCapacity = 4096;  // the system's own path limit

BufferFilePathHook g_savePath = nullptr;
BufferFilePathHook g_bundlePath = nullptr;
void (*g_allowSave)(const char*) = nullptr;
std::vector<std::string> g_allowedSaveFolders;  // newest first

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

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
  for (size_t i = 1; i < n; ++i) {
    if (!IsSeparator(path[i])) continue;
    std::memcpy(part, path, i);
    part[i] = 0;
    if (::mkdir(part, 0755) != 0 && errno != EEXIST) return;
  }
}

}  // namespace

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
  if (n + 1 > capacity) return false;
  std::memcpy(out, name, n + 1);
  return true;
}

void BufferFile_AllowSaveDirectory(const char* folder) {
  if (!folder || !folder[0]) return;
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

FILE* BufferFile_OpenRegular(const char* fullPath) {
  if (!fullPath || !fullPath[0]) return nullptr;
  // Opened without waiting: a FIFO with no writer would hold the open for good.
  const int fd = ::open(fullPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  const bool stated = ::fstat(fd, &info) == 0;
  if (!stated || !S_ISREG(info.st_mode)) {
    if (stated && !S_ISDIR(info.st_mode))
      DiagnosticConsole_Printf("WARN Could not read file '%s': it is not a regular file\n", fullPath);
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = ::fdopen(fd, "rb");
  if (!f) ::close(fd);
  return f;
}

uint8_t* BufferFile_ReadWhole(const char* fullPath, int32_t* size) {
  FILE* f = BufferFile_OpenRegular(fullPath);
  if (!f) return nullptr;
  uint8_t* data = nullptr;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long length = std::ftell(f);
    if (length >= 0 && length < 0x7FFFFFFF && std::fseek(f, 0, SEEK_SET) == 0) {
      data = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(length) + 1, __FILE__, __LINE__, false));
      const size_t got = std::fread(data, 1, static_cast<size_t>(length), f);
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

namespace {

BufferFileFault g_fault = {BufferFileStep::None, 0};
constexpr int kNotRegular = -1;

// The test seam: the step named fails as the system would, with the given reason.
bool Faulted(BufferFileStep step, int* reason) {
  if (g_fault.step != step) return false;
  *reason = g_fault.error;
  return true;
}

// A missing folder on the way is reported for what stopped its making: the nearest folder that
// exists but takes no new entry says "Permission denied", not "No such file or directory".
int MissingFolderReason(const std::string& path) {
  std::string dir = path;
  while (true) {
    const size_t cut = dir.find_last_of('/');
    if (cut == std::string::npos || cut == 0) return ENOENT;
    dir.resize(cut);
    struct stat info;
    if (::stat(dir.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return ENOTDIR;
      return ::access(dir.c_str(), W_OK | X_OK) == 0 ? ENOENT : EACCES;
    }
  }
}

bool WriteAll(int fd, const uint8_t* data, size_t length, int* reason) {
  while (length > 0) {
    if (Faulted(BufferFileStep::Write, reason)) return false;
    if (g_fault.step == BufferFileStep::Interrupt) {  // dies half-way, as a killed process would
      const ssize_t half = ::write(fd, data, length / 2);
      (void)half;
      std::raise(SIGKILL);
    }
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      *reason = errno;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// A temporary file a killed writer left beside `target` (its process is gone) is removed by the
// next good write of the same file.
void RemoveLeftovers(const std::string& folder, const std::string& name) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  const std::string start = name + ".kf-";
  while (const dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    if (entry.size() <= start.size() + 4 || entry.compare(0, start.size(), start) != 0 ||
        entry.compare(entry.size() - 4, 4, ".tmp") != 0)
      continue;
    const long pid = std::strtol(entry.c_str() + start.size(), nullptr, 10);
    if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

// Writes the bytes to a new file beside `target`, flushed to the disk, and renames it over the
// target, so that the old file stays whole until the new one is complete.
int ReplaceWhole(const std::string& target, const void* data, size_t length) {
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return EISDIR;
  if (exists && !S_ISREG(old.st_mode)) return kNotRegular;  // a FIFO or device is never written
  // The rename would replace a file the user made read-only: refused as writing into it would be.
  // So is one that cannot be read (a mode without read, another owner's): writing it would lose
  // what the game could not read.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), R_OK | W_OK, AT_EACCESS) != 0) return errno;
  static std::atomic<unsigned> serial{0};  // asynchronous saves write from worker threads
  std::string temp;
  int fd = -1;
  int reason = 0;
  for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    temp = target + ".kf-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".tmp";
    if (Faulted(BufferFileStep::Open, &reason)) return reason;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? (old.st_mode & 07777) : 0666);
    reason = errno;
    if (fd < 0 && reason != EEXIST) return reason == ENOENT ? MissingFolderReason(target) : reason;
  }
  if (fd < 0) return reason;
  reason = 0;
  bool ok = WriteAll(fd, static_cast<const uint8_t*>(data), data ? length : 0, &reason);
  if (ok && (Faulted(BufferFileStep::Flush, &reason) || ::fsync(fd) != 0)) {
    if (!reason) reason = errno;
    ok = false;
  }
  if (Faulted(BufferFileStep::Close, &reason) && ok) ok = false;
  if (::close(fd) != 0 && ok) {
    reason = errno;
    ok = false;
  }
  if (ok && (Faulted(BufferFileStep::Rename, &reason) || ::rename(temp.c_str(), target.c_str()) != 0)) {
    if (!reason) reason = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return reason ? reason : EIO;
  }
  const size_t cut = target.find_last_of('/');  // the rename itself reaches the disk
  const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : target.substr(0, cut);
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  RemoveLeftovers(folder, cut == std::string::npos ? target : target.substr(cut + 1));
  return 0;
}

}  // namespace

void BufferFile_SetFault(BufferFileFault fault) { g_fault = fault; }

bool BufferFile_WriteWhole(const char* path, const void* data, int32_t length) {
  if (!path || !path[0]) return false;
  std::string target = path;
  char real[PATH_MAX];
  struct stat link;
  // A link is followed: the file it names is replaced and the link itself stays.
  if (::lstat(path, &link) == 0 && S_ISLNK(link.st_mode) && ::realpath(path, real)) target = real;
  const int reason = ReplaceWhole(target, data, length > 0 ? static_cast<size_t>(length) : 0);
  if (reason == kNotRegular)
    DiagnosticConsole_Printf("WARN Could not write file '%s': it is not a regular file\n", path);
  else if (reason)
    DiagnosticConsole_Printf("WARN Could not write file '%s': %s\n", path, std::strerror(reason));
  return reason == 0;
}
