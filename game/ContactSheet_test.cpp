// Every sprite of the game's manifests drawn through the OpenGL device on the offscreen window,
// frame 0 of each scaled into a cell of a grid, saved as a PNG under the build tree for a person
// to look at; every shader of the data must have compiled on the way. Beside it, sheets of every
// frame of the characters and of the effects, the effects' shaders read back from the device
// and the weapons drawn textured, with the tests of the roles those sprites and models keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/GameData.h"
#include "game/testing/GameFile.h"
#include "game/testing/Pictures.h"
#include "gameassets/Raster.h"
#include "gameassets/Models.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "graphics/display/Display.h"
#include "graphics/GraphicsBuiltins.h"
#include "graphics/shader/ShaderTestSupport.h"
#include "runner/gametests/GameRunTestSupport.h"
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
  if (g_pixels.empty()) g_pixels = pictures::ApplicationSurface(kW, kH).rgba;
  gametest::CallBuiltin("game_end");
}
CCompiledRegistration g_draw("kfl_ContactSheet_Draw", Sheet_Draw);
CCompiledRegistration g_postDraw("kfl_ContactSheet_PostDraw", Sheet_PostDraw);

// The game's sprites, fonts and shaders in a room of one object that draws the sheet.
std::string WriteGame() {
  DataFile::GameData g = game_file::Data(true);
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

// ---------------------------------------------------------------- the characters' sheet: every frame of the figures and creatures, from the built pages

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
    {246, false}, {247, false}, {248, false}, {286, false}};
constexpr int kPlayerRuns[] = {0, 2, 4, 5, 6, 7, 11, 12}, kSkeletonRuns[] = {13, 14, 15, 17};

struct Built {
  DataFile::GameData game;
  std::map<int, std::vector<Art::CImage>> frames;  // by sprite
};

// The game's manifests built, and the frames of `sprites` cut from the built pages.
Built BuildFrames(const std::vector<int>& sprites) {
  Built b;
  b.game = game_file::Data(true);
  std::map<int, Art::CImage> pages;
  for (int sprite : sprites) {
    const DataFile::SpriteDef& s = b.game.sprites[size_t(sprite)];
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
      b.frames[sprite].push_back(std::move(frame));
    }
  }
  return b;
}

const Built& Characters() {
  static const Built built = [] {
    std::vector<int> sprites;
    for (const Figure& f : kFigures) sprites.push_back(f.sprite);
    return BuildFrames(sprites);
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

// One row per strip: its frames at 1x, then at 4x, on sand, a seam under each row.
Art::CImage StripSheet(const std::vector<const std::vector<Art::CImage>*>& strips) {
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
    const int w = frames.front().Width(), h = frames.front().Height();
    int x = kGap;
    for (const Art::CImage& frame : frames) {
      for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) sheet.Blend(x + i, y + kGap + j, frame.Get(i, j));
      x += w + kGap;
    }
    x += kGap * 3;
    for (const Art::CImage& frame : frames) {
      for (int j = 0; j < h * kScale; ++j)
        for (int i = 0; i < w * kScale; ++i) sheet.Blend(x + i, y + kGap + j, frame.Get(i / kScale, j / kScale));
      x += w * kScale + kGap;
    }
    y += h * kScale + kGap * 2;
    sheet.Rect(0, y - 1, width, 1, seam);
  }
  return sheet;
}

void WritePng(const char* path, const Art::CImage& image) {
  const std::vector<uint8_t> png = Art::Png_Encode(image);
  FILE* out = std::fopen(path, "wb");
  ASSERT_TRUE(out) << path;
  EXPECT_EQ(std::fwrite(png.data(), 1, png.size(), out), png.size());
  std::fclose(out);
}

// One strip per sprite, then one per assembled figure: the frames at 1x, then at 4x, on sand.
TEST(ContactSheet, TheCharactersSheetShowsEveryFrameAt1xAnd4x) {
  const Built& b = Characters();
  std::vector<const std::vector<Art::CImage>*> strips;
  for (const Figure& f : kFigures) strips.push_back(&b.frames.at(f.sprite));
  const std::vector<std::vector<Art::CImage>> assembled = Assembled(b);
  for (const auto& strip : assembled) strips.push_back(&strip);
  WritePng(KF_CHARACTER_SHEET, StripSheet(strips));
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

// ---------------------------------------------------------------- the effects' sheet: shots, pickups, spawners, effects and particles, the shaders read
// back from the OpenGL device, the two weapons textured

struct Role {
  int sprite, width, height, xOrigin, yOrigin, frames;
  int animates;  // 1 plays at its own speed, 0 frames picked by the code, -1 either
  const char* name;  // nullptr: any
};
// Sizes, origins and frames as the game's code uses them.
constexpr Role kEffectRoles[] = {
    {284, 10, 10, 5, 5, 1, -1, "spr_cannonball"},  // the regular shot, a flat quad about its centre
    {285, 6, 6, 3, 3, 1, -1, "spr_bullet"},        // the skeleton's shot
    {64, 16, 16, 8, 8, 8, 1, nullptr},             // the bomb: one pass of its frames is the fuse
    {52, 12, 12, 6, 12, 6, 1, nullptr},            // the coin plays at its own speed, standing
    {129, 16, 16, 8, 16, 1, -1, "spr_pickup_beachball"},  // ammunition pickups, their frame held
    {131, 16, 16, 8, 16, 1, -1, "spr_pickup_bomb"},
    {130, 32, 32, 0, 0, 1, -1, nullptr},  // the beach ball's sphere texture
    {51, 32, 32, 0, 0, 1, -1, nullptr},   // the roll ball's sphere texture
    {215, 32, 32, 0, 0, 1, -1, nullptr},  // the cannon's texture
    {157, 32, 16, 0, 0, 1, -1, nullptr},  // the blunderbuss's texture
    {123, 28, 9, 14, 4, 1, -1, nullptr},  // the dropped blunderbuss, lying flat
    {163, 16, 16, 0, 8, 3, 1, nullptr},   // the muzzle flash, from the muzzle outwards
    {164, 96, 96, 48, 48, 8, 1, nullptr},  // the explosion: 0.67 x its width is the blast radius
    {283, 32, 24, 16, 24, 6, 1, nullptr},  // the splash, standing on the water at height 0
    {152, 8, 8, 4, 4, 4, 0, nullptr},      // debris: a random frame each
    {55, 48, 48, 24, 48, 6, 1, nullptr},   // the portal opens, turns and closes at its own speed
    {22, 48, 48, 24, 48, 6, 1, nullptr},
    {47, 48, 48, 24, 48, 6, 1, nullptr},
    {60, 32, 24, 16, 24, 1, -1, nullptr},  // the spawners: their sprites size their boxes
    {61, 24, 32, 12, 32, 1, -1, nullptr},
    // particle sprites
    {34, 16, 16, 8, 8, 1, -1, nullptr},
    {35, 4, 4, 2, 2, 4, -1, nullptr},
    {37, 8, 8, 4, 4, 1, -1, nullptr},
    {39, 8, 4, 4, 2, 1, -1, nullptr},
    {40, 8, 8, 4, 4, 4, -1, nullptr},
    {41, 8, 8, 4, 4, 1, -1, nullptr},
    {42, 6, 6, 3, 3, 3, -1, nullptr},
    {43, 12, 12, 6, 6, 1, -1, nullptr},
    {45, 12, 12, 6, 6, 1, -1, nullptr},
    {46, 8, 8, 4, 4, 4, -1, nullptr},
    {48, 24, 24, 12, 12, 1, -1, nullptr},
    {49, 2, 2, 1, 1, 1, -1, nullptr},
};
// The particle sprites that their types tint: near white, and (most types keep only texels of
// alpha 255) hard-edged.
constexpr int kTintedParticles[] = {34, 35, 37, 39, 40, 41, 42, 48, 49};

const Built& Effects() {
  static const Built built = [] {
    std::vector<int> sprites;
    for (const Role& r : kEffectRoles) sprites.push_back(r.sprite);
    return BuildFrames(sprites);
  }();
  return built;
}

int Opaque(const Art::CImage& img) {
  int n = 0;
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) n += img.Get(x, y).a > 0;
  return n;
}
int Count(const Art::CImage& img, Art::Colour c) {
  int n = 0;
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) n += img.Get(x, y) == c;
  return n;
}
int Columns(const Art::CImage& img) {  // the width of what shows
  int lo = img.Width(), hi = -1;
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x)
      if (img.Get(x, y).a) lo = std::min(lo, x), hi = std::max(hi, x);
  return hi - lo + 1;
}

TEST(EffectArt, SpritesKeepTheRolesTheirPartsGiveThem) {
  const Built& b = Effects();
  for (const Role& r : kEffectRoles) {
    ASSERT_LT(size_t(r.sprite), b.game.sprites.size());
    const DataFile::SpriteDef& s = b.game.sprites[size_t(r.sprite)];
    ASSERT_TRUE(s.present) << r.sprite;
    EXPECT_EQ(s.width, r.width) << s.name;
    EXPECT_EQ(s.height, r.height) << s.name;
    EXPECT_EQ(s.xOrigin, r.xOrigin) << s.name;
    EXPECT_EQ(s.yOrigin, r.yOrigin) << s.name;
    EXPECT_EQ(int(s.frames.size()), r.frames) << s.name;
    if (r.animates >= 0 && r.frames > 1) {
      EXPECT_EQ(s.playbackSpeed > 0, r.animates == 1) << s.name;
    }
    if (r.name) {
      EXPECT_EQ(s.name, r.name) << r.sprite;
    }
  }
  // The bomb explodes at the end of its animation, which must come before its 720-step life ends.
  const DataFile::SpriteDef& bomb = b.game.sprites[64];
  EXPECT_LT(double(bomb.frames.size()) * 60 / bomb.playbackSpeed, 720);
  // The portal object starts on its opening sprite.
  const int32_t portal = b.game.objects[41].sprite;
  EXPECT_TRUE(portal == 55 || portal == 22) << portal;
  // 129 is the beach ball (red panels, no iron), 131 the bomb (iron, no red).
  const Art::Colour red = {0xe6, 0x2a, 0x3a, 255}, iron = {0x3e, 0x42, 0x4c, 255};
  EXPECT_GT(Count(b.frames.at(129)[0], red), 10);
  EXPECT_EQ(Count(b.frames.at(129)[0], iron), 0);
  EXPECT_GT(Count(b.frames.at(131)[0], iron), 10);
  EXPECT_EQ(Count(b.frames.at(131)[0], red), 0);
  for (int sprite : kTintedParticles)
    for (const Art::CImage& frame : b.frames.at(sprite)) {
      double light = 0;
      int opaque = 0;
      for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x) {
          const Art::Colour c = frame.Get(x, y);
          EXPECT_TRUE(c.a == 0 || c.a == 255) << b.game.sprites[size_t(sprite)].name << " at " << x << ", " << y;
          if (c.a) light += std::min({c.r, c.g, c.b}), ++opaque;
        }
      ASSERT_GT(opaque, 0) << sprite;
      EXPECT_GE(light / opaque, 200) << b.game.sprites[size_t(sprite)].name << " is not near white";
    }
}

TEST(EffectArt, TheEffectsMoveAsTheirRolesSay) {
  const Built& b = Effects();
  for (const Role& r : kEffectRoles) {
    const std::vector<Art::CImage>& frames = b.frames.at(r.sprite);
    for (size_t k = 0; k + 1 < frames.size(); ++k)
      EXPECT_NE(frames[k].Pixels(), frames[k + 1].Pixels())
          << b.game.sprites[size_t(r.sprite)].name << " frames " << k << " and " << k + 1 << " are alike";
  }
  auto alpha = [](const Art::CImage& img) {
    double sum = 0;
    for (int y = 0; y < img.Height(); ++y)
      for (int x = 0; x < img.Width(); ++x) sum += img.Get(x, y).a;
    return sum;
  };
  // The explosion grows over its first frames and fades at the end.
  const std::vector<Art::CImage>& blast = b.frames.at(164);
  for (size_t k = 0; k < 3; ++k) EXPECT_LT(Columns(blast[k]), Columns(blast[k + 1])) << "explosion frame " << k;
  EXPECT_LT(alpha(blast[7]), alpha(blast[3]) / 2);
  // The portal grows while it opens and shrinks while it closes.
  for (size_t k = 0; k + 1 < 6; ++k) {
    EXPECT_LT(Opaque(b.frames.at(55)[k]), Opaque(b.frames.at(55)[k + 1])) << "opening frame " << k;
    EXPECT_GT(Opaque(b.frames.at(47)[k]), Opaque(b.frames.at(47)[k + 1])) << "closing frame " << k;
  }
  // The bomb's fuse burns down: its burning end (what shows above the cap, rows 0 to 3) comes
  // nearer the cap (7, 4) every frame, until the last frame flares.
  for (size_t k = 0; k + 2 < 8; ++k) {
    auto reach = [](const Art::CImage& img) {
      int far = 0;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < img.Width(); ++x)
          if (img.Get(x, y).a) far = std::max(far, (x - 7) * (x - 7) + (y - 4) * (y - 4));
      return far;
    };
    EXPECT_GT(reach(b.frames.at(64)[k]), reach(b.frames.at(64)[k + 1])) << "fuse frame " << k;
  }
  // The coin turns: face, narrower to its edge, and back.
  const int widths[] = {10, 8, 4, 2, 4, 8};
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(Columns(b.frames.at(52)[k]), widths[k]) << "coin frame " << k;
  // The splash rises to its crown and sinks again.
  const std::vector<Art::CImage>& splash = b.frames.at(283);
  EXPECT_LT(TopRow(splash[2]), TopRow(splash[0]));
  EXPECT_LT(TopRow(splash[2]), TopRow(splash[5]));
}

// ---------------------------------------------------------------- the weapons

struct Mesh {
  std::vector<Art::Vec3> positions, normals;
  std::vector<std::array<float, 2>> uvs;
  std::vector<std::array<size_t, 9>> faces;  // v, vt, vn of each corner, from 0
};
Mesh ParseObj(const std::string& text) {
  Mesh mesh;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string key;
    w >> key;
    if (key == "v" || key == "vn") {
      Art::Vec3 p;
      w >> p[0] >> p[1] >> p[2];
      (key == "v" ? mesh.positions : mesh.normals).push_back(p);
    } else if (key == "vt") {
      std::array<float, 2> t;
      w >> t[0] >> t[1];
      mesh.uvs.push_back(t);
    } else if (key == "f") {
      std::array<size_t, 9> f;
      char slash;
      for (size_t c = 0; c < 3; ++c) w >> f[c * 3] >> slash >> f[c * 3 + 1] >> slash >> f[c * 3 + 2];
      for (size_t& i : f) --i;
      mesh.faces.push_back(f);
    }
  }
  return mesh;
}

// A weapon's file as its carrier's body surface shows it, in pixels along the aim, up and to the
// side: the reader swaps the file's y and z, and the weapons' draw scales the model by 8 and holds
// its z along the facing and its x up.
Mesh Held(const std::string& text) {
  Mesh mesh = ParseObj(text);
  for (Art::Vec3& p : mesh.positions) p = {p[1] * 8, p[0] * 8, -p[2] * 8};
  for (Art::Vec3& n : mesh.normals) n = {n[1], n[0], -n[2]};
  return mesh;
}

// The texel a face's middle maps to, the sprite read top-down (v 0 on its first row).
Art::Colour Texel(const Mesh& mesh, const std::array<size_t, 9>& f, const Art::CImage& texture) {
  float u = 0, v = 0;
  for (size_t c = 0; c < 3; ++c) u += mesh.uvs[f[c * 3 + 1]][0] / 3, v += mesh.uvs[f[c * 3 + 1]][1] / 3;
  return texture.Get(std::min(int(u * float(texture.Width())), texture.Width() - 1),
                     std::min(int(v * float(texture.Height())), texture.Height() - 1));
}
Art::Vec3 Middle(const Mesh& mesh, const std::array<size_t, 9>& f) {
  Art::Vec3 m{0, 0, 0};
  for (size_t c = 0; c < 3; ++c)
    for (size_t k = 0; k < 3; ++k) m[k] += mesh.positions[f[c * 3]][k] / 3;
  return m;
}
// Wood is redder than brass: more of red over green than of green over blue.
bool Wood(Art::Colour c) { return c.r > c.g && c.g > c.b && c.r - c.g >= c.g - c.b; }
bool Brass(Art::Colour c) { return c.r > c.g && c.g > c.b + 30 && c.r - c.g < c.g - c.b; }
bool Iron(Art::Colour c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 40 && c.r < 150; }
// The widest point about the aim in x0..x1, above the carriage.
float Radius(const Mesh& mesh, float x0, float x1) {
  float r = 0;
  for (const Art::Vec3& p : mesh.positions)
    if (p[0] >= x0 && p[0] <= x1 && p[1] > -2) r = std::max(r, std::hypot(p[1], p[2]));
  return r;
}

// Each part of a weapon, picked by where its faces lie, reads its own band of the sprite.
struct Part {
  const char* what;
  bool (*where)(const Art::Vec3&);
  bool (*looks)(Art::Colour);
};
const Part kCannonParts[] = {
    {"barrel", [](const Art::Vec3& m) { return m[0] > -1.8f && m[0] < 8.7f && m[1] > -1.95f; }, Iron},
    {"muzzle ring", [](const Art::Vec3& m) { return m[0] > 9.1f && m[0] < 11 && std::hypot(m[1], m[2]) > 2.35f; }, Brass},
    {"carriage", [](const Art::Vec3& m) { return m[1] < -2.4f && m[0] < 7.2f; }, Wood},
};
const Part kBlunderbussParts[] = {
    {"barrel", [](const Art::Vec3& m) { return m[0] > 1.8f && m[0] < 7.5f; }, Iron},
    {"bell", [](const Art::Vec3& m) { return m[0] > 8.4f && std::hypot(m[1], m[2]) > 1.1f; }, Brass},
    {"stock", [](const Art::Vec3& m) { return m[0] < -2.7f; }, Wood},
};

TEST(EffectArt, TheWeaponsPassTheLintAndMapTheirSpritesTopDown) {
  const Built& b = Effects();
  struct Weapon {
    std::string text;
    int sprite;
    const Part* parts;
  } weapons[] = {{Art::Model_Cannon(), 215, kCannonParts}, {Art::Model_Blunderbuss(), 157, kBlunderbussParts}};
  for (const Weapon& w : weapons) {
    EXPECT_EQ(Art::Obj_Lint(w.text), "") << w.sprite;
    const Mesh mesh = Held(w.text);
    const Art::CImage& texture = b.frames.at(w.sprite)[0];
    for (const Part* part = w.parts; part != w.parts + 3; ++part) {
      int faces = 0;
      for (const auto& f : mesh.faces)
        if (part->where(Middle(mesh, f))) {
          ++faces;
          const Art::Colour c = Texel(mesh, f, texture);
          EXPECT_TRUE(part->looks(c)) << w.sprite << " " << part->what << " reads " << int(c.r) << ", " << int(c.g)
                                      << ", " << int(c.b);
        }
      EXPECT_GT(faces, 4) << w.sprite << " has no " << part->what;
    }
  }
  // The shapes: the muzzle ring stands out of the barrel, the bell flares to twice the bore.
  const Mesh cannon = Held(Art::Model_Cannon()), gun = Held(Art::Model_Blunderbuss());
  EXPECT_GT(Radius(cannon, 9.3f, 11.1f), Radius(cannon, 6, 8.4f) + 0.5f);
  EXPECT_GT(Radius(gun, 10.8f, 11.4f), 2.5f * Radius(gun, 1.8f, 7.2f));
  // The sizes: from a hand a few pixels off the body surface's middle (half width 17 or 18, the
  // hand some 8 pixels above the bottom) each reaches along the facing short of the edge and
  // stays above the bottom; the barrel's length shows.
  for (const Mesh* m : {&cannon, &gun}) {
    float ahead = 0, behind = 0, below = 0;
    for (const Art::Vec3& p : m->positions)
      ahead = std::max(ahead, p[0]), behind = std::max(behind, -p[0]), below = std::max(below, -p[1]);
    EXPECT_LE(ahead, 14);
    EXPECT_GE(ahead, 8);
    EXPECT_LE(behind, 8);
    EXPECT_LE(below, 7);
  }
}

TEST(EffectArt, TheLintFindsWhatTheReaderCannotTake) {
  const std::string head = "# t\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n";
  const struct {
    std::string text, fault;
  } cases[] = {
      {head + "f 1/1/1 2/1/1 3/1/1\n", ""},
      {head + "f 1/1/1 3/1/1 2/1/1\n", "line 7: a face wound clockwise seen from the side its normals face"},
      {head + "f 1/1/1 2/1/1 3/1/1 \n", "line 7: a trailing blank"},
      {"v 0 0 0 \n", "line 1: an empty field (a blank too many)"},
      {head + "f 1/1/1 2/1/1 4/1/1\n", "line 7: position 4 of 3"},
      {head + "f 1/1/1 2/1/1 -1/1/1\n", "line 7: \"-1/1/1\" is no corner of positive indices (v, v/vt, v//vn, v/vt/vn)"},
      {head + "f 1//1 2//1 3//1\n", "line 7: a corner is not v/vt/vn"},
      {head + "f 1/1/1 2/1/1 3/1/1 1/1/1\n", "line 7: a face takes three corners"},
      {head + "vt 0 1.5\n", "line 7: a texture coordinate outside 0..1"},
      {head + "vn 0 0 2\n", "line 7: a normal that is not of unit length"},
      {head + "V 0 0 0\n", "line 7: \"V\" is read as no keyword"},
      {head + "mtllib a.mtl\n", "line 7: unknown keyword \"mtllib\""},
      {"v 0  0 0\n", "line 1: an empty field (a blank too many)"},
      {"v 0\t0 0\n", "line 1: a tab (only single blanks separate fields)"},
      {"v 0 0 x\n", "line 1: \"x\" is no number"},
      {head, "no face"},
      {head + "f 1/1/1 1/1/1 2/1/1\n", "line 7: a face without area"},
      {"f 1/1/1 2/1/1 3/1/1\n" + head.substr(4), "line 1: a corner refers to a line that does not come before it"},
  };
  for (const auto& c : cases) EXPECT_EQ(Art::Obj_Lint(c.text), c.fault) << c.text;
}

// A weapon drawn in software: turned about the up axis by `turn` degrees and tipped towards the
// viewer, textured from its sprite read top-down, lit from the top left, on a clear frame.
Art::CImage DrawWeapon(const Mesh& mesh, const Art::CImage& texture, float turn, int w, int h, float scale) {
  Art::CImage img(w, h);
  std::vector<float> depth(size_t(w) * size_t(h), 1e9f);
  const float a = turn * 3.14159265f / 180, tilt = 0.45f;
  auto view = [&](const Art::Vec3& p) {
    const float x = p[0] - 3, y = p[1], z = p[2];
    const float rx = x * std::cos(a) + z * std::sin(a), rz = -x * std::sin(a) + z * std::cos(a);
    const float ty = y * std::cos(tilt) - rz * std::sin(tilt), tz = y * std::sin(tilt) + rz * std::cos(tilt);
    return Art::Vec3{w / 2.0f + rx * scale, h / 2.0f - ty * scale, tz};
  };
  for (const auto& f : mesh.faces) {
    Art::Vec3 s[3];
    for (size_t c = 0; c < 3; ++c) s[c] = view(mesh.positions[f[c * 3]]);
    const float area = (s[1][0] - s[0][0]) * (s[2][1] - s[0][1]) - (s[2][0] - s[0][0]) * (s[1][1] - s[0][1]);
    if (std::fabs(area) < 1e-6f) continue;
    const Art::Vec3 n = mesh.normals[f[2]];
    const Art::Vec3 vn = view({n[0] + 3, n[1], n[2]});
    const float light = 0.55f + 0.45f * std::max(0.0f, (-(vn[0] - w / 2.0f) / scale + (h / 2.0f - vn[1]) / scale) * 0.7f);
    const int x0 = std::max(0, int(std::min({s[0][0], s[1][0], s[2][0]}))), x1 = std::min(w - 1, int(std::max({s[0][0], s[1][0], s[2][0]})) + 1);
    const int y0 = std::max(0, int(std::min({s[0][1], s[1][1], s[2][1]}))), y1 = std::min(h - 1, int(std::max({s[0][1], s[1][1], s[2][1]})) + 1);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        const float b0 = ((s[1][0] - px) * (s[2][1] - py) - (s[2][0] - px) * (s[1][1] - py)) / area;
        const float b1 = ((s[2][0] - px) * (s[0][1] - py) - (s[0][0] - px) * (s[2][1] - py)) / area;
        const float b2 = 1 - b0 - b1;
        if (b0 < 0 || b1 < 0 || b2 < 0) continue;
        const float z = b0 * s[0][2] + b1 * s[1][2] + b2 * s[2][2];
        float& d = depth[size_t(y) * size_t(w) + size_t(x)];
        if (z >= d) continue;
        d = z;
        float u = 0, v = 0;
        const float bs[3] = {b0, b1, b2};
        for (size_t c = 0; c < 3; ++c) u += bs[c] * mesh.uvs[f[c * 3 + 1]][0], v += bs[c] * mesh.uvs[f[c * 3 + 1]][1];
        Art::Colour c = texture.Get(std::clamp(int(u * float(texture.Width())), 0, texture.Width() - 1),
                                    std::clamp(int(v * float(texture.Height())), 0, texture.Height() - 1));
        c = Art::Colour_Shade(c, std::clamp(light - 1, -0.5f, 0.3f));
        img.Set(x, y, c);
      }
  }
  img.Outline({26, 20, 32, 255});
  return img;
}

// ---------------------------------------------------------------- the shaders, drawn headless through the OpenGL device and read back

class EffectsSheet : public BatchTest {
 protected:
  static constexpr int kTex = 12, kScale = 2, kAt = 8;  // the test picture and where it lands
  static constexpr uint32_t kPicture = 0xFF406080u, kBack = 0xFF202020u, kBehind = 0xFF30C030u, kNear = 0xFF2040E0u;
  void SetUp() override {
    BatchTest::SetUp();
    shader_test::RegisterOnce();
    if (Function_FindBuiltin("gpu_set_tex_filter") < 0) Builtins_Register_GpuStates();
  }
  void TearDown() override {
    if (m_texture) Texture_Release(m_texture);
    Shader_FreeAll();
    BatchTest::TearDown();
  }
  // The picture: an opaque block in a clear frame, two texels from each edge.
  void Picture() {
    std::vector<uint32_t> px(size_t(kTex * kTex), 0);
    for (int y = 3; y < kTex - 3; ++y)
      for (int x = 3; x < kTex - 3; ++x) px[size_t(y * kTex + x)] = kPicture;
    m_texture = DeviceTexture_Create(kTex, kTex, 1, 0, 6);
    ASSERT_TRUE(Graphics::CopySurface(m_texture, 0, 0, kTex, kTex, px.data(), px.size() * 4, 6));
  }
  static void Quad(DeviceTexture* t, float x1, float y1, float x2, float y2, float z, uint32_t colour) {
    if (t) {
      auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, t, kVertexTextured, 6));
      const float xs[6] = {x1, x2, x1, x1, x2, x2}, ys[6] = {y1, y1, y2, y2, y1, y2};
      for (int i = 0; i < 6; ++i) v[i] = {xs[i] == x1 ? 0.0f : 1.0f, ys[i] == y1 ? 0.0f : 1.0f, colour, xs[i], ys[i], z};
    } else {
      auto* v = static_cast<VertexPlain*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kVertexPlain, 6));
      const float xs[6] = {x1, x2, x1, x1, x2, x2}, ys[6] = {y1, y1, y2, y2, y1, y2};
      for (int i = 0; i < 6; ++i) v[i] = {xs[i], ys[i], z, colour};
    }
  }
  void Sprite(float z) { Quad(m_texture, kAt, kAt, kAt + kTex * kScale, kAt + kTex * kScale, z, 0xFFFFFFFFu); }
  // The pixel at the middle of texel (i, j) of the picture.
  static uint32_t Texel(const std::vector<uint8_t>& px, int i, int j) {
    return At(px, kAt + i * kScale + kScale / 2, kAt + j * kScale + kScale / 2);
  }
  static Art::CImage Image(const std::vector<uint8_t>& px) {
    Art::CImage img(kW, kH);
    img.Pixels() = px;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        Art::Colour c = img.Get(x, y);
        c.a = 255;
        img.Set(x, y, c);
      }
    return img;
  }
  DeviceTexture* m_texture = nullptr;
};

// Which texels of the picture are the block, its one-texel rim, and the clear rest.
enum Ring { kInside, kRim, kClear };
Ring RingOf(int i, int j) {
  const int d = std::max({3 - i, i - 8, 3 - j, j - 8, 0});
  return d == 0 ? kInside : d == 1 ? kRim : kClear;
}
int Channel(uint32_t c, int k) { return int((c >> (8 * k)) & 0xFF); }
bool Near(uint32_t got, uint32_t want, int tolerance = 3) {
  for (int k = 0; k < 4; ++k)
    if (std::abs(Channel(got, k) - Channel(want, k)) > tolerance) return false;
  return true;
}

TEST_F(EffectsSheet, TheShadersDrawTheirLooksAndTheSheetShowsEverything) {
  const Built& b = Effects();
  Start(kBack);
  std::string error;
  ASSERT_TRUE(shader_test::LoadShaders(b.game.shaders, &error)) << error;
  for (int s : {0, 2, 10, 15}) ASSERT_FALSE(Shader_Get(s)->hasError) << s << ": " << Shader_Get(s)->compileError << log();
  Picture();
  using shader_test::Call;
  const uint32_t rim = 0xFF201419u;
  const auto uniform = [](int shader, const char* name) { return int(Call("shader_get_uniform", {shader, name}).at(0)); };
  std::vector<Art::CImage> readbacks;
  // Each is drawn near with depth writes on; then a quad behind the sprite shows where it
  // discarded its clear texels, and only there.
  auto drawn = [&](int shader, auto&& setUniforms) {
    Graphics_Clear(kBack, 1.0f, 7);
    Call("gpu_set_ztestenable", {1});
    Call("gpu_set_zwriteenable", {1});
    Call("shader_set", {shader});
    setUniforms();
    Sprite(-100);
    Call("shader_reset");
    Quad(nullptr, kAt, kAt, kAt + kTex * kScale, kAt + kTex * kScale, 100, kBehind);
    const std::vector<uint8_t> px = Read();
    Call("gpu_set_ztestenable", {0});
    readbacks.push_back(Image(px));
    return px;
  };
  const std::vector<uint8_t> outline = drawn(10, [&] {
    Call("shader_set_uniform_f", {uniform(10, "u_texel_size"), 1.0 / kTex, 1.0 / kTex});
  });
  const std::vector<uint8_t> solid = drawn(0, [&] {
    Call("shader_set_uniform_f", {uniform(0, "u_texel_size"), 1.0 / kTex, 1.0 / kTex});
    Call("shader_set_uniform_f_array", {uniform(0, "u_solid_colour"), std::vector<double>{1, 0.25, 0.25, 1}});
  });
  const std::vector<uint8_t> flash = drawn(15, [] {});
  double lift = 0;
  int inside = 0;
  for (int j = 0; j < kTex; ++j)
    for (int i = 0; i < kTex; ++i) {
      const Ring ring = RingOf(i, j);
      const uint32_t o = Texel(outline, i, j), s = Texel(solid, i, j), f = Texel(flash, i, j);
      const uint32_t want = ring == kInside ? kPicture : ring == kRim ? rim : kBehind;
      EXPECT_TRUE(Near(o, want)) << "shader 10 at texel " << i << ", " << j << ": " << std::hex << o;
      const uint32_t wantSolid = ring == kInside ? 0xFF4040FFu : ring == kRim ? rim : kBehind;
      EXPECT_TRUE(Near(s, wantSolid)) << "shader 0 at texel " << i << ", " << j << ": " << std::hex << s;
      if (ring == kInside) {
        for (int k = 0; k < 3; ++k) lift += Channel(f, k) - Channel(kPicture, k);
        ++inside;
      } else {
        EXPECT_EQ(f, kBehind) << "shader 15 at texel " << i << ", " << j;
      }
    }
  EXPECT_GE(lift / inside / 3, 60) << "shader 15 is not clearly brighter";
  // Shader 2 under "greater" behind a nearer quad over the left half: a flat tint where the
  // picture is hidden, nothing where it is not, the near quad untouched over its clear texels.
  Graphics_Clear(kBack, 1.0f, 7);
  Call("gpu_set_ztestenable", {1});
  Call("gpu_set_zwriteenable", {1});
  const int half = kAt + kTex * kScale / 2;
  Quad(nullptr, 0, 0, float(half), float(kH), -100, kNear);
  Call("shader_set", {2});
  Call("gpu_set_zfunc", {5});
  Sprite(100);
  Call("gpu_set_zfunc", {4});
  Call("shader_reset");
  const std::vector<uint8_t> hidden = Read();
  Call("gpu_set_ztestenable", {0});
  readbacks.push_back(Image(hidden));
  uint32_t tint = 0;
  for (int j = 0; j < kTex; ++j)
    for (int i = 0; i < kTex; ++i) {
      const uint32_t c = Texel(hidden, i, j);
      const bool covered = kAt + i * kScale < half;
      if (RingOf(i, j) != kInside) {
        EXPECT_EQ(c, covered ? kNear : kBack) << "shader 2 at texel " << i << ", " << j;
      } else if (!covered) {
        EXPECT_EQ(c, kBack) << "shader 2 drew where nothing hides the picture, texel " << i << ", " << j;
      } else {
        if (!tint) tint = c;
        EXPECT_TRUE(Near(c, tint, 1)) << "shader 2's tint is not flat at texel " << i << ", " << j;
        EXPECT_FALSE(Near(c, kNear, 20)) << "shader 2 drew no tint at texel " << i << ", " << j;
      }
    }

  // The sheet: every frame of every effect, the four read-backs, both weapons at three angles.
  std::vector<const std::vector<Art::CImage>*> strips;
  for (const Role& r : kEffectRoles) strips.push_back(&b.frames.at(r.sprite));
  strips.push_back(&readbacks);
  std::vector<Art::CImage> weapons;
  for (const auto& [text, sprite] : {std::pair{Art::Model_Cannon(), 215}, std::pair{Art::Model_Blunderbuss(), 157}})
    for (float turn : {20.0f, 110.0f, 220.0f})
      weapons.push_back(DrawWeapon(Held(text), b.frames.at(sprite)[0], turn, 64, 48, 3));
  for (const Art::CImage& w : weapons) EXPECT_GT(Opaque(w), 150);
  strips.push_back(&weapons);
  WritePng(KF_EFFECTS_SHEET, StripSheet(strips));
}

}  // namespace

}  // namespace ContactSheet_test
