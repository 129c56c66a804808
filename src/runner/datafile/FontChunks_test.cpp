// FONT written by the data file writer (by hand and from a font file rasterised with FreeType)
// and read into the font table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "datafile/Description.h"
#include "drawing/fonts/Font.h"
#include "graphics/texture/TextureTable.h"
#include "runner/datafile/DataFileGameTestSupport.h"
#include "runner/datafile/FontChunks.h"
#include "runner/datafile/TextureChunks.h"

using namespace DataFile;
using testgame::Harness;

namespace {

// The values are picked to change on reading: size -12 comes back as 12 and antialias 2 as 1. The
// glyphs are listed with 'B' before 'A', and no line height is set, so the taller glyph's 25
// should be used.
FontDef HandFont(const char* name) {
  FontDef f;
  f.name = name;
  f.family = "Family";
  f.size = -12.0f;
  f.first = 65;
  f.charset = 1;
  f.antialias = 2;
  f.last = 90;
  f.glyphs = {{66, 10, 0, 6, 25, 7, 0, {{65, -2}, {86, -1}}}, {65, 0, 0, 8, 18, 9, 1, {}}};
  return f;
}

class FontChunks : public ::testing::Test {
 protected:
  void TearDown() override {
    Font_FreeGame();
    Texture_FreeGame();
  }
  // Both loaders are registered because the page entry of a font is bound to its texture by the
  // texture loader.
  static bool Load(Harness& h, const GameData& g) {
    Font_RegisterChunkLoader();
    Texture_RegisterChunkLoaders();
    return h.Load(DataFile_Write(g));
  }
};

TEST_F(FontChunks, RecordsOfBothLayoutsRoundTrip) {
  // Version 17 stores the font metrics and 16 does not, so the line height of 30 survives only in
  // the first round.
  for (unsigned version : {17u, 16u}) {
    SCOPED_TRACE(version);
    Harness h;
    GameData g = testgame::Game();
    g.header.formatVersion = version;
    FontDef empty;
    empty.present = false;
    FontDef tall = HandFont("fnt_tall");
    tall.lineHeight = 30;
    FontDef zero = HandFont("fnt_zero");
    zero.antialias = 0;
    zero.charset = 0;
    g.fonts = {HandFont("fnt_a"), empty, tall, zero};
    ASSERT_TRUE(Load(h, g)) << DataFile_LastError();
    ASSERT_EQ(Font_Count(), 4);
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_STREQ(Font_GetName(1), "<undefined>");
    EXPECT_EQ(Font_FindByName("fnt_tall"), 2);
    const CFontKF* a = Font_Find(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_name, "Family");
    EXPECT_FLOAT_EQ(a->GetSize(), 12.0f);
    EXPECT_EQ(a->GetFirst(), 65u);
    EXPECT_EQ(a->m_charset, 1);
    EXPECT_EQ(a->m_antialias, 1);
    EXPECT_EQ(a->GetLast(), 90);
    EXPECT_EQ(a->m_lineHeight, 25);  // the tallest glyph when none is stored
    ASSERT_EQ(a->GlyphCount(), 2);
    EXPECT_EQ(a->GetGlyph('A')->shift, 9);
    // The pairs belong to 'B' and name the other character: 'V' is 86 and finds the pair with -1,
    // while 'C' has no pair and gives null.
    const FontKerningPair* k = CFontKF::FindKerning('V', a->GetGlyph('B'));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->amount, -1);
    EXPECT_EQ(CFontKF::FindKerning('C', a->GetGlyph('B')), nullptr);
    // 'Z' is 90, inside the range of 65 to 90, yet it has no glyph record; the range alone does
    // not promise a glyph.
    EXPECT_EQ(a->GetGlyph('Z'), nullptr);
    EXPECT_EQ(Font_Find(2)->m_lineHeight, version >= 17 ? 30 : 25);
    EXPECT_EQ(Font_Find(3)->m_charset, 0);
    EXPECT_EQ(Font_Find(3)->m_antialias, 0);
    // Called by hand so the second version starts with empty tables. The framework calls it again
    // after the test, so freeing twice must be harmless.
    TearDown();
  }
}

TEST_F(FontChunks, CorruptRecordsFailTheLoad) {
  GameData g = testgame::Game();
  g.fonts = {HandFont("fnt_a")};
  std::vector<uint8_t> file = DataFile_Write(g);
  // The kerning count of the last glyph record becomes far larger than the chunk.
  const uint8_t tag[4] = {'F', 'O', 'N', 'T'};
  const auto at = std::search(file.begin(), file.end(), tag, tag + 4) - file.begin();
  // The data starts 8 bytes after the tag, behind the tag and size words. Two bytes of the size
  // are enough for a chunk below 65536 bytes.
  const uint32_t size = uint32_t(file[size_t(at) + 4]) | uint32_t(file[size_t(at) + 5]) << 8;
  const size_t glyphEnd = size_t(at) + 8 + size;
  // 'B' sorts after 'A': its record and pairs end the chunk (kerning count 2 at byte 14).
  const size_t countAt = glyphEnd - 2 * Font::kKerningPairSize - 2;
  // Guards the computed position: if the writer's layout changes, the test stops here instead of
  // damaging some other field.
  ASSERT_EQ(file[countAt], 2);
  // The bytes make 0x3FFF, or 16383 pairs. That is still positive as a 16-bit number, so it passes
  // the sign check and has to be caught by the length check.
  file[countAt] = 0xFF;
  file[countAt + 1] = 0x3F;
  Harness h;
  Font_RegisterChunkLoader();
  EXPECT_FALSE(h.Load(file));
  EXPECT_EQ(Font_Count(), 0);
}

// Either result of the load is accepted. What is tested is that no damaged byte causes a crash,
// neither while loading nor when a font that did load is measured.
TEST_F(FontChunks, EveryCorruptByteOfTheChunkLoadsOrFailsCleanly) {
  GameData g = testgame::Game();
  g.fonts = {HandFont("fnt_a")};
  const std::vector<uint8_t> file = DataFile_Write(g);
  // Mixes characters that have glyphs with two that have none, 0x25AF and 'V', and ends with 0.
  const uint32_t kText[] = {'A', 'B', 0x25AF, 'V', 0};
  const uint8_t tag[4] = {'F', 'O', 'N', 'T'};
  const size_t at = size_t(std::search(file.begin(), file.end(), tag, tag + 4) - file.begin());
  const size_t size = file[at + 4] | size_t(file[at + 5]) << 8;
  for (size_t i = at + 8; i < at + 8 + size; ++i)
    for (uint8_t value : {uint8_t(0xFF), uint8_t(0x81)}) {
      std::vector<uint8_t> bad = file;
      // 0xFF inverts every bit and 0x81 flips the highest and lowest: a byte of 0x02 becomes 0xFD,
      // then 0x83.
      bad[i] ^= value;
      Harness h;
      Font_RegisterChunkLoader();
      if (h.Load(bad))
        for (int32_t f = 0; f < Font_Count(); ++f)
          if (const CFontKF* font = Font_Find(f)) font->MeasureLine(kText, 1);
      Font_FreeGame();
    }
}

TEST_F(FontChunks, DescriptionFontsAreRasterisedOntoAPageTheFontDraws) {
  const std::string description = R"({"fonts": [{"name": "fnt_main", "size": 12, "characters": [8734],
      "file": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}]})";
  GameData g = Description_Parse(description, "game.json");
  // The fonts, texture pages and page entries move into the base game together, since the font
  // draws from an entry and the entry from a page.
  GameData base = testgame::Game();
  base.fonts = g.fonts;
  base.texturePages = g.texturePages;
  base.pageEntries = g.pageEntries;
  Harness h;
  ASSERT_TRUE(Load(h, base)) << DataFile_LastError();
  const CFontKF* f = Font_Find(0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->m_name, "fnt_main");
  ASSERT_NE(f->GetGlyph(0x221E), nullptr);
  EXPECT_EQ(f->GetGlyph(0x221E)->character, 0x221E);
  // 95 matches the codes 32 to 126; the extra glyph is the requested 8734, which is 0x221E.
  EXPECT_EQ(f->GlyphCount(), 95 + 1);  // the face has no glyph for 127
  ASSERT_NE(f->GetTPE(), nullptr);
  EXPECT_TRUE(TPE_IsKnown(f->GetTPE()));
  EXPECT_EQ(f->GetTPE()->texture, 0);  // bound to the page the loader made
  EXPECT_GT(f->m_lineHeight, 12);
  EXPECT_GT(f->GetAdvance('W'), f->GetAdvance('i'));
}

}  // namespace
