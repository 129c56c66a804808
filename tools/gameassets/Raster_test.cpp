/*
 * Checks the drawing, colour, noise, pixel-map and PNG functions of Art against small pictures and
 * values worked out by hand. Keys turns a drawn picture into rows of palette letters, so the
 * expected pictures can be read in the source. The map tests parse a text into a CPixelMaps and
 * draw from it, comparing either the picture or the full text of the error thrown. The PNG test
 * decodes from memory and from a temporary file, which it then reuses for the failing cases.
 */
#include "gameassets/Raster.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace Raster_test {
namespace {

using Art::CImage;
using Art::Colour;

TEST(Raster, ShapesStayInsideTheImageAndOutlineTheirEdge) {
  CImage img(8, 8);
  // The last two numbers are a size, not an end corner: the rectangle spans -4 to 1 on both axes,
  // so (1, 1) is its last pixel and (2, 2) stays clear.
  img.Rect(-4, -4, 6, 6, {255, 0, 0, 255});  // clipped at the corner
  EXPECT_EQ(img.Get(0, 0), (Colour{255, 0, 0, 255}));
  EXPECT_EQ(img.Get(1, 1), (Colour{255, 0, 0, 255}));
  EXPECT_EQ(img.Get(2, 2).a, 0);
  img.Outline({0, 0, 255, 255});
  EXPECT_EQ(img.Get(2, 0), (Colour{0, 0, 255, 255}));
  EXPECT_EQ(img.Get(2, 2).a, 0);  // diagonal neighbours are not the edge
  img.Set(100, 100, {1, 2, 3, 4});  // outside: nothing
  EXPECT_EQ(img.Get(100, 100).a, 0);

  CImage disc(9, 9);
  // Pixel (4, 0) has its centre at (4.5, 0.5), 4 from the middle and within the radius of 4.5; the
  // corner's centre at (0.5, 0.5) is about 5.7 away and stays clear.
  disc.Ellipse(4.5f, 4.5f, 4.5f, 4.5f, {0, 255, 0, 255});
  EXPECT_EQ(disc.Get(4, 4).g, 255);
  EXPECT_EQ(disc.Get(0, 0).a, 0);
  EXPECT_EQ(disc.Get(4, 0).g, 255);
}

TEST(Raster, ColoursPalettesAndNoiseAreFixed) {
  Colour c;
  EXPECT_TRUE(Art::Colour_Parse("#102030", c));
  EXPECT_EQ(c, (Colour{0x10, 0x20, 0x30, 255}));
  EXPECT_TRUE(Art::Colour_Parse("#10203040", c));
  EXPECT_EQ(c.a, 0x40);
  // In order: nothing at all, no leading #, too few digits, and a last digit that is not
  // hexadecimal.
  for (const char* bad : {"", "102030", "#1020", "#10203g"}) EXPECT_FALSE(Art::Colour_Parse(bad, c)) << bad;
  EXPECT_EQ(Art::Colour_Shade({100, 100, 100, 7}, 1), (Colour{255, 255, 255, 7}));
  EXPECT_EQ(Art::Colour_Shade({100, 100, 100, 7}, -1), (Colour{0, 0, 0, 7}));
  EXPECT_EQ(Art::Palette("sand").size(), 3u);
  EXPECT_TRUE(Art::Palette("no such").empty());
  for (float x : {0.0f, 0.3f, 7.9f}) {
    const float n = Art::FractalNoise(5, x, x * 2, 3);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 1);
    // Compared without tolerance: a second call with the same seed and point must not depend on
    // state left by the first.
    EXPECT_EQ(n, Art::FractalNoise(5, x, x * 2, 3));
  }
  EXPECT_NE(Art::ValueNoise(1, 0.5f, 0.5f), Art::ValueNoise(2, 0.5f, 0.5f));
}

// The keys of a picture, row by row, "." where it is clear; colours as their palette keys.
std::vector<std::string> Keys(const Art::CImage& img) {
  std::vector<std::string> out(size_t(img.Height()), std::string(size_t(img.Width()), '.'));
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) {
      const Colour c = img.Get(x, y);
      // A pixel that is neither clear nor one of the two expected colours becomes '?', so it shows
      // as a mismatch instead of passing for a clear one.
      if (c.a) out[size_t(y)][size_t(x)] = c == Colour{255, 0, 0, 255} ? 'r' : c == Colour{0, 0, 255, 255} ? 'b' : '?';
    }
  return out;
}

// Mirroring and flipping each change the shape ell, so no operation can be mistaken for another or
// for none. In swapped, the pairs rb and br both act on the original keys; run one after the other
// they would turn every pixel red.
constexpr const char* kMaps = R"(# two keys
palette
  r #ff0000   red
  b #0000ff   blue
end
map ell
r.
rb
end
pose moved = ell@1,1
pose mirrored = ~ell
pose flipped = ^ell
pose swapped = ell/rbbr
pose layered = ell ell@1,0/rb
)";

TEST(Raster, PixelMapsComposeMovedMirroredFlippedAndRecolouredParts) {
  Art::CPixelMaps maps;
  maps.Parse(kMaps);
  EXPECT_TRUE(maps.Has("ell"));
  EXPECT_TRUE(maps.Has("layered"));
  EXPECT_FALSE(maps.Has("r"));
  // One map and five poses; the palette's keys are not counted.
  EXPECT_EQ(maps.Names().size(), 6u);
  struct Case {
    const char* name;
    int w, h;
    std::vector<std::string> keys;
  } cases[] = {
      {"ell", 2, 2, {"r.", "rb"}},
      {"moved", 3, 3, {"...", ".r.", ".rb"}},
      {"mirrored", 2, 2, {".r", "br"}},
      {"flipped", 2, 2, {"rb", "r."}},
      {"swapped", 2, 2, {"b.", "br"}},
      {"layered", 3, 2, {"rb.", "rbb"}},  // the second part covers where it is not clear
      {"moved", 4, 4, {"....", ".r..", ".rb.", "...."}},  // a pose may be smaller than its frame
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(maps.Draw(c.name, c.w, c.h)), c.keys) << c.name;
}

TEST(Raster, PixelMapFaultsNameTheirLineAndRow) {
  const std::string palette = "palette\nr #ff0000\nend\n";
  struct Case {
    std::string text, draw, error;
  } cases[] = {
      {palette + "map a\nrr\nr\nend\n", "a", "map a row 2 (line 6): the row is 1 pixels wide, the first 2"},
      {palette + "map a\nrr\n# a comment\nrq\nend\n", "a", "map a row 2 (line 7): 'q' is not a key of the palette"},
      {palette + "map a\nrr\nend\npose p = a/rz\n", "p", "pose p (line 7): 'z' is not a key of the palette"},
      {palette + "map a\nrr\nend\n", "a@3", "\"a@3\" is neither a map nor a pose"},
      {palette + "map a\nrr\nend\n", "a", "\"a\" is 2 x 1, the frame 3 x 1"},  // a map of its own is a whole frame
      {palette + "map a\nrr\nend\npose p = a@2,0\n", "p", "\"p\" is 4 x 1, the frame 3 x 1"},
      {palette + "map a\nrr\n", "", "line 4: map a has no \"end\""},
      {palette + "map a\nend\n", "", "line 5: map a has no rows"},
      {palette + "pose p = q\n", "", "line 4: pose p: \"q\" is not defined above"},
      {palette + "pose p = p\n", "", "line 4: pose p: \"p\" is not defined above"},
      {palette + "map a\nr\nend\npose p = a@1\n", "", "line 7: \"a@1\": expected @dx,dy of 0 to 4096"},
      {palette + "map a\nr\nend\npose p = a@-1,0\n", "", "line 7: \"a@-1,0\": expected @dx,dy of 0 to 4096"},
      {palette + "map a\nr\nend\npose p = a/r\n", "", "line 7: \"a/r\": expected /ab, pairs of keys"},
      {palette + "map a\nr\nend\nmap a\n", "", "line 7: \"a\" is already defined on line 4"},
      {palette + "pose p =\n", "", "line 4: pose p has no parts"},
      {"palette\nr red\nend\n", "", "line 2: a palette line is a key of one character and a colour \"#rrggbb\""},
      {"palette\n. #000000\nend\n", "", "line 2: '.' cannot be a key"},
      {"palette\nr #000000\nr #ffffff\nend\n", "", "line 3: the key 'r' is given twice"},
      {"end\n", "", "line 1: \"end\" closes nothing"},
      {"picture\n", "", "line 1: expected palette, map, pose or a comment"},
  };
  for (const Case& c : cases) {
    // Starts empty for each case, so a text that raises nothing fails the comparison below.
    std::string error;
    try {
      Art::CPixelMaps maps;
      maps.Parse(c.text);
      // Cases with an empty draw must already fail in Parse. Against the 3 x 1 frame the 2 x 1 map
      // is too small, and the pose at offset 2 is 2 + 2 = 4 wide, too large.
      if (!c.draw.empty()) maps.Draw(c.draw, 3, 1);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(Raster, PngRoundTripsAndRefusesWhatIsNotOne) {
  CImage img(5, 3);
  // The last pixel of a picture that is not square catches swapped axes, and an alpha below the
  // colour values catches colours multiplied by it on the way.
  img.Set(4, 2, {9, 8, 7, 6});
  const std::vector<uint8_t> png = Art::Png_Encode(img);
  // The process id keeps test processes running at the same time from writing to each other's
  // file.
  const std::string file = ::testing::TempDir() + "raster_test_" + std::to_string(getpid()) + ".png";
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(png.data(), 1, png.size(), f);
  std::fclose(f);
  CImage back;
  std::string reason;
  ASSERT_TRUE(Art::Png_Decode(file, back, reason)) << reason;
  EXPECT_EQ(back.Width(), 5);
  EXPECT_EQ(back.Get(4, 2), (Colour{9, 8, 7, 6}));
  CImage fromMemory;
  ASSERT_TRUE(Art::Png_DecodeMemory(png, fromMemory, reason)) << reason;
  EXPECT_EQ(fromMemory.Pixels(), back.Pixels());
  EXPECT_FALSE(Art::Png_DecodeMemory({1, 2, 3}, fromMemory, reason));
  // Mode "wb" empties the file first, so no bytes of the PNG remain behind the text.
  f = std::fopen(file.c_str(), "wb");
  std::fputs("not a picture", f);
  std::fclose(f);
  EXPECT_FALSE(Art::Png_Decode(file, back, reason));
  EXPECT_FALSE(reason.empty());
  std::remove(file.c_str());
  EXPECT_FALSE(Art::Png_Decode(file, back, reason));
}

}  // namespace
}  // namespace Raster_test
