#pragma once
// The game as built, boot room and all, for the boot's and the game controller's tests: a
// throw-away save area of its own (KILNFORGE_SAVE_DIR, optionally holding a "save.ini" first),
// the fixed clock and the WAV audio device, and every log line from the start of the game on.
// One at a time; main thread only.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/scripts/time/GameStructsTestSupport.h"
#include "library/file/LoadSave.h"
#include "library/math/Random.h"
#include "runtime/RuntimeHooks.h"
#include "script/Console.h"

namespace controller_testing {

namespace fs = std::filesystem;
using kfl::Value;

inline std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}
inline void KeepLine(const char* text) {
  std::string line = text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  Lines().push_back(line);
}
inline int Count(const std::string& line) {
  int n = 0;
  for (const std::string& l : Lines()) n += l == line;
  return n;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The executable beside the data file, started on that data with `options`; its process id
// (the child inherits the save area's environment). Its standard output goes to `output` when
// one is named; it runs as the user `uid` when one is given (the test runs as root). A user's
// run sees the game's folder at `game_at` (a folder that user can reach), bound there in a mount
// namespace of the child's own: the build tree may lie under a folder only root may enter (a
// clone in a mktemp -d folder), and `options` then name the game's files under `game_at`.
inline pid_t StartExecutable(std::vector<std::string> options, const fs::path& output = {}, uid_t uid = 0,
                             const fs::path& game_at = {}) {
  const fs::path built = fs::path(KF_GAME_BOOT_DATA).parent_path();
  const fs::path game = game_at.empty() ? built : game_at;
  const fs::path exe = game / "marrowkeel";
  EXPECT_TRUE(fs::exists(built / "marrowkeel")) << built;
  std::vector<std::string> args = {exe.string(), "-game", (game / fs::path(KF_GAME_BOOT_DATA).filename()).string()};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!output.empty() && !std::freopen(output.c_str(), "w", stdout)) std::_Exit(126);
    if (!game_at.empty() && (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                             ::mount(built.c_str(), game_at.c_str(), nullptr, MS_BIND, nullptr) != 0))
      std::_Exit(124);
    if (uid != 0 && ::setuid(uid) != 0) std::_Exit(125);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  return pid;
}

// Its exit code once it ends, or -1 when a signal ended it.
inline int WaitForExit(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The save area, made before the game starts and kept until the test's end (runs after the
// first read what the first wrote).
class SaveArea {
 public:
  SaveArea() : m_root(fs::temp_directory_path() / ("kf_controllers_" + std::to_string(::getpid()))) {
    fs::remove_all(m_root);
    fs::create_directories(m_root / "save");
    ::setenv("KILNFORGE_SAVE_DIR", (m_root / "save").c_str(), 1);
    SavePrePend_Reset();
  }
  ~SaveArea() {
    ::unsetenv("KILNFORGE_SAVE_DIR");
    SavePrePend_Reset();
    fs::remove_all(m_root);
  }
  SaveArea(const SaveArea&) = delete;
  SaveArea& operator=(const SaveArea&) = delete;
  fs::path File(const char* name) const { return m_root / "save" / name; }
  void Write(const char* name, const std::string& text) const { std::ofstream(File(name), std::ios::binary) << text; }
  std::string Read(const char* name) const { return ReadFile(File(name)); }
  fs::path Root() const { return m_root; }
  // The level's collision cache, shared by the tests that start the level room with its level
  // controller alone and do not test the cache: ctest's setup entry makes it once per build tree
  // (game/level_cache.cm, LevelCache.TheSharedCacheIsInPlace), each such start reads it instead of
  // building and writing the island's world, the larger part of a level start under the
  // sanitizers. Without it (a test run by hand first), the start builds the world as a fresh one.
  // The digest that ties the cache to the island lies beside it, and goes with it.
  static constexpr const char* kLevelCache = "islands/island2-0910.cm";
  static constexpr const char* kLevelCacheDigest = "islands/island2-0910.cm.digest";
  // True when the cache is in place.
  bool AddLevelCache() const {
    std::error_code e;
    fs::create_directories(m_root / "save" / "islands", e);
    return fs::copy_file(KF_LEVEL_CACHE, File(kLevelCache), fs::copy_options::overwrite_existing, e) &&
           fs::copy_file(KF_LEVEL_CACHE ".digest", File(kLevelCacheDigest), fs::copy_options::overwrite_existing, e);
  }

 private:
  fs::path m_root;
};

// The log is caught from before the start, so the Create events' lines are in it.
struct LogFromStart {
  LogFromStart() {
    Lines().clear();
    Console_SetLogHook(KeepLine);
  }
  ~LogFromStart() { Console_SetLogHook(nullptr); }
};

// The start's lines come from the console's output: the first start of a process puts a log
// hook of its own in place of the test's.
struct StartOutput {
  StartOutput() {
    Console_SetLogHook(nullptr);
    ::testing::internal::CaptureStdout();
  }
  void Keep() {
    std::string out = ::testing::internal::GetCapturedStdout();
    for (size_t at = 0; at < out.size();) {
      const size_t end = out.find('\n', at);
      KeepLine(out.substr(at, end == std::string::npos ? std::string::npos : end - at).c_str());
      at = end == std::string::npos ? out.size() : end + 1;
    }
    Console_SetLogHook(KeepLine);
  }
};

// The generator as it was before a run: the boot seeds it from the clock, and the tests that
// come after a booted run in the same process must draw what they would draw without it.
struct RandomKept {
  RandomKept() { Random_SaveState(&state); }
  ~RandomKept() { Random_RestoreState(&state); }
  RandomKept(const RandomKept&) = delete;
  RandomKept& operator=(const RandomKept&) = delete;
  RandomState state;
};

// One run of the game in the save area; `options` follow the fixed clock and the WAV device.
// `data` is the game's data file (a copy of it beside copies of its audio groups, for one).
class BootedGame {
 public:
  explicit BootedGame(const SaveArea& area, std::vector<std::string> options = {},
                      const std::string& data = KF_GAME_BOOT_DATA)
      : m_run(data, Options(area, std::move(options))) {
    m_start.Keep();
  }

  CGameRun& Game() { return m_run.game; }
  time_testing::GameStructs& S() { return m_run.s; }
  Value Global(const char* name) { return S().Global(name); }
  Value Of(const char* global, const char* member) { return S().Member(Global(global), member); }
  // A method of a global service or of one of its members.
  Value Call(const char* global, const char* method, std::vector<Value> args = {}) {
    return S().Call(Global(global), method, std::move(args));
  }
  Value CallOf(const char* global, const char* member, const char* method, std::vector<Value> args = {}) {
    return S().Call(Of(global, member), method, std::move(args));
  }
  static std::string Show(const Value& v) { return time_testing::GameStructs::Show(v); }
  // A member of the one instance of an object, as the game's variables read it.
  Value InstanceMember(const char* object, const char* name) {
    const std::vector<ZQObjectBase*> list = Game().Instances(object);
    if (list.size() != 1) {
      ADD_FAILURE() << list.size() << " instances of " << object;
      return Value();
    }
    return S().Builtin("variable_instance_get", {Instance(list[0]), containers_testing::S(name)});
  }
  void SetInstanceMember(const char* object, const char* name, const Value& value) {
    const std::vector<ZQObjectBase*> list = Game().Instances(object);
    ASSERT_EQ(list.size(), 1u) << object;
    S().Builtin("variable_instance_set", {Instance(list[0]), containers_testing::S(name), value});
  }
  static Value Instance(ZQObjectBase* instance) {
    Value v;
    v.raw()->m_pObj = instance;
    v.raw()->m_kind = VALUE_OBJECT;
    return v;
  }

 private:
  static std::vector<std::string> Options(const SaveArea& area, std::vector<std::string> more) {
    std::vector<std::string> o = {"-fixedclock", "-wavaudio", (area.Root() / "run.wav").string()};
    o.insert(o.end(), more.begin(), more.end());
    return o;
  }
  RandomKept m_random;
  StartOutput m_start;
  time_testing::StructGame m_run;
};

}  // namespace controller_testing
