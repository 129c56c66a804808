// A game written by kfdata from a description whose layer names one of the runner's own
// filters, run on the offscreen window with the OpenGL device: the filter's shader record comes
// with the effect, so the layer is drawn through it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/Description.h"
#include "datafile/GameData.h"
#include "graphics/display/Display.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/surface/Surface.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "script/CompiledCode.h"
#include "script/FunctionTable.h"

namespace LayerEffectGame_test {

namespace {

constexpr int kW = 24, kH = 8;
// RGBA bytes, little end first.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kCyan = 0xFFFFFF00u, kBlack = 0xFF000000u;

std::vector<uint8_t> g_pixels;

// Post-Draw of the second frame: the room is in the application surface; then the game ends.
void Probe_PostDraw(CInstance*, CInstance*) {
  static int frame = 0;
  if (++frame < 2) return;
  if (g_pixels.empty()) g_pixels = gametest::ReadApplicationSurface(kW, kH);
  gametest::CallBuiltin("game_end");
}
CCompiledRegistration g_probe("kfl_LayerEffectGame_Probe_PostDraw", Probe_PostDraw);

// Red at x 0 to 8 on the filtered layer, green at 8 to 16 on the layer below, the room's black
// beyond: only the filtered layer's red is inverted.
constexpr const char* kDescription = R"({
  "header": {"major_version": 2, "game_name": "layereffectgame", "window_width": 24, "window_height": 8,
             "game_speed": 0},
  "sprites": [{"name": "spr_red", "width": 8, "height": 8, "frames": [0]},
              {"name": "spr_green", "width": 8, "height": 8, "frames": [1]}],
  "objects": [{"name": "obj_red", "sprite": 0}, {"name": "obj_green", "sprite": 1},
              {"name": "obj_probe", "events": [{"type": "Draw", "subtype": 77,
                                                "code": "kfl_LayerEffectGame_Probe_PostDraw"}]}],
  "effects": [{"name": "_filter_invert"}],
  "rooms": [{"name": "rm_fx", "width": 24, "height": 8,
             "instances": [{"object": "obj_red"}, {"object": "obj_green", "x": 8}, {"object": "obj_probe"}],
             "layers": [{"name": "Back", "depth": 100, "instances": [1]},
                        {"name": "Front", "depth": 0, "effect": "_filter_invert", "instances": [0, 2]}]}]
})";

std::string WriteGame() {
  DataFile::GameData g = DataFile::Description_Parse(kDescription, "layereffectgame.json");
  DataFile::TexturePageDef page;
  page.width = 16, page.height = 8;
  page.image = {'R', 'A', 'W', ' ', 16, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      for (int k = 0; k < 4; ++k) page.image.push_back(uint8_t((x < 8 ? kRed : kGreen) >> (8 * k)));
  g.texturePages = {page};
  g.pageEntries = {{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0}, {8, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0}};
  return gametest::WriteGameFile(g, gametest::TempGamePath("layereffectgame"));
}

// Pixels off the picture (-1: none were read); the first goes to standard error.
int RunAndCompare() {
  const std::string game = WriteGame();
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);
  const int code = gametest::RunRunner({"-game", game, "-noaudio"});
  std::filesystem::remove(game);
  if (code != 0 || g_pixels.size() != size_t(kW) * kH * 4) {
    std::fprintf(stderr, "runner exit %d, %zu bytes read\n", code, g_pixels.size());
    return -1;
  }
  int wrong = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = &g_pixels[(size_t(y) * kW + size_t(x)) * 4];
      const uint32_t want = x < 8 ? kCyan : x < 16 ? kGreen : kBlack;
      bool ok = true;
      for (int k = 0; k < 3; ++k) ok = ok && std::abs(int(p[k]) - int((want >> (8 * k)) & 0xFF)) <= 8;
      if (!ok && wrong++ == 0)
        std::fprintf(stderr, "first wrong pixel at (%d, %d): %02x%02x%02x%02x\n", x, y, p[3], p[2], p[1], p[0]);
    }
  return wrong;
}

// In a process of its own: a game run before in this one leaves the runner's globals behind.
TEST(LayerEffectGame, ALayerNamingABuiltInFilterDrawsThroughItsShader) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(RunAndCompare() == 0 ? 0 : 1), testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace LayerEffectGame_test
