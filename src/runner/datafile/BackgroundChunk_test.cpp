// BGND written by the data file writer and read into the background table and its tile sets.
#include "runner/datafile/BackgroundChunk.h"

#include <gtest/gtest.h>

#include "datafile/WrittenFileTestSupport.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "layers/Background.h"
#include "layers/LayerBuiltins.h"
#include "runner/datafile/DataFileGameTestSupport.h"
#include "runner/datafile/TextureChunks.h"

using namespace DataFile;
using testgame::Harness;

namespace {

GameData WithBackgrounds(uint32_t majorVersion) {
  GameData g = testgame::Game();
  g.header.majorVersion = majorVersion;
  TexturePageDef page;
  page.width = 16;
  page.height = 8;
  g.texturePages = {page};
  PageEntryDef e;
  e.width = e.cropWidth = e.frameWidth = 16;
  e.height = e.cropHeight = e.frameHeight = 8;
  g.pageEntries = {e};
  BackgroundDef plain;
  plain.name = "bg_plain";
  plain.format = 1;
  plain.smooth = true;
  BackgroundDef tiles;
  tiles.name = "ts_ground";
  tiles.pageEntry = 0;
  tiles.tileWidth = tiles.tileHeight = 4;
  tiles.tileHSep = 1;
  tiles.tileColumns = 2;
  tiles.framesPerTile = 2;
  tiles.tileCount = 3;
  tiles.frameLength = 100000;
  tiles.frames = {0, 0, 1, 2, 3, 0};
  BackgroundDef empty;
  empty.present = false;
  g.backgrounds = {plain, empty, tiles};
  return g;
}

class BackgroundChunk : public ::testing::Test {
 protected:
  void TearDown() override {
    Background_FreeAll();  // its records point into the game data
    Layer_SetTilesetLookup(nullptr);
    Texture_FreeGame();
  }
};

TEST_F(BackgroundChunk, SlotsNamesAndTileSetsRoundTrip) {
  Harness h;
  Texture_RegisterChunkLoaders();
  Background_RegisterChunkLoader();
  ASSERT_TRUE(h.Load(DataFile_Write(WithBackgrounds(2)))) << DataFile_LastError();
  ASSERT_EQ(Background_Count(), 3);
  EXPECT_FALSE(Background_Exists(1));
  EXPECT_STREQ(Background_GetName(1), "<undefined>");
  EXPECT_STREQ(Background_GetName(7), "<undefined>");
  EXPECT_EQ(Background_FindByName("ts_ground"), 2);
  EXPECT_EQ(Background_FindByName("TS_GROUND"), -1);  // names match exactly
  const CBackground* plain = Background_Get(0);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->smooth);
  EXPECT_EQ(plain->tpe, nullptr);
  EXPECT_EQ(plain->width, 0);
  EXPECT_EQ(plain->tileWidth, 0);
  EXPECT_EQ(plain->extra, -1);
  const CBackground* set = Background_Get(2);
  ASSERT_NE(set, nullptr);
  ASSERT_NE(set->tpe, nullptr);
  EXPECT_EQ(set->width, 16);
  EXPECT_EQ(set->height, 8);
  EXPECT_EQ(set->tileHSep, 1);
  EXPECT_EQ(set->frameLength, 100000);
  EXPECT_EQ(set->ImageCell(1, 0), 1u);
  EXPECT_EQ(set->ImageCell(1, 3), 2u);  // the frame wraps
  EXPECT_EQ(set->ImageCell(2, 1), 0u);  // a zero cell hides the tile for that frame
  EXPECT_EQ(set->ImageCell(3, 0), 0u);  // past the tile count
  LayerTilesetInfo info;
  ASSERT_TRUE(Layer_GetTileset(2, &info));
  EXPECT_EQ(info.tileCount, 3);
  EXPECT_EQ(info.framesPerTile, 2);
  EXPECT_FALSE(Layer_GetTileset(1, &info));
}

TEST_F(BackgroundChunk, OlderRulesKeepTheTileFieldsUnset) {
  Harness h;
  Texture_RegisterChunkLoaders();
  Background_RegisterChunkLoader();
  ASSERT_TRUE(h.Load(DataFile_Write(WithBackgrounds(1)))) << DataFile_LastError();
  const CBackground* set = Background_Get(2);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->tileWidth, 0);
  EXPECT_EQ(set->frameTable, nullptr);
  EXPECT_EQ(set->extra, -1);
}

// A version-2 record that is no tile set (no tile size, columns or frames) still loads; its
// tiles draw nothing and its frame table is empty.
TEST_F(BackgroundChunk, RecordsWithoutATileLayoutLoad) {
  GameData g = WithBackgrounds(2);
  BackgroundDef odd;
  odd.name = "bg_odd";
  odd.tileColumns = 0;
  odd.framesPerTile = 0;
  odd.tileHSep = -3;
  odd.tileCount = -1;
  g.backgrounds.push_back(odd);
  Harness h;
  Texture_RegisterChunkLoaders();
  Background_RegisterChunkLoader();
  ASSERT_TRUE(h.Load(DataFile_Write(g))) << DataFile_LastError();
  const CBackground* b = Background_Get(3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->tileColumns, 0);
  EXPECT_EQ(b->tileHSep, -3);
  EXPECT_EQ(b->tileCount, -1);
  EXPECT_EQ(b->ImageCell(0, 0), 0u);
  EXPECT_EQ(b->ImageCell(5, 2), 0u);
}

// A frame count of 0 means a frame table of no words: a record that ends the chunk right
// after its fields loads, and none of its tiles shows.
TEST_F(BackgroundChunk, AFrameCountOfZeroHasNoFrameWords) {
  GameData g = WithBackgrounds(2);
  BackgroundDef still = g.backgrounds[2];
  still.name = "ts_still";
  still.framesPerTile = 0;
  still.frames.clear();
  g.backgrounds.push_back(still);  // the chunk's last record
  Harness h;
  Texture_RegisterChunkLoaders();
  Background_RegisterChunkLoader();
  ASSERT_TRUE(h.Load(DataFile_Write(g))) << DataFile_LastError();
  const CBackground* b = Background_Get(3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->framesPerTile, 0);
  EXPECT_EQ(b->tileCount, 3);
  for (uint32_t tile : {0u, 1u, 2u}) EXPECT_EQ(b->ImageCell(tile, 0), 0u) << tile;
  LayerTilesetInfo info;
  ASSERT_TRUE(Layer_GetTileset(3, &info));
  EXPECT_EQ(info.framesPerTile, 0);
}

}  // namespace
