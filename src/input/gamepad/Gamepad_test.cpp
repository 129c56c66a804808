/*
 * Feeds values straight into one CGamepad, with no device behind it, and checks what its getters
 * make of them. The fixture puts the pad in slot 1 of a two-slot table, so that connection events
 * carry a real index. Each SetValues call acts as one poll, so tests of press and release edges
 * make two calls in a row.
 */
#include "input/gamepad/Gamepad.h"

#include <gtest/gtest.h>

#include "input/gamepad/GamepadTestSupport.h"

namespace {

using padtest::Events;

class GamepadValues : public ::testing::Test {
 protected:
  // The table needs its size before slot 1 can be filled. Connecting posts an event, so the list
  // is cleared last.
  void SetUp() override {
    Gamepad_SetSlotCount(2);
    GamepadSlots[1] = &m_pad;
    m_pad.SetConnected(true);
    Events().clear();
  }
  void TearDown() override {
    // The pad belongs to the fixture, so it leaves the table before the table is emptied.
    GamepadSlots[1] = nullptr;
    Gamepad_SetSlotCount(0);
  }
  void Axes(float a0, float a1) {
    const float axes[2] = {a0, a1};
    // A null array leaves those values as they were, so Axes and Buttons can be combined.
    m_pad.SetValues(nullptr, axes);
  }
  void Buttons(float b3) {
    const float buttons[4] = {0, 0, 0, b3};
    m_pad.SetValues(buttons, nullptr);
  }
  padtest::Recorders m_recorders;
  CGamepad m_pad{4, 2};
};

TEST_F(GamepadValues, DeadZoneScalesWhatIsLeftOfTheAxis) {
  // The rest of the range is stretched to 0 to 1 with the sign kept: (0.6 - 0.2) / 0.8 = 0.5. A
  // dead zone of 1 would divide by zero, yet full deflection must still give 1.
  struct Case {
    float deadzone, raw, expected;
  } cases[] = {{0.2f, 0.1f, 0.0f},  {0.2f, 0.6f, 0.5f},  {0.2f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f},
               {1.0f, 0.99f, 0.0f}, {0.0f, -0.3f, -0.3f}, {0.5f, -0.75f, -0.5f}};
  for (const Case& c : cases) {
    m_pad.axisDeadzone = c.deadzone;
    Axes(c.raw, 0);
    EXPECT_NEAR(m_pad.GetAxisValue(0), c.expected, 1e-5) << c.deadzone << " " << c.raw;
  }
}

TEST_F(GamepadValues, CodesNegateReadButtonsAsAxesAndAxesAsButtons) {
  m_pad.axisDeadzone = 0.25f;
  Axes(0.3f, -0.6f);
  Buttons(0.7f);
  EXPECT_NEAR(m_pad.GetAxisValue(kGamepadNegate | 1), (0.6f - 0.25f) / 0.75f, 1e-5);
  EXPECT_FLOAT_EQ(m_pad.GetAxisValue(kGamepadAxisAsButton | 3), 0.7f);  // no dead zone on buttons
  EXPECT_FLOAT_EQ(m_pad.GetAxisValue(-1), 0.0f);
  EXPECT_FLOAT_EQ(m_pad.GetAxisValue(2), 0.0f);
  const int32_t negativeAxis1 = kGamepadAxisAsButton | kGamepadNegativeHalf | 1;
  EXPECT_FLOAT_EQ(m_pad.GetButtonValue(negativeAxis1), 0.6f);
  EXPECT_TRUE(m_pad.ButtonCheck(negativeAxis1));
  EXPECT_FLOAT_EQ(m_pad.GetButtonValue(kGamepadAxisAsButton | 1), 0.0f);
  // Axes read as buttons skip the dead zone too; with it, 0.3 would give about 0.07.
  EXPECT_FLOAT_EQ(m_pad.GetButtonValue(kGamepadAxisAsButton | 0), 0.3f);
  EXPECT_FALSE(m_pad.ButtonCheck(4));
  EXPECT_FALSE(m_pad.ButtonCheck(-3));
}

TEST_F(GamepadValues, ThresholdDecidesPressedHeldAndReleased) {
  // The threshold is 0.5 and reaching it counts as down, so 0.4 then 0.5 is a press.
  Buttons(0.4f);
  Buttons(0.5f);
  EXPECT_TRUE(m_pad.ButtonCheckPressed(3));
  EXPECT_TRUE(m_pad.ButtonCheck(3));
  EXPECT_FALSE(m_pad.ButtonCheckReleased(3));
  Buttons(0.5f);
  EXPECT_FALSE(m_pad.ButtonCheckPressed(3));
  Buttons(0.49f);
  EXPECT_TRUE(m_pad.ButtonCheckReleased(3));
  EXPECT_FALSE(m_pad.ButtonCheck(3));
}

TEST_F(GamepadValues, DisconnectingClearsValuesAndCountsAndReconnectingAnnouncesAgain) {
  Buttons(1.0f);
  m_pad.Resize(4, 2, 1);
  m_pad.SetConnected(false);
  EXPECT_EQ(m_pad.GetButtonCount(), 0);
  EXPECT_EQ(m_pad.GetAxisCount(), 0);
  EXPECT_EQ(m_pad.GetHatCount(), 0);
  m_pad.SetConnected(false);  // a failed poll again: no second event
  m_pad.SetConnected(true);
  EXPECT_EQ(m_pad.GetButtonCount(), 4);
  EXPECT_FLOAT_EQ(m_pad.GetButtonValue(3), 0.0f);
  ASSERT_EQ(Events().size(), 2u);
  EXPECT_EQ(Events()[0].type, "gamepad lost");
  EXPECT_EQ(Events()[0].pad, 1);
  EXPECT_EQ(Events()[1].type, "gamepad discovered");
  // This pad is in no slot, so its event carries -1.
  CGamepad outside(1, 1);
  outside.SetConnected(true);
  EXPECT_EQ(Events().back().pad, -1);
}

TEST_F(GamepadValues, ResizeKeepsValuesAndVibrationClamps) {
  Buttons(0.8f);
  m_pad.Resize(6, 2, 2);
  EXPECT_FLOAT_EQ(m_pad.GetButtonValue(3), 0.8f);
  EXPECT_FLOAT_EQ(m_pad.GetButtonValue(5), 0.0f);
  EXPECT_EQ(m_pad.GetHatValue(1), 0);
  EXPECT_EQ(m_pad.GetHatValue(2), 0);
  m_pad.SetVibration(1.5f, -0.5f);
  EXPECT_FLOAT_EQ(m_pad.VibrationLeft(), 1.0f);
  EXPECT_FLOAT_EQ(m_pad.VibrationRight(), 0.0f);
}

TEST_F(GamepadValues, SettingTheSameSlotCountStillWritesItsLine) {
  padtest::Lines().clear();
  Gamepad_SetSlotCount(2);
  EXPECT_EQ(GamepadSlotCount, 2);
  // The same count must not rebuild the table.
  EXPECT_EQ(GamepadSlots[1], &m_pad);
  EXPECT_TRUE(padtest::Logged("Attempting to set gamepadcount to 2"));
}

}  // namespace
