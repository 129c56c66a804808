// The SDL back ends and the built-ins, with SDL's virtual joysticks as the pads.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "input/gamepad/Gamepad.h"
#include "input/gamepad/GamepadMapping.h"
#include "input/gamepad/GamepadTestSupport.h"
#include "input/IO.h"
#include "os/HostWindow.h"
#include "library/LibraryTestSupport.h"

namespace {

using padtest::Events;
using valuetest::Real;
using valuetest::Text;

// A plugged virtual pad, unplugged when it goes.
class VirtualPad {
 public:
  // A negative index from SDL means the attach failed; then nothing is opened and Ok() returns
  // false, so a test asserts Ok() before it moves any input.
  VirtualPad(SDL_JoystickType type, int axes, int buttons, int hats) {
    m_index = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
    m_joystick = m_index >= 0 ? SDL_JoystickOpen(m_index) : nullptr;
  }
  ~VirtualPad() { Unplug(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;
  bool Ok() const { return m_joystick != nullptr; }
  void Button(int b, bool down) { SDL_JoystickSetVirtualButton(m_joystick, b, down ? 1 : 0); }
  void Axis(int a, Sint16 v) { SDL_JoystickSetVirtualAxis(m_joystick, a, v); }
  void Hat(int h, Uint8 v) { SDL_JoystickSetVirtualHat(m_joystick, h, v); }
  // The GUID text the raw back end keys its mappings with.
  std::string Guid() const {
    SDL_JoystickGUID g = SDL_JoystickGetGUID(m_joystick);
    // Bytes 2 and 3 are zeroed before printing, so the text equals what gamepad_get_guid returns
    // for the raw slot and can start a mapping row that matches this pad.
    g.data[2] = g.data[3] = 0;
    // Sixteen bytes at two hex digits each, plus the terminator, make 33. Each snprintf writes two
    // digits and a NUL which the next one overwrites; the last, at offset 30, leaves its NUL at
    // 32.
    char text[33];
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", g.data[i]);
    return text;
  }
  // Can be called twice: the null check lets the destructor run after an explicit unplug. The
  // instance ID is read before the close, while the handle is still valid, and the device index is
  // looked up again from it, because indices shift as other devices come and go and m_index may be
  // stale.
  void Unplug() {
    if (!m_joystick) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(m_joystick);
    SDL_JoystickClose(m_joystick);
    m_joystick = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  }

 private:
  int m_index = -1;
  SDL_Joystick* m_joystick = nullptr;
};

// Runs the built-ins by name against real SDL joystick state. Pads declared in a test body are
// destroyed before TearDown, so Gamepad_Shutdown runs with them already detached.
class GamepadBackEnds : public libtest::BuiltinTest {
 protected:
  // The dummy video driver is chosen before a test creates a window, so no display is needed.
  // Registration also calls GamepadMappings_Init, so the clear must come after it for the first
  // test to start with an empty database as the later ones do.
  void SetUp() override {
    BuiltinTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // A static initialised by a lambda runs once per process, so the function table gets each
    // built-in a single time however many tests run.
    static const bool registered = [] {
      InitGamepadFunctions();
      return true;
    }();
    (void)registered;
    GamepadMappings_Clear();
    valuetest::Errors().clear();
  }
  void TearDown() override {
    Gamepad_Shutdown();
    GamepadMappings_Clear();
    BuiltinTest::TearDown();
  }
  // Calls a built-in that takes a slot and a button or axis code, and returns its numeric result.
  double N(const char* name, int32_t slot, double code) { return Num(name, {Real(slot), Real(code)}); }
  // Built with the fixture, before SetUp, and destroyed after TearDown, so events and lines from
  // both are recorded too.
  padtest::Recorders m_recorders;
};

TEST_F(GamepadBackEnds, RawPadReadsThroughItsMappingAndKeepsItsSlotAcrossReplugs) {
  // With these arguments the table has 12 slots: game controllers go in from slot 0 and raw
  // joysticks from slot 4, which is why the first raw pad is expected at 4.
  Gamepad_Init(false, true);
  ASSERT_EQ(Num("gamepad_get_device_count", {}), 12);
  auto pad = std::make_unique<VirtualPad>(SDL_JOYSTICK_TYPE_UNKNOWN, 3, 8, 1);
  ASSERT_TRUE(pad->Ok());
  // The row ties "a" to raw button 2, "b" to raw button 1, "dpup" to bit 1 of hat 0 (SDL_HAT_UP)
  // and three controls to axes 0 to 2. It must be in the database before the first update, which
  // discovers the pad and looks its GUID up.
  const std::string row = pad->Guid() + ",Test Pad,a:b2,b:b1,dpup:h0.1,leftx:a0,lefty:a1,lefttrigger:a2,platform:Linux,";
  Call("gamepad_add_hardware_mapping_from_string", {Text(row.c_str())});
  Gamepad_Update();
  // ASSERT rather than EXPECT, because the next lines index the list.
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].type, "gamepad discovered");
  EXPECT_EQ(Events()[0].pad, 4);
  EXPECT_EQ(Str("gamepad_get_description", {Real(4)}), "Test Pad");
  EXPECT_EQ(Str("gamepad_get_guid", {Real(4)}), pad->Guid());
  pad->Button(2, true);
  pad->Axis(0, 32767);
  // This trigger is bound to a whole axis, so its rest position is the axis minimum: -32768 reads
  // as 0. An axis left at its centre would not read as released.
  pad->Axis(2, -32768);
  pad->Hat(0, SDL_HAT_UP);
  pad->Button(5, true);
  Gamepad_Update();
  EXPECT_EQ(N("gamepad_button_check", 4, 32769), 1);  // "a" is raw button 2
  // The update before this one saw the button up, so this update is the press edge.
  EXPECT_EQ(N("gamepad_button_check_pressed", 4, 32769), 1);
  EXPECT_EQ(N("gamepad_button_check", 4, 32770), 0);
  EXPECT_EQ(N("gamepad_button_check", 4, 32781), 1);  // dpup from the hat
  EXPECT_NEAR(N("gamepad_axis_value", 4, 32785), 1.0, 1e-4);
  EXPECT_NEAR(N("gamepad_button_value", 4, 32775), 0.0, 1e-4);  // a whole-axis trigger at rest
  // 17 mapped buttons and the 6 unbound raw ones after them; axes all bound.
  EXPECT_EQ(Num("gamepad_button_count", {Real(4)}), 17 + 8 - 2);
  EXPECT_EQ(Num("gamepad_axis_count", {Real(4)}), 4);
  // Buttons 1 and 2 are bound, which leaves 0, 3, 4, 5, 6 and 7 to follow the mapped ones in that
  // order. Raw button 5 is at position 3 among them, so its index is 17 + 3 = 20.
  EXPECT_EQ(N("gamepad_button_value", 4, 17 + 3), 1);  // raw button 5, the fourth unbound one
  pad->Unplug();
  Gamepad_Update();
  ASSERT_EQ(Events().size(), 2u);
  EXPECT_EQ(Events()[1].type, "gamepad lost");
  EXPECT_EQ(Events()[1].pad, 4);
  // The slot itself remains after the loss, but it reports no connection and no buttons.
  EXPECT_EQ(Num("gamepad_is_connected", {Real(4)}), 0);
  EXPECT_EQ(Num("gamepad_button_count", {Real(4)}), 0);
  // A smaller pad takes the freed slot 4. The same two buttons are bound, so the count becomes 17
  // + 4 - 2 = 19, which shows that the sizes come from the new device and not from the old one.
  VirtualPad other(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
  Gamepad_Update();
  ASSERT_EQ(Events().size(), 3u);
  EXPECT_EQ(Events()[2].pad, 4);
  // Virtual pads share one GUID, so the new device finds the same mapping.
  EXPECT_EQ(Num("gamepad_button_count", {Real(4)}), 17 + 4 - 2);
  EXPECT_EQ(Str("gamepad_get_description", {Real(4)}), "Test Pad");
}

TEST_F(GamepadBackEnds, RawPadValuesHoldWhileTheWindowIsNotInFront) {
  // The test window never has the focus: SDL must not drop the pad's input for that.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  HostWindow* window = HostWindow_Create("pads", 32, 32, kHostWindowHidden);
  ASSERT_NE(window, nullptr);
  IO_Init(window, "", "");
  Gamepad_Init(false, true);
  // The database is empty here, so the pad has no mapping and the codes 1 and 0 below are plain
  // raw button and axis numbers.
  VirtualPad pad(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
  ASSERT_TRUE(pad.Ok());
  HostWindow_Show(window);
  // This update has to run while the window is shown: it connects the pad and sets the zero values
  // that the hidden phase must keep.
  Gamepad_Update();
  EXPECT_EQ(Num("gamepad_is_connected", {Real(4)}), 1);
  EXPECT_EQ(N("gamepad_button_value", 4, 1), 0);
  // Hidden: the press is not read, and the pad stays connected with its old values.
  SDL_HideWindow(static_cast<SDL_Window*>(HostWindow_GetNative(window)));
  pad.Button(1, true);
  pad.Axis(0, 32767);
  Gamepad_Update();
  EXPECT_EQ(N("gamepad_button_value", 4, 1), 0);
  EXPECT_NEAR(N("gamepad_axis_value", 4, 0), 0.0, 1e-4);
  EXPECT_EQ(Num("gamepad_is_connected", {Real(4)}), 1);
  // The virtual button and axis are still held, so the first update after the window returns picks
  // both up without a new press.
  HostWindow_Show(window);
  Gamepad_Update();
  EXPECT_EQ(N("gamepad_button_value", 4, 1), 1);
  EXPECT_NEAR(N("gamepad_axis_value", 4, 0), 1.0, 1e-4);
  IO_Init(nullptr, "", "");  // lets go of the window, leaving the joystick layer up
  HostWindow_Destroy(window);
  // Hints are process-wide, so this one is put back for the tests that follow.
  SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
}

// The input layer's end closes its own joysticks only: the pad layer's joystick subsystem stays
// up for the next game of the process.
TEST_F(GamepadBackEnds, PadsStillReadAfterTheInputLayerEnds) {
  Gamepad_Init(false, true);
  IO_Init(nullptr, "", "");
  IO_Shutdown();
  EXPECT_NE(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
  // Initialises the pad layer a second time without a shutdown between, as the next game in the
  // process would. The pad is attached only afterwards, so it depends on the joystick subsystem
  // having stayed up.
  Gamepad_Init(false, true);
  VirtualPad pad(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
  ASSERT_TRUE(pad.Ok());
  Gamepad_Update();
  pad.Button(1, true);
  Gamepad_Update();
  EXPECT_EQ(Num("gamepad_is_connected", {Real(4)}), 1);
  EXPECT_EQ(N("gamepad_button_value", 4, 1), 1);
}

TEST_F(GamepadBackEnds, GameControllersTakeTheFirstSlotsWithTheirOwnLayout) {
  Gamepad_Init(false, true);
  // The declared type decides the route: SDL treats this device as a game controller, which takes
  // slot 0, while the untyped stick goes to the raw slots from 4 on.
  VirtualPad controller(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
  VirtualPad stick(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 2, 0);
  ASSERT_TRUE(controller.Ok() && stick.Ok());
  Gamepad_Update();
  ASSERT_EQ(Events().size(), 2u);
  EXPECT_EQ(Events()[0].pad, 0);
  EXPECT_EQ(Events()[1].pad, 4);
  EXPECT_EQ(Num("gamepad_is_connected", {Real(5)}), 0);  // the controller shows up once
  // No mapping for the stick: its raw inputs as they are.
  EXPECT_TRUE(padtest::Logged("No gamepad mapping found for GUID " + stick.Guid()));
  // Without a mapping the raw slot reports only what the device has, here 2 buttons, and SDL's own
  // name for it.
  EXPECT_EQ(Str("gamepad_get_mapping", {Real(4)}), "no mapping");
  EXPECT_EQ(Num("gamepad_button_count", {Real(4)}), 2);
  EXPECT_EQ(Str("gamepad_get_description", {Real(4)}), "Virtual Joystick");
  EXPECT_EQ(Str("gamepad_get_description", {Real(0)}), "XInput STANDARD GAMEPAD");
  EXPECT_EQ(Str("gamepad_get_guid", {Real(0)}), "none");
  // A controller slot has a fixed layout of 16 buttons, whatever the device declares; this one was
  // attached with 15.
  EXPECT_EQ(Num("gamepad_button_count", {Real(0)}), 16);
  controller.Button(SDL_CONTROLLER_BUTTON_A, true);
  controller.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
  controller.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  Gamepad_Update();
  EXPECT_EQ(N("gamepad_button_check", 0, 32769), 1);
  EXPECT_EQ(N("gamepad_button_check", 0, 32770), 0);
  // The named code translates to axis 1 negated on this kind of slot, so pushing up gives -1.0 by
  // name while plain index 1 gives +1.0 for the same position.
  EXPECT_NEAR(N("gamepad_axis_value", 0, 32786), -1.0, 1e-4);
  EXPECT_NEAR(N("gamepad_axis_value", 0, 1), 1.0, 1e-4);
  // A full pull reads 255/256, about 0.996, and not quite 1, so a comparison with 1 would fail.
  EXPECT_NEAR(N("gamepad_button_value", 0, 32776), 255.0 / 256.0, 1e-6);
  // The built-in returns 0 whatever it is given; the 2 is beyond the 0 to 1 range and gets
  // clamped.
  EXPECT_EQ(Num("gamepad_set_vibration", {Real(0), Real(0.5), Real(2)}), 0);
  Gamepad_Update();  // the rumble request goes out without harm
  controller.Unplug();
  Gamepad_Update();
  ASSERT_EQ(Events().size(), 3u);
  EXPECT_EQ(Events()[2].type, "gamepad lost");
  EXPECT_EQ(Events()[2].pad, 0);
  EXPECT_EQ(Str("gamepad_get_description", {Real(0)}), "");
}

// These arguments leave 4 slots, and even a proper game controller is not picked up: no event is
// posted and slot 0 stays unconnected.
TEST_F(GamepadBackEnds, WithoutRawJoysticksOrTheFeatureGate) {
  Gamepad_Init(true, false);
  EXPECT_EQ(Num("gamepad_get_device_count", {}), 4);
  VirtualPad controller(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
  Gamepad_Update();
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(Num("gamepad_is_connected", {Real(0)}), 0);
}

TEST_F(GamepadBackEnds, BuiltinsRefuseBadSlotsAndRanges) {
  Gamepad_Init(false, true);
  EXPECT_EQ(Num("gamepad_is_supported", {}), 1);
  EXPECT_EQ(Num("gamepad_is_connected", {Real(-1)}), 0);
  // A slot outside the table gives an explanatory text for GUID and mapping, an empty description,
  // and 0 from the numeric reads.
  EXPECT_EQ(Str("gamepad_get_guid", {Real(99)}), "device index out of range");
  EXPECT_EQ(Str("gamepad_get_mapping", {Real(99)}), "device index out of range");
  EXPECT_EQ(Str("gamepad_get_description", {Real(99)}), "");
  EXPECT_EQ(N("gamepad_axis_value", 99, 0), 0);
  // Slot 5 has no device, yet its settings can be written and read. The value 1 is the top of the
  // range and is accepted.
  EXPECT_EQ(Num("gamepad_set_axis_deadzone", {Real(5), Real(1)}), 0);
  EXPECT_EQ(Num("gamepad_get_axis_deadzone", {Real(5)}), 1);
  // Both values are out of range, so each call reports one error and changes nothing: the dead
  // zone stays at the 1 set above and the threshold at its initial 0.5.
  Call("gamepad_set_axis_deadzone", {Real(5), Real(1.5)});
  Call("gamepad_set_button_threshold", {Real(5), Real(-0.1)});
  ASSERT_EQ(valuetest::Errors().size(), 2u);
  EXPECT_NE(valuetest::Errors()[0].find("Axis dead zone is outside the accepted range"), std::string::npos);
  EXPECT_NE(valuetest::Errors()[1].find("Button threshold is outside the accepted range"), std::string::npos);
  EXPECT_EQ(Num("gamepad_get_axis_deadzone", {Real(5)}), 1);
  EXPECT_EQ(Num("gamepad_get_button_threshold", {Real(5)}), 0.5);
  const RValue& set = Call("gamepad_set_option", {Real(5), Text("rumble"), Real(1)});
  EXPECT_EQ(RValue_GetKind(&set), VALUE_BOOL);
  EXPECT_EQ(set.m_real, 0);
  EXPECT_TRUE(padtest::Logged("Failed to set option 'rumble' for gamepad 5."));
  // The getter writes no result when it fails, so the script sees undefined, while the failed
  // setter returns a boolean false.
  EXPECT_EQ(RValue_GetKind(&Call("gamepad_get_option", {Real(5), Text("rumble")})), VALUE_UNDEFINED);
  EXPECT_TRUE(padtest::Logged("Could not get option 'rumble' for gamepad 5."));
  EXPECT_EQ(RValue_GetKind(&Call("gamepad_remove_mapping", {Real(5)})), VALUE_UNDEFINED);
}

TEST_F(GamepadBackEnds, MappingBuiltinsListTestAndRefuse) {
  Gamepad_Init(false, true);
  EXPECT_EQ(Str("gamepad_get_hardware_mappings", {}), "");
  Call("gamepad_add_hardware_mapping_from_string", {Text("01,Old,a:b1,platform:Linux,")});
  Call("gamepad_add_hardware_mapping_from_string", {Text("02,New,b:b0,platform:Windows,")});
  Call("gamepad_add_hardware_mapping_from_string", {Text("one comma,only")});
  EXPECT_TRUE(padtest::Logged("Unable to parse mapping string - one comma,only"));
  // The newest row is listed first, and the platform field comes right after the name wherever it
  // stood in the input. "Linux" comes back in lower case while "Windows" is unchanged, and the
  // line that failed to parse left no row.
  EXPECT_EQ(Str("gamepad_get_hardware_mappings", {}),
            "02,New,platform:Windows,b:b0,\n01,Old,platform:linux,a:b1,\n");
  // A test mapping can be put on a slot with no device. The row names no platform, and
  // platform:linux is filled in when it is printed.
  Call("gamepad_test_mapping", {Real(6), Text("03,Tried,x:b7,")});
  EXPECT_EQ(Str("gamepad_get_mapping", {Real(6)}), "03,Tried,platform:linux,x:b7,");
  Call("gamepad_remove_mapping", {Real(6)});
  EXPECT_EQ(Str("gamepad_get_mapping", {Real(6)}), "no mapping");
  EXPECT_EQ(Num("gamepad_add_hardware_mapping_from_file", {Text("missing.txt")}), 0);
}

}  // namespace

namespace {

TEST(GamepadCodes, ConstantsTranslatePerSlotKind) {
  // Each row gives a slot, a code, and the results expected from the button and the axis
  // translation. Slots 0 to 3 use the controller layout, so 32769 becomes button 12 there but
  // button 0 from slot 4 on. Small codes such as 7 pass through unchanged everywhere. The unknown
  // 40000 becomes 0 on controller slots and stays as it is on raw ones.
  struct Case {
    int32_t slot, code, button, axis;
  } cases[] = {
      {0, 32769, 12, 0},  {4, 32769, 0, 32769}, {0, 32777, 5, 0},     {4, 32777, 8, 32777},  {0, 32784, 3, 0},
      {4, 32784, 15, 32784}, {0, 32786, 0, 32769}, {4, 32786, 32786, 1}, {0, 32788, 0, 32771}, {11, 32785, 32785, 0},
      {0, 7, 7, 7},       {9, 4099, 4099, 4099},  {0, 40000, 0, 0},    {5, 40000, 40000, 40000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Gamepad_TranslateButtonCode(c.slot, c.code), c.button) << c.slot << " " << c.code;
    EXPECT_EQ(Gamepad_TranslateAxisCode(c.slot, c.code), c.axis) << c.slot << " " << c.code;
  }
}

}  // namespace
