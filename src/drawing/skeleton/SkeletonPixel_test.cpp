// Skeletons drawn through the headless OpenGL device: a posed two-bone rig, its turn about
// the skeleton's position, and drawing of a skeletal CSprite.
#include "drawing/sprites/CSprite.h"
#include "drawing/DrawBuiltins.h"
#include "drawing/skeleton/SkeletonTestSupport.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/BatchTestSupport.h"

namespace SkeletonPixel_test {

namespace {

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;

class SkeletonPixel : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    Start();
    Graphics_SetInterpolation(false);
    std::vector<uint8_t> px(16 * 8 * 4);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x)
        for (int k = 0; k < 4; ++k) px[(size_t(y) * 16 + x) * 4 + k] = uint8_t((x < 8 ? kRed : kGreen) >> (8 * k));
    page_ = Texture_AddFromPixels(16, 8, px.data(), px.size(), 6);
    rig_ = skeletontest::Rig(page_);
    ASSERT_TRUE(rig_->IsValid()) << CSkeletonSprite::LastError();
  }
  void TearDown() override {
    Draw_EnableSkeletonBlendModes(false);
    rig_.reset();
    Texture_FreeEverything();
    BatchTest::TearDown();
  }
  int page_ = -1;
  std::unique_ptr<CSkeletonSprite> rig_;
};

TEST_F(SkeletonPixel, PosedRigDrawsItsRegions) {
  // Frame 15 of a one-second animation at 30 frames per second: the arm is 5 up.
  rig_->DrawSkeleton("lift", nullptr, 15, 20, 20, 1, 1, 0, 0xFFFFFF, 1, nullptr);
  const auto px = Read();
  EXPECT_EQ(CountIn(px, 16, 16, 23, 23, kRed), 64);
  EXPECT_EQ(CountIn(px, 28, 11, 35, 18, kGreen), 64);
  EXPECT_EQ(At(px, 32, 21), kBlack);
  EXPECT_EQ(At(px, 15, 20), kBlack);
}

TEST_F(SkeletonPixel, AngleTurnsAboutTheSkeletonPosition) {
  // 90 degrees: 12 to the right becomes 12 above; the colour tints, alpha 1.
  rig_->DrawSkeleton("lift", nullptr, 0, 30, 30, 1, 1, 90, 0x0000FF, 1, nullptr);
  const auto px = Read();
  EXPECT_EQ(CountIn(px, 26, 26, 33, 33, kRed), 64);
  EXPECT_EQ(At(px, 30, 18), kBlack);  // green times red is black
  EXPECT_EQ(At(px, 42, 30), kBlack);
}

TEST_F(SkeletonPixel, SkeletalSpriteDrawsThroughTheSpriteDrawing) {
  CSprite sprite;
  sprite.m_kind = SPRITE_SKELETAL;
  sprite.m_frameCount = INT32_MAX;
  sprite.m_skeleton = std::shared_ptr<CSkeletonSprite>(rig_.release());
  sprite.Draw(0, 10, 30, 1, 1, 0, 0xFFFFFF, 1);
  sprite.m_skeleton->DrawSkeletonTime("lift", "swap", 0.5f, 40, 30, 1, 1, 0, 0xFFFFFF, 1);
  const auto px = Read();
  EXPECT_EQ(CountIn(px, 6, 26, 13, 33, kRed), 64);
  EXPECT_EQ(CountIn(px, 18, 26, 25, 33, kGreen), 64);
  // The swap skin's body is green; half way through the arm is 5 up.
  EXPECT_EQ(CountIn(px, 36, 26, 43, 33, kGreen), 64);
  EXPECT_EQ(CountIn(px, 48, 21, 55, 28, kGreen), 64);
}

}  // namespace

namespace {

TEST_F(SkeletonPixel, BlendModesApplyOnlyWhileSwitchedOnAndAreRestored) {
  Graphics_Clear(0xFF00FF00u, 1.0f, 7);  // green underneath
  rig_->m_data->slots[0]->blendMode = SP_BLEND_MODE_ADDITIVE;
  const uint32_t before = RenderStates().GetRenderState(7);
  Draw_EnableSkeletonBlendModes(false);
  rig_->DrawSkeleton("lift", nullptr, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1, nullptr);
  Draw_EnableSkeletonBlendModes(true);
  rig_->DrawSkeleton("lift", nullptr, 0, 40, 10, 1, 1, 0, 0xFFFFFF, 1, nullptr);
  EXPECT_EQ(RenderStates().GetRenderState(7), before);
  const auto px = Read();
  EXPECT_EQ(At(px, 10, 10), kRed);          // normal blending: red over green
  EXPECT_EQ(At(px, 40, 10), 0xFF00FFFFu);   // additive: red plus green
}

}  // namespace

namespace {

TEST_F(SkeletonPixel, CollisionOutlinesUseTheDrawingColour) {
  constexpr uint32_t kBlue = 0xFFFF0000u;
  Draw_SetColour(0xFF0000);  // blue
  CSprite sprite;
  rig_->DrawSkeletonCollision("lift", 0, 20, 20, 1, 1, 0, &sprite);
  const auto px = Read();
  // The 10 x 10 box polygon about (20, 20): its top edge at y 15, nothing inside.
  EXPECT_GT(CountIn(px, 15, 14, 25, 16, kBlue), 6);
  EXPECT_EQ(At(px, 20, 20), kBlack);
  EXPECT_EQ(CountIn(px, 0, 0, kW - 1, kH - 1, kRed), 0);  // no regions drawn
}

}  // namespace

}  // namespace SkeletonPixel_test
