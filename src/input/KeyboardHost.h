#pragma once
// What the direct keyboard built-ins ask of the system: the physical key state now, Num
// Lock, and key events injected into the window's event stream. Tests replace it.
#include <cstdint>

struct KeyboardHost {
  bool (*keyDown)(int32_t vk) = nullptr;
  bool (*numLock)() = nullptr;
  void (*inject)(int32_t vk, bool down) = nullptr;
  // Hands the pending window messages to the feeders.
  void (*pump)() = nullptr;
};
// Entries left null use the host window layer.
void Keyboard_SetHost(const KeyboardHost& host);
