// Line splitting, measuring and the font table with a hand-made font: every character
// advances 10 pixels, lines are 20 high.
#include "drawing/fonts/TextLayout.h"

#include <gtest/gtest.h>

#include <string>

#include "drawing/sprites/CSprite.h"
#include "drawing/fonts/Font.h"
#include "script/Console.h"

namespace textlayout_test {
namespace {

// Checks text splitting, measuring, block layout and the font table with fonts built by hand, so
// expected widths are small sums of tens. The fixture fills a two-slot table, makes slot 0 current
// and routes console output into this string. Fonts, text state, sprites and the log hook are all
// shared by the process, so teardown clears them before the next test. Splitting and block layout
// work in the font chosen by Text_SelectFont, which is why it is called before them, while
// measuring is called without it.
std::string g_console;

// A glyph record is eight 16-bit words: character, x, y, w, h, shift, offset and kerning count.
// With no kerning pairs the records lie exactly eight words apart.
std::unique_ptr<CFontKF> TenWide(bool withBox) {
  auto f = std::make_unique<CFontKF>();
  for (int c = 32; c < 127; ++c) f->m_ownedGlyphs.insert(f->m_ownedGlyphs.end(), {int16_t(c), 0, 0, 8, 20, 10, 1, 0});
  // The box advances 7 instead of 10, so its use shows in a measured width. Added last, it keeps
  // the records in ascending character order.
  if (withBox) f->m_ownedGlyphs.insert(f->m_ownedGlyphs.end(), {int16_t(0x25AF), 0, 0, 8, 20, 7, 0, 0});
  // Pointers are taken only once every record is in: a later insert could move the vector's
  // storage and leave them dangling.
  for (size_t i = 0; i < f->m_ownedGlyphs.size(); i += 8)
    f->m_glyphs.push_back(reinterpret_cast<const FontGlyph*>(f->m_ownedGlyphs.data() + i));
  f->m_lineHeight = 20;
  return f;
}

class TextLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    g_console.clear();
    // The lambda captures nothing, so the string it appends to has to live outside the fixture
    // object.
    Console_SetLogHook([](const char* t) { g_console += t; });
    Font_ResetTable(2);
    Font_SetSlot(0, TenWide(false), "fnt_ten");
    Font_SetSlot(1, TenWide(true), "fnt_box");
    // Comes after the slots are filled, because choosing a font that does not exist gives -1.
    Text_SetFont(0);
  }
  void TearDown() override {
    Console_SetLogHook(nullptr);
    Font_FreeAll();
    Text_FreeAll();
    Sprite_Reset();
  }
  // Copies each line up to its closing 0, so the strings outlive the local list they were read
  // from.
  static std::vector<std::u32string> Lines(const char* text, int32_t width) {
    Text_SelectFont();
    TStringList list;
    Text_SplitLines(text, width, list);
    std::vector<std::u32string> out;
    for (size_t i = 0; i < list.Count(); ++i) out.emplace_back(reinterpret_cast<const char32_t*>(list.Line(i)));
    return out;
  }
};

TEST_F(TextLayout, LinesBreakAtCrLfOnceAndWrapWithoutSplittingWords) {
  struct Case {
    const char* text;
    int32_t width;
    std::vector<std::u32string> lines;
  };
  // CR LF and LF CR each count as one break, a repeated CR or LF as two, and a final break adds no
  // line. At width 75 "aaa bbb" takes 70 and fits, while " ccc" would make 110 and so moves down.
  // Spaces at a break are dropped.
  const Case cases[] = {
      {"", -1, {}},
      {"a\n", -1, {U"a"}},
      {"\n", -1, {U""}},
      {"a\r\nb", -1, {U"a", U"b"}},
      {"a\n\rb", -1, {U"a", U"b"}},
      {"a\n\nb", -1, {U"a", U"", U"b"}},
      {"a\r\rb", -1, {U"a", U"", U"b"}},
      {"aaa bbb ccc", 75, {U"aaa bbb", U"ccc"}},
      {"ab cd", 10, {U"ab", U"cd"}},
      {"aa bb cc", 55, {U"aa bb", U"cc"}},
      {"aaaaaaaaaaaaaaa b", 100, {U"aaaaaaaaaaaaaaa", U"b"}},  // 150 wide: kept whole
      {"ab  \ncd", 100, {U"ab", U"cd"}},
      {"a\xC3\xA9\n\xE4\xB8\xAD" "b\xF0\x9F\x98\x80", -1, {U"a\u00E9", U"\u4E2Db\U0001F600"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Lines(c.text, c.width), c.lines);
  }
  // A word too wide for the width is no error as long as its single characters fit.
  EXPECT_TRUE(g_console.empty());
}

TEST_F(TextLayout, ACharacterWiderThanTheWidthIsReportedOnceAndEndsTheText) {
  // The first character already needs 10 of the 5 available, so not even one line comes back, and
  // the later lines add no second message.
  EXPECT_EQ(Lines("ab\ncd\nef", 5), std::vector<std::u32string>{});
  EXPECT_EQ(g_console, "string \"ab\ncd\nef\" with width 5 - unable to fit\ncallstack - \n");
  g_console.clear();
  EXPECT_EQ(Lines("ab\n\xE4\xB8\xAD", 5), std::vector<std::u32string>{});
}

TEST_F(TextLayout, MeasuringTakesTheWidestLineAndTheSeparation) {
  EXPECT_EQ(Text_Width("ab\nabcd", -1), 40);
  EXPECT_EQ(Text_Height("ab", -1, -1), 20);
  // A separation of 10 is the step between lines, and the last line still counts its full height:
  // 10 + 20. With -1 the step is the line height.
  EXPECT_EQ(Text_Height("ab\ncd", 10, -1), 30);
  EXPECT_EQ(Text_Height("ab\ncd\n", -1, -1), 40);
  EXPECT_EQ(Text_Width(nullptr, -1), 0);
  EXPECT_EQ(Text_Height("", -1, -1), 0);
}

TEST_F(TextLayout, MissingCharactersUseTheBoxGlyphOrAreSkipped) {
  EXPECT_EQ(Font_Find(0)->GetGlyph(0x4E2D), nullptr);
  // Slot 0 has no box, so the unknown character adds nothing: 10 + 10. With the box of slot 1 it
  // is 10 + 7 + 10.
  EXPECT_EQ(Text_Width("a\xE4\xB8\xAD" "b", -1), 20);
  Text_SetFont(1);
  EXPECT_EQ(Text_Width("a\xE4\xB8\xAD" "b", -1), 27);
}

// Records out of a run: gaps, a repeated character (its first record counts), one far above.
TEST(TextGlyphs, EveryCharacterFindsItsFirstRecordOrTheBox) {
  CFontKF font;
  const int16_t chars[] = {32, 33, 35, 36, 36, 37, 0x25AF, 0x4E2D};
  // The w word holds the record's index and the shift is 10 plus that index, so a lookup reveals
  // which record it found.
  for (size_t i = 0; i < std::size(chars); ++i)
    font.m_ownedGlyphs.insert(font.m_ownedGlyphs.end(), {chars[i], 0, 0, int16_t(i), 20, int16_t(10 + i), 0, 0});
  for (size_t i = 0; i < font.m_ownedGlyphs.size(); i += 8)
    font.m_glyphs.push_back(reinterpret_cast<const FontGlyph*>(font.m_ownedGlyphs.data() + i));
  // Character 36 has records 3 and 4 and must give 3. Characters in a gap, below the first or past
  // the run fall to the box, record 6.
  const struct {
    uint32_t character;
    int32_t record;  // the slot whose width is the record's index
  } cases[] = {{32, 0}, {33, 1}, {34, 6}, {35, 2}, {36, 3}, {37, 5}, {38, 6}, {31, 6}, {0x25AF, 6}, {0x4E2D, 7}, {0x4E2C, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.character);
    const FontGlyph* g = font.GetGlyph(c.character);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->w, c.record);
  }
  // The two removals drop 0x4E2D and then the box, so a character in a gap now has nothing to fall
  // back on.
  font.m_glyphs.pop_back();
  font.m_glyphs.erase(font.m_glyphs.end() - 1);
  EXPECT_EQ(font.GetGlyph(34), nullptr);
  EXPECT_EQ(font.GetAdvance(36), 13);
}

TEST_F(TextLayout, ADeletedDrawingFontFallsBackToTheDefaultFont) {
  Text_SelectFont();
  // The font is deleted after being selected, so the split must look the drawing font up again.
  // The width of 18 is two characters of 9 in the default font.
  ASSERT_TRUE(Font_Delete(0));
  TStringList lines;
  Text_SplitLines("ab", -1, lines);  // the selected font is gone: no stale glyph table
  EXPECT_EQ(lines.Count(), 1u);
  EXPECT_EQ(Text_Width("Hi", -1), 18);
}

TEST_F(TextLayout, TheStateFallsBackToTheDefaultFont) {
  // The table has two slots, so 7 names no font.
  Text_SetFont(7);
  EXPECT_EQ(Text_GetFont(), -1);
  ASSERT_NE(Text_DefaultFont(), nullptr);
  EXPECT_EQ(Text_SelectFont(), Text_DefaultFont());
  EXPECT_EQ(Text_DefaultFont()->GetAdvance('m'), 9);  // monospaced
  EXPECT_EQ(Text_Width("Hi", -1), 18);
  Text_SetHAlign(5);
  EXPECT_EQ(Text_GetHAlign(), 0);
  Text_SetVAlign(2);
  EXPECT_EQ(Text_GetVAlign(), 2);
  Text_Reset();
  EXPECT_EQ(Text_GetVAlign(), 0);
}

TEST_F(TextLayout, BlocksWrapJustifyAndAlignInTheirFrame) {
  Text_SelectFont();
  TextBlock block;
  float widest = 0, height = 0;
  // Words of 30 and 20 in a frame 75 wide, space 10: "aaa bb" (60), "cc  dd" reduced to one space.
  Text_LayoutBlock("aaa bb cc   dd\nx", block, 75, 100, 3 | 2 << 8, true, 0, 5, 7, &widest, &height);
  ASSERT_EQ(block.lines.size(), 3u);
  auto text = [&](size_t i) { return std::u32string(reinterpret_cast<const char32_t*>(&block.buffer[block.lines[i].text])); };
  EXPECT_EQ(text(0), U"aaa bb");
  EXPECT_EQ(text(1), U"cc dd");
  EXPECT_EQ(text(2), U"x");
  EXPECT_FLOAT_EQ(block.lines[0].spaceAdvance, 15);  // justified: 75 - 60 over one gap
  EXPECT_FLOAT_EQ(block.lines[1].spaceAdvance, 0);   // a paragraph's last line stays left
  EXPECT_FALSE(block.lines[0].paragraphEnd);
  // The widest line is reported without the 15 that justifying adds.
  EXPECT_FLOAT_EQ(widest, 60);
  // Lines at 0, 25 and 25 + 20 + 5 + 7; total 89 - 5 - 7; bottom aligned in 100.
  EXPECT_FLOAT_EQ(height, 77);
  // The block is 77 high in a frame of 100, so each line moves down by 23.
  EXPECT_FLOAT_EQ(block.lines[0].y, 23);
  EXPECT_FLOAT_EQ(block.lines[2].y, 57 + 23);

  // The block is reused on purpose: a layout replaces the lines of the one before.
  Text_LayoutBlock("ab\r\nabcd\n", block, 10, 10, 2 | 2 << 8, false, 0, 0, 0, &widest, &height);
  ASSERT_EQ(block.lines.size(), 2u);
  EXPECT_FLOAT_EQ(block.lines[0].x, 20);  // right aligned to the widest line
  EXPECT_FLOAT_EQ(block.lines[1].y, 20);  // no wrapping: the frame height is not used
  EXPECT_FLOAT_EQ(height, 40);
}

TEST_F(TextLayout, TheTableKeepsSlotsAndNames) {
  auto* sprite = new CSprite;
  sprite->m_frameCount = 3, sprite->m_width = 12, sprite->m_height = 16;
  sprite->m_bboxLeft = 2, sprite->m_bboxRight = 7;
  const int32_t s = Sprite_Add(sprite);
  // The shift of 7 checked below is the bounding box width, 7 - 2 + 1, plus the separation of 1.
  // The offset of -2 cancels the empty columns left of the box.
  const int32_t added = Font_AddSprite(s, 'A', true, 1);
  ASSERT_EQ(added, 2);
  EXPECT_STREQ(Font_GetName(2), "__newfont2");
  const CFontKF* f = Font_Find(2);
  ASSERT_EQ(f->GlyphCount(), 4);  // A, B, C and a space
  EXPECT_EQ(f->GetGlyph('B')->w, 1);  // the frame index
  EXPECT_EQ(f->GetGlyph('A')->shift, 7);
  EXPECT_EQ(f->GetGlyph('A')->offset, -2);
  EXPECT_EQ(f->GetGlyph(' ')->shift, 7);
  EXPECT_EQ(f->GetFirst(), 32u);
  // This is 32 plus the four glyphs, not the code of 'C'.
  EXPECT_EQ(f->GetLast(), 36);
  EXPECT_EQ(f->m_lineHeight, 16);

  // The space is in the text, so none is added to the three glyphs. Without proportional spacing
  // the shift is the sprite's full width, 12.
  const int32_t ext = Font_AddSpriteExt(s, "a b", false, 0);
  EXPECT_EQ(Font_Find(ext)->GlyphCount(), 3);
  EXPECT_EQ(Font_Find(ext)->GetGlyph('b')->shift, 12);
  EXPECT_EQ(Font_AddSprite(99, 'A', false, 0), -1);
  // The failed add took no slot: two from the fixture and two sprite fonts.
  EXPECT_EQ(Font_Count(), 4);

  EXPECT_TRUE(Font_Delete(2));
  EXPECT_FALSE(Font_Delete(2));
  EXPECT_EQ(Font_FindByName("__newfont2"), -1);
  EXPECT_EQ(Font_AddSpriteExt(s, "xy", false, 0), 4);  // the deleted slot stays empty
  // An empty slot cannot be replaced, while replacing a live one keeps its name.
  EXPECT_FALSE(Font_ReplaceSprite(2, s, 'A', false, 0));
  EXPECT_TRUE(Font_ReplaceSprite(0, s, 'A', false, 0));
  EXPECT_STREQ(Font_GetName(0), "fnt_ten");
  EXPECT_TRUE(Font_Find(0)->IsSpriteFont());
}

}  // namespace
}  // namespace textlayout_test
