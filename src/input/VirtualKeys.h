#pragma once
// On-screen virtual keys: rectangles in GUI coordinates that turn touches and clicks into
// key or mouse-button flags of the input state. The table has a fixed capacity; script
// handles are slot + 1. Main thread only.
#include <cstdint>

class IBuffer;

constexpr int kVirtualKeyCount = 128;
constexpr uint16_t kVirtualKeyInUse = 1;
constexpr uint16_t kVirtualKeyVisible = 2;
constexpr int32_t kVirtualKeySaveMarker = 852;

struct VirtualKey {
  uint16_t flags;
  int16_t index;
  int32_t left, top, right, bottom;
  int32_t width, height;
  int32_t reserved1, reserved2;
  int32_t key;     // 0: acts as mouse button `button` of device 0
  int32_t button;  // 1..5
};

// Slot i, or null outside the table.
VirtualKey* VirtualKey_Get(int32_t slot);
// Lowest free slot, or -1.
int32_t VirtualKey_FindFree();
// Takes the lowest free slot (in use, not visible); its handle, or -1 when the table is full.
int32_t VirtualKey_Add(int32_t x, int32_t y, int32_t w, int32_t h, int32_t key);
void VirtualKey_Delete(int32_t slot);
void VirtualKey_DeleteAll();
// Empties the table and the hit set (input start-up and shut-down).
void VirtualKeys_Reset();
void VirtualKeys_Update();
void VirtualKeys_Draw();
void VirtualKeys_Save(IBuffer* buffer);
// False when the block's marker is wrong or the block is cut short.
bool VirtualKeys_Load(IBuffer* buffer);

// The input state of a saved game (its last record): the virtual-key block. Reading stages
// the block without touching the table; applying puts it in.
struct IOSavedState {
  VirtualKey keys[kVirtualKeyCount] = {};
  int32_t count = 0;
};
void IO_SaveState(IBuffer* buffer);
bool IO_ReadState(IBuffer* buffer, IOSavedState* staged);
void IO_ApplyState(const IOSavedState& staged);
bool IO_LoadState(IBuffer* buffer);

// The window-to-GUI matrix (4x4, row vectors) that the GUI layer keeps; identity until set.
void GUI_SetWindowToGuiMatrix(const float m[16]);
const float* GUI_GetWindowToGuiMatrix();
void Display_WindowToGui(float x, float y, float* gx, float* gy);
// Mouse or touch device d's window position; 0 outside 0..9.
int32_t IO_GetDeviceWindowX(int32_t d);
int32_t IO_GetDeviceWindowY(int32_t d);
