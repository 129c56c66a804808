// Boxes and masks built from a sprite's own bitmaps and from shapes.
#include "drawing/sprites/CSprite.h"
#include "drawing/vectorsprite/VectorSprite.h"
#include "graphics/image/Bitmap32.h"
#include "graphics/texture/TextureTable.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A w x h sprite of `frames` transparent bitmaps with its own page entries.
std::unique_ptr<CSprite> Pixels(int32_t w, int32_t h, int32_t frames = 1) {
  auto s = std::make_unique<CSprite>();
  s->m_width = w, s->m_height = h, s->m_frameCount = frames;
  for (int32_t f = 0; f < frames; ++f) {
    auto b = std::make_unique<CBitmap32>(w, h, 0);
    int32_t size = 0;
    uint32_t* px = b->GetBits(&size);
    std::fill(px, px + size / 4, 0u);
    s->m_bitmaps.push_back(std::move(b));
  }
  s->MakeFrameTPEs();
  return s;
}

void Put(CSprite& s, int32_t frame, int32_t x, int32_t y, uint32_t alpha) {
  s.m_bitmaps[size_t(frame)]->GetBits(nullptr)[size_t(y) * size_t(s.m_width) + size_t(x)] = alpha << 24 | 0xFFFFFF;
}

bool Bit(const CSprite& s, int32_t frame, int32_t x, int32_t y) {
  const uint8_t* m = s.GetMaskBits(frame);
  return m && (m[size_t(y) * size_t(s.MaskStride()) + size_t(x / 8)] >> (7 - x % 8) & 1);
}

TEST(SpriteMasks, AutomaticBoxesFollowAlphaAndTolerance) {
  auto s = Pixels(16, 16);
  Put(*s, 0, 3, 5, 255);
  s->ComputeBBox();
  EXPECT_EQ((std::vector<float>{s->m_bboxLeft, s->m_bboxTop, s->m_bboxRight, s->m_bboxBottom}),
            (std::vector<float>{3, 5, 3, 5}));
  // With tolerance 128 an alpha of 128 does not count, 129 does.
  Put(*s, 0, 10, 12, 128);
  s->SetCollisionMask(true, SPRITE_BBOX_AUTO, 0, 0, 0, 0, 0, 128u << 24);
  EXPECT_FLOAT_EQ(s->m_bboxRight, 3);
  EXPECT_TRUE(Bit(*s, 0, 10, 12));  // mask bits ignore the tolerance
  Put(*s, 0, 10, 12, 129);
  s->SetCollisionMask(true, SPRITE_BBOX_AUTO, 0, 0, 0, 0, 0, 128u << 24);
  EXPECT_FLOAT_EQ(s->m_bboxRight, 10);
  // Owned page entries are cropped to the visible pixels.
  EXPECT_EQ(s->GetTPE(0)->cropX, 3);
  EXPECT_EQ(s->GetTPE(0)->cropWidth, 8);
  EXPECT_EQ(s->GetTPE(0)->cropHeight, 8);
  // Frame boxes: the cropped page entry; nothing outside the frames.
  const SpriteRect fb = s->GetFrameBBox(0);
  EXPECT_EQ((std::vector<float>{fb.left, fb.top, fb.right, fb.bottom}), (std::vector<float>{3, 5, 11, 13}));
  EXPECT_EQ(s->GetFrameBBox(1).right, 0);
  EXPECT_EQ(s->GetFrameBitmap(1), nullptr);
  // Nothing visible: the empty box.
  auto clear = Pixels(8, 8);
  clear->SetCollisionMask(true, SPRITE_BBOX_AUTO, 0, 0, 0, 0, 0, 0);
  EXPECT_FLOAT_EQ(clear->m_bboxRight, 0);
  clear->m_bboxMode = SPRITE_BBOX_FULL;
  clear->SetBBoxMode(SPRITE_BBOX_AUTO);
  EXPECT_FLOAT_EQ(clear->m_bboxLeft, 7);  // the starting box stays
}

TEST(SpriteMasks, ManualBoxesAreClampedAndShapesFillThem) {
  auto s = Pixels(32, 10);
  s->SetCollisionMask(true, SPRITE_BBOX_MANUAL, -5, 0, 100, 9, 2, 0);
  EXPECT_FLOAT_EQ(s->m_bboxLeft, 0);
  EXPECT_FLOAT_EQ(s->m_bboxRight, 31);
  // An ellipse over (0, 0, 9, 9): centre 4.5, half sizes 5.
  auto e = Pixels(10, 10);
  e->SetCollisionMask(true, SPRITE_BBOX_FULL, 0, 0, 0, 0, 2, 0);
  EXPECT_TRUE(Bit(*e, 0, 0, 4));
  EXPECT_FALSE(Bit(*e, 0, 0, 0));
  e->SetCollisionMask(true, SPRITE_BBOX_FULL, 0, 0, 0, 0, 3, 0);  // diamond
  EXPECT_TRUE(Bit(*e, 0, 4, 1));  // 0.1 + 0.7
  EXPECT_FALSE(Bit(*e, 0, 4, 0));  // exactly 1: outside
  EXPECT_FALSE(Bit(*e, 0, 1, 1));
  EXPECT_TRUE(Bit(*e, 0, 4, 4));
  // Rectangles need no mask at all.
  e->SetCollisionMask(true, SPRITE_BBOX_FULL, 0, 0, 0, 0, 1, 0);
  EXPECT_EQ(e->GetMaskBits(0), nullptr);
}

TEST(SpriteMasks, SharedMasksTakeInTheFirstFrame) {
  auto s = Pixels(8, 1, 2);
  Put(*s, 0, 0, 0, 255);
  Put(*s, 1, 7, 0, 255);
  s->SetCollisionMask(false, SPRITE_BBOX_FULL, 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(Bit(*s, 1, 0, 0));
  EXPECT_TRUE(Bit(*s, 1, 7, 0));
  EXPECT_FALSE(Bit(*s, 0, 7, 0));
  s->BuildAlphaMasks();
  EXPECT_FALSE(Bit(*s, 1, 0, 0));
  // Sprites of the game data keep their box and masks.
  CSprite loaded;
  TPE tpe{};
  loaded.m_frames = {&tpe};
  loaded.m_frameCount = 1;
  loaded.m_bboxRight = 5;
  loaded.SetCollisionMask(true, SPRITE_BBOX_FULL, 0, 0, 0, 0, 0, 0);
  EXPECT_FLOAT_EQ(loaded.m_bboxRight, 5);
  EXPECT_EQ(loaded.m_bboxMode, SPRITE_BBOX_AUTO);
  loaded.m_frames.clear();
}

TEST(SpriteMasks, AutomaticBoxOfAVectorSpriteIsItsStoredBounds) {
  CSprite s;
  s.m_kind = SPRITE_VECTOR;
  s.m_width = s.m_height = 40;
  s.m_frameCount = 1;
  s.m_bboxMode = SPRITE_BBOX_MANUAL;
  s.m_vector = std::make_unique<VectorSpriteData>();
  const float bounds[4] = {2, 30, 4, 20};  // x min, x max, y min, y max
  std::copy(bounds, bounds + 4, s.m_vector->bounds);
  s.SetBBoxMode(SPRITE_BBOX_AUTO);
  EXPECT_EQ((std::vector<float>{s.m_bboxLeft, s.m_bboxTop, s.m_bboxRight, s.m_bboxBottom}),
            (std::vector<float>{2, 4, 30, 20}));
  // The full-image mode still ends with the stored bounds; without them it is the whole frame.
  s.SetBBoxMode(SPRITE_BBOX_FULL);
  EXPECT_FLOAT_EQ(s.m_bboxRight, 30);
  s.m_vector.reset();
  s.SetBBoxMode(SPRITE_BBOX_AUTO);
  s.SetBBoxMode(SPRITE_BBOX_FULL);
  EXPECT_FLOAT_EQ(s.m_bboxRight, 39);
}

}  // namespace
