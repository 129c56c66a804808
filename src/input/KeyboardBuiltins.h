#pragma once
// Registration of the keyboard, mouse, device-mouse and virtual-key built-ins.
#include <cstdint>

// The interaction group; the gesture built-ins follow for data files newer than version 1.
void RegisterInteractionFunctions(int32_t majorVersion);
// The device-mouse and virtual-key names, each under its two names.
void Builtins_Register_DeviceMouse();
// The flag of device_mouse_dbclick_enable (nothing else reads it).
bool DeviceMouse_DoubleClickEnabled();
