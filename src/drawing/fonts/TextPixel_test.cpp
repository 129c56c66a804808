// Text drawn through the batch onto the headless OpenGL device in the default font.
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "graphics/vertex/VertexBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "drawing/fonts/Font.h"
#include "drawing/fonts/TextLayout.h"

namespace {

class TextPixel : public BatchTest {
 protected:
  // A default font made by an earlier test may hold a texture that test's teardown freed.
  void SetUp() override {
    BatchTest::SetUp();
    Text_FreeAll();
  }
  void TearDown() override {
    Text_FreeAll();
    Font_FreeAll();
    Texture_FreeEverything();
    BatchTest::TearDown();
  }
  // The default font's atlas coverage at (x, y), from the glyph's own texture read back.
  static int Coverage(const std::vector<uint8_t>& atlas, int x, int y) { return atlas[(size_t(y) * 256 + x) * 4 + 3]; }
};

TEST_F(TextPixel, HiInTheDefaultFontLightsTheGlyphPixels) {
  Start();
  Draw_SetColour(0xFFFFFFFFu);
  Text_Draw(4, 6, "Hi", -1, -1);
  const std::vector<uint8_t> px = Read();
  const CFontKF* font = Text_DefaultFont();
  ASSERT_NE(font, nullptr);
  std::vector<uint8_t> atlas(256 * 128 * 4);
  DeviceTexture* page = Texture_GetDeviceTexture(font->GetTPE()->texture);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(device_->ReadPixels(page->gpu, 0, 0, 256, 128, atlas.data()));

  int lit = 0;
  float pen = 4;
  for (char c : {'H', 'i'}) {
    const FontGlyph* g = font->GetGlyph(uint32_t(c));
    ASSERT_NE(g, nullptr);
    for (int y = 0; y < g->h; ++y)
      for (int x = 0; x < g->w; ++x) {
        const int sx = int(pen) + g->offset + x, sy = 6 + y;
        const int expect = Coverage(atlas, g->x + x, g->y + y);
        const int got = int(At(px, sx, sy) & 0xFF);
        EXPECT_LE(std::abs(got - expect), 2) << c << " at " << x << "," << y;
        lit += expect > 200;
      }
    pen += float(g->shift);
  }
  EXPECT_GT(lit, 20);
  // Nothing outside the two cells: the background stays black.
  EXPECT_EQ(CountIn(px, 0, 0, kW - 1, 5, 0xFF000000u), kW * 6);
  EXPECT_EQ(CountIn(px, 30, 0, kW - 1, kH - 1, 0xFF000000u), (kW - 30) * kH);
}

TEST_F(TextPixel, AlignmentAndRotationMoveTheQuads) {
  Start();
  Draw_SetColour(0xFFFFFFFFu);
  Text_SetHAlign(2);
  Text_SetVAlign(2);
  Text_Draw(60, 40, "i", -1, -1);  // right and bottom aligned: ends at (60, 40)
  const std::vector<uint8_t> px = Read();
  EXPECT_EQ(CountIn(px, 0, 0, 49, kH - 1, 0xFF000000u), 50 * kH);
  EXPECT_GT(kW * kH - CountIn(px, 51, 40 - Text_DefaultFont()->m_lineHeight, 59, 39, 0xFF000000u), 0);

  Text_SetHAlign(0);
  Text_SetVAlign(0);
  Graphics_Clear(0xFF000000u, 1.0f, 7);
  Text_DrawTransformed(10, 40, "H", -1, -1, 1, 1, 90);  // the line runs upwards from (10, 40)
  const std::vector<uint8_t> up = Read();
  EXPECT_EQ(CountIn(up, 0, 0, kW - 1, 28, 0xFF000000u), kW * 29);  // 9 pixels of advance up, no more
  EXPECT_EQ(CountIn(up, 10 + Text_DefaultFont()->m_lineHeight + 1, 0, kW - 1, kH - 1, 0xFF000000u),
            (kW - 11 - Text_DefaultFont()->m_lineHeight) * kH);
  EXPECT_LT(CountIn(up, 10, 30, 10 + Text_DefaultFont()->m_lineHeight, 40, 0xFF000000u),
            (Text_DefaultFont()->m_lineHeight + 1) * 11);
}

TEST_F(TextPixel, KerningAndGradientsReachTheBatch) {
  Start();
  // Two glyphs on an 8 x 8 page; 'B' after 'A' moves back 3 pixels.
  const std::vector<uint8_t> alpha(64, 255);
  auto font = std::make_unique<CFontKF>();
  font->m_ownedTexture = Texture_AddFromAlpha(8, 8, alpha.data());
  font->m_ownedImage = std::make_unique<TPE>(TPE{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(font->m_ownedTexture)});
  font->m_image = font->m_ownedImage.get();
  font->m_ownedGlyphs = {'A', 1, 1, 2, 4, 10, 0, 0, 'B', 1, 1, 2, 4, 10, 0, 1, 'A', -3};
  font->m_glyphs = {reinterpret_cast<const FontGlyph*>(&font->m_ownedGlyphs[0]),
                    reinterpret_cast<const FontGlyph*>(&font->m_ownedGlyphs[8])};
  font->m_lineHeight = 4;
  Font_ResetTable(1);
  Font_SetSlot(0, std::move(font), "fnt_k");
  Text_SetFont(0);
  Text_DrawColour(10, 10, "AB", -1, -1, 0x000000u, 0x0000FFu, 0x0000FFu, 0x000000u, 1.0f);
  int count = 0, prim = 0, kind = 0;
  const auto* v = static_cast<const VertexTextured*>(VertexBuilder_PeekPending(&count, &prim, &kind));
  ASSERT_EQ(count, 12);
  EXPECT_FLOAT_EQ(v[0].x, 9);       // pen - 1
  EXPECT_FLOAT_EQ(v[0].y, 9);
  EXPECT_FLOAT_EQ(v[1].x, 13);      // 2 + 2 wide
  EXPECT_FLOAT_EQ(v[6].x, 10 + 10 - 3 - 1);  // kerned
  EXPECT_EQ(v[0].colour, 0xFF000000u);  // the line runs black to red over its 20 pixels
  EXPECT_EQ(v[1].colour & 0xFF, 128u);  // 127.5 merges to the even 128, as merge_colour does
  EXPECT_EQ(v[7].colour & 0xFF, 217u);  // (7 + 10) / 20 of the way: kerning moves the gradient too
  EXPECT_FLOAT_EQ(v[0].u, 0.0f);   // the cell with one texel around it
  EXPECT_FLOAT_EQ(v[1].u, 0.5f);

  // Scaled: the cell with its border grows by the scales about the pen; centred on x.
  Text_SetHAlign(1);
  Text_DrawTransformed(30, 10, "A", -1, -1, 2, 3, 0);
  v = static_cast<const VertexTextured*>(VertexBuilder_PeekPending(&count, &prim, &kind));
  ASSERT_EQ(count, 18);
  EXPECT_FLOAT_EQ(v[12].x, 30 - 10 - 1);  // half of 10 x 2 to the left
  EXPECT_FLOAT_EQ(v[13].x, 30 - 10 - 1 + 4 * 2);
  EXPECT_FLOAT_EQ(v[14].y, 9 + 6 * 3);
  Font_FreeAll();
}

// A pixel font drawn unrotated at whole scales keeps every column and row of its glyphs wherever
// the text's origin falls, a half pixel included (a centred line of odd width, a layout centred
// on an odd size): each pixel's centre samples a texel's centre, never the edge between two.
TEST_F(TextPixel, APixelFontKeepsEveryColumnAtAnyOrigin) {
  Start();
  // 'A' far along a 256 x 8 page (texture coordinates of a glyph cache's size): columns 0, 2 and
  // 4 of its 5 x 4 cell lit, the others and the border clear.
  constexpr int kPage = 256, kAt = 201;
  std::vector<uint8_t> alpha(kPage * 8, 0);
  for (int y = 1; y < 5; ++y)
    for (int x = 0; x < 5; x += 2) alpha[size_t(y) * kPage + size_t(kAt + x)] = 255;
  auto font = std::make_unique<CFontKF>();
  font->m_ownedTexture = Texture_AddFromAlpha(kPage, 8, alpha.data());
  font->m_ownedImage =
      std::make_unique<TPE>(TPE{0, 0, kPage, 8, 0, 0, kPage, 8, kPage, 8, int16_t(font->m_ownedTexture)});
  font->m_image = font->m_ownedImage.get();
  font->m_ownedGlyphs = {'A', kAt, 1, 5, 4, 5, 0, 0};
  font->m_glyphs = {reinterpret_cast<const FontGlyph*>(&font->m_ownedGlyphs[0])};
  font->m_lineHeight = 4;
  Font_ResetTable(1);
  Font_SetSlot(0, std::move(font), "fnt_columns");
  Text_SetFont(0);
  Draw_SetColour(0xFFFFFFFFu);
  // An odd width drawn one unit to a pixel, as the GUI's layer one pixel wider than its window.
  Graphics_SetViewport(0, 0, kW - 3, kH);
  Graphics_SetViewArea(0, 0, kW - 3, kH, 0);
  struct Case {
    const char* routine;
    float x, y, scale;
    int halign;
  };
  const Case cases[] = {
      {"draw_text", 10.5f, 10.5f, 1, 0},   {"draw_text", 10.25f, 10.75f, 1, 0}, {"draw_text", 41.5f, 30, 1, 0},
      {"draw_text", 53.5f, 40.5f, 1, 0},   {"draw_text_colour", 30.5f, 20.5f, 1, 0},
      {"transformed", 12, 10, 1, 1},  // five wide, centred: at x.5
      {"transformed", 50, 33.5f, 1, 1},    {"transformed", 13.5f, 10.5f, 2, 1},
      {"transformed_colour", 44.5f, 10.5f, 1, 0}, {"transformed_colour", 10.5f, 20.5f, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.routine) + " at (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ") scale " +
                 std::to_string(c.scale));
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    Text_SetHAlign(c.halign);
    const std::string r = c.routine;
    if (r == "draw_text") Text_Draw(c.x, c.y, "A", -1, -1);
    if (r == "draw_text_colour") Text_DrawColour(c.x, c.y, "A", -1, -1, ~0u, ~0u, ~0u, ~0u, 1);
    if (r == "transformed") Text_DrawTransformed(c.x, c.y, "A", -1, -1, c.scale, c.scale, 0);
    if (r == "transformed_colour")
      Text_DrawTransformedColour(c.x, c.y, "A", -1, -1, c.scale, c.scale, 0, ~0u, ~0u, ~0u, ~0u, 1);
    const std::vector<uint8_t> px = Read();
    // The lit pixels' box, then each pixel of it against the glyph's texel under it.
    int l = kW, t = kH, rgt = -1, b = -1;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if ((At(px, x, y) & 0xFF) > 127) l = std::min(l, x), t = std::min(t, y), rgt = std::max(rgt, x), b = std::max(b, y);
    const int s = int(c.scale);
    EXPECT_EQ(rgt - l + 1, 5 * s) << "the lit columns span the glyph's five";
    EXPECT_EQ(b - t + 1, 4 * s) << "the lit rows span the glyph's four";
    if (rgt - l + 1 != 5 * s || b - t + 1 != 4 * s) continue;
    // Within half a pixel of its place: the cell's one-texel border starts a pixel before the pen
    // and ends the scale after it.
    const float pen = c.x - (c.halign == 1 ? 2.5f * c.scale : 0.0f);
    EXPECT_NEAR(float(l), pen + c.scale - 1, 0.5f) << "the line's place";
    EXPECT_NEAR(float(t), c.y + c.scale - 1, 0.5f) << "the line's place";
    for (int y = t; y <= b; ++y)
      for (int x = l; x <= rgt; ++x)
        EXPECT_EQ((At(px, x, y) & 0xFF) > 127, ((x - l) / s) % 2 == 0) << "pixel (" << x << ", " << y << ")";
  }
  Text_SetHAlign(0);
  Font_FreeAll();
}

}  // namespace

// Glyphs wholly outside the view are not sent, and the picture is the one of every glyph sent:
// text running past each edge, rotated across one, and brought into view by the world matrix.
TEST_F(TextPixel, GlyphsOutsideTheViewAreLeftOutWithTheSamePicture) {
  std::string tall, wide(60, 'H');
  const std::string hi = "Hi";
  for (int i = 0; i < 30; ++i) tall += "Hi\n";
  struct Case {
    const char* what;
    float x, y, angle, worldY;
    const std::string* text;
    bool fewer;  // some glyph lies wholly outside
    float yscale = 1;
  } cases[] = {
      {"flipped, running far above", 2, 100, 0, 0, &tall, true, -1},
      {"scaled down, scrolled up", 2, -100, 0, 0, &tall, true, 0.5f},
      {"running far below", 2, 2, 0, 0, &tall, true},
      {"scrolled up past the top", 2, -150, 0, 0, &tall, true},
      {"running past the right edge", 2, 20, 0, 0, &wide, true},
      {"starting left of the target", -300, 20, 0, 0, &wide, true},
      {"rotated across the top", 30, 40, 90, 0, &wide, true},
      {"moved into view by the world matrix", 2, 200, 0, -190, &tall, true},
      {"wholly inside", 2, 2, 0, 0, &hi, false},
  };
  Start();
  Draw_SetColour(0xFFFFFFFFu);
  for (const Case& c : cases) {
    const std::string text = *c.text;
    std::vector<uint8_t> pictures[2];
    int64_t vertices[2] = {0, 0};
    for (int culled = 0; culled < 2; ++culled) {
      VertexBuffer_SetViewCulling(culled == 1);
      Graphics_Clear(0xFF000000u, 1.0f, 7);
      Matrix world;
      Matrix_Identity(&world);
      world.m[13] = c.worldY;
      Graphics_SetMatrix(kMatrixWorld, world);
      int count = 0, prim = 0, kind = 0;
      Text_DrawTransformed(c.x, c.y, text.c_str(), -1, -1, 1, c.yscale, c.angle);
      VertexBuilder_PeekPending(&count, &prim, &kind);
      vertices[culled] = count;
      pictures[culled] = Read();
      Matrix_Identity(&world);
      Graphics_SetMatrix(kMatrixWorld, world);
    }
    VertexBuffer_SetViewCulling(true);
    EXPECT_EQ(pictures[0], pictures[1]) << c.what;
    EXPECT_GT(kW * kH - CountIn(pictures[1], 0, 0, kW - 1, kH - 1, 0xFF000000u), 0) << c.what << ": nothing drawn";
    if (c.fewer) EXPECT_LT(vertices[1], vertices[0]) << c.what;
    else EXPECT_EQ(vertices[1], vertices[0]) << c.what;
  }
}

// The lines of one text share one finding of the font's largest cell, and the next text finds it
// again: a glyph moved far along its line after a text was drawn is drawn by the next text, where
// a largest cell kept from the first would leave its line out as wholly outside the view.
TEST_F(TextPixel, EachTextFindsTheFontsLargestCellAfresh) {
  Start();
  Draw_SetColour(0xFFFFFFFFu);
  const std::string text = "i\ni\ni";
  constexpr float kLeft = -300;
  Text_DrawTransformed(kLeft, 2, text.c_str(), -1, -1, 1, 1, 0);
  EXPECT_EQ(CountIn(Read(), 0, 0, kW - 1, kH - 1, 0xFF000000u), kW * kH) << "drawn wholly left of the view";
  CFontKF* font = Text_DefaultFont();
  ASSERT_NE(font, nullptr);
  const FontGlyph* i = font->GetGlyph('i');
  ASSERT_NE(i, nullptr);
  const size_t word = size_t(reinterpret_cast<const int16_t*>(i) - font->m_ownedGlyphs.data());
  ASSERT_LT(word + 8, font->m_ownedGlyphs.size() + 1);
  font->m_ownedGlyphs[word + 6] = static_cast<int16_t>(i->offset - kLeft + 4);  // the pen-to-cell offset
  Graphics_Clear(0xFF000000u, 1.0f, 7);
  Text_DrawTransformed(kLeft, 2, text.c_str(), -1, -1, 1, 1, 0);
  const std::vector<uint8_t> moved = Read();
  EXPECT_GT(kW * kH - CountIn(moved, 0, 0, kW - 1, kH - 1, 0xFF000000u), 0) << "the moved glyphs show";
  VertexBuffer_SetViewCulling(false);
  Graphics_Clear(0xFF000000u, 1.0f, 7);
  Text_DrawTransformed(kLeft, 2, text.c_str(), -1, -1, 1, 1, 0);
  VertexBuffer_SetViewCulling(true);
  EXPECT_EQ(Read(), moved) << "the same picture as every glyph sent";
}
