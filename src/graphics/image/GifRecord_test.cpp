// GIF recording from surfaces of headless OpenGL, decoded again with giflib frame by frame:
// the fixed palette with offsets and background, learnt palettes, delays and the looping
// block, small frames, index reuse and refused surfaces.
#include "graphics/image/GifRecord.h"
#include "graphics/shader/ShaderTestSupport.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/surface/Surface.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>

namespace {

using shader_test::Call;

// First value returned by a script function. -999 stands for no value at all, so a missing result
// cannot pass for the 0 or -1 that the GIF functions return.
double Num(const char* name, std::vector<shader_test::Arg> args) {
  const std::vector<double> r = Call(name, std::move(args));
  return r.empty() ? -999.0 : r[0];
}

// Owns a decoded GIF and closes it when it goes out of scope. Hand it on by pointer: a copy would
// close the same handle twice.
struct Decoded {
  GifFileType* gif = nullptr;
  ~Decoded() {
    int e = 0;
    if (gif) DGifCloseFile(gif, &e);
  }
  // Colour word (red low) of frame f's pixel (x, y) through its own colour map.
  uint32_t At(int f, int x, int y) const {
    const SavedImage& s = gif->SavedImages[f];
    // A frame's own colour map takes precedence over the global one, as in a GIF viewer.
    const ColorMapObject* map = s.ImageDesc.ColorMap ? s.ImageDesc.ColorMap : gif->SColorMap;
    const GifColorType c = map->Colors[s.RasterBits[y * s.ImageDesc.Width + x]];
    return c.Red | (c.Green << 8) | (c.Blue << 16);
  }
  // The raw palette index, for checks that two entries of similar colour would blur.
  int Index(int f, int x, int y) const {
    const SavedImage& s = gif->SavedImages[f];
    return s.RasterBits[y * s.ImageDesc.Width + x];
  }
};

// Read position in bytes that belong to a buffer, which must outlive the decoding.
struct Reader {
  const uint8_t* data;
  int size, at;
};

int ReadGif(GifFileType* gif, GifByteType* out, int n) {
  auto* r = static_cast<Reader*>(gif->UserData);
  // Cut to what is left, so a truncated GIF gives giflib a short read and a decoding error instead
  // of a read past the buffer.
  n = std::min(n, r->size - r->at);
  std::memcpy(out, r->data + r->at, static_cast<size_t>(n));
  r->at += n;
  return n;
}

class GifRecordTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    shader_test::RegisterOnce();
    // A static local runs its initialiser once per process, so the functions are registered once
    // however many tests use the fixture.
    static const bool registered = [] {
      Builtins_Register_Gif();
      return true;
    }();
    (void)registered;
  }
  void TearDown() override {
    // GIFs go first: closing one still writes into its buffer and then frees it, which needs the
    // buffer table intact.
    Gif_CloseAll();
    Buffer_FreeAll();
    Surface_FreeAllTextures();
    BatchTest::TearDown();
  }
  // A surface of w x h whose pixel (x, y) is colour(x, y).
  template <typename F>
  int32_t Surface(int w, int h, F colour, int format = 6) {
    const int32_t s = Surface_Create(w, h, -1, format);
    EXPECT_GE(s, 0);
    // Other formats stay unpainted. Gif_AddSurface refuses them by format before it reads a pixel.
    if (format != 6) return s;
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = colour(x, y) | 0xFF000000u;
    Texture_WritePixels(px.data(), Surface_GetDeviceTexture(s), 0, 0, w, h);
    return s;
  }
  // Finishes the GIF into a buffer and decodes it whole.
  void Decode(int gif, Decoded* out) {
    // Saving finishes the GIF, so its index is free afterwards and a GIF can be decoded only once.
    const int b = static_cast<int>(Num("gif_save_buffer", {gif}));
    ASSERT_GE(b, 0);
    IBuffer* buf = Buffer_Get(b);
    ASSERT_NE(buf, nullptr);
    ASSERT_GE(buf->m_usedSize, 6);
    EXPECT_EQ(std::memcmp(buf->Data(), "GIF89a", 6), 0);
    // A member, since giflib keeps its address beyond this call. The next Decode may overwrite it
    // because DGifSlurp has read the whole GIF by then.
    reader_ = {buf->Data(), buf->m_usedSize, 0};
    int error = 0;
    out->gif = DGifOpen(&reader_, ReadGif, &error);
    ASSERT_NE(out->gif, nullptr) << error;
    ASSERT_EQ(DGifSlurp(out->gif), GIF_OK) << out->gif->Error;
  }
  Reader reader_ = {};
};

TEST_F(GifRecordTest, FixedPaletteFramesWithOffsetsBackgroundAndDelays) {
  Start();
  EXPECT_EQ(Num("gif_open", {32}), -1);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "gif_open: must specify dimensions for gif");
  const int gif = static_cast<int>(Num("gif_open", {32, 16, double(0x0000FF)}));  // red background
  ASSERT_EQ(gif, 0);
  const int32_t s = Surface(32, 16, [](int x, int) { return x < 16 ? 0x00FF00u : 0xFF0000u; });  // green | blue
  EXPECT_EQ(Num("gif_add_surface", {gif, s, 5, 0, 0, 0}), 0);
  // Offset -10 shifts the picture right by 10: frame column 10 shows surface column 0, and column
  // 26 shows column 16, the first blue one. Columns 0 to 9 keep the background.
  EXPECT_EQ(Num("gif_add_surface", {gif, s, 7, -10, 0, 0}), 0);
  Decoded d;
  Decode(gif, &d);
  ASSERT_EQ(d.gif->ImageCount, 2);
  EXPECT_EQ(d.gif->SWidth, 32);
  // Red 255 falls in step 7 of 8, and 7 * 32 = 224; gif_open turned the colour into that index.
  EXPECT_EQ(d.gif->SBackGroundColor, 224);
  EXPECT_EQ(d.Index(0, 0, 0), Gif_FixedIndex(0, 255, 0));
  EXPECT_EQ(d.Index(0, 20, 5), Gif_FixedIndex(0, 0, 255));
  EXPECT_EQ(d.At(0, 20, 5), 0xDF0F0Fu);  // blue 3.5 * 255 / 4, red and green 0.5 * 255 / 8
  for (int x = 0; x < 10; ++x) EXPECT_EQ(d.Index(1, x, 3), 224) << x;
  EXPECT_EQ(d.Index(1, 10, 3), Gif_FixedIndex(0, 255, 0));
  EXPECT_EQ(d.Index(1, 26, 3), Gif_FixedIndex(0, 0, 255));
  const int delays[2] = {5, 7};
  for (int f = 0; f < 2; ++f) {
    const SavedImage& img = d.gif->SavedImages[f];
    ASSERT_EQ(img.ExtensionBlockCount, 3) << f;  // the application block, its sub-block, the control
    EXPECT_EQ(img.ExtensionBlocks[0].Function, APPLICATION_EXT_FUNC_CODE);
    EXPECT_EQ(std::memcmp(img.ExtensionBlocks[0].Bytes, "NETSCAPE2.0", 11), 0);
    EXPECT_EQ(img.ExtensionBlocks[1].ByteCount, 3);
    EXPECT_EQ(img.ExtensionBlocks[1].Bytes[0], 1);
    GraphicsControlBlock gcb;
    ASSERT_EQ(DGifSavedExtensionToGCB(d.gif, f, &gcb), GIF_OK);
    EXPECT_EQ(gcb.DelayTime, delays[f]);
    EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
  }
  // The finished index is free again.
  EXPECT_EQ(Num("gif_open", {8, 8}), 0);
  EXPECT_EQ(Num("gif_add_surface", {0, s, 1, 0, 0, 0}), 0);  // left open: closed unsaved at the end
  // One GIF at a time has left the table with a single slot, so 5 and 3 lie past its end; 999 is
  // no surface.
  EXPECT_EQ(Num("gif_save_buffer", {5}), -1);
  EXPECT_EQ(Num("gif_add_surface", {3, s, 1}), -1);
  EXPECT_EQ(Num("gif_add_surface", {0, 999, 1}), -1);
}

TEST_F(GifRecordTest, LearntPalettesFollowTheFrame) {
  Start();
  const int gif = static_cast<int>(Num("gif_open", {64, 48}));
  const uint32_t colours[4] = {0x2040C0u, 0xC08020u, 0x10F010u, 0x808080u};
  // Four quadrants of 32 x 24, numbered left to right, then top to bottom.
  const int32_t s = Surface(64, 48, [&](int x, int y) { return colours[(x / 32) + 2 * (y / 24)]; });
  const int32_t small = Surface(8, 8, [](int, int) { return 0x0000FFu; });
  // With the last three arguments left out the frame gets a learnt palette; the size error checked
  // below comes from that path alone.
  EXPECT_EQ(Num("gif_add_surface", {gif, s, 2}), 0);
  EXPECT_TRUE(errors().empty());
  // 3072 pixels and one of 40 x 40 (an interval of 0 before clamping): both learn.
  const int gif2 = static_cast<int>(Num("gif_open", {40, 40}));
  EXPECT_EQ(Num("gif_add_surface", {gif2, s, 2, 0, 0, 1}), 0);
  const int gif3 = static_cast<int>(Num("gif_open", {8, 8}));
  // 64 pixels are below the limit of 503. The error is collected here without stopping the call,
  // so the result is still 0 and the frame is found in the decoded GIF at the end.
  EXPECT_EQ(Num("gif_add_surface", {gif3, small, 2}), 0);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "Gif too small");
  Decoded d;
  Decode(gif, &d);
  ASSERT_EQ(d.gif->ImageCount, 1);
  ASSERT_NE(d.gif->SavedImages[0].ImageDesc.ColorMap, nullptr);
  // Learnt colours are approximate, so a channel may be off by up to 12. The fixed palette would
  // not pass: it turns the red 0xC0 = 192 of the first quadrant into 207.
  auto near = [](uint32_t a, uint32_t b) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(int((a >> (8 * i)) & 0xFF) - int((b >> (8 * i)) & 0xFF)) > 12) return false;
    return true;
  };
  for (int y = 0; y < 48; y += 7)
    for (int x = 0; x < 64; x += 5) {
      const uint32_t want = colours[(x / 32) + 2 * (y / 24)];
      EXPECT_TRUE(near(d.At(0, x, y), want)) << x << "," << y << " " << std::hex << d.At(0, x, y);
    }
  Decoded d2, d3;
  Decode(gif2, &d2);
  EXPECT_TRUE(near(d2.At(0, 5, 5), colours[0]));
  Decode(gif3, &d3);
  ASSERT_EQ(d3.gif->ImageCount, 1);
}

TEST_F(GifRecordTest, OtherSurfaceFormatsAreRefused) {
  Start();
  if (!Graphics_CheckFormatSupport(10)) GTEST_SKIP() << "no R32F surfaces";
  const int gif = static_cast<int>(Num("gif_open", {8, 8}));
  const int32_t good = Surface(8, 8, [](int, int) { return 0xFFu; });
  const int32_t s = Surface(8, 8, [](int, int) { return 0u; }, 10);
  // A good frame goes in first, so the final count of 1 shows both that it survived the refusal
  // and that the refused surface added nothing.
  EXPECT_EQ(Num("gif_add_surface", {gif, good, 1, 0, 0, 0}), 0);
  EXPECT_EQ(Num("gif_add_surface", {gif, s, 1}), -1);
  Decoded d;
  Decode(gif, &d);
  EXPECT_EQ(d.gif->ImageCount, 1);
}

}  // namespace
