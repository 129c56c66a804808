// SPRT written by the data file writer and read into the sprite table: every layout and
// record version, every kind, masks, nine-slice and sequence records, and corrupt records.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "datafile/WrittenFileTestSupport.h"
#include "drawing/nineslice/CNineSliceData.h"
#include "drawing/sprites/CSprite.h"
#include "drawing/skeleton/SkeletonSprite.h"
#include "drawing/skeleton/Skeleton.h"
#include "graphics/texture/TextureTable.h"
#include "runner/collision/CollisionWorldTestSupport.h"
#include "runner/datafile/DataFileGameTestSupport.h"
#include "runner/datafile/SpriteChunk.h"
#include "runner/datafile/TextureChunks.h"

using namespace DataFile;
using testgame::Harness;

namespace {

// The box edges are inclusive: an 8 x 2 sprite gets right 7 and bottom 1. Masks, origin, version
// and kind keep the defaults of SpriteDef unless the caller sets them.
SpriteDef Bitmap(const char* name, int32_t w, int32_t h, std::vector<int32_t> frames) {
  SpriteDef s;
  s.name = name;
  s.width = w, s.height = h;
  s.bboxRight = w - 1, s.bboxBottom = h - 1;
  s.frames = std::move(frames);
  return s;
}

// 8 x 2 masks: one row solid on the left half, the other on the right.
std::vector<uint8_t> Mask(uint8_t top, uint8_t bottom) { return {top, bottom}; }

// The order of g.sprites is the sprite index the tests pass to Sprite_Get, from 0 for spr_old to 9
// for spr_last. A sprite put in anywhere but at the end shifts the indices behind it.
GameData WithSprites() {
  GameData g = testgame::Game();
  TexturePageDef page;  // an external page: no device needed
  page.width = 16, page.height = 8;
  g.texturePages = {page};
  PageEntryDef e;
  e.width = e.height = e.cropWidth = e.cropHeight = e.frameWidth = e.frameHeight = 8;
  // Three entries on one page, told apart by one field: entry 1 has x 8 and entry 2 has cropX 3.
  // The tests read these fields to see which entry a frame was bound to.
  g.pageEntries = {e, e, e};
  g.pageEntries[1].x = 8;
  g.pageEntries[2].cropX = 3;

  SpriteDef old = Bitmap("spr_old", 8, 2, {0, 1, 2});
  old.extended = false;
  // One mask for three frames, so the frames have to share it.
  old.masks = {Mask(0xF0, 0x0F)};
  old.xOrigin = 4;
  SpriteDef v1 = Bitmap("spr_v1", 8, 2, {1});
  v1.version = 1;
  v1.playbackSpeed = 12;
  v1.playbackSpeedType = 1;
  // Frame -1 names no page entry; it is written as a zero offset and must come back as a null
  // frame, without failing the load.
  SpriteDef v2 = Bitmap("spr_v2", 8, 2, {0, -1});
  v2.version = 2;
  v2.sequence = {1, 2, 3, 4};
  SpriteDef v3 = Bitmap("spr_v3", 8, 2, {0, 1});
  // As many masks as frames, so each frame has its own: frame 0 is solid in the top row only,
  // frame 1 in the bottom row only. The two collision tests below depend on this pattern.
  v3.masks = {Mask(0xFF, 0), Mask(0, 0xFF)};
  v3.hasNineSlice = true;
  v3.nineSlice = {1, 2, 3, 4, true, {0, 1, 2, 3, 4}};
  SpriteDef vec7;
  vec7.name = "spr_vec7", vec7.kind = 1, vec7.vectorVersion = 7, vec7.vectorData = {9, 9, 9};
  // Starts as a copy of vec7 with its data bytes, then gets the newer version and a frame, so the
  // two differ only in name, version and frame list.
  SpriteDef vec8 = vec7;
  vec8.name = "spr_vec8", vec8.vectorVersion = 8, vec8.frames = {2};
  SpriteDef bones;
  bones.name = "spr_bones", bones.kind = 2, bones.frames = {0}, bones.skeletonText = "{}", bones.atlasText = "a";
  SpriteDef odd = Bitmap("spr_odd", 8, 2, {});
  // No known kind has this number. The sprite is reported and its slot stays empty, while the rest
  // of the chunk still loads.
  odd.kind = 5;
  SpriteDef hole;
  // A sprite that is not present keeps its place in the table, which is why spr_last is found at
  // index 9 and not 8.
  hole.present = false;
  SpriteDef last = Bitmap("spr_last", 8, 2, {2});
  g.sprites = {old, v1, v2, v3, vec7, vec8, bones, odd, hole, last};
  return g;
}

// Clears the process-wide tables after a test, sprites before the page entries their frames point
// to.
class SpriteChunk : public ::testing::Test {
 protected:
  void TearDown() override {
    Sprite_Reset();
    Texture_FreeGame();
  }
  // The loaders have to be registered before h.Load, which reads the chunks. The sprite loader
  // needs the texture loaders beside it, since frames are bound to page entries. Returns false
  // when the load fails, with the reason in DataFile_LastError().
  bool Load(Harness& h, const GameData& g) {
    Texture_RegisterChunkLoaders();
    Sprite_RegisterChunkLoader();
    return h.Load(DataFile_Write(g));
  }
};

TEST_F(SpriteChunk, EveryLayoutVersionAndKindLoads) {
  Harness h;
  ASSERT_TRUE(Load(h, WithSprites())) << DataFile_LastError();
  ASSERT_EQ(Sprite_Count(), 10);
  EXPECT_EQ(Sprite_CountUsed(), 8);  // the unknown kind and the hole stay empty

  const CSprite* old = Sprite_Get(0);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->m_name, "spr_old");
  EXPECT_EQ(old->m_frameCount, 3);
  EXPECT_FALSE(old->m_separateMasks);  // one mask for three frames
  // Frame 2 falls back to the one shared mask. At 8 pixels wide a row is one byte, so index 1 is
  // the bottom row.
  EXPECT_EQ(old->GetMaskBits(2)[1], 0x0F);
  EXPECT_TRUE(old->m_fromGameData);
  // The square root of 20 is about 4.47, rounded up to 5.
  EXPECT_EQ(old->m_boundingRadius, 5);  // ceil(sqrt(4 * 4 + 2 * 2))
  // Frame numbers wrap: -1 with three frames is frame 2, whose entry has cropX 3.
  EXPECT_EQ(old->GetTPE(-1)->cropX, 3);  // frame 2, after TXTR remapped its page
  EXPECT_EQ(old->GetTPE(1)->x, 8);

  const CSprite* v1 = Sprite_Get(1);
  EXPECT_FLOAT_EQ(v1->m_playbackSpeed, 12);
  EXPECT_EQ(v1->m_playbackSpeedType, 1);
  EXPECT_EQ(v1->m_frameCount, 1);
  EXPECT_FALSE(v1->HasSequence());
  EXPECT_EQ(v1->GetMaskBits(0), nullptr);  // no masks: solid

  const CSprite* v2 = Sprite_Get(2);
  ASSERT_TRUE(v2->HasSequence());
  // Compared as raw bytes with an explicit length, since the sequence data is not a terminated
  // string.
  EXPECT_EQ(std::memcmp(v2->m_sequenceData, "\1\2\3\4", 4), 0);
  EXPECT_EQ(v2->GetTPE(1), nullptr);  // a zero offset is a null frame
  EXPECT_EQ(v2->m_nineSlice, nullptr);

  const CSprite* v3 = Sprite_Get(3);
  EXPECT_TRUE(v3->m_separateMasks);
  EXPECT_EQ(v3->GetMaskBits(1)[1], 0xFF);
  // -2 with two frames wraps to frame 0. Frame 1 has 0 in its top row, so a wrong wrap would show
  // here.
  EXPECT_EQ(v3->GetMaskBits(-2)[0], 0xFF);
  ASSERT_NE(v3->m_nineSlice, nullptr);
  EXPECT_EQ(v3->m_nineSlice->right, 3);
  EXPECT_TRUE(v3->m_nineSlice->enabled);
  EXPECT_EQ(v3->m_nineSlice->tileModes[4], 4);

  const CSprite* vec7 = Sprite_Get(4);
  EXPECT_EQ(vec7->m_kind, SPRITE_VECTOR);
  EXPECT_TRUE(vec7->m_frames.empty());
  EXPECT_EQ(vec7->m_vectorData[0], 9);
  // With an empty frame list there is nothing to wrap into, and the result is null.
  EXPECT_EQ(vec7->GetTPE(0), nullptr);
  const CSprite* vec8 = Sprite_Get(5);
  ASSERT_EQ(vec8->m_frames.size(), 1u);
  EXPECT_EQ(vec8->m_frames[0]->cropX, 3);
  EXPECT_EQ(vec8->m_vectorData[0], 9);

  const CSprite* bones = Sprite_Get(6);
  EXPECT_EQ(bones->m_kind, SPRITE_SKELETAL);
  // For a skeletal sprite the count is not the length of the frame list, which holds one entry
  // here.
  EXPECT_EQ(bones->m_frameCount, INT32_MAX);
  // A skeleton that cannot be read leaves the sprite in the table without one. It still counts
  // among the 8 used slots, and the load succeeds.
  EXPECT_EQ(bones->m_skeleton, nullptr);  // "{}" is no skeleton
  EXPECT_TRUE(h.Logged("Spine Error Detected: spr_bones - the skeleton has no bones\n"));
  EXPECT_TRUE(h.Logged("diag: SPRT: sprite \"spr_odd\" is of unknown kind 5\n"));

  EXPECT_EQ(Sprite_Get(7), nullptr);
  EXPECT_EQ(Sprite_Get(8), nullptr);
  EXPECT_EQ(Sprite_FindByName("spr_last"), 9);
  // The name in a record of unknown kind is not kept: searching for it finds nothing, and asking
  // for the name of its slot gives the placeholder text.
  EXPECT_EQ(Sprite_FindByName("spr_odd"), -1);
  EXPECT_STREQ(Sprite_GetName(7), "<undefined>");
}

// The definition asks for speed 5, but a file of major version 1 must give 30, so the written
// value is ignored. The mask can still be read although the frame count is 0, which shows the
// masks are found at the right place after the shorter header.
TEST_F(SpriteChunk, MajorVersionOneReadsNeitherSpeedNorFrames) {
  GameData g = testgame::Game();
  g.header.majorVersion = 1;
  SpriteDef s = Bitmap("spr_one", 8, 2, {});
  s.masks = {Mask(1, 2)};
  s.playbackSpeed = 5;
  g.sprites = {s};
  Harness h;
  ASSERT_TRUE(Load(h, g)) << DataFile_LastError();
  const CSprite* one = Sprite_Get(0);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->m_frameCount, 0);
  EXPECT_FLOAT_EQ(one->m_playbackSpeed, 30);
  EXPECT_EQ(one->GetMaskBits(0)[1], 2);  // the frame part starts at 68
}

TEST_F(SpriteChunk, CorruptRecordsFailTheLoadWithTheirReason) {
  // A patch changes the game before it is written. An empty error means that the patched game must
  // load; otherwise the text has to appear in the load error.
  struct Case {
    const char* what;
    void (*patch)(GameData&);
    const char* error;
  };
  // The huge height makes 8 x 2^30 = 2^33 pixels, a product that does not fit in 32 bits, so the
  // size must be refused rather than wrapped to a small number. An old-layout sprite without
  // frames, by contrast, is valid.
  const Case cases[] = {
      {"size", [](GameData& g) { g.sprites[0].width = -3; }, "frame size of -3 x 2"},
      {"huge size", [](GameData& g) { g.sprites[0].height = 1 << 30; }, "frame size"},
      {"old frames", [](GameData& g) { g.sprites[0].extended = false, g.sprites[0].frames.clear(); }, ""},
  };
  for (const Case& c : cases) {
    GameData g = WithSprites();
    g.sprites.resize(1);
    // The masks are made for 8 x 2 pixels and would not match a patched size, so the size is the
    // only thing wrong with the record.
    g.sprites[0].masks.clear();
    c.patch(g);
    Harness h;
    const bool ok = Load(h, g);
    if (!*c.error) {
      EXPECT_TRUE(ok) << c.what << ": " << DataFile_LastError();
      continue;
    }
    EXPECT_FALSE(ok) << c.what;
    // The reason is checked too, so a load that fails for some other cause does not pass.
    EXPECT_NE(std::string(DataFile_LastError()).find(c.error), std::string::npos) << c.what << ": " << DataFile_LastError();
  }
  // Frames that name no page entry, and mask counts beyond the chunk.
  GameData g = WithSprites();
  g.sprites.resize(1);
  std::vector<uint8_t> bytes = DataFile_Write(g);
  TestFile f(bytes);
  // The chunk data starts with the count, followed by the table of record offsets, so the word at
  // 4 is the file offset of sprite 0.
  const size_t rec = f.U32(f.Data(Tag::SPRT) + 4);
  ASSERT_EQ(f.U32(rec + Sprt::kFrameCount), 3u);  // old layout: the frame list at 60
  // This offset is inside the file and points at real data, so a range check alone would accept
  // it. Only a lookup among the known page entries refuses it.
  uint32_t word = uint32_t(rec);  // the record itself is no page entry
  std::memcpy(&bytes[rec + Sprt::kOldFrames], &word, 4);
  {
    Harness h;
    Texture_RegisterChunkLoaders();
    Sprite_RegisterChunkLoader();
    EXPECT_FALSE(h.Load(bytes));
    EXPECT_NE(std::string(DataFile_LastError()).find("no page entry"), std::string::npos) << DataFile_LastError();
  }
  // Writing the game again drops the first patch. The same game gives the same layout, so rec
  // still points at the record.
  bytes = DataFile_Write(g);
  word = 0x7FFFFFFF;
  // The mask count follows the frame list: three frames of 4 bytes put it 12 bytes after the start
  // of the list.
  std::memcpy(&bytes[rec + Sprt::kOldFrames + 12], &word, 4);  // the mask count
  Harness h;
  Texture_RegisterChunkLoaders();
  Sprite_RegisterChunkLoader();
  EXPECT_FALSE(h.Load(bytes));
  EXPECT_NE(std::string(DataFile_LastError()).find("do not fit"), std::string::npos) << DataFile_LastError();
}

// Checks that the mask bytes reach the precise test with the right row and frame: the same point
// in the top row hits in frame 0 and misses in frame 1.
TEST_F(SpriteChunk, LoadedMasksDecidePreciseCollisions) {
  Harness h;
  ASSERT_TRUE(Load(h, WithSprites())) << DataFile_LastError();
  const CSprite* s = Sprite_Get(3);  // frame 0: top row solid, frame 1: bottom row
  SpriteTransform t{0, 0, 0, 7, 1, 0, 0, 1, 1, 0};
  EXPECT_TRUE(s->CollidePoint(t, 3, 0));
  EXPECT_FALSE(s->CollidePoint(t, 3, 1));
  t.frame = 1;
  EXPECT_FALSE(s->CollidePoint(t, 3, 0));
  // The rectangle covers only row 1, which is the solid row of frame 1.
  EXPECT_TRUE(s->CollideRectangle(t, 0, 1, 7, 1));
}

TEST_F(SpriteChunk, InstancesCollideByTheLoadedMasks) {
  Harness h;
  ASSERT_TRUE(Load(h, WithSprites())) << DataFile_LastError();
  coltest::World w;
  w.Obj(0, "top_row", 3);     // spr_v3: frame 0 solid in its top row only
  w.Obj(1, "solid", 1);       // spr_v1: no masks, solid
  w.Load();
  CInstance* a = w.Make(0, 0, 0);
  // a covers rows 0 and 1, b rows 1 and 2. The boxes share row 1, where frame 0 of a is empty, so
  // a box test alone would wrongly report a hit.
  CInstance* b = w.Make(1, 0, 1);  // overlaps the bottom row only
  EXPECT_FALSE(Collision_Instance(a, b, true));
  // Now row 0 is shared as well, and there a is solid.
  b->SetPosition(0, 0);
  EXPECT_TRUE(Collision_Instance(a, b, true));
  // Back at the first position, where nothing met before, the change of frame alone makes the two
  // collide.
  a->m_imageIndex = 1;  // frame 1: the bottom row
  b->SetPosition(0, 1);
  EXPECT_TRUE(Collision_Instance(a, b, true));
}

}  // namespace

namespace {

// Three pages on frames 0, 1 and 2; the atlas has a fourth, which takes the last entry again.
SpriteDef Skeletal(uint32_t version) {
  SpriteDef s;
  // Page i of the atlas pairs with frame i; the test expects the sizes in skeletonPages as page
  // widths from version 2 on.
  s.name = "spr_rig", s.kind = 2, s.frames = {0, 1, 2};
  s.skeletonVersion = version;
  s.skeletonPages = {{16, 8}, {32, 8}, {64, 8}};
  // The atlas text gives p0 a size of 1,1, unlike the 16 x 8 in the page table, so a width of 16
  // after loading proves that the table wins.
  s.atlasText = "p0.png\nsize: 1,1\nr0\n  bounds: 0, 0, 8, 8\n\np1.png\n\np2.png\n\np3.png\nr3\n  bounds: 8, 0, 8, 8\n";
  s.skeletonText = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "r0"}],
                      "skins": {"default": {"s": {"r0": {"width": 8, "height": 8}}}},
                      "animations": {"idle": {}}})";
  return s;
}

}  // namespace

// Runs the same rig through three skeleton record versions. The passes load over each other's
// tables without a reset in between, so loading must also replace what an earlier load left.
TEST_F(SpriteChunk, SkeletalPagesTakeTheFramesPageEntries) {
  for (uint32_t version : {1u, 2u, 3u}) {
    Harness h;
    GameData g = WithSprites();
    g.sprites = {Skeletal(version)};
    ASSERT_TRUE(Load(h, g)) << DataFile_LastError();
    const CSprite* s = Sprite_Get(0);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->m_skeleton, nullptr) << CSkeletonSprite::LastError();
    const spAtlas* atlas = s->m_skeleton->m_atlas;
    ASSERT_EQ(atlas->pages.size(), 4u);
    if (version == 1) {
      // One pending page, without a page entry, reused by every page.
      EXPECT_EQ(atlas->pages[3]->width, 16);
      EXPECT_EQ(s->m_skeleton->GetAtlasPageTexture(0), -1);
      continue;
    }
    // Four atlas pages but three table entries: pages 0 to 2 take 16, 32 and 64, and page 3 takes
    // the last one again.
    const int widths[4] = {16, 32, 64, 64};
    for (size_t i = 0; i < 4; ++i) {
      const auto* r = static_cast<const SkeletonPageTexture*>(atlas->pages[i]->rendererObject);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->tpe, s->m_frames[std::min<size_t>(i, 2)]) << i;
      EXPECT_EQ(atlas->pages[i]->width, widths[i]);
    }
    // The region's UVs follow the page entry's size.
    EXPECT_FLOAT_EQ(spAtlas_findRegion(atlas, "r3")->u, 8.0f / 64);
    // Page numbers outside 0 to 3 must still give a texture. The three page entries lie on one
    // texture page, so the expected value is the same whichever atlas page the number is mapped
    // to.
    for (int n : {-5, 0, 4}) EXPECT_EQ(s->m_skeleton->GetAtlasPageTexture(n), s->m_frames[0]->texture);
    EXPECT_EQ(s->m_skeleton->m_data->animations[0]->name, "idle");
  }
}

TEST_F(SpriteChunk, SkeletalRecordsCutShortFailTheLoad) {
  Harness h;
  GameData g = WithSprites();
  SpriteDef s = Skeletal(2);
  g.sprites = {s};
  std::vector<uint8_t> file = DataFile_Write(g);
  // The page table is the last thing of the only record: claim more entries than fit.
  const std::string atlas = s.atlasText;
  bool patched = false;
  // The record has no fixed offset for this field, so the file is searched byte by byte for the
  // two text lengths standing side by side. The word after them is the count of the page table.
  for (size_t i = 0; i + 8 <= file.size() && !patched; ++i) {
    uint32_t a, b;
    std::memcpy(&a, &file[i], 4), std::memcpy(&b, &file[i + 4], 4);
    if (a == s.skeletonText.size() && b == atlas.size()) {
      const uint32_t huge = 0x10000000u;
      std::memcpy(&file[i + 8], &huge, 4);
      patched = true;
    }
  }
  // If the pair were not found the file would stay valid; stopping here keeps that apart from a
  // loader that accepts a bad count.
  ASSERT_TRUE(patched);
  Texture_RegisterChunkLoaders();
  Sprite_RegisterChunkLoader();
  EXPECT_FALSE(h.Load(file));
}

// Without page table entries the atlas pages have nothing to bind to. The name in the atlas text
// must not be used as a path instead: the skeleton loads, its page has no texture object, and the
// page texture is -1.
TEST_F(SpriteChunk, SkeletalPagesWithoutEntriesReadNoFiles) {
  Harness h;
  GameData g = WithSprites();
  SpriteDef s = Skeletal(2);
  s.skeletonPages.clear();
  s.atlasText = "/etc/hostname\nsize: 8,8\nr0\n  bounds: 0, 0, 8, 8\n";
  g.sprites = {s};
  ASSERT_TRUE(Load(h, g)) << DataFile_LastError();
  const CSprite* sprite = Sprite_Get(0);
  ASSERT_NE(sprite->m_skeleton, nullptr) << CSkeletonSprite::LastError();
  EXPECT_EQ(sprite->m_skeleton->m_atlas->pages[0]->rendererObject, nullptr);
  EXPECT_EQ(sprite->m_skeleton->GetAtlasPageTexture(0), -1);
}
