// game_restart starts the game again from the drawing and text defaults, a game started next in
// the process draws from the drawing primitives' defaults, and shut-down with a surface still set
// as the target goes on freeing everything.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "drawing/fonts/TextLayout.h"
#include "graphics/display/Display.h"
#include "graphics/state/RenderState.h"
#include "graphics/surface/Surface.h"
#include "graphics/texture/TextureLoadManager.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "script/CompiledCode.h"

namespace RestartGame_test {

namespace {

using gametest::Call;
using gametest::CallBuiltin;
using gametest::Real;

std::function<void()> g_onCreate, g_onGameEnd;
void Probe_Create(CInstance*, CInstance*) {
  if (g_onCreate) g_onCreate();
}
void Probe_GameEnd(CInstance*, CInstance*) {
  if (g_onGameEnd) g_onGameEnd();
}
CCompiledRegistration g_create("kfl_RestartGame_Probe_Create", Probe_Create);
CCompiledRegistration g_gameEnd("kfl_RestartGame_Probe_GameEnd", Probe_GameEnd);

struct Hooks {
  ~Hooks() { g_onCreate = g_onGameEnd = nullptr; }
};

std::string WriteGame(const char* name) {
  DataFile::GameData g =
      gametest::OneProbeGame(name, {{DataFile::Objt::kEventCreate, 0, "kfl_RestartGame_Probe_Create"},
                                    {DataFile::Objt::kEventOther, 3, "kfl_RestartGame_Probe_GameEnd"}});
  DataFile::FontDef font;
  font.name = "fnt_probe";
  font.family = "Probe";
  g.fonts = {font};
  return gametest::WriteGameFile(g, gametest::TempGamePath(name));
}

// A getter's number; the font is read from the text state (draw_get_font gives a reference).
double Number(const char* builtin) {
  if (std::string(builtin) == "draw_get_font") return Text_GetFont();
  RValue v = Call(builtin, {});
  const double d = v.m_real;
  RValue_Destroy(&v);
  return d;
}

// Runs the game; what it printed on stdout and stderr together.
std::string RunCaptured(const std::vector<std::string>& args, int* code) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  *code = gametest::RunRunner(args);
  std::string out = testing::internal::GetCapturedStdout();
  return out + testing::internal::GetCapturedStderr();
}

}  // namespace

// Everything the first run changed reads its default after game_restart().
TEST(RestartGame, ARestartedGameReadsEveryDrawingAndTextDefault) {
  const Hooks hooks;
  struct Reading {
    const char* what;
    const char* getter;
    double changed;  // what the first run set
    double fresh;    // the default the restarted run reads
  };
  const Reading readings[] = {
      {"blend mode add", "gpu_get_blendmode", 1, 0},
      {"z-test", "gpu_get_ztestenable", 1, 0},
      {"font", "draw_get_font", 0, -1},
      {"centred text", "draw_get_halign", 1, 0},
      {"red", "draw_get_colour", 255, 0xFFFFFF},
      {"alpha 0.5", "draw_get_alpha", 0.5, 1},
  };
  int creates = 0;
  std::vector<double> first, second;
  int firstDepth = -1, secondDepth = -1;
  g_onCreate = [&] {
    if (++creates == 1) {
      CallBuiltin("gpu_push_state");  // never popped
      Call("gpu_set_blendmode", {Real(1)});
      Call("gpu_set_ztestenable", {Real(1)});
      Call("draw_set_font", {Real(0)});
      Call("draw_set_halign", {Real(1)});
      Call("draw_set_colour", {Real(255)});
      Call("draw_set_alpha", {Real(0.5)});
      for (const Reading& r : readings) first.push_back(Number(r.getter));
      firstDepth = RenderStates().StackDepth();
      CallBuiltin("game_restart");
      return;
    }
    for (const Reading& r : readings) second.push_back(Number(r.getter));
    secondDepth = RenderStates().StackDepth();
    CallBuiltin("game_end");
  };
  const std::string game = WriteGame("restartgame");
  ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "10", "-noaudio"}), 0);
  std::filesystem::remove(game);
  ASSERT_EQ(creates, 2);
  ASSERT_EQ(first.size(), std::size(readings));
  ASSERT_EQ(second.size(), std::size(readings));
  for (size_t i = 0; i < std::size(readings); ++i) {
    SCOPED_TRACE(readings[i].what);
    EXPECT_NEAR(first[i], readings[i].changed, 0.5 / 255);  // alpha is kept as a byte
    EXPECT_EQ(second[i], readings[i].fresh);
  }
  EXPECT_EQ(firstDepth, 1);
  EXPECT_EQ(secondDepth, 0);
}

// The next game of the process draws from the primitives' defaults, not from what the last one
// left: its depth (a layer's, once its last frame's layers are drawn) and its circle precision.
TEST(RestartGame, TheNextGameOfTheProcessStartsFromTheDrawingDefaults) {
  const Hooks hooks;
  struct Reading {
    const char* what;
    const char* setter;
    const char* getter;
    double left;   // what the first game leaves at its end
    double fresh;  // what the next one starts with
  };
  const Reading readings[] = {
      {"depth", "gpu_set_depth", "gpu_get_depth", -100, 0},
      {"circle precision", "draw_set_circle_precision", "draw_get_circle_precision", 64, 24},
  };
  std::vector<double> left, found;
  g_onGameEnd = [&] {
    if (!left.empty()) return;
    for (const Reading& r : readings) {
      Call(r.setter, {Real(r.left)});
      left.push_back(Number(r.getter));
    }
  };
  g_onCreate = [&] {
    if (left.empty()) return;
    for (const Reading& r : readings) found.push_back(Number(r.getter));
  };
  const std::string game = WriteGame("nextgame");
  for (int run = 0; run < 2; ++run) ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "1", "-noaudio"}), 0);
  std::filesystem::remove(game);
  ASSERT_EQ(left.size(), std::size(readings));
  ASSERT_EQ(found.size(), std::size(readings));
  for (size_t i = 0; i < std::size(readings); ++i) {
    SCOPED_TRACE(readings[i].what);
    EXPECT_EQ(left[i], readings[i].left);
    EXPECT_EQ(found[i], readings[i].fresh);
  }
}

// The first room and a restarted game filter textures as the game's interpolation option says.
TEST(RestartGame, TheTextureFilterFollowsTheGamesInterpolationOption) {
  const Hooks hooks;
  for (const bool interpolate : {false, true}) {
    SCOPED_TRACE(interpolate ? "interpolating" : "not interpolating");
    std::vector<double> filters;
    g_onCreate = [&] {
      filters.push_back(Number("gpu_get_texfilter"));
      CallBuiltin(filters.size() == 1 ? "game_restart" : "game_end");
    };
    DataFile::GameData g = gametest::OneProbeGame("texfilter", {{DataFile::Objt::kEventCreate, 0,
                                                                 "kfl_RestartGame_Probe_Create"}});
    if (interpolate) g.header.windowFlags |= kDisplayInterpolate;
    const std::string game = gametest::WriteGameFile(g, gametest::TempGamePath("texfilter"));
    ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "10", "-noaudio"}), 0);
    std::filesystem::remove(game);
    EXPECT_EQ(filters, std::vector<double>(2, interpolate ? 1.0 : 0.0));
  }
}

// A game that ends while an image is still loading leaves no request behind: the manager's
// lists are emptied once the workers are gone (nothing is leaked at the process's end).
TEST(RestartGame, AGameEndingMidLoadLeavesNoTextureRequest) {
  const Hooks hooks;
  int pending = -1;
  g_onCreate = [&] {
    ImageLoadRequest* r = TextureLoadManager::InitRequest(new ImageLoadRequest, "never_read.png", 0, 1, 0, 0, 0, 0);
    TextureLoadManager::CompleteRequest(r, true);  // registered, waiting for data that never comes
    pending = TextureLoadManager::ImageRequestCount();
    CallBuiltin("game_end");
  };
  const std::string game = WriteGame("midload");
  ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "10", "-noaudio"}), 0);
  std::filesystem::remove(game);
  EXPECT_EQ(pending, 1);
  EXPECT_EQ(TextureLoadManager::ImageRequestCount(), 0);
  EXPECT_EQ(TextureLoadManager::PageRequestCount(), 0);
  EXPECT_EQ(TextureLoadManager::GroupRequestCount(), 0);
}

// Ruling: shut-down goes on freeing everything when a surface is still pushed. The error is
// told in the log, the game still ends normally, and a second run in the process starts with
// nothing pushed.
TEST(RestartGame, ShutDownWithASurfaceStillPushedFreesEverything) {
  const Hooks hooks;
  int runs = 0;
  std::vector<int> stackAtStart;
  g_onCreate = [&] {
    ++runs;
    stackAtStart.push_back(Surface_StackCount());
  };
  // Game End, after the last frame's drawing, which would refuse an unbalanced stack.
  g_onGameEnd = [&] {
    if (runs != 1) return;
    RValue surface = Call("surface_create", {Real(16), Real(16)});
    RValue set = Call("surface_set_target", {surface});
    EXPECT_EQ(set.m_real, 1);
    EXPECT_EQ(Surface_StackCount(), 1);
  };
  const std::string game = WriteGame("shutdowngame");
  int code = -1;
  const std::string out = RunCaptured({"-game", game, "-frames", "2", "-noaudio"}, &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("Cannot free this surface - call surface_reset_target before calling surface_free"),
            std::string::npos)
      << out;
  EXPECT_EQ(Surface_StackCount(), 0);
  ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "1", "-noaudio"}), 0);
  std::filesystem::remove(game);
  EXPECT_EQ(stackAtStart, (std::vector<int>{0, 0}));
}

}  // namespace RestartGame_test
