// Start-up of a whole game as the executable runs it: what the runner options file beside the
// game file turns on, together with the command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "library/MiscBuiltins.h"
#include "runner/CommandLine.h"
#include "runner/GameRunTestSupport.h"
#include "script/CompiledCode.h"

namespace Runner_test {

namespace fs = std::filesystem;

namespace {

// What the game sees in its first step.
struct Seen {
  bool stepped = false;
  bool debug = false;
  uint32_t flags = 0, collapsed = 0;
};
Seen g_seen;

void Probe_Step(CInstance*, CInstance*) {
  if (g_seen.stepped) return;
  g_seen = {true, Runner_Options().debug, DebugOverlay_State().flags, DebugOverlay_State().collapsed};
}
CCompiledRegistration g_probe("kfl_RunnerStart_Probe_Step", Probe_Step);

std::string WriteGame(const fs::path& dir) {
  const DataFile::GameData g =
      gametest::OneProbeGame("runnerstart", {{DataFile::Objt::kEventStep, 0, "kfl_RunnerStart_Probe_Step"}});
  return gametest::WriteGameFile(g, dir / "game.win");
}

TEST(RunnerStart, TheOptionsFileDebugKeySetsTheDebugSwitchAndOpensTheOverlay) {
  struct Case {
    const char* what;
    const char* ini;  // null: no options file
    std::vector<std::string> args;
    Seen want;
  };
  const Case cases[] = {
      {"no options file", nullptr, {}, {true, false, 0, 0}},
      {"Debug=1", "[DEFAULT]\nDebug=1\n", {}, {true, true, 0x40000002u, 0}},
      {"Debug=0", "[DEFAULT]\nDebug=0\n", {}, {true, false, 0, 0}},
      {"Debug in another section", "[Windows]\nDebug=1\n", {}, {true, false, 0, 0}},
      {"Debug=1 with -audiodebug", "[DEFAULT]\nDebug=1\n", {"-audiodebug"}, {true, true, 0x40000012u, 0}},
  };
  const fs::path dir = fs::temp_directory_path() / ("kf_runnerstart_" + std::to_string(getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string game = WriteGame(dir);
    if (c.ini) std::ofstream(dir / "options.ini") << c.ini;
    DebugOverlay_State() = DebugOverlayState{0, 0, 1.0f, 0.8f};
    g_seen = {};
    std::vector<std::string> args = {"-game", game, "-frames", "1", "-noaudio"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(gametest::RunRunner(args), 0);
    EXPECT_TRUE(g_seen.stepped);
    EXPECT_EQ(g_seen.debug, c.want.debug);
    EXPECT_EQ(g_seen.flags, c.want.flags);
    EXPECT_EQ(g_seen.collapsed, c.want.collapsed);
  }
  DebugOverlay_State() = DebugOverlayState{0, 0, 1.0f, 0.8f};
  fs::remove_all(dir);
}

TEST(RunnerStart, AGameFileThatDoesNotLoadEndsWithACodeAndOneLineNamingItAndWhy) {
  struct Case {
    const char* what;
    const char* bytes;  // null: no file at all
    int code;
    const char* reason;
  };
  const Case cases[] = {
      {"missing", nullptr, 1, "Unable to find game!!"},
      {"not a data file", "not a game at all", 2, "does not start with FORM"},
      {"empty", "", 2, "too small"},
  };
  const fs::path dir = fs::temp_directory_path() / ("kf_runnerload_" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path game = dir / "game.win";
    fs::remove(game);
    if (c.bytes) std::ofstream(game, std::ios::binary) << c.bytes;
    testing::internal::CaptureStdout();
    const int code = gametest::RunRunner({"-game", game.string(), "-frames", "1", "-noaudio"});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, c.code);
    const std::string line = "Failed to load the game " + game.string() + ": ";
    const size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string rest = out.substr(at + line.size(), out.find('\n', at) - at - line.size());
    EXPECT_NE(rest.find(c.reason), std::string::npos) << rest;
  }
  fs::remove_all(dir);
}

}  // namespace

}  // namespace Runner_test
