/*
 * Describes sprites in JSON, writes the whole data file in memory and follows the offsets from the
 * SPRT table to frames, masks, nine-slice and sequence. The expected page entry references are
 * read from the TPAG table of the same file, so the tests hold wherever the chunks land. Bad input
 * is checked in two stages: the parser's error must contain a given text, and sprites that only
 * the writer can judge must throw there.
 */
#include <gtest/gtest.h>

#include "datafile/Description.h"
#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "datafile/WrittenFileTestSupport.h"

using namespace DataFile;

namespace {

// Puts two 8 x 2 entries on one page, so frames 0 and 1 exist and 2 is the first bad index.
GameData Sprites(const std::string& sprites) {
  return Description_Parse(R"({
    "textures": {"pages": [{"width": 16, "height": 16}],
                 "entries": [{"width": 8, "height": 2}, {"x": 8, "width": 8, "height": 2}]},
    "sprites": )" + sprites + "}",
                           "game.json");
}

TEST(WriteSprites, RecordsOfEachLayoutNameTheirPageEntries) {
  TestFile f(DataFile_Write(Sprites(R"([
    {"name": "spr_old", "width": 8, "height": 2, "old_layout": true, "frames": [1, -1],
     "masks": [["##......", ".......#"]], "origin": [4, 1]},
    null,
    {"name": "spr_nine", "width": 8, "height": 2, "frames": [0], "playback_speed": 15,
     "nine_slice": {"left": 1, "right": 2, "tile_modes": [0, 1]}, "sequence": [7, 7]}
  ])")));
  const size_t sprt = f.Data(Tag::SPRT), tpag = f.Data(Tag::TPAG);
  ASSERT_EQ(f.U32(sprt), 3u);
  EXPECT_EQ(f.U32(sprt + 8), 0u);
  // The null in slot 1 leaves a zero word at +8, so the third sprite's offset is at +12.
  const size_t old = f.U32(sprt + 4), nine = f.U32(sprt + 12);
  EXPECT_EQ(old % 4, 0u);
  EXPECT_EQ(f.Str(f.U32(old + Sprt::kName)), "spr_old");
  EXPECT_EQ(f.I32(old + Sprt::kFrameCount), 2);
  EXPECT_EQ(f.U32(old + Sprt::kOldFrames), f.U32(tpag + 8));  // the second page entry
  EXPECT_EQ(f.U32(old + Sprt::kOldFrames + 4), 0u);
  EXPECT_EQ(f.I32(old + Sprt::kOldFrames + 8), 1);  // one mask
  // The leftmost pixel is the highest bit: "##......" gives 0xC0 and ".......#" gives 0x01.
  EXPECT_EQ(f.bytes[old + Sprt::kOldFrames + 12], 0xC0);
  EXPECT_EQ(f.bytes[old + Sprt::kOldFrames + 13], 0x01);
  EXPECT_EQ(f.I32(old + Sprt::kXOrigin), 4);

  EXPECT_EQ(f.I32(nine + Sprt::kFrameCount), Sprt::kExtendedMarker);
  EXPECT_EQ(f.I32(nine + Sprt::kVersion), 3);
  EXPECT_EQ(f.F32(nine + Sprt::kPlaybackSpeed), 15.0f);
  // 56 bytes of common fields, 12 for marker, version and kind, 8 for the speed and 8 for the two
  // offset words make 84.
  EXPECT_EQ(f.U32(nine + 84), 1u);  // the frame count word after the version 3 head
  EXPECT_EQ(f.U32(nine + 88), f.U32(tpag + 4));
  const size_t slice = f.U32(nine + Sprt::kNineSlice);
  // The slice record runs left, top, right, bottom, enabled, tile modes, so +8 is the right edge
  // and +24 the second mode.
  EXPECT_EQ(f.I32(slice + 8), 2);
  EXPECT_EQ(f.U32(slice + 16), 1u);  // enabled by default
  EXPECT_EQ(f.I32(slice + 24), 1);
  EXPECT_EQ(f.bytes[f.U32(nine + Sprt::kSequence) + Sprt::kSequenceSkip], 7);
}

TEST(WriteSprites, BadSpritesAreRefusedWithTheirPlace) {
  // Each pair is a sprite list and a text that the error must contain, either the place or the
  // reason.
  const char* bad[][2] = {
      {R"([{"name": "a", "width": 2, "height": 1, "masks": [["#"]]}])", "sprites[0].masks[0][0]"},
      {R"([{"name": "a", "width": 2, "height": 1, "masks": [["#x"]]}])", "expected '#' or '.'"},
      {R"([{"name": "a", "width": -1}])", "frame size out of range"},
      {R"([{"name": "a", "colour": 1}])", "sprites[0].colour: unknown key"},
  };
  for (const auto& c : bad) {
    try {
      Sprites(c[0]);
      // Reached only when the parser accepted the sprite.
      ADD_FAILURE() << c[0];
    } catch (const CDescriptionError& e) {
      EXPECT_NE(std::string(e.what()).find(c[1]), std::string::npos) << e.what();
    }
  }
  // Frame 2 is past the two entries, and the old layout takes kind 0 only; both are found by the
  // writer.
  EXPECT_THROW(DataFile_Write(Sprites(R"([{"name": "a", "frames": [2]}])")), CWriteError);
  EXPECT_THROW(DataFile_Write(Sprites(R"([{"name": "a", "kind": 1, "old_layout": true}])")), CWriteError);
}

}  // namespace
