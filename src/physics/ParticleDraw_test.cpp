// Particles drawn through the headless OpenGL device and the real batch.
#include "physics/ParticleDraw.h"

#include <set>
#include <utility>

#include "drawing/sprites/CSprite.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "physics/ParticleSystem.h"
#include "physics/PhysicsWorld.h"

namespace ParticleDraw_test {

namespace {

// Frames 0-3 are 4 x 4 blocks of these colours side by side on a 16 x 4 page.
constexpr uint32_t kFrameColour[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu};
constexpr uint32_t kBlack = 0xFF000000u;

class ParticleDraw : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    Start();
    Graphics_SetInterpolation(false);
    std::vector<uint8_t> px(16 * 4 * 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 16; ++x)
        for (int k = 0; k < 4; ++k) px[(size_t(y) * 16 + x) * 4 + k] = uint8_t(kFrameColour[x / 4] >> (8 * k));
    page_ = Texture_AddFromPixels(16, 4, px.data(), px.size(), 6);
    ASSERT_GE(page_, 0);
    sprite_.m_kind = SPRITE_BITMAP;
    sprite_.m_frameCount = 4;
    sprite_.m_xOrigin = sprite_.m_yOrigin = 2;
    for (int16_t f = 0; f < 4; ++f) {
      tpes_[f] = TPE{int16_t(f * 4), 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page_)};
      sprite_.m_frames.push_back(&tpes_[f]);
    }
  }
  void TearDown() override {
    Texture_FreeEverything();
    BatchTest::TearDown();
  }
  // World scale 0.5 m per room unit.
  CPhysicsWorld world_{0.5f, 60};
  CPhysicsParticleSystem& ps_ = world_.Particles();
  CSprite sprite_;
  TPE tpes_[4];
  int page_ = -1;
};

TEST_F(ParticleDraw, SubimageAndSelectionPickWhatIsDrawn) {
  ps_.CreateParticle(0, 10, 10, 0, 0, 0xFFFFFF, 1, 1);                 // water: always drawn
  ps_.CreateParticle(kParticleWall, 30, 10, 0, 0, 0xFFFFFF, 1, 2);     // wall
  ps_.CreateParticle(kParticlePowder, 50, 10, 0, 0, 0xFFFFFF, 1, 2);   // powder
  // Type flags 0, category 0: only the water particle; subimage -1 of four frames is frame 3.
  Particles_DrawSprites(ps_, world_.Scale(), 0, 0, sprite_, -1);
  auto px = Read();
  EXPECT_EQ(CountIn(px, 8, 8, 11, 11, kFrameColour[3]), 16);
  EXPECT_EQ(At(px, 30, 10), kBlack);
  EXPECT_EQ(At(px, 50, 10), kBlack);
  // Wall bit, category 2: the wall particle, frame 5 % 4 = 1.
  Particles_DrawSprites(ps_, world_.Scale(), kParticleWall, 2, sprite_, 5);
  px = Read();
  EXPECT_EQ(CountIn(px, 28, 8, 31, 11, kFrameColour[1]), 16);
  EXPECT_EQ(At(px, 50, 10), kBlack);

  // Nothing selected: nothing reserved.
  const int64_t before = VertexBuilder_GetStats().allocations;
  Particles_DrawSprites(ps_, world_.Scale(), kParticleTensile, 9, sprite_, 0);
  EXPECT_EQ(VertexBuilder_GetStats().allocations, before);
}

TEST_F(ParticleDraw, ExtScalesTurnsAndTints) {
  ps_.CreateParticle(0, 20, 20, 0, 0, 0x0000FF, 0.25f, 0);
  // Twice as wide, tinted white: frame 0 spans x 16..23.
  Particles_DrawSpritesExt(ps_, world_.Scale(), 0, 0, sprite_, 0, 2, 1, 0, 0xFFFFFF, 1);
  auto px = Read();
  EXPECT_EQ(CountIn(px, 16, 18, 23, 21, kFrameColour[0]), 32);
  EXPECT_EQ(At(px, 24, 20), kBlack);
  // 0.01 degrees is below the turning threshold: the vertices are the unturned ones.
  Particles_DrawSpritesExt(ps_, world_.Scale(), 0, 0, sprite_, 0, 1, 1, 0.01f * 3.14159265f / 180.0f, 0xFFFFFF, 0.5f);
  int count = 0;
  const auto* v = static_cast<const VertexTextured*>(VertexBuilder_PeekPending(&count, nullptr, nullptr));
  ASSERT_EQ(count, 6);
  EXPECT_EQ(v[0].x, 18.0f);
  EXPECT_EQ(v[0].y, 18.0f);
  EXPECT_EQ(v[2].x, 22.0f);
  EXPECT_EQ(v[0].colour, 0x7FFFFFFFu);
  // A quarter turn swaps the quad's extents: 2 x 8 becomes 8 x 2.
  Read();
  Graphics_Clear(kBlack, 1.0f, 7);
  Particles_DrawSpritesExt(ps_, world_.Scale(), 0, 0, sprite_, 0, 0.5f, 2, 3.14159265f / 2, 0xFFFFFF, 1);
  px = Read();
  EXPECT_EQ(CountIn(px, 16, 19, 23, 20, kFrameColour[0]), 16);
  EXPECT_EQ(At(px, 20, 17), kBlack);
}

TEST_F(ParticleDraw, ThreeThousandParticlesDrawOnceEachInTwoChunks) {
  // One pixel each, a 1 x 1 frame with no origin.
  tpes_[2] = TPE{9, 1, 1, 1, 0, 0, 1, 1, 1, 1, int16_t(page_)};
  sprite_.m_xOrigin = sprite_.m_yOrigin = 0;
  for (int i = 0; i < 3000; ++i) ps_.CreateParticle(0, float(i % 64), float(i / 64), 0, 0, 0xFFFFFF, 1, 0);
  const int64_t before = VertexBuilder_GetStats().allocations;
  Particles_DrawSprites(ps_, world_.Scale(), 0, 0, sprite_, 2);
  EXPECT_EQ(VertexBuilder_GetStats().allocations - before, 2);
  int count = 0;
  const auto* v = static_cast<const VertexTextured*>(VertexBuilder_PeekPending(&count, nullptr, nullptr));
  ASSERT_EQ(count, 18000);
  std::set<std::pair<float, float>> corners;
  for (int i = 0; i < count; i += 6) corners.insert({v[i].x, v[i].y});
  EXPECT_EQ(corners.size(), 3000u);
  const auto px = Read();
  EXPECT_EQ(CountIn(px, 0, 0, 63, 47, kFrameColour[2]), 3000);
}

}  // namespace

}  // namespace ParticleDraw_test
