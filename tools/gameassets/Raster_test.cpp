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
  for (const char* bad : {"", "102030", "#1020", "#10203g"}) EXPECT_FALSE(Art::Colour_Parse(bad, c)) << bad;
  EXPECT_EQ(Art::Colour_Shade({100, 100, 100, 7}, 1), (Colour{255, 255, 255, 7}));
  EXPECT_EQ(Art::Colour_Shade({100, 100, 100, 7}, -1), (Colour{0, 0, 0, 7}));
  EXPECT_EQ(Art::Palette("sand").size(), 3u);
  EXPECT_TRUE(Art::Palette("no such").empty());
  for (float x : {0.0f, 0.3f, 7.9f}) {
    const float n = Art::FractalNoise(5, x, x * 2, 3);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 1);
    EXPECT_EQ(n, Art::FractalNoise(5, x, x * 2, 3));
  }
  EXPECT_NE(Art::ValueNoise(1, 0.5f, 0.5f), Art::ValueNoise(2, 0.5f, 0.5f));
}

TEST(Raster, PngRoundTripsAndRefusesWhatIsNotOne) {
  CImage img(5, 3);
  img.Set(4, 2, {9, 8, 7, 6});
  const std::vector<uint8_t> png = Art::Png_Encode(img);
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
