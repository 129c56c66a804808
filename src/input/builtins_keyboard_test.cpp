/*
 * Calls the keyboard, mouse, gesture and virtual-key built-ins by their script names and checks
 * their answers against simulated input. Events go into a pending state, and IO_Update turns that
 * into the frame the built-ins read, so the tests send events, update, then query. The fixture
 * replaces the host's key, num lock and injection hooks with lambdas over three globals and resets
 * them around each test. The last test leaves the fixture out and sends injected keys through a
 * hidden window instead.
 */
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "input/IO.h"
#include "os/HostWindow.h"
#include "input/KeyboardBuiltins.h"
#include "input/KeyboardHost.h"
#include "input/VirtualKeys.h"
#include "library/buffer/IBuffer.h"
#include "library/LibraryTestSupport.h"

namespace {

using valuetest::Real;

// Injected key events in call order, as text such as "65 down", so that one comparison checks
// codes, directions and order together.
std::vector<std::string> g_injected;
bool g_numLock = false;
// The one key code the fake host reports as down; -1 matches none of the codes the tests ask for.
int32_t g_directKey = -1;

// The static's initialiser runs once per process, so the fixture and the window test can both call
// this, whichever runs first.
void RegisterOnce() {
  static const bool registered = [] {
    RegisterInteractionFunctions(2);
    Builtins_Register_DeviceMouse();
    return true;
  }();
  (void)registered;
}

// Starts each test with IO that has no window, an empty error list and a host whose hooks read the
// globals above.
class KeyboardBuiltins : public libtest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    RegisterOnce();
    valuetest::Errors().clear();
    IO_Init(nullptr, nullptr, nullptr);
    IO_Update();  // the first update takes the current state as the pending one
    g_injected.clear();
    g_numLock = false;
    g_directKey = -1;
    // The lambdas capture nothing and read the globals when called, so a test can change
    // g_directKey or g_numLock after the host is installed.
    KeyboardHost host;
    host.keyDown = [](int32_t vk) { return vk == g_directKey; };
    host.numLock = [] { return g_numLock; };
    host.inject = [](int32_t vk, bool down) { g_injected.push_back(std::to_string(vk) + (down ? " down" : " up")); };
    host.pump = [] {};
    Keyboard_SetHost(host);
  }
  void TearDown() override {
    // Host and GUI matrix outlive a test; without this reset the scaled matrices of some tests
    // would shift the positions in later ones.
    Keyboard_SetHost(KeyboardHost{});
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GUI_SetWindowToGuiMatrix(identity);
    IO_Shutdown();
    BuiltinTest::TearDown();
  }
  // A frame with window touch slot 1 held at (x, y) or released.
  static void TouchFrame(bool held, int32_t x = 0, int32_t y = 0) {
    // Writes the window's touch table directly, in place of a touch message, then advances one
    // frame; successive calls therefore play out a gesture frame by frame.
    TouchSlot& t = IO_WindowTouchTable()[1];
    t = TouchSlot{held ? kTouchMoved : 0, x, y, 7};
    IO_CopyToPrevious();
    IO_Update();
  }
};

TEST_F(KeyboardBuiltins, KeyChecksCoverNoKeyAnyKeyAndRange) {
  struct Case {
    double k;
    double check, pressed;
  };
  // Code 0 stands for "no key" and answers 1 while nothing is down; code 1 stands for "any key".
  // 256 and -1 lie outside the key range and answer 0 without an error.
  const Case idle[] = {{0, 1, 1}, {1, 0, 0}, {65, 0, 0}, {256, 0, 0}, {-1, 0, 0}};
  for (const Case& c : idle) {
    EXPECT_EQ(Num("keyboard_check", {Real(c.k)}), c.check) << c.k;
    EXPECT_EQ(Num("keyboard_check_pressed", {Real(c.k)}), c.pressed) << c.k;
  }
  IO_OnKeyDown(65, 0, false);
  IO_Update();
  // With 65 down the two special codes swap their answers, while its neighbour 66 stays 0.
  const Case held[] = {{0, 0, 0}, {1, 1, 1}, {65, 1, 1}, {66, 0, 0}, {256, 0, 0}};
  for (const Case& c : held) {
    EXPECT_EQ(Num("keyboard_check", {Real(c.k)}), c.check) << c.k;
    EXPECT_EQ(Num("keyboard_check_pressed", {Real(c.k)}), c.pressed) << c.k;
  }
  // An update with no new event turns the press into a hold, so "pressed" lasts a single frame.
  IO_Update();
  EXPECT_EQ(Num("keyboard_check_pressed", {Real(65)}), 0);
  IO_OnKeyUp(65, 0);
  IO_Update();
  EXPECT_EQ(Num("keyboard_check_released", {Real(65)}), 1);
  EXPECT_EQ(Num("keyboard_check_released", {Real(1)}), 1);
  EXPECT_EQ(Num("keyboard_check", {Real(0)}), 1);

  IO_OnKeyDown(70, 0, false);
  IO_Update();
  Call("keyboard_clear", {Real(70)});
  EXPECT_EQ(Num("keyboard_check", {Real(70)}), 0);
  IO_Update();
  EXPECT_EQ(Num("keyboard_check", {Real(70)}), 0);  // the pending state was cleared too
}

TEST_F(KeyboardBuiltins, KeyMapRemapsUntilUnset) {
  // While the map is set, physical key 65 counts as 66 and no longer as itself; unsetting it makes
  // 65 map to 65 again.
  Call("keyboard_set_map", {Real(65), Real(66)});
  EXPECT_EQ(Num("keyboard_get_map", {Real(65)}), 66);
  IO_OnKeyDown(65, 0, false);
  IO_Update();
  EXPECT_EQ(Num("keyboard_check", {Real(66)}), 1);
  EXPECT_EQ(Num("keyboard_check", {Real(65)}), 0);
  Call("keyboard_unset_map", {});
  EXPECT_EQ(Num("keyboard_get_map", {Real(65)}), 65);
}

TEST_F(KeyboardBuiltins, DirectKeysNumLockAndInjection) {
  // Direct checks ask the host at the moment of the call, which is why no IO_Update is needed
  // between changing the key and reading it.
  g_directKey = 20;
  EXPECT_EQ(Num("keyboard_check_direct", {Real(20)}), 1);
  EXPECT_EQ(Num("keyboard_check_direct", {Real(1)}), 1);
  EXPECT_EQ(Num("keyboard_check_direct", {Real(21)}), 0);
  g_directKey = 7;  // below the any-key range
  EXPECT_EQ(Num("keyboard_check_direct", {Real(1)}), 0);

  EXPECT_EQ(Num("keyboard_get_numlock", {}), 0);
  // The fake num lock is off, so asking for off injects nothing. Asking for on injects a press and
  // release of key 144, which toggles the lock.
  Call("keyboard_set_numlock", {Real(0)});
  EXPECT_TRUE(g_injected.empty());
  Call("keyboard_set_numlock", {Real(1)});
  Call("keyboard_key_press", {Real(65)});
  Call("keyboard_key_release", {Real(65)});
  EXPECT_EQ(g_injected, (std::vector<std::string>{"144 down", "144 up", "65 down", "65 up"}));
  EXPECT_EQ(RValue_GetKind(&Call("keyboard_virtual_status", {})), VALUE_UNDEFINED);
}

TEST_F(KeyboardBuiltins, MouseButtonsOfDevicesAndClearing) {
  IO_OnMouseMove(10, 20);
  IO_OnMouseButtonDown(2, 10, 20);
  IO_Update();
  // Button -1 means any button and 0 means none, so with button 2 held they answer 1 and 0. Button
  // 6 is out of range and answers 0.
  EXPECT_EQ(Num("mouse_check_button", {Real(-1)}), 1);
  EXPECT_EQ(Num("mouse_check_button", {Real(0)}), 0);
  EXPECT_EQ(Num("mouse_check_button", {Real(2)}), 1);
  EXPECT_EQ(Num("mouse_check_button", {Real(6)}), 0);
  EXPECT_EQ(Num("mouse_check_button_pressed", {Real(2)}), 1);
  EXPECT_EQ(Num("device_mouse_check_button", {Real(0), Real(2)}), 1);
  EXPECT_EQ(Num("device_mouse_check_button", {Real(10), Real(0)}), 0);  // no such device: not even "none"
  // Device 1 exists but has no button down, so "none" holds for it.
  EXPECT_EQ(Num("device_mouse_check_button", {Real(1), Real(0)}), 1);
  EXPECT_EQ(Num("device_mouse_raw_x", {Real(0)}), 10);
  EXPECT_EQ(Num("device_mouse_raw_y", {Real(0)}), 20);
  EXPECT_EQ(Num("device_mouse_raw_x", {Real(10)}), 0);
  EXPECT_EQ(Num("device_mouse_x", {Real(-1)}), 0);

  IO_OnMouseButtonDown(1, 10, 20);  // pending only
  // Clearing has to drop the pending press of button 1 as well as the held button 2, or the next
  // update would bring button 1 back as a new press.
  Call("mouse_clear", {Real(-1)});
  EXPECT_EQ(Num("mouse_check_button", {Real(-1)}), 0);
  IO_Update();
  EXPECT_EQ(Num("mouse_check_button", {Real(-1)}), 0);
  EXPECT_EQ(Num("mouse_check_button_pressed", {Real(1)}), 0);
}

TEST_F(KeyboardBuiltins, GuiPositionsFloorThroughTheWindowToGuiMatrix) {
  // Elements 0 and 5 scale and elements 12 and 13 move, so GUI x = 0.5 * x - 10.25 and GUI y = 0.5
  // * y + 3.5.
  const float m[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, -10.25f, 3.5f, 0, 1};
  GUI_SetWindowToGuiMatrix(m);
  IO_OnMouseMove(41, 9);
  IO_Update();
  EXPECT_EQ(Num("device_mouse_x_to_gui", {Real(0)}), 10);  // floor(20.5 - 10.25)
  EXPECT_EQ(Num("device_mouse_y_to_gui", {Real(0)}), 8);   // floor(4.5 + 3.5)
  // A device out of range gives undefined here, unlike the raw position, which gives 0.
  EXPECT_EQ(RValue_GetKind(&Call("device_mouse_x_to_gui", {Real(10)})), VALUE_UNDEFINED);
}

TEST_F(KeyboardBuiltins, VirtualKeyHandlesAndAFullTable) {
  // Handles are the slot number plus one, so filling the table yields 1, 2, 3 and so on, and the
  // next add answers -1.
  for (int i = 1; i <= kVirtualKeyCount; ++i) ASSERT_EQ(Num("virtual_key_add", {Real(0), Real(0), Real(1), Real(1), Real(32)}), i);
  EXPECT_EQ(Num("Zoqo_AddVirtualKey", {Real(0), Real(0), Real(1), Real(1), Real(32)}), -1);
  // Handle 128 is slot 127, the last one; show and hide change the visible flag and leave the
  // in-use flag alone.
  Call("virtual_key_show", {Real(128)});
  EXPECT_EQ(VirtualKey_Get(127)->flags, kVirtualKeyInUse | kVirtualKeyVisible);
  Call("virtual_key_hide", {Real(128)});
  EXPECT_EQ(VirtualKey_Get(127)->flags, kVirtualKeyInUse);
  // Deleting handle 5 frees slot 4, the only gap in the full table, so the next add gets handle 5
  // again.
  Call("virtual_key_delete", {Real(5)});
  EXPECT_EQ(Num("virtual_key_add", {Real(1), Real(2), Real(3), Real(4), Real(65)}), 5);
  EXPECT_TRUE(valuetest::Errors().empty());
  // One below the first handle, one past the last, and a negative value; each must report exactly
  // one error.
  for (double bad : {0.0, 129.0, -3.0}) {
    valuetest::Errors().clear();
    Call("virtual_key_delete", {Real(bad)});
    ASSERT_EQ(valuetest::Errors().size(), 1u) << bad;
    EXPECT_NE(valuetest::Errors()[0].find("Illegal virtual key handle"), std::string::npos);
  }
  // The right edge is stored as x plus width: 1 + 3 = 4.
  EXPECT_EQ(VirtualKey_Get(4)->right, 4);
  VirtualKey_DeleteAll();
  EXPECT_EQ(VirtualKey_FindFree(), 0);
}

TEST_F(KeyboardBuiltins, TouchedKeyIsPressedThenHeldThenReleased) {
  const float m[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GUI_SetWindowToGuiMatrix(m);  // GUI coordinates are half the window's
  // The key covers GUI 10 up to 30 on both axes, which is 20 up to 60 in window pixels.
  ASSERT_EQ(Num("virtual_key_add", {Real(10), Real(10), Real(20), Real(20), Real(32)}), 1);
  // Window x of 30, 40 and 58 become GUI 15, 20 and 29, all inside. The first touched frame
  // answers pressed but not yet down, later ones down, and letting go answers released for one
  // frame.
  struct Frame {
    bool held;
    int32_t x;
    double pressed, down, released;
  } frames[] = {
      {true, 30, 1, 0, 0}, {true, 40, 0, 1, 0}, {true, 58, 0, 1, 0}, {false, 0, 0, 0, 1}, {false, 0, 0, 0, 0},
      {true, 60, 0, 0, 0},  // GUI x 30 is past the right edge
  };
  int n = 0;
  for (const Frame& f : frames) {
    TouchFrame(f.held, f.x, 30);
    EXPECT_EQ(Num("keyboard_check_pressed", {Real(32)}), f.pressed) << n;
    EXPECT_EQ(Num("keyboard_check", {Real(32)}), f.down) << n;
    EXPECT_EQ(Num("keyboard_check_released", {Real(32)}), f.released) << n;
    ++n;
  }
  EXPECT_EQ(IO_FrameTouchTable()[1].state, 0);  // consumed
}

TEST_F(KeyboardBuiltins, VirtualKeyBlockSavesAndLoads) {
  VirtualKey_Add(1, 2, 3, 4, 65);
  VirtualKey_Add(5, 6, 7, 8, 66);
  VirtualKey_Get(1)->flags |= kVirtualKeyVisible;
  IBuffer saved;
  VirtualKeys_Save(&saved);
  // Two 32-bit header fields take 8 bytes. Each slot takes 44: two 16-bit fields and ten 32-bit
  // ones, 4 + 40.
  EXPECT_EQ(saved.m_position, 8 + kVirtualKeyCount * 44);
  VirtualKey_DeleteAll();
  // Saving leaves the position at the end, so loading has to start by going back.
  saved.Seek(eSeek_Start, 0);
  ASSERT_TRUE(VirtualKeys_Load(&saved));
  EXPECT_EQ(VirtualKey_Get(1)->flags, kVirtualKeyInUse | kVirtualKeyVisible);
  // Top 6 plus height 8. Slot 2 below was never added and must come back unused.
  EXPECT_EQ(VirtualKey_Get(1)->bottom, 14);
  EXPECT_EQ(VirtualKey_Get(1)->key, 66);
  EXPECT_EQ(VirtualKey_Get(1)->index, 1);
  EXPECT_EQ(VirtualKey_Get(2)->flags, 0);

  // Builds a block by hand with all slot fields set to 1. The header's count and the slots really
  // written are separate, so a block can hold fewer or more slots than it claims.
  auto block = [](int32_t marker, int32_t count, int slots) {
    auto b = std::make_unique<IBuffer>();
    RValue v;
    RValue_SetReal(&v, marker);
    b->Write(eBuffer_S32, &v);
    RValue_SetReal(&v, count);
    b->Write(eBuffer_S32, &v);
    for (int s = 0; s < slots; ++s) {
      RValue_SetReal(&v, 1);
      b->Write(eBuffer_U16, &v);
      b->Write(eBuffer_U16, &v);
      for (int f = 0; f < 10; ++f) b->Write(eBuffer_S32, &v);
    }
    b->Seek(eSeek_Start, 0);
    return b;
  };
  // A complete block is still refused when its marker is 851 instead of 852.
  EXPECT_FALSE(VirtualKeys_Load(block(851, 128, 128).get()));
  EXPECT_FALSE(VirtualKeys_Load(block(852, 128, 3).get()));  // cut short
  // A count past the table reads the table's worth and stops.
  auto big = block(852, 1000000, 129);
  EXPECT_TRUE(VirtualKeys_Load(big.get()));
  // 129 slots were written, so the last 44 bytes stay unread.
  EXPECT_EQ(big->m_position, 8 + kVirtualKeyCount * 44);
  EXPECT_EQ(VirtualKey_Get(127)->key, 1);
  // A negative count loads as no slots and still succeeds.
  EXPECT_TRUE(VirtualKeys_Load(block(852, -5, 0).get()));
}

TEST_F(KeyboardBuiltins, RegistrationNamesAndCounts) {
  struct Case {
    const char* name;
    int32_t argc;
  } cases[] = {{"keyboard_check", 1},         {"keyboard_set_map", 2},       {"keyboard_virtual_show", 4},
               {"device_mouse_dbclick_enable", 0}, {"browser_input_capture", 1}, {"Zoqo_MouseXRaw", 1},
               {"device_mouse_y_to_gui", 1},  {"Zoqo_MouseCheckButtonPressed", 2}, {"gesture_get_tap_count", 0},
               {"gesture_rotate_angle", 1}};
  for (const Case& c : cases) {
    const int32_t index = Function_FindBuiltin(c.name);
    // A fatal check, because the index is used to look up the entry on the next line.
    ASSERT_GE(index, 0) << c.name;
    EXPECT_EQ(Function_Entry(index)->argCount, c.argc) << c.name;
  }
  // Registered with a count of 0, yet the function reads the argument it is given.
  Call("device_mouse_dbclick_enable", {Real(1)});
  EXPECT_TRUE(DeviceMouse_DoubleClickEnabled());
}

}  // namespace

namespace {

// An injected key comes back through the window's messages like a real one.
TEST(KeyboardHostTest, InjectedKeysReturnThroughTheWindow) {
  RegisterOnce();
  // SDL reads this variable when its video layer starts, so it must be set before the window is
  // created.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  HostWindow* window = HostWindow_Create("keys", 32, 32, kHostWindowHidden);
  ASSERT_NE(window, nullptr);
  // Handles the events of the window's creation before IO starts, so they don't mix with the
  // injected keys.
  HostWindow_PumpEvents();
  IO_Init(window, nullptr, nullptr);
  IO_Update();
  RValue args[1];
  RValue result;
  RValue_SetUndefined(&result);
  RValue_SetReal(&args[0], 65);
  // A failed ASSERT returns from this lambda only, not from the test, and it needs the lambda to
  // return void.
  auto call = [&](const char* name) {
    const int32_t index = Function_FindBuiltin(name);
    ASSERT_GE(index, 0) << name;
    Function_Entry(index)->function(result, nullptr, nullptr, 1, args);
  };
  call("keyboard_key_press");
  // The injected key is only a window message at first: pumping hands it to IO as pending, and the
  // update makes it visible.
  HostWindow_PumpEvents();
  IO_Update();
  EXPECT_TRUE(IO_KeyPressed(65));
  EXPECT_TRUE(IO_KeyDown(65));
  call("keyboard_key_release");
  HostWindow_PumpEvents();
  IO_Update();
  EXPECT_TRUE(IO_KeyReleased(65));
  EXPECT_FALSE(IO_KeyDown(65));
  // IO was given the window, so it shuts down before the window is destroyed.
  IO_Shutdown();
  HostWindow_Destroy(window);
  unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
