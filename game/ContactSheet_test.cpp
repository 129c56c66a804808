// Every sprite of the game's manifests drawn through the OpenGL device on the offscreen window,
// frame 0 of each scaled into a cell of a grid, saved as a PNG under the build tree for a person
// to look at; every shader of the data must have compiled on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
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

// --- the characters' sheet: every frame of the figures and creatures, from the built pages ---

// The figures' sprites: whole figures stand on their origin row; the body parts drawn above the
// legs (the pirate's body, the skeleton's body and head) do not.
struct Figure {
  int sprite;
  bool part;
};
constexpr Figure kFigures[] = {
    {0, false},   {2, false},   {4, false},   {5, false},   {6, false},   {7, false},   {11, false},  {12, false},
    {50, true},   {234, false}, {59, false},  {63, false},  {16, false},  {95, false},  {3, false},   {38, false},
    {13, false},  {14, false},  {15, false},  {17, false},  {186, true},  {254, true},  {58, false},  {62, false},
    {141, false}, {145, false}, {140, false}, {10, false},  {191, false}, {138, false}, {134, false}, {135, false},
    {246, false}, {247, false}, {248, false}};
constexpr int kPlayerRuns[] = {0, 2, 4, 5, 6, 7, 11, 12}, kSkeletonRuns[] = {13, 14, 15, 17};

struct Built {
  DataFile::GameData game;
  std::map<int, std::vector<Art::CImage>> frames;  // by sprite
};

const Built& Characters() {
  static const Built built = [] {
    Built b;
    b.game = DataFile::Description_Load(KF_GAME_ASSETS "/game.json");
    GameAssets::Assets_Build(KF_GAME_ASSETS, b.game, true);
    std::map<int, Art::CImage> pages;
    for (const Figure& f : kFigures) {
      const DataFile::SpriteDef& s = b.game.sprites[size_t(f.sprite)];
      for (int32_t entry : s.frames) {
        const DataFile::PageEntryDef& e = b.game.pageEntries[size_t(entry)];
        if (!pages.count(e.page)) {
          std::string reason;
          if (!Art::Png_DecodeMemory(b.game.texturePages[size_t(e.page)].image, pages[e.page], reason))
            ADD_FAILURE() << "page " << e.page << ": " << reason;
        }
        Art::CImage frame(e.width, e.height);
        for (int y = 0; y < e.height; ++y)
          for (int x = 0; x < e.width; ++x) frame.Set(x, y, pages[e.page].Get(e.x + x, e.y + y));
        b.frames[f.sprite].push_back(std::move(frame));
      }
    }
    return b;
  }();
  return built;
}

int TopRow(const Art::CImage& img) {
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x)
      if (img.Get(x, y).a) return y;
  return img.Height();
}
bool RowShows(const Art::CImage& img, int y) {
  for (int x = 0; x < img.Width(); ++x)
    if (img.Get(x, y).a) return true;
  return false;
}

// The figures as the game puts them together in their model surfaces: legs, then body, then
// head, each run frame with the body (and head) frame of its direction.
std::vector<std::vector<Art::CImage>> Assembled(const Built& b) {
  struct Layer {
    int sprite;
    int frame;  // -1: the run's own frame
  };
  const std::vector<std::vector<Layer>> figures = {
      {{0, -1}, {50, 0}},  {{2, -1}, {50, 1}},  {{4, -1}, {50, 2}},  {{5, -1}, {50, 3}},
      {{6, -1}, {50, 4}},  {{7, -1}, {50, 5}},  {{11, -1}, {50, 6}}, {{12, -1}, {50, 7}},
      {{13, -1}, {186, 0}, {254, 0}}, {{14, -1}, {186, 0}, {254, 1}},
      {{15, -1}, {186, 0}, {254, 2}}, {{17, -1}, {186, 0}, {254, 7}}};
  std::vector<std::vector<Art::CImage>> out;
  for (const auto& layers : figures) {
    std::vector<Art::CImage> strip;
    for (const Art::CImage& legs : b.frames.at(layers[0].sprite)) {
      Art::CImage figure = legs;
      for (size_t l = 1; l < layers.size(); ++l) {
        const Art::CImage& part = b.frames.at(layers[l].sprite)[size_t(layers[l].frame)];
        for (int y = 0; y < part.Height(); ++y)
          for (int x = 0; x < part.Width(); ++x) figure.Blend(x, y, part.Get(x, y));
      }
      strip.push_back(std::move(figure));
    }
    out.push_back(std::move(strip));
  }
  return out;
}

// One strip per sprite, then one per assembled figure: the frames at 1x, then at 4x, on sand.
TEST(ContactSheet, TheCharactersSheetShowsEveryFrameAt1xAnd4x) {
  const Built& b = Characters();
  std::vector<const std::vector<Art::CImage>*> strips;
  for (const Figure& f : kFigures) strips.push_back(&b.frames.at(f.sprite));
  const std::vector<std::vector<Art::CImage>> assembled = Assembled(b);
  for (const auto& strip : assembled) strips.push_back(&strip);
  constexpr int kGap = 2, kScale = 4;
  int width = 0, height = 0;
  for (const auto* frames : strips) {
    const int n = int(frames->size()), w = frames->front().Width(), h = frames->front().Height();
    width = std::max(width, n * (w + kGap) + kGap * 4 + n * (w * kScale + kGap));
    height += h * kScale + kGap * 2;
  }
  const Art::Colour sand = Art::Palette("sand")[1], seam = Art::Palette("sand")[0];
  Art::CImage sheet(width, height, sand);
  int y = 0;
  for (const auto* strip : strips) {
    const std::vector<Art::CImage>& frames = *strip;
    const struct {
      int width, height;
    } s = {frames.front().Width(), frames.front().Height()};
    int x = kGap;
    for (const Art::CImage& frame : frames) {
      for (int j = 0; j < s.height; ++j)
        for (int i = 0; i < s.width; ++i) sheet.Blend(x + i, y + kGap + j, frame.Get(i, j));
      x += s.width + kGap;
    }
    x += kGap * 3;
    for (const Art::CImage& frame : frames) {
      for (int j = 0; j < s.height * kScale; ++j)
        for (int i = 0; i < s.width * kScale; ++i) sheet.Blend(x + i, y + kGap + j, frame.Get(i / kScale, j / kScale));
      x += s.width * kScale + kGap;
    }
    y += s.height * kScale + kGap * 2;
    sheet.Rect(0, y - 1, width, 1, seam);
  }
  const std::vector<uint8_t> png = Art::Png_Encode(sheet);
  FILE* out = std::fopen(KF_CHARACTER_SHEET, "wb");
  ASSERT_TRUE(out) << KF_CHARACTER_SHEET;
  EXPECT_EQ(std::fwrite(png.data(), 1, png.size(), out), png.size());
  std::fclose(out);
}

TEST(ContactSheet, TheCharactersMoveTurnAndStand) {
  const Built& b = Characters();
  for (const Figure& f : kFigures) {
    const DataFile::SpriteDef& s = b.game.sprites[size_t(f.sprite)];
    const std::vector<Art::CImage>& frames = b.frames.at(f.sprite);
    ASSERT_EQ(frames.size(), s.frames.size()) << s.name;
    for (size_t k = 0; k + 1 < frames.size(); ++k)
      EXPECT_NE(frames[k].Pixels(), frames[k + 1].Pixels()) << s.name << " frames " << k << " and " << k + 1 << " are alike";
    const bool bottom = s.yOrigin == s.height && s.xOrigin == s.width / 2;
    for (size_t k = 0; bottom && !f.part && k < frames.size(); ++k)
      EXPECT_TRUE(RowShows(frames[k], s.height - 1)) << s.name << " frame " << k << " does not stand on its origin row";
  }
  // The run cycles crouch at frames 3 and 8, where the runner's bounce lifts the figure.
  std::vector<int> runs(std::begin(kPlayerRuns), std::end(kPlayerRuns));
  runs.insert(runs.end(), std::begin(kSkeletonRuns), std::end(kSkeletonRuns));
  for (int r : runs) {
    const std::vector<Art::CImage>& frames = b.frames.at(r);
    ASSERT_EQ(frames.size(), 10u) << r;
    for (size_t k = 0; k < 10; ++k) {
      if (k == 3 || k == 8) continue;
      for (size_t low : {3u, 8u})
        EXPECT_GT(TopRow(frames[low]), TopRow(frames[k])) << b.game.sprites[size_t(r)].name << ": frame " << low << " against " << k;
    }
  }
  // Each direction shows its own picture: the bodies' and the head's frames, the runs' frame 0.
  auto allDiffer = [](const std::vector<const Art::CImage*>& pictures, const std::string& what) {
    for (size_t i = 0; i < pictures.size(); ++i)
      for (size_t j = i + 1; j < pictures.size(); ++j)
        EXPECT_NE(pictures[i]->Pixels(), pictures[j]->Pixels()) << what << ": directions " << i << " and " << j;
  };
  for (int sprite : {50, 254}) {
    std::vector<const Art::CImage*> pictures;
    for (const Art::CImage& frame : b.frames.at(sprite)) pictures.push_back(&frame);
    EXPECT_EQ(pictures.size(), 8u);
    allDiffer(pictures, b.game.sprites[size_t(sprite)].name);
  }
  std::vector<const Art::CImage*> player, skeleton;
  for (int r : kPlayerRuns) player.push_back(&b.frames.at(r)[0]);
  for (int r : kSkeletonRuns) skeleton.push_back(&b.frames.at(r)[0]);
  allDiffer(player, "spr_pl_run_");
  allDiffer(skeleton, "spr_sk_run_");
}

}  // namespace

}  // namespace ContactSheet_test
