/*
 * Checks the event names twice: straight from the lookup, then through the error reporter once
 * ErrorDialog_Install has run.
 */
#include "input/EventNames.h"

#include <gtest/gtest.h>

#include <string>

#include "input/dialogs/ErrorDialog.h"
#include "script/RuntimeError.h"

namespace {

TEST(EventNames, Tables) {
  // Many rows sit on the edge of a range or in the gap beside it: 19 and 21 are joystick names
  // while 20 is unknown, and 59 is still an other event while 60 is the first asynchronous one.
  const struct {
    int type, subtype;
    const char* name;
  } cases[] = {
      {6, 0, "Mouse Event for Left Button"},     {6, 3, "Mouse Event for No Button"},
      {6, 9, "Mouse Event for Middle Released"}, {6, 11, "Mouse Event for Mouse Leave"},
      {6, 12, "Mouse Event for <unknown>"},      {6, 16, "Mouse Event for Joystick 1 Left"},
      {6, 19, "Mouse Event for Joystick 1 Down"}, {6, 20, "Mouse Event for <unknown>"},
      {6, 21, "Mouse Event for Joystick 1 Button 1"}, {6, 28, "Mouse Event for Joystick 1 Button 8"},
      {6, 32, "Mouse Event for Joystick 2 Right"}, {6, 43, "Mouse Event for Joystick 2 Button 8"},
      {6, 50, "Mouse Event for Glob Left Button"}, {6, 58, "Mouse Event for Glob Middle Released"},
      {6, 60, "Mouse Event for Mouse Wheel Up"},  {6, 61, "Mouse Event for Mouse Wheel Down"},
      {6, -1, "Mouse Event for <unknown>"},       {7, 0, "Other Event: Outside Room"},
      {7, 9, "Other Event: No More Health"},      {7, 10, "Other Event: User Defined 0"},
      {7, 25, "Other Event: User Defined 15"},    {7, 26, "Other Event: <unknown>"},
      {7, 30, "Other Event: Close Button"},       {7, 47, "Other Event: Outside View 7"},
      {7, 50, "Other Event: Boundary View 0"},    {7, 58, "Other Event: Animation Update"},
      {7, 59, "Other Event: <unknown>"},          {7, 60, "Async Event: Image Loaded"},
      {7, 72, "Async Event: Save-Load"},          {7, 75, "Async Event: System Event"},
      {7, 76, "Async Event: <unknown>"},          {7, 80, "Async Event: Audio Playback Ended"},
  };
  for (const auto& c : cases) EXPECT_STREQ(EventNames_MouseOrOther(c.type, c.subtype), c.name) << c.type << "," << c.subtype;
  // Null, not "<unknown>", marks a type that this lookup leaves to the reporter.
  EXPECT_EQ(EventNames_MouseOrOther(5, 65), nullptr);
}

TEST(EventNames, TheReporterUsesThem) {
  // The host outlives this test, so it is saved first and put back at the end. The checks are
  // EXPECT, which carries on after a failure, so the restore still runs.
  const ErrorHost saved = Error_GetHost();
  ErrorDialog_Install();
  EXPECT_STREQ(GetEventName(6, 10), "Mouse Event for Mouse Enter");
  EXPECT_STREQ(GetEventName(7, 63), "Async Event: Dialog");
  EXPECT_STREQ(GetEventName(5, 65), "Keyboard Event for A-key Key");
  Error_SetHost(saved);
}

}  // namespace
