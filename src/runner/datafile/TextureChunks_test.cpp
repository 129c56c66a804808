// TPAG, TGIN, TXTR and EMBI written by the data file writer and read into the texture table,
// the page entries, the texture groups and the embedded images.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datafile/WrittenFileTestSupport.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "runner/datafile/DataFileGameTestSupport.h"
#include "runner/datafile/TextureChunks.h"

using namespace DataFile;
using testgame::Harness;

namespace {

// Four header words, then 4 bytes per pixel: a 4 x 4 image takes 16 + 64 = 80 bytes. The cast
// comes first so that the product is computed as size_t.
std::vector<uint8_t> RawBlob(int w, int h) {
  std::vector<uint8_t> b(16 + static_cast<size_t>(w) * h * 4, 0x80);
  const uint32_t words[4] = {0x20574152u, uint32_t(w), uint32_t(h), 0};
  std::memcpy(b.data(), words, sizeof words);
  return b;
}

// One page with its pixels in the file, one external, and one with mip levels. Entry b differs
// from a in position, crop and page, so a mix-up of the two shows in the checks.
GameData WithTextures() {
  GameData g = testgame::Game();
  TexturePageDef inside;
  inside.image = RawBlob(4, 4);
  TexturePageDef external;
  external.width = 16;
  external.height = 8;
  external.groupSlot = 1;
  TexturePageDef mipped;
  mipped.image = RawBlob(8, 8);
  mipped.mipLevels = 3;
  g.texturePages = {inside, external, mipped};
  PageEntryDef a;
  a.width = a.height = a.cropWidth = a.cropHeight = a.frameWidth = a.frameHeight = 4;
  PageEntryDef b = a;
  b.x = 2;
  b.cropX = 1;
  b.page = 1;
  g.pageEntries = {a, b};
  // Pages 0 and 2 belong to the first group and page 1 to the second, which gives the group
  // indices expected later. The third group has four empty lists.
  g.textureGroups = {{"main", "", ".png", 0, {0, 2}, {1, 2}, {}, {3}},
                     {"ext", "pages", ".png", 2, {1}, {}, {5}, {}},
                     {"__ZQ__", "", "", 0, {}, {}, {}, {}}};
  // The number is the index of a page entry; -1 is an image without one.
  g.embeddedImages = {{"none", -1}, {"fallbacktexture", 0}, {"other", 1}};
  return g;
}

// The texture tables are process-wide, so they are emptied after a test.
class TextureChunks : public ::testing::Test {
 protected:
  void TearDown() override { Texture_FreeGame(); }
};

TEST_F(TextureChunks, PagesEntriesGroupsAndImagesRoundTrip) {
  Harness h;
  Texture_RegisterChunkLoaders();
  ASSERT_TRUE(h.Load(DataFile_Write(WithTextures()))) << DataFile_LastError();
  ASSERT_EQ(Texture_Count(), 3);
  // The texture table starts empty, so page numbers and texture indices agree here.
  EXPECT_EQ(TXTR_PageMap(), (std::vector<int32_t>{0, 1, 2}));
  const TextureEntry* inside = Texture_GetEntry(0);
  ASSERT_NE(inside->texture, nullptr);
  EXPECT_EQ(inside->width, 4);
  EXPECT_EQ(inside->pageNumber, 0);
  EXPECT_EQ(inside->groupIndex, 0);
  const TextureEntry* external = Texture_GetEntry(1);
  EXPECT_EQ(external->texture, nullptr);  // loaded from its file when first needed
  EXPECT_EQ(external->width, 16);
  EXPECT_EQ(external->height, 8);
  EXPECT_FLOAT_EQ(external->texelWidth, 1.0f / 16);
  EXPECT_EQ(external->groupSlot, 1);
  EXPECT_EQ(external->groupIndex, 1);
  EXPECT_EQ(Texture_GetEntry(2)->mipLevels, 3);
  EXPECT_TRUE(Texture_GetEntry(2)->texture->flags & kTextureWantsMips);

  ASSERT_EQ(TextureGroup_Count(), 3);
  const TextureGroup* ext = TextureGroup_Get(1);
  EXPECT_EQ(ext->directory, "pages");
  EXPECT_EQ(ext->loadType, 2);
  // The group with load type 2 is not loaded with the game, unlike group 0 with load type 0.
  EXPECT_FALSE(ext->loaded);
  EXPECT_EQ(ext->fonts, std::vector<int32_t>{5});
  EXPECT_TRUE(TextureGroup_Get(0)->loaded);
  EXPECT_EQ(TextureGroup_Get(0)->tilesets, std::vector<int32_t>{3});

  const EmbeddedImage* fallback = Texture_GetFallbackImage();
  ASSERT_NE(fallback, nullptr);
  EXPECT_STREQ(fallback->name, "fallbacktexture");
  const EmbeddedImage* other = EmbeddedImage_Find("other", false);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other->tpe, nullptr);
  // The page number in the entry became the page's texture index; the handle is known.
  EXPECT_EQ(other->tpe->texture, 1);
  EXPECT_EQ(other->tpe->cropX, 1);
  // The handle made from an entry leads back to the index of its texture, which works only if the
  // entry was registered and remapped.
  EXPECT_EQ(Texture_HandleToIndex(TPE_Handle(other->tpe), nullptr), 1);
  EXPECT_EQ(EmbeddedImage_Find("none", false)->tpe, nullptr);
}

// Each case overwrites one 32-bit word of a valid file, at an offset counted from the start of the
// chunk's data, and expects the load to fail with the given text.
TEST_F(TextureChunks, CorruptTablesAreRefused) {
  const std::vector<uint8_t> good = DataFile_Write(WithTextures());
  struct Case {
    uint32_t tag;
    size_t at;
    uint32_t value;
    const char* what;
  };
  // The page entry offset 0x7FFFFFF1 is odd as well as far outside the file; the alignment is
  // tested first, so that is the reason given. Offset 12 lies inside the file, yet no page entry
  // starts there.
  const Case cases[] = {
      {Tag::TXTR, Txtr::kOffCount, 0x10000000u, "do not fit"},
      {Tag::TPAG, Tpag::kOffTable, 0x7FFFFFF1u, "aligned"},
      {Tag::TGIN, Tgin::kOffCount, 0x20000000u, "do not fit"},
      {Tag::EMBI, Embi::kOffVersion, 2u, "version 2"},
      {Tag::EMBI, Embi::kOffTable + 4, 12u, "names no page entry"},
  };
  for (const Case& c : cases) {
    TestFile f(good);
    const TestFile::Chunk* chunk = nullptr;
    for (const TestFile::Chunk& k : f.chunks)
      if (k.tag == c.tag) chunk = &k;
    ASSERT_NE(chunk, nullptr);
    // Lowest byte first, as the file stores its words: 0x7FFFFFF1 becomes F1 FF FF 7F.
    for (int i = 0; i < 4; ++i) f.bytes[chunk->data + c.at + i] = uint8_t(c.value >> (8 * i));
    Harness h;
    Texture_RegisterChunkLoaders();
    EXPECT_FALSE(h.Load(f.bytes)) << c.what;
    EXPECT_NE(std::string(DataFile_LastError()).find(c.what), std::string::npos) << DataFile_LastError();
    // A refused load can leave tables partly filled, so they are cleared before the next case. The
    // fixture clears them once more at the end, which must do no harm.
    TearDown();
  }
}

TEST_F(TextureChunks, AnEntryNamingAMissingPageIsReported) {
  GameData g = WithTextures();
  TestFile f(DataFile_Write(g));
  for (const TestFile::Chunk& k : f.chunks)
    if (k.tag == Tag::TPAG) {
      const size_t record = f.U32(k.data + Tpag::kOffTable) - 0;  // file offset of entry 0
      // Only the low byte of the page number is changed: 0 becomes 9, while the file has three
      // pages.
      f.bytes[record + Tpag::kRecordTexture] = 9;
    }
  Harness h;
  Texture_RegisterChunkLoaders();
  ASSERT_TRUE(h.Load(f.bytes)) << DataFile_LastError();
  EXPECT_TRUE(h.Logged("diag: what!!!!\n"));
  // The fallback image uses entry 0, the patched one.
  EXPECT_EQ(Texture_GetFallbackImage()->tpe->texture, 9);  // left unchanged
  // Texture 9 does not exist, so the handle is refused with -1 and not turned into an index past
  // the table.
  EXPECT_EQ(Texture_HandleToIndex(TPE_Handle(Texture_GetFallbackImage()->tpe), nullptr), -1);
}

}  // namespace
