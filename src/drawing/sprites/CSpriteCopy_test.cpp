// Duplicating and merging sprites: frames read back from their texture pages through the
// headless OpenGL device, merged frames resampled to the destination's size.
#include "drawing/sprites/CSprite.h"
#include "drawing/sprites/SpriteBuiltins.h"
#include "drawing/sprites/SpriteRuntimeTestSupport.h"
#include "graphics/BuiltinCallTestSupport.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/surface/Surface.h"
#include "graphics/image/Bitmap32.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "runtime/RuntimeHooks.h"

#include <memory>
#include <string>

namespace CSpriteCopy_test {

namespace {

// Pixels hold red in the lowest byte and alpha in the highest, so both constants are fully opaque.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;

// A two-frame 4 x 4 sprite as the game data gives it: page entries over one 8 x 4 page,
// frame 0 red, frame 1 green.
class SpriteCopy : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    RegisterSpriteRuntimeOnce();
    // A function-local static runs its initialiser once per process, so the builtins are not
    // registered again for each test.
    static const bool boxes = (Builtins_Register_SpriteBoxes(), true);
    (void)boxes;
    Start();
    std::vector<uint32_t> px(8 * 4);
    // Columns 0 to 3 are red and 4 to 7 green, matching the two page rectangles below.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) px[size_t(y) * 8 + size_t(x)] = x < 4 ? kRed : kGreen;
    page_ = Texture_AddFromPixels(8, 4, reinterpret_cast<const uint8_t*>(px.data()), px.size() * 4, 6);
    // The fields run x, y, width, height, then crop x, y, width, height, then frame width and
    // height, then the texture. Stored and drawn sizes are equal here, so reading back involves no
    // scaling.
    tpes_[0] = TPE{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page_)};
    tpes_[1] = TPE{4, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page_)};
    auto* s = new CSprite();
    s->m_width = s->m_height = 4;
    s->m_frameCount = 2;
    s->m_fromGameData = true;
    // The sprite points at the fixture's own entries, so a test can change `tpes_` and the sprite
    // sees it at once.
    for (TPE& t : tpes_) s->m_frames.push_back(&t);
    data_ = Sprite_Add(s);
  }
  void TearDown() override {
    Surface_FreeAllTextures();
    Sprite_Reset();
    Texture_FreeEverything();
    BatchTest::TearDown();
  }
  // A sprite with bitmaps, textures and its own page entries, in the order AddFromSprite rebuilds
  // them. Colours are given without alpha; the bitmaps come out opaque, as the merge test checks.
  static CSprite* Solid(int frames, int size, uint32_t colour) {
    auto* s = new CSprite();
    s->m_width = s->m_height = size;
    s->m_frameCount = frames;
    for (int i = 0; i < frames; ++i) s->m_bitmaps.push_back(std::make_unique<CBitmap32>(size, size, colour));
    s->CreateTextures();
    s->MakeFrameTPEs();
    return s;
  }

  // An asynchronously loaded sprite: page entries over one texture of its own, no bitmaps.
  static CSprite* PagesOnly(int frames, int size, uint32_t colour) {
    auto* s = new CSprite();
    s->m_width = s->m_height = size;
    s->m_frameCount = frames;
    // The frames lie side by side in one texture, `frames * size` wide; frame i starts at x = i *
    // size.
    std::vector<uint32_t> px(size_t(frames) * size_t(size) * size_t(size), colour);
    const int t = Texture_AddFromPixels(frames * size, size, reinterpret_cast<const uint8_t*>(px.data()), px.size() * 4, 6);
    s->m_textures = {t};
    const int16_t z = int16_t(size);
    for (int i = 0; i < frames; ++i) {
      s->m_ownedTPEs.push_back(std::make_unique<TPE>(TPE{int16_t(i * size), 0, z, z, 0, 0, z, z, z, z, int16_t(t)}));
      s->m_frames.push_back(s->m_ownedTPEs.back().get());
    }
    s->m_ownsTPEs = true;
    // The box edges are inclusive: a 4-pixel frame ends at 3.
    s->m_bboxRight = s->m_bboxBottom = float(size - 1);
    return s;
  }
  // Static, so that the capture-free output callback can append to it.
  static std::string& console() {
    static std::string c;
    return c;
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
  // Pixel 5 is (1, 1) in a 4 x 4 frame and pixel 15 is the last one. Both are checked to show that
  // each bitmap came from its own half of the page.
  EXPECT_EQ(c->m_bitmaps[0]->GetBits(nullptr)[5], kRed);
  EXPECT_EQ(c->m_bitmaps[1]->GetBits(nullptr)[15], kGreen);
  // The copy must draw from a new texture, not from the shared page.
  EXPECT_NE(c->GetTPE(0)->texture, page_);
  EXPECT_EQ(std::string(Sprite_GetName(copy)), "__newsprite" + std::to_string(copy));

  // The copy takes merges; the game-data sprite refuses them.
  c->AddFromSprite(Sprite_Get(data_));
  EXPECT_EQ(c->m_frameCount, 4);
  EXPECT_TRUE(errors().empty());
  Sprite_Get(data_)->AddFromSprite(c);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0],
            "sprite_merge() requires the destination sprite to have been either duplicated or loaded dynamically");
  EXPECT_EQ(Sprite_Get(data_)->m_frameCount, 2);
}

TEST_F(SpriteCopy, AutomaticBoxOfAGameDataSpriteComesFromItsPagePixels) {
  // Frame 0 opaque at (1, 2) only, frame 1 at (3, 0) only, on a page of their own.
  std::vector<uint32_t> px(8 * 4, 0u);
  // Rows are 8 pixels wide. The second index adds 4 to reach frame 1's half of the page, then 3
  // for its column.
  px[2 * 8 + 1] = kRed;
  px[0 * 8 + 4 + 3] = kGreen;
  const int page = Texture_AddFromPixels(8, 4, reinterpret_cast<const uint8_t*>(px.data()), px.size() * 4, 6);
  // Redirects both entries to the new page through the pointers that the sprite already holds.
  tpes_[0].texture = tpes_[1].texture = int16_t(page);
  CSprite* s = Sprite_Get(data_);
  s->m_bboxMode = SPRITE_BBOX_MANUAL;
  builtin_test::Call("sprite_set_bbox_mode", {data_, SPRITE_BBOX_AUTO});
  // The union of the two single-pixel boxes: x from 1 to 3 and y from 0 to 2.
  EXPECT_EQ((std::vector<float>{s->m_bboxLeft, s->m_bboxTop, s->m_bboxRight, s->m_bboxBottom}),
            (std::vector<float>{1, 0, 3, 2}));
  EXPECT_TRUE(s->m_bitmaps.empty());  // read for the measure only
  EXPECT_EQ(s->m_frames.size(), 2u);
  builtin_test::Call("sprite_set_bbox_mode", {data_, SPRITE_BBOX_FULL});
  // Full mode ignores the pixels and spans the frame, 0 to width - 1.
  EXPECT_FLOAT_EQ(s->m_bboxRight, 3);
  EXPECT_FLOAT_EQ(s->m_bboxLeft, 0);
}

TEST_F(SpriteCopy, DuplicateRefusesVectorAndSkeletalSprites) {
  // An index without a sprite gives -1, while the unsupported kinds below raise an error and
  // return nothing.
  EXPECT_EQ(builtin_test::Call("sprite_duplicate", {999}), std::vector<double>{-1});
  const std::vector<double> copy = builtin_test::Call("sprite_duplicate", {data_});
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_GT(copy[0], data_);
  EXPECT_TRUE(Sprite_Exists(int32_t(copy[0])));
  // Compared after the loop to show that a refused call does not leave a new sprite behind.
  const int32_t count = Sprite_Count();
  for (const int32_t kind : {SPRITE_VECTOR, SPRITE_SKELETAL}) {
    // The same sprite is relabelled for each kind and set back to bitmap afterwards.
    Sprite_Get(data_)->m_kind = kind;
    EXPECT_TRUE(builtin_test::Call("sprite_duplicate", {data_}).empty());  // the result left undefined
  }
  Sprite_Get(data_)->m_kind = SPRITE_BITMAP;
  EXPECT_EQ(Sprite_Count(), count);
  EXPECT_EQ(errors(), (std::vector<std::string>{"sprite_duplicate: not supported for vector sprites",
                                                "sprite_duplicate: not supported for skeleton based sprites"}));
}

TEST_F(SpriteCopy, MergedFramesAreResampledToTheDestination) {
  // Two 32 x 32 frames receive three of 16 x 16. The sprite keeps its size, so the three new ones
  // are enlarged.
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
  // The last pixel of the last merged frame, which is filled only if resizing covered the whole 32
  // x 32 area.
  EXPECT_EQ(d->m_bitmaps[4]->GetBits(nullptr)[32 * 31 + 31], kGreen);
  EXPECT_EQ(d->m_frames.size(), 5u);

  // Assigning copies the frames; assigning a sprite to itself keeps it.
  ASSERT_TRUE(Sprite_Assign(src, dst));
  EXPECT_EQ(Sprite_Get(src)->m_frameCount, 5);
  EXPECT_EQ(Sprite_Get(src)->m_width, 32);
  ASSERT_TRUE(Sprite_Assign(src, src));
  EXPECT_EQ(Sprite_Get(src)->m_frameCount, 5);
  // Sprite_Count() is one past the last valid index.
  EXPECT_FALSE(Sprite_Assign(src, Sprite_Count()));
}

TEST_F(SpriteCopy, HalfResolutionPageEntriesAreDoubled) {
  // The scale is 8 / 4 = 2, and the frame width of 4 times 2 gives an 8-pixel bitmap.
  tpes_[0] = TPE{0, 0, 4, 4, 0, 0, 8, 8, 4, 4, int16_t(page_)};  // drawn 8 x 8 from 4 x 4 stored
  Sprite_Get(data_)->m_width = Sprite_Get(data_)->m_height = 8;
  std::unique_ptr<CBitmap32> b(Sprite_Get(data_)->GenerateBitmapDataForFrame(0));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetWidth(), 8);
  EXPECT_EQ(b->GetHeight(), 8);
  // Pixel 63 is (7, 7), which samples stored pixel (3, 3), the last red one before the green half.
  EXPECT_EQ(b->GetBits(nullptr)[63], kRed);
  // The sprite has frames 0 and 1, so frame 2 is just past the end.
  EXPECT_EQ(Sprite_Get(data_)->GenerateBitmapDataForFrame(2), nullptr);
}

TEST_F(SpriteCopy, SpritesFromSurfacesKeepOrResampleThePixels) {
  const int32_t surface = Surface_Create(8, 8, -1, 6);
  ASSERT_GE(surface, 0);
  std::vector<uint32_t> px(64, kGreen);
  px[0] = 0x80102030u;  // half transparent, kept as it is without background removal
  Texture_WritePixels(px.data(), Surface_GetDeviceTexture(surface), 0, 0, 8, 8);
  // Takes the 4 x 4 corner of the surface at (0, 0), with the origin at (1, 2). No resampling is
  // needed, so pixel values must survive exactly.
  const auto made = builtin_test::Call("sprite_create_from_surface", {surface, 0, 0, 4, 4, 0, 1, 1, 2});
  ASSERT_EQ(made.size(), 1u);
  const int32_t index = int32_t(made[0]);
  CSprite* s = Sprite_Get(index);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_width, 4);
  EXPECT_EQ(s->m_xOrigin, 1);
  EXPECT_EQ(s->m_yOrigin, 2);
  ASSERT_EQ(s->m_bitmaps.size(), 1u);
  // Both colour and alpha are compared, so premultiplying or forcing opacity would show up here.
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
  // The refused call is the only one to report an error; the two before it ran without any.
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "sprite_add_from_surface() requires the destination sprite to have been duplicated");
}

TEST_F(SpriteCopy, PageOnlySpritesCopyTheirTexturesOnAssignAndMerge) {
  console().clear();
  Runtime_SetDiagnosticOutput([](const char* t) { console() += t; });
  const int32_t src = Sprite_Add(PagesOnly(2, 4, kGreen));
  const int32_t dst = Sprite_Add(new CSprite());
  // The source has frames but no bitmaps, so Assign() takes the path that copies textures and page
  // entries.
  ASSERT_TRUE(Sprite_Assign(dst, src));
  CSprite* d = Sprite_Get(dst);
  ASSERT_EQ(d->m_frameCount, 2);
  ASSERT_EQ(d->m_textures.size(), 1u);
  EXPECT_NE(d->m_textures[0], Sprite_Get(src)->m_textures[0]);
  EXPECT_TRUE(d->m_ownsTPEs);
  // Frame 1 keeps its place in the page; just the texture number differs from the source.
  EXPECT_EQ(d->GetTPE(1)->x, 4);
  EXPECT_EQ(d->GetTPE(1)->texture, d->m_textures[0]);
  // Reading the copy back proves that the new texture holds the pixels, not merely that it exists.
  std::unique_ptr<CBitmap32> back(d->GenerateBitmapDataForFrame(1));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetBits(nullptr)[15], kGreen);

  // Merged into an 8 x 8 page-only sprite, the 4 x 4 frames are drawn twice as large.
  const int32_t big = Sprite_Add(PagesOnly(1, 8, kRed));
  CSprite* b = Sprite_Get(big);
  b->AddFromSprite(Sprite_Get(src));
  ASSERT_EQ(b->m_frameCount, 3);
  EXPECT_EQ(b->m_textures.size(), 2u);
  // The scale is 8 / 4 = 2, so the drawn width of 4 becomes 8, while the stored pixels stay as
  // they were.
  EXPECT_EQ(b->GetTPE(2)->cropWidth, 8);
  EXPECT_EQ(b->GetTPE(2)->texture, b->m_textures[1]);
  // The source's right edge of 3 scales to 6, and the larger existing edge of 7 wins.
  EXPECT_EQ(b->m_bboxRight, 7);
  EXPECT_TRUE(console().empty());
  // Game-data frames are not over the source's own textures.
  b->AddFromSprite(Sprite_Get(data_));
  // The two frames are still counted, although neither entry could be mapped to a copied texture.
  EXPECT_EQ(b->m_frameCount, 5);
  EXPECT_EQ(b->GetTPE(4)->texture, -1);
  const std::string line = "CSprite::AddFromSprite() Error duplicating TPE data for sprite " + std::to_string(data_) + "\n";
  // One line for each of the two unmapped frames. The earlier merge printed nothing, so the text
  // is exactly these lines.
  EXPECT_EQ(console(), line + line);
  EXPECT_TRUE(errors().empty());
  // Removes the callback so that later tests do not write into this test's text.
  Runtime_SetDiagnosticOutput(nullptr);
}

TEST_F(SpriteCopy, AlphaComesFromTheSourceFramesInTurn) {
  // Four destination frames against three source frames, so the last one has to wrap round.
  const int32_t dst = Sprite_Add(Solid(4, 2, 0xFFFFFF));
  CSprite* src = Solid(3, 2, 0xFFFFFF);
  src->m_bitmaps[0] = std::make_unique<CBitmap32>(2, 2, 0x404040);  // grey 0x40: alpha 0x40
  const int32_t s = Sprite_Add(src);
  builtin_test::Call("sprite_set_alpha_from_sprite", {dst, s});
  const CSprite* d = Sprite_Get(dst);
  EXPECT_EQ(d->m_bitmaps[0]->GetBits(nullptr)[0] >> 24, 0x40u);
  // Source frame 1 is white, which gives full alpha.
  EXPECT_EQ(d->m_bitmaps[1]->GetBits(nullptr)[0] >> 24, 0xFFu);
  EXPECT_EQ(d->m_bitmaps[3]->GetBits(nullptr)[0] >> 24, 0x40u);  // frame 3 takes source frame 0
  EXPECT_TRUE(errors().empty());

  builtin_test::Call("sprite_set_alpha_from_sprite", {data_, s});
  builtin_test::Call("sprite_set_alpha_from_sprite", {dst, data_});
  Sprite_Get(s)->m_kind = SPRITE_VECTOR;
  builtin_test::Call("sprite_set_alpha_from_sprite", {dst, s});
  builtin_test::Call("sprite_set_alpha_from_sprite", {s, dst});
  // An index without a sprite is ignored silently: five calls from here up, but four messages
  // below.
  builtin_test::Call("sprite_set_alpha_from_sprite", {dst, 999});
  EXPECT_EQ(errors(),
            (std::vector<std::string>{
                "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated",
                "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated",
                "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a vector sprite",
                "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite"}));
}

TEST_F(SpriteCopy, PlaceholderIsAFilledCircleInTheDrawingColour) {
  Draw_SetColour(0xFF00FF00u);
  // The slot must exist beforehand, as the placeholder is built into the sprite at that index and
  // the same index is returned.
  const int32_t index = Sprite_Add(new CSprite());
  EXPECT_EQ(Sprite_NewPlaceholder(index), index);
  const CSprite* s = Sprite_Get(index);
  ASSERT_EQ(s->m_bitmaps.size(), 1u);
  EXPECT_EQ(s->m_width, 64);
  EXPECT_EQ(s->m_height, 64);
  EXPECT_EQ(s->m_collisionKind, SPRITE_COLLIDE_PRECISE);
  const uint32_t* px = s->m_bitmaps[0]->GetBits(nullptr);
  // Row 32, column 32: the centre of the 64 x 64 bitmap. The next check stays on that row, four
  // pixels in from the left side.
  EXPECT_EQ(px[32 * 64 + 32], kGreen);
  EXPECT_EQ(px[32 * 64 + 4], kGreen);  // the circle reaches the sides (their edge smoothed)
  EXPECT_EQ(px[0] >> 24, 0u);          // corners stay transparent
  EXPECT_EQ(px[64 * 64 - 1] >> 24, 0u);
  // One past the last index, so there is no sprite to fill.
  EXPECT_EQ(Sprite_NewPlaceholder(Sprite_Count()), -1);
}

}  // namespace

}  // namespace CSpriteCopy_test
