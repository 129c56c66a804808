#pragma once
// The keyboard and mouse state. Window messages reach the feeders (IO_On*) between frames
// and write only the pending state; IO_Update, first in the frame step, copies it into the
// current state that everything else reads, so a key pressed and released between two
// frames is seen as both in one frame. Main thread only; no locks.
#include <cstddef>
#include <cstdint>

struct HostWindow;

constexpr int kIOKeyCount = 256;
constexpr int kIOMouseDevices = 10;  // 0 the system mouse, 1 to 9 touch pointers
constexpr int kIOMouseButtons = 5;   // 1 left, 2 right, 3 middle, 4 and 5 the extra buttons
constexpr int kIOTextCapacity = 1024;
constexpr int kIOTouchSlots = 128;
// The recorded fields of InputState, the first part of a -record and -playback frame
// (input/RecordingFile.h holds the whole format).
constexpr size_t kIORawFrameSize = 5146;

// One pointer slot of the touch tables. state: bit 31 while active; 0x80000003 went down,
// 0x80000002 moved, 0 went up.
struct TouchSlot {
  int32_t state;
  int32_t x, y;
  int32_t pointerId;
};
constexpr int32_t kTouchDown = static_cast<int32_t>(0x80000003u);
constexpr int32_t kTouchMoved = static_cast<int32_t>(0x80000002u);

struct InputState {
  // In the order of the raw recording frame.
  int32_t lastChar;  // a UTF-16 unit
  uint32_t keyboardString[kIOTextCapacity + 1];  // code points, zero-terminated
  int32_t lastKey;
  int32_t currentKey;
  uint8_t keyDown[kIOKeyCount];
  uint8_t keyReleased[kIOKeyCount];
  uint8_t keyPressed[kIOKeyCount];
  int32_t mouseLastButton[kIOMouseDevices];
  int32_t mouseButton[kIOMouseDevices];
  uint8_t mouseDown[kIOMouseDevices][kIOMouseButtons];
  uint8_t mouseReleased[kIOMouseDevices][kIOMouseButtons];
  uint8_t mousePressed[kIOMouseDevices][kIOMouseButtons];
  uint8_t wheelUp[kIOMouseDevices];
  uint8_t wheelDown[kIOMouseDevices];
  int32_t cursorScreenPos[2];
  int32_t mouseWindowX, mouseWindowY;
  // Not recorded.
  int32_t keyboardStringLength;  // serves both states
  int32_t deviceX[kIOMouseDevices], deviceY[kIOMouseDevices];
  uint8_t anyKeyDownForced, anyKeyPressedForced, anyKeyReleasedForced;  // input playback only
  uint8_t mouseLocked;
  int32_t mouseLockSkipFrames;
  int32_t mouseDeltaX, mouseDeltaY;
  int32_t mousePrevX, mousePrevY;
  int32_t keyMap[kIOKeyCount];
};

struct PendingInputState {
  int32_t lastChar;
  uint32_t keyboardString[kIOTextCapacity + 1];
  int32_t lastKey;
  int32_t currentKey;
  int32_t previousKey;  // current before the present one
  uint8_t keyDown[kIOKeyCount];
  uint8_t keyReleased[kIOKeyCount];
  uint8_t keyPressed[kIOKeyCount];
  // Device 0 only.
  int32_t lastButton;
  int32_t button;
  uint8_t down[kIOMouseButtons];
  uint8_t released[kIOMouseButtons];
  uint8_t pressed[kIOMouseButtons];
  uint8_t wheelUp, wheelDown;
  // Per device: bit 0 button 1 held, bit 1 button 2 held.
  int32_t touchButtons[kIOMouseDevices];
  int32_t touchButtonsPrev[kIOMouseDevices];
  int32_t mouseX, mouseY;  // last mouse move, signed 16-bit client coordinates
  uint8_t firstUpdatePending;
  uint16_t highSurrogate;  // first half of a character beyond the BMP, until its second
};

InputState& IO_State();
PendingInputState& IO_Pending();
// Written by the window's pointer messages; copied into the frame table before each tick.
TouchSlot* IO_WindowTouchTable();
const TouchSlot* IO_FrameTouchTable();

// ---------------------------------------------------------------- Life cycle. `window` may be null (no window: nothing is fed).
// False when the recording or playback file cannot be opened, or the playback file is not a
// whole recording of this version (then no frame of it is played; see IO_PlaybackError).
// A recording starts with the header last given to IO_SetRecordingHeader.
bool IO_Init(HostWindow* window, const char* recordFile, const char* playbackFile);
struct IORecordingHeader;
void IO_SetRecordingHeader(const IORecordingHeader& header);
// Why the last playback file given to IO_Init is not played ("" when it is).
const char* IO_PlaybackError();
void IO_Update();
void IO_UpdateState();
void IO_EndFrame();
void IO_Shutdown();
void IO_Clear();
// Each pass of the main loop, before the frame tick: the window touch table becomes the
// frame's.
void IO_CopyToPrevious();

// ---------------------------------------------------------------- Feeders (the window's messages, in message order). Modifier bits: 1 Shift, 2 Alt,
// 4 Control; passed on, not used.
void IO_OnKeyDown(int32_t vk, int32_t modifiers, bool repeat);
void IO_OnKeyUp(int32_t vk, int32_t modifiers);
// One UTF-16 unit; a character beyond the BMP arrives as its two surrogates.
void IO_OnChar(int32_t unit);
void IO_OnMouseButtonDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseButtonUp(int32_t button, int32_t x, int32_t y);
void IO_OnMouseMove(int32_t x, int32_t y);
void IO_OnWheelUp();
void IO_OnWheelDown();
// Activation gained or lost: keys held meanwhile must not stay down.
void IO_OnActivationChange();
// Touch pointers: a pointer takes the first free slot; slots 0 to 9 drive devices 0 to 9.
void IO_OnPointerDown(int32_t pointerId, int32_t x, int32_t y);
void IO_OnPointerMove(int32_t pointerId, int32_t x, int32_t y);
void IO_OnPointerUp(int32_t pointerId, int32_t x, int32_t y);

// ---------------------------------------------------------------- Accessors; out-of-range arguments never fail.
bool IO_KeyDown(int32_t k);
bool IO_KeyPressed(int32_t k);
bool IO_KeyReleased(int32_t k);
void IO_ClearKey(int32_t k);
void IO_ClearKeyboard();
bool IO_MouseButtonDown(int32_t b, int32_t d);
bool IO_MouseButtonPressed(int32_t b, int32_t d);
bool IO_MouseButtonReleased(int32_t b, int32_t d);
void IO_ClearMouseButton(int32_t b, int32_t d);
void IO_ClearMouseDevice(int32_t d);
int32_t IO_GetMouseButton(int32_t d);
int32_t IO_GetMouseLastButton(int32_t d);
void IO_SetMouseButton(int32_t b, int32_t d);
void IO_SetMouseLastButton(int32_t b, int32_t d);
bool IO_WheelUp(int32_t d);
bool IO_WheelDown(int32_t d);
int32_t IO_GetCurrentKey();
void IO_SetCurrentKey(int32_t k);
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t k);
int32_t IO_GetLastChar();
void IO_SetLastChar(int32_t ch);
// The typed text as UTF-8; valid until the next call.
const char* IO_GetKeyboardString();
// Null empties it; longer text is cut to 1024 characters.
void IO_SetKeyboardString(const char* utf8);
int32_t IO_MapKey(int32_t k);
void IO_SetKeyMap(int32_t k, int32_t v);
bool Keyboard_CheckAnyKey(int32_t k);
// The window's mouse lock: every change skips the delta for the next 10 updates.
void IO_SetMouseLock(bool on);
int32_t IO_GetMouseDeltaX();
int32_t IO_GetMouseDeltaY();
// The window the input comes from (null without one).
HostWindow* IO_GetWindow();
