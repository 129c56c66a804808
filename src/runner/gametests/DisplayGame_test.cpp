// What game tests rely on of the display: -displaysize fixes its size on every back end, a run
// without a window keeps the window's position, and the back buffer reads with its alpha.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "script/CompiledCode.h"

namespace DisplayGame_test {

namespace {

using gametest::Call;
using gametest::Real;

std::function<void()> g_onStep, g_onGui;
void Probe_Step(CInstance*, CInstance*) {
  if (g_onStep) g_onStep();
}
void Probe_Gui(CInstance*, CInstance*) {
  if (g_onGui) g_onGui();
}
CCompiledRegistration g_step("kfl_DisplayGame_Probe_Step", Probe_Step);
CCompiledRegistration g_gui("kfl_DisplayGame_Probe_Gui", Probe_Gui);

struct Hooks {
  ~Hooks() { g_onStep = g_onGui = nullptr; }
};

double Number(const char* builtin) {
  RValue v = Call(builtin, {});
  const double d = v.m_real;
  RValue_Destroy(&v);
  return d;
}

// A 640 x 480 game whose probe has a Step and a Draw GUI event.
std::string WriteGame() {
  DataFile::GameData g =
      gametest::OneProbeGame("displaygame", {{DataFile::Objt::kEventStep, 0, "kfl_DisplayGame_Probe_Step"},
                                             {DataFile::Objt::kEventDraw, 64, "kfl_DisplayGame_Probe_Gui"}});
  g.header.windowWidth = 640;
  g.header.windowHeight = 480;
  return gametest::WriteGameFile(g, gametest::TempGamePath("displaygame"));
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

TEST(DisplayGame, TheDisplaySizeIsFixedOnEveryBackEnd) {
  const Hooks hooks;
  const std::string game = WriteGame();
  struct Case {
    const char* what;
    std::vector<std::string> extra;
  };
  const Case cases[] = {{"null graphics device", {}}, {"OpenGL device", {"-realgraphics"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double w = 0, h = 0;
    g_onStep = [&] {
      w = Number("display_get_width");
      h = Number("display_get_height");
    };
    std::vector<std::string> args = {"-game", game, "-frames", "1", "-noaudio", "-displaysize", "1920x1080"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ASSERT_EQ(gametest::RunRunner(args), 0);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
  }
  std::filesystem::remove(game);
}

TEST(DisplayGame, ABadDisplaySizeEndsTheProcessWithCodeTwoNamingTheOption) {
  const Hooks hooks;
  const std::string game = WriteGame();
  for (const char* bad : {"0x1080", "1920", "1920x", "x1080", "1920x1080x2", "20000x10", "-5x5", "wide"}) {
    SCOPED_TRACE(bad);
    bool ran = false;
    g_onStep = [&] { ran = true; };
    int code = 0;
    const std::string out = RunCaptured({"-game", game, "-frames", "1", "-noaudio", "-displaysize", bad}, &code);
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(ran);
    EXPECT_NE(out.find(std::string("-displaysize ") + bad + ": give the width and height as <W>x<H>"),
              std::string::npos)
        << out;
  }
  std::filesystem::remove(game);
}

// Without a window the client area still has a position: set, and centred on the display.
TEST(DisplayGame, AWindowlessRunKeepsTheWindowPosition) {
  const Hooks hooks;
  const std::string game = WriteGame();
  std::vector<double> seen;
  g_onStep = [&] {
    Call("window_set_position", {Real(12), Real(34)});
    seen.push_back(Number("window_get_x"));
    seen.push_back(Number("window_get_y"));
    gametest::CallBuiltin("window_center");
    seen.push_back(Number("window_get_x"));
    seen.push_back(Number("window_get_y"));
  };
  ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "1", "-noaudio", "-displaysize", "1920x1080"}), 0);
  std::filesystem::remove(game);
  EXPECT_EQ(seen, (std::vector<double>{12, 34, (1920 - 640) / 2, (1080 - 480) / 2}));
}

// The back buffer as drawn, alpha included: GUI drawing goes straight into it.
TEST(DisplayGame, TheBackBufferReadsWithItsAlpha) {
  const Hooks hooks;
  const std::string game = WriteGame();
  std::vector<uint8_t> pixels;
  g_onGui = [&] {
    Call("draw_clear_alpha", {Real(255), Real(0.5)});  // red, half transparent
    pixels = gametest::ReadBackBuffer(2, 2);
  };
  ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "1", "-noaudio", "-realgraphics"}), 0);
  std::filesystem::remove(game);
  ASSERT_EQ(pixels.size(), 16u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pixels[size_t(i) * 4], 255);
    EXPECT_EQ(pixels[size_t(i) * 4 + 1], 0);
    EXPECT_EQ(pixels[size_t(i) * 4 + 2], 0);
    EXPECT_NEAR(pixels[size_t(i) * 4 + 3], 128, 1);
  }
}

// With the draw events switched off the room is not drawn: frame 2's Step switches them off,
// frame 5's back on, and the GUI event misses frames 2 to 4.
TEST(DisplayGame, DrawEventsSwitchedOffSkipTheRoomsDrawing) {
  const Hooks hooks;
  const std::string game = WriteGame();
  int frame = 0;
  std::vector<int> drawn;
  g_onStep = [&] {
    if (frame == 2 || frame == 5) {
      RValue none = Call("draw_enable_drawevent", {Real(frame == 5)});
      RValue_Destroy(&none);
    }
    ++frame;
  };
  g_onGui = [&] { drawn.push_back(frame - 1); };
  ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "8", "-noaudio"}), 0);
  std::filesystem::remove(game);
  EXPECT_EQ(drawn, (std::vector<int>{0, 1, 5, 6, 7}));
}

}  // namespace DisplayGame_test
