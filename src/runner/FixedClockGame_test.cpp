// -fixedclock: the game's clocks advance by exactly one frame at the game speed per frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "runner/GameRunTestSupport.h"
#include "runner/GameStep.h"
#include "script/CompiledCode.h"

namespace FixedClockGame_test {

namespace {

// One reading of both clocks, taken within the same Step event, so the two can be checked against
// each other frame by frame.
struct Sample {
  double timer;
  int64_t delta;
};
std::vector<Sample> g_samples;

void Probe_Step(CInstance*, CInstance*) {
  // This runs inside the game's own Step event, so each frame adds one sample at the same point of
  // the frame.
  RValue t = gametest::Call("get_timer", {});
  g_samples.push_back({t.m_real, Game_DeltaTime()});
}
// The name must match the one WriteGame puts in the Step event entry, as it ties the event to this
// function.
CCompiledRegistration g_probe("kfl_FixedClockGame_Probe_Step", Probe_Step);

std::string WriteGame() {
  DataFile::GameData g =
      gametest::OneProbeGame("fixedclock", {{DataFile::Objt::kEventStep, 0, "kfl_FixedClockGame_Probe_Step"}});
  g.header.gameSpeed = 60;
  return gametest::WriteGameFile(g, gametest::TempGamePath("fixedclock"));
}

TEST(FixedClockGame, EachFrameAdvancesGetTimerAndDeltaTimeByOneFrameAtTheGameSpeed) {
  const std::string game = WriteGame();
  // The samples outlive a run, so they are emptied before the runner starts.
  g_samples.clear();
  ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "4", "-noaudio", "-fixedclock"}), 0);
  std::filesystem::remove(game);
  // Frames of 16666.67 microseconds, the fractions carried to later frames.
  const std::vector<double> timers = {16667, 33333, 50000, 66667};
  // Each delta is the difference of neighbouring rounded timers: 33333 - 16667 = 16666, then 50000
  // - 33333 = 16667.
  const std::vector<int64_t> deltas = {16667, 16666, 16667, 16667};
  // This stops the test on a wrong frame count, since the loop indexes the samples by the expected
  // length.
  ASSERT_EQ(g_samples.size(), timers.size());
  for (size_t i = 0; i < timers.size(); ++i) {
    EXPECT_EQ(g_samples[i].timer, timers[i]) << "frame " << i;
    EXPECT_EQ(g_samples[i].delta, deltas[i]) << "frame " << i;
  }
}

}  // namespace

}  // namespace FixedClockGame_test
