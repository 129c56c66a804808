// Visible virtual keys drawn through the OpenGL device headless, read back as pixels.
#include "graphics/vertex/BatchTestSupport.h"
#include "input/OSServices.h"
#include "input/VirtualKeys.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

class VirtualKeysPixelTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    VirtualKeys_Reset();
    GUI_ResetSettings();
  }
  void TearDown() override {
    VirtualKeys_Reset();
    GUI_ResetSettings();
    BatchTest::TearDown();
  }
};

TEST_F(VirtualKeysPixelTest, VisibleKeysAreWhiteRectanglesScaledFromTheGuiLayer) {
  Start(kBlack);
  const int shown = VirtualKey_Add(2, 4, 10, 6, 32) - 1;
  VirtualKey_Add(40, 4, 10, 6, 33);  // in use but hidden
  VirtualKey_Get(shown)->flags |= kVirtualKeyVisible;
  VirtualKeys_Draw();
  auto px = Read();
  EXPECT_EQ(CountIn(px, 2, 4, 11, 9, kWhite), 60);
  EXPECT_EQ(CountIn(px, 0, 0, kW - 1, kH - 1, kWhite), 60);

  // A GUI layer half the window's size doubles every key.
  GUI_Settings().width = kW / 2;
  GUI_Settings().height = kH / 2;
  Graphics_Clear(kBlack, 1.0f, 7);
  VirtualKeys_Draw();
  px = Read();
  EXPECT_EQ(CountIn(px, 4, 8, 23, 19, kWhite), 240);
  EXPECT_EQ(CountIn(px, 0, 0, kW - 1, kH - 1, kWhite), 240);
  EXPECT_TRUE(errors().empty());
}

}  // namespace
