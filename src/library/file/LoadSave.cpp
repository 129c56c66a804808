#include "library/file/LoadSave.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "library/buffer/BufferFiles.h"
#include "library/ds/CDS_Grid.h"
#include "os/FileSystem.h"
#include "runtime/JobManager.h"
#include "runtime/memory/MemoryManager.h"
#include "script/Console.h"

namespace {

constexpr size_t kPath = 4096;  // the system's own path limit

std::string g_gameDir;     // ends with '/'
std::string g_programDir;  // may be empty
std::string g_gameName;
bool g_roaming = false;
bool g_unrestricted = false;
bool g_prefixSet = false;
bool g_savesOff = false;  // no save area can be had: every save path is refused
std::string g_prefix;

struct AllowEntry {
  AllowEntry* next;
  char* path;
  bool directory;
};
AllowEntry* g_allow[2] = {nullptr, nullptr};

std::string Working() {
  char* cwd = Directory_GetWorking();
  std::string s(cwd);
  std::free(cwd);
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// `path` begins with the folder `dir` (no trailing separator needed) on a whole-step boundary.
// Returns the offset of the rest after the folder and its separator, or npos.
size_t UnderFolder(const std::string& path, std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir.empty()) return std::string::npos;
  if (dir == "/") return path.empty() || path[0] != '/' ? std::string::npos : 1;
  if (path.compare(0, dir.size(), dir) != 0) return std::string::npos;
  if (path.size() == dir.size()) return path.size();
  if (path[dir.size()] != '/') return std::string::npos;  // "/a/game" is not under "/a/gam"
  return dir.size() + 1;
}

bool Put(char* out, size_t capacity, const std::string& s) {
  if (s.size() + 1 > capacity) {
    out[0] = 0;
    return false;
  }
  std::memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

// Folders use '/', compared without regard to ASCII case.
bool AllowMatches(const AllowEntry* e, const std::string& path, bool directoriesOnly) {
  const size_t n = std::strlen(e->path);
  if (e->directory) {
    if (n == 0 || path.size() < n || strncasecmp(path.c_str(), e->path, n) != 0) return false;
    // A folder entry covers what lies inside it, not its sibling "<folder>more".
    return e->path[n - 1] == '/' || path.size() == n || path[n] == '/';
  }
  return !directoriesOnly && strcasecmp(path.c_str(), e->path) == 0;
}

bool FileExistsPlain(const std::string& p) {
  struct stat info;
  return ::stat(p.c_str(), &info) == 0;
}

// On a case-sensitive file system a bundle made elsewhere may spell names differently:
// walk the steps below the game folder and match each without regard to case.
bool CaseInsensitiveFind(std::string& path, size_t from) {
  std::string found = path.substr(0, from);
  size_t i = from;
  while (i < path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    const std::string step = path.substr(i, end - i);
    std::string dir = found.empty() ? "/" : found;
    if (FileExistsPlain(found + step)) {
      found += step;
    } else {
      DIR* d = ::opendir(dir.c_str());
      if (!d) return false;
      bool matched = false;
      while (dirent* e = ::readdir(d)) {
        if (strcasecmp(e->d_name, step.c_str()) == 0) {
          found += e->d_name;
          matched = true;
          break;
        }
      }
      ::closedir(d);
      if (!matched) return false;
    }
    if (end < path.size()) found += '/';
    i = end + 1;
  }
  path = found;
  return true;
}

char* CsvResolve(const char* name) {
  char path[kPath];
  if (LoadSave_SavePath(path, sizeof path, name) == 0 && path[0] && LoadSave_Exists(path)) return MemStrDup(path);
  if (LoadSave_BundlePath(path, sizeof path, name) == 0 && path[0] && LoadSave_Exists(path)) return MemStrDup(path);
  return nullptr;
}

bool HookSave(char* out, size_t capacity, const char* name) {
  return LoadSave_SavePath(out, capacity, name) == 0 && out[0];
}
bool HookBundle(char* out, size_t capacity, const char* name) {
  return LoadSave_BundlePath(out, capacity, name) == 0 && out[0];
}
void HookAllow(const char* folder) {
  if (folder && !LoadSave_IsAllowedDirectory(LOADSAVE_SAVE, folder)) LoadSave_AllowPath(LOADSAVE_SAVE, folder, true);
}

struct ReadJob {
  char* path;
  LoadSaveReadCallback callback;
  void* value;
};

void RunReadJob(void* argument) {
  ReadJob* job = static_cast<ReadJob*>(argument);
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadWholeFile(job->path, &size);
  job->callback(data, data ? size : 0, job->value);
  MemFree(job->path);
  MemFree(job);
}

// The user's entry in the password database (null when it has none), in `text`.
const passwd* OwnEntry(std::vector<char>& text, passwd& entry) {
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  text.assign(size > 0 ? static_cast<size_t>(size) : 16384, 0);
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, text.data(), text.size(), &found) != 0) return nullptr;
  return found;
}

// A folder the save area may lie in: it is a folder the user may write in, or the nearest folder
// above it that exists is, so that it can be made.
bool CanHold(const std::string& folder) {
  if (folder.size() + 2 >= kPath) return false;  // and its '/' and a name after it
  std::string p = folder;
  while (true) {
    struct stat info;
    if (::stat(p.c_str(), &info) == 0)
      return S_ISDIR(info.st_mode) && ::faccessat(AT_FDCWD, p.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    if (errno != ENOENT) return false;
    const size_t cut = p.find_last_of('/');
    if (cut == std::string::npos) return false;
    p.resize(cut == 0 ? 1 : cut);
  }
}

// The folder the game's own folder goes in, from the data home (`XDG_DATA_HOME`, or
// `XDG_CONFIG_HOME` for a roaming game), else HOME, else the password database's home: the first
// where the game's folder is one that can be read (the player's saves, even when they cannot be
// written), or else can be made and written. Empty when none can, with `why` saying what the
// first of them lacks. In full form, so that a path mapped into the save area maps to itself.
std::string DataHome(std::string& why) {
  const std::string sub = g_roaming ? "/.config" : "/.local/share";
  std::vector<std::string> candidates;
  if (const char* base = std::getenv(g_roaming ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME"); base && base[0] == '/')
    candidates.push_back(base);
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') candidates.push_back(home + sub);
  std::vector<char> text;
  passwd entry{};
  if (const passwd* me = OwnEntry(text, entry); me && me->pw_dir && me->pw_dir[0] == '/')
    candidates.push_back(me->pw_dir + sub);
  why = "no home is known";
  for (size_t i = 0; i < candidates.size(); ++i) {
    char full[kPath];
    const bool fits = Path_MakeFull(full, sizeof full, candidates[i].c_str(), nullptr);
    const std::string home = fits ? full : candidates[i], game = (home == "/" ? "" : home) + "/" + g_gameName;
    struct stat info;
    const bool exists = fits && ::stat(game.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode) && game.size() + 2 < kPath &&
        ::faccessat(AT_FDCWD, game.c_str(), R_OK | X_OK, AT_EACCESS) == 0)
      return home;
    if (fits && CanHold(game)) return home;
    if (i > 0) continue;
    if (!fits || game.size() + 2 >= kPath)
      why = "no home can hold them (the first is longer than the system takes: " + std::to_string(game.size()) +
            " characters)";
    else
      why = "no home can hold them ('" + game + "' " +
            (!exists ? "cannot be made" : S_ISDIR(info.st_mode) ? "cannot be read" : "is not a folder") + ")";
  }
  return "";
}

// With no usable home: `<temporary folder>/kilnforge-<uid>`, the user's alone. It is used only
// when it is a folder (not a link) the user owns, tightened to 0700 when it was looser; a folder
// of that name that is another user's is never used, nor is one made beside it. Empty, with
// `why` said, when there is none to use.
std::string UserTempFolder(std::string& why) {
  char* temp = TempDirectory_Get();
  char full[kPath];  // a full path, in full form
  const std::string base = temp && Path_MakeFull(full, sizeof full, temp, "/") ? full : "/tmp";
  std::free(temp);
  const std::string folder = (base == "/" ? "" : base) + "/kilnforge-" + std::to_string(::getuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "'" + folder + "' cannot be made: " + std::strerror(errno);
    return "";
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  const bool own = fd >= 0 && ::fstat(fd, &info) == 0 && info.st_uid == ::getuid();
  const bool tight = own && ((info.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
  if (fd >= 0) ::close(fd);
  if (!tight) {
    why = "'" + folder + "' is not a folder of this user's own";
    return "";
  }
  return folder;
}

// Saves kept under the name the temporary folder had before (`kilnforge-<user name>`, or
// `kilnforge-uid<uid>` for a user the database does not know) move into the new one, when it
// has none of this game's yet.
void MoveEarlierSaves(const std::string& folder) {
  std::vector<char> text;
  passwd entry{};
  const passwd* me = OwnEntry(text, entry);
  std::string user = "uid" + std::to_string(::getuid());
  if (me && me->pw_name && me->pw_name[0] && !std::strchr(me->pw_name, '/')) user = me->pw_name;
  const std::string earlier = folder.substr(0, folder.find_last_of('/')) + "/kilnforge-" + user;
  const std::string from = earlier + "/" + g_gameName, to = folder + "/" + g_gameName;
  struct stat info;
  for (const std::string& step : {earlier, from})
    if (::lstat(step.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return;
  if (::lstat(to.c_str(), &info) == 0) return;
  if (::rename(from.c_str(), to.c_str()) == 0)
    DiagnosticConsole_Printf("Saves moved from '%s' to '%s'\n", from.c_str(), to.c_str());
}

std::string Slashed(const char* folder) {
  std::string s(folder ? folder : "");
  for (char& c : s)
    if (c == '\\') c = '/';
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

}  // namespace

void LoadSave_SetGameDirectory(const char* folder) { g_gameDir = Slashed(folder); }

const char* GameFile_GetDirectory() {
  if (g_gameDir.empty()) g_gameDir = Slashed(Working().c_str());
  return g_gameDir.c_str();
}

void LoadSave_SetProgramDirectory(const char* folder) { g_programDir = Slashed(folder); }

void LoadSave_SetGame(const char* gameName, bool roaming, bool unrestricted) {
  g_gameName = gameName ? gameName : "";
  g_roaming = roaming;
  g_unrestricted = unrestricted;
  SavePrePend_Reset();
}

void SavePrePend_Reset() {
  g_prefixSet = false;
  g_savesOff = false;
  g_prefix.clear();
}

const char* SavePrePend_Init() {
  if (g_prefixSet) return g_prefix.c_str();
  const char* over = std::getenv("KILNFORGE_SAVE_DIR");
  std::string folder, why;
  if (over && over[0]) {
    char full[kPath];  // prefix tests compare full paths
    // Past the system's limit the folder is not cut short: saves go off, never to the working folder.
    if (Path_MakeFull(full, sizeof full, over, nullptr) && std::strlen(full) + 2 < kPath)
      folder = Slashed(full);
    else
      why = "the folder KILNFORGE_SAVE_DIR names is longer than the system takes (" +
            std::to_string(std::strlen(over)) + " characters)";
  } else if (!g_gameName.empty()) {
    std::string b = DataHome(why);
    if (b.empty()) {
      b = UserTempFolder(why);
      if (!b.empty()) MoveEarlierSaves(b);
    } else {
      why.clear();
    }
    if (!b.empty()) folder = Slashed(b.c_str()) + g_gameName + "/";
  }
  if (folder.empty() && why.empty()) return g_prefix.c_str();  // tried again once a game name is known
  g_prefixSet = true;
  g_savesOff = folder.empty();
  g_prefix = folder;
  // The area is looked for again once the game's name is known, and after a game change: the
  // reason for saves off, or for the temporary folder, is said only once.
  static std::string said;
  if (!why.empty() && said != why)
    DiagnosticConsole_Printf(g_savesOff ? "WARN Saves are off: %s\n" : "Saves go to the temporary folder: %s\n",
                             why.c_str());
  if (!g_savesOff) DiagnosticConsole_Printf("SavePrePend = %s\n", g_prefix.c_str());
  said = why;
  return g_prefix.c_str();
}

bool LoadSave_SavesOff() {
  SavePrePend_Init();
  return g_savesOff;
}

void LoadSave_AllowPath(int list, const char* path, bool isDirectory) {
  if ((list != 0 && list != 1) || !path || !path[0]) return;
  AllowEntry* e = static_cast<AllowEntry*>(KF_ALLOC_PLAIN(sizeof(AllowEntry)));
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  e->path = MemStrDup(p.c_str());
  e->directory = isDirectory;
  e->next = g_allow[list];
  g_allow[list] = e;
}

static bool AllowedIn(int list, const char* path, bool dirsOnly) {
  if ((list != 0 && list != 1) || !path) return false;
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  for (const AllowEntry* e = g_allow[list]; e; e = e->next)
    if (AllowMatches(e, p, dirsOnly)) return true;
  return false;
}

bool LoadSave_IsAllowedDirectory(int list, const char* path) { return AllowedIn(list, path, true); }
bool LoadSave_IsAllowedPath(int list, const char* path) { return AllowedIn(list, path, false); }

void LoadSave_ClearAllowLists() {
  for (AllowEntry*& head : g_allow) {
    while (head) {
      AllowEntry* next = head->next;
      MemFree(head->path);
      MemFree(head);
      head = next;
    }
  }
}

int LoadSave_BundlePath(char* out, size_t capacity, const char* name) {
  if (!out || capacity == 0) return -1;
  out[0] = 0;
  if (!name) return -1;
  char full[kPath];
  const std::string work = Working();
  if (!Path_MakeFull(full, sizeof full, name, work.c_str())) return 0;  // too long: refused
  const std::string path = full;
  const std::string game = GameFile_GetDirectory();
  std::string result;
  // A relative name belongs to the game folder even when the working folder lies inside it; only
  // a full name that already points into the game folder is kept as given.
  const bool fullName = name[0] == '/' || name[0] == '\\';
  if (size_t rest = UnderFolder(path, work); rest != std::string::npos) {
    result = fullName && UnderFolder(path, game) != std::string::npos ? path : game + path.substr(rest);
  } else if (size_t r2 = UnderFolder(path, g_programDir); r2 != std::string::npos) {
    result = game + path.substr(r2);
  } else if (g_unrestricted || LoadSave_IsAllowedPath(LOADSAVE_BUNDLE, path.c_str())) {
    result = path;
  } else {
    return 0;
  }
  if (!FileExistsPlain(result)) {
    std::string alt = result;
    size_t from = UnderFolder(alt, game);
    if (from != std::string::npos && from < alt.size() && CaseInsensitiveFind(alt, from)) result = alt;
  }
  Put(out, capacity, result);
  return 0;
}

int LoadSave_SavePath(char* out, size_t capacity, const char* name) {
  if (!out || capacity == 0) return -1;
  out[0] = 0;
  if (!name || !name[0]) return -1;
  char full[kPath];
  const std::string work = Working();
  if (!Path_MakeFull(full, sizeof full, name, work.c_str())) return 0;
  const std::string path = full;
  const std::string prefix = SavePrePend_Init();
  if (g_savesOff) return 0;  // said once, when the save area was looked for
  const bool allowed = LoadSave_IsAllowedPath(LOADSAVE_SAVE, path.c_str());
  std::string result;
  // A name is mapped once. A full name already inside the save area (the path an open file
  // keeps and maps again when it closes) stays as it is, even when the save area lies under
  // the working folder; a relative name always lands under the save area's top.
  const bool fullName = name[0] == '/' || name[0] == '\\';
  const bool inSaveArea = !prefix.empty() && UnderFolder(path, prefix) != std::string::npos;
  if (fullName && inSaveArea) {
    result = path;
  } else if (size_t rest = UnderFolder(path, work); rest != std::string::npos) {
    result = prefix + path.substr(rest);
  } else if (size_t r2 = UnderFolder(path, g_programDir); r2 != std::string::npos) {
    result = prefix + path.substr(r2);
  } else if (inSaveArea) {
    result = path;
  } else if (g_unrestricted || allowed) {
    result = path;
    Put(out, capacity, result);
    return 0;
  } else {
    DiagnosticConsole_Printf("Error! not allowing file operation with filename '%s'.\n", path.c_str());
    return 0;
  }
  if (!Put(out, capacity, result)) return 0;
  if (allowed) DiagnosticConsole_Printf("Warning! Save location - redirected to: '%s'\n", out);
  return 0;
}

namespace {

// The files found there but not readable, each said once: a game asks after the same file at
// every poll. One that reads again, or is gone, is forgotten, so that a later loss is said too.
// Asynchronous reads ask from the job manager's workers.
std::mutex g_unreadableLock;
std::set<std::string> g_unreadable;
std::atomic<bool> g_anyUnreadable{false};

void NoteUnreadable(const char* fullPath, int error) {
  {
    std::lock_guard<std::mutex> hold(g_unreadableLock);
    if (!g_unreadable.insert(fullPath).second) return;
    g_anyUnreadable = true;
  }
  DiagnosticConsole_Printf("WARN Could not read file '%s': %s\n", fullPath, std::strerror(error));
}

void NoteReadableOrGone(const char* fullPath) {
  if (!g_anyUnreadable) return;
  std::lock_guard<std::mutex> hold(g_unreadableLock);
  g_unreadable.erase(fullPath);
  g_anyUnreadable = !g_unreadable.empty();
}

}  // namespace

// A file there that cannot be read is not taken for a missing one by the player: it is said
// (and the whole-file writer refuses to replace it).
bool LoadSave_Exists(const char* fullPath) {
  if (!fullPath || !fullPath[0]) return false;
  struct stat info;
  if (::stat(fullPath, &info) != 0 || S_ISDIR(info.st_mode)) {
    NoteReadableOrGone(fullPath);
    return false;
  }
  // Asked, not opened: a FIFO with no writer would hold an open, and a game asks this of
  // the same file at every instance it makes.
  if (::faccessat(AT_FDCWD, fullPath, R_OK, AT_EACCESS) != 0) {
    NoteUnreadable(fullPath, errno);
    return false;
  }
  NoteReadableOrGone(fullPath);
  return true;
}

bool LoadSave_BundlePathWide(const char* name) {
  char path[kPath];
  return LoadSave_BundlePath(path, sizeof path, name) == 0 && LoadSave_Exists(path);
}

bool LoadSave_SavePathWide(const char* name) {
  char path[kPath];
  return LoadSave_SavePath(path, sizeof path, name) == 0 && LoadSave_Exists(path);
}

namespace {

uint8_t* ReadOpened(std::FILE* f, int32_t* size) {
  static thread_local char streamBuffer[32768];
  std::setvbuf(f, streamBuffer, _IOFBF, sizeof streamBuffer);
  long end = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) end = std::ftell(f);
  if (end < 0 || end > 0x7ffffffeL || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  uint8_t* data = static_cast<uint8_t*>(KF_ALLOC_PLAIN(static_cast<size_t>(end) + 1));
  const size_t got = std::fread(data, 1, static_cast<size_t>(end), f);
  std::fclose(f);
  data[got] = 0;
  if (size) *size = static_cast<int32_t>(got);
  return data;
}

}  // namespace

// A FIFO, device or socket is refused with one line naming it: a save area's file is never
// read from one.
uint8_t* LoadSave_ReadWholeFile(const char* fullPath, int32_t* size) {
  std::FILE* f = BufferFile_OpenRegular(fullPath);
  if (!f) {
    LoadSave_Exists(fullPath);  // says a file there that cannot be read
    return nullptr;
  }
  NoteReadableOrGone(fullPath);
  return ReadOpened(f, size);
}

// The game's own folder is read as the save area is: a FIFO, device or socket there is refused
// with one line naming it, never waited on; a link to a regular file reads as that file.
uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size) {
  char path[kPath];
  LoadSave_BundlePath(path, sizeof path, name);
  return path[0] ? LoadSave_ReadWholeFile(path, size) : nullptr;
}

uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size) {
  char path[kPath];
  LoadSave_SavePath(path, sizeof path, name);
  return path[0] ? LoadSave_ReadWholeFile(path, size) : nullptr;
}

bool LoadSave_ReadFileAsync(const char* name, LoadSaveReadCallback callback, void* value) {
  if (!name || !callback || !g_pJobManager) return false;
  char path[kPath];
  LoadSave_BundlePath(path, sizeof path, name);
  ReadJob* job = static_cast<ReadJob*>(KF_ALLOC_PLAIN(sizeof(ReadJob)));
  job->path = MemStrDup(path);
  job->callback = callback;
  job->value = value;
  if (g_pJobManager->SubmitTask(RunReadJob, 0, job, -1, nullptr, 0, false) < 0) {
    MemFree(job->path);
    MemFree(job);
    return false;
  }
  return true;
}

bool LoadSave_WriteSaveFile(const char* name, const void* data, int32_t length) {
  char path[kPath];
  LoadSave_SavePath(path, sizeof path, name);
  if (!path[0] || length < 0) return false;
  File_CreatePathDirectories(path);
  return BufferFile_WriteWhole(path, data, length);
}

bool LoadSave_DeleteSaveFile(const char* name) {
  char path[kPath];
  LoadSave_SavePath(path, sizeof path, name);
  return path[0] && LoadSave_Exists(path) && std::remove(path) == 0;
}

_IO_FILE* File_OpenUtf8(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  return std::fopen(path, mode);
}

void LoadSave_InstallHooks() {
  static const BufferFileHooks hooks = {HookSave, HookBundle, HookAllow};
  BufferFile_SetHooks(&hooks);
  CSV_SetPathResolver(CsvResolve);
}
