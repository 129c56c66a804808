/*
 * Wraps the POSIX file, folder, path and process calls for callers that may pass either separator.
 * Paths of folder and file calls go through Normalised, which gives a '/' copy, and failures come
 * back through the result. The two tree functions recurse path by path: creation settles the
 * parents first, deletion empties the children first. The one value kept between calls is g_temp,
 * filled by TempDirectory_Init or by the first TempDirectory_Get.
 */
#include "os/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

// A null path becomes an empty text; Path_MakeFull relies on this when it has no working folder
// text to pass.
std::string Normalised(const char* path) {
  std::string s(path ? path : "");
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// Empty means not looked up yet. TempDirectory_Init leaves a non-empty value, so the environment
// is read again only when it is called again.
std::string g_temp;

}  // namespace

void File_CreatePathDirectories(const char* path) {
  if (!path) return;
  const char* cut = std::strrchr(path, '\\');
  if (!cut) cut = std::strrchr(path, '/');
  if (!cut) return;
  // The separator is left out: "a/b/c.txt" gives "a/b". A file directly under the root gives an
  // empty text, and nothing is created.
  std::string dir(path, static_cast<size_t>(cut - path));
  if (!dir.empty()) Directory_CreateTree(dir.c_str());
}

// Makes a single level: a missing parent or an existing entry gives false. The process's umask can
// narrow the mode.
bool Directory_Create(const char* path) {
  return path && ::mkdir(Normalised(path).c_str(), 0755) == 0;
}

bool Directory_Exists(const char* path) {
  struct stat info;
  return path && path[0] && ::stat(Normalised(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Recurses towards the root until a parent exists, then creates folders on the way back. For
// "/data/b/c" with only "/data" present, the inner call makes "/data/b" and the outer one
// "/data/b/c".
bool Directory_CreateTree(const char* path) {
  if (!path) return false;
  std::string p = Normalised(path);
  if (!p.empty() && p.back() == '/') p.pop_back();
  if (p.size() <= 2 || Directory_Exists(p.c_str())) return true;
  const size_t cut = p.rfind('/');
  if (cut != std::string::npos && cut > 0) {
    const std::string parent = p.substr(0, cut);
    if (parent != p && !Directory_CreateTree(parent.c_str())) return false;
  }
  // The second test accepts a folder that someone else created between the check above and this
  // mkdir.
  return Directory_Create(p.c_str()) || Directory_Exists(p.c_str());
}

bool Directory_DeleteTree(const char* path) {
  if (!path || !path[0]) return false;
  // Trailing separators must go before lstat, which would follow a link to a folder if the path
  // ended in one.
  std::string p = Normalised(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct stat info;
  if (::lstat(p.c_str(), &info) != 0) return false;
  // A link to a folder is refused here, so the folder it points to stays untouched.
  if (!S_ISDIR(info.st_mode)) return false;
  DIR* dir = ::opendir(p.c_str());
  if (!dir) return false;
  bool ok = true;
  while (ok) {
    dirent* e = ::readdir(dir);
    if (!e) break;
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    const std::string child = p + "/" + e->d_name;
    struct stat ci;
    // Also lstat, so a link inside the tree is removed as an entry and its target is never
    // entered.
    if (::lstat(child.c_str(), &ci) != 0) {
      ok = false;
    } else if (S_ISDIR(ci.st_mode)) {
      ok = Directory_DeleteTree(child.c_str());
    } else {
      // A read-only file gets write permission back first, as the folder's owner expects.
      if (!(ci.st_mode & S_IWUSR)) ::chmod(child.c_str(), ci.st_mode | S_IWUSR);
      ok = ::unlink(child.c_str()) == 0;
    }
  }
  ::closedir(dir);
  return ok && ::rmdir(p.c_str()) == 0;
}

// Names are appended; what the vector already holds stays in it.
bool Directory_List(const char* path, std::vector<std::string>& names) {
  if (!path) return false;
  DIR* dir = ::opendir(Normalised(path).c_str());
  if (!dir) return false;
  while (dirent* e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.emplace_back(e->d_name);
  ::closedir(dir);
  return true;
}

bool File_IsPlainFile(const char* path) {
  struct stat info;
  return path && ::stat(Normalised(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int File_Rename(const char* oldPath, const char* newPath) {
  if (!oldPath || !newPath) return -1;
  return std::rename(Normalised(oldPath).c_str(), Normalised(newPath).c_str()) == 0 ? 0 : -1;
}

char* Directory_GetWorking() {
  std::vector<char> buf(4096);
  // A failure, such as a path that does not fit the buffer, gives a copy of "", which the caller
  // frees like any other result.
  if (!::getcwd(buf.data(), buf.size())) return strdup("");
  return strdup(buf.data());
}

void TempDirectory_Init() {
  const char* names[] = {"TMPDIR", "temp", "tmp"};
  g_temp = "/tmp";
  for (const char* n : names) {
    const char* v = std::getenv(n);
    // A relative one would name a different folder from each working folder.
    if (v && v[0] == '/' && std::strlen(v) <= 256) {
      g_temp = v;
      break;
    }
  }
}

char* TempDirectory_Get() {
  if (g_temp.empty()) TempDirectory_Init();
  return strdup(g_temp.c_str());
}

const char* Path_GetName(const char* path) {
  if (!path) return "";
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (IsSep(*p)) name = p + 1;
  return name;
}

// Searches the whole text, so folders should be cut off first, as Path_GetName does: "a.b/c" would
// give ".b/c".
const char* Path_GetExtension(const char* name) {
  if (!name) return "";
  const char* dot = std::strrchr(name, '.');
  return dot ? dot : "";
}

char* Path_GetDrive(const char* path) {
  if (path && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':') {
    char drive[3] = {path[0], ':', 0};
    return strdup(drive);
  }
  return strdup("");
}

// Joins, splits into steps and rebuilds. With base "/a/b", the path "..\c" becomes "/a/b/../c" and
// then "/a/c", which needs a capacity of 5. On failure `out` holds an empty text, provided it has
// room for one character.
bool Path_MakeFull(char* out, size_t capacity, const char* path, const char* base) {
  if (!out || capacity == 0) return false;
  out[0] = 0;
  if (!path) return false;
  std::string s = Normalised(path);
  if (s.empty() || s[0] != '/') {
    char* cwd = base ? nullptr : Directory_GetWorking();
    std::string b = Normalised(base ? base : cwd);
    std::free(cwd);
    s = b + "/" + s;
  }
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == '/') ++i;
    const size_t start = i;
    while (i < s.size() && s[i] != '/') ++i;
    const std::string part = s.substr(start, i - start);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." at the root has nothing to remove and is dropped, so "/../x" gives "/x".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string r;
  for (const std::string& p : parts) r += "/" + p;
  if (r.empty()) r = "/";
  if (r.size() + 1 > capacity) return false;
  std::memcpy(out, r.c_str(), r.size() + 1);
  return true;
}

int Process_Launch(const char* executable, const char* const* argv, const char* directory,
                   const char* const* environment) {
  if (!executable || !executable[0] || !argv) return -1;
  // The child's environment is built here, so this process's own is never changed while other
  // threads may read it.
  std::vector<const char*> env;
  for (char** e = environ; e && *e; ++e) {
    bool replaced = false;
    for (const char* const* o = environment; o && *o && !replaced; ++o) {
      const char* eq = std::strchr(*o, '=');
      // The '=' is part of the compared length, so "PATH=x" replaces "PATH=..." but leaves
      // "PATHEXT=..." alone. An entry without '=' replaces nothing and is not passed on below.
      const size_t n = eq ? static_cast<size_t>(eq - *o) + 1 : 0;
      replaced = n > 0 && std::strncmp(*e, *o, n) == 0;
    }
    if (!replaced) env.push_back(*e);
  }
  for (const char* const* o = environment; o && *o; ++o)
    if (std::strchr(*o, '=')) env.push_back(*o);
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
  if (directory && directory[0]) posix_spawn_file_actions_addchdir_np(&actions, directory);
#else
  (void)directory;
#endif
  pid_t pid = -1;
  // The executable is taken as a path; posix_spawn does not search PATH for it.
  const int rc = ::posix_spawn(&pid, executable, &actions, nullptr, const_cast<char* const*>(argv),
                               const_cast<char* const*>(env.data()));
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0) return static_cast<int>(pid);
  errno = rc;  // the spawn reports its failure through its result, not through errno
  return -1;
}
