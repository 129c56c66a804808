// Visible virtual keys drawn through the OpenGL device headless, read back as pixels.
#include "graphics/BatchTestSupport.h"
#include "input/OSServices.h"
#include "input/VirtualKeys.h"

#include <dlfcn.h>

// Mesa keeps some of its allocations past the display's end; its drivers stay mapped so the
// leak check can name (and pass over) them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libEGL_mesa\nleak:libGLX_mesa\nleak:_dri.so\nleak:libLLVM\nleak:libglapi\n"
         "leak:libX11\nleak:libxcb\nleak:libSDL2\nleak:libdbus\n";
}

namespace {

const bool g_driversPinned = [] {
  for (const char* name : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
    dlopen(name, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  return true;
}();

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
