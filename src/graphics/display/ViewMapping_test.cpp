// Window-to-room mapping and the game window's display modes on the null device (no
// window): letterboxing, views, rotation, and the mode logic's sizes and countdown.
#include "graphics/display/ViewMapping.h"

#include "graphics/Graphics.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/GraphicsLog.h"
#include "graphics/display/Display.h"
#include "graphics/display/DisplayModes.h"
#include "graphics/display/DisplayModesTestSupport.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/surface/Surface.h"
#include "runtime/memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// File-wide because the hooks are plain function pointers, so the lambdas installed as hooks
// cannot capture a fixture member.
MappingRoom g_room;
bool g_hasRoom = false;
int g_mouse[2] = {0, 0};
int g_settle = 0;
std::string g_log;

// Runs each test on the null device with hooks that answer from the variables above. SetUp does
// not reset g_mouse, g_settle or the port scale, so a test that reads the first two must set them,
// and one that changes the scale must put it back.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    Graphics_SetLogSink([](const char* t) { g_log += t; });
    g_hasRoom = false;
    g_room = MappingRoom{};
    // A zeroed entry would name surface 0, and the mapping accepts only views whose surface is -1;
    // without this loop no view would ever be eligible.
    for (int32_t& s : g_room.viewSurface) s = -1;
    ViewMappingHooks hooks;
    hooks.room = [](MappingRoom* out) {
      *out = g_room;
      return g_hasRoom;
    };
    hooks.mouseWindow = [](int, int* x, int* y) {
      *x = g_mouse[0], *y = g_mouse[1];
      return true;
    };
    View_SetMappingHooks(hooks);
    WindowInputHooks input;
    // Records the frame count that locking the mouse asks for, which the cursor test reads back.
    input.setMouseSettle = [](int frames) { g_settle = frames; };
    Window_SetInputHooks(input);
    Window_InitViewMappings();
    Display_SetDeviceChoice(DisplayDeviceChoice::kNull);
    Surface_InstallHooks();
  }
  void TearDown() override {
    // The display state and hooks are global to the process, so each test hands back the defaults,
    // including a countdown of 0; otherwise a pending reset would carry over into the next test.
    Graphics_Shutdown();
    Graphics_Hooks() = GraphicsHooks{};
    Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);
    Display_SetResetCountdown(0);
    View_SetMappingHooks({});
    Window_SetInputHooks({});
    Graphics_SetLogSink(nullptr);
  }
  // The null window makes this headless: sizes and modes are tracked without a real window. The
  // ASSERT leaves only this helper, not the calling test.
  void StartDisplay(int w, int h, uint32_t flags = 0) {
    ASSERT_TRUE(Graphics_Init(nullptr, w, h, flags));
    Window_InitDisplayModes(nullptr, w, h, false, false);
  }
  void AppSurface(int w, int h) { Surface_SetApplicationSurface(Surface_Create(w, h, -1, 6)); }
  // Makes the first views entries visible, but a view takes part in the mapping only once
  // View_SetWindowMapping has filled its slot. With views at 0 the conversion scales the whole
  // room.
  void Room(int w, int h, int views) {
    g_hasRoom = true;
    g_room.width = w, g_room.height = h;
    for (int i = 0; i < views; ++i) g_room.viewVisible[i] = true;
  }
  void RunCountdown() { DisplayTest_RunCountdown(); }
  static void Map(double wx, double wy, double* rx, double* ry) { Window_ToRoomPosition(wx, wy, rx, ry); }
};

// The surface is 4:3, so at full height it is 1080 * 1280 / 960 = 1440 wide. That leaves 480
// pixels, 240 on each side, and a right edge at 240 + 1440 = 1680.
TEST_F(DisplayTest, KeepAspectLetterboxesTheApplicationSurface) {
  StartDisplay(1920, 1080, kDisplayKeepAspect);
  AppSurface(1280, 960);
  int xoff = -1, yoff = -1;
  Graphics_GetAppSurfaceOffsets(&xoff, &yoff);
  EXPECT_EQ(xoff, 240);
  EXPECT_EQ(yoff, 0);
  const AppSurfaceRect r = Graphics_GetAppSurfaceDrawRect();
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{240, 0, 1680, 1080}));
  // The window's middle is the surface's middle; its left bar maps before the surface.
  Room(1280, 960, 0);
  double rx = 0, ry = 0;
  // No view is visible, so the room's size sets the scale: (960 - 240) * 1280 / 1440 = 640 and 540
  // * 960 / 1080 = 480.
  Map(960, 540, &rx, &ry);
  EXPECT_EQ(rx, 640);
  EXPECT_EQ(ry, 480);
  Map(240, 0, &rx, &ry);
  EXPECT_EQ(rx, 0);
  // Without the in-use flag the surface fills the window.
  Graphics_SetAppSurfaceInUse(false);
  // The flag stays off until the next SetUp calls Window_InitViewMappings, which turns it on
  // again.
  const AppSurfaceRect full = Graphics_GetAppSurfaceDrawRect();
  EXPECT_EQ(full.left, 0);
  EXPECT_EQ(full.right, 1920);
}

TEST_F(DisplayTest, ATallerWindowGetsBarsAboveAndBelow) {
  StartDisplay(1000, 2000, kDisplayKeepAspect);
  AppSurface(1000, 1000);
  // The square surface fills the width of 1000, so its height is 1000 too and the remaining 1000
  // pixels split into 500 above and 500 below.
  const AppSurfaceRect r = Graphics_GetAppSurfaceDrawRect();
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{0, 500, 1000, 1500}));
}

TEST_F(DisplayTest, WithoutViewsTheRoomScalesToTheWindow) {
  StartDisplay(640, 480);
  AppSurface(640, 480);
  double rx = 0, ry = 0;
  Map(100, 50, &rx, &ry);  // no room: window units
  EXPECT_EQ(rx, 100);
  Room(320, 240, 0);
  // The room is half the window's size on both axes, so 100 and 50 become 50 and 25.
  Map(100, 50, &rx, &ry);
  EXPECT_EQ(rx, 50);
  EXPECT_EQ(ry, 25);
  EXPECT_EQ(View_FindAtWindowPoint(100, 50), -1);
  g_mouse[0] = 100, g_mouse[1] = 50;
  EXPECT_EQ(Mouse_GetRoomX(0), 50);
  // The hook ignores the device number, so device 3 reports the same mouse; device 10 is out of
  // range and gives 0.
  EXPECT_EQ(Mouse_GetRoomY(3), 25);
  EXPECT_EQ(Mouse_GetRoomX(10), 0);
  g_hasRoom = false;
  // With no current room the mouse query returns the window position unchanged.
  EXPECT_EQ(Mouse_GetRoomX(0), 100);
}

TEST_F(DisplayTest, ViewsConvertThroughTheHighestOneHit) {
  StartDisplay(200, 100);
  AppSurface(200, 100);
  Room(1000, 1000, 2);
  // View 0 on the left half, view 1 over all of it: the point maps through view 1.
  View_SetWindowMapping(0, 0, 0, 100, 100, 500, 500, 100, 100, 0, 0, -1);
  View_SetWindowMapping(1, 0, 0, 200, 100, 0, 0, 400, 200, 0, 0, -1);
  EXPECT_EQ(View_GetWindowMappingCount(), 2);
  double rx = 0, ry = 0;
  // View 1 shows 400x200 room units in a 200x100 port, a factor of 2, so (50, 50) becomes (100,
  // 100). View 0 holds the point as well but has the lower slot.
  Map(50, 50, &rx, &ry);
  EXPECT_EQ(rx, 100);
  EXPECT_EQ(ry, 100);
  EXPECT_EQ(View_FindAtWindowPoint(50, 50), 1);
  // A view drawing to its own surface is not eligible.
  g_room.viewSurface[1] = 3;
  Map(50, 50, &rx, &ry);
  // View 0 maps 1:1 from its origin at 500, so window x 50 becomes 550.
  EXPECT_EQ(rx, 550);
  EXPECT_EQ(View_FindAtWindowPoint(50, 50), 0);
  View_ClearWindowMapping(1);
  // The second clear finds the slot inactive and must not lower the count again.
  View_ClearWindowMapping(1);
  EXPECT_EQ(View_GetWindowMappingCount(), 1);
  // Room to window through view 0 and back.
  double wx = 0, wy = 0;
  View_RoomToWindow(0, 550, 520, &wx, &wy);
  EXPECT_EQ(wx, 50);
  EXPECT_EQ(wy, 20);
  // Slots out of range or inactive leave the outputs alone.
  rx = ry = -7;
  // Slot 31 is within the table but inactive, slot 32 is just past its end.
  View_WindowToRoom(31, 1, 1, &rx, &ry);
  View_WindowToRoom(32, 1, 1, &rx, &ry);
  EXPECT_EQ(rx, -7);
  // An active slot with a port width of 0 has no scale to divide by, so it too must leave the
  // outputs alone.
  View_SetWindowMapping(5, 0, 0, 0, 10, 0, 0, 10, 10, 0, 0, -1);
  View_WindowToRoom(5, 1, 1, &rx, &ry);
  EXPECT_EQ(rx, -7);
}

TEST_F(DisplayTest, ARotatedViewTurnsThePortAroundItsCentre) {
  StartDisplay(100, 100);
  AppSurface(100, 100);
  View_SetWindowMapping(0, 0, 0, 100, 100, 0, 0, 100, 100, 90, 0, -1);
  // The port corners move round the centre (50, 50), which itself stays put. Exact comparison
  // works because the results are rounded, which absorbs the tiny error in the cosine of 90
  // degrees.
  const struct {
    double wx, wy, rx, ry;
  } cases[] = {{0, 0, 100, 0}, {50, 50, 50, 50}, {100, 0, 100, 100}};
  for (const auto& c : cases) {
    double rx = 0, ry = 0;
    View_WindowToRoom(0, c.wx, c.wy, &rx, &ry);
    EXPECT_EQ(rx, c.rx) << c.wx << "," << c.wy;
    EXPECT_EQ(ry, c.ry) << c.wx << "," << c.wy;
  }
  double wx = 0, wy = 0;
  // The inverse of the first case above: room (100, 0) returns to the port's corner (0, 0).
  View_RoomToWindow(0, 100, 0, &wx, &wy);
  EXPECT_EQ(wx, 0);
  EXPECT_EQ(wy, 0);
  g_mouse[0] = 50, g_mouse[1] = 50;
  EXPECT_EQ(View_GetWindowMouseX(0), 50);
  EXPECT_EQ(View_GetWindowMouseX(4), 50);  // no slot: the window position
}

TEST_F(DisplayTest, DegenerateSizesNeverDivideByZero) {
  StartDisplay(640, 480, kDisplayKeepAspect);
  AppSurface(640, 480);
  Window_GetSharedBlock().clientWidth = 0;
  Window_GetSharedBlock().clientHeight = 0;
  // A port scale of 0 is taken as 1 by the conversion.
  Graphics_SetPortScale(0, 0);
  Room(320, 240, 1);
  View_SetWindowMapping(0, 0, 0, 640, 480, 0, 0, 320, 240, 0, 0, -1);
  double rx = 0, ry = 0;
  Map(100, 50, &rx, &ry);
  EXPECT_TRUE(std::isfinite(rx) && std::isfinite(ry));
  // Neither SetUp nor TearDown touches the port scale, so later tests would inherit the 0.
  Graphics_SetPortScale(1, 1);
}

TEST_F(DisplayTest, WindowSizeChangesGoThroughTheCountdown) {
  StartDisplay(640, 480);
  // A zero width is refused and the present size changes nothing, so neither starts a countdown;
  // the first real change starts it at 10.
  Window_SetSize(0, 100);
  EXPECT_EQ(Display_GetResetCountdown(), 0);
  Window_SetSize(640, 480);
  EXPECT_EQ(Display_GetResetCountdown(), 0);
  Window_SetSize(320, 200);
  EXPECT_EQ(Display_GetResetCountdown(), 10);
  const int32_t s = Surface_Create(8, 8, -1, 6);
  RunCountdown();
  EXPECT_EQ(Display_GetSwapChainWidth(), 320);
  EXPECT_EQ(Display_GetTargetHeight(), 200);
  EXPECT_EQ(Window_GetClientWidth(), 320);
  int w = 0, h = 0;
  Graphics_GetRenderSize(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  // The surface made before the reset does not survive it, so ids must not be kept across a size
  // change.
  EXPECT_FALSE(Surface_Exists(s));
  // Full screen and back: the window size comes back.
  Window_SetFullscreen(true);
  EXPECT_TRUE(Window_GetFullscreen());
  EXPECT_EQ(Display_GetResetCountdown(), 10);
  RunCountdown();
  int mw = 0, mh = 0;
  Display_GetMonitorSize(&mw, &mh);
  EXPECT_EQ(Display_GetSwapChainWidth(), mw);
  // The size asked for during full screen starts no reset but is remembered, so leaving full
  // screen gives 100 rather than the earlier 320.
  Window_SetSize(100, 100);  // waits while full screen
  EXPECT_EQ(Display_GetResetCountdown(), 0);
  Window_SetFullscreen(false);
  RunCountdown();
  EXPECT_FALSE(Window_GetFullscreen());
  EXPECT_EQ(Display_GetSwapChainWidth(), 100);
  EXPECT_EQ(Window_GetWindowedWidth(), 100);
}

TEST_F(DisplayTest, AResizedWindowReachesTheSwapChainAtTheNextReset) {
  StartDisplay(320, 200);
  Display_SetPendingWindowSize(0, 120);  // a minimised window: nothing pending
  Graphics_ResetDisplay();
  EXPECT_EQ(Display_GetSwapChainWidth(), 320);
  Display_SetPendingWindowSize(400, 300);
  // Set by hand so that the helper has steps to run; its loop does nothing while the countdown is
  // 0.
  Display_SetResetCountdown(10);
  RunCountdown();
  EXPECT_EQ(Display_GetSwapChainWidth(), 400);
  EXPECT_EQ(Display_GetTargetHeight(), 300);
}

// No size is asked for while full screen here, so leaving it must bring back the starting 320x200.
TEST_F(DisplayTest, FullScreenAndBackRestoresTheSwapChainSize) {
  StartDisplay(320, 200);
  Window_SetFullscreen(true);
  RunCountdown();
  Window_SetFullscreen(false);
  RunCountdown();
  EXPECT_EQ(Display_GetSwapChainWidth(), 320);
  EXPECT_EQ(Display_GetSwapChainHeight(), 200);
  EXPECT_EQ(Window_GetClientHeight(), 200);
}

TEST_F(DisplayTest, CursorsCaptionAndColour) {
  StartDisplay(64, 48);
  // Several codes share a slot: 0 and -2 both show slot 0, while -13, -15 and -18 all show slot
  // 11.
  const struct {
    int code, slot;
  } cases[] = {{0, 0}, {-2, 0}, {-1, 1}, {-3, 2}, {-15, 11}, {-13, 11}, {-18, 11}, {-21, 10}, {-22, 14}, {-19, 12}};
  for (const auto& c : cases) {
    Window_SetCursor(c.code);
    EXPECT_EQ(Window_GetCursorSlot(), c.slot) << c.code;
  }
  Window_SetCursor(-20);  // no such cursor: the shown one stays
  EXPECT_EQ(Window_GetCursorSlot(), 12);
  // The code asked for is stored even when it has no cursor, so the code and the shown slot can
  // disagree.
  EXPECT_EQ(Window_GetCursor(), -20);
  Window_SetMouseLocked(true);
  EXPECT_EQ(g_settle, 10);
  EXPECT_EQ(Window_GetCursorSlot(), 1);
  // While the mouse is locked slot 1 stays shown; the new code is only kept, and unlocking then
  // shows its slot 2.
  Window_SetCursor(-3);
  EXPECT_EQ(Window_GetCursorSlot(), 1);
  Window_SetMouseLocked(false);
  EXPECT_EQ(Window_GetCursorSlot(), 2);
  Window_SetCaption("Isle");
  EXPECT_STREQ(Window_GetCaption(), "Isle");
  Window_SetCaption(nullptr);
  EXPECT_STREQ(Window_GetCaption(), "");
  Window_SetColour(0x12345678u);
  // The top byte is dropped, leaving the lower 24 bits.
  EXPECT_EQ(Window_GetColour(), 0x345678u);
}

// A camera over (0, 0, 200, 100) built as cameras build their 2D view.
Matrix g_cameraVP, g_cameraInverse;

TEST_F(DisplayTest, CameraModeConvertsThroughTheCameraMatrices) {
  StartDisplay(400, 200);
  AppSurface(400, 200);
  Matrix view, projection;
  // The eye sits over (100, 50), the centre of the area, and the 200x100 projection reaches half
  // its size to each side, which gives x 0 to 200 and y 0 to 100.
  Matrix_BuildLookAt(&view, {100, 50, -16000}, {100, 50, 0}, {0, 1, 0});
  Matrix_BuildOrtho(&projection, 200, 100, 0, 32000);
  Matrix_Multiply(&g_cameraVP, view, projection);
  // Matrix_Invert works in place, so it gets a copy and g_cameraVP stays usable for the
  // room-to-window direction.
  g_cameraInverse = g_cameraVP;
  ASSERT_TRUE(Matrix_Invert(&g_cameraInverse));
  // Setting hooks replaces the whole set, so the room entry is given again; mouseWindow stays null
  // because this test reads no mouse.
  ViewMappingHooks hooks;
  hooks.room = [](MappingRoom* out) {
    *out = g_room;
    return g_hasRoom;
  };
  hooks.cameraMode = [] { return true; };
  hooks.cameraMatrix = [](int32_t camera, bool inverse, Matrix* out) {
    if (camera != 7) return false;
    *out = inverse ? g_cameraInverse : g_cameraVP;
    return true;
  };
  View_SetMappingHooks(hooks);
  Room(1000, 1000, 1);
  // The port covers the right half of the application surface.
  View_SetWindowMapping(0, 200, 0, 200, 200, 0, 0, 200, 100, 0, 0, 7);
  double rx = 0, ry = 0;
  // Window x 300 is 100 into the 200 wide port, its middle, so it meets the camera's centre at
  // 100. Window x 250 is a quarter of the way in and gives 50.
  Map(300, 100, &rx, &ry);
  EXPECT_EQ(rx, 100);
  EXPECT_EQ(ry, 50);
  Map(250, 0, &rx, &ry);
  EXPECT_EQ(rx, 50);
  EXPECT_EQ(ry, 0);
  EXPECT_EQ(View_FindAtWindowPoint(300, 100), 0);
  EXPECT_EQ(View_FindAtWindowPoint(100, 100), -1);  // left of the port
  double wx = 0, wy = 0;
  View_RoomToWindow(0, 100, 50, &wx, &wy);
  // Truncated after float matrices: within a pixel.
  EXPECT_NEAR(wx, 300, 1);
  EXPECT_NEAR(wy, 100, 1);
  // A slot whose camera is gone keeps the port position.
  View_SetWindowMapping(1, 0, 0, 100, 100, 0, 0, 100, 100, 0, 0, 9);
  // Slot 1 belongs to a view that is not visible, which does not matter here: a direct conversion
  // checks the slot, not the room.
  View_WindowToRoom(1, 30, 40, &rx, &ry);
  EXPECT_EQ(rx, 30);
  EXPECT_EQ(ry, 40);
}

TEST(WindowMonitors, BestMonitorByOverlapThenDistance) {
  // Two side-by-side monitors, 8 doubles each (overlap, then the monitor).
  const double monitors[16] = {0, 0, 0, 0, 0, 0, 100, 100, 0, 0, 0, 0, 100, 0, 300, 100};
  // The rectangle from 90 to 140 has 10 units on the first monitor and 40 on the second, so the
  // second wins. The one from 95 to 105 has 5 on each, and the tie goes to the first. Without any
  // overlap the answer is -1 unless outside is allowed, and then the nearer monitor is chosen.
  const struct {
    double x, y, w, h;
    bool outside;
    int best;
  } cases[] = {
      {10, 10, 20, 20, false, 0},   {90, 10, 50, 20, false, 1},  {-50, -50, 10, 10, false, -1},
      {-50, -50, 10, 10, true, 0},  {400, 10, 10, 10, true, 1},  {95, 10, 10, 10, false, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Window_FindBestMonitor(c.x, c.y, c.w, c.h, monitors, 2, c.outside), c.best) << c.x << "," << c.y;
}

}  // namespace
