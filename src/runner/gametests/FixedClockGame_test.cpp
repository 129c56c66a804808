// -fixedclock: the game's clocks advance by exactly one frame at the game speed per frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/loop/GameStep.h"
#include "script/CompiledCode.h"

namespace FixedClockGame_test {

namespace {

struct Sample {
  double timer;
  int64_t delta;
  double fps, microseconds;  // game_get_speed in both units
};
std::vector<Sample> g_samples;

void Probe_Step(CInstance*, CInstance*) {
  RValue t = gametest::Call("get_timer", {});
  RValue fps = gametest::Call("game_get_speed", {gametest::Real(0)});
  RValue us = gametest::Call("game_get_speed", {gametest::Real(1)});
  g_samples.push_back({t.m_real, Game_DeltaTime(), fps.m_real, us.m_real});
}
CCompiledRegistration g_probe("kfl_FixedClockGame_Probe_Step", Probe_Step);

std::string WriteGame() {
  DataFile::GameData g =
      gametest::OneProbeGame("fixedclock", {{DataFile::Objt::kEventStep, 0, "kfl_FixedClockGame_Probe_Step"}});
  g.header.gameSpeed = 60;
  return gametest::WriteGameFile(g, gametest::TempGamePath("fixedclock"));
}

TEST(FixedClockGame, EachFrameAdvancesGetTimerAndDeltaTimeByOneFrameAtTheGameSpeed) {
  const std::string game = WriteGame();
  g_samples.clear();
  ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "4", "-noaudio", "-fixedclock"}), 0);
  std::filesystem::remove(game);
  // Frames of 16666.67 microseconds, the fractions carried to later frames.
  const std::vector<double> timers = {16667, 33333, 50000, 66667};
  const std::vector<int64_t> deltas = {16667, 16666, 16667, 16667};
  ASSERT_EQ(g_samples.size(), timers.size());
  for (size_t i = 0; i < timers.size(); ++i) {
    EXPECT_EQ(g_samples[i].timer, timers[i]) << "frame " << i;
    EXPECT_EQ(g_samples[i].delta, deltas[i]) << "frame " << i;
    // The data file's speed, before the game sets one of its own.
    EXPECT_EQ(g_samples[i].fps, 60) << "frame " << i;
    EXPECT_NEAR(g_samples[i].microseconds, 16666.67, 0.01) << "frame " << i;
  }
}

}  // namespace

}  // namespace FixedClockGame_test
