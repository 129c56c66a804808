// Vector sprite frames through the headless OpenGL device: solid fills and lines, clipping
// through the stencil buffer, gradient ramps and bitmap fills, read back from the screen target.
#include <cmath>
#include <cstdlib>
#include <memory>

#include "drawing/sprites/CSprite.h"
#include "drawing/DrawBuiltins.h"
#include "drawing/vectorsprite/VectorSprite.h"
#include "drawing/vectorsprite/VectorSpriteTestSupport.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/BatchTestSupport.h"

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace VectorSpritePixel_test {

namespace {

using namespace vectortest;

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Solid colours pass through the draw colour (255 of 256) once: 255 becomes 254.
constexpr uint32_t Drawn(uint32_t c) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) out |= ((((c >> (8 * i)) & 0xFF) * 255 / 256) << (8 * i));
  return out;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int i = 0; i < 4; ++i)
    if (std::abs(int((a >> (8 * i)) & 0xFF) - int((b >> (8 * i)) & 0xFF)) > tolerance) return false;
  return true;
}

class VectorSpritePixel : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    Start(kBlack);
    Graphics_SetInterpolation(false);
    RenderStates().SetRenderState(kRsBlendEnable, 0);  // colours read back as written
  }
  void TearDown() override {
    sprite_.reset();
    Draw_SetVectorAA(false, 1);
    Texture_FreeEverything();
    BatchTest::TearDown();
  }
  CSprite& Load(const VectorSpriteDef& def) {
    sprite_ = std::make_unique<CSprite>();
    sprite_->m_name = "spr_vector";
    const auto block = DataFile_EncodeVectorSprite(def);
    EXPECT_TRUE(sprite_->LoadVectorData(block.data(), block.size(), 0, 0)) << VectorSprite_LastError();
    sprite_->m_kind = SPRITE_VECTOR;
    return *sprite_;
  }
  void DrawAt(float x = 0, float y = 0, float alpha = 1) {
    sprite_->DrawVectorFrame(0, 0, 0, x, y, 1, 1, 0, 0xFFFFFFu, alpha);
  }
  static int Pending(const void** vertices = nullptr) {
    int count = 0, prim = 0, kind = 0;
    const void* v = VertexBuilder_PeekPending(&count, &prim, &kind);
    if (vertices) *vertices = v;
    return count;
  }
  std::unique_ptr<CSprite> sprite_;
};

TEST_F(VectorSpritePixel, SolidFillsAndLinesInTheirColours) {
  Load(OneFrame(8, {Shape(1, {Solid(kRed)}, {Rect(4, 4, 20, 20, 0), Rect(30, 4, 40, 6, 0, true)}, {kGreen})},
                {Place(0, 1)}));
  DrawAt();
  EXPECT_EQ(Pending(), 12);  // two triangles of fill and two of line
  const auto px = Read();
  EXPECT_EQ(At(px, 10, 10), Drawn(kRed));
  EXPECT_EQ(At(px, 35, 5), Drawn(kGreen));
  EXPECT_EQ(At(px, 2, 2), kBlack);
  EXPECT_EQ(At(px, 35, 8), kBlack);
  EXPECT_EQ(CountIn(px, 0, 0, 63, 47, Drawn(kRed)), 16 * 16);
}

TEST_F(VectorSpritePixel, AntiAliasingAddsAFringeBeforeTheTriangles) {
  Load(OneFrame(8, {Shape(1, {Solid(kWhite)}, {Rect(8, 8, 24, 24, 0, false, true)})}, {Place(0, 1)}));
  DrawAt();
  EXPECT_EQ(Pending(), 6);
  VertexBuilder_Flush();
  Draw_SetVectorAA(true, 1);
  DrawAt();
  const void* v = nullptr;
  ASSERT_EQ(Pending(&v), 30);  // 4 edges of 6 vertices, then the 6 of the triangles
  const auto* vx = static_cast<const VertexPlain*>(v);
  EXPECT_EQ(vx[2].colour >> 24, 0u);  // the fringe fades to the alpha addition
  EXPECT_EQ(vx[0].colour, Drawn(kWhite));
  // One pixel wide in screen pixels: the offset (-1, -1) moves the corner by one pixel.
  EXPECT_NEAR(vx[2].x, 7, 0.01);
  EXPECT_NEAR(vx[2].y, 7, 0.01);
  const auto px = Read();
  EXPECT_EQ(At(px, 16, 16), Drawn(kWhite));
  // The fringe keeps its screen width at any scale, and the level narrows it.
  const struct {
    float scale, level, corner;
  } cases[] = {{4, 1, 31}, {4, 0.5f, 31.5f}, {0.5f, 1, 3}};
  for (const auto& c : cases) {
    Draw_SetVectorAA(true, c.level);
    sprite_->DrawVectorFrame(0, 0, 0, 0, 0, c.scale, c.scale, 0, 0xFFFFFFu, 1);
    ASSERT_EQ(Pending(&v), 30);
    EXPECT_NEAR(static_cast<const VertexPlain*>(v)[2].x, c.corner, 0.01) << c.scale << " " << c.level;
    VertexBuilder_Flush();
  }
}

TEST_F(VectorSpritePixel, OriginScaleAlphaAndPlacement) {
  VectorMeshDef m;
  m.fillStyle = 0, m.vertices = {320, 320, 340, 320, 320, 340}, m.triangles = {0, 1, 2};
  Load(OneFrame(8, {Shape(1, {Gradient(0, 0, 0, 1, 1, {{0, kWhite}})}, {m})}, {Place(0, 1)}));
  sprite_->DrawVectorFrame(0, 16, 16, 100, 100, 2, 2, 0, 0xFFFFFFu, 1.5f);
  const void* v = nullptr;
  ASSERT_EQ(Pending(&v), 3);
  const auto* t = static_cast<const VertexTextured*>(v);
  EXPECT_FLOAT_EQ(t[0].x, 100);
  EXPECT_FLOAT_EQ(t[0].y, 100);
  EXPECT_FLOAT_EQ(t[1].x, 102);
  EXPECT_EQ(t[0].colour, kWhite);  // gradients: 256 x 255 / 256 and an alpha byte of 255
  VertexBuilder_Flush();
  sprite_->DrawVectorFrame(-1, 16, 16, 100, 100, 2, 2, 0, 0xFFFFFFu, -1);  // frame -1 wraps to 0
  ASSERT_EQ(Pending(&v), 3);
  EXPECT_EQ(static_cast<const VertexTextured*>(v)[0].colour >> 24, 0u);
}

TEST_F(VectorSpritePixel, AClipShapeLimitsTheItemsUpToItsDepth) {
  // A clips B (depth 2 <= 5) to its square; C (depth 7) comes after A is removed.
  Load(OneFrame(8,
                {Shape(1, {Solid(kWhite)}, {Rect(10, 10, 30, 30, 0)}), Shape(2, {Solid(kGreen)}, {Rect(0, 0, 64, 48, 0)}),
                 Shape(3, {Solid(kBlue)}, {Rect(40, 0, 64, 20, 0)})},
                {Place(0, 1, 5), Place(1, 2), Place(2, 7)}));
  DrawAt();
  const auto px = Read();
  EXPECT_EQ(At(px, 20, 20), Drawn(kGreen));
  EXPECT_EQ(At(px, 5, 5), kBlack);
  EXPECT_EQ(At(px, 35, 35), kBlack);
  EXPECT_EQ(CountIn(px, 0, 0, 63, 47, Drawn(kGreen)), 20 * 20);
  EXPECT_EQ(At(px, 50, 10), Drawn(kBlue));
  EXPECT_EQ(At(px, 5, 40), kBlack);  // the mask itself writes no colour
  // The frame leaves the stencil and write states as it found them.
  EXPECT_EQ(RenderStates().GetRenderState(kRsStencilEnable), 0u);
  EXPECT_EQ(RenderStates().GetRenderState(kRsColourWriteEnable), 15u);
  // Drawing again gives the same picture: every mask was taken out of the stencil buffer.
  Graphics_Clear(kBlack, 1.0f, 1);
  DrawAt();
  EXPECT_EQ(CountIn(Read(), 0, 0, 63, 47, Drawn(kGreen)), 20 * 20);
}

TEST_F(VectorSpritePixel, NestedClipsShowOnlyWhereBothCover) {
  Load(OneFrame(8,
                {Shape(1, {Solid(kWhite)}, {Rect(0, 0, 30, 48, 0)}), Shape(2, {Solid(kWhite)}, {Rect(0, 0, 64, 20, 0)}),
                 Shape(3, {Solid(kRed)}, {Rect(0, 0, 64, 48, 0)})},
                {Place(0, 1, 10), Place(1, 2, 10), Place(2, 3)}));
  DrawAt();
  const auto px = Read();
  EXPECT_EQ(CountIn(px, 0, 0, 63, 47, Drawn(kRed)), 30 * 20);
  EXPECT_EQ(At(px, 40, 10), kBlack);
  EXPECT_EQ(At(px, 10, 30), kBlack);
}

TEST_F(VectorSpritePixel, GradientsReadBackTheirRampsAtSamplePoints) {
  const std::vector<std::pair<uint8_t, uint32_t>> stops = {{0, kRed}, {128, kGreen}, {255, 0x80FF0000u}};
  const struct {
    int32_t kind;
    float w, h;
  } cases[] = {{0, 64, 8}, {1, 32, 32}};
  for (const auto& c : cases) {
    Graphics_Clear(kBlack, 1.0f, 1);
    const VectorFillDef g = Gradient(c.kind, 0, 0, c.w, c.h, stops);
    Load(OneFrame(7, {Shape(1, {g}, {Rect(0, 0, c.w, c.h, 0)})}, {Place(0, 1)}));
    const VectorFillStyle& ramp = sprite_->VectorData()->items[0].subshapes[0].fillStyles[0];
    ASSERT_GE(ramp.rampTexture, 0);
    DrawAt();
    const auto px = Read();
    const int points[][2] = {{0, 0}, {5, 3}, {16, 4}, {31, 7}, {16, 16}, {20, 31}, {31, 31}, {45, 2}, {63, 7}};
    int checked = 0;
    for (const auto& p : points) {
      if (p[0] >= c.w || p[1] >= c.h) continue;
      // The pixel centre in the gradient square, then the texel of the ramp it samples.
      const float u = (float(p[0]) + 0.5f) / c.w, v = (float(p[1]) + 0.5f) / c.h;
      uint32_t want;
      if (c.kind == 0) {
        want = VectorGradient_ColourAt(ramp, int32_t(u * 256));
      } else {
        const int col = int(u * 64), row = int(v * 64);
        const float d = std::sqrt(float((col - 31) * (col - 31) + (row - 31) * (row - 31)));
        want = VectorGradient_ColourAt(ramp, int32_t(d / 31.0f * 255.0f));
      }
      EXPECT_TRUE(Near(At(px, p[0], p[1]), want, 1))
          << c.kind << " at " << p[0] << "," << p[1] << ": " << std::hex << At(px, p[0], p[1]) << " not " << want;
      ++checked;
    }
    EXPECT_GE(checked, 5);
  }
}

// A 2 x 2 bitmap: red, green / blue, white.
VectorItemDef Checker(int32_t kind) {
  VectorItemDef b;
  b.type = 2, b.id = 9, b.bitmapKind = kind, b.width = 2, b.height = 2;
  if (kind == 5) {
    b.blocks[0] = {0, 1, 0, 0, 2, 3, 0, 0};  // rows padded to 4
    b.blocks[2] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
  } else {
    b.blocks[0] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
  }
  return b;
}

TEST_F(VectorSpritePixel, BitmapFillsRepeatOrClampByKind) {
  const struct {
    int32_t bitmapKind, fillKind;
    uint32_t beyond;  // the pixel one bitmap width to the right
  } cases[] = {{6, 0, kRed}, {6, 1, kGreen}, {5, 2, kRed}, {5, 3, kGreen}};
  for (const auto& c : cases) {
    Graphics_Clear(kBlack, 1.0f, 1);
    // Eight screen pixels per bitmap pixel, over a shape twice the bitmap's width.
    Load(OneFrame(7, {Checker(c.bitmapKind), Shape(1, {BitmapFill(9, c.fillKind, 8)}, {Rect(0, 0, 32, 16, 0)})},
                  {Place(1, 1)}));
    ASSERT_GE(sprite_->VectorData()->items[0].texture, 0);
    DrawAt();
    const auto px = Read();
    EXPECT_EQ(At(px, 4, 4), kRed) << c.bitmapKind << "/" << c.fillKind;
    EXPECT_EQ(At(px, 12, 4), kGreen) << c.bitmapKind << "/" << c.fillKind;
    EXPECT_EQ(At(px, 4, 12), kBlue) << c.bitmapKind << "/" << c.fillKind;
    EXPECT_EQ(At(px, 12, 12), kWhite) << c.bitmapKind << "/" << c.fillKind;
    EXPECT_EQ(At(px, 20, 4), c.beyond) << c.bitmapKind << "/" << c.fillKind;
  }
  // A fill naming a bitmap that did not decode draws nothing; drawing goes on.
  VectorItemDef broken = Checker(6);
  broken.blocks[0].resize(3);
  Graphics_Clear(kBlack, 1.0f, 1);
  Load(OneFrame(7, {broken, Shape(1, {BitmapFill(9, 1, 8), Solid(kRed)}, {Rect(0, 0, 16, 16, 0), Rect(20, 0, 30, 10, 1)})},
                {Place(1, 1)}));
  EXPECT_EQ(sprite_->VectorData()->items[0].texture, -1);
  DrawAt();
  const auto px = Read();
  EXPECT_EQ(At(px, 4, 4), kBlack);
  EXPECT_EQ(At(px, 25, 5), Drawn(kRed));
}

// Encoded 8 x 8 images of one colour for the decoded bitmap kinds.
std::vector<uint8_t> Jpeg8(uint8_t r, uint8_t g, uint8_t b) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = c.image_height = 8;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  uint8_t row[24];
  for (int x = 0; x < 8; ++x) row[3 * x] = r, row[3 * x + 1] = g, row[3 * x + 2] = b;
  while (c.next_scanline < 8) {
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

std::vector<uint8_t> Png8(uint32_t colour) {
  png_image im{};
  im.version = PNG_IMAGE_VERSION;
  im.width = im.height = 8;
  im.format = PNG_FORMAT_RGBA;
  std::vector<uint32_t> px(64, colour);
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&im, nullptr, &size, 0, px.data(), 0, nullptr);
  std::vector<uint8_t> bytes(size);
  png_image_write_to_memory(&im, bytes.data(), &size, 0, px.data(), 0, nullptr);
  bytes.resize(size);
  return bytes;
}

// A 2 x 2 GIF of palette entries 0 and 1 alternating: each code after a clear code, so every
// code stays 3 bits wide.
std::vector<uint8_t> Gif2(uint32_t c0, uint32_t c1) {
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0};
  for (uint32_t c : {c0, c1}) g.insert(g.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
  g.insert(g.end(), {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2});
  const int codes[] = {4, 0, 4, 1, 4, 1, 4, 0, 5};
  std::vector<uint8_t> data;
  uint32_t bits = 0, n = 0;
  for (int code : codes) {
    bits |= uint32_t(code) << n, n += 3;
    while (n >= 8) data.push_back(uint8_t(bits)), bits >>= 8, n -= 8;
  }
  if (n) data.push_back(uint8_t(bits));
  g.push_back(uint8_t(data.size()));
  g.insert(g.end(), data.begin(), data.end());
  g.insert(g.end(), {0, 0x3B});
  return g;
}

TEST_F(VectorSpritePixel, EveryDecodedBitmapKindFillsItsShape) {
  const auto jpeg = Jpeg8(255, 0, 0);
  std::vector<uint8_t> alpha(64, 0x80), packed(128);
  uLongf packedSize = packed.size();
  ASSERT_EQ(compress(packed.data(), &packedSize, alpha.data(), alpha.size()), Z_OK);
  packed.resize(packedSize);
  const size_t split = jpeg.size() / 2;
  const struct {
    int32_t kind;
    std::vector<uint8_t> tables, image, second;
    uint32_t want;
    int tolerance;
  } cases[] = {
      {0, {jpeg.begin(), jpeg.begin() + std::ptrdiff_t(split)}, {jpeg.begin() + std::ptrdiff_t(split), jpeg.end()}, {},
       kRed, 6},
      {1, {}, jpeg, {}, kRed, 6},
      {2, {}, jpeg, packed, 0x800000FFu, 6},
      {3, {}, Png8(0xFF00FF00u), {}, kGreen, 0},
      {4, {}, Gif2(0xFF0000u, 0x0000FFu), {}, kBlue, 0},
  };
  for (const auto& c : cases) {
    Graphics_Clear(kBlack, 1.0f, 1);
    VectorItemDef b;
    b.type = 2, b.id = 9, b.bitmapKind = c.kind, b.width = b.height = 8;
    b.blocks[0] = c.image, b.blocks[1] = c.second;
    VectorSpriteDef def = OneFrame(7, {b, Shape(1, {BitmapFill(9, 1, 1)}, {Rect(0, 0, 8, 8, 0)})}, {Place(1, 1)});
    def.jpegTables = c.tables;
    Load(def);
    const VectorItem& item = sprite_->VectorData()->items[0];
    ASSERT_GE(item.texture, 0) << c.kind;
    DrawAt();
    const uint32_t got = At(Read(), 0, 0);
    EXPECT_TRUE(Near(got, c.want, c.tolerance)) << c.kind << ": " << std::hex << got;
  }
}

TEST_F(VectorSpritePixel, PageEntryGradientsAndBitmapsSampleTheirRectangles) {
  // A 16 x 4 page: columns 0-1 red, 2-3 yellow (entry 0); 4-5 green, 6-7 blue (entry 1).
  const uint32_t columns[8] = {kRed, kRed, 0xFF00FFFFu, 0xFF00FFFFu, kGreen, kGreen, kBlue, kBlue};
  std::vector<uint8_t> page(16 * 4 * 4, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      for (int k = 0; k < 4; ++k) page[(size_t(y) * 16 + size_t(x)) * 4 + size_t(k)] = uint8_t(columns[x] >> (8 * k));
  const int texture = Texture_AddFromPixels(16, 4, page.data(), page.size(), 6);
  ASSERT_GE(texture, 0);
  TPE entries[2] = {{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(texture)}, {4, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(texture)}};

  VectorFillDef g = Gradient(0, 0, 0, 16, 8, {{0, kWhite}});
  g.frameIndex = 0;
  VectorFillDef missing = g;
  missing.frameIndex = 5;
  VectorItemDef bitmap;
  bitmap.type = 2, bitmap.id = 9, bitmap.width = bitmap.height = 2, bitmap.frameIndex = 1;
  VectorItemDef gradients = Shape(1, {g}, {Rect(0, 0, 16, 8, 0)});
  VectorSubshapeDef broken;  // its first fill has no page entry: the rest of the subshape is not drawn
  broken.fills = {missing, Solid(kWhite)};
  broken.meshes = {Rect(40, 0, 48, 8, 0), Rect(50, 0, 60, 8, 1)};
  gradients.subshapes.push_back(broken);
  Load(OneFrame(8, {gradients, bitmap, Shape(2, {BitmapFill(9, 1, 8)}, {Rect(0, 16, 16, 32, 0)})},
                {Place(0, 1), Place(2, 2)}));
  sprite_->m_frames = {&entries[0], &entries[1]};
  DrawAt();
  const auto px = Read();
  EXPECT_EQ(At(px, 0, 4), kRed);
  EXPECT_EQ(At(px, 15, 4), 0xFF00FFFFu);
  EXPECT_EQ(At(px, 44, 4), kBlack);
  EXPECT_EQ(At(px, 55, 4), kBlack);
  EXPECT_EQ(At(px, 4, 20), kGreen);  // bitmap pixel 0 of 2 spans page columns 4-5
  EXPECT_EQ(At(px, 12, 28), kBlue);
}

// Every word of a rich block replaced by values that break counts and indices: the block is
// read or refused, and what is read draws every frame, with and without anti-aliasing,
// without touching anything outside its tables.
TEST_F(VectorSpritePixel, DamagedWordsLoadOrAreRefusedAndDrawSafely) {
  const auto good = DataFile_EncodeVectorSprite(RichSprite(8));
  int loaded = 0;
  for (size_t word = 0; word < good.size() / 4; ++word) {
    for (uint32_t value : {0xFFFFFFFFu, 0x00010000u, 5u}) {
      auto bad = good;
      std::memcpy(&bad[word * 4], &value, 4);
      CSprite s;
      if (!s.LoadVectorData(bad.data(), bad.size(), 0, 0)) continue;
      ++loaded;
      s.m_kind = SPRITE_VECTOR;
      for (bool aa : {false, true}) {
        Draw_SetVectorAA(aa, 1);
        for (int32_t f = 0; f < 2; ++f) s.DrawVectorFrame(f, 0, 0, 8, 8, 4, 4, 30, 0xFFFFFFu, 1);
      }
      VertexBuilder_Flush();
    }
  }
  EXPECT_GT(loaded, 100);
  EXPECT_EQ(RenderStates().GetRenderState(kRsStencilEnable), 0u);
}

TEST_F(VectorSpritePixel, TheSpriteDrawingOperationsDrawVectorFrames) {
  CSprite& s = Load(OneFrame(8, {Shape(1, {Solid(kRed)}, {Rect(0, 0, 10, 8, 0)})}, {Place(0, 1)}, 10, 8));
  ASSERT_EQ(s.m_width, 10);
  s.DrawTiled(0, 0, 0, 1, 1, true, false, 0, 0, 100, 8, 0xFFFFFFu, 1);
  EXPECT_EQ(Pending(), 11 * 6);  // ceil(100 / 10) + 1 columns
  Graphics_Clear(kBlack, 1.0f, 1);
  VertexBuilder_Flush();
  s.m_xOrigin = 5, s.m_yOrigin = 4;
  s.Draw(0, 30, 20, 1, 1, 0, 0xFFFFFFu, 1);
  s.DrawStretched(0, 40, 30, 20, 16, 0xFFFFFFu, 1);  // from its top-left, twice the size
  const auto px = Read();
  EXPECT_EQ(CountIn(px, 25, 16, 34, 23, Drawn(kRed)), 10 * 8);
  EXPECT_EQ(At(px, 24, 16), kBlack);
  EXPECT_EQ(CountIn(px, 40, 30, 59, 45, Drawn(kRed)), 20 * 16);
}

}  // namespace

}  // namespace VectorSpritePixel_test
