// Sprite drawing through the headless OpenGL device: frame selection, origin, scale, angle,
// stretching, culling and the refusals, read back from the screen target.
#include "drawing/nineslice/CNineSliceData.h"
#include "drawing/sprites/CSprite.h"
#include "drawing/fonts/Font.h"
#include "drawing/fonts/TextLayout.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "graphics/vertex/Primitives2D.h"
#include "runtime/RuntimeHooks.h"

#include <memory>

namespace CSpriteDraw_test {

namespace {

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kFrameColours[4] = {kRed, kGreen, kBlue, kWhite};

std::string& Console() {
  static std::string s;
  return s;
}

// A 4-frame sprite of 4 x 4 frames, one colour each, on one 16 x 4 page.
class SpriteDraw : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    Console().clear();
    Runtime_SetDiagnosticOutput([](const char* t) { Console() += t; });
    Start();
    Graphics_SetInterpolation(false);
    std::vector<uint8_t> px(16 * 4 * 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 16; ++x)
        for (int k = 0; k < 4; ++k) px[(size_t(y) * 16 + x) * 4 + k] = uint8_t(kFrameColours[x / 4] >> (8 * k));
    const int page = Texture_AddFromPixels(16, 4, px.data(), px.size(), 6);
    for (int i = 0; i < 4; ++i) tpes_[i] = TPE{int16_t(4 * i), 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page)};
    sprite_ = std::make_unique<CSprite>();
    sprite_->m_name = "spr_test";
    sprite_->m_width = sprite_->m_height = 4;
    sprite_->m_frameCount = 4;
    for (TPE& t : tpes_) sprite_->m_frames.push_back(&t);
    sprite_->ComputeRadius();
  }
  // The text state goes with the textures: a default font left behind would hold a freed page.
  void TearDown() override {
    sprite_.reset();
    Sprite_SetCulling(true);
    Text_FreeAll();
    Font_FreeAll();
    Sprite_Reset();
    Runtime_SetDiagnosticOutput(nullptr);
    Texture_FreeEverything();
    BatchTest::TearDown();
  }
  static int Pending() {
    int count = 0, prim = 0, kind = 0;
    VertexBuilder_PeekPending(&count, &prim, &kind);
    return count;
  }

  TPE tpes_[4];
  std::unique_ptr<CSprite> sprite_;
};

TEST_F(SpriteDraw, FramesWrapFloorOrTruncate) {
  CSprite& s = *sprite_;
  s.Draw(-1, 0, 0, 1, 1, 0, 0xFFFFFF, 1);     // frame 3
  s.Draw(5.7f, 8, 0, 1, 1, 0, 0xFFFFFF, 1);   // floor 5 -> frame 1
  s.Draw(-0.5f, 16, 0, 1, 1, 0, 0xFFFFFF, 1); // floor -1 -> frame 3
  s.DrawSimple(-0.5f, 24, 0);                 // toward zero -> frame 0
  s.DrawSimple(6, 32, 0);                     // frame 2
  const auto px = Read();
  EXPECT_EQ(At(px, 1, 1), kWhite);
  EXPECT_EQ(At(px, 9, 1), kGreen);
  EXPECT_EQ(At(px, 17, 1), kWhite);
  EXPECT_EQ(At(px, 25, 1), kRed);
  EXPECT_EQ(At(px, 33, 1), kBlue);
  // A sequence makes negative sub-images draw nothing.
  static const uint8_t record[4] = {};
  s.m_sequenceData = record;
  s.Draw(-1, 0, 20, 1, 1, 0, 0xFFFFFF, 1);
  s.DrawSimple(-0.5f, 0, 20);
  EXPECT_EQ(Pending(), 0);
  EXPECT_EQ(Console(), "");
}

TEST_F(SpriteDraw, OriginScaleAngleColourAndAlpha) {
  CSprite& s = *sprite_;
  s.m_xOrigin = 2, s.m_yOrigin = 2;
  s.ComputeRadius();
  // Frame 0 (red) four times as wide, about its origin at (20, 10): x 12..27, y 8..11.
  s.Draw(0, 20, 10, 4, 1, 0, 0xFFFFFF, 1);
  auto px = Read();
  EXPECT_EQ(CountIn(px, 12, 8, 27, 11, kRed), 64);
  EXPECT_EQ(CountIn(px, 0, 0, kW - 1, kH - 1, kRed), 64);
  // Rotated 90 degrees counter-clockwise on screen: the long side goes up from the origin.
  Graphics_Clear(kBlack, 1.0f, 7);
  s.m_xOrigin = s.m_yOrigin = 0;
  s.Draw(3, 30, 20, 4, 1, 90, 0xFFFFFF, 1);  // white frame, 16 x 4 before turning
  px = Read();
  EXPECT_EQ(CountIn(px, 30, 4, 33, 19, kWhite), 64);
  EXPECT_EQ(CountIn(px, 0, 0, kW - 1, kH - 1, kWhite), 64);
  // Colour and alpha multiply the frame.
  Graphics_Clear(kBlack, 1.0f, 7);
  s.Draw(3, 0, 0, 1, 1, 0, 0x0000FF, 1);
  px = Read();
  EXPECT_EQ(At(px, 1, 1), kRed);
}

// Installed with the sprite module: a sprite font's glyphs are its frames, drawn in the text's
// colour by the sprite's origin.
TEST_F(SpriteDraw, SpriteFontsDrawTheirGlyphsAsFrames) {
  Sprite_Install();
  const int32_t index = Sprite_New();
  CSprite& s = *Sprite_Get(index);
  s.m_width = s.m_height = 4;
  s.m_frameCount = 4;
  for (TPE& t : tpes_) s.m_frames.push_back(&t);
  s.ComputeRadius();
  const int32_t font = Font_AddSpriteExt(index, "ABCD", false, 0);
  ASSERT_GE(font, 0);
  Text_SetFont(font);
  Draw_SetColour(0xFFFFFF);
  Text_Draw(8, 4, "D A", -1, -1);
  Text_DrawColour(8, 12, "D", -1, -1, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 1);
  const auto px = Read();
  EXPECT_EQ(CountIn(px, 8, 4, 11, 7, kWhite), 16);  // D: frame 3
  EXPECT_EQ(CountIn(px, 12, 4, 15, 7, kBlack), 16);  // the space draws nothing
  EXPECT_EQ(CountIn(px, 16, 4, 19, 7, kRed), 16);    // A: frame 0
  EXPECT_EQ(CountIn(px, 8, 12, 11, 15, kBlue), 16);  // D tinted blue
}

TEST_F(SpriteDraw, StretchedIgnoresTheOriginAndRefusesEmptySizes) {
  CSprite& s = *sprite_;
  s.m_xOrigin = 3, s.m_yOrigin = 3;
  s.DrawStretched(2, 10, 10, 16, 8, 0xFFFFFF, 1);  // scales 4 and 2, top-left at (10, 10)
  s.DrawStretched(0, 40, 40, 0, 8, 0xFFFFFF, 1);
  s.DrawStretched(0, 40, 40, 8, -1, 0xFFFFFF, 1);
  const auto px = Read();
  EXPECT_EQ(CountIn(px, 10, 10, 25, 17, kBlue), 128);
  EXPECT_EQ(CountIn(px, 0, 0, kW - 1, kH - 1, kBlue), 128);
  EXPECT_EQ(CountIn(px, 0, 0, kW - 1, kH - 1, kRed), 0);
}

TEST_F(SpriteDraw, OffScreenSpritesCostNothingUnlessCullingIsOff) {
  CSprite& s = *sprite_;
  s.Draw(0, -1000, 10, 1, 1, 0, 0xFFFFFF, 1);
  s.DrawSimple(0, 10, 5000);
  s.DrawGeneral(0, 0, 0, 4, 4, 900, 900, 1, 1, 0, kWhite, kWhite, kWhite, kWhite, 1);
  EXPECT_EQ(Pending(), 0);
  s.Draw(0, -3, 10, 1, 1, 0, 0xFFFFFF, 1);  // partly inside: drawn
  EXPECT_EQ(Pending(), 6);
  Sprite_SetCulling(false);
  s.Draw(0, -1000, 10, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(Pending(), 12);
  EXPECT_EQ(Console(), "");
}

TEST_F(SpriteDraw, FailuresPrintTheirNumberAndNineSliceIsRefused) {
  CSprite& s = *sprite_;
  s.m_frames[1] = nullptr;  // a frame without page entry or texture
  s.Draw(1, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  s.DrawSimple(1, 0, 0);
  s.DrawStretched(1, 0, 0, 8, 8, 0xFFFFFF, 1);
  EXPECT_EQ(Console(),
            "Error attempting to draw sprite spr_test\n"
            "Error attempting to draw sprite (6) spr_test\n"
            "Error attempting to draw sprite (11) spr_test\n");
  Sprite_SetNineSlice(&s, new CNineSliceData());
  s.m_nineSlice->enabled = true;
  s.DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, kW, kH, 0xFFFFFF, 1);
  s.DrawPart(0, 0, 0, 2, 2, 0, 0, 1, 1, 0xFFFFFF, 1);
  ASSERT_EQ(errors().size(), 2u);
  EXPECT_EQ(errors()[0], "This function can't be used to draw sprites that have nine-slice drawing enabled");
  EXPECT_EQ(Pending(), 0);
  // Kinds without a renderer here draw nothing and say nothing.
  Sprite_SetNineSlice(&s, nullptr);
  s.m_kind = SPRITE_VECTOR;
  s.DrawGeneral(0, 0, 0, 4, 4, 0, 0, 1, 1, 0, kWhite, kWhite, kWhite, kWhite, 1);
  EXPECT_EQ(Pending(), 0);
}

}  // namespace

}  // namespace CSpriteDraw_test
