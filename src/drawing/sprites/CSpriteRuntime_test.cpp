// Sprites added from image files: strips split into frames, missing files giving their slot
// back, frames saved back to PNG files; and the checked tile-mode writes of nine-slice settings.
#include "drawing/nineslice/CNineSliceData.h"
#include "drawing/sprites/CSprite.h"
#include "drawing/sprites/SpriteRuntimeTestSupport.h"
#include "graphics/BuiltinCallTestSupport.h"
#include "graphics/Graphics.h"
#include "graphics/display/Display.h"
#include "graphics/image/Bitmap.h"
#include "graphics/image/Bitmap32.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "library/file/LoadSave.h"
#include "runtime/values/RefArray.h"
#include "runtime/RuntimeHooks.h"
#include "script/RuntimeError.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Pixel (x, y) of the test strips: red = x, green = y, opaque.
uint32_t StripPixel(int x, int y) { return 0xFF000000u | uint32_t(y) << 8 | uint32_t(x); }

// Gives each test its own sandbox. Strips are written to its save folder, which the loader
// searches first, so tests can pass bare file names to Sprite_Add.
class RuntimeSprites : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterSpriteRuntimeOnce();
    // A fatal failure here keeps the test body from running without its folders.
    ASSERT_TRUE(sandbox_.Open("rtsprites"));
    root_ = sandbox_.Root();
  }
  void TearDown() override { sandbox_.Close(); }
  std::string WriteStrip(const char* name, int w, int h) {
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[size_t(y) * size_t(w) + size_t(x)] = StripPixel(x, y);
    const std::string path = (root_ / "save" / name).string();
    // Reading the 32-bit pixels as bytes gives red, green, blue, alpha on a little-endian machine.
    // Since red is x and green is y, a pixel tells where in the strip it came from, for
    // coordinates up to 255.
    write_png_file(path.c_str(), reinterpret_cast<const uint8_t*>(px.data()), w, h);
    EXPECT_TRUE(std::filesystem::exists(path));
    return path;
  }
  SpriteFileSandbox sandbox_;
  std::filesystem::path root_;
};

TEST_F(RuntimeSprites, StripsSplitIntoFramesByCount) {
  WriteStrip("strip.png", 96, 32);
  struct Case {
    int frames, count, width;
  } cases[] = {{3, 3, 32}, {0, 1, 96}, {5, 5, 19}};
  // 96 columns split into 3 frames of 32; a count of 0 means one frame of 96; 5 frames are 19 wide
  // and leave one column over.
  for (const Case& c : cases) {
    const int32_t index = Sprite_Add("strip.png", c.frames, SPRITE_COLLIDE_BBOX, false, true, 4, 5);
    const CSprite* s = Sprite_Get(index);
    ASSERT_NE(s, nullptr) << c.frames;
    EXPECT_EQ(s->m_frameCount, c.count);
    EXPECT_EQ(s->m_width, c.width);
    EXPECT_EQ(s->m_height, 32);
    EXPECT_EQ(s->m_xOrigin, 4);
    EXPECT_EQ(s->m_yOrigin, 5);
    // The last frame starts at its column of the strip; pixels as decoded, smooth or not.
    const CBitmap32* last = s->m_bitmaps.back().get();
    ASSERT_NE(last, nullptr);
    const uint32_t* bits = last->GetBits(nullptr);
    // With 5 frames the last one starts at column 4 x 19 = 76 and ends at column 94. The second
    // check reads its bottom right pixel, in row 31.
    EXPECT_EQ(bits[0], StripPixel((c.count - 1) * c.width, 0));
    EXPECT_EQ(bits[size_t(last->GetWidth()) * 31 + size_t(c.width - 1)], StripPixel(c.count * c.width - 1, 31));
  }
}

TEST_F(RuntimeSprites, MissingOrUndecodableFilesGiveTheirSlotBack) {
  WriteStrip("ok.png", 8, 8);
  // This file exists, so it passes the search and fails only in decoding, after the table has
  // grown. The missing file fails before that, so the two cases cover both ways out.
  std::FILE* f = std::fopen((root_ / "save" / "junk.png").c_str(), "wb");
  std::fputs("not an image", f);
  std::fclose(f);
  const int32_t before = Sprite_Count();
  EXPECT_EQ(Sprite_Add("missing.png", 1, 0, false, false, 0, 0), -1);
  EXPECT_EQ(Sprite_Add("junk.png", 1, 0, false, false, 0, 0), -1);
  EXPECT_EQ(Sprite_Count(), before);
  // The new index equals the old count, which shows that the failed loads used up no slots.
  EXPECT_EQ(Sprite_Add("ok.png", 1, 0, false, false, 0, 0), before);
}

// A ".json" file that is no skeleton is tried as an image.
TEST_F(RuntimeSprites, AJsonNamedImageThatIsNoSkeletonLoadsAsAnImage) {
  // The content is a PNG, so the skeleton reader turns it down and the image path splits 24
  // columns into two frames of 12.
  WriteStrip("picture.json", 24, 8);
  const int32_t index = Sprite_Add("picture.json", 2, 0, false, false, 0, 0);
  const CSprite* s = Sprite_Get(index);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_kind, SPRITE_BITMAP);
  EXPECT_EQ(s->m_frameCount, 2);
  EXPECT_EQ(s->m_width, 12);
  EXPECT_EQ(s->m_height, 8);
}

TEST_F(RuntimeSprites, ReplaceReloadsInPlaceAndKeepsTheName) {
  WriteStrip("strip.png", 64, 16);
  const int32_t index = Sprite_Add("strip.png", 1, 0, false, false, 0, 0);
  ASSERT_GE(index, 0);
  const std::string name = Sprite_GetName(index);
  // A loaded sprite is named but not found by that name until a replace enters it.
  EXPECT_EQ(name, "__newsprite" + std::to_string(index));
  EXPECT_EQ(Sprite_FindByName(name.c_str()), -1);
  // The arguments after the file are 4 frames, no background removal, no smoothing and the origin
  // (2, 3). The 64-pixel strip becomes frames 16 wide.
  EXPECT_EQ(builtin_test::Call("sprite_replace", {index, "strip.png", 4, 0, 0, 2, 3}), std::vector<double>{1});
  EXPECT_EQ(Sprite_FindByName(name.c_str()), index);
  const CSprite* s = Sprite_Get(index);
  EXPECT_EQ(s->m_frameCount, 4);
  EXPECT_EQ(s->m_width, 16);
  EXPECT_EQ(s->m_xOrigin, 2);
  // The script call takes no collision kind; the replaced sprite ends up precise.
  EXPECT_EQ(s->m_collisionKind, SPRITE_COLLIDE_PRECISE);
  EXPECT_EQ(Sprite_GetName(index), name);
  // A missing file gives 0 and keeps the four frames, while an index past the end of the table
  // gives -1.
  EXPECT_EQ(builtin_test::Call("sprite_replace", {index, "missing.png", 1, 0, 0, 0, 0}), std::vector<double>{0});
  EXPECT_EQ(Sprite_Get(index)->m_frameCount, 4);
  EXPECT_EQ(builtin_test::Call("sprite_replace", {Sprite_Count(), "strip.png", 1, 0, 0, 0, 0}),
            std::vector<double>{-1});
}

TEST_F(RuntimeSprites, SaveAndSaveStripWriteTheFrames) {
  WriteStrip("strip.png", 64, 16);
  const int32_t index = Sprite_Add("strip.png", 4, 0, false, false, 0, 0);
  ASSERT_GE(index, 0);
  const std::string frame = (root_ / "save" / "frame.png").string(), strip = (root_ / "save" / "out.png").string();
  // Saving uses full paths into the save folder, and the files are then loaded back by bare name.
  builtin_test::Call("sprite_save", {index, 2, frame.c_str()});
  builtin_test::Call("sprite_save_strip", {index, strip.c_str()});
  const int32_t one = Sprite_Add("frame.png", 1, 0, false, false, 0, 0);
  const int32_t all = Sprite_Add("out.png", 1, 0, false, false, 0, 0);
  ASSERT_GE(one, 0);
  ASSERT_GE(all, 0);
  EXPECT_EQ(Sprite_Get(one)->m_width, 16);
  // Frame 2 of the 16-pixel frames begins at strip column 32.
  EXPECT_EQ(Sprite_Get(one)->m_bitmaps[0]->GetBits(nullptr)[0], StripPixel(32, 0));
  EXPECT_EQ(Sprite_Get(all)->m_width, 64);
  // The index adds up to 64 x 15 + 63, the last pixel of the last row, so the strip holds its
  // frames in order up to the end.
  EXPECT_EQ(Sprite_Get(all)->m_bitmaps[0]->GetBits(nullptr)[16 * 3 + 64 * 15 + 15], StripPixel(63, 15));

  // A sprite without bitmaps (as read from the game data) writes nothing.
  auto* bare = new CSprite();
  // It claims one frame but has an empty bitmap list. Both save calls use the same file name, so a
  // single check covers them.
  bare->m_frameCount = 1;
  const int32_t bareIndex = Sprite_Add(bare);
  const std::string none = (root_ / "save" / "none.png").string();
  builtin_test::Call("sprite_save", {bareIndex, 0, none.c_str()});
  builtin_test::Call("sprite_save_strip", {bareIndex, none.c_str()});
  EXPECT_FALSE(std::filesystem::exists(none));
}

}  // namespace

namespace {

// The sinks are lambdas without captures, so what they collect has to be reachable from outside
// the test body.
std::string& SettingsConsole() {
  static std::string s;
  return s;
}
std::vector<std::string>& SettingsErrors() {
  static std::vector<std::string> e;
  return e;
}

// An array value over `modes` held in the test itself (no collector object behind it).
struct ModesValue {
  // The spare element keeps the storage from being empty when there are no modes; m_length leaves
  // it out. The value points into this same object, so a copy would still refer to the original's
  // array.
  explicit ModesValue(const std::vector<double>& modes) : elements(modes.size() + 1) {
    for (size_t i = 0; i < modes.size(); ++i) RValue_SetReal(&elements[i], modes[i]);
    array.m_pElements = elements.data();
    array.m_length = int32_t(modes.size());
    RValue_SetUndefined(&v);
    v.m_pArray = &array;
    v.m_flags = 0;
    v.m_kind = VALUE_ARRAY;
  }
  std::vector<RValue> elements;
  RefArray array{};
  RValue v;
};

TEST(NineSliceSettings, TileModeArraysAreCheckedAndCleaned) {
  SettingsConsole().clear();
  SettingsErrors().clear();
  Runtime_SetDiagnosticOutput([](const char* t) { SettingsConsole() += t; });
  RuntimeError_SetSink([](const char* t) { SettingsErrors().emplace_back(t); });
  CNineSliceData& ns = *new CNineSliceData();  // the collector's
  // Cleared first so that the later check proves SetTileModes set it.
  ns.changed = false;
  // 0, 1 and 2 are kept, while 7 and -1 become 0 with one console line each, in array order.
  const ModesValue mixed({0, 1, 2, 7, -1});
  ns.SetTileModes(&mixed.v);
  EXPECT_EQ(std::vector<int32_t>(ns.tileModes, ns.tileModes + 5), (std::vector<int32_t>{0, 1, 2, 0, 0}));
  EXPECT_TRUE(ns.changed);
  EXPECT_EQ(SettingsConsole(),
            "Invalid mode (7) passed to tilemode property in nineslice, defaulting to stretch mode\n"
            "Invalid mode (-1) passed to tilemode property in nineslice, defaulting to stretch mode\n");
  // Two elements where five are needed raise one error and write nothing: the first mode stays 0
  // and does not become 3.
  const ModesValue tooShort({3, 3});
  ns.SetTileModes(&tooShort.v);
  ASSERT_EQ(SettingsErrors().size(), 1u);
  EXPECT_EQ(SettingsErrors()[0], "Array passed to tilemode property is too small - should have 5 elements");
  EXPECT_EQ(ns.tileModes[0], 0);
  // A value that is not an array changes nothing; a 3 in the first mode would show that it had
  // been written.
  RValue plain;
  RValue_SetReal(&plain, 3);
  ns.SetTileModes(&plain);
  EXPECT_EQ(ns.tileModes[0], 0);
  // The sinks are process-wide, so they are removed before other tests run.
  Runtime_SetDiagnosticOutput(nullptr);
  RuntimeError_SetSink(nullptr);
}

}  // namespace
