// Mask selection and the per-pixel tests of sprites.
#include "drawing/nineslice/CNineSliceData.h"
#include "drawing/sprites/CSprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "graphics/texture/TextureTable.h"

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

namespace {

class SpriteTable : public ::testing::Test {
 protected:
  void TearDown() override { Sprite_Reset(); }
};

TEST_F(SpriteTable, NamesIndicesAndDeletion) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Sprite_New(), i);
  EXPECT_STREQ(Sprite_GetName(3), "__newsprite3");
  EXPECT_EQ(Sprite_FindByName("__newsprite3"), 3);
  EXPECT_TRUE(Sprite_Delete(3));
  EXPECT_FALSE(Sprite_Delete(3));
  EXPECT_EQ(Sprite_Get(3), nullptr);
  EXPECT_EQ(Sprite_Get(-1), nullptr);
  EXPECT_EQ(Sprite_Get(Sprite_Count()), nullptr);
  EXPECT_STREQ(Sprite_GetName(3), "<undefined>");
  EXPECT_STREQ(Sprite_GetName(-1), "<undefined>");
  EXPECT_EQ(Sprite_FindByName("__newsprite3"), -1);
  EXPECT_EQ(Sprite_New(), 4);  // indices are never reused
  EXPECT_EQ(Sprite_CountUsed(), 4);
  // Names are compared as text, not by hash alone.
  EXPECT_EQ(Sprite_FindByName("__newsprite"), -1);
  EXPECT_EQ(Sprite_FindByName(nullptr), -1);
  EXPECT_EQ(Sprite_FindByName("__newsprite4"), 4);

  // Texture groups find a fallback sprite's first page through the table.
  Sprite_Install();
  TPE page{};
  page.texture = 7;
  Sprite_Get(4)->m_frames = {&page};
  Sprite_Get(4)->m_frameCount = 1;
  EXPECT_EQ(Texture_GetSpritePageLookup()(4), 7);
  EXPECT_EQ(Texture_GetSpritePageLookup()(0), -1);  // no frames
  EXPECT_EQ(Texture_GetSpritePageLookup()(3), -1);  // deleted
  Sprite_Get(4)->m_frames.clear();
}

TEST_F(SpriteTable, WrapRadiusFramesAndScaledBoxes) {
  EXPECT_FLOAT_EQ(WrapFloat(-0.5f, 4), 3.5f);
  EXPECT_FLOAT_EQ(WrapFloat(5, 0), 5);
  EXPECT_FLOAT_EQ(WrapFloat(2, 4), 2);
  EXPECT_FLOAT_EQ(WrapFloat(9, 4), 1);

  CSprite s;
  s.m_width = 10, s.m_height = 20;
  s.ComputeRadius();
  EXPECT_EQ(s.m_boundingRadius, 23);  // ceil(sqrt(500))

  TPE tpes[4] = {};
  s.m_frameCount = 4;
  for (TPE& t : tpes) s.m_frames.push_back(&t);
  EXPECT_EQ(s.GetTPE(-1), &tpes[3]);
  EXPECT_EQ(s.GetTPE(9), &tpes[1]);
  s.m_kind = SPRITE_VECTOR;
  EXPECT_EQ(s.GetTPE(0), nullptr);
  s.m_kind = SPRITE_BITMAP;

  s.m_width = s.m_height = 10;
  s.m_bboxRight = s.m_bboxBottom = 9;
  s.m_xOrigin = s.m_yOrigin = 5;
  SpriteRect r;
  s.GetScaledBBox(&r, -2, 1, false);
  EXPECT_FLOAT_EQ(r.left, -10);
  EXPECT_FLOAT_EQ(r.right, 10);
  s.GetScaledBBox(&r, 1, 1, true);  // the inclusive option takes the last row back off
  EXPECT_FLOAT_EQ(r.right, 4);
  EXPECT_FLOAT_EQ(r.top, -5);

  // Manual boxes only while the mode is manual; a full-image mode covers the frame.
  s.SetBBox(1, 1, 2, 2);
  EXPECT_FLOAT_EQ(s.m_bboxLeft, 0);
  s.SetBBoxMode(SPRITE_BBOX_MANUAL);
  s.SetBBox(1, 1, 2, 2);
  EXPECT_FLOAT_EQ(s.m_bboxRight, 2);
  s.SetBBoxMode(SPRITE_BBOX_FULL);
  EXPECT_FLOAT_EQ(s.m_bboxRight, 9);
  s.SetBBoxMode(7);
  EXPECT_EQ(s.m_bboxMode, SPRITE_BBOX_FULL);
  s.m_frames.clear();
}

TEST_F(SpriteTable, NineSliceBoxesStretchTheMiddleOnly) {
  CSprite s;
  s.m_width = s.m_height = 10, s.m_frameCount = 1;
  s.m_bboxLeft = 1, s.m_bboxTop = 0, s.m_bboxRight = 8, s.m_bboxBottom = 9;
  auto* n = new CNineSliceData();
  n->left = n->right = n->top = n->bottom = 2;
  n->enabled = true;
  Sprite_SetNineSlice(&s, n);
  SpriteRect r;
  s.GetScaledBBox(&r, 3, 1, false);  // 30 wide: slices 2 + 26 + 2
  EXPECT_FLOAT_EQ(r.left, 1);
  EXPECT_FLOAT_EQ(r.right, 29);  // 9 lies in the right slice: 9 - 8 + 26 + 2
  s.m_bboxLeft = 0, s.m_bboxRight = 9;  // covering the frame: plain scaling
  s.GetScaledBBox(&r, 3, 1, false);
  EXPECT_FLOAT_EQ(r.right, 30);
}

TEST(CSpriteMasks, MirroredAndScaledInstancesSampleTheirMasks) {
  const auto ap = Column(4, 1, 0), pp = Column(1, 1, 0);
  const CSprite& a = *ap;
  const CSprite& probe = *pp;
  // Mirrored at x = 10, frame column 0 lies at room column 9: the inclusive test moves the
  // position one pixel left, the centre test samples at x + 0.5 instead.
  SpriteTransform m = At(a, 10, 0, -1);
  EXPECT_TRUE(a.CollideSprite(m, &probe, At(probe, 9, 0)));
  EXPECT_FALSE(a.CollideSprite(m, &probe, At(probe, 10, 0)));
  // Centre sampling reads boxes with exclusive right edges.
  auto box = [](float x, float w, float xscale) {
    return SpriteTransform{0, std::min(x, x + w * xscale), 0, std::max(x, x + w * xscale), 1, x, 0, xscale, 1, 0};
  };
  EXPECT_TRUE(a.CollideSpriteCentres(box(10, 4, -1), &probe, box(9, 1, 1)));
  EXPECT_FALSE(a.CollideSpriteCentres(box(10, 4, -1), &probe, box(8, 1, 1)));
  // Doubled: frame column 0 covers room columns 20 and 21.
  EXPECT_TRUE(a.CollideSpriteCentres(box(20, 4, 2), &probe, box(21, 1, 1)));
  EXPECT_FALSE(a.CollideSpriteCentres(box(20, 4, 2), &probe, box(22, 1, 1)));
  // A scale of 0 never collides.
  EXPECT_FALSE(a.CollideSpriteCentres(box(20, 4, 0), &probe, box(20, 1, 1)));
}

}  // namespace

namespace {

// A 4 x 4 tile at room (10, 10) taken from the tile set's top-left corner; the tile set is 8
// pixels wide with only column 0 solid.
struct TileFixture {
  std::vector<uint8_t> bits = std::vector<uint8_t>(4, 0x80);
  TileMask mask{bits.data(), bits.size(), 8};
  TileQuad tile{{10, 10, 14, 10, 14, 14, 10, 14}, {0, 0, 4, 0, 4, 4, 0, 4}};
};

TEST(SpriteTiles, ShapesAgainstTilePixelsAndRectangles) {
  TileFixture f;
  EXPECT_TRUE(Tile_CollideRectMask(f.mask, f.tile, 8, 8, 11, 11));
  EXPECT_FALSE(Tile_CollideRectMask(f.mask, f.tile, 11, 8, 20, 20));
  EXPECT_TRUE(Tile_CollideRectMask({nullptr, 0, 8}, f.tile, 11, 8, 20, 20));
  EXPECT_TRUE(Tile_CollideLineMask(f.mask, f.tile, 10, 12, 10, 12));  // one point
  EXPECT_FALSE(Tile_CollideLineMask(f.mask, f.tile, 11, 10, 13, 13));
  EXPECT_TRUE(Tile_CollideEllipseMask(f.mask, f.tile, 8, 10, 12, 14));
  EXPECT_FALSE(Tile_CollideEllipseMask(f.mask, f.tile, 11, 10, 15, 14));
  // Mirrored: the solid column is now the tile's right one.
  TileQuad mirrored = f.tile;
  for (int k : {0, 6}) mirrored.image[k] = 4;
  for (int k : {2, 4}) mirrored.image[k] = 0;
  EXPECT_TRUE(Tile_CollideRectMask(f.mask, mirrored, 13, 10, 14, 14));
  EXPECT_FALSE(Tile_CollideRectMask(f.mask, mirrored, 10, 10, 11, 14));
  // Without pixels only the rectangle counts; a tile of no width is never hit.
  EXPECT_TRUE(Tile_CollideLine(f.tile, 13, 13, 13, 13));
  EXPECT_FALSE(Tile_CollideLine(f.tile, 14, 13, 14, 13));
  EXPECT_TRUE(Tile_CollideLine(f.tile, 0, 0, 20, 20));
  EXPECT_TRUE(Tile_CollideEllipse(f.tile, 12, 12, 16, 16));
  EXPECT_FALSE(Tile_CollideEllipse(f.tile, 15, 15, 19, 19));
  TileQuad flat = f.tile;
  flat.room[2] = flat.room[4] = 10;
  EXPECT_FALSE(Tile_CollideRectMask(f.mask, flat, 0, 0, 20, 20));
}

TEST(SpriteTiles, InstancesAgainstTilePixels) {
  TileFixture f;
  const auto sp = Column(4, 4, 0);
  const CSprite& s = *sp;
  auto at = [](float x) { return SpriteTransform{0, x, 10, x + 4, 14, x, 10, 1, 1, 0}; };
  EXPECT_TRUE(s.CollideTile(at(10), f.tile, f.mask));   // both solid columns at room 10
  EXPECT_FALSE(s.CollideTile(at(12), f.tile, f.mask));  // the sprite's column at 12, the tile's at 10
  EXPECT_TRUE(s.CollideTile(at(12), f.tile, {nullptr, 0, 8}));
  SpriteTransform flat = at(10);
  flat.xscale = 0;
  EXPECT_FALSE(s.CollideTile(flat, f.tile, f.mask));
  EXPECT_TRUE(s.MaskBitAt(0, 3, s.GetMaskBits(0)));
  EXPECT_FALSE(s.MaskBitAt(1, 3, s.GetMaskBits(0)));
  EXPECT_FALSE(s.MaskBitAt(-1, 3, s.GetMaskBits(0)));
  EXPECT_TRUE(s.MaskBitAt(1, 3, nullptr));
}

}  // namespace
