#include "runner/Splash.h"

#include <gtest/gtest.h>

#include <fstream>

#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "input/EmbeddedImages.h"
#include "library/file/FileTestSupport.h"

namespace {

TEST(Splash, LetterboxKeepsTheImageAspect) {
  struct Case {
    float W, H, w, h;
    SplashRect want;
  } cases[] = {
      {1280, 720, 1000, 1000, {280, 0, 1000, 720}},  // bars of 280 at the sides
      {400, 800, 200, 100, {0, 300, 400, 500}},      // bars above and below
      {640, 480, 320, 240, {0, 0, 640, 480}},        // same aspect: the whole window
      {640, 0, 320, 240, {0, 0, 640, 0}},            // no height: no division
  };
  for (const Case& c : cases) {
    const SplashRect r = Splash_Letterbox(c.W, c.H, c.w, c.h);
    EXPECT_FLOAT_EQ(r.left, c.want.left);
    EXPECT_FLOAT_EQ(r.top, c.want.top);
    EXPECT_FLOAT_EQ(r.right, c.want.right);
    EXPECT_FLOAT_EQ(r.bottom, c.want.bottom);
  }
}

class SplashPixels : public BatchTest {
 protected:
  void SetUp() override {
    Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);  // a game run before may have left the null device
    BatchTest::SetUp();
  }
  void TearDown() override {
    Splash_ShowFrame(-1);
    Texture_ClearTable();
    BatchTest::TearDown();
  }
};

// A square image in the 64 x 48 screen: 8-pixel bars at both sides, the image between.
TEST_F(SplashPixels, ImageDrawsBetweenTheBars) {
  filetest::GameFolders folders;
  size_t size = 0;
  const uint8_t* png = EmbeddedImage_Data(16, &size);  // a white disk fading out to the edge
  ASSERT_NE(png, nullptr);
  std::ofstream(folders.game + "/splash.png", std::ios::binary).write(reinterpret_cast<const char*>(png),
                                                                       static_cast<std::streamsize>(size));
  ASSERT_TRUE(Splash_Exists());
  Start();
  Splash_ShowFrame(0);
  const std::vector<uint8_t> px = Read();
  EXPECT_EQ(At(px, 3, 24) & 0xFFFFFF, 0u);   // left bar
  EXPECT_EQ(At(px, 60, 24) & 0xFFFFFF, 0u);  // right bar
  EXPECT_GT(At(px, 32, 24) & 0xFF, 200u);    // the disk's bright middle
}

TEST_F(SplashPixels, NoImageDrawsNothing) {
  filetest::GameFolders folders;
  EXPECT_FALSE(Splash_Exists());
  Start();
  Splash_ShowFrame(0);
  const std::vector<uint8_t> px = Read();
  EXPECT_EQ(CountIn(px, 0, 0, kW - 1, kH - 1, 0xFF000000u), kW * kH);
  std::ofstream(folders.game + "/splash.png") << "not a png";
  Splash_ShowFrame(-1);
  Splash_ShowFrame(0);  // broken: skipped with a line
  EXPECT_EQ(CountIn(Read(), 0, 0, kW - 1, kH - 1, 0xFF000000u), kW * kH);
}

}  // namespace
