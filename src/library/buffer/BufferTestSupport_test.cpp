/*
 * Runs buffer built-ins by name inside a test and records what they leave behind in file-level
 * globals. SetUp points the library's error, console, file and event hooks at functions here; a
 * test then builds Args, passes them to Call or CallReal, and drains the records with the Take
 * functions. Two mutexes split the shared state: one for captured text, one for the maps and fired
 * events. The path roots have no lock and change only in SetUp.
 */
#include "library/buffer/BufferTestSupport.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "library/LibraryBuiltins.h"
#include "library/LibraryConsole.h"
#include "library/buffer/BufferAsync.h"
#include "library/buffer/BufferFiles.h"
#include "library/buffer/BufferTable.h"
#include "runtime/ArgGet.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace buffertest {

namespace {

std::mutex g_textMutex;
std::vector<std::string> g_errors, g_console;
// Both end in a slash, so a root and a relative name join directly.
std::string g_saveRoot, g_bundleRoot;

bool TestSavePath(char* out, size_t cap, const char* name) {
  if (!name || !name[0]) return false;
  std::string path;
  // A name that already starts with the save root is used as it stands, so a path from SavePath is
  // not prefixed a second time.
  if (std::strncmp(name, g_saveRoot.c_str(), g_saveRoot.size()) == 0) {
    path = name;
  } else {
    char rel[2048];
    if (!BufferFile_SafeRelativePath(rel, sizeof rel, name)) return false;
    path = g_saveRoot + rel;
  }
  // The extra one is the terminator: a path of 10 characters needs cap to be at least 11.
  if (path.size() + 1 > cap) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

bool TestBundlePath(char* out, size_t cap, const char* name) {
  char rel[2048];
  if (!BufferFile_SafeRelativePath(rel, sizeof rel, name)) return false;
  const std::string path = g_bundleRoot + rel;
  if (path.size() + 1 > cap) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

// ---------------------------------------------------------------- event maps

std::mutex g_mapMutex;
std::map<int32_t, std::vector<std::pair<std::string, double>>> g_maps;
// Uninstalling does not reset this, so an id from one test is not handed out again in the next.
int32_t g_nextMap = 0;
std::vector<FiredEvent> g_fired;

int32_t MapsCreate(int32_t count, const AsyncMapPair* pairs) {
  std::vector<std::pair<std::string, double>> entries;
  for (int32_t i = 0; i < count; ++i) entries.emplace_back(pairs[i].key, pairs[i].real);
  std::lock_guard<std::mutex> lock(g_mapMutex);
  g_maps[g_nextMap] = std::move(entries);
  return g_nextMap++;
}
bool MapsExists(int32_t map) {
  std::lock_guard<std::mutex> lock(g_mapMutex);
  return g_maps.count(map) != 0;
}
void MapsDestroy(int32_t map) {
  std::lock_guard<std::mutex> lock(g_mapMutex);
  g_maps.erase(map);
}
void Fire(int32_t subtype) {
  const int32_t map = Async_GetLoadMap();
  std::lock_guard<std::mutex> lock(g_mapMutex);
  // The pairs are copied as the event fires, since the map may be destroyed before the test looks.
  // An id with no map is still recorded, with empty pairs.
  FiredEvent e{subtype, map, {}};
  auto it = g_maps.find(map);
  if (it != g_maps.end()) e.pairs = it->second;
  g_fired.push_back(std::move(e));
}

}  // namespace

Args::~Args() {
  for (RValue& r : v) RValue_Destroy(&r);
}
Args& Args::N(double d) {
  RValue r;
  RValue_SetReal(&r, d);
  v.push_back(r);
  return *this;
}
Args& Args::S(const char* s) {
  RValue r;
  RValue_ConstructString(&r, s);
  v.push_back(r);
  return *this;
}
Args& Args::Value(const RValue& r) {
  RValue c;
  RValue_Copy(&c, &r);
  v.push_back(c);
  return *this;
}

double Result::Real() const {
  switch (Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return r.m_real;
    case VALUE_INT32:
      return r.m_i32;
    case VALUE_INT64:
      return static_cast<double>(r.m_i64);
    default:
      return -12345.0;
  }
}
std::string Result::Str() const { return Kind() == VALUE_STRING ? r.m_pString->Text() : "<not a string>"; }

void Call(const char* name, Args& args, Result* out) {
  const int32_t index = Function_FindBuiltin(name);
  // A failed ASSERT returns from Call alone; out stays undefined as Result built it, and CallReal
  // then yields -12345.
  ASSERT_GE(index, 0) << name;
  const BuiltinFunctionEntry* e = Function_Entry(index);
  // A negative argCount skips the check, so such a built-in takes whatever number of arguments the
  // test passes.
  if (e->argCount >= 0) {
    ASSERT_EQ(e->argCount, static_cast<int32_t>(args.v.size())) << name;
  }
  const char* previous = ArgGet_SetCurrentName(name);
  e->function(out->r, nullptr, nullptr, static_cast<int>(args.v.size()), args.v.data());
  ArgGet_SetCurrentName(previous);
}

double CallReal(const char* name, Args& args) {
  Result r;
  Call(name, args, &r);
  return r.Real();
}
// Inside, args is an lvalue, so this picks the Args& overload and does not call itself.
double CallReal(const char* name, Args&& args) { return CallReal(name, args); }

void BufferFixture::SetUp() {
  static bool registered = false;
  if (!registered) {
    Builtins_Register_Buffers();
    registered = true;
  }
  RuntimeError_SetSink([](const char* t) {
    std::lock_guard<std::mutex> lock(g_textMutex);
    g_errors.emplace_back(t);
  });
  LibraryConsole_SetSink([](const char* t) {
    std::lock_guard<std::mutex> lock(g_textMutex);
    g_console.emplace_back(t);
  });
  static std::atomic<int> serial{0};
  m_root = std::filesystem::temp_directory_path() /
           ("kf_buffers_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
  std::filesystem::create_directories(m_root / "save");
  std::filesystem::create_directories(m_root / "bundle");
  g_saveRoot = (m_root / "save").string() + "/";
  g_bundleRoot = (m_root / "bundle").string() + "/";
  const BufferFileHooks hooks{TestSavePath, TestBundlePath, nullptr};
  BufferFile_SetHooks(&hooks);
  EventMaps_Install();
}

// The frees come before the hooks are removed, so a map or file hook called during them still
// reaches this file. The sinks go before the text lists are cleared, and the folder is removed
// with an error code so that a failure does not throw.
void BufferFixture::TearDown() {
  ProcessHttpEvents();
  Async_FreeAll();
  BufferAsync_Reset();
  Buffer_FreeAll();
  EventMaps_Uninstall();
  BufferFile_SetHooks(nullptr);
  RuntimeError_SetSink(nullptr);
  LibraryConsole_SetSink(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(m_root, ec);
  g_errors.clear();
  g_console.clear();
}

void BufferFixture::WriteFile(const std::string& fullPath, const std::string& bytes) const {
  std::filesystem::create_directories(std::filesystem::path(fullPath).parent_path());
  std::ofstream f(fullPath, std::ios::binary);
  f << bytes;
}

std::string BufferFixture::ReadFile(const std::string& fullPath) const {
  std::ifstream f(fullPath, std::ios::binary);
  // Keeps a file that cannot be opened apart from an empty one, which returns an empty string.
  if (!f) return "<missing>";
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> BufferFixture::TakeErrors() {
  std::lock_guard<std::mutex> lock(g_textMutex);
  return std::exchange(g_errors, {});
}
std::vector<std::string> BufferFixture::TakeConsole() {
  std::lock_guard<std::mutex> lock(g_textMutex);
  return std::exchange(g_console, {});
}

void EventMaps_Install() {
  const AsyncMapHooks hooks{MapsCreate, MapsExists, MapsDestroy, nullptr, nullptr};
  Async_SetMapHooks(&hooks);
  Async_SetEventFire(Fire);
  std::lock_guard<std::mutex> lock(g_mapMutex);
  g_fired.clear();
}
void EventMaps_Uninstall() {
  Async_SetMapHooks(nullptr);
  Async_SetEventFire(nullptr);
  std::lock_guard<std::mutex> lock(g_mapMutex);
  g_maps.clear();
  g_fired.clear();
}
int32_t EventMaps_Live() {
  std::lock_guard<std::mutex> lock(g_mapMutex);
  return static_cast<int32_t>(g_maps.size());
}
std::vector<FiredEvent> EventMaps_TakeFired() {
  std::lock_guard<std::mutex> lock(g_mapMutex);
  return std::exchange(g_fired, {});
}
int32_t EventMaps_Make(std::vector<std::pair<std::string, double>> pairs) {
  std::vector<AsyncMapPair> p;
  // These key pointers refer into pairs, which outlives the MapsCreate call that copies them.
  for (auto& kv : pairs) p.push_back({kv.first.c_str(), kv.second, nullptr});
  return MapsCreate(static_cast<int32_t>(p.size()), p.data());
}

}  // namespace buffertest
