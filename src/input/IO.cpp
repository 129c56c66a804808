/*
 * Gathers keyboard, text, mouse, wheel and touch input and publishes it once per frame. The IO_On*
 * feeders, reached through kSink, write the pending state and the window touch table, and
 * IO_UpdateState moves the pending state into g_state, which the accessors read. IO_Init must run
 * first, then IO_Update once per frame, with IO_CopyToPrevious taking the touch snapshot
 * separately. A raw recording stores g_state and the first pads after each update; raw playback
 * replaces all the live steps by decoding such frames straight into g_state. IO_Shutdown detaches
 * the window and closes the files.
 */
#include "input/IO.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/overlay/DebugOverlay.h"
#include "input/gamepad/Gamepad.h"
#include "input/InputEvents.h"
#include "input/InputRecorder.h"
#include "input/RecordingFile.h"
#include "input/VirtualKeys.h"
#include "library/text/Utf8.h"
#include "os/HostWindow.h"

namespace {

InputState g_state;
PendingInputState g_pending;
TouchSlot g_windowTouch[kIOTouchSlots];
TouchSlot g_frameTouch[kIOTouchSlots];
HostWindow* g_window = nullptr;
FILE* g_record = nullptr;
FILE* g_playback = nullptr;
bool g_rawPlayback = false;  // a playback file was named, opened or not
// Kept across IO_Init, so it has to be set before the call that opens the recording.
IORecordingHeader g_recordHeader;
std::string g_playbackError;
// Backs the pointer returned by IO_GetKeyboardString, so it must outlive that call.
std::string g_utf8;

constexpr int kShiftKey = 16;
constexpr int kLeftShift = 160;
constexpr int kRightShift = 161;
// Counted down by UpdateMouseLock, and only while the lock is on.
constexpr int kLockSkipFrames = 10;

bool KeyInRange(int32_t k) { return k >= 0 && k < kIOKeyCount; }
bool ButtonInRange(int32_t b) { return b >= 1 && b <= kIOMouseButtons; }
bool DeviceInRange(int32_t d) { return d >= 0 && d < kIOMouseDevices; }

void ClearKeyFlags() {
  std::memset(g_state.keyDown, 0, sizeof g_state.keyDown);
  std::memset(g_state.keyPressed, 0, sizeof g_state.keyPressed);
  std::memset(g_state.keyReleased, 0, sizeof g_state.keyReleased);
  std::memset(g_pending.keyDown, 0, sizeof g_pending.keyDown);
  std::memset(g_pending.keyPressed, 0, sizeof g_pending.keyPressed);
  std::memset(g_pending.keyReleased, 0, sizeof g_pending.keyReleased);
}

// A zero in the first element is enough to empty the text. The length exists once, in g_state, and
// a waiting high surrogate is dropped so that it cannot join a unit typed later.
void ClearText() {
  g_state.keyboardString[0] = 0;
  g_pending.keyboardString[0] = 0;
  g_state.keyboardStringLength = 0;
  g_pending.highSurrogate = 0;
}

void CopyTextToPending() {
  std::memcpy(g_pending.keyboardString, g_state.keyboardString, sizeof g_pending.keyboardString);
}

// Window input goes through the sink; the host window knows nothing of this layer.
const HostInputSink kSink = {
    IO_OnKeyDown,  IO_OnKeyUp,           IO_OnChar,        IO_OnMouseButtonDown, IO_OnMouseButtonUp,
    IO_OnMouseMove, IO_OnWheelUp,        IO_OnWheelDown,   IO_OnActivationChange, IO_OnPointerDown,
    IO_OnPointerMove, IO_OnPointerUp,
};

// Left and right Shift are never fed: they follow the physical keys while Shift is down.
void DeriveShift(int code) {
  // This compares with g_state.keyDown, which must still hold the previous frame. Going from held
  // to not held gives 0 != 1, so released is 1; one frame later 0 != 0 gives 0. Without a window
  // neither code goes down.
  const bool physical = g_window && HostWindow_PhysicalKeyDown(g_window, code);
  if (physical && g_pending.keyDown[kShiftKey]) {
    g_pending.keyDown[code] = 1;
    g_pending.keyReleased[code] = 0;
    g_pending.keyPressed[code] = g_state.keyDown[code] == 0;
  } else {
    g_pending.keyDown[code] = 0;
    g_pending.keyPressed[code] = 0;
    g_pending.keyReleased[code] = (physical ? 1 : 0) != g_state.keyDown[code];
  }
}

void UpdateMouseLock() {
  InputState& s = g_state;
  if (s.mouseLocked) {
    int w = 0, h = 0;
    if (g_window) HostWindow_GetClientSize(g_window, &w, &h);
    // While locked, movement is the distance from the client centre, because the cursor is put
    // back there after each update. In a window 64 wide the centre is 32, so a cursor at 40 gives
    // a delta of 8. Without a window the centre is 0, 0.
    const int cx = w / 2, cy = h / 2;
    // The cursor may be anywhere when the lock starts, and that distance is not movement. The
    // delta stays 0 while the count runs, but the warp below still happens.
    if (s.mouseLockSkipFrames > 0) {
      --s.mouseLockSkipFrames;
      s.mouseDeltaX = s.mouseDeltaY = 0;
    } else {
      s.mouseDeltaX = s.mouseWindowX - cx;
      s.mouseDeltaY = s.mouseWindowY - cy;
    }
    // Warping only with focus leaves the cursor alone while the user works in another window.
    if (g_window && HostWindow_HasFocus(g_window)) HostWindow_WarpMouse(g_window, cx, cy);
  } else {
    s.mouseDeltaX = s.mouseWindowX - s.mousePrevX;
    s.mouseDeltaY = s.mouseWindowY - s.mousePrevY;
  }
  // Kept up to date in both modes, so the first delta after unlocking starts from the last known
  // position rather than from one before the lock.
  s.mousePrevX = s.mouseWindowX;
  s.mousePrevY = s.mouseWindowY;
}

// The first pads as a frame record holds them.
void ReadPads(IOPadFrame pads[kIOPadSlots]) {
  // An empty or disconnected slot is written as a default record. The loops stop at the smaller of
  // the record's and the pad's input counts. Raw values are taken, so a dead zone set on the pad
  // does not alter the recording.
  for (int i = 0; i < kIOPadSlots; ++i) {
    pads[i] = IOPadFrame{};
    const CGamepad* pad = Gamepad_Slot(i);
    if (!pad || !pad->IsConnected()) continue;
    pads[i].connected = 1;
    for (int b = 0; b < kIOPadButtons && b < pad->GetButtonCount(); ++b) pads[i].buttons[b] = pad->RawButton(b);
    for (int a = 0; a < kIOPadAxes && a < pad->GetAxisCount(); ++a) pads[i].axes[a] = pad->RawAxis(a);
  }
}

void WritePads(const IOPadFrame pads[kIOPadSlots]) {
  for (int i = 0; i < kIOPadSlots; ++i) {
    CGamepad* pad = Gamepad_Slot(i);
    if (!pad) continue;
    pad->SetConnected(pads[i].connected != 0);
    if (!pads[i].connected) continue;
    // The pad may have more inputs than a record holds: the rest stay released.
    std::vector<float> buttons(static_cast<size_t>(std::max(pad->GetButtonCount(), kIOPadButtons)), 0.0f);
    std::vector<float> axes(static_cast<size_t>(std::max(pad->GetAxisCount(), kIOPadAxes)), 0.0f);
    // The vectors are at least as long as the record, so these fixed-length copies fit even when
    // the pad has fewer inputs.
    std::copy_n(pads[i].buttons, kIOPadButtons, buttons.begin());
    std::copy_n(pads[i].axes, kIOPadAxes, axes.begin());
    pad->SetValues(buttons.data(), axes.data());
  }
}

void WriteRawFrame() {
  uint8_t record[kIOFrameSize];
  IOPadFrame pads[kIOPadSlots];
  ReadPads(pads);
  IORecording_EncodeFrame(g_state, pads, record);
  if (std::fwrite(record, 1, sizeof record, g_record) == sizeof record) std::fflush(g_record);
}

// Whole frames only: the file was checked when it was opened.
void ReadRawFrame() {
  uint8_t record[kIOFrameSize];
  // At the end of the recording the read comes up short and g_state is left alone: held keys stay
  // held, while the flags IO_Update has just cleared stay clear.
  if (std::fread(record, 1, sizeof record, g_playback) != sizeof record) return;
  IOPadFrame pads[kIOPadSlots];
  IORecording_DecodeFrame(record, g_state, pads);
  WritePads(pads);
}

}  // namespace

InputState& IO_State() { return g_state; }
PendingInputState& IO_Pending() { return g_pending; }
TouchSlot* IO_WindowTouchTable() { return g_windowTouch; }
const TouchSlot* IO_FrameTouchTable() { return g_frameTouch; }
HostWindow* IO_GetWindow() { return g_window; }

namespace {

std::FILE* OpenUnbuffered(const char* path, const char* mode) {
  std::FILE* f = std::fopen(path, mode);
  // setvbuf has to come before any other operation on the stream.
  if (f) std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

// Leaves both handles null, so IO_Init and IO_Shutdown can each call it whether or not a file is
// open.
void CloseRawFiles() {
  if (g_record) std::fclose(g_record);
  if (g_playback) std::fclose(g_playback);
  g_record = g_playback = nullptr;
  g_rawPlayback = false;
}

}  // namespace

bool IO_Init(HostWindow* window, const char* recordFile, const char* playbackFile) {
  g_state = InputState{};
  g_pending = PendingInputState{};
  IO_Clear();
  std::memset(g_windowTouch, 0, sizeof g_windowTouch);
  std::memset(g_frameTouch, 0, sizeof g_frameTouch);
  // Each key maps to itself at first. This must follow the reset of g_state, which leaves the map
  // all zero and would turn every key into key 0.
  for (int k = 0; k < kIOKeyCount; ++k) g_state.keyMap[k] = k;
  // Makes the first IO_UpdateState copy the current state into the pending one instead of trusting
  // what was fed before it.
  g_pending.firstUpdatePending = 1;
  VirtualKeys_Reset();
  g_window = window;
  if (window) HostWindow_SetInputSink(window, &kSink);
  Joystick_Reset();
  CloseRawFiles();
  bool ok = true;
  // Must come after CloseRawFiles, which resets the flag. It depends on the name alone, so a
  // refused file does not fall back to live input.
  g_rawPlayback = playbackFile && *playbackFile;
  // Playing back wins: recording too would truncate the file being played.
  if (recordFile && *recordFile && !g_rawPlayback) {
    // This mode empties an existing file, and the header must be written before the first frame.
    g_record = OpenUnbuffered(recordFile, "w+b");
    uint8_t header[kIORecordingHeaderSize];
    IORecording_EncodeHeader(g_recordHeader, header);
    ok = g_record != nullptr && std::fwrite(header, 1, sizeof header, g_record) == sizeof header;
  }
  g_playbackError.clear();
  if (g_rawPlayback) {
    g_playback = OpenUnbuffered(playbackFile, "rb");
    // An empty string means the header and file were accepted; otherwise it is the reason that
    // IO_PlaybackError reports.
    g_playbackError = g_playback ? IORecording_ReadHeader(g_playback, nullptr, nullptr) : "it cannot be opened";
    // A file that is not a whole recording of this version plays nothing at all.
    if (!g_playbackError.empty() && g_playback) {
      std::fclose(g_playback);
      g_playback = nullptr;
    }
    ok = g_playback != nullptr && ok;
  }
  return ok;
}

void IO_SetRecordingHeader(const IORecordingHeader& header) { g_recordHeader = header; }
// The pointer refers to g_playbackError, which the next IO_Init changes, so copy the text to keep
// it longer.
const char* IO_PlaybackError() { return g_playbackError.c_str(); }

void IO_Shutdown() {
  Joystick_Shutdown();
  Gamepad_Shutdown();
  VirtualKeys_Reset();
  // The window must still exist here, so call IO_Shutdown before destroying it.
  if (g_window) HostWindow_SetInputSink(g_window, nullptr);
  CloseRawFiles();
  InputRecorder_Get().Reset();
  g_window = nullptr;
}

void IO_EndFrame() {}

void IO_CopyToPrevious() { std::memcpy(g_frameTouch, g_windowTouch, sizeof g_frameTouch); }

// Of the mouse devices only device 0 is cleared; touch devices and the touch tables keep their
// contents.
void IO_Clear() {
  ClearText();
  IO_ClearKeyboard();
  IO_ClearMouseDevice(0);
}

// Both states are cleared, since a key left down in the pending one would return at the next
// update. The typed text is not touched, which is why it survives an activation change.
void IO_ClearKeyboard() {
  g_state.lastKey = g_state.currentKey = g_state.lastChar = 0;
  g_pending.lastKey = g_pending.currentKey = g_pending.previousKey = g_pending.lastChar = 0;
  g_state.anyKeyDownForced = g_state.anyKeyPressedForced = g_state.anyKeyReleasedForced = 0;
  ClearKeyFlags();
}

void IO_UpdateState() {
  InputState& s = g_state;
  PendingInputState& p = g_pending;
  // Keys, text, buttons and wheel fed between IO_Init and the first update are overwritten here by
  // the current state. The mouse position is not.
  if (p.firstUpdatePending) {
    p.lastChar = s.lastChar;
    CopyTextToPending();
    p.lastKey = s.lastKey;
    p.currentKey = s.currentKey;
    std::memcpy(p.keyDown, s.keyDown, sizeof p.keyDown);
    std::memcpy(p.keyPressed, s.keyPressed, sizeof p.keyPressed);
    std::memcpy(p.keyReleased, s.keyReleased, sizeof p.keyReleased);
    p.lastButton = s.mouseLastButton[0];
    p.button = s.mouseButton[0];
    std::memcpy(p.down, s.mouseDown[0], sizeof p.down);
    std::memcpy(p.pressed, s.mousePressed[0], sizeof p.pressed);
    std::memcpy(p.released, s.mouseReleased[0], sizeof p.released);
    p.wheelUp = s.wheelUp[0];
    p.wheelDown = s.wheelDown[0];
    p.firstUpdatePending = 0;
  }
  if (g_window) HostWindow_GetCursorScreenPos(&s.cursorScreenPos[0], &s.cursorScreenPos[1]);
  // Device 0 and touch slot 0 take the system mouse position at every update, replacing any
  // position a pointer in slot 0 gave them.
  s.mouseWindowX = s.deviceX[0] = p.mouseX;
  s.mouseWindowY = s.deviceY[0] = p.mouseY;
  g_windowTouch[0].x = p.mouseX;
  g_windowTouch[0].y = p.mouseY;
  // Has to run before keyDown is copied below, because it finds presses and releases by comparing
  // with the previous frame's values.
  DeriveShift(kLeftShift);
  DeriveShift(kRightShift);
  s.lastChar = p.lastChar;
  std::memcpy(s.keyboardString, p.keyboardString, sizeof s.keyboardString);
  s.lastKey = p.lastKey;
  s.currentKey = p.currentKey;
  std::memcpy(s.keyDown, p.keyDown, sizeof s.keyDown);
  // Held keys are copied, but presses and releases are merged, so flags already set in g_state
  // since the clear are kept. Key 65 pressed and released between two frames arrives as down 0,
  // pressed 1, released 1.
  for (int k = 0; k < kIOKeyCount; ++k) {
    s.keyPressed[k] |= p.keyPressed[k];
    s.keyReleased[k] |= p.keyReleased[k];
  }
  s.mouseLastButton[0] = p.lastButton;
  s.mouseButton[0] = p.button;
  std::memcpy(s.mouseDown[0], p.down, sizeof p.down);
  s.wheelUp[0] = p.wheelUp;
  s.wheelDown[0] = p.wheelDown;
  for (int b = 0; b < kIOMouseButtons; ++b) {
    s.mousePressed[0][b] |= p.pressed[b];
    s.mouseReleased[0][b] |= p.released[b];
  }
  // Touch devices have no pending press flags; they come from comparing the held bits with those
  // of the last update. With now 1 and before 0 button 1 is pressed, with 0 and 1 it is released,
  // and with equal bits neither is set.
  for (int d = 1; d < kIOMouseDevices; ++d) {
    const int32_t now = p.touchButtons[d], before = p.touchButtonsPrev[d];
    for (int b = 0; b < 2; ++b) {
      const int32_t bit = 1 << b;
      s.mouseDown[d][b] = (now & bit) != 0;
      if ((now & bit) != (before & bit)) {
        if (now & bit) s.mousePressed[d][b] = 1;
        else s.mouseReleased[d][b] = 1;
      }
    }
    p.touchButtonsPrev[d] = now;
  }
  // Only the one-frame events are emptied. The pending held keys, buttons and text stay, since the
  // next update copies them again.
  std::memset(p.keyPressed, 0, sizeof p.keyPressed);
  std::memset(p.keyReleased, 0, sizeof p.keyReleased);
  std::memset(p.pressed, 0, sizeof p.pressed);
  std::memset(p.released, 0, sizeof p.released);
  p.wheelUp = p.wheelDown = 0;
}

void IO_Update() {
  // Comes first because IO_UpdateState merges into the press and release flags; without it a press
  // would stay set for good.
  IOState_ClearFrameFlags(g_state);
  if (g_rawPlayback) {
    // The file drives the frame alone: no window input, no lock, no pads.
    if (g_playback) ReadRawFrame();
    return;
  }
  // The order matters: the lock needs the mouse position just published, and the record is written
  // last so that it holds the state after the other steps.
  IO_UpdateState();
  UpdateMouseLock();
  Gamepad_Update();
  VirtualKeys_Update();
  InputRecorder_Update();
  if (g_record) WriteRawFrame();
}

// ---------------------------------------------------------------- feeders

void IO_OnKeyDown(int32_t vk, int32_t /*modifiers*/, bool repeat) {
  const int32_t k = IO_MapKey(vk);
  // The check follows the mapping because the map accepts any value: a key mapped to 999 is
  // dropped here.
  if (!KeyInRange(k)) return;
  PendingInputState& p = g_pending;
  p.previousKey = p.currentKey;
  p.currentKey = k;
  p.lastKey = k;
  // A key still held after the state was cleared comes back through its repeats as down, but
  // without a new press.
  if (!p.keyDown[k] && !repeat) p.keyPressed[k] = 1;
  p.keyDown[k] = 1;
}

void IO_OnKeyUp(int32_t vk, int32_t /*modifiers*/) {
  const int32_t k = IO_MapKey(vk);
  if (!KeyInRange(k)) return;
  PendingInputState& p = g_pending;
  // Falls back one step to the key held before. With 65 held and 66 pressed, releasing 66 makes 65
  // current again. A repeat of 65 makes previousKey 65 too, so the test against k stops a released
  // key from staying current.
  if (k == p.currentKey) {
    const int32_t prev = p.previousKey;
    if (KeyInRange(prev) && p.keyDown[prev]) p.currentKey = prev == k ? 0 : prev;
    else p.currentKey = 0;
  }
  p.keyDown[k] = 0;
  p.keyReleased[k] = 1;
}

void IO_OnChar(int32_t unit) {
  ImGuiBackend_AddInputCharacter(static_cast<uint32_t>(unit) & 0xFFFFu);
  PendingInputState& p = g_pending;
  p.lastChar = unit;
  // The shared length changes at once while g_state's text waits for the next update, so in
  // between it describes the pending text.
  IOText_AddUnit(p.keyboardString, g_state.keyboardStringLength, p.highSurrogate, unit);
}

void IO_OnMouseButtonDown(int32_t button, int32_t x, int32_t y) {
  if (!ButtonInRange(button)) return;
  PendingInputState& p = g_pending;
  // Buttons count from 1 and the arrays from 0, hence the button - 1 below.
  p.lastButton = p.button = button;
  if (!p.down[button - 1]) p.pressed[button - 1] = 1;
  p.down[button - 1] = 1;
  // The left button also acts as the pointer in slot 0, so a touch that arrives while it is held
  // takes a later slot.
  if (button == 1) g_windowTouch[0] = {kTouchDown, x, y, 0};
}

void IO_OnMouseButtonUp(int32_t button, int32_t x, int32_t y) {
  if (!ButtonInRange(button)) return;
  PendingInputState& p = g_pending;
  // Zero whichever button went up; lastButton still names the last one pressed.
  p.button = 0;
  // Unlike a key, a click within one frame is seen only as released.
  p.down[button - 1] = 0;
  p.pressed[button - 1] = 0;
  p.released[button - 1] = 1;
  if (button == 1) g_windowTouch[0] = {0, x, y, 0};
}

void IO_OnMouseMove(int32_t x, int32_t y) {
  // The cast keeps the low 16 bits as a signed number: 0x1FFFF becomes -1.
  g_pending.mouseX = static_cast<int16_t>(x);
  g_pending.mouseY = static_cast<int16_t>(y);
}

void IO_OnWheelUp() { g_pending.wheelUp = 1; }
void IO_OnWheelDown() { g_pending.wheelDown = 1; }

void IO_OnActivationChange() {
  IO_ClearKeyboard();
  IO_ClearMouseDevice(0);
}

namespace {
// Bit 31 marks an active slot, so active states are negative. The state must be tested as well as
// the id, since a freed slot keeps its old pointerId.
int FindPointer(int32_t pointerId) {
  for (int i = 0; i < kIOTouchSlots; ++i)
    if (g_windowTouch[i].state < 0 && g_windowTouch[i].pointerId == pointerId) return i;
  return -1;
}
// Writes the current state directly, without waiting for an update. Slots from 10 up are tracked
// in the touch table but have no device.
void PointerToDevice(int slot, int32_t x, int32_t y) {
  if (slot >= kIOMouseDevices) return;
  g_state.deviceX[slot] = x;
  g_state.deviceY[slot] = y;
}
}  // namespace

// With all slots taken the pointer is ignored, and its later moves and release find no slot
// either.
void IO_OnPointerDown(int32_t pointerId, int32_t x, int32_t y) {
  for (int i = 0; i < kIOTouchSlots; ++i) {
    if (g_windowTouch[i].state < 0) continue;
    g_windowTouch[i] = {kTouchDown, x, y, pointerId};
    PointerToDevice(i, x, y);
    if (i < kIOMouseDevices) g_pending.touchButtons[i] = 1;
    return;
  }
}

void IO_OnPointerMove(int32_t pointerId, int32_t x, int32_t y) {
  const int i = FindPointer(pointerId);
  if (i < 0) return;
  g_windowTouch[i] = {kTouchMoved, x, y, pointerId};
  PointerToDevice(i, x, y);
}

void IO_OnPointerUp(int32_t pointerId, int32_t x, int32_t y) {
  const int i = FindPointer(pointerId);
  if (i < 0) return;
  // State 0 frees the slot at once, while the last position and id remain readable in the table.
  g_windowTouch[i] = {0, x, y, pointerId};
  PointerToDevice(i, x, y);
  if (i < kIOMouseDevices) g_pending.touchButtons[i] = 0;
}

// ---------------------------------------------------------------- accessors

bool IO_KeyDown(int32_t k) { return KeyInRange(k) && g_state.keyDown[k]; }
bool IO_KeyPressed(int32_t k) { return KeyInRange(k) && g_state.keyPressed[k]; }
bool IO_KeyReleased(int32_t k) { return KeyInRange(k) && g_state.keyReleased[k]; }

// Clears the pending copy too, otherwise the next update would bring the key back down.
void IO_ClearKey(int32_t k) {
  if (!KeyInRange(k)) return;
  g_state.keyDown[k] = g_state.keyPressed[k] = g_state.keyReleased[k] = 0;
  g_pending.keyDown[k] = g_pending.keyPressed[k] = g_pending.keyReleased[k] = 0;
}

bool IO_MouseButtonDown(int32_t b, int32_t d) {
  return ButtonInRange(b) && DeviceInRange(d) && g_state.mouseDown[d][b - 1];
}
bool IO_MouseButtonPressed(int32_t b, int32_t d) {
  return ButtonInRange(b) && DeviceInRange(d) && g_state.mousePressed[d][b - 1];
}
bool IO_MouseButtonReleased(int32_t b, int32_t d) {
  return ButtonInRange(b) && DeviceInRange(d) && g_state.mouseReleased[d][b - 1];
}

void IO_ClearMouseButton(int32_t b, int32_t d) {
  if (!ButtonInRange(b) || !DeviceInRange(d)) return;
  g_state.mouseDown[d][b - 1] = g_state.mousePressed[d][b - 1] = g_state.mouseReleased[d][b - 1] = 0;
  // The pending button arrays cover device 0 only. For devices 1 to 9 the next update sets buttons
  // 1 and 2 again from touchButtons.
  if (d == 0) g_pending.down[b - 1] = g_pending.pressed[b - 1] = g_pending.released[b - 1] = 0;
}

void IO_ClearMouseDevice(int32_t d) {
  if (!DeviceInRange(d)) return;
  InputState& s = g_state;
  s.mouseLastButton[d] = s.mouseButton[d] = 0;
  std::memset(s.mouseDown[d], 0, kIOMouseButtons);
  std::memset(s.mousePressed[d], 0, kIOMouseButtons);
  std::memset(s.mouseReleased[d], 0, kIOMouseButtons);
  s.wheelUp[d] = s.wheelDown[d] = 0;
  if (d != 0) return;
  PendingInputState& p = g_pending;
  p.lastButton = p.button = 0;
  std::memset(p.down, 0, sizeof p.down);
  std::memset(p.pressed, 0, sizeof p.pressed);
  std::memset(p.released, 0, sizeof p.released);
  p.wheelUp = p.wheelDown = 0;
}

int32_t IO_GetMouseButton(int32_t d) { return DeviceInRange(d) ? g_state.mouseButton[d] : 0; }
int32_t IO_GetMouseLastButton(int32_t d) { return DeviceInRange(d) ? g_state.mouseLastButton[d] : 0; }
// Changes the current state only, so for device 0 the value lasts until the next update copies the
// pending button over it.
void IO_SetMouseButton(int32_t b, int32_t d) {
  if (ButtonInRange(b) && DeviceInRange(d)) g_state.mouseButton[d] = b;
}
void IO_SetMouseLastButton(int32_t b, int32_t d) {
  if (ButtonInRange(b) && DeviceInRange(d)) g_state.mouseLastButton[d] = b;
}
bool IO_WheelUp(int32_t d) { return DeviceInRange(d) && g_state.wheelUp[d]; }
bool IO_WheelDown(int32_t d) { return DeviceInRange(d) && g_state.wheelDown[d]; }

int32_t IO_GetCurrentKey() { return g_state.currentKey; }
// Lasts until the next update, which copies the pending current key over it.
void IO_SetCurrentKey(int32_t k) {
  if (KeyInRange(k)) g_state.currentKey = k;
}
int32_t IO_GetLastKey() { return g_state.lastKey; }
// Written to both states, so it survives the next update. The pending current key is zeroed, so
// IO_GetCurrentKey gives 0 from that update on.
void IO_SetLastKey(int32_t k) {
  g_state.lastKey = g_pending.lastKey = k;
  g_pending.currentKey = 0;
}
int32_t IO_GetLastChar() { return g_state.lastChar; }
// Keeps the low byte as a signed number: 0x1FF becomes 0xFF and reads back as -1.
void IO_SetLastChar(int32_t ch) { g_state.lastChar = g_pending.lastChar = static_cast<int8_t>(ch & 0xFF); }

const char* IO_GetKeyboardString() {
  // UTF-8 needs at most 4 bytes per code point, so 1024 * 4 + 1 = 4097 bytes hold the longest
  // text. The string is cut to the bytes written afterwards.
  g_utf8.assign(static_cast<size_t>(kIOTextCapacity) * 4 + 1, '\0');
  char* out = g_utf8.data();
  for (int i = 0; i < kIOTextCapacity && g_state.keyboardString[i]; ++i) UTF8_PutChar(&out, g_state.keyboardString[i]);
  g_utf8.resize(static_cast<size_t>(out - g_utf8.data()));
  return g_utf8.c_str();
}

void IO_SetKeyboardString(const char* utf8) {
  int32_t n = 0;
  if (utf8) {
    const char* p = utf8;
    while (n < kIOTextCapacity && *p) {
      const uint32_t c = UTF8_GetChar(&p);
      if (!c) break;
      g_state.keyboardString[n++] = c;
    }
  }
  // At most n is 1024, the index of the extra last element, so the terminator always fits.
  g_state.keyboardString[n] = 0;
  g_state.keyboardStringLength = n;
  g_pending.highSurrogate = 0;
  // Without this copy the next update would put the old text back.
  CopyTextToPending();
}

int32_t IO_MapKey(int32_t k) { return KeyInRange(k) ? g_state.keyMap[k] : k; }
void IO_SetKeyMap(int32_t k, int32_t v) {
  if (KeyInRange(k)) g_state.keyMap[k] = v;
}

// 0 asks whether no key is down and 1 whether any is, so those two codes cannot be queried as
// keys. From 2 to 255 it is that key's own state, and anything else is false.
bool Keyboard_CheckAnyKey(int32_t k) {
  if (k == 0 || k == 1) {
    bool any = false;
    for (int i = 0; i < kIOKeyCount && !any; ++i) any = g_state.keyDown[i] != 0;
    return k == 1 ? any : !any;
  }
  return k >= 2 && k < kIOKeyCount && g_state.keyDown[k];
}

void IO_SetMouseLock(bool on) {
  // Asking for the state already set does nothing, so calling this every frame does not restart
  // the skip count.
  if (static_cast<bool>(g_state.mouseLocked) == on) return;
  g_state.mouseLocked = on;
  g_state.mouseLockSkipFrames = kLockSkipFrames;
}
int32_t IO_GetMouseDeltaX() { return g_state.mouseDeltaX; }
int32_t IO_GetMouseDeltaY() { return g_state.mouseDeltaY; }
