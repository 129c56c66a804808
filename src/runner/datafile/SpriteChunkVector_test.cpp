// Vector sprites through SPRT: the shape data written by the data file writer becomes the
// sprite's vector records; shape data that cannot be read is reported and leaves a sprite
// that draws nothing.
#include <gtest/gtest.h>

#include <vector>

#include "drawing/sprites/CSprite.h"
#include "drawing/vectorsprite/VectorSprite.h"
#include "drawing/vectorsprite/VectorSpriteTestSupport.h"
#include "graphics/texture/TextureLoadManager.h"
#include "runner/datafile/DataFileGameTestSupport.h"
#include "runner/datafile/SpriteChunk.h"
#include "runner/datafile/TextureChunks.h"

using namespace vectortest;
using testgame::Harness;

namespace {

// The sprite and texture tables outlive a test, so whatever one test loads is cleared before the
// next begins.
class SpriteChunkVector : public ::testing::Test {
 protected:
  void TearDown() override {
    // Sprites go first: their frames point at page entries, which Texture_FreeGame forgets.
    Sprite_Reset();
    Texture_FreeGame();
  }
};

TEST_F(SpriteChunkVector, ShapeDataBecomesTheSpritesVectorRecords) {
  GameData g = testgame::Game();
  TexturePageDef page;  // an external page: no device needed
  page.width = page.height = 8;
  g.texturePages = {page};
  PageEntryDef e;
  e.width = e.height = e.cropWidth = e.cropHeight = e.frameWidth = e.frameHeight = 8;
  g.pageEntries = {e};

  SpriteDef v;
  v.name = "spr_vector", v.kind = 1, v.frames = {0}, v.hasVector = true;
  v.collisionKind = 1, v.xOrigin = 2, v.yOrigin = 1;
  v.vector = OneFrame(8, {Shape(1, {Solid(0xFF0000FFu)}, {Rect(0, 0, 4, 2, 0)})}, {Place(0, 1)}, 4, 2);
  v.vector.maskWidth = 4, v.vector.maskHeight = 2;
  // The three stored bytes are not the mask rows themselves: loading turns them into one byte per
  // 4-pixel row, leftmost pixel in the top bit, as checked below.
  v.vector.masks = {{0x81, 0x01, 0x83}};
  SpriteDef bad;
  bad.name = "spr_bad", bad.kind = 1, bad.vectorVersion = 7;
  bad.vectorData = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};  // far more items than bytes
  g.sprites = {v, bad};

  Harness h;
  Texture_RegisterChunkLoaders();
  Sprite_RegisterChunkLoader();
  ASSERT_TRUE(h.Load(DataFile_Write(g))) << DataFile_LastError();

  const CSprite* s = Sprite_Get(0);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->VectorData(), nullptr);
  EXPECT_EQ(s->VectorData()->version, 8u);
  ASSERT_EQ(s->VectorData()->items.size(), 1u);
  EXPECT_EQ(s->m_frames.size(), 1u);
  EXPECT_EQ(s->m_frameCount, 1);
  // v sets no width or height of its own, so 4 x 2 has to come out of the vector block.
  EXPECT_EQ(s->m_width, 4);
  EXPECT_EQ(s->m_height, 2);
  EXPECT_EQ(s->m_xOrigin, 2);
  ASSERT_NE(s->GetMaskBits(0), nullptr);
  EXPECT_EQ(s->GetMaskBits(0)[0], 0xC0);  // 1 1 0 0
  EXPECT_EQ(s->GetMaskBits(0)[1], 0xF0);  // 1 1 1 1

  // Unreadable shape data does not stop the load: h.Load returned true, the slot is filled and
  // only VectorData() is null.
  const CSprite* b = Sprite_Get(1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->VectorData(), nullptr);
  // rfind with position 0 matches only at the start of a line, so the counts that follow the
  // prefix are not part of the check.
  bool reported = false;
  for (const std::string& line : Harness::Lines())
    reported |= line.rfind("diag: SPRT: sprite \"spr_bad\": vector data names", 0) == 0;
  EXPECT_TRUE(reported);
}

}  // namespace
