#pragma once
// The game run of the settings, sound, file and cursor tests: the game's own data file in a
// throw-away save area (KILNFORGE_SAVE_DIR), started once per suite with the runner options
// the suite names; global scripts called by name, their log lines and thrown texts caught, and
// files of the save area read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/scripts/time/GameStructsTestSupport.h"
#include "library/file/LoadSave.h"
#include "script/Console.h"
#include "script/Variables.h"

namespace settings_testing {

namespace fs = std::filesystem;
using kfl::Value;

inline Value Str(const std::string& text) { return containers_testing::S(text.c_str()); }

// Every log line while a test runs.
inline std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}

template <class Options>
class SaveAreaRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_root = fs::temp_directory_path() / ("kf_save_area_" + std::to_string(::getpid()));
    fs::remove_all(s_root);
    fs::create_directories(s_root / "save");
    ::setenv("KILNFORGE_SAVE_DIR", (s_root / "save").c_str(), 1);
    SavePrePend_Reset();
    s_run = std::make_unique<time_testing::StructGame>(KF_GAME_DATA, Options::Get(s_root));
  }
  static void TearDownTestSuite() {
    s_run.reset();
    ::unsetenv("KILNFORGE_SAVE_DIR");
    SavePrePend_Reset();
    fs::remove_all(s_root);
  }
  void SetUp() override {
    ASSERT_TRUE(s_run->game.Loaded());
    Lines().clear();
    Console_SetLogHook([](const char* text) {
      std::string line = text;
      while (!line.empty() && line.back() == '\n') line.pop_back();
      Lines().push_back(line);
    });
  }
  void TearDown() override { Console_SetLogHook(nullptr); }

  time_testing::GameStructs& S() { return s_run->s; }
  CGameRun& Game() { return s_run->game; }
  static fs::path SaveArea() { return s_root / "save"; }
  static fs::path Root() { return s_root; }

  static Value GlobalObject() { return time_testing::GameStructs::GlobalObject(); }
  // A global script of the game, called through its global with the global object as self.
  Value Script(const char* name, std::vector<Value> args = {}) { return S().Call(GlobalObject(), name, std::move(args)); }
  // The same call, which must throw: the thrown text.
  std::string Thrown(const char* name, std::vector<Value> args = {}) {
    return S().Error(GlobalObject(), name, std::move(args));
  }
  // The log lines of the calls made in `body`.
  std::vector<std::string> Logged(const std::function<void()>& body) {
    Lines().clear();
    body();
    return Lines();
  }
  static std::string Show(const Value& v) { return time_testing::GameStructs::Show(v); }
  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A new struct kept in a global array: frames run the collector, which sees no test values.
  Value Keep(Value made) {
    if (kfl::is_undefined(m_kept)) {
      m_kept = S().Builtin("array_create", {0.0});
      S().SetGlobal("t_kept", m_kept);
    }
    S().Builtin("array_push", {m_kept, made});
    return made;
  }

  static inline fs::path s_root;
  static inline std::unique_ptr<time_testing::StructGame> s_run;
  Value m_kept;
};

}  // namespace settings_testing
