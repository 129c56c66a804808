/*
 * Builds small images in memory, decodes them and compares the pixels with values worked out here
 * or with the samples given to the encoder; it also covers size queries, broken input and
 * asynchronous jobs. The fixture installs the recording host and a texture scale of 1 before a
 * test and cleans up after it, because the host, the scale and the PNG reader outlive a single
 * test. DecodeBlob is the usual way in, while tests of null results, failure sizes or reader
 * ownership call the decoders directly. Tests that look at console lines or errors rely on the
 * records being empty at the start.
 */
#include "graphics/image/ImageDecode.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "graphics/image/ImageDecodeTestSupport.h"
#include "runtime/memory/MemoryManager.h"

namespace {

// Packs samples of `depth` bits (MSB first, 16-bit big-endian) into PNG rows.
struct RowPacker {
  Bytes bytes;
  // Bits already used in the last byte, counted from its top; 0 means the next low-depth sample
  // opens a new byte. Samples of 8 and 16 bits leave it alone.
  int bitPos = 0;
  void Put(unsigned v, int depth) {
    if (depth == 16) {
      bytes.push_back(uint8_t(v >> 8));
      bytes.push_back(uint8_t(v));
    } else if (depth == 8) {
      bytes.push_back(uint8_t(v));
    } else {
      if (bitPos == 0) bytes.push_back(0);
      // The value must fit in `depth` bits, or it would spill into its neighbours. At depth 2 the
      // samples 1, 2, 3 are shifted by 6, 4 and 2 and give 0x40 | 0x20 | 0x0C = 0x6C.
      bytes.back() = uint8_t(bytes.back() | v << (8 - depth - bitPos));
      bitPos = (bitPos + depth) % 8;
    }
  }
  // PNG rows start on a byte boundary, so the unused low bits of the last byte stay zero and the
  // next sample opens a new byte.
  void EndRow() { bitPos = 0; }
};

int Channels(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // palette index
  }
}

using Sample = std::function<unsigned(int x, int y, int channel)>;

// Eight RGB entries. Images of depth 1 and 2 use just the first two or four of them.
const Bytes kPalette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30,
                        200, 100, 50, 1, 2, 3, 250, 240, 230, 7, 77, 177};

struct PNGCase {
  const char* name;
  int colourType;
  int depth;
  // May be shorter than the palette; entries past its end are opaque.
  Bytes paletteAlpha;
  // A key of 0 is a real key, so the default that stands for none has to be negative.
  int keyGrey = -1;
  bool rgbKey = false;
  bool interlaced = false;
};

// What an 8-bit RGBA decode of sample values must give, by the decoder's rules: grey
// widened, missing alpha opaque, 16-bit channels cut to their high byte, low-depth grey
// scaled to 8 bits, palette transparency kept, colour keys ignored.
Bytes ExpectedPNG(const PNGCase& c, int w, int h, const Sample& s) {
  Bytes out;
  auto to8 = [&](unsigned v) -> uint8_t {
    if (c.depth == 16) return uint8_t(v >> 8);
    // Stretches the range so that the largest sample becomes 255: at depth 2 the value 2 gives 2 *
    // 255 / 3 = 170, and at depth 4 each step is 17.
    if (c.depth < 8) return uint8_t(v * 255 / ((1u << c.depth) - 1));
    return uint8_t(v);
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Alpha starts opaque, and the colour types without alpha never write to it.
      uint8_t px[4] = {0, 0, 0, 255};
      switch (c.colourType) {
        case PNG_COLOR_TYPE_GRAY: px[0] = px[1] = px[2] = to8(s(x, y, 0)); break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
          px[0] = px[1] = px[2] = to8(s(x, y, 0));
          px[3] = to8(s(x, y, 1));
          break;
        case PNG_COLOR_TYPE_RGB:
        case PNG_COLOR_TYPE_RGB_ALPHA:
          for (int ch = 0; ch < Channels(c.colourType); ++ch) px[ch] = to8(s(x, y, ch));
          break;
        default: {
          unsigned i = s(x, y, 0);
          std::memcpy(px, &kPalette[i * 3], 3);
          // With the list {0, 99}, index 1 gets alpha 99 and index 2 gets 255.
          px[3] = i < c.paletteAlpha.size() ? c.paletteAlpha[i] : 255;
        }
      }
      out.insert(out.end(), px, px + 4);
    }
  }
  return out;
}

Bytes BuildPNG(const PNGCase& c, int w, int h, const Sample& s) {
  PNGTestImage im;
  im.width = w;
  im.height = h;
  im.colourType = c.colourType;
  im.bitDepth = c.depth;
  im.interlaced = c.interlaced;
  RowPacker rows;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int ch = 0; ch < Channels(c.colourType); ++ch) rows.Put(s(x, y, ch), c.depth);
    }
    rows.EndRow();
  }
  im.rows = rows.bytes;
  if (c.colourType == PNG_COLOR_TYPE_PALETTE) {
    // Stores no more entries than the depth can address: 2 at depth 1, 4 at depth 2, otherwise all
    // 8. The sample function of the table test uses the same sizes for its modulo, so the two must
    // change together.
    im.palette.assign(kPalette.begin(), kPalette.begin() + 3 * (c.depth == 1 ? 2 : c.depth == 2 ? 4 : 8));
  }
  im.paletteAlpha = c.paletteAlpha;
  im.keyGrey = c.keyGrey;
  // The key is the colour of the first pixel, so at least one pixel is sure to match it.
  // ExpectedPNG still wants that pixel opaque.
  if (c.rgbKey) {
    im.keyR = int(s(0, 0, 0));
    im.keyG = int(s(0, 0, 1));
    im.keyB = int(s(0, 0, 2));
  }
  return EncodePNG(im);
}

// A failed ASSERT here leaves this helper but not the calling test. The size check has to come
// before the loop, which indexes both buffers by the length of `want`.
void ExpectPixels(const DecodedImage& got, int w, int h, const Bytes& want, int tolerance,
                  const std::string& what) {
  ASSERT_EQ(got.width, w) << what;
  ASSERT_EQ(got.height, h) << what;
  ASSERT_EQ(got.rgba.size(), want.size()) << what;
  int bad = 0;
  // Gives up after five bad bytes, so a wholly wrong image does not flood the log.
  for (size_t i = 0; i < want.size() && bad < 5; ++i) {
    if (std::abs(int(got.rgba[i]) - int(want[i])) > tolerance) {
      ADD_FAILURE() << what << ": pixel " << i / 4 << " channel " << i % 4 << " is "
                    << int(got.rgba[i]) << ", expected " << int(want[i]);
      ++bad;
    }
  }
}

// The member m_host is built before SetUp runs, so it saves the host that was there before Install
// replaces it, and it puts that host back after TearDown.
class ImageDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordingHost::Install();
    ImageDecode_SetGlobalTextureScale(1);
  }
  void TearDown() override {
    // A test may end with an image still in the shared reader, by design or after a failed ASSERT.
    // Left there, it would be returned for the next test's first PNG.
    PNG_FreeReader();
    ImageDecode_SetGlobalTextureScale(1);
  }
  ImageDecodeHostScope m_host;
};

TEST_F(ImageDecode, PNGTableOfColourTypesAndDepths) {
  // A width of 9 makes rows of 1, 2 and 4 bits end in a partly used byte, so row padding is tested
  // as well.
  const int w = 9, h = 5;
  const PNGCase cases[] = {
      {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, {}},
      {"rgb8", PNG_COLOR_TYPE_RGB, 8, {}},
      {"rgb8 colour key stays opaque", PNG_COLOR_TYPE_RGB, 8, {}, -1, true},
      {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, {}},
      {"rgb16", PNG_COLOR_TYPE_RGB, 16, {}},
      {"grey1", PNG_COLOR_TYPE_GRAY, 1, {}},
      {"grey2", PNG_COLOR_TYPE_GRAY, 2, {}},
      {"grey4", PNG_COLOR_TYPE_GRAY, 4, {}},
      {"grey8", PNG_COLOR_TYPE_GRAY, 8, {}},
      {"grey16", PNG_COLOR_TYPE_GRAY, 16, {}},
      {"grey8 colour key stays opaque", PNG_COLOR_TYPE_GRAY, 8, {}, 0},
      {"grey2 colour key stays opaque", PNG_COLOR_TYPE_GRAY, 2, {}, 1},
      {"grey-alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {}},
      {"grey-alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, {}},
      {"palette8 with transparency", PNG_COLOR_TYPE_PALETTE, 8, {0, 128, 255, 7}},
      {"palette8 without transparency", PNG_COLOR_TYPE_PALETTE, 8, {}},
      {"palette4 with transparency", PNG_COLOR_TYPE_PALETTE, 4, {33}},
      {"palette2 with transparency", PNG_COLOR_TYPE_PALETTE, 2, {0, 99}},
      {"palette1", PNG_COLOR_TYPE_PALETTE, 1, {}},
      {"interlaced rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, {}, -1, false, true},
      {"interlaced palette2", PNG_COLOR_TYPE_PALETTE, 2, {5}, -1, false, true},
  };
  for (const PNGCase& c : cases) {
    const unsigned maxValue = (1u << c.depth) - 1;
    const unsigned paletteSize = c.depth == 1 ? 2 : c.depth == 2 ? 4 : 8;
    Sample s = [&](int x, int y, int ch) -> unsigned {
      if (c.colourType == PNG_COLOR_TYPE_PALETTE) return unsigned(x + y * 3) % paletteSize;
      // The factor 977 spreads values over the 16-bit range; without it the sum stays below 860
      // and the high byte would hardly vary. For x = 1, y = 0, ch = 0 the product is 36149, which
      // is 53 at 8 bits and has the high byte 141 at 16 bits.
      unsigned v = unsigned(x * 37 + y * 101 + ch * 53) * 977u;
      return v % (maxValue + 1);
    };
    Bytes blob = BuildPNG(c, w, h, s);
    int sw = 0, sh = 0;
    EXPECT_TRUE(PNG_GetSize(blob.data(), blob.size(), &sw, &sh)) << c.name;
    EXPECT_EQ(sw, w) << c.name;
    EXPECT_EQ(sh, h) << c.name;
    auto got = DecodeBlob(blob);
    ASSERT_TRUE(got) << c.name;
    ExpectPixels(*got, w, h, ExpectedPNG(c, w, h, s), 0, c.name);
  }
  EXPECT_TRUE(RecordingHost::Lines().empty());
}

TEST_F(ImageDecode, PNGFailuresPrintAndLeaveTheReaderEmpty) {
  // The first four bytes are the magic that selects PNG, but the rest of the eight-byte signature
  // is wrong.
  const Bytes notPNG = {0x89, 'P', 'N', 'G', 0, 0, 0, 0, 1, 2, 3};
  int w = 0, h = 0;
  EXPECT_EQ(PNG_DecodeMemory(notPNG.data(), notPNG.size(), &w, &h, false), nullptr);
  // A failed decode overwrites both sizes with -1, so the zeros set above do not survive.
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  ASSERT_EQ(RecordingHost::Lines().size(), 2u);
  EXPECT_EQ(RecordingHost::Lines()[0], "Not a PNG\n");
  EXPECT_EQ(RecordingHost::Lines()[1], "ReadPNG :: a PNG error occured\n");

  // A truncated file fails the same way, and the next decode starts afresh.
  PNGCase c{"rgb8", PNG_COLOR_TYPE_RGB, 8, {}};
  Bytes good = BuildPNG(c, 4, 4, [](int x, int y, int ch) { return unsigned(x + y + ch); });
  Bytes cut(good.begin(), good.begin() + long(good.size() / 2));
  EXPECT_EQ(PNG_DecodeMemory(cut.data(), cut.size(), &w, &h, false), nullptr);
  EXPECT_EQ(RecordingHost::Lines().back(), "ReadPNG :: a PNG error occured\n");
  // Had a failed decode left anything in the reader, this call could not give the fresh 4 x 4
  // image. The result stays in the reader until TearDown.
  EXPECT_NE(PNG_DecodeMemory(good.data(), good.size(), &w, &h, false), nullptr);
  EXPECT_EQ(w, 4);
  // Twenty bytes hold the signature, the chunk length and type, and the width, but not the height.
  EXPECT_FALSE(PNG_GetSize(cut.data(), 20, &w, &h));
  EXPECT_EQ(w, -1);
}

TEST_F(ImageDecode, PNGSharedReaderReturnsItsImageUntilFreed) {
  PNGCase c{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, {}};
  Bytes a = BuildPNG(c, 3, 2, [](int, int, int) { return 10u; });
  Bytes b = BuildPNG(c, 5, 4, [](int, int, int) { return 20u; });
  int w = 0, h = 0;
  auto* pa = static_cast<uint8_t*>(PNG_DecodeMemory(a.data(), a.size(), &w, &h, false));
  ASSERT_NE(pa, nullptr);
  // While the slot is full, the new blob is ignored: the old pointer comes back with the old
  // image's 3 x 2 size. Code that forgets PNG_FreeReader therefore gets the wrong picture and no
  // error.
  EXPECT_EQ(PNG_DecodeMemory(b.data(), b.size(), &w, &h, false), pa);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  // From here on `pa` must not be read, as its pixels went with the reader.
  PNG_FreeReader();
  PNG_FreeReader();  // an empty slot is fine
  auto* pb = static_cast<uint8_t*>(PNG_DecodeMemory(b.data(), b.size(), &w, &h, false));
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(pb[0], 20);
}

// Scale 4 means two halvings, each rounding down: 100 x 30 becomes 50 x 15 and then 25 x 7.
// Without the flag the scale has no effect, and a picture one row high keeps its full size even at
// scale 8.
TEST_F(ImageDecode, PNGHalvesByTheGlobalTextureScale) {
  PNGCase c{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, {}};
  Sample s = [](int x, int y, int ch) { return unsigned((x * 7 + y * 13 + ch * 50) % 256); };
  Bytes wide = BuildPNG(c, 100, 30, s);
  Bytes flat = BuildPNG(c, 8, 1, s);
  struct Case {
    const Bytes* blob;
    int scale;
    bool flag;
    int w, h;
  } cases[] = {
      {&wide, 4, true, 25, 7}, {&wide, 1, true, 100, 30}, {&wide, 4, false, 100, 30},
      {&wide, 2, true, 50, 15}, {&flat, 8, true, 8, 1},
  };
  for (const Case& k : cases) {
    ImageDecode_SetGlobalTextureScale(k.scale);
    auto got = DecodeBlob(*k.blob, k.flag);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->width, k.w) << k.scale << " " << k.flag;
    EXPECT_EQ(got->height, k.h) << k.scale << " " << k.flag;
  }
  // One halving step is the rounded-down mean of each 2x2 block.
  ImageDecode_SetGlobalTextureScale(2);
  auto half = DecodeBlob(wide, true);
  // DecodeBlob has freed the reader by now; otherwise the second decode would return the halved
  // image again.
  ImageDecode_SetGlobalTextureScale(1);
  auto full = DecodeBlob(wide, false);
  ASSERT_TRUE(half && full);
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 50; ++x) {
      for (int ch = 0; ch < 4; ++ch) {
        // The full image has 100 pixels a row and the halved one 50. Pixel (3, 2) of the halved
        // image is the mean of columns 6 and 7 in rows 4 and 5.
        auto at = [&](int sx, int sy) { return int(full->rgba[size_t(sy * 100 + sx) * 4 + size_t(ch)]); };
        int want = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                    at(2 * x + 1, 2 * y + 1)) / 4;
        ASSERT_EQ(int(half->rgba[size_t(y * 50 + x) * 4 + size_t(ch)]), want) << x << "," << y;
      }
    }
  }
}

TEST_F(ImageDecode, HalveBoxOddSizesStayInside) {
  // 5x3 to 2x1: blocks start at x = 0 and 2 (step 2.5), y = 0.
  uint8_t src[5 * 3 * 4];
  for (int i = 0; i < 5 * 3; ++i) {
    for (int c = 0; c < 4; ++c) src[i * 4 + c] = uint8_t(i * 10 + c);
  }
  uint8_t dst[2 * 4];
  // The target size comes first, then the source with its size. For channel 0 the first block
  // averages 0, 10, 50 and 60 to 30, and the second averages 20, 30, 70 and 80 to 50; column 4 and
  // row 2 are not read.
  Image_HalveBox(2, 1, src, 5, 3, dst);
  auto mean = [&](int x, int y, int c) {
    return (src[(y * 5 + x) * 4 + c] + src[(y * 5 + x + 1) * 4 + c] +
            src[((y + 1) * 5 + x) * 4 + c] + src[((y + 1) * 5 + x + 1) * 4 + c]) / 4;
  };
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(dst[c], mean(0, 0, c));
    EXPECT_EQ(dst[4 + c], mean(2, 0, c));
  }
}

struct GIFCase {
  const char* name;
  GIFTestImage image;
  bool bleed;
  // RGBA for the whole screen, including the parts the frame does not cover.
  Bytes want;
};

Bytes Px(std::initializer_list<uint8_t> v) { return Bytes(v); }

TEST_F(ImageDecode, GIFTableOfControlBlocksMapsAndFrames) {
  const Bytes pal = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  const Bytes local = {1, 2, 3, 4, 5, 6};
  GIFTestImage base;
  base.screenWidth = base.width = 3;
  base.screenHeight = base.height = 2;
  base.globalPalette = pal;
  // Index 2, blue, sits at pixels 2 and 4, the ones that turn clear in the transparent cases.
  base.indices = {0, 1, 2, 3, 2, 1};

  GIFTestImage noBlock = base;
  GIFTestImage transparent = base;
  transparent.withControlBlock = true;
  transparent.transparentIndex = 2;
  GIFTestImage blockNoFlag = base;
  blockNoFlag.withControlBlock = true;
  GIFTestImage localMap = base;
  localMap.localPalette = local;
  // Just 0 and 1, since the local map has two entries. It replaces the global map, so no global
  // colour may show up.
  localMap.indices = {0, 1, 1, 0, 0, 1};
  // A 2 x 1 frame placed at (1, 1) on a 4 x 3 screen. Its pixels land at 5 and 6 of the result,
  // and the rest stays zero, that is, clear black.
  GIFTestImage offset = base;
  offset.screenWidth = 4;
  offset.screenHeight = 3;
  offset.left = 1;
  offset.top = 1;
  offset.width = 2;
  offset.height = 1;
  offset.indices = {1, 2};

  const Bytes opaque = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                        9, 9, 9, 255, 0, 0, 255, 255, 0, 255, 0, 255};
  Bytes clearBlue = opaque;
  for (int i : {2, 4}) {
    // Without bleeding a transparent pixel keeps its palette colour and loses only its alpha.
    std::memcpy(&clearBlue[size_t(i) * 4], Px({0, 0, 255, 0}).data(), 4);
  }
  // Bleeding: pixel 2 (top right) has the opaque neighbours 1 and 5, both green; pixel 4
  // has 0, 1, 3 and 5: red, green, grey and green.
  Bytes bled = clearBlue;
  std::memcpy(&bled[2 * 4], Px({0, 255, 0, 0}).data(), 4);
  // Works out to 264 / 4 = 66, 519 / 4 = 129 and 9 / 4 = 2, with alpha still 0. Pixel 0 touches
  // pixel 4 only at a corner, so diagonal neighbours count; the clear pixel 2 does too but is left
  // out.
  std::memcpy(&bled[4 * 4], Px({uint8_t((255 + 0 + 9 + 0) / 4), uint8_t((0 + 255 + 9 + 255) / 4),
                                uint8_t((0 + 0 + 9 + 0) / 4), 0}).data(), 4);
  Bytes offsetWant(4 * 3 * 4, 0);
  std::memcpy(&offsetWant[(1 * 4 + 1) * 4], Px({0, 255, 0, 255}).data(), 4);
  std::memcpy(&offsetWant[(1 * 4 + 2) * 4], Px({0, 0, 255, 255}).data(), 4);

  const GIFCase cases[] = {
      {"without control block: opaque", noBlock, false, opaque},
      {"control block without the flag: opaque", blockNoFlag, false, opaque},
      {"transparent index", transparent, false, clearBlue},
      {"transparent index with bleeding", transparent, true, bled},
      {"local colour map", localMap, false,
       {1, 2, 3, 255, 4, 5, 6, 255, 4, 5, 6, 255, 1, 2, 3, 255, 1, 2, 3, 255, 4, 5, 6, 255}},
      {"frame smaller than the screen", offset, false, offsetWant},
  };
  for (const GIFCase& c : cases) {
    Bytes blob = EncodeGIF(c.image);
    int w = 0, h = 0;
    EXPECT_TRUE(GIF_GetSize(blob.data(), blob.size(), &w, &h)) << c.name;
    EXPECT_EQ(w, c.image.screenWidth) << c.name;
    auto got = DecodeBlob(blob, false, c.bleed);
    ASSERT_TRUE(got) << c.name;
    ExpectPixels(*got, c.image.screenWidth, c.image.screenHeight, c.want, 0, c.name);
  }
}

TEST_F(ImageDecode, GIFBleedsOneRedNeighbourIntoTransparentPixels) {
  GIFTestImage im;
  im.screenWidth = im.width = 2;
  im.screenHeight = im.height = 1;
  im.globalPalette = {255, 0, 0, 0, 0, 0};
  im.indices = {0, 1};
  im.withControlBlock = true;
  im.transparentIndex = 1;
  auto got = DecodeBlob(EncodeGIF(im), false, true);
  ASSERT_TRUE(got);
  // The clear pixel takes the red of its only neighbour in place of its own black, and its alpha
  // stays 0.
  EXPECT_EQ(got->rgba, Bytes({255, 0, 0, 255, 255, 0, 0, 0}));
}

TEST_F(ImageDecode, GIFErrorsAreReported) {
  // The 13-byte screen header is complete, so opening works and the failure comes later, inside
  // the frame descriptor.
  Bytes junk = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ',', 0};
  int w = 0, h = 0;
  EXPECT_EQ(ReadGIF(junk.data(), junk.size(), &w, &h, false), nullptr);
  ASSERT_FALSE(RecordingHost::Lines().empty());
  EXPECT_EQ(RecordingHost::Lines().back(), "ReadGIF :: a GIF error occured\n");
  Bytes shortHeader = {'G', 'I', 'F', '8'};
  // Cleared so that the last check sees only what the short header causes.
  RecordingHost::Lines().clear();
  EXPECT_EQ(ReadGIF(shortHeader.data(), shortHeader.size(), &w, &h, false), nullptr);
  EXPECT_FALSE(GIF_GetSize(shortHeader.data(), shortHeader.size(), &w, &h));
  EXPECT_TRUE(RecordingHost::Lines().empty());  // an open failure prints nothing
}

TEST_F(ImageDecode, JPEGGreyAndColourWithinTolerance) {
  const int w = 16, h = 8;
  struct Case {
    const char* name;
    int components;
  } cases[] = {{"grey", 1}, {"colour", 3}};
  for (const Case& c : cases) {
    Bytes samples;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int ch = 0; ch < c.components; ++ch) {
          // The largest value is 40 + 120 + 60 + 28 = 248, so the ramp never wraps. A wrap would
          // make a hard edge, which lossy coding follows less closely than the tolerance of 6
          // allows for.
          samples.push_back(uint8_t(40 + x * 8 + ch * 30 + y * 4));  // smooth ramps
        }
      }
    }
    Bytes blob = EncodeJPEG(w, h, c.components, samples, 100);
    ASSERT_EQ(ImageBlob_GetKind(blob.data(), blob.size()), ImageBlobKind::JPEG);
    int sw = 0, sh = 0;
    EXPECT_TRUE(JPEG_GetSize(blob.data(), blob.size(), &sw, &sh));
    EXPECT_EQ(sw, w);
    EXPECT_EQ(sh, h);
    Bytes want;
    for (int i = 0; i < w * h; ++i) {
      for (int ch = 0; ch < 3; ++ch) {
        // A grey sample is repeated for red, green and blue; colour samples are taken in order.
        want.push_back(samples[size_t(i * c.components + (c.components == 1 ? 0 : ch))]);
      }
      want.push_back(255);
    }
    auto got = DecodeBlob(blob);
    ASSERT_TRUE(got) << c.name;
    ExpectPixels(*got, w, h, want, 6, c.name);
    if (c.components == 1) {
      for (int i = 0; i < w * h; ++i) {  // grey: R = G = B exactly
        ASSERT_EQ(got->rgba[size_t(i) * 4], got->rgba[size_t(i) * 4 + 1]);
        ASSERT_EQ(got->rgba[size_t(i) * 4], got->rgba[size_t(i) * 4 + 2]);
      }
    }
  }
  EXPECT_TRUE(RecordingHost::Errors().empty());
}

TEST_F(ImageDecode, JPEGTruncatedEndsWithAnImageAndErrorsAreReportedOutsideTheLibrary) {
  Bytes samples(32 * 32 * 3);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 7);
  Bytes blob = EncodeJPEG(32, 32, 3, samples, 90);
  // Cut in the middle of the entropy-coded data: the fake end marker finishes it.
  Bytes cut(blob.begin(), blob.begin() + long(blob.size() * 3 / 4));
  auto got = DecodeBlob(cut);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->width, 32);
  EXPECT_TRUE(RecordingHost::Errors().empty());

  // A corrupt marker is a library error: reported once, nothing returned.
  Bytes bad = blob;
  // Looks for the baseline frame marker, FF C0. Two length bytes follow it, so the sample
  // precision is at i + 4, and the loop bound keeps that write inside the blob.
  for (size_t i = 2; i + 4 < bad.size(); ++i) {
    if (bad[i] == 0xFF && bad[i + 1] == 0xC0) {
      bad[i + 4] = 7;  // a sample precision libjpeg refuses
      break;
    }
  }
  int w = 0, h = 0;
  EXPECT_EQ(ReadJPEG(bad.data(), bad.size(), &w, &h), nullptr);
  ASSERT_EQ(RecordingHost::Errors().size(), 1u);
  EXPECT_FALSE(RecordingHost::Errors()[0].empty());

  // A reporter that throws (a script error) unwinds through our code only, leaking nothing.
  RecordingHost::ThrowOnError() = true;
  EXPECT_THROW(ReadJPEG(bad.data(), bad.size(), &w, &h), std::runtime_error);
  // Only the header of a tables-only stream: nothing, no loop.
  RecordingHost::ThrowOnError() = false;
  const Bytes tablesOnly = {0xFF, 0xD8, 0xFF, 0xD9};
  EXPECT_EQ(ReadJPEG(tablesOnly.data(), tablesOnly.size(), &w, &h), nullptr);
}

// Builds an RGBA picture that takes every op of the qoif table: runs short and long, index
// hits, small, medium and large differences, and full replacements.
Bytes QOIFTestPixels(int w, int h) {
  Bytes px;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t p[4];
      if (y == 0) {
        p[0] = p[1] = p[2] = 0;
        p[3] = 255;  // a run of the start pixel
      } else if (y == 1) {
        p[0] = uint8_t(x);
        p[1] = uint8_t(x / 2);
        p[2] = uint8_t(255 - x);
        p[3] = 255;  // small steps
      } else if (y == 2) {
        p[0] = uint8_t(x * 13);
        p[1] = uint8_t(x * 5);
        p[2] = uint8_t(x * 3);
        p[3] = uint8_t(255 - x * 2);  // medium and alpha steps
      } else if (y == 3) {
        // Three colours take turns, so from the fourth pixel on each colour has been seen before.
        p[0] = uint8_t((x % 3) * 100);
        p[1] = uint8_t((x % 3) * 50);
        p[2] = 7;
        p[3] = 200;  // repeats hit the table
      } else {
        p[0] = uint8_t(x * 97 + y * 31);
        p[1] = uint8_t(x * 57);
        p[2] = uint8_t(y * 201 + x);
        p[3] = uint8_t(x * 71 + y);  // large jumps
      }
      px.insert(px.end(), p, p + 4);
    }
  }
  return px;
}

TEST_F(ImageDecode, QOIFAndQOZ2AndRawRoundTripPixelByPixel) {
  const int w = 40, h = 6;
  Bytes px = QOIFTestPixels(w, h);
  // One long-run op covers at most 8224 pixels, so 12000 need more than one. The width of 300 also
  // needs both of its header bytes.
  Bytes big(300 * 40 * 4);  // one long run of 12000 pixels: several long-run ops
  for (size_t i = 0; i < big.size(); i += 4) big[i + 3] = 255;
  // Two 16-bit pixels; they are compared as stored, since DecodeBlob does not widen them to RGBA.
  Bytes raw16 = {0x21, 0x43, 0x65, 0x87};
  struct Case {
    const char* name;
    Bytes blob;
    int w, h;
    Bytes want;
  } cases[] = {
      {"qoif", EncodeQOIF(w, h, px), w, h, px},
      {"qoz2", EncodeQOZ2(w, h, px), w, h, px},
      {"qoif long runs", EncodeQOIF(300, 40, big), 300, 40, big},
      {"raw 32-bit", MakeRawBlob(w, h, 0, px), w, h, px},
      {"raw 16-bit", MakeRawBlob(2, 1, 1, raw16), 2, 1, raw16},
  };
  for (const Case& c : cases) {
    auto got = DecodeBlob(c.blob);
    ASSERT_TRUE(got) << c.name;
    ExpectPixels(*got, c.w, c.h, c.want, 0, c.name);
  }
  // The size query reads the outer header only.
  Bytes qoz2 = EncodeQOZ2(w, h, px);
  int sw = 0, sh = 0;
  EXPECT_TRUE(QOIF_GetSize(qoz2.data(), qoz2.size(), &sw, &sh));
  EXPECT_EQ(sw, w);
  EXPECT_EQ(sh, h);
}

// Writes a 12-byte header, with width and height as 16-bit little-endian numbers, and then the ops
// as given. A width of 8224 is stored as 0x20, 0x20; nothing above 65535 fits.
Bytes QOIFBlob(int w, int h, std::initializer_list<uint8_t> ops) {
  Bytes b = {'f', 'i', 'o', 'q', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
             0, 0, 0, 0};
  for (uint8_t op : ops) b.push_back(op);
  return b;
}

// Decoding starts from opaque black with an all-zero index table. That is why 0x3F after 0x80
// proves the store: an untouched slot would give four zeros. The long-run length is 256 * n + m +
// 33, so n = 31, m = 255 gives 8191 + 33 = 8224.
TEST_F(ImageDecode, QOIFOpTableEdgeCases) {
  // Differences are signed and wrap within a byte. 0xCF, 0x7F holds 01111, 0111 and 1111, that is
  // +15, +7 and -1, so black becomes 15, 7, 255. 0xE8, 0x42, 0x1F holds 10000 three times and
  // 11111, that is -16 three times and -1, which gives 240, 240, 240 and alpha 254. In 0xF5 the
  // low bits 0101 select green and alpha, whose new values follow in that order.
  struct Case {
    const char* name;
    Bytes blob;
    int w;
    Bytes want;  // empty: every pixel checked against `fill`
    // Compared as a little-endian word, so 0xFF000000 stands for the bytes 0, 0, 0, 255: opaque
    // black.
    uint32_t fill;
  } cases[] = {
      {"first op is a run of the start pixel", QOIFBlob(3, 1, {0x42}), 3, {}, 0xFF000000},
      {"0x80 repeats the pixel and stores it", QOIFBlob(2, 1, {0x80, 0x3F}), 2, {}, 0xFF000000},
      {"0xA0 subtracts 2 from red", QOIFBlob(1, 1, {0xA0}), 1, {254, 0, 0, 255}, 0},
      {"0xB0 subtracts 1 from red", QOIFBlob(1, 1, {0xB0}), 1, {255, 0, 0, 255}, 0},
      {"0xF0 writes the pixel with no extra byte", QOIFBlob(2, 1, {0xF0, 0xB0}), 2,
       {0, 0, 0, 255, 255, 0, 0, 255}, 0},
      {"0xF5 replaces green and alpha", QOIFBlob(1, 1, {0xF5, 9, 8}), 1, {0, 9, 0, 8}, 0},
      {"110 op: 5-bit red, 4-bit green and blue", QOIFBlob(1, 1, {0xCF, 0x7F}), 1,
       {15, 7, 255, 255}, 0},
      {"1110 op: four 5-bit differences", QOIFBlob(1, 1, {0xE8, 0x42, 0x1F}), 1,
       {240, 240, 240, 254}, 0},
      {"index op reads the table, start is zero", QOIFBlob(2, 1, {0x05, 0x00}), 2,
       {0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"long run n = 0, m = 0 writes 33", QOIFBlob(33, 1, {0x60, 0x00}), 33, {}, 0xFF000000},
      {"long run n = 31, m = 255 writes 8224", QOIFBlob(8224, 1, {0x7F, 0xFF}), 8224, {},
       0xFF000000},
      {"a run past the last pixel is cut", QOIFBlob(2, 1, {0x5F}), 2, {}, 0xFF000000},
  };
  for (Case& c : cases) {
    auto got = DecodeBlob(c.blob);
    ASSERT_TRUE(got) << c.name;
    ASSERT_EQ(got->width, c.w) << c.name;
    if (c.want.empty()) {
      for (size_t i = 0; i < got->rgba.size(); i += 4) {
        uint32_t v;
        std::memcpy(&v, &got->rgba[i], 4);
        ASSERT_EQ(v, c.fill) << c.name << " pixel " << i / 4;
      }
    } else {
      EXPECT_EQ(got->rgba, c.want) << c.name;
    }
  }
}

TEST_F(ImageDecode, QOIFRefusesBadBlobs) {
  Bytes good = EncodeQOZ2(4, 4, QOIFTestPixels(4, 4));
  Bytes wrongInner = good;
  // Byte 4 is the low byte of the outer width, which goes from 4 to 5.
  wrongInner[4] = 5;  // outer width no longer matches the packed image
  Bytes hugeUnpacked = good;
  // Byte 11 is the top byte of the unpacked size, so the claimed size becomes at least 0x7F000000
  // bytes.
  hugeUnpacked[11] = 0x7F;
  Bytes badStream = good;
  // Flips a byte eight places into the packed data, which starts after the 12-byte header.
  badStream[20] ^= 0xFF;
  struct Case {
    const char* name;
    Bytes blob;
  } cases[] = {
      {"shorter than the header", {'f', 'i', 'o', 'q', 1, 0, 1}},
      {"zero width", QOIFBlob(0, 4, {0x40})},
      {"zero height", QOIFBlob(4, 0, {0x40})},
      {"stream ends early", QOIFBlob(4, 1, {0x41})},
      {"stream ends inside an op", QOIFBlob(2, 1, {0x80, 0xE0, 0x01})},
      {"qoz2 inner size differs", wrongInner},
      {"qoz2 unpacked size out of reach", hugeUnpacked},
      {"qoz2 corrupt bzip2", badStream},
      {"not an image", {'n', 'o', 'p', 'e', 1, 0, 1, 0, 0, 0, 0, 0, 0x40}},
  };
  for (const Case& c : cases) {
    int w = 7, h = 7;
    // Called directly because DecodeBlob would turn away the blob without a known magic before the
    // decoder saw it.
    EXPECT_EQ(QOIF_DecodeMemory(c.blob.data(), c.blob.size(), &w, &h), nullptr) << c.name;
  }
  int w = 0, h = 0;
  // Six bytes end after the width, so the height is missing.
  EXPECT_FALSE(QOIF_GetSize(good.data(), 6, &w, &h));
}

TEST_F(ImageDecode, MagicChoosesTheKind) {
  struct Case {
    Bytes blob;
    ImageBlobKind kind;
  } cases[] = {
      {{'R', 'A', 'W', ' '}, ImageBlobKind::Raw},   {{'G', 'I', 'F', '8'}, ImageBlobKind::GIF},
      {{0x89, 'P', 'N', 'G'}, ImageBlobKind::PNG},  {{'f', 'i', 'o', 'q'}, ImageBlobKind::QOIF},
      {{'2', 'z', 'o', 'q'}, ImageBlobKind::QOZ2},  {{0xFF, 0xD8, 0xFF}, ImageBlobKind::JPEG},
      {{0xFF, 0xD8, 0xFF, 0xE0}, ImageBlobKind::JPEG}, {{0xFF, 0xD8}, ImageBlobKind::None},
      {{'B', 'M', 0, 0}, ImageBlobKind::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageBlob_GetKind(c.blob.data(), c.blob.size()), c.kind);
  }
  // Raw blobs are length-checked against their header.
  Bytes raw = MakeRawBlob(2, 2, 0, Bytes(15));
  RawImageInfo info;
  EXPECT_FALSE(ImageBlob_GetRaw(raw.data(), raw.size(), &info));
  raw.push_back(0);
  EXPECT_TRUE(ImageBlob_GetRaw(raw.data(), raw.size(), &info));
  // The pixel data would take 2^62 bytes. Reckoned in 32 bits the size would wrap to 0 and seem to
  // match the empty body.
  Bytes huge = MakeRawBlob(0x40000000, 0x40000000, 0, {});
  EXPECT_FALSE(ImageBlob_GetRaw(huge.data(), huge.size(), &info));
}

struct AsyncResult {
  // Tells a job that called back twice, or not at all, from one that called back once.
  int calls = 0;
  int width = 0, height = 0;
  int64_t user = 0;
  Bytes rgba;
};

// The user value carries the address of an AsyncResult, which must outlive the job. The callback
// owns the pixels it gets and frees them after copying; on failure it gets null, and rgba stays
// empty.
void RecordAsync(void* pixels, int w, int h, int64_t user) {
  auto* r = reinterpret_cast<AsyncResult*>(user);
  ++r->calls;
  r->width = w;
  r->height = h;
  r->user = user;
  if (pixels) {
    const auto* p = static_cast<const uint8_t*>(pixels);
    r->rgba.assign(p, p + size_t(w) * size_t(h) * 4);
    MemFree(pixels);
  }
}

TEST_F(ImageDecode, AsyncJobsHandOverPixelsOrFailure) {
  PNGCase c{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, {}};
  Sample s = [](int x, int y, int ch) { return unsigned((x * 9 + y * 21 + ch * 60) % 256); };
  Bytes png = BuildPNG(c, 8, 6, s);
  Bytes qoif = EncodeQOIF(5, 6, QOIFTestPixels(5, 6));
  GIFTestImage g;
  g.screenWidth = g.width = 2;
  g.screenHeight = g.height = 1;
  g.globalPalette = {255, 0, 0, 0, 0, 0};
  g.indices = {0, 1};
  g.withControlBlock = true;
  g.transparentIndex = 1;
  Bytes gif = EncodeGIF(g);
  Bytes jpeg = EncodeJPEG(8, 8, 1, Bytes(64, 128), 95);
  // Rows of 16-bit and 2-bit images are cut to 8 bits before they reach the job's block.
  PNGCase c16{"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, {}};
  // The largest sample is 54000 + 600 + 2 plus the channel number, which still fits in 16 bits.
  Bytes png16 = BuildPNG(c16, 7, 3, [](int x, int y, int ch) { return unsigned(x * 9000 + y * 300 + ch); });
  PNGCase c2{"grey2", PNG_COLOR_TYPE_GRAY, 2, {}};
  Bytes png2 = BuildPNG(c2, 9, 2, [](int x, int y, int) { return unsigned(x + y) % 4; });
  using Submit = bool (*)(const void*, size_t, ImageDecodedCallback, int64_t, int64_t, bool);
  struct Case {
    const char* name;
    Submit submit;
    const Bytes* blob;
    // Kept apart from the blob so that a case can pass a shortened length. Taking 20 bytes off the
    // PNG removes its 12-byte end chunk and 8 bytes before that; 14 bytes of the qoif leave two
    // bytes of ops for 30 pixels.
    size_t length;
    int w, h;
  } cases[] = {
      {"png", PNG_DecodeMemoryAsync, &png, png.size(), 8, 6},
      {"png 16-bit", PNG_DecodeMemoryAsync, &png16, png16.size(), 7, 3},
      {"png grey 2-bit", PNG_DecodeMemoryAsync, &png2, png2.size(), 9, 2},
      {"qoif", QOIF_DecodeMemoryAsync, &qoif, qoif.size(), 5, 6},
      {"gif", GIF_DecodeMemoryAsync, &gif, gif.size(), 2, 1},
      {"jpeg", JPEG_DecodeMemoryAsync, &jpeg, jpeg.size(), 8, 8},
      {"png truncated", PNG_DecodeMemoryAsync, &png, png.size() - 20, -1, -1},
      {"qoif truncated", QOIF_DecodeMemoryAsync, &qoif, 14, -1, -1},
  };
  for (const Case& k : cases) {
    AsyncResult r;
    // The submit succeeds for the truncated blobs too: a decode failure arrives through the
    // callback as sizes of -1, not as a refused submit. The result can live on the stack because
    // the recording host runs the job inline.
    ASSERT_TRUE(k.submit(k.blob->data(), k.length, RecordAsync, reinterpret_cast<int64_t>(&r),
                         -1, false))
        << k.name;
    EXPECT_EQ(r.calls, 1) << k.name;
    EXPECT_EQ(r.width, k.w) << k.name;
    EXPECT_EQ(r.height, k.h) << k.name;
    EXPECT_EQ(r.rgba.empty(), k.w < 0) << k.name;
    // GIF is left out because its job bleeds and DecodeBlob by default does not, so their clear
    // pixels differ in colour.
    if (k.w > 0 && k.submit != GIF_DecodeMemoryAsync) {
      auto sync = DecodeBlob(*k.blob);
      ASSERT_TRUE(sync) << k.name;
      EXPECT_EQ(r.rgba, sync->rgba) << k.name;
    }
  }
  // The asynchronous GIF job bleeds; the PNG job with the flag halves.
  {
    AsyncResult r;
    ASSERT_TRUE(GIF_DecodeMemoryAsync(gif.data(), gif.size(), RecordAsync,
                                      reinterpret_cast<int64_t>(&r), -1, false));
    EXPECT_EQ(r.rgba, Bytes({255, 0, 0, 255, 255, 0, 0, 0}));
    // Set after the loop, and DecodeBlob below passes the same flag, so both paths halve 8 x 6 to
    // 4 x 3.
    ImageDecode_SetGlobalTextureScale(2);
    AsyncResult half;
    ASSERT_TRUE(PNG_DecodeMemoryAsync(png.data(), png.size(), RecordAsync,
                                      reinterpret_cast<int64_t>(&half), -1, true));
    EXPECT_EQ(half.width, 4);
    EXPECT_EQ(half.height, 3);
    auto sync = DecodeBlob(png, true);
    ASSERT_TRUE(sync);
    EXPECT_EQ(half.rgba, sync->rgba);
  }
  // Refused submits never call back.
  AsyncResult none;
  auto user = reinterpret_cast<int64_t>(&none);
  EXPECT_FALSE(PNG_DecodeMemoryAsync(nullptr, 10, RecordAsync, user, -1, false));
  EXPECT_FALSE(PNG_DecodeMemoryAsync(png.data(), 0, RecordAsync, user, -1, false));
  EXPECT_FALSE(QOIF_DecodeMemoryAsync(qoif.data(), qoif.size(), nullptr, user, -1, false));
  ImageDecodeHost refusing;
  // A negative task id means the host did not take the job, so the submit has to report false
  // without calling back.
  refusing.submitTask = [](ImageDecodeTaskFn, void*, int64_t) -> int64_t { return -1; };
  ImageDecode_SetHost(refusing);
  EXPECT_FALSE(JPEG_DecodeMemoryAsync(jpeg.data(), jpeg.size(), RecordAsync, user, -1, false));
  // A host with no callbacks set, so there is no task runner at all. The fixture's m_host puts the
  // earlier host back after the test.
  ImageDecode_SetHost(ImageDecodeHost{});
  EXPECT_FALSE(GIF_DecodeMemoryAsync(gif.data(), gif.size(), RecordAsync, user, -1, false));
  EXPECT_EQ(none.calls, 0);
}

}  // namespace
