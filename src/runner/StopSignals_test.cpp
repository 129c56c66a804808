// SIGINT, SIGTERM and SIGHUP sent to a running game end it through Game End under the window back
// ends a CI machine has; a second signal ends the process at once.
#include "runner/StopSignals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "datafile/Format.h"
#include "library/buffer/BufferFiles.h"
#include "datafile/GameData.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "script/CompiledCode.h"

namespace StopSignals_test {

namespace {

constexpr int kSignalFrame = 3;
constexpr int kFrameBound = 300;  // a runner that ignores the signal is stopped here

int g_signal = 0;
int g_frames = 0;
bool g_gameEnd = false;

void Probe_Step(CInstance*, CInstance*) {
  ++g_frames;
  if (g_frames == kSignalFrame) kill(getpid(), g_signal);
  if (g_frames == kFrameBound) gametest::CallBuiltin("game_end");
}
void Probe_GameEnd(CInstance*, CInstance*) { g_gameEnd = true; }
CCompiledRegistration g_step("kfl_StopSignals_Probe_Step", Probe_Step);
CCompiledRegistration g_end("kfl_StopSignals_Probe_GameEnd", Probe_GameEnd);

std::string WriteGame() {
  using DataFile::Objt::kEventOther, DataFile::Objt::kEventStep;
  const DataFile::GameData g = gametest::OneProbeGame(
      "stopsignals", {{kEventStep, 0, "kfl_StopSignals_Probe_Step"}, {kEventOther, 3, "kfl_StopSignals_Probe_GameEnd"}});
  return gametest::WriteGameFile(g, gametest::TempGamePath("stopsignals"));
}

// 0 when the game ended on the frame after the signal with its Game End event and line;
// else why not.
int RunUntilSignalled(const char* driver, int sig) {
  setenv("SDL_VIDEODRIVER", driver, 1);
  g_signal = sig;
  const std::string game = WriteGame();
  const std::string log = game + ".log";
  const int code = gametest::RunRunner({"-game", game, "-noaudio", "-output", log});
  std::filesystem::remove(game);
  std::ifstream in(log);
  const std::string output{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(log);
  if (code != 0) return 10;
  if (!g_gameEnd) return 11;
  if (g_frames != kSignalFrame) return 12;  // another frame ran after the signal
  if (output.find("###game_end###254\n") == std::string::npos) return 13;  // the Game End line
  return 0;
}

TEST(StopSignals, EndTheGameThroughGameEndUnderEachWindowBackEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* driver : {"dummy", "offscreen"})
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(driver) + " " + strsignal(sig));
      // In a process of its own: a game run before in this one leaves the runner's globals behind.
      EXPECT_EXIT(std::_Exit(RunUntilSignalled(driver, sig)), testing::ExitedWithCode(0), "");
    }
}

TEST(StopSignals, ASecondSignalEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    EXPECT_EXIT(
        {
          StopSignals_Install();
          raise(sig);
          if (StopSignals_Pending() != sig) std::_Exit(3);
          raise(sig);
          std::_Exit(4);  // survived the second one
        },
        testing::KilledBySignal(sig), "");
  }
}

// Past the file-size limit a write fails with its error and the process goes on: the signal the
// kernel sends with it is ignored.
TEST(StopSignals, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = gametest::TempGamePath("stopsignals").string() + ".big";
  EXPECT_EXIT(
      {
        StopSignals_Install();
        rlimit small{};
        small.rlim_cur = small.rlim_max = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        const std::string bytes(100000, 'x');
        const bool ok = BufferFile_WriteWhole(path.c_str(), bytes.data(), static_cast<int32_t>(bytes.size()));
        std::_Exit(ok ? 5 : 0);
      },
      testing::ExitedWithCode(0), "");
  std::filesystem::remove(path);
}

}  // namespace

}  // namespace StopSignals_test
