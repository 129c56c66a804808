// The HUD's, the menus' and the title's sprites keep the roles the game's code gives them; font 0
// is a crisp pixel font; the title's sea, clouds and pixelation, drawn headless through the
// OpenGL device, paint what the title needs; and a review sheet of all of it, the title picture
// composed as the title room paints it, is saved as a PNG under the build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "datafile/GameData.h"
#include "game/testing/GameFile.h"
#include "game/testing/Pictures.h"
#include "gameassets/Raster.h"
#include "graphics/GraphicsBuiltins.h"
#include "graphics/shader/ShaderTestSupport.h"
#include "graphics/vertex/BatchTestSupport.h"

namespace GuiArt_test {

namespace {

struct Built {
  DataFile::GameData game;
  std::map<int, std::vector<Art::CImage>> frames;  // every sprite's frames, cut from the pages
  Art::CImage atlas;                               // font 0's glyphs, white with coverage as alpha
};

const Built& Game() {
  static const Built built = [] {
    Built b;
    b.game = game_file::Data(true);
    std::map<int, Art::CImage> pages;
    for (size_t i = 0; i < b.game.sprites.size(); ++i)
      for (int32_t entry : b.game.sprites[i].frames) {
        if (entry < 0) continue;
        const DataFile::PageEntryDef& e = b.game.pageEntries[size_t(entry)];
        if (!pages.count(e.page)) {
          std::string reason;
          if (!Art::Png_DecodeMemory(b.game.texturePages[size_t(e.page)].image, pages[e.page], reason))
            ADD_FAILURE() << "page " << e.page << ": " << reason;
        }
        Art::CImage frame(e.width, e.height);
        for (int y = 0; y < e.height; ++y)
          for (int x = 0; x < e.width; ++x) frame.Set(x, y, pages[e.page].Get(e.x + x, e.y + y));
        b.frames[int(i)].push_back(std::move(frame));
      }
    if (!b.game.fonts.empty() && b.game.fonts[0].present) {
      const DataFile::TexturePageDef& page = b.game.texturePages[size_t(b.game.pageEntries[size_t(b.game.fonts[0].entry)].page)];
      b.atlas = Art::CImage(page.width, page.height);
      if (page.image.size() == 16 + size_t(page.width) * size_t(page.height) * 4)  // "RAW ", size, RGBA
        std::memcpy(b.atlas.Pixels().data(), page.image.data() + 16, page.image.size() - 16);
    }
    return b;
  }();
  return built;
}

const DataFile::SpriteDef& Sprite(int index) { return Game().game.sprites.at(size_t(index)); }
const Art::CImage& Frame(int sprite, size_t k = 0) { return Game().frames.at(sprite).at(k); }

TEST(GuiArt, SpritesKeepTheRolesTheirPartsGiveThem) {
  // origin -1: any; speed 1: plays at its own speed, 0: any
  const struct {
    int sprite, width, height, xOrigin, yOrigin, frames, speed;
    const char* role;
  } roles[] = {
      {21, 12, 12, 6, 6, 1, 0, "full heart"},
      {23, 12, 12, 6, 6, 1, 0, "empty heart, as wide as the full one"},
      {27, 16, 16, 8, 8, 1, 0, "cursor, centred (it spins about its origin)"},
      {28, 32, 32, 0, 0, 1, 0, "clock dial, square, top-left origin"},
      {29, 14, 2, 0, 1, 1, 0, "clock hand, pivoting at the dial's centre"},
      {97, 16, 16, -1, -1, 1, 0, "notification panel"},
      {108, 12, 12, -1, -1, 1, 0, "disabled marker"},
      {117, 8, 12, 8, 6, 1, 0, "option arrow, pointing left, mirrored for the right side"},
      {133, 32, 32, 16, 16, 1, 0, "disc, centre origin"},
      {155, 1, 2, 0, 1, 1, 0, "bar"},
      {256, 12, 12, 6, 6, 5, 1, "breath bubble: its frames are the pop"},
      {268, 32, 32, 0, 32, 4, 1, "title figure, drawn at the left edge: its speed is used"},
      {269, 17, 24, 6, 24, 1, 0, "title palm, its origin its foot"},
  };
  for (const auto& r : roles) {
    SCOPED_TRACE(r.role);
    const DataFile::SpriteDef& s = Sprite(r.sprite);
    EXPECT_EQ(s.width, r.width);
    EXPECT_EQ(s.height, r.height);
    if (r.xOrigin >= 0) {
      EXPECT_EQ(s.xOrigin, r.xOrigin);
      EXPECT_EQ(s.yOrigin, r.yOrigin);
    }
    EXPECT_EQ(int(s.frames.size()), r.frames);
    if (r.speed) {
      EXPECT_GT(s.playbackSpeed, 0);
    }
  }
  // The panel is composed with background removal keyed on its bottom-left pixel, so that one
  // is clear and no other is the key's pure black.
  const Art::CImage& panel = Frame(97);
  EXPECT_EQ(panel.Get(0, panel.Height() - 1).a, 0);
  for (int y = 0; y < panel.Height(); ++y)
    for (int x = 0; x < panel.Width(); ++x) {
      const Art::Colour c = panel.Get(x, y);
      EXPECT_FALSE(c.a && c.r == 0 && c.g == 0 && c.b == 0) << x << ", " << y;
    }
  // The palm stands on its origin: the foot's row shows under the origin.
  EXPECT_GT(Frame(269).Get(Sprite(269).xOrigin, Sprite(269).height - 1).a, 0);
  // The hand is drawn from its origin outwards (the dial's radius covers it).
  EXPECT_LE(Sprite(29).width - Sprite(29).xOrigin, Sprite(28).width / 2);
  // Every frame of the animated ones is its own picture.
  for (int sprite : {256, 268})
    for (size_t k = 1; k < Sprite(sprite).frames.size(); ++k)
      if (!(sprite == 268 && k == 2)) {  // the figure holds its breath for two frames
        EXPECT_NE(Frame(sprite, k - 1).Pixels(), Frame(sprite, k).Pixels()) << sprite << " frame " << k;
      }
}

// Each icon of a set shows its own picture and fills its frame: nothing is a placeholder.
TEST(GuiArt, EachIconOfASetIsItsOwnPicture) {
  const std::vector<std::vector<int>> sets = {
      {21, 23, 24, 25, 26, 27},           // the HUD
      {158, 159, 161},                    // the HUD's ammunition kinds
      {193, 148, 188, 182, 185, 9},       // the game-over screen
      {204, 199, 200, 195, 196, 206, 198, 209, 205, 201},  // the items
      {162, 118, 210, 169, 265, 31},      // menus, the title, the splash
  };
  for (const std::vector<int>& set : sets)
    for (size_t i = 0; i < set.size(); ++i) {
      const Art::CImage& a = Frame(set[i]);
      int opaque = 0;
      for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) opaque += a.Get(x, y).a > 0;
      EXPECT_GT(opaque, a.Width() * a.Height() / 8) << Sprite(set[i]).name << " shows little";
      for (size_t j = 0; j < i; ++j) {
        const Art::CImage& b = Frame(set[j]);
        EXPECT_FALSE(a.Width() == b.Width() && a.Height() == b.Height() && a.Pixels() == b.Pixels())
            << Sprite(set[i]).name << " looks like " << Sprite(set[j]).name;
      }
    }
}

TEST(GuiArt, FontZeroIsACrispPixelFontWithEveryGlyphTheGameWrites) {
  const Built& b = Game();
  ASSERT_FALSE(b.game.fonts.empty());
  const DataFile::FontDef& font = b.game.fonts[0];
  ASSERT_TRUE(font.present);
  ASSERT_GT(b.atlas.Width(), 0);
  std::map<int, const DataFile::FontGlyphDef*> glyphs;
  for (const auto& g : font.glyphs) glyphs[g.character] = &g;
  std::vector<int> wanted;
  for (int c = 32; c < 127; ++c) wanted.push_back(c);
  wanted.push_back(0x221E);  // an unlimited stat's "∞"
  for (int c : wanted) {
    ASSERT_TRUE(glyphs.count(c)) << "no glyph for " << c;
    const DataFile::FontGlyphDef& g = *glyphs[c];
    EXPECT_GT(g.shift, 0) << c;
    if (c == 32) continue;
    int ink = 0;
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x) ink += b.atlas.Get(g.x + x, g.y + y).a > 0;
    EXPECT_GT(ink, 0) << "glyph " << c << " is blank";
  }
  // One advance for all: a monospaced cell; no smoothing: coverage is all or nothing.
  EXPECT_EQ(glyphs['$']->shift, glyphs['W']->shift);
  EXPECT_EQ(glyphs['W']->shift, glyphs[0x221E]->shift);
  for (int y = 0; y < b.atlas.Height(); ++y)
    for (int x = 0; x < b.atlas.Width(); ++x) {
      const uint8_t a = b.atlas.Get(x, y).a;
      ASSERT_TRUE(a == 0 || a == 255) << x << ", " << y;
    }
}

// ---------------------------------------------------------------- drawing in software for the review sheet

// `src` scaled by a whole `s` with its origin at (x, y), tinted by `tint`.
void Put(Art::CImage& into, const Art::CImage& src, int x, int y, int s, Art::Colour tint = {255, 255, 255, 255},
         bool mirror = false) {
  for (int j = 0; j < src.Height() * s; ++j)
    for (int i = 0; i < src.Width() * s; ++i) {
      Art::Colour c = src.Get(mirror ? src.Width() - 1 - i / s : i / s, j / s);
      c.r = uint8_t(c.r * tint.r / 255), c.g = uint8_t(c.g * tint.g / 255), c.b = uint8_t(c.b * tint.b / 255);
      into.Blend(x + i, y + j, c);
    }
}
void PutSprite(Art::CImage& into, int sprite, size_t frame, int x, int y, int s, bool mirror = false) {
  const DataFile::SpriteDef& d = Sprite(sprite);
  Put(into, Frame(sprite, frame), x - (mirror ? d.width - d.xOrigin : d.xOrigin) * s, y - d.yOrigin * s, s,
      {255, 255, 255, 255}, mirror);
}
// A frame stretched to w x h, nearest texel.
void PutStretched(Art::CImage& into, const Art::CImage& src, int x, int y, int w, int h) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) into.Blend(x + i, y + j, src.Get(i * src.Width() / w, j * src.Height() / h));
}
// A frame turned by `degrees` (counter-clockwise on screen) about its origin placed at (x, y).
void PutTurned(Art::CImage& into, int sprite, int x, int y, int s, double degrees) {
  const DataFile::SpriteDef& d = Sprite(sprite);
  const Art::CImage& f = Frame(sprite);
  const double a = degrees * 3.14159265358979 / 180, c = std::cos(a), sn = std::sin(a);
  const int reach = (d.width + d.height) * s;
  for (int j = -reach; j <= reach; ++j)
    for (int i = -reach; i <= reach; ++i) {
      // Screen offset back into the sprite: undo the turn (y points down).
      const double u = (i * c - j * sn) / s + d.xOrigin, v = (i * sn + j * c) / s + d.yOrigin;
      if (u >= 0 && v >= 0 && u < d.width && v < d.height) into.Blend(x + i, y + j, f.Get(int(u), int(v)));
    }
}

// Text in font 0 from its top-left corner, scaled by `s`, with a one-step shadow; returns the width.
int Text(Art::CImage& into, const std::u32string& text, int x, int y, int s, Art::Colour colour) {
  const Built& b = Game();
  std::map<int, const DataFile::FontGlyphDef*> glyphs;
  for (const auto& g : b.game.fonts[0].glyphs) glyphs[g.character] = &g;
  int pen = 0;
  for (int pass = 0; pass < 2; ++pass) {
    pen = 0;
    const Art::Colour c = pass ? colour : Art::Colour{26, 20, 32, 255};
    const int d = pass ? 0 : s;
    for (char32_t ch : text) {
      if (!glyphs.count(int(ch))) continue;
      const DataFile::FontGlyphDef& g = *glyphs[int(ch)];
      for (int j = 0; j < g.h * s; ++j)
        for (int i = 0; i < g.w * s; ++i)
          if (b.atlas.Get(g.x + i / s, g.y + j / s).a) into.Blend(x + d + pen + (g.offset * s) + i, y + d + j, c);
      pen += g.shift * s;
    }
  }
  return pen;
}

// ---------------------------------------------------------------- the title's shaders, drawn headless through the OpenGL device and read back

class TitleShaders : public BatchTest {
 protected:
  static constexpr int kTW = 640, kTH = 360;  // the title's view
  void SetUp() override {
    BatchTest::SetUp();
    shader_test::RegisterOnce();
    if (Function_FindBuiltin("gpu_set_tex_filter") < 0) Builtins_Register_GpuStates();
  }
  void TearDown() override {
    for (DeviceTexture* t : m_textures) Texture_Release(t);
    Shader_FreeAll();
    BatchTest::TearDown();
  }
  void Open() {
    ASSERT_TRUE(Graphics_Init(nullptr, kTW, kTH, 0)) << log();
    device_ = Display_GetDevice();
    ASSERT_NE(device_, nullptr);
    ASSERT_TRUE(Start_Frame());
    inFrame_ = true;
    Graphics_SetViewArea(0, 0, kTW, kTH, 0);
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    std::string error;
    ASSERT_TRUE(shader_test::LoadShaders(Game().game.shaders, &error)) << error;
    for (int s : {13, 19, 29}) ASSERT_FALSE(Shader_Get(s)->hasError) << s << ": " << Shader_Get(s)->compileError;
    shader_test::Call("gpu_set_tex_filter", {0});
  }
  DeviceTexture* Upload(const Art::CImage& img) {
    DeviceTexture* t = DeviceTexture_Create(img.Width(), img.Height(), 1, 0, 6);
    EXPECT_TRUE(Graphics::CopySurface(t, 0, 0, img.Width(), img.Height(), img.Pixels().data(), img.Pixels().size(), 6));
    m_textures.push_back(t);
    return t;
  }
  DeviceTexture* White() {
    if (!m_white) m_white = Upload(Art::CImage(4, 4, {255, 255, 255, 255}));
    return m_white;
  }
  // A textured quad over (x1, y1)-(x2, y2) reading (u1, v1)-(u2, v2).
  static void Quad(DeviceTexture* t, float x1, float y1, float x2, float y2, float u1, float v1, float u2, float v2,
                   uint32_t colour) {
    auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, t, kVertexTextured, 6));
    const float xs[6] = {x1, x2, x1, x1, x2, x2}, ys[6] = {y1, y1, y2, y2, y1, y2};
    for (int i = 0; i < 6; ++i) v[i] = {xs[i] == x1 ? u1 : u2, ys[i] == y1 ? v1 : v2, colour, xs[i], ys[i], 0};
  }
  // A plain quad with a colour at each corner: top left, top right, bottom right, bottom left.
  static void Gradient(float x1, float y1, float x2, float y2, uint32_t tl, uint32_t tr, uint32_t br, uint32_t bl) {
    auto* v = static_cast<VertexPlain*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kVertexPlain, 6));
    const VertexPlain a{x1, y1, 0, tl}, b{x2, y1, 0, tr}, c{x2, y2, 0, br}, d{x1, y2, 0, bl};
    const VertexPlain quad[6] = {a, b, d, d, b, c};
    std::copy(quad, quad + 6, v);
  }
  static int Uniform(int shader, const char* name) {
    return int(shader_test::Call("shader_get_uniform", {shader, name}).at(0));
  }
  std::vector<uint8_t> ReadAll() {
    VertexBuilder_Flush();
    return pictures::ScreenBytes(kTW, kTH);
  }
  static Art::CImage Image(const std::vector<uint8_t>& px, int w = kTW, int h = kTH) {
    Art::CImage img(w, h);
    for (int y = 0; y < h; ++y)
      std::memcpy(&img.Pixels()[size_t(y) * size_t(w) * 4], &px[size_t(y) * kTW * 4], size_t(w) * 4);
    return img;
  }
  // The sea over the whole target: the canvas's top half, as the title shows it.
  Art::CImage Sea(double time) {
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    shader_test::Call("shader_set", {13});
    shader_test::Call("shader_set_uniform_f", {Uniform(13, "u_time"), time});
    shader_test::Call("shader_set_uniform_f", {Uniform(13, "u_resolution"), 64, 36});
    shader_test::Call("shader_set_uniform_f", {Uniform(13, "u_perspective"), 1});
    Quad(White(), 0, 0, kTW, kTH, 0, 0, 1, 0.5f, 0x1ABEAD80u);
    shader_test::Call("shader_reset");
    return Image(ReadAll());
  }
  // The clouds over the target's top half, on clear, alpha kept.
  Art::CImage Clouds(double time) {
    Graphics_Clear(0x00000000u, 1.0f, 7);
    shader_test::Call("gpu_set_blendenable", {0});
    shader_test::Call("shader_set", {19});
    shader_test::Call("shader_set_uniform_f", {Uniform(19, "time"), time});
    shader_test::Call("shader_set_uniform_f", {Uniform(19, "resolution"), kTW, kTH});
    Quad(White(), 0, 0, kTW, kTH / 2.0f, 0, 0, 1, 0.5f, 0xFFFFFFFFu);
    shader_test::Call("shader_reset");
    const Art::CImage img = Image(ReadAll(), kTW, kTH / 2);
    shader_test::Call("gpu_set_blendenable", {1});
    return img;
  }
  // `picture` (w x h) through the pixelation at the target's top left.
  Art::CImage Pixelated(const Art::CImage& picture) {
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    DeviceTexture* t = Upload(picture);
    shader_test::Call("shader_set", {29});
    shader_test::Call("shader_set_uniform_f", {Uniform(29, "u_resolution"), picture.Width(), picture.Height()});
    Quad(t, 0, 0, float(picture.Width()), float(picture.Height()), 0, 0, 1, 1, 0xFFFFFFFFu);
    shader_test::Call("shader_reset");
    return Image(ReadAll(), picture.Width(), picture.Height());
  }
  std::vector<DeviceTexture*> m_textures;
  DeviceTexture* m_white = nullptr;
};

double Light(Art::Colour c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }
double RowLight(const Art::CImage& img, int y0, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < img.Width(); ++x) sum += Light(img.Get(x, y));
  return sum / ((y1 - y0) * img.Width());
}
int Differing(const Art::CImage& a, const Art::CImage& b) {
  int n = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) n += !(a.Get(x, y) == b.Get(x, y));
  return n;
}

TEST_F(TitleShaders, TheSeaPaintsWaveBandsThatMoveAndDeepenTowardsTheHorizon) {
  Open();
  const Art::CImage a = Sea(0.0), b = Sea(0.05);
  // Bands: along a column the colour changes many times; between the times they move.
  int changes = 0;
  for (int y = 1; y < kTH; ++y) changes += !(a.Get(kTW / 2, y) == a.Get(kTW / 2, y - 1));
  EXPECT_GE(changes, 8);
  EXPECT_GT(Differing(a, b), kTW * kTH / 20);
  // Darker at the horizon (the top) than near the viewer, opaque throughout.
  EXPECT_LT(RowLight(a, 0, kTH / 4) + 15, RowLight(a, kTH * 3 / 4, kTH));
  for (int y = 0; y < kTH; y += 7)
    for (int x = 0; x < kTW; x += 13) ASSERT_EQ(a.Get(x, y).a, 255) << x << ", " << y;
}

TEST_F(TitleShaders, TheCloudsAreUnevenAndDriftWithTime) {
  Open();
  const Art::CImage a = Clouds(0.0);
  int covered = 0, clear = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const uint8_t alpha = a.Get(x, y).a;
      covered += alpha > 200, clear += alpha < 20;
    }
  const int all = a.Width() * a.Height();
  EXPECT_GT(covered, all / 20) << "hardly a cloud";
  EXPECT_GT(clear, all / 5) << "no sky between the clouds";
  // Uneven: the columns' cover differs from place to place.
  std::set<int> columnCover;
  for (int x = 0; x < a.Width(); x += 16) {
    int n = 0;
    for (int y = 0; y < a.Height(); ++y) n += a.Get(x, y).a > 128;
    columnCover.insert(n / 10);
  }
  EXPECT_GE(columnCover.size(), 5u);
  // 1/0.06 of "time" moves them one noise cell (110 pixels) sideways: 10 / 66 moves 10 pixels.
  const Art::CImage b = Clouds(10.0 / 6.6);
  int same = 0, compared = 0;
  for (int y = 0; y < a.Height(); y += 3)
    for (int x = 0; x + 10 < a.Width(); x += 3) {
      ++compared;
      same += std::abs(int(b.Get(x, y).a) - int(a.Get(x + 10, y).a)) <= 8;
    }
  EXPECT_GT(same, compared * 95 / 100) << "the clouds do not drift as one";
  EXPECT_GT(Differing(a, b), all / 20);
}

TEST_F(TitleShaders, ThePixelationMakesBlocksSizedFromTheResolution) {
  Open();
  const struct {
    int w, h, block;
  } cases[] = {{640, 360, 3}, {480, 240, 2}, {160, 119, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.h);
    Art::CImage picture(c.w, c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        picture.Set(x, y, {uint8_t(x * 37 + y * 11), uint8_t(x * 5 + y * 73), uint8_t((x ^ y) * 29), 255});
    const Art::CImage out = Pixelated(picture);
    int wrong = 0, blocks = 0, distinct = 0;
    for (int by = 0; by + c.block <= c.h; by += c.block)
      for (int bx = 0; bx + c.block <= c.w; bx += c.block) {
        ++blocks;
        const Art::Colour first = out.Get(bx, by);
        for (int j = 0; j < c.block; ++j)
          for (int i = 0; i < c.block; ++i) wrong += !(out.Get(bx + i, by + j) == first);
        // The block's colour is one of the picture's own inside the block.
        bool found = false;
        for (int j = 0; j < c.block && !found; ++j)
          for (int i = 0; i < c.block && !found; ++i) found = picture.Get(bx + i, by + j) == first;
        distinct += found;
      }
    EXPECT_EQ(wrong, 0) << "blocks of more than one colour";
    EXPECT_EQ(distinct, blocks) << "colours not from their block";
  }
}

// The title picture composed as the title room paints it, at 640 x 360, through the sea, the
// clouds and the pixelation; beside it the HUD, the menus and the icons for the sheet.
TEST_F(TitleShaders, TheGuiSheetShowsTheHudTheMenusTheIconsAndTheTitle) {
  Open();
  constexpr float w = kTW, h = kTH, horizon = h * 0.5f;
  auto colour = [](int r, int g, int b, double a = 1) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(std::lround(a * 255)) << 24;
  };
  auto texture = [&](int sprite, size_t frame = 0) { return Upload(Frame(sprite, frame)); };
  auto setUniform = [](int shader, const char* name, std::vector<double> v) {
    std::vector<builtin_test::Arg> args{Uniform(shader, name)};
    for (double d : v) args.push_back(d);
    shader_test::Call("shader_set_uniform_f", args);
  };
  const double time = 9000;  // current_time in milliseconds
  Graphics_Clear(0xFF000000u, 1.0f, 7);
  Gradient(0, 0, w, h, colour(1, 91, 125), colour(1, 46, 63), colour(128, 173, 190), colour(120, 187, 214));
  shader_test::Call("shader_set", {19});
  setUniform(19, "time", {time * 0.0005});
  setUniform(19, "resolution", {w, h});
  Quad(White(), 0, 0, w, h * 0.5f, 0, 0, 1, 0.5f, 0xFFFFFFFFu);
  shader_test::Call("shader_reset");
  shader_test::Call("gpu_set_blendmode", {1});
  Quad(texture(219), 0, horizon - 1.6f, w, horizon + 1.6f, 0.49f, 0, 0.51f, 1, colour(128, 173, 190, 0.2));
  shader_test::Call("gpu_set_blendmode", {0});
  shader_test::Call("shader_set", {13});
  setUniform(13, "u_time", {time * 0.00006});
  setUniform(13, "u_resolution", {64, 36});
  setUniform(13, "u_perspective", {1});
  Quad(White(), 0, horizon, w, h, 0, 0, 1, (h - horizon) / h, colour(128, 173, 190, 0.1));
  shader_test::Call("shader_reset");
  Gradient(0, horizon, w, h, colour(255, 255, 255, 0.5), colour(255, 255, 255, 0.5), colour(0, 0, 0, 0.5),
           colour(0, 0, 0, 0.5));
  shader_test::Call("gpu_set_blendmode", {1});
  shader_test::Call("shader_set", {19});
  Quad(White(), 0, h * 0.5f, w, h, 0, 0.5f, 1, 0, colour(255, 255, 255, 0.2));
  shader_test::Call("shader_reset");
  shader_test::Call("gpu_set_blendmode", {0});
  const uint32_t ink = colour(21, 21, 21);
  const float shoreH = h * 0.225f;
  Quad(texture(266), 0, h - shoreH, w, h, 0, 0, 1, 1, ink);
  const float halfW = std::floor(w * 0.5f), cliffX = std::ceil(w - halfW), cliffY = h - h * 0.45f;
  Quad(texture(183), cliffX, cliffY, cliffX + halfW, cliffY + h * 0.45f + shoreH, 0, 0, 1, 1, ink);
  const DataFile::SpriteDef &figure = Sprite(268), &palm = Sprite(269);
  const float scale = std::min(w * 0.45f / float(figure.width), h * 0.66f / float(figure.height));
  const float fx = w * 0.015f, fy = h - shoreH + 2 * scale;
  Quad(texture(268), fx - figure.xOrigin * scale, fy - figure.yOrigin * scale, fx + (figure.width - figure.xOrigin) * scale,
       fy + (figure.height - figure.yOrigin) * scale, 0, 0, 1, 1, ink);
  const float tx = cliffX + halfW * 0.67f + palm.xOrigin / scale, ty = cliffY + palm.yOrigin / scale;
  Quad(texture(269), tx - palm.xOrigin * scale, ty - palm.yOrigin * scale, tx + (palm.width - palm.xOrigin) * scale,
       ty + (palm.height - palm.yOrigin) * scale, 0, 0, 1, 1, ink);
  const Art::CImage painted = Image(ReadAll());
  Art::CImage title = Pixelated(painted);
  // The title scene's own sprite in the middle, at the GUI's scale.
  PutSprite(title, 265, 0, kTW / 2, kTH / 2 - 40, 4);
  // The figure and the palm stand where the title puts them: dark over the shore and the cliff.
  EXPECT_LT(Light(title.Get(int(fx + 13.5f * scale), int(fy - 15.5f * scale))), 40);
  EXPECT_LT(Light(title.Get(int(tx), int(ty - 2 * scale))), 40);
  EXPECT_GT(Light(title.Get(kTW / 4, kTH / 8)), 30);  // the sky

  // The HUD at the GUI's scale (2) over a sea-blue view.
  constexpr int kS = 2;
  Art::CImage hud(kTW, kTH, {40, 110, 150, 255});
  for (int y = kTH / 2; y < kTH; ++y)
    for (int x = 0; x < kTW; ++x) hud.Set(x, y, {30, 90, 128, 255});
  const Art::Colour white{240, 240, 232, 255}, gold{240, 200, 80, 255};
  for (int k = 0; k < 5; ++k) PutSprite(hud, k < 3 ? 21 : 23, 0, 24 + k * Sprite(21).width * kS, 24, kS);
  struct Stat {
    int sprite;
    std::u32string text;
  } stats[] = {{24, U"x12"}, {25, U"x\u221E"}, {26, U"x7"}};
  for (int k = 0; k < 3; ++k) {
    PutSprite(hud, stats[k].sprite, 0, 24, 60 + k * 30, kS);
    Text(hud, stats[k].text, 40, 60 + k * 30 - 16, kS / 2 + 1, white);
  }
  const int dialX = kTW - 24 - Sprite(28).width * kS, r = Sprite(28).width * kS / 2;
  PutSprite(hud, 28, 0, dialX, 16, kS);
  PutTurned(hud, 29, dialX + r, 16 + r, kS, 360.0 * (1 - 23.0 / 24));  // the clock at dusk
  for (int k = 0; k < 5; ++k) PutSprite(hud, 256, size_t(k), kTW - 150 + k * 28, 110, kS);  // breath, popping
  const std::u32string note = U"A MERCHANT SHIP IS NEAR";
  PutStretched(hud, Frame(97), kTW / 2 - 180, kTH - 70, 360, 40);
  Text(hud, note, kTW / 2 - 170, kTH - 66, 2, gold);
  PutSprite(hud, 27, 0, kTW / 2 + 60, kTH / 2, kS);
  PutSprite(hud, 32, 0, 200, 150, kS * 3);  // a speech bubble over a speaker
  PutSprite(hud, 1, 0, 224, 200, kS);
  Text(hud, U"AHOY!", 212, 162, 1, {40, 30, 30, 255});
  for (int k = 0; k < 3; ++k) PutSprite(hud, std::vector<int>{161, 159, 158}[size_t(k)], 0, 420 + k * 34, 250, kS);

  // Menus: option arrows about a value, disabled items, the back buttons and controls titles.
  Art::CImage menus(2 * kTW, 150, {16, 14, 20, 255});
  int x = 20;
  PutSprite(menus, 117, 0, x + 16, 30, 2, true);
  x += 40 + Text(menus, U"FULLSCREEN", x + 40, 16, 2, white);
  PutSprite(menus, 117, 0, x + 24, 30, 2);
  Text(menus, U"SOUND 80%", 20, 56, 2, white);
  PutSprite(menus, 108, 0, 260, 70, 2);
  Text(menus, U"CONTINUE", 280, 56, 2, {110, 110, 110, 255});
  const struct {
    int sprite;
    const char32_t* text;
  } buttons[] = {{162, U"BACK"}, {118, U"BACK"}, {210, U"CONTROLS "}, {169, U"CONTROLS "}};
  x = 480;
  for (const auto& bt : buttons) {
    PutSprite(menus, bt.sprite, 0, x, 20, 2);
    x += Sprite(bt.sprite).width * 2 + 8;
    x += Text(menus, bt.text, x, 18, 2, white) + 30;
  }
  PutSprite(menus, 31, 0, 1000, 90, 1);
  Put(menus, Frame(133), 20, 100, 1);
  Put(menus, Frame(155), 70, 110, 1);
  PutStretched(menus, Frame(155), 80, 110, 120, 4);
  Text(menus, U"!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\u221E",
       220, 110, 1, white);

  // The icons, each named in font 0.
  Art::CImage icons(2 * kTW, 170, {16, 14, 20, 255});
  const struct {
    int sprite;
    const char32_t* name;
  } named[] = {{193, U"TIME"},   {148, U"KILLS"},     {188, U"GAMES"},    {182, U"NIGHTS"},    {185, U"SCORE"},
               {9, U"HIGH"},     {204, U"MAP"},       {199, U"HEART"},    {200, U"HOOK"},      {195, U"ANCHOR"},
               {196, U"COCONUT"}, {206, U"RUM"},      {198, U"DICE"},     {209, U"SPYGLASS"},  {205, U"RAMROD"},
               {201, U"FLAG"}};
  for (size_t k = 0; k < std::size(named); ++k) {
    const int cx = 44 + int(k % 8) * 150, cy = 14 + int(k / 8) * 80;
    Put(icons, Frame(named[k].sprite), cx, cy, 3);
    Text(icons, named[k].name, cx - 10, cy + 50, 1, white);
  }

  Art::CImage sheet(2 * kTW, kTH + menus.Height() + icons.Height(), {16, 14, 20, 255});
  sheet.Blit(hud, 0, 0);
  sheet.Blit(title, kTW, 0);
  sheet.Blit(menus, 0, kTH);
  sheet.Blit(icons, 0, kTH + menus.Height());
  for (int y = 0; y < sheet.Height(); ++y)
    for (int xx = 0; xx < sheet.Width(); ++xx) {
      Art::Colour c = sheet.Get(xx, y);
      c.a = 255;
      sheet.Set(xx, y, c);
    }
  const std::vector<uint8_t> png = Art::Png_Encode(sheet);
  FILE* out = std::fopen(KF_GUI_SHEET, "wb");
  ASSERT_TRUE(out) << KF_GUI_SHEET;
  EXPECT_EQ(std::fwrite(png.data(), 1, png.size(), out), png.size());
  std::fclose(out);
}

}  // namespace

}  // namespace GuiArt_test
