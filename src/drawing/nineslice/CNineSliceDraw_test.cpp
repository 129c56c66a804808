// Nine-slice drawing through the headless OpenGL device: which source pixel lands on each
// target pixel for stretched, repeated, mirrored, single and hidden regions.
#include "drawing/nineslice/CNineSliceData.h"
#include "drawing/sprites/CSprite.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/BatchTestSupport.h"

#include <memory>
#include <utility>

namespace {

// A 32 x 32 frame whose pixel (x, y) has red 8x, green 8y and blue 0x80; slices all 8.
class NineSliceDraw : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    Start();
    Graphics_SetInterpolation(false);
    std::vector<uint8_t> px(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        uint8_t* p = &px[(size_t(y) * 32 + size_t(x)) * 4];
        p[0] = uint8_t(x * 8), p[1] = uint8_t(y * 8), p[2] = 0x80, p[3] = 0xFF;
      }
    const int page = Texture_AddFromPixels(32, 32, px.data(), px.size(), 6);
    tpe_ = TPE{0, 0, 32, 32, 0, 0, 32, 32, 32, 32, int16_t(page)};
    sprite_ = std::make_unique<CSprite>();
    sprite_->m_width = sprite_->m_height = 32;
    sprite_->m_frameCount = 1;
    sprite_->m_frames.push_back(&tpe_);
    sprite_->ComputeRadius();
    auto* ns = new CNineSliceData();
    ns->left = ns->top = ns->right = ns->bottom = 8;
    ns->enabled = true;
    ns_ = ns;
    Sprite_SetNineSlice(sprite_.get(), ns);
  }
  void TearDown() override {
    sprite_.reset();
    Texture_FreeEverything();
    BatchTest::TearDown();
  }
  // The source pixel shown at target (x, y), or (-1, -1) where nothing was drawn.
  static std::pair<int, int> Src(const std::vector<uint8_t>& px, int x, int y) {
    const uint32_t v = At(px, x, y);
    if (((v >> 16) & 0xFF) != 0x80) return {-1, -1};
    return {int(v & 0xFF) / 8, int((v >> 8) & 0xFF) / 8};
  }
  void Draw(float x, float y, float w, float h) {
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    sprite_->DrawStretched(0, x, y, w, h, 0xFFFFFF, 1);
  }

  TPE tpe_;
  std::unique_ptr<CSprite> sprite_;
  CNineSliceData* ns_ = nullptr;
};

using P = std::pair<int, int>;

TEST_F(NineSliceDraw, StretchedCornersKeepTheirSizeAndTheCentreStretches) {
  Draw(0, 0, 64, 48);
  const auto px = Read();
  EXPECT_EQ(Src(px, 0, 0), P(0, 0));
  EXPECT_EQ(Src(px, 7, 7), P(7, 7));
  EXPECT_EQ(Src(px, 8, 8), P(8, 8));
  EXPECT_EQ(Src(px, 55, 39), P(23, 23));
  EXPECT_EQ(Src(px, 56, 40), P(24, 24));
  EXPECT_EQ(Src(px, 63, 47), P(31, 31));
  EXPECT_EQ(Src(px, 31, 23), P(8 + 23 / 3, 8 + 15 / 2));
}

TEST_F(NineSliceDraw, NarrowTargetsDropTheCentreThenTheRightSlice) {
  struct Case {
    float width;
    int probeX;
    P expected;
  } cases[] = {
      {12, 7, {7, 0}}, {12, 8, {24, 0}}, {12, 11, {27, 0}}, {12, 12, {-1, -1}},
      {5, 4, {4, 0}},  {5, 5, {-1, -1}},
  };
  for (const Case& c : cases) {
    Draw(0, 0, c.width, 32);
    const auto px = Read();
    EXPECT_EQ(Src(px, c.probeX, 0), c.expected) << c.width << " at " << c.probeX;
  }
}

TEST_F(NineSliceDraw, TileModesRepeatMirrorPlaceOnceOrHide) {
  // Top edge repeated: copies at 8, 24 and 40 across the 48-wide region.
  ns_->tileModes[1] = 1;
  Draw(0, 0, 64, 32);
  auto px = Read();
  EXPECT_EQ(Src(px, 8, 0), P(8, 0));
  EXPECT_EQ(Src(px, 24, 0), P(8, 0));
  EXPECT_EQ(Src(px, 55, 7), P(23, 7));
  // Mirrored: the second copy across is flipped.
  ns_->tileModes[1] = 2;
  ns_->changed = true;
  Draw(0, 0, 64, 32);
  px = Read();
  EXPECT_EQ(Src(px, 24, 0), P(23, 0));
  EXPECT_EQ(Src(px, 39, 0), P(8, 0));
  EXPECT_EQ(Src(px, 40, 0), P(8, 0));
  // Centre once at its top-left (cut at the region), and hidden.
  ns_->tileModes[1] = 0;
  ns_->tileModes[4] = 3;
  ns_->changed = true;
  Draw(0, 0, 64, 48);
  px = Read();
  EXPECT_EQ(Src(px, 8, 8), P(8, 8));
  EXPECT_EQ(Src(px, 23, 23), P(23, 23));
  EXPECT_EQ(Src(px, 24, 24), P(-1, -1));
  ns_->tileModes[4] = 4;
  ns_->changed = true;
  Draw(0, 0, 64, 48);
  px = Read();
  EXPECT_EQ(Src(px, 8, 8), P(-1, -1));
  EXPECT_EQ(Src(px, 7, 8), P(7, 8));
}

TEST_F(NineSliceDraw, TiledGeometryIsCachedUntilSomethingChanges) {
  ns_->tileModes[4] = 1;
  Draw(0, 0, 64, 48);
  Draw(0, 0, 64, 48);
  EXPECT_EQ(ns_->cache.builds, 1);
  Draw(0, 0, 40, 48);
  EXPECT_EQ(ns_->cache.builds, 2);
  ns_->left = 4;
  ns_->changed = true;
  Draw(0, 0, 40, 48);
  EXPECT_EQ(ns_->cache.builds, 3);
}

TEST_F(NineSliceDraw, NegativeWidthMirrorsEndingAtX) {
  sprite_->Draw(0, 64, 0, -2, 1, 0, 0xFFFFFF, 1);  // 64 wide, mirrored
  const auto px = Read();
  EXPECT_EQ(Src(px, 63, 0), P(0, 0));
  EXPECT_EQ(Src(px, 56, 0), P(7, 0));
  EXPECT_EQ(Src(px, 0, 0), P(31, 0));
}

}  // namespace
