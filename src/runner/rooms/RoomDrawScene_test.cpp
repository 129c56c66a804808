// A whole game written by kfdata's writer and run by the runner on the offscreen window with
// the OpenGL device: a tiled background layer, a tilemap, two sprite instances and a view whose
// camera looks at part of the room. The application surface's pixels after the room is drawn
// must match the picture worked out by hand, also for a second game in the same process and
// after game_restart.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "graphics/display/Display.h"
#include "graphics/state/RenderState.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/surface/Surface.h"
#include "runner/Runner.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "script/CompiledCode.h"
#include "script/FunctionTable.h"

namespace RoomDrawScene_test {

namespace fs = std::filesystem;

namespace {

constexpr int kW = 64, kH = 48;             // window, view and port
constexpr int kViewX = 16, kViewY = 8;      // where the view looks in the 128 x 96 room
constexpr uint32_t kBlue = 0xFFFF0000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;  // RGBA bytes, little end first

std::vector<std::vector<uint8_t>> g_pictures;  // one per room start, in order
int g_frame = 0;
int g_restarts = 0;  // game_restart calls still to make

// Post-Draw: the room is in the application surface now. The second frame of each start is
// read, then the game restarts or ends.
void Probe_PostDraw(CInstance*, CInstance*) {
  if (++g_frame < 2) return;
  g_frame = 0;
  g_pictures.push_back(gametest::ReadApplicationSurface(kW, kH));
  if (g_restarts > 0) {
    --g_restarts;
    gametest::CallBuiltin("game_restart");
  } else {
    gametest::CallBuiltin("game_end");
  }
}
CCompiledRegistration g_probe("kfl_RoomDrawScene_Probe_PostDraw", Probe_PostDraw);

// An RGBA PNG with stored (uncompressed) deflate blocks through zlib.
std::vector<uint8_t> Png(int w, int h, const std::vector<uint32_t>& rgba) {
  auto be32 = [](std::vector<uint8_t>& o, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) o.push_back(uint8_t(v >> s));
  };
  auto chunk = [&](std::vector<uint8_t>& o, const char* tag, const std::vector<uint8_t>& data) {
    be32(o, uint32_t(data.size()));
    std::vector<uint8_t> body(tag, tag + 4);
    body.insert(body.end(), data.begin(), data.end());
    o.insert(o.end(), body.begin(), body.end());
    be32(o, uint32_t(crc32(0, body.data(), uInt(body.size()))));
  };
  std::vector<uint8_t> raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 4; ++k) raw.push_back(uint8_t(rgba[size_t(y * w + x)] >> (8 * k)));
  }
  uLongf len = compressBound(uLong(raw.size()));
  std::vector<uint8_t> z(len);
  compress(z.data(), &len, raw.data(), uLong(raw.size()));
  z.resize(len);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  be32(ihdr, uint32_t(w));
  be32(ihdr, uint32_t(h));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

// One 32 x 8 page: the background's blue square, the red sprite, then the tile set's two
// cells (empty, green).
std::string WriteGame() {
  using namespace DataFile;
  GameData g;
  g.header.formatVersion = 17;
  g.header.majorVersion = 2;
  g.header.gameName = "roomdrawscene";
  g.header.windowWidth = kW;
  g.header.windowHeight = kH;
  g.header.gameSpeed = 0;
  std::vector<uint32_t> page(32 * 8, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 32; ++x) page[size_t(y * 32 + x)] = x < 8 ? kBlue : x < 16 ? kRed : x < 24 ? 0 : kGreen;
  TexturePageDef p;
  p.image = Png(32, 8, page);
  p.width = 32;
  p.height = 8;
  g.texturePages = {p};
  auto entry = [](int16_t x, int16_t w) { return PageEntryDef{x, 0, w, 8, 0, 0, w, 8, w, 8, 0}; };
  g.pageEntries = {entry(0, 8), entry(8, 8), entry(16, 16)};
  SpriteDef bg;
  bg.name = "spr_back";
  bg.width = bg.height = 8;
  bg.frames = {0};
  SpriteDef red = bg;
  red.name = "spr_red";
  red.frames = {1};
  red.bboxRight = red.bboxBottom = 7;
  g.sprites = {bg, red};
  BackgroundDef ts;
  ts.name = "ts_green";
  ts.pageEntry = 2;
  ts.tileWidth = ts.tileHeight = 8;
  ts.tileColumns = 2;
  ts.tileCount = 2;
  ts.frames = {0, 1};
  g.backgrounds = {ts};

  ObjectDef block;
  block.name = "obj_block";
  block.sprite = 1;
  ObjectDef probe;
  probe.name = "obj_probe";
  probe.events = {{Objt::kEventDraw, 77, "kfl_RoomDrawScene_Probe_PostDraw"}};
  g.objects = {block, probe};

  RoomDef r;
  r.name = "rm_scene";
  r.width = 128;
  r.height = 96;
  r.viewsEnabled = true;
  View v;
  v.visible = true;
  v.viewX = kViewX;
  v.viewY = kViewY;
  v.viewWidth = v.portWidth = kW;
  v.viewHeight = v.portHeight = kH;
  r.views = {v};
  r.instances.resize(3);
  r.instances[0] = {24, 16, 0};
  r.instances[1] = {56, 40, 0};
  r.instances[1].scaleY = 2;  // the page's edge clamps it: no filtering across cells
  r.instances[2] = {0, 0, 1};
  LayerDef back;
  back.name = "Background";
  back.type = Layer::kTypeBackground;
  back.depth = 300;
  back.bgSprite = 0;
  back.htiled = back.vtiled = true;
  LayerDef tiles;
  tiles.name = "Tiles";
  tiles.type = Layer::kTypeTilemap;
  tiles.depth = 200;
  tiles.tileset = 0;
  tiles.tilemapWidth = 16;
  tiles.tilemapHeight = 12;
  tiles.cells.assign(16 * 12, 0);
  for (int row = 0; row < 12; ++row) tiles.cells[size_t(row * 16 + 4)] = 1;  // room x 32 to 40
  LayerDef inst;
  inst.name = "Instances";
  inst.depth = 100;
  inst.instances = {0, 1, 2};
  r.layers = {back, tiles, inst};
  g.rooms = {r};
  return gametest::WriteGameFile(g, gametest::TempGamePath("roomdrawscene"));
}

// The picture by hand, in window pixels (room minus the view's corner).
uint32_t Expected(int px, int py) {
  const int x = px + kViewX, y = py + kViewY;
  if (x >= 24 && x < 32 && y >= 16 && y < 24) return kRed;
  if (x >= 56 && x < 64 && y >= 40 && y < 56) return kRed;  // twice as tall
  if (x >= 32 && x < 40) return kGreen;
  return kBlue;
}

// How many pixels of the picture are off; the first goes to standard error.
int WrongPixels(const std::vector<uint8_t>& pixels) {
  int wrong = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = &pixels[(size_t(y) * kW + size_t(x)) * 4];
      const uint32_t want = Expected(x, y);
      bool ok = true;
      for (int k = 0; k < 4; ++k) ok = ok && std::abs(int(p[k]) - int((want >> (8 * k)) & 0xFF)) <= 8;
      if (!ok && wrong++ == 0)
        std::fprintf(stderr, "first wrong pixel at (%d, %d): %02x%02x%02x%02x\n", x, y, p[3], p[2], p[1], p[0]);
    }
  return wrong;
}

// Runs the game, restarting it `restarts` times; the pictures read, one per start.
std::vector<std::vector<uint8_t>> RunGame(int restarts) {
  const std::string game = WriteGame();
  g_pictures.clear();
  g_frame = 0;
  g_restarts = restarts;
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);
  const int code = gametest::RunRunner({"-game", game, "-noaudio"});
  unsetenv("SDL_VIDEODRIVER");
  fs::remove(game);
  EXPECT_EQ(code, 0);
  return g_pictures;
}

void ExpectThePicture(const std::vector<std::vector<uint8_t>>& pictures, size_t count) {
  ASSERT_EQ(pictures.size(), count);
  for (size_t k = 0; k < count; ++k) {
    ASSERT_EQ(pictures[k].size(), size_t(kW) * kH * 4) << "picture " << k << " was not read";
    EXPECT_EQ(WrongPixels(pictures[k]), 0) << "picture " << k;
  }
}

TEST(RoomDrawScene, BackgroundTilemapSpritesAndViewMatchThePicture) { ExpectThePicture(RunGame(0), 1); }

// Nothing of the first game (textures, tile sets, sprites, layers, hooks) is left to spoil the
// second's drawing, nor that of a restart.
TEST(RoomDrawScene, ASecondGameAndARestartDrawTheWholeSceneAgain) {
  const std::vector<std::vector<uint8_t>> first = RunGame(0);
  ExpectThePicture(first, 1);
  const std::vector<std::vector<uint8_t>> second = RunGame(1);
  ExpectThePicture(second, 2);
  if (!first.empty() && second.size() == 2) {
    EXPECT_EQ(second[0], first[0]);
    EXPECT_EQ(second[1], first[0]);
  }
}

}  // namespace

}  // namespace RoomDrawScene_test
