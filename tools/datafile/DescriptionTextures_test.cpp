// The "textures" section of a description and the chunks written from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "datafile/Description.h"
#include "datafile/Format.h"
#include "datafile/WrittenFileTestSupport.h"

using namespace DataFile;

// Covers the four lists of the section in one description, with one page read from a file and one
// given only by size, then checks how the written chunks refer to each other.
TEST(DescriptionTextures, PagesEntriesGroupsAndImages) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kf_desc_textures";
  std::filesystem::create_directories(dir / "art");
  // One byte 0x89 and 14 characters make the 15 bytes expected below. The content is no real PNG,
  // so the test also shows that parsing and writing carry the bytes without decoding them.
  std::ofstream(dir / "art" / "page0.png", std::ios::binary) << "\x89PNG-not-really";
  GameData g = Description_Parse(R"({
    "textures": {
      "pages": [ { "image": "art/page0.png", "flags": 1 },
                 { "width": 64, "height": 32, "group_slot": 2, "mip_levels": 4 } ],
      "entries": [ { "x": 1, "y": 2, "width": 3, "height": 4, "crop_x": 5, "page": 1 } ],
      "groups": [ { "name": "level", "extension": ".png", "load_type": 1, "pages": [1], "sprites": [7, 8] } ],
      "embedded": [ { "name": "fallbacktexture", "entry": 0 }, { "name": "blank" } ]
    }
  })", (dir / "game.json").string());
  ASSERT_EQ(g.texturePages.size(), 2u);
  EXPECT_EQ(g.texturePages[0].image.size(), 15u);
  EXPECT_EQ(g.texturePages[1].groupSlot, 2);
  ASSERT_EQ(g.pageEntries.size(), 1u);
  EXPECT_EQ(g.pageEntries[0].cropWidth, 3);   // defaults to the stored size
  // Neither the crop height nor the frame height is given, so the 4 passes from the stored height
  // to the crop and from there to the frame.
  EXPECT_EQ(g.pageEntries[0].frameHeight, 4);
  EXPECT_EQ(g.textureGroups[0].sprites, (std::vector<int32_t>{7, 8}));
  // The second image has no "entry" and keeps the default of -1.
  EXPECT_EQ(g.embeddedImages[1].entry, -1);

  TestFile f(DataFile_Write(g));
  const size_t txtr = f.Data(Tag::TXTR), tpag = f.Data(Tag::TPAG), tgin = f.Data(Tag::TGIN), embi = f.Data(Tag::EMBI);
  EXPECT_EQ(f.U32(txtr + Txtr::kOffCount), 2u);
  // Slots are 4 bytes wide, so + 4 is the second page, the one without an image. Its data offset
  // is 0, but its width is still written.
  const size_t external = f.U32(txtr + Txtr::kOffTable + 4);
  EXPECT_EQ(f.U32(external + Txtr::kEntryData), 0u);
  EXPECT_EQ(f.U32(external + Txtr::kEntryWidth), 64u);
  const size_t inside = f.U32(txtr + Txtr::kOffTable);
  EXPECT_EQ(f.U32(inside + Txtr::kEntryDataSize), 15u);
  // The data field is an offset from the start of the file, so it indexes the written bytes
  // directly.
  EXPECT_EQ(f.bytes[f.U32(inside + Txtr::kEntryData)], 0x89);
  const size_t record = f.U32(tpag + Tpag::kOffTable);
  EXPECT_EQ(record % 4, 0u);
  EXPECT_EQ(f.bytes[record + Tpag::kRecordTexture], 1);
  EXPECT_EQ(f.U32(tgin + Tgin::kOffVersion), Tgin::kVersion);
  EXPECT_EQ(f.StrAt(f.U32(tgin + Tgin::kOffTable) + Tgin::kGroupName), "level");
  // Each image takes two 4-byte fields, the name and then the entry, so + 4 and + 12 are the
  // entries of the first and second image. The entry index 0 has become the file offset of the
  // TPAG record, and -1 is written as 0.
  EXPECT_EQ(f.U32(embi + Embi::kOffTable + 4), record);
  EXPECT_EQ(f.U32(embi + Embi::kOffTable + 12), 0u);
  std::filesystem::remove_all(dir);
}

// Parsing and writing run as one step because the section reader does not compare page and entry
// numbers with their lists. For the same reason the catch takes any std::exception, not just
// CDescriptionError.
TEST(DescriptionTextures, BadReferencesAreRefused) {
  const char* cases[][2] = {
      {R"({"textures": {"entries": [{"page": 3}]}})", "page entry 0 names texture page 3"},
      {R"({"textures": {"embedded": [{"name": "x", "entry": 2}]}})", "names page entry 2"},
      {R"({"textures": {"pages": [{"image": "missing.png"}]}})", "textures.pages[0].image: cannot open"},
      {R"({"textures": {"groups": [{"load_type": 1}]}})", "textures.groups[0].name: the name is empty"},
      {R"({"textures": {"entries": [{"x": 40000}]}})", "number out of range"},
      {R"({"textures": {"sheets": []}})", "textures.sheets: unknown key"},
  };
  for (const auto& c : cases) {
    try {
      DataFile_Write(Description_Parse(c[0], "/nowhere/game.json"));
      // Reached only if nothing was thrown. The failure is recorded without leaving the loop, so
      // the other cases still run.
      ADD_FAILURE() << c[0];
    } catch (const std::exception& e) {
      // Only a part of the message is compared, which leaves out the system's own error text after
      // "cannot open".
      EXPECT_NE(std::string(e.what()).find(c[1]), std::string::npos) << e.what();
    }
  }
}

// Checks a filled slot and a null one, then a set of descriptions that must be refused.
TEST(DescriptionTextures, BackgroundsBecomeTileSets) {
  GameData g = Description_Parse(R"({
    "textures": { "pages": [ { "width": 16, "height": 8 } ],
                  "entries": [ { "x": 0, "y": 0, "width": 16, "height": 8, "page": 0 } ] },
    "backgrounds": [
      { "name": "ts_ground", "entry": 0, "tile_width": 8, "tile_height": 8, "tile_columns": 2,
        "tile_count": 2, "frames": [0, 1], "smooth": true },
      null
    ]
  })", "game.json");
  ASSERT_EQ(g.backgrounds.size(), 2u);
  const BackgroundDef& b = g.backgrounds[0];
  EXPECT_EQ(b.name, "ts_ground");
  EXPECT_EQ(b.pageEntry, 0);
  EXPECT_EQ(b.tileColumns, 2);
  EXPECT_EQ(b.frames, (std::vector<uint32_t>{0, 1}));
  EXPECT_TRUE(b.smooth);
  // The key "transparent" is not given, so this checks the default next to "smooth", which is set.
  EXPECT_FALSE(b.transparent);
  EXPECT_FALSE(g.backgrounds[1].present);
  TestFile f(DataFile_Write(g));
  EXPECT_NE(f.Data(Tag::BGND), 0u);

  // These cases need no write: the background reader refuses them during parsing. The first has no
  // "textures", so the list of page entries is empty and index 3 cannot exist.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"backgrounds": [ { "entry": 3 } ]})", "backgrounds[0].entry: no such page entry"},
      {R"({"backgrounds": [ { "frames": [-1] } ]})", "backgrounds[0].frames: a cell number cannot be negative"},
      {R"({"backgrounds": [ { "colour": 1 } ]})", "backgrounds[0].colour: unknown key"},
      {R"({"backgrounds": [ { "smooth": 1 } ]})", "backgrounds[0].smooth: expected true or false"},
  };
  for (const Case& c : cases) {
    try {
      Description_Parse(c.text, "game.json");
      ADD_FAILURE() << c.text;
    } catch (const CDescriptionError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}
