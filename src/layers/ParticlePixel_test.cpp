// Particles drawn through the headless OpenGL device: a burst of squares of known colour and
// size, the drawing order, additive blending and the layer element's placement.
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "layers/ParticleTestSupport.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kYellow = 0xFF00FFFFu;

class ParticlePixels : public BatchTest, public ParticleWorld {
 protected:
  void TearDown() override {
    Particle_FreeShapeTextures();
    Texture_FreeEverything();
    BatchTest::TearDown();
  }
  // A square type a quarter of the shape image across (16 pixels).
  int32_t Square(bool additive = false) {
    const int32_t t = ParticleType_Create();
    CParticleType* type = ParticleType_Get(t);
    type->shape = 2;
    type->sizeXMin = type->sizeXMax = type->sizeYMin = type->sizeYMax = 0.25f;
    type->additive = additive;
    return t;
  }
};

TEST_F(ParticlePixels, ABurstDrawsSquaresOfItsColourAndSize) {
  Start(kBlack);
  const int32_t s = ParticleSystem_Create(-1, false);
  const int32_t e = ParticleEmitter_Create(s);
  const int32_t t = Square();
  ParticleType_Get(t)->colour[0] = 0x0000FF;
  CParticleEmitter* em = ParticleEmitter_Get(s, e);
  em->xmin = em->xmax = 20;  // a point region: every particle at (20, 20)
  em->ymin = em->ymax = 20;
  ParticleEmitter_Burst(s, e, t, 5);
  ParticleSystem_CreateParticles(s, 44.6f, 24.9f, t, 1, true, 0x00FF00);
  ASSERT_EQ(ParticleSystem_CountParticles(s), 6);
  ParticleSystem_Draw(s, 0xFFFFFF, 1);
  const std::vector<uint8_t> px = Read();
  EXPECT_EQ(At(px, 20, 20), kRed);
  EXPECT_EQ(At(px, 14, 14), kRed);
  EXPECT_EQ(At(px, 26, 26), kRed);
  EXPECT_EQ(At(px, 10, 20), kBlack);  // outside the 16-pixel quad
  EXPECT_EQ(At(px, 31, 20), kBlack);
  EXPECT_EQ(At(px, 44, 24), kGreen);  // the centre is cut to whole units
  EXPECT_EQ(CountIn(px, 0, 0, 63, 47, kRed), CountIn(px, 12, 12, 28, 28, kRed));
}

TEST_F(ParticlePixels, OrderBlendAndPlacementFollowTheSystem) {
  Start(kBlack);
  const int32_t s = ParticleSystem_Create(-1, false);
  const int32_t t = Square();
  ParticleSystem_CreateParticles(s, 20, 20, t, 1, true, 0x0000FF);
  ParticleSystem_CreateParticles(s, 20, 20, t, 1, true, 0x00FF00);
  ParticleSystem_Draw(s, 0xFFFFFF, 1);
  EXPECT_EQ(At(Read(), 20, 20), kGreen);  // old to new: the newest on top
  ParticleSystem_Get(s)->oldToNew = false;
  ParticleSystem_Draw(s, 0xFFFFFF, 1);
  EXPECT_EQ(At(Read(), 20, 20), kRed);
  ParticleType_Get(t)->additive = true;
  ParticleSystem_Draw(s, 0xFFFFFF, 1);
  EXPECT_EQ(At(Read(), 20, 20), kYellow);
  ParticleType_Get(t)->additive = false;
  // The system colour multiplies; a disabled emitter draws nothing.
  Graphics_Clear(kBlack, 1.0f, 7);
  ParticleSystem_Get(s)->colour = 0x00FFFF;
  ParticleSystem_Get(s)->oldToNew = true;
  ParticleSystem_Draw(s, 0xFFFFFF, 1);
  EXPECT_EQ(At(Read(), 20, 20), kGreen);
  Graphics_Clear(kBlack, 1.0f, 7);
  ParticleSystem_Get(s)->emitters[0]->enabled = false;
  ParticleSystem_Draw(s, 0xFFFFFF, 1);
  EXPECT_EQ(At(Read(), 20, 20), kBlack);
  ParticleSystem_Get(s)->emitters[0]->enabled = true;
  // Through its layer element: the element's offset moves the particles, its blend tints them.
  Graphics_Clear(kBlack, 1.0f, 7);
  ParticleSystem_Get(s)->colour = 0xFFFFFF;
  auto* element = static_cast<LayerParticleSystemElement*>(
      LayerManager_GetElement(room.get(), ParticleSystem_Get(s)->elementId));
  ASSERT_NE(element, nullptr);
  element->m_x = 20;
  element->m_blend = 0x0000FF;
  ParticleSystem_DrawElement(element);
  const std::vector<uint8_t> px = Read();
  EXPECT_EQ(At(px, 40, 20), kBlack);  // green times red
  EXPECT_EQ(At(px, 20, 20), kBlack);
  element->m_blend = 0xFFFFFF;
  ParticleSystem_DrawElement(element);
  EXPECT_EQ(At(Read(), 40, 20), kGreen);
  ParticleSystem_Get(s)->automaticDraw = false;
  Graphics_Clear(kBlack, 1.0f, 7);
  ParticleSystem_DrawElement(element);
  EXPECT_EQ(At(Read(), 40, 20), kBlack);
}

}  // namespace
