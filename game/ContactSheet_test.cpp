// Every sprite of the game's manifests drawn through the OpenGL device on the offscreen window,
// frame 0 of each scaled into a cell of a grid, saved as a PNG under the build tree for a person
// to look at; every shader of the data must have compiled on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/Description.h"
#include "datafile/GameData.h"
#include "gameassets/GameAssets.h"
#include "gameassets/Raster.h"
#include "graphics/Display.h"
#include "runner/GameRunTestSupport.h"
#include "script/CompiledCode.h"
#include "testing/MesaDrivers.h"

namespace ContactSheet_test {

namespace {

// Inside the offscreen display (1024 x 768), room, window and application surface alike.
constexpr int kCell = 48, kColumns = 21, kRows = 16, kW = kCell * kColumns, kH = kCell * kRows;

std::vector<uint8_t> g_pixels;
int g_sprites = 0, g_shaders = 0;
std::vector<int> g_uncompiled;

double Num(const char* builtin, std::vector<RValue> args) {
  RValue r = gametest::Call(builtin, std::move(args));
  const double d = r.m_real;
  RValue_Destroy(&r);
  return d;
}

void Sheet_Draw(CInstance*, CInstance*) {
  using gametest::Real;
  for (int i = 0; i < g_sprites; ++i) {
    if (Num("sprite_exists", {Real(i)}) == 0) continue;
    const double w = Num("sprite_get_width", {Real(i)}), h = Num("sprite_get_height", {Real(i)});
    const double s = std::min(2.0, (kCell - 4) / std::max(w, h));
    const double x = (i % kColumns) * kCell + (kCell - w * s) / 2 + Num("sprite_get_xoffset", {Real(i)}) * s;
    const double y = (i / kColumns) * kCell + (kCell - h * s) / 2 + Num("sprite_get_yoffset", {Real(i)}) * s;
    RValue r = gametest::Call("draw_sprite_ext", {Real(i), Real(0), Real(x), Real(y), Real(s), Real(s), Real(0),
                                                  Real(0xFFFFFF), Real(1)});
    RValue_Destroy(&r);
  }
}

// Post-Draw of the second frame: the sheet is in the application surface; then the game ends.
void Sheet_PostDraw(CInstance*, CInstance*) {
  static int frame = 0;
  if (++frame < 2) return;
  for (int i = 0; i < g_shaders; ++i)
    if (Num("shader_is_compiled", {gametest::Real(i)}) == 0) g_uncompiled.push_back(i);
  if (g_pixels.empty()) g_pixels = gametest::ReadApplicationSurface(kW, kH);
  gametest::CallBuiltin("game_end");
}
CCompiledRegistration g_draw("kfl_ContactSheet_Draw", Sheet_Draw);
CCompiledRegistration g_postDraw("kfl_ContactSheet_PostDraw", Sheet_PostDraw);

// The game's sprites, fonts and shaders in a room of one object that draws the sheet.
std::string WriteGame() {
  DataFile::GameData g = DataFile::Description_Load(KF_GAME_ASSETS "/game.json");
  GameAssets::Assets_Build(KF_GAME_ASSETS, g, true);
  g_sprites = int(g.sprites.size());
  g_shaders = int(g.shaders.size());
  g.globalScripts.clear();
  g.timelines.clear();
  g.header.windowWidth = kW, g.header.windowHeight = kH;
  DataFile::ObjectDef sheet;
  sheet.name = "obj_sheet";
  sheet.events = {{8, 0, "kfl_ContactSheet_Draw"}, {8, 77, "kfl_ContactSheet_PostDraw"}};
  g.objects = {sheet};
  DataFile::RoomDef room;
  room.name = "rm_sheet";
  room.width = kW, room.height = kH;
  room.colour = 0x303030;
  room.instances.resize(1);
  room.instances[0].object = 0;
  DataFile::LayerDef layer;
  layer.name = "instances";
  layer.instances = {0};
  room.layers = {layer};
  g.rooms = {room};
  return gametest::WriteGameFile(g, gametest::TempGamePath("contactsheet"));
}

// 0 when the sheet was drawn and saved, every shader compiled and every sprite cell shows
// something; otherwise what went wrong goes to standard error.
int DrawSheet() {
  const std::string game = WriteGame();
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);
  const int code = gametest::RunRunner({"-game", game, "-noaudio"});
  std::filesystem::remove(game);
  if (code != 0 || g_pixels.size() != size_t(kW) * kH * 4) {
    std::fprintf(stderr, "runner exit %d, %zu bytes read\n", code, g_pixels.size());
    return 1;
  }
  Art::CImage image(kW, kH);
  image.Pixels() = g_pixels;
  for (int y = 0; y < kH; ++y)  // opaque, as a person looks at it
    for (int x = 0; x < kW; ++x) {
      Art::Colour c = image.Get(x, y);
      c.a = 255;
      image.Set(x, y, c);
    }
  const std::vector<uint8_t> png = Art::Png_Encode(image);
  FILE* f = std::fopen(KF_CONTACT_SHEET, "wb");
  if (!f || std::fwrite(png.data(), 1, png.size(), f) != png.size()) {
    std::fprintf(stderr, "cannot write %s\n", KF_CONTACT_SHEET);
    if (f) std::fclose(f);
    return 1;
  }
  std::fclose(f);
  int failures = 0;
  for (int i : g_uncompiled) std::fprintf(stderr, "shader %d did not compile\n", i), ++failures;
  // Each sprite's cell differs somewhere from the room's colour.
  for (int i = 0; i < g_sprites; ++i) {
    bool drawn = false;
    for (int y = (i / kColumns) * kCell; y < (i / kColumns + 1) * kCell && !drawn; ++y)
      for (int x = (i % kColumns) * kCell; x < (i % kColumns + 1) * kCell && !drawn; ++x) {
        const Art::Colour c = image.Get(x, y);
        drawn = c.r != 0x30 || c.g != 0x30 || c.b != 0x30;
      }
    if (!drawn) std::fprintf(stderr, "sprite %d shows nothing\n", i), ++failures;
  }
  return failures == 0 ? 0 : 1;
}

// In a process of its own: the game runs before in this one leave the runner's globals behind.
TEST(ContactSheet, EverySpriteIsDrawnThroughTheOpenGLDevice) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(DrawSheet()), testing::ExitedWithCode(0), "") << KF_CONTACT_SHEET;
}

}  // namespace

}  // namespace ContactSheet_test
