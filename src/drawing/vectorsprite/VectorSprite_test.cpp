// The vector shape data reader: header versions, items, fill styles, the timeline, masks and
// the refusal of damaged blocks without reading past them.
#include "drawing/vectorsprite/VectorSprite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "drawing/sprites/CSprite.h"
#include "drawing/vectorsprite/VectorSpriteTestSupport.h"
#include "drawing/sprites/SpriteRuntimeTestSupport.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "library/AsyncRequests.h"

namespace {

using namespace vectortest;

// Loads from a heap copy of exactly the block's size, so that any read past it is caught.
bool Load(CSprite& s, const std::vector<uint8_t>& block, size_t size, int32_t xo = 0, int32_t yo = 0) {
  // The copy is freed on return while the tests read VectorData() afterwards, so the sprite must
  // hold its own data. size may be less than block.size() to cut the block short, but never more,
  // since memcpy reads that many bytes from it.
  auto copy = std::make_unique<uint8_t[]>(size ? size : 1);
  std::memcpy(copy.get(), block.data(), size);
  return s.LoadVectorData(copy.get(), size, xo, yo);
}
bool Load(CSprite& s, const VectorSpriteDef& def, int32_t xo = 0, int32_t yo = 0) {
  const auto block = DataFile_EncodeVectorSprite(def);
  return Load(s, block, block.size(), xo, yo);
}

class VectorShapeData : public ::testing::Test {
 protected:
  // Runs after each test of this fixture, so textures left by one load don't carry over into the
  // next test.
  void TearDown() override { Texture_FreeEverything(); }
};

TEST_F(VectorShapeData, AVersion4BlockReadsWithoutTablesOrAntiAliasCounts) {
  VectorSpriteDef def = OneFrame(4, {Shape(7, {Solid(0xFF0000FFu)}, {Rect(0, 0, 10, 6, 0)})}, {Place(0, 1)}, 30, 20);
  // Leaves out the version word, so the block starts with a zero word. The check on the raw bytes
  // below makes sure this header form was written before the reader is tried on it.
  def.versionWord = false;
  VectorDisplayDef& d = def.frames[0].items[0];
  d.mul = {10, 20, 30, 40}, d.add = {1, 2, 3, 4};
  d.matrix = {1, 0, 5, 0, 1, 6, 0, 0, 1};
  const auto block = DataFile_EncodeVectorSprite(def);
  uint32_t first;
  std::memcpy(&first, block.data(), 4);
  ASSERT_EQ(first, 0u);

  CSprite s;
  // Starts from the opposite of the expected kind, so the bounding box kind checked below can only
  // come from the load.
  s.m_collisionKind = SPRITE_COLLIDE_PRECISE;
  ASSERT_TRUE(Load(s, block, block.size(), 3, 4)) << VectorSprite_LastError();
  const VectorSpriteData* v = s.VectorData();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->version, 4u);
  ASSERT_EQ(v->items.size(), 1u);
  const VectorMesh& m = v->items[0].subshapes[0].meshes[0];
  EXPECT_EQ(m.vertices.size(), 4u);
  // Vertices stay in stored units after loading: corner 2 is (x2, y2), and 10 pixels * 20 = 200.
  // The sprite's width and height further down are in pixels.
  EXPECT_FLOAT_EQ(m.vertices[2].x, 200);
  EXPECT_EQ(m.triangles.size(), 6u);
  EXPECT_TRUE(m.aaEdges.empty());
  const VectorDisplayItem& item = v->frames[0].items[0];
  EXPECT_EQ(item.mul[0], 10);
  EXPECT_EQ(item.mul[2], 30);
  EXPECT_EQ(item.add[3], 4);
  // The display item adds {1, 2, 3, 4}, yet the fringe's first component is expected to be 0 while
  // its second keeps the 2.
  EXPECT_EQ(item.fringeAdd[0], 0);
  EXPECT_EQ(item.fringeAdd[1], 2);
  // The definition holds a 3x3 matrix by rows with the translation in elements 2 and 5; the loaded
  // 4x4 matrix has it in elements 12 and 13.
  EXPECT_FLOAT_EQ(item.matrix.m[12], 5);
  EXPECT_FLOAT_EQ(item.matrix.m[13], 6);
  // Not from the game data and without masks: bounding box collisions over the timeline bounds.
  EXPECT_EQ(s.m_width, 30);
  EXPECT_EQ(s.m_height, 20);
  EXPECT_EQ(s.m_collisionKind, SPRITE_COLLIDE_BBOX);
  EXPECT_FLOAT_EQ(s.m_bboxRight, 30);
  EXPECT_EQ(s.m_xOrigin, 3);
  EXPECT_EQ(s.m_frameCount, 1);
  EXPECT_EQ(s.m_boundingRadius, 31);  // from (3, 4) to the corner (30, 20): 31.4
}

TEST_F(VectorShapeData, GradientRampsRoundEachHalfDown) {
  VectorFillStyle g;
  g.stops = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
  // Ratio 128 of 255 gives exact shares of 127 and 128, but each share is cut down before the two
  // are added. Red and blue both come to 127, and alpha is 127 + 127 = 254 instead of 255.
  EXPECT_EQ(VectorGradient_ColourAt(g, 128), 0xFE7F007Fu);  // (127, 0, 127, 254)
  // Ratios outside 0..255 give the nearest end stop's colour unblended.
  EXPECT_EQ(VectorGradient_ColourAt(g, -5), 0xFF0000FFu);
  EXPECT_EQ(VectorGradient_ColourAt(g, 300), 0xFFFF0000u);
  g.stops = {{100, 0x11u}, {200, 0x22u}};
  EXPECT_EQ(VectorGradient_ColourAt(g, 50), 0x11u);  // below the first stop
  EXPECT_EQ(VectorGradient_ColourAt(g, 250), 0x22u);  // past the last
  g.stops = {{100, 0x11u}, {100, 0x22u}};
  EXPECT_EQ(VectorGradient_ColourAt(g, 100), 0x11u);  // equal ratios: e = 0
}

TEST_F(VectorShapeData, FillStylesNullStylesAndBitmapReferences) {
  VectorFillDef null;
  null.type = 7;
  VectorItemDef bitmap;
  bitmap.type = 2, bitmap.id = 40, bitmap.frameIndex = 3, bitmap.width = 8, bitmap.height = 4;
  // Both shapes refer to bitmap id 40, one from before the bitmap item and one from after it,
  // because a reference resolves only to an item already read.
  VectorItemDef early = Shape(1, {BitmapFill(40, 1, 1), null, Solid(0x12345678u)}, {});
  VectorItemDef late = Shape(2, {BitmapFill(40, 1, 1), BitmapFill(99, 0, 1)}, {});
  VectorItemDef other;
  other.type = 9, other.id = 5;
  CSprite s;
  ASSERT_TRUE(Load(s, OneFrame(8, {early, bitmap, late, other}, {}))) << VectorSprite_LastError();
  const auto& items = s.VectorData()->items;
  const auto& f1 = items[0].subshapes[0].fillStyles;
  EXPECT_EQ(f1[0].bitmapIndex, -1);  // the bitmap comes later
  EXPECT_EQ(f1[1].type, 0);          // first word 7: one word, a null style
  // Reading this colour intact shows that the null style before it took exactly one word; any
  // other length would shift the solid fill.
  EXPECT_EQ(f1[2].colour, 0x12345678u);
  const auto& f2 = items[2].subshapes[0].fillStyles;
  // The reference becomes the bitmap's position in the item list, 1, and not its id, 40. Id 99
  // matches no item and gives -1.
  EXPECT_EQ(f2[0].bitmapIndex, 1);
  EXPECT_EQ(f2[1].bitmapIndex, -1);
  EXPECT_EQ(items[1].frameIndex, 3);
  EXPECT_EQ(items[1].texture, -1);
  // An item of unknown type 9 reads as type 0 but still takes its slot, so list positions keep
  // matching the block's order.
  EXPECT_EQ(items[3].type, 0);
}

TEST_F(VectorShapeData, MasksDecodeRunsAcrossRows) {
  VectorSpriteDef def = OneFrame(8, {}, {}, 3, 2);
  def.maskWidth = 3, def.maskHeight = 2;
  // The high bit of a byte is the pixel value and the low seven bits are the run length less one:
  // 0x83 is four set pixels, 0x01 two clear ones. Together they fill 3 * 2 = 6 pixels, the first
  // run passing from row 0 into row 1.
  def.masks = {{0x83, 0x01}};
  CSprite s;
  s.m_collisionKind = SPRITE_COLLIDE_BBOX;
  ASSERT_TRUE(Load(s, def)) << VectorSprite_LastError();
  EXPECT_EQ(s.m_collisionKind, SPRITE_COLLIDE_PRECISE);
  ASSERT_EQ(s.m_maskCount, 1);
  const uint8_t* bits = s.GetMaskBits(0);
  ASSERT_NE(bits, nullptr);
  // Rows start on a new byte with the leftmost pixel in the highest bit, so 1 1 1 is 0xE0.
  EXPECT_EQ(bits[0], 0xE0);  // 1 1 1
  EXPECT_EQ(bits[1], 0x80);  // 1 0 0
  // Sprites of the game data keep their collision kind: bounding box builds no masks.
  CSprite g;
  g.m_fromGameData = true, g.m_collisionKind = SPRITE_COLLIDE_BBOX;
  // A marker far outside the 3 pixel wide sprite: finding 77 again after the load shows that the
  // box was left alone.
  g.m_bboxRight = 77;
  ASSERT_TRUE(Load(g, def));
  EXPECT_EQ(g.m_maskCount, 0);
  EXPECT_FLOAT_EQ(g.m_bboxRight, 77);
}

TEST_F(VectorShapeData, EveryTruncationIsRefusedWithoutReadingPastTheBlock) {
  for (uint32_t version : {7u, 8u}) {
    const auto block = DataFile_EncodeVectorSprite(RichSprite(version));
    CSprite s;
    // The whole block has to load first, so that the refusals below are due to the cut alone.
    ASSERT_TRUE(Load(s, block, block.size())) << VectorSprite_LastError();
    ASSERT_EQ(s.VectorData()->frames.size(), 2u);
    EXPECT_EQ(s.m_maskCount, 2);
    for (size_t n = 0; n < block.size(); ++n) {
      CSprite t;
      EXPECT_FALSE(Load(t, block, n)) << version << " " << n;
      EXPECT_NE(VectorSprite_LastError().find("vector data"), std::string::npos) << VectorSprite_LastError();
      // A refused load must leave no partly read data on the sprite.
      EXPECT_EQ(t.VectorData(), nullptr);
    }
  }
  CSprite s;
  EXPECT_FALSE(s.LoadVectorData(nullptr, 0, 0, 0));
}

TEST_F(VectorShapeData, HostileCountsAreRefusedBeforeAnythingIsAllocated) {
  const auto good = DataFile_EncodeVectorSprite(OneFrame(8, {Shape(1, {Solid(1)}, {Rect(0, 0, 1, 1, 0)})},
                                                         {Place(0, 1)}));
  // Word offsets: 0 flag and length, 1 version, 2 item count, 3-4 type and id, 5-8 bounds,
  // 9 subshape count, 10-12 subshape counts, 13-14 the solid fill, 15 mesh word 0, 18 V.
  const struct {
    size_t word;
    // Some counts wrap when multiplied in 32 bits: 0x20000000 vertices of two floats need 2^32
    // bytes, which would become 0 and pass a plain size comparison.
    uint32_t value;
  } cases[] = {{0, 0xFFFFFFF0u}, {2, 0x7FFFFFFFu}, {9, 0xFFFFFFFFu}, {10, 0x40000000u}, {11, 0x40000000u},
               {12, 0x40000000u}, {18, 0x20000000u}, {20, 0xFFFFFFFFu}};
  for (const auto& c : cases) {
    // A fresh copy for each case keeps one damaged word per load.
    auto bad = good;
    std::memcpy(&bad[c.word * 4], &c.value, 4);
    CSprite s;
    EXPECT_FALSE(Load(s, bad, bad.size())) << c.word;
    EXPECT_FALSE(VectorSprite_LastError().empty()) << c.word;
  }
}

TEST(VectorSpriteFiles, ZqsFilesAddVectorSpritesOrGiveTheirSlotBack) {
  SpriteFileSandbox sandbox;
  ASSERT_TRUE(sandbox.Open("vectorfiles"));
  auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // sprite is added from it.
    std::ofstream((sandbox.Root() / "game" / name).string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  const auto good = DataFile_EncodeVectorSprite(OneFrame(8, {Shape(1, {Solid(1)}, {Rect(0, 0, 6, 4, 0)})}, {Place(0, 1)}, 6, 4));
  write("shape.zqs", good);
  write("cut.zqs", std::vector<uint8_t>(good.begin(), good.end() - 8));
  const int32_t before = Sprite_Count();
  EXPECT_EQ(Sprite_Add("cut.zqs", 1, 0, false, false, 0, 0), -1);
  EXPECT_EQ(Sprite_Count(), before);
  const int32_t index = Sprite_Add("shape.zqs", 1, 0, false, false, 3, 2);
  ASSERT_GE(index, 0);
  const CSprite* s = Sprite_Get(index);
  EXPECT_EQ(s->m_kind, SPRITE_VECTOR);
  EXPECT_EQ(s->m_width, 6);
  EXPECT_EQ(s->m_xOrigin, 3);
  ASSERT_NE(s->VectorData(), nullptr);
  const int32_t async = Sprite_AddAsync("shape.zqs", 1, 0, 0, false);
  ASSERT_GE(async, 0);
  // Checked straight after the call, so a file in the game folder must be loaded by the time
  // Sprite_AddAsync returns.
  EXPECT_EQ(Sprite_Get(async)->m_kind, SPRITE_VECTOR);
  EXPECT_EQ(Sprite_AddAsync("cut.zqs", 1, 0, 0, false), -1);
  // The failed load posted its image-loaded event; later tests must not receive it.
  EXPECT_GE(Async_CountRecords(), 1);
  Async_FreeAll();
  sandbox.Close();
}

}  // namespace
