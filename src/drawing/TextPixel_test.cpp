// Text drawn through the batch onto the headless OpenGL device in the default font.
#include "graphics/BatchTestSupport.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/TextureTable.h"

#include <cstdlib>
#include <memory>

#include "drawing/Font.h"
#include "drawing/TextLayout.h"

namespace {

class TextPixel : public BatchTest {
 protected:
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

}  // namespace
