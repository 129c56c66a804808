// Mask selection and the per-pixel tests of sprites.
#include "drawing/CSprite.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A w x h sprite whose only solid pixel is column `col` of every row.
std::unique_ptr<CSprite> Column(int32_t w, int32_t h, int32_t col) {
  auto sp = std::make_unique<CSprite>();
  CSprite& s = *sp;
  s.m_width = w, s.m_height = h, s.m_frameCount = 1;
  s.m_bboxRight = float(w - 1), s.m_bboxBottom = float(h - 1);
  std::vector<uint8_t> mask(size_t((w + 7) / 8) * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y) mask[size_t(y) * size_t((w + 7) / 8) + size_t(col / 8)] |= uint8_t(0x80 >> (col % 8));
  s.SetMasks({mask});
  return sp;
}

SpriteTransform At(const CSprite& s, float x, float y, float xscale = 1) {
  float l = x, r = x + xscale * float(s.m_width) - 1;
  if (l > r) std::swap(l, r);
  return {0, l, y, r, y + float(s.m_height) - 1, x, y, xscale, 1, 0};
}

TEST(CSpriteMasks, CorruptMaskSizesReadAsNoMask) {
  CSprite s;
  s.m_width = 16, s.m_height = 16, s.m_frameCount = 1;
  s.SetMasks({std::vector<uint8_t>(3, 0)});  // far too short for 16 x 16
  EXPECT_EQ(s.GetMaskBits(0), nullptr);
  s.SetMasks({std::vector<uint8_t>(32, 0), std::vector<uint8_t>(32, 0xFF)});
  EXPECT_EQ(s.GetMaskBits(3)[0], 0xFF);   // frames wrap around the masks
  EXPECT_EQ(s.GetMaskBits(-2)[0], 0x00);  // made non-negative
  s.m_separateMasks = false;
  EXPECT_EQ(s.GetMaskBits(1)[0], 0x00);
}

TEST(CSpriteMasks, InclusiveTestRoundsPositionsHalfToEven) {
  const auto ap = Column(4, 4, 0), pp = Column(1, 1, 0);
  const CSprite& a = *ap;  // solid at frame column 0
  CSprite& probe = *pp;
  // x = 10.5 puts column 0 at room column 10, x = 11.5 at 12.
  EXPECT_TRUE(a.CollideSprite(At(a, 10.5f, 0), &probe, At(probe, 10, 0)));
  EXPECT_FALSE(a.CollideSprite(At(a, 10.5f, 0), &probe, At(probe, 11, 0)));
  EXPECT_TRUE(a.CollideSprite(At(a, 11.5f, 0), &probe, At(probe, 12, 0)));
  EXPECT_FALSE(a.CollideSprite(At(a, 11.5f, 0), &probe, At(probe, 11, 0)));
  // Any scale of 0 never collides.
  SpriteTransform flat = At(a, 10, 0);
  flat.yscale = 0;
  EXPECT_FALSE(a.CollideSprite(flat, &probe, At(probe, 10, 0)));
  EXPECT_FALSE(a.CollideSpriteCentres(flat, &probe, At(probe, 10, 0)));
  EXPECT_FALSE(a.CollideSprite(At(a, 10, 0), nullptr, At(probe, 10, 0)));
}

TEST(CSpriteMasks, ShapesWithoutAMaskHitWhereverTheBoxOverlaps) {
  CSprite s;
  s.m_width = s.m_height = 8, s.m_frameCount = 1;
  const SpriteTransform t = At(s, 0, 0);
  EXPECT_TRUE(s.CollideRectangle(t, 6, 6, 20, 20));
  EXPECT_TRUE(s.CollideEllipse(t, 6, 6, 20, 20));
  EXPECT_TRUE(s.CollideLine(t, 0, 0, 7, 7));
  EXPECT_TRUE(s.CollidePoint(t, 3, 3));
  EXPECT_FALSE(s.CollidePoint(t, 9, 3));
  // A vertical line is a one-pixel-wide rectangle.
  const auto colp = Column(8, 8, 5);
  const CSprite& col = *colp;
  EXPECT_TRUE(col.CollideLine(At(col, 0, 0), 5, 0, 5, 7));
  EXPECT_FALSE(col.CollideLine(At(col, 0, 0), 4, 0, 4, 7));
  EXPECT_TRUE(col.CollideLine(At(col, 0, 0), 0, 0, 7, 7));
}

}  // namespace
