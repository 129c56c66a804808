// Duplicating and merging sprites: frames read back from their texture pages through the
// headless OpenGL device, merged frames resampled to the destination's size.
#include "drawing/CSprite.h"
#include "drawing/SpriteRuntimeTestSupport.h"
#include "graphics/BuiltinCallTestSupport.h"
#include "graphics/PixelTransfer.h"
#include "graphics/Surface.h"
#include "graphics/Bitmap32.h"
#include "graphics/BatchTestSupport.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/TextureTable.h"

#include <memory>

namespace {

// The top byte is alpha and the lowest is red, so both are opaque.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;

// A two-frame 4 x 4 sprite as the game data gives it: page entries over one 8 x 4 page,
// frame 0 red, frame 1 green.
class SpriteCopy : public BatchTest {
 protected:
  // The base fixture comes first, since the page texture made below needs the graphics set up. The
  // sprite goes into the table last, when its page entries are filled in.
  void SetUp() override {
    BatchTest::SetUp();
    RegisterSpriteRuntimeOnce();
    Start();
    std::vector<uint32_t> px(8 * 4);
    // Columns 0 to 3 are red and 4 to 7 green, which matches the x offsets 0 and 4 of the two page
    // entries.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) px[size_t(y) * 8 + size_t(x)] = x < 4 ? kRed : kGreen;
    page_ = Texture_AddFromPixels(8, 4, reinterpret_cast<const uint8_t*>(px.data()), px.size() * 4, 6);
    tpes_[0] = TPE{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page_)};
    tpes_[1] = TPE{4, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page_)};
    auto* s = new CSprite();
    s->m_width = s->m_height = 4;
    s->m_frameCount = 2;
    s->m_fromGameData = true;
    // The sprite only points at the fixture's entries, so a test can change tpes_ in place and the
    // sprite sees it.
    for (TPE& t : tpes_) s->m_frames.push_back(&t);
    data_ = Sprite_Add(s);
  }
  // The base fixture is taken down last, mirroring SetUp, so that surfaces, sprites and textures
  // go while it is still up.
  void TearDown() override {
    Surface_FreeAllTextures();
    Sprite_Reset();
    Texture_FreeEverything();
    BatchTest::TearDown();
  }
  // Builds a sprite that has bitmaps, unlike the game-data one. Textures are made from the bitmaps
  // and the page entries come after them. The caller owns the result until Sprite_Add takes it.
  static CSprite* Solid(int frames, int size, uint32_t colour) {
    auto* s = new CSprite();
    s->m_width = s->m_height = size;
    s->m_frameCount = frames;
    for (int i = 0; i < frames; ++i) s->m_bitmaps.push_back(std::make_unique<CBitmap32>(size, size, colour));
    s->CreateTextures();
    s->MakeFrameTPEs();
    return s;
  }

  int page_ = -1;
  TPE tpes_[2];
  int32_t data_ = -1;
};

TEST_F(SpriteCopy, DuplicateOfAGameDataSpriteHoldsItsOwnPixels) {
  const int32_t copy = Sprite_Duplicate(data_);
  ASSERT_GE(copy, 0);
  CSprite* c = Sprite_Get(copy);
  ASSERT_EQ(c->m_bitmaps.size(), 2u);
  EXPECT_TRUE(c->m_ownsTPEs);
  // In a 4 x 4 frame, index 5 is column 1 of row 1 and index 15 is the last pixel.
  EXPECT_EQ(c->m_bitmaps[0]->GetBits(nullptr)[5], kRed);
  EXPECT_EQ(c->m_bitmaps[1]->GetBits(nullptr)[15], kGreen);
  // A different texture shows that the copy no longer draws from the game-data page.
  EXPECT_NE(c->GetTPE(0)->texture, page_);
  EXPECT_EQ(std::string(Sprite_GetName(copy)), "__newsprite" + std::to_string(copy));

  // The copy takes merges; the game-data sprite refuses them.
  c->AddFromSprite(Sprite_Get(data_));
  // Two frames of its own plus two merged ones.
  EXPECT_EQ(c->m_frameCount, 4);
  EXPECT_TRUE(errors().empty());
  Sprite_Get(data_)->AddFromSprite(c);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0],
            "sprite_merge() requires the destination sprite to have been either duplicated or loaded dynamically");
  // The refused merge must not have added frames before it reported the error.
  EXPECT_EQ(Sprite_Get(data_)->m_frameCount, 2);
}

TEST_F(SpriteCopy, MergedFramesAreResampledToTheDestination) {
  // The sizes and frame counts differ, so the result shows which sprite decides the size: 2 + 3 =
  // 5 frames, all 32 x 32.
  const int32_t dst = Sprite_Add(Solid(2, 32, 0x0000FF));
  const int32_t src = Sprite_Add(Solid(3, 16, 0x00FF00));
  Sprite_Get(dst)->AddFromSprite(Sprite_Get(src));
  const CSprite* d = Sprite_Get(dst);
  ASSERT_EQ(d->m_frameCount, 5);
  ASSERT_EQ(d->m_bitmaps.size(), 5u);
  for (const auto& b : d->m_bitmaps) {
    EXPECT_EQ(b->GetWidth(), 32);
    EXPECT_EQ(b->GetHeight(), 32);
  }
  // Bitmap 4 is the last merged frame and index 1023 its bottom right pixel, so the 16 x 16 source
  // must have been stretched over the whole frame. The source colour had no alpha byte, yet the
  // pixel reads back opaque.
  EXPECT_EQ(d->m_bitmaps[4]->GetBits(nullptr)[32 * 31 + 31], kGreen);
  EXPECT_EQ(d->m_frames.size(), 5u);

  // Assigning copies the frames; assigning a sprite to itself keeps it.
  ASSERT_TRUE(Sprite_Assign(src, dst));
  // The assigned sprite had 3 frames of 16 x 16, so both its frame count and its size are
  // replaced.
  EXPECT_EQ(Sprite_Get(src)->m_frameCount, 5);
  EXPECT_EQ(Sprite_Get(src)->m_width, 32);
  ASSERT_TRUE(Sprite_Assign(src, src));
  EXPECT_EQ(Sprite_Get(src)->m_frameCount, 5);
  // Sprite_Count() is one past the last valid index, so there is no source to assign from.
  EXPECT_FALSE(Sprite_Assign(src, Sprite_Count()));
}

TEST_F(SpriteCopy, HalfResolutionPageEntriesAreDoubled) {
  tpes_[0] = TPE{0, 0, 4, 4, 0, 0, 8, 8, 4, 4, int16_t(page_)};  // drawn 8 x 8 from 4 x 4 stored
  Sprite_Get(data_)->m_width = Sprite_Get(data_)->m_height = 8;
  // The caller owns the generated bitmap, hence the unique_ptr.
  std::unique_ptr<CBitmap32> b(Sprite_Get(data_)->GenerateBitmapDataForFrame(0));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetWidth(), 8);
  EXPECT_EQ(b->GetHeight(), 8);
  // Index 63 is the last pixel of 8 x 8, which is only red when the stored 4 x 4 block fills the
  // whole frame.
  EXPECT_EQ(b->GetBits(nullptr)[63], kRed);
  // The sprite has frames 0 and 1, so 2 is the first one out of range.
  EXPECT_EQ(Sprite_Get(data_)->GenerateBitmapDataForFrame(2), nullptr);
}

TEST_F(SpriteCopy, SpritesFromSurfacesKeepOrResampleThePixels) {
  const int32_t surface = Surface_Create(8, 8, -1, 6);
  ASSERT_GE(surface, 0);
  std::vector<uint32_t> px(64, kGreen);
  px[0] = 0x80102030u;  // half transparent, kept as it is without background removal
  Texture_WritePixels(px.data(), Surface_GetDeviceTexture(surface), 0, 0, 8, 8);
  // The last two arguments, 1 and 2, come back below as the origin.
  const auto made = builtin_test::Call("sprite_create_from_surface", {surface, 0, 0, 4, 4, 0, 1, 1, 2});
  ASSERT_EQ(made.size(), 1u);
  const int32_t index = int32_t(made[0]);
  CSprite* s = Sprite_Get(index);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_width, 4);
  EXPECT_EQ(s->m_xOrigin, 1);
  EXPECT_EQ(s->m_yOrigin, 2);
  ASSERT_EQ(s->m_bitmaps.size(), 1u);
  // The exact word must survive: neither its alpha nor its colour bytes may be altered on the way
  // through the surface.
  EXPECT_EQ(s->m_bitmaps[0]->GetBits(nullptr)[0], 0x80102030u);
  EXPECT_EQ(s->m_bitmaps[0]->GetBits(nullptr)[15], kGreen);

  // A further frame from the whole surface is resampled to 4 x 4.
  builtin_test::Call("sprite_add_from_surface", {index, surface, 0, 0, 8, 8, 0, 0});
  EXPECT_EQ(s->m_frameCount, 2);
  ASSERT_EQ(s->m_bitmaps.size(), 2u);
  EXPECT_EQ(s->m_bitmaps[1]->GetWidth(), 4);
  EXPECT_EQ(s->m_frames.size(), 2u);
  // A game-data sprite has no bitmaps to add to.
  builtin_test::Call("sprite_add_from_surface", {data_, surface, 0, 0, 8, 8, 0, 0});
  // Exactly one error also shows that the earlier calls in this test reported none.
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "sprite_add_from_surface() requires the destination sprite to have been duplicated");
}

}  // namespace
