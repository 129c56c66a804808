// SIGINT, SIGTERM and SIGHUP sent to a running game end it through Game End under the window back
// ends a CI machine has; a second signal ends the process at once.
#include "runner/StopSignals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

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

// A game that prints a line every frame, ends itself on its third and saves at its end.
void Printer_Step(CInstance*, CInstance*) {
  RValue r = gametest::Call("show_debug_message", {gametest::Text("a line that goes nowhere")});
  RValue_Destroy(&r);
  if (++g_frames == 3) gametest::CallBuiltin("game_end");
}
void Printer_GameEnd(CInstance*, CInstance*) {
  for (auto&& [name, args] : std::vector<std::pair<const char*, std::vector<RValue>>>{
           {"ini_open", {gametest::Text("save.ini")}},
           {"ini_write_real", {gametest::Text("stats"), gametest::Text("games"), gametest::Real(6)}},
           {"ini_close", {}}}) {
    RValue r = gametest::Call(name, std::move(args));
    RValue_Destroy(&r);
  }
}
CCompiledRegistration g_printerStep("kfl_StopSignals_Printer_Step", Printer_Step);
CCompiledRegistration g_printerEnd("kfl_StopSignals_Printer_GameEnd", Printer_GameEnd);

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

// 0 when the game, run with its output closed (`started` so, else a pipe whose reader has gone),
// ended normally after its three frames with its save whole; else why not.
int RunWithClosedOutput(bool started, const std::string& game, const std::filesystem::path& saves) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("KILNFORGE_SAVE_DIR", saves.c_str(), 1);
  if (started) {
    ::close(1);
    ::close(2);
  } else {
    int ends[2];
    if (::pipe(ends) != 0) return 20;
    ::close(ends[0]);
    ::dup2(ends[1], 1);
    ::dup2(ends[1], 2);
    ::close(ends[1]);
  }
  const int code = gametest::RunRunner({"-game", game, "-noaudio"});
  std::ifstream in(saves / "save.ini", std::ios::binary);
  const std::string save{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (code != 0) return 21;
  if (g_frames != 3) return 22;
  return save == "[stats]\r\ngames=\"6.000000\"\r\n" ? 0 : 23;
}

// A closed standard output and error never end the game: a pipe whose reader has gone (each
// print fails, SIGPIPE raised) or streams the process was started without. The game plays to its
// end, says so with its exit code and leaves its save whole (no console line in it).
TEST(StopSignals, AClosedOutputNeverEndsTheGameNorReachesItsSave) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using DataFile::Objt::kEventOther, DataFile::Objt::kEventStep;
  const DataFile::GameData g = gametest::OneProbeGame(
      "closedoutput",
      {{kEventStep, 0, "kfl_StopSignals_Printer_Step"}, {kEventOther, 3, "kfl_StopSignals_Printer_GameEnd"}});
  const std::string game = gametest::WriteGameFile(g, gametest::TempGamePath("closedoutput"));
  const std::filesystem::path saves = game + ".saves";
  for (const bool started : {false, true}) {
    SCOPED_TRACE(started ? "started closed" : "a pipe whose reader closed");
    std::filesystem::remove_all(saves);
    EXPECT_EXIT(std::_Exit(RunWithClosedOutput(started, game, saves)), testing::ExitedWithCode(0), "");
  }
  std::filesystem::remove_all(saves);
  std::filesystem::remove(game);
}

// A stream the process was started without is opened on /dev/null, so that no file opened later
// takes its number and the console's lines never go into it.
TEST(StopSignals, AFileOpenedAfterAStartWithoutStandardStreamsNeverTakesTheirPlace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = gametest::TempGamePath("closedstreams").string() + ".txt";
  EXPECT_EXIT(
      {
        for (int fd = 0; fd <= 2; ++fd) ::close(fd);
        StandardStreams_KeepOpen();
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::fputs("a console line\n", stdout);
        std::fflush(stdout);
        ::close(file);
        std::_Exit(file > 2 && std::filesystem::file_size(path) == 0 ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
  std::filesystem::remove(path);
}

}  // namespace

}  // namespace StopSignals_test
