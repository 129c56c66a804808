// Time sources in seconds under the game root keep real time when frames come late, and follow
// the fixed clock's frames under -fixedclock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/loop/GameStep.h"
#include "script/CompiledCode.h"
#include "script/ScriptCall.h"

namespace TimeSourceGame_test {

namespace {

constexpr double kGameRoot = 1;  // time_source_game
constexpr double kSeconds = 0;   // time_source_units_seconds

bool g_lateFrames = false;
std::vector<int64_t> g_fired;

RValue* Fired(CInstance*, CInstance*, RValue* result, int, RValue**) {
  g_fired.push_back(Game_FrameCount());
  return result;
}

void Probe_Create(CInstance*, CInstance*) {
  RValue method{};
  MakeMethodValue(&method, Fired, nullptr);
  RValue id = gametest::Call("time_source_create", {gametest::Real(kGameRoot), gametest::Real(0.5),
                                                    gametest::Real(kSeconds), method});
  gametest::Call("time_source_start", {id});
}
void Probe_Step(CInstance*, CInstance*) {
  if (g_lateFrames) usleep(50000);  // a frame of 50 ms where the game speed asks for 16.7
}
CCompiledRegistration g_create("kfl_TimeSourceGame_Probe_Create", Probe_Create);
CCompiledRegistration g_step("kfl_TimeSourceGame_Probe_Step", Probe_Step);

}  // namespace

TEST(TimeSourceGame, AHalfSecondSourceUnderTheGameRootFiresByTheClockItRunsOn) {
  struct Case {
    const char* what;
    bool late, fixedClock;
    int frames;
    int64_t earliest, latest;  // the frame it fires in
  };
  const Case cases[] = {
      // Ten frames of at least 50 ms (fewer on a slow machine); the nominal step would wait for
      // frame 30.
      {"50 ms frames on the wall clock", true, false, 16, 2, 12},
      {"the fixed clock's 60 frames a second", false, true, 32, 29, 31},
  };
  DataFile::GameData g =
      gametest::OneProbeGame("timesourcegame", {{DataFile::Objt::kEventCreate, 0, "kfl_TimeSourceGame_Probe_Create"},
                                                {DataFile::Objt::kEventStep, 0, "kfl_TimeSourceGame_Probe_Step"}});
  g.header.gameSpeed = 60;
  const std::string game = gametest::WriteGameFile(g, gametest::TempGamePath("timesourcegame"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_lateFrames = c.late;
    g_fired.clear();
    std::vector<std::string> args = {"-game", game, "-frames", std::to_string(c.frames), "-noaudio"};
    if (c.fixedClock) args.push_back("-fixedclock");
    ASSERT_EQ(gametest::RunRunner(args), 0);
    ASSERT_EQ(g_fired.size(), 1u);
    EXPECT_GE(g_fired[0], c.earliest);
    EXPECT_LE(g_fired[0], c.latest);
  }
  g_lateFrames = false;
  std::filesystem::remove(game);
}

}  // namespace TimeSourceGame_test
