// Run-time fonts read from a font file in the bundle: the glyph table, kerning, and glyphs
// rasterised into the cache texture while drawing on the headless OpenGL device.
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/BatchTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drawing/fonts/Font.h"
#include "drawing/fonts/FontTestSupport.h"
#include "drawing/fonts/GlyphCache.h"
#include "drawing/fonts/TextLayout.h"
#include "library/file/LoadSave.h"
#include "script/Console.h"

namespace fontfreetype_test {
namespace fs = std::filesystem;

namespace {

using fonttest::kDejaVu;

std::string& ConsoleText() {
  static std::string s;
  return s;
}

class FreeTypeFont : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    if (!bundle_.Make("ftfont")) GTEST_SKIP() << "no test font";
    dir_ = bundle_.Dir();
    Font_SetSystemFontFolder((dir_ / "system/").string().c_str());
    ConsoleText().clear();
    Console_SetLogHook([](const char* t) { ConsoleText() += t; });
  }
  void TearDown() override {
    Console_SetLogHook(nullptr);
    Text_FreeAll();
    Font_FreeAll();
    Texture_FreeEverything();
    Font_SetTexturePageSize(1024);
    Font_SetFrameSource(nullptr);
    bundle_.Remove();
    BatchTest::TearDown();
  }
  // Draws `text` at (2, 2) in a font from the bundle whose cache starts from `pageSize`.
  std::vector<uint8_t> DrawWith(int pageSize, const char* text, float size = 9) {
    Font_SetTexturePageSize(pageSize);
    const int f = Font_Add("DejaVuSans.ttf", size, false, false, 32, 127);
    EXPECT_GE(f, 0);
    Text_SetFont(f);
    Draw_SetColour(0xFFFFFFFFu);
    Text_Draw(2, 2, text, -1, -1);
    std::vector<uint8_t> px = Read();
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    return px;
  }
  static int Lit(const std::vector<uint8_t>& px) { return kW * kH - CountIn(px, 0, 0, kW - 1, kH - 1, 0xFF000000u); }

  fonttest::Bundle bundle_;
  fs::path dir_;
};

TEST_F(FreeTypeFont, MissingFileIsReportedAndGivesMinusOne) {
  EXPECT_EQ(Font_Add("NoSuchFont.ttf", 12, false, false, 32, 127), -1);
  EXPECT_NE(ConsoleText().find("FreeType :: unable to find font file NoSuchFont.ttf\n"), std::string::npos)
      << ConsoleText();
  // Not a font at all: the face cannot be opened.
  std::FILE* f = std::fopen((dir_ / "junk.ttf").string().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not a font", f);
  std::fclose(f);
  EXPECT_EQ(Font_Add("junk.ttf", 12, false, false, 32, 127), -1);
  EXPECT_NE(ConsoleText().find("Unable to open font file junk.ttf"), std::string::npos) << ConsoleText();
}

// A font file that is a FIFO or a device is refused with one line naming it, never waited on;
// a link to a regular font file loads.
TEST_F(FreeTypeFont, AFontFileThatIsNotARegularFileIsRefusedWithOneLine) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo.ttf").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", dir_ / "device.ttf");
  fs::create_symlink(dir_ / "DejaVuSans.ttf", dir_ / "linked.ttf");
  const struct {
    const char* name;
    bool loads;
  } cases[] = {{"fifo.ttf", false}, {"device.ttf", false}, {"linked.ttf", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleText().clear();
    EXPECT_EQ(Font_Add(c.name, 12, false, false, 32, 127) >= 0, c.loads) << ConsoleText();
    const std::string refused = "Could not read file '" + (dir_ / c.name).string() + "': it is not a regular file\n";
    EXPECT_EQ(ConsoleText().find(refused) != std::string::npos, !c.loads) << ConsoleText();
  }
}

TEST_F(FreeTypeFont, SystemFolderFindsTheNameWithTtfAppended) {
  fs::create_directories(dir_ / "system");
  fs::copy_file(kDejaVu, dir_ / "system" / "Sys.ttf");
  EXPECT_TRUE(Font_SystemFontExists("Sys"));
  EXPECT_GE(Font_Add("Sys", 10, false, false, 32, 127), 0);
  EXPECT_FALSE(Font_SystemFontExists(std::string(3000, 'a').c_str()));
}

TEST_F(FreeTypeFont, SystemFoldersAreSearchedWithTheirSubFolders) {
  fs::create_directories(dir_ / "system" / "truetype" / "family");
  fs::copy_file(kDejaVu, dir_ / "system" / "truetype" / "family" / "Nested.ttf");
  for (const char* name : {"Nested.ttf", "Nested", "nested.TTF"}) EXPECT_TRUE(Font_SystemFontExists(name)) << name;
  EXPECT_FALSE(Font_SystemFontExists("family/Nested.ttf"));  // a path is looked up as it is only
  EXPECT_TRUE(Font_SystemFontExists("truetype/family/Nested.ttf"));
  EXPECT_FALSE(Font_SystemFontExists("Nest"));
  EXPECT_GE(Font_Add("Nested", 10, false, false, 32, 127), 0);
  // The system's own folders: Debian keeps each family in a folder of its own.
  Font_SetSystemFontFolder(nullptr);
  if (fs::path(kDejaVu).string().rfind("/usr/share/fonts/", 0) == 0) {
    EXPECT_TRUE(Font_SystemFontExists(fs::path(kDejaVu).stem().string().c_str()));
  }
  Font_SetSystemFontFolder((dir_ / "system/").string().c_str());
}

TEST_F(FreeTypeFont, GlyphTableRangeAndKerning) {
  const int f = Font_Add("DejaVuSans.ttf", 24, true, false, -5, 1000);
  ASSERT_GE(f, 0);
  CFontKF* font = Font_Find(f);
  EXPECT_TRUE(font->IsFreeType());
  EXPECT_EQ(font->GetFirst(), 0u);
  EXPECT_EQ(font->GetLast(), 255);
  EXPECT_TRUE(font->GetBold());
  EXPECT_EQ(font->m_name, "DejaVuSans.ttf");
  EXPECT_GT(font->GetLineHeight(), 24);
  EXPECT_GT(font->GlyphCount(), 1000);  // every code below 0x10000 of the map
  // Glyphs are measured without being rasterised.
  const FontGlyph* a = font->GlyphAt(0);
  EXPECT_EQ(a->character, 32);
  const FontGlyph* v = nullptr;
  for (int i = 0; i < font->GlyphCount(); ++i)
    if (font->GlyphAt(i)->character == 'V') v = font->GlyphAt(i);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->x, -1);
  EXPECT_GT(v->w, 0);
  const FontKerningPair* av = CFontKF::FindKerning('A', v);
  ASSERT_NE(av, nullptr);
  EXPECT_LT(av->amount, 0);  // V after A moves closer
  for (int i = 0; i < font->GlyphCount(); ++i) {
    const FontGlyph* g = font->GlyphAt(i);
    for (int k = 0; k < g->kerningCount; ++k) EXPECT_LE(g->Pairs()[k].before, 255);
    if (g->character > 255) {
      EXPECT_EQ(g->kerningCount, 0);
    }
  }
}

TEST_F(FreeTypeFont, DrawnGlyphsComeFromTheCacheAndKerningMovesThem) {
  Start();
  const std::vector<uint8_t> av = DrawWith(1024, "AV", 20);
  const std::vector<uint8_t> a = DrawWith(1024, "A", 20);
  EXPECT_GT(Lit(av), Lit(a));
  CFontKF* font = Font_Find(Text_GetFont());
  const FontGlyph* gA = font->GetGlyph('A');
  EXPECT_NE(gA->x, -1);  // cached now
  const FontGlyph* gV = font->GetGlyph('V');
  const int amount = CFontKF::FindKerning('A', gV)->amount;
  // Where V starts: the right-most lit column of "AV" is that far left of where it would be
  // without kerning.
  auto rightmost = [](const std::vector<uint8_t>& px) {
    int r = -1;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if ((At(px, x, y) & 0xFF) > 128) r = std::max(r, x);
    return r;
  };
  const int expectRight = 2 + gA->shift + amount + gV->offset + gV->w - 1;
  EXPECT_NEAR(rightmost(av), expectRight, 1);
}

TEST_F(FreeTypeFont, MoreGlyphsInOneFrameThanCellsStillDrawsThemAll) {
  Start();
  const char* text = "ABCDEFGH";
  const std::vector<uint8_t> reference = DrawWith(1024, text);
  const std::vector<uint8_t> small = DrawWith(32, text);
  const FontGlyphCache* cache = Font_Find(Text_GetFont())->GetCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_LT(cache->CellCount(), 8);
  EXPECT_GT(Lit(reference), 40);
  int differ = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) differ += At(reference, x, y) != At(small, x, y);
  EXPECT_EQ(differ, 0);
}

TEST_F(FreeTypeFont, SdfSwitchRerendersWithTheSpread) {
  Start();
  const int f = Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127);
  CFontKF* font = Font_Find(f);
  const FontGlyph* g = font->GetGlyph('O');
  const int plainW = g->w;
  EXPECT_NE(g->x, -1);
  font->SetSDFEnabled(true);
  EXPECT_EQ(g->x, -1);  // reset: rendered again on next use
  font->GetGlyph('O');
  EXPECT_EQ(g->w, plainW + 2 * font->GetSDFSpread());
  font->SetSDFSpread(font->GetSDFSpread());  // same value: nothing happens
  EXPECT_NE(g->x, -1);
  font->SetSDFEnabled(false);
  font->GetGlyph('O');
  EXPECT_EQ(g->w, plainW);
  font->SetSDFSpread(4);  // SDF off: only recorded
  EXPECT_NE(g->x, -1);
  EXPECT_EQ(font->GetSDFSpread(), 4);
}

}  // namespace

namespace {

TEST_F(FreeTypeFont, WiderGlyphGrowsTheCellsAndHugeGlyphsStayOnTheTexture) {
  Start();
  CFontKF* font = Font_Find(Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127));
  ASSERT_NE(font, nullptr);
  const FontGlyph* dot = font->GetGlyph('.');
  EXPECT_NE(dot->x, -1);
  const int narrow = font->GetCache()->CellWidth();
  font->GetGlyph('W');
  EXPECT_GT(font->GetCache()->CellWidth(), narrow);
  EXPECT_EQ(dot->x, -1);  // dropped with the old cells, rendered again on next use
  font->GetGlyph('.');
  EXPECT_NE(dot->x, -1);

  // Glyphs larger than the whole cache texture: one cell, written only where it lies on it.
  Font_SetTexturePageSize(64);
  CFontKF* huge = Font_Find(Font_Add("DejaVuSans.ttf", 400, false, false, 32, 127));
  ASSERT_NE(huge, nullptr);
  EXPECT_NE(huge->GetGlyph('W')->x, -1);
  EXPECT_EQ(huge->GetCache()->CellCount(), 1);
  Text_SetFont(Font_Count() - 1);
  Text_Draw(0, 0, "WM", -1, -1);
  Read();
}

}  // namespace
}  // namespace fontfreetype_test
