#include "input/IO.h"

#include <unistd.h>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "input/gamepad/Gamepad.h"
#include "input/RecordingFile.h"
#include "library/AsyncRequests.h"
#include "os/HostWindow.h"
#include "testing/HostEvents.h"

namespace {

class IOTest : public ::testing::Test {
 protected:
  // The first update takes the current state as the pending one.
  void SetUp() override {
    IO_Init(nullptr, nullptr, nullptr);
    IO_Update();
  }
  void TearDown() override { IO_Shutdown(); }
  static const InputState& S() { return IO_State(); }
};

TEST_F(IOTest, APressAndReleaseBetweenFramesShowBothInOneFrame) {
  IO_OnKeyDown(65, 0, false);
  IO_OnKeyUp(65, 0);
  IO_Update();
  EXPECT_TRUE(IO_KeyPressed(65));
  EXPECT_TRUE(IO_KeyReleased(65));
  EXPECT_FALSE(IO_KeyDown(65));
  IO_Update();
  EXPECT_FALSE(IO_KeyPressed(65));
  EXPECT_FALSE(IO_KeyReleased(65));
  // Not the mouse: a click within one frame is only released in that frame.
  IO_OnMouseButtonDown(1, 5, 6);
  IO_OnMouseButtonUp(1, 5, 6);
  IO_Update();
  EXPECT_FALSE(IO_MouseButtonPressed(1, 0));
  EXPECT_TRUE(IO_MouseButtonReleased(1, 0));
  EXPECT_FALSE(IO_MouseButtonDown(1, 0));
  EXPECT_EQ(IO_GetMouseButton(0), 0);
  EXPECT_EQ(IO_GetMouseLastButton(0), 1);
}

TEST_F(IOTest, RepeatsAndTheCurrentKey) {
  IO_OnKeyDown(65, 0, false);
  IO_Update();
  EXPECT_TRUE(IO_KeyPressed(65));
  IO_OnKeyDown(65, 0, true);
  IO_Update();
  EXPECT_FALSE(IO_KeyPressed(65));  // repeats never press again
  EXPECT_TRUE(IO_KeyDown(65));
  EXPECT_EQ(IO_GetLastKey(), 65);
  IO_OnKeyDown(66, 0, false);
  IO_OnKeyUp(66, 0);
  IO_Update();
  EXPECT_EQ(IO_GetCurrentKey(), 65);
  EXPECT_EQ(IO_GetLastKey(), 66);
  IO_OnKeyUp(65, 0);
  IO_Update();
  EXPECT_EQ(IO_GetCurrentKey(), 0);
  EXPECT_TRUE(Keyboard_CheckAnyKey(0));
  EXPECT_FALSE(Keyboard_CheckAnyKey(1));
  IO_OnKeyDown(7, 0, false);
  IO_Update();
  EXPECT_TRUE(Keyboard_CheckAnyKey(1));
  EXPECT_TRUE(Keyboard_CheckAnyKey(7));
  EXPECT_FALSE(Keyboard_CheckAnyKey(256));
}

TEST_F(IOTest, KeyMapAndOutOfRangeCodes) {
  IO_SetKeyMap(65, 66);
  IO_OnKeyDown(65, 0, false);
  IO_Update();
  EXPECT_TRUE(IO_KeyDown(66));
  EXPECT_FALSE(IO_KeyDown(65));
  EXPECT_EQ(IO_MapKey(300), 300);
  // Codes past the table, or mapped past it, change nothing.
  IO_SetKeyMap(67, -5);
  IO_SetKeyMap(68, 999);
  for (int vk : {300, -1, 67, 68}) IO_OnKeyDown(vk, 0, false);
  IO_Update();
  EXPECT_EQ(IO_GetCurrentKey(), 66);
  for (int k = 0; k < kIOKeyCount; ++k) EXPECT_EQ(IO_KeyDown(k), k == 66) << k;
  // Setters ignore what is out of range.
  IO_SetCurrentKey(300);
  EXPECT_EQ(IO_GetCurrentKey(), 66);
  IO_SetMouseButton(0, 0);
  IO_SetMouseButton(3, 10);
  EXPECT_EQ(IO_GetMouseButton(0), 0);
  IO_SetMouseButton(3, 0);
  EXPECT_EQ(IO_GetMouseButton(0), 3);
  EXPECT_FALSE(IO_MouseButtonDown(6, 0));
  EXPECT_FALSE(IO_WheelUp(-1));
}

TEST_F(IOTest, TypedText) {
  IO_OnChar(8);  // backspace on empty text
  IO_Update();
  EXPECT_EQ(IO_GetLastChar(), 8);
  EXPECT_STREQ(IO_GetKeyboardString(), "");
  for (int ch : {int('h'), int('i'), 7, 0xE9, 0xD83D, 0xDE00, int('!'), 8}) IO_OnChar(ch);
  IO_Update();
  // A character beyond the BMP is one code point of the text; backspace takes it whole.
  EXPECT_STREQ(IO_GetKeyboardString(), "hi\xC3\xA9\xF0\x9F\x98\x80");
  IO_OnChar(8);
  IO_Update();
  EXPECT_STREQ(IO_GetKeyboardString(), "hi\xC3\xA9");
  EXPECT_EQ(S().keyboardStringLength, 3);
  // Setting keeps the first 1024 characters; the next character restarts the text with it.
  IO_SetKeyboardString(std::string(1500, 'x').c_str());
  EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1024, 'x'));
  IO_OnChar('y');
  IO_Update();
  EXPECT_STREQ(IO_GetKeyboardString(), "y");
  IO_SetKeyboardString(nullptr);
  IO_Update();
  EXPECT_STREQ(IO_GetKeyboardString(), "");
  IO_SetLastChar(0x1FF);
  EXPECT_EQ(IO_GetLastChar(), -1);
}

TEST_F(IOTest, ClearingAndActivation) {
  IO_OnKeyDown(65, 0, false);
  IO_OnMouseButtonDown(2, 0, 0);
  IO_OnWheelUp();
  IO_OnChar('a');
  IO_Update();
  EXPECT_TRUE(IO_WheelUp(0));
  EXPECT_EQ(IO_GetMouseButton(0), 2);
  IO_OnActivationChange();
  IO_Update();
  EXPECT_FALSE(IO_KeyDown(65));
  EXPECT_FALSE(IO_MouseButtonDown(2, 0));
  EXPECT_EQ(IO_GetMouseButton(0), 0);
  EXPECT_EQ(IO_GetLastKey(), 0);
  EXPECT_STREQ(IO_GetKeyboardString(), "a");  // activation keeps the text
  IO_Clear();
  IO_Update();
  EXPECT_STREQ(IO_GetKeyboardString(), "");
}

TEST_F(IOTest, TouchDevicesAndTheTouchTable) {
  IO_OnPointerDown(7, 10, 20);  // slot 0, the mouse's
  IO_OnPointerDown(8, 30, 40);  // slot 1: device 1
  IO_Update();
  EXPECT_TRUE(IO_MouseButtonPressed(1, 1));
  EXPECT_TRUE(IO_MouseButtonDown(1, 1));
  EXPECT_EQ(S().deviceX[1], 30);
  EXPECT_EQ(IO_WindowTouchTable()[1].state, kTouchDown);
  IO_OnPointerMove(8, 31, 41);
  EXPECT_EQ(IO_WindowTouchTable()[1].state, kTouchMoved);
  IO_CopyToPrevious();
  EXPECT_EQ(IO_FrameTouchTable()[1].x, 31);
  IO_OnPointerUp(8, 32, 42);
  IO_OnWheelUp();
  IO_Update();
  EXPECT_TRUE(IO_MouseButtonReleased(1, 1));
  EXPECT_FALSE(IO_MouseButtonDown(1, 1));
  EXPECT_FALSE(IO_WheelUp(1));  // touch devices have no wheel
  EXPECT_EQ(IO_WindowTouchTable()[1].state, 0);
  // A freed slot is taken again first.
  IO_OnPointerDown(9, 1, 1);
  EXPECT_EQ(IO_WindowTouchTable()[1].pointerId, 9);
}

TEST_F(IOTest, MouseLockSkipsTenUpdates) {
  IO_OnMouseMove(10, 10);
  IO_Update();
  IO_OnMouseMove(15, 12);
  IO_Update();
  EXPECT_EQ(IO_GetMouseDeltaX(), 5);
  EXPECT_EQ(IO_GetMouseDeltaY(), 2);
  IO_SetMouseLock(true);
  IO_OnMouseMove(40, 40);
  for (int i = 0; i < 10; ++i) {
    IO_Update();
    EXPECT_EQ(IO_GetMouseDeltaX(), 0) << i;
  }
  IO_Update();
  EXPECT_EQ(IO_GetMouseDeltaX(), 40);  // against the centre of a window of size 0
  // Signed 16-bit positions.
  IO_OnMouseMove(0x1FFFF, 3);
  IO_Update();
  EXPECT_EQ(S().mouseWindowX, -1);
}

// The whole road from host events: SDL events pushed to a window on the offscreen driver.
TEST(IOWindowTest, HostEventsReachTheState) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  HostWindow* window = HostWindow_Create("io", 64, 48, 0);
  ASSERT_NE(window, nullptr);
  HostWindow_PumpEvents();
  IO_Init(window, nullptr, nullptr);
  IO_Update();
  const Uint32 id = SDL_GetWindowID(static_cast<SDL_Window*>(HostWindow_GetNative(window)));
  hostevents::Key(id, true, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
  hostevents::Key(id, true, SDL_SCANCODE_RALT, KMOD_LSHIFT | KMOD_RALT);
  hostevents::Text(id, "Q\xF0\x9F\x98\x80");
  hostevents::Button(id, true, SDL_BUTTON_RIGHT, 0, 0);
  hostevents::Move(id, 12, 34);
  HostWindow_PumpEvents();
  IO_Update();
  // Left Shift is derived from the physical key while Shift is down; right Alt gives both codes.
  for (int k : {16, 160, 18, 165}) EXPECT_TRUE(IO_KeyPressed(k) && IO_KeyDown(k)) << k;
  EXPECT_FALSE(IO_KeyDown(161));
  EXPECT_FALSE(IO_KeyDown(164));
  EXPECT_STREQ(IO_GetKeyboardString(), "Q\xF0\x9F\x98\x80");
  EXPECT_EQ(IO_GetLastChar(), 0xDE00);
  EXPECT_TRUE(IO_MouseButtonPressed(2, 0));
  EXPECT_EQ(IO_State().mouseWindowX, 12);
  EXPECT_EQ(IO_State().mouseWindowY, 34);
  hostevents::Key(id, false, SDL_SCANCODE_LSHIFT);
  HostWindow_PumpEvents();
  IO_Update();
  EXPECT_TRUE(IO_KeyReleased(160));
  EXPECT_TRUE(IO_KeyReleased(16));
  EXPECT_FALSE(IO_KeyDown(160));
  IO_Shutdown();
  HostWindow_Destroy(window);
  unsetenv("SDL_VIDEODRIVER");
}

}  // namespace

namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(IORawFileTest, RecordedFramesPlayBackAfterTheirHeader) {
  const std::string path = ::testing::TempDir() + "io_raw_frames_" + std::to_string(::getpid()) + ".bin";
  IORecordingHeader made;
  made.gameSpeed = 30;
  made.randomSeed = 77;
  made.fixedClock = true;
  IO_SetRecordingHeader(made);
  ASSERT_TRUE(IO_Init(nullptr, path.c_str(), nullptr));
  IO_Update();
  IO_OnKeyDown(65, 0, false);
  IO_OnChar('z');
  IO_OnMouseMove(7, 9);
  IO_Update();
  IO_OnKeyUp(65, 0);
  IO_Update();
  IO_Shutdown();
  IO_SetRecordingHeader(IORecordingHeader{});
  IORecordingHeader read;
  long frames = 0;
  EXPECT_EQ(IORecording_CheckFile(path.c_str(), &read, &frames), "");
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(read.gameSpeed, 30);
  EXPECT_EQ(read.randomSeed, 77u);
  EXPECT_TRUE(read.fixedClock);
  EXPECT_EQ(FileBytes(path).size(), kIORecordingHeaderSize + 3 * kIOFrameSize);

  ASSERT_TRUE(IO_Init(nullptr, nullptr, path.c_str()));
  EXPECT_STREQ(IO_PlaybackError(), "");
  IO_Update();
  IO_OnKeyDown(66, 0, false);  // window input is ignored while playing
  IO_Update();
  EXPECT_TRUE(IO_KeyPressed(65));
  EXPECT_FALSE(IO_KeyDown(66));
  EXPECT_STREQ(IO_GetKeyboardString(), "z");
  EXPECT_EQ(IO_State().keyboardStringLength, 1);
  EXPECT_EQ(IO_State().deviceX[0], 7);
  IO_Update();
  EXPECT_TRUE(IO_KeyReleased(65));
  IO_Update();
  EXPECT_FALSE(IO_KeyReleased(65));
  IO_Shutdown();
  std::remove(path.c_str());
}

// The first pads are part of each frame: their values as the back end gave them come back
// into the same slots, and a pad with more inputs than a record holds gets the rest released.
TEST(IORawFileTest, PadsPlayBackIntoTheirSlots) {
  const std::string path = ::testing::TempDir() + "io_raw_pads_" + std::to_string(::getpid()) + ".bin";
  auto makePad = [] {
    Gamepad_SetSlotCount(2);
    GamepadSlots[0] = new CGamepad(kIOPadButtons + 2, kIOPadAxes);
    GamepadSlots[1] = new CGamepad(kIOPadButtons, kIOPadAxes);
    return GamepadSlots[0];
  };
  IO_Init(nullptr, path.c_str(), nullptr);
  CGamepad* pad = makePad();
  pad->SetConnected(true);
  pad->axisDeadzone = 0.5f;  // the record keeps the raw value under the dead zone
  float buttons[kIOPadButtons + 2] = {};
  float axes[kIOPadAxes] = {0.25f, -1.0f, 0, 0};
  buttons[3] = 1.0f;
  buttons[kIOPadButtons + 1] = 1.0f;  // beyond the record
  pad->SetValues(buttons, axes);
  IO_Update();
  IO_Shutdown();  // frees the pads

  IO_Init(nullptr, nullptr, path.c_str());
  pad = makePad();
  IO_Update();
  EXPECT_TRUE(pad->IsConnected());
  EXPECT_FALSE(GamepadSlots[1]->IsConnected());
  EXPECT_EQ(pad->RawButton(3), 1.0f);
  EXPECT_EQ(pad->RawButton(kIOPadButtons + 1), 0.0f);
  EXPECT_EQ(pad->RawAxis(0), 0.25f);
  EXPECT_EQ(pad->RawAxis(1), -1.0f);
  IO_Shutdown();
  std::remove(path.c_str());
  Async_FreeAll();  // the pad's discovery event, which no game here takes
}

// A file that is not a whole recording of this version is refused when it is opened: no
// frame of it plays, and the file is left as it was.
TEST(IORawFileTest, PlaybackRefusesWhatIsNotAWholeRecording) {
  const std::string path = ::testing::TempDir() + "io_raw_refused_" + std::to_string(::getpid()) + ".bin";
  std::vector<uint8_t> good(kIORecordingHeaderSize + 2 * kIOFrameSize, 0);
  IORecording_EncodeHeader(IORecordingHeader{}, good.data());
  good[kIORecordingHeaderSize + 4 + 4 + 4 + 4 * (kIOTextCapacity + 1) + 65] = 1;  // key 65 down in frame 1
  struct Case {
    const char* name;
    size_t keep;  // bytes of the good file kept
    size_t at;    // a byte changed, or SIZE_MAX
    uint8_t value;
    const char* why;
  };
  const Case cases[] = {
      {"whole", good.size(), SIZE_MAX, 0, ""},
      {"empty", 0, SIZE_MAX, 0, "it is not an input recording"},
      {"other magic", good.size(), 0, 'X', "it is not an input recording"},
      {"header cut", 20, SIZE_MAX, 0, "its header is cut short"},
      {"newer version", good.size(), 8, 2, "it is version 2, this runner plays version 1"},
      {"other frame size", good.size(), 12, 0, "its frame records are not 5482 bytes"},
      {"speed not a number", good.size(), 23, 0xFF, "its game speed is not a number of frames per second"},
      {"unknown clock", good.size(), 28, 7, "its clock mode 7 is unknown"},
      {"last frame cut", good.size() - 1, SIZE_MAX, 0, "it is truncated: frame 2 is cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<long>(c.keep));
    if (c.at != SIZE_MAX) bytes[c.at] = c.value;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    EXPECT_EQ(IO_Init(nullptr, nullptr, path.c_str()), *c.why == 0);
    EXPECT_STREQ(IO_PlaybackError(), c.why);
    IO_Update();
    EXPECT_EQ(IO_KeyDown(65), *c.why == 0);
    IO_Shutdown();
    EXPECT_EQ(FileBytes(path), bytes);
  }
  std::remove(path.c_str());
}

}  // namespace
