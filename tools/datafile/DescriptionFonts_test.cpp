// The "fonts" section: rasterised pages appended after the description's own, and the errors.
#include <gtest/gtest.h>

#include "datafile/Description.h"

namespace DataFile {
namespace {

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Slot 0 is null and slot 1 holds a font, so the test can tell a hole that keeps its place from
// one that is dropped.
TEST(DescriptionFonts, EachFontGetsAPageAfterTheTextures) {
  const std::string text = std::string(R"({"textures": {"pages": [{"width": 4, "height": 4}],
      "entries": [{"width": 4, "height": 4}]},
      "fonts": [null, {"name": "fnt_a", "file": ")") + kSans + R"(", "first": 48, "last": 57, "size": 20,
                        "antialias": false, "line_height": 40}]})";
  const GameData g = Description_Parse(text, "game.json");
  ASSERT_EQ(g.fonts.size(), 2u);
  EXPECT_FALSE(g.fonts[0].present);
  const FontDef& f = g.fonts[1];
  // The textures part already has entry 0 on page 0, so the font's appended entry and page both
  // get index 1.
  EXPECT_EQ(f.entry, 1);
  EXPECT_EQ(g.pageEntries[1].page, 1);
  ASSERT_EQ(g.texturePages.size(), 2u);
  // 16 bytes stand before the pixels and each pixel takes four, so a 4 by 4 page would hold 16 +
  // 64 = 80 bytes.
  EXPECT_EQ(g.texturePages[1].image.size(), 16u + size_t(g.texturePages[1].width) * g.texturePages[1].height * 4);
  // Both ends of the range count: 48 to 57 is ten glyphs.
  EXPECT_EQ(f.glyphs.size(), 10u);
  EXPECT_EQ(f.lineHeight, 40);
  EXPECT_EQ(f.antialias, 1);  // stored as level + 1: off
  // Monochrome coverage only.
  for (size_t i = 16 + 3; i < g.texturePages[1].image.size(); i += 4) {
    // Byte 16 + 3 = 19 is the fourth byte of the first pixel, and steps of four visit that byte of
    // each pixel.
    const uint8_t a = g.texturePages[1].image[i];
    ASSERT_TRUE(a == 0 || a == 255);
  }
}

// A bitmap face takes the strike nearest the size asked for (points at 96 dpi): cells of the
// strike's own height, coverage all or nothing.
TEST(DescriptionFonts, ABitmapFontTakesItsNearestStrike) {
  constexpr const char* kTerminus = "/usr/share/fonts/opentype/terminus/terminus-normal.otb";
  // Points become pixels as size * 96 / 72: 12 gives 16, 9 gives 12 and 13.5 gives 18. 40 asks for
  // about 53 and gets the largest height expected here, 32; 1 asks for about 1.3 and gets the
  // smallest, 12.
  const struct {
    double size;
    int lineHeight;
  } cases[] = {{12, 16}, {9, 12}, {13.5, 18}, {40, 32}, {1, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const GameData g = Description_Parse(std::string(R"({"fonts": [{"name": "f", "file": ")") + kTerminus +
                                             R"(", "first": 65, "last": 90, "antialias": false, "size": )" +
                                             std::to_string(c.size) + "}]}",
                                         "game.json");
    ASSERT_EQ(g.fonts.size(), 1u);
    EXPECT_EQ(g.fonts[0].lineHeight, c.lineHeight);
    EXPECT_EQ(g.fonts[0].glyphs.size(), 26u);
    for (size_t i = 16 + 3; i < g.texturePages[0].image.size(); i += 4) {
      const uint8_t a = g.texturePages[0].image[i];
      ASSERT_TRUE(a == 0 || a == 255);
    }
  }
}

TEST(DescriptionFonts, BadFontsAreRefusedWithTheirPlace) {
  const struct {
    const char* font;
    const char* message;
  } cases[] = {
      {R"({"name": "f", "file": "/no/such.ttf"})", "fonts[0].file: cannot read the font file /no/such.ttf"},
      {R"({"name": "f"})", "fonts[0].file: a font file is needed"},
      {R"({"name": "f", "file": "/no/such.otb", "package": "fonts-x"})",
       "fonts[0].file: the font file /no/such.otb is missing: install the package fonts-x"},
      {R"({"file": "x.ttf"})", "fonts[0].name: the name is empty"},
      {R"({"name": "f", "file": "x.ttf", "first": 90, "last": 60})", "fonts[0].last:"},
      {R"({"name": "f", "file": "x.ttf", "colour": 1})", "fonts[0].colour: unknown key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.font);
    try {
      Description_Parse(std::string(R"({"fonts": [)") + c.font + "]}", "game.json");
      ADD_FAILURE() << "accepted";
    } catch (const CDescriptionError& e) {
      // A substring match leaves out the leading file name and lets a case give just the start of
      // a message, as fonts[0].last: does.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace DataFile
