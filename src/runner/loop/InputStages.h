#pragma once
// The frame step's input: the update of the input state and the pause event before the
// update stage, and the keyboard, legacy joystick and mouse events after the alarms. Main
// thread only.
#include "runner/loop/GameStep.h"

class CInstance;

// Runs `stage` when it is one of Input, Keyboard, Gamepad and Mouse; false for the others.
bool InputStages_Run(GameStage stage);

// What the mouse events test with: the collision module installs the precise point test
// (none: the bounding box).
using InstancePointTest = bool (*)(CInstance* instance, float x, float y, bool precise);
void InputStages_SetPointTest(InstancePointTest test);
// Whether the game window shows (the mouse events run only then); none: the display's
// window is asked, and without a window nothing shows.
void InputStages_SetWindowVisibleQuery(bool (*visible)());
