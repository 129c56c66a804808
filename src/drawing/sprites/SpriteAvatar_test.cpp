// The default avatar image: a filled circle in the drawing colour on a 64 x 64 frame.
#include "drawing/sprites/SpriteAvatar.h"

#include <gtest/gtest.h>

#include "drawing/sprites/CSprite.h"
#include "graphics/image/Bitmap32.h"
#include "graphics/surface/Surface.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "graphics/vertex/Primitives2D.h"

namespace SpriteAvatar_test {

class SpriteAvatar : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    Start();
  }
  void TearDown() override {
    Surface_FreeAllTextures();
    Sprite_Reset();
    Texture_FreeEverything();
    BatchTest::TearDown();
  }
};

TEST_F(SpriteAvatar, TheSpriteGetsOneCircleImageInTheDrawingColour) {
  const int32_t index = Sprite_New();
  Draw_SetColour(0x0000FF);  // red
  const int32_t surfaces = Surface_Count();
  ASSERT_EQ(Sprite_SetDefaultAvatarImage(index), index);
  EXPECT_EQ(Surface_Count(), surfaces);  // its surface is gone
  EXPECT_EQ(Surface_StackCount(), 0);    // and the target is back
  CSprite* s = Sprite_Get(index);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_width, 64);
  EXPECT_EQ(s->m_height, 64);
  ASSERT_EQ(s->m_bitmaps.size(), 1u);
  const uint32_t* px = s->m_bitmaps[0]->GetBits(nullptr);
  EXPECT_EQ(px[32 * 64 + 32] & 0xFFFFFFu, 0x0000FFu);  // the centre
  EXPECT_EQ(px[1 * 64 + 1] >> 24, 0u);                 // a corner, outside the circle
  EXPECT_EQ(Sprite_SetDefaultAvatarImage(9999), -1);
}

}  // namespace SpriteAvatar_test
